/*
 * Drives a real LauncherController through named lists of steps while its platform requests are
 * answered in process. run() takes the answers from an AnswerBook, record() from a Recorder; both
 * install a reply source first, build a controller, run the steps and remove the source after the
 * last drain. Each request gets a CannedReply, which delivers its answer from the event loop. A
 * process-wide count of unfinished replies tells drain() when a step has settled, so each reply
 * must be counted in and out exactly once.
 */
#include "replyscenarios.h"

#include "../controller/controllertestsupport.h"
#include "net/platformnetworkaccess.h"
#include "platform/packagedinstall.h"
#include "platform/sha256.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <cstring>
#include <map>

namespace ReplyScenarios {

namespace {

// Raised by the CannedReply constructor and lowered either by end() or, for a reply deleted
// unfinished, by the destructor. A path that missed one of these would make drain() run to its
// limits.
int &pendingCount()
{
    static int count = 0;
    return count;
}

// The answer's status as Qt reports it for a real transfer.
QNetworkReply::NetworkError errorFor(int status)
{
    // Parsed input can hold a negative number as well as 0; both mean that no HTTP answer arrived.
    if (status <= 0)
        return QNetworkReply::RemoteHostClosedError;
    // Redirects count as success here: a 302 is handed to the controller as it is, without an
    // error.
    if (status < 400)
        return QNetworkReply::NoError;
    switch (status) {
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 500:
        return QNetworkReply::InternalServerError;
    default:
        // For example, 503 gives UnknownServerError and 422 gives UnknownContentError.
        return status >= 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
    }
}

// Runs the event loop until no canned reply is left and the controller has
// nothing running that a reply would end; bounded, so a run always ends.
void drain(const std::function<bool()> &busy = {})
{
    QElapsedTimer clock;
    clock.start();
    // The round limit and the ten-second limit below each end the loop alone. Giving up is silent:
    // the caller goes on even if replies are still pending.
    for (int round = 0; round < 4000; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // The busy check is optional, and an empty std::function must not be called, so it is
        // tested first.
        if (CannedReply::pending() == 0 && (!busy || !busy()))
            return;
        // Answers that are recorded come from a real server.
        if (CannedReply::pending() > 0 || clock.elapsed() > 2)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (clock.elapsed() > 10000)
            return;
    }
}

// The folders a controller writes into start empty for every run.
void resetFolders()
{
    QSettings settings;
    settings.clear();
    settings.sync();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Removal is recursive, so it happens only where the data location bears one of these marks; a
    // run started with another location keeps its folder.
    if (data.contains(QLatin1String("tarsenn-fuzz")) || data.contains(QLatin1String("/xdg/")))
        QDir(data + QStringLiteral("/Tarsenn")).removeRecursively();
}

// A checked source package as the publish step sees it: a scratch file of
// a few kilobytes.
CreatorPackageInspection scratchPackage()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/tarsenn-reply-scenarios");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/com.fuzz.probe-1.0.0.kstfmodsrc");
    QByteArray bytes(5000, '\0');
    // A fixed pattern (7, 38, 69 and so on, cut to a byte) gives the same file and the same hash
    // in every run.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31 + 7);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    file.close();
    CreatorPackageInspection inspection;
    // No inspection takes place: the result is filled in by hand, with hash and size taken from
    // the buffer written above.
    inspection.valid = true;
    inspection.packagePath = path;
    inspection.modId = QStringLiteral("com.fuzz.probe");
    inspection.displayName = QStringLiteral("probe");
    inspection.version = QStringLiteral("1.0.0");
    inspection.sha256 = QString::fromLatin1(Sha256::hashHex(bytes));
    inspection.bytes = bytes.size();
    return inspection;
}

// The first catalogue id of a list of maps, or 0.
int firstId(const QVariantList &items, const char *key = "id")
{
    for (const QVariant &item : items) {
        // A missing key or text that is no number converts to 0 and is passed over, as are
        // negative ids: ids of -3, "x" and 7 give 7.
        const int id = item.toMap().value(QLatin1String(key)).toInt();
        if (id > 0)
            return id;
    }
    return 0;
}

