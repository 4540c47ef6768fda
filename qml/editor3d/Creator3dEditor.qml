pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick3D
import KestrafenLauncher
import QtQuick3D.Helpers
import "CreatorTransformMath.js" as TransformMath

// The creator's 3D viewport: shows the project's checked model in a studio
// scene once the launcher has authorised and confirmed the load, maps its
// runtime nodes to the model's node paths, and edits one node at a time.
Item {
    id: root
    objectName: "creator3dEditor"

    // --- Inputs from the host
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

    // --- View options
    property string navigationMode: "pan"
    property string transformTool: "navigate"
    property string transformPivotMode: "center"
    property bool showGrid: true
    property bool showAxes: true
    property bool showCollision: true
    property bool showFootprint: true
    property bool environmentLightingEnabled: true
    property real environmentLightIntensity: 1.0
    property var renderCapabilities: renderSettings.capabilities
    property string qualityPreference: renderSettings.qualityPreference

    signal nodePicked(string path)
    signal nodeOverrideEdited(string anchorPath, string displayName, var translation, var rotation, var scale)

    // --- Load state
    property url runtimeSource
    property int reloadGeneration: 0
    property int activeLoadGeneration: -1
    property int activeLoadRevision: -1
    property string activeLoadSourceToken: ""
    property int successfulLoadGeneration: -1
    property int successfulLoadRevision: -1
    property string successfulLoadSourceToken: ""
    property int failedLoadGeneration: -1
    property int failedLoadRevision: -1
    property string failedLoadSourceToken: ""
    property string failedLoadError: ""
    property bool runtimeConfirmationInFlight: false
    property vector3d loadedBoundsMinimum: Qt.vector3d(-0.5, -0.5, -0.5)
    property vector3d loadedBoundsMaximum: Qt.vector3d(0.5, 0.5, 0.5)
    property vector3d loadedBoundsCenter: Qt.vector3d(0, 0, 0)
    property real loadedBoundsDiameter: 1
    property bool awaitingInitialBounds: true

    readonly property string modelSourceToken: sourceIdentity(modelSource)
    readonly property string runtimeSourceToken: sourceIdentity(runtimeSource)
    readonly property string currentRequestToken: requestIdentity(reloadGeneration, modelRevision, modelSourceToken)
    readonly property string activeRequestToken: requestIdentity(activeLoadGeneration, activeLoadRevision, activeLoadSourceToken)
    readonly property string successfulRequestToken: requestIdentity(successfulLoadGeneration, successfulLoadRevision, successfulLoadSourceToken)
    readonly property string failedRequestToken: requestIdentity(failedLoadGeneration, failedLoadRevision, failedLoadSourceToken)
    readonly property bool runtimeRequestCurrent: modelReady && hasModelSource && activeRequestToken !== ""
                                                  && activeRequestToken === currentRequestToken
                                                  && runtimeSourceToken === activeLoadSourceToken

    // --- Outputs
    readonly property bool hasModelSource: String(modelSource) !== ""
    readonly property bool modelLoaded: runtimeRequestCurrent && runtimeLoader.status === CreatorRuntimeLoader.Success
                                        && successfulRequestToken === currentRequestToken
    readonly property bool modelLoadFailed: modelReady && hasModelSource && failedRequestToken !== ""
                                            && failedRequestToken === currentRequestToken
    readonly property bool modelLoading: modelReady && hasModelSource && !modelLoaded && !modelLoadFailed
    readonly property string modelLoadError: modelLoadFailed ? (failedLoadError.length > 0 ? failedLoadError : "未知加载错误") : ""
    readonly property string effectiveRenderTier: {
        const caps = renderCapabilities || ({})
        if (caps.available !== true)
            return "low"
        if (qualityPreference === "low" || qualityPreference === "balanced" || qualityPreference === "high")
            return qualityPreference
        const recommended = caps.recommendedTier === undefined ? "low" : String(caps.recommendedTier)
        return recommended === "balanced" || recommended === "high" ? recommended : "low"
    }
    readonly property int effectiveMsaaSamples: supportedPreviewSamples(effectiveRenderTier === "low" ? 2 : 4)
    readonly property bool ambientOcclusionEnabled: environmentLightingEnabled && modelLoaded && effectiveRenderTier !== "low"
    readonly property bool shadowsEnabled: environmentLightingEnabled && modelLoaded && effectiveRenderTier !== "low"
    readonly property string renderQualityDescription: {
        const caps = renderCapabilities || ({})
        const samples = effectiveMsaaSamples
        const lines = [
            I18n.tf("当前：%1 · %2 · %3", I18n.t(qualityLabel(effectiveRenderTier)),
                    samples > 1 ? samples + "× MSAA" : I18n.t("无多重采样"),
                    I18n.t(effectiveRenderTier === "low" ? "环境照明" : "环境遮蔽 / 软阴影")),
            (caps.backend ? String(caps.backend) : I18n.t("后端待检测")) + " · "
                + (caps.adapterName ? String(caps.adapterName) : I18n.t("显卡待检测")),
            I18n.t(caps.reason ? String(caps.reason) : "未获取能力时采用流畅档"),
            I18n.t("仅影响本机预览，不改变模型、材质或发布内容；不使用光线追踪。")
        ]
        return lines.join("\n")
    }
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
    readonly property real safeModelScale: TransformMath.clamp(finiteNumber(modelScale, 1), 0.01, 100)
    readonly property real safeCollisionSizeX: TransformMath.clamp(finiteNumber(collisionSizeX, 1), 0.001, 256)
    readonly property real safeCollisionSizeY: TransformMath.clamp(finiteNumber(collisionSizeY, 1), 0.001, 256)
    readonly property real safeCollisionSizeZ: TransformMath.clamp(finiteNumber(collisionSizeZ, 1), 0.001, 256)

    // --- Runtime mapping and selection
    property var nodeDefinitionIndex: Object.create(null)
    property var runtimeNodesByPath: Object.create(null)
    // Each mapped node's transform as the model file authored it, taken once
    // per loaded model before any override moved it.
    property var authoredTransformsByPath: Object.create(null)
    property string authoredTransformsToken: ""
    property var runtimePathsByLeaf: Object.create(null)
    property var runtimeModels: []
    property var runtimeModelsByPath: Object.create(null)
    property var cachedOwnMeshBounds: Object.create(null)
    property int pickableModelCount: 0
    property int mappedRuntimeNodeCount: 0
    property string mappedRuntimeRequestToken: ""
    property string firstMappedRuntimeNodePath: ""
    property string lastPickedNodePath: ""
    property var selectedRuntimeNode: null
    property var selectedVisualModel: null
    property string selectedNodeDisplayName: ""
    property vector3d selectedNodeTranslation: Qt.vector3d(0, 0, 0)
    property vector3d selectedNodeRotationEuler: Qt.vector3d(0, 0, 0)
    property vector3d selectedNodeScale: Qt.vector3d(1, 1, 1)
    property var cachedSelectedLocalBounds: null
    property vector3d selectionBoundsMinimum: Qt.vector3d(0, 0, 0)
    property vector3d selectionBoundsMaximum: Qt.vector3d(0, 0, 0)
    property bool selectionBoundsValid: false
    property string hoveredNodePath: ""
    property var hoveredVisualModel: null
    property bool publishingNodeOverride: false
    property var electricalPortAnchors: Object.create(null)

    readonly property bool hoverOutlineActive: hoveredVisualModel !== null && hoveredVisualModel !== selectedVisualModel
    readonly property var outlinedVisualModel: hoverOutlineActive ? hoveredVisualModel : selectedVisualModel
    readonly property bool selectedNodeOwnMesh: selectedNodeHasMesh()
    readonly property vector3d selectionBoundsCenter: selectionBoundsMinimum.plus(selectionBoundsMaximum).times(0.5)
    readonly property vector3d selectionBoundsSize: Qt.vector3d(
        Math.max(0.001, selectionBoundsMaximum.x - selectionBoundsMinimum.x),
        Math.max(0.001, selectionBoundsMaximum.y - selectionBoundsMinimum.y),
        Math.max(0.001, selectionBoundsMaximum.z - selectionBoundsMinimum.z))
    readonly property real selectionEdgeThickness: Math.max(0.004, Math.max(selectionBoundsSize.x, selectionBoundsSize.y,
                                                                            selectionBoundsSize.z) * 0.006)

    // --- Studio bounds and view sizes
    property bool studioBoundsValid: false
    property vector3d studioBoundsMinimum: Qt.vector3d(-0.5, -0.5, -0.5)
    property vector3d studioBoundsMaximum: Qt.vector3d(0.5, 0.5, 0.5)
    readonly property vector3d studioMinimum: studioBoundsValid ? studioBoundsMinimum : loadedBoundsMinimum
    readonly property vector3d studioMaximum: studioBoundsValid ? studioBoundsMaximum : loadedBoundsMaximum
    readonly property real studioDiameter: Math.max(0.001, studioMaximum.x - studioMinimum.x, studioMaximum.y - studioMinimum.y,
                                                    studioMaximum.z - studioMinimum.z) * safeModelScale
    readonly property real studioGroundY: {
        let lowest = studioMinimum.y
        if (transformDragging && selectionBoundsValid)
            lowest = Math.min(lowest, selectionBoundsMinimum.y)
        return lowest * safeModelScale - Math.max(0.00001, studioDiameter * 0.0004)
    }
    readonly property real studioGroundSize: studioDiameter * 3.5
    readonly property real authoredDiameter: Math.max(0.25, loadedBoundsDiameter, safeCollisionSizeX, safeCollisionSizeY,
                                                      safeCollisionSizeZ)
    readonly property real sceneDiameter: authoredDiameter * safeModelScale
    readonly property real cameraDistance: previewCamera.z
    readonly property real gridInterval: gridIntervalFor(cameraDistance)
    readonly property real collisionEdgeThickness: Math.max(0.003, authoredDiameter * 0.004)
    readonly property real axisLength: Math.max(0.25, sceneDiameter * 0.55)
    readonly property real axisThickness: Math.max(0.003, sceneDiameter * 0.006)
    readonly property real nodeMarkerDiameter: Math.max(0.025, authoredDiameter * 0.035)

    // --- Transform tools and history
    property string hoveredHandle: ""
    property var transformDrag: null
    readonly property bool transformDragging: transformDrag !== null
    property var transformUndoStack: []
    property var transformRedoStack: []
    property bool replayingTransformHistory: false

    CreatorRenderSettings {
        id: renderSettings
        objectName: "creatorRenderSettings"
    }

    // ---------------------------------------------------------------- helpers

    function finiteNumber(value, fallback) {
        const n = Number(value)
        return isFinite(n) ? n : fallback
    }

    function sourceIdentity(url) {
        return url === undefined || url === null ? "" : String(url)
    }

    function requestIdentity(generation, revision, sourceToken) {
        if (generation < 0 || !sourceToken)
            return ""
        return String(generation) + "|" + String(revision) + "|" + sourceToken
    }

    function qualityLabel(tier) {
        if (tier === "high")
            return "高质量"
        if (tier === "balanced")
            return "均衡"
        return "流畅"
    }

    function supportedPreviewSamples(requested) {
        const caps = renderCapabilities || ({})
        if (caps.available !== true || caps.supportsMsaa !== true)
            return 1
        const maximum = Math.min(4, finiteNumber(caps.maxMsaaSamples, 1))
        const counts = caps.supportedSampleCounts
        for (let candidate = Math.min(4, requested); candidate >= 2; candidate = candidate / 2) {
            if (candidate > maximum)
                continue
            if (counts === undefined || counts === null)
                return candidate
            for (let i = 0; i < counts.length; ++i) {
                if (Number(counts[i]) === candidate)
                    return candidate
            }
        }
        return 1
    }

    function gridIntervalFor(distance) {
        const r = Math.floor(Math.log10(Math.max(0.01, distance)) + 0.5)
        return Math.max(0.01, Math.pow(10, r - 1))
    }

    function setQualityPreference(value) {
        const text = value === undefined || value === null || String(value) === "" ? "auto" : String(value)
        if (text !== "auto" && text !== "low" && text !== "balanced" && text !== "high")
            return
        renderSettings.qualityPreference = text
        root.qualityPreference = Qt.binding(function() { return renderSettings.qualityPreference })
    }

    // ------------------------------------------------------- load lifecycle

    function reloadModel() {
        reloadGeneration = reloadGeneration + 1
        const generation = reloadGeneration
        const revision = modelRevision
        // Read the source itself: derived bindings may not have caught up inside
        // the change handler that called this.
        const token = sourceIdentity(modelSource)
        runtimeSource = ""
        activeLoadGeneration = -1
        activeLoadRevision = -1
        activeLoadSourceToken = ""
        invalidateRuntimeOutcome()
        clearLoadedBounds()
        clearRuntimeNodeState()
        if (!modelReady || token === "")
            return
        // The engine runs repeated deferrals of one function once, so the request
        // is kept here; an earlier request would find itself stale anyway.
        pendingRuntimeRequest = { generation: generation, revision: revision, token: token }
        Qt.callLater(authorizePendingRequest)
    }

    property var pendingRuntimeRequest: null

    function authorizePendingRequest() {
        const request = pendingRuntimeRequest
        pendingRuntimeRequest = null
        if (request)
            authorizeDeferredRequest(request.generation, request.revision, request.token)
    }

    function deferredRequestCurrent(generation, revision, token) {
        return reloadGeneration === generation && modelRevision === revision && sourceIdentity(modelSource) === token
                && modelReady && token !== ""
    }

    function authorizeDeferredRequest(generation, revision, token) {
        if (!deferredRequestCurrent(generation, revision, token))
            return
        let authorized = false
        let errorText = ""
        try {
            if (typeof authorizeRuntimeLoad === "function")
                authorized = !!authorizeRuntimeLoad(revision, modelSource)
        } catch (error) {
            authorized = false
            errorText = "启动器校验 3D 预览请求时发生错误：%1".replace("%1", () => String(error))
        }
        if (!deferredRequestCurrent(generation, revision, token))
            return
        if (!authorized) {
            rejectCurrentRequest(errorText.length > 0 ? errorText : "启动器拒绝加载当前模型预览；请重新导入并通过检查。")
            return
        }
        activeLoadGeneration = generation
        activeLoadRevision = revision
        activeLoadSourceToken = token
        runtimeSource = modelSource
        Qt.callLater(settleActiveRequest)
    }

    function settleActiveRequest() {
        if (reloadGeneration === activeLoadGeneration && modelRevision === activeLoadRevision
                && modelSourceToken === activeLoadSourceToken)
            settleRuntimeStatus()
    }

    function settleRuntimeStatus() {
        if (runtimeLoader.status === CreatorRuntimeLoader.Success)
            acceptRuntimeSuccess()
        else if (runtimeLoader.status === CreatorRuntimeLoader.Error)
            acceptRuntimeFailure()
    }

    function acceptRuntimeFailure() {
        if (!runtimeRequestCurrent || runtimeLoader.status !== CreatorRuntimeLoader.Error)
            return
        rejectCurrentRequest(runtimeLoader.errorString.length > 0 ? runtimeLoader.errorString : "未知加载错误")
    }

    function acceptRuntimeSuccess() {
        if (!runtimeRequestCurrent || runtimeLoader.status !== CreatorRuntimeLoader.Success)
            return
        if (successfulRequestToken === currentRequestToken || failedRequestToken === currentRequestToken
                || runtimeConfirmationInFlight)
            return
        const token = activeRequestToken
        let confirmed = false
        let errorText = ""
        runtimeConfirmationInFlight = true
        try {
            if (typeof confirmRuntimeLoad === "function")
                confirmed = !!confirmRuntimeLoad(activeLoadRevision, runtimeSource)
        } catch (error) {
            confirmed = false
            errorText = "启动器确认 3D 预览时发生错误：%1".replace("%1", () => String(error))
        }
        runtimeConfirmationInFlight = false
        if (!runtimeRequestCurrent || activeRequestToken !== token || currentRequestToken !== token)
            return
        if (!confirmed) {
            rejectCurrentRequest(errorText.length > 0 ? errorText : "启动器未确认当前模型预览；文件可能已变化，请重新导入。")
            return
        }
        failedLoadGeneration = -1
        failedLoadRevision = -1
        failedLoadSourceToken = ""
        failedLoadError = ""
        successfulLoadGeneration = activeLoadGeneration
        successfulLoadRevision = activeLoadRevision
        successfulLoadSourceToken = activeLoadSourceToken
        updateLoadedBounds(null, true)
        prepareRuntimeScene()
        Qt.callLater(settleReadyViewport)
    }

    function rejectCurrentRequest(message) {
        successfulLoadGeneration = -1
        successfulLoadRevision = -1
        successfulLoadSourceToken = ""
        const text = message === undefined || message === null ? "" : String(message)
        failedLoadError = text.length > 0 ? text : "当前模型预览未通过确认。"
        failedLoadGeneration = reloadGeneration
        failedLoadRevision = modelRevision
        failedLoadSourceToken = sourceIdentity(modelSource)
    }

    function invalidateRuntimeOutcome() {
        successfulLoadGeneration = -1
        successfulLoadRevision = -1
        successfulLoadSourceToken = ""
        failedLoadGeneration = -1
        failedLoadRevision = -1
        failedLoadSourceToken = ""
        failedLoadError = ""
    }

    function settleReadyViewport() {
        if (!modelLoaded)
            return
        prepareRuntimeScene()
        refreshStudioBounds()
        viewport.update()
    }

    function updateLoadedBounds(bounds, resetCamera) {
        const fitDue = resetCamera !== false || awaitingInitialBounds
        let values
        if (fitDue && modelBounds && modelBounds.minX !== undefined) {
            values = [modelBounds.minX, modelBounds.minY, modelBounds.minZ, modelBounds.maxX, modelBounds.maxY, modelBounds.maxZ]
        } else if (bounds) {
            values = [bounds.minimum.x, bounds.minimum.y, bounds.minimum.z, bounds.maximum.x, bounds.maximum.y, bounds.maximum.z]
        } else {
            values = [NaN, NaN, NaN, NaN, NaN, NaN]
        }
        for (let i = 0; i < 6; ++i) {
            values[i] = Number(values[i])
            if (!isFinite(values[i]))
                return
        }
        const extent = Math.max(values[3] - values[0], values[4] - values[1], values[5] - values[2])
        if (values[3] < values[0] || values[4] < values[1] || values[5] < values[2] || extent <= 0.000001)
            return
        loadedBoundsMinimum = Qt.vector3d(values[0], values[1], values[2])
        loadedBoundsMaximum = Qt.vector3d(values[3], values[4], values[5])
        loadedBoundsCenter = Qt.vector3d((values[0] + values[3]) / 2, (values[1] + values[4]) / 2, (values[2] + values[5]) / 2)
        loadedBoundsDiameter = Math.max(0.001, extent)
        awaitingInitialBounds = false
        if (fitDue)
            resetView()
    }

    function clearLoadedBounds() {
        studioBoundsValid = false
        awaitingInitialBounds = true
        loadedBoundsMinimum = Qt.vector3d(-0.5, -0.5, -0.5)
        loadedBoundsMaximum = Qt.vector3d(0.5, 0.5, 0.5)
        loadedBoundsCenter = Qt.vector3d(0, 0, 0)
        loadedBoundsDiameter = 1
    }

    // --------------------------------------------------- runtime mapping

    function pathLeaf(path) {
        const text = path === undefined || path === null ? "" : String(path)
        const slash = text.lastIndexOf("/")
        return slash < 0 ? text : text.substring(slash + 1)
    }

    function arrayNumber(list, index, fallback) {
        if (!list || list.length === undefined || list.length <= index)
            return fallback
        const n = Number(list[index])
        return isFinite(n) ? n : fallback
    }

    function definitionForPath(path) {
        const key = String(path)
        return Object.prototype.hasOwnProperty.call(nodeDefinitionIndex, key) ? nodeDefinitionIndex[key] : null
    }

    function indexNodeDefinitions() {
        const index = Object.create(null)
        const list = nodeDefinitions || []
        for (let i = 0; i < list.length; ++i) {
            const definition = list[i]
            if (!definition)
                continue
            const path = definition.anchorPath === undefined || definition.anchorPath === null ? "" : String(definition.anchorPath)
            if (path.length > 0)
                index[path] = definition
        }
        nodeDefinitionIndex = index
    }

    function overrideForPath(path) {
        const list = sceneNodeOverrides || []
        for (let i = 0; i < list.length; ++i) {
            if (list[i] && String(list[i].anchorPath) === path)
                return list[i]
        }
        return null
    }

    function lookup(table, key) {
        return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined
    }

    function clearRuntimeNodeState() {
        studioBoundsValid = false
        transformDrag = null
        transformUndoStack = []
        transformRedoStack = []
        hoveredHandle = ""
        cachedSelectedLocalBounds = null
        runtimeNodesByPath = Object.create(null)
        authoredTransformsByPath = Object.create(null)
        authoredTransformsToken = ""
        runtimePathsByLeaf = Object.create(null)
        runtimeModels = []
        runtimeModelsByPath = Object.create(null)
        cachedOwnMeshBounds = Object.create(null)
        pickableModelCount = 0
        mappedRuntimeNodeCount = 0
        mappedRuntimeRequestToken = ""
        firstMappedRuntimeNodePath = ""
        lastPickedNodePath = ""
        selectedRuntimeNode = null
        selectedVisualModel = null
        clearHoveredNode()
        selectionBoundsValid = false
        requestOverlayRepaint()
    }

    function pathIndexByLeaf() {
        const index = Object.create(null)
        const list = nodePaths || []
        for (let i = 0; i < list.length; ++i) {
            const path = list[i] === undefined || list[i] === null ? "" : String(list[i])
            if (path.length > 0)
                index[pathLeaf(path)] = path
        }
        return index
    }

    function runtimePathForObject(object, leafIndex) {
        let current = object
        for (let steps = 0; current && current !== runtimeLoader && steps < 64; ++steps) {
            let name = ""
            try {
                name = current.objectName === undefined || current.objectName === null ? "" : String(current.objectName)
            } catch (error) {
                name = ""
            }
            if (name.length > 0 && Object.prototype.hasOwnProperty.call(leafIndex, name))
                return leafIndex[name]
            try {
                current = current.parent
            } catch (error) {
                return ""
            }
        }
        return ""
    }

    function visitRuntimeObject(object, leafIndex, table, models) {
        let count = 0
        let isModel = false
        try {
            isModel = object.pickable !== undefined
        } catch (error) {
            isModel = false
        }
        if (isModel) {
            object.pickable = true
            models.push(object)
            count = 1
        }
        const path = runtimePathForObject(object, leafIndex)
        if (path.length > 0 && !Object.prototype.hasOwnProperty.call(table, path))
            table[path] = object
        let children = []
        try {
            children = object.children || []
        } catch (error) {
            children = []
        }
        for (let i = 0; i < children.length; ++i)
            count += visitRuntimeObject(children[i], leafIndex, table, models)
        return count
    }

    function prepareRuntimeScene() {
        if (!modelLoaded) {
            clearRuntimeNodeState()
            return
        }
        if (mappedRuntimeRequestToken === currentRequestToken) {
            updateSelectionBounds()
            return
        }
        const leafIndex = pathIndexByLeaf()
        const table = Object.create(null)
        const models = []
        let pickable = 0
        const children = runtimeLoader.children || []
        for (let i = 0; i < children.length; ++i)
            pickable += visitRuntimeObject(children[i], leafIndex, table, models)
        const paths = nodePaths || []
        let mapped = 0
        let first = ""
        for (let i = 0; i < paths.length; ++i) {
            const path = paths[i] === undefined || paths[i] === null ? "" : String(paths[i])
            if (path.length > 0 && Object.prototype.hasOwnProperty.call(table, path)) {
                ++mapped
                if (first.length === 0)
                    first = path
            }
        }
        if (paths.length === 0 || mapped !== paths.length) {
            rejectCurrentRequest("3D 部件映射与已验证模型不一致，请重新导入；项目参数未被改动。")
            clearRuntimeNodeState()
            return
        }
        rememberAuthoredTransforms(table)
        runtimeNodesByPath = table
        runtimePathsByLeaf = leafIndex
        runtimeModels = models
        const byPath = Object.create(null)
        for (let i = 0; i < models.length; ++i) {
            const path = runtimePathForObject(models[i], leafIndex)
            if (path.length === 0)
                continue
            if (!Object.prototype.hasOwnProperty.call(byPath, path))
                byPath[path] = []
            byPath[path].push(models[i])
        }
        runtimeModelsByPath = byPath
        pickableModelCount = pickable
        mappedRuntimeNodeCount = mapped
        mappedRuntimeRequestToken = currentRequestToken
        firstMappedRuntimeNodePath = first
        applyAllNodeOverrides()
        syncSelectedRuntimeNode()
    }

    function applyNodeOverrideToRuntime(override) {
        if (!override)
            return false
        const node = lookup(runtimeNodesByPath, String(override.anchorPath))
        if (!node)
            return false
        const t = override.translation || []
        const r = override.rotation || []
        const s = override.scale || []
        if (!TransformMath.validTransform(t, r, s))
            return false
        const q = TransformMath.quaternionNormalized(r)
        node.position = Qt.vector3d(t[0], t[1], t[2])
        node.rotation = Qt.quaternion(q[3], q[0], q[1], q[2])
        node.scale = Qt.vector3d(s[0], s[1], s[2])
        return true
    }

    // The same runtime objects stay while the request is unchanged and may
    // already carry overrides: only nodes not seen yet are taken.
    function rememberAuthoredTransforms(table) {
        if (authoredTransformsToken !== currentRequestToken) {
            authoredTransformsByPath = Object.create(null)
            authoredTransformsToken = currentRequestToken
        }
        const authored = authoredTransformsByPath
        for (const path in table) {
            if (Object.prototype.hasOwnProperty.call(authored, path))
                continue
            // Numbers, not the value types: those may follow later writes.
            const node = table[path]
            const p = node.position
            const q = node.rotation
            const k = node.scale
            authored[path] = [p.x, p.y, p.z, q.scalar, q.x, q.y, q.z, k.x, k.y, k.z]
        }
    }

    function applyAllNodeOverrides() {
        if (!modelLoaded)
            return
        const list = sceneNodeOverrides || []
        const overridden = Object.create(null)
        for (let i = 0; i < list.length; ++i) {
            if (list[i] && list[i].anchorPath !== undefined)
                overridden[String(list[i].anchorPath)] = true
        }
        // A node whose override went away without a publication of ours
        // (pruned, or the working copy reloaded) shows its authored transform
        // again; the part being dragged stays where the pointer holds it.
        const dragged = transformDrag ? transformDrag.path : ""
        for (const path in runtimeNodesByPath) {
            if (overridden[path] || path === dragged)
                continue
            const authored = lookup(authoredTransformsByPath, path)
            if (!authored)
                continue
            const node = runtimeNodesByPath[path]
            node.position = Qt.vector3d(authored[0], authored[1], authored[2])
            node.rotation = Qt.quaternion(authored[3], authored[4], authored[5], authored[6])
            node.scale = Qt.vector3d(authored[7], authored[8], authored[9])
        }
        for (let i = 0; i < list.length; ++i)
            applyNodeOverrideToRuntime(list[i])
        Qt.callLater(updateSelectionBounds)
        Qt.callLater(refreshStudioBounds)
    }

    function effectiveNodeState(path) {
        const override = overrideForPath(path)
        const definition = definitionForPath(path)
        const field = function(name, fallback) {
            if (override && override[name] !== undefined)
                return override[name]
            if (definition && definition[name] !== undefined)
                return definition[name]
            return fallback
        }
        const t = field("translation", [0, 0, 0])
        const r = field("rotation", [0, 0, 0, 1])
        const s = field("scale", [1, 1, 1])
        let name = override && override.displayName ? String(override.displayName) : ""
        if (name.length === 0 && definition && definition.sourceName)
            name = String(definition.sourceName)
        if (name.length === 0)
            name = pathLeaf(path)
        const euler = TransformMath.eulerFromQuaternion([arrayNumber(r, 0, 0), arrayNumber(r, 1, 0),
                                                          arrayNumber(r, 2, 0), arrayNumber(r, 3, 1)])
        return {
            displayName: name,
            translation: Qt.vector3d(arrayNumber(t, 0, 0), arrayNumber(t, 1, 0), arrayNumber(t, 2, 0)),
            rotationEuler: Qt.vector3d(euler[0], euler[1], euler[2]),
            scale: Qt.vector3d(arrayNumber(s, 0, 1), arrayNumber(s, 1, 1), arrayNumber(s, 2, 1))
        }
    }

    function syncSelectedRuntimeNode() {
        cachedSelectedLocalBounds = null
        const path = selectedNodePath
        const node = path.length > 0 ? lookup(runtimeNodesByPath, path) : undefined
        selectedRuntimeNode = node ? node : null
        selectedVisualModel = firstRuntimeModelForPath(path)
        if (path.length > 0) {
            const state = effectiveNodeState(path)
            selectedNodeDisplayName = state.displayName
            selectedNodeTranslation = state.translation
            selectedNodeRotationEuler = state.rotationEuler
            selectedNodeScale = state.scale
        } else {
            selectedNodeDisplayName = ""
            selectedNodeTranslation = Qt.vector3d(0, 0, 0)
            selectedNodeRotationEuler = Qt.vector3d(0, 0, 0)
            selectedNodeScale = Qt.vector3d(1, 1, 1)
        }
        updateSelectionBounds()
        requestOverlayRepaint()
    }

    function firstRuntimeModelForPath(path) {
        if (!path)
            return null
        const models = lookup(runtimeModelsByPath, path)
        if (models && models.length > 0)
            return models[0]
        if (selectedRuntimeNode && selectedRuntimeNode.pickable !== undefined && path === selectedNodePath)
            return selectedRuntimeNode
        return null
    }

    function selectedNodeHasMesh() {
        if (!modelLoaded || selectedNodePath.length === 0)
            return false
        const definition = definitionForPath(selectedNodePath)
        const models = lookup(runtimeModelsByPath, selectedNodePath)
        return definition !== null && definition.hasMesh === true && !!models && models.length > 0
    }

    function refreshElectricalPortAnchors() {
        const anchors = Object.create(null)
        const ports = electricalPorts || []
        for (let i = 0; i < Math.min(16, ports.length); ++i) {
            const port = ports[i]
            if (!port)
                continue
            const keyValue = port.portId !== undefined && port.portId !== null && String(port.portId) !== ""
                    ? port.portId : port.portKey
            const key = keyValue === undefined || keyValue === null ? "" : String(keyValue)
            const path = port.anchorPath === undefined || port.anchorPath === null ? "" : String(port.anchorPath)
            if (key.length > 0 && path.length > 0 && port.enabled !== false && port.portEnabled !== false)
                anchors[key] = path
        }
        electricalPortAnchors = anchors
        requestOverlayRepaint()
    }

    function newAccumulator() {
        return { minimum: [Number.MAX_VALUE, Number.MAX_VALUE, Number.MAX_VALUE],
                 maximum: [-Number.MAX_VALUE, -Number.MAX_VALUE, -Number.MAX_VALUE], found: false, notReady: false }
    }

    function includeModelBounds(model, accumulator, spaceNode) {
        const space = spaceNode ? spaceNode : authoredContentRoot
        let bounds = null
        try {
            bounds = model.bounds
        } catch (error) {
            bounds = null
        }
        if (!bounds || !bounds.minimum || !bounds.maximum) {
            accumulator.notReady = true
            return
        }
        const mn = bounds.minimum, mx = bounds.maximum
        const extent = Math.max(mx.x - mn.x, mx.y - mn.y, mx.z - mn.z)
        if (!(extent > 0.0000001)) {
            accumulator.notReady = true
            return
        }
        for (let corner = 0; corner < 8; ++corner) {
            const p = Qt.vector3d((corner & 1) ? mx.x : mn.x, (corner & 2) ? mx.y : mn.y, (corner & 4) ? mx.z : mn.z)
            let mapped
            try {
                mapped = model.mapPositionToNode(space, p)
            } catch (error) {
                continue
            }
            if (!mapped || !isFinite(mapped.x) || !isFinite(mapped.y) || !isFinite(mapped.z))
                continue
            const v = [mapped.x, mapped.y, mapped.z]
            for (let i = 0; i < 3; ++i) {
                accumulator.minimum[i] = Math.min(accumulator.minimum[i], v[i])
                accumulator.maximum[i] = Math.max(accumulator.maximum[i], v[i])
            }
            accumulator.found = true
        }
    }

    function visitSelectedBounds(object, accumulator, spaceNode) {
        if (!object)
            return
        if (object.pickable !== undefined)
            includeModelBounds(object, accumulator, spaceNode)
        const children = object.children || []
        for (let i = 0; i < children.length; ++i)
            visitSelectedBounds(children[i], accumulator, spaceNode)
    }

    function boxFromAccumulator(accumulator) {
        const center = [], size = []
        for (let i = 0; i < 3; ++i) {
            center.push((accumulator.minimum[i] + accumulator.maximum[i]) / 2)
            size.push(Math.max(0.001, accumulator.maximum[i] - accumulator.minimum[i]))
        }
        return { center: center, size: size }
    }

    function ownMeshBoundsForPath(path) {
        const cached = lookup(cachedOwnMeshBounds, path)
        if (cached)
            return cached
        const node = lookup(runtimeNodesByPath, path)
        const models = lookup(runtimeModelsByPath, path)
        if (!node || !models || models.length === 0)
            return null
        const accumulator = newAccumulator()
        for (let i = 0; i < models.length; ++i)
            includeModelBounds(models[i], accumulator, node)
        if (!accumulator.found)
            return null
        const box = boxFromAccumulator(accumulator)
        if (!accumulator.notReady) {
            const next = Object.assign(Object.create(null), cachedOwnMeshBounds)
            next[path] = box
            cachedOwnMeshBounds = next
        }
        return box
    }

    function selectedNodeLocalBounds() {
        if (!modelLoaded || !selectedRuntimeNode)
            return null
        if (cachedSelectedLocalBounds)
            return cachedSelectedLocalBounds
        const node = selectedRuntimeNode
        const accumulator = newAccumulator()
        visitSelectedBounds(node, accumulator, node)
        if (!accumulator.found) {
            for (let i = 0; i < runtimeModels.length; ++i) {
                if (runtimePathForObject(runtimeModels[i], runtimePathsByLeaf) === selectedNodePath)
                    includeModelBounds(runtimeModels[i], accumulator, node)
            }
        }
        if (!accumulator.found)
            return null
        cachedSelectedLocalBounds = boxFromAccumulator(accumulator)
        return cachedSelectedLocalBounds
    }

    function updateSelectionBounds() {
        const box = selectedNodeLocalBounds()
        selectionBoundsValid = box !== null
        if (box === null) {
            requestOverlayRepaint()
            return
        }
        const node = selectedRuntimeNode
        const lo = [Number.MAX_VALUE, Number.MAX_VALUE, Number.MAX_VALUE]
        const hi = [-Number.MAX_VALUE, -Number.MAX_VALUE, -Number.MAX_VALUE]
        for (let corner = 0; corner < 8; ++corner) {
            const p = Qt.vector3d(box.center[0] + ((corner & 1) ? 0.5 : -0.5) * box.size[0],
                                  box.center[1] + ((corner & 2) ? 0.5 : -0.5) * box.size[1],
                                  box.center[2] + ((corner & 4) ? 0.5 : -0.5) * box.size[2])
            const m = node.mapPositionToNode(authoredContentRoot, p)
            const v = [m.x, m.y, m.z]
            for (let i = 0; i < 3; ++i) {
                lo[i] = Math.min(lo[i], v[i])
                hi[i] = Math.max(hi[i], v[i])
            }
        }
        const pad = Math.max(0.002, Math.max(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]) * 0.006)
        selectionBoundsMinimum = Qt.vector3d(lo[0] - pad, lo[1] - pad, lo[2] - pad)
        selectionBoundsMaximum = Qt.vector3d(hi[0] + pad, hi[1] + pad, hi[2] + pad)
        requestOverlayRepaint()
    }

    function pickNodeAt(x, y) {
        if (!modelLoaded)
            return ""
        const hit = viewport.pick(x, y)
        if (!hit || !hit.objectHit)
            return ""
        const path = runtimePathForObject(hit.objectHit, runtimePathsByLeaf)
        if (path.length > 0) {
            lastPickedNodePath = path
            nodePicked(path)
            selectedVisualModel = hit.objectHit
        }
        return path
    }

    function hoverNodeAt(x, y) {
        if (!modelLoaded) {
            clearHoveredNode()
            return ""
        }
        const hit = viewport.pick(x, y)
        const path = hit && hit.objectHit ? runtimePathForObject(hit.objectHit, runtimePathsByLeaf) : ""
        if (path.length === 0) {
            clearHoveredNode()
            return ""
        }
        hoveredNodePath = path
        hoveredVisualModel = hit.objectHit
        return path
    }

    function clearHoveredNode() {
        hoveredNodePath = ""
        hoveredVisualModel = null
    }

    readonly property var probeFractions: [0.5, 0.42, 0.58, 0.34, 0.66, 0.26, 0.74]

    function pickFirstVisibleNodeForTesting() {
        for (let j = 0; j < probeFractions.length; ++j) {
            for (let i = 0; i < probeFractions.length; ++i) {
                const path = pickNodeAt(viewport.width * probeFractions[i], viewport.height * probeFractions[j])
                if (path.length > 0)
                    return path
            }
        }
        return ""
    }

    function hoverFirstVisibleNodeForTesting() {
        for (let j = 0; j < probeFractions.length; ++j) {
            for (let i = 0; i < probeFractions.length; ++i) {
                const path = hoverNodeAt(viewport.width * probeFractions[i], viewport.height * probeFractions[j])
                if (path.length > 0)
                    return path
            }
        }
        return ""
    }

    function visibleNodePathsForTesting() {
        const found = []
        if (!modelLoaded)
            return found
        for (let j = 1; j <= 23; ++j) {
            for (let i = 1; i <= 23; ++i) {
                const hit = viewport.pick(viewport.width * i / 24, viewport.height * j / 24)
                if (!hit || !hit.objectHit)
                    continue
                const path = runtimePathForObject(hit.objectHit, runtimePathsByLeaf)
                if (path.length > 0 && found.indexOf(path) < 0)
                    found.push(path)
            }
        }
        return found
    }

    function pickFirstMappedNodeForTesting() {
        if (firstMappedRuntimeNodePath.length > 0)
            nodePicked(firstMappedRuntimeNodePath)
        return firstMappedRuntimeNodePath
    }

    // ------------------------------------------------------ camera and view

    function resetView() {
        cameraOrbit.position = loadedBoundsCenter.times(safeModelScale)
        cameraOrbit.eulerRotation = Qt.vector3d(-20, -35, 0)
        previewCamera.position = Qt.vector3d(0, 0, Math.max(0.75, sceneDiameter * 2.25))
        updateCameraClipping()
    }

    function updateCameraClipping() {
        if (!cameraOrbitReady)
            return
        const distance = Math.max(0.01, previewCamera.z)
        const diameter = Math.max(studioDiameter, sceneDiameter)
        const center = studioMinimum.plus(studioMaximum).times(0.5 * safeModelScale)
        const pivotDistance = cameraOrbit.position.minus(center).length()
        previewCamera.clipNear = Math.max(0.0001, Math.min(distance * 0.015, studioDiameter * 0.01))
        previewCamera.clipFar = Math.max(1, distance + pivotDistance + diameter * 8)
    }

    function refreshStudioBounds() {
        if (!modelLoaded || transformDragging)
            return
        const accumulator = newAccumulator()
        for (let i = 0; i < runtimeModels.length; ++i)
            includeModelBounds(runtimeModels[i], accumulator, authoredContentRoot)
        if (!accumulator.found)
            return
        studioBoundsMinimum = Qt.vector3d(accumulator.minimum[0], accumulator.minimum[1], accumulator.minimum[2])
        studioBoundsMaximum = Qt.vector3d(accumulator.maximum[0], accumulator.maximum[1], accumulator.maximum[2])
        studioBoundsValid = true
        updateCameraClipping()
    }

    // ----------------------------------------------- transforms and history

    function vectorArray(v) {
        return [v.x, v.y, v.z]
    }

    function arrayVector(a) {
        return Qt.vector3d(Number(a[0]), Number(a[1]), Number(a[2]))
    }

    function requestOverlayRepaint() {
        if (overlayReady)
            editorOverlay.requestPaint()
    }

    function runtimeTransformSnapshot(path) {
        const node = lookup(runtimeNodesByPath, path)
        if (!node)
            return null
        const override = overrideForPath(path)
        const q = node.rotation
        return {
            anchorPath: path,
            displayName: override && override.displayName ? String(override.displayName) : "",
            translation: [node.position.x, node.position.y, node.position.z],
            rotation: [q.x, q.y, q.z, q.scalar],
            scale: [node.scale.x, node.scale.y, node.scale.z]
        }
    }

    function publishNodeTransform(record) {
        if (!record || !applyNodeOverrideToRuntime(record))
            return false
        if (record.anchorPath === selectedNodePath) {
            const node = lookup(runtimeNodesByPath, record.anchorPath)
            selectedNodeDisplayName = record.displayName ? String(record.displayName) : pathLeaf(record.anchorPath)
            selectedNodeTranslation = node.position
            selectedNodeScale = node.scale
            const q = node.rotation
            const euler = TransformMath.eulerFromQuaternion([q.x, q.y, q.z, q.scalar])
            selectedNodeRotationEuler = Qt.vector3d(euler[0], euler[1], euler[2])
            updateSelectionBounds()
        }
        publishingNodeOverride = true
        try {
            nodeOverrideEdited(record.anchorPath, record.displayName, record.translation, record.rotation, record.scale)
        } finally {
            publishingNodeOverride = false
        }
        requestOverlayRepaint()
        if (!transformDragging)
            Qt.callLater(refreshStudioBounds)
        return true
    }

    function rememberTransform(before, after) {
        if (!before || !after || replayingTransformHistory || transformDragging)
            return
        if (JSON.stringify(before) === JSON.stringify(after))
            return
        const undo = transformUndoStack.slice(Math.max(0, transformUndoStack.length - 63))
        undo.push({ before: before, after: after })
        transformUndoStack = undo
        transformRedoStack = []
    }

    function replayTransform(redo) {
        finishTransformDrag(true)
        const source = redo ? transformRedoStack : transformUndoStack
        if (!modelLoaded || source.length === 0)
            return false
        const entry = source[source.length - 1]
        const record = redo ? entry.after : entry.before
        if (!lookup(runtimeNodesByPath, record.anchorPath))
            return false
        nodePicked(record.anchorPath)
        replayingTransformHistory = true
        let applied = false
        try {
            applied = publishNodeTransform(record)
        } finally {
            replayingTransformHistory = false
        }
        if (!applied)
            return false
        if (redo) {
            const remaining = transformRedoStack.slice(0, transformRedoStack.length - 1)
            const undo = transformUndoStack.concat([entry])
            transformRedoStack = remaining
            transformUndoStack = undo.slice(Math.max(0, undo.length - 64))
        } else {
            const remaining = transformUndoStack.slice(0, transformUndoStack.length - 1)
            const redoStack = transformRedoStack.concat([entry])
            transformUndoStack = remaining
            transformRedoStack = redoStack.slice(Math.max(0, redoStack.length - 64))
        }
        return true
    }

    function editSelectedNode(displayName, translationX, translationY, translationZ, rotationX, rotationY, rotationZ,
                              scaleX, scaleY, scaleZ) {
        const path = selectedNodePath
        if (path.length === 0 || !lookup(runtimeNodesByPath, path))
            return false
        const name = displayName === undefined || displayName === null ? "" : String(displayName).trim()
        if (name.length > 80 || /[\u0000-\u001f\u007f\/\\]/.test(name))
            return false
        const values = [translationX, translationY, translationZ, rotationX, rotationY, rotationZ, scaleX, scaleY, scaleZ]
        for (let i = 0; i < values.length; ++i) {
            values[i] = Number(values[i])
            if (!isFinite(values[i]))
                return false
        }
        for (let i = 0; i < 3; ++i) {
            if (Math.abs(values[i]) > 256)
                return false
            if (!(values[6 + i] > 0) || values[6 + i] > 100)
                return false
        }
        const record = {
            anchorPath: path,
            displayName: name,
            translation: [values[0], values[1], values[2]],
            rotation: TransformMath.quaternionFromEuler(values[3], values[4], values[5]),
            scale: [values[6], values[7], values[8]]
        }
        const before = runtimeTransformSnapshot(path)
        if (!publishNodeTransform(record))
            return false
        rememberTransform(before, record)
        return true
    }

    function setTransformTool(tool) {
        if (tool !== "navigate" && tool !== "move" && tool !== "rotate" && tool !== "scale")
            return
        finishTransformDrag(true)
        transformTool = tool
        hoveredHandle = ""
        viewportInput.forceActiveFocus()
        requestOverlayRepaint()
    }

    function toggleTransformPivotMode() {
        finishTransformDrag(true)
        transformPivotMode = transformPivotMode === "center" ? "pivot" : "center"
    }

    function frameSelected() {
        if (!modelLoaded || !selectionBoundsValid) {
            resetView()
            return
        }
        cameraOrbit.position = authoredContentRoot.mapPositionToScene(selectionBoundsCenter)
        const size = selectionBoundsSize
        previewCamera.z = Math.max(0.04, Math.max(size.x, size.y, size.z) * safeModelScale * 2.25)
        updateCameraClipping()
        clearHoveredNode()
        requestOverlayRepaint()
    }

    function viewRay(x, y) {
        const origin = previewCamera.scenePosition
        const target = viewport.mapTo3DScene(Qt.vector3d(x, y, 1))
        const direction = TransformMath.normalized([target.x - origin.x, target.y - origin.y, target.z - origin.z])
        if (direction === null)
            return null
        return { origin: [origin.x, origin.y, origin.z], direction: direction }
    }

    function toScene(node, local) {
        return vectorArray(node.mapPositionToScene(arrayVector(local)))
    }

    function toView(scenePoint) {
        return viewport.mapFrom3DScene(arrayVector(scenePoint))
    }

    function projectedGizmo() {
        if (!modelLoaded || !selectedRuntimeNode || transformTool === "navigate")
            return null
        const node = selectedRuntimeNode
        const bounds = selectedNodeLocalBounds()
        const localPivot = transformPivotMode === "center" && bounds ? bounds.center.slice() : [0, 0, 0]
        const pivot = toScene(node, localPivot)
        const screen = toView(pivot)
        if (!(screen.z > 0) || !isFinite(screen.x) || !isFinite(screen.y))
            return null
        const cameraLocal = previewCamera.mapPositionFromScene(arrayVector(pivot))
        const depth = Math.abs(cameraLocal.z)
        const length = Math.max(0.0001, depth * 2 * Math.tan(previewCamera.fieldOfView * Math.PI / 360)
                                / Math.max(1, viewport.height) * AppTheme.sz(82))
        const axes = []
        for (let i = 0; i < 3; ++i) {
            const tip = toScene(node, TransformMath.add(localPivot, TransformMath.axis(i)))
            const direction = TransformMath.normalized(TransformMath.subtract(tip, pivot))
            if (direction === null)
                continue
            const entry = { axis: i, direction: direction,
                            end: toView(TransformMath.add(pivot, TransformMath.multiply(direction, length))), ring: [] }
            if (transformTool === "rotate") {
                const first = (i + 1) % 3, second = (i + 2) % 3
                const basis = TransformMath.subtract(toScene(node, TransformMath.add(localPivot, TransformMath.axis(first))), pivot)
                const tangent = TransformMath.subtract(toScene(node, TransformMath.add(localPivot, TransformMath.axis(second))), pivot)
                const localRadius = length / Math.max(0.000001, Math.sqrt(TransformMath.dot(basis, basis)),
                                                      Math.sqrt(TransformMath.dot(tangent, tangent)))
                if (isFinite(localRadius)) {
                    for (let sample = 0; sample <= 64; ++sample) {
                        const angle = sample * 2 * Math.PI / 64
                        const point = TransformMath.add(pivot, TransformMath.add(
                            TransformMath.multiply(basis, Math.cos(angle) * localRadius),
                            TransformMath.multiply(tangent, Math.sin(angle) * localRadius)))
                        entry.ring.push(toView(point))
                    }
                }
            }
            axes.push(entry)
        }
        return { pivot: pivot, localPivot: localPivot, screen: screen, length: length, axes: axes }
    }

    function handleAt(x, y, geometry) {
        const gizmo = geometry ? geometry : projectedGizmo()
        if (!gizmo)
            return ""
        if (transformTool === "scale" && Math.abs(x - gizmo.screen.x) < 8 && Math.abs(y - gizmo.screen.y) < 8)
            return "uniform"
        let best = AppTheme.sz(9)
        let handle = ""
        for (let i = 0; i < gizmo.axes.length; ++i) {
            const entry = gizmo.axes[i]
            let distance = Number.MAX_VALUE
            if (transformTool === "rotate") {
                for (let k = 0; k + 1 < entry.ring.length; ++k) {
                    const a = entry.ring[k], b = entry.ring[k + 1]
                    if (!(a.z > 0) || !(b.z > 0))
                        continue
                    distance = Math.min(distance, TransformMath.pointSegmentDistance(x, y, a, b))
                }
            } else if (entry.end.z > 0) {
                const start = { x: gizmo.screen.x + (entry.end.x - gizmo.screen.x) * 0.18,
                                y: gizmo.screen.y + (entry.end.y - gizmo.screen.y) * 0.18 }
                distance = TransformMath.pointSegmentDistance(x, y, start, entry.end)
            }
            if (distance < best) {
                best = distance
                handle = String(entry.axis)
            }
        }
        return handle
    }

    function localRayPlaneDirection(ray, toLocal, localPivot, axisIndex) {
        const o = toLocal(ray.origin)
        const o2 = toLocal(TransformMath.add(ray.origin, ray.direction))
        const localDirection = TransformMath.normalized(TransformMath.subtract(o2, o))
        if (localDirection === null)
            return null
        const hit = TransformMath.rayPlanePoint(o, localDirection, localPivot, TransformMath.axis(axisIndex))
        if (hit === null)
            return null
        return TransformMath.normalized(TransformMath.subtract(hit, localPivot))
    }

    function beginTransformDrag(x, y) {
        const gizmo = projectedGizmo()
        const handle = handleAt(x, y, gizmo)
        if (!gizmo || handle.length === 0)
            return false
        const ray = viewRay(x, y)
        const axisIndex = handle === "uniform" ? -1 : Number(handle)
        const initial = runtimeTransformSnapshot(selectedNodePath)
        if (!ray || !initial)
            return false
        let direction = [0, 0, 0]
        for (let i = 0; i < gizmo.axes.length; ++i) {
            if (gizmo.axes[i].axis === axisIndex)
                direction = gizmo.axes[i].direction
        }
        const startParameter = axisIndex < 0 ? 0
                : TransformMath.closestAxisParameter(ray.origin, ray.direction, gizmo.pivot, direction)
        const node = selectedRuntimeNode
        let rotationStart = null
        if (transformTool === "rotate") {
            const toLocal = function(p) { return vectorArray(node.mapPositionFromScene(arrayVector(p))) }
            rotationStart = localRayPlaneDirection(ray, toLocal, gizmo.localPivot, axisIndex)
            if (rotationStart === null)
                return false
        } else if (axisIndex >= 0 && startParameter === null) {
            return false
        }
        transformDrag = {
            path: selectedNodePath, initial: initial, tool: transformTool, axis: axisIndex, handle: handle,
            pivot: gizmo.pivot, localPivot: gizmo.localPivot, direction: direction, length: gizmo.length,
            startParameter: startParameter, startX: x, startY: y, rotationStart: rotationStart,
            inverseStart: node.sceneTransform.inverted()
        }
        clearHoveredNode()
        hoveredHandle = handle
        requestOverlayRepaint()
        return true
    }

    function updateTransformDrag(x, y, snapping) {
        const drag = transformDrag
        if (!drag)
            return false
        const node = lookup(runtimeNodesByPath, drag.path)
        const ray = viewRay(x, y)
        if (!node || !ray)
            return false
        const initial = drag.initial
        const record = { anchorPath: initial.anchorPath, displayName: initial.displayName,
                         translation: initial.translation.slice(), rotation: initial.rotation.slice(),
                         scale: initial.scale.slice() }
        if (drag.tool === "rotate") {
            const inverse = drag.inverseStart
            const toLocal = function(p) { const v = inverse.times(arrayVector(p)); return [v.x, v.y, v.z] }
            const current = localRayPlaneDirection(ray, toLocal, drag.localPivot, drag.axis)
            if (current === null)
                return false
            let angle = TransformMath.signedAngle(drag.rotationStart, current, TransformMath.axis(drag.axis))
            if (snapping)
                angle = TransformMath.snap(angle, Math.PI / 12)
            const rotation = TransformMath.quaternionMultiply(initial.rotation, TransformMath.axisRotation(drag.axis, angle))
            if (rotation === null)
                return false
            record.rotation = rotation
        } else if (drag.tool === "scale" && drag.axis < 0) {
            let factor = Math.exp(((x - drag.startX) - (y - drag.startY)) / 130)
            if (snapping)
                factor = Math.max(0.1, TransformMath.snap(factor, 0.1))
            const smallest = Math.min(initial.scale[0], initial.scale[1], initial.scale[2])
            const largest = Math.max(initial.scale[0], initial.scale[1], initial.scale[2])
            factor = TransformMath.clamp(factor, 0.001 / smallest, 100 / largest)
            record.scale = TransformMath.multiply(initial.scale, factor)
        } else {
            const parameter = TransformMath.closestAxisParameter(ray.origin, ray.direction, drag.pivot, drag.direction)
            if (parameter === null)
                return false
            const delta = parameter - drag.startParameter
            if (drag.tool === "move") {
                const parent = node.parent
                const a = parent.mapPositionFromScene(arrayVector(drag.pivot))
                const b = parent.mapPositionFromScene(arrayVector(TransformMath.add(drag.pivot,
                                                                                    TransformMath.multiply(drag.direction, delta))))
                let localDelta = [b.x - a.x, b.y - a.y, b.z - a.z]
                const deltaLength = Math.sqrt(TransformMath.dot(localDelta, localDelta))
                if (snapping && deltaLength > 0.0000001)
                    localDelta = TransformMath.multiply(localDelta, TransformMath.snap(deltaLength, 0.1) / deltaLength)
                record.translation = TransformMath.add(initial.translation, localDelta)
            } else {
                let value = initial.scale[drag.axis] * (1 + delta / drag.length)
                if (snapping)
                    value = TransformMath.snap(value, 0.1)
                record.scale[drag.axis] = TransformMath.clamp(value, 0.001, 100)
            }
        }
        if (drag.tool !== "move") {
            record.translation = TransformMath.translationKeepingCenter(initial.translation, initial.rotation, initial.scale,
                                                                        record.rotation, record.scale, drag.localPivot)
        }
        return publishNodeTransform(record)
    }

    function finishTransformDrag(cancel) {
        const drag = transformDrag
        if (!drag)
            return
        const after = runtimeTransformSnapshot(drag.path)
        transformDrag = null
        if (cancel) {
            viewportInput.dragged = true
            viewportInput.activeOrbit = false
            viewportInput.activePan = false
            publishNodeTransform(drag.initial)
        } else {
            rememberTransform(drag.initial, after)
        }
        hoveredHandle = ""
        Qt.callLater(refreshStudioBounds)
        requestOverlayRepaint()
    }

    // ---------------------------------------------------- change handlers

    property bool cameraOrbitReady: false
    property bool overlayReady: false

    onModelReadyChanged: {
        if (!modelReady)
            resetView()
        reloadModel()
    }
    onModelSourceChanged: reloadModel()
    onModelRevisionChanged: reloadModel()
    onNodePathsChanged: {
        mappedRuntimeRequestToken = ""
        Qt.callLater(prepareRuntimeScene)
    }
    onNodeDefinitionsChanged: {
        indexNodeDefinitions()
        syncSelectedRuntimeNode()
    }
    onSceneNodeOverridesChanged: {
        if (publishingNodeOverride)
            return
        applyAllNodeOverrides()
        syncSelectedRuntimeNode()
    }
    onSelectedNodePathChanged: {
        finishTransformDrag(true)
        syncSelectedRuntimeNode()
    }
    onElectricalPortsChanged: refreshElectricalPortAnchors()
    onSafeModelScaleChanged: {
        updateCameraClipping()
        requestOverlayRepaint()
    }
    onCollisionConfigurationChanged: requestOverlayRepaint()
    onFootprintWidthChanged: requestOverlayRepaint()
    onFootprintDepthChanged: requestOverlayRepaint()
    onFootprintCellSizeChanged: requestOverlayRepaint()
    onShowCollisionChanged: requestOverlayRepaint()
    onShowFootprintChanged: requestOverlayRepaint()
    onTransformToolChanged: requestOverlayRepaint()
    onTransformPivotModeChanged: requestOverlayRepaint()
    onHoveredHandleChanged: requestOverlayRepaint()

    Component.onCompleted: {
        cameraOrbitReady = true
        overlayReady = true
        indexNodeDefinitions()
        refreshElectricalPortAnchors()
        resetView()
        reloadModel()
    }

    // ------------------------------------------------------------- layout

    Rectangle {
        id: viewportContainer
        objectName: "creatorViewportContainer"
        anchors.fill: parent
        radius: 10
        color: "#050C12"
        border.width: 1
        border.color: AppTheme.borderStrong
        clip: true

        function floatingControlAt(inputX, inputY) {
            const groups = [toolColumn, viewportOptions]
            for (let g = 0; g < groups.length; ++g) {
                const children = groups[g].children
                for (let i = 0; i < children.length; ++i) {
                    const child = children[i]
                    if (!child.visible || !(child.width > 0) || !(child.height > 0))
                        continue
                    const p = viewportInput.mapToItem(child, inputX, inputY)
                    if (p.x >= 0 && p.x < child.width && p.y >= 0 && p.y < child.height)
                        return true
                }
            }
            return false
        }

        View3D {
            id: viewport
            objectName: "creatorViewport"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: statusbar.top
            camera: previewCamera

            extensions: [
                CreatorOutlineRenderExtension {
                    objectName: "creatorModelOutline"
                    target: root.outlinedVisualModel
                    outlineMaterial: creatorOutlineMaterial
                    outlineScale: root.hoverOutlineActive ? 1.018 : 1.028
                    outlineCenter: {
                        const model = root.outlinedVisualModel
                        if (!model || !model.bounds)
                            return Qt.vector3d(0, 0, 0)
                        const b = model.bounds
                        return Qt.vector3d((b.minimum.x + b.maximum.x) * 0.5, (b.minimum.y + b.maximum.y) * 0.5,
                                           (b.minimum.z + b.maximum.z) * 0.5)
                    }
                }
            ]

            PrincipledMaterial {
                id: creatorOutlineMaterial
                lighting: PrincipledMaterial.NoLighting
                depthDrawMode: Material.NeverDepthDraw
                baseColor: root.hoverOutlineActive ? "#47ECDD" : "#FFD02E"
            }

            environment: SceneEnvironment {
                id: studioEnvironment
                objectName: "creatorSceneEnvironment"
                backgroundMode: SceneEnvironment.Color
                clearColor: "#050D13"
                antialiasingMode: root.effectiveMsaaSamples > 1 ? SceneEnvironment.MSAA : SceneEnvironment.NoAA
                antialiasingQuality: root.effectiveMsaaSamples >= 4 ? SceneEnvironment.High : SceneEnvironment.Medium
                temporalAAEnabled: false
                specularAAEnabled: root.effectiveRenderTier === "high"
                aoEnabled: root.ambientOcclusionEnabled
                aoStrength: root.ambientOcclusionEnabled ? (root.effectiveRenderTier === "high" ? 38 : 30) : 0
                aoDistance: Math.max(0.0001, root.studioDiameter * 0.035)
                aoBias: Math.max(0.000001, root.studioDiameter * 0.0001)
                aoSampleRate: root.effectiveRenderTier === "high" ? 3 : 2
                aoSoftness: 40
                aoDither: false
                lightProbe: root.environmentLightingEnabled ? studioProbe : null
                probeExposure: 0.8 * root.environmentLightIntensity
                tonemapMode: SceneEnvironment.TonemapModeAces

                InfiniteGrid {
                    visible: root.showGrid
                    gridAxes: root.showAxes
                    gridInterval: root.gridInterval
                }
            }

            Texture {
                id: studioProbe
                textureData: ProceduralSkyTextureData {
                    textureQuality: ProceduralSkyTextureData.SkyTextureQualityLow
                    skyTopColor: "#8DACC4"
                    skyHorizonColor: "#E8E7E2"
                    skyCurve: 0.3
                    skyEnergy: 1.0
                    groundBottomColor: "#6C7278"
                    groundHorizonColor: "#D6D6D0"
                    groundCurve: 0.35
                    groundEnergy: 0.65
                    sunEnergy: 0
                }
            }

            DirectionalLight {
                id: keyLight
                objectName: "creatorKeyLight"
                eulerRotation: Qt.vector3d(-38, -42, 0)
                brightness: 1.05 * root.environmentLightIntensity
                visible: root.environmentLightingEnabled
                castsShadow: root.shadowsEnabled
                shadowMapQuality: root.effectiveRenderTier === "high" ? Light.ShadowMapQualityVeryHigh : Light.ShadowMapQualityHigh
                softShadowQuality: root.effectiveRenderTier === "high" ? Light.PCF16 : Light.PCF4
                pcfFactor: Math.max(0.00001, root.studioDiameter * 0.006)
                shadowBias: Math.max(0.000001, root.studioDiameter * 0.0006)
                shadowFactor: 65
                shadowMapFar: Math.max(0.01, root.studioDiameter * 8)
                csmNumSplits: 0
            }
            DirectionalLight {
                id: skyFillLight
                eulerRotation: Qt.vector3d(30, 138, 0)
                brightness: 0.25 * root.environmentLightIntensity
                color: "#B8D7EE"
                visible: root.environmentLightingEnabled
            }
            DirectionalLight {
                id: warmRimLight
                eulerRotation: Qt.vector3d(52, -148, 0)
                brightness: 0.2 * root.environmentLightIntensity
                color: "#FFE2B7"
                visible: root.environmentLightingEnabled
            }

            Model {
                id: studioGround
                objectName: "creatorShadowGround"
                source: "#Rectangle"
                eulerRotation.x: -90
                scale: Qt.vector3d(root.studioGroundSize / 100, root.studioGroundSize / 100, 1)
                position: Qt.vector3d((root.studioMinimum.x + root.studioMaximum.x) * root.safeModelScale * 0.5,
                                      root.studioGroundY,
                                      (root.studioMinimum.z + root.studioMaximum.z) * root.safeModelScale * 0.5)
                visible: root.shadowsEnabled
                pickable: false
                castsShadows: false
                receivesShadows: true
                materials: PrincipledMaterial {
                    baseColor: "#283541"
                    roughness: 0.95
                    metalness: 0
                }
            }

            Node {
                id: cameraOrbit
                objectName: "creatorCameraOrbit"
                onPositionChanged: {
                    root.updateCameraClipping()
                    root.requestOverlayRepaint()
                }
                onEulerRotationChanged: root.requestOverlayRepaint()

                PerspectiveCamera {
                    id: previewCamera
                    objectName: "creatorPreviewCamera"
                    fieldOfView: 42
                    clipNear: 0.01
                    clipFar: 1000
                    onZChanged: {
                        root.updateCameraClipping()
                        root.requestOverlayRepaint()
                    }
                }
            }

            Node {
                id: authoredContentRoot
                scale: Qt.vector3d(root.safeModelScale, root.safeModelScale, root.safeModelScale)

                CreatorRuntimeLoader {
                    id: runtimeLoader
                    objectName: "creatorRuntimeLoader"
                    source: root.runtimeSource
                    sourceRootCount: {
                        const list = root.nodePaths || []
                        let count = 0
                        for (let i = 0; i < list.length; ++i) {
                            const path = list[i] === undefined || list[i] === null ? "" : String(list[i])
                            if (path.length > 0 && path.indexOf("/") < 0)
                                ++count
                        }
                        return count
                    }
                    onStatusChanged: {
                        if (status === CreatorRuntimeLoader.Success || status === CreatorRuntimeLoader.Error)
                            root.settleRuntimeStatus()
                        else if (root.runtimeRequestCurrent)
                            root.invalidateRuntimeOutcome()
                    }
                    onBoundsChanged: {
                        if (status === CreatorRuntimeLoader.Success)
                            root.acceptRuntimeSuccess()
                        if (!root.modelLoaded)
                            return
                        if (!root.transformDragging)
                            root.cachedSelectedLocalBounds = null
                        root.updateLoadedBounds(bounds, false)
                        Qt.callLater(root.settleReadyViewport)
                    }
                }
            }

            CreatorEditorHelpers {
                editor: root
                contentRoot: authoredContentRoot
            }
        }

        CreatorEditorOverlay {
            id: editorOverlay
            objectName: "creatorTransformOverlay"
            anchors.fill: viewport
            z: 1
            editor: root
            view: viewport
        }

        CreatorViewportInput {
            id: viewportInput
            objectName: "creatorViewportInput"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: statusbar.top
            z: 2
            editor: root
            container: viewportContainer
            view: viewport
            orbit: cameraOrbit
            camera: previewCamera
        }

        Column {
            id: toolColumn
            objectName: "creatorFloatingToolColumn"
            x: 8
            y: 8
            z: 4
            spacing: 4
            readonly property real buttonSize: Math.max(24, Math.min(40, (viewport.height - 16 - 7 * spacing) / 8))

            Repeater {
                model: [
                    { key: "Q", name: "手形", tool: "navigate", icon: "hand" },
                    { key: "W", name: "移动", tool: "move", icon: "move" },
                    { key: "E", name: "旋转", tool: "rotate", icon: "rotate" },
                    { key: "R", name: "缩放", tool: "scale", icon: "scale" }
                ]
                delegate: CreatorViewportToolButton {
                    required property var modelData
                    objectName: "creatorToolButton_" + modelData.tool
                    width: toolColumn.buttonSize
                    height: toolColumn.buttonSize
                    iconSource: root.toolIcon(modelData.icon)
                    selected: root.transformTool === modelData.tool
                    toolTipText: modelData.tool === "navigate"
                                 ? "Q 手形：左键拖动平移，单击选择；Alt+左键始终环绕"
                                 : I18n.tf("%1（%2）· 操作柄使用所选部件的局部坐标轴", I18n.t(modelData.name), modelData.key)
                    onClicked: {
                        root.setTransformTool(modelData.tool)
                        viewportInput.forceActiveFocus()
                    }
                }
            }
            CreatorViewportToolButton {
                objectName: "creatorFocusSelectedButton"
                width: toolColumn.buttonSize
                height: toolColumn.buttonSize
                iconSource: root.toolIcon("focus")
                toolTipText: "F 聚焦所选部件；双击空白重置整个视图"
                onClicked: {
                    root.frameSelected()
                    viewportInput.forceActiveFocus()
                }
            }
            CreatorViewportToolButton {
                objectName: "creatorGizmoPivotButton"
                width: toolColumn.buttonSize
                height: toolColumn.buttonSize
                iconSource: root.toolIcon("center")
                selected: root.transformPivotMode === "center"
                toolTipText: I18n.t(root.transformPivotMode === "center" ? "当前：中心。" : "当前：轴心。")
                             + I18n.t("点击切换：中心围绕部件边界中心操作，轴心使用模型原始轴心；均为局部坐标轴。")
                onClicked: {
                    root.toggleTransformPivotMode()
                    viewportInput.forceActiveFocus()
                }
            }
            CreatorViewportToolButton {
                objectName: "creatorUndoTransformButton"
                width: toolColumn.buttonSize
                height: toolColumn.buttonSize
                iconSource: root.toolIcon("undo")
                enabled: root.transformUndoStack.length > 0
                toolTipText: "Ctrl+Z 撤销部件改名或变换（最多 64 步）"
                onClicked: {
                    root.replayTransform(false)
                    viewportInput.forceActiveFocus()
                }
            }
            CreatorViewportToolButton {
                objectName: "creatorRedoTransformButton"
                width: toolColumn.buttonSize
                height: toolColumn.buttonSize
                iconSource: root.toolIcon("redo")
                enabled: root.transformRedoStack.length > 0
                toolTipText: "Ctrl+Y / Ctrl+Shift+Z 重做部件变换"
                onClicked: {
                    root.replayTransform(true)
                    viewportInput.forceActiveFocus()
                }
            }
        }

        Flow {
            id: viewportOptions
            objectName: "creatorFloatingOptions"
            x: toolColumn.x + toolColumn.width + 12
            y: 8
            z: 4
            width: Math.max(0, viewportContainer.width - x - 8)
            spacing: 8

            UiCheckBox {
                objectName: "creatorShowGridCheckBox"
                text: "网格"
                checked: root.showGrid
                onToggled: root.showGrid = checked
            }
            UiCheckBox {
                objectName: "creatorShowAxesCheckBox"
                text: "轴"
                checked: root.showAxes
                onToggled: root.showAxes = checked
            }
            UiCheckBox {
                objectName: "creatorShowCollisionCheckBox"
                text: "碰撞"
                checked: root.showCollision
                onToggled: root.showCollision = checked
            }
            UiCheckBox {
                objectName: "creatorShowFootprintCheckBox"
                text: "占地"
                checked: root.showFootprint
                onToggled: root.showFootprint = checked
            }
            UiCheckBox {
                id: lightingCheckBox
                objectName: "creatorEnvironmentLightingCheckBox"
                text: "光照"
                checked: root.environmentLightingEnabled
                onToggled: root.environmentLightingEnabled = checked
                ToolTip.visible: hovered
                ToolTip.delay: 650
                ToolTip.text: I18n.t("内置环境反射、主光与补光；均衡/高质量增加环境遮蔽与软阴影。仅本地预览。")
            }
            UiComboBox {
                id: qualitySelector
                objectName: "creatorQualitySelector"
                width: Math.min(AppTheme.sz(154), viewportOptions.width)
                height: AppTheme.compactControlHeight
                leftPadding: 4
                background: null
                textRole: "text"
                valueRole: "value"
                model: [
                    { text: "自动 · 按显卡", value: "auto" },
                    { text: "画质 · 流畅", value: "low" },
                    { text: "画质 · 均衡", value: "balanced" },
                    { text: "画质 · 高质量", value: "high" }
                ]
                currentIndex: Math.max(0, ["auto", "low", "balanced", "high"].indexOf(root.qualityPreference))
                displayText: root.qualityPreference === "auto" || ["low", "balanced", "high"].indexOf(root.qualityPreference) < 0
                             ? I18n.tf("自动 · %1", I18n.t(root.qualityLabel(root.effectiveRenderTier)))
                             : currentText
                onActivated: index => root.setQualityPreference(model[index].value)
                Accessible.name: I18n.t("3D 预览画质")
                Accessible.description: root.renderQualityDescription
                ToolTip.visible: hovered
                ToolTip.delay: 650
                ToolTip.text: root.renderQualityDescription
            }
        }

        Text {
            id: selectedNodeLabel
            objectName: "creatorSelectedNodeLabel"
            anchors.left: viewportOptions.left
            anchors.right: viewportOptions.right
            y: viewportOptions.y + viewportOptions.height + 8
            z: 3
            visible: root.modelReady && root.selectedNodePath.length > 0
            text: I18n.tf("当前节点  %1", root.selectedNodeDisplayName.length > 0 ? root.selectedNodeDisplayName : root.selectedNodePath)
                  + "  ·  " + root.selectedNodePath
            textFormat: Text.PlainText
            color: "#FFD47A"
            font.pixelSize: AppTheme.fs(9)
            elide: Text.ElideMiddle
        }

        Rectangle {
            id: loadMessage
            objectName: "creatorRuntimeLoadMessage"
            z: 3
            anchors.centerIn: viewportInput
            width: Math.min(viewportContainer.width - 64, 420)
            height: Math.max(loadMessageText.implicitHeight, loadBusyIndicator.implicitHeight) + 30
            radius: 8
            color: "#CC091720"
            border.width: 1
            border.color: root.modelLoadFailed ? AppTheme.danger : AppTheme.borderStrong
            visible: root.importBusy || !root.modelReady || !root.hasModelSource || !root.modelLoaded

            Row {
                anchors.fill: parent
                anchors.margins: 15
                spacing: 12

                BusyIndicator {
                    id: loadBusyIndicator
                    width: 26
                    height: 26
                    implicitWidth: 26
                    implicitHeight: 26
                    anchors.verticalCenter: parent.verticalCenter
                    running: root.importBusy || root.modelLoading
                    visible: running
                }
                Text {
                    id: loadMessageText
                    objectName: "creatorRuntimeLoadMessageText"
                    width: Math.max(0, parent.width - (loadBusyIndicator.visible ? loadBusyIndicator.width + parent.spacing : 0))
                    anchors.verticalCenter: parent.verticalCenter
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.fs(11)
                    lineHeight: 1.35
                    lineHeightMode: Text.ProportionalHeight
                    color: root.modelLoadFailed ? AppTheme.danger : AppTheme.textMuted
                    text: root.importBusy ? I18n.t("正在安全处理模型…\n完成后会加载材质与网格预览")
                        : !root.modelReady ? I18n.t("尚未导入模型\n请选择受支持的 3D 模型文件")
                        : !root.hasModelSource ? I18n.t("等待启动器完成模型检查")
                        : root.modelLoadFailed ? I18n.t("3D 模型加载失败") + "\n" + I18n.t(root.modelLoadError)
                        : I18n.t("正在加载模型材质与网格…")
                }
            }
        }

        Rectangle {
            id: statusbar
            objectName: "creatorStatusBar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 34
            z: 4
            color: "#09151D"
            border.width: 1
            border.color: AppTheme.divider

            Row {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                spacing: 12

                Text {
                    objectName: "creatorStatusHint"
                    width: parent.width - (countText.visible ? countText.width + parent.spacing : 0)
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.fs(9)
                    text: I18n.t(root.importBusy ? "正在检查模型；完成前不会启用保存或发布"
                                 : root.modelLoaded ? "Q 平移 · W 移动 · E 旋转 · R 缩放 · F 聚焦 · Alt+左键环绕 · 中键平移 · Ctrl 吸附"
                                 : "导入并通过校验后启用真实材质 3D 视口")
                    color: root.importBusy ? AppTheme.info : root.modelLoaded ? AppTheme.textMuted : AppTheme.warning
                }
                Text {
                    id: countText
                    objectName: "creatorStatusCounts"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !root.compactToolbar
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.fs(9)
                    color: AppTheme.textSecondary
                    text: root.collisionConfiguration && root.collisionConfiguration.shape === "selective"
                          ? I18n.tf("网格碰撞 %1  挂点 Box %2  ·  占地 %3×%4  ·  挂点 %5/16", root.configuredMeshCollisionCount,
                                    root.configuredPortBoxCount, root.footprintWidth, root.footprintDepth, root.portCount)
                          : I18n.tf("旧版 Box %1  ·  占地 %2×%3  ·  挂点 %4/16", root.configuredCollisionCount,
                                    root.footprintWidth, root.footprintDepth, root.portCount)
                }
            }
        }
    }

    function toolIcon(name) {
        return "qrc:/qt/qml/KestrafenLauncher/assets/creator-tools/" + name + ".png"
    }
}
