import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The recruitment page: what it asks the recruitment service for, what each
// card shows and which decisions it forwards, with which arguments.
Item {
    id: root
    width: 1200
    height: 900

    Component {
        id: pageComponent
        LauncherRecruitmentPage { width: root.width; height: root.height }
    }

    readonly property var catalog: ({
        stationTypes: [{ id: "sub110", name: "110kV变电站" }],
        dutyCategories: [{ id: "ops", name: "运行值班" }],
        certificates: [{ id: "c-ops", name: "值班员证" }, { id: 7, name: "数字证" }],
        permissions: [{ id: "switch", name: "倒闸操作" }, { id: "patrol", name: "巡视" }],
        positions: [
            { id: "p1", name: "值班员", enabled: true },
            { id: "p2", name: "检修工", enabled: false },
            { id: "p3", name: "调度员", enabled: true }
        ]
    })

    function posting(fields) {
        const entry = { postingKey: "post-1", title: "夜班值班员", stationType: "sub110", dutyCategory: "ops",
                        company: { companyName: "东郊供电", ownerName: "老王", activeEmployees: 3, capacity: 5 },
                        monthlySalary: 12000, contractMonths: 6, workShift: "夜班", hiredCount: 1, headcount: 2,
                        requiredCertificateId: "c-ops" }
        for (const key in fields)
            entry[key] = fields[key]
        return entry
    }

    function contract(fields) {
        const entry = { contractNo: "HT-1", positionName: "值班员", status: "active",
                        company: { companyName: "东郊供电" }, employeeName: "小李", monthlySalary: 9000,
                        dailySalary: 300, startsAtUtc: "2026-01-01T00:00:00Z", endsAtUtc: "2026-07-01T00:00:00Z",
                        currentPeriodDutyGameDays: 4, currentPeriodAccruedWage: 1200.5, totalPaid: 20000,
                        health: 72.5, hunger: 72.4, onDuty: false, absenceDeadlineUtc: "2026-02-01T08:30:00Z",
                        absenceStrikes: 1, permissions: ["switch", "patrol"] }
        for (const key in fields)
            entry[key] = fields[key]
        return entry
    }

    TestCase {
        name: "LauncherRecruitmentPage"
        when: windowShown

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.clearRecords()
            i18n.setLanguage("zh-CN")
            fakeHarness.setCurrentLanguage("zh-CN")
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

        function selectTab(page, key) {
            mouseClick(findChild(page, "recruitmentTab_" + key))
        }

        function card(page, index) {
            const found = findChild(page, "recruitmentCard_" + index)
            verify(found, "card " + index)
            return found
        }

        function buttonIn(item, name) {
            const found = findChild(item, name)
            verify(found, name)
            return found
        }

        function test_tabsAskForTheirData_data() {
            return [
                { tag: "market", key: "market", calls: ["recruitment.refresh", "recruitment.loadPostings:||1"] },
                { tag: "talent", key: "talent", calls: ["recruitment.refresh", "recruitment.loadResumes:1"] },
                { tag: "job", key: "job", calls: ["recruitment.refresh"] },
                { tag: "apps", key: "apps", calls: ["recruitment.refresh"] },
                { tag: "resume", key: "resume", calls: ["recruitment.refresh"] }
            ]
        }
        function test_tabsAskForTheirData(data) {
            const page = openPage()
            // Created hidden or not, the page loads the market once on its own.
            compare(recruitmentCalls(), ["recruitment.refresh", "recruitment.loadPostings:||1"])
            fakeHarness.clearRecords()
            // A busy service still lets the tabs switch; it ignores what it must.
            fakeHarness.setRecruitmentState({ busy: true })
            selectTab(page, data.key)
            compare(page.tab, data.key)
            compare(recruitmentCalls(), data.calls)
            verify(!findChild(page, "recruitmentRefreshButton").enabled)
        }

        function test_showingThePageRefreshesIt() {
            const page = openPage()
            selectTab(page, "talent")
            page.visible = false
            fakeHarness.clearRecords()
            page.visible = true
            compare(recruitmentCalls(), ["recruitment.refresh", "recruitment.loadResumes:1"])
            compare(page.tab, "talent")
        }

        function test_pager_data() {
            return [
                { tag: "nothing yet", page: 1, total: 0, perPage: 40, busy: false, back: false, forward: false, label: "第 1/1 页 · 共 0 条" },
                { tag: "first of two", page: 1, total: 80, perPage: 40, busy: false, back: false, forward: true, label: "第 1/2 页 · 共 80 条" },
                { tag: "last of two", page: 2, total: 80, perPage: 40, busy: false, back: true, forward: false, label: "第 2/2 页 · 共 80 条" },
                { tag: "one more entry", page: 2, total: 81, perPage: 40, busy: false, back: true, forward: true, label: "第 2/3 页 · 共 81 条" },
                { tag: "busy", page: 2, total: 81, perPage: 40, busy: true, back: false, forward: false, label: "第 2/3 页 · 共 81 条" }
            ]
        }
        function test_pager(data) {
            const page = openPage()
            fakeHarness.setRecruitmentState({ postingsPage: data.page, postingsTotal: data.total,
                                              postingsPerPage: data.perPage, busy: data.busy })
            const back = findChild(page, "recruitmentPreviousPage")
            const forward = findChild(page, "recruitmentNextPage")
            compare(back.enabled, data.back)
            compare(forward.enabled, data.forward)
            compare(findChild(page, "recruitmentPagerLabel").text, data.label)
            verify(findChild(page, "recruitmentPager").visible)
            fakeHarness.clearRecords()
            if (data.forward) {
                mouseClick(forward)
                compare(recruitmentCalls(), ["recruitment.loadPostings:||" + (data.page + 1)])
            }
            if (data.back) {
                fakeHarness.clearRecords()
                mouseClick(back)
                compare(recruitmentCalls(), ["recruitment.loadPostings:||" + (data.page - 1)])
            }
        }

        function test_pagerFollowsTheTalentListAndHidesElsewhere() {
            const page = openPage()
            fakeHarness.setRecruitmentState({ postingsPage: 1, postingsTotal: 5, resumesPage: 3, resumesTotal: 120 })
            selectTab(page, "talent")
            compare(findChild(page, "recruitmentPagerLabel").text, "第 3/3 页 · 共 120 条")
            fakeHarness.clearRecords()
            mouseClick(findChild(page, "recruitmentPreviousPage"))
            compare(recruitmentCalls(), ["recruitment.loadResumes:2"])
            selectTab(page, "job")
            verify(!findChild(page, "recruitmentPager").visible)
        }

        function test_withoutAServiceNothingIsAsked() {
            fakeHarness.setRecruitmentAvailable(false)
            const page = openPage()
            compare(page.svc, null)
            compare(findChild(page, "recruitmentStatusLine").text, "当前版本未加载招聘服务")
            verify(!findChild(page, "recruitmentRefreshButton").enabled)
            verify(!findChild(page, "recruitmentNextPage").enabled)
            compare(findChild(page, "recruitmentPagerLabel").text, "第 1/1 页 · 共 0 条")
            selectTab(page, "market")
            compare(recruitmentCalls(), [])
            compare(page.nameOf("certificates", "c-ops"), "c-ops")
            verify(!page.heldCertificate("c-ops"))
            compare(page.rowsForTab(), [])
        }

        function test_statusLineTranslatesTheServiceStatus() {
            fakeHarness.setTranslations("en-US", { "请联网登录后使用人员招聘与证书考试": "Sign in online first" })
            const page = openPage()
            const line = findChild(page, "recruitmentStatusLine")
            fakeHarness.setRecruitmentState({ status: "" })
            verify(!line.visible)
            fakeHarness.setRecruitmentState({ status: "请联网登录后使用人员招聘与证书考试" })
            i18n.setLanguage("en-US")
            compare(line.text, "Sign in online first")
            verify(line.visible)
        }

        function test_heldCertificateNeedsTheSameIdAndAValidFlag_data() {
            return [
                { tag: "valid", certificates: [{ certificateId: "c-ops", valid: true }], id: "c-ops", held: true },
                { tag: "expired", certificates: [{ certificateId: "c-ops", valid: false }], id: "c-ops", held: false },
                { tag: "number against text", certificates: [{ certificateId: 7, valid: true }], id: "7", held: false },
                { tag: "same number", certificates: [{ certificateId: 7, valid: true }], id: 7, held: true },
                { tag: "truthy but not true", certificates: [{ certificateId: "c-ops", valid: 1 }], id: "c-ops", held: false },
                { tag: "no list", certificates: undefined, id: "c-ops", held: false }
            ]
        }
        function test_heldCertificateNeedsTheSameIdAndAValidFlag(data) {
            const page = openPage()
            fakeHarness.setRecruitmentState({ my: data.certificates === undefined ? {} : { certificates: data.certificates } })
            compare(page.heldCertificate(data.id), data.held)
        }

        function test_sharedHelpers() {
            const page = openPage()
            compare(page.joinNames(["甲", "乙"]), "甲、乙")
            compare(page.joinNames([{ name: "甲" }, { name: "乙" }], "name"), "甲、乙")
            compare(page.joinNames([], "name"), "")
            compare(page.joinNames(undefined, "name"), "")
            compare(page.permissionNames(["switch", "unknown"]), "倒闸操作、unknown")
            fakeHarness.setRecruitmentState({ my: { companies: [
                { postings: [{ postingKey: "a", status: "open" }, { postingKey: "b", status: "closed" }] },
                { },
                { postings: [{ postingKey: "c", status: "open" }] }
            ] } })
            compare(page.openPostingsOfMine().map(p => p.postingKey), ["a", "c"])
        }

        function test_applicationsListIncomingFirstWithoutTouchingTheService() {
            const page = openPage()
            const incoming = [{ applicationKey: "in-1" }, { applicationKey: "in-2" }]
            fakeHarness.setRecruitmentState({ my: { incomingApplications: incoming,
                                                    myApplications: [{ applicationKey: "own-1" }] } })
            selectTab(page, "apps")
            const rows = page.rowsForTab()
            compare(rows.map(r => r.applicationKey), ["in-1", "in-2", "own-1"])
            compare(rows.map(r => r.incomingRow === true), [true, true, false])
            verify(page.svc.my.incomingApplications[0].incomingRow === undefined)
        }

        function test_noticesShowInTheToast() {
            const page = openPage()
            const toast = findChild(page, "recruitmentToast")
            verify(!toast.visible)
            fakeHarness.emitRecruitmentNotice("应聘已提交，等待单位审核", false)
            verify(toast.visible)
            compare(findChild(page, "recruitmentToastText").text, "应聘已提交，等待单位审核")
            verify(Qt.colorEqual(toast.color, AppTheme.surfaceRaised))
            fakeHarness.emitRecruitmentNotice("后端需升级以支持人员招聘", true)
            compare(findChild(page, "recruitmentToastText").text, "后端需升级以支持人员招聘")
            verify(Qt.colorEqual(toast.color, AppTheme.danger))
            const timer = findChild(page, "recruitmentToastTimer")
            verify(timer.running)
            compare(timer.interval, 4200)
            timer.triggered()
            verify(!toast.visible)
        }

        function test_confirmationRunsOnlyTheLatestCallbackOnOk() {
            const page = openPage()
            const ran = []
            page.confirmDialog.ask("确认辞职？将结清本月在线工资，不享受经济补偿。", () => ran.push("first"))
            tryVerify(() => page.confirmDialog.opened, eventWaitMs)
            mouseClick(page.confirmDialog.footer.secondaryButton)
            tryVerify(() => !page.confirmDialog.visible, eventWaitMs)
            compare(ran, [])
            page.confirmDialog.ask("确认同意这份申请或邀约？合同将立即生效，请先核对岗位、月薪与合同期。", () => ran.push("second"))
            tryVerify(() => page.confirmDialog.opened, eventWaitMs)
            compare(findChild(page, "recruitmentConfirmMessage").text,
                    "确认同意这份申请或邀约？合同将立即生效，请先核对岗位、月薪与合同期。")
            mouseClick(page.confirmDialog.footer.primaryButton)
            tryVerify(() => !page.confirmDialog.visible, eventWaitMs)
            compare(ran, ["second"])
        }

        function test_postingCardNeedsAValidCertificateToApply_data() {
            return [
                { tag: "held and valid", certificates: [{ certificateId: "c-ops", valid: true }], enabled: true, note: "（已持有）" },
                { tag: "expired", certificates: [{ certificateId: "c-ops", valid: false }], enabled: false, note: "（未持有，请到“岗位证书”栏考试）" },
                { tag: "not held", certificates: [], enabled: false, note: "（未持有，请到“岗位证书”栏考试）" }
            ]
        }
        function test_postingCardNeedsAValidCertificateToApply(data) {
            const page = openPage()
            fakeHarness.setRecruitmentState({ postings: [root.posting({})], my: { certificates: data.certificates } })
            const posting = card(page, 0)
            compare(buttonIn(posting, "cardTitle").text, "夜班值班员 · 110kV变电站 · 运行值班")
            compare(buttonIn(posting, "cardDetails").text,
                    "东郊供电（老王） · 编制 3/5\n月薪 12,000 收益券 · 6 个游戏月 · 夜班 · 已招 1/2\n要求证书：值班员证" + data.note)
            const apply = buttonIn(posting, "applyButton")
            compare(apply.enabled, data.enabled)
            if (data.enabled) {
                fakeHarness.clearRecords()
                mouseClick(apply)
                compare(recruitmentCalls(), ["recruitment.apply:post-1"])
            }
        }

        function test_actionsWaitForAnIdleOnlineService_data() {
            return [
                { tag: "busy", state: { busy: true } },
                { tag: "offline", state: { online: false } }
            ]
        }
        function test_actionsWaitForAnIdleOnlineService(data) {
            const page = openPage()
            fakeHarness.setRecruitmentState({ postings: [root.posting({ company: undefined })],
                                              my: { certificates: [{ certificateId: "c-ops", valid: true }] } })
            const posting = card(page, 0)
            verify(buttonIn(posting, "cardDetails").text.startsWith("月薪 "))
            verify(buttonIn(posting, "applyButton").enabled)
            fakeHarness.setRecruitmentState(data.state)
            verify(!buttonIn(posting, "applyButton").enabled)
        }

        function test_emptyStates_data() {
            return [
                { tag: "market", key: "market", text: "暂无招聘信息" },
                { tag: "talent", key: "talent", text: "人才市场暂无公开简历" },
                { tag: "job", key: "job", text: "暂无记录" },
                { tag: "apps", key: "apps", text: "暂无记录" },
                { tag: "staff", key: "staff", text: "暂无记录" }
            ]
        }
        function test_emptyStates(data) {
            const page = openPage()
            selectTab(page, data.key)
            const empty = findChild(page, "recruitmentEmptyState")
            verify(empty.visible)
            compare(empty.text, data.text)
            selectTab(page, "resume")
            verify(!empty.visible)
        }

        function test_contractCards_data() {
            return [
                { tag: "own active", tab: "job", status: "active", buttons: ["ledgerButton", "resignButton"], absence: true },
                { tag: "own ended", tab: "job", status: "ended", buttons: ["ledgerButton"], absence: false },
                { tag: "staff active", tab: "staff", status: "active", buttons: ["ledgerButton", "renewButton", "terminateButton"], absence: true },
                { tag: "staff ended", tab: "staff", status: "ended", buttons: ["ledgerButton"], absence: false }
            ]
        }
        function test_contractCards(data) {
            const page = openPage()
            const row = root.contract({ status: data.status })
            fakeHarness.setRecruitmentState({ my: data.tab === "job" ? { employment: [row] } : { staff: [row] } })
            selectTab(page, data.tab)
            const contractCard = card(page, 0)
            const who = data.tab === "job" ? "东郊供电" : "小李"
            compare(buttonIn(contractCard, "cardTitle").text, "值班员 · " + page.statusText(data.status) + " · " + who)
            const details = buttonIn(contractCard, "cardDetails").text
            verify(details.indexOf("\n健康 73 · 饥饿 72\n") >= 0, details)
            compare(details.indexOf("须在 2026-02-01 08:30 前上岗一次 · 已旷工 1 次") >= 0, data.absence)
            verify(details.endsWith("\n岗位权限：倒闸操作、巡视"), details)
            const all = ["ledgerButton", "resignButton", "renewButton", "terminateButton"]
            for (const name of all)
                compare(buttonIn(contractCard, name).visible, data.buttons.indexOf(name) >= 0, name)
        }

        function test_contractActions() {
            fakeHarness.setTranslations("en-US", { "启动器解聘": "Dismissed from the launcher" })
            const page = openPage()
            fakeHarness.setRecruitmentState({ my: { staff: [root.contract({})] } })
            selectTab(page, "staff")
            const contractCard = card(page, 0)
            fakeHarness.clearRecords()
            mouseClick(buttonIn(contractCard, "renewButton"))
            compare(recruitmentCalls(), ["recruitment.renew:HT-1|36"])

            i18n.setLanguage("en-US")
            fakeHarness.clearRecords()
            mouseClick(buttonIn(contractCard, "terminateButton"))
            tryVerify(() => page.confirmDialog.opened, eventWaitMs)
            compare(recruitmentCalls(), [])
            mouseClick(page.confirmDialog.footer.primaryButton)
            compare(recruitmentCalls(), ["recruitment.terminate:HT-1|Dismissed from the launcher"])
        }

        function test_ledgerDialogShowsTheContractsEntries() {
            const page = openPage()
            fakeHarness.setRecruitmentState({ my: { employment: [root.contract({})] } })
            selectTab(page, "job")
            fakeHarness.clearRecords()
            mouseClick(buttonIn(card(page, 0), "ledgerButton"))
            compare(recruitmentCalls(), ["recruitment.loadLedger:HT-1"])
            tryVerify(() => page.ledgerDialog.opened, eventWaitMs)
            compare(page.ledgerDialog.title, "HT-1")
            fakeHarness.setRecruitmentState({ busy: true, ledger: [] })
            const list = page.ledgerDialog.entryList
            compare(list.headerItem.text, "正在读取薪资流水…")
            fakeHarness.setRecruitmentState({ busy: false, status: "暂无薪资流水" })
            compare(list.headerItem.text, "暂无薪资流水")
            fakeHarness.setRecruitmentState({ status: "已读取薪资流水", ledger: [
                { createdAtUtc: "2026-03-01T10:00:00Z", type: "wage", amountDue: 300, amountPaid: 250.5, note: "余额不足" }
            ] })
            compare(list.headerItem.text, "")
            tryCompare(list, "count", 1, eventWaitMs)
            compare(list.itemAtIndex(0).text, "2026-03-01 10:00 · wage · 应付 300 · 实付 250.50\n余额不足\n")
        }

        function test_applicationActions_data() {
            return [
                { tag: "incoming apply", incoming: true, kind: "apply", status: "pending", buttons: ["acceptButton", "rejectButton"], accept: "录用（签订合同）", reject: "不录用" },
                { tag: "incoming offer", incoming: true, kind: "offer", status: "pending", buttons: ["withdrawButton"] },
                { tag: "incoming renewal", incoming: true, kind: "renewal", status: "pending", buttons: ["withdrawButton"] },
                { tag: "own apply", incoming: false, kind: "apply", status: "pending", buttons: ["withdrawButton"] },
                { tag: "own renewal", incoming: false, kind: "renewal", status: "pending", buttons: ["acceptButton", "rejectButton"], accept: "接受", reject: "拒绝" },
                { tag: "own offer decided", incoming: false, kind: "offer", status: "accepted", buttons: [] }
            ]
        }
        function test_applicationActions(data) {
            const page = openPage()
            const row = { applicationKey: "app-9", kind: data.kind, status: data.status,
                          posting: { title: "夜班值班员", monthlySalary: 8000, contractMonths: 6 },
                          renewalMonths: 36, createdAtUtc: "2026-04-02T09:15:00Z" }
            fakeHarness.setRecruitmentState({ my: data.incoming ? { incomingApplications: [row] } : { myApplications: [row] } })
            selectTab(page, "apps")
            const applicationCard = card(page, 0)
            for (const name of ["acceptButton", "rejectButton", "withdrawButton"])
                compare(buttonIn(applicationCard, name).visible, data.buttons.indexOf(name) >= 0, name)
            const term = data.kind === "renewal" ? "36" : "6"
            compare(buttonIn(applicationCard, "cardDetails").text, "月薪 8,000 · " + term + " 个游戏月 · 2026-04-02 09:15")
            if (data.accept) {
                compare(buttonIn(applicationCard, "acceptButton").text, data.accept)
                compare(buttonIn(applicationCard, "rejectButton").text, data.reject)
                fakeHarness.clearRecords()
                mouseClick(buttonIn(applicationCard, "rejectButton"))
                compare(recruitmentCalls(), ["recruitment.decide:app-9|false"])
                fakeHarness.clearRecords()
                mouseClick(buttonIn(applicationCard, "acceptButton"))
                tryVerify(() => page.confirmDialog.opened, eventWaitMs)
                mouseClick(page.confirmDialog.footer.secondaryButton)
                compare(recruitmentCalls(), [])
                mouseClick(buttonIn(applicationCard, "acceptButton"))
                tryVerify(() => page.confirmDialog.opened, eventWaitMs)
                mouseClick(page.confirmDialog.footer.primaryButton)
                compare(recruitmentCalls(), ["recruitment.decide:app-9|true"])
            } else if (data.buttons.length === 1) {
                fakeHarness.clearRecords()
                mouseClick(buttonIn(applicationCard, "withdrawButton"))
                compare(recruitmentCalls(), ["recruitment.withdraw:app-9"])
            }
        }

        function test_talentCardOffersOwnOpenPostings() {
            const page = openPage()
            const resume = { resumeKey: "cv-3", displayName: "小周", headline: "十年运行经验", expectedSalary: 15000,
                             employment: { employed: true, currentPositionName: "值班长", totalDutyGameDays: 40 },
                             certificates: [{ name: "值班员证" }, { name: "检修证" }] }
            fakeHarness.setRecruitmentState({ resumes: [resume], my: {} })
            selectTab(page, "talent")
            const talent = card(page, 0)
            compare(buttonIn(talent, "cardTitle").text, "小周 · 在职：值班长")
            compare(buttonIn(talent, "cardDetails").text, "十年运行经验\n期望 15,000/月 · 累计值班 40 游戏日\n证书：值班员证、检修证")
            verify(!buttonIn(talent, "sendOfferButton").visible)

            fakeHarness.setRecruitmentState({ my: { companies: [{ postings: [
                { title: "白班", postingKey: "pk-a", status: "open" },
                { title: "已关", postingKey: "pk-x", status: "closed" },
                { title: "夜班", postingKey: "pk-b", status: "open" }] }] } })
            const choice = buttonIn(talent, "offerPosting")
            verify(choice.visible)
            compare(choice.count, 2)
            choice.currentIndex = 1
            fakeHarness.clearRecords()
            mouseClick(buttonIn(talent, "sendOfferButton"))
            compare(recruitmentCalls(), ["recruitment.sendOffer:pk-b|cv-3"])
        }

        function test_resumeEditorSavesSixKeys_data() {
            const sent = salary => ({ displayName: "", headline: "", intro: "", expectedSalary: salary,
                                      visibility: "public", desiredPositions: [] })
            return [
                { tag: "no stored résumé", resume: undefined, salaryText: null, sent: sent(0) },
                { tag: "stored hidden", resume: { displayName: "阿杰", headline: "能吃苦", intro: "简介", expectedSalary: 9000,
                                                  visibility: "hidden", desiredPositions: ["p3", "gone"] }, salaryText: null,
                  sent: { displayName: "阿杰", headline: "能吃苦", intro: "简介", expectedSalary: 9000, visibility: "hidden", desiredPositions: ["p3", "gone"] } },
                { tag: "stored with a fraction, Russian", language: "ru-RU", resume: { expectedSalary: 9000.5 },
                  shown: "9000,5", salaryText: null,
                  sent: { displayName: "", headline: "", intro: "", expectedSalary: 9000.5, visibility: "public", desiredPositions: [] } },
                { tag: "salary with blanks", resume: undefined, salaryText: " 1200 ", sent: sent(1200) },
                { tag: "grouped, English", language: "en-US", resume: undefined, salaryText: "1,200", sent: sent(1200) },
                { tag: "grouped with a fraction, English", language: "en-US", resume: undefined, salaryText: "12,345.5",
                  sent: sent(12345.5) },
                { tag: "grouped, Chinese", language: "zh-CN", resume: undefined, salaryText: "1,200", sent: sent(1200) },
                { tag: "full-width, Chinese", language: "zh-CN", resume: undefined, salaryText: "１，２００", sent: sent(1200) },
                { tag: "narrow no-break space, Russian", language: "ru-RU", resume: undefined, salaryText: "1\u202F200",
                  sent: sent(1200) },
                { tag: "no-break space, Russian", language: "ru-RU", resume: undefined, salaryText: "1\u00A0200",
                  sent: sent(1200) },
                { tag: "typed space and decimal comma, Russian", language: "ru-RU", resume: undefined,
                  salaryText: "1 200,5", sent: sent(1200.5) },
                { tag: "negative salary", resume: undefined, salaryText: "-5", sent: sent(-5) }
            ]
        }
        function test_resumeEditorSavesSixKeys(data) {
            fakeHarness.setCurrentLanguage(data.language || "zh-CN")
            const page = openPage()
            fakeHarness.setRecruitmentState({ my: data.resume === undefined ? {} : { resume: data.resume } })
            selectTab(page, "resume")
            const salary = findChild(page, "salaryField")
            compare(salary.text, data.shown || (data.resume ? String(data.resume.expectedSalary) : "0"))
            if (data.salaryText !== null)
                salary.text = data.salaryText
            verify(!findChild(page, "salaryError").visible)
            fakeHarness.clearRecords()
            mouseClick(findChild(page, "saveResumeButton"))
            const calls = recruitmentCalls()
            compare(calls.length, 1)
            verify(calls[0].startsWith("recruitment.saveResume:"))
            compare(JSON.parse(calls[0].substring("recruitment.saveResume:".length)), data.sent)
        }

        // A salary that is no number in the player's language is refused where
        // it is typed, with a message, and nothing is sent.
        function test_resumeEditorRefusesWhatIsNoNumber_data() {
            return [
                { tag: "letters", language: "zh-CN", text: "12k", example: "1,200" },
                { tag: "group of two, English", language: "en-US", text: "1,20", example: "1,200" },
                { tag: "English grouping, Russian", language: "ru-RU", text: "1,200.5", example: "1\u00A0200" },
                { tag: "point as group mark, Russian", language: "ru-RU", text: "1.200", example: "1\u00A0200" },
                { tag: "two signs", language: "en-US", text: "--5", example: "1,200" }
            ]
        }
        function test_resumeEditorRefusesWhatIsNoNumber(data) {
            fakeHarness.setCurrentLanguage(data.language)
            const page = openPage()
            fakeHarness.setRecruitmentState({ my: {} })
            selectTab(page, "resume")
            const salary = findChild(page, "salaryField")
            const error = findChild(page, "salaryError")
            const save = findChild(page, "saveResumeButton")
            salary.text = data.text
            verify(error.visible)
            compare(error.text, "期望月薪请只填数字，例如 " + data.example)
            verify(salary.invalid)
            verify(!save.enabled)
            fakeHarness.clearRecords()
            mouseClick(save)
            compare(recruitmentCalls(), [])

            // Mended, it saves what was meant.
            salary.text = "1200"
            verify(!error.visible)
            verify(!salary.invalid)
            mouseClick(save)
            compare(JSON.parse(recruitmentCalls()[0].substring("recruitment.saveResume:".length)).expectedSalary, 1200)
        }

        function test_resumeEditorKeepsUnsavedEdits() {
            const page = openPage()
            const stored = { displayName: "阿杰", headline: "能吃苦", intro: "简介", expectedSalary: 9000 }
            fakeHarness.setRecruitmentState({ my: { resume: stored } })
            selectTab(page, "resume")
            const name = findChild(page, "nameField")
            const intro = findChild(page, "introField")
            compare(name.text, "阿杰")
            name.text = "阿杰（夜班）"
            intro.text = "十年运行经验"

            // Requests starting and ending, and a reload of the same résumé.
            fakeHarness.setRecruitmentState({ busy: true })
            fakeHarness.setRecruitmentState({ busy: false, my: { resume: stored } })
            compare(name.text, "阿杰（夜班）")
            compare(intro.text, "十年运行经验")

            // A refused save keeps the typing, and a later change of the
            // stored résumé does not overwrite it either.
            mouseClick(findChild(page, "saveResumeButton"))
            fakeHarness.setRecruitmentState({ busy: true })
            fakeHarness.setRecruitmentState({ busy: false, status: "简历保存失败" })
            fakeHarness.emitRecruitmentNotice("简历保存失败", true)
            compare(name.text, "阿杰（夜班）")
            fakeHarness.setRecruitmentState({ my: { resume: Object.assign({}, stored, { headline: "别处改的" }) } })
            compare(name.text, "阿杰（夜班）")
            compare(intro.text, "十年运行经验")
            compare(findChild(page, "headlineField").text, "能吃苦")

            // A save that went through: the inputs show what the server stored.
            mouseClick(findChild(page, "saveResumeButton"))
            fakeHarness.setRecruitmentState({ my: { resume: { displayName: "阿杰（夜班）", headline: "能吃苦",
                                                              intro: "十年运行经验。", expectedSalary: 9000 } } })
            compare(intro.text, "十年运行经验。")

            // Without edits the inputs follow the stored résumé again.
            fakeHarness.setRecruitmentState({ my: { resume: { displayName: "小周", expectedSalary: 0 } } })
            compare(name.text, "小周")
            compare(intro.text, "")

            // Signing out drops the edits with the player's data.
            name.text = "未保存"
            fakeHarness.setRecruitmentState({ my: {} })
            compare(name.text, "")
        }

        // The page is dropped when the player leaves it; the tab and the
        // unsaved résumé come back with the next one from the session's drafts.
        function test_resumeEditsOutliveThePage() {
            const stored = { displayName: "阿杰", headline: "能吃苦", intro: "简介", expectedSalary: 9000,
                             desiredPositions: [] }
            fakeHarness.setRecruitmentState({ my: { resume: stored } })
            let page = openPage()
            selectTab(page, "resume")
            findChild(page, "nameField").text = "阿杰（夜班）"
            findChild(page, "salaryField").text = "12000"
            mouseClick(findChild(page, "desiredPosition_p3"))
            page.destroy()
            tryVerify(() => findChild(root, "launcherRecruitmentPage") === null, eventWaitMs)

            page = openPage()
            compare(page.tab, "resume")
            compare(findChild(page, "nameField").text, "阿杰（夜班）")
            compare(findChild(page, "salaryField").text, "12000")
            compare(findChild(page, "headlineField").text, "能吃苦")
            verify(findChild(page, "desiredPosition_p3").checked)
            // A reload of the same résumé leaves them alone.
            fakeHarness.setRecruitmentState({ my: { resume: stored } })
            compare(findChild(page, "nameField").text, "阿杰（夜班）")

            // Saved: the draft goes, and the next page shows the stored résumé.
            mouseClick(findChild(page, "saveResumeButton"))
            fakeHarness.setRecruitmentState({ my: { resume: { displayName: "阿杰（夜班）", headline: "能吃苦", intro: "简介",
                                                              expectedSalary: 12000, desiredPositions: ["p3"] } } })
            verify(!launcher.drafts.contains("recruitment.resume"))
            page.destroy()
            tryVerify(() => findChild(root, "launcherRecruitmentPage") === null, eventWaitMs)
            page = openPage()
            compare(findChild(page, "nameField").text, "阿杰（夜班）")
            verify(findChild(page, "desiredPosition_p3").checked)
        }

        function test_resumeEditorPositionsAndCertificates() {
            const page = openPage()
            fakeHarness.setRecruitmentState({ my: { resume: { desiredPositions: ["p1"] } } })
            selectTab(page, "resume")
            verify(findChild(page, "desiredPosition_p1"))
            verify(!findChild(page, "desiredPosition_p2"), "a disabled position has no box")
            compare(findChild(page, "resumeCertificates").text, "公开证书：暂无，请到“岗位证书”栏考试")
            mouseClick(findChild(page, "desiredPosition_p3"))
            mouseClick(findChild(page, "desiredPosition_p1"))
            // Once touched, the choice is the page's own: a reload keeps it.
            fakeHarness.setRecruitmentState({ my: { resume: { desiredPositions: ["p1"] }, certificates: [{ name: "值班员证" }] } })
            compare(findChild(page, "resumeCertificates").text, "公开证书：值班员证")
            fakeHarness.clearRecords()
            mouseClick(findChild(page, "saveResumeButton"))
            const sent = JSON.parse(recruitmentCalls()[0].substring("recruitment.saveResume:".length))
            compare(sent.desiredPositions, ["p3"])
            fakeHarness.setRecruitmentState({ busy: true })
            verify(!findChild(page, "saveResumeButton").enabled)
        }

        function test_journalLines() {
            const page = openPage()
            fakeHarness.setRecruitmentState({ my: { staffJournal: [
                { occurredAtUtc: "2026-05-01T06:00:00Z", employeeName: "小李", actionName: "合闸", targetName: "1号主变",
                  note: "", status: "rejected", applyNote: "权限不足" },
                { occurredAtUtc: "2026-05-01T07:00:00Z", employeeName: "", actionName: "巡视", targetName: "",
                  note: "正常", status: "mystery", applyNote: "" }
            ], journal: [{ occurredAtUtc: "bad", employeeName: "不显示", actionName: "巡视", status: "applied" }] } })
            selectTab(page, "staff")
            compare(findChild(page, "recruitmentJournalHeading").text, "员工值班记录（进入关卡自动回放，保存关卡后写入单位存档）")
            const first = findChild(page, "recruitmentJournalLine_0")
            compare(first.text, "2026-05-01 06:00 · 小李 · 合闸 · 1号主变 —— 未采纳（权限不足）")
            verify(Qt.colorEqual(first.color, AppTheme.danger))
            const second = findChild(page, "recruitmentJournalLine_1")
            compare(second.text, "2026-05-01 07:00 · 巡视 · 正常 —— mystery")
            verify(Qt.colorEqual(second.color, AppTheme.textSecondary))
            selectTab(page, "job")
            compare(findChild(page, "recruitmentJournalHeading").text, "最近值班记录（单位采纳情况）")
            compare(findChild(page, "recruitmentJournalLine_0").text, "— · 巡视 —— 已采纳")
        }
    }
}
