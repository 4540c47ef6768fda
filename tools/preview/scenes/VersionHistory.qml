import QtQuick
import QtQuick.Controls
import KestrafenLauncher

// The version history dialog with sample notes; with showDetail the detail
// dialog of the first entry opens on top, as a click on it does.
Rectangle {
    id: host
    implicitWidth: 1024
    implicitHeight: 768
    color: AppTheme.background

    property bool showDetail: false
    property var selectedVersion: ({})

    VersionHistoryDialog {
        id: history
        parent: host
        hostWindow: host
        onVersionSelected: version => {
            host.selectedVersion = version
            detail.open()
        }
    }

    VersionDetailDialog {
        id: detail
        parent: host
        hostWindow: host
        version: host.selectedVersion
    }

    Component.onCompleted: {
        const versions = [
            { version: "1.8.2", title: "配电网调度优化", time: "2025-02-11 18:00",
              description: "## 调度\n\n- 新增 **负荷预测** 面板\n- 变压器过载时给出分级告警\n- 修复线路检修后状态未刷新的问题\n"
                  + "- 优化大地图的加载速度\n\n## 经营\n\n- 售电合同支持续签\n- 投诉处理时限调整为 48 小时\n\n"
                  + "详见 [官方公告](https://example.com/notes/1.8.2)。" },
            { version: "1.8.1", title: "稳定性修复", time: "2025-01-20 09:30",
              description: "修复存档在特定情况下无法读取的问题；修复设备面板文字重叠。" },
            { version: "1.8.0", title: "新地图：东湖新区", time: "2024-12-01 12:00",
              description: "新增东湖新区地图与三座 220kV 变电站。\n第二行说明\n第三行说明\n第四行说明不会显示" }
        ]
        fakeHarness.setVersions(versions)
        history.open()
    }

    // After the history is up, as a click on its first entry would.
    Timer {
        interval: 100
        running: host.showDetail
        onTriggered: history.versionSelected(launcher.versions[0])
    }
}
