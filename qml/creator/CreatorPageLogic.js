.pragma library

// The creator page's rules that need no drawing: text and number forms,
// import feedback, device parameters, collision, electrical ports and scene
// node overrides. Every function takes what it reads as arguments and
// returns new values, so the page stays the only owner of its state and the
// rules can be tested on plain data.

// --- Texts and numbers ------------------------------------------------------

function text(value) {
    return value === undefined || value === null ? "" : String(value)
}

function list(value) {
    return Array.isArray(value) ? value : (value && typeof value === "object" && typeof value.length === "number"
                                           ? Array.prototype.slice.call(value) : [])
}

function map(value) {
    return value && typeof value === "object" && !Array.isArray(value) ? value : ({})
}

// Blank gives 0; anything that is not a complete number gives NaN.
function textNumber(value) {
    const s = text(value).trim()
    if (s.length === 0)
        return 0
    if (!/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(s))
        return NaN
    return Number(s)
}

function shortNumber(value) {
    const n = Number(value)
    return isFinite(n) ? String(n) : text(value)
}

// JSON with sorted keys, so equal data always gives equal text.
function stableJson(value) {
    if (Array.isArray(value))
        return "[" + value.map(stableJson).join(",") + "]"
    if (value && typeof value === "object") {
        const keys = Object.keys(value).sort()
        return "{" + keys.map(function (k) { return JSON.stringify(k) + ":" + stableJson(value[k]) }).join(",") + "}"
    }
    const json = JSON.stringify(value === undefined ? null : value)
    return json === undefined ? "null" : json
}

function templateArray(value) {
    if (typeof value === "string") {
        try {
            const parsed = JSON.parse(value)
            return parsed === null || parsed === undefined ? [] : parsed
        } catch (e) {
            return []
        }
    }
    if (value === undefined || value === null)
        return []
    return value
}

// Fills "%1", "%2" … of a template in one pass. The page shows the result
// through the translation lookup, which finds the template again, so every
// sentence built here is one template with its values filled in.
function filled(template) {
    const values = Array.prototype.slice.call(arguments, 1)
    return text(template).replace(/%([1-9][0-9]*)/g, function(match, number) {
        const index = Number(number) - 1
        return index < values.length ? text(values[index]) : match
    })
}

function paddedNumber(value, digits) {
    let s = text(value)
    while (s.length < digits)
        s = "0" + s
    return s
}

// --- Model import feedback ----------------------------------------------------

function importFileName(fileUrl) {
    const raw = text(fileUrl)
    if (raw.length === 0)
        return "模型文件"
    const slashed = raw.replace(/\\/g, "/")
    const part = slashed.substring(slashed.lastIndexOf("/") + 1)
    try {
        const decoded = decodeURIComponent(part)
        return decoded.length > 0 ? decoded : "模型文件"
    } catch (e) {
        return part.length > 0 ? part : "模型文件"
    }
}

function stageMessage(stage, fileName, status) {
    const name = text(fileName)
    const s = name.length > 0 ? "\u201C" + name + "\u201D" : "模型"
    switch (text(stage)) {
    case "queued": return filled("已选择 %1，等待后台安全处理…", s)
    case "preflight": return filled("正在检查 %1 的文件路径、类型与大小…", s)
    case "converting": return filled("正在安全处理 %1…", s)
    case "canonicalizing": return "正在优化模型材质与场景结构…"
    case "validating": return filled("正在检查 %1 的结构与资源使用情况…", s)
    case "validated": return filled("%1 已通过安全校验，准备写入项目…", s)
    case "copying": return filled("正在把已验证的 %1 复制到 Creator 项目…", s)
    case "configuring": return "正在更新项目配置并执行工作区安全复读…"
    default:
        return text(status).length > 0 ? text(status) : filled("正在处理 %1…", s)
    }
}

function firstText() {
    for (let i = 0; i < arguments.length; ++i) {
        if (text(arguments[i]).length > 0)
            return text(arguments[i])
    }
    return ""
}

// One evaluation of the import feedback. s holds: hasWorkspace, baseline,
// phase, feedback, revision, stage, busy, modelReady, editorLoaded,
// editorFailed, editorError, status, summary, importError. Returns the new
// baseline, phase and feedback.
function importFeedback(s) {
    const out = { baseline: s.baseline, phase: s.phase, feedback: s.feedback }
    function set(phase, feedback) { out.phase = phase; out.feedback = feedback }
    if (!s.hasWorkspace) {
        out.baseline = -1
        set("idle", "")
        return out
    }
    const r = Number(s.revision) || 0
    const t = text(s.stage)
    const previewFailed = filled("模型已通过检查，但 3D 预览加载失败：%1", s.editorError)
    if (t.length > 0 && t !== "idle") {
        if (out.baseline < 0)
            out.baseline = t === "succeeded" ? Math.max(0, r - 1) : r
        if (t === "failed")
            set("error", firstText(s.importError, s.status, s.summary) || "模型导入失败，请检查文件并重试。")
        else if (t !== "succeeded")
            set("validating", stageMessage(t, s.fileName, s.status))
        else if (s.editorFailed)
            set("error", previewFailed)
        else if (!s.editorLoaded)
            set("preview", "模型导入完成，正在加载 3D 预览…")
        else
            set("success", firstText(s.summary) || "模型导入完成，3D 预览已就绪。")
        return out
    }
    if (s.busy) {
        if (out.baseline < 0)
            out.baseline = r
        set("validating", firstText(s.status) || "正在后台执行模型转换、安全校验并复制到项目…")
        return out
    }
    if (out.baseline >= 0) {
        if (r <= out.baseline) {
            if (out.phase === "queued" || out.phase === "validating")
                set("error", firstText(s.status, s.summary) || "模型导入失败，请检查文件并重试。")
        } else if (s.editorFailed) {
            set("error", previewFailed)
        } else if (!s.editorLoaded) {
            set("preview", "安全预检已通过，正在加载真实材质与网格预览…")
        } else {
            set("success", firstText(s.summary) || "模型导入完成，3D 预览已就绪。")
        }
        return out
    }
    if (s.modelReady) {
        if (s.editorFailed)
            set("error", filled("3D 预览加载失败：%1", s.editorError))
        else if (s.editorLoaded)
            set("success", firstText(s.summary) || "模型已通过检查并完成 3D 加载。")
        else
            set("preview", "已通过安全预检，正在加载真实材质与网格预览…")
        return out
    }
    set("idle", "尚未导入模型，请选择受支持的 3D 模型文件。")
    return out
}

