import QtQuick
import KestrafenLauncher

// The system requirements dialog after a check with one critical failure.
Item {
    id: root
    implicitWidth: 1024
    implicitHeight: 768
    readonly property var host: root.Window.window

    Component.onCompleted: fakeHarness.setGameContentState({
        environmentCanRun: false, environmentBusy: false, environmentStatus: "发现 1 项运行环境问题",
        environmentCheckedAt: "检测于 2025-05-01 20:14:03", firewallStatus: "",
        environmentItems: [
            { id: "os", title: "操作系统", value: "Windows 11 专业版 23H2", detail: "64 位 · 版本 22631", status: "pass", critical: true },
            { id: "cpu", title: "处理器", value: "Intel Core i5-8250U", detail: "4 核 8 线程 · 低于推荐配置，大型电网可能卡顿", status: "warning", critical: false },
            { id: "memory", title: "系统内存", value: "6 GB", detail: "最低要求 8 GB · 请关闭其他程序或升级内存", status: "fail", critical: true },
            { id: "directx", title: "DirectX 图形能力", value: "DirectX 12 · 功能级别 12_1", detail: "满足要求", status: "pass", critical: true },
            { id: "gpu", title: "图形处理器", value: "无法读取显卡信息", detail: "请更新显卡驱动后重新检测", status: "unknown", critical: false },
            { id: "disk", title: "安装磁盘", value: "可用 182 GB", detail: "D:\\Games\\Kestrafen", status: "pass", critical: true },
            { id: "permission", title: "目录权限", value: "可写", detail: "安装目录与存档目录均可写入", status: "pass", critical: true },
            { id: "game_files", title: "游戏运行文件", value: "尚未安装", detail: "下载安装完成后会自动重新检测", status: "info", critical: false }
        ]
    })
    onHostChanged: if (host) dialog.open()

    SystemRequirementsDialog {
        id: dialog
        hostWindow: root.host
    }
}
