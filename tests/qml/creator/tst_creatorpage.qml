import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The creator page against the fake controller: the workflow header, the
// project step, the device configuration load and save, the editor footer
// and the publish step.
Item {
    id: root
    width: 1300
    height: 860

    Component {
        id: pageComponent
        LauncherCreatorPage { width: root.width; height: root.height }
    }

    readonly property var catalogue: [
        { primaryId: "sub", primaryName: "变电设备", primaryOrder: 1, categoryId: "vt", categoryName: "电压互感器",
          deviceKind: "VoltageTransformer", role: "measure" },
        { primaryId: "city", primaryName: "城市建筑", primaryOrder: 2, categoryId: "house", categoryName: "住宅",
          deviceKind: "CityBuilding", role: "load" },
        { primaryId: "sub", primaryName: "变电设备", primaryOrder: 1, categoryId: "ct", categoryName: "电流互感器",
          deviceKind: "CurrentTransformer", role: "measure" }
    ]

    readonly property var deviceTemplate: ({
        templateId: "vt-standard", templateVersion: 2, deviceKind: "VoltageTransformer",
        category: { categoryId: "vt" }, summary: "标准电压互感器",
        parameters: [{ key: "rated", label: "额定电压", type: "float", control: "number", "default": 110, unit: "kV",
                       required: true, min: 0, max: 1000 }],
        rules: [],
        ports: [{ portKey: "in", label: "一次侧输入", required: true, portKindOptions: [0],
                  voltage: { mode: "parameter", parameterKey: "rated", zeroPortKinds: [] } }]
    })

    function configuration(fields) {
        const c = { deviceKind: "VoltageTransformer", categoryId: "vt", footprintWidth: 2, footprintDepth: 3,
                    modelScale: 1.5, collisionConfiguration: { shape: "selective", version: 1, meshNodes: [], portBoxes: [] },
                    ports: [{ portKey: "in", anchorPath: "root/bushing", voltageKv: 110, portKind: 0, enabled: true }],
                    simulation: [{ key: "rated", value: "110", type: "float" }], sceneNodeOverrides: [],
                    templateId: "vt-standard", templateVersion: 2 }
        for (const key in fields)
            c[key] = fields[key]
        return c
    }

    // An open project with a checked model of two nodes.
    function openProject(extra) {
        const state = {
            creatorId: "2f1c6a0e-0000-4000-8000-000000000001", creatorModIdPrefix: "com.gridworks.",
            creatorPolicyVersion: "2026.1", creatorCategoryCatalog: catalogue,
            creatorWorkspacePath: "/home/u/creator/com.gridworks.vt", creatorDeviceConfiguration: configuration({}),
            creatorDeviceTemplate: deviceTemplate, creatorModelReady: true, creatorModelRevision: 4,
            creatorModelSummary: "模型已通过检查：120 个顶点，40 个三角面",
            creatorNodePaths: ["root", "root/bushing"],
            creatorNodeDefinitions: [{ anchorPath: "root", sourceName: "Root", hasMesh: false },
                                     { anchorPath: "root/bushing", sourceName: "Bushing", hasMesh: true,
                                       collisionPrimitiveCount: 1, collisionTriangleCount: 40 }],
            creatorNodeMarkers: [{ path: "root/bushing", x: 0, y: 1, z: 0 }]
        }
        for (const key in extra)
            state[key] = extra[key]
        fakeHarness.setCreatorPageState(state)
    }

    TestCase {
        name: "LauncherCreatorPage"
        when: windowShown

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.clearRecords()
            i18n.setLanguage("zh-CN")
            root.width = 1300
            fakeHarness.setCreatorAccess(true, "")
        }

        function createPage() {
            const page = createTemporaryObject(pageComponent, root)
            verify(page)
            waitForRendering(page, eventWaitMs)
            return page
        }

        function child(page, name) {
            const found = findChild(page, name)
            verify(found, name)
            return found
        }

        function callsStartingWith(prefix) {
            return fakeHarness.launcherCalls().filter(function (c) { return c.indexOf(prefix) === 0 })
        }

        // --- The 3D view's lifetime

        // The view and its scene exist only while the page shows an open
        // project; hidden, the page keeps its own state and lets the view go,
        // and the view comes back with the switches the creator set.
        function test_viewIsLetGoWhileThePageIsHidden() {
            const page = createPage()
            compare(page.creatorViewport, null)
            openProject({})
            tryVerify(function() { return page.creatorViewport !== null }, eventWaitMs)
            page.currentStep = 1
            page.selectedNodePath = "root/bushing"
            page.creatorViewport.showGrid = false
            page.creatorViewport.transformTool = "move"

            page.visible = false
            tryVerify(function() { return page.creatorViewport === null }, eventWaitMs)
            compare(page.editorModelLoaded, false)
            compare(page.currentStep, 1)
            compare(page.selectedNodePath, "root/bushing")
            // Calls that reach the view while it is gone do nothing.
            compare(page.applySelectedNodeFields(), false)
            page.resetSelectedNodeFields()

            page.visible = true
            tryVerify(function() { return page.creatorViewport !== null }, eventWaitMs)
            compare(page.creatorViewport.showGrid, false)
            compare(page.creatorViewport.transformTool, "move")
            compare(page.creatorViewport.showCollision, true)
            compare(page.creatorViewport.modelRevision, 4)
        }

        // --- Workflow header

        function test_headerCompactsBelow1050_data() {
            return [
                { tag: "1049 compact", width: 1049, compact: true, first: "1  项目", refresh: "刷新" },
                { tag: "1050 full", width: 1050, compact: false, first: "1  创建项目", refresh: "刷新权限" }
            ]
        }

        function test_headerCompactsBelow1050(data) {
            root.width = data.width
            const page = createPage()
            compare(page.compactWorkflowHeader, data.compact)
            compare(child(page, "creatorStepButton1").text, data.first)
            compare(child(page, "creatorRefreshAccessButton").text, data.refresh)
            compare(child(page, "creatorHeaderStatus").visible, !data.compact)
        }

        function test_accessCheckDisablesAuthoringAndRefresh() {
            const page = createPage()
            fakeHarness.setCreatorPageState({ creatorAccessChecking: true })
            const refresh = child(page, "creatorRefreshAccessButton")
            compare(refresh.text, "验证中…")
            verify(!refresh.enabled)
            verify(!page.authoringEnabled)
            fakeHarness.setCreatorPageState({ creatorAccessChecking: false })
            verify(refresh.enabled)
            mouseClick(refresh)
            compare(callsStartingWith("refreshCreatorAccess").length, 1)
        }

        function test_stepButtonsFollowWorkspaceAndModel() {
            const page = createPage()
            verify(!child(page, "creatorStepButton2").enabled)
            verify(!child(page, "creatorStepButton3").enabled)
            openProject({})
            verify(child(page, "creatorStepButton2").enabled)
            // The model is ready in the controller but the editor has not loaded it.
            verify(!child(page, "creatorStepButton3").enabled)
            page.editorModelLoaded = true
            verify(child(page, "creatorStepButton3").enabled)
        }

        // --- Project step

        function test_categorySelectorsGroupTheCatalogue() {
            fakeHarness.setCreatorPageState({ creatorCategoryCatalog: root.catalogue, creatorModIdPrefix: "com.gridworks." })
            const page = createPage()
            compare(page.primaryModel.count, 2)
            compare(page.primaryModel.get(0).primaryId, "sub")
            compare(page.primaryModel.get(1).primaryId, "city")
            compare(page.categoryModel.count, 2)
            compare(page.categoryModel.get(1).categoryId, "ct")
            verify(child(page, "creatorSubtypeSelector").visible)
            // A group with one leaf hides the leaf selector and keeps that leaf selected.
            const primary = child(page, "creatorPrimaryCategorySelector")
            primary.currentIndex = 1
            page.rebuildLeafCategories()
            compare(page.categoryModel.count, 1)
            verify(!child(page, "creatorSubtypeSelector").visible)
            compare(child(page, "creatorSubtypeSelector").currentIndex, 0)
        }

        function test_unchangedCatalogueKeepsTheSelection() {
            fakeHarness.setCreatorPageState({ creatorCategoryCatalog: root.catalogue })
            const page = createPage()
            child(page, "creatorSubtypeSelector").currentIndex = 1
            fakeHarness.setCreatorPageState({ creatorStudioStatus: "其它变化" })
            compare(child(page, "creatorSubtypeSelector").currentIndex, 1)
            // A rebuilt catalogue that still has the leaf keeps it too.
            fakeHarness.setCreatorPageState({ creatorCategoryCatalog: root.catalogue.concat([
                { primaryId: "x", primaryName: "X", primaryOrder: 3, categoryId: "x1", categoryName: "X1",
                  deviceKind: "Arrester", role: "r" }]) })
            compare(page.primaryModel.count, 3)
            compare(page.categoryModel.get(child(page, "creatorSubtypeSelector").currentIndex).categoryId, "ct")
        }

        function test_createSendsTrimmedLowerCaseModIdAndEntersEditor() {
            fakeHarness.setCreatorPageState({
                creatorCategoryCatalog: root.catalogue, creatorModIdPrefix: "com.gridworks.",
                createCreatorWorkspaceReturns: true,
                onCreateCreatorWorkspace: { creatorWorkspacePath: "/home/u/creator/com.gridworks.voltage-sensor" }
            })
            const page = createPage()
            const create = child(page, "creatorCreateProjectButton")
            verify(!create.enabled)
            child(page, "creatorModSlugField").text = "  Voltage-Sensor "
            verify(!create.enabled)
            child(page, "creatorDisplayNameField").text = " 测量电压 "
            child(page, "creatorDescriptionField").text = "说明"
            verify(create.enabled)
            mouseClick(create)
            // The press shows at once; the project and the editor follow once it is on screen.
            compare(create.text, "正在打开 3D 编辑器…")
            verify(!create.enabled)
            compare(callsStartingWith("createCreatorWorkspace").length, 0)
            tryCompare(page, "currentStep", 1, 60000)
            compare(callsStartingWith("createCreatorWorkspace").join(),
                    "createCreatorWorkspace:com.gridworks.voltage-sensor| 测量电压 |说明|1.0.0|VoltageTransformer|vt")
            verify(!page.openingEditor)
            // The fields keep what was typed and are locked now.
            compare(child(page, "creatorModSlugField").text, "  Voltage-Sensor ")
            verify(!child(page, "creatorModSlugField").enabled)
            page.currentStep = 0
            compare(create.text, "进入 3D 编辑器  ›")
            mouseClick(create)
            compare(create.text, "正在打开 3D 编辑器…")
            tryCompare(page, "currentStep", 1, 60000)
            compare(callsStartingWith("createCreatorWorkspace").length, 1)
        }

        function test_withoutNamespaceNothingCanBeCreated() {
            fakeHarness.setCreatorPageState({ creatorCategoryCatalog: root.catalogue })
            const page = createPage()
            compare(child(page, "creatorModIdPrefix").text, "平台未下发命名空间")
            compare(child(page, "creatorIdValue").text, "尚未下发")
            child(page, "creatorModSlugField").text = "a"
            child(page, "creatorDisplayNameField").text = "b"
            verify(!child(page, "creatorCreateProjectButton").enabled)
        }

        function test_failedCreationShowsErrorAndSuggestion() {
            fakeHarness.setCreatorPageState({
                creatorCategoryCatalog: root.catalogue, creatorModIdPrefix: "com.gridworks.",
                createCreatorWorkspaceReturns: false,
                onCreateCreatorWorkspace: { creatorWorkspaceErrorCode: "creator_workspace_category_conflict",
                                            creatorWorkspaceError: "同一 Mod ID 已有项目",
                                            creatorWorkspaceSuggestedModId: "com.gridworks.vt-new" }
            })
            const page = createPage()
            child(page, "creatorModSlugField").text = "vt"
            child(page, "creatorDisplayNameField").text = "互感器"
            mouseClick(child(page, "creatorCreateProjectButton"))
            tryVerify(function() { return !page.openingEditor }, 60000)
            compare(page.currentStep, 0)
            verify(child(page, "creatorWorkspaceErrorPanel").visible)
            compare(child(page, "creatorWorkspaceErrorText").text, "同一 Mod ID 已有项目")
            compare(child(page, "creatorHeaderStatus").text, "同一 Mod ID 已有项目")
            compare(child(page, "creatorHeaderStatus").color, AppTheme.danger)
            fakeHarness.clearRecords()
            fakeHarness.setCreatorPageState({ createCreatorWorkspaceReturns: true,
                                              onCreateCreatorWorkspace: { creatorWorkspacePath: "/p/com.gridworks.vt-new",
                                                                          creatorWorkspaceErrorCode: "" } })
            mouseClick(child(page, "creatorCreateSuggestedProjectButton"))
            compare(child(page, "creatorModSlugField").text, "vt-new")
            tryCompare(page, "currentStep", 1, 60000)
            compare(callsStartingWith("createCreatorWorkspace").join(),
                    "createCreatorWorkspace:com.gridworks.vt-new|互感器||1.0.0|VoltageTransformer|vt")
        }

        function test_suggestionOutsideGrammarOrNamespaceDoesNothing_data() {
            return [
                { tag: "other namespace", suggested: "com.other.vt-new" },
                { tag: "ends with hyphen", suggested: "com.gridworks.vt-" },
                { tag: "prefix only", suggested: "com.gridworks." }
            ]
        }

        function test_suggestionOutsideGrammarOrNamespaceDoesNothing(data) {
            fakeHarness.setCreatorPageState({ creatorCategoryCatalog: root.catalogue, creatorModIdPrefix: "com.gridworks.",
                                              creatorWorkspaceErrorCode: "creator_workspace_legacy_template",
                                              creatorWorkspaceSuggestedModId: data.suggested })
            const page = createPage()
            child(page, "creatorModSlugField").text = "vt"
            page.createWithSuggestedModId()
            compare(child(page, "creatorModSlugField").text, "vt")
            compare(callsStartingWith("createCreatorWorkspace").length, 0)
        }

        function test_descriptionIsCutAt2000() {
            const page = createPage()
            const description = child(page, "creatorDescriptionField")
            description.text = "长".repeat(2500)
            compare(description.length, 2000)
        }

        function test_identityChangeClearsTheDraft() {
            fakeHarness.setCreatorPageState({ creatorCategoryCatalog: root.catalogue, creatorId: "a" })
            const page = createPage()
            child(page, "creatorModSlugField").text = "vt"
            child(page, "creatorVersionField").text = "2.0.0"
            child(page, "creatorPrimaryCategorySelector").currentIndex = 1
            page.rebuildLeafCategories()
            page.currentStep = 0
            fakeHarness.setCreatorPageState({ creatorId: "b" })
            compare(child(page, "creatorModSlugField").text, "")
            compare(child(page, "creatorVersionField").text, "1.0.0")
            compare(child(page, "creatorPrimaryCategorySelector").currentIndex, 0)
            compare(page.categoryModel.get(child(page, "creatorSubtypeSelector").currentIndex).categoryId, "vt")
        }

        function test_closedWorkspaceReturnsToProjectStep() {
            openProject({})
            const page = createPage()
            page.currentStep = 1
            compare(child(page, "creatorFootprintWidthField").text, "2")
            fakeHarness.setCreatorPageState({ creatorWorkspacePath: "", creatorDeviceConfiguration: {}, creatorDeviceTemplate: {} })
            compare(page.currentStep, 0)
            compare(child(page, "creatorFootprintWidthField").text, "1")
            compare(page.portModel.count, 0)
        }

        function test_closeProjectCallsControllerAndClearsDraft() {
            openProject({})
            const page = createPage()
            child(page, "creatorModSlugField").text = "vt"
            mouseClick(child(page, "creatorCloseProjectButton"))
            compare(callsStartingWith("closeCreatorWorkspace").length, 1)
            compare(child(page, "creatorModSlugField").text, "")
        }

        // --- Device configuration

        function test_configurationLoadsAndSurvivesUnrelatedChanges() {
            openProject({})
            const page = createPage()
            compare(child(page, "creatorFootprintDepthField").text, "3")
            compare(child(page, "creatorModelScaleField").text, "1.5")
            compare(page.parameterModel.count, 1)
            compare(page.portModel.count, 1)
            compare(page.portModel.get(0).anchorPath, "root/bushing")
            const width = child(page, "creatorFootprintWidthField")
            width.text = "5"
            fakeHarness.setCreatorPageState({ creatorStudioStatus: "无关变化" })
            compare(width.text, "5")
            // A new template alone reloads the working copy.
            const t = JSON.parse(JSON.stringify(root.deviceTemplate))
            t.summary = "新版说明"
            fakeHarness.setCreatorPageState({ creatorDeviceTemplate: t })
            compare(width.text, "2")
        }

        function test_saveSendsTheWorkingCopy() {
            openProject({ saveCreatorDeviceConfigurationReturns: true })
            const page = createPage()
            page.editorModelLoaded = true
            page.selectedNodePath = ""
            page.currentStep = 1
            waitForRendering(page, eventWaitMs)
            const save = child(page, "creatorSaveParametersButton")
            tryVerify(function () { return save.enabled }, eventWaitMs)
            child(page, "creatorFootprintWidthField").text = "4"
            mouseClick(save)
            const saves = fakeHarness.creatorSaves()
            compare(saves.length, 1)
            compare(saves[0].footprintWidth, 4)
            compare(saves[0].footprintDepth, 3)
            compare(saves[0].modelScale, 1.5)
            compare(JSON.stringify(saves[0].legacyBox), "[0,0,0,1,1,1]")
            compare(saves[0].ports.length, 1)
            compare(saves[0].ports[0].portKey, "in")
            compare(saves[0].ports[0].anchorPath, "root/bushing")
            compare(saves[0].ports[0].voltageKv, 110)
            compare(saves[0].ports[0].portKind, 0)
            compare(saves[0].ports[0].enabled, true)
            compare(saves[0].simulation.length, 1)
            compare(saves[0].simulation[0].key, "rated")
            compare(saves[0].simulation[0].value, "110")
            compare(saves[0].simulation[0].type, "float")
            compare(saves[0].collisionConfiguration.shape, "selective")
            verify(page.configurationSaved)
            compare(save.text, "参数已保存")
        }

        function test_invalidInputBlocksSaveAndNamesTheProblem_data() {
            return [
                { tag: "empty footprint", field: "creatorFootprintWidthField", text: "",
                  message: "请检查整台设备的占地格数和统一缩放范围。" },
                { tag: "scale too small", field: "creatorModelScaleField", text: "0.005",
                  message: "请检查整台设备的占地格数和统一缩放范围。" },
                { tag: "parameter out of range", field: "creatorParameterNumber_rated", text: "2000", edit: true,
                  message: "设备参数有未填写或超出范围的数值，请检查设备参数页。" }
            ]
        }

        function test_invalidInputBlocksSaveAndNamesTheProblem(data) {
            openProject({ saveCreatorDeviceConfigurationReturns: true })
            const page = createPage()
            page.editorModelLoaded = true
            page.selectedNodePath = ""
            const field = child(page, data.field)
            if (data.edit) {
                field.forceActiveFocus()
                field.selectAll()
                keyClick(Qt.Key_Delete)
                for (let i = 0; i < data.text.length; ++i)
                    keyClick(data.text[i])
            } else {
                field.text = data.text
            }
            compare(page.editorValidationText(), data.message)
            compare(child(page, "creatorEditorFooterMessage").text, data.message)
            verify(!child(page, "creatorSaveParametersButton").enabled)
            verify(!child(page, "creatorContinuePublishButton").enabled)
            verify(!page.saveDeviceConfiguration())
            compare(fakeHarness.creatorSaves().length, 0)
        }

        function test_unboundRequiredPortBlocksSave() {
            openProject({ creatorDeviceConfiguration: configuration({ ports: [] }) })
            const page = createPage()
            page.editorModelLoaded = true
            page.selectedNodePath = ""
            compare(page.editorValidationText(), "请在电气挂点页完成必需接线部件的绑定；不同挂点不能使用同一部件。")
            verify(page.portBindingProgressText().indexOf("待配置：一次侧输入") >= 0)
        }

        function test_continueSavesThenEntersPublishStep_data() {
            return [
                { tag: "save succeeds", returns: true, step: 2 },
                { tag: "save fails", returns: false, step: 1 }
            ]
        }

        function test_continueSavesThenEntersPublishStep(data) {
            openProject({ saveCreatorDeviceConfigurationReturns: data.returns })
            const page = createPage()
            page.editorModelLoaded = true
            page.selectedNodePath = ""
            page.currentStep = 1
            mouseClick(child(page, "creatorStepButton1"))
            page.currentStep = 1
            page.continueToPublish()
            compare(page.currentStep, data.step)
            compare(fakeHarness.creatorSaves().length, 1)
        }

        function test_parameterCardsApplyRulesAndCategoryLimits() {
            const t = JSON.parse(JSON.stringify(root.deviceTemplate))
            t.parameters = t.parameters.concat([
                { key: "mode", label: "模式", type: "string", control: "select", "default": "auto",
                  options: [{ value: "auto", label: "自动" }, { value: "manual", label: "手动" }] },
                { key: "gain", label: "增益", type: "int", control: "number", "default": 1, min: 0, max: 9 },
                { key: "heater", label: "加热", type: "bool", control: "toggle", "default": false }])
            t.rules = [{ type: "ifEquals", key: "mode", value: "auto", thenKey: "gain", thenValue: "1", elseValue: "0" },
                       { type: "categoryAllowsTrue", key: "heater", categoryIds: ["cold"] }]
            openProject({ creatorDeviceTemplate: t })
            const page = createPage()
            page.currentStep = 1
            waitForRendering(page, eventWaitMs)
            verify(!child(page, "creatorParameterNumber_gain").enabled)
            verify(!child(page, "creatorParameterToggle_heater").enabled)
            const mode = child(page, "creatorParameterSelector_mode")
            compare(mode.currentIndex, 0)
            page.configurationSaved = true
            mode.activated(1)
            compare(page.parameterValue("mode"), "manual")
            compare(page.parameterValue("gain"), "0")
            verify(!page.configurationSaved)
            compare(child(page, "creatorParameterNumber_gain").text, "0")
            compare(JSON.stringify(page.simulationPayload().map(function (e) { return e.key + "=" + e.value })),
                    JSON.stringify(["rated=110", "mode=manual", "gain=0", "heater=false"]))
        }

        function test_legacyBoxIsListedAndRemovedIntoTheSelectiveForm() {
            openProject({ creatorDeviceConfiguration: configuration({
                collisionConfiguration: { shape: "box", center: [0, 0.5, 0], size: [1, 2, 3] } }) })
            const page = createPage()
            page.currentStep = 1
            waitForRendering(page, eventWaitMs)
            verify(page.hasLegacyCollisions)
            verify(child(page, "creatorLegacyCollisionWarning").visible)
            const row = child(page, "creatorLegacyColliderRow0")
            compare(row.rowText, "整台设备 · 旧版 Box\n大小 1 × 2 × 3 米")
            verify(!page.setNodeMeshCollider("root/bushing", true))
            compare(page.colliderFeedback, "请先在设备参数页明确移除旧版碰撞盒，再启用物体网格碰撞。")
            row.remove()
            verify(!page.hasLegacyCollisions)
            compare(page.collisionConfiguration.shape, "selective")
            verify(page.setNodeMeshCollider("root/bushing", true))
            compare(page.meshCollisionBudgetText(), "网格碰撞预算：1/64 个物体 · 1/128 个网格 · 40/100000 个三角形。")
        }

        // --- Scene nodes and electrical ports

        function test_sceneNodeListSelectsAndEditorEchoFillsTheFields() {
            openProject({})
            const page = createPage()
            page.currentStep = 1
            page.inspectorSection = 1
            waitForRendering(page, eventWaitMs)
            mouseClick(child(page, "creatorSceneNode_root"))
            compare(page.selectedNodePath, "root")
            compare(page.inspectorSection, 1)
            mouseClick(child(page, "creatorSceneNode_root/bushing"))
            compare(page.selectedNodePath, "root/bushing")
            page.configurationSaved = true
            page.creatorViewport.nodeOverrideEdited("root/bushing", "套管", [0, 1.25, 0], [0, 0, 0, 1], [1, 1, 1])
            compare(page.sceneNodeOverrides.length, 1)
            verify(!page.configurationSaved)
            compare(child(page, "creatorNodeDisplayNameField").text, "套管")
            compare(child(page, "creatorNodeTranslationYField").text, "1.25")
            // The editor echoing the imported values removes the override again.
            page.creatorViewport.nodeOverrideEdited("root/bushing", "Bushing", [0, 0, 0], [0, 0, 0, -1], [1, 1, 1])
            compare(page.sceneNodeOverrides.length, 0)
            // A picked node keeps the electrical section in front.
            page.inspectorSection = 2
            page.inspectorOpen = false
            page.creatorViewport.nodePicked("root")
            compare(page.selectedNodePath, "root")
            compare(page.inspectorSection, 2)
            verify(page.inspectorOpen)
            page.creatorViewport.nodePicked("not/a/node")
            compare(page.selectedNodePath, "root")
        }

        function test_invalidTransformFieldBlocksSave_data() {
            return [
                { tag: "zero scale", field: "creatorNodeScaleXField", text: "0" },
                { tag: "blank rotation", field: "creatorNodeRotationYField", text: "" },
                { tag: "translation beyond range", field: "creatorNodeTranslationXField", text: "300" }
            ]
        }

        function test_invalidTransformFieldBlocksSave(data) {
            openProject({})
            const page = createPage()
            page.editorModelLoaded = true
            page.currentStep = 1
            page.selectedNodePath = "root/bushing"
            page.syncSelectedNodeFields(true)
            verify(page.nodeFieldsValid())
            child(page, data.field).text = data.text
            verify(!page.nodeFieldsValid())
            compare(page.editorValidationText(), "当前部件的变换数值不完整或超出范围；请检查位置、旋转和缩放。")
            verify(!child(page, "creatorSaveParametersButton").enabled)
        }

        function test_electricalSectionShowsThePortOfTheSelectedPart() {
            openProject({})
            const page = createPage()
            page.currentStep = 1
            page.inspectorSection = 2
            page.selectedNodePath = "root/bushing"
            waitForRendering(page, eventWaitMs)
            compare(child(page, "creatorSelectedNodePortSummary").text, "Bushing · 一次侧输入")
            const card = child(page, "creatorPortCard_in")
            verify(card.visible)
            verify(child(page, "creatorPortVoltage_in").text.indexOf("110") === 0)
            compare(child(page, "creatorPortBindingState_in").text, "已绑定")
            const box = child(page, "creatorPortColliderCheckBox_in")
            verify(box.enabled)
            mouseClick(box)
            compare(page.collisionConfiguration.portBoxes.length, 1)
            verify(page.creatorViewport.showCollision)
            const centre = child(page, "creatorPortCollider_in_center0")
            compare(centre.text, "0")
            centre.forceActiveFocus()
            centre.selectAll()
            keyClick(Qt.Key_Delete)
            keyClick("3"); keyClick("0"); keyClick("0")
            compare(centre.text, "300")
            verify(page.invalidPortColliderFields["in.center.0"] === true)
            compare(centre.color, AppTheme.warning)
            verify(!page.allCollidersValid())
            // A part with a port box cannot be made body.
            verify(!page.assignNodePort("root/bushing", ""))
            compare(child(page, "creatorPortEditingFeedback").text, "请先取消这个部件的挂线点 Box，再改为本体或其它端口角色。")
            // Selecting another part clears the feedback and shows no card.
            page.selectedNodePath = "root"
            compare(page.portEditingFeedback, "")
            verify(!card.visible)
            compare(child(page, "creatorSelectedNodePortSummary").text, "Bushing（变换节点） · 本体（未配置电气挂点）")
        }

        // --- Model import

        function test_modelImportFollowsTheControllerStage() {
            openProject({ creatorModelReady: false, onImportCreatorModel: { creatorImportBusy: true, creatorImportStage: "queued",
                                                                          creatorImportFileName: "塔.fbx", creatorImportProgress: 5 } })
            const page = createPage()
            page.currentStep = 1
            page.beginModelImport("file:///tmp/%E5%A1%94.fbx")
            compare(callsStartingWith("importCreatorModel").length, 1)
            compare(page.modelImportPhase, "validating")
            compare(page.modelImportFeedback, "已选择 \u201C塔.fbx\u201D，等待后台安全处理…")
            verify(page.modelImportInProgress())
            compare(child(page, "creatorImportPercent").text, "5%")
            verify(child(page, "creatorModelImportProgress").visible)
            compare(child(page, "creatorModelImportButton").text, "正在处理模型…")
            verify(!child(page, "creatorModelImportButton").enabled)
            fakeHarness.setCreatorPageState({ creatorImportBusy: false, creatorImportStage: "succeeded", creatorModelReady: true,
                                              creatorModelRevision: 5 })
            compare(page.modelImportPhase, "preview")
            page.editorModelLoaded = true
            page.syncModelImportFeedback()
            compare(page.modelImportPhase, "success")
            compare(page.modelImportFeedback, "模型已通过检查：120 个顶点，40 个三角面")
        }

        // The real editor loads a real model file: the footer follows what
        // the editor reports, once it reports it.
        function test_modelImportFollowsTheEditorsLoad_data() {
            return [
                { tag: "loaded", confirmed: true, phase: "success",
                  feedback: "模型已通过检查：120 个顶点，40 个三角面" },
                { tag: "preview refused", confirmed: false, phase: "error",
                  feedback: "模型已通过检查，但 3D 预览加载失败：启动器未确认当前模型预览；文件可能已变化，请重新导入。" }
            ]
        }

        function test_modelImportFollowsTheEditorsLoad(data) {
            const url = fakeHarness.writeModelFile("import-" + data.tag.replace(" ", "-") + ".glb", [
                { name: "root" }, { name: "bushing", parent: 0, mesh: true }])
            verify(url.length > 0)
            openProject({ creatorModelReady: false, creatorModelUrl: url,
                          beginCreatorRuntimePreviewLoadReturns: true,
                          confirmCreatorRuntimePreviewLoadedReturns: data.confirmed,
                          onImportCreatorModel: { creatorImportBusy: true, creatorImportStage: "queued",
                                                  creatorImportFileName: "塔.glb", creatorImportProgress: 5 } })
            const page = createPage()
            page.currentStep = 1
            tryVerify(() => page.creatorViewport !== null, eventWaitMs)
            page.beginModelImport(url)
            compare(page.modelImportPhase, "validating")
            fakeHarness.setCreatorPageState({ creatorImportBusy: false, creatorImportStage: "succeeded",
                                              creatorImportProgress: 100, creatorModelReady: true,
                                              creatorModelRevision: 5 })
            compare(page.modelImportPhase, "preview")
            compare(page.modelImportFeedback, "模型导入完成，正在加载 3D 预览…")
            tryVerify(() => page.creatorViewport.modelLoaded || page.creatorViewport.modelLoadFailed, 60000)
            compare(page.creatorViewport.modelLoaded, data.confirmed)
            compare(page.modelImportPhase, data.phase)
            compare(page.modelImportFeedback, data.feedback)
            compare(page.modelImportInProgress(), false)
            compare(callsStartingWith("confirmCreatorRuntimePreviewLoaded:5|").length, 1)
        }

        function sameRotation(a, b) {
            const near = (x, y) => Math.abs(x - y) <= 0.00001
            return [0, 1, 2, 3].every(i => near(a[i], b[i])) || [0, 1, 2, 3].every(i => near(a[i], -b[i]))
        }

        // A part turned 90° about X and then 30° about Y shows the angles it
        // was made with, so an edit of its position keeps its rotation, and
        // "恢复节点默认值" leaves no override behind.
        function test_editedPartKeepsItsImportedRotation() {
            const c = Math.cos(Math.PI / 12) * Math.SQRT1_2
            const s = Math.sin(Math.PI / 12) * Math.SQRT1_2
            const turned = [c, s, -s, c]
            const url = fakeHarness.writeModelFile("turned.glb", [
                { name: "root" }, { name: "bushing", parent: 0, mesh: true, translation: [0, 1, 0], rotation: turned }])
            verify(url.length > 0)
            openProject({ creatorModelUrl: url, beginCreatorRuntimePreviewLoadReturns: true,
                          confirmCreatorRuntimePreviewLoadedReturns: true,
                          creatorNodeDefinitions: [{ anchorPath: "root", sourceName: "Root", hasMesh: false },
                                                   { anchorPath: "root/bushing", sourceName: "Bushing", hasMesh: true,
                                                     translation: [0, 1, 0], rotation: turned, scale: [1, 1, 1] }] })
            const page = createPage()
            page.currentStep = 1
            page.inspectorSection = 1
            tryVerify(() => page.editorModelLoaded, 60000)
            waitForRendering(page)
            mouseClick(child(page, "creatorSceneNode_root/bushing"))
            compare(page.selectedNodePath, "root/bushing")
            tryCompare(child(page, "creatorNodeTranslationYField"), "text", "1", eventWaitMs)
            compare(child(page, "creatorNodeRotationXField").text, "90")
            compare(child(page, "creatorNodeRotationYField").text, "30")
            compare(child(page, "creatorNodeRotationZField").text, "0")

            // Only the position is typed.
            const field = child(page, "creatorNodeTranslationXField")
            mouseClick(field)
            verify(field.activeFocus)
            field.selectAll()
            keyClick("0")
            keyClick(".")
            keyClick("5")
            compare(field.text, "0.5")
            compare(page.sceneNodeOverrides.length, 1)
            const edited = page.sceneNodeOverrides[0]
            compare(edited.anchorPath, "root/bushing")
            fuzzyCompare(edited.translation[0], 0.5, 0.000001)
            verify(sameRotation(edited.rotation, turned), JSON.stringify(edited.rotation))
            verify(sameRotation(page.creatorViewport.runtimeTransformSnapshot("root/bushing").rotation, turned))

            mouseClick(child(page, "creatorResetSelectedNodeButton"))
            compare(page.sceneNodeOverrides.length, 0)
            compare(child(page, "creatorNodeRotationYField").text, "30")
            verify(sameRotation(page.creatorViewport.runtimeTransformSnapshot("root/bushing").rotation, turned))
        }

        function test_importWithoutProjectReturnsToProjectStep() {
            const page = createPage()
            page.currentStep = 2
            page.openModelDialog()
            compare(page.currentStep, 0)
            compare(callsStartingWith("openCreatorWorkspace").length, 1)
        }

        // --- Publish step

        function test_publishButtonsFollowTheirGates() {
            openProject({ saveCreatorDeviceConfigurationReturns: true, workshopCanUpload: true })
            const page = createPage()
            page.editorModelLoaded = true
            page.selectedNodePath = ""
            page.continueToPublish()
            compare(page.currentStep, 2)
            waitForRendering(page, eventWaitMs)
            const build = child(page, "creatorBuildPackageButton")
            const localTest = child(page, "creatorInstallLocalTestButton")
            const submit = child(page, "creatorSubmitPackageButton")
            compare(child(page, "creatorPackageSummary").text, "尚未生成发布内容")
            verify(build.enabled)
            verify(localTest.enabled)
            verify(!submit.enabled)
            mouseClick(build)
            compare(callsStartingWith("buildCreatorSourcePackage").length, 1)
            fakeHarness.setCreatorPageState({ creatorPackageReady: true, creatorPackageSummary: "电压互感器 · 1.0.0 · 2 MB · 发布内容已就绪" })
            verify(submit.enabled)
            mouseClick(submit)
            compare(callsStartingWith("submitCreatorSourcePackage").length, 1)
            // The game running blocks the local test and explains it.
            fakeHarness.setLauncherState({ gameRunning: true })
            fakeHarness.setCreatorPageState({ creatorLocalTestReady: true })
            verify(!localTest.enabled)
            compare(child(page, "creatorLocalTestStatus").text, "请先退出游戏，再安装新的测试内容。")
            verify(child(page, "creatorLocalTestFolderButton").enabled)
            verify(!child(page, "creatorDisableLocalTestButton").enabled)
            // An upload disables building, testing and submitting.
            fakeHarness.setLauncherState({ gameRunning: false })
            fakeHarness.setCreatorPageState({ workshopBusy: true, workshopProgress: 40 })
            verify(!build.enabled)
            verify(!localTest.enabled)
            verify(!submit.enabled)
            verify(child(page, "creatorUploadProgress").visible)
            // A local test being prepared disables authoring.
            fakeHarness.setCreatorPageState({ workshopBusy: false, creatorLocalTestBusy: true })
            compare(localTest.text, "正在准备本地测试…")
            verify(!build.enabled)
            verify(!submit.enabled)
        }

        function test_publishExplanationFollowsTheMode_data() {
            return [
                { tag: "launcher", tools: false, start: "本地测试：模型与参数保存在本机，无需上传或审核。安装后从启动器启动游戏" },
                { tag: "creator tools", tools: true, start: "本地测试：模型与参数保存在本机，无需上传或审核。提交后回到 Steam 游戏主菜单" }
            ]
        }

        function test_publishExplanationFollowsTheMode(data) {
            fakeHarness.setCreatorPageState({ platformTools: data.tools })
            const page = createPage()
            const text = child(page, "creatorPublishExplanation").text
            verify(text.indexOf(data.start) === 0, text)
            verify(text.endsWith("\n\n正式发布：提交平台检查与审核，通过后即可供其他玩家下载。"))
        }
    }
}
