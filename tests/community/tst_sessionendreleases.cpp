// What the session had on its way when it ended: its replies are dropped
// unheard, so nothing may wait for them. Every busy mark of the controller
// and of the services it publishes is off once the session has ended, and
// the next session can start the same thing again. The real controller
// against the fake platform server, which holds every request.
#include "communitytestsupport.h"

#include "services/communitylevelsservice.h"
#include "services/dlcstoreservice.h"
#include "services/recruitmentservice.h"
#include "services/revenuewalletservice.h"

#include <QMetaProperty>

#include <functional>

using namespace CommunityTest;

namespace {

using Start = std::function<void(LauncherController &)>;

enum class Ending { SignOut, EndedByThePlatform };

// Every busy mark there is: the controller's, then those of the objects it
// publishes. A mark added later is looked at without naming it here.
QStringList busyMarks(const QObject &object, const QString &prefix = QString())
{
    QStringList on;
    const QMetaObject *meta = object.metaObject();
    for (int index = meta->propertyOffset(); index < meta->propertyCount(); ++index) {
        const QMetaProperty property = meta->property(index);
        const QString name = QString::fromLatin1(property.name());
        if (property.metaType().id() == QMetaType::Bool) {
            const bool mark = name == QLatin1String("busy") || name.endsWith(QLatin1String("Busy"))
                || name.endsWith(QLatin1String("Checking")) || name.endsWith(QLatin1String("Pending"));
            if (mark && property.read(&object).toBool())
                on << prefix + name;
        } else if (prefix.isEmpty() && property.metaType().id() == QMetaType::QObjectStar) {
            if (const QObject *child = property.read(&object).value<QObject *>())
                on << busyMarks(*child, name + QLatin1Char('.'));
        }
    }
    return on;
}

} // namespace

Q_DECLARE_METATYPE(Start)
Q_DECLARE_METATYPE(Ending)

class tst_SessionEndReleases : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void nothingStaysBusy_data();
    void nothingStaysBusy();

private:
    AccountTest::Environment m_env;
};

void tst_SessionEndReleases::initTestCase()
{
    QVERIFY(m_env.setUp());
}

void tst_SessionEndReleases::init()
{
    m_env.reset();
}

void tst_SessionEndReleases::nothingStaysBusy_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<QString>("path");

    const auto row = [](const char *name, const QString &path, Start start) {
        for (const Ending ending : {Ending::SignOut, Ending::EndedByThePlatform}) {
            const char *how = ending == Ending::SignOut ? "signed out" : "ended by the platform";
            QTest::addRow("%s, %s", name, how) << start << path << ending;
        }
    };
    QTest::addColumn<Ending>("ending");
    row("Lumvex cloud list", QStringLiteral("/wp-json/unity-ab/v1/categories"),
        [](LauncherController &c) { c.refreshLumvex(); });
    row("workshop list", feature(QStringLiteral("mods")), [](LauncherController &c) { c.refreshWorkshop(QStringLiteral("all")); });
    row("quiz", feature(QStringLiteral("quiz/bootstrap")), [](LauncherController &c) { c.refreshQuiz(); });
    row("question contributions", feature(QStringLiteral("quiz/contributions/catalog")),
        [](LauncherController &c) { c.refreshQuizContributions(); });
    row("forum", feature(QStringLiteral("launcher/feedback/messages")), [](LauncherController &c) { c.refreshFeedback(); });
    row("player testers", feature(QStringLiteral("launcher/player-testers")),
        [](LauncherController &c) { c.refreshPlayerTesters(); });
    row("terrain maps", QStringLiteral("/wp-json/kst/v1/maps"), [](LauncherController &c) { c.refreshTerrainMaps(); });
    row("recruitment", feature(QStringLiteral("launcher/recruitment/catalog")),
        [](LauncherController &c) { LauncherControllerProbe::recruitment(c).refresh(); });
    row("revenue wallet", PlayerCentreTest::kLedger,
        [](LauncherController &c) { LauncherControllerProbe::wallet(c).refresh(); });
    row("scenarios", feature(QStringLiteral("community/scenes")),
        [](LauncherController &c) { LauncherControllerProbe::levels(c).refresh(); });
    row("DLC store", feature(QStringLiteral("dlc")), [](LauncherController &c) { LauncherControllerProbe::dlc(c).refresh(); });
    row("whole refresh", PlayerCentreTest::kSummary, [](LauncherController &c) { c.refreshAll(); });
    // Writes, whose guards are the controller's and the services' own.
    row("quiz preferences saved", feature(QStringLiteral("quiz/profile")), [](LauncherController &c) {
        c.saveQuizProfile(QStringLiteral("substation"), QStringLiteral("normal"), false, true);
    });
    row("résumé saved", feature(QStringLiteral("launcher/recruitment/resume")), [](LauncherController &c) {
        LauncherControllerProbe::recruitment(c).saveResume({{QStringLiteral("displayName"), QStringLiteral("夜班")}});
    });
}

void tst_SessionEndReleases::nothingStaysBusy()
{
    QFETCH(Start, start);
    QFETCH(QString, path);
    QFETCH(Ending, ending);

    // Nothing is ever answered: whatever goes out stays on its way.
    m_env.server.setPrefixResponse({}, QStringLiteral("/"), json(ok({})).withHold());
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    QVERIFY2(busyMarks(c).isEmpty(), qPrintable(busyMarks(c).join(QLatin1String(", "))));

    start(c);
    QVERIFY(QTest::qWaitFor([&] { return m_env.server.requestCount(path) == 1; }, TestSupport::kEventWaitMs));
    QVERIFY(!busyMarks(c).isEmpty());

    if (ending == Ending::SignOut) {
        c.logout();
    } else {
        // The platform says the session is over (taken over on another device).
        m_env.server.setResponse("POST", AccountTest::kValidatePath,
                                 ScriptedResponse::json({{"success", false}, {"session_valid", false}}, 401));
        LauncherControllerProbe::validateSession(c, {}, true);
        QVERIFY(QTest::qWaitFor([&] { return !c.loggedIn(); }, TestSupport::kEventWaitMs));
    }
    QVERIFY(!c.loggedIn());
    QVERIFY2(busyMarks(c).isEmpty(), qPrintable(busyMarks(c).join(QLatin1String(", "))));
    // Nor once the platform answers what the ended session had sent: the
    // answers reach nobody.
    m_env.server.setPrefixResponse({}, QStringLiteral("/"), json(ok({})));
    m_env.server.releaseHeld();
    QVERIFY(QTest::qWaitFor([&] { return LauncherControllerProbe::networkIdle(c); }, TestSupport::kEventWaitMs));
    QVERIFY2(busyMarks(c).isEmpty(), qPrintable(busyMarks(c).join(QLatin1String(", "))));

    // The next session asks again.
    PlayerCentreTest::signIn(c, QStringLiteral("43"), QStringLiteral("token-43"));
    start(c);
    QVERIFY(QTest::qWaitFor([&] { return m_env.server.requestCount(path) == 2; }, TestSupport::kEventWaitMs));
}

QTEST_MAIN(tst_SessionEndReleases)
#include "tst_sessionendreleases.moc"