function importInProgress(stage, phase, editorLoaded, editorFailed) {
    const t = text(stage)
    if (t.length > 0 && t !== "idle") {
        if (t === "failed")
            return false
        if (t === "succeeded")
            return !editorLoaded && !editorFailed
        return true
    }
    return phase === "queued" || phase === "validating" || phase === "preview"
}

function clampedProgress(value) {
    if (value === undefined)
        return -1
    const n = Number(value)
    if (value === null || !isFinite(n))
        return -1
    return Math.max(0, Math.min(100, n))
}

// --- Device parameters --------------------------------------------------------

function parameterRows(template, configuration) {
    const saved = ({})
    const simulation = list(map(configuration).simulation)
    for (let i = 0; i < simulation.length; ++i) {
        const entry = map(simulation[i])
        saved[text(entry.key)] = entry
    }
    const rows = []
    const definitions = list(map(template).parameters)
    for (let i = 0; i < definitions.length; ++i) {
        const d = map(definitions[i])
        const key = text(d.key)
        const has = Object.prototype.hasOwnProperty.call(saved, key)
        rows.push({
            parameterKey: key,
            parameterLabel: text(d.label).length > 0 ? text(d.label) : key,
            parameterDescription: text(d.description),
            parameterType: text(d.type),
            parameterControl: text(d.control),
            parameterValue: has ? text(saved[key].value) : text(d["default"]),
            parameterUnit: text(d.unit),
            parameterRequired: d.required === true,
            parameterMinimum: d.min === undefined || d.min === null ? 0 : Number(d.min),
            parameterMaximum: d.max === undefined || d.max === null ? 0 : Number(d.max),
            parameterOptions: JSON.stringify(d.options === undefined || d.options === null ? [] : d.options)
        })
    }
    return rows
}

function parameterValue(rows, key) {
    for (let i = 0; i < rows.length; ++i) {
        if (text(rows[i].parameterKey) === text(key))
            return text(rows[i].parameterValue)
    }
    return ""
}

function parameterAllowed(template, key) {
    const t = map(template)
    const rules = list(t.rules)
    const category = text(map(t.category).categoryId)
    for (let i = 0; i < rules.length; ++i) {
        const rule = map(rules[i])
        if (text(rule.type) === "categoryAllowsTrue" && text(rule.key) === text(key))
            return list(rule.categoryIds).map(text).indexOf(category) >= 0
    }
    return true
}

function parameterIsDerived(template, key) {
    const rules = list(map(template).rules)
    for (let i = 0; i < rules.length; ++i) {
        const rule = map(rules[i])
        if (text(rule.type) === "ifEquals" && text(rule.thenKey) === text(key))
            return true
    }
    return false
}

// The rows after the author picked a value for changedKey.
function applyParameterRules(template, rows, changedKey) {
    const next = rows.map(function (r) { return Object.assign({}, r) })
    const rules = list(map(template).rules)
    for (let i = 0; i < rules.length; ++i) {
        const rule = map(rules[i])
        if (text(rule.type) !== "ifEquals" || text(rule.key) !== text(changedKey))
            continue
        const holds = parameterValue(next, rule.key) === text(rule.value)
        const value = holds ? text(rule.thenValue) : text(rule.elseValue)
        for (let j = 0; j < next.length; ++j) {
            if (text(next[j].parameterKey) === text(rule.thenKey)) {
                next[j].parameterValue = value
                break
            }
        }
    }
    return next
}

function parametersValid(template, rows) {
    for (let i = 0; i < rows.length; ++i) {
        const r = rows[i]
        const value = text(r.parameterValue)
        if (r.parameterRequired && value.length === 0)
            return false
        if (r.parameterControl === "number") {
            const n = textNumber(value)
            if (!isFinite(n) || n < Number(r.parameterMinimum) || n > Number(r.parameterMaximum))
                return false
            if (r.parameterType === "int" && (!/^-?(0|[1-9]\d*)$/.test(value) || Math.floor(n) !== n))
                return false
        } else if (r.parameterControl === "select") {
            const options = list(templateArray(r.parameterOptions))
            if (!options.some(function (o) { return text(map(o).value) === value }))
                return false
        } else if (r.parameterType === "bool" && value !== "true" && value !== "false") {
            return false
        }
        if (!parameterAllowed(template, r.parameterKey) && value === "true")
            return false
    }
    return true
}

function simulationPayload(rows) {
    return rows.map(function (r) {
        return { key: text(r.parameterKey), value: text(r.parameterValue), type: text(r.parameterType) }
    })
}

// --- Collision ----------------------------------------------------------------

const MAX_MESH_NODES = 64
const MAX_PRIMITIVES = 128
const MAX_TRIANGLES = 100000
const MAX_PORT_BOXES = 16
const FLOAT_MAX = 3.4028234663852886e38

function emptySelectiveCollision() {
    return { shape: "selective", version: 1, meshNodes: [], portBoxes: [] }
}

function selectiveCollision(meshNodes, portBoxes) {
    return { shape: "selective", version: 1, meshNodes: meshNodes.slice(), portBoxes: portBoxes.slice() }
}

function copyBox(box) {
    const b = map(box)
    return { portId: text(b.portId), center: list(b.center).slice(), size: list(b.size).slice() }
}

function legacyColliderEntries(config) {
    const c = map(config)
    if (c.shape === "box")
        return [{ anchorPath: "", center: list(c.center), size: list(c.size) }]
    if (c.shape === "compound")
        return list(c.boxes)
    return []
}

function meshNodes(config) {
    return list(map(config).meshNodes).map(text)
}

function portBoxes(config) {
    return list(map(config).portBoxes)
}

function meshColliderEnabled(config, path) {
    return map(config).shape === "selective" && meshNodes(config).indexOf(text(path)) >= 0
}

function definitionForPath(definitions, path) {
    for (let i = 0; i < definitions.length; ++i) {
        if (text(map(definitions[i]).anchorPath) === text(path))
            return definitions[i]
    }
    return null
}

function nodeHasOwnGeometry(definitions, path) {
    const d = definitionForPath(definitions, path)
    return d !== null && d.hasMesh === true
}

