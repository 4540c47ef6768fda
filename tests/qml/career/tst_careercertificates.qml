import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The position certificates page: catalogue cards, the timed exam as the
// service keeps it (choices and deadline; the service's own rules, the
// automatic hand-in included, are tested against the real service), and the
// graded result.
Item {
    id: root
    width: 1100
    height: 900

    Component {
        id: pageComponent
        LauncherCertificatePage { width: root.width; height: root.height }
    }

    readonly property var catalog: ({
        certificates: [
            { id: "c-ops", name: "值班员证", open: true, exam: { questionCount: 20, durationSeconds: 90, passScore: 80 }, validityDays: 365 },
            { id: "c-old", name: "停考证", open: false, exam: { questionCount: 10, durationSeconds: 600, passScore: 60 }, validityDays: 30 },
            { id: "c-fix", name: "检修证", open: true, exam: { questionCount: 30, durationSeconds: 1800, passScore: 75 }, validityDays: 180 }
        ],
        positions: [
            { name: "值班员", requirements: { certificateId: "c-ops" } },
            { name: "值班长", requirements: { certificateId: "c-ops" } },
            { name: "无要求岗" }
        ]
    })

    function paper(fields) {
        const entry = { attemptKey: "att-1", certificateName: "值班员证", questionCount: 2, passScore: 80,
                        remainingSeconds: 600, questions: [
                            { questionId: "q1", stem: "哪些是一次设备？", multiple: true, type: "multiple",
                              options: [{ id: "A", text: "断路器" }, { id: "B", text: "继电器" }, { id: "C", text: "隔离开关" }] },
                            { questionId: "q2", stem: "停电先拉开关", multiple: false, type: "true_false",
                              options: [{ id: "T", text: "对" }, { id: "F", text: "错" }] }
                        ] }
        for (const key in fields)
            entry[key] = fields[key]
        return entry
    }

    TestCase {
        name: "LauncherCertificatePage"
        when: windowShown

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.clearRecords()
            i18n.setLanguage("zh-CN")
            fakeHarness.setRecruitmentState({ catalog: root.catalog })
        }

        function openPage() {
            const page = createTemporaryObject(pageComponent, root)
            verify(page)
            waitForRendering(page, eventWaitMs)
            return page
        }

        function recruitmentCalls() {
            return fakeHarness.launcherCalls().filter(call => call.startsWith("recruitment."))
        }

        function submissions() {
            return recruitmentCalls().filter(call => call.startsWith("recruitment.submitExam:"))
        }

        function test_refreshesWhenCreatedAndShown() {
            const page = openPage()
            compare(recruitmentCalls(), ["recruitment.refresh"])
            page.visible = false
            page.visible = true
            compare(recruitmentCalls(), ["recruitment.refresh", "recruitment.refresh"])
        }

        // Shown while the session ends and another begins: the page loads the
        // new session's data as soon as the service is online again, once
        // that change is through.
        function test_aSignInWhileShownLoadsTheData() {
            const page = openPage()
            fakeHarness.setRecruitmentState({ online: false, catalog: {}, my: {} })
            fakeHarness.clearRecords()
            fakeHarness.setRecruitmentState({ online: true })
            tryVerify(() => recruitmentCalls().length === 1, eventWaitMs)
            compare(recruitmentCalls(), ["recruitment.refresh"])
            page.visible = false
            fakeHarness.setRecruitmentState({ online: false })
            fakeHarness.setRecruitmentState({ online: true })
            wait(0)
            compare(recruitmentCalls(), ["recruitment.refresh"], "a hidden page loads when it is shown")
        }

        function test_withoutAServiceNothingIsShownOrAsked() {
            fakeHarness.setRecruitmentAvailable(false)
            const page = openPage()
            compare(findChild(page, "certificateStatusLine").text, "当前版本未加载招聘服务")
            verify(!findChild(page, "certificateCard_0"))
            compare(recruitmentCalls(), [])
        }

        function test_catalogueCards_data() {
            return [
                { tag: "not held", mine: [], button: "参加考试", last: "" },
                { tag: "held and valid", mine: [{ certificateId: "c-ops", valid: true, certificateNo: "KC-001", score: 92, expiresAtUtc: "2027-01-01T00:00:00Z" }],
                  button: "重新考试（续期）", last: "\n已持证 · KC-001 · 92 分 · 有效至 2027-01-01 00:00" },
                { tag: "held but expired", mine: [{ certificateId: "c-ops", valid: false, certificateNo: "KC-001", score: 81, expiresAtUtc: "" }],
                  button: "参加考试", last: "\n已过期 · KC-001 · 81 分 · 有效至 —" }
            ]
        }
        function test_catalogueCards(data) {
            fakeHarness.setRecruitmentState({ my: { certificates: data.mine } })
            const page = openPage()
            const first = findChild(page, "certificateCard_0")
            const second = findChild(page, "certificateCard_1")
            verify(first && second)
            verify(!findChild(page, "certificateCard_2"), "a closed certificate is not listed")
            compare(findChild(first, "certificateDetail").text,
                    "适用岗位：值班员、值班长\n20 题 · 2 分钟 · 80 分及格 · 有效期 365 天" + data.last)
            compare(findChild(second, "certificateDetail").text, "适用岗位：\n30 题 · 30 分钟 · 75 分及格 · 有效期 180 天")
            const start = findChild(first, "startExamButton")
            compare(start.text, data.button)
            fakeHarness.clearRecords()
            mouseClick(start)
            compare(recruitmentCalls(), ["recruitment.startExam:c-ops"])
            fakeHarness.setRecruitmentState({ busy: true })
            verify(!start.enabled)
        }

        function test_countdownText_data() {
            return [
                { tag: "none", seconds: undefined, text: "剩余 0:00", danger: true },
                { tag: "negative", seconds: -5, text: "剩余 0:00", danger: true },
                { tag: "119 seconds", seconds: 119, text: "剩余 1:59", danger: true },
                { tag: "two minutes", seconds: 120, text: "剩余 2:00", danger: false },
                { tag: "an hour", seconds: 3600, text: "剩余 60:00", danger: false }
            ]
        }
        function test_countdownText(data) {
            const page = openPage()
            fakeHarness.setRecruitmentState({ examPaper: root.paper({}), examDeadline: Date.now() + 3600000 })
            verify(page.examActive)
            verify(page.countdown.running)
            // The time left follows the service's deadline, not the paper's 600 seconds.
            verify(page.remaining > 600 && page.remaining <= 3600, page.remaining)
            page.remaining = data.seconds === undefined ? 0 : Math.max(0, data.seconds)
            const countdown = findChild(page, "examCountdownText")
            verify(countdown.visible)
            compare(countdown.text, data.text)
            verify(Qt.colorEqual(countdown.color, data.danger ? AppTheme.danger : AppTheme.primary))
            compare(findChild(page, "certificateHeading").text, "值班员证")
            compare(findChild(page, "certificateSubtitle").text, "2 题 · 80 分及格 · 服务器判分，倒计时结束自动交卷")
            // The page only shows the time; handing in is the service's.
            fakeHarness.clearRecords()
            page.countdown.triggered()
            compare(submissions().length, 0)
            // Without a deadline (no exam under way) it shows none left.
            fakeHarness.setRecruitmentState({ examDeadline: 0 })
            compare(page.remaining, 0)
        }

        // Sets the paper and waits until its option rows are laid out.
        function deliverPaper(page, fields) {
            fakeHarness.setRecruitmentState({ examPaper: root.paper(fields) })
            tryVerify(() => { const row = findChild(page, "option_1_0"); return row !== null && row.width > 0 }, eventWaitMs)
        }

        function test_choosingOptions() {
            const page = openPage()
            deliverPaper(page, {})
            compare(findChild(page, "questionLine").text, "1. 哪些是一次设备？（多选）")
            const optionA = findChild(page, "option_0_0")
            const optionC = findChild(page, "option_0_2")
            const optionT = findChild(page, "option_1_0")
            const optionF = findChild(page, "option_1_1")
            mouseClick(optionC)
            mouseClick(optionA)
            compare(JSON.stringify(page.answers), JSON.stringify({ q1: ["C", "A"] }))
            compare(findChild(optionA, "optionText").text, "☑ A. 断路器")
            mouseClick(optionC)
            compare(page.answers.q1, ["A"])
            mouseClick(optionT)
            mouseClick(optionF)
            mouseClick(optionF)
            compare(page.answers.q2, ["F"])
            compare(findChild(optionF, "optionText").text, "◉ F. 错")
            compare(findChild(optionT, "optionText").text, "○ T. 对")
            verify(Qt.colorEqual(optionF.border.color, AppTheme.primary))

            fakeHarness.clearRecords()
            mouseClick(findChild(page, "submitExamButton"))
            const sent = submissions()
            compare(sent.length, 1)
            compare(JSON.parse(sent[0].substring("recruitment.submitExam:".length)), { q1: ["A"], q2: ["F"] })
        }

        // A page made again, or made while an exam runs, shows the service's
        // choices and counts down to the service's deadline.
        function test_aPageMadeAgainShowsTheExamAsItWas() {
            fakeHarness.setRecruitmentState({ examPaper: root.paper({}), examAnswers: { q1: ["C"], q2: ["F"] },
                                              examDeadline: Date.now() + 250000 })
            const page = openPage()
            tryVerify(() => { const row = findChild(page, "option_1_1"); return row !== null && row.width > 0 }, eventWaitMs)
            compare(findChild(findChild(page, "option_0_2"), "optionText").text, "☑ C. 隔离开关")
            compare(findChild(findChild(page, "option_0_0"), "optionText").text, "☐ A. 断路器")
            compare(findChild(findChild(page, "option_1_1"), "optionText").text, "◉ F. 错")
            verify(page.remaining > 200 && page.remaining <= 250, page.remaining)
            // A choice goes to the service, not only to the page.
            mouseClick(findChild(page, "option_0_0"))
            compare(JSON.stringify(launcher.recruitment.examAnswers), JSON.stringify({ q1: ["C", "A"], q2: ["F"] }))
        }

        function test_resultAndBackToTheList() {
            const page = openPage()
            fakeHarness.setRecruitmentState({ examPaper: root.paper({}), examResult: {
                attemptKey: "att-1", passed: true, score: 90, passScore: 80, correctCount: 1, questionCount: 2,
                certificate: { certificateNo: "KC-777" },
                results: [
                    { correct: true, stem: "哪些是一次设备？", selected: ["A", "C"], correctOptionIds: ["A", "C"], explanation: "" },
                    { correct: false, stem: "停电先拉开关", selected: [], correctOptionIds: ["T"], explanation: "先拉断路器" }
                ] } })
            verify(!page.examActive)
            verify(page.showingResult)
            verify(!page.countdown.running)
            compare(findChild(page, "examResultSummary").text, "考试通过 · 得分 90（及格 80） · 答对 1/2\n证书编号：KC-777")
            compare(findChild(page, "questionResult_0").text, "✓ 1. 哪些是一次设备？\n你的答案：AC · 正确答案：AC")
            const wrong = findChild(page, "questionResult_1")
            compare(wrong.text, "✗ 2. 停电先拉开关\n你的答案：未作答 · 正确答案：T\n先拉断路器")
            verify(Qt.colorEqual(wrong.color, AppTheme.danger))
            verify(!findChild(page, "submitExamButton").visible)
            fakeHarness.clearRecords()
            mouseClick(findChild(page, "backToCertificatesButton"))
            compare(recruitmentCalls(), ["recruitment.clearExam"])
            fakeHarness.setRecruitmentState({ examPaper: {}, examResult: {}, examAnswers: {}, examDeadline: 0 })
            compare(JSON.stringify(page.answers), "{}")
            verify(findChild(page, "certificateCard_0"))
        }
    }
}
