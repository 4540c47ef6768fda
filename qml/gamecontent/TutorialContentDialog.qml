pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtMultimedia

// One tutorial: its video (played only on the player's click, stopped on every
// close) or its thumbnail with a note, then its title, length and text.
Dialog {
    id: dialog
    objectName: "tutorialContentDialog"

    required property var hostWindow
    property var tutorialData: ({})
    readonly property string videoUrl: textOf(tutorialData ? tutorialData.videoUrl : undefined)
    readonly property bool hasVideo: videoUrl.length > 0

    // Kept for the dialog's life, so they carry over to the next tutorial.
    property real volume: 0.8
    property bool muted: false

    // The player (and with it the audio output) exists only while there is a
    // video to play, so a dialog that never plays opens no audio device.
    readonly property MediaPlayer mediaPlayer: playerLoader.item as MediaPlayer
    readonly property bool playing: mediaPlayer !== null && mediaPlayer.playbackState === MediaPlayer.PlayingState
    readonly property bool stopped: mediaPlayer === null || mediaPlayer.playbackState === MediaPlayer.StoppedState

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function field(name) {
        return textOf(tutorialData ? tutorialData[name] : undefined)
    }

    function showTutorial(tutorial) {
        if (mediaPlayer)
            mediaPlayer.stop()
        tutorialData = tutorial === undefined || tutorial === null ? ({}) : tutorial
        open()
    }

    function togglePlayback() {
        if (!hasVideo || !mediaPlayer)
            return
        if (mediaPlayer.playbackState === MediaPlayer.PlayingState)
            mediaPlayer.pause()
        else
            mediaPlayer.play()
    }

    function formatTime(milliseconds) {
        if (typeof milliseconds !== "number" || !isFinite(milliseconds) || milliseconds < 0)
            return "00:00"
        const totalSeconds = Math.floor(milliseconds / 1000)
        const minutes = Math.floor(totalSeconds / 60)
        const seconds = totalSeconds % 60
        return (minutes < 10 ? "0" : "") + minutes + ":" + (seconds < 10 ? "0" : "") + seconds
    }

    // The overlay of the window the dialog lives in, which is the host.
    parent: Overlay.overlay
    width: hostWindow ? Math.min(900, hostWindow.width - 48) : 900
    height: hostWindow ? Math.min(760, hostWindow.height - 42) : 760
    x: hostWindow ? Math.round((hostWindow.width - width) / 2) : 0
    y: hostWindow ? Math.round((hostWindow.height - height) / 2) : 0
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    topPadding: 0
    bottomPadding: 0

    // Every way of closing stops the playback.
    onAboutToHide: {
        if (mediaPlayer)
            mediaPlayer.stop()
    }

    Overlay.modal: Rectangle {
        color: "#B8060C12"
    }

    background: Rectangle {
        color: AppTheme.background
        radius: AppTheme.radiusLarge
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    // The seek and volume sliders in the theme's colours.
    component MediaSlider: Slider {
        id: slider
        implicitHeight: 24
        background: Rectangle {
            x: slider.leftPadding
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            width: slider.availableWidth
            height: 4
            radius: 2
            color: "#40FFFFFF"

            Rectangle {
                width: slider.visualPosition * parent.width
                height: parent.height
                radius: 2
                color: AppTheme.primary
            }
        }
        handle: Rectangle {
            x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            width: 14
            height: 14
            radius: 7
            color: slider.pressed || slider.hovered ? AppTheme.primaryBright : AppTheme.primary
            border.width: 2
            border.color: "#03080D"
        }
    }

    Loader {
        id: playerLoader
        active: dialog.hasVideo
        sourceComponent: MediaPlayer {
            source: dialog.hasVideo ? dialog.videoUrl : ""
            videoOutput: videoOutput
            audioOutput: AudioOutput {
                volume: dialog.volume
                muted: dialog.muted
            }
        }
    }

    header: PopupDialogHeader {
        objectName: "tutorialContentHeader"
        // Follows the frame's rounded corners.
        radius: AppTheme.radiusLarge
        bottomLeftRadius: 0
        bottomRightRadius: 0
        iconText: dialog.hasVideo ? "▶" : "▣"
        titleText: dialog.field("title").length > 0 ? dialog.field("title") : "教程详情"
        subtitleText: dialog.field("eyebrow").length > 0 ? dialog.field("eyebrow") : "TUTORIAL CONTENT"
        onCloseRequested: dialog.close()
    }

    contentItem: ColumnLayout {
        spacing: 0

        Rectangle {
            id: videoArea
            objectName: "tutorialVideoArea"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 18
            Layout.preferredHeight: Math.min(390, Math.max(260, 0.52 * dialog.height))
            color: "#03080D"
            radius: AppTheme.radiusMedium
            border.width: 1
            border.color: AppTheme.border
            clip: true

            Image {
                objectName: "tutorialThumbnail"
                anchors.fill: parent
                visible: !dialog.hasVideo || dialog.stopped
                source: dialog.field("thumbnailUrl").length > 0 ? dialog.field("thumbnailUrl")
                                                                : "qrc:/qt/qml/KestrafenLauncher/assets/CalderwickPreview.png"
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
            }

            VideoOutput {
                id: videoOutput
                objectName: "tutorialVideoOutput"
                anchors.fill: parent
                visible: dialog.hasVideo
                fillMode: VideoOutput.PreserveAspectFit
            }

            Rectangle {
                objectName: "tutorialVeil"
                anchors.fill: parent
                visible: dialog.hasVideo && !dialog.playing
                color: "#52030A10"
            }

            Rectangle {
                objectName: "tutorialPlayButton"
                anchors.centerIn: parent
                visible: dialog.hasVideo && !dialog.playing
                width: 64
                height: 64
                radius: 32
                color: AppTheme.primary
                border.width: 1
                border.color: AppTheme.primaryBright

                Text {
                    anchors.centerIn: parent
                    text: "▶"
                    textFormat: Text.PlainText
                    color: AppTheme.background
                    font.pixelSize: AppTheme.fs(20)
                }

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: dialog.togglePlayback()
                }
            }

            Column {
                objectName: "tutorialNoVideoNote"
                anchors.centerIn: parent
                visible: !dialog.hasVideo
                spacing: 8

                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "▣"
                    textFormat: Text.PlainText
                    color: AppTheme.primary
                    font.pixelSize: AppTheme.fs(28)
                }

                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: I18n.t("本教程暂无视频")
                    textFormat: Text.PlainText
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(11)
                }
            }

            Text {
                objectName: "tutorialError"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.bottomMargin: 70
                visible: dialog.hasVideo && dialog.mediaPlayer !== null && dialog.mediaPlayer.error !== MediaPlayer.NoError
                text: I18n.tf("视频加载失败：%1", dialog.mediaPlayer ? dialog.mediaPlayer.errorString : "")
                textFormat: Text.PlainText
                color: AppTheme.danger
                font.pixelSize: AppTheme.fs(10)
                wrapMode: Text.Wrap
            }

            Rectangle {
                objectName: "tutorialControlBar"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 58
                visible: dialog.hasVideo
                color: "#DC071019"

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    spacing: 10

                    UiButton {
                        objectName: "tutorialPlayPauseButton"
                        compact: true
                        variant: "ghost"
                        iconText: dialog.playing ? "Ⅱ" : "▶"
                        text: dialog.playing ? "暂停" : "播放"
                        onClicked: dialog.togglePlayback()
                    }

                    Text {
                        objectName: "tutorialElapsed"
                        text: dialog.formatTime(dialog.mediaPlayer ? dialog.mediaPlayer.position : 0)
                        textFormat: Text.PlainText
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.fs(9)
                    }

                    MediaSlider {
                        id: seekSlider
                        objectName: "tutorialSeekSlider"
                        Layout.fillWidth: true
                        from: 0
                        to: Math.max(1, dialog.mediaPlayer ? dialog.mediaPlayer.duration : 0)
                        value: dialog.mediaPlayer ? dialog.mediaPlayer.position : 0
                        onMoved: {
                            if (dialog.mediaPlayer)
                                dialog.mediaPlayer.setPosition(value)
                        }
                    }

                    Text {
                        objectName: "tutorialDuration"
                        text: dialog.formatTime(dialog.mediaPlayer ? dialog.mediaPlayer.duration : 0)
                        textFormat: Text.PlainText
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.fs(9)
                    }

                    ToolButton {
                        id: muteButton
                        objectName: "tutorialMuteButton"
                        implicitWidth: 36
                        implicitHeight: 36
                        onClicked: dialog.muted = !dialog.muted

                        contentItem: Text {
                            text: dialog.muted ? "🔇" : "🔊"
                            textFormat: Text.PlainText
                            color: AppTheme.textSecondary
                            font.pixelSize: AppTheme.fs(14)
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }

                        background: Rectangle {
                            radius: AppTheme.radiusSmall
                            color: muteButton.hovered ? AppTheme.surfaceHover : "transparent"
                        }

                        UiToolTip {
                            objectName: "tutorialMuteToolTip"
                            visible: muteButton.hovered
                            text: I18n.t(dialog.muted ? "取消静音" : "静音")
                        }
                    }

                    MediaSlider {
                        objectName: "tutorialVolumeSlider"
                        Layout.preferredWidth: 72
                        from: 0
                        to: 1
                        value: dialog.volume
                        onMoved: dialog.volume = value
                    }
                }
            }
        }

        ScrollView {
            id: textScroll
            objectName: "tutorialTextScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 16
            Layout.bottomMargin: 14
            clip: true
            contentWidth: availableWidth
            ScrollBar.vertical: UiScrollBar {}
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            ColumnLayout {
                width: textScroll.availableWidth
                spacing: 10

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10

                    Text {
                        objectName: "tutorialTitle"
                        Layout.fillWidth: true
                        text: dialog.field("title").length > 0 ? dialog.field("title") : I18n.t("教程详情")
                        textFormat: Text.PlainText
                        color: AppTheme.text
                        font.pixelSize: AppTheme.fs(19)
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }

                    Rectangle {
                        objectName: "tutorialDurationChip"
                        visible: dialog.field("duration").length > 0
                        Layout.preferredHeight: 25
                        Layout.preferredWidth: chipText.implicitWidth + 18
                        radius: 12
                        color: AppTheme.tint

                        Text {
                            id: chipText
                            anchors.centerIn: parent
                            text: dialog.field("duration")
                            textFormat: Text.PlainText
                            color: AppTheme.primary
                            font.pixelSize: AppTheme.fs(9)
                        }
                    }
                }

                Text {
                    objectName: "tutorialSummary"
                    visible: dialog.field("summary").length > 0
                    Layout.fillWidth: true
                    text: dialog.field("summary")
                    textFormat: Text.PlainText
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(11)
                    wrapMode: Text.Wrap
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: AppTheme.divider
                }

                Text {
                    objectName: "tutorialBody"
                    Layout.fillWidth: true
                    text: {
                        const content = dialog.field("content")
                        const summary = dialog.field("summary")
                        return content.length > 0 ? content : (summary.length > 0 ? summary : I18n.t("暂无教程正文"))
                    }
                    textFormat: Text.PlainText
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(12)
                    lineHeight: 1.55
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    footer: Rectangle {
        implicitHeight: AppTheme.dialogFooterHeight
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.divider
        radius: AppTheme.radiusLarge
        topLeftRadius: 0
        topRightRadius: 0

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 18
            anchors.rightMargin: 18
            spacing: 10

            Text {
                objectName: "tutorialFooterNote"
                Layout.fillWidth: true
                text: I18n.t(dialog.hasVideo ? "支持在线播放，关闭窗口后自动停止" : "教程内容由游戏后台配置")
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
                elide: Text.ElideRight
            }

            UiButton {
                objectName: "tutorialCloseButton"
                compact: true
                variant: "primary"
                text: "关闭"
                onClicked: dialog.close()
            }
        }
    }
}