function meshCollisionBudget(definitions, paths) {
    let primitives = 0
    let triangles = 0
    for (let i = 0; i < paths.length; ++i) {
        const d = definitionForPath(definitions, paths[i])
        if (d === null)
            continue
        primitives += Math.max(0, Number(d.collisionPrimitiveCount) || 0)
        triangles += Math.max(0, Number(d.collisionTriangleCount) || 0)
    }
    return { nodes: paths.length, primitives: primitives, triangles: triangles }
}

function meshCollisionBudgetText(definitions, config) {
    const b = meshCollisionBudget(definitions, meshNodes(config))
    return filled("网格碰撞预算：%1/64 个物体 · %2/128 个网格 · %3/100000 个三角形。", b.nodes, b.primitives,
                  b.triangles)
}

function overBudget(budget) {
    return budget.primitives > MAX_PRIMITIVES || budget.triangles > MAX_TRIANGLES
}

// Result: { ok, config (when ok), feedback (text to show, or null to keep) }.
function setNodeMeshCollider(config, nodePaths, definitions, path, enabled) {
    const p = text(path)
    const legacy = legacyColliderEntries(config).length > 0
    if (enabled && (nodePaths.indexOf(p) < 0 || !nodeHasOwnGeometry(definitions, p) || legacy)) {
        return { ok: false, feedback: legacy ? "请先在设备参数页明确移除旧版碰撞盒，再启用物体网格碰撞。"
                                             : "请选择自身带有网格的物体；仅包含子物体的分组不能代替子物体配置。" }
    }
    const current = meshNodes(config)
    const next = current.filter(function (n) { return n !== p })
    if (enabled) {
        if (next.length >= MAX_MESH_NODES)
            return { ok: false, feedback: "每台设备最多可为 64 个物体生成网格碰撞。" }
        next.push(p)
        if (overBudget(meshCollisionBudget(definitions, next)))
            return { ok: false, feedback: "添加后超出碰撞性能预算（最多 128 个网格、100000 个三角形），请减少勾选或简化物体网格。" }
    } else if (next.length === current.length) {
        return { ok: false, feedback: null }
    }
    return { ok: true, config: selectiveCollision(next, portBoxes(config).map(copyBox)), feedback: "" }
}

function removeLegacyCollider(config, index) {
    const entries = legacyColliderEntries(config)
    if (!(index >= 0 && index < entries.length && Math.floor(index) === index))
        return null
    const remaining = entries.filter(function (e, i) { return i !== index })
    if (remaining.length > 0)
        return { shape: "compound", version: 1, boxes: remaining }
    return emptySelectiveCollision()
}

function portColliderForId(config, portId) {
    const boxes = portBoxes(config)
    for (let i = 0; i < boxes.length; ++i) {
        if (text(map(boxes[i]).portId) === text(portId))
            return boxes[i]
    }
    return null
}

function portRowForKey(rows, key) {
    for (let i = 0; i < rows.length; ++i) {
        if (text(rows[i].portKey) === text(key))
            return rows[i]
    }
    return null
}

function stalePortColliderIds(config, rows, nodePaths) {
    return portBoxes(config).map(function (b) { return text(map(b).portId) }).filter(function (id) {
        const row = portRowForKey(rows, id)
        return row === null || row.portEnabled === false || nodePaths.indexOf(text(row.anchorPath)) < 0
    })
}

function invalidMeshColliderPaths(config, nodePaths, definitions) {
    return meshNodes(config).filter(function (p) {
        return nodePaths.indexOf(p) < 0 || !nodeHasOwnGeometry(definitions, p)
    })
}

function invalidPortBindings(rows, nodePaths) {
    const out = []
    for (let i = 0; i < rows.length; ++i) {
        const r = rows[i]
        const path = text(r.anchorPath)
        if (r.portEnabled !== false && path.length > 0 && nodePaths.indexOf(path) < 0)
            out.push({ portKey: text(r.portKey), label: text(r.portLabel), anchorPath: path })
    }
    return out
}

// Result: { ok, config, invalidFields, feedback (null keeps it) }.
function setPortColliderEnabled(config, rows, nodePaths, invalidFields, portId, enabled) {
    const id = text(portId)
    const legacy = legacyColliderEntries(config).length > 0
    const row = portRowForKey(rows, id)
    if (enabled && (legacy || row === null || row.portEnabled === false || nodePaths.indexOf(text(row.anchorPath)) < 0))
        return { ok: false, feedback: legacy ? "请先移除旧版碰撞盒。" : "请先为此挂线点绑定有效部件。" }
    const existing = portColliderForId(config, id)
    const next = portBoxes(config).filter(function (b) { return text(map(b).portId) !== id }).map(copyBox)
    if (enabled) {
        if (next.length >= MAX_PORT_BOXES)
            return { ok: false, feedback: null }
        next.push(existing ? copyBox(existing) : { portId: id, center: [0, 0, 0], size: [0.15, 0.15, 0.15] })
    } else if (existing === null) {
        return { ok: false, feedback: null }
    }
    const fields = ({})
    for (const key in invalidFields) {
        if (key.indexOf(id + ".") !== 0)
            fields[key] = invalidFields[key]
    }
    return { ok: true, config: selectiveCollision(meshNodes(config), next), invalidFields: fields, feedback: "" }
}

// Result: { ok, config (when ok), invalidFields } or null when nothing applies.
function editPortColliderField(config, invalidFields, portId, group, axis, value) {
    const id = text(portId)
    const box = portColliderForId(config, id)
    if (box === null || (group !== "center" && group !== "size") || !(axis >= 0 && axis <= 2))
        return null
    const key = id + "." + group + "." + axis
    const n = textNumber(value)
    const valid = text(value).trim().length > 0 && isFinite(n)
            && (group === "center" ? n >= -256 && n <= 256 : n >= 0.001 && n <= 256)
    const fields = Object.assign({}, invalidFields)
    if (valid)
        delete fields[key]
    else
        fields[key] = true
    if (!valid)
        return { ok: false, invalidFields: fields }
    const edited = copyBox(box)
    edited[group][axis] = n
    const boxes = portBoxes(config).map(function (b) {
        return text(map(b).portId) === id && b === box ? edited : copyBox(b)
    })
    return { ok: true, config: selectiveCollision(meshNodes(config), boxes), invalidFields: fields }
}

