import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The knowledge challenge page: the paper under way as the controller keeps
// it (sheet, question shown, deadline; the controller's own rules, the
// hand-in at the deadline included, are tested against the real
// controller), the drafts it keeps for the session, its shared functions,
// and what each panel shows and calls for the controller's state.
Item {
    id: root
    width: 1280
    height: 860

    Component {
        id: pageComponent
        LauncherQuizPage { width: root.width; height: root.height }
    }

    function question(id, fields) {
        const q = { questionId: id, type: "single_choice", stem: "题干 " + id, difficulty: "standard",
                    options: [{ option_id: "A", text: "甲" }, { option_id: "B", text: "乙" },
                              { option_id: "C", text: "丙" }] }
        for (const key in fields)
            q[key] = fields[key]
        return q
    }

    function paper(attemptId, count, fields) {
        const questions = []
        for (let i = 1; i <= count; ++i)
            questions.push(root.question(i))
        const p = { attemptId: attemptId, context: "launcher_random", durationSeconds: 300, questions: questions }
        for (const key in fields)
            p[key] = fields[key]
        return p
    }

    TestCase {
        name: "LauncherQuizPage"
        when: windowShown

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.clearRecords()
            fakeHarness.useShippedLanguagePacks(false)
            i18n.setLanguage("zh-CN")
        }

        function openPage(state) {
            if (state)
                fakeHarness.setLauncherState(state)
            const page = createTemporaryObject(pageComponent, root)
            verify(page)
            waitForRendering(page, eventWaitMs)
            fakeHarness.clearRecords()
            return page
        }

        function calls() {
            return fakeHarness.launcherCalls()
        }

        // --- Page functions ------------------------------------------------

        function test_questionCountModel_data() {
            return [
                { tag: "server list with odd entries", options: [3, "8", 0, -2, "x"], values: [3, 8] },
                { tag: "empty list", options: [], values: [5] },
                { tag: "only invalid", options: [0, -1], values: [5] }
            ]
        }
        function test_questionCountModel(data) {
            const page = openPage({ quizQuestionCountOptions: data.options })
            const entries = page.questionCountModel()
            compare(entries.map(e => e.value), data.values)
            compare(entries[0].name, data.values[0] + " 题")
        }

        function test_countdownText_data() {
            return [
                { tag: "zero", seconds: 0, text: "00:00" },
                { tag: "negative", seconds: -5, text: "00:00" },
                { tag: "59", seconds: 59, text: "00:59" },
                { tag: "61", seconds: 61, text: "01:01" },
                { tag: "900", seconds: 900, text: "15:00" },
                { tag: "uncapped minutes", seconds: 6000, text: "100:00" }
            ]
        }
        function test_countdownText(data) {
            const page = openPage()
            page.remainingSeconds = data.seconds
            compare(page.countdownText(), data.text)
        }

        function test_lookupFallbacks() {
            const page = openPage({ quizDomains: [{ domainId: "relay", name: "继电保护" },
                                                  { domainId: "non_professional", name: "通识" }],
                                    quizContexts: { life_safety_challenge: "true" } })
            compare(page.domainIndex("non_professional"), 1)
            compare(page.domainIndex("unknown"), 0)
            compare(page.difficultyIndex("expert"), 3)
            compare(page.difficultyIndex("hard"), 1)
            compare(page.lifeSafetyChallengeEnabled(), false)
            fakeHarness.setLauncherState({ quizContexts: { life_safety_challenge: 1 } })
            compare(page.lifeSafetyChallengeEnabled(), false)
            fakeHarness.setLauncherState({ quizContexts: { life_safety_challenge: true } })
            compare(page.lifeSafetyChallengeEnabled(), true)
            compare(page.isSubmitted(), false)
        }

        function test_answerTextFollowsOptionOrder() {
            const page = openPage()
            const q = root.question(1)
            compare(page.answerText(q, ["C", "A"]), "A. 甲  /  C. 丙")
            compare(page.answerText(q, ["Z"]), "未作答")
            compare(page.answerText(q, undefined), "未作答")
        }

        function test_chooseOptionBuildsANewSheet() {
            const page = openPage({ quizPaper: root.paper("a1", 2) })
            const single = root.question(1)
            const multi = root.question(2, { type: "multiple_choice" })
            const before = page.answers
            page.chooseOption(single, "A")
            verify(page.answers !== before)
            page.chooseOption(single, "A")
            compare(page.answers["1"], ["A"])
            page.chooseOption(single, "B")
            compare(page.answers["1"], ["B"])
            page.chooseOption(multi, "C")
            page.chooseOption(multi, "A")
            compare(page.answers["2"], ["C", "A"])
            page.chooseOption(multi, "C")
            page.chooseOption(multi, "A")
            compare(page.answers["2"], [])
            compare(page.answeredCount(), 1)
            compare(page.unansweredCount(), 1)
        }

        // --- Paper lifecycle and countdown -----------------------------------

        // A page made again (the player left it and came back) shows the
        // controller's sheet, question and deadline, and writes to them.
        function test_aPageMadeAgainShowsThePaperAsItWas() {
            const page = openPage({ quizPaper: root.paper("a1", 3), quizAnswers: { "1": ["B"], "3": ["C"] },
                                    quizQuestionIndex: 2, quizDeadline: Date.now() + 42000 })
            compare(page.currentQuestionIndex, 2)
            // The controller's deadline, not the paper's 300 seconds.
            verify(page.remainingSeconds > 0 && page.remainingSeconds <= 42, page.remainingSeconds)
            compare(page.answeredCount(), 2)
            verify(page.optionSelected(3, "C"))
            page.chooseOption(root.question(2), "A")
            compare(JSON.stringify(launcher.quizAnswers), JSON.stringify({ "1": ["B"], "2": ["A"], "3": ["C"] }))
            page.showQuestion(0)
            compare(launcher.quizQuestionIndex, 0)
            // The page only counts down on screen: nothing is handed in from here.
            page.remainingSeconds = 0
            fakeHarness.setLauncherState({ quizDeadline: Date.now() - 1000 })
            compare(page.remainingSeconds, 0)
            compare(calls().filter(call => call.startsWith("submitQuiz")), [])
        }

        function test_countdownStillForPracticeAndScoredPapers() {
            const page = openPage({ quizPaper: root.paper("p1", 1, { context: "practice" }), quizDeadline: 0 })
            compare(page.countdownRunning, false)
            fakeHarness.setLauncherState({ quizPaper: root.paper("p2", 1), quizDeadline: Date.now() + 300000 })
            compare(page.countdownRunning, true)
            fakeHarness.setLauncherState({ quizLastResult: { status: "submitted" } })
            compare(page.countdownRunning, false)
        }

        // The countdown runs only while the page is shown: the page tells the
        // controller, which stops it with the time left standing still; the
        // page shows that time until it is shown and running again.
        function test_pageTellsWhetherItIsShown() {
            const page = openPage({ quizPaper: root.paper("h1", 1), quizDeadline: Date.now() + 300000 })
            compare(launcher.quizCountdownShown, true)
            compare(page.countdownRunning, true)
            page.visible = false
            compare(launcher.quizCountdownShown, false)
            fakeHarness.setLauncherState({ quizDeadline: 0, quizTimeLeft: 42000 })
            compare(page.countdownRunning, false)
            compare(page.remainingSeconds, 42)
            compare(page.countdownText(), "00:42")
            page.visible = true
            compare(launcher.quizCountdownShown, true)
            fakeHarness.setLauncherState({ quizDeadline: Date.now() + 42000, quizTimeLeft: 0 })
            compare(page.countdownRunning, true)
            verify(page.remainingSeconds > 40 && page.remainingSeconds <= 42, page.remainingSeconds)
            // A page that goes is not shown any more.
            page.destroy()
            tryCompare(launcher, "quizCountdownShown", false, eventWaitMs)
            compare(calls().filter(call => call.startsWith("submitQuiz")), [])
        }

        function test_startUpRefreshesWhenSignedIn() {
            fakeHarness.setLauncherState({ loggedIn: true, quizPaper: root.paper("s1", 1), quizDeadline: Date.now() + 120000 })
            const page = createTemporaryObject(pageComponent, root)
            verify(page.remainingSeconds > 0 && page.remainingSeconds <= 120, page.remainingSeconds)
            verify(calls().indexOf("refreshQuiz") >= 0)
        }

        // The mode chosen and preferences changed but not saved come back
        // with the next page from the session's drafts; a save drops them.
        function test_modeAndUnsavedPreferencesOutliveThePage() {
            const state = { loggedIn: true, quizAvailable: true,
                            quizDomains: [{ domainId: "ops", name: "运行" }, { domainId: "repair", name: "检修" }],
                            quizProfile: { professionDomain: "ops", difficulty: "standard", errorQuizEnabled: true,
                                           randomQuizEnabled: true, onboardingComplete: false } }
            let page = openPage(state)
            page.selectedMode = "practice"
            const panel = findChild(page, "quizPreferencesFlickable")
            panel.professionBox.currentIndex = 1
            panel.professionBox.activated(1)
            mouseClick(findChild(page, "quizRandomQuizCheck"))
            verify(page.preferencesDirty)
            page.destroy()
            tryVerify(() => findChild(root, "launcherQuizPage") === null, eventWaitMs)

            page = openPage()
            compare(page.selectedMode, "practice")
            verify(page.preferencesDirty)
            const again = findChild(page, "quizPreferencesFlickable")
            compare(again.professionBox.currentValue, "repair")
            verify(!again.randomQuizCheck.checked)
            // A reload of the profile leaves the unsaved choice alone.
            fakeHarness.setLauncherState({ quizProfile: state.quizProfile })
            compare(again.professionBox.currentValue, "repair")

            mouseClick(findChild(page, "quizSavePreferencesButton"))
            verify(!launcher.drafts.contains("quiz.preferences"))
        }

        // --- Header ----------------------------------------------------------

        function test_headerStatusAndActions() {
            const page = openPage({ loggedIn: true, quizStatus: "知识挑战已同步" })
            const status = findChild(page, "quizStatusText")
            compare(status.text, "知识挑战已同步")
            compare(status.color, AppTheme.primary)
            fakeHarness.setLauncherState({ quizError: "同步失败", quizStatus: "同步失败", quizBusy: true })
            compare(status.color, AppTheme.danger)
            const sync = findChild(page, "quizSyncButton")
            compare(sync.enabled, false)
            fakeHarness.setLauncherState({ quizBusy: false })
            sync.clicked()
            compare(calls(), ["refreshQuiz"])
            fakeHarness.setLauncherState({ loggedIn: false })
            compare(findChild(page, "openQuizContributionButton").enabled, false)
            // A status longer than its fixed box is cut and names itself whole on hover.
            verify(findChild(status, "elidedText"))
        }

        // The outcome of a marked quiz wraps to a second line and shows whole.
        function test_markedQuizStatusShowsWhole() {
            const page = openPage({ loggedIn: true, quizStatus: "判分完成，已获得 3.00 收益电网券，启动器将自动入账" })
            const status = findChild(page, "quizStatusText")
            tryVerify(function() { return status.lineCount === 2 }, eventWaitMs)
            verify(!status.truncated)
            verify(status.height >= status.implicitHeight)
        }

        // --- Preferences -----------------------------------------------------

        function domains() {
            return [{ domainId: "relay", name: "继电保护" }, { domainId: "non_professional", name: "非电网专业" }]
        }

        function test_preferencesFollowProfileUnlessDirty() {
            const page = openPage({ quizDomains: domains(), quizProfile: {} })
            const profession = findChild(page, "quizProfessionBox")
            const difficulty = findChild(page, "quizDifficultyBox")
            const errorCheck = findChild(page, "quizErrorQuizCheck")
            // An empty profile: first domain, "standard", both switches on.
            compare(profession.currentIndex, 0)
            compare(difficulty.currentIndex, 1)
            compare(errorCheck.checked, true)
            fakeHarness.setLauncherState({ quizProfile: { professionDomain: "non_professional", difficulty: "expert",
                                                          errorQuizEnabled: false } })
            compare(profession.currentIndex, 1)
            compare(difficulty.currentIndex, 3)
            compare(errorCheck.checked, false)
            compare(findChild(page, "quizRandomQuizCheck").checked, true)
            // A player's edit survives an unrelated change until saved.
            difficulty.currentIndex = 0
            difficulty.activated(0)
            compare(page.preferencesDirty, true)
            fakeHarness.setLauncherState({ quizProfile: { difficulty: "professional" } })
            compare(difficulty.currentIndex, 0)
            findChild(page, "quizSavePreferencesButton").clicked()
            compare(calls(), ["saveQuizProfile:non_professional|leisure|false|true"])
            compare(page.preferencesDirty, false)
            fakeHarness.setLauncherState({ quizProfile: { difficulty: "professional" } })
            compare(difficulty.currentIndex, 2)
        }

        function test_domainLock_data() {
            return [
                { tag: "locked", complete: true, override: false, enabled: false, note: true },
                { tag: "override", complete: true, override: true, enabled: true, note: false },
                { tag: "first set-up", complete: false, override: false, enabled: true, note: false }
            ]
        }
        function test_domainLock(data) {
            const page = openPage({ quizDomains: domains(), quizAllowDomainOverride: data.override,
                                    quizProfile: { onboardingComplete: data.complete } })
            compare(findChild(page, "quizProfessionBox").enabled, data.enabled)
            compare(findChild(page, "quizDomainLockNote").visible, data.note)
        }

        function test_saveDisabledWhileBusyAndWithoutDomainsSendsFallback() {
            const page = openPage({ quizDomains: domains(), quizProfile: {} })
            const save = findChild(page, "quizSavePreferencesButton")
            compare(save.enabled, true)
            fakeHarness.setLauncherState({ quizBusy: true })
            compare(save.enabled, false)
            // No domains loaded: the box keeps index 0 without a value.
            fakeHarness.setLauncherState({ quizBusy: false, quizDomains: [] })
            findChild(page, "quizProfessionBox").currentIndex = -1
            compare(save.enabled, false)
            fakeHarness.setLauncherState({ quizProfile: { difficulty: "leisure" } })
            compare(save.enabled, true)
            save.clicked()
            compare(calls(), ["saveQuizProfile:non_professional|leisure|true|true"])
        }

        function test_earnedSummary_data() {
            return [
                { tag: "no reward fields", income: true, profile: {}, text: "—  ·  每积分奖励 — 收益电网券  ·  每日上限 —" },
                { tag: "values", income: true, profile: { earnedGridVouchers: 12.5, rewardRatio: 0.1, dailyVoucherCap: 50 },
                  text: "12.5  ·  每积分奖励 0.1 收益电网券  ·  每日上限 50" },
                { tag: "income unsupported", income: false, profile: {}, text: "后端需升级以支持知识挑战收益电网券" },
                { tag: "accounting unavailable", income: true, profile: { rewardAccountingAvailable: false },
                  text: "收益奖励暂不可用，请稍后刷新" }
            ]
        }
        function test_earnedSummary(data) {
            const page = openPage({ quizIncomeSupported: data.income, quizProfile: data.profile })
            compare(findChild(page, "quizEarnedSummaryMetric").valueText, data.text)
        }

        function test_metricTooltipOnlyForValuesThatDoNotFit() {
            const page = openPage({ quizProfile: { knowledgePoints: 12 } })
            const points = findChild(page, "quizPointsMetric")
            compare(points.valueNeedsTooltip, false)
            const summary = findChild(page, "quizEarnedSummaryMetric")
            compare(summary.valueNeedsTooltip, true)
            const tip = findChild(summary, "quizMetricToolTip")
            compare(tip.width, Math.max(220, Math.min(320, summary.width)))
        }

        // --- Start panel -----------------------------------------------------

        function test_startButtonsFollowReadiness_data() {
            return [
                { tag: "ready", available: true, busy: false, complete: true, enabled: true },
                { tag: "onboarding not true", available: true, busy: false, complete: "true", enabled: false },
                { tag: "busy", available: true, busy: true, complete: true, enabled: false },
                { tag: "unavailable", available: false, busy: false, complete: true, enabled: false }
            ]
        }
        function test_startButtonsFollowReadiness(data) {
            const page = openPage({ quizAvailable: data.available, quizBusy: data.busy,
                                    quizProfile: { onboardingComplete: data.complete },
                                    quizContexts: { life_safety_challenge: true } })
            compare(findChild(page, "quizStartButton").enabled, data.enabled)
            compare(findChild(page, "quizLifeSafetyButton").enabled, data.enabled)
            compare(findChild(page, "quizReadinessGlyph").text, data.complete === true ? "✓" : "!")
            compare(findChild(page, "quizLifeSafetyRules").visible, data.complete === true)
        }

        function test_startSendsModeAndCount() {
            const page = openPage({ quizAvailable: true, quizProfile: { onboardingComplete: true },
                                    quizQuestionCountOptions: [5, 10], quizContexts: { life_safety_challenge: true } })
            const count = findChild(page, "questionCountBox")
            count.currentIndex = 1
            findChild(page, "quizStartButton").clicked()
            findChild(page, "quizLifeSafetyButton").clicked()
            mouseClick(findChild(page, "practiceModeButton"))
            compare(page.selectedMode, "practice")
            compare(findChild(page, "quizStartButton").text, "开始练习")
            compare(findChild(page, "quizLifeSafetyButton").visible, false)
            compare(findChild(page, "quizLifeSafetyNote").visible, false)
            compare(findChild(page, "quizReadinessMessage").text, "已就绪：练习结果仅用于本次学习，不会进入成绩记录。")
            findChild(page, "quizStartButton").clicked()
            compare(calls(), ["startQuiz:launcher_random|10", "startQuiz:life_safety_challenge|10",
                              "startQuiz:practice|10"])
        }

        function test_practiceCardDisabledByServer() {
            const page = openPage({ quizContexts: { practice: false } })
            compare(findChild(page, "practiceModeButton").enabled, false)
            compare(findChild(page, "answerModeButton").enabled, true)
        }

        function test_lifeSafetyRulesFallbacks_data() {
            return [
                { tag: "no rules", policy: {}, text: "保命题专项：每题 20 分 · 知识奖励 1.5 倍 · 首次答对每积分 — 收益电网券" },
                { tag: "zero points, zero ratio", policy: { lifeSafetyChallenge: { pointsPerQuestion: 0, rewardRatio: 0 } },
                  text: "保命题专项：每题 20 分 · 知识奖励 1.5 倍 · 首次答对每积分 0 收益电网券" },
                { tag: "values", policy: { lifeSafetyChallenge: { pointsPerQuestion: 30, knowledgeRewardMultiplier: 2,
                                                                  rewardRatio: 0.5 } },
                  text: "保命题专项：每题 30 分 · 知识奖励 2 倍 · 首次答对每积分 0.5 收益电网券" }
            ]
        }
        function test_lifeSafetyRulesFallbacks(data) {
            const page = openPage({ quizScoringPolicy: data.policy, quizProfile: { onboardingComplete: true },
                                    quizContexts: { life_safety_challenge: true } })
            compare(findChild(page, "quizLifeSafetyRules").text, data.text)
        }

        function test_paperWithoutQuestionsKeepsStartPanel() {
            const page = openPage({ quizPaper: { attemptId: "e1", questions: [] } })
            compare(findChild(page, "quizNoPaperColumn").visible, true)
        }

        // --- History and review ------------------------------------------------

        function historyRows(page) {
            const list = findChild(page, "quizHistoryList")
            list.forceLayout()
            const rows = []
            for (let i = 0; i < list.contentItem.children.length; ++i) {
                if (list.contentItem.children[i].objectName === "quizHistoryRow")
                    rows.push(list.contentItem.children[i])
            }
            return rows.sort((a, b) => a.y - b.y)
        }

        // The review button keeps its width in every language: the shipped
        // packs' captions show whole, the count included.
        function test_reviewButtonCaptionShowsWhole_data() {
            return [
                { tag: "en-US", language: "en-US" },
                { tag: "ru-RU", language: "ru-RU" }
            ]
        }

        function test_reviewButtonCaptionShowsWhole(data) {
            const page = openPage({ quizHistory: [
                { attemptId: "h1", status: "submitted", difficulty: "standard", questionCount: 5, wrongCount: 3 },
                { attemptId: "h2", status: "submitted", difficulty: "standard", questionCount: 5, wrongCount: 0 }
            ] })
            fakeHarness.useShippedLanguagePacks(true)
            verify(i18n.setLanguage(data.language))
            const rows = historyRows(page)
            compare(rows.length, 2)
            for (let i = 0; i < rows.length; ++i) {
                const button = findChild(rows[i], "quizHistoryReviewButton")
                const label = findChild(button, "uiButtonLabel")
                tryVerify(function() { return label.width > 0 && label.text !== "查看错题" && label.text.indexOf("查看错题") !== 0 },
                          eventWaitMs)
                waitForRendering(page)
                verify(!label.truncated, label.text)
                verify(label.width >= label.implicitWidth - 0.5, label.text + ": " + label.width + " < " + label.implicitWidth)
            }
        }

        function test_historyRowsAndReviewButton() {
            const page = openPage({ quizHistory: [
                { attemptId: "h1", status: "submitted", contextLabel: "", context: "launcher_random", difficulty: "expert",
                  questionCount: 5, score: 40, possibleScore: 50, rewardPoints: 8, rewardTarget: "earned_grid_vouchers",
                  earnedGridVouchers: null, wrongCount: 1 },
                { status: "submitted", wrongCount: 0 },
                { attemptId: "h3", status: "expired", wrongCount: 3, rewardTarget: "other", difficulty: "nightmare" }
            ] })
            const rows = historyRows(page)
            compare(rows.length, 3)
            compare(findChild(rows[0], "quizHistoryTitle").text, "launcher_random")
            // A known difficulty by its name, the default one too; any other
            // as the platform sent it.
            compare(findChild(rows[0], "quizHistoryDetail").text, "难度 专家  ·  5 题")
            compare(findChild(rows[1], "quizHistoryDetail").text, "难度 标准  ·  0 题")
            compare(findChild(rows[2], "quizHistoryDetail").text, "难度 nightmare  ·  0 题")
            fakeHarness.useShippedLanguagePacks(true)
            verify(i18n.setLanguage("en-US"))
            tryCompare(findChild(rows[0], "quizHistoryDetail"), "text", "Difficulty Expert  ·  5 questions", eventWaitMs)
            fakeHarness.useShippedLanguagePacks(false)
            verify(i18n.setLanguage("zh-CN"))
            compare(findChild(rows[0], "quizHistoryScore").text, "40 / 50")
            compare(findChild(rows[0], "quizHistoryVouchers").text, "+— 收益电网券")
            compare(findChild(rows[0], "quizHistoryReviewButton").text, "查看错题 (1)")
            compare(findChild(rows[1], "quizHistoryTitle").text, "知识挑战")
            compare(findChild(rows[1], "quizHistoryScore").text, "0 / 0")
            compare(findChild(rows[1], "quizHistoryReviewButton").variant, "ghost")
            compare(findChild(rows[2], "quizHistoryGlyph").text, "·")
            compare(findChild(rows[2], "quizHistoryReviewButton").enabled, false)
            compare(findChild(rows[2], "quizHistoryVouchers").visible, false)
            findChild(rows[0], "quizHistoryReviewButton").clicked()
            findChild(rows[1], "quizHistoryReviewButton").clicked()
            compare(calls(), ["loadQuizReview:h1", "loadQuizReview:"])
        }

        function test_historyFailureShowsItsError() {
            const page = openPage({ quizHistory: [], quizHistoryError: "答题记录加载失败，请稍后刷新" })
            const error = findChild(page, "quizHistoryErrorText")
            compare(error.visible, true)
            compare(error.text, "答题记录加载失败，请稍后刷新")
            verify(Qt.colorEqual(error.color, AppTheme.danger))
            compare(findChild(page, "quizHistoryEmptyText").visible, false, "no empty-state line beside the error")
            fakeHarness.setLauncherState({ quizHistoryError: "" })
            compare(error.visible, false)
            compare(findChild(page, "quizHistoryEmptyText").visible, true)
        }

        function test_reviewStates() {
            const page = openPage({ quizHistory: [] })
            compare(findChild(page, "quizHistoryEmptyText").visible, true)
            compare(findChild(page, "quizReviewBackButton").visible, false)
            fakeHarness.setLauncherState({ quizReviewAttemptId: "h1", quizReviewBusy: true })
            compare(findChild(page, "quizHistoryHeading").text, "错题回顾：正确答案与解析")
            compare(findChild(page, "quizNoWrongAnswersText").visible, false)
            compare(findChild(page, "quizReviewBusyIndicator").visible, true)
            fakeHarness.setLauncherState({ quizReviewBusy: false })
            compare(findChild(page, "quizNoWrongAnswersText").visible, true)
            fakeHarness.setLauncherState({ quizReview: [
                { stem: "<b>断路器</b>", contributor: { name: "<i>老王</i>" }, options: root.question(1).options,
                  selectedOptionIds: ["B"], correctOptionIds: ["A"], explanation: "" },
                { stem: "隔离开关", contributor: null, options: [], selectedOptionIds: [], correctOptionIds: ["A"],
                  explanation: "先断后合" }
            ] })
            const list = findChild(page, "quizReviewList")
            tryVerify(() => list.width > 0 && list.height > 0, eventWaitMs)
            list.forceLayout()
            const cards = []
            for (let i = 0; i < list.contentItem.children.length; ++i) {
                if (list.contentItem.children[i].objectName === "quizReviewCard")
                    cards.push(list.contentItem.children[i])
            }
            cards.sort((a, b) => a.y - b.y)
            compare(cards.length, 2)
            compare(findChild(cards[0], "quizReviewStem").text, "1. <b>断路器</b>")
            compare(findChild(cards[0], "quizReviewStem").textFormat, Text.PlainText)
            compare(findChild(cards[0], "quizReviewContributor").text, "出题玩家：<i>老王</i>")
            compare(findChild(cards[0], "quizReviewYourAnswer").text, "你的答案：B. 乙")
            compare(findChild(cards[0], "quizReviewCorrectAnswer").text, "正确答案：A. 甲")
            compare(findChild(cards[0], "quizReviewExplanation").visible, false)
            verify(cards[0].height >= 118)
            compare(findChild(cards[1], "quizReviewContributor").visible, false)
            compare(findChild(cards[1], "quizReviewYourAnswer").text, "你的答案：未作答")
            compare(findChild(cards[1], "quizReviewExplanation").text, "解析：先断后合")
            fakeHarness.setLauncherState({ quizReview: [], quizReviewError: "错题回顾加载失败" })
            compare(findChild(page, "quizReviewErrorText").visible, true)
            compare(findChild(page, "quizNoWrongAnswersText").visible, false)
            findChild(page, "quizReviewBackButton").clicked()
            compare(calls(), ["clearQuizReview"])
        }

        // --- Paper view ------------------------------------------------------------

        function option(page, id) {
            const list = findChild(page, "quizOptionList")
            list.forceLayout()
            return findChild(list, "quizOption_" + id)
        }

        function test_onePaperQuestionNavigationAndSubmit() {
            const page = openPage({ quizPaper: root.paper("v1", 1) })
            compare(findChild(page, "quizNoPaperColumn").visible, false)
            compare(findChild(page, "quizPaperTitle").text, "答题模式  1 / 1")
            compare(findChild(page, "quizPreviousButton").enabled, false)
            compare(findChild(page, "quizNextButton").visible, false)
            const submit = findChild(page, "quizSubmitButton")
            compare(submit.visible, true)
            compare(submit.enabled, false)
            option(page, "B").clicked()
            compare(page.answers["1"], ["B"])
            compare(submit.enabled, true)
            compare(findChild(page, "quizProgressText").text, "1 / 1 题已作答")
            fakeHarness.setLauncherState({ quizBusy: true })
            compare(submit.enabled, false)
        }

        function test_navigationMovesTheCursor() {
            const page = openPage({ quizPaper: root.paper("v2", 3) })
            compare(findChild(page, "quizSubmitButton").visible, false)
            findChild(page, "quizNextButton").clicked()
            findChild(page, "quizNextButton").clicked()
            compare(page.currentQuestionIndex, 2)
            compare(findChild(page, "quizNextButton").visible, false)
            compare(findChild(page, "quizSubmitButton").visible, true)
            findChild(page, "quizPreviousButton").clicked()
            compare(page.currentQuestionIndex, 1)
            compare(findChild(page, "quizQuestionStem").text, "题干 2")
        }

        function test_countdownBadgeColour_data() {
            return [
                { tag: "61 seconds", seconds: 61, danger: false },
                { tag: "60 seconds", seconds: 60, danger: true }
            ]
        }
        function test_countdownBadgeColour(data) {
            const page = openPage({ quizPaper: root.paper("b1", 1) })
            page.visible = false
            page.remainingSeconds = data.seconds
            const badge = findChild(page, "quizCountdownBadge")
            compare(badge.border.color, data.danger ? AppTheme.danger : AppTheme.border)
            compare(findChild(badge, "quizBadgeText").color, data.danger ? AppTheme.danger : AppTheme.warning)
        }

        function test_practicePaperAndItsResult() {
            const page = openPage({ quizPaper: root.paper("pr1", 1, { context: "practice" }) })
            compare(findChild(page, "quizCountdownBadge").visible, false)
            compare(findChild(page, "quizPracticeBadge").visible, true)
            compare(findChild(page, "quizDifficultyBadge").label, "标准")
            compare(findChild(page, "quizSubmitButton").text, "提交练习")
            fakeHarness.setLauncherState({ quizLastResult: { status: "submitted", recorded: false, score: 10,
                                                             possibleScore: 10, accuracy: 100,
                                                             results: [{ questionId: 1, correct: true,
                                                                         correctOptionIds: ["A"] }] } })
            compare(findChild(page, "quizResultSummary").visible, true)
            compare(findChild(page, "quizResultPoints").visible, false)
            compare(findChild(page, "quizResultVouchers").visible, false)
            compare(findChild(page, "quizResultNotRecorded").visible, true)
            compare(findChild(page, "quizSubmitButton").visible, false)
            compare(findChild(page, "quizProgressText").text, "可逐题查看答案与解析")
        }

        function test_recordedResultVoucherCell_data() {
            return [
                { tag: "voucher target, null amount", target: "earned_grid_vouchers", vouchers: null, shown: true, text: "+—" },
                { tag: "voucher target, zero", target: "earned_grid_vouchers", vouchers: 0, shown: true, text: "+0" },
                { tag: "other target", target: "knowledge", vouchers: 3, shown: false, text: "" }
            ]
        }
        function test_recordedResultVoucherCell(data) {
            const page = openPage({ quizPaper: root.paper("r1", 1) })
            fakeHarness.setLauncherState({ quizLastResult: { status: "submitted", reward: { amount: 6, target: data.target },
                                                             earnedGridVouchers: data.vouchers } })
            const cell = findChild(page, "quizResultVouchers")
            compare(cell.visible, data.shown)
            if (data.shown)
                compare(cell.value, data.text)
            compare(findChild(page, "quizResultPoints").value, "+6")
        }

        function test_scoredOptionsShowResultAndIgnoreClicks() {
            const page = openPage({ quizPaper: root.paper("s1", 3) })
            page.chooseOption(page.paperQuestions()[0], "A")
            page.chooseOption(page.paperQuestions()[1], "B")
            fakeHarness.setLauncherState({ quizLastResult: { status: "submitted", results: [
                { questionId: 1, correct: true, correctOptionIds: ["A"] },
                { questionId: 2, correct: false, correctOptionIds: ["C"], explanation: "看铭牌" },
                { questionId: 3, correct: false, correctOptionIds: ["A"] }
            ] } })
            compare(option(page, "A").correctOption, true)
            compare(findChild(page, "quizWrongAnswerBox").visible, false)
            option(page, "B").clicked()
            compare(page.answers["1"], ["A"])

            findChild(page, "quizNextButton").clicked()
            compare(option(page, "B").wrongSelection, true)
            compare(option(page, "C").correctOption, true)
            compare(findChild(option(page, "C"), "quizOptionCheck").visible, true)
            compare(findChild(page, "quizWrongAnswerBox").visible, true)
            compare(findChild(page, "quizWrongAnswerText").text, "本题答错，正确答案：C. 丙")
            compare(findChild(page, "quizWrongAnswerExplanation").text, "解析：看铭牌")

            findChild(page, "quizNextButton").clicked()
            compare(option(page, "B").wrongSelection, false)
            compare(option(page, "A").correctOption, true)
            compare(findChild(page, "quizWrongAnswerBox").visible, true)
            compare(findChild(page, "quizWrongAnswerExplanation").visible, false)
        }

        function test_stemIsPlainAndContributorShown() {
            const page = openPage({ quizPaper: { attemptId: "m1", questions: [
                root.question(1, { stem: "<b>粗体</b>", contributor: { name: "张工" }, options: undefined })] } })
            const stem = findChild(page, "quizQuestionStem")
            compare(stem.text, "<b>粗体</b>")
            compare(stem.textFormat, Text.PlainText)
            compare(findChild(page, "quizQuestionContributor").text, "出题玩家：张工")
            compare(findChild(page, "quizOptionList").count, 0)
        }

        // --- Confirmations -----------------------------------------------------------

        function test_abandonAskesFirstUnlessScored() {
            const page = openPage({ quizPaper: root.paper("x1", 2) })
            findChild(page, "quizAbandonButton").clicked()
            const dialog = findChild(page, "quizAbandonPaperDialog")
            tryCompare(dialog, "opened", true, eventWaitMs)
            compare(calls(), [])
            compare(findChild(dialog, "quizConfirmMessage").text,
                    "退出后本卷作答不会保存，也不会计入成绩与奖励。\n\n已作答 0 / 2 题。")
            keyClick(Qt.Key_Escape)
            tryCompare(dialog, "visible", false, eventWaitMs)
            compare(page.paperQuestions().length, 2)
            findChild(page, "quizAbandonButton").clicked()
            tryCompare(dialog, "opened", true, eventWaitMs)
            mouseClick(dialog.footer.primaryButton)
            compare(calls(), ["clearQuizPaper"])
            tryCompare(dialog, "visible", false, eventWaitMs)

            fakeHarness.clearRecords()
            fakeHarness.setLauncherState({ quizLastResult: { status: "submitted" } })
            findChild(page, "quizAbandonButton").clicked()
            compare(calls(), ["clearQuizPaper"])
            compare(dialog.visible, false)
        }

        function test_submitDialogText_data() {
            return [
                { tag: "three of five", answered: 3, practice: false, warning: true,
                  text: "已作答 3 / 5 题。\n\n还有 2 题未作答，未作答的题目按 0 分计。\n\n提交后本卷不能再修改。" },
                { tag: "all answered", answered: 5, practice: false, warning: false,
                  text: "已作答 5 / 5 题。\n\n提交后本卷不能再修改。" },
                { tag: "practice", answered: 5, practice: true, warning: false,
                  text: "已作答 5 / 5 题。\n\n练习不记录成绩，提交后可以逐题查看答案与解析。" }
            ]
        }
        function test_submitDialogText(data) {
            const page = openPage({ quizPaper: root.paper("y1", 5, data.practice ? { context: "practice" } : {}) })
            for (let i = 0; i < data.answered; ++i)
                page.chooseOption(page.paperQuestions()[i], "A")
            launcher.setQuizQuestionIndex(4)
            findChild(page, "quizSubmitButton").clicked()
            const dialog = findChild(page, "quizSubmitPaperDialog")
            tryCompare(dialog, "opened", true, eventWaitMs)
            const message = findChild(dialog, "quizConfirmMessage")
            compare(message.text, data.text)
            compare(message.color, data.warning ? AppTheme.warning : AppTheme.textSecondary)
            compare(dialog.primaryText, data.practice ? "提交练习" : "提交并判分")
            dialog.primaryClicked()
            compare(calls().length, 1)
            verify(calls()[0].startsWith("submitQuiz:"))
            tryCompare(dialog, "visible", false, eventWaitMs)
        }

        function test_scoredResultClosesOpenConfirmations() {
            const page = openPage({ quizPaper: root.paper("z1", 1) })
            page.chooseOption(page.paperQuestions()[0], "A")
            findChild(page, "quizSubmitButton").clicked()
            const dialog = findChild(page, "quizSubmitPaperDialog")
            tryCompare(dialog, "opened", true, eventWaitMs)
            fakeHarness.setLauncherState({ quizBusy: true })
            compare(findChild(dialog, "quizSubmitPaperFooter").primaryEnabled, false)
            fakeHarness.setLauncherState({ quizBusy: false, quizLastResult: { status: "submitted" } })
            tryCompare(dialog, "visible", false, eventWaitMs)
        }
    }
}
