#pragma once

#include <QObject>
#include <QPointer>

class LanguageService;
class QLocale;
class QQuickItem;
class QQuickWindow;

// Gives the file dialog that Qt Quick draws where the system offers none the
// launcher window's colours and the player's language. Qt shows it in a
// window of its own, which takes Qt's light defaults for the palette roles
// the launcher leaves unset, and its folder path sits on a white bar: light
// letters on white. Whenever such a dialog's window shows, its palette takes
// every role from the launcher window (the light and dark roles from the
// window's surfaces and borders) and the path's bar the colour of the
// launcher's fields. Qt's catalogues translate its buttons; what they leave
// out, this does: the filter's label in the launcher's own words, and each
// file's size and date in the player's locale instead of the system's.
class StockDialogLook : public QObject
{
    Q_OBJECT

public:
    explicit StockDialogLook(QQuickWindow *launcherWindow, const LanguageService *language = nullptr,
                             QObject *parent = nullptr);

    // Restyles the stock dialogs shown in this window; false when it holds none.
    bool restyle(QQuickWindow *dialogWindow);
    // Restyles every stock dialog on screen (after a change of language).
    void restyleShown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void rowsChanged();
    void rowChanged();

private:
    QLocale locale() const;
    QString text(const QString &source) const;
    void speakTheLanguage(QQuickItem *dialogRoot);
    void localiseRows(QQuickItem *listView);
    void localiseRow(QQuickItem *row);

    QPointer<QQuickWindow> m_launcherWindow;
    QPointer<const LanguageService> m_language;
};