function validLegacyBox(box, maximumCenter) {
    const b = map(box)
    const center = list(b.center)
    const size = list(b.size)
    if (center.length !== 3 || size.length !== 3)
        return false
    for (let i = 0; i < 3; ++i) {
        const c = Number(center[i])
        const s = Number(size[i])
        if (typeof center[i] !== "number" || typeof size[i] !== "number")
            return false
        if (!isFinite(c) || Math.abs(c) > maximumCenter || !isFinite(s) || s <= 0 || s > 256)
            return false
    }
    return true
}

function allCollidersValid(config, rows, nodePaths, definitions, invalidFields) {
    const c = map(config)
    if (c.shape === "box")
        return validLegacyBox(c, FLOAT_MAX)
    if (c.shape === "compound") {
        const boxes = list(c.boxes)
        if (boxes.length > 64)
            return false
        const seen = ({})
        for (let i = 0; i < boxes.length; ++i) {
            const path = text(map(boxes[i]).anchorPath)
            if (!validLegacyBox(boxes[i], 256) || (path.length > 0 && nodePaths.indexOf(path) < 0) || seen["#" + path])
                return false
            seen["#" + path] = true
        }
        return true
    }
    if (c.shape !== "selective" || Number(c.version) !== 1)
        return false
    const nodes = meshNodes(c)
    const boxes = portBoxes(c)
    if (nodes.length > MAX_MESH_NODES || overBudget(meshCollisionBudget(definitions, nodes))
            || boxes.length > MAX_PORT_BOXES || Object.keys(map(invalidFields)).length > 0)
        return false
    for (let i = 0; i < nodes.length; ++i) {
        if (nodePaths.indexOf(nodes[i]) < 0 || !nodeHasOwnGeometry(definitions, nodes[i]) || nodes.indexOf(nodes[i]) !== i)
            return false
    }
    const ids = ({})
    for (let i = 0; i < boxes.length; ++i) {
        const box = map(boxes[i])
        const id = text(box.portId)
        const row = portRowForKey(rows, id)
        if (row === null || row.portEnabled === false || nodePaths.indexOf(text(row.anchorPath)) < 0 || ids["#" + id])
            return false
        ids["#" + id] = true
        if (!validLegacyBox(box, 256) || list(box.size).some(function (s) { return Number(s) < 0.001 }))
            return false
    }
    return true
}

// --- Electrical ports ---------------------------------------------------------

const PORT_KIND_LABELS = ["通用（0）", "A 相（1）", "B 相（2）", "C 相（3）", "中性点 N（4）", "架空地线"]

function independentPortPhases(template) {
    const t = map(template)
    return Math.max(Number(t.templateVersion) || 0, Number(t.authoringTemplateVersion) || 0) >= 3
}

function portLayoutPhaseConstraint(template, portKey, layoutKeys) {
    const keysInLayout = list(layoutKeys).map(text)
    const sets = list(map(template).portSets)
    let result = null
    for (let i = 0; i < sets.length; ++i) {
        const set = map(sets[i])
        const keys = list(set.keys).map(text)
        const kinds = list(set.portKinds)
        if (keys.length !== keysInLayout.length || kinds.length !== keys.length)
            continue
        if (!keys.every(function (k) { return keysInLayout.indexOf(k) >= 0 }))
            continue
        const at = keys.indexOf(text(portKey))
        if (at < 0)
            continue
        const candidate = Number(kinds[at])
        if (result !== null && result !== candidate)
            return null
        result = candidate
    }
    return result
}

function templatePortDefinitions(template, layoutId) {
    const t = map(template)
    const layouts = list(t.authoringPortLayouts)
    const candidates = list(t.availableAuthoringPorts !== undefined && t.availableAuthoringPorts !== null
                            ? t.availableAuthoringPorts : t.ports)
    const independent = independentPortPhases(t)
    for (let i = 0; i < layouts.length; ++i) {
        const layout = map(layouts[i])
        if (text(layout.id) !== text(layoutId))
            continue
        const keys = list(layout.portKeys).map(text)
        return candidates.filter(function (d) { return keys.indexOf(text(map(d).portKey)) >= 0 }).map(function (d) {
            if (independent)
                return d
            const phase = portLayoutPhaseConstraint(t, map(d).portKey, keys)
            if (phase === null)
                return d
            const copy = Object.assign({}, d)
            copy.defaultPortKind = phase
            copy.portKindOptions = [phase]
            return copy
        })
    }
    return list(t.ports).map(function (d) {
        if (!independent)
            return d
        for (let i = 0; i < candidates.length; ++i) {
            if (text(map(candidates[i]).portKey) === text(map(d).portKey))
                return candidates[i]
        }
        return d
    })
}

function portLayoutChoices(template) {
    return list(map(template).authoringPortLayouts).map(function (l) {
        const layout = map(l)
        return { text: text(layout.label).length > 0 ? text(layout.label) : text(layout.id), value: text(layout.id) }
    })
}

function inferPortLayout(template, configuredPorts) {
    const t = map(template)
    const layouts = list(t.authoringPortLayouts)
    if (layouts.length === 0)
        return ""
    const ports = list(configuredPorts)
    if (ports.length === 0)
        return text(t.defaultPortLayout)
    for (let i = 0; i < layouts.length; ++i) {
        const keys = list(map(layouts[i]).portKeys).map(text)
        if (ports.every(function (p) { return keys.indexOf(text(map(p).portKey)) >= 0 }))
            return text(map(layouts[i]).id)
    }
    return ""
}

function repeatablePrefix(definition) {
    const d = map(definition)
    const prefix = text(map(d.repeatable).prefix)
    return prefix.length > 0 ? prefix : text(d.portKey)
}

function definitionForKey(definitions, portKey) {
    const key = text(portKey)
    for (let i = 0; i < definitions.length; ++i) {
        const d = map(definitions[i])
        if (text(d.portKey) === key)
            return definitions[i]
        if (d.repeatable && text(d.repeatable.prefix).length > 0 && key.indexOf(text(d.repeatable.prefix)) === 0)
            return definitions[i]
    }
    return null
}

function currentPortRole(definitions, portKey) {
    const d = definitionForKey(definitions, portKey)
    if (d === null)
        return text(portKey)
    return text(d.connectionRole).length > 0 ? text(d.connectionRole) : text(d.portKey)
}

