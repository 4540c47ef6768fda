import QtQuick
import QtTest
import "../../../qml/creator/CreatorPageLogic.js" as Logic
import "qrc:/qt/qml/KestrafenLauncher/Editor3D/CreatorTransformMath.js" as TransformMath

// The creator page's rules on plain data: import feedback, parameters,
// collision, electrical ports and scene node overrides.
TestCase {
    name: "CreatorPageLogic"

    // --- Texts, numbers and import feedback

    function test_textNumber_data() {
        return [
            { tag: "blank is zero", text: "  ", expected: 0 },
            { tag: "trimmed", text: " 1.5 ", expected: 1.5 },
            { tag: "not complete", text: "1.5x", expected: NaN },
            { tag: "hex is not a number", text: "0x10", expected: NaN },
            { tag: "negative", text: "-2", expected: -2 }
        ]
    }

    function test_textNumber(data) {
        const n = Logic.textNumber(data.text)
        if (isNaN(data.expected))
            verify(isNaN(n))
        else
            compare(n, data.expected)
    }

    function test_importFileName_data() {
        return [
            { tag: "percent-encoded chinese", url: "file:///tmp/%E5%8F%98%E5%8E%8B%E5%99%A8.glb", expected: "变压器.glb" },
            { tag: "malformed escape keeps raw", url: "file:///tmp/a%zz.fbx", expected: "a%zz.fbx" },
            { tag: "backslashes", url: "C:\\models\\tower.fbx", expected: "tower.fbx" },
            { tag: "empty", url: "", expected: "模型文件" },
            { tag: "trailing slash", url: "file:///tmp/", expected: "模型文件" }
        ]
    }

    function test_importFileName(data) {
        compare(Logic.importFileName(data.url), data.expected)
    }

    function test_stageMessage_quotesTheFileNameOnlyWhenKnown() {
        compare(Logic.stageMessage("preflight", "a.glb", ""), "正在检查 \u201Ca.glb\u201D 的文件路径、类型与大小…")
        compare(Logic.stageMessage("preflight", "", ""), "正在检查 模型 的文件路径、类型与大小…")
        compare(Logic.stageMessage("mystery", "", "状态"), "状态")
        compare(Logic.stageMessage("mystery", "a.glb", ""), "正在处理 \u201Ca.glb\u201D…")
    }

    function feedbackState(fields) {
        const s = { hasWorkspace: true, baseline: -1, phase: "idle", feedback: "", revision: 3, stage: "", fileName: "",
                    busy: false, modelReady: false, editorLoaded: false, editorFailed: false, editorError: "",
                    status: "", summary: "", importError: "" }
        for (const key in fields)
            s[key] = fields[key]
        return s
    }

    function test_importFeedback_data() {
        return [
            { tag: "no project", state: { hasWorkspace: false, baseline: 2 }, phase: "idle", feedback: "", baseline: -1 },
            { tag: "stage running", state: { stage: "converting", fileName: "m.fbx" }, phase: "validating",
              feedback: "正在安全处理 \u201Cm.fbx\u201D…", baseline: 3 },
            { tag: "stage failed with error", state: { stage: "failed", importError: "坏文件", status: "状态" },
              phase: "error", feedback: "坏文件", baseline: 3 },
            { tag: "succeeded waits for editor", state: { stage: "succeeded" }, phase: "preview",
              feedback: "模型导入完成，正在加载 3D 预览…", baseline: 2 },
            { tag: "succeeded and loaded", state: { stage: "succeeded", editorLoaded: true, summary: "摘要" },
              phase: "success", feedback: "摘要", baseline: 2 },
            { tag: "succeeded then editor failed", state: { stage: "succeeded", editorFailed: true, editorError: "E" },
              phase: "error", feedback: "模型已通过检查，但 3D 预览加载失败：E", baseline: 2 },
            { tag: "busy without stages", state: { busy: true }, phase: "validating",
              feedback: "正在后台执行模型转换、安全校验并复制到项目…", baseline: 3 },
            { tag: "ended without a new model", state: { baseline: 3, phase: "queued", status: "拒绝" },
              phase: "error", feedback: "拒绝", baseline: 3 },
            { tag: "ended with a new model", state: { baseline: 2, phase: "validating" }, phase: "preview",
              feedback: "安全预检已通过，正在加载真实材质与网格预览…", baseline: 2 },
            { tag: "recovered model loaded", state: { modelReady: true, editorLoaded: true }, phase: "success",
              feedback: "模型已通过检查并完成 3D 加载。", baseline: -1 },
            { tag: "nothing imported", state: {}, phase: "idle", feedback: "尚未导入模型，请选择受支持的 3D 模型文件。",
              baseline: -1 }
        ]
    }

    function test_importFeedback(data) {
        const out = Logic.importFeedback(feedbackState(data.state))
        compare(out.phase, data.phase)
        compare(out.feedback, data.feedback)
        compare(out.baseline, data.baseline)
    }

    function test_importProgress_clampsAndFlagsUnknown() {
        compare(Logic.clampedProgress(140), 100)
        compare(Logic.clampedProgress(-5), 0)
        compare(Logic.clampedProgress(undefined), -1)
        compare(Logic.clampedProgress("abc"), -1)
    }

    // --- Parameters

    function template(fields) {
        const t = { templateId: "t", templateVersion: 2, deviceKind: "VoltageTransformer", category: { categoryId: "c1" },
                    parameters: [], rules: [], ports: [] }
        for (const key in fields)
            t[key] = fields[key]
        return t
    }

    function test_parameterRows_takeSavedValuesAndDropUnknownKeys() {
        const t = template({ parameters: [
            { key: "rated", label: "额定", type: "float", control: "number", "default": 10, min: 0, max: 500 },
            { key: "added", type: "bool", control: "toggle", "default": false }] })
        const rows = Logic.parameterRows(t, { simulation: [{ key: "rated", value: "1", type: "float" },
                                                         { key: "rated", value: "110", type: "float" },
                                                         { key: "gone", value: "x", type: "string" }] })
        compare(rows.length, 2)
        compare(rows[0].parameterValue, "110")
        compare(rows[1].parameterValue, "false")
        compare(rows[1].parameterLabel, "added")
        compare(JSON.stringify(Logic.simulationPayload(rows)),
                JSON.stringify([{ key: "rated", value: "110", type: "float" }, { key: "added", value: "false", type: "bool" }]))
    }

    function test_parametersValid_data() {
        const number = { parameterKey: "n", parameterControl: "number", parameterType: "int", parameterMinimum: 0,
                         parameterMaximum: 10, parameterRequired: false, parameterOptions: "[]" }
        const decimal = Object.assign({}, number, { parameterType: "float" })
        const select = { parameterKey: "s", parameterControl: "select", parameterType: "string", parameterRequired: false,
                         parameterOptions: JSON.stringify([{ value: "a", label: "A" }]) }
        const toggle = { parameterKey: "flag", parameterControl: "toggle", parameterType: "bool", parameterRequired: false,
                         parameterOptions: "[]" }
        const rules = [{ type: "categoryAllowsTrue", key: "flag", categoryIds: ["other"] }]
        return [
            { tag: "int 7", row: number, value: "7", valid: true },
            { tag: "int 0", row: number, value: "0", valid: true },
            { tag: "int leading zero", row: number, value: "07", valid: false },
            { tag: "int plus sign", row: number, value: "+7", valid: false },
            { tag: "int fraction", row: number, value: "7.5", valid: false },
            { tag: "int above range", row: number, value: "11", valid: false },
            { tag: "int empty optional", row: number, value: "", valid: false },
            { tag: "float empty optional", row: decimal, value: "", valid: true },
            { tag: "select known", row: select, value: "a", valid: true },
            { tag: "select unknown", row: select, value: "b", valid: false },
            { tag: "bool other", row: toggle, value: "yes", valid: false },
            { tag: "category forbids true", row: toggle, value: "true", valid: false, rules: rules },
            { tag: "category forbids, false ok", row: toggle, value: "false", valid: true, rules: rules },
            { tag: "required empty", row: Object.assign({}, select, { parameterRequired: true }), value: "", valid: false }
        ]
    }

    function test_parametersValid(data) {
        const row = Object.assign({}, data.row, { parameterValue: data.value })
        compare(Logic.parametersValid(template({ rules: data.rules || [] }), [row]), data.valid)
    }

    function test_applyParameterRules_writesThenOrElseWithoutChaining() {
        const t = template({ rules: [{ type: "ifEquals", key: "mode", value: "auto", thenKey: "gain", thenValue: "1",
                                       elseValue: "0" },
                                     { type: "ifEquals", key: "gain", value: "1", thenKey: "other", thenValue: "x",
                                       elseValue: "y" }] })
        const rows = [{ parameterKey: "mode", parameterValue: "auto" }, { parameterKey: "gain", parameterValue: "5" },
                      { parameterKey: "other", parameterValue: "keep" }]
        let next = Logic.applyParameterRules(t, rows, "mode")
        compare(next[1].parameterValue, "1")
        compare(next[2].parameterValue, "keep")
        compare(rows[1].parameterValue, "5")
        next[0].parameterValue = "manual"
        next = Logic.applyParameterRules(t, next, "mode")
        compare(next[1].parameterValue, "0")
        verify(Logic.parameterIsDerived(t, "gain"))
        verify(!Logic.parameterIsDerived(t, "mode"))
    }

    // --- Collision

    function defs(count, primitives, triangles) {
        const out = []
        for (let i = 0; i < count; ++i)
            out.push({ anchorPath: "n" + i, hasMesh: true, collisionPrimitiveCount: primitives, collisionTriangleCount: triangles })
        out.push({ anchorPath: "group", hasMesh: false })
        return out
    }

    function paths(definitions) {
        return definitions.map(function (d) { return d.anchorPath })
    }

    function test_meshCollider_limits_data() {
        return [
            { tag: "64th accepted", existing: 63, primitives: 1, triangles: 1, ok: true, feedback: "" },
            { tag: "65th refused", existing: 64, primitives: 1, triangles: 1, ok: false,
              feedback: "每台设备最多可为 64 个物体生成网格碰撞。" },
            { tag: "128 primitives accepted", existing: 63, primitives: 2, triangles: 1, ok: true, feedback: "" },
            { tag: "129 primitives refused", existing: 1, primitives: 65, triangles: 1, ok: false,
              feedback: "添加后超出碰撞性能预算（最多 128 个网格、100000 个三角形），请减少勾选或简化物体网格。" },
            { tag: "100001 triangles refused", existing: 1, primitives: 1, triangles: 50001, ok: false,
              feedback: "添加后超出碰撞性能预算（最多 128 个网格、100000 个三角形），请减少勾选或简化物体网格。" }
        ]
    }

    function test_meshCollider_limits(data) {
        const d = defs(70, data.primitives, data.triangles)
        const config = Logic.selectiveCollision(paths(d).slice(0, data.existing), [])
        const result = Logic.setNodeMeshCollider(config, paths(d), d, "n69", true)
        compare(result.ok, data.ok)
        compare(result.feedback, data.feedback)
        if (data.ok)
            compare(result.config.meshNodes.length, data.existing + 1)
    }

    function test_meshCollider_refusals() {
        const d = defs(2, 1, 1)
        let result = Logic.setNodeMeshCollider(Logic.emptySelectiveCollision(), paths(d), d, "group", true)
        compare(result.feedback, "请选择自身带有网格的物体；仅包含子物体的分组不能代替子物体配置。")
        const legacy = { shape: "box", center: [0, 0.5, 0], size: [1, 1, 1] }
        result = Logic.setNodeMeshCollider(legacy, paths(d), d, "n0", true)
        compare(result.feedback, "请先在设备参数页明确移除旧版碰撞盒，再启用物体网格碰撞。")
        result = Logic.setNodeMeshCollider(Logic.emptySelectiveCollision(), paths(d), d, "n0", false)
        verify(!result.ok)
        compare(result.feedback, null)
    }

    function test_removeLegacyCollider() {
        const box = { shape: "box", center: [0, 0.5, 0], size: [1, 2, 3] }
        compare(Logic.legacyColliderEntries(box)[0].anchorPath, "")
        compare(JSON.stringify(Logic.removeLegacyCollider(box, 0)), JSON.stringify(Logic.emptySelectiveCollision()))
        const compound = { shape: "compound", version: 1, boxes: [{ anchorPath: "a" }, { anchorPath: "b" }, { anchorPath: "c" }] }
        const next = Logic.removeLegacyCollider(compound, 1)
        compare(next.shape, "compound")
        compare(next.boxes.map(function (b) { return b.anchorPath }).join(","), "a,c")
        compare(Logic.removeLegacyCollider(compound, 3), null)
    }

    function test_portBox_enableEditAndValidate() {
        const rows = [{ portKey: "in", anchorPath: "n0", portEnabled: true }]
        let result = Logic.setPortColliderEnabled(Logic.emptySelectiveCollision(), rows, ["n0"], {}, "in", true)
        verify(result.ok)
        compare(JSON.stringify(result.config.portBoxes[0]),
                JSON.stringify({ portId: "in", center: [0, 0, 0], size: [0.15, 0.15, 0.15] }))
        let config = result.config
        let edit = Logic.editPortColliderField(config, {}, "in", "center", 0, "300")
        verify(!edit.ok)
        verify(edit.invalidFields["in.center.0"])
        verify(!Logic.allCollidersValid(config, rows, ["n0"], [], edit.invalidFields))
        edit = Logic.editPortColliderField(config, edit.invalidFields, "in", "size", 2, "0.0005")
        verify(!edit.ok)
        edit = Logic.editPortColliderField(config, {}, "in", "center", 0, "256")
        verify(edit.ok)
        compare(edit.config.portBoxes[0].center[0], 256)
        compare(config.portBoxes[0].center[0], 0)
        verify(Logic.allCollidersValid(edit.config, rows, ["n0"], [], edit.invalidFields))
        // A lost part makes the box stale.
        compare(Logic.stalePortColliderIds(edit.config, rows, ["other"]).join(), "in")
        verify(!Logic.allCollidersValid(edit.config, rows, ["other"], [], {}))
        result = Logic.setPortColliderEnabled(edit.config, rows, ["n0"], { "in.size.0": true, "out.size.0": true }, "in", false)
        verify(result.ok)
        compare(Object.keys(result.invalidFields).join(), "out.size.0")
        result = Logic.setPortColliderEnabled(Logic.emptySelectiveCollision(), [{ portKey: "in", anchorPath: "", portEnabled: true }],
                                              ["n0"], {}, "in", true)
        compare(result.feedback, "请先为此挂线点绑定有效部件。")
    }

    function test_budgetText() {
        compare(Logic.meshCollisionBudgetText([], Logic.emptySelectiveCollision()),
                "网格碰撞预算：0/64 个物体 · 0/128 个网格 · 0/100000 个三角形。")
    }

    // --- Ports

    function portTemplate(fields) {
        return template(Object.assign({
            ports: [
                { portKey: "in", label: "输入", required: true, connectionRole: "input", portKindOptions: [0, 1, 2, 3],
                  voltage: { mode: "parameter", parameterKey: "rated", zeroPortKinds: [] } },
                { portKey: "out", label: "输出", required: false, portKindOptions: [0] },
                { portKey: "aux", label: "辅助", required: false, portKindOptions: [0] }
            ] }, fields))
    }

    function test_buildPortRows_hidesUnsavedOptionalSlotsOfTransformers() {
        let rows = Logic.buildPortRows(portTemplate({}), "", [], "VoltageTransformer")
        compare(rows.map(function (r) { return r.portKey }).join(), "in")
        rows = Logic.buildPortRows(portTemplate({}), "", [{ portKey: "out", anchorPath: "n1", portKind: 0 }], "VoltageTransformer")
        compare(rows.map(function (r) { return r.portKey }).join(), "in,out")
        verify(rows[1].portEnabled)
        rows = Logic.buildPortRows(portTemplate({ deviceKind: "CityBuilding" }), "", [], "CityBuilding")
        compare(rows.length, 3)
        verify(!rows[1].portEnabled)
    }

    function test_buildPortRows_renumbersRepeatableSeries() {
        const t = template({ deviceKind: "TransmissionTower", ports: [
            { portKey: "line", label: "线", repeatable: { prefix: "line", digits: 2, minimum: 2, maximum: 3 }, portKindOptions: [0] }] })
        let rows = Logic.buildPortRows(t, "", [], "TransmissionTower")
        compare(rows.map(function (r) { return r.portKey }).join(), "line01,line02")
        rows = Logic.buildPortRows(t, "", [{ portKey: "line03", anchorPath: "b" }, { portKey: "line01", anchorPath: "a" },
                                           { portKey: "line05", anchorPath: "c" }], "TransmissionTower")
        compare(rows.map(function (r) { return r.portKey + "=" + r.anchorPath }).join(), "line01=a,line02=b,line03=c")
        const defs = Logic.templatePortDefinitions(t, "")
        verify(!Logic.canAppendTemplatePort(rows, defs))
        verify(Logic.canRemoveTemplatePort(rows, defs, 2))
        verify(!Logic.canRemoveTemplatePort(rows, defs, 1))
        rows = rows.slice(0, 2)
        verify(!Logic.canRemoveTemplatePort(rows, defs, 1))
        const appended = Logic.appendRecommendedPort(rows, defs, { layoutId: "", independent: false, deviceKind: "TransmissionTower" })
        compare(appended[2].portKey, "line03")
        compare(appended[2].anchorPath, "")
    }

    function test_assignAndClearNodePort() {
        const t = portTemplate({ deviceKind: "CityBuilding" })
        const defs = Logic.templatePortDefinitions(t, "")
        const nodes = ["a", "b"]
        let rows = Logic.buildPortRows(t, "", [], "CityBuilding")
        let r = Logic.assignNodePort(rows, defs, Logic.emptySelectiveCollision(), nodes, "a", "out")
        verify(r.ok)
        rows = r.rows
        r = Logic.assignNodePort(rows, defs, Logic.emptySelectiveCollision(), nodes, "b", "out")
        compare(r.feedback, "该端口已由另一个部件使用；请先选中原部件并解除绑定。")
        r = Logic.assignNodePort(rows, defs, Logic.emptySelectiveCollision(), nodes, "a", "out")
        verify(r.ok)
        verify(r.rows === undefined)
        // Moving from an optional port disables it; the required one stays enabled.
        r = Logic.assignNodePort(rows, defs, Logic.emptySelectiveCollision(), nodes, "a", "in")
        rows = r.rows
        compare(rows[1].anchorPath, "")
        verify(!rows[1].portEnabled)
        r = Logic.assignNodePort(rows, defs, Logic.emptySelectiveCollision(), nodes, "a", "aux")
        rows = r.rows
        verify(rows[0].portEnabled)
        compare(rows[0].anchorPath, "")
        // A port box blocks unbinding.
        const boxed = Logic.selectiveCollision([], [{ portId: "aux", center: [0, 0, 0], size: [1, 1, 1] }])
        r = Logic.clearNodePort(rows, boxed, "a")
        compare(r.feedback, "请先取消这个部件的挂线点 Box，再改为本体或其它端口角色。")
        r = Logic.assignNodePort(rows, defs, boxed, nodes, "missing", "in")
        compare(r.feedback, "请先在场景或节点列表选中一个真实部件。")
    }

    function test_portVoltage_followsTheRatedParameter() {
        const t = portTemplate({ templateVersion: 3 })
        const params = [{ parameterKey: "rated", parameterValue: "110" }]
        const row = Logic.buildPortRows(t, "", [{ portKey: "in", anchorPath: "a", portKind: 1 }], "CityBuilding")[0]
        compare(Logic.portVoltage(t, row, params), 110)
        row.portKind = 4
        compare(Logic.portVoltage(t, row, params), 0)
        const payload = Logic.portPayload(t, [row], params)
        compare(payload[0].voltageKv, 0)
        compare(payload[0].enabled, true)
    }

    function test_allAnchorsValid_data() {
        return [
            { tag: "bound required", ports: [{ portKey: "in", anchorPath: "a", portKind: 0 }], valid: true },
            { tag: "unbound required", ports: [], valid: false },
            { tag: "missing node", ports: [{ portKey: "in", anchorPath: "zz", portKind: 0 }], valid: false },
            { tag: "same node twice", ports: [{ portKey: "in", anchorPath: "a", portKind: 0 },
                                              { portKey: "out", anchorPath: "a", portKind: 0 }], valid: false },
            { tag: "kind not offered", ports: [{ portKey: "in", anchorPath: "a", portKind: 5 }], valid: false },
            { tag: "group partly bound", group: true, ports: [{ portKey: "in", anchorPath: "a", portKind: 0 },
                                                              { portKey: "out", anchorPath: "b", portKind: 0 }], valid: false },
            { tag: "group all bound", group: true, ports: [{ portKey: "in", anchorPath: "a", portKind: 0 },
                                                           { portKey: "out", anchorPath: "b", portKind: 0 },
                                                           { portKey: "aux", anchorPath: "c", portKind: 0 }], valid: true },
            { tag: "matches no port set", sets: true, ports: [{ portKey: "in", anchorPath: "a", portKind: 1 }], valid: false },
            { tag: "matches a port set", sets: true, ports: [{ portKey: "in", anchorPath: "a", portKind: 0 }], valid: true }
        ]
    }

    function test_allAnchorsValid(data) {
        const fields = { deviceKind: "CityBuilding" }
        const t = portTemplate(fields)
        if (data.group) {
            t.ports[1].allOrNoneGroup = "g"
            t.ports[2].allOrNoneGroup = "g"
        }
        if (data.sets)
            t.portSets = [{ keys: ["in"], portKinds: [0] }]
        const rows = Logic.buildPortRows(t, "", data.ports, "CityBuilding")
        compare(Logic.allAnchorsValid(t, rows, Logic.templatePortDefinitions(t, ""), ["a", "b", "c"], "",
                                      "CityBuilding", []), data.valid)
    }

    function test_currentTransformerPhaseMismatch() {
        const t = template({ deviceKind: "CurrentTransformer", templateVersion: 1,
                             authoringPortLayouts: [{ id: "single", label: "单相", portKeys: ["p1", "p2"] }],
                             ports: [{ portKey: "p1", label: "P1", required: true, portKindOptions: [0, 1, 2] },
                                     { portKey: "p2", label: "P2", required: true, portKindOptions: [0, 1, 2] }] })
        const rows = Logic.buildPortRows(t, "single", [{ portKey: "p1", anchorPath: "a", portKind: 1 },
                                                       { portKey: "p2", anchorPath: "b", portKind: 2 }], "CurrentTransformer")
        const defs = Logic.templatePortDefinitions(t, "single")
        verify(!Logic.allAnchorsValid(t, rows, defs, ["a", "b"], "single", "CurrentTransformer", []))
        verify(Logic.portBindingProgressText(t, rows, ["a", "b"], "single", "CurrentTransformer")
               .endsWith("输入、输出相别不一致，请分别选中两个部件改为同相后保存。"))
        verify(Logic.contractUpgradePending(t, rows, [], [], "single", "CurrentTransformer"))
        rows[0].portKind = 0
        rows[1].portKind = 0
        verify(Logic.allAnchorsValid(t, rows, defs, ["a", "b"], "single", "CurrentTransformer", []))
        verify(!Logic.contractUpgradePending(t, rows, [], [], "single", "CurrentTransformer"))
        verify(Logic.contractUpgradePending(t, rows, [], [], "three-phase", "CurrentTransformer"))
    }

    function test_threePhaseLayout_movesNodeToTheSlotOfTheChosenPhase() {
        const t = template({ deviceKind: "VoltageTransformer", templateVersion: 2,
            authoringPortLayouts: [{ id: "three-phase", label: "三相", portKeys: ["inA", "inB"] }],
            portSets: [{ keys: ["inA", "inB"], portKinds: [1, 2] }],
            ports: [{ portKey: "inA", label: "A", connectionRole: "input", portKindOptions: [1, 2] },
                    { portKey: "inB", label: "B", connectionRole: "input", portKindOptions: [1, 2] }] })
        const defs = Logic.templatePortDefinitions(t, "three-phase")
        compare(JSON.stringify(defs[0].portKindOptions), "[1]")
        let rows = Logic.buildPortRows(t, "three-phase", [{ portKey: "inA", anchorPath: "a", portKind: 1 }], "VoltageTransformer")
        const choices = Logic.phaseChoicesFor(rows, defs, t, "three-phase", 0)
        compare(choices.map(function (c) { return c.value }).join(), "1,2")
        let r = Logic.setPortKind(rows, defs, t, "three-phase", Logic.emptySelectiveCollision(), ["a", "b"], "a", 2)
        verify(r.ok)
        compare(r.rows[1].anchorPath, "a")
        compare(r.rows[0].anchorPath, "")
        rows = Logic.buildPortRows(t, "three-phase", [{ portKey: "inA", anchorPath: "a", portKind: 1 },
                                                      { portKey: "inB", anchorPath: "b", portKind: 2 }], "VoltageTransformer")
        r = Logic.setPortKind(rows, defs, t, "three-phase", Logic.emptySelectiveCollision(), ["a", "b"], "a", 2)
        verify(!r.ok)
        r = Logic.setPortKind(rows, defs, t, "three-phase", Logic.emptySelectiveCollision(), ["a", "b"], "a", 4)
        compare(r.feedback, "此设备的当前接线角色不支持 N 中性线。")
    }

    function test_inferPortLayout() {
        const t = template({ defaultPortLayout: "single", authoringPortLayouts: [
            { id: "single", portKeys: ["in", "out"] }, { id: "three-phase", portKeys: ["inA", "inB", "inC"] }] })
        compare(Logic.inferPortLayout(t, []), "single")
        compare(Logic.inferPortLayout(t, [{ portKey: "inB" }]), "three-phase")
        compare(Logic.inferPortLayout(t, [{ portKey: "lineOther" }]), "")
        compare(Logic.inferPortLayout(template({}), [{ portKey: "in" }]), "")
    }

    function test_arresterLineSlotOffersOnlyGenericBeforeVersionThree() {
        const t = template({ deviceKind: "Arrester", ports: [{ portKey: "line", required: true, portKindOptions: [0, 1, 2, 3] }] })
        compare(Logic.buildPortRows(t, "", [], "Arrester")[0].portKindOptions, "[0]")
        compare(Logic.buildPortRows(t, "", [{ portKey: "line", anchorPath: "a", portKind: 2 }], "Arrester")[0].portKindOptions,
                "[0,1,2,3]")
    }

    // --- Scene node overrides

    function test_nearlyEqualAndQuaternions() {
        verify(Logic.nearlyEqual(1000, 1000.005))
        verify(!Logic.nearlyEqual(0.1, 0.10002))
        verify(Logic.quaternionEquivalent([0, 0, 0, 1], [0, 0, 0, -1]))
        verify(!Logic.quaternionEquivalent([0, 0, 0, 1], [0, 1, 0, 0]))
    }

    function test_upsertOverride_dropsNoOpsAndKeepsOrder() {
        const defs = [{ anchorPath: "a", sourceName: "A", translation: [1, 2, 3], rotation: [0, 0, 0, 1], scale: [1, 1, 1] },
                      { anchorPath: "b", sourceName: "B" }]
        const nodes = ["a", "b"]
        let list = Logic.upsertSceneNodeOverride([], nodes, defs, "a", "A", [1, 2, 3], [0, 0, 0, -1], [1, 1, 1])
        compare(list.length, 0)
        list = Logic.upsertSceneNodeOverride(list, nodes, defs, "a", " 套管 ", [1, 2, 3], [0, 0, 0, 1], [1, 1, 1])
        compare(list[0].displayName, "套管")
        list = Logic.upsertSceneNodeOverride(list, nodes, defs, "b", "B", [0, 0, 5], [0, 0, 0, 1], [1, 1, 1])
        compare(list[1].displayName, "")
        list = Logic.upsertSceneNodeOverride(list, nodes, defs, "a", "A", [1, 2, 3], [0, 0, 0, 1], [1, 1, 1])
        compare(list.map(function (o) { return o.anchorPath }).join(), "b")
        compare(Logic.upsertSceneNodeOverride(list, nodes, defs, "zz", "x", [], [], []), null)
    }

    function test_pruneKeepsAtMost256() {
        const nodes = []
        const overrides = []
        for (let i = 0; i < 300; ++i) {
            nodes.push("n" + i)
            overrides.push({ anchorPath: "n" + i, displayName: "x", translation: [0, 0, 0], rotation: [0, 0, 0, 1], scale: [1, 1, 1] })
        }
        const kept = Logic.pruneSceneNodeOverrides(overrides, nodes, [])
        compare(kept.length, 256)
        compare(kept[255].anchorPath, "n255")
    }

    function test_formatEditorNumber_data() {
        return [
            { tag: "keeps 1.5", value: 1.5, expected: "1.5" },
            { tag: "rounds to six decimals", value: 0.1234567, expected: "0.123457" },
            { tag: "whole", value: 90, expected: "90" },
            { tag: "negative zero", value: -0, expected: "0" },
            { tag: "tiny uses exponent", value: 0.0000001, expected: "1e-7" },
            { tag: "not finite", value: NaN, expected: "0" }
        ]
    }

    function test_formatEditorNumber(data) {
        compare(Logic.formatEditorNumber(data.value), data.expected)
    }

    function test_quaternionToEuler_data() {
        const h = Math.SQRT1_2
        return [
            { tag: "identity", q: [0, 0, 0, 1], e: [0, 0, 0] },
            { tag: "pitch 90 about x", q: [h, 0, 0, h], e: [90, 0, 0] },
            { tag: "yaw 90 about y", q: [0, h, 0, h], e: [0, 90, 0] },
            { tag: "roll 90 about z", q: [0, 0, h, h], e: [0, 0, 90] },
            { tag: "negated quaternion", q: [0, -h, 0, -h], e: [0, 90, 0] }
        ]
    }

    function test_quaternionToEuler(data) {
        const e = Logic.quaternionToEuler(data.q)
        for (let i = 0; i < 3; ++i)
            fuzzyCompare(e[i], data.e[i], 0.0001)
    }

    // Angles made with Qt's convention come back as Qt's QQuaternion gives
    // them (values read from QQuaternion::toEulerAngles), also at pitch ±90°
    // where yaw and roll share an axis, and turn back into the same rotation
    // through the editor's conversion.
    function test_quaternionToEulerFollowsQt_data() {
        return [
            { tag: "pitch 90, yaw 30", made: [90, 30, 0], qt: [90, 30, 0] },
            { tag: "pitch -90, yaw 30", made: [-90, 30, 0], qt: [-90, 30, 0] },
            { tag: "pitch 90, yaw -140", made: [90, -140, 0], qt: [90, -140, 0] },
            { tag: "pitch 90, roll folds into yaw", made: [90, 30, 45], qt: [90, -15, 0] },
            { tag: "pitch -90, roll folds into yaw", made: [-90, 10, -60], qt: [-90, -50, 0] },
            { tag: "no shared axis", made: [45, 30, 20], qt: [45, 30, 20] }
        ]
    }

    function test_quaternionToEulerFollowsQt(data) {
        const q = TransformMath.quaternionFromEuler(data.made[0], data.made[1], data.made[2])
        const e = Logic.quaternionToEuler(q)
        for (let i = 0; i < 3; ++i)
            fuzzyCompare(e[i], data.qt[i], 0.0001)
        verify(Logic.quaternionEquivalent(TransformMath.quaternionFromEuler(e[0], e[1], e[2]), q), JSON.stringify(e))
    }

    function test_nodeDisplayName_data() {
        const defs = [{ anchorPath: "root", sourceName: "Root", hasMesh: false },
                      { anchorPath: "root/body", sourceName: "Body", hasMesh: true },
                      { anchorPath: "pair", sourceName: "Pair", hasMesh: false },
                      { anchorPath: "pair/x", sourceName: "X", hasMesh: true },
                      { anchorPath: "pair/y", sourceName: "Y", hasMesh: true }]
        return [
            { tag: "single mesh child", defs: defs, overrides: [], path: "root", expected: "Body（变换节点）" },
            { tag: "two mesh children", defs: defs, overrides: [], path: "pair", expected: "Pair" },
            { tag: "override name", defs: defs, overrides: [{ anchorPath: "root", displayName: "塔身" }], path: "root",
              expected: "塔身" },
            { tag: "no definition", defs: [], overrides: [], path: "a/b/leaf", expected: "leaf" }
        ]
    }

    function test_nodeDisplayName(data) {
        compare(Logic.nodeDisplayNameForPath(data.overrides, data.defs, data.path), data.expected)
    }

    function test_viewportMarkers_selectedAndBoundOnly() {
        const markers = [{ path: "a", x: 1, y: 2, z: 3 }, { path: "b", x: 0, y: 0, z: 0 }, { path: "c", x: 0, y: 0, z: 0 }]
        const out = Logic.viewportNodeMarkers(markers, [{ anchorPath: "c" }, { anchorPath: "" }], "a")
        compare(out.map(function (m) { return m.path + ":" + m.selected }).join(), "a:true,c:false")
    }
}