// The text counterpart of firstId(), with an empty string for "none". Each call scans the list by
// itself, so an id and a text fetched from one list can come from different items.
QString firstText(const QVariantList &items, const char *key)
{
    for (const QVariant &item : items) {
        const QString text = item.toMap().value(QLatin1String(key)).toString();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// The account the sign-in scenario uses; recording uses the server's own.
QString &signInName()
{
    static QString name = QStringLiteral("demo");
    return name;
}

// Kept like the name: record() overwrites it through the reference, and the new value stays for
// later scenarios in the process. In run() the book answers the sign-in, whatever the value is.
QString &signInPassword()
{
    static QString password = QStringLiteral("pass1234");
    return password;
}

using Step = std::function<void(LauncherController &)>;

// The table below fills this by position, so the order of the two fields matters.
struct Scenario
{
    bool signedIn = true;  // the controller holds a session before the first step
    QList<Step> steps;     // each runs after the replies of the one before
};

// The map sorts by name, and names() keeps that order. The fuzz target picks a scenario for an
// unknown name by its position in the list, so adding or renaming one changes what such inputs
// run.
const std::map<QString, Scenario> &scenarios()
{
    // Later steps work on what earlier replies left in the controller. With mutated answers a list
    // may be empty, hence the checks for an id or a name before acting on it.
    static const std::map<QString, Scenario> table{
        {QStringLiteral("signin"),
         {false,
          {[](LauncherController &c) { c.login(signInName(), signInPassword(), false, false); },
           [](LauncherController &c) { c.refreshPlayerName(); }}}},
        {QStringLiteral("refresh"), {true, {[](LauncherController &c) { c.refreshAll(); }}}},
        {QStringLiteral("catalogue"),
         {true,
          {[](LauncherController &c) { c.refreshApplications(); },
           [](LauncherController &c) {
               const QString name = firstText(c.otherApplications(), "englishName");
               if (!name.isEmpty())
                   c.applicationPrimaryAction(name);
           }}}},
        {QStringLiteral("workshop"),
         {true,
          {[](LauncherController &c) {
               // The game's directory is asked of the controller, so the file can only be put
               // there once a controller exists; it is in place before the list is refreshed and
               // an item installed.
               QDir().mkpath(LauncherControllerProbe::gameDirectory(c));
               QFile game(LauncherControllerProbe::gameDirectory(c) + QStringLiteral("/PowerKestrafen.exe"));
               if (game.open(QIODevice::WriteOnly))
                   game.write("game");
               c.refreshWorkshop(QStringLiteral("all"));
           },
           [](LauncherController &c) {
               if (const int id = firstId(c.workshopItems()))
                   c.installWorkshopMod(id);
           }}}},
        {QStringLiteral("dlc"),
         {true,
          {[](LauncherController &c) { LauncherControllerProbe::dlc(c).refresh(); },
           [](LauncherController &c) {
               DlcStoreService &dlc = LauncherControllerProbe::dlc(c);
               if (const int id = firstId(dlc.items()))
                   dlc.purchase(id, QStringLiteral("gold"), 0, firstText(dlc.items(), "manifestHash"));
           },
           [](LauncherController &c) { LauncherControllerProbe::dlc(c).checkOrder(); },
           [](LauncherController &c) {
               // The list is read again instead of keeping the id from the purchase step, since
               // replies in between may have changed it.
               DlcStoreService &dlc = LauncherControllerProbe::dlc(c);
               if (const int id = firstId(dlc.items()))
                   dlc.download(id);
           }}}},
        {QStringLiteral("wallet"),
         {true,
          {[](LauncherController &c) { LauncherControllerProbe::wallet(c).refresh(); },
           [](LauncherController &c) { LauncherControllerProbe::wallet(c).loadMore(); }}}},
        {QStringLiteral("publish"),
         {true,
          {[](LauncherController &c) { LauncherControllerProbe::requestCreatorStatus(c); },
           [](LauncherController &c) { LauncherControllerProbe::beginCreatorUpload(c, scratchPackage()); }}}},
        {QStringLiteral("lumvex"),
         {false,
          {[](LauncherController &c) { c.refreshLumvex(); },
           [](LauncherController &c) {
               if (const int id = firstId(c.lumvexCloudResources()))
                   c.lumvexResourcePrimaryAction(id);
           }}}},
        {QStringLiteral("quiz"),
         {true,
          {[](LauncherController &c) { c.refreshQuiz(); },
           [](LauncherController &c) { c.startQuiz(); },
           [](LauncherController &c) { c.submitQuiz(QVariantMap{}); },
           [](LauncherController &c) { c.refreshQuizLeaderboard(); },
           [](LauncherController &c) { c.refreshQuizContributions(); }}}},
        {QStringLiteral("recruitment"),
         {true,
          {[](LauncherController &c) { LauncherControllerProbe::recruitment(c).refresh(); },
           [](LauncherController &c) { LauncherControllerProbe::recruitment(c).loadPostings(); },
           [](LauncherController &c) { LauncherControllerProbe::recruitment(c).loadResumes(); }}}},
        {QStringLiteral("levels"),
         {true,
          {[](LauncherController &c) { LauncherControllerProbe::levels(c).refresh(); },
           [](LauncherController &c) {
               CommunityLevelsService &levels = LauncherControllerProbe::levels(c);
               if (const int id = firstId(levels.items()))
                   levels.openLevel(id);
           },
           [](LauncherController &c) { LauncherControllerProbe::levels(c).loadComments(); }}}},
        {QStringLiteral("creator"),
         {true,
          {[](LauncherController &c) { LauncherControllerProbe::requestCreatorStatus(c); },
           [](LauncherController &c) { LauncherControllerProbe::refreshNodeEditorAccess(c); },
           [](LauncherController &c) { c.refreshTerrainMaps(); }}}},
    };
    return table;
}

// Whether the controller still waits on something a reply started.
bool controllerBusy(LauncherController &c)
{
    // Only these three are asked; the other services are waited for through their pending replies
    // alone. A service that works on after its reply has ended belongs here too, or the next step
    // starts while it is still running.
    return c.workshopBusy() || c.lumvexBusy() || LauncherControllerProbe::dlc(c).busy();
}

void runSteps(const Scenario &scenario, LauncherController &controller)
{
    for (const Step &step : scenario.steps) {
        step(controller);
        // This also follows the last step, so the caller gets the controller back settled, unless
        // drain() reached a limit.
        drain([&controller] { return controllerBusy(controller); });
    }
}

void prepareProcess()
{
    // The override is set once and stays for the life of the process, so repeated runs skip it.
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    // Everything the controller stores goes below the data location, which
    // the fuzz support points into its scratch folder.
    PackagedInstall::setOverride(true);
}

} // namespace

Answer AnswerBook::take(const QString &path)
{
    // Refused requests are counted too, so requests() can go above the cap.
    ++m_requests;
    // Sized on first use; the added flags start as false, meaning unused.
    if (m_used.size() != m_answers.size())
        m_used.resize(m_answers.size());
    // Request 96 can still get an answer; request 97 fails even if answers are left.
    if (m_requests <= kMaxRequests) {
        // The whole book is searched for the exact path before an answer without a path is used.
        // With answers for "" and "/a", a request for "/a" takes the second and leaves the first
        // for another request.
        for (const bool anyPath : {false, true}) {
            for (qsizetype i = 0; i < m_answers.size(); ++i) {
                if (m_used.at(i))
                    continue;
                const Answer &answer = m_answers.at(i);
                if (anyPath ? answer.path.isEmpty() : answer.path == path) {
                    m_used[i] = true;
                    return answer;
                }
            }
        }
    }
    // Status 0 makes fill() report a closed connection.
    return Answer{0, path, {}};
}

// Accepts whatever bytes it is given, so each mutation yields an input. "wallet", a newline, "200
// /a", a newline and "{}" give the scenario wallet with one answer: status 200, path /a, body {}.
// Without a newline the input is just a name.
Input parseInput(const QByteArray &bytes)
{
    Input input;
    const qsizetype newline = bytes.indexOf('\n');
    input.scenario = QString::fromUtf8(newline < 0 ? bytes : bytes.left(newline)).trimmed();
    if (newline < 0)
        return input;
    // The length is given because the bytes begin with a zero, which would otherwise end the
    // string at once.
    static const QByteArray separator("\x00\xff\x00", 3);
    const QByteArray rest = bytes.mid(newline + 1);
    qsizetype start = 0;
    while (start < rest.size()) {
        qsizetype end = rest.indexOf(separator, start);
        if (end < 0)
            end = rest.size();
        const QByteArray record = rest.mid(start, end - start);
        const qsizetype lineEnd = record.indexOf('\n');
        const QByteArray head = lineEnd < 0 ? record : record.left(lineEnd);
        Answer answer;
        const qsizetype blank = head.indexOf(' ');
        // Text that is no number gives 0, so a damaged status line turns into a failed transfer.
        answer.status = (blank < 0 ? head : head.left(blank)).trimmed().toInt();
        answer.path = blank < 0 ? QString() : QString::fromUtf8(head.mid(blank + 1)).trimmed();
        answer.body = lineEnd < 0 ? QByteArray() : record.mid(lineEnd + 1);
        input.answers.append(answer);
        // Steps past the separator, or past the end after the last record, which stops the loop. A
        // separator at the very end adds no answer, while two in a row add an empty one with
        // status 0.
        start = end + separator.size();
    }
    return input;
}

// Writes the form parseInput() reads. Bodies are not escaped, so one that contains the separator
// bytes would come back as two answers.
QByteArray formatInput(const Input &input)
{
    QByteArray bytes = input.scenario.toUtf8() + '\n';
    for (qsizetype i = 0; i < input.answers.size(); ++i) {
        const Answer &answer = input.answers.at(i);
        if (i > 0)
            bytes += QByteArray("\x00\xff\x00", 3);
        bytes += QByteArray::number(answer.status);
        if (!answer.path.isEmpty())
            bytes += ' ' + answer.path.toUtf8();
        bytes += '\n' + answer.body;
    }
    return bytes;
}

CannedReply::CannedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    // Unbuffered, so reads go straight to readData() and m_position alone tracks what is left of
    // the body.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // Counted from creation, not from fill(): while recording, drain() has to wait for replies
    // whose answer is still to come.
    ++pendingCount();
}