// One port row; ctx holds layoutId, independent and deviceKind.
function portRow(definition, key, configured, enabled, ctx) {
    const d = map(definition)
    const voltage = map(d.voltage)
    const saved = configured ? map(configured) : null
    const kind = saved && saved.portKind !== undefined && saved.portKind !== null ? Number(saved.portKind)
               : (d.defaultPortKind !== undefined && d.defaultPortKind !== null ? Number(d.defaultPortKind) : 0)
    let options = d.portKindOptions !== undefined && d.portKindOptions !== null ? d.portKindOptions : [0]
    if (!ctx.independent && ctx.deviceKind === "Arrester" && text(ctx.layoutId).length === 0 && key === "line"
            && (!saved || Number(saved.portKind) === 0))
        options = [0]
    return {
        portKey: key,
        templatePortKey: text(d.portKey),
        portLabel: text(d.label).length > 0 ? text(d.label) : key,
        portDescription: text(d.description),
        portRequired: text(ctx.layoutId).length > 0 || d.required === true,
        portRepeatable: !!d.repeatable,
        anchorPath: saved ? text(saved.anchorPath) : "",
        portKind: kind,
        portKindOptions: JSON.stringify(options),
        voltageMode: text(voltage.mode).length > 0 ? text(voltage.mode) : "fixed",
        voltageParameterKey: text(voltage.parameterKey),
        fixedVoltage: Number(voltage.value) || 0,
        zeroPortKinds: JSON.stringify(voltage.zeroPortKinds !== undefined && voltage.zeroPortKinds !== null
                                      ? voltage.zeroPortKinds : []),
        portEnabled: enabled === true
    }
}

function buildPortRows(template, layoutId, configuredPorts, deviceKind) {
    const t = map(template)
    const ctx = { layoutId: text(layoutId), independent: independentPortPhases(t), deviceKind: text(deviceKind) }
    const saved = list(configuredPorts)
    const rows = []
    const definitions = templatePortDefinitions(t, layoutId)
    const templateKind = text(t.deviceKind)
    for (let i = 0; i < definitions.length; ++i) {
        const d = map(definitions[i])
        if (d.repeatable) {
            const prefix = repeatablePrefix(d)
            const digits = d.repeatable.digits !== undefined ? Number(d.repeatable.digits) : 2
            const collected = saved.filter(function (p) { return text(map(p).portKey).indexOf(prefix) === 0 })
            collected.sort(function (a, b) { return text(map(a).portKey).localeCompare(text(map(b).portKey)) })
            const count = Math.max(Number(d.repeatable.minimum) || 0, collected.length)
            for (let n = 0; n < count; ++n)
                rows.push(portRow(d, prefix + paddedNumber(n + 1, digits), n < collected.length ? collected[n] : null, true, ctx))
            continue
        }
        let configured = null
        for (let j = 0; j < saved.length; ++j) {
            if (text(map(saved[j]).portKey) === text(d.portKey)) {
                configured = saved[j]
                break
            }
        }
        if ((templateKind === "VoltageTransformer" || templateKind === "Arrester") && ctx.layoutId.length === 0
                && d.required !== true && configured === null)
            continue
        rows.push(portRow(d, text(d.portKey), configured, configured !== null || ctx.layoutId.length > 0 || d.required === true, ctx))
    }
    return rows
}

function portIndexForNode(rows, path) {
    const p = text(path)
    if (p.length === 0)
        return -1
    for (let i = 0; i < rows.length; ++i) {
        if (rows[i].portEnabled !== false && text(rows[i].anchorPath) === p)
            return i
    }
    return -1
}

function portIndexForKey(rows, key) {
    for (let i = 0; i < rows.length; ++i) {
        if (text(rows[i].portKey) === text(key))
            return i
    }
    return -1
}

function anchorPathUsedTwice(rows, anchorPath) {
    let count = 0
    for (let i = 0; i < rows.length; ++i) {
        if (rows[i].portEnabled !== false && text(rows[i].anchorPath) === text(anchorPath))
            ++count
    }
    return count > 1
}

function portKindChoices(values) {
    return list(templateArray(values)).map(function (v) {
        const n = Number(v)
        return { text: n >= 0 && n < PORT_KIND_LABELS.length && Math.floor(n) === n ? PORT_KIND_LABELS[n] : filled("类型 %1", n), value: n }
    })
}

function availableNodePortRoles(rows, path) {
    const out = [{ text: "本体（未配置电气挂点）", value: "" }]
    for (let i = 0; i < rows.length; ++i) {
        const r = rows[i]
        if (r.portEnabled !== false && text(r.anchorPath).length > 0 && text(r.anchorPath) !== text(path))
            continue
        out.push({ text: text(r.portLabel).length > 0 ? text(r.portLabel) : text(r.portKey), value: text(r.portKey) })
    }
    return out
}

function copyRows(rows) {
    return rows.map(function (r) { return Object.assign({}, r) })
}

// Port edits return { ok, rows (when changed), feedback (null keeps it) }.
function clearNodePort(rows, config, path) {
    const index = portIndexForNode(rows, path)
    if (index < 0)
        return { ok: true, feedback: null }
    if (portColliderForId(config, rows[index].portKey) !== null)
        return { ok: false, feedback: "请先取消这个部件的挂线点 Box，再改为本体或其它端口角色。" }
    const next = copyRows(rows)
    next[index].anchorPath = ""
    if (!next[index].portRequired)
        next[index].portEnabled = false
    return { ok: true, rows: next, feedback: "" }
}

function assignNodePort(rows, definitions, config, nodePaths, path, portKey) {
    const p = text(path)
    const key = text(portKey)
    if (nodePaths.indexOf(p) < 0)
        return { ok: false, feedback: "请先在场景或节点列表选中一个真实部件。" }
    if (key.length === 0)
        return clearNodePort(rows, config, p)
    const target = portIndexForKey(rows, key)
    if (target < 0 || definitionForKey(definitions, key) === null)
        return { ok: false, feedback: "此设备模板不支持该端口角色。" }
    const row = rows[target]
    if (row.portEnabled !== false && text(row.anchorPath).length > 0 && text(row.anchorPath) !== p)
        return { ok: false, feedback: "该端口已由另一个部件使用；请先选中原部件并解除绑定。" }
    if (portIndexForNode(rows, p) === target)
        return { ok: true, feedback: "" }
    const cleared = clearNodePort(rows, config, p)
    if (!cleared.ok)
        return cleared
    const next = copyRows(cleared.rows || rows)
    next[target].anchorPath = p
    next[target].portEnabled = true
    return { ok: true, rows: next, feedback: "" }
}

