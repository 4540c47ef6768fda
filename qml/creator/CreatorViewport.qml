pragma ComponentBehavior: Bound

import QtQuick
import KestrafenLauncher.Editor3D

// The creator's 3D view as the editor step shows it. Its own file, loaded by
// address: the 3D module and the libraries under it load only when a project
// is first opened, not with the creator page.
Creator3dEditor {
    id: creatorViewport

    required property CreatorEditorStep step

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
