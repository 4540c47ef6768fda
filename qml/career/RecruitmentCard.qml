pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts

// One row of a recruitment tab: a posting, a contract, an application or a
// public résumé, with the actions that fit it. Each line of a text is one
// template with its values filled in after translation, so a language can
// order the values as it needs; names and numbers pass through unchanged.
Rectangle {
    id: card

    required property Item page
    required property var row

    readonly property string tab: page.tab
    readonly property bool isPosting: tab === "market"
    readonly property bool isContract: tab === "job" || tab === "staff"
    readonly property bool isApplication: tab === "apps"
    readonly property bool isResume: tab === "talent"
    readonly property bool incoming: isApplication && row.incomingRow === true
    readonly property bool actionsEnabled: page.svc !== null && page.svc.online && !page.svc.busy
    readonly property bool pending: row.status === "pending"
    readonly property bool active: row.status === "active"
    readonly property bool applyKind: row.kind !== "offer" && row.kind !== "renewal"
    readonly property var ownOpenPostings: isResume ? page.openPostingsOfMine() : []

    function text(value) {
        return value === undefined || value === null ? "" : String(value)
    }
    function has(value) {
        return value !== undefined && value !== null
    }
    function rounded(value) {
        return Math.floor(Number(value ?? 0) + 0.5)
    }

    function titleText() {
        if (isPosting)
            return text(row.title) + " · " + page.nameOf("stationTypes", row.stationType) + " · "
                   + page.nameOf("dutyCategories", row.dutyCategory)
        if (isContract)
            return text(row.positionName) + " · " + page.statusText(row.status) + " · "
                   + (tab === "staff" ? text(row.employeeName) : (has(row.company) ? text(row.company.companyName) : ""))
        if (isApplication) {
            const kind = row.kind === "offer" ? I18n.t("岗位邀约") : row.kind === "renewal" ? I18n.t("续签邀请") : I18n.t("应聘")
            return kind + " · " + (has(row.posting) ? text(row.posting.title) : "") + " · " + page.statusText(row.status)
        }
        if (isResume) {
            const employment = row.employment
            if (has(employment) && employment.employed === true)
                return I18n.tf("%1 · 在职：%2", text(row.displayName), text(employment.currentPositionName))
            return I18n.tf("%1 · 求职中", text(row.displayName))
        }
        return ""
    }

    function detailText() {
        if (isPosting) {
            let details = ""
            if (has(row.company))
                details += I18n.tf("%1（%2） · 编制 %3/%4", text(row.company.companyName), text(row.company.ownerName),
                                   text(row.company.activeEmployees), text(row.company.capacity)) + "\n"
            details += I18n.tf("月薪 %1 收益券 · %2 个游戏月 · %3 · 已招 %4/%5", page.money(row.monthlySalary),
                               text(row.contractMonths), text(row.workShift), text(row.hiredCount), text(row.headcount))
                       + "\n" + I18n.tf("要求证书：%1", page.nameOf("certificates", row.requiredCertificateId))
                       + (page.heldCertificate(row.requiredCertificateId) ? I18n.t("（已持有）")
                                                                          : I18n.t("（未持有，请到“岗位证书”栏考试）"))
            return details
        }
        if (isContract) {
            let details = I18n.tf("合同编号 %1 · 月薪 %2（日薪 %3）", text(row.contractNo), page.money(row.monthlySalary),
                                  page.money(row.dailySalary))
                          + "\n" + I18n.tf("期限 %1 至 %2", page.when(row.startsAtUtc), page.when(row.endsAtUtc))
                          + "\n" + I18n.tf("本月在线值班 %1 游戏日 · 应计 %2 · 累计已发 %3",
                                           text(row.currentPeriodDutyGameDays ?? 0), page.money(row.currentPeriodAccruedWage),
                                           page.money(row.totalPaid))
                          + "\n" + I18n.tf("健康 %1 · 饥饿 %2", rounded(row.health), rounded(row.hunger))
                          + (row.onDuty === true ? I18n.t(" · 值班中") : "")
            if (active)
                details += "\n" + I18n.tf("须在 %1 前上岗一次 · 已旷工 %2 次", page.when(row.absenceDeadlineUtc),
                                          text(row.absenceStrikes ?? 0))
            details += "\n" + I18n.tf("岗位权限：%1", page.permissionNames(row.permissions))
            return details
        }
        if (isApplication) {
            let details = ""
            if (has(row.applicant))
                details += I18n.tf("应聘人：%1 · 证书：%2", text(row.applicant.displayName),
                                   page.joinNames(row.applicant.certificates, "name")) + "\n"
            if (has(row.posting))
                details += I18n.tf("月薪 %1 · %2 个游戏月 · %3", page.money(row.posting.monthlySalary),
                                   text(row.kind === "renewal" ? row.renewalMonths : row.posting.contractMonths),
                                   page.when(row.createdAtUtc))
            else
                details += page.when(row.createdAtUtc)
            return details
        }
        if (isResume) {
            let details = ""
            if (text(row.headline).length > 0)
                details += text(row.headline) + "\n"
            details += I18n.tf("期望 %1/月 · 累计值班 %2 游戏日", page.money(row.expectedSalary),
                               text(has(row.employment) ? (row.employment.totalDutyGameDays ?? 0) : 0))
                       + "\n" + I18n.tf("证书：%1", page.joinNames(row.certificates, "name"))
            return details
        }
        return ""
    }

    implicitHeight: content.implicitHeight + 28
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.border
    radius: AppTheme.radius

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        spacing: 5

        Text {
            objectName: "cardTitle"
            Layout.fillWidth: true
            text: card.titleText()
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.text
            font.pixelSize: AppTheme.fs(14)
            font.weight: Font.DemiBold
        }

        Text {
            objectName: "cardDetails"
            Layout.fillWidth: true
            text: card.detailText()
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fs(12)
        }

        Flow {
            id: actions
            objectName: "actions"
            Layout.fillWidth: true
            spacing: 8
            enabled: card.actionsEnabled

            UiButton {
                objectName: "applyButton"
                visible: card.isPosting
                compact: true
                variant: "primary"
                text: "应聘"
                enabled: card.page.heldCertificate(card.row.requiredCertificateId)
                onClicked: card.page.svc.apply(card.text(card.row.postingKey))
            }

            UiButton {
                objectName: "ledgerButton"
                visible: card.isContract
                compact: true
                text: "薪资流水"
                onClicked: card.page.openLedger(card.text(card.row.contractNo))
            }
            UiButton {
                objectName: "resignButton"
                visible: card.isContract && card.tab === "job" && card.active
                compact: true
                variant: "danger"
                text: "辞职"
                onClicked: {
                    const svc = card.page.svc
                    const contractNo = card.text(card.row.contractNo)
                    card.page.confirmDialog.ask("确认辞职？将结清本月在线工资，不享受经济补偿。", function() {
                        svc.resign(contractNo)
                    })
                }
            }
            UiButton {
                objectName: "renewButton"
                visible: card.isContract && card.tab === "staff" && card.active
                compact: true
                text: "邀请续签 36 个月"
                onClicked: card.page.svc.renew(card.text(card.row.contractNo), 36)
            }
            UiButton {
                objectName: "terminateButton"
                visible: card.isContract && card.tab === "staff" && card.active
                compact: true
                variant: "danger"
                text: "解聘"
                onClicked: {
                    const svc = card.page.svc
                    const contractNo = card.text(card.row.contractNo)
                    card.page.confirmDialog.ask("确认解聘？将结清当月在线工资，并按常规支付经济补偿（每满一年 1 个月 + 代通知金 1 个月，按游戏月折算）。", function() {
                        svc.terminate(contractNo, I18n.t("启动器解聘"))
                    })
                }
            }

            UiButton {
                objectName: "acceptButton"
                visible: card.isApplication && card.pending && (card.incoming === card.applyKind)
                compact: true
                variant: "primary"
                text: card.incoming ? "录用（签订合同）" : "接受"
                onClicked: {
                    const svc = card.page.svc
                    const key = card.text(card.row.applicationKey)
                    card.page.confirmDialog.ask("确认同意这份申请或邀约？合同将立即生效，请先核对岗位、月薪与合同期。", function() {
                        svc.decide(key, true)
                    })
                }
            }
            UiButton {
                objectName: "rejectButton"
                visible: card.isApplication && card.pending && (card.incoming === card.applyKind)
                compact: true
                text: card.incoming ? "不录用" : "拒绝"
                onClicked: card.page.svc.decide(card.text(card.row.applicationKey), false)
            }
            UiButton {
                objectName: "withdrawButton"
                visible: card.isApplication && card.pending && (card.incoming !== card.applyKind)
                compact: true
                text: "撤回"
                onClicked: card.page.svc.withdraw(card.text(card.row.applicationKey))
            }

            UiComboBox {
                id: offerPosting
                objectName: "offerPosting"
                visible: card.isResume && card.ownOpenPostings.length > 0
                translateItems: false
                width: Math.max(180, Math.min(300, actions.width - 160))
                model: card.ownOpenPostings
                textRole: "title"
                currentIndex: 0
                popup.height: Math.min(360, popup.implicitHeight)
            }
            UiButton {
                objectName: "sendOfferButton"
                visible: card.isResume && card.ownOpenPostings.length > 0
                compact: true
                text: "发送岗位邀约"
                onClicked: {
                    const posting = card.ownOpenPostings[offerPosting.currentIndex]
                    if (posting)
                        card.page.svc.sendOffer(card.text(posting.postingKey), card.text(card.row.resumeKey))
                }
            }
        }
    }
}
