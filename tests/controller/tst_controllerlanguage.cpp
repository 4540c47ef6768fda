// The controller's language property and setLanguage, forwarding to a real
// translation service that reads its packs from a test folder.
#include "controllertestsupport.h"
#include "services/languageservice.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Builds a language pack as JSON text: "meta" holds the code and native name, and "translations"
// holds the pack's own name under "__language_name__" plus one translated string. The own name is
// a separate argument so that a test can tell which of the two names ends up in the status line.
QByteArray pack(const QString &code, const QString &nativeName, const QString &ownName)
{
    const QJsonObject meta{{QStringLiteral("code"), code}, {QStringLiteral("nativeName"), nativeName}};
    const QJsonObject translations{{QStringLiteral("__language_name__"), ownName},
                                   {QStringLiteral("设置"), QStringLiteral("Settings")}};
    return QJsonDocument(QJsonObject{{QStringLiteral("meta"), meta}, {QStringLiteral("translations"), translations}})
        .toJson();
}

// True only when the file opens and the whole array is accepted: a failed write returns -1 and a
// short one a smaller count, and neither equals bytes.size(). An existing file is overwritten.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Each test builds its own controller over a LanguageService that reads a pack folder made anew by
// init(), so removing a pack or switching the language can't leak into the next test or data row.
// The last two tests split the outcome of setLanguage: success writes the status line and leaves
// the error line alone, failure does the reverse.
class tst_ControllerLanguage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void withoutServiceReadsChineseAndIgnoresChanges();
    void followsTheService();
    void switchingConfirmsInTheNewLanguage_data();
    void switchingConfirmsInTheNewLanguage();
    void failureGoesToTheErrorLine_data();
    void failureGoesToTheErrorLine();

private:
    // Lives as long as the test object, so the settings location set up once in initTestCase()
    // exists for every test, while m_packs is replaced before each one.
    QTemporaryDir m_settingsFolder;
    std::unique_ptr<QTemporaryDir> m_packs;
};

void tst_ControllerLanguage::initTestCase()
{
    QVERIFY(m_settingsFolder.isValid());
    ControllerTest::isolateSettings(m_settingsFolder);
}

void tst_ControllerLanguage::init()
{
    ControllerTest::clearSettings();
    m_packs = std::make_unique<QTemporaryDir>();
    QVERIFY(m_packs->isValid());
    // The padded own name differs from the native name "Testish" on purpose: the confirmation is
    // expected to show "  Testish (TT)  " with its spaces, which proves both which name is used
    // and that it isn't trimmed.
    QVERIFY(writeFile(m_packs->filePath("test.json"), pack("xx-TT", "Testish", "  Testish (TT)  ")));
    QVERIFY(writeFile(m_packs->filePath("gone.json"), pack("yy-GG", "Goneish", "Goneish")));
}

void tst_ControllerLanguage::withoutServiceReadsChineseAndIgnoresChanges()
{
    LauncherController controller(nullptr, nullptr, false);
    QSignalSpy state(&controller, &LauncherController::stateChanged);

    QCOMPARE(controller.language(), QStringLiteral("zh-CN"));
    controller.setLanguage(QStringLiteral("en-US"));

    QCOMPARE(controller.language(), QStringLiteral("zh-CN"));
    QCOMPARE(state.count(), 0);
    // The sign-in prompt is still there: without a service the call neither confirms a switch nor
    // reports an error.
    QCOMPARE(controller.statusText(), QStringLiteral("请先登录启动器账号"));
    QVERIFY(controller.errorText().isEmpty());
}

void tst_ControllerLanguage::followsTheService()
{
    LanguageService service(m_packs->path());
    LauncherController controller(&service, nullptr, false);
    QSignalSpy state(&controller, &LauncherController::stateChanged);

    // A change made on the service directly (as the interface does) shows at
    // once, without the controller announcing it.
    QVERIFY(service.setLanguage(QStringLiteral("en-US")));
    QCOMPARE(controller.language(), QStringLiteral("en-US"));
    QCOMPARE(controller.property("language").toString(), QStringLiteral("en-US"));
    QCOMPARE(state.count(), 0);
}

