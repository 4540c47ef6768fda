// A player's first session through the real window against the development
// server: the sign-in screen, signing in, the home page filling, the main
// button installing the sample game and then starting it. Each step saves a
// screenshot (in every theme where the step is a still screen) into
// TARSENN_SCREENSHOT_DIR, or "screenshots" beside the test.
#include "tests/support/messagerecorder.h"
#include "app/guistart.h"
#include "app/memoryrelease.h"
#include "app/rasterizerscenes.h"
#include "app/startup.h"
#include "controller/launchercontroller.h"
#include "platform/fakeshell.h"
#include "services/languageservice.h"
#include "services/recruitmentservice.h"
#include "tests/controller/controllertestsupport.h"
#include "tests/support/addresssanitizer.h"
#include "tests/support/eventwait.h"
#include "tests/support/framewait.h"
#include "tests/support/testsupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QMetaProperty>
#include <QMutex>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <rhi/qrhi.h>

#include <atomic>
#include <functional>
#include <memory>
#include <cmath>

namespace {

const QStringList kThemes{QStringLiteral("grid"), QStringLiteral("graphite"), QStringLiteral("phase")};

QString screenshotDir()
{
    const QString configured = qEnvironmentVariable("TARSENN_SCREENSHOT_DIR");
    const QString dir = configured.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots")
                                             : configured;
    QDir().mkpath(dir);
    return dir;
}

// A frame rendered after the last change: wait for the scene to settle, then grab.
bool saveShot(QQuickWindow *window, const QString &name)
{
    QTest::qWait(600);
    const QImage image = window->grabWindow();
    if (image.isNull() || image.width() < 100)
        return false;
    // A blank frame means nothing was laid out; a real screen has many colours.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    if (colours.size() < 8)
        return false;
    return image.save(QDir(screenshotDir()).filePath(name + QStringLiteral(".png")));
}

// The part of a settled frame that one item covers.
bool saveItemShot(QQuickWindow *window, QQuickItem *item, const QString &name)
{
    QTest::qWait(300);
    const QImage image = window->grabWindow();
    const qreal ratio = image.devicePixelRatio();
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRect pixels = QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect() & image.rect();
    if (pixels.width() < 50 || pixels.height() < 50)
        return false;
    return image.copy(pixels).save(QDir(screenshotDir()).filePath(name + QStringLiteral(".png")));
}

// The window the program's own start made, once it is shown.
QQuickWindow *shownWindow(GuiStart &gui)
{
    QQuickWindow *window = gui.window();
    return window && QTest::qWaitForWindowExposed(window, TestSupport::kEventWaitMs) ? window : nullptr;
}

GuiStartOptions startOptions(bool platformTools)
{
    GuiStartOptions options;
    options.platformTools = platformTools;
    return options;
}

// Dialogs are made when first asked for: find one, or have the window make it.
QObject *dialogOf(QQuickWindow *window, const QString &name)
{
    if (QObject *dialog = window->findChild<QObject *>(name))
        return dialog;
    QVariant made;
    QMetaObject::invokeMethod(window, "dialogNamed", Q_RETURN_ARG(QVariant, made), Q_ARG(QVariant, name));
    return made.value<QObject *>();
}

QQuickItem *findItem(QObject *root, const char *name)
{
    return root->findChild<QQuickItem *>(QLatin1String(name));
}

// Closes whatever the window put up by itself after a start or a sign-in (the
// update prompt, unread replies and messages, the quiz's first setup). What
// puts them up is waited for first, so that none can come up later over the
// clicks that follow: the update prompt comes at the window's next look once
// an update is known, the others with the replies that bring their news.
void closeStartPopups(QQuickWindow *window, LauncherController &controller)
{
    if (controller.launcherUpdateAvailable()
        && !QTest::qWaitFor([window] { return window->property("launcherUpdatePromptShown").toBool(); },
                            TestSupport::kEventWaitMs))
        qWarning("the launcher update prompt did not come");
    if (!LauncherControllerProbe::waitForRepliesHandled(controller))
        qWarning("the launcher's requests did not end");
    for (int round = 0; round < 6; ++round) {
        bool closedOne = false;
        for (const char *name : {"launcherUpdateDialog", "feedbackUnreadReplyDialog", "platformUnreadMessageDialog",
                                 "feedbackCenterDialog", "quizProfileDialog", "playerNameDialog"}) {
            QObject *popup = window->findChild<QObject *>(QLatin1String(name));
            if (popup && popup->property("visible").toBool()) {
                QMetaObject::invokeMethod(popup, "close");
                closedOne = true;
            }
        }
        QTest::qWait(closedOne ? 400 : 200);
    }
}

// Texts on screen that still hold Han characters, for reading beside the screenshots.
QStringList visibleHanTexts(QQuickItem *root)
{
    QStringList found;
    const auto visit = [&found](auto &&self, QQuickItem *item) -> void {
        if (!item->isVisible() || item->opacity() <= 0.0)
            return;
        // Only what text items draw: a control's own text property holds the untranslated key.
        const bool drawsText = item->inherits("QQuickText") || item->inherits("QQuickTextEdit")
            || item->inherits("QQuickTextInput");
        const QString text = drawsText ? item->property("text").toString() : QString();
        for (const QChar c : text) {
            if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) {
                found << text.simplified().left(80);
                break;
            }
        }
        for (QQuickItem *child : item->childItems())
            self(self, child);
    };
    visit(visit, root);
    found.removeDuplicates();
    return found;
}

// An item by name among the visual children too, where repeaters put theirs.
QQuickItem *findVisualItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findVisualItem(child, name))
            return found;
    }
    return nullptr;
}

// Every visible text item under root, scrolled into view or not.
QList<QQuickItem *> drawnTextItems(QQuickItem *root)
{
    QList<QQuickItem *> found;
    const auto visit = [&found](auto &&self, QQuickItem *item) -> void {
        if (!item->isVisible() || item->opacity() <= 0.0)
            return;
        if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit"))
            found << item;
        for (QQuickItem *child : item->childItems())
            self(self, child);
    };
    visit(visit, root);
    return found;
}

QStringList drawnTexts(QQuickItem *root)
{
    QStringList texts;
    for (QQuickItem *item : drawnTextItems(root))
        texts << item->property("text").toString();
    return texts;
}

// Whether a text cut with "…" shows whole on hover: a plain text through an
// ElidedTextToolTip placed inside it, a control's caption through the
// control's own tooltip holding the same text (made, or waiting in a
// LazyToolTip until the first hover).
bool cutTextHasToolTip(QQuickItem *text)
{
    for (QQuickItem *child : text->childItems()) {
        if (QLatin1String(child->metaObject()->className()).startsWith(QLatin1String("ElidedTextToolTip")))
            return true;
    }
    // A tooltip with the whole text, on the text or on the control around it.
    const QString whole = text->property("text").toString();
    QObject *at = text;
    for (int level = 0; at && level < 4; ++level, at = at->parent()) {
        for (QObject *child : at->children()) {
            const bool tip = child->inherits("QQuickToolTip")
                || QLatin1String(child->metaObject()->className()).startsWith(QLatin1String("LazyToolTip"));
            if (tip && child->property("text").toString() == whole)
                return true;
        }
    }
    return false;
}

// Where an item sits, by the names of the items around it.
QString itemPath(QQuickItem *item)
{
    QStringList names;
    for (QQuickItem *at = item; at && names.size() < 4; at = at->parentItem()) {
        if (!at->objectName().isEmpty())
            names.prepend(at->objectName());
    }
    return names.isEmpty() ? QStringLiteral("(unnamed)") : names.join(QLatin1Char('/'));
}

enum class CutTexts { All, WithoutToolTip };

// Texts on screen shown cut short. WithoutToolTip keeps those with no way to
// read them whole: a single-line button, tab, chip, title or name. Several
// wrapped lines cut at their last line are an excerpt of a body whose whole
// text is shown elsewhere. All is for reading beside the screenshots.
QStringList cutTexts(QQuickItem *root, CutTexts which)
{
    QStringList found;
    const auto visit = [&found, which](auto &&self, QQuickItem *item) -> void {
        if (!item->isVisible() || item->opacity() <= 0.0 || item->width() <= 0 || item->height() <= 0)
            return;
        if (item->inherits("QQuickText") && item->property("truncated").toBool()) {
            const bool excerpt = item->property("wrapMode").toInt() != 0 && item->property("maximumLineCount").toInt() > 1
                && item->property("lineCount").toInt() > 1;
            if (which == CutTexts::All || (!excerpt && !cutTextHasToolTip(item)))
                found << QStringLiteral("%1 \"%2\"").arg(itemPath(item), item->property("text").toString().simplified().left(60));
        }
        for (QQuickItem *child : item->childItems())
            self(self, child);
    };
    visit(visit, root);
    found.removeDuplicates();
    return found;
}

// The visible dialogs of the window that reach past its edges.
QStringList dialogsPastTheWindow(QQuickWindow *window)
{
    QStringList found;
    const QRectF inside(0, 0, window->width(), window->height());
    for (QObject *object : window->findChildren<QObject *>()) {
        if (!object->inherits("QQuickPopup") || !object->property("visible").toBool())
            continue;
        auto *parent = object->property("parent").value<QQuickItem *>();
        const QRectF local(object->property("x").toReal(), object->property("y").toReal(),
                           object->property("width").toReal(), object->property("height").toReal());
        if (!parent || object->inherits("QQuickToolTip") || local.width() < 200)
            continue;
        const QRectF area = parent->mapRectToScene(local);
        if (!inside.adjusted(-0.5, -0.5, 0.5, 0.5).contains(area))
            found << QStringLiteral("%1 %2x%3 at %4,%5")
                         .arg(object->objectName())
                         .arg(area.width())
                         .arg(area.height())
                         .arg(area.x())
                         .arg(area.y());
    }
    return found;
}

// The visible text item that shows exactly this text.
QQuickItem *findTextItem(QQuickItem *root, const QString &text)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->inherits("QQuickText") && root->property("text").toString() == text)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findTextItem(child, text))
            return found;
    }
    return nullptr;
}

// Pixels in the item's area of a grab that are gold, a colour none of the
// "grid" theme's texts use: the colour emoji's own.
int goldPixels(QQuickWindow *window, QQuickItem *item)
{
    const QImage image = window->grabWindow();
    const qreal ratio = qreal(image.width()) / qMax(1, window->width());
    const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    int gold = 0;
    for (int y = int(area.top() * ratio); y < int(area.bottom() * ratio) && y < image.height(); ++y) {
        for (int x = int(area.left() * ratio); x < int(area.right() * ratio) && x < image.width(); ++x) {
            const QColor c = QColor::fromRgb(image.pixel(qMax(0, x), qMax(0, y)));
            if (c.red() > 170 && c.green() > 100 && c.blue() < 90)
                ++gold;
        }
    }
    return gold;
}

bool isHan(QChar c)
{
    return QChar::script(c.unicode()) == QChar::Script_Han;
}

// The Latin-letter translations of a pack, longest first: the words a lookup
// would put into a sentence.
QStringList packWords(const QString &code)
{
    QStringList words;
    for (const QString &path : LanguageService::builtInPackPaths()) {
        const LanguagePackReadResult pack = LanguageService::loadLanguagePack(path, true, true);
        if (!pack.ok || pack.info.code != code)
            continue;
        static const QRegularExpression word(QStringLiteral("^[A-Za-z][A-Za-z ]+[A-Za-z]$"));
        for (const QString &translation : pack.translations) {
            if (translation.size() >= 3 && word.match(translation).hasMatch())
                words << translation;
        }
    }
    words.removeDuplicates();
    std::sort(words.begin(), words.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return words;
}

// Texts with the player's language glued into a Chinese sentence, as a lookup
// that translates words inside a platform's sentence leaves them ("问题Feedback",
// "·应用всего"). The platform's texts hold no Cyrillic, so in Russian any
// Cyrillic letter touching a Chinese character counts; in English a word of
// the pack's that ends or starts at a Chinese character.
QStringList halfTranslatedTexts(QQuickItem *root, const QString &code, const QStringList &words)
{
    QStringList found;
    for (QQuickItem *item : drawnTextItems(root)) {
        const QString text = item->property("text").toString();
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            const QChar a = text.at(i);
            const QChar b = text.at(i + 1);
            if (isHan(a) == isHan(b))
                continue;
            const qsizetype han = isHan(a) ? i : i + 1;
            const QChar other = isHan(a) ? b : a;
            bool glued = false;
            if (code == QLatin1String("ru-RU")) {
                glued = other.script() == QChar::Script_Cyrillic;
            } else if (other.isLetter() && other.script() == QChar::Script_Latin) {
                const QStringView before = QStringView(text).left(han);
                const QStringView after = QStringView(text).mid(han + 1);
                for (const QString &word : words) {
                    if ((han == i + 1 && before.endsWith(word)) || (han == i && after.startsWith(word))) {
                        glued = true;
                        break;
                    }
                }
            }
            if (glued) {
                found << QStringLiteral("%1 \"%2\"").arg(itemPath(item), text.simplified().left(80));
                break;
            }
        }
    }
    found.removeDuplicates();
    return found;
}

// The launcher's own texts: the source texts every language pack translates,
// whole or, where they hold "%1"-style places, as a pattern of the filled-in
// sentence.
struct LauncherTexts
{
    QSet<QString> whole;
    QList<QRegularExpression> filled;
};

LauncherTexts launcherTexts(const QString &code)
{
    LauncherTexts texts;
    static const QRegularExpression place(QStringLiteral("%[1-9][0-9]*"));
    for (const QString &path : LanguageService::builtInPackPaths()) {
        const LanguagePackReadResult pack = LanguageService::loadLanguagePack(path, true, true);
        if (!pack.ok || pack.info.code != code)
            continue;
        for (auto it = pack.translations.cbegin(); it != pack.translations.cend(); ++it) {
            const QString source = it.key().simplified();
            if (!std::any_of(source.cbegin(), source.cend(), isHan))
                continue;
            texts.whole.insert(source);
            if (!source.contains(place))
                continue;
            QString pattern;
            qsizetype at = 0;
            for (auto match = place.globalMatch(source); match.hasNext();) {
                const QRegularExpressionMatch found = match.next();
                pattern += QRegularExpression::escape(source.mid(at, found.capturedStart() - at))
                    + QStringLiteral("(.+?)");
                at = found.capturedEnd();
            }
            pattern += QRegularExpression::escape(source.mid(at));
            texts.filled << QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                               QRegularExpression::DotMatchesEverythingOption);
        }
    }
    return texts;
}

// Whether the item is made from the named QML type (the interface's own
// component files are types of that name and a generated suffix).
bool isQmlType(const QObject *item, QLatin1StringView type)
{
    for (const QMetaObject *meta = item->metaObject(); meta; meta = meta->superClass()) {
        const QLatin1StringView name(meta->className());
        if (name == type || (name.startsWith(type) && name.sliced(type.size()).startsWith(QLatin1StringView("_QMLTYPE_"))))
            return true;
    }
    return false;
}

