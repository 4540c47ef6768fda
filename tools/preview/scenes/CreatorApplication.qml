import QtQuick
import KestrafenLauncher

// The creator application dialog with a ready policy and one image.
Item {
    id: root
    implicitWidth: 860
    implicitHeight: 600

    Component.onCompleted: {
        fakeHarness.setLauncherValue("displayName", "风电小王")
        fakeHarness.setCreatorApplicationState({
            ready: true, editable: true, busy: false, status: "none", message: "作品图片已上传（1/3）",
            policy: {
                modelingSoftware: [{ value: "blender", label: "Blender" }, { value: "3dsmax", label: "3ds Max" },
                                   { value: "maya", label: "Maya" }],
                programmingLanguages: [{ value: "csharp", label: "C#" }, { value: "lua", label: "Lua" },
                                       { value: "javascript-typescript", label: "JavaScript / TypeScript" }],
                termsText: "1. 上传的模型须为本人原创或已取得授权。\n2. 平台审核通过后方可发布。\n3. 金币收益按平台规则结算。",
                termsVersion: "2026-01"
            },
            application: { penName: "", message: "五年变电站建模经验，做过多套 GIS 设备。", hasModelingSkills: true,
                           modelingSoftware: ["blender"] },
            images: [{ id: 11, url: "" }]
        })
    }
    readonly property var host: root.Window.window
    onHostChanged: if (host) dialog.open()

    CreatorApplicationDialog {
        id: dialog
        hostWindow: root
    }
}
