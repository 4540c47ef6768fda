import QtQuick
import KestrafenLauncher

// The question contribution dialog in its editor, a multiple-choice draft.
Item {
    id: root
    implicitWidth: 1024
    implicitHeight: 768

    Component.onCompleted: {
        fakeHarness.setLauncherState({
            loggedIn: true, userId: "1024", quizContributionReady: true,
            quizContributionCatalog: {
                enabled: true, allowEdit: true, allowDelete: true,
                banks: [{ bankId: 3, label: "安全规程" }], difficulties: [{ value: "standard", label: "标准" }],
                types: [{ value: "multiple_choice", label: "多选题" }],
                limits: { stem: 500, option: 120, answer: 800, explanation: 800, maxOptions: 6 } }
        })
    }
    readonly property var host: root.Window.window
    onHostChanged: if (host) dialog.open()

    function fillDraft() {
        dialog.newQuestion()
        dialog.prepareEditor()
        dialog.setOptionText(0, "停电")
        dialog.setOptionText(1, "验电")
        dialog.chooseAnswer("A")
        dialog.chooseAnswer("B")
    }

    QuizContributionDialog {
        id: dialog
        onOpened: root.fillDraft()
    }
}
