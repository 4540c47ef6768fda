#pragma once

#include <QObject>
#include <QPointer>

class QQuickItem;
class QQuickWindow;

// Gives the file dialog that Qt Quick draws where the system offers none the
// launcher window's colours. Qt shows it in a window of its own, which takes
// Qt's light defaults for the palette roles the launcher leaves unset, and
// its folder path sits on a white bar: light letters on white. Whenever such
// a dialog's window shows, its palette takes every role from the launcher
// window (the light and dark roles from the window's surfaces and borders)
// and the path's bar the colour of the launcher's fields.
class StockDialogLook : public QObject
{
    Q_OBJECT

public:
    explicit StockDialogLook(QQuickWindow *launcherWindow, QObject *parent = nullptr);

    // Restyles the stock dialogs shown in this window; false when it holds none.
    bool restyle(QQuickWindow *dialogWindow) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QQuickWindow> m_launcherWindow;
};
