pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One community scenario as the service has loaded it: cover, author, access
// state with balances and buy buttons, the like, a comment editor and the
// paged discussion. Closing it, however, ends the selection in the service.
Dialog {
    id: dialog

    required property var levelsPage
    readonly property var service: dialog.levelsPage.service
    readonly property var level: dialog.levelsPage.level
    readonly property alias commentInput: commentInput

    objectName: "authorizedLevelDetailsDialog"
    parent: Overlay.overlay
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    width: AppTheme.dialogWidth(parent ? parent.width : 1200, 960)
    height: AppTheme.dialogHeight(parent ? parent.height : 860, 820)
    x: Math.round(((parent ? parent.width : 1200) - width) / 2)
    y: Math.round(((parent ? parent.height : 860) - height) / 2)
    Overlay.modal: Rectangle { color: AppTheme.overlay }

    onClosed: dialog.service.closeLevel()

    function textOf(value) {
        return value ? String(value) : ""
    }

    // The access headline and its explanation, first matching rule.
    function accessHeadline() {
        if (dialog.levelsPage.canOpenInGame)
            return I18n.t(dialog.levelsPage.authorized ? "已授权 · 在游戏内打开" : "免费 · 在游戏内打开")
        return dialog.levelsPage.priceLabel(dialog.level)
    }

    function accessExplanation() {
        if (dialog.level.purchaseAccessAllowed === false)
            return I18n.t("当前账号暂无法使用此关卡。")
        if (dialog.levelsPage.canOpenInGame)
            return I18n.t("进入游戏后，通过浏览社区关卡找到此关卡并打开。")
        if (dialog.levelsPage.isFree(dialog.level) && dialog.level.allowDownload === false)
            return I18n.t("作者暂未开放此关卡的获取。")
        if (dialog.level.canPurchase === true)
            return I18n.t("选择支付方式购买关卡授权，授权与官网账号同步。")
        return I18n.t("此关卡当前暂不可购买。")
    }

    // "2024-05-01T08:30:00+08:00" reads "2024-05-01 08:30".
    function commentTime(value) {
        return dialog.textOf(value).replace("T", " ").substring(0, 16)
    }

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    header: PopupDialogHeader {
        iconText: "▤"
        titleText: dialog.level.displayName ? String(dialog.level.displayName) : I18n.t("关卡详情")
        translateTitle: false
        subtitleText: "社区关卡 · 玩家讨论"
        onCloseRequested: dialog.close()
    }

    footer: Rectangle {
        implicitHeight: AppTheme.dialogFooterHeight
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.border
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            UiButton {
                objectName: "authorizedLevelDetailRefresh"
                compact: true
                iconText: "↻"
                text: "刷新状态"
                enabled: dialog.service.ready && !dialog.service.busy
                onClicked: dialog.levelsPage.refresh()
            }
            Item { Layout.fillWidth: true }
            UiButton {
                objectName: "authorizedLevelDetailClose"
                compact: true
                text: "关闭"
                onClicked: dialog.close()
            }
        }
    }

    contentItem: ScrollView {
        id: detailScroll
        objectName: "authorizedLevelDetailScroll"
        clip: true
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        ScrollBar.vertical: UiScrollBar {}

        ColumnLayout {
            width: detailScroll.availableWidth
            spacing: 16

            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                running: dialog.service.detailBusy
                visible: running
            }

            ScenarioBodyText {
                objectName: "authorizedLevelDetailStatus"
                Layout.fillWidth: true
                Layout.margins: 18
                visible: dialog.service.error !== "" || dialog.service.message !== ""
                text: I18n.t(dialog.service.error !== "" ? dialog.service.error : dialog.service.message)
                color: dialog.service.error !== "" ? AppTheme.danger : AppTheme.success
            }

            ColumnLayout {
                objectName: "authorizedLevelDetailColumn"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 18
                spacing: 14
                visible: Number(dialog.level.id || 0) > 0

                Rectangle {
                    id: coverBox
                    objectName: "authorizedLevelDetailCoverBox"
                    readonly property real coverRatio: detailCover.status === Image.Ready && detailCover.implicitHeight > 0
                        ? detailCover.implicitWidth / detailCover.implicitHeight : 16 / 9
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(width / coverRatio, detailScroll.availableHeight * 0.72)
                    radius: AppTheme.radius
                    color: AppTheme.field
                    clip: true

                    Image {
                        id: detailCover
                        objectName: "authorizedLevelDetailCover"
                        anchors.fill: parent
                        source: dialog.levelsPage.remoteCover(dialog.level.coverUrl)
                        sourceSize: Qt.size(1600, 1600)
                        autoTransform: true
                        asynchronous: true
                        fillMode: Image.PreserveAspectFit
                    }
                    Image {
                        objectName: "authorizedLevelDetailFallbackCover"
                        anchors.fill: parent
                        visible: detailCover.status !== Image.Ready
                        source: visible ? "qrc:/qt/qml/KestrafenLauncher/assets/CalderwickPreview.png" : ""
                        fillMode: Image.PreserveAspectFit
                        opacity: 0.48
                    }
                }

                ScenarioBodyText {
                    objectName: "authorizedLevelDetailTitle"
                    Layout.fillWidth: true
                    text: dialog.level.displayName ? String(dialog.level.displayName) : dialog.textOf(dialog.level.missionTitle)
                    color: AppTheme.text
                    font.pixelSize: AppTheme.fs(22)
                    font.bold: true
                }
                ScenarioBodyText {
                    objectName: "authorizedLevelDetailAuthor"
                    Layout.fillWidth: true
                    text: I18n.tf("作者：%1", dialog.level.accountDisplayName ? String(dialog.level.accountDisplayName)
                                                                               : I18n.t("未知作者"))
                        + (dialog.level.roleDisplayName ? "  ·  " + String(dialog.level.roleDisplayName) : "")
                    color: AppTheme.textMuted
                }
                ScenarioBodyText {
                    objectName: "authorizedLevelDetailMission"
                    Layout.fillWidth: true
                    visible: dialog.textOf(dialog.level.missionTitle) !== ""
                    text: I18n.tf("任务：%1", dialog.textOf(dialog.level.missionTitle))
                }
                ScenarioBodyText {
                    objectName: "authorizedLevelDetailScene"
                    Layout.fillWidth: true
                    visible: dialog.textOf(dialog.level.sceneName) !== ""
                    text: I18n.tf("场景：%1", dialog.textOf(dialog.level.sceneName))
                }

                ScenarioPanel {
                    Layout.fillWidth: true
                    Layout.preferredHeight: accessColumn.height + 28
                    color: AppTheme.backgroundRaised

                    ColumnLayout {
                        id: accessColumn
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 14
                        spacing: 8

                        ScenarioBodyText {
                            objectName: "authorizedLevelAccessHeadline"
                            Layout.fillWidth: true
                            text: dialog.accessHeadline()
                            color: dialog.levelsPage.accessColor(dialog.level)
                            font.pixelSize: AppTheme.fs(15)
                            font.bold: true
                        }
                        ScenarioBodyText {
                            objectName: "authorizedLevelAccessExplanation"
                            Layout.fillWidth: true
                            text: dialog.accessExplanation()
                            color: AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(11)
                        }
                        ScenarioBodyText {
                            objectName: "authorizedLevelBalance"
                            Layout.fillWidth: true
                            visible: !dialog.levelsPage.authorized && ("viewerGoldBalance" in dialog.level)
                            text: I18n.tf("账户余额：%1 %2  /  %3 %4", Number(dialog.level.viewerGoldBalance || 0),
                                          dialog.levelsPage.currencyLabel("gold"),
                                          Number(dialog.level.viewerGridVoucherBalance || 0),
                                          dialog.levelsPage.currencyLabel("grid_voucher"))
                            color: AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(10)
                        }
                        Flow {
                            objectName: "authorizedLevelBuyRow"
                            Layout.fillWidth: true
                            spacing: 9
                            visible: !dialog.levelsPage.authorized && !dialog.levelsPage.isFree(dialog.level)
                                && dialog.level.canPurchase === true

                            UiButton {
                                objectName: "authorizedLevelBuyGold"
                                compact: true
                                variant: "primary"
                                visible: dialog.levelsPage.currencyAllowed("gold")
                                text: I18n.tf("%1 %2 · 购买", String(dialog.levelsPage.priceFor(dialog.level, "gold")),
                                              dialog.levelsPage.currencyLabel("gold"))
                                enabled: dialog.levelsPage.canBuy
                                onClicked: dialog.levelsPage.showPurchase("gold")
                            }
                            UiButton {
                                objectName: "authorizedLevelBuyVoucher"
                                compact: true
                                variant: "secondary"
                                visible: dialog.levelsPage.currencyAllowed("grid_voucher")
                                text: I18n.tf("%1 %2 · 购买", String(dialog.levelsPage.priceFor(dialog.level, "grid_voucher")),
                                              dialog.levelsPage.currencyLabel("grid_voucher"))
                                enabled: dialog.levelsPage.canBuy
                                onClicked: dialog.levelsPage.showPurchase("grid_voucher")
                            }
                        }
                    }
                }

                ScenarioBodyText {
                    objectName: "authorizedLevelUncertainPurchase"
                    Layout.fillWidth: true
                    visible: dialog.service.purchaseUncertain
                    text: I18n.t("购买结果尚未确认，请刷新核实授权状态后再继续。")
                    color: AppTheme.warning
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: AppTheme.divider
                }

                RowLayout {
                    Layout.fillWidth: true
                    ScenarioBodyText {
                        objectName: "authorizedLevelDiscussionTitle"
                        Layout.fillWidth: true
                        text: I18n.tf("玩家讨论 · %1", Number(dialog.level.commentCount || 0))
                        color: AppTheme.text
                        font.pixelSize: AppTheme.fs(17)
                        font.bold: true
                    }
                    UiButton {
                        objectName: "authorizedLevelLike"
                        compact: true
                        iconText: dialog.level.likedByMe ? "♥" : "♡"
                        text: dialog.level.likedByMe ? I18n.tf("已点赞 %1", Number(dialog.level.likeCount || 0))
                                                  : I18n.tf("点赞 %1", Number(dialog.level.likeCount || 0))
                        variant: dialog.level.likedByMe ? "primary" : "secondary"
                        enabled: dialog.levelsPage.interactive
                        onClicked: dialog.service.toggleLike()
                    }
                }

                TextArea {
                    id: commentInput
                    objectName: "authorizedLevelCommentInput"
                    Layout.fillWidth: true
                    Layout.preferredHeight: AppTheme.sz(96)
                    placeholderText: I18n.t("分享关卡体验，或向其他玩家提问…")
                    placeholderTextColor: AppTheme.textMuted
                    color: AppTheme.text
                    font.family: "Microsoft YaHei UI"
                    font.pixelSize: AppTheme.fs(12)
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    selectByMouse: true
                    padding: 12
                    enabled: dialog.levelsPage.interactive
                    background: Rectangle {
                        radius: AppTheme.radius
                        color: AppTheme.field
                        border.width: 1
                        border.color: commentInput.activeFocus ? AppTheme.primary : AppTheme.border
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    ScenarioBodyText {
                        objectName: "authorizedLevelCommentCounter"
                        Layout.fillWidth: true
                        text: dialog.levelsPage.commentLength + " / 2000"
                        font.pixelSize: AppTheme.fs(10)
                        color: dialog.levelsPage.commentLength > 2000 ? AppTheme.danger : AppTheme.textMuted
                    }
                    UiButton {
                        objectName: "authorizedLevelCommentSubmit"
                        compact: true
                        variant: "primary"
                        text: dialog.service.actionBusy ? "提交中…" : "发表评论"
                        enabled: dialog.levelsPage.interactive && dialog.levelsPage.commentLength > 0 && dialog.levelsPage.commentLength <= 2000
                        onClicked: dialog.service.postComment(commentInput.text.trim())
                    }
                }

                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    running: dialog.service.commentsBusy
                    visible: running
                }

                ScenarioBodyText {
                    objectName: "authorizedLevelNoComments"
                    Layout.fillWidth: true
                    visible: !dialog.service.commentsBusy && dialog.service.comments.length === 0 && dialog.service.error === ""
                    text: I18n.t("还没有评论，来分享你的关卡体验吧。")
                    color: AppTheme.textMuted
                }

                Repeater {
                    model: dialog.service.comments
                    delegate: ScenarioPanel {
                        id: commentCard
                        required property var modelData
                        readonly property var comment: commentCard.modelData || {}
                        objectName: "authorizedLevelComment"
                        Layout.fillWidth: true
                        Layout.preferredHeight: commentColumn.height + 26
                        color: AppTheme.backgroundRaised

                        ColumnLayout {
                            id: commentColumn
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.margins: 13
                            spacing: 8

                            RowLayout {
                                Layout.fillWidth: true
                                ScenarioBodyText {
                                    objectName: "authorizedLevelCommentAuthor"
                                    Layout.fillWidth: true
                                    text: commentCard.comment.authorDisplay ? String(commentCard.comment.authorDisplay) : I18n.t("玩家")
                                    color: AppTheme.text
                                    font.bold: true
                                }
                                ScenarioBodyText {
                                    objectName: "authorizedLevelCommentTime"
                                    text: dialog.commentTime(commentCard.comment.createdAt)
                                    color: AppTheme.textMuted
                                    font.pixelSize: AppTheme.fs(10)
                                    wrapMode: Text.NoWrap
                                }
                            }
                            ScenarioBodyText {
                                objectName: "authorizedLevelCommentBody"
                                Layout.fillWidth: true
                                text: dialog.textOf(commentCard.comment.content)
                                lineHeight: 1.35
                            }
                            Repeater {
                                model: commentCard.comment.replies || []
                                delegate: ScenarioBodyText {
                                    required property var modelData
                                    objectName: "authorizedLevelReply"
                                    Layout.fillWidth: true
                                    Layout.leftMargin: 12
                                    text: (modelData && modelData.authorDisplay ? String(modelData.authorDisplay) : I18n.t("玩家"))
                                        + "：" + (modelData && modelData.content ? String(modelData.content) : "")
                                    font.pixelSize: AppTheme.fs(11)
                                    color: AppTheme.textMuted
                                }
                            }
                        }
                    }
                }

                RowLayout {
                    objectName: "authorizedLevelCommentPager"
                    Layout.fillWidth: true
                    visible: dialog.service.commentTotalPages > 1
                    Item { Layout.fillWidth: true }
                    UiButton {
                        objectName: "authorizedLevelCommentsPrevious"
                        compact: true
                        text: "上一页"
                        enabled: !dialog.service.commentsBusy && dialog.service.commentPage > 1
                        onClicked: dialog.service.loadComments(dialog.service.commentPage - 1)
                    }
                    ScenarioBodyText {
                        text: dialog.service.commentPage + " / " + dialog.service.commentTotalPages
                        color: AppTheme.textMuted
                        wrapMode: Text.NoWrap
                    }
                    UiButton {
                        objectName: "authorizedLevelCommentsNext"
                        compact: true
                        text: "下一页"
                        enabled: !dialog.service.commentsBusy && dialog.service.commentPage < dialog.service.commentTotalPages
                        onClicked: dialog.service.loadComments(dialog.service.commentPage + 1)
                    }
                }

                Item {
                    Layout.preferredHeight: 8
                }
            }
        }
    }
}
