import QtQuick
import QtQuick.Controls
import KestrafenLauncher

// The launcher update dialog over a window-sized backdrop. The update state
// is the fake controller's, set from `update` (for example
// --set 'update={"mandatory":true,"downloading":true,"progress":37}').
Rectangle {
    id: host
    implicitWidth: 1024
    implicitHeight: 768
    color: AppTheme.background

    property var update: ({})

    LauncherUpdateDialog {
        id: dialog
        parent: host
        hostWindow: host
    }

    Component.onCompleted: {
        const state = {
            latestVersion: "3.4.0",
            title: "资源校验与下载稳定性更新",
            publishedAt: "2025-03-02 10:00",
            status: "发现启动器新版本 v3.4.0",
            description: "## 更新内容\n\n- 下载中断后从断点继续\n- 启动器更新包改为 **SHA-256** 校验\n"
                + "- 修复高分辨率屏幕上的标题栏错位\n\n详见 [更新公告](https://example.com/news)。"
        }
        for (const key in host.update)
            state[key] = host.update[key]
        fakeHarness.setLauncherUpdate(state)
        dialog.open()
    }
}
