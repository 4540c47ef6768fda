#include "app/stockdialoglook.h"

#include "services/languageservice.h"

#include <QColor>
#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QLocale>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace {

// Set on a file list whose rows are followed, and while a pass over them waits.
constexpr const char *kRowsFollowed = "tarsennRowsFollowed";
constexpr const char *kRowsPending = "tarsennRowsPending";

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

// The items that draw a text (labels, a button's caption), in the order of
// the tree.
void collectTexts(QQuickItem *item, QList<QQuickItem *> *found)
{
    if (item->inherits("QQuickText"))
        found->append(item);
    for (QQuickItem *child : item->childItems())
        collectTexts(child, found);
}

QQuickItem *sceneRoot(QQuickWindow *window)
{
    return window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
}

QColor colourOf(const QObject *object, const char *name)
{
    return object ? object->property(name).value<QColor>() : QColor();
}

// Writes a text in place of what Qt's binding made of it: the binding goes,
// so neither a later evaluation nor a retranslation brings Qt's text back.
void replaceText(QQuickItem *label, const QString &text)
{
    if (label && label->property("text").toString() != text)
        QQmlProperty(label, QStringLiteral("text")).write(text);
}

} // namespace

StockDialogLook::StockDialogLook(QQuickWindow *launcherWindow, const LanguageService *language, QObject *parent)
    : QObject(parent)
    , m_launcherWindow(launcherWindow)
    , m_language(language)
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

QLocale StockDialogLook::locale() const
{
    QString code = m_language ? m_language->language() : QString();
    code.replace(QLatin1Char('-'), QLatin1Char('_'));
    return code.isEmpty() ? QLocale() : QLocale(code);
}

QString StockDialogLook::text(const QString &source) const
{
    return m_language ? m_language->text(source) : source;
}

void StockDialogLook::restyleShown()
{
    for (QWindow *top : QGuiApplication::topLevelWindows()) {
        auto *window = qobject_cast<QQuickWindow *>(top);
        if (window && window != m_launcherWindow && window->isVisible())
            restyle(window);
    }
}

bool StockDialogLook::restyle(QQuickWindow *dialogWindow)
{
    if (!dialogWindow || !m_launcherWindow)
        return false;
    QList<QQuickItem *> bars;
    collect(sceneRoot(dialogWindow), QLatin1StringView("FolderBreadcrumbBar"), &bars);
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
        if (!box)
            continue;
        speakTheLanguage(box);
        QObject *palette = box->property("palette").value<QObject *>();
        if (!palette || !source)
            continue;
        for (const char *role : {"window", "windowText", "base", "text", "button", "highlight", "placeholderText"})
            palette->setProperty(role, source->property(role));
        // The current row is the raised surface with a trace of the highlight
        // under it, not the highlight itself: the launcher's dark text for
        // the highlight would be dark on dark there.
        palette->setProperty("highlightedText", text);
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

void StockDialogLook::speakTheLanguage(QQuickItem *dialogRoot)
{
    dialogRoot->setProperty("locale", locale());
    // The label beside the name filters, which Qt's catalogues leave in
    // English: the one visible text beside the filters' box in its row.
    QList<QQuickItem *> boxes;
    collect(dialogRoot, QLatin1StringView("ComboBox"), &boxes);
    for (QQuickItem *box : std::as_const(boxes)) {
        QQuickItem *row = box->parentItem();
        if (!row)
            continue;
        const QList<QQuickItem *> siblings = row->childItems();
        const qsizetype at = siblings.indexOf(box);
        if (at > 0 && siblings.at(at - 1)->inherits("QQuickText"))
            replaceText(siblings.at(at - 1), text(QStringLiteral("筛选")));
    }
    // The files' rows come and go with the folder shown.
    QList<QQuickItem *> views;
    collect(dialogRoot, QLatin1StringView("ListView"), &views);
    for (QQuickItem *view : std::as_const(views)) {
        if (view->objectName() != QLatin1StringView("fileDialogListView"))
            continue;
        QQuickItem *content = view->property("contentItem").value<QQuickItem *>();
        if (!content)
            continue;
        if (!content->property(kRowsFollowed).toBool()) {
            content->setProperty(kRowsFollowed, true);
            connect(content, &QQuickItem::childrenChanged, this, &StockDialogLook::rowsChanged);
        }
        localiseRows(content);
    }
}

void StockDialogLook::rowsChanged()
{
    auto *content = qobject_cast<QQuickItem *>(sender());
    if (!content || content->property(kRowsPending).toBool())
        return;
    // A row joins the list before Qt has finished it: it is localised once
    // its own texts are made and bound.
    content->setProperty(kRowsPending, true);
    QTimer::singleShot(0, this, [this, content = QPointer<QQuickItem>(content)] {
        if (!content)
            return;
        content->setProperty(kRowsPending, false);
        localiseRows(content);
    });
}

void StockDialogLook::localiseRows(QQuickItem *content)
{
    for (QQuickItem *row : content->childItems()) {
        if (!isOfClass(row, QLatin1StringView("FileDialogDelegate")))
            continue;
        // A row shows another file when the folder's list changes in place.
        const QMetaObject *meta = row->metaObject();
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("rowChanged()"));
        for (const char *name : {"fileSize", "fileModified"}) {
            const int index = meta->indexOfProperty(name);
            if (index >= 0 && meta->property(index).hasNotifySignal())
                connect(row, meta->property(index).notifySignal(), this, slot, Qt::UniqueConnection);
        }
        localiseRow(row);
    }
}

void StockDialogLook::rowChanged()
{
    if (auto *row = qobject_cast<QQuickItem *>(sender()))
        localiseRow(row);
}

void StockDialogLook::localiseRow(QQuickItem *row)
{
    const QVariant size = row->property("fileSize");
    const QVariant modified = row->property("fileModified");
    if (!size.isValid() || !modified.isValid())
        return;
    // The name, then the size and the date below it.
    QList<QQuickItem *> texts;
    collectTexts(row, &texts);
    if (texts.size() < 3)
        return;
    const QLocale here = locale();
    // Counted in 1024s with the units the player's system shows ("КБ" in
    // Russian); Qt's binary units ("KiB") have no Russian names.
    replaceText(texts.at(1), here.formattedDataSize(qint64(size.toDouble()), 2, QLocale::DataSizeTraditionalFormat));
    replaceText(texts.at(2), here.toString(modified.toDateTime(), QLocale::ShortFormat));
}
