/*
 * Starts Chromium without a window and drives it by DevTools messages over one socket pair. call()
 * sends a command under a fresh id and runs the event loop until readMessages() has stored the
 * reply with that id. Messages without an id go into one event list for all tabs, and a wait
 * searches it from a position noted before the command was sent. A BrowserTab is one page with its
 * own session and sends its commands through call(), so start() must succeed first and the browser
 * must outlive its tabs, whose destructors still use it.
 */
#include "headlesschromium.h"
#include "tests/support/eventwait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The two limits work from opposite ends: the log drops its oldest bytes, while the event list
// takes nothing new once it is full. Dropping old events would shift the positions that
// waitForEvent() works with.
constexpr qsizetype kMaxLogBytes = 256 * 1024;
constexpr qsizetype kMaxEvents = 50000;

// Runs the event loop in small steps until the condition holds.
template<typename Condition>
bool spin(Condition condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0, and it is tested once more after time has run out.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents() does not carry out deleteLater() requests, so they are delivered here;
        // otherwise such objects would pile up during long waits.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // processEvents() returns at once when nothing is pending, so this short sleep keeps the
        // loop from taking a whole processor core.
        if (!condition())
            QThread::msleep(1);
    }
    return true;
}

// Joins the message and the optional data of a DevTools error. A missing part gives an empty
// string, so no check is needed.
QString errorText(const QJsonObject &reply)
{
    const QJsonObject error = reply.value(QStringLiteral("error")).toObject();
    return error.value(QStringLiteral("message")).toString() + QLatin1Char(' ')
        + error.value(QStringLiteral("data")).toString();
}

} // namespace

HeadlessChromium::HeadlessChromium()
{
    // Both output channels go into one log, from which start() quotes when the browser does not
    // answer.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_process, &QProcess::readyRead, this, [this] {
        m_log += m_process.readAll();
        if (m_log.size() > kMaxLogBytes)
            m_log = m_log.right(kMaxLogBytes);
    });
}

HeadlessChromium::~HeadlessChromium()
{
    // The process has to be gone before this body ends, because the members, its profile folder
    // among them, are destroyed right after. The browser is first asked to close, then given 5
    // seconds to exit, and killed only if it is still there.
    if (m_process.state() != QProcess::NotRunning) {
        if (m_pipe && m_pipe->state() == QLocalSocket::ConnectedState) {
            QString ignored;
            call(QStringLiteral("Browser.close"), {}, {}, &ignored, 3000);
        }
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(TestSupport::kEventWaitMs);
        }
    }
    // Deleted last, since the closing call above still goes through it.
    delete m_pipe;
}