CannedReply::~CannedReply()
{
    // A finished reply was already taken off the count in end().
    if (!isFinished())
        --pendingCount();
}

int CannedReply::pending()
{
    return pendingCount();
}

void CannedReply::fill(const Answer &answer)
{
    // The first answer wins, and one that arrives after abort() is dropped.
    if (m_filled || isFinished())
        return;
    m_filled = true;
    const QNetworkReply::NetworkError error = errorFor(answer.status);
    // A failed transfer gets no status, headers or body, so handlers see the error alone.
    if (answer.status > 0) {
        m_body = answer.body;
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, answer.status);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QByteArrayLiteral("Canned"));
        setHeader(QNetworkRequest::ContentLengthHeader, m_body.size());
        setRawHeader("Content-Type", "application/json; charset=UTF-8");
    }
    if (error != QNetworkReply::NoError)
        setError(error, QStringLiteral("canned answer %1").arg(answer.status));
    // Queued because the reply source fills the reply before returning it: the controller must
    // have the chance to connect its handlers first. If the reply is deleted meanwhile, the queued
    // call goes with it.
    QMetaObject::invokeMethod(this, &CannedReply::deliver, Qt::QueuedConnection);
}

// Finishes at once, within the call. A delivery that is still queued then finds the reply finished
// and does nothing.
void CannedReply::abort()
{
    if (isFinished())
        return;
    m_body.clear();
    m_position = 0;
    setError(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
    emit errorOccurred(QNetworkReply::OperationCanceledError);
    end();
}

qint64 CannedReply::bytesAvailable() const
{
    // With a body of 10 bytes of which 4 are read, this gives 6 plus what the base class holds.
    return qint64(m_body.size()) - m_position + QNetworkReply::bytesAvailable();
}

qint64 CannedReply::readData(char *data, qint64 maxSize)
{
    const qint64 count = qMin(maxSize, qint64(m_body.size()) - m_position);
    // Before the end, 0 means nothing to read for now; once finished, -1 marks the end of the
    // data.
    if (count <= 0)
        return isFinished() ? -1 : 0;
    std::memcpy(data, m_body.constData() + m_position, size_t(count));
    m_position += count;
    return count;
}

// A handler of any signal here may call abort(), which finishes the reply, so that is checked
// after the signals that come before the end; otherwise later signals would follow finished(). The
// object is used after each signal, so handlers have to delete it with deleteLater().
void CannedReply::deliver()
{
    if (isFinished())
        return;
    emit metaDataChanged();
    if (isFinished())
        return;
    if (!m_body.isEmpty()) {
        emit downloadProgress(m_body.size(), m_body.size());
        if (isFinished())
            return;
        emit readyRead();
        if (isFinished())
            return;
    }
    if (error() != QNetworkReply::NoError)
        emit errorOccurred(error());
    end();
}

void CannedReply::end()
{
    if (isFinished())
        return;
    // Lowered before the signals, and setFinished() keeps the destructor from lowering it again. A
    // request made by a finished() handler raises the count anew, so drain() waits for that one as
    // well.
    --pendingCount();
    setFinished(true);
    emit readChannelFinished();
    emit finished();
}

QStringList names()
{
    QStringList list;
    for (const auto &entry : scenarios())
        list.append(entry.first);
    return list;
}

bool run(const QString &name, AnswerBook &book)
{
    const auto found = scenarios().find(name);
    if (found == scenarios().end())
        return false;
    prepareProcess();
    resetFolders();
    // The source refers to the caller's book, so it is removed before run() returns.
    PlatformNetworkAccess::setReplySourceForTesting(
        [&book](QNetworkAccessManager::Operation operation, const QNetworkRequest &request, QIODevice *) {
            auto *reply = new CannedReply(operation, request);
            reply->fill(book.take(request.url().path()));
            return reply;
        });
    {
        // The inner scope destroys the controller while the source is still installed; the drain
        // after it handles what the destruction leaves behind.
        LauncherController controller(nullptr, nullptr, false, true);
        if (found->second.signedIn) {
            // The session is set directly, without a login request, so signing in itself uses up
            // no answer of the book.
            LauncherControllerProbe::signIn(controller, QStringLiteral("42"), QStringLiteral("demo"),
                                            QStringLiteral("fuzz-session"));
            LauncherControllerProbe::announceState(controller);
            drain();
        }
        runSteps(found->second, controller);
        // The session ends like a sign-out: what is still on its way is dropped.
        LauncherControllerProbe::endSession(controller);
        drain();
    }
    drain();
    PlatformNetworkAccess::setReplySourceForTesting({});
    return true;
}

// Differs from run() in that it signs in through the server and does not end the session
// afterwards, so no sign-out is recorded.
bool record(const QString &name, Recorder &recorder, const QString &username, const QString &password)
{
    const auto found = scenarios().find(name);
    if (found == scenarios().end())
        return false;
    prepareProcess();
    resetFolders();
    signInName() = username;
    signInPassword() = password;
    PlatformNetworkAccess::setReplySourceForTesting(
        [&recorder](QNetworkAccessManager::Operation operation, const QNetworkRequest &request, QIODevice *body) {
            return recorder.answer(operation, request, body);
        });
    {
        LauncherController controller(nullptr, nullptr, false, true);
        if (found->second.signedIn) {
            controller.login(username, password, false, false);
            // Waits for the login to settle, so that its requests are made before startScenario()
            // turns recording on.
            drain([&controller] { return controller.busy(); });
        }
        recorder.startScenario();
        runSteps(found->second, controller);
    }
    drain();
    PlatformNetworkAccess::setReplySourceForTesting({});
    return true;
}

} // namespace ReplyScenarios
