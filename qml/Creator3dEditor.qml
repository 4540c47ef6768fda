pragma ComponentBehavior: Bound

import QtQuick

// PLACEHOLDER until the 3D editor lands: the editor's public surface (inputs,
// view options, outputs, signals and host callbacks) over an empty viewport.
// It loads nothing, so it never asks the host to authorise or confirm a load
// and never reports a model as loaded.
Item {
    id: editor

    objectName: "creator3dEditor"

    // Inputs set by the host.
    property url modelSource
    property int modelRevision: 0
    property var modelLines: []
    property var modelBounds: ({})
    property bool modelReady: false
    property bool importBusy: false
    property var authorizeRuntimeLoad: null
    property var confirmRuntimeLoad: null
    property real modelScale: 1
    property real collisionCenterX: 0
    property real collisionCenterY: 0.5
    property real collisionCenterZ: 0
    property real collisionSizeX: 1
    property real collisionSizeY: 1
    property real collisionSizeZ: 1
    property var collisionConfiguration: null
    property var electricalPorts: []
    property int footprintWidth: 1
    property int footprintDepth: 1
    property real footprintCellSize: 0.5
    property int portCount: 0
    property var nodeMarkers: []
    property var nodePaths: []
    property var nodeDefinitions: []
    property var sceneNodeOverrides: []
    property string selectedNodePath: ""

    // View options.
    property string navigationMode: "pan"
    property string transformTool: "navigate"
    property string transformPivotMode: "center"
    property bool showGrid: true
    property bool showAxes: true
    property bool showCollision: true
    property bool showFootprint: true
    property bool environmentLightingEnabled: true
    property real environmentLightIntensity: 1.0
    property var renderCapabilities: ({})
    property string qualityPreference: "auto"

    // Outputs.
    readonly property bool hasModelSource: String(modelSource).length > 0
    readonly property bool modelLoaded: false
    readonly property bool modelLoadFailed: false
    readonly property string modelLoadError: ""
    readonly property bool modelLoading: modelReady && hasModelSource && !modelLoaded && !modelLoadFailed
    readonly property string effectiveRenderTier: "low"
    readonly property int effectiveMsaaSamples: 1
    readonly property bool ambientOcclusionEnabled: false
    readonly property bool shadowsEnabled: false
    readonly property string renderQualityDescription: ""
    readonly property bool compactToolbar: width < AppTheme.sz(780)
    readonly property int configuredCollisionCount: {
        const c = collisionConfiguration
        if (!c)
            return 1
        if (c.shape === "compound")
            return (c.boxes || []).length
        if (c.shape === "selective")
            return (c.meshNodes || []).length + (c.portBoxes || []).length
        return 1
    }
    readonly property int configuredMeshCollisionCount: collisionConfiguration && collisionConfiguration.shape === "selective"
                                                        ? (collisionConfiguration.meshNodes || []).length : 0
    readonly property int configuredPortBoxCount: collisionConfiguration && collisionConfiguration.shape === "selective"
                                                  ? (collisionConfiguration.portBoxes || []).length : 0
    readonly property real safeModelScale: Math.min(100, Math.max(0.01, finiteNumber(modelScale, 1)))
    readonly property real safeCollisionSizeX: safeSize(collisionSizeX)
    readonly property real safeCollisionSizeY: safeSize(collisionSizeY)
    readonly property real safeCollisionSizeZ: safeSize(collisionSizeZ)
    readonly property string selectedNodeDisplayName: ""
    readonly property bool selectedNodeOwnMesh: false

    signal nodePicked(string path)
    signal nodeOverrideEdited(string anchorPath, string displayName, var translation, var rotation, var scale)

    function finiteNumber(value, fallback) {
        const n = Number(value)
        return isFinite(n) ? n : fallback
    }
    function safeSize(value) { return Math.min(256, Math.max(0.001, finiteNumber(value, 1))) }
    function qualityLabel(tier) { return tier === "high" ? "高质量" : tier === "balanced" ? "均衡" : "流畅" }
    function reloadModel() {}
    function resetView() {}
    function frameSelected() {}
    function setTransformTool(tool) {
        if (tool === "navigate" || tool === "move" || tool === "rotate" || tool === "scale")
            transformTool = tool
    }
    function setQualityPreference(value) { qualityPreference = String(value) }
    function replayTransform(redo) { return false }
    // Nothing is loaded, so no node can be edited.
    function editSelectedNode(displayName, translationX, translationY, translationZ,
                              rotationX, rotationY, rotationZ, scaleX, scaleY, scaleZ) {
        return false
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: "#0B141A"
        border.width: 1
        border.color: AppTheme.border

        Text {
            anchors.centerIn: parent
            width: parent.width - 40
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: editor.importBusy ? "正在处理模型…"
                : editor.hasModelSource ? "3D 预览尚未启用"
                : "导入模型后在此预览"
            textFormat: Text.PlainText
            color: AppTheme.textMuted
            font.pixelSize: AppTheme.fs(12)
        }
    }
}
