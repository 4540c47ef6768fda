pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "CreatorPageLogic.js" as Logic

// The inspector's electrical section: the selected part's port role and
// phase, the wiring layout, the series buttons, the binding progress and the
// card of the selected part's port with its optional port box.
ColumnLayout {
    id: section

    required property Item page
    readonly property var portState: page.selectedNodePortState()
    readonly property bool hasSelection: page.selectedNodePath.length > 0

    spacing: 8

    RowLayout {
        Layout.fillWidth: true

        CreatorText {
            Layout.fillWidth: true
            text: I18n.t("当前部件的电气配置")
            color: AppTheme.info
            size: 10
            font.bold: true
        }

        UiButton {
            objectName: "creatorAppendPortButton"
            compact: true
            variant: "primary"
            text: "+ 添加"
            visible: section.page.canAppendTemplatePort()
            enabled: section.page.authoringEnabled && section.page.portModel.count < 16
                     && section.page.availableNodePaths.length > 0 && section.page.canAppendTemplatePort()
            onClicked: section.page.appendRecommendedPort()
        }
    }

    CreatorText {
        objectName: "creatorSelectedNodePortSummary"
        Layout.fillWidth: true
        size: 9
        wrapMode: Text.WordWrap
        color: section.hasSelection ? AppTheme.textSecondary : AppTheme.warning
        text: section.hasSelection
              ? section.page.nodeDisplayNameForPath(section.page.selectedNodePath) + " · " + I18n.t(section.portState.label)
              : I18n.t("请先点击场景中的部件，或从场景节点列表选择。")
    }

    UiComboBox {
        id: portLayoutCombo
        objectName: "creatorPortLayoutCombo"
        readonly property var choices: {
            section.page.deviceConfigurationFingerprint
            return section.page.portLayoutChoices()
        }
        Layout.fillWidth: true
        implicitHeight: 34
        visible: choices.length > 1
        model: choices
        textRole: "text"
        valueRole: "value"
        currentIndex: choices.findIndex(function (c) { return c.value === section.page.activePortLayoutId })
        displayText: currentIndex < 0 ? "已保存的兼容接线布局" : currentText
        onActivated: function (index) {
            section.page.selectPortLayout(choices[index].value)
            currentIndex = Qt.binding(function () {
                return choices.findIndex(function (c) { return c.value === section.page.activePortLayoutId })
            })
        }
    }

    CreatorText { text: I18n.t("本部件角色"); color: AppTheme.textMuted; size: 8 }

    UiComboBox {
        id: selectedNodeRoleCombo
        objectName: "creatorSelectedNodePortRoleCombo"
        readonly property var roles: section.page.availableNodePortRoles(section.page.selectedNodePath)
        function actualIndex() {
            const found = roles.findIndex(function (r) { return r.value === section.portState.portKey })
            return found < 0 ? 0 : found
        }
        Layout.fillWidth: true
        implicitHeight: 34
        model: roles
        textRole: "text"
        valueRole: "value"
        enabled: section.page.authoringEnabled && section.page.nodePathExists(section.page.selectedNodePath)
        currentIndex: actualIndex()
        onActivated: function (index) {
            section.page.assignNodePort(section.page.selectedNodePath, roles[index].value)
            currentIndex = Qt.binding(actualIndex)
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        CreatorText { text: I18n.t("相别"); color: AppTheme.textMuted; size: 8 }

        UiComboBox {
            id: selectedNodeKindCombo
            objectName: "creatorSelectedNodePortKindCombo"
            readonly property var choices: section.page.selectedNodePhaseChoices()
            function actualIndex() {
                return choices.findIndex(function (c) { return c.value === section.portState.portKind })
            }
            Layout.fillWidth: true
            implicitHeight: 34
            model: choices
            textRole: "text"
            valueRole: "value"
            enabled: section.page.authoringEnabled && section.page.selectedNodePortIndex >= 0 && choices.length >= 2
            currentIndex: actualIndex()
            displayText: currentIndex < 0 ? "本体（不配置相别）" : currentText
            onActivated: function (index) {
                section.page.setSelectedNodePortKind(choices[index].value)
                currentIndex = Qt.binding(actualIndex)
            }
        }
    }

    CreatorText {
        Layout.fillWidth: true
        text: section.page.selectedNodePhaseHelp()
        color: AppTheme.textMuted
        size: 8
        wrapMode: Text.WordWrap
    }

    CreatorText {
        objectName: "creatorContractUpgradeNotice"
        Layout.fillWidth: true
        visible: section.page.authoringContractUpgradePending()
        text: I18n.t("如果新挂点配置超出旧合同，保存通过校验后将升级为新版设备合同，需要新版游戏。只打开或选中对象不会升级，也不改写模型。")
        color: AppTheme.warning
        size: 8
        wrapMode: Text.WordWrap
    }

    CreatorText {
        objectName: "creatorPortEditingFeedback"
        Layout.fillWidth: true
        visible: section.page.portEditingFeedback.length > 0
        text: I18n.t(section.page.portEditingFeedback)
        color: AppTheme.warning
        size: 8
        wrapMode: Text.WordWrap
    }

    CreatorText {
        objectName: "creatorPortBindingProgress"
        Layout.fillWidth: true
        text: section.page.portBindingProgressText()
        color: AppTheme.textMuted
        size: 8
        wrapMode: Text.WordWrap
    }

    ListView {
        id: portList
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        spacing: 0
        model: section.page.portModel
        currentIndex: section.page.selectedNodePortIndex
        onCurrentIndexChanged: Qt.callLater(function () {
            if (portList.currentIndex >= 0)
                portList.positionViewAtIndex(portList.currentIndex, ListView.Beginning)
        })

        delegate: CreatorPortCard {
            page: section.page
            width: portList.width
        }
    }
}
