import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The quiz profile dialog, the knowledge leaderboard and the question
// contribution dialog against the fake controller.
Item {
    id: root
    width: 1100
    height: 800

    Component {
        id: profileComponent
        QuizProfileDialog { hostWindow: root }
    }
    Component {
        id: leaderboardComponent
        KnowledgeLeaderboardDialog { hostWindow: root }
    }
    Component {
        id: contributionComponent
        QuizContributionDialog {}
    }

    function domains() {
        return [{ domainId: "relay", name: "继电保护" }, { domainId: "non_professional", name: "非电网专业" },
                { domainId: "", name: "无标识" }]
    }

    function catalog(fields) {
        const c = { enabled: true, allowEdit: true, allowDelete: true,
                    banks: [{ bankId: 3, label: "安全规程" }, { bankId: 4, label: "继电保护" }],
                    types: [{ value: "single_choice", label: "单选题" }, { value: "multiple_choice", label: "多选题" },
                            { value: "true_false", label: "判断题" }, { value: "short_answer", label: "简答题" }],
                    difficulties: [{ value: "leisure", label: "休闲" }, { value: "standard", label: "标准" }],
                    limits: { stem: 20, option: 10, answer: 30, explanation: 40, maxOptions: 6 } }
        for (const key in fields)
            c[key] = fields[key]
        return c
    }

    TestCase {
        name: "QuizDialogs"
        when: windowShown

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.clearRecords()
            i18n.setLanguage("zh-CN")
        }

        function calls() {
            return fakeHarness.launcherCalls()
        }

        // Items a Repeater made hang in the visual tree only.
        function findVisual(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            const kids = item.children || []
            for (let i = 0; i < kids.length; ++i) {
                const found = findVisual(kids[i], name)
                if (found)
                    return found
            }
            if (item.contentItem && kids.indexOf(item.contentItem) < 0)
                return findVisual(item.contentItem, name)
            return null
        }

        // --- Quiz profile dialog ------------------------------------------------

        function openProfile(state) {
            fakeHarness.setLauncherState(state)
            const dialog = createTemporaryObject(profileComponent, root)
            dialog.showFirstSetup()
            tryCompare(dialog, "opened", true, eventWaitMs)
            return dialog
        }

        function test_profileFill_data() {
            return [
                { tag: "defaults domain", profile: {}, defaults: { professionDomain: "non_professional" },
                  domain: 1, difficulty: 1, error: true, random: true },
                { tag: "fallback id", profile: {}, defaults: {}, domain: 1, difficulty: 1, error: true, random: true },
                { tag: "unknown id picks first", profile: { professionDomain: "nope", difficulty: "hard" }, defaults: {},
                  domain: 0, difficulty: 1, error: true, random: true },
                { tag: "profile flags win", profile: { difficulty: "expert", errorQuizEnabled: null,
                                                       randomQuizEnabled: false },
                  defaults: { errorQuizEnabled: false, randomQuizEnabled: true }, domain: 1, difficulty: 3,
                  error: true, random: false },
                { tag: "defaults flags", profile: {}, defaults: { errorQuizEnabled: false, difficulty: "leisure" },
                  domain: 1, difficulty: 0, error: false, random: true }
            ]
        }
        function test_profileFill(data) {
            const dialog = openProfile({ quizDomains: root.domains(), quizProfile: data.profile,
                                         quizDefaults: data.defaults })
            compare(findChild(dialog, "quizProfileProfessionBox").currentIndex, data.domain)
            compare(findChild(dialog, "quizProfileDifficultyBox").currentIndex, data.difficulty)
            compare(findChild(dialog, "quizProfileErrorQuizCheck").checked, data.error)
            compare(findChild(dialog, "quizProfileRandomQuizCheck").checked, data.random)
        }

        function test_profileSaveAndOutcome() {
            const dialog = openProfile({ quizDomains: root.domains(), quizProfile: {} })
            const footer = findChild(dialog, "quizProfileFooter")
            compare(footer.primaryText, "保存并开始")
            findChild(dialog, "quizProfileProfessionBox").currentIndex = 2
            findChild(dialog, "quizProfileRandomQuizCheck").checked = false
            footer.primaryClicked()
            compare(calls(), ["saveQuizProfile:non_professional|standard|true|false"])
            compare(dialog.waitingForSave, true)
            // The start of the save, then a success without onboarding: stays open.
            fakeHarness.setLauncherState({ quizBusy: true })
            compare(footer.primaryEnabled, false)
            fakeHarness.setLauncherState({ quizBusy: false, quizProfile: { professionDomain: "relay" } })
            compare(dialog.opened, true)
            compare(dialog.waitingForSave, true)
            fakeHarness.setLauncherState({ quizProfile: { onboardingComplete: true } })
            tryCompare(dialog, "visible", false, eventWaitMs)
            compare(dialog.waitingForSave, false)
        }

        function test_profileFailedSaveShowsError() {
            const dialog = openProfile({ quizDomains: root.domains(), quizProfile: {} })
            findChild(dialog, "quizProfileFooter").primaryClicked()
            fakeHarness.setLauncherState({ quizError: "题库偏好保存失败" })
            compare(dialog.opened, true)
            compare(dialog.waitingForSave, false)
            const error = findChild(dialog, "quizProfileError")
            compare(error.visible, true)
            compare(error.text, "题库偏好保存失败")
            findChild(dialog, "quizProfileFooter").secondaryClicked()
            tryCompare(dialog, "visible", false, eventWaitMs)
        }

        function test_profileLockAndNote_data() {
            return [
                { tag: "locked", override: false, enabled: false, lock: true,
                  note: "专业只影响题库分发和独立知识评分，不影响电网经营主线；首次保存后由后台锁定专业。" },
                { tag: "override", override: true, enabled: true, lock: false,
                  note: "专业只影响题库分发和独立知识评分，不影响电网经营主线；可在知识挑战页面修改。" }
            ]
        }
        function test_profileLockAndNote(data) {
            const dialog = openProfile({ quizDomains: root.domains(), quizAllowDomainOverride: data.override,
                                         quizProfile: { onboardingComplete: true } })
            compare(findChild(dialog, "quizProfileProfessionBox").enabled, data.enabled)
            compare(findChild(dialog, "quizProfileLockNote").visible, data.lock)
            compare(findChild(dialog, "quizProfileNote").text, data.note)
        }

        function test_profileClosesOnEscapeOnly() {
            const dialog = openProfile({ quizDomains: root.domains(), quizProfile: {} })
            mouseClick(root, 5, 5)
            compare(dialog.opened, true)
            keyClick(Qt.Key_Escape)
            tryCompare(dialog, "visible", false, eventWaitMs)
        }

        // --- Knowledge leaderboard ----------------------------------------------

        function rankRows(dialog) {
            const list = findChild(dialog, "rankingList")
            list.forceLayout()
            const rows = []
            for (let i = 0; i < list.contentItem.children.length; ++i) {
                if (list.contentItem.children[i].objectName === "rankRow")
                    rows.push(list.contentItem.children[i])
            }
            return rows.sort((a, b) => a.y - b.y)
        }

        function test_leaderboardRequestsTopTwentyOnOpenAndRefresh() {
            const dialog = createTemporaryObject(leaderboardComponent, root)
            dialog.open()
            tryCompare(dialog, "opened", true, eventWaitMs)
            findChild(dialog, "leaderboardRefreshButton").clicked()
            compare(calls(), ["refreshQuizLeaderboard:20", "refreshQuizLeaderboard:20"])
            compare(findChild(dialog, "leaderboardEmptyText").visible, true)
            compare(findChild(dialog, "leaderboardMyRank").text, "我的排名  #—")
            fakeHarness.setLauncherState({ quizMyRank: 5 })
            compare(findChild(dialog, "leaderboardMyRank").text, "我的排名  #5")
        }

        function test_leaderboardFailureShowsItsError() {
            fakeHarness.setLauncherState({ quizLeaderboardError: "知识排行榜加载失败，请稍后刷新" })
            const dialog = createTemporaryObject(leaderboardComponent, root)
            dialog.open()
            tryCompare(dialog, "opened", true, eventWaitMs)
            const error = findChild(dialog, "leaderboardErrorText")
            compare(error.text, "知识排行榜加载失败，请稍后刷新")
            verify(findChild(dialog, "leaderboardErrorBox").visible)
            compare(findChild(dialog, "leaderboardEmptyText").visible, false)
            // Rows already received stay listed under the error.
            fakeHarness.setLauncherState({ quizLeaderboard: [{ rank: 1, displayName: "甲", points: 10 }] })
            verify(findChild(dialog, "leaderboardErrorBox").visible)
            compare(findChild(dialog, "rankingList").count, 1)
            fakeHarness.setLauncherState({ quizLeaderboardError: "" })
            verify(!findChild(dialog, "leaderboardErrorBox").visible)
        }

        function test_leaderboardRows() {
            fakeHarness.setLauncherState({
                quizDomains: [{ domainId: "relay", name: "继电保护" }, { domainId: "meter", name: "" }],
                quizLeaderboard: [
                    { rank: 1, name: "学霸", professionName: "配网运维", professionDomain: "relay", accuracy: 87.5,
                      knowledgePoints: 1250, rewardTarget: "earned_grid_vouchers", earnedGridVouchers: 0,
                      isCurrentPlayer: true },
                    { name: "无名", professionDomain: "relay", rewardTarget: "earned_grid_vouchers",
                      earnedGridVouchers: null },
                    { rank: 4, name: "路人", professionDomain: "meter", earnedGridVouchers: 8 },
                    { rank: 7 }
                ] })
            const dialog = createTemporaryObject(leaderboardComponent, root)
            dialog.open()
            tryCompare(dialog, "opened", true, eventWaitMs)
            const rows = rankRows(dialog)
            compare(rows.length, 4)
            const points = Number(1250).toLocaleString(Qt.locale())
            compare(findChild(rows[0], "rankDomain").text, "专业  配网运维")
            compare(findChild(rows[0], "rankAccuracy").text, "87.5%")
            compare(findChild(rows[0], "rankPoints").text, points)
            compare(findChild(rows[0], "rankVouchers").text, Number(0).toLocaleString(Qt.locale()))
            compare(rows[0].color, AppTheme.tintStrong)
            compare(rows[0].border.color, AppTheme.primary)
            compare(findChild(rows[1], "rankText").text, "0")
            compare(findChild(rows[1], "rankText").color, AppTheme.warning)
            compare(findChild(rows[1], "rankDomain").text, "专业  继电保护")
            compare(findChild(rows[1], "rankAccuracy").text, "0%")
            compare(findChild(rows[1], "rankVouchers").text, "—")
            compare(rows[1].color, AppTheme.surfaceRaised)
            compare(findChild(rows[2], "rankText").color, AppTheme.textMuted)
            compare(findChild(rows[2], "rankDomain").text, "专业  meter")
            compare(findChild(rows[2], "rankVouchers").text, "—")
            compare(findChild(rows[3], "rankName").text, "")
            compare(findChild(rows[3], "rankDomain").text, "专业  非电网专业 / 通识")
            compare(findChild(rows[3], "rankPoints").text, Number(0).toLocaleString(Qt.locale()))
        }

        // --- Question contribution dialog ---------------------------------------

        function openContributions(state) {
            fakeHarness.setLauncherState(Object.assign({ loggedIn: true, userId: "7", quizContributionReady: true,
                                                         quizContributionCatalog: root.catalog({}) }, state || {}))
            const dialog = createTemporaryObject(contributionComponent, root)
            dialog.open()
            tryCompare(dialog, "opened", true, eventWaitMs)
            return dialog
        }

        function footer(dialog) {
            return findChild(dialog, "quizContributionSubmitFooter")
        }

        function test_contributionOpeningReloadsAndKeepsDraftForSamePlayer() {
            const dialog = openContributions({ quizContributionPage: 2 })
            compare(calls(), ["refreshQuizContributions:2"])
            footer(dialog).primaryClicked()
            compare(dialog.stage, 1)
            compare(dialog.selectedBankId, 3)
            compare(dialog.selectedType, "single_choice")
            compare(dialog.selectedDifficulty, "standard")
            footer(dialog).primaryClicked()
            compare(dialog.stage, 2)
            findChild(dialog, "contributionStemField").text = "草稿"
            dialog.close()
            tryCompare(dialog, "visible", false, eventWaitMs)
            dialog.open()
            tryCompare(dialog, "opened", true, eventWaitMs)
            compare(dialog.stage, 2)
            compare(findChild(dialog, "contributionStemField").text, "草稿")
            // Another player signs in: the draft goes, the dialog closes.
            fakeHarness.setLauncherState({ userId: "8" })
            tryCompare(dialog, "visible", false, eventWaitMs)
            compare(dialog.stage, 0)
            compare(dialog.editorType, "")
            compare(findChild(dialog, "contributionStemField").text, "")
        }

        // The dialog goes with the quiz page when the player leaves it; the
        // question being written comes back with the next one, from the
        // session's drafts, where the player left it.
        function test_contributionDraftOutlivesTheDialog() {
            let dialog = openContributions({})
            footer(dialog).primaryClicked()
            dialog.selectedBankId = 4
            footer(dialog).primaryClicked()
            findChild(dialog, "contributionStemField").text = "主变压器的作用？"
            dialog.setOptionText(0, "升压")
            dialog.setOptionText(1, "降压")
            dialog.chooseAnswer("B")
            findChild(dialog, "contributionExplanationField").text = "降压送电"
            dialog.close()
            tryCompare(dialog, "visible", false, eventWaitMs)
            dialog.destroy()
            tryVerify(() => findChild(root, "quizContributionDialog") === null, eventWaitMs)

            dialog = openContributions({})
            compare(dialog.stage, 2)
            compare(dialog.selectedBankId, 4)
            compare(dialog.editorType, "single_choice")
            compare(findChild(dialog, "contributionStemField").text, "主变压器的作用？")
            compare(findChild(dialog, "contributionExplanationField").text, "降压送电")
            compare(dialog.optionRows().map(r => r.optionText), ["升压", "降压", "", ""])
            compare(dialog.correctAnswers, ["B"])
        }

        function test_contributionSingleChoiceDraft() {
            const dialog = openContributions({})
            footer(dialog).primaryClicked()
            footer(dialog).primaryClicked()
            compare(dialog.optionRows().map(r => r.optionId), ["A", "B", "C", "D"])
            findChild(dialog, "contributionStemField").text = "主变压器的作用？"
            const texts = ["升压", "降压", "储能", "滤波"]
            for (let i = 0; i < 4; ++i)
                dialog.setOptionText(i, texts[i])
            compare(footer(dialog).primaryEnabled, false)
            dialog.chooseAnswer("B")
            dialog.chooseAnswer("B")
            compare(dialog.correctAnswers, ["B"])
            dialog.chooseAnswer("A")
            compare(dialog.correctAnswers, ["A"])
            compare(footer(dialog).primaryEnabled, true)
            dialog.setOptionText(3, "   ")
            compare(footer(dialog).primaryEnabled, false)
            dialog.setOptionText(3, "滤波")
            footer(dialog).primaryClicked()
            compare(calls().pop(), 'saveQuizContribution:{"bankId":3,"correctOptionIds":["A"],"difficulty":"standard",'
                                   + '"explanation":"","options":[{"option_id":"A","text":"升压"},'
                                   + '{"option_id":"B","text":"降压"},{"option_id":"C","text":"储能"},'
                                   + '{"option_id":"D","text":"滤波"}],"referenceAnswer":"","stem":"主变压器的作用？",'
                                   + '"type":"single_choice"}')
            fakeHarness.emitQuizContributionSaved({ id: 9 })
            compare(dialog.stage, 0)
            compare(dialog.editorType, "")
            compare(dialog.successMessage, "已提交，等待管理员审核。")
            compare(findChild(dialog, "contributionStatusText").text, "已提交，等待管理员审核。")
        }

        function test_contributionOptionRows() {
            const dialog = openContributions({})
            dialog.newQuestion()
            dialog.selectedType = "multiple_choice"
            dialog.prepareEditor()
            const add = findChild(dialog, "contributionAddOption")
            add.clicked()
            add.clicked()
            compare(dialog.optionRows().map(r => r.optionId), ["A", "B", "C", "D", "E", "F"])
            compare(add.enabled, false)
            dialog.chooseAnswer("F")
            dialog.chooseAnswer("A")
            compare(dialog.correctAnswers, ["F", "A"])
            dialog.removeOption()
            compare(dialog.correctAnswers, ["A"])
            for (let i = 0; i < 3; ++i)
                dialog.removeOption()
            compare(dialog.optionRows().length, 2)
            dialog.removeOption()
            compare(dialog.optionRows().length, 2)
            compare(findChild(dialog, "contributionRemoveOption").enabled, false)
        }

        function test_contributionTypeSwitchResetsOptionsButKeepsStem() {
            const dialog = openContributions({})
            dialog.newQuestion()
            dialog.prepareEditor()
            findChild(dialog, "contributionStemField").text = "题干"
            findChild(dialog, "contributionExplanationField").text = "解析"
            dialog.chooseAnswer("A")
            dialog.stage = 1
            dialog.prepareEditor()
            compare(dialog.correctAnswers, ["A"])
            dialog.stage = 1
            dialog.selectedType = "true_false"
            dialog.prepareEditor()
            compare(dialog.optionRows(), [{ optionId: "T", optionText: "正确" }, { optionId: "F", optionText: "错误" }])
            compare(dialog.correctAnswers, [])
            compare(findChild(dialog, "contributionStemField").text, "题干")
            compare(findChild(dialog, "contributionExplanationField").text, "解析")
            dialog.chooseAnswer("T")
            compare(dialog.buildDraft().options, [])
            compare(dialog.canSubmit(), true)
        }

        function test_contributionShortAnswerNeedsReference() {
            const dialog = openContributions({})
            dialog.newQuestion()
            dialog.selectedType = "short_answer"
            dialog.prepareEditor()
            findChild(dialog, "contributionStemField").text = "简述"
            compare(dialog.canSubmit(), false)
            findChild(dialog, "contributionReferenceField").text = "  "
            compare(dialog.canSubmit(), false)
            findChild(dialog, "contributionReferenceField").text = "先验电"
            compare(dialog.canSubmit(), true)
            compare(dialog.buildDraft().referenceAnswer, "先验电")
        }

        function test_contributionTextsAreCutToLimits() {
            const dialog = openContributions({})
            dialog.newQuestion()
            dialog.prepareEditor()
            const stem = findChild(dialog, "contributionStemField")
            stem.text = "一二三四五六七八九十一二三四五六七八九十超出"
            compare(stem.text.length, 20)
            compare(findVisual(dialog.contentItem, "contributionOptionA").maximumLength, 10)
        }

        // A stored true/false question comes back without its rows, or with
        // rows of the server's own naming: either way the editor shows "T" and
        // "F" with the stored answer ticked, and can submit it again.
        function test_contributionTrueFalseRebuiltFromTheStoredAnswer_data() {
            return [
                { tag: "no rows, T", options: [], correct: ["T"], answer: ["T"] },
                { tag: "no rows, F", options: [], correct: ["F"], answer: ["F"] },
                { tag: "server rows by text", options: [{ option_id: "a", text: "错误" }, { option_id: "b", text: "正确" }],
                  correct: ["b"], answer: ["T"] },
                { tag: "server rows by place", options: [{ option_id: "x", text: "是" }, { option_id: "y", text: "否" }],
                  correct: ["y"], answer: ["F"] },
                { tag: "unknown answer", options: [], correct: ["Q"], answer: [] },
                { tag: "no answer", options: [], correct: [], answer: [] }
            ]
        }
        function test_contributionTrueFalseRebuiltFromTheStoredAnswer(data) {
            const question = { id: 21, revision: 3, bankId: 4, type: "true_false", difficulty: "leisure", stem: "先验电后接地",
                               options: data.options, correctOptionIds: data.correct, status: "pending", canEdit: true }
            const dialog = openContributions({ quizContributions: [question], quizContributionTotal: 1 })
            const card = findVisual(dialog.contentItem, "contributionCard")
            findChild(card, "contributionViewButton").clicked()
            compare(dialog.optionRows(), [{ optionId: "T", optionText: "正确" }, { optionId: "F", optionText: "错误" }])
            compare(dialog.correctAnswers, data.answer)
            for (const id of ["T", "F"]) {
                const box = findVisual(dialog.contentItem, "contributionAnswer" + id)
                verify(box, id)
                compare(box.checked, data.answer.indexOf(id) >= 0, id)
            }
            footer(dialog).secondaryClicked()
            compare(dialog.stage, 0)
            findChild(findVisual(dialog.contentItem, "contributionCard"), "contributionEditButton").clicked()
            footer(dialog).primaryClicked()
            compare(dialog.stage, 2)
            compare(dialog.canSubmit(), data.answer.length === 1)
            if (data.answer.length === 0)
                dialog.chooseAnswer("T")
            fakeHarness.clearRecords()
            footer(dialog).primaryClicked()
            const sent = calls().filter(call => call.startsWith("saveQuizContribution:"))
            compare(sent.length, 1)
            const draft = JSON.parse(sent[0].substring("saveQuizContribution:".length))
            compare(draft.type, "true_false")
            compare(draft.options, [])
            compare(draft.correctOptionIds, data.answer.length === 1 ? data.answer : ["T"])
            compare(draft.id, 21)
        }

        function test_contributionTextAreasCutAtAWholeCharacter_data() {
            // The stem limit is 20 UTF-16 units; "𝒜" is one pair (two units).
            return [
                { tag: "pair across the limit", text: "一二三四五六七八九十一二三四五六七八九𝒜尾", cut: "一二三四五六七八九十一二三四五六七八九" },
                { tag: "pair inside the limit", text: "一二三四五六七八九十一二三四五六七八𝒜尾", cut: "一二三四五六七八九十一二三四五六七八𝒜" },
                { tag: "no pair", text: "一二三四五六七八九十一二三四五六七八九十超", cut: "一二三四五六七八九十一二三四五六七八九十" }
            ]
        }
        function test_contributionTextAreasCutAtAWholeCharacter(data) {
            const dialog = openContributions({})
            dialog.newQuestion()
            dialog.prepareEditor()
            const stem = findChild(dialog, "contributionStemField")
            stem.text = data.text
            compare(stem.text, data.cut)
            const last = stem.text.charCodeAt(stem.text.length - 1)
            verify(!(last >= 0xD800 && last <= 0xDBFF), "no lone high surrogate at the end")
        }

        function test_contributionAuthorLineLeavesOutBlanks_data() {
            return [
                { tag: "whole", name: "张三", user: "zs", at: "2026-12-01", line: "张三 (@zs) · 2026-12-01" },
                { tag: "no user name", name: "张三", user: "", at: "2026-12-01", line: "张三 · 2026-12-01" },
                { tag: "blank author", name: " ", user: undefined, at: "2026-12-01", line: "2026-12-01" },
                { tag: "only the user name", name: "", user: "zs", at: "", line: "(@zs)" },
                { tag: "nothing", name: undefined, user: undefined, at: undefined, line: "" }
            ]
        }
        function test_contributionAuthorLineLeavesOutBlanks(data) {
            const question = { id: 12, revision: 1, bankId: 4, type: "true_false", difficulty: "leisure", stem: "判断",
                               options: [], correctOptionIds: [], status: "pending", authorName: data.name,
                               authorUsername: data.user, updatedAt: data.at }
            const dialog = openContributions({ quizContributions: [question], quizContributionTotal: 1 })
            const card = findVisual(dialog.contentItem, "contributionCard")
            compare(findChild(card, "contributionCardAuthor").text, data.line)
        }

        function test_contributionEditViewAndPermissions() {
            const question = { id: 11, revision: 2, bankId: 4, type: "true_false", difficulty: "leisure", stem: "判断",
                               options: [{ option_id: "T", text: "对" }, { option_id: "F", text: "错" }],
                               correctOptionIds: ["F"], status: "rejected", authorName: "张三",
                               authorUsername: "zs", updatedAt: "2026-12-01", reviewNote: "表述不清",
                               canEdit: true, canDelete: true }
            const dialog = openContributions({ quizContributions: [question], quizContributionTotal: 1,
                                               quizContributionCatalog: root.catalog({ allowEdit: false }) })
            const card = findVisual(dialog.contentItem, "contributionCard")
            compare(findChild(card, "contributionCardTitle").text, "未通过 · 判断题")
            compare(findChild(card, "contributionCardAuthor").text, "张三 (@zs) · 2026-12-01")
            compare(findChild(card, "contributionCardReviewNote").text, "审核说明：表述不清")
            findChild(card, "contributionEditButton").clicked()
            compare(dialog.stage, 1)
            compare(dialog.editingId, 11)
            // The two rows are the editor's own, the stored answer ticked on them.
            compare(dialog.optionRows(), [{ optionId: "T", optionText: "正确" }, { optionId: "F", optionText: "错误" }])
            compare(dialog.correctAnswers, ["F"])
            // The catalogue forbids edits: neither confirmation nor submission.
            compare(footer(dialog).primaryEnabled, false)
            dialog.stage = 2
            compare(dialog.canSubmit(), false)
            fakeHarness.setLauncherState({ quizContributionCatalog: root.catalog({}) })
            compare(dialog.canSubmit(), true)
            const draft = dialog.buildDraft()
            compare(draft.id, 11)
            compare(draft.revision, 2)

            dialog.stage = 0
            findChild(card, "contributionViewButton").clicked()
            compare(dialog.viewOnly, true)
            compare(dialog.stage, 2)
            compare(footer(dialog).primaryVisible, false)
            compare(findChild(dialog, "editorColumn").enabled, false)
            footer(dialog).secondaryClicked()
            compare(dialog.stage, 0)
            compare(dialog.editorType, "")
        }

        function test_contributionDelete() {
            const question = { id: 11, revision: 2, type: "single_choice", stem: "删我", canDelete: true }
            const dialog = openContributions({ quizContributions: [question], quizContributionTotal: 1,
                                               quizContributionCatalog: root.catalog({ allowDelete: false }) })
            findChild(findVisual(dialog.contentItem, "contributionCard"), "contributionDeleteButton").clicked()
            const confirm = findChild(dialog, "quizContributionDeleteDialog")
            tryCompare(confirm, "opened", true, eventWaitMs)
            const confirmFooter = findChild(confirm, "quizContributionDeleteFooter")
            compare(confirmFooter.primaryEnabled, false)
            fakeHarness.setLauncherState({ quizContributionCatalog: root.catalog({}) })
            compare(confirmFooter.primaryEnabled, true)
            fakeHarness.clearRecords()
            mouseClick(confirmFooter.primaryButton)
            compare(calls(), ["deleteQuizContribution:11|2"])
            tryCompare(confirm, "visible", false, eventWaitMs)
            fakeHarness.emitQuizContributionDeleted(11)
            compare(dialog.successMessage, "题目已删除。")
        }

        function test_contributionPager_data() {
            return [
                { tag: "exactly twenty", total: 20, page: 1, shown: false },
                { tag: "twenty-one", total: 21, page: 1, shown: true, text: "1 / 2", previous: false, next: true },
                { tag: "last page", total: 41, page: 3, shown: true, text: "3 / 3", previous: true, next: false }
            ]
        }
        function test_contributionPager(data) {
            const dialog = openContributions({ quizContributionTotal: data.total, quizContributionPage: data.page })
            compare(findChild(dialog, "contributionPager").visible, data.shown)
            if (!data.shown)
                return
            compare(findChild(dialog, "contributionPageText").text, data.text)
            compare(findChild(dialog, "contributionPreviousPage").enabled, data.previous)
            compare(findChild(dialog, "contributionNextPage").enabled, data.next)
        }

        function test_contributionStatusAndBusy() {
            const dialog = openContributions({ quizContributionCatalog: root.catalog({ enabled: false }) })
            const status = findChild(dialog, "contributionStatusText")
            compare(status.text, "后台已关闭新题投稿，仍可查看自己的题目。")
            compare(footer(dialog).primaryEnabled, false)
            fakeHarness.setLauncherState({ quizContributionError: "题库投稿服务暂不可用" })
            compare(status.text, "题库投稿服务暂不可用")
            compare(status.color, AppTheme.danger)
            fakeHarness.setLauncherState({ quizContributionBusy: true })
            compare(status.text, "正在读取或提交题目…")
            compare(footer(dialog).secondaryEnabled, false)
            keyClick(Qt.Key_Escape)
            compare(dialog.opened, true)
        }
    }
}
