import QtQuick
import QtQuick.Layouts
import KestrafenLauncher

// The preference selectors, the logo and the processor notices.
Rectangle {
    implicitWidth: 860
    implicitHeight: 560
    color: AppTheme.background

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        RowLayout {
            spacing: 12
            AppLogo { Layout.preferredWidth: 48; Layout.preferredHeight: 48 }
            AppLogo { Layout.preferredWidth: 38; Layout.preferredHeight: 38 }
            Text {
                text: I18n.t("界面配色")
                color: AppTheme.text
                font.pixelSize: AppTheme.fs(15)
                font.weight: Font.DemiBold
            }
        }

        ThemeSelector {}
        ThemeSelector { compact: true }

        FontScaleSelector { Layout.preferredWidth: 300; Layout.fillWidth: false }

        RowLayout {
            spacing: 12
            LanguageSelector {}
            LanguageSelector { compact: true }
            ResolutionSelector {}
        }

        RowLayout {
            spacing: 12
            Layout.fillWidth: true
            CpuPerformanceNotice {
                Layout.preferredWidth: 380
                level: "below"
                cpu: "Intel(R) Core(TM) i3-8100 CPU @ 3.60GHz"
            }
            CpuPerformanceNotice {
                Layout.preferredWidth: 380
                Layout.alignment: Qt.AlignTop
                level: "unknown"
                cpu: "GenuineIntel-Family6-Model-158-Stepping-10-UnknownProcessorName"
            }
        }

        Item { Layout.fillHeight: true }
    }
}