void tst_ControllerLanguage::switchingConfirmsInTheNewLanguage_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("status");

    QTest::newRow("built-in pack") << "en-US" << "en-US" << QStringLiteral("界面语言已切换为 English");
    // The input is trimmed, its underscore becomes a hyphen and the region is upper-cased, so "
    // xx_tt " selects the pack whose code is "xx-TT". The expected text has three spaces before
    // the name: one from the message and two from the pack.
    QTest::newRow("file pack, code normalised") << " xx_tt " << "xx-TT"
                                                << QStringLiteral("界面语言已切换为   Testish (TT)  ");
    // Choosing the language already in use is not skipped: the shared checks still want a new
    // revision, a confirmation and one stateChanged.
    QTest::newRow("current language again") << "zh-CN" << "zh-CN" << QStringLiteral("界面语言已切换为 简体中文");
}

void tst_ControllerLanguage::switchingConfirmsInTheNewLanguage()
{
    QFETCH(QString, code);
    QFETCH(QString, language);
    QFETCH(QString, status);
    LanguageService service(m_packs->path());
    LauncherController controller(&service, nullptr, false);
    // Set before the spy exists, so a signal caused by this line isn't counted in the single
    // stateChanged expected below.
    controller.setErrorText(QStringLiteral("earlier failure"));
    const int revision = service.revision();
    QSignalSpy state(&controller, &LauncherController::stateChanged);

    controller.setLanguage(code);

    QCOMPARE(controller.language(), language);
    QCOMPARE(service.revision(), revision + 1);
    QCOMPARE(controller.statusText(), status);
    // Success leaves the error line to its owner.
    QCOMPARE(controller.errorText(), QStringLiteral("earlier failure"));
    QCOMPARE(state.count(), 1);
    // The normalised code is what gets stored, for example "xx-TT" and not " xx_tt ".
    QCOMPARE(QSettings().value("preferences/language").toString(), language);
}

void tst_ControllerLanguage::failureGoesToTheErrorLine_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("removePack");
    QTest::addColumn<QString>("error");

    // The message quotes the code after normalising, so " qq_QQ " is reported as "qq-QQ".
    QTest::newRow("unknown code") << " qq_QQ " << false << QStringLiteral("未找到语言包：qq-QQ");
    // The path can't be filled in here, because Qt Test runs this data function before init()
    // creates the folder for the row. The test itself replaces %1.
    QTest::newRow("listed pack gone when applied") << "yy-GG" << true << QStringLiteral("无法读取语言包 %1");
}

void tst_ControllerLanguage::failureGoesToTheErrorLine()
{
    QFETCH(QString, code);
    QFETCH(bool, removePack);
    QFETCH(QString, error);
    LanguageService service(m_packs->path());
    LauncherController controller(&service, nullptr, false);
    const QString gonePath = QDir(m_packs->path()).absoluteFilePath("gone.json");
    // The pack is removed only after the service was built on the folder. That order gives a pack
    // that is listed but can't be read when applied; the expected error is therefore the
    // unreadable pack, not the unknown code.
    if (removePack)
        QVERIFY(QFile::remove(gonePath));
    const int revision = service.revision();
    const QString statusBefore = controller.statusText();
    QSignalSpy state(&controller, &LauncherController::stateChanged);

    controller.setLanguage(code);

    QCOMPARE(controller.errorText(), error.contains("%1") ? error.arg(gonePath) : error);
    QCOMPARE(controller.language(), QStringLiteral("zh-CN"));
    QCOMPARE(service.revision(), revision);
    QCOMPARE(controller.statusText(), statusBefore);
    // A failed switch still announces itself once, since the error line changed even though
    // language, revision and status did not.
    QCOMPARE(state.count(), 1);
}

QTEST_MAIN(tst_ControllerLanguage)
#include "tst_controllerlanguage.moc"