QString HeadlessChromium::program()
{
    // The program itself, not Debian's wrapper script, which adds flags of
    // its own (extensions, API keys) that a test browser has no use for.
    const QFileInfo direct(QStringLiteral("/usr/lib/chromium/chromium"));
    if (direct.isExecutable())
        return direct.filePath();
    for (const QString &name : {QStringLiteral("chromium"), QStringLiteral("chromium-browser")}) {
        // Searched for on the PATH in this order; when neither is found the result is empty, which
        // start() reports as not installed.
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

// Must be given a valid error pointer, which is written without a check. The proxy is host and
// port only, since the scheme is put before it below. True means that the browser has answered a
// first command, not just that the process runs.
bool HeadlessChromium::start(const QString &proxy, QString *error)
{
    const QString executable = program();
    if (executable.isEmpty()) {
        *error = QStringLiteral("Chromium is not installed (./dev.sh setup installs it)");
        return false;
    }
    if (!m_profile.isValid()) {
        *error = QStringLiteral("no temporary folder for the browser profile");
        return false;
    }

    // One socket carries both directions; the browser reads commands from its
    // descriptor 3 and writes answers to 4, both the same socket.
    int ends[2];
    // Close-on-exec keeps both ends out of other programs started meanwhile. ends[0] stays here
    // and ends[1] goes to the browser.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        *error = QStringLiteral("socketpair failed");
        return false;
    }
    const int childEnd = ends[1];
    m_process.setChildProcessModifier([childEnd] {
        // Only async-signal-safe calls here. First out of the way of 3 and 4,
        // then onto them (dup2 leaves the copies open across exec).
        const int moved = ::fcntl(childEnd, F_DUPFD, 10);
        // dup2 onto the same number does nothing and would leave close-on-exec set. If childEnd
        // were 4, dup2(4, 4) would let the descriptor close at exec, hence the detour through a
        // number of 10 or more.
        if (moved < 0 || ::dup2(moved, 3) < 0 || ::dup2(moved, 4) < 0)
            ::_exit(127);
        ::close(moved);
    });

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Nothing of the browser's lands in the user's folders.
    environment.insert(QStringLiteral("HOME"), m_profile.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_profile.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_profile.filePath(QStringLiteral("cache")));
    // Keeps a headless browser away from the X display of whoever runs the tests.
    environment.remove(QStringLiteral("DISPLAY"));
    m_process.setProcessEnvironment(environment);
    // Most of these switches silence traffic and prompts of the browser's own that would disturb a
    // test. --remote-debugging-pipe is essential: it makes the browser use descriptors 3 and 4,
    // and without it no command would be answered.
    const QStringList arguments{
        QStringLiteral("--headless"),
        // The tests run as root, where the browser's own sandbox cannot start.
        QStringLiteral("--no-sandbox"),
        QStringLiteral("--disable-gpu"),
        QStringLiteral("--disable-quic"),
        QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check"),
        QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-component-update"),
        QStringLiteral("--disable-sync"),
        QStringLiteral("--disable-extensions"),
        QStringLiteral("--disable-default-apps"),
        QStringLiteral("--disable-breakpad"),
        QStringLiteral("--disable-crash-reporter"),
        QStringLiteral("--disable-dev-shm-usage"),
        QStringLiteral("--password-store=basic"),
        QStringLiteral("--mute-audio"),
        QStringLiteral("--disable-client-side-phishing-detection"),
        QStringLiteral("--disable-domain-reliability"),
        QStringLiteral("--no-pings"),
        QStringLiteral("--disable-features=Translate,MediaRouter,DialMediaRouteProvider,OptimizationHints,"
                       "OptimizationGuideModelDownloading,AutofillServerCommunication,CertificateTransparencyComponentUpdater"),
        // Every request to another computer goes to the test's proxy; this
        // computer's addresses (the servers under test) are reached directly.
        QStringLiteral("--proxy-server=http://") + proxy,
        QStringLiteral("--window-size=1280,860"),
        QStringLiteral("--user-data-dir=") + m_profile.filePath(QStringLiteral("profile")),
        QStringLiteral("--remote-debugging-pipe"),
        QStringLiteral("about:blank"),
    };
    // start() has forked by the time it returns, so the child holds its own copy of childEnd and
    // this one is closed right after. Left open, it would keep the connection alive after the
    // browser has gone.
    m_process.start(executable, arguments);
    ::close(childEnd);
    if (!m_process.waitForStarted(TestSupport::kEventWaitMs)) {
        ::close(ends[0]);
        *error = QStringLiteral("the browser did not start: ") + m_process.errorString();
        return false;
    }
    m_pipe = new QLocalSocket;
    // From here on the socket object owns ends[0] and closes it; until then each failing path has
    // to close it by hand.
    if (!m_pipe->setSocketDescriptor(ends[0])) {
        ::close(ends[0]);
        *error = QStringLiteral("cannot read the browser's pipe");
        return false;
    }
    // Has to be connected before the first call, because replies arrive only through this slot.
    connect(m_pipe, &QLocalSocket::readyRead, this, &HeadlessChromium::readMessages);

    QString callError;
    // Proves that both directions work. The first start can be slow, hence 30 seconds, and on
    // failure the last 4000 bytes of the browser's output go into the message.
    const QJsonObject version = call(QStringLiteral("Browser.getVersion"), {}, {}, &callError, 30000);
    if (version.isEmpty()) {
        *error = QStringLiteral("the browser does not answer: ") + callError + QLatin1Char('\n')
            + QString::fromLocal8Bit(m_log.right(4000));
        return false;
    }
    return true;
}

// Each message ends with a zero byte, and one read may bring several messages or part of one. From
// "A\0B\0C" it handles A and B and keeps C in m_buffer until the rest arrives.
void HeadlessChromium::readMessages()
{
    m_buffer += m_pipe->readAll();
    for (qsizetype end = m_buffer.indexOf('\0'); end >= 0; end = m_buffer.indexOf('\0')) {
        const QJsonObject message = QJsonDocument::fromJson(m_buffer.left(end)).object();
        m_buffer.remove(0, end + 1);
        // Only replies carry an id. One that comes after its call has timed out stays stored
        // without being read, and as ids are not used twice it cannot be mistaken for another
        // reply.
        if (message.contains(QStringLiteral("id"))) {
            m_replies.insert(message.value(QStringLiteral("id")).toInt(), message);
        } else if (m_events.size() < kMaxEvents) {
            m_events.append(Event{message.value(QStringLiteral("method")).toString(),
                                  message.value(QStringLiteral("params")).toObject(),
                                  message.value(QStringLiteral("sessionId")).toString()});
        }
    }
}

// Sends one command and waits for its reply. The result is empty only on failure, so callers need
// no other test than isEmpty(). An empty sessionId addresses the browser itself and not a tab, and
// error may be null. Other slots can run during the wait, because it runs the event loop.
QJsonObject HeadlessChromium::call(const QString &method, const QJsonObject &params, const QString &sessionId,
                                   QString *error, int timeoutMs)
{
    if (!m_pipe || m_pipe->state() != QLocalSocket::ConnectedState) {
        if (error)
            *error = QStringLiteral("the browser is not running");
        return {};
    }
    const int id = m_nextId++;
    QJsonObject message{{QStringLiteral("id"), id}, {QStringLiteral("method"), method},
                        {QStringLiteral("params"), params}};
    if (!sessionId.isEmpty())
        message.insert(QStringLiteral("sessionId"), sessionId);
    // The zero byte ends the message in this direction too. The flush pushes it out at once
    // instead of waiting for the event loop.
    m_pipe->write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\0');
    m_pipe->flush();
    // Waits for this very id, so replies may come in any order and a call made from a slot during
    // the wait does not disturb this one.
    if (!spin([this, id] { return m_replies.contains(id); }, timeoutMs)) {
        if (error)
            *error = method + QStringLiteral(": no answer in time");
        return {};
    }
    const QJsonObject reply = m_replies.take(id);
    if (reply.contains(QStringLiteral("error"))) {
        if (error)
            *error = method + QStringLiteral(": ") + errorText(reply);
        return {};
    }
    // An empty result is still an answer.
    QJsonObject result = reply.value(QStringLiteral("result")).toObject();
    // Commands such as Page.enable answer with {}, which callers would take for a failure, so a
    // filler member is added.
    if (result.isEmpty())
        result.insert(QStringLiteral("ok"), true);
    return result;
}

// Returns the position of the first matching event at or after from, or -1 when time runs out.
// Events already in the list count, so from should be taken before the command that causes the
// event.
qsizetype HeadlessChromium::waitForEvent(qsizetype from, const std::function<bool(const Event &)> &matches,
                                         int timeoutMs)
{
    qsizetype found = -1;
    // Kept between polls so that each event is tested only once. This relies on the list growing
    // only at its end.
    qsizetype next = from;
    spin(
        [&] {
            for (; next < m_events.size(); ++next) {
                if (matches(m_events.at(next))) {
                    found = next;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

// --- Tabs --------------------------------------------------------------------

BrowserTab::BrowserTab(HeadlessChromium &browser, QString contextId, bool ownsContext)
    : m_browser(browser)
    , m_contextId(std::move(contextId))
    , m_ownsContext(ownsContext)
{
}

// The page closes before its context. Only the tab that created the context disposes of it, and
// that also closes the pages of siblings still open in it. After a failed attach() there may be no
// page yet, hence the check, and errors no longer matter here.
BrowserTab::~BrowserTab()
{
    QString ignored;
    if (!m_targetId.isEmpty())
        m_browser.call(QStringLiteral("Target.closeTarget"), {{QStringLiteral("targetId"), m_targetId}}, {}, &ignored,
                       5000);
    if (m_ownsContext)
        m_browser.call(QStringLiteral("Target.disposeBrowserContext"),
                       {{QStringLiteral("browserContextId"), m_contextId}}, {}, &ignored, 5000);
}

// A new context has its own cookies and storage, so tabs from separate calls do not share a
// sign-in.
std::unique_ptr<BrowserTab> BrowserTab::openInNewContext(HeadlessChromium &browser, QString *error)
{
    const QJsonObject context = browser.call(QStringLiteral("Target.createBrowserContext"), {}, {}, error);
    const QString contextId = context.value(QStringLiteral("browserContextId")).toString();
    if (contextId.isEmpty())
        return nullptr;
    // From here the tab owns the context, so a failed attach() also disposes of it through the
    // destructor.
    std::unique_ptr<BrowserTab> tab(new BrowserTab(browser, contextId, true));
    if (!tab->attach(error))
        return nullptr;
    return tab;
}

std::unique_ptr<BrowserTab> BrowserTab::openSibling(QString *error)
{
    // Shares the context and with it the cookies and storage, as a second tab in the same window
    // would, but leaves disposal to the tab that created it.
    std::unique_ptr<BrowserTab> tab(new BrowserTab(m_browser, m_contextId, false));
    if (!tab->attach(error))
        return nullptr;
    return tab;
}

bool BrowserTab::attach(QString *error)
{
    const QJsonObject target = m_browser.call(
        QStringLiteral("Target.createTarget"),
        {{QStringLiteral("url"), QStringLiteral("about:blank")}, {QStringLiteral("browserContextId"), m_contextId}}, {},
        error);
    // Stored before the next steps, so the destructor closes the page even if one of them fails.
    m_targetId = target.value(QStringLiteral("targetId")).toString();
    if (m_targetId.isEmpty())
        return false;
    // With flatten, the session's messages travel over the same pipe with a sessionId at their top
    // level, which is where call() puts it and readMessages() looks for it.
    const QJsonObject attached =
        m_browser.call(QStringLiteral("Target.attachToTarget"),
                       {{QStringLiteral("targetId"), m_targetId}, {QStringLiteral("flatten"), true}}, {}, error);
    m_sessionId = attached.value(QStringLiteral("sessionId")).toString();
    if (m_sessionId.isEmpty())
        return false;
    // The browser reports events of a domain only once it is enabled: navigate() and reload() need
    // Page, consoleLines() needs Runtime and Log.
    for (const QString &domain : {QStringLiteral("Page.enable"), QStringLiteral("Runtime.enable"), QStringLiteral("Log.enable")}) {
        if (m_browser.call(domain, {}, m_sessionId, error).isEmpty())
            return false;
    }
    return true;
}

// Returns once the load event has fired. An address that differs from the current one only in its
// fragment fires none and would run into the timeout.
bool BrowserTab::navigate(const QUrl &url, QString *error)
{
    // Noted before the command, because the load event can already arrive while call() is still
    // waiting for the reply.
    const qsizetype from = m_browser.events().size();
    const QJsonObject result = m_browser.call(
        QStringLiteral("Page.navigate"),
        {{QStringLiteral("url"), QString::fromUtf8(url.toEncoded())}, {QStringLiteral("transitionType"), QStringLiteral("typed")}},
        m_sessionId, error);
    if (result.isEmpty())
        return false;
    // A failed load, such as a refused connection, is still a successful reply to Page.navigate;
    // the failure is named only in this member.
    const QString failure = result.value(QStringLiteral("errorText")).toString();
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    const QString session = m_sessionId;
    // The event list is shared by all tabs, so the session has to match as well; another tab's
    // load would otherwise end the wait.
    if (m_browser.waitForEvent(from, [&session](const HeadlessChromium::Event &event) {
            return event.sessionId == session && event.method == QLatin1String("Page.loadEventFired");
        }, 20000) < 0) {
        if (error)
            *error = QStringLiteral("the page did not finish loading");
        return false;
    }
    return true;
}

// Loads the page again past the cache and waits for the load event as navigate() does. error is
// filled only when the command fails, not when the event fails to come.
bool BrowserTab::reload(QString *error)
{
    const qsizetype from = m_browser.events().size();
    if (m_browser.call(QStringLiteral("Page.reload"), {{QStringLiteral("ignoreCache"), true}}, m_sessionId, error)
            .isEmpty())
        return false;
    const QString session = m_sessionId;
    return m_browser.waitForEvent(from, [&session](const HeadlessChromium::Event &event) {
               return event.sessionId == session && event.method == QLatin1String("Page.loadEventFired");
           }, 20000) >= 0;
}

// A promise is awaited and its settled value returned, and objects come back as JSON copies
// instead of handles. Undefined can mean a failed call, a thrown exception or a value that really
// is undefined; error tells the first two from the third.
QJsonValue BrowserTab::evaluate(const QString &expression, QString *error)
{
    const QJsonObject result = m_browser.call(
        QStringLiteral("Runtime.evaluate"),
        {{QStringLiteral("expression"), expression}, {QStringLiteral("awaitPromise"), true},
         {QStringLiteral("returnByValue"), true}},
        m_sessionId, error);
    if (result.contains(QStringLiteral("exceptionDetails"))) {
        if (error)
            *error = QString::fromUtf8(
                QJsonDocument(result.value(QStringLiteral("exceptionDetails")).toObject()).toJson(QJsonDocument::Compact));
        return QJsonValue(QJsonValue::Undefined);
    }
    return result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
}

bool BrowserTab::waitFor(const QString &expression, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // A throwing expression counts as not true yet, so document.querySelector('#a').value may be
    // waited for before #a exists. The text is put inside parentheses, so it has to be an
    // expression and not a statement.
    const QString test = QStringLiteral("(() => { try { return !!(%1); } catch (e) { return false; } })()").arg(expression);
    while (!deadline.hasExpired()) {
        if (evaluate(test).toBool())
            return true;
        // Waits 50 ms between two tries with the event loop running, so servers in this thread can
        // go on answering the page.
        QDeadlineTimer pause(50);
        while (!pause.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return false;
}

bool BrowserTab::click(const QString &selector)
{
    // The selector becomes a quoted script string by way of JSON: the array ["#a"] loses its first
    // and last character and leaves "#a", with inner quotes escaped. The element is scrolled into
    // view before it is measured, because mouse events take positions relative to the viewport. A
    // box at left 100 with a width of 40 is clicked at x = 120.
    const QJsonValue box = evaluate(
        QStringLiteral("(() => { const e = document.querySelector(%1); if (!e) return null; e.scrollIntoView({block: 'center'});"
                       " const r = e.getBoundingClientRect(); return {x: r.left + r.width / 2, y: r.top + r.height / 2}; })()")
            .arg(QString::fromUtf8(QJsonDocument(QJsonArray{selector}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)));
    // The script returns null when nothing matches the selector.
    if (!box.isObject())
        return false;
    const double x = box.toObject().value(QStringLiteral("x")).toDouble();
    const double y = box.toObject().value(QStringLiteral("y")).toDouble();
    // These events go to whatever lies on top at that point, as with a real mouse, so an element
    // covered by another does not get the click. The move comes first so that hover effects apply
    // before the press.
    for (const QString &type : {QStringLiteral("mouseMoved"), QStringLiteral("mousePressed"), QStringLiteral("mouseReleased")}) {
        QJsonObject event{{QStringLiteral("type"), type}, {QStringLiteral("x"), x}, {QStringLiteral("y"), y}};
        if (type != QLatin1String("mouseMoved")) {
            event.insert(QStringLiteral("button"), QStringLiteral("left"));
            event.insert(QStringLiteral("clickCount"), 1);
        }
        if (m_browser.call(QStringLiteral("Input.dispatchMouseEvent"), event, m_sessionId).isEmpty())
            return false;
    }
    return true;
}

bool BrowserTab::typeInto(const QString &selector, const QString &text)
{
    // A click puts the caret in the field; select-all replaces what it held.
    if (!click(selector))
        return false;
    // Ctrl+A as key events; modifiers 2 is Ctrl in the DevTools protocol. The commands member
    // makes the browser carry out the editing command along with the key.
    QJsonObject selectAll{{QStringLiteral("type"), QStringLiteral("rawKeyDown")},
                          {QStringLiteral("key"), QStringLiteral("a")},
                          {QStringLiteral("code"), QStringLiteral("KeyA")},
                          {QStringLiteral("windowsVirtualKeyCode"), 65},
                          {QStringLiteral("modifiers"), 2},
                          {QStringLiteral("commands"), QJsonArray{QStringLiteral("selectAll")}}};
    if (m_browser.call(QStringLiteral("Input.dispatchKeyEvent"), selectAll, m_sessionId).isEmpty())
        return false;
    // The same event is reused for the release, without the command, so the selection is not made
    // a second time.
    selectAll.insert(QStringLiteral("type"), QStringLiteral("keyUp"));
    selectAll.remove(QStringLiteral("commands"));
    if (m_browser.call(QStringLiteral("Input.dispatchKeyEvent"), selectAll, m_sessionId).isEmpty())
        return false;
    // Inserts the whole text at once, so the page gets input events but no key events for the
    // single characters.
    return !m_browser.call(QStringLiteral("Input.insertText"), {{QStringLiteral("text"), text}}, m_sessionId).isEmpty();
}

// Uses one name for both key and code, so it suits keys where the two agree, such as Enter or Tab,
// but not letters, where they differ ("a" and "KeyA"). No text is sent along, so only the key
// events themselves take effect.
bool BrowserTab::pressKey(const QString &key, int keyCode)
{
    for (const QString &type : {QStringLiteral("rawKeyDown"), QStringLiteral("keyUp")}) {
        const QJsonObject event{{QStringLiteral("type"), type},
                                {QStringLiteral("key"), key},
                                {QStringLiteral("code"), key},
                                {QStringLiteral("windowsVirtualKeyCode"), keyCode}};
        if (m_browser.call(QStringLiteral("Input.dispatchKeyEvent"), event, m_sessionId).isEmpty())
            return false;
    }
    return true;
}

bool BrowserTab::screenshot(const QString &path)
{
    const QJsonObject shot =
        m_browser.call(QStringLiteral("Page.captureScreenshot"), {{QStringLiteral("format"), QStringLiteral("png")}},
                       m_sessionId);
    // The picture arrives as Base64 text. A failed call leaves no data member, which gives empty
    // bytes and so false.
    const QByteArray png = QByteArray::fromBase64(shot.value(QStringLiteral("data")).toString().toLatin1());
    if (png.isEmpty())
        return false;
    QFile file(path);
    // A partial write counts as failure. An existing file is replaced, but the folder has to exist
    // already.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(png) == png.size();
}

// Collects what this tab has logged since it was attached, across all its navigations, by
// filtering the shared event list.
QStringList BrowserTab::consoleLines() const
{
    QStringList lines;
    for (const HeadlessChromium::Event &event : m_browser.events()) {
        if (event.sessionId != m_sessionId)
            continue;
        if (event.method == QLatin1String("Runtime.consoleAPICalled")) {
            QStringList parts;
            // console.log("a", 1) becomes "console: a 1". An object argument arrives without a
            // value and leaves an empty part between the blanks.
            for (const QJsonValue &arg : event.params.value(QStringLiteral("args")).toArray())
                parts.append(arg.toObject().value(QStringLiteral("value")).toVariant().toString());
            lines.append(QStringLiteral("console: ") + parts.join(QLatin1Char(' ')));
        } else if (event.method == QLatin1String("Runtime.exceptionThrown")) {
            lines.append(QStringLiteral("exception: ")
                         + event.params.value(QStringLiteral("exceptionDetails")).toObject()
                               .value(QStringLiteral("exception")).toObject()
                               .value(QStringLiteral("description")).toString());
        } else if (event.method == QLatin1String("Log.entryAdded")) {
            // Entries from the browser itself, such as a resource that failed to load; they get no
            // prefix, unlike the two kinds above.
            lines.append(event.params.value(QStringLiteral("entry")).toObject().value(QStringLiteral("text")).toString());
        }
    }
    return lines;
}
