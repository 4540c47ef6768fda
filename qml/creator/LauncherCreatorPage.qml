pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Window
import "CreatorPageLogic.js" as Logic

// The creator centre: project, 3D editor and publish steps. The page holds
// the local draft (project fields and the editor's working copy of the device
// configuration) until the controller saves it; everything else is read from
// the controller. Its texts are shown as written; only the kit's controls
// translate.
Item {
    id: page

    // The project being set up and edited is the creator's work in progress,
    // and so is what was typed or chosen for a new one: the page stays when it
    // is left while it holds any of it; its 3D view is let go
    // (CreatorEditorStep). A page that holds none goes as the other pages do
    // and comes back as it was.
    readonly property bool holdsPlayerInput: hasWorkspace || openingEditor || currentStep !== 0 || categoryChosen
                                             || projectStep.modSlug.text.length > 0
                                             || projectStep.displayName.text.length > 0
                                             || projectStep.description.text.length > 0
                                             || projectStep.version.text !== initialVersion
    // A new project's version until the player types another.
    readonly property string initialVersion: "1.0.0"
    // Set when the player picks a category for a new project; the boxes
    // otherwise show the catalogue's first rows.
    property bool categoryChosen: false

    objectName: "launcherCreatorPage"

    // --- Page state
    readonly property string prefix: Logic.text(launcher.creatorModIdPrefix)
    readonly property string fullModId: prefix + (projectStep.modSlug.text.trim().toLowerCase())
    readonly property bool hasWorkspace: Logic.text(launcher.creatorWorkspacePath).trim().length > 0
    readonly property string workspaceErrorCode: Logic.text(launcher.creatorWorkspaceErrorCode)
    readonly property string workspaceError: Logic.text(launcher.creatorWorkspaceError)
    readonly property string suggestedModId: Logic.text(launcher.creatorWorkspaceSuggestedModId)
    readonly property bool workspaceCreationFailed: !hasWorkspace && workspaceErrorCode.length > 0
    property int currentStep: 0
    // The press on "create" or "enter the editor" shows at once: the project
    // and the 3D editor are made once that frame is on screen.
    property bool openingEditor: false
    property int inspectorSection: 0
    property string categoryFingerprint: ""
    property string modelBoundsFingerprint: ""
    property string nodeMarkerFingerprint: ""
    property string workspaceFingerprint: ""
    property string deviceConfigurationFingerprint: ""
    property string creatorIdentityFingerprint: ""
    property bool configurationSaved: false
    property bool inspectorOpen: true
    property string selectedNodePath: ""
    property string portEditingFeedback: ""
    property string activePortLayoutId: ""
    readonly property int selectedNodePortIndex: {
        markerRevision
        return portIndexForNode(selectedNodePath)
    }
    property var sceneNodeOverrides: []
    property bool syncingSelectedNodeFields: false
    property var collisionConfiguration: Logic.emptySelectiveCollision()
    property var invalidPortColliderFields: ({})
    property string colliderFeedback: ""
    readonly property bool selectedNodeMeshCollider: meshColliderEnabled(selectedNodePath)
    readonly property bool hasLegacyCollisions: legacyColliderEntries().length > 0
    property int markerRevision: 0
    property int modelImportBaselineRevision: -1
    property string modelImportPhase: "idle"
    property string modelImportFeedback: ""
    readonly property var availableNodePaths: Logic.list(launcher.creatorNodePaths).map(Logic.text)
    readonly property var availableNodeMarkers: Logic.list(launcher.creatorNodeMarkers)
    readonly property var availableNodeDefinitions: Logic.list(launcher.creatorNodeDefinitions)
    readonly property var viewportNodeMarkers: {
        markerRevision
        return buildViewportNodeMarkers()
    }
    readonly property bool authoringEnabled: launcher.creatorStudioVisible === true
                                             && launcher.creatorAccessChecking !== true
                                             && launcher.creatorLocalTestBusy !== true
    readonly property bool creatorIdentityReady: authoringEnabled && Logic.text(launcher.creatorId).length > 0
                                                 && prefix.length > 0
    readonly property bool compactWorkflowHeader: width < 1050
    readonly property bool compactEditorActions: width < 1180
    readonly property real activeFootprintWidth: Logic.textNumber(editorStep.footprintWidth.text)
    readonly property real activeFootprintDepth: Logic.textNumber(editorStep.footprintDepth.text)
    readonly property real activeScale: Logic.textNumber(editorStep.modelScaleField.text)

    // Raised whenever a parameter row changes, so bindings over the rows follow.
    property int parameterRevision: 0
    // The editor's load state as the page reads it. The footer follows these
    // mirrors, not the editor's own signals: a handler on the editor can run
    // before a mirror has taken the new value.
    property bool editorModelLoaded: editorStep.viewport ? editorStep.viewport.modelLoaded : false
    property bool editorModelLoadFailed: editorStep.viewport ? editorStep.viewport.modelLoadFailed : false
    property string editorModelLoadError: editorStep.viewport ? editorStep.viewport.modelLoadError : ""
    onEditorModelLoadedChanged: syncModelImportFeedback()
    onEditorModelLoadFailedChanged: syncModelImportFeedback()
    onEditorModelLoadErrorChanged: syncModelImportFeedback()
    readonly property Item creatorViewport: editorStep.viewport
    readonly property bool configurationFieldsAcceptable: editorStep.footprintWidth.acceptableInput
                                                         && editorStep.footprintDepth.acceptableInput
                                                         && editorStep.modelScaleField.acceptableInput
    // The shared gate of the footer's save and continue buttons.
    readonly property bool editorGate: {
        markerRevision
        parameterRevision
        return authoringEnabled && launcher.creatorImportBusy !== true && launcher.creatorModelReady === true
                && editorModelLoaded && allAnchorsValid() && allParametersValid() && allCollidersValid()
                && nodeFieldsValid() && configurationFieldsAcceptable
    }

    ListModel { id: primaryRows }
    ListModel { id: categoryRows }
    ListModel { id: portRowsModel }
    ListModel { id: parameterRowsModel }
    readonly property alias primaryModel: primaryRows
    readonly property alias categoryModel: categoryRows
    readonly property alias portModel: portRowsModel
    readonly property alias parameterModel: parameterRowsModel

    // --- Shell

    function clearLocalDraftUi() {
        projectStep.modSlug.text = ""
        projectStep.displayName.text = ""
        projectStep.description.text = ""
        projectStep.version.text = initialVersion
        editorStep.footprintWidth.text = "1"
        editorStep.footprintDepth.text = "1"
        editorStep.modelScaleField.text = "1.0"
        collisionConfiguration = Logic.emptySelectiveCollision()
        invalidPortColliderFields = ({})
        colliderFeedback = ""
        portModel.clear()
        parameterModel.clear()
        parameterRevision++
        sceneNodeOverrides = []
        projectStep.categorySelection.currentIndex = -1
        projectStep.primarySelection.currentIndex = primaryModel.count > 0 ? 0 : -1
        rebuildLeafCategories()
        categoryChosen = false
        currentStep = 0
        inspectorSection = 0
        inspectorOpen = true
        selectedNodePath = ""
        activePortLayoutId = ""
        portEditingFeedback = ""
        modelBoundsFingerprint = ""
        nodeMarkerFingerprint = ""
        deviceConfigurationFingerprint = ""
        configurationSaved = false
        modelImportBaselineRevision = -1
        modelImportPhase = "idle"
        modelImportFeedback = ""
        markerRevision++
    }

    function onWorkshopChangedSync() {
        const identity = Logic.text(launcher.creatorId)
        if (identity !== creatorIdentityFingerprint) {
            creatorIdentityFingerprint = identity
            clearLocalDraftUi()
        }
        if (JSON.stringify(Logic.list(launcher.creatorCategoryCatalog)) !== categoryFingerprint)
            rebuildPrimaryCategories()
        syncImportedBounds()
        syncDeviceConfiguration()
        syncSelectedNodePath()
        pruneSceneNodeOverrides()
        syncNodeMarkers()
        const path = Logic.text(launcher.creatorWorkspacePath)
        if (path !== workspaceFingerprint) {
            const hadWorkspace = workspaceFingerprint.length > 0
            workspaceFingerprint = path
            configurationSaved = false
            if (hadWorkspace && path.length === 0)
                clearLocalDraftUi()
        }
        if (!hasWorkspace && currentStep > 0)
            currentStep = 0
        syncModelImportFeedback()
    }

    Connections {
        target: launcher
        ignoreUnknownSignals: true
        function onWorkshopChanged() { page.onWorkshopChangedSync() }
        function onCreatorImportChanged() { page.syncModelImportFeedback() }
    }

    Component.onCompleted: {
        rebuildPrimaryCategories()
        syncDeviceConfiguration()
        syncImportedBounds()
        syncSelectedNodePath()
        pruneSceneNodeOverrides()
        syncNodeMarkers()
        syncModelImportFeedback()
        workspaceFingerprint = Logic.text(launcher.creatorWorkspacePath)
        creatorIdentityFingerprint = Logic.text(launcher.creatorId)
    }

    // --- Project step

    function rebuildPrimaryCategories() {
        const selector = projectStep.primarySelection
        const remembered = selector.currentIndex >= 0 && selector.currentIndex < primaryModel.count
                ? primaryModel.get(selector.currentIndex).primaryId : undefined
        primaryModel.clear()
        const catalogue = Logic.list(launcher.creatorCategoryCatalog)
        categoryFingerprint = JSON.stringify(catalogue)
        const seen = ({})
        for (let i = 0; i < catalogue.length; ++i) {
            const entry = Logic.map(catalogue[i])
            const id = Logic.text(entry.primaryId)
            if (seen["#" + id])
                continue
            seen["#" + id] = true
            primaryModel.append({ primaryId: id, primaryName: Logic.text(entry.primaryName),
                                  primaryOrder: Number(entry.primaryOrder) || 0 })
        }
        let found = false
        for (let i = 0; remembered !== undefined && i < primaryModel.count; ++i) {
            if (primaryModel.get(i).primaryId === remembered) {
                selector.currentIndex = i
                found = true
                break
            }
        }
        // Otherwise the box's own rule: the first row of a filled list.
        if (!found && (selector.currentIndex < 0 || selector.currentIndex >= primaryModel.count))
            selector.currentIndex = primaryModel.count > 0 ? 0 : -1
        rebuildLeafCategories()
    }

    function rebuildLeafCategories() {
        const leaf = projectStep.categorySelection
        const remembered = leaf.currentIndex >= 0 && leaf.currentIndex < categoryModel.count
                ? categoryModel.get(leaf.currentIndex).categoryId : undefined
        categoryModel.clear()
        const group = projectStep.primarySelection.currentIndex
        if (group < 0 || group >= primaryModel.count) {
            leaf.currentIndex = -1
            return
        }
        const groupId = primaryModel.get(group).primaryId
        const catalogue = Logic.list(launcher.creatorCategoryCatalog)
        for (let i = 0; i < catalogue.length; ++i) {
            const entry = Logic.map(catalogue[i])
            if (Logic.text(entry.primaryId) !== groupId)
                continue
            categoryModel.append({ categoryId: Logic.text(entry.categoryId), categoryName: Logic.text(entry.categoryName),
                                   deviceKind: Logic.text(entry.deviceKind), role: Logic.text(entry.role) })
        }
        let index = categoryModel.count > 0 ? 0 : -1
        for (let i = 0; remembered !== undefined && i < categoryModel.count; ++i) {
            if (categoryModel.get(i).categoryId === remembered) {
                index = i
                break
            }
        }
        leaf.currentIndex = index
    }

    function syncWorkspaceCategory(configuration) {
        if (!hasWorkspace)
            return
        const config = Logic.map(configuration)
        const categoryId = Logic.text(config.categoryId)
        const deviceKind = Logic.text(config.deviceKind)
        const catalogue = Logic.list(launcher.creatorCategoryCatalog)
        for (let i = 0; i < catalogue.length; ++i) {
            const entry = Logic.map(catalogue[i])
            if (Logic.text(entry.categoryId) !== categoryId || Logic.text(entry.deviceKind) !== deviceKind)
                continue
            for (let g = 0; g < primaryModel.count; ++g) {
                if (primaryModel.get(g).primaryId !== Logic.text(entry.primaryId))
                    continue
                projectStep.primarySelection.currentIndex = g
                rebuildLeafCategories()
                for (let c = 0; c < categoryModel.count; ++c) {
                    if (categoryModel.get(c).categoryId === categoryId) {
                        projectStep.categorySelection.currentIndex = c
                        return
                    }
                }
            }
        }
    }

    function createProjectAndContinue() {
        if (openingEditor)
            return
        openingEditor = true
        if (Window.window)
            Window.window.requestUpdate()
        // A window that draws no frame (hidden or minimised) waits no longer.
        openingEditorFallback.restart()
    }

    function openEditorAfterFrame() {
        openingEditorFallback.stop()
        if (!openingEditor)
            return
        openEditorNow()
        openingEditor = false
    }

    // The frame that shows the press; the render thread's signal arrives here
    // on the interface's thread.
    Connections {
        target: page.Window.window
        enabled: page.openingEditor
        function onFrameSwapped() { page.openEditorAfterFrame() }
    }

    Timer {
        id: openingEditorFallback
        interval: 500
        onTriggered: page.openEditorAfterFrame()
    }

    function openEditorNow() {
        if (!hasWorkspace) {
            const index = projectStep.categorySelection.currentIndex
            if (index < 0 || index >= categoryModel.count)
                return
            const row = categoryModel.get(index)
            if (launcher.createCreatorWorkspace(fullModId, projectStep.displayName.text, projectStep.description.text,
                                                projectStep.version.text, row.deviceKind, row.categoryId) !== true)
                return
        }
        if (hasWorkspace)
            currentStep = 1
    }

    function createWithSuggestedModId() {
        const suggested = suggestedModId
        if (!workspaceCreationFailed || prefix.length === 0 || suggested.indexOf(prefix) !== 0)
            return
        const slug = suggested.substring(prefix.length)
        if (slug.length === 0 || !/^[a-z0-9](?:[a-z0-9.-]{1,126}[a-z0-9])?$/.test(suggested))
            return
        projectStep.modSlug.text = slug
        createProjectAndContinue()
    }

    function closeCurrentProject() {
        launcher.closeCreatorWorkspace()
        clearLocalDraftUi()
    }

    // --- Model and icon import

    function openModelDialog() {
        if (!hasWorkspace) {
            launcher.openCreatorWorkspace()
            currentStep = 0
            return
        }
        modelDialog.open()
    }

    function openIconDialog() {
        if (!hasWorkspace) {
            launcher.openCreatorWorkspace()
            currentStep = 0
            return
        }
        iconDialog.open()
    }

    function beginModelImport(fileUrl) {
        modelImportBaselineRevision = Number(launcher.creatorModelRevision) || 0
        modelImportPhase = "queued"
        modelImportFeedback = Logic.filled("已选择 %1，正在提交安全校验…", importFileName(fileUrl))
        configurationSaved = false
        launcher.importCreatorModel(fileUrl)
        Qt.callLater(syncModelImportFeedback)
    }

    function importFileName(fileUrl) { return Logic.importFileName(fileUrl) }

    function backendImportStage() {
        return typeof launcher.creatorImportStage === "undefined" ? "" : Logic.text(launcher.creatorImportStage)
    }

    function backendImportProgress() {
        return typeof launcher.creatorImportProgress === "undefined" ? -1 : Logic.clampedProgress(launcher.creatorImportProgress)
    }

    function backendImportFileName() {
        return typeof launcher.creatorImportFileName === "undefined" ? "" : Logic.text(launcher.creatorImportFileName)
    }

    function backendImportError() {
        return typeof launcher.creatorImportError === "undefined" ? "" : Logic.text(launcher.creatorImportError)
    }

    function backendImportStageMessage(stage) {
        return Logic.stageMessage(stage, backendImportFileName(), launcher.creatorStudioStatus)
    }

    function syncModelImportFeedback() {
        const result = Logic.importFeedback({
            hasWorkspace: hasWorkspace,
            baseline: modelImportBaselineRevision,
            phase: modelImportPhase,
            feedback: modelImportFeedback,
            revision: launcher.creatorModelRevision,
            stage: backendImportStage(),
            fileName: backendImportFileName(),
            busy: launcher.creatorImportBusy === true,
            modelReady: launcher.creatorModelReady === true,
            editorLoaded: editorModelLoaded,
            editorFailed: editorModelLoadFailed,
            editorError: editorModelLoadError,
            status: launcher.creatorStudioStatus,
            summary: launcher.creatorModelSummary,
            importError: backendImportError()
        })
        modelImportBaselineRevision = result.baseline
        modelImportPhase = result.phase
        modelImportFeedback = result.feedback
    }

    function modelImportFeedbackColor() {
        switch (modelImportPhase) {
        case "success": return AppTheme.success
        case "error": return AppTheme.danger
        case "queued":
        case "validating":
        case "preview": return AppTheme.info
        default: return AppTheme.textMuted
        }
    }

    function modelImportInProgress() {
        return Logic.importInProgress(backendImportStage(), modelImportPhase, editorModelLoaded, editorModelLoadFailed)
    }

    function syncImportedBounds() {
        if (launcher.creatorModelReady !== true) {
            modelBoundsFingerprint = ""
            configurationSaved = false
            return
        }
        const bounds = Logic.stableJson(Logic.map(launcher.creatorPreviewBounds))
        if (bounds === "{}" || bounds === modelBoundsFingerprint)
            return
        modelBoundsFingerprint = bounds
        configurationSaved = false
    }

    function authorizeCreatorRuntimePreview(revision, sourceUrl) {
        if (typeof launcher.beginCreatorRuntimePreviewLoad !== "function")
            return false
        return launcher.beginCreatorRuntimePreviewLoad(revision, sourceUrl) === true
    }

    function confirmCreatorRuntimePreview(revision, sourceUrl) {
        if (typeof launcher.confirmCreatorRuntimePreviewLoaded !== "function")
            return false
        return launcher.confirmCreatorRuntimePreviewLoaded(revision, sourceUrl) === true
    }

    // --- Device configuration

    function currentDeviceTemplate() { return Logic.map(launcher.creatorDeviceTemplate) }
    function templateArray(value) { return Logic.templateArray(value) }
    function paddedNumber(value, digits) { return Logic.paddedNumber(value, digits) }

    function syncDeviceConfiguration() {
        const configuration = Logic.map(launcher.creatorDeviceConfiguration)
        const template = currentDeviceTemplate()
        const configurationText = Logic.stableJson(configuration)
        const fingerprint = configurationText + "\n" + Logic.stableJson(template)
        if (configurationText === "{}") {
            if (deviceConfigurationFingerprint.length === 0)
                return
            deviceConfigurationFingerprint = ""
            editorStep.footprintWidth.text = "1"
            editorStep.footprintDepth.text = "1"
            editorStep.modelScaleField.text = "1.0"
            collisionConfiguration = Logic.emptySelectiveCollision()
            invalidPortColliderFields = ({})
            colliderFeedback = ""
            portModel.clear()
            activePortLayoutId = ""
            portEditingFeedback = ""
            parameterModel.clear()
            parameterRevision++
            sceneNodeOverrides = []
            markerRevision++
            configurationSaved = false
            return
        }
        if (fingerprint === deviceConfigurationFingerprint)
            return
        deviceConfigurationFingerprint = fingerprint
        syncWorkspaceCategory(configuration)
        editorStep.footprintWidth.text = Logic.shortNumber(configuration.footprintWidth)
        editorStep.footprintDepth.text = Logic.shortNumber(configuration.footprintDepth)
        editorStep.modelScaleField.text = Logic.shortNumber(configuration.modelScale)
        collisionConfiguration = configuration.collisionConfiguration
        invalidPortColliderFields = ({})
        colliderFeedback = ""
        rebuildTemplateModels(configuration)
        sceneNodeOverrides = Logic.list(configuration.sceneNodeOverrides)
        pruneSceneNodeOverrides()
        syncSelectedNodeFields()
        markerRevision++
        configurationSaved = false
    }

    function saveDeviceConfiguration() {
        if (launcher.creatorModelReady !== true || !editorModelLoaded || !authoringEnabled || !allAnchorsValid()
                || !allParametersValid() || !allCollidersValid() || !nodeFieldsValid() || !configurationFieldsAcceptable)
            return false
        const result = launcher.saveCreatorDeviceConfiguration(
                    Logic.textNumber(editorStep.footprintWidth.text), Logic.textNumber(editorStep.footprintDepth.text),
                    Logic.textNumber(editorStep.modelScaleField.text), 0, 0, 0, 1, 1, 1,
                    portPayload(), simulationPayload(), sceneNodeOverrides, collisionConfiguration) === true
        configurationSaved = result
        return result
    }

    function editorValidationText() {
        if (!nodeFieldsValid())
            return "当前部件的变换数值不完整或超出范围；请检查位置、旋转和缩放。"
        if (!allCollidersValid())
            return "请检查物体网格碰撞及挂线点 Box 范围；失效的旧引用可在设备参数页明确移除。"
        if (!allParametersValid())
            return "设备参数有未填写或超出范围的数值，请检查设备参数页。"
        if (!allAnchorsValid())
            return "请在电气挂点页完成必需接线部件的绑定；不同挂点不能使用同一部件。"
        if (!configurationFieldsAcceptable)
            return "请检查整台设备的占地格数和统一缩放范围。"
        return ""
    }

    // --- Device parameters

    readonly property var parameterRoles: ["parameterKey", "parameterLabel", "parameterDescription", "parameterType",
        "parameterControl", "parameterValue", "parameterUnit", "parameterRequired", "parameterMinimum",
        "parameterMaximum", "parameterOptions"]

    function modelRows(model, roles) {
        const rows = []
        for (let i = 0; i < model.count; ++i) {
            const item = model.get(i)
            const row = ({})
            for (let r = 0; r < roles.length; ++r)
                row[roles[r]] = item[roles[r]]
            rows.push(row)
        }
        return rows
    }

    function parameterRows() {
        parameterRevision
        return modelRows(parameterModel, parameterRoles)
    }

    function rebuildTemplateModels(configuration) {
        parameterModel.clear()
        const rows = Logic.parameterRows(currentDeviceTemplate(), configuration)
        for (let i = 0; i < rows.length; ++i)
            parameterModel.append(rows[i])
        parameterRevision++
        const ports = Logic.list(Logic.map(configuration).ports)
        activePortLayoutId = inferPortLayout(ports)
        rebuildTemplatePortModel(ports)
    }

    function simulationPayload() { return Logic.simulationPayload(parameterRows()) }
    function parameterValue(parameterKey) { return Logic.parameterValue(parameterRows(), parameterKey) }
    function parameterAllowed(parameterKey) { return Logic.parameterAllowed(currentDeviceTemplate(), parameterKey) }
    function parameterIsDerived(parameterKey) { return Logic.parameterIsDerived(currentDeviceTemplate(), parameterKey) }

    function setParameterValue(index, value) {
        if (index < 0 || index >= parameterModel.count)
            return
        parameterModel.setProperty(index, "parameterValue", Logic.text(value))
        parameterRevision++
        markerRevision++
    }

    function applyParameterRules(changedKey) {
        const next = Logic.applyParameterRules(currentDeviceTemplate(), parameterRows(), changedKey)
        for (let i = 0; i < next.length; ++i) {
            if (parameterModel.get(i).parameterValue !== next[i].parameterValue)
                parameterModel.setProperty(i, "parameterValue", next[i].parameterValue)
        }
        parameterRevision++
        markerRevision++
    }

    function allParametersValid() { return Logic.parametersValid(currentDeviceTemplate(), parameterRows()) }

    // --- Collision

    function emptySelectiveCollision() { return Logic.emptySelectiveCollision() }
    function legacyColliderEntries() { return Logic.legacyColliderEntries(collisionConfiguration) }
    function meshColliderEnabled(path) { return Logic.meshColliderEnabled(collisionConfiguration, path) }
    function nodeHasOwnGeometry(path) { return Logic.nodeHasOwnGeometry(availableNodeDefinitions, path) }

    function meshCollisionBudget(paths) {
        const list = Array.isArray(paths) ? paths : Logic.meshNodes(collisionConfiguration)
        return Logic.meshCollisionBudget(availableNodeDefinitions, list)
    }

    function meshCollisionBudgetText() { return Logic.meshCollisionBudgetText(availableNodeDefinitions, collisionConfiguration) }

    function setNodeMeshCollider(path, enabled) {
        const result = Logic.setNodeMeshCollider(collisionConfiguration, availableNodePaths, availableNodeDefinitions,
                                                 path, enabled)
        if (result.feedback !== null)
            colliderFeedback = result.feedback
        if (!result.ok)
            return false
        collisionConfiguration = result.config
        configurationSaved = false
        if (enabled && creatorViewport)
            creatorViewport.showCollision = true
        return true
    }

    function setSelectedNodeMeshCollider(enabled) { return setNodeMeshCollider(selectedNodePath, enabled) }

    function removeLegacyCollider(index) {
        const next = Logic.removeLegacyCollider(collisionConfiguration, index)
        if (next === null)
            return false
        collisionConfiguration = next
        invalidPortColliderFields = ({})
        colliderFeedback = ""
        configurationSaved = false
        return true
    }

    function invalidMeshColliderPaths() {
        return Logic.invalidMeshColliderPaths(collisionConfiguration, availableNodePaths, availableNodeDefinitions)
    }

    function portRowForKey(key) {
        const index = portIndexForKey(key)
        return index < 0 ? null : portRowAt(index)
    }

    function portColliderForId(portId) { return Logic.portColliderForId(collisionConfiguration, portId) }

    function stalePortColliderIds() {
        markerRevision
        return Logic.stalePortColliderIds(collisionConfiguration, portRows(), availableNodePaths)
    }

    function invalidPortBindings() {
        markerRevision
        return Logic.invalidPortBindings(portRows(), availableNodePaths)
    }

    function setPortColliderEnabled(portId, enabled) {
        const result = Logic.setPortColliderEnabled(collisionConfiguration, portRows(), availableNodePaths,
                                                    invalidPortColliderFields, portId, enabled)
        if (result.feedback !== null)
            colliderFeedback = result.feedback
        if (!result.ok)
            return false
        collisionConfiguration = result.config
        invalidPortColliderFields = result.invalidFields
        configurationSaved = false
        if (enabled && creatorViewport)
            creatorViewport.showCollision = true
        return true
    }

    function portColliderFieldValue(portId, group, axis) {
        const box = portColliderForId(portId)
        if (box === null)
            return ""
        return formatEditorNumber(Logic.list(box[group])[axis])
    }

    function editPortColliderField(portId, group, axis, value) {
        const result = Logic.editPortColliderField(collisionConfiguration, invalidPortColliderFields, portId, group,
                                                   axis, value)
        if (result === null)
            return false
        invalidPortColliderFields = result.invalidFields
        configurationSaved = false
        if (!result.ok)
            return false
        collisionConfiguration = result.config
        return true
    }

    function validLegacyBox(box, maximumCenter) { return Logic.validLegacyBox(box, maximumCenter) }

    function allCollidersValid() {
        markerRevision
        return Logic.allCollidersValid(collisionConfiguration, portRows(), availableNodePaths, availableNodeDefinitions,
                                       invalidPortColliderFields)
    }

    // --- Electrical ports

    readonly property var portRoles: ["portKey", "templatePortKey", "portLabel", "portDescription", "portRequired",
        "portRepeatable", "anchorPath", "portKind", "portKindOptions", "voltageMode", "voltageParameterKey",
        "fixedVoltage", "zeroPortKinds", "portEnabled"]

    function portRows() { return modelRows(portModel, portRoles) }

    function setPortRows(rows) {
        portModel.clear()
        for (let i = 0; i < rows.length; ++i)
            portModel.append(rows[i])
    }

    // Applies a port edit's result: rows, feedback, revision and saved state.
    function applyPortEdit(result) {
        if (result.rows) {
            setPortRows(result.rows)
            markerRevision++
            configurationSaved = false
        }
        if (result.feedback !== null && result.feedback !== undefined)
            portEditingFeedback = result.feedback
        return result.ok
    }

    function portContext() {
        return { layoutId: activePortLayoutId, independent: independentPortPhases(), deviceKind: currentDeviceKind() }
    }

    function independentPortPhases() { return Logic.independentPortPhases(currentDeviceTemplate()) }
    function templatePortDefinitions() { return Logic.templatePortDefinitions(currentDeviceTemplate(), activePortLayoutId) }

    function portLayoutPhaseConstraint(portKey, layoutKeys) {
        return Logic.portLayoutPhaseConstraint(currentDeviceTemplate(), portKey, layoutKeys)
    }

    function portLayoutChoices() { return Logic.portLayoutChoices(currentDeviceTemplate()) }
    function inferPortLayout(configuredPorts) { return Logic.inferPortLayout(currentDeviceTemplate(), configuredPorts) }

    function selectPortLayout(layoutId) {
        const target = Logic.text(layoutId)
        if (target === activePortLayoutId)
            return true
        if (!portLayoutChoices().some(function (c) { return c.value === target }))
            return false
        if (portRows().some(function (r) { return Logic.text(r.anchorPath).length > 0 })) {
            portEditingFeedback = "请先把已配置挂点的部件改为本体，再切换接线方式；不会自动挪动已绑定的端口。"
            return false
        }
        if (Logic.portBoxes(collisionConfiguration).length > 0) {
            portEditingFeedback = "请先明确移除挂线点 Box，再切换接线方式。"
            return false
        }
        activePortLayoutId = target
        rebuildTemplatePortModel([])
        markerRevision++
        configurationSaved = false
        portEditingFeedback = "已切换接线方式，请逐个选择部件配置。模型及设备数值参数保持不变。"
        return true
    }

    function templatePortDefinitionForKey(portKey) { return Logic.definitionForKey(templatePortDefinitions(), portKey) }
    function currentPortRole(portKey) { return Logic.currentPortRole(templatePortDefinitions(), portKey) }

    function rebuildTemplatePortModel(configuredPorts) {
        setPortRows(Logic.buildPortRows(currentDeviceTemplate(), activePortLayoutId, configuredPorts, currentDeviceKind()))
    }

    function portRowAt(index) {
        if (!(Number.isInteger(index) && index >= 0 && index < portModel.count))
            return null
        return portRows()[index]
    }

    function portIndexForNode(path) { return Logic.portIndexForNode(portRows(), path) }
    function portIndexForKey(key) { return Logic.portIndexForKey(portRows(), key) }
    function nodePathExists(path) { return availableNodePaths.indexOf(Logic.text(path)) >= 0 }
    function anchorPathUsedTwice(anchorPath) { return Logic.anchorPathUsedTwice(portRows(), anchorPath) }

    function selectedNodePortState() {
        markerRevision
        const index = portIndexForNode(selectedNodePath)
        if (index < 0)
            return { isBody: true, index: -1, portKey: "", portKind: -1, label: "本体（未配置电气挂点）" }
        const row = portRows()[index]
        return { isBody: false, index: index, portKey: row.portKey, portKind: Number(row.portKind), label: row.portLabel }
    }

    function availableNodePortRoles(path) {
        markerRevision
        return Logic.availableNodePortRoles(portRows(), path)
    }

    function clearNodePort(path) { return applyPortEdit(Logic.clearNodePort(portRows(), collisionConfiguration, path)) }

    function assignNodePort(path, portKey) {
        return applyPortEdit(Logic.assignNodePort(portRows(), templatePortDefinitions(), collisionConfiguration,
                                                  availableNodePaths, path, portKey))
    }

    function portKindChoices(values) { return Logic.portKindChoices(values) }

    function selectedNodePhaseChoices() {
        markerRevision
        return Logic.phaseChoicesFor(portRows(), templatePortDefinitions(), currentDeviceTemplate(), activePortLayoutId,
                                     portIndexForNode(selectedNodePath))
    }

    function setSelectedNodePortKind(kind) {
        return applyPortEdit(Logic.setPortKind(portRows(), templatePortDefinitions(), currentDeviceTemplate(),
                                               activePortLayoutId, collisionConfiguration, availableNodePaths,
                                               selectedNodePath, kind))
    }

    function selectedNodePhaseHelp() {
        markerRevision
        return Logic.phaseHelp(portRows(), templatePortDefinitions(), currentDeviceTemplate(), activePortLayoutId,
                               currentDeviceKind(), portIndexForNode(selectedNodePath), source => I18n.t(source))
    }

    function portVoltage(port) { return Logic.portVoltage(currentDeviceTemplate(), port, parameterRows()) }

    function portPayload() {
        markerRevision
        return Logic.portPayload(currentDeviceTemplate(), portRows(), parameterRows())
    }

    function currentDeviceKind() {
        const configured = Logic.text(Logic.map(launcher.creatorDeviceConfiguration).deviceKind)
        if (configured.length > 0)
            return configured
        const index = projectStep.categorySelection.currentIndex
        return index >= 0 && index < categoryModel.count ? Logic.text(categoryModel.get(index).deviceKind) : ""
    }

    // --- Port contract

    function canAppendTemplatePort() {
        markerRevision
        return Logic.canAppendTemplatePort(portRows(), templatePortDefinitions())
    }

    function appendRecommendedPort() {
        const next = Logic.appendRecommendedPort(portRows(), templatePortDefinitions(), portContext())
        if (next === null)
            return
        setPortRows(next)
        markerRevision++
        configurationSaved = false
    }

    function canRemoveTemplatePort(row) {
        markerRevision
        return Logic.canRemoveTemplatePort(portRows(), templatePortDefinitions(), row)
    }

    function removeTemplatePort(row) {
        const port = portRowAt(row)
        if (port === null || !clearNodePort(port.anchorPath))
            return
        portModel.remove(row)
        markerRevision++
        configurationSaved = false
    }

    function authoringContractUpgradePending() {
        markerRevision
        parameterRevision
        return Logic.contractUpgradePending(currentDeviceTemplate(), portRows(), parameterRows(),
                                            Logic.map(launcher.creatorDeviceConfiguration).ports, activePortLayoutId,
                                            currentDeviceKind())
    }

    function portBindingProgressText() {
        markerRevision
        return Logic.portBindingProgressText(currentDeviceTemplate(), portRows(), availableNodePaths, activePortLayoutId,
                                             currentDeviceKind(), source => I18n.t(source))
    }

    function allAnchorsValid() {
        markerRevision
        parameterRevision
        return Logic.allAnchorsValid(currentDeviceTemplate(), portRows(), templatePortDefinitions(), availableNodePaths,
                                     activePortLayoutId, currentDeviceKind(), parameterRows())
    }

    function buildViewportNodeMarkers() {
        return Logic.viewportNodeMarkers(availableNodeMarkers, portRows(), selectedNodePath)
    }

    onSelectedNodePathChanged: {
        markerRevision++
        colliderFeedback = ""
        portEditingFeedback = ""
        Qt.callLater(syncSelectedNodeFieldsForced)
    }

    // --- Scene nodes

    function nodeDefinitionForPath(path) { return Logic.definitionForPath(availableNodeDefinitions, path) }
    function sceneNodeOverrideForPath(path) { return Logic.overrideForPath(sceneNodeOverrides, path) }
    function nodeDisplayNameForPath(path) {
        return Logic.nodeDisplayNameForPath(sceneNodeOverrides, availableNodeDefinitions, path, source => I18n.t(source))
    }
    function nodeArrayNumber(values, index, fallback) { return Logic.nodeArrayNumber(values, index, fallback) }
    function nearlyEqual(left, right) { return Logic.nearlyEqual(left, right) }
    function quaternionEquivalent(left, right) { return Logic.quaternionEquivalent(left, right) }
    function nodeOverrideDiffersFromDefault(nodeOverride) { return Logic.overrideDiffersFromDefault(availableNodeDefinitions, nodeOverride) }
    function formatEditorNumber(value) { return Logic.formatEditorNumber(value) }

    function upsertSceneNodeOverride(anchorPath, displayName, translation, rotation, scale) {
        const next = Logic.upsertSceneNodeOverride(sceneNodeOverrides, availableNodePaths, availableNodeDefinitions,
                                                   anchorPath, displayName, translation, rotation, scale)
        if (next === null)
            return
        sceneNodeOverrides = next
        configurationSaved = false
        syncSelectedNodeFields(false)
    }

    function pruneSceneNodeOverrides() {
        const next = Logic.pruneSceneNodeOverrides(sceneNodeOverrides, availableNodePaths, availableNodeDefinitions)
        if (JSON.stringify(next) === JSON.stringify(sceneNodeOverrides))
            return
        sceneNodeOverrides = next
        configurationSaved = false
    }

    function syncSelectedNodeFieldsForced() { syncSelectedNodeFields(true) }

    function syncSelectedNodeFields(force) {
        const section = editorStep.nodeSection
        if (!section)
            return
        syncingSelectedNodeFields = true
        const o = sceneNodeOverrideForPath(selectedNodePath)
        const d = nodeDefinitionForPath(selectedNodePath)
        const source = function (key) {
            if (o !== null && o[key] !== undefined)
                return o[key]
            return d !== null ? d[key] : undefined
        }
        const translation = source("translation")
        const rotation = source("rotation")
        const scale = source("scale")
        const euler = Logic.quaternionToEuler(rotation)
        const forced = force === true
        const name = section.nameField
        if (forced || !name.activeFocus)
            name.text = o !== null && Logic.text(o.displayName).length > 0 ? o.displayName
                      : (d !== null ? Logic.text(d.sourceName) : "")
        const values = [nodeArrayNumber(translation, 0, 0), nodeArrayNumber(translation, 1, 0),
                        nodeArrayNumber(translation, 2, 0), euler[0], euler[1], euler[2],
                        nodeArrayNumber(scale, 0, 1), nodeArrayNumber(scale, 1, 1), nodeArrayNumber(scale, 2, 1)]
        const fields = section.transformFields
        for (let i = 0; i < fields.length; ++i) {
            if (forced || !fields[i].activeFocus)
                fields[i].text = formatEditorNumber(values[i])
        }
        syncingSelectedNodeFields = false
    }

    function nodeFieldsValid() {
        const section = editorStep.nodeSection
        if (selectedNodePath.length === 0 || !section)
            return true
        if (!section.nameField.acceptableInput)
            return false
        const fields = section.transformFields
        for (let i = 0; i < fields.length; ++i) {
            const value = fields[i].text.trim()
            if (!fields[i].acceptableInput || value.length === 0 || !isFinite(Logic.textNumber(value)))
                return false
        }
        for (let i = 6; i < 9; ++i) {
            if (!(Logic.textNumber(fields[i].text) > 0))
                return false
        }
        return true
    }

    function editSelectedNodeFieldsLive() {
        if (syncingSelectedNodeFields)
            return
        configurationSaved = false
        applySelectedNodeFields()
    }

    function applySelectedNodeFields() {
        if (selectedNodePath.length === 0 || !editorModelLoaded || !nodeFieldsValid())
            return false
        const section = editorStep.nodeSection
        const f = section.transformFields.map(function (field) { return Logic.textNumber(field.text) })
        if (!creatorViewport)
            return false
        return creatorViewport.editSelectedNode(section.nameField.text, f[0], f[1], f[2], f[3], f[4], f[5],
                                                f[6], f[7], f[8]) === true
    }

    function resetSelectedNodeFields() {
        const d = nodeDefinitionForPath(selectedNodePath)
        if (d === null || !creatorViewport)
            return
        const euler = Logic.quaternionToEuler(d.rotation)
        creatorViewport.editSelectedNode("", nodeArrayNumber(d.translation, 0, 0), nodeArrayNumber(d.translation, 1, 0),
                                         nodeArrayNumber(d.translation, 2, 0), euler[0], euler[1], euler[2],
                                         nodeArrayNumber(d.scale, 0, 1), nodeArrayNumber(d.scale, 1, 1),
                                         nodeArrayNumber(d.scale, 2, 1))
    }

    function selectNode(path, fromViewport) {
        const p = Logic.text(path)
        if (availableNodePaths.indexOf(p) < 0)
            return
        selectedNodePath = p
        if (fromViewport)
            inspectorOpen = true
        if (inspectorSection !== 2)
            inspectorSection = 1
    }

    function syncSelectedNodePath() {
        if (availableNodePaths.indexOf(selectedNodePath) >= 0)
            return
        selectedNodePath = availableNodePaths.length > 0 ? Logic.text(availableNodePaths[0]) : ""
    }

    function syncNodeMarkers() {
        const markers = JSON.stringify(availableNodeMarkers)
        if (markers === nodeMarkerFingerprint)
            return
        nodeMarkerFingerprint = markers
        markerRevision++
    }

    // --- Publish

    function continueToPublish() {
        if (launcher.creatorModelReady !== true || !editorModelLoaded)
            return
        if (saveDeviceConfiguration())
            currentStep = 2
    }

    // --- Layout

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: page.currentStep === 1 ? 6 : 14
        spacing: page.currentStep === 1 ? 6 : 10

        CreatorWorkflowHeader {
            Layout.fillWidth: true
            Layout.preferredHeight: 82
            visible: page.currentStep !== 1
            page: page
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: page.currentStep

            CreatorProjectStep {
                id: projectStep
                page: page
            }

            CreatorEditorStep {
                id: editorStep
                page: page
            }

            CreatorPublishStep {
                page: page
            }
        }
    }

    FileDialog {
        id: modelDialog
        objectName: "creatorModelFileDialog"
        title: I18n.t("选择 3D 模型文件")
        fileMode: FileDialog.OpenFile
        nameFilters: [I18n.t("支持的 3D 模型") + " (*.glb *.fbx)"]
        onAccepted: {
            const url = selectedFiles && selectedFiles.length > 0 ? selectedFiles[0] : selectedFile
            if (String(url).length > 0)
                page.beginModelImport(url)
        }
    }

    FileDialog {
        id: iconDialog
        title: I18n.t("选择背包图标")
        fileMode: FileDialog.OpenFile
        nameFilters: ["Image (*.png *.jpg *.jpeg)"]
        onAccepted: {
            const url = selectedFiles && selectedFiles.length > 0 ? selectedFiles[0] : selectedFile
            if (String(url).length > 0)
                launcher.importCreatorIcon(url)
        }
    }
}
