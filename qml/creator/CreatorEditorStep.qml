pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import KestrafenLauncher.Editor3D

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

        readonly property bool wideLayout: width >= 1080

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
            sourceComponent: Creator3dEditor {
                id: creatorViewport
                anchors.fill: parent
                modelSource: launcher.creatorModelUrl || ""
                modelRevision: Number(launcher.creatorModelRevision) || 0
                modelLines: launcher.creatorPreviewLines || []
                modelBounds: launcher.creatorPreviewBounds || ({})
                modelReady: launcher.creatorModelReady === true
                importBusy: launcher.creatorImportBusy === true
                authorizeRuntimeLoad: function (revision, sourceUrl) {
                    return step.page.authorizeCreatorRuntimePreview(revision, sourceUrl)
                }
                confirmRuntimeLoad: function (revision, sourceUrl) {
                    return step.page.confirmCreatorRuntimePreview(revision, sourceUrl)
                }
                modelScale: step.page.activeScale
                collisionConfiguration: step.page.collisionConfiguration
                electricalPorts: step.page.portPayload()
                footprintWidth: isNaN(step.page.activeFootprintWidth) ? 0 : Math.trunc(step.page.activeFootprintWidth)
                footprintDepth: isNaN(step.page.activeFootprintDepth) ? 0 : Math.trunc(step.page.activeFootprintDepth)
                footprintCellSize: step.page.currentDeviceKind() === "CityBuilding" ? 2 : 0.5
                portCount: step.page.portModel.count
                nodeMarkers: step.page.viewportNodeMarkers
                nodePaths: step.page.availableNodePaths
                nodeDefinitions: step.page.availableNodeDefinitions
                sceneNodeOverrides: step.page.sceneNodeOverrides
                selectedNodePath: step.page.selectedNodePath
                onModelLoadedChanged: step.page.syncModelImportFeedback()
                onModelLoadFailedChanged: step.page.syncModelImportFeedback()
                onNodePicked: function (path) { step.page.selectNode(path, true) }
                onNodeOverrideEdited: function (anchorPath, displayName, translation, rotation, scale) {
                    step.page.upsertSceneNodeOverride(anchorPath, displayName, translation, rotation, scale)
                }
                Component.onCompleted: {
                    for (const key of step.viewStateKeys) {
                        if (step.keptViewState[key] !== undefined)
                            creatorViewport[key] = step.keptViewState[key]
                    }
                }
                Component.onDestruction: {
                    const state = {}
                    for (const key of step.viewStateKeys)
                        state[key] = creatorViewport[key]
                    step.keptViewState = state
                }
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
