pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Window

// Step 2 of the creator page: the 3D viewport with the inspector beside or
// over it, and the editor footer.
ColumnLayout {
    id: step

    required property Item page
    readonly property alias footprintWidth: deviceSection.footprintWidthField
    readonly property alias footprintDepth: deviceSection.footprintDepthField
    readonly property alias modelScaleField: deviceSection.modelScaleInput
    // Null while the page is hidden.
    readonly property Item viewport: viewportLoader.item
    // The view's own switches, kept while the 3D view is let go.
    property var keptViewState: ({})
    readonly property var viewStateKeys: ["navigationMode", "transformTool", "transformPivotMode", "showGrid", "showAxes",
                                          "showCollision", "showFootprint", "environmentLightingEnabled",
                                          "environmentLightIntensity"]
    readonly property alias nodeSection: nodeSectionItem

    spacing: 6

    Item {
        id: editorWorkspace
        objectName: "creatorEditorWorkspace"
        Layout.fillWidth: true
        Layout.fillHeight: true

        // The inspector docks beside the viewport wherever the viewport keeps
        // a useful width next to it (the launcher's smallest pages included);
        // only a narrower workspace lets it cover the view.
        readonly property int dockedViewportMinimum: 480
        readonly property bool wideLayout: width >= 360 + 10 + dockedViewportMinimum

        // The 3D view, with the scene, model and textures it loaded, exists
        // while the page is shown with a project open; the model comes back
        // from the controller.
        Loader {
            id: viewportLoader
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            anchors.rightMargin: editorWorkspace.wideLayout && step.page.inspectorOpen ? inspectorPanel.width + 10 : 0
            active: step.page.visible && step.page.hasWorkspace
            // By address, with the step given at creation.
            Component.onCompleted: setSource(Qt.resolvedUrl("CreatorViewport.qml"), { step: step })
            // The launcher's window gives back what the view left with the renderer.
            onItemChanged: {
                const host = Window.window
                if (!item && host && typeof host.sceneViewClosed === "function")
                    host.sceneViewClosed()
            }
        }

        Panel {
            id: inspectorPanel
            objectName: "creatorInspectorPanel"
            radius: 12
            z: 5
            visible: step.page.inspectorOpen
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            width: editorWorkspace.wideLayout ? Math.max(360, Math.min(420, editorWorkspace.width * 0.30))
                                              : Math.max(0, editorWorkspace.width - 18)

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 10
                spacing: 8

                RowLayout {
                    Layout.fillWidth: true

                    CreatorText {
                        text: "Inspector"
                        color: AppTheme.text
                        size: 15
                        font.bold: true
                    }

                    Item { Layout.fillWidth: true }

                    UiButton {
                        objectName: "creatorCloseInspectorButton"
                        compact: true
                        text: editorWorkspace.wideLayout ? "收起" : "关闭"
                        onClicked: step.page.inspectorOpen = false
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6

                    Repeater {
                        model: 3
                        delegate: UiButton {
                            required property int index
                            objectName: "creatorInspectorSectionButton" + index
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            Layout.minimumWidth: 0
                            compact: true
                            variant: step.page.inspectorSection === index ? "primary" : "secondary"
                            text: index === 0 ? "设备参数"
                                : index === 1 ? I18n.tf("场景节点  %1", step.page.availableNodePaths.length)
                                : I18n.tf("电气挂点  %1", step.page.portModel.count)
                            onClicked: step.page.inspectorSection = index
                        }
                    }
                }

                CreatorDivider {}

                StackLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    currentIndex: step.page.inspectorSection

                    CreatorDeviceSection {
                        id: deviceSection
                        page: step.page
                    }

                    CreatorNodeSection {
                        id: nodeSectionItem
                        page: step.page
                    }

                    CreatorElectricalSection {
                        page: step.page
                    }
                }
            }
        }

        UiButton {
            objectName: "creatorOpenInspectorButton"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 12
            z: 6
            visible: !step.page.inspectorOpen
            compact: true
            variant: "primary"
            text: "打开 Inspector"
            onClicked: step.page.inspectorOpen = true
        }
    }

    CreatorEditorFooter {
        Layout.fillWidth: true
        page: step.page
    }
}