function phaseChoicesFor(rows, definitions, template, layoutId, index) {
    if (index < 0)
        return []
    const row = rows[index]
    if (independentPortPhases(template) || text(layoutId) !== "three-phase")
        return portKindChoices(row.portKindOptions)
    const role = currentPortRole(definitions, row.portKey)
    const kinds = []
    for (let i = 0; i < definitions.length; ++i) {
        const d = map(definitions[i])
        if ((text(d.connectionRole).length > 0 ? text(d.connectionRole) : text(d.portKey)) !== role)
            continue
        const options = list(d.portKindOptions !== undefined && d.portKindOptions !== null ? d.portKindOptions : [0])
        for (let j = 0; j < options.length; ++j) {
            if (kinds.indexOf(Number(options[j])) < 0)
                kinds.push(Number(options[j]))
        }
    }
    return portKindChoices(kinds)
}

function setPortKind(rows, definitions, template, layoutId, config, nodePaths, path, kind) {
    const index = portIndexForNode(rows, path)
    if (index < 0)
        return { ok: false, feedback: "本体不是电气挂点，请先选择端口角色。" }
    const k = Number(kind)
    const choices = phaseChoicesFor(rows, definitions, template, layoutId, index)
    if (!choices.some(function (c) { return c.value === k }))
        return { ok: false, feedback: k === 4 ? "此设备的当前接线角色不支持 N 中性线。" : "此设备的当前接线角色不支持该相别。" }
    if (Number(rows[index].portKind) === k)
        return { ok: true, feedback: "" }
    if (!independentPortPhases(template) && text(layoutId) === "three-phase") {
        const role = currentPortRole(definitions, rows[index].portKey)
        for (let i = 0; i < definitions.length; ++i) {
            const d = map(definitions[i])
            const dRole = text(d.connectionRole).length > 0 ? text(d.connectionRole) : text(d.portKey)
            if (dRole === role && list(d.portKindOptions).map(Number).indexOf(k) >= 0)
                return assignNodePort(rows, definitions, config, nodePaths, path, d.portKey)
        }
        return { ok: false, feedback: null }
    }
    const next = copyRows(rows)
    next[index].portKind = k
    return { ok: true, rows: next, feedback: "" }
}

// The help is made of sentences that are each a text of their own; tr, when
// given, translates each one (the page passes I18n.t).
function phaseHelp(rows, definitions, template, layoutId, deviceKind, index, tr) {
    const t = typeof tr === "function" ? tr : text
    if (index < 0)
        return t("本体不接电线，也不需要相别。先选择本部件承担的端口角色。")
    if (independentPortPhases(template))
        return t("通用（0）由游戏按连接导线识别相别；A/B/C/N（1/2/3/4）为指定相别。")
                + t("只修改当前挂点，不会更换对象、接线组或其它挂点；N 为中性线，电压显示 0 kV。")
                + t("选择 N 不会自动接地；自由配置不代表电路一定正确，错相接线仍可能触发游戏故障。")
    let help = t(text(layoutId) === "three-phase" ? "A/B/C 对应独立的实体端口；更换相别只选择同侧空闲槽，不会占用另一部件。"
                                                  : "通用 0 由游戏按实际接线处理；具体相别按模板允许范围选择。")
    if (!phaseChoicesFor(rows, definitions, template, layoutId, index).some(function (c) { return c.value === 4 }))
        help += t("当前设备角色不支持 N 中性线。")
    if ((deviceKind === "CurrentTransformer" || deviceKind === "CircuitBreaker") && text(layoutId) === "single")
        help += t("输入和输出须选择相同相别。")
    return help
}

function portVoltage(template, row, parameterRows) {
    const kind = Number(row.portKind)
    if (independentPortPhases(template) && kind >= 4)
        return 0
    if (list(templateArray(row.zeroPortKinds)).map(Number).indexOf(kind) >= 0)
        return 0
    if (text(row.voltageMode) === "fixed")
        return Number(row.fixedVoltage) || 0
    const n = textNumber(parameterValue(parameterRows, row.voltageParameterKey))
    return isFinite(n) ? n : 0
}

function portPayload(template, rows, parameterRows) {
    const out = []
    for (let i = 0; i < rows.length; ++i) {
        const r = rows[i]
        if (r.portEnabled === false)
            continue
        out.push({ portKey: text(r.portKey), anchorPath: text(r.anchorPath),
                   voltageKv: portVoltage(template, r, parameterRows), portKind: Number(r.portKind), enabled: true })
    }
    return out
}

function firstRepeatable(definitions) {
    for (let i = 0; i < definitions.length; ++i) {
        if (map(definitions[i]).repeatable)
            return definitions[i]
    }
    return null
}

function seriesCount(rows, prefix) {
    return rows.filter(function (r) { return text(r.portKey).indexOf(prefix) === 0 }).length
}

function canAppendTemplatePort(rows, definitions) {
    const d = firstRepeatable(definitions)
    if (d === null)
        return false
    const maximum = d.repeatable.maximum !== undefined ? Number(d.repeatable.maximum) : 16
    return seriesCount(rows, repeatablePrefix(d)) < maximum
}

// The rows with the next numbered row of the first series, or null.
function appendRecommendedPort(rows, definitions, ctx) {
    const d = firstRepeatable(definitions)
    if (d === null || !canAppendTemplatePort(rows, definitions))
        return null
    const prefix = repeatablePrefix(d)
    const digits = d.repeatable.digits !== undefined ? Number(d.repeatable.digits) : 2
    const next = copyRows(rows)
    next.push(portRow(d, prefix + paddedNumber(seriesCount(rows, prefix) + 1, digits), null, true, ctx))
    return next
}

function canRemoveTemplatePort(rows, definitions, index) {
    if (!(index >= 0 && index < rows.length))
        return false
    const d = definitionForKey(definitions, rows[index].portKey)
    if (d === null || !d.repeatable)
        return false
    const prefix = repeatablePrefix(d)
    let last = -1
    let count = 0
    for (let i = 0; i < rows.length; ++i) {
        if (text(rows[i].portKey).indexOf(prefix) === 0) {
            last = i
            ++count
        }
    }
    return last === index && count > (Number(d.repeatable.minimum) || 0)
}

