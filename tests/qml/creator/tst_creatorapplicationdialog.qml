import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The creator application dialog against the fake application service: the
// form fills once from the service, the skill choices, images and consent
// gate the submission, and every outcome comes from the service.
Item {
    id: root
    width: 1100
    height: 900

    Component {
        id: dialogComponent
        CreatorApplicationDialog { hostWindow: root }
    }

    readonly property var policy: ({
        modelingSoftware: [{ value: "blender", label: "Blender" }, { value: "3dsmax", label: "3ds Max" }],
        programmingLanguages: [{ value: "csharp", label: "C#" }, { value: "javascript-typescript", label: "JavaScript / TypeScript" }],
        termsText: "创作者须遵守平台规则。<b>不是标记</b>",
        termsVersion: "2026-01"
    })

    function readyService(fields) {
        const state = { ready: true, editable: true, busy: false, status: "none", message: "", policy: root.policy,
                        application: {}, images: [{ id: 11, url: "https://img.example/1.png" }] }
        for (const key in fields)
            state[key] = fields[key]
        fakeHarness.setCreatorApplicationState(state)
    }

    TestCase {
        name: "CreatorApplicationDialog"
        when: windowShown

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.clearRecords()
            i18n.setLanguage("zh-CN")
            fakeHarness.setLauncherValue("displayName", "风电小王")
        }

        function openDialog() {
            const dialog = createTemporaryObject(dialogComponent, root)
            verify(dialog)
            dialog.open()
            tryCompare(dialog, "opened", true, eventWaitMs)
            return dialog
        }

        function child(dialog, name) {
            const found = findChild(dialog.contentItem, name) || findChild(dialog.footer, name)
            verify(found, name)
            return found
        }

        function tickTerms(dialog) {
            const terms = child(dialog, "creatorApplicationTerms")
            terms.checked = true
            terms.clicked()
        }

        function test_waitsForTheServiceThenFillsOnce() {
            const dialog = openDialog()
            verify(!dialog.canEdit)
            verify(!child(dialog, "creatorApplicationTerms").visible)
            verify(!child(dialog, "creatorApplicationUpload").visible)
            compare(child(dialog, "creatorApplicationTermsText").text, "正在加载平台申请条件…")
            readyService({ application: { penName: "", message: "十年建模经验的作者", hasModelingSkills: true,
                                          modelingSoftware: ["blender"] } })
            verify(dialog.canEdit)
            compare(child(dialog, "creatorApplicationPenName").text, "风电小王")
            compare(child(dialog, "creatorApplicationDescription").text, "十年建模经验的作者")
            compare(child(dialog, "creatorApplicationModeling").currentIndex, 1)
            compare(child(dialog, "creatorApplicationProgramming").currentIndex, 0)
            verify(child(dialog, "creatorApplicationModelingOption_blender").checked)
            compare(child(dialog, "creatorApplicationTermsText").text, root.policy.termsText)
            compare(child(dialog, "creatorApplicationTermsText").textFormat, Text.PlainText)
            // Later service changes keep what the author typed.
            child(dialog, "creatorApplicationPenName").text = "新名字"
            fakeHarness.setCreatorApplicationState({ message: "作品图片已上传（1/3）" })
            compare(child(dialog, "creatorApplicationPenName").text, "新名字")
            compare(child(dialog, "creatorApplicationMessage").text, "作品图片已上传（1/3）")
        }

        function test_unansweredSkillIsRefusedWithoutCallingTheService() {
            readyService({ application: { hasModelingSkills: false } })
            const dialog = openDialog()
            tickTerms(dialog)
            verify(dialog.footer.primaryEnabled)
            dialog.submit()
            compare(child(dialog, "creatorApplicationMessage").text, "请选择是否具备建模和编程能力")
            compare(fakeHarness.creatorApplicationSubmissions().length, 0)
        }

        function test_submitSendsTheFormAndClosesOnSuccess() {
            readyService({ application: { penName: "作者", message: "我做过很多变电站模型", hasModelingSkills: true,
                                          modelingSoftware: ["blender"], hasProgrammingSkills: false,
                                          programmingLanguages: ["csharp"] } })
            const dialog = openDialog()
            verify(!dialog.footer.primaryEnabled)
            tickTerms(dialog)
            verify(dialog.footer.primaryEnabled)
            dialog.submit()
            const sent = fakeHarness.creatorApplicationSubmissions()
            compare(sent.length, 1)
            compare(sent[0].penName, "作者")
            compare(sent[0].hasModelingSkills, true)
            compare(JSON.stringify(sent[0].modelingSoftware), "[\"blender\"]")
            compare(sent[0].hasProgrammingSkills, false)
            compare(JSON.stringify(sent[0].programmingLanguages), "[]")
            compare(sent[0].termsAccepted, true)
            compare(sent[0].termsVersion, "2026-01")
            // A second press while the first is in flight sends nothing.
            dialog.submit()
            compare(fakeHarness.creatorApplicationSubmissions().length, 1)
            fakeHarness.setCreatorApplicationState({ status: "pending", message: "申请已提交，请等待审核" })
            fakeHarness.emitCreatorApplicationSubmitted()
            tryCompare(dialog, "opened", false, eventWaitMs)
        }

        function test_failedSubmissionKeepsTheDialogOpenForAnotherTry() {
            readyService({ application: { hasModelingSkills: false, hasProgrammingSkills: false, message: "足够长的说明文字" } })
            const dialog = openDialog()
            tickTerms(dialog)
            dialog.submit()
            verify(dialog.submitInFlight)
            fakeHarness.setCreatorApplicationState({ busy: true, message: "正在提交创作者申请…" })
            compare(dialog.footer.primaryText, "正在处理…")
            verify(!dialog.footer.primaryEnabled)
            fakeHarness.setCreatorApplicationState({ busy: false, message: "请上传 1 至 3 张作品图片" })
            verify(!dialog.submitInFlight)
            verify(dialog.opened)
            compare(child(dialog, "creatorApplicationMessage").text, "请上传 1 至 3 张作品图片")
            dialog.submit()
            compare(fakeHarness.creatorApplicationSubmissions().length, 2)
        }

        function test_noModelingHidesOptionsButKeepsThem() {
            readyService({ application: { hasModelingSkills: true, modelingSoftware: ["3dsmax"], hasProgrammingSkills: true } })
            const dialog = openDialog()
            const modeling = child(dialog, "creatorApplicationModeling")
            const option = child(dialog, "creatorApplicationModelingOption_3dsmax")
            verify(option.visible)
            modeling.currentIndex = 2
            verify(!option.visible)
            tickTerms(dialog)
            dialog.submit()
            compare(JSON.stringify(fakeHarness.creatorApplicationSubmissions()[0].modelingSoftware), "[]")
            modeling.currentIndex = 1
            verify(option.visible)
            verify(option.checked)
        }

        function test_consentIsClearedWhenTheTermsChange() {
            readyService({})
            const dialog = openDialog()
            tickTerms(dialog)
            const terms = child(dialog, "creatorApplicationTerms")
            verify(terms.checked)
            const changed = JSON.parse(JSON.stringify(root.policy))
            changed.termsText = "新的规则"
            fakeHarness.setCreatorApplicationState({ policy: changed })
            verify(!terms.checked)
            verify(!dialog.footer.primaryEnabled)
        }

        function test_imagesGateTheUploadButton() {
            readyService({ images: [{ id: 1, url: "https://img.example/1.png" }, { id: 2, url: "https://img.example/2.png" },
                                    { id: 3, url: "https://img.example/3.png" }] })
            const dialog = openDialog()
            const upload = child(dialog, "creatorApplicationUpload")
            verify(!upload.enabled)
            mouseClick(child(dialog, "creatorApplicationRemoveImage1"))
            compare(fakeHarness.launcherCalls().filter(function (c) { return c.indexOf("creatorApplication.") === 0 }).join(),
                    "creatorApplication.removeImage:1")
            fakeHarness.setCreatorApplicationState({ images: [{ id: 1, url: "https://img.example/1.png" }] })
            verify(upload.enabled)
        }

        function test_pendingApplicationIsReadOnly() {
            readyService({ status: "pending", editable: false, application: { penName: "作者", hasModelingSkills: true } })
            const dialog = openDialog()
            compare(child(dialog, "creatorApplicationStatus").text, "申请审核中，以下为已提交资料。审核结果可在此查看。")
            verify(!dialog.footer.primaryVisible)
            verify(!child(dialog, "creatorApplicationUpload").visible)
            verify(!child(dialog, "creatorApplicationTerms").visible)
            verify(!child(dialog, "creatorApplicationRemoveImage0").visible)
            verify(!child(dialog, "creatorApplicationPenName").enabled)
        }

        function test_withoutServiceSubmitIsShownButDisabled() {
            fakeHarness.setCreatorPageState({ creatorApplicationPresent: false })
            const dialog = openDialog()
            verify(dialog.footer.primaryVisible)
            verify(!dialog.footer.primaryEnabled)
            verify(!child(dialog, "creatorApplicationUpload").visible)
            verify(!child(dialog, "creatorApplicationTerms").visible)
        }

        function test_earningsRulesButtonOpensTheEarningsPage() {
            const dialog = openDialog()
            mouseClick(child(dialog, "creatorApplicationEarningsButton"))
            compare(fakeHarness.launcherCalls().filter(function (c) { return c === "openEarningsPage" }).length, 1)
        }
    }
}