// Platform text on its one way to the screen, shown as the platform sent it:
// a PlatformText showing what was sent (not a launcher default it may stand
// in for) or the Markdown of a MarkdownText.
bool showsPlatformTextAsSent(QQuickItem *item)
{
    if (isQmlType(item, QLatin1StringView("PlatformText"))) {
        const QString sent = item->property("sent").toString();
        const QStringList defaults = item->property("launcherTexts").toStringList();
        return !sent.isEmpty() && item->property("text").toString() == sent && !defaults.contains(sent);
    }
    if (isQmlType(item, QLatin1StringView("MarkdownText")))
        return !item->property("markdown").toString().trimmed().isEmpty();
    return false;
}

// Launcher texts left in Chinese in another language: a drawn text that is
// one of the launcher's own texts, or holds one as a run of Chinese between
// other writing, or is one of its sentences filled in. Platform text shown as
// sent and what the player types are the platform's and the player's.
QStringList untranslatedLauncherTexts(QQuickItem *root, const LauncherTexts &texts)
{
    QStringList found;
    const auto isChineseWriting = [](QChar c) {
        const char16_t u = c.unicode();
        return isHan(c) || (u >= 0x3000 && u <= 0x303F) || (u >= 0xFF01 && u <= 0xFF65);
    };
    const auto visit = [&](auto &&self, QQuickItem *item) -> void {
        if (!item->isVisible() || item->opacity() <= 0.0)
            return;
        const bool drawsText = item->inherits("QQuickText") || item->inherits("QQuickTextEdit");
        const QString text = drawsText ? item->property("text").toString().simplified() : QString();
        if (std::any_of(text.cbegin(), text.cend(), isHan) && !showsPlatformTextAsSent(item)) {
            bool launcher = texts.whole.contains(text);
            for (qsizetype i = 0; !launcher && i < text.size();) {
                if (!isChineseWriting(text.at(i))) {
                    ++i;
                    continue;
                }
                qsizetype end = i;
                while (end < text.size() && isChineseWriting(text.at(end)))
                    ++end;
                launcher = texts.whole.contains(text.mid(i, end - i));
                i = end;
            }
            for (qsizetype i = 0; !launcher && i < texts.filled.size(); ++i)
                launcher = texts.filled.at(i).match(text).hasMatch();
            if (launcher)
                found << QStringLiteral("%1 \"%2\"").arg(itemPath(item), text.left(80));
        }
        for (QQuickItem *child : item->childItems())
            self(self, child);
    };
    visit(visit, root);
    found.removeDuplicates();
    return found;
}

// Whether the window has taken a size, its items laid out for it: the
// display server confirms a size after it was asked for.
bool takesSize(QQuickWindow *window, const QSize &size)
{
    return QTest::qWaitFor(
        [&] {
            QQuickItem *content = window->contentItem();
            return window->size() == size && content && content->size() == QSizeF(size);
        },
        TestSupport::kEventWaitMs);
}

// Clicks an item the way a player does: a press and release at its centre.
void clickItem(QQuickWindow *window, QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Scrolls every view around the item so that the item is on screen.
void bringIntoView(QQuickItem *item)
{
    for (QQuickItem *at = item->parentItem(); at; at = at->parentItem()) {
        if (!at->inherits("QQuickFlickable"))
            continue;
        auto *content = at->property("contentItem").value<QQuickItem *>();
        if (!content)
            continue;
        // The view's own bounds, so that it has no reason to move back by itself.
        const qreal first = at->property("originY").toReal();
        const qreal last = first + qMax(0.0, at->property("contentHeight").toReal() - at->height());
        const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
        at->setProperty("contentY", qBound(first, top - 10, last));
    }
    QTest::qWait(50);
}

// An item shown anywhere in the window, its dialogs included, once it shows.
QQuickItem *shownItem(QQuickWindow *window, const QString &name)
{
    QQuickItem *found = nullptr;
    // The result is judged below, on what was found.
    (void)QTest::qWaitFor(
        [&] {
            // The window's root item holds the pages and the overlay its dialogs show in.
            found = findVisualItem(window->contentItem(), name);
            return found && found->isVisible() && found->isEnabled();
        },
        // A dialog's content is made when it first opens, which takes seconds on a loaded machine.
        15000);
    return found && found->isVisible() ? found : nullptr;
}

// Presses an item the way a player does, once it is scrolled into view. A
// card reacts to a tap anywhere on it and is pressed at its edge, where
// nothing else lies.
bool pressItem(QQuickWindow *window, const QString &name, bool edge = false)
{
    QQuickItem *item = shownItem(window, name);
    if (!item)
        return false;
    bringIntoView(item);
    const QPointF local = edge ? QPointF(4, item->height() / 2) : QPointF(item->width() / 2, item->height() / 2);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, item->mapToScene(local).toPoint());
    return true;
}

// How a player opens each dialog of the main window: the items pressed in
// turn, a card ("|edge") at its edge.
const QHash<QString, QStringList> &dialogRoutes()
{
    static const QHash<QString, QStringList> routes{
        {QStringLiteral("playerProfileDialog"), {QStringLiteral("playerNav")}},
        {QStringLiteral("accountSettingsDialog"), {QStringLiteral("settingsNav")}},
        {QStringLiteral("feedbackCenterDialog"), {QStringLiteral("feedbackNav")}},
        {QStringLiteral("versionHistoryDialog"), {QStringLiteral("footerVersionHistoryButton")}},
        {QStringLiteral("launcherUpdateDialog"), {QStringLiteral("footerLauncherUpdateButton")}},
        {QStringLiteral("playerTestersDialog"), {QStringLiteral("homeNav"), QStringLiteral("playerTestersCard|edge")}},
        {QStringLiteral("debtRankingsDialog"), {QStringLiteral("homeNav"), QStringLiteral("homeDebtCard|edge")}},
        {QStringLiteral("gameContentDialog"), {QStringLiteral("homeNav"), QStringLiteral("homeHeader_game_featuresAction")}},
        {QStringLiteral("tutorialContentDialog"),
         {QStringLiteral("homeNav"), QStringLiteral("homeHeader_tutorialAction"), QStringLiteral("gameContentTutorial_0|edge")}},
        {QStringLiteral("communityGroupsDialog"), {QStringLiteral("homeNav"), QStringLiteral("homeQqGroupsEntry")}},
        {QStringLiteral("wechatCommunityGroupsDialog"), {QStringLiteral("homeNav"), QStringLiteral("homeWechatGroupsEntry")}},
        {QStringLiteral("systemRequirementsDialog"), {QStringLiteral("playerNav"), QStringLiteral("playerEnvironmentButton")}},
        {QStringLiteral("terrainMapsDialog"), {QStringLiteral("playerNav"), QStringLiteral("playerMapsButton")}},
        {QStringLiteral("revenueWalletDialog"), {QStringLiteral("playerNav"), QStringLiteral("revenueVoucherCard")}},
        {QStringLiteral("playerNameDialog"), {QStringLiteral("playerNav"), QStringLiteral("playerNameChangeButton")}},
        {QStringLiteral("playerDataResetDialog"), {QStringLiteral("playerNav"), QStringLiteral("playerDataResetButton")}},
        {QStringLiteral("playerAchievementsDialog"),
         {QStringLiteral("playerNav"), QStringLiteral("playerAchievementsButton")}},
        {QStringLiteral("registrationDialog"), {QStringLiteral("registrationOpenButton")}},
        {QStringLiteral("creatorApplicationDialog"),
         {QStringLiteral("workshopNav"), QStringLiteral("workshopApplyButton")}},
    };
    return routes;
}

// The popups the window shows, by name, for a failure's message.
QStringList shownPopupNames(QQuickWindow *window)
{
    QStringList names;
    for (QObject *object : window->findChildren<QObject *>()) {
        if (object->inherits("QQuickPopup") && !object->inherits("QQuickToolTip") && object->property("visible").toBool())
            names << object->objectName();
    }
    return names;
}

// Opens a dialog through its buttons; empty with the reason when that fails.
QString openThroughButtons(QQuickWindow *window, const QString &dialog)
{
    if (!dialogRoutes().contains(dialog))
        return QStringLiteral("no way to open %1 is known").arg(dialog);
    for (const QString &step : dialogRoutes().value(dialog)) {
        const QString name = step.section(QLatin1Char('|'), 0, 0);
        if (!pressItem(window, name, step.endsWith(QLatin1String("|edge"))))
            return QStringLiteral("%1 is not shown on the way to %2 (shown: %3)")
                .arg(name, dialog, shownPopupNames(window).join(QStringLiteral(", ")));
        QTest::qWait(300);
    }
    QObject *opened = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            opened = window->findChild<QObject *>(dialog);
            return opened && opened->property("opened").toBool();
        },
        TestSupport::kEventWaitMs);
    if (shown)
        return {};
    return QStringLiteral("%1 did not open (shown: %2)").arg(dialog, shownPopupNames(window).join(QStringLiteral(", ")));
}

// Closes every dialog the window shows, the topmost first.
void closeShownDialogs(QQuickWindow *window)
{
    for (int round = 0; round < 4; ++round) {
        QList<QObject *> shown;
        for (QObject *object : window->findChildren<QObject *>()) {
            if (object->inherits("QQuickPopup") && !object->inherits("QQuickToolTip")
                && object->property("visible").toBool())
                shown << object;
        }
        if (shown.isEmpty())
            return;
        for (auto it = shown.crbegin(); it != shown.crend(); ++it)
            QMetaObject::invokeMethod(*it, "close");
        QTest::qWait(400);
    }
}

// Anonymous mappings of at least 9 MiB: large blocks the allocator mapped on
// their own, as the software renderer's textures are. Heaps of the
// allocator's thread arenas (64 MiB aligned) are left out.
// On the window's next frame, before its own pass, one pass into each of
// fresh square targets of these sides, all deleted at once; true once that
// frame is on screen.
bool drawIntoDeletedTargets(QQuickWindow *window, const QList<int> &sides, QSignalSpy &frames)
{
    // Shared: should the frame come only after the wait gave up.
    const auto recorded = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(
        window, &QQuickWindow::beforeRendering, window,
        [window, sides, recorded] {
            QRhi *rhi = window->rhi();
            QRhiCommandBuffer *commands = window->swapChain()->currentFrameCommandBuffer();
            for (int side : sides) {
                QRhiTexture *texture = rhi->newTexture(QRhiTexture::RGBA8, QSize(side, side), 1,
                                                       QRhiTexture::RenderTarget);
                texture->create();
                QRhiTextureRenderTarget *target = rhi->newTextureRenderTarget({QRhiColorAttachment(texture)});
                QRhiRenderPassDescriptor *pass = target->newCompatibleRenderPassDescriptor();
                target->setRenderPassDescriptor(pass);
                target->create();
                commands->beginPass(target, Qt::red, {1.0f, 0});
                commands->endPass();
                target->deleteLater();
                pass->deleteLater();
                texture->deleteLater();
            }
            *recorded = true;
        },
        Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
    frames.clear();
    window->update();
    return QTest::qWaitFor([&] { return *recorded && frames.count() > 0; }, TestSupport::kEventWaitMs);
}

QSet<QPair<quintptr, quintptr>> largeBlocks()
{
    QSet<QPair<quintptr, quintptr>> blocks;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return blocks;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() != 5 || !fields.at(1).startsWith("rw"))
            continue;
        const QList<QByteArray> range = fields.at(0).split('-');
        const quintptr start = range.value(0).toULongLong(nullptr, 16);
        const quintptr end = range.value(1).toULongLong(nullptr, 16);
        if (end - start >= 9u * 1024 * 1024 && start % (64u * 1024 * 1024) != 0)
            blocks.insert({start, end});
    }
    return blocks;
}


// The home page's texts as drawn: each text item inside the page area, keyed
// by where it sits, what it says and its place, with the pixels of a settled
// frame under it. Waits until two grabs in a row draw every text alike.
QHash<QString, QImage> homePageTextRegions(QQuickWindow *window)
{
    QHash<QString, QImage> regions;
    QQuickItem *viewport = findItem(window, "pageViewport");
    QQuickItem *page = findItem(window, "launcherHomePage");
    if (!viewport || !page)
        return regions;
    const auto grabRegions = [&] {
        QHash<QString, QImage> found;
        const QImage image = window->grabWindow();
        const qreal ratio = image.devicePixelRatio();
        const QRectF area = viewport->mapRectToScene(QRectF(0, 0, viewport->width(), viewport->height()));
        for (QQuickItem *item : drawnTextItems(page)) {
            const QString text = item->property("text").toString().simplified();
            if (text.isEmpty())
                continue;
            const QRectF drawn = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) & area;
            const QRect pixels = QRectF(drawn.topLeft() * ratio, drawn.size() * ratio).toAlignedRect() & image.rect();
            if (pixels.width() < 2 || pixels.height() < 2)
                continue;
            const QString key = QStringLiteral("%1 \"%2\" at %3,%4 %5x%6")
                                    .arg(itemPath(item), text.left(60))
                                    .arg(pixels.x())
                                    .arg(pixels.y())
                                    .arg(pixels.width())
                                    .arg(pixels.height());
            found.insert(key, image.copy(pixels));
        }
        return found;
    };
    QDeadlineTimer deadline(60000);
    regions = grabRegions();
    while (!deadline.hasExpired()) {
        QTest::qWait(500);
        const QHash<QString, QImage> again = grabRegions();
        if (again == regions)
            break;
        regions = again;
    }
    return regions;
}

// The contrast ratio of the strongest difference in an area to its most
// common colour (its background), by relative luminance.
double strongestContrast(const QImage &area)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            ++counts[area.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    const auto luminance = [](QRgb rgb) {
        const auto channel = [](int value) {
            const double c = value / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
    };
    const double base = luminance(background);
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double other = luminance(it.key());
        best = std::max(best, (std::max(base, other) + 0.05) / (std::min(base, other) + 0.05));
    }
    return best;
}

// Items of the window's scene whose class name holds the text (the stock
// dialogs' parts have no names of their own).
QList<QQuickItem *> itemsOfClass(QQuickWindow *window, const char *className)
{
    QList<QQuickItem *> found;
    const auto visit = [&](auto &&self, QQuickItem *item) -> void {
        if (QLatin1String(item->metaObject()->className()).contains(QLatin1String(className)))
            found << item;
        for (QQuickItem *child : item->childItems())
            self(self, child);
    };
    visit(visit, window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem());
    return found;
}

bool hasAncestorOfClass(const QQuickItem *item, const char *className)
{
    for (const QQuickItem *above = item->parentItem(); above; above = above->parentItem()) {
        if (QLatin1String(above->metaObject()->className()).contains(QLatin1String(className)))
            return true;
    }
    return false;
}

// An item that draws a text of its own: a label, a caption, a field.
bool isTextItem(const QQuickItem *item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

// The part of an item the window shows: its rectangle in the scene, cut by
// every item above it that clips what it holds.
QRectF shownArea(const QQuickItem *item)
{
    QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (const QQuickItem *above = item->parentItem(); above; above = above->parentItem()) {
        if (above->clip())
            area &= above->mapRectToScene(QRectF(0, 0, above->width(), above->height()));
    }
    return area;
}

// The texts an item and what it holds show, in the order of the tree.
QStringList shownTexts(const QQuickItem *item)
{
    QStringList texts;
    const auto visit = [&](auto &&self, const QQuickItem *at) -> void {
        if (isTextItem(at) && at->isVisible() && !at->property("text").toString().isEmpty())
            texts << at->property("text").toString();
        for (const QQuickItem *child : at->childItems())
            self(self, child);
    };
    visit(visit, item);
    return texts;
}

// The row of a stock file dialog that lists the file of this name.
QQuickItem *fileRow(QQuickWindow *window, const QString &fileName)
{
    for (QQuickItem *row : itemsOfClass(window, "FileDialogDelegate")) {
        if (row->property("fileName").toString() == fileName && row->isVisible())
            return row;
    }
    return nullptr;
}

// Runs a function when a QML property changes, after the bindings that
// follow it (the window's own bindings hear a change before any connection).
class PropertyWatcher : public QObject
{
    Q_OBJECT

public:
    PropertyWatcher(QObject *target, const char *property, std::function<void()> onChange)
        : m_onChange(std::move(onChange))
    {
        const QMetaObject *meta = target->metaObject();
        const QMetaProperty watched = meta->property(meta->indexOfProperty(property));
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("changed()"));
        connect(target, watched.notifySignal(), this, slot);
    }

public slots:
    void changed() { m_onChange(); }

private:
    std::function<void()> m_onChange;
};
} // namespace

class WindowJourneyTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::startRecordingMessages(); }
    void signInInstallAndStart();
    void dialogsAfterTheInstallAndAPurchase();
    void pagesInEnglishAndRussianAtTheSmallestSize();
    void everyPageAndDialogAtTheSmallestSize();
    void everyPageAndDialogInChineseAtTwoSizes();
    void pageShownAtSignInLoadsItsData();
    void settingsAndPagerSayWhatIsThere();
    void restartKeepsTheSessionAndSignOutEndsIt();
    void homePageAfterAnAutomaticSignInDrawsItsTextsAsAfterAManualOne();
    void creatorModelDialogSpeaksThePlayersLanguageAndReads();
    void creatorEditorOpensReadablyBesideItsInspector();
    void creatorToolsWindow();
    void texturesOfABurstOfPassesGoBackWithTheMemoryRelease();
    void whatTheLastFrameReadGoesBackOnceTheWindowIsStill();
};

void WindowJourneyTest::signInInstallAndStart()
{
    GuiStart gui(startOptions(false));
    LauncherController &controller = gui.controller();
    QQuickWindow *window = shownWindow(gui);
    QVERIFY(window);

    // The development server offers a newer launcher: the window prompts once,
    // over the sign-in screen, and the player puts it off. The prompt is made
    // when it is first shown.
    QObject *updateDialog = nullptr;
    const auto openedPrompt = [&] {
        updateDialog = window->findChild<QObject *>(QStringLiteral("launcherUpdateDialog"));
        return updateDialog && updateDialog->property("opened").toBool();
    };
    // The server packs its launcher package on the first check, which can
    // outlast the check's own 15 s on a busy machine; the player then presses
    // the footer's check again, and so does the walk.
    QDeadlineTimer updateDeadline(180000);
    bool sawCheck = false;
    QElapsedTimer sinceStart;
    sinceStart.start();
    while (!(controller.launcherUpdateAvailable() && !controller.launcherUpdateChecking()) && !updateDeadline.hasExpired()) {
        sawCheck = sawCheck || controller.launcherUpdateChecking();
        if (!controller.launcherUpdateChecking() && (sawCheck || sinceStart.elapsed() > 20000)) {
            qInfo("launcher update check ended without an offer (%s); checking again",
                  qPrintable(controller.launcherUpdateStatus()));
            controller.checkLauncherUpdate();
            sawCheck = true;
        }
        QTest::qWait(250);
    }
    QVERIFY2(controller.launcherUpdateAvailable() && !controller.launcherUpdateChecking(),
             qPrintable(controller.launcherUpdateStatus()));
    QTRY_VERIFY_WITH_TIMEOUT(openedPrompt(), TestSupport::kEventWaitMs);
    QVERIFY(saveShot(window, QStringLiteral("00-launcher-update-prompt")));
    QQuickItem *later = findItem(window, "launcherUpdateSecondaryButton");
    QVERIFY(later);
    clickItem(window, later);
    QTRY_VERIFY_WITH_TIMEOUT(!updateDialog->property("visible").toBool(), TestSupport::kEventWaitMs);

    // The sign-in screen, in each theme.
    QQuickItem *loginPage = findItem(window, "loginPage");
    QVERIFY(loginPage);
    QTRY_VERIFY_WITH_TIMEOUT(loginPage->isVisible(), TestSupport::kEventWaitMs);
    for (const QString &theme : kThemes) {
        controller.setTheme(theme);
        QVERIFY2(saveShot(window, QStringLiteral("01-sign-in-%1").arg(theme)), qPrintable(theme));
    }
    controller.setTheme(kThemes.first());

    // Sign in with the demo account by typing into the form and pressing the button.
    QQuickItem *username = findItem(window, "loginUsernameField");
    QQuickItem *password = findItem(window, "loginPasswordField");
    QQuickItem *button = findItem(window, "loginButton");
    QVERIFY(username && password && button);
    username->forceActiveFocus();
    QVERIFY(username->setProperty("text", QStringLiteral("demo")));
    password->forceActiveFocus();
    for (const char key : QByteArrayLiteral("demo1234"))
        QTest::keyClick(window, key);
    // Automatic sign-in, so the next start signs in by itself (it checks "remember" too).
    QQuickItem *automatic = findItem(window, "loginAutomaticCheck");
    QVERIFY(automatic);
    clickItem(window, automatic);
    QTRY_VERIFY_WITH_TIMEOUT(automatic->property("checked").toBool(), TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), TestSupport::kEventWaitMs);
    QCOMPARE(password->property("text").toString(), QStringLiteral("demo1234"));
    clickItem(window, button);
    QTRY_VERIFY_WITH_TIMEOUT(controller.loggedIn() || !controller.errorText().isEmpty(), TestSupport::kEventWaitMs);
    QVERIFY2(controller.loggedIn(), qPrintable(controller.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(!loginPage->isVisible(), TestSupport::kEventWaitMs);

    // The home page fills: the player-centre data and the game's state arrive.
    QTRY_VERIFY_WITH_TIMEOUT(controller.gameProfileLoaded(), TestSupport::kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(controller.gameState(), LauncherController::NotInstalled, TestSupport::kEventWaitMs);
    // The demo account has an unread forum reply and unread platform
    // messages: the feedback centre opens with them, each pops up over it in
    // turn, and the player puts each off with "稍后处理"; the centre, opened
    // only for them, then closes by itself.
    QTRY_VERIFY_WITH_TIMEOUT(controller.feedbackUnreadCount() > 0 && !controller.platformLatestUnread().isEmpty(), TestSupport::kEventWaitMs);
    QTest::qWait(300);
    // The centre is made when it is first shown.
    QObject *feedbackCentre = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((feedbackCentre = window->findChild<QObject *>(QStringLiteral("feedbackCenterDialog")))
                                 && feedbackCentre->property("opened").toBool(),
                             TestSupport::kEventWaitMs);
    const auto openPopup = [&]() -> QObject * {
        for (const char *name : {"feedbackUnreadReplyDialog", "platformUnreadMessageDialog"}) {
            QObject *popup = window->findChild<QObject *>(QLatin1String(name));
            if (popup && popup->property("opened").toBool())
                return popup;
        }
        return nullptr;
    };
    for (int round = 0; round < 4; ++round) {
        QObject *popup = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((popup = openPopup()) || !feedbackCentre->property("visible").toBool(), TestSupport::kEventWaitMs);
        if (!popup)
            break;
        auto *footer = popup->property("footer").value<QQuickItem *>();
        QQuickItem *later = footer ? footer->findChild<QQuickItem *>(QStringLiteral("uiDialogFooterSecondary")) : nullptr;
        QVERIFY(later);
        // The centre's first list reload keeps the reply pop-up's buttons
        // disabled until it has finished.
        QTRY_VERIFY_WITH_TIMEOUT(later->isEnabled(), TestSupport::kEventWaitMs);
        clickItem(window, later);
        QTRY_VERIFY_WITH_TIMEOUT(!popup->property("visible").toBool(), TestSupport::kEventWaitMs);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!feedbackCentre->property("visible").toBool(), TestSupport::kEventWaitMs);

    QQuickItem *primary = findItem(window, "homePrimaryActionButton");
    QVERIFY(primary);
    QTRY_VERIFY_WITH_TIMEOUT(primary->isVisible() && primary->isEnabled(), TestSupport::kEventWaitMs);
    for (const QString &theme : kThemes) {
        controller.setTheme(theme);
        QVERIFY2(saveShot(window, QStringLiteral("02-home-%1").arg(theme)), qPrintable(theme));
    }
    controller.setTheme(kThemes.first());

    // Scrolled down to the rankings: the board's trophy is drawn by the
    // colour emoji font, not as an empty box.
    QQuickItem *homeScroll = findItem(window, "launcherHomeScroll");
    QQuickItem *trophy = findTextItem(window->contentItem(), QStringLiteral("🏆"));
    QVERIFY(homeScroll && trophy);
    homeScroll->setProperty("contentY", qMax(0.0, homeScroll->property("contentHeight").toReal() - homeScroll->height()));
    QVERIFY(saveShot(window, QStringLiteral("02-home-rankings")));
    QVERIFY2(goldPixels(window, trophy) >= 8, qPrintable(QString::number(goldPixels(window, trophy))));
    homeScroll->setProperty("contentY", 0);

    // The main button installs the sample game.
    clickItem(window, primary);
    const auto started = [&] { return controller.downloading() || controller.progressVisible() || controller.gameInstalled(); };
    QVERIFY2(QTest::qWaitFor(started, TestSupport::kEventWaitMs),
             qPrintable(QStringLiteral("state %1, status \"%2\", error \"%3\", busy %4")
                            .arg(int(controller.gameState()))
                            .arg(controller.statusText(), controller.errorText())
                            .arg(controller.busy())));
    QVERIFY(saveShot(window, QStringLiteral("03-installing")));
    QTRY_VERIFY_WITH_TIMEOUT(controller.gameInstalled(), TestSupport::kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(controller.gameState(), LauncherController::Ready, TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(primary->isEnabled(), TestSupport::kEventWaitMs);
    QVERIFY(saveShot(window, QStringLiteral("04-installed")));

    // And then starts it; the sample game checks its launch data and keeps running.
    clickItem(window, primary);
    QTRY_VERIFY_WITH_TIMEOUT(controller.gameRunning(), TestSupport::kEventWaitMs);
    QVERIFY(saveShot(window, QStringLiteral("05-running")));

    // The Lumvex page: the search field and the cloud list lie inside the
    // window, and the list shows the server's resources.
    QQuickItem *lumvexNav = findItem(window, "lumvexNav");
    QVERIFY(lumvexNav);
    clickItem(window, lumvexNav);
    QQuickItem *lumvexSearch = findItem(window, "lumvexSearchField");
    QQuickItem *cloudTab = findVisualItem(window->contentItem(), QStringLiteral("lumvexCloudTab"));
    QQuickItem *cloudGrid = findItem(window, "cloudGrid");
    QVERIFY(lumvexSearch && cloudTab && cloudGrid);
    QTRY_VERIFY_WITH_TIMEOUT(lumvexSearch->isVisible() && cloudTab->isVisible(), TestSupport::kEventWaitMs);
    const auto insideWindow = [&](QQuickItem *item) {
        const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return area.height() > 0 && area.top() >= 0 && area.bottom() <= window->height() + 0.5;
    };
    QVERIFY(insideWindow(lumvexSearch));
    clickItem(window, cloudTab);
    QTRY_VERIFY_WITH_TIMEOUT(cloudGrid->isVisible() && cloudGrid->property("count").toInt() > 0, TestSupport::kEventWaitMs);
    QVERIFY(insideWindow(cloudGrid));
    QVERIFY2(cloudGrid->height() > 100, qPrintable(QString::number(cloudGrid->height())));
    QVERIFY(saveShot(window, QStringLiteral("06-lumvex-cloud")));

    // The workshop's side column: the Mods folder's real size and the free
    // space of its volume, both read from the disk.
    QQuickItem *workshopNav = findItem(window, "workshopNav");
    QVERIFY(workshopNav);
    clickItem(window, workshopNav);
    QQuickItem *sideColumn = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((sideColumn = findItem(window, "workshopSideColumn")) && sideColumn->isVisible(), TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(controller.workshopFreeBytes() > 0 && controller.workshopModsBytes() >= 0, TestSupport::kEventWaitMs);
    const auto gigabytes = [](qint64 bytes) { return QString::number(double(bytes) / 1073741824.0, 'f', 2) + " GB"; };
    QQuickItem *freeSpace = findItem(window, "workshopSideFreeSpace");
    QQuickItem *usedSpace = findItem(window, "workshopSideUsedSpace");
    QVERIFY(freeSpace && usedSpace);
    QTRY_COMPARE_WITH_TIMEOUT(freeSpace->property("text").toString(), gigabytes(controller.workshopFreeBytes()), TestSupport::kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(usedSpace->property("text").toString(), gigabytes(controller.workshopModsBytes()), TestSupport::kEventWaitMs);
    QVERIFY(saveShot(window, QStringLiteral("06-workshop-sidebar")));
    QVERIFY(saveItemShot(window, sideColumn, QStringLiteral("06-workshop-sidebar-column")));

    // The résumé editor: a save the platform refuses keeps what was typed.
    QVERIFY(pressItem(window, QStringLiteral("recruitmentNav")));
    QQuickItem *resumeTab = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((resumeTab = findVisualItem(window->contentItem(), QStringLiteral("recruitmentTab_resume")))
                                 && resumeTab->isVisible(),
                             TestSupport::kEventWaitMs);
    auto *recruitment = qobject_cast<RecruitmentService *>(controller.recruitment());
    QVERIFY(recruitment);
    QTRY_VERIFY_WITH_TIMEOUT(!recruitment->busy() && recruitment->my().contains(QStringLiteral("resume")), TestSupport::kEventWaitMs);
    clickItem(window, resumeTab);
    QQuickItem *nameField = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((nameField = findItem(window, "nameField")) && nameField->isVisible(), TestSupport::kEventWaitMs);
    QQuickItem *headlineField = findItem(window, "headlineField");
    QQuickItem *salaryField = findItem(window, "salaryField");
    QQuickItem *introField = findItem(window, "introField");
    QQuickItem *saveResume = findItem(window, "saveResumeButton");
    QVERIFY(headlineField && salaryField && introField && saveResume);
    const QString typedName = QStringLiteral("演示玩家（夜班）");
    const QString typedIntro = QStringLiteral("五年 110kV 变电站运行值班经验，熟悉倒闸操作。");
    nameField->setProperty("text", typedName);
    headlineField->setProperty("text", QStringLiteral("夜班值班员"));
    salaryField->setProperty("text", QStringLiteral("-5"));
    introField->setProperty("text", typedIntro);
    QTRY_VERIFY_WITH_TIMEOUT(saveResume->isEnabled(), TestSupport::kEventWaitMs);
    // The button may lie below the fold of the page's scroll area.
    QVERIFY(pressItem(window, QStringLiteral("saveResumeButton")));
    QTRY_COMPARE_WITH_TIMEOUT(recruitment->status(), QStringLiteral("期望月薪不能为负数"), TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!recruitment->busy(), TestSupport::kEventWaitMs);
    // Another request coming and going changes nothing either.
    recruitment->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!recruitment->busy(), TestSupport::kEventWaitMs);
    QCOMPARE(nameField->property("text").toString(), typedName);
    QCOMPARE(salaryField->property("text").toString(), QStringLiteral("-5"));
    QCOMPARE(introField->property("text").toString(), typedIntro);
    QVERIFY(saveShot(window, QStringLiteral("06-resume-failed-save")));

    // The sample game ends by itself, and this session with its launcher
    // only after it: no game outlives the launcher that started it here.
    QTRY_VERIFY_WITH_TIMEOUT(!controller.gameRunning(), TestSupport::kEventWaitMs);

    const QStringList qmlProblems = TestSupport::recordedMessages().filter(QStringLiteral("qml"), Qt::CaseInsensitive);
    QVERIFY2(qmlProblems.isEmpty(), qPrintable(qmlProblems.join(QLatin1Char('\n'))));
}

// After the install: the system check finds the game's files, the version
// history shows its notes rendered, the wallet shows local times, and a
// purchase changes every gold balance shown alike.
void WindowJourneyTest::dialogsAfterTheInstallAndAPurchase()
{
    GuiStart gui(startOptions(false));
    LauncherController &controller = gui.controller();
    QQuickWindow *window = shownWindow(gui);
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(controller.loggedIn(), TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(controller.gameProfileLoaded(), TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(controller.launcherUpdateAvailable(), TestSupport::kEventWaitMs);
    closeStartPopups(window, controller);
    QTRY_VERIFY_WITH_TIMEOUT(controller.gameInstalled(), TestSupport::kEventWaitMs);
    QVERIFY(!controller.gameRunning());

    // The system requirements, right after the install, from the player centre.
    const QString requirementsOpened = openThroughButtons(window, QStringLiteral("systemRequirementsDialog"));
    QVERIFY2(requirementsOpened.isEmpty(), qPrintable(requirementsOpened));
    QObject *requirements = window->findChild<QObject *>(QStringLiteral("systemRequirementsDialog"));
    QVERIFY(requirements);
    controller.checkSystemRequirements();
    QTRY_VERIFY_WITH_TIMEOUT(!controller.environmentBusy() && !controller.environmentItems().isEmpty(), TestSupport::kEventWaitMs);
    QVariantMap gameFiles;
    for (const QVariant &item : controller.environmentItems()) {
        if (item.toMap().value(QStringLiteral("id")) == QStringLiteral("game_files"))
            gameFiles = item.toMap();
    }
    QCOMPARE(gameFiles.value(QStringLiteral("value")).toString(), QStringLiteral("文件完整"));
    auto *requirementsItem = requirements->property("contentItem").value<QQuickItem *>();
    QVERIFY(requirementsItem);
    QTRY_VERIFY_WITH_TIMEOUT(drawnTexts(requirementsItem).contains(QStringLiteral("文件完整")), TestSupport::kEventWaitMs);
    QVERIFY(saveShot(window, QStringLiteral("09-system-requirements")));
    closeShownDialogs(window);
    QTRY_VERIFY_WITH_TIMEOUT(!requirements->property("visible").toBool(), TestSupport::kEventWaitMs);

    // Version history, from the footer: Markdown notes are rendered, no marks left over.
    const QString historyOpened = openThroughButtons(window, QStringLiteral("versionHistoryDialog"));
    QVERIFY2(historyOpened.isEmpty(), qPrintable(historyOpened));
    QObject *history = window->findChild<QObject *>(QStringLiteral("versionHistoryDialog"));
    QVERIFY(history);
    QQuickItem *historyList = findItem(window, "versionHistoryList");
    QVERIFY(historyList);
    QTRY_VERIFY_WITH_TIMEOUT(historyList->isVisible() && historyList->property("count").toInt() > 0, TestSupport::kEventWaitMs);
    QTest::qWait(600);
    const QList<QQuickItem *> historyTexts = drawnTextItems(historyList);
    QVERIFY(!historyTexts.isEmpty());
    bool sawMarkdown = false;
    for (QQuickItem *item : historyTexts) {
        // A text with emphasis marks is drawn as Markdown, which shows no marks.
        const QString text = item->property("text").toString();
        const bool markdown = item->property("textFormat").toInt() == 3; // Text.MarkdownText
        QVERIFY2(!text.contains(QStringLiteral("**")) || markdown, qPrintable(text));
        sawMarkdown = sawMarkdown || markdown;
    }
    QVERIFY(sawMarkdown);
    QVERIFY(saveShot(window, QStringLiteral("09-version-history")));

    // A click on the newest entry opens its notes in full, on top.
    QQuickItem *newest = nullptr;
    const auto visitEntries = [&newest](auto &&self, QQuickItem *item) -> void {
        if (item->objectName() == QLatin1String("versionHistoryEntry") && item->isVisible()
            && (!newest || item->y() < newest->y()))
            newest = item;
        for (QQuickItem *child : item->childItems())
            self(self, child);
    };
    visitEntries(visitEntries, historyList);
    QVERIFY(newest);
    clickItem(window, newest);
    QObject *details = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((details = window->findChild<QObject *>(QStringLiteral("versionDetailDialog")))
                                 && details->property("opened").toBool(),
                             TestSupport::kEventWaitMs);
    const QVariantMap newestVersion = controller.versions().value(0).toMap();
    QQuickItem *heading = findItem(details, "versionDetailHeading");
    QVERIFY(heading);
    QCOMPARE(heading->property("text").toString(), QStringLiteral("v%1 · %2").arg(
                                                       newestVersion.value(QStringLiteral("version")).toString(),
                                                       newestVersion.value(QStringLiteral("title")).toString()));
    QVERIFY(history->property("visible").toBool());
    QVERIFY(saveShot(window, QStringLiteral("09-version-details")));
    QMetaObject::invokeMethod(details, "close");
    QTRY_VERIFY_WITH_TIMEOUT(!details->property("visible").toBool(), TestSupport::kEventWaitMs);
    QMetaObject::invokeMethod(history, "close");
    QTRY_VERIFY_WITH_TIMEOUT(!history->property("visible").toBool(), TestSupport::kEventWaitMs);

    // The revenue wallet, from the player centre: its ledger shows times in
    // local time, not the server's UTC text.
    const QString walletOpened = openThroughButtons(window, QStringLiteral("revenueWalletDialog"));
    QVERIFY2(walletOpened.isEmpty(), qPrintable(walletOpened));
    QObject *wallet = window->findChild<QObject *>(QStringLiteral("revenueWalletDialog"));
    QVERIFY(wallet);
    QQuickItem *ledger = findItem(window, "revenueWalletLedger");
    QVERIFY(ledger);
    QTRY_VERIFY_WITH_TIMEOUT(ledger->isVisible() && ledger->property("count").toInt() > 0, TestSupport::kEventWaitMs);
    QTest::qWait(600);
    auto *walletItem = wallet->property("contentItem").value<QQuickItem *>();
    QVERIFY(walletItem);
    static const QRegularExpression isoTime(QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d"));
    static const QRegularExpression localTime(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d"));
    bool sawLocalTime = false;
    for (const QString &text : drawnTexts(walletItem)) {
        // The ledger's window line alone is the server's UTC text, and says so.
        QVERIFY2(!isoTime.match(text).hasMatch() || text.endsWith(QStringLiteral(" (UTC)")), qPrintable(text));
        sawLocalTime = sawLocalTime || localTime.match(text).hasMatch();
    }
    QVERIFY(sawLocalTime);
    QVERIFY(saveShot(window, QStringLiteral("09-wallet")));
    closeShownDialogs(window);
    QTRY_VERIFY_WITH_TIMEOUT(!wallet->property("visible").toBool(), TestSupport::kEventWaitMs);

    // A paid mod: the home page's gold and the player centre's agree before
    // and after, and both show the price taken off.
    QQuickItem *homeGold = findItem(window, "homeGoldBalance");
    QVERIFY(homeGold);
    const auto shownGold = [&] {
        QString digits = homeGold->property("text").toString();
        digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
        return digits.toLongLong();
    };
    QTRY_VERIFY_WITH_TIMEOUT(shownGold() > 0, TestSupport::kEventWaitMs);
    const qint64 before = shownGold();
    QCOMPARE(controller.rechargeGoldBalance().toLongLong(), before);
    QVERIFY(saveShot(window, QStringLiteral("09-purchase-before")));

    // Bought on the workshop page: the confirmation weighs the balance, the
    // page shows the download's progress and then the outcome.
    QQuickItem *workshopNav = findItem(window, "workshopNav");
    QVERIFY(workshopNav);
    QMetaObject::invokeMethod(workshopNav, "clicked");
    QQuickItem *workshopPage = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((workshopPage = findItem(window, "launcherWorkshopPage")) && workshopPage->isVisible(), TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!controller.workshopBusy() && !controller.workshopItems().isEmpty(), TestSupport::kEventWaitMs);
    const auto workshopItem = [&](int id) {
        for (const QVariant &value : controller.workshopItems()) {
            if (value.toMap().value(QStringLiteral("id")).toInt() == id)
                return value.toMap();
        }
        return QVariantMap();
    };
    QObject *confirm = workshopPage->findChild<QObject *>(QStringLiteral("launcherWorkshopPurchaseConfirm"));
    QVERIFY(confirm);
    auto *confirmContent = confirm->property("contentItem").value<QQuickItem *>();
    auto *confirmFooter = confirm->property("footer").value<QQuickItem *>();
    QVERIFY(confirmContent && confirmFooter);
    QQuickItem *confirmButton = confirmFooter->findChild<QQuickItem *>(QStringLiteral("uiDialogFooterPrimary"));
    QQuickItem *balanceLine = confirmContent->findChild<QQuickItem *>(QStringLiteral("purchaseBalance"));
    QVERIFY(confirmButton && balanceLine);

    // For a mod the wallet cannot cover the confirmation names the shortfall;
    // it leaves the decision to the platform, which charges nothing for a mod
    // bought before.
    const QVariantMap tooDear = workshopItem(2113);
    QVERIFY(!tooDear.isEmpty());
    QVERIFY(tooDear.value(QStringLiteral("priceGold")).toLongLong() > before);
    QMetaObject::invokeMethod(workshopPage, "requestInstall", Q_ARG(QVariant, QVariant(tooDear)));
    QTRY_VERIFY_WITH_TIMEOUT(confirm->property("opened").toBool(), TestSupport::kEventWaitMs);
    QCOMPARE(balanceLine->property("text").toString(),
             QStringLiteral("余额不足：需要 1,500 金币，账户余额 %1 金币").arg(QLocale(QLocale::English).toString(before)));
    QVERIFY(confirmButton->isEnabled());
    QVERIFY(saveShot(window, QStringLiteral("09-purchase-short")));
    QMetaObject::invokeMethod(confirm, "close");
    QTRY_VERIFY_WITH_TIMEOUT(!confirm->property("visible").toBool(), TestSupport::kEventWaitMs);

    // One it covers goes through; the page shows the download, then the outcome.
    QMetaObject::invokeMethod(workshopPage, "requestInstall", Q_ARG(QVariant, QVariant(workshopItem(2103))));
    QTRY_VERIFY_WITH_TIMEOUT(confirm->property("opened").toBool(), TestSupport::kEventWaitMs);
    QVERIFY(confirmButton->isEnabled());
    QQuickItem *activity = findItem(workshopPage, "workshopActivityLine");
    QQuickItem *activityText = findItem(workshopPage, "workshopActivityText");
    QVERIFY(activity && activityText);
    QStringList workshopStatuses;
    QStringList shownWhileRunning;
    // Frames of the running request, taken as they happen (the local download
    // is over within milliseconds): the download with its bar when there is
    // one, else the first step shown.
    QImage progressFrame;
    bool frameOfTheDownload = false;
    const QMetaObject::Connection watching = connect(&controller, &LauncherController::workshopChanged, this, [&] {
        workshopStatuses << controller.workshopStatus();
        if (!controller.workshopBusy() || !activity->isVisible())
            return;
        shownWhileRunning << activityText->property("text").toString();
        const bool downloading = controller.workshopStatus().startsWith(QStringLiteral("正在下载"))
            && controller.workshopProgress() > 0;
        if (progressFrame.isNull() || (downloading && !frameOfTheDownload)) {
            progressFrame = window->grabWindow();
            frameOfTheDownload = downloading;
        }
    });
    clickItem(window, confirmButton);
    QTRY_VERIFY2_WITH_TIMEOUT(!workshopStatuses.filter(QStringLiteral("已扣 30 金币")).isEmpty(),
                              qPrintable(workshopStatuses.join(QStringLiteral(" | "))), TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!controller.workshopBusy(), TestSupport::kEventWaitMs);
    disconnect(watching);
    QVERIFY2(!progressFrame.isNull(), qPrintable(workshopStatuses.join(QStringLiteral(" | "))));
    QVERIFY(progressFrame.save(QDir(screenshotDir()).filePath(QStringLiteral("09-workshop-progress.png"))));
    QVERIFY2(!shownWhileRunning.isEmpty(), "the page showed nothing while the download ran");
    QVERIFY(activity->isVisible());
    QCOMPARE(activityText->property("text").toString(),
             QStringLiteral("已安装 %1 v%2（已扣 30 金币）")
                 .arg(workshopItem(2103).value(QStringLiteral("displayName")).toString(),
                      workshopItem(2103).value(QStringLiteral("version")).toString()));
    QVERIFY(saveShot(window, QStringLiteral("09-purchase-outcome")));
    QTRY_COMPARE_WITH_TIMEOUT(shownGold(), before - 30, TestSupport::kEventWaitMs);
    QCOMPARE(controller.rechargeGoldBalance().toLongLong(), before - 30);
    const QString centreOpened = openThroughButtons(window, QStringLiteral("playerProfileDialog"));
    QVERIFY2(centreOpened.isEmpty(), qPrintable(centreOpened));
    QObject *playerCentre = window->findChild<QObject *>(QStringLiteral("playerProfileDialog"));
    QVERIFY(playerCentre);
    QQuickItem *centreGold = findItem(playerCentre, "playerGoldBalanceCard");
    QVERIFY(centreGold);
    QTRY_VERIFY_WITH_TIMEOUT(drawnTexts(centreGold).join(QLatin1Char(' ')).contains(QString::number(before - 30)), TestSupport::kEventWaitMs);
    QVERIFY(saveShot(window, QStringLiteral("09-purchase-after")));
    QMetaObject::invokeMethod(playerCentre, "close");
    QTRY_VERIFY_WITH_TIMEOUT(!playerCentre->property("visible").toBool(), TestSupport::kEventWaitMs);

    const QStringList qmlProblems = TestSupport::recordedMessages().filter(QStringLiteral("qml"), Qt::CaseInsensitive);
    QVERIFY2(qmlProblems.isEmpty(), qPrintable(qmlProblems.join(QLatin1Char('\n'))));
}

// The saved session signs in; in each language the main screens are shot at
// the smallest window size, where longer texts must still fit.
void WindowJourneyTest::pagesInEnglishAndRussianAtTheSmallestSize()
{
    GuiStart gui(startOptions(false));
    LanguageService &language = gui.language();
    LauncherController &controller = gui.controller();
    QQuickWindow *window = shownWindow(gui);
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(controller.loggedIn(), TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(controller.gameProfileLoaded(), TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(controller.launcherUpdateAvailable(), TestSupport::kEventWaitMs);
    closeStartPopups(window, controller);

    const QSize smallest(controller.minimumWindowWidth(), controller.minimumWindowHeight());
    const QSize usual(controller.windowWidth(), controller.windowHeight());
    controller.applyWindowSize(smallest.width(), smallest.height());
    QTRY_COMPARE_WITH_TIMEOUT(window->size(), smallest, TestSupport::kEventWaitMs);

    // Longer texts fit, or show whole on hover; every dialog fits the window;
    // no Chinese sentence has the player's words glued into it.
    QStringList cutOrPastTheEdge;
    QStringList halfTranslated;
    const QHash<QString, QStringList> words{{QStringLiteral("en-US"), packWords(QStringLiteral("en-US"))},
                                            {QStringLiteral("ru-RU"), {}}};
    QVERIFY(!words.value(QStringLiteral("en-US")).isEmpty());
    // Nothing of the launcher's own is left in Chinese; the platform's texts
    // show as sent.
    QStringList leftInChinese;
    const QHash<QString, LauncherTexts> launcher{{QStringLiteral("en-US"), launcherTexts(QStringLiteral("en-US"))},
                                                {QStringLiteral("ru-RU"), launcherTexts(QStringLiteral("ru-RU"))}};
    QVERIFY(!launcher.value(QStringLiteral("en-US")).whole.isEmpty() && !launcher.value(QStringLiteral("ru-RU")).filled.isEmpty());
    const auto shot = [&](const QString &code, const QString &screen) {
        const QString name = QStringLiteral("08-%1-%2").arg(code, screen);
        const QStringList han = visibleHanTexts(window->contentItem());
        if (!han.isEmpty())
            qInfo().noquote() << name << "shows Han text:" << han.join(QStringLiteral(" | "));
        for (const QString &text : untranslatedLauncherTexts(window->contentItem(), launcher.value(code)))
            leftInChinese << name + QStringLiteral(": launcher text in Chinese: ") + text;
        // The window's root item holds the pages and the dialogs' overlay.
        for (const QString &text : halfTranslatedTexts(window->contentItem(), code, words.value(code)))
            halfTranslated << name + QStringLiteral(": half translated: ") + text;
        const bool saved = saveShot(window, name);
        for (const QString &cut : cutTexts(window->contentItem(), CutTexts::WithoutToolTip))
            cutOrPastTheEdge << name + QStringLiteral(": cut without a tooltip: ") + cut;
        for (const QString &dialog : dialogsPastTheWindow(window))
            cutOrPastTheEdge << name + QStringLiteral(": dialog past the window: ") + dialog;
        return saved;
    };
    // The side bar scrolls on a short window: an entry below its fold is
    // scrolled into view and pressed.
    const auto showPage = [&](const char *nav, const char *page) {
        QQuickItem *item = findItem(window, nav);
        if (!item || !item->isVisible() || !pressItem(window, QLatin1String(nav)))
            return false;
        QQuickItem *shown = findItem(window, page);
        return shown && QTest::qWaitFor([shown] { return shown->isVisible(); }, TestSupport::kEventWaitMs);
    };

    QQuickItem *loginPage = findItem(window, "loginPage");
    QVERIFY(loginPage);
    QTRY_VERIFY_WITH_TIMEOUT(controller.creatorStudioVisible(), TestSupport::kEventWaitMs);
    for (const QString &code : {QStringLiteral("en-US"), QStringLiteral("ru-RU")}) {
        QVERIFY2(language.setLanguage(code), qPrintable(language.lastError()));

        QVERIFY2(showPage("homeNav", "launcherHomePage"), qPrintable(code));
        QVERIFY2(shot(code, QStringLiteral("home")), qPrintable(code));
        QVERIFY2(showPage("workshopNav", "launcherWorkshopPage"), qPrintable(code));
        QTest::qWait(1000);
        QVERIFY2(shot(code, QStringLiteral("workshop")), qPrintable(code));
        QVERIFY2(showPage("creatorNav", "launcherCreatorPage"), qPrintable(code));
        QTest::qWait(1000);
        QVERIFY2(shot(code, QStringLiteral("creator")), qPrintable(code));

        // The player centre is made when first asked for.
        const QString centreOpened = openThroughButtons(window, QStringLiteral("playerProfileDialog"));
        QVERIFY2(centreOpened.isEmpty(), qPrintable(centreOpened));
        QObject *playerCentre = window->findChild<QObject *>(QStringLiteral("playerProfileDialog"));
        QVERIFY(playerCentre);
        QVERIFY2(shot(code, QStringLiteral("player-centre")), qPrintable(code));
        QMetaObject::invokeMethod(playerCentre, "close");
        QTRY_VERIFY_WITH_TIMEOUT(!playerCentre->property("visible").toBool(), TestSupport::kEventWaitMs);
        QVERIFY2(showPage("lumvexNav", "lumvexPage"), qPrintable(code));
        QVERIFY2(shot(code, QStringLiteral("lumvex")), qPrintable(code));
        {
            // Each action on the Lumvex page ends with its message on the
            // page: a cloud resource downloads and installs; starting the
            // installed application and opening its folder are refused by the
            // desktop here, and say so where the buttons were pressed.
            ScopedFakeShell desktop;
            desktop.shell.setResult(false);
            QQuickItem *lumvexPage = findItem(window, "lumvexPage");
            QVERIFY(lumvexPage);
            QQuickItem *statusText = findItem(lumvexPage, "lumvexStatusText");
            QVERIFY(statusText);
            if (controller.lumvexLocalApplications().isEmpty()) {
                lumvexPage->setProperty("activeTab", 1);
                QQuickItem *download = nullptr;
                QTRY_VERIFY_WITH_TIMEOUT((download = findVisualItem(lumvexPage, QStringLiteral("lumvexCloudAction")))
                                             && download->isVisible() && download->isEnabled(),
                                         TestSupport::kEventWaitMs);
                QMetaObject::invokeMethod(download, "clicked");
                QTRY_VERIFY_WITH_TIMEOUT(!controller.lumvexBusy() && !controller.lumvexLocalApplications().isEmpty(),
                                         TestSupport::kEventWaitMs);
                QVERIFY2(!controller.lumvexStatusFailed(), qPrintable(controller.lumvexStatus()));
                QTRY_COMPARE_WITH_TIMEOUT(statusText->property("text").toString(), language.text(controller.lumvexStatus()), TestSupport::kEventWaitMs);
                lumvexPage->setProperty("activeTab", 0);
            }
            for (const char *button : {"lumvexLocalPrimary", "lumvexLocalFolder"}) {
                QQuickItem *control = nullptr;
                QTRY_VERIFY_WITH_TIMEOUT((control = findVisualItem(lumvexPage, QLatin1String(button)))
                                             && control->isVisible(), TestSupport::kEventWaitMs);
                QSignalSpy reported(&controller, &LauncherController::lumvexChanged);
                QMetaObject::invokeMethod(control, "clicked");
                QTRY_VERIFY2_WITH_TIMEOUT(reported.count() > 0, button, TestSupport::kEventWaitMs);
                QVERIFY2(controller.lumvexStatusFailed(), qPrintable(controller.lumvexStatus()));
                const QString shown = statusText->property("text").toString();
                QCOMPARE(shown, language.text(controller.lumvexStatus()));
                QVERIFY2(!shown.isEmpty() && std::none_of(shown.cbegin(), shown.cend(), isHan), qPrintable(shown));
                QVERIFY(statusText->isVisible());
            }
            QVERIFY2(shot(code, QStringLiteral("lumvex-refused")), qPrintable(code));
        }
        // The platform's messages show as sent, beside the translated tabs:
        // the feedback entry of the side bar, then the messages tab.
        const QString feedbackOpened = openThroughButtons(window, QStringLiteral("feedbackCenterDialog"));
        QVERIFY2(feedbackOpened.isEmpty(), qPrintable(feedbackOpened));
        QObject *feedbackCentre = window->findChild<QObject *>(QStringLiteral("feedbackCenterDialog"));
        QVERIFY(feedbackCentre);
        QVERIFY(pressItem(window, QStringLiteral("feedbackTab_1")));
        QTRY_COMPARE_WITH_TIMEOUT(feedbackCentre->property("activeTab").toInt(), 1, TestSupport::kEventWaitMs);
        QVERIFY2(shot(code, QStringLiteral("feedback-messages")), qPrintable(code));
        QMetaObject::invokeMethod(feedbackCentre, "close");
        QTRY_VERIFY_WITH_TIMEOUT(!feedbackCentre->property("visible").toBool(), TestSupport::kEventWaitMs);
        QVERIFY2(showPage("homeNav", "launcherHomePage"), qPrintable(code));
        {
            // The Lumvex page's refusal stays on its page: the home page's
            // error line under the start button does not take it up.
            QVERIFY(controller.lumvexStatusFailed());
            QCOMPARE(controller.errorText(), controller.lumvexStatus());
            QQuickItem *homeError = findItem(window, "homeErrorText");
            QVERIFY(homeError);
            QVERIFY2(!homeError->isVisible(), qPrintable(homeError->property("text").toString()));
            // An error of the home page's own still shows there.
            controller.openExternalUrl(QStringLiteral("ftp://example.invalid/"));
            QTRY_VERIFY_WITH_TIMEOUT(homeError->isVisible(), TestSupport::kEventWaitMs);
            QCOMPARE(homeError->property("text").toString(), language.text(controller.errorText()));
            controller.clearError();
        }

        // A roomier window: the side bar's names and the account panel's
        // figures are never cut there, and the player centre uses the room,
        // leaving no more than a twentieth of the window free on each side.
        controller.applyWindowSize(1280, 900);
        QTRY_COMPARE_WITH_TIMEOUT(window->size(), QSize(1280, 900), TestSupport::kEventWaitMs);
        QTest::qWait(500);
        QVERIFY2(shot(code, QStringLiteral("home-1280x900")), qPrintable(code));
        for (const char *area : {"sideBar", "homeAccountPanel"}) {
            QQuickItem *item = findItem(window, area);
            QVERIFY2(item, area);
            const QStringList cut = cutTexts(item, CutTexts::All);
            QVERIFY2(cut.isEmpty(), qPrintable(code + QLatin1Char(' ') + QLatin1String(area) + QStringLiteral(" cut: ")
                                               + cut.join(QStringLiteral(" | "))));
        }
        QVERIFY(pressItem(window, QStringLiteral("playerNav")));
        QTRY_VERIFY_WITH_TIMEOUT(playerCentre->property("opened").toBool(), TestSupport::kEventWaitMs);
        QVERIFY2(shot(code, QStringLiteral("player-centre-1280x900")), qPrintable(code));
        // The profile column widens with the centre: the name and the wallet
        // cards' titles show whole.
        QStringList cutTitles;
        for (QQuickItem *text : playerCentre->findChildren<QQuickItem *>()) {
            const QString name = text->objectName();
            if ((name == QLatin1String("playerDisplayName") || name == QLatin1String("walletCardTitle"))
                && text->isVisible() && text->property("truncated").toBool())
                cutTitles << text->property("text").toString();
        }
        QVERIFY2(cutTitles.isEmpty(), qPrintable(code + QStringLiteral(" player centre cuts: ") + cutTitles.join(QStringLiteral(" | "))));
        QVERIFY2(playerCentre->property("width").toReal() >= 0.9 * 1280
                     && playerCentre->property("height").toReal() >= 0.9 * 900,
                 qPrintable(QStringLiteral("%1: the player centre stays %2 x %3 on a larger window")
                                .arg(code)
                                .arg(playerCentre->property("width").toReal())
                                .arg(playerCentre->property("height").toReal())));
        QMetaObject::invokeMethod(playerCentre, "close");
        QTRY_VERIFY_WITH_TIMEOUT(!playerCentre->property("visible").toBool(), TestSupport::kEventWaitMs);
        controller.applyWindowSize(smallest.width(), smallest.height());
        QTRY_COMPARE_WITH_TIMEOUT(window->size(), smallest, TestSupport::kEventWaitMs);

        controller.logout();
        QTRY_VERIFY_WITH_TIMEOUT(loginPage->isVisible(), TestSupport::kEventWaitMs);
        QVERIFY2(shot(code, QStringLiteral("sign-in")), qPrintable(code));
        // Signed in again with the saved session kept, for the next language and the restart after.
        controller.login(QStringLiteral("demo"), QStringLiteral("demo1234"), true, true);
        QTRY_VERIFY_WITH_TIMEOUT(controller.loggedIn() || !controller.errorText().isEmpty(), TestSupport::kEventWaitMs);
        QVERIFY2(controller.loggedIn(), qPrintable(controller.errorText()));
        QTRY_VERIFY_WITH_TIMEOUT(!loginPage->isVisible(), TestSupport::kEventWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(controller.creatorStudioVisible(), TestSupport::kEventWaitMs);
        closeStartPopups(window, controller);
    }

    QVERIFY(language.setLanguage(QStringLiteral("zh-CN")));
    controller.applyWindowSize(usual.width(), usual.height());
    cutOrPastTheEdge.removeDuplicates();
    for (const QString &problem : std::as_const(cutOrPastTheEdge))
        qInfo().noquote() << problem;
    QVERIFY2(cutOrPastTheEdge.isEmpty(), qPrintable(cutOrPastTheEdge.join(QLatin1Char('\n'))));
    halfTranslated.removeDuplicates();
    QVERIFY2(halfTranslated.isEmpty(), qPrintable(halfTranslated.join(QLatin1Char('\n'))));
    leftInChinese.removeDuplicates();
    QVERIFY2(leftInChinese.isEmpty(), qPrintable(leftInChinese.join(QLatin1Char('\n'))));

    const QStringList qmlProblems = TestSupport::recordedMessages().filter(QStringLiteral("qml"), Qt::CaseInsensitive);
    QVERIFY2(qmlProblems.isEmpty(), qPrintable(qmlProblems.join(QLatin1Char('\n'))));
}

// The long walk, run by hand (TARSENN_JOURNEY_EVERY_SCREEN=1): every side-bar
// page and every dialog of the main window at the smallest size, in English and
// Russian, one screenshot each ("11-*"), for reading cut or crowded texts.
void WindowJourneyTest::everyPageAndDialogAtTheSmallestSize()
{
    if (qEnvironmentVariableIsEmpty("TARSENN_JOURNEY_EVERY_SCREEN"))
        QSKIP("the long walk runs with TARSENN_JOURNEY_EVERY_SCREEN=1");
    GuiStart gui(startOptions(false));
    LanguageService &language = gui.language();
    LauncherController &controller = gui.controller();
    QQuickWindow *window = shownWindow(gui);
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(controller.loggedIn(), TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(controller.gameProfileLoaded(), TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(controller.launcherUpdateAvailable(), TestSupport::kEventWaitMs);
    closeStartPopups(window, controller);
    const QSize usual(controller.windowWidth(), controller.windowHeight());
    controller.applyWindowSize(controller.minimumWindowWidth(), controller.minimumWindowHeight());
    QTRY_COMPARE_WITH_TIMEOUT(window->size(), QSize(controller.minimumWindowWidth(), controller.minimumWindowHeight()),
                              TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(controller.creatorStudioVisible(), TestSupport::kEventWaitMs);

    const char *pages[] = {"homeNav", "authorizedLevelsNav", "workshopNav", "dlcStoreNav", "lumvexNav",
                           "applicationsNav", "quizNav", "recruitmentNav", "certificateNav", "creatorNav"};
    // Each dialog is opened the way a player opens it.
    const char *dialogs[] = {"playerProfileDialog", "accountSettingsDialog", "feedbackCenterDialog",
                             "versionHistoryDialog", "playerTestersDialog",
                             "debtRankingsDialog", "systemRequirementsDialog", "terrainMapsDialog",
                             "revenueWalletDialog", "playerNameDialog", "playerDataResetDialog",
                             "launcherUpdateDialog", "gameContentDialog",
                             "tutorialContentDialog", "communityGroupsDialog",
                             "wechatCommunityGroupsDialog", "playerAchievementsDialog"};
    // Nothing in the window opens these (the quiz profile opens by itself
    // for a new player; a creator, as the demo account is, never applies to
    // be one): they are asked of the window directly, to be read.
    const char *unopenedDialogs[] = {"versionDetailDialog", "workshopDialog", "otherAppsDialog",
                                     "lumvexApplicationsDialog", "quizProfileDialog", "creatorApplicationDialog"};
    QStringList unreachable;
    // Every cut text is listed for reading; one without a tooltip, or a
    // dialog past the window's edge, fails the walk.
    QStringList cutOrPastTheEdge;
    const auto look = [&](const QString &screen) {
        const QStringList cut = cutTexts(window->contentItem(), CutTexts::All);
        if (!cut.isEmpty())
            qInfo().noquote() << screen << "cut:" << cut.join(QStringLiteral(" | "));
        for (const QString &text : cutTexts(window->contentItem(), CutTexts::WithoutToolTip))
            cutOrPastTheEdge << screen + QStringLiteral(": cut without a tooltip: ") + text;
        for (const QString &dialog : dialogsPastTheWindow(window))
            cutOrPastTheEdge << screen + QStringLiteral(": dialog past the window: ") + dialog;
    };
    for (const QString &code : {QStringLiteral("en-US"), QStringLiteral("ru-RU")}) {
        QVERIFY2(language.setLanguage(code), qPrintable(language.lastError()));
        for (const char *nav : pages) {
            QVERIFY2(pressItem(window, QLatin1String(nav)), nav);
            QTest::qWait(1200);
            QVERIFY(saveShot(window, QStringLiteral("11-%1-%2").arg(code, QLatin1String(nav))));
            look(QStringLiteral("11-%1-%2").arg(code, QLatin1String(nav)));
        }
        QVERIFY(pressItem(window, QStringLiteral("homeNav")));
        const auto shoot = [&](const char *name) {
            QTest::qWait(900);
            QVERIFY(saveShot(window, QStringLiteral("11-%1-%2").arg(code, QLatin1String(name))));
            look(QStringLiteral("11-%1-%2").arg(code, QLatin1String(name)));
            closeShownDialogs(window);
        };
        for (const char *name : dialogs) {
            const QString failure = openThroughButtons(window, QLatin1String(name));
            if (!failure.isEmpty()) {
                unreachable << code + QStringLiteral(": ") + failure;
                closeShownDialogs(window);
                continue;
            }
            shoot(name);
        }
        for (const char *name : unopenedDialogs) {
            QObject *dialog = dialogOf(window, QLatin1String(name));
            QVERIFY2(dialog, name);
            QMetaObject::invokeMethod(dialog, "open");
            shoot(name);
        }
        controller.logout();
        QTest::qWait(1500);
        QVERIFY(saveShot(window, QStringLiteral("11-%1-sign-in").arg(code)));
        look(QStringLiteral("11-%1-sign-in").arg(code));
        const QString registration = openThroughButtons(window, QStringLiteral("registrationDialog"));
        if (registration.isEmpty())
            shoot("registrationDialog");
        else
            unreachable << code + QStringLiteral(": ") + registration;
        controller.login(QStringLiteral("demo"), QStringLiteral("demo1234"), true, true);
        QTRY_VERIFY_WITH_TIMEOUT(controller.loggedIn(), TestSupport::kEventWaitMs);
        closeStartPopups(window, controller);
    }
    QVERIFY(language.setLanguage(QStringLiteral("zh-CN")));
    controller.applyWindowSize(usual.width(), usual.height());
    cutOrPastTheEdge.removeDuplicates();
    for (const QString &problem : std::as_const(cutOrPastTheEdge))
        qInfo().noquote() << problem;
    QVERIFY2(unreachable.isEmpty(), qPrintable(unreachable.join(QLatin1Char('\n'))));
    QVERIFY2(cutOrPastTheEdge.isEmpty(), qPrintable(cutOrPastTheEdge.join(QLatin1Char('\n'))));
}

// A newcomer's look round, for reading the screenshots ("10-*"): every page
// of the side bar and every dialog of the window in Simplified Chinese at
// 1024x768 and at 900x640. Long; runs with TARSENN_JOURNEY_TOUR=1.
void WindowJourneyTest::everyPageAndDialogInChineseAtTwoSizes()
{
    if (qEnvironmentVariable("TARSENN_JOURNEY_TOUR") != QLatin1String("1"))
        QSKIP("the look round every page runs with TARSENN_JOURNEY_TOUR=1");
    GuiStart gui(startOptions(false));
    LanguageService &language = gui.language();
    LauncherController &controller = gui.controller();
    QQuickWindow *window = shownWindow(gui);
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(controller.loggedIn(), TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(controller.gameProfileLoaded(), TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(controller.launcherUpdateAvailable(), TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(controller.creatorStudioVisible(), TestSupport::kEventWaitMs);
    closeStartPopups(window, controller);
    QVERIFY(language.setLanguage(QStringLiteral("zh-CN")));

    const char *pages[] = {"homeNav", "authorizedLevelsNav", "workshopNav", "dlcStoreNav", "lumvexNav",
                           "applicationsNav", "quizNav", "recruitmentNav", "certificateNav", "creatorNav"};
    const char *dialogs[] = {"systemRequirementsDialog", "versionHistoryDialog", "revenueWalletDialog",
                             "playerTestersDialog", "terrainMapsDialog", "debtRankingsDialog", "playerDataResetDialog",
                             "communityGroupsDialog", "wechatCommunityGroupsDialog", "feedbackCenterDialog"};
    for (const QSize size : {QSize(1024, 768), QSize(900, 640)}) {
        controller.applyWindowSize(size.width(), size.height());
        QTRY_COMPARE_WITH_TIMEOUT(window->size(), size, TestSupport::kEventWaitMs);
        const QString prefix = QStringLiteral("10-%1x%2-").arg(size.width()).arg(size.height());
        for (const char *nav : pages) {
            QQuickItem *item = findItem(window, nav);
            if (!item || !item->isVisible())
                continue;
            QVERIFY2(pressItem(window, QLatin1String(nav)), nav);
            closeStartPopups(window, controller);
            QVERIFY2(saveShot(window, prefix + QLatin1String(nav)), nav);
        }
        QVERIFY(pressItem(window, QStringLiteral("homeNav")));
        QTest::qWait(800);
        // Each opened the way a player opens it.
        for (const char *name : dialogs) {
            const QString failure = openThroughButtons(window, QLatin1String(name));
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QTest::qWait(1500);
            QVERIFY2(saveShot(window, prefix + QLatin1String(name)), name);
            closeShownDialogs(window);
        }
        for (const char *nav : {"playerNav", "settingsNav", "feedbackNav"}) {
            QVERIFY2(pressItem(window, QLatin1String(nav)), nav);
            QTest::qWait(1500);
            QVERIFY2(saveShot(window, prefix + QLatin1String(nav)), nav);
            closeShownDialogs(window);
        }
    }
    controller.applyWindowSize(controller.windowWidth(), controller.windowHeight());
}

// Signed out on a page and in again: the page the window shows after the
// sign-in loads the new session's data then, without being left and shown
// again. Every page with data of its own, each in one of the languages in
// turn; the certificate page in every language.
void WindowJourneyTest::pageShownAtSignInLoadsItsData()
{
    GuiStart gui(startOptions(false));
    LanguageService &language = gui.language();
    LauncherController &controller = gui.controller();
    QQuickWindow *window = shownWindow(gui);
    QVERIFY(window);
    if (!controller.loggedIn())
        controller.login(QStringLiteral("demo"), QStringLiteral("demo1234"), true, true);
    QTRY_VERIFY_WITH_TIMEOUT(controller.loggedIn(), TestSupport::kEventWaitMs);
    closeStartPopups(window, controller);
    auto *recruitment = qobject_cast<RecruitmentService *>(controller.recruitment());
    QVERIFY(recruitment);
    // What each page shows of its data: a view's entries, or the
    // certificates' cards, on the page while it is shown.
    const auto viewCount = [&](const char *pageName, const char *viewName) -> int {
        QQuickItem *page = findItem(window, pageName);
        if (!page || !page->isVisible())
            return 0;
        QQuickItem *view = findVisualItem(page, QLatin1String(viewName));
        return view && view->isVisible() ? view->property("count").toInt() : 0;
    };
    const auto certificateCards = [&]() -> int {
        QQuickItem *page = findItem(window, "launcherCertificatePage");
        if (!page || !page->isVisible())
            return 0;
        int cards = 0;
        while (findVisualItem(page, QStringLiteral("certificateCard_%1").arg(cards)))
            ++cards;
        return cards;
    };
    struct Shown
    {
        int index;
        const char *name;
        std::function<int()> entries;
    };
    const QList<Shown> pages{
        {7, "community levels", [&] { return viewCount("launcherLevelsPage", "authorizedLevelsGrid"); }},
        {8, "DLC store", [&] { return viewCount("launcherDlcPage", "dlcCatalog"); }},
        {2, "workshop", [&] { return viewCount("launcherWorkshopPage", "modGrid"); }},
        {4, "other applications", [&] { return viewCount("launcherApplicationsPage", "applicationsGrid"); }},
        {3, "Lumvex", [&] {
             QQuickItem *page = findItem(window, "lumvexPage");
             return page && page->isVisible() ? int(controller.lumvexCloudResources().size()) : 0;
         }},
        {9, "recruitment", [&] {
             QQuickItem *page = findItem(window, "launcherRecruitmentPage");
             return page && page->isVisible() && recruitment->status().startsWith(QStringLiteral("已更新"))
                 ? int(recruitment->catalog().size())
                 : 0;
         }},
        {10, "certificates", certificateCards},
        {10, "certificates", certificateCards},
        {10, "certificates", certificateCards},
    };
    const QStringList codes{QStringLiteral("zh-CN"), QStringLiteral("en-US"), QStringLiteral("ru-RU")};
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const Shown &shown = pages.at(i);
        const QString code = codes.at(i % codes.size());
        const QString what = QStringLiteral("%1 in %2").arg(QLatin1String(shown.name), code);
        QVERIFY2(language.setLanguage(code), qPrintable(language.lastError()));
        auto *shell = window->property("launcherShell").value<QQuickItem *>();
        QVERIFY(shell);
        QMetaObject::invokeMethod(shell, "selectPage", Q_ARG(QVariant, shown.index));
        QTRY_VERIFY2_WITH_TIMEOUT(shown.entries() > 0, qPrintable(what + QStringLiteral(": nothing before the sign-out")),
                                  TestSupport::kEventWaitMs);

        controller.logout();
        QTRY_VERIFY_WITH_TIMEOUT(findItem(window, "loginPage")->isVisible(), TestSupport::kEventWaitMs);
        QCOMPARE(shown.entries(), 0);
        controller.login(QStringLiteral("demo"), QStringLiteral("demo1234"), true, true);
        QTRY_VERIFY_WITH_TIMEOUT(controller.loggedIn(), TestSupport::kEventWaitMs);
        QCOMPARE(window->property("currentPage").toInt(), shown.index);

        // Shown at once with the new session's data, the page never left.
        QTRY_VERIFY2_WITH_TIMEOUT(shown.entries() > 0, qPrintable(what + QStringLiteral(": nothing after the sign-in")),
                                  TestSupport::kEventWaitMs);
        QCOMPARE(window->property("currentPage").toInt(), shown.index);
        if (shown.index == 10) {
            // Its update time, in its own language.
            QTRY_VERIFY_WITH_TIMEOUT(recruitment->status().startsWith(QStringLiteral("已更新")), TestSupport::kEventWaitMs);
            QQuickItem *status = findItem(window, "certificateStatusLine");
            QVERIFY(status && status->isVisible());
            QCOMPARE(status->property("text").toString(), language.text(recruitment->status()));
        }
        // The unread replies and messages the sign-in announces, put aside for the shot.
        closeStartPopups(window, controller);
        QVERIFY(saveShot(window, QStringLiteral("13-%1-page-%2-after-sign-in").arg(code).arg(shown.index)));
    }
    QVERIFY(language.setLanguage(QStringLiteral("zh-CN")));
}

// At the smallest window size: the settings' port refusal goes once sharing
// starts or stops, and the workshop's pager marks the page on show, past its
// first page buttons too.
void WindowJourneyTest::settingsAndPagerSayWhatIsThere()
{
    GuiStart gui(startOptions(false));
    LauncherController &controller = gui.controller();
    QQuickWindow *window = shownWindow(gui);
    QVERIFY(window);
    if (!controller.loggedIn())
        controller.login(QStringLiteral("demo"), QStringLiteral("demo1234"), true, true);
    QTRY_VERIFY_WITH_TIMEOUT(controller.loggedIn(), TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!controller.launcherUpdateChecking(), TestSupport::kEventWaitMs);
    closeStartPopups(window, controller);
    const QSize usual(controller.windowWidth(), controller.windowHeight());
    controller.applyWindowSize(controller.minimumWindowWidth(), controller.minimumWindowHeight());
    QVERIFY(takesSize(window, QSize(900, 640)));
    QTest::qWait(500);

    // Sharing serves the Lumvex runtime shell; the start of the test run took
    // away the one a development build puts beside the launcher, so a
    // stand-in shell is put there for the sharing to serve.
    const QString shellFolder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("LumvexTarsenn"));
    const bool shellMade = !QFileInfo::exists(QDir(shellFolder).filePath(QStringLiteral("index.html")));
    if (shellMade) {
        QVERIFY(QDir().mkpath(shellFolder));
        QFile shell(QDir(shellFolder).filePath(QStringLiteral("index.html")));
        QVERIFY(shell.open(QIODevice::WriteOnly) && shell.write("<!doctype html><title>Lumvex</title>") > 0);
    }

    // The port refusal, typed where the port is typed.
    const QString settingsOpened = openThroughButtons(window, QStringLiteral("accountSettingsDialog"));
    QVERIFY2(settingsOpened.isEmpty(), qPrintable(settingsOpened));
    QObject *settings = window->findChild<QObject *>(QStringLiteral("accountSettingsDialog"));
    QQuickItem *port = findItem(window, "settingsLanPort");
    QQuickItem *refusal = findItem(window, "settingsLanPortRefusal");
    QQuickItem *sharing = findItem(window, "settingsLanEnabled");
    QVERIFY(settings && port && refusal && sharing);
    QVERIFY(!controller.lanRunning());
    const auto refusePort = [&] {
        bringIntoView(port);
        clickItem(window, port);
        if (!QTest::qWaitFor([&] { return port->hasActiveFocus(); }, TestSupport::kEventWaitMs))
            return false;
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Backspace);
        for (const char key : QByteArrayLiteral("80"))
            QTest::keyClick(window, key);
        QTest::keyClick(window, Qt::Key_Return);
        return QTest::qWaitFor([&] { return refusal->isVisible(); }, TestSupport::kEventWaitMs);
    };
    const auto toggleSharing = [&](bool on) {
        bringIntoView(sharing);
        clickItem(window, sharing);
        return QTest::qWaitFor([&] { return controller.lanRunning() == on; }, TestSupport::kEventWaitMs);
    };
    QVERIFY(refusePort());
    QVERIFY(saveShot(window, QStringLiteral("15-settings-port-refused")));
    QVERIFY2(toggleSharing(true), qPrintable(controller.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(!refusal->isVisible(), TestSupport::kEventWaitMs);
    QVERIFY(saveShot(window, QStringLiteral("15-settings-sharing-started")));
    QVERIFY(toggleSharing(false));
    QVERIFY(!refusal->isVisible());
    // Refused again while stopped, then shared and stopped: gone each time.
    QVERIFY(refusePort());
    QVERIFY(toggleSharing(true));
    QTRY_VERIFY_WITH_TIMEOUT(!refusal->isVisible(), TestSupport::kEventWaitMs);
    QVERIFY(toggleSharing(false));
    QVERIFY(saveShot(window, QStringLiteral("15-settings-sharing-stopped")));
    QVERIFY(!refusal->isVisible());
    QCOMPARE(port->property("text").toString(), QString::number(controller.lanPort()));
    QMetaObject::invokeMethod(settings, "close");
    if (shellMade)
        QFile::remove(QDir(shellFolder).filePath(QStringLiteral("index.html")));
    QTRY_VERIFY_WITH_TIMEOUT(!settings->property("visible").toBool(), TestSupport::kEventWaitMs);

    // The workshop's pager, page after page with its arrow.
    QVERIFY(pressItem(window, QStringLiteral("workshopNav")));
    QQuickItem *workshop = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((workshop = findItem(window, "launcherWorkshopPage")) && workshop->isVisible(),
                             TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!controller.workshopBusy() && !controller.workshopItems().isEmpty(), TestSupport::kEventWaitMs);
    QQuickItem *pager = findItem(workshop, "pagerRow");
    QQuickItem *next = findItem(workshop, "workshopNextPage");
    QVERIFY(pager && next);
    const int pages = pager->property("pageCount").toInt();
    const int firstButtons = pager->property("firstPages").toInt();
    // Past the first page buttons, or the check would show nothing new.
    QVERIFY2(pages > firstButtons, qPrintable(QStringLiteral("%1 pages, %2 buttons").arg(pages).arg(firstButtons)));
    const auto markedPages = [&] {
        QStringList marked;
        for (QQuickItem *child : pager->childItems()) {
            const QString name = child->objectName();
            if ((name == QLatin1String("workshopPageButton") || name == QLatin1String("workshopCurrentPageButton"))
                && child->isVisible() && child->property("variant").toString() == QLatin1String("primary"))
                marked << child->property("text").toString();
        }
        return marked;
    };
    for (int page = 1; page <= pages; ++page) {
        QTRY_COMPARE_WITH_TIMEOUT(workshop->property("pageIndex").toInt(), page - 1, TestSupport::kEventWaitMs);
        QCOMPARE(markedPages(), QStringList{QString::number(page)});
        if (page == 4 || page == pages)
            QVERIFY(saveShot(window, QStringLiteral("15-workshop-page-%1-of-%2-mods").arg(page).arg(controller.workshopItems().size())));
        if (page < pages) {
            QVERIFY(next->isEnabled());
            clickItem(window, next);
        }
    }
    QVERIFY(pressItem(window, QStringLiteral("homeNav")));
    controller.applyWindowSize(usual.width(), usual.height());
}

void WindowJourneyTest::restartKeepsTheSessionAndSignOutEndsIt()
{
    {
        GuiStart gui(startOptions(false));
        LauncherController &controller = gui.controller();
        QQuickWindow *window = shownWindow(gui);
        QVERIFY(window);
        // The saved session signs the player in again without the form.
        QTRY_VERIFY_WITH_TIMEOUT(controller.loggedIn(), TestSupport::kEventWaitMs);
        QQuickItem *loginPage = findItem(window, "loginPage");
        QVERIFY(loginPage);
        QTRY_VERIFY_WITH_TIMEOUT(!loginPage->isVisible(), TestSupport::kEventWaitMs);
        QCOMPARE(controller.userId(), QStringLiteral("1001"));

        // The player centre and a dialog over it, open when the session ends:
        // nothing of the session stays over the sign-in screen.
        // The launcher update prompt comes when the start's check ends, which
        // on a loaded machine can be after the first second: it is put aside
        // first, or it would take the clicks below.
        QTRY_VERIFY_WITH_TIMEOUT(!controller.launcherUpdateChecking(), TestSupport::kEventWaitMs);
        closeStartPopups(window, controller);
        // The side bar's player entry, then the centre's voucher card.
        const QString walletOpened = openThroughButtons(window, QStringLiteral("revenueWalletDialog"));
        QVERIFY2(walletOpened.isEmpty(), qPrintable(walletOpened));
        QObject *playerCentre = window->findChild<QObject *>(QStringLiteral("playerProfileDialog"));
        QObject *wallet = window->findChild<QObject *>(QStringLiteral("revenueWalletDialog"));
        QVERIFY(playerCentre && wallet);
        QVERIFY(playerCentre->property("opened").toBool() && wallet->property("opened").toBool());

        controller.logout();
        QVERIFY(!controller.loggedIn());
        QTRY_VERIFY_WITH_TIMEOUT(loginPage->isVisible(), TestSupport::kEventWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!playerCentre->property("visible").toBool() && !wallet->property("visible").toBool(),
                                 TestSupport::kEventWaitMs);
        QVERIFY(saveShot(window, QStringLiteral("07-signed-out")));
    }
    // Signed out stays signed out after the next start.
    GuiStart gui(startOptions(false));
    QVERIFY(shownWindow(gui));
    QTest::qWait(3000);
    QVERIFY(!gui.controller().loggedIn());
}

// A start with a saved session signs in before the window is made. The home
// page it shows then draws every text as the same page does after signing in
// by hand: pixel for pixel, at the usual window size, in each language.
void WindowJourneyTest::homePageAfterAnAutomaticSignInDrawsItsTextsAsAfterAManualOne()
{
    const QSize usual(1024, 768);
    const auto signInByHand = [](LauncherController &controller) {
        controller.login(QStringLiteral("demo"), QStringLiteral("demo1234"), true, true);
        return QTest::qWaitFor([&] { return controller.loggedIn() || !controller.errorText().isEmpty(); }, 60000)
            && controller.loggedIn();
    };
    const auto homeShown = [](GuiStart &gui, QQuickWindow *window) {
        LauncherController &controller = gui.controller();
        QQuickItem *home = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                home = findItem(window, "launcherHomePage");
                // The node editor's button takes its look from the access
                // check the sign-in starts, which may answer last; the launch
                // button from the game's state, which the version list and
                // then the release channel each hold at "syncing" a while,
                // with a moment between them when nothing is busy.
                return controller.loggedIn() && controller.gameProfileLoaded() && !controller.busy()
                    && controller.gameState() != LauncherController::Syncing && !controller.nodeEditorBusy()
                    && home && home->isVisible();
            },
            TestSupport::kEventWaitMs);
        if (!shown)
            return false;
        closeStartPopups(window, controller);
        QMetaObject::invokeMethod(window->findChild<QObject *>(QStringLiteral("launcherShell")), "selectPage",
                                  Q_ARG(QVariant, 0));
        return QTest::qWaitFor([&] { return window->property("currentPage").toInt() == 0; }, TestSupport::kEventWaitMs);
    };

    {
        // The language and size for the first start, and a saved session.
        GuiStart gui(startOptions(false));
        QVERIFY(shownWindow(gui));
        LauncherController &controller = gui.controller();
        // A saved session signs in within the start itself.
        if (!controller.loggedIn())
            QVERIFY2(signInByHand(controller), qPrintable(controller.errorText()));
        QVERIFY(controller.automaticLogin());
        QVERIFY(gui.language().setLanguage(QStringLiteral("zh-CN")));
        controller.applyWindowSize(usual.width(), usual.height());
    }
    const QStringList languages{QStringLiteral("zh-CN"), QStringLiteral("en-US"), QStringLiteral("ru-RU")};
    for (qsizetype i = 0; i < languages.size(); ++i) {
        const QString &code = languages.at(i);
        GuiStart gui(startOptions(false));
        LauncherController &controller = gui.controller();
        // The saved session, before the window is up.
        QVERIFY2(controller.loggedIn(), qPrintable(code));
        QQuickWindow *window = shownWindow(gui);
        QVERIFY(window);
        QTRY_COMPARE_WITH_TIMEOUT(window->size(), usual, TestSupport::kEventWaitMs);
        QVERIFY2(homeShown(gui, window), qPrintable(code));
        const QHash<QString, QImage> automatic = homePageTextRegions(window);
        QVERIFY2(saveShot(window, QStringLiteral("12-%1-home-automatic-sign-in").arg(code)), qPrintable(code));

        controller.logout();
        QTRY_VERIFY_WITH_TIMEOUT(!findItem(window, "launcherHomePage"), TestSupport::kEventWaitMs);
        QVERIFY2(signInByHand(controller), qPrintable(controller.errorText()));
        QVERIFY2(homeShown(gui, window), qPrintable(code));
        const QHash<QString, QImage> manual = homePageTextRegions(window);
        QVERIFY2(saveShot(window, QStringLiteral("12-%1-home-manual-sign-in").arg(code)), qPrintable(code));

        QStringList differing;
        int compared = 0;
        for (auto it = manual.cbegin(); it != manual.cend(); ++it) {
            if (!automatic.contains(it.key()))
                continue;
            ++compared;
            if (automatic.value(it.key()) != it.value())
                differing << it.key();
        }
        // The page's title, figures, names and notes at the least.
        QVERIFY2(compared >= 10, qPrintable(QStringLiteral("%1: %2 texts drawn alike in both").arg(code).arg(compared)));
        QVERIFY2(differing.isEmpty(), qPrintable(code + QStringLiteral(" drawn otherwise after the automatic sign-in:\n")
                                                 + differing.join(QLatin1Char('\n'))));
        if (i + 1 < languages.size())
            QVERIFY(gui.language().setLanguage(languages.at(i + 1)));
    }
    // The next start is in Chinese, as before.
    GuiStart gui(startOptions(false));
    QVERIFY(gui.language().setLanguage(QStringLiteral("zh-CN")));
}

// The model import's file dialog, drawn by Qt Quick where the system has
// none: every text of its own in the player's language, each file's size and
// date as the player's locale writes them, its folder path readable on its
// bar and its current row readable, in each theme.
void WindowJourneyTest::creatorModelDialogSpeaksThePlayersLanguageAndReads()
{
    // A folder of the test's own, wherever the checkout lives: a model of a
    // known size and date beside a folder.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString modelName = QStringLiteral("substation.glb");
    const qint64 modelBytes = 1536;
    const QDateTime modified(QDate(2026, 12, 16), QTime(9, 30));
    {
        QFile model(QDir(folder.path()).filePath(modelName));
        QVERIFY(model.open(QIODevice::WriteOnly));
        QCOMPARE(model.write(QByteArray(modelBytes, 'g')), modelBytes);
        QVERIFY(model.flush()); // no later write may touch the date
        QVERIFY(model.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("parts")));

    GuiStart gui(startOptions(false));
    LauncherController &controller = gui.controller();
    QQuickWindow *window = shownWindow(gui);
    QVERIFY(window);
    if (!controller.loggedIn())
        controller.login(QStringLiteral("demo"), QStringLiteral("demo1234"), true, true);
    QTRY_VERIFY_WITH_TIMEOUT(controller.loggedIn(), TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(controller.creatorStudioVisible(), TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!controller.launcherUpdateChecking(), TestSupport::kEventWaitMs);
    closeStartPopups(window, controller);
    QVERIFY(pressItem(window, QStringLiteral("creatorNav")));
    QTRY_VERIFY_WITH_TIMEOUT(findItem(window, "launcherCreatorPage") && findItem(window, "launcherCreatorPage")->isVisible(),
                             TestSupport::kEventWaitMs);

    const QList<QPair<QString, QChar::Script>> languages{{QStringLiteral("zh-CN"), QChar::Script_Han},
                                                         {QStringLiteral("en-US"), QChar::Script_Latin},
                                                         {QStringLiteral("ru-RU"), QChar::Script_Cyrillic}};
    for (qsizetype i = 0; i < languages.size(); ++i) {
        const QString code = languages.at(i).first;
        const QChar::Script script = languages.at(i).second;
        const QString theme = kThemes.at(i % kThemes.size());
        QVERIFY(gui.language().setLanguage(code));
        controller.setTheme(theme);
        const QString where = code + QLatin1Char(' ') + theme;
        QObject *dialog = window->findChild<QObject *>(QStringLiteral("creatorModelFileDialog"));
        QVERIFY(dialog);
        QVERIFY(dialog->setProperty("currentFolder", QUrl::fromLocalFile(folder.path())));
        QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
        // Qt shows the dialog in a window of its own where it can.
        QQuickWindow *shown = nullptr;
        QList<QQuickItem *> bars;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (QWindow *top : QGuiApplication::topLevelWindows()) {
                    auto *quick = qobject_cast<QQuickWindow *>(top);
                    if (!quick || !quick->isVisible())
                        continue;
                    bars = itemsOfClass(quick, "FolderBreadcrumbBar");
                    if (!bars.isEmpty() && bars.constFirst()->isVisible() && bars.constFirst()->width() > 0) {
                        shown = quick;
                        return true;
                    }
                }
                return false;
            }(),
            TestSupport::kEventWaitMs);
        QVERIFY(QTest::qWaitForWindowExposed(shown));

        // The model's row, with its size and date as the player's locale
        // writes them (not as the system's does: "16 Dec 2026"), the size in
        // 1024s with the units a player's system shows.
        const QLocale locale(QString(code).replace(QLatin1Char('-'), QLatin1Char('_')));
        const QString size = locale.formattedDataSize(modelBytes, 2, QLocale::DataSizeTraditionalFormat);
        const QString date = locale.toString(modified, QLocale::ShortFormat);
        QQuickItem *row = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT((row = fileRow(shown, modelName)) && shownTexts(row).contains(size)
                                      && shownTexts(row).contains(date),
                                  qPrintable(QStringLiteral("%1: the row of %2 reads \"%3\", not the size \"%4\" and "
                                                            "the date \"%5\"")
                                                 .arg(where, modelName,
                                                      row ? shownTexts(row).join(QStringLiteral("\", \"")) : QString(),
                                                      size, date)),
                                  TestSupport::kEventWaitMs);

        // The player picks the model: its row becomes the current one.
        QTest::mouseClick(shown, Qt::LeftButton, {}, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        QTRY_VERIFY2_WITH_TIMEOUT(row->property("highlighted").toBool(), qPrintable(where), TestSupport::kEventWaitMs);
        QVERIFY(TestSupport::waitForFrames(shown));
        QVERIFY(saveShot(shown, QStringLiteral("12-%1-creator-model-dialog").arg(code)));

        // Every text the dialog has of its own (not the names of files and
        // folders) is in the player's language: its buttons, the filter's
        // label and the filter.
        QStringList own;
        for (QQuickItem *item : itemsOfClass(shown, "")) {
            if (!isTextItem(item) || !item->isVisible() || shownArea(item).isEmpty())
                continue;
            const QString text = item->property("text").toString().trimmed();
            if (text.isEmpty() || hasAncestorOfClass(item, "FolderBreadcrumbBar")
                || hasAncestorOfClass(item, "FileDialogDelegate"))
                continue;
            own << text;
            QVERIFY2(std::any_of(text.cbegin(), text.cend(), [&](QChar c) { return c.script() == script; }),
                     qPrintable(QStringLiteral("%1: the dialog reads \"%2\"").arg(where, text)));
        }
        // The two buttons, the filter's label and the filter at the least.
        QVERIFY2(own.size() >= 4, qPrintable(where + QStringLiteral(": ") + own.join(QStringLiteral(" | "))));

        const QImage image = shown->grabWindow();
        const qreal ratio = image.devicePixelRatio();
        const auto pixelsOf = [&](const QRectF &area) {
            return QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect() & image.rect();
        };
        // The current row's texts stand out from it as body text must.
        QList<QQuickItem *> rowTexts;
        for (QQuickItem *item : itemsOfClass(shown, "")) {
            if (isTextItem(item) && row->isAncestorOf(item) && item->isVisible()
                && !item->property("text").toString().isEmpty())
                rowTexts << item;
        }
        QVERIFY2(rowTexts.size() >= 3, qPrintable(where));
        for (QQuickItem *text : std::as_const(rowTexts)) {
            const QRect pixels = pixelsOf(shownArea(text));
            QVERIFY2(pixels.width() >= 4 && pixels.height() >= 4, qPrintable(where));
            const double contrast = strongestContrast(image.copy(pixels));
            QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1: \"%2\" in the current row stands out %3:1")
                                                     .arg(where, text->property("text").toString())
                                                     .arg(contrast, 0, 'f', 2)));
        }

        // Each folder of the path the bar shows whole stands out from it; a
        // folder scrolled under the bar's edge is not drawn and not measured.
        int folders = 0;
        for (QQuickItem *bar : std::as_const(bars)) {
            for (QQuickItem *button : itemsOfClass(shown, "Button")) {
                if (!bar->isAncestorOf(button) || !button->isVisible() || button->property("text").toString().isEmpty())
                    continue;
                const QRectF whole = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
                if (shownArea(button) != whole)
                    continue;
                const QRect pixels = pixelsOf(whole);
                if (pixels.width() < 4 || pixels.height() < 4)
                    continue;
                ++folders;
                const double contrast = strongestContrast(image.copy(pixels));
                QVERIFY2(contrast >= 3.0, qPrintable(QStringLiteral("%1: the folder \"%2\" stands out %3:1 from its bar")
                                                         .arg(where, button->property("text").toString())
                                                         .arg(contrast, 0, 'f', 2)));
            }
        }
        QVERIFY2(folders > 0, qPrintable(where));
        QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), TestSupport::kEventWaitMs);
    }
    controller.setTheme(kThemes.first());
    QVERIFY(gui.language().setLanguage(QStringLiteral("zh-CN")));
}

// The creator's way into the 3D editor at 1024x768 and at the smallest size:
// the busy caption the create button shows while the editor opens reads on
// the button (in the very frame shown while the editor is made), and the
// inspector docks beside the 3D view instead of covering it.
void WindowJourneyTest::creatorEditorOpensReadablyBesideItsInspector()
{
    GuiStart gui(startOptions(false));
    LauncherController &controller = gui.controller();
    QQuickWindow *window = shownWindow(gui);
    QVERIFY(window);
    if (!controller.loggedIn())
        controller.login(QStringLiteral("demo"), QStringLiteral("demo1234"), true, true);
    QTRY_VERIFY_WITH_TIMEOUT(controller.loggedIn(), TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(controller.creatorStudioVisible(), TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!controller.launcherUpdateChecking(), TestSupport::kEventWaitMs);
    closeStartPopups(window, controller);
    const QSize usual(controller.windowWidth(), controller.windowHeight());

    // The frame the player sees while the editor is made: the page opens the
    // editor once a frame with the busy caption is up, and that frame stays
    // on show until it is made. Grabbed as the busy state is set, which draws
    // the window as that frame does.
    QImage busyFrame;
    QRectF busyButton;
    QString busyCaption;
    std::unique_ptr<PropertyWatcher> opening;
    const auto catchBusyFrame = [&] {
        QQuickItem *page = findItem(window, "launcherCreatorPage");
        QQuickItem *button = findItem(window, "creatorCreateProjectButton");
        if (!busyFrame.isNull() || !page || !button || !page->property("openingEditor").toBool())
            return;
        QQuickItem *label = button->findChild<QQuickItem *>(QStringLiteral("uiButtonLabel"));
        if (!label)
            return;
        busyFrame = window->grabWindow();
        // The caption's own box: the button's fill and the letters, no corner.
        busyButton = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
        busyCaption = label->property("text").toString();
    };

    for (const QSize size : {QSize(1024, 768), QSize(900, 640)}) {
        const QString where = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        controller.applyWindowSize(size.width(), size.height());
        QVERIFY2(takesSize(window, size), qPrintable(where));
        QTest::qWait(500);
        QVERIFY(pressItem(window, QStringLiteral("creatorNav")));
        QQuickItem *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = findItem(window, "launcherCreatorPage")) && page->isVisible(), TestSupport::kEventWaitMs);
        // Back from the editor to the project, as the editor's footer offers.
        if (page->property("currentStep").toInt() != 0)
            QVERIFY(pressItem(window, QStringLiteral("creatorBackToProjectButton")));
        QTRY_COMPARE_WITH_TIMEOUT(page->property("currentStep").toInt(), 0, TestSupport::kEventWaitMs);
        opening = std::make_unique<PropertyWatcher>(page, "openingEditor", catchBusyFrame);
        if (!page->property("hasWorkspace").toBool()) {
            // A new project, typed in as a creator does.
            for (const auto &[name, text] : {std::pair{"creatorModSlugField", "journeydevice"},
                                             std::pair{"creatorDisplayNameField", "Journey device"}}) {
                QQuickItem *field = shownItem(window, QLatin1String(name));
                QVERIFY2(field, name);
                bringIntoView(field);
                clickItem(window, field);
                QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), TestSupport::kEventWaitMs);
                for (const char key : QByteArray(text))
                    QTest::keyClick(window, key);
            }
            QQuickItem *subtype = findItem(window, "creatorSubtypeSelector");
            QVERIFY(subtype);
            if (subtype->property("currentIndex").toInt() < 0)
                subtype->setProperty("currentIndex", 0);
        }
        busyFrame = QImage();
        QQuickItem *create = shownItem(window, QStringLiteral("creatorCreateProjectButton"));
        QVERIFY2(create && create->isEnabled(), qPrintable(where));
        bringIntoView(create);
        QVERIFY(saveShot(window, QStringLiteral("16-%1-creator-project").arg(where)));
        clickItem(window, create);
        QTRY_VERIFY2_WITH_TIMEOUT(page->property("currentStep").toInt() == 1,
                                  qPrintable(where + QStringLiteral(": ") + controller.creatorWorkspaceError()
                                             + QStringLiteral(" opening %1 workspace %2 frame %3 at %4,%5")
                                                   .arg(page->property("openingEditor").toBool())
                                                   .arg(page->property("hasWorkspace").toBool())
                                                   .arg(!busyFrame.isNull())
                                                   .arg(create->mapToScene(QPointF(0, 0)).x())
                                                   .arg(create->mapToScene(QPointF(0, 0)).y())),
                                  TestSupport::kEventWaitMs);

        // The busy caption, as drawn in the frame shown while the editor was made.
        QVERIFY2(!busyFrame.isNull(), qPrintable(where));
        QCOMPARE(busyCaption, gui.language().text(QStringLiteral("正在打开 3D 编辑器…")));
        const qreal ratio = busyFrame.devicePixelRatio();
        const QRect pixels = QRectF(busyButton.topLeft() * ratio, busyButton.size() * ratio).toAlignedRect() & busyFrame.rect();
        const QImage button = busyFrame.copy(pixels);
        QVERIFY(button.save(QDir(screenshotDir()).filePath(QStringLiteral("16-%1-creator-opening-editor.png").arg(where))));
        const double contrast = strongestContrast(button);
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1: the busy caption's contrast on its button is %2").arg(where).arg(contrast)));

        // The inspector docks beside the 3D view, which keeps most of its room.
        QQuickItem *viewport = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((viewport = findItem(window, "creator3dEditor")) && viewport->isVisible(),
                                 TestSupport::kEventWaitMs);
        QQuickItem *inspector = findItem(window, "creatorInspectorPanel");
        QQuickItem *workspace = findItem(window, "creatorEditorWorkspace");
        QVERIFY(inspector && workspace);
        QTRY_VERIFY_WITH_TIMEOUT(inspector->isVisible(), TestSupport::kEventWaitMs);
        QTest::qWait(500);
        const QRectF view = viewport->mapRectToScene(QRectF(0, 0, viewport->width(), viewport->height()));
        const QRectF panel = inspector->mapRectToScene(QRectF(0, 0, inspector->width(), inspector->height()));
        const QRectF room = workspace->mapRectToScene(QRectF(0, 0, workspace->width(), workspace->height()));
        QVERIFY2(view.right() <= panel.left() + 0.5,
                 qPrintable(QStringLiteral("%1: the inspector (from x %2) lies on the 3D view (to x %3)")
                                .arg(where).arg(panel.left()).arg(view.right())));
        QVERIFY2(view.width() >= room.width() / 2,
                 qPrintable(QStringLiteral("%1: the 3D view keeps %2 of %3 px").arg(where).arg(view.width()).arg(room.width())));
        QVERIFY(saveShot(window, QStringLiteral("16-%1-creator-editor").arg(where)));
    }
    opening.reset();
    QVERIFY(pressItem(window, QStringLiteral("homeNav")));
    controller.applyWindowSize(usual.width(), usual.height());
}

void WindowJourneyTest::creatorToolsWindow()
{
    GuiStart gui(startOptions(true));
    LauncherController &controller = gui.controller();
    QQuickWindow *window = shownWindow(gui);
    QVERIFY(window);
    for (const QString &theme : kThemes) {
        controller.setTheme(theme);
        QVERIFY2(saveShot(window, QStringLiteral("06-creator-tools-%1").arg(theme)), qPrintable(theme));
    }
    Startup::applyApplicationIdentity(false);
}

// A 3D view renders a burst of passes into targets of their own (a light
// probe filtered face by face). Under Mesa's software renderer each pass's
// work keeps its textures after they are deleted until the renderer reuses
// it, which one 2D pass a frame never does; the memory release that follows
// the view's closing makes it let go.
void WindowJourneyTest::texturesOfABurstOfPassesGoBackWithTheMemoryRelease()
{
#if defined(TARSENN_ADDRESS_SANITIZER)
    QSKIP("AddressSanitizer's allocator keeps freed blocks mapped in its quarantine; glibc's giving back, which "
          "this checks, is not in use");
#endif
    GuiStart gui(startOptions(false));
    QQuickWindow *window = shownWindow(gui);
    QVERIFY(window);
    QSignalSpy frames(window, &QQuickWindow::frameSwapped);
    window->update();
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 0, TestSupport::kEventWaitMs);
    if (!RasterizerScenes::holdsFinishedScenes(window->rhi()))
        QSKIP("the window does not render through Mesa's software renderer");

    const QSet<QPair<quintptr, quintptr>> before = largeBlocks();
    QVERIFY(drawIntoDeletedTargets(window, { 1600, 1600, 1600, 1600, 1600, 1600 }, frames));
    // The window draws on; the textures are deleted by now.
    for (int i = 0; i < 3; ++i) {
        frames.clear();
        window->update();
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 0, TestSupport::kEventWaitMs);
    }
    QSet<QPair<quintptr, quintptr>> held = largeBlocks();
    held.subtract(before);
    if (held.isEmpty())
        QSKIP("the renderer finished each pass before the next came and kept nothing");

    // As the creator page's 3D view tells the window when it goes.
    MemoryRelease &release = gui.memoryRelease();
    release.setSettleTime(10);
    QVERIFY(QMetaObject::invokeMethod(window, "sceneViewClosed"));
    QVERIFY(release.pending());
    QTRY_VERIFY_WITH_TIMEOUT(!release.pending(), TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!largeBlocks().intersects(held), TestSupport::kEventWaitMs);
}

// Under Mesa's software renderer the scenes of a window's last frame keep
// every texture they read, and that frame's binned work, until the next
// frame; a window that stays still (the home page, idle) would hold them for
// good. Once it has drawn nothing for the still time, they go.
void WindowJourneyTest::whatTheLastFrameReadGoesBackOnceTheWindowIsStill()
{
#if defined(TARSENN_ADDRESS_SANITIZER)
    QSKIP("AddressSanitizer's allocator keeps freed blocks mapped in its quarantine; glibc's giving back, which "
          "this checks, is not in use");
#endif
    GuiStart gui(startOptions(false));
    QQuickWindow *window = shownWindow(gui);
    QVERIFY(window);
    MemoryRelease &release = gui.memoryRelease();
    // Nothing is let go while the frames below are checked.
    release.setStillTime(600000);
    QSignalSpy frames(window, &QQuickWindow::frameSwapped);
    window->update();
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 0, TestSupport::kEventWaitMs);
    if (!RasterizerScenes::holdsFinishedScenes(window->rhi()))
        QSKIP("the window does not render through Mesa's software renderer");

    const QSet<QPair<quintptr, quintptr>> before = largeBlocks();
    // The first, larger, keeps the rasteriser busy while the others queue.
    QVERIFY(drawIntoDeletedTargets(window, { 2400, 1200, 1200, 1200 }, frames));
    // The next frame deletes the textures; it and the ones after it (the
    // sign-in field's caret blinks) each reuse the first finished scene only.
    frames.clear();
    window->update();
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 0, TestSupport::kEventWaitMs);
    QSet<QPair<quintptr, quintptr>> held = largeBlocks();
    held.subtract(before);
    if (held.isEmpty())
        QSKIP("the renderer finished each pass before the next came and kept nothing");

    // Between two blinks of the caret the window is still for longer than this.
    release.setStillTime(10);
    QTRY_VERIFY_WITH_TIMEOUT(!largeBlocks().intersects(held), TestSupport::kEventWaitMs);
}

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    TestSupport::isolateHome(home.path());
    // The sample game keeps running long enough to be seen running, then ends.
    qputenv("TARSENN_SAMPLE_GAME_SECONDS", "8");
    GuiStart::prepareProcess();
    QGuiApplication app(argc, argv);
    // The launcher keeps its data beside its program: start with none from an earlier run.
    for (const char *folder : {"SamplingPacket", "dow", "LumvexTarsenn"})
        QDir(QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(folder))).removeRecursively();

    QProcess server;
    if (!TestSupport::startDevPlatformProcess(server, home.path() + QStringLiteral("/devplatform"))) {
        qCritical("the development server did not start");
        return 1;
    }

    WindowJourneyTest test;
    const int result = QTest::qExec(&test, argc, argv);
    // What the windows' render threads posted while they went down is
    // delivered, and what that leaves for deletion deleted, before the end.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    server.terminate();
    server.waitForFinished(TestSupport::kEventWaitMs);
    return result;
}

#include "tst_windowjourney.moc"