function contractUpgradePending(template, rows, parameterRows, savedPorts, layoutId, deviceKind) {
    const t = map(template)
    if ((Number(t.authoringTemplateVersion) || 0) > (Number(t.templateVersion) || 0)) {
        const payload = portPayload(t, rows, parameterRows)
        const saved = list(savedPorts).map(map)
        if (payload.length !== saved.length)
            return true
        return payload.some(function (p) {
            return !saved.some(function (s) {
                return text(s.portKey) === p.portKey && text(s.anchorPath) === p.anchorPath
                        && Number(s.portKind) === p.portKind && Number(s.voltageKv) === p.voltageKv
                        && s.enabled !== false
            })
        })
    }
    if ((deviceKind !== "VoltageTransformer" && deviceKind !== "CurrentTransformer" && deviceKind !== "CircuitBreaker")
            || Number(t.templateVersion) !== 1 || list(t.authoringPortLayouts).length === 0)
        return false
    if (text(layoutId) === "three-phase")
        return true
    return rows.some(function (r) {
        return r.portEnabled !== false && text(r.anchorPath).length > 0 && Number(r.portKind) !== 0
    })
}

function phaseMismatch(template, rows, layoutId, deviceKind) {
    return !independentPortPhases(template) && text(layoutId) === "single" && rows.length === 2
            && (deviceKind === "CurrentTransformer" || deviceKind === "CircuitBreaker")
            && Number(rows[0].portKind) !== Number(rows[1].portKind)
}

// tr as for phaseHelp; the port labels come from the device template and
// are translated with the sentences.
function portBindingProgressText(template, rows, nodePaths, layoutId, deviceKind, tr) {
    const t = typeof tr === "function" ? tr : text
    let bound = 0
    const missing = []
    for (let i = 0; i < rows.length; ++i) {
        const r = rows[i]
        if (r.portEnabled !== false && nodePaths.indexOf(text(r.anchorPath)) >= 0)
            ++bound
        else if (r.portRequired)
            missing.push(t(text(r.portLabel)))
    }
    let out = filled(t("已配置 %1 个部件挂点。"), bound)
    if (missing.length > 0)
        out += filled(t("待配置：%1"), missing.join("、"))
    if (phaseMismatch(template, rows, layoutId, deviceKind))
        out += t("输入、输出相别不一致，请分别选中两个部件改为同相后保存。")
    return out
}

function allAnchorsValid(template, rows, definitions, nodePaths, layoutId, deviceKind, parameterRows) {
    const t = map(template)
    const byBase = ({})
    const byBaseKind = ({})
    const groupDefined = ({})
    const groupActive = ({})
    for (let i = 0; i < definitions.length; ++i) {
        const d = map(definitions[i])
        byBase["#" + text(d.portKey)] = 0
        if (text(d.allOrNoneGroup).length > 0)
            groupDefined["#" + text(d.allOrNoneGroup)] = (groupDefined["#" + text(d.allOrNoneGroup)] || 0) + 1
    }
    for (let i = 0; i < rows.length; ++i) {
        const r = rows[i]
        if (r.portEnabled === false)
            continue
        if (nodePaths.indexOf(text(r.anchorPath)) < 0 || anchorPathUsedTwice(rows, r.anchorPath))
            return false
        const base = "#" + (text(r.templatePortKey).length > 0 ? text(r.templatePortKey) : text(r.portKey))
        byBase[base] = (byBase[base] || 0) + 1
        const kindKey = base + "|" + Number(r.portKind)
        byBaseKind[kindKey] = (byBaseKind[kindKey] || 0) + 1
        const d = definitionForKey(definitions, r.portKey)
        if (d === null || list(templateArray(r.portKindOptions)).map(Number).indexOf(Number(r.portKind)) < 0)
            return false
        if (text(d.allOrNoneGroup).length > 0)
            groupActive["#" + text(d.allOrNoneGroup)] = (groupActive["#" + text(d.allOrNoneGroup)] || 0) + 1
    }
    const layoutActive = text(layoutId).length > 0
    for (let i = 0; i < definitions.length; ++i) {
        const d = map(definitions[i])
        const base = "#" + text(d.portKey)
        let minimum = 0
        let maximum = 1
        if (d.repeatable) {
            minimum = Number(d.repeatable.minimum) || 0
            maximum = d.repeatable.maximum !== undefined ? Number(d.repeatable.maximum) : 16
        } else if (layoutActive || d.required === true) {
            minimum = 1
        }
        const count = byBase[base] || 0
        if (count < minimum || count > maximum)
            return false
        const perKind = list(d.minimumActiveByKind)
        for (let j = 0; j < perKind.length; ++j) {
            const entry = map(perKind[j])
            if ((byBaseKind[base + "|" + Number(entry.portKind)] || 0) < Number(entry.count))
                return false
        }
    }
    for (const group in groupDefined) {
        const active = groupActive[group] || 0
        if (active !== 0 && active !== groupDefined[group])
            return false
    }
    if (phaseMismatch(t, rows, layoutId, deviceKind))
        return false
    const sets = list(t.portSets)
    if (!layoutActive && sets.length > 0) {
        const payload = portPayload(t, rows, parameterRows)
        const independent = independentPortPhases(t)
        const matches = sets.some(function (s) {
            const set = map(s)
            const keys = list(set.keys).map(text)
            const kinds = list(set.portKinds)
            if (payload.length !== keys.length)
                return false
            return keys.every(function (k, at) {
                return payload.some(function (p) {
                    return p.portKey === k && (independent || p.portKind === Number(kinds[at]))
                })
            })
        })
        if (!matches)
            return false
    }
    return true
}

function viewportNodeMarkers(markers, rows, selectedPath) {
    const wanted = ({})
    if (text(selectedPath).length > 0)
        wanted["#" + text(selectedPath)] = true
    for (let i = 0; i < rows.length; ++i) {
        if (text(rows[i].anchorPath).length > 0)
            wanted["#" + text(rows[i].anchorPath)] = true
    }
    const out = []
    const all = list(markers)
    for (let i = 0; i < all.length; ++i) {
        const m = map(all[i])
        if (!wanted["#" + text(m.path)])
            continue
        out.push({ path: text(m.path), x: Number(m.x), y: Number(m.y), z: Number(m.z),
                   selected: text(m.path) === text(selectedPath) })
    }
    return out
}

// --- Scene node overrides -------------------------------------------------------

const MAX_OVERRIDES = 256

function nodeArrayNumber(values, index, fallback) {
    const l = list(values)
    if (index >= l.length)
        return fallback
    const n = Number(l[index])
    return l[index] !== null && isFinite(n) ? n : fallback
}

