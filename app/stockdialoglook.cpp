#include "app/stockdialoglook.h"

#include <QColor>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace {

bool isOfClass(const QObject *object, QLatin1StringView name)
{
    return QLatin1StringView(object->metaObject()->className()).contains(name);
}

void collect(QQuickItem *item, QLatin1StringView name, QList<QQuickItem *> *found)
{
    if (isOfClass(item, name))
        found->append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, name, found);
}

QColor colourOf(const QObject *object, const char *name)
{
    return object ? object->property(name).value<QColor>() : QColor();
}

} // namespace

StockDialogLook::StockDialogLook(QQuickWindow *launcherWindow, QObject *parent)
    : QObject(parent)
    , m_launcherWindow(launcherWindow)
{
}

bool StockDialogLook::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched != m_launcherWindow) {
        if (auto *window = qobject_cast<QQuickWindow *>(watched)) {
            // Its content is complete once the show has been handled.
            QTimer::singleShot(0, this, [this, dialog = QPointer<QQuickWindow>(window)] {
                if (dialog)
                    restyle(dialog);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

bool StockDialogLook::restyle(QQuickWindow *dialogWindow) const
{
    if (!dialogWindow || !m_launcherWindow)
        return false;
    QList<QQuickItem *> bars;
    collect(dialogWindow->contentItem()->parentItem() ? dialogWindow->contentItem()->parentItem()
                                                      : dialogWindow->contentItem(),
            QLatin1StringView("FolderBreadcrumbBar"), &bars);
    if (bars.isEmpty())
        return false;
    const QObject *source = m_launcherWindow->property("palette").value<QObject *>();
    // The window's own colour aliases name its surfaces and borders.
    const QColor surface = colourOf(source, "window");
    const QColor raised = colourOf(source, "button");
    const QColor border = m_launcherWindow->property("border").value<QColor>();
    const QColor field = colourOf(source, "base");
    const QColor text = colourOf(source, "text");
    for (QQuickItem *bar : std::as_const(bars)) {
        if (auto *background = bar->property("background").value<QQuickItem *>())
            background->setProperty("color", field);
        QQuickItem *box = bar->parentItem();
        while (box && !isOfClass(box, QLatin1StringView("PopupItem")))
            box = box->parentItem();
        QObject *palette = box ? box->property("palette").value<QObject *>() : nullptr;
        if (!palette || !source)
            continue;
        for (const char *role : {"window", "windowText", "base", "text", "button", "highlight", "highlightedText",
                                 "placeholderText"})
            palette->setProperty(role, source->property(role));
        palette->setProperty("buttonText", text);
        palette->setProperty("brightText", text);
        palette->setProperty("alternateBase", raised);
        palette->setProperty("light", raised);
        palette->setProperty("midlight", raised);
        palette->setProperty("mid", border.isValid() ? border : raised);
        palette->setProperty("dark", border.isValid() ? border : surface);
        palette->setProperty("shadow", QColor(Qt::black));
    }
    return true;
}
