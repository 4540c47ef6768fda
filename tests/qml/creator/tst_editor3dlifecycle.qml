import QtQuick
import QtTest
import KestrafenLauncher
import KestrafenLauncher.Editor3D

// The editor's load handshake and quality rules, without a model on disk:
// every refusal happens before the loader is given a file.
Item {
    id: host
    width: 900
    height: 600

    property var authorizeCalls: []

    Component {
        id: editorComponent
        Creator3dEditor {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "Editor3dLifecycle"
        when: windowShown

        function createEditor(properties) {
            const editor = createTemporaryObject(editorComponent, host, properties)
            verify(editor !== null)
            return editor
        }

        function test_refusedAuthorizationFails_data() {
            return [
                { tag: "no callback", callback: null,
                  error: "启动器拒绝加载当前模型预览；请重新导入并通过检查。" },
                { tag: "not a function", callback: "yes",
                  error: "启动器拒绝加载当前模型预览；请重新导入并通过检查。" },
                { tag: "false", callback: function() { return false },
                  error: "启动器拒绝加载当前模型预览；请重新导入并通过检查。" },
                { tag: "throws", callback: function() { throw new Error("boom") },
                  error: "启动器校验 3D 预览请求时发生错误：Error: boom" }
            ]
        }
        function test_refusedAuthorizationFails(data) {
            const editor = createEditor({ authorizeRuntimeLoad: data.callback })
            editor.modelSource = "file:///nowhere/model.glb"
            editor.modelReady = true
            verify(editor.modelLoading)
            tryVerify(() => editor.modelLoadFailed, eventWaitMs)
            compare(editor.modelLoadError, data.error)
            compare(String(editor.runtimeSource), "")
            compare(editor.modelLoaded, false)
        }

        function test_changesInOneTurnAskOnceForTheFinalRequest() {
            const calls = []
            const editor = createEditor({ authorizeRuntimeLoad: function(revision, url) {
                calls.push(revision + " " + url)
                return false
            } })
            editor.modelReady = true
            editor.modelSource = "file:///nowhere/a.glb"
            editor.modelRevision = 4
            editor.modelSource = "file:///nowhere/b.glb"
            tryVerify(() => editor.modelLoadFailed, eventWaitMs)
            compare(calls, ["4 file:///nowhere/b.glb"])
        }

        function test_callbackThatChangesTheRequestRecordsNothing() {
            let editor = null
            let calls = 0
            editor = createEditor({ authorizeRuntimeLoad: function(revision, url) {
                ++calls
                if (calls === 1)
                    editor.modelRevision = 2
                return false
            } })
            editor.modelSource = "file:///nowhere/a.glb"
            editor.modelReady = true
            tryCompare(editor, "modelLoadFailed", true, eventWaitMs)
            compare(calls, 2)
            compare(editor.modelRevision, 2)
        }

        function test_idleWithoutAReadyModel() {
            const editor = createEditor({ authorizeRuntimeLoad: function() { return true } })
            editor.modelSource = "file:///nowhere/a.glb"
            wait(0)
            compare(editor.modelLoading, false)
            compare(editor.modelLoadFailed, false)
            compare(String(editor.runtimeSource), "")
            const message = findChild(editor, "creatorRuntimeLoadMessageText")
            compare(message.text, "尚未导入模型\n请选择受支持的 3D 模型文件")
        }

        function test_effectiveTierAndSamples_data() {
            return [
                { tag: "unavailable", caps: { available: false, recommendedTier: "high", supportsMsaa: true, maxMsaaSamples: 4 },
                  preference: "high", tier: "low", samples: 1 },
                { tag: "auto takes the recommendation", caps: { available: true, recommendedTier: "balanced", supportsMsaa: true,
                  maxMsaaSamples: 8, supportedSampleCounts: [1, 2, 4, 8] }, preference: "auto", tier: "balanced", samples: 4 },
                { tag: "high limited by the counts", caps: { available: true, recommendedTier: "low", supportsMsaa: true,
                  maxMsaaSamples: 8, supportedSampleCounts: [1, 2] }, preference: "high", tier: "high", samples: 2 },
                { tag: "high without a count list", caps: { available: true, recommendedTier: "low", supportsMsaa: true,
                  maxMsaaSamples: 8 }, preference: "high", tier: "high", samples: 4 },
                { tag: "low asks for two", caps: { available: true, recommendedTier: "low", supportsMsaa: true,
                  maxMsaaSamples: 4, supportedSampleCounts: [1, 2, 4] }, preference: "auto", tier: "low", samples: 2 },
                { tag: "no multisampling", caps: { available: true, recommendedTier: "high", supportsMsaa: false,
                  maxMsaaSamples: 1 }, preference: "auto", tier: "high", samples: 1 }
            ]
        }
        function test_effectiveTierAndSamples(data) {
            const editor = createEditor({})
            editor.renderCapabilities = data.caps
            editor.qualityPreference = data.preference
            compare(editor.effectiveRenderTier, data.tier)
            compare(editor.effectiveMsaaSamples, data.samples)
            compare(editor.ambientOcclusionEnabled, false) // no model loaded
        }

        function test_safeValues_data() {
            return [
                { tag: "zero scale", scale: 0, safe: 0.01 },
                { tag: "NaN scale", scale: NaN, safe: 1 },
                { tag: "huge scale", scale: 1000, safe: 100 }
            ]
        }
        function test_safeValues(data) {
            const editor = createEditor({ modelScale: data.scale })
            compare(editor.safeModelScale, data.safe)
        }

        function test_statusCounts() {
            const editor = createEditor({
                collisionConfiguration: { shape: "selective", version: 1, meshNodes: ["a", "b"],
                                          portBoxes: [{ portId: "p", center: [0, 0, 0], size: [1, 1, 1] }] },
                footprintWidth: 3, footprintDepth: 2, portCount: 4 })
            const counts = findChild(editor, "creatorStatusCounts")
            compare(counts.text, "网格碰撞 2  挂点 Box 1  ·  占地 3×2  ·  挂点 4/16")
            editor.collisionConfiguration = null
            editor.footprintWidth = 1
            editor.footprintDepth = 1
            editor.portCount = 0
            compare(counts.text, "旧版 Box 1  ·  占地 1×1  ·  挂点 0/16")
            const hint = findChild(editor, "creatorStatusHint")
            compare(hint.text, "导入并通过校验后启用真实材质 3D 视口")
        }

        function test_historyButtonsFollowTheStacks() {
            const editor = createEditor({})
            const undo = findChild(editor, "creatorUndoTransformButton")
            compare(undo.enabled, false)
            compare(editor.replayTransform(false), false)
            compare(editor.editSelectedNode("x", 0, 0, 0, 0, 0, 0, 1, 1, 1), false) // nothing selected
        }

        function test_qualityPreferenceRejectsUnknownNames() {
            const editor = createEditor({})
            editor.setQualityPreference("balanced")
            compare(editor.qualityPreference, "balanced")
            editor.setQualityPreference("ultra")
            compare(editor.qualityPreference, "balanced")
            editor.setQualityPreference("")
            compare(editor.qualityPreference, "auto")
        }
    }
}