function nearlyEqual(left, right) {
    const a = Number(left)
    const b = Number(right)
    if (isNaN(a) || isNaN(b))
        return false
    return Math.abs(a - b) <= 0.00001 * Math.max(1, Math.abs(a), Math.abs(b))
}

function quaternionEquivalent(left, right) {
    const l = list(left)
    const r = list(right)
    let same = true
    let negated = true
    for (let i = 0; i < 4; ++i) {
        same = same && nearlyEqual(l[i], r[i])
        negated = negated && nearlyEqual(l[i], -Number(r[i]))
    }
    return same || negated
}

function overrideForPath(overrides, path) {
    for (let i = 0; i < overrides.length; ++i) {
        if (text(map(overrides[i]).anchorPath) === text(path))
            return overrides[i]
    }
    return null
}

function definitionTransform(definition) {
    const d = definition ? map(definition) : ({})
    return {
        translation: [0, 1, 2].map(function (i) { return nodeArrayNumber(d.translation, i, 0) }),
        rotation: [0, 1, 2, 3].map(function (i) { return nodeArrayNumber(d.rotation, i, i === 3 ? 1 : 0) }),
        scale: [0, 1, 2].map(function (i) { return nodeArrayNumber(d.scale, i, 1) })
    }
}

function overrideDiffersFromDefault(definitions, nodeOverride) {
    const o = map(nodeOverride)
    const d = definitionForPath(definitions, o.anchorPath)
    if (d === null)
        return true
    if (text(o.displayName).length > 0 && text(o.displayName) !== text(d.sourceName))
        return true
    const base = definitionTransform(d)
    for (let i = 0; i < 3; ++i) {
        if (!nearlyEqual(list(o.translation)[i], base.translation[i]) || !nearlyEqual(list(o.scale)[i], base.scale[i]))
            return true
    }
    return !quaternionEquivalent(o.rotation, base.rotation)
}

// The new override list after an edit, or null when the path is unknown.
function upsertSceneNodeOverride(overrides, nodePaths, definitions, anchorPath, displayName, translation, rotation, scale) {
    const path = text(anchorPath)
    if (nodePaths.indexOf(path) < 0)
        return null
    let name = text(displayName).trim()
    const d = definitionForPath(definitions, path)
    if (d !== null && name === text(d.sourceName))
        name = ""
    const normalised = {
        anchorPath: path,
        displayName: name,
        translation: [0, 1, 2].map(function (i) { return nodeArrayNumber(translation, i, 0) }),
        rotation: [0, 1, 2, 3].map(function (i) { return nodeArrayNumber(rotation, i, i === 3 ? 1 : 0) }),
        scale: [0, 1, 2].map(function (i) { return nodeArrayNumber(scale, i, 1) })
    }
    const keep = overrideDiffersFromDefault(definitions, normalised)
    const next = []
    let found = false
    for (let i = 0; i < overrides.length; ++i) {
        const entry = map(overrides[i])
        if (text(entry.anchorPath) === path) {
            found = true
            if (keep)
                next.push(normalised)
        } else if (nodePaths.indexOf(text(entry.anchorPath)) >= 0) {
            next.push(entry)
        }
    }
    if (!found && keep)
        next.push(normalised)
    return next
}

function pruneSceneNodeOverrides(overrides, nodePaths, definitions) {
    const kept = []
    for (let i = 0; i < overrides.length && kept.length < MAX_OVERRIDES; ++i) {
        const entry = map(overrides[i])
        if (nodePaths.indexOf(text(entry.anchorPath)) >= 0 && overrideDiffersFromDefault(definitions, entry))
            kept.push(entry)
    }
    return kept
}

function formatEditorNumber(value) {
    const n = Number(value)
    if (value === null || value === undefined || !isFinite(n))
        return "0"
    if (n !== 0 && Math.abs(n) < 0.000001)
        return String(n)
    const rounded = Math.round(n * 1e6) / 1e6
    return rounded === 0 ? "0" : String(Number(rounded.toFixed(6)))
}

// Euler angles in degrees (x pitch, y yaw, z roll; roll, then pitch, then yaw)
// of a quaternion given as x, y, z, w.
function quaternionToEuler(rotation) {
    let x = nodeArrayNumber(rotation, 0, 0)
    let y = nodeArrayNumber(rotation, 1, 0)
    let z = nodeArrayNumber(rotation, 2, 0)
    let w = nodeArrayNumber(rotation, 3, 1)
    const length = Math.sqrt(x * x + y * y + z * z + w * w)
    if (length > 0) {
        x /= length; y /= length; z /= length; w /= length
    }
    const toDegrees = 180 / Math.PI
    const sinPitch = Math.max(-1, Math.min(1, -2 * (y * z - w * x)))
    const pitch = Math.asin(sinPitch)
    let yaw
    let roll
    if (Math.abs(sinPitch) < 0.9999999) {
        yaw = Math.atan2(2 * (x * z + w * y), 1 - 2 * (x * x + y * y))
        roll = Math.atan2(2 * (x * y + w * z), 1 - 2 * (x * x + z * z))
    } else {
        // Pitch at ±90°: yaw and roll turn about the same axis, so the whole
        // turn goes to yaw, read off the rotated X axis as Qt does.
        roll = 0
        yaw = Math.atan2(-2 * (x * z - w * y), 1 - 2 * (y * y + z * z))
    }
    return [pitch * toDegrees, yaw * toDegrees, roll * toDegrees]
}

// The name a creator gave, else the model's own; tr, when given, translates
// the launcher's own suffix, never the name.
function nodeDisplayNameForPath(overrides, definitions, path, tr) {
    const t = typeof tr === "function" ? tr : text
    const p = text(path)
    const o = overrideForPath(overrides, p)
    if (o !== null && text(o.displayName).length > 0)
        return text(o.displayName)
    const d = definitionForPath(definitions, p)
    if (d !== null && text(d.sourceName).length > 0) {
        if (d.hasMesh !== true) {
            let label = null
            for (let i = 0; i < definitions.length; ++i) {
                const c = map(definitions[i])
                if (c.hasMesh !== true || text(c.anchorPath).indexOf(p + "/") !== 0)
                    continue
                if (label !== null) {
                    label = null
                    break
                }
                if (text(c.sourceName).length > 0)
                    label = text(c.sourceName)
            }
            if (label !== null)
                return filled(t("%1（变换节点）"), label)
        }
        return text(d.sourceName)
    }
    return p.substring(p.lastIndexOf("/") + 1)
}
