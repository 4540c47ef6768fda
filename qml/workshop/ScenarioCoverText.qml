import QtQuick

// Text drawn over cover pictures: outlined so it stays readable on any image.
ScenarioBodyText {
    color: AppTheme.text
    style: Text.Outline
    styleColor: "#b0081118"
}
