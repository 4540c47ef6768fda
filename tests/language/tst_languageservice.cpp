/*
 * Exercises LanguageService from outside: reading single packs, listing built-in and folder packs,
 * choosing a language at start, switching, reloading and translating. Each test or data row begins
 * with cleared settings and an empty pack folder. The service picks and applies a language while
 * it is constructed, so files and a preference meant for the start must be written before
 * makeService is called. Tests then compare the service's state with the preference it stored, and
 * with signals where a change has to be announced or kept quiet.
 */
#include "services/languageservice.h"

#include "platform/settingsfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QResource>
#include <QTest>

#include <memory>

namespace {

// The tests write this key to stand for an earlier choice and read it back to see what the service
// stored.
const QString kKey = QStringLiteral("preferences/language");

// Builds the bytes of a pack file. An undefined name leaves the member out altogether, which is
// how a test gets a pack whose native name has to stand in for it.
QByteArray packJson(const QString &code, const QString &nativeName, const QJsonObject &translations,
                    const QJsonValue &name = QJsonValue::Undefined)
{
    QJsonObject meta{{QStringLiteral("code"), code}, {QStringLiteral("nativeName"), nativeName}};
    if (!name.isUndefined())
        meta.insert(QStringLiteral("name"), name);
    return QJsonDocument(QJsonObject{{QStringLiteral("meta"), meta}, {QStringLiteral("translations"), translations}})
        .toJson();
}

// Gives a pack with two texts, since one with empty translations would be refused. Without
// settingsText the text for 设置 is derived: "Français" gives "Français settings".
QByteArray simplePack(const QString &code, const QString &nativeName, const QString &settingsText = QString())
{
    return packJson(code, nativeName,
                    {{QStringLiteral("__language_name__"), nativeName},
                     {QStringLiteral("设置"), settingsText.isEmpty() ? nativeName + QStringLiteral(" settings")
                                                                       : settingsText}});
}

// Keeps the order of the list, so callers can check positions as well as presence.
QStringList codes(const LanguageService &service)
{
    QStringList result;
    for (const QVariant &entry : service.languages())
        result.append(entry.toMap().value(QStringLiteral("code")).toString());
    return result;
}

// Compares the code exactly, case included, so asking for "zh-cn" does not find "zh-CN". With no
// match the empty map yields empty strings, and the caller's comparison fails.
QVariantMap entryFor(const LanguageService &service, const QString &code)
{
    for (const QVariant &entry : service.languages()) {
        if (entry.toMap().value(QStringLiteral("code")).toString() == code)
            return entry.toMap();
    }
    return {};
}

// Opens a default QSettings, so the result depends on the names, format and path set up in
// initTestCase.
QString storedLanguage()
{
    return QSettings().value(kKey).toString();
}

} // namespace

class LanguageServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void builtInPacks_data();
    void builtInPacks();
    void builtInOverlayWins();
    void packHeading_data();
    void packHeading();
    void startWithoutPreferenceAppliesChinese();
    void storedPreference_data();
    void storedPreference();
    void blankPreferenceUsesSystemLocale();
    void packFolderRejects_data();
    void packFolderRejects();
    void loadMessages_data();
    void loadMessages();
    void runtimeFilesNeverListed();
    void filePackReplacesBuiltInIgnoringCase();
    void laterFileWinsForSameCode();
    void overlayAddsAndOverrides();
    void brokenOverlayIsIgnored_data();
    void brokenOverlayIsIgnored();
    void listOrder();
    void setLanguageSignalsAndRevision();
    void unknownCode();
    void listedPackBrokenWhenApplied_data();
    void listedPackBrokenWhenApplied();
    void reloadRereadsAndFallsBack();
    void composedTextsThroughService();
    void countedWordsFollowTheirCount_data();
    void countedWordsFollowTheirCount();

private:
    void writeFile(const QString &name, const QByteArray &content);
    std::unique_ptr<LanguageService> makeService();

    // Lives as long as the test object, because the settings path is set once for the whole run.
    QTemporaryDir m_settingsDir;
    // Held by pointer so that init can replace the folder; the old one is deleted with its files
    // when that happens.
    std::unique_ptr<QTemporaryDir> m_packDir;
};

// Must finish before the first default QSettings is made, since such an object takes its names,
// format and path when it is constructed.
void LanguageServiceTest::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("OstrelLanguageTest"));
    QCoreApplication::setApplicationName(QStringLiteral("LanguageTest"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // Both scopes are redirected because a default QSettings falls back to the system scope for
    // keys the user scope lacks. Otherwise settings of the machine could show through.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_settingsDir.path());
    SettingsFile::setFolder(m_settingsDir.path());
}

// QtTest calls this before each test and again before each data row, so neither a preference nor a
// pack file carries over.
void LanguageServiceTest::init()
{
    QSettings settings;
    // Clearing removes the key rather than blanking it. The difference matters: no preference
    // means Chinese, while a blank one asks for the system locale.
    settings.clear();
    settings.sync();
    m_packDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_packDir->isValid());
}

// Truncates an existing file, which lets a test edit or empty a pack by writing it again. A failed
// check returns from this helper only; the test is marked as failed but its body goes on.
void LanguageServiceTest::writeFile(const QString &name, const QByteArray &content)
{
    QFile file(m_packDir->filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// The returned service has already applied a language: tests find revision 1 right after this
// call.
std::unique_ptr<LanguageService> LanguageServiceTest::makeService()
{
    return std::make_unique<LanguageService>(m_packDir->path());
}

void LanguageServiceTest::builtInPacks_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("nativeName");

    const QStringList paths = LanguageService::builtInPackPaths();
    // Checked before the loop, which indexes the expected list by the position of each path; a
    // different count stops the function here.
    QCOMPARE(paths.size(), 9);
    // The order matters as well as the content, because the i-th path is compared with the i-th
    // entry.
    const QList<QStringList> expected{
        {QStringLiteral("zh-CN"), QStringLiteral("Simplified Chinese"), QStringLiteral("简体中文")},
        {QStringLiteral("en-US"), QStringLiteral("English"), QStringLiteral("English")},
        {QStringLiteral("en-SG"), QStringLiteral("English (Singapore)"), QStringLiteral("English · SG")},
        {QStringLiteral("en-GB"), QStringLiteral("English (United Kingdom)"), QStringLiteral("English · UK")},
        {QStringLiteral("en-ZA"), QStringLiteral("English (South Africa)"), QStringLiteral("English · ZA")},
        {QStringLiteral("ru-RU"), QStringLiteral("Russian"), QStringLiteral("Русский")},
        {QStringLiteral("af-ZA"), QStringLiteral("Afrikaans"), QStringLiteral("Afrikaans")},
        {QStringLiteral("mn-CN"), QStringLiteral("Mongolian (Inner Mongolia, horizontal)"),
         QStringLiteral("Монгол · Өвөр")},
        {QStringLiteral("zh-TW"), QStringLiteral("Traditional Chinese (Taiwan)"), QStringLiteral("繁體中文")},
    };
    for (int i = 0; i < paths.size(); ++i) {
        // The resource path follows from the code: en-US gives :/languages/en-US.json.
        QCOMPARE(paths.at(i), QStringLiteral(":/languages/%1.json").arg(expected.at(i).at(0)));
        QTest::newRow(qPrintable(expected.at(i).at(0)))
            << paths.at(i) << expected.at(i).at(0) << expected.at(i).at(1) << expected.at(i).at(2);
    }
}

void LanguageServiceTest::builtInPacks()
{
    QFETCH(QString, path);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, nativeName);

    // With the last argument true the texts are returned too; the later call with false asks for
    // the heading alone.
    const LanguagePackReadResult read = LanguageService::loadLanguagePack(path, true, true);
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.info.code, code);
    QCOMPARE(read.info.name, name);
    QCOMPARE(read.info.nativeName, nativeName);
    QCOMPARE(read.info.path, path);
    // The name of the language is itself a translated text, shown in the message after switching,
    // so each built-in pack needs one that is not blank.
    QVERIFY(!read.translations.value(QStringLiteral("__language_name__")).trimmed().isEmpty());

    // The list reads only the pack's heading, in place; it names the pack as the whole read does.
    QCOMPARE(QResource(path).compressionAlgorithm(), QResource::NoCompression);
    const LanguagePackReadResult listed = LanguageService::loadLanguagePack(path, true, false);
    QVERIFY2(listed.ok, qPrintable(listed.error));
    QCOMPARE(listed.info.code, read.info.code);
    QCOMPARE(listed.info.name, read.info.name);
    QCOMPARE(listed.info.nativeName, read.info.nativeName);
    QCOMPARE(listed.info.path, path);

    // Every pack covers the texts of the first screens and the language selector.
    for (const QString &text : {QStringLiteral("请先登录启动器账号"), QStringLiteral("请从 Steam 游戏主菜单打开创作工具。"),
                                QStringLiteral("界面语言已切换为 %1"), QStringLiteral("语言设置"),
                                QStringLiteral("刷新语言包")}) {
        QVERIFY2(!read.translations.value(text).isEmpty(), qPrintable(text));
        // The keys are Chinese source texts, so in zh-CN a translation may equal its key. In the
        // other packs an equal text would mean it was left untranslated.
        if (code != QLatin1String("zh-CN"))
            QVERIFY2(read.translations.value(text) != text, qPrintable(text));
    }
    // A translation keeps the placeholders of its key.
    for (auto it = read.translations.cbegin(); it != read.translations.cend(); ++it) {
        for (const QString &placeholder : {QStringLiteral("%1"), QStringLiteral("%2")}) {
            // The check goes from key to value. A key with %1 and %2 needs both in its
            // translation, in either order.
            if (it.key().contains(placeholder))
                QVERIFY2(it.value().contains(placeholder), qPrintable(it.key()));
        }
    }
}

// The en-US pack has a runtime overlay among the resources. Its texts are merged into the applied
// language, but it must not show up as a language of its own.
void LanguageServiceTest::builtInOverlayWins()
{
    const LanguagePackReadResult bare = LanguageService::loadLanguagePack(QStringLiteral(":/languages/en-US.json"), true, false);
    QVERIFY(bare.ok);
    // A read for the list carries no texts, even though the pack is valid and has some.
    QVERIFY(bare.translations.isEmpty());

    // Stored before the service is made, so en-US is applied at construction without a call to
    // setLanguage.
    QSettings().setValue(kKey, QStringLiteral("en-US"));
    const auto service = makeService();
    QCOMPARE(service->language(), QStringLiteral("en-US"));
    QCOMPARE(service->text(QStringLiteral("下载并安装")), QStringLiteral("Download and Install"));
    // Texts only the overlay carries.
    QCOMPARE(service->text(QStringLiteral("安全登录")), QStringLiteral("Secure Sign-In"));
    QVERIFY(!codes(*service).contains(QStringLiteral("en-US.runtime"), Qt::CaseInsensitive));
}

void LanguageServiceTest::packHeading_data()
{
    QTest::addColumn<QByteArray>("content");
    // False does not always mean a bad pack, only that readPackHeading gives no answer and leaves
    // the decision to the whole parse.
    QTest::addColumn<bool>("read");

    // What the short read accepts, the whole parse accepts with the same names.
    QTest::newRow("meta first") << simplePack(QStringLiteral("xx-TEST"), QStringLiteral("测试")) << true;
    // The texts hold braces, brackets and escaped quotes that must not be taken for structure. In
    // "]}\\" the last backslash is itself escaped, so the quote after it does end the string. The
    // code is also padded and has an underscore, so both readers must tidy it alike.
    QTest::newRow("translations first, with braces and quotes in texts")
        << QByteArray(R"({"translations": {"a \"}{\" b": "]}\\", "c": "d"}, "other": [1, {"x": "}"}],)"
                      R"( "meta": {"code": " xx_TEST ", "name": "Test", "nativeName": " 测试 "}})")
        << true;
    // A name of the wrong type does not spoil the heading, unlike a wrong code or native name
    // further down.
    QTest::newRow("name not a string")
        << QByteArray(R"({"meta": {"code": "xx-TEST", "name": 3, "nativeName": "N"}, "translations": {"a": "b"}})") << true;
    // Values of any kind may stand before meta and have to be stepped over, not just objects and
    // strings.
    QTest::newRow("numbers and literals before meta")
        << QByteArray(R"({"version": 2, "draft": false, "meta": {"code": "xx-TEST", "nativeName": "N"}, "translations": {"a": "b"}})")
        << true;
    // Anything else goes to the whole parse.
    QTest::newRow("empty translations")
        << QByteArray(R"({"meta": {"code": "xx-TEST", "nativeName": "N"}, "translations": {}})") << false;
    // The short read looks beyond meta: translations must be an object with something in it, or a
    // pack would be listed that could not be applied.
    QTest::newRow("translations an array")
        << QByteArray(R"({"meta": {"code": "xx-TEST", "nativeName": "N"}, "translations": ["a"]})") << false;
    QTest::newRow("no translations") << QByteArray(R"({"meta": {"code": "xx-TEST", "nativeName": "N"}})") << false;
    QTest::newRow("no meta") << QByteArray(R"({"translations": {"a": "b"}})") << false;
    QTest::newRow("blank native name")
        << QByteArray(R"({"meta": {"code": "xx-TEST", "nativeName": " "}, "translations": {"a": "b"}})") << false;
    QTest::newRow("code not a string")
        << QByteArray(R"({"meta": {"code": 7, "nativeName": "N"}, "translations": {"a": "b"}})") << false;
    // With two headings the short read returns none rather than choosing between xx-TEST and
    // yy-TEST.
    QTest::newRow("meta twice")
        << QByteArray(R"({"meta": {"code": "xx-TEST", "nativeName": "N"}, "meta": {"code": "yy-TEST", "nativeName": "M"},)"
                      R"( "translations": {"a": "b"}})")
        << false;
    QTest::newRow("meta broken")
        << QByteArray(R"({"meta": {"code": "xx-TEST", "nativeName": }, "translations": {"a": "b"}})") << false;
    QTest::newRow("cut off in meta") << QByteArray(R"({"meta": {"code": "xx-TEST", "nativ)") << false;
    // The text ends inside a string before meta is reached, so stepping over translations has to
    // stop at the end of the data.
    QTest::newRow("cut off in translations before meta") << QByteArray(R"({"translations": {"a": "b)") << false;
    QTest::newRow("array") << QByteArray("[1, 2]") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void LanguageServiceTest::packHeading()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, read);

    // Both readers get the content as bytes; the path is passed along and comes back in the
    // result.
    const QString path = QStringLiteral(":/languages/xx-TEST.json");
    const std::optional<LanguagePackInfo> heading = LanguageService::readPackHeading(content, path);
    QCOMPARE(heading.has_value(), read);
    if (!read)
        return;
    // Reached only when the short read gave a heading. The whole parse must then succeed with the
    // same names, or the list would show a language differently from the applied pack.
    const LanguagePackReadResult whole = LanguageService::parseLanguagePack(content, path, true, false);
    QVERIFY2(whole.ok, qPrintable(whole.error));
    QCOMPARE(heading->code, whole.info.code);
    QCOMPARE(heading->name, whole.info.name);
    QCOMPARE(heading->nativeName, whole.info.nativeName);
    QCOMPARE(heading->path, path);
}

// Covers a first start: no preference is stored, so Chinese is applied whatever the system locale
// is, and the choice is written to the settings at once.
void LanguageServiceTest::startWithoutPreferenceAppliesChinese()
{
    const auto service = makeService();
    QCOMPARE(service->language(), QStringLiteral("zh-CN"));
    // The revision counts applied packs, and construction applied one.
    QCOMPARE(service->revision(), 1);
    QVERIFY(service->lastError().isEmpty());
    QCOMPARE(storedLanguage(), QStringLiteral("zh-CN"));
    QCOMPARE(service->text(QStringLiteral("__language_name__")), QStringLiteral("简体中文"));
    QCOMPARE(service->text(QStringLiteral("设置")), QStringLiteral("设置"));

    const QStringList listed = codes(*service);
    // The pack folder is empty here, so these are the built-in packs alone.
    QCOMPARE(listed.size(), 9);
    QCOMPARE(listed.first(), QStringLiteral("zh-CN"));
    for (const QVariant &entry : service->languages()) {
        QStringList keys = entry.toMap().keys();
        keys.sort();
        // Exactly these three members are handed out. The pack's path is available through packs()
        // but not in this list.
        QCOMPARE(keys, (QStringList{QStringLiteral("code"), QStringLiteral("name"), QStringLiteral("nativeName")}));
    }
}

void LanguageServiceTest::storedPreference_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("applied");

    QTest::newRow("exact") << QStringLiteral("ru-RU") << QStringLiteral("ru-RU");
    // Underscores become hyphens and case is ignored in the search: en_us turns into en-us and
    // finds en-US. The applied language takes the pack's own spelling.
    QTest::newRow("lower case with underscore") << QStringLiteral("en_us") << QStringLiteral("en-US");
    QTest::newRow("padded") << QStringLiteral("  zh_TW ") << QStringLiteral("zh-TW");
    QTest::newRow("not listed falls back") << QStringLiteral("xx-YY") << QStringLiteral("zh-CN");
}

void LanguageServiceTest::storedPreference()
{
    QFETCH(QString, stored);
    QFETCH(QString, applied);

    QSettings().setValue(kKey, stored);
    const auto service = makeService();
    QCOMPARE(service->language(), applied);
    QCOMPARE(service->revision(), 1);
    // Falling back from an unlisted preference is not reported as an error, so the xx-YY row
    // passes here as well.
    QVERIFY2(service->lastError().isEmpty(), qPrintable(service->lastError()));
    // The stored value is rewritten in the applied spelling. In the last row xx-YY is lost and
    // zh-CN takes its place.
    QCOMPARE(storedLanguage(), applied);
}

// The result depends on the machine's locale, so the test computes the code and writes a pack for
// it instead of naming a fixed language.
void LanguageServiceTest::blankPreferenceUsesSystemLocale()
{
    // Qt names a locale with an underscore; de_DE, for instance, becomes de-DE, the form used by
    // the packs.
    const QString systemCode = LanguageService::normalizeLanguageCode(QLocale::system().name());
    QVERIFY(!systemCode.isEmpty());

    writeFile(QStringLiteral("system.json"), simplePack(systemCode, QStringLiteral("系统语言")));
    // A value of blanks only counts as blank, just as an empty one does in the second half.
    QSettings().setValue(kKey, QStringLiteral("   "));
    {
        const auto service = makeService();
        QCOMPARE(service->language(), systemCode);
        QCOMPARE(storedLanguage(), systemCode);
    }

    // Without a pack for the system locale the launcher stays in Chinese.
    QVERIFY(QFile::remove(m_packDir->filePath(QStringLiteral("system.json"))));
    // Looks for a built-in pack with the system's code. If there is one, such as en-US on an
    // American system, it would be applied and the fallback could not be seen, so the rest is
    // skipped.
    bool builtIn = false;
    for (const QString &path : LanguageService::builtInPackPaths())
        builtIn = builtIn || LanguageService::loadLanguagePack(path, true, false).info.code.compare(systemCode, Qt::CaseInsensitive) == 0;
    if (builtIn)
        QSKIP("the system locale has a built-in pack");
    // The first half left the system code in the settings, and init does not run in the middle of
    // a test, so the preference is blanked again by hand.
    QSettings().setValue(kKey, QString());
    const auto service = makeService();
    QCOMPARE(service->language(), QStringLiteral("zh-CN"));
    QVERIFY(service->lastError().isEmpty());
}

void LanguageServiceTest::packFolderRejects_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("listed");

    // The shape that is accepted; the damaged rows below each depart from it in one respect.
    const QByteArray valid = simplePack(QStringLiteral("xx-TEST"), QStringLiteral("测试语言"));
    QTest::newRow("valid") << valid << true;
    QTest::newRow("empty file") << QByteArray() << false;

    QByteArray exactlyMax = valid;
    // JSON allows blanks after the document, so padding changes the size and nothing else. At
    // maximumPackSize the pack is listed, and one more blank makes it too large.
    exactlyMax.append(QByteArray(LanguageService::maximumPackSize - valid.size(), ' '));
    QTest::newRow("exactly 4 MiB") << exactlyMax << true;
    QTest::newRow("one byte over 4 MiB") << exactlyMax + ' ' << false;

    QTest::newRow("json array") << QByteArray("[1, 2]") << false;
    QTest::newRow("not json") << QByteArray("{\"meta\": ") << false;
    QTest::newRow("no meta") << QByteArray(R"({"translations": {"设置": "x"}})") << false;
    QTest::newRow("no native name")
        << QByteArray(R"({"meta": {"code": "xx-TEST"}, "translations": {"设置": "x"}})") << false;
    QTest::newRow("blank native name")
        << QByteArray(R"({"meta": {"code": "xx-TEST", "nativeName": "  "}, "translations": {"设置": "x"}})") << false;
    QTest::newRow("blank code")
        << QByteArray(R"({"meta": {"code": "   ", "nativeName": "N"}, "translations": {"设置": "x"}})") << false;
    QTest::newRow("code not a string")
        << QByteArray(R"({"meta": {"code": 7, "nativeName": "N"}, "translations": {"设置": "x"}})") << false;
    QTest::newRow("empty translations")
        << QByteArray(R"({"meta": {"code": "xx-TEST", "nativeName": "N"}, "translations": {}})") << false;
    QTest::newRow("translations not an object")
        << QByteArray(R"({"meta": {"code": "xx-TEST", "nativeName": "N"}, "translations": ["设置"]})") << false;
}

void LanguageServiceTest::packFolderRejects()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, listed);

    writeFile(QStringLiteral("pack.json"), content);
    const auto service = makeService();
    // Nine built-in packs plus the one in the folder if it is accepted.
    QCOMPARE(service->languages().size(), listed ? 10 : 9);
    // A refused file is left out without an error. Messages are for packs that somebody asks to
    // load, as loadMessages shows.
    QVERIFY(service->lastError().isEmpty());
    QCOMPARE(service->language(), QStringLiteral("zh-CN"));
}

void LanguageServiceTest::loadMessages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // The %1 stands for the path. Only the start is compared, because the JSON messages continue
    // with details in brackets.
    QTest::addColumn<QString>("messagePrefix");

    // No file is written for this row; the test recognises it by its name.
    QTest::newRow("missing") << QStringLiteral("missing.json") << QByteArray() << QStringLiteral("无法读取语言包 %1");
    QTest::newRow("empty") << QStringLiteral("empty.json") << QByteArray("") << QStringLiteral("语言包大小无效：%1");
    // Empty and oversized files share a message about size. The oversized row holds only blanks,
    // which are not JSON either, so the size is checked before the content is parsed.
    QTest::newRow("too large") << QStringLiteral("large.json")
                               << QByteArray(LanguageService::maximumPackSize + 1, ' ')
                               << QStringLiteral("语言包大小无效：%1");
    QTest::newRow("syntax error") << QStringLiteral("bad.json") << QByteArray("{\"meta\"")
                                  << QStringLiteral("语言包 JSON 无效：%1（");
    // An array is well-formed JSON, yet it is reported like a syntax error because a pack has to
    // be an object.
    QTest::newRow("array") << QStringLiteral("array.json") << QByteArray("[]")
                           << QStringLiteral("语言包 JSON 无效：%1（");
    QTest::newRow("no translations") << QStringLiteral("meta.json")
                                     << QByteArray(R"({"meta": {"code": "a", "nativeName": "b"}})")
                                     << QStringLiteral("语言包缺少 meta 或 translations：%1");
}

void LanguageServiceTest::loadMessages()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, messagePrefix);

    const QString path = m_packDir->filePath(name);
    if (name != QLatin1String("missing.json"))
        writeFile(name, content);
    const LanguagePackReadResult read = LanguageService::loadLanguagePack(path, true, true);
    QVERIFY(!read.ok);
    QVERIFY2(read.error.startsWith(messagePrefix.arg(path)), qPrintable(read.error));
    // The prefix already ends with the opening bracket. Needing more than its length plus one
    // leaves room for at least one character of detail before the closing bracket.
    if (messagePrefix.endsWith(QStringLiteral("（")))
        QVERIFY2(read.error.endsWith(QStringLiteral("）")) && read.error.size() > messagePrefix.arg(path).size() + 1,
                 qPrintable(read.error));
    // A failed read hands out no texts, so a caller cannot pick up part of a pack.
    QVERIFY(read.translations.isEmpty());
}

// Each file carries a complete, valid pack with a code unlike its file name. If one is missing
// from the list, its file name is the reason.
void LanguageServiceTest::runtimeFilesNeverListed()
{
    writeFile(QStringLiteral("fr-FR.runtime.json"), simplePack(QStringLiteral("rt-AA"), QStringLiteral("覆盖 A")));
    // The marker is recognised in capitals too.
    writeFile(QStringLiteral("Other.RUNTIME.json"), simplePack(QStringLiteral("rt-BB"), QStringLiteral("覆盖 B")));
    writeFile(QStringLiteral("runtime.json"), simplePack(QStringLiteral("rt-CC"), QStringLiteral("不是覆盖")));
    const auto service = makeService();
    const QStringList listed = codes(*service);
    QVERIFY(!listed.contains(QStringLiteral("rt-AA")));
    QVERIFY(!listed.contains(QStringLiteral("rt-BB")));
    // Only the ".runtime" ending marks an overlay.
    QVERIFY(listed.contains(QStringLiteral("rt-CC")));
    // An overlay's code is refused when asked for directly, not just hidden from the list.
    QVERIFY(!service->setLanguage(QStringLiteral("rt-AA")));
}

// A file in the pack folder takes the place of a built-in pack when the codes are equal apart from
// case. Both replacements here use a different spelling from the built-in one, and that spelling
// is what the list shows.
void LanguageServiceTest::filePackReplacesBuiltInIgnoringCase()
{
    // The underscore is tidied but the case is kept, so zh_cn is listed as zh-cn.
    writeFile(QStringLiteral("chinese.json"),
              packJson(QStringLiteral("zh_cn"), QStringLiteral("Zz 中文"),
                       {{QStringLiteral("设置"), QStringLiteral("设定（本地包）")}}, QStringLiteral("Local Chinese")));
    writeFile(QStringLiteral("english.json"), simplePack(QStringLiteral("EN-us"), QStringLiteral("Local English")));

    const auto service = makeService();
    const QStringList listed = codes(*service);
    // Still nine: two files came in and two built-in packs went out.
    QCOMPARE(listed.size(), 9);
    QVERIFY(!listed.contains(QStringLiteral("zh-CN")));
    QVERIFY(!listed.contains(QStringLiteral("en-US")));
    QVERIFY(listed.contains(QStringLiteral("EN-us")));

    // Only the exact code "zh-CN" is put first; the replacement sorts by its native name.
    const QVariantMap chinese = entryFor(*service, QStringLiteral("zh-cn"));
    QCOMPARE(chinese.value(QStringLiteral("name")).toString(), QStringLiteral("Local Chinese"));
    QCOMPARE(chinese.value(QStringLiteral("nativeName")).toString(), QStringLiteral("Zz 中文"));
    QVERIFY(listed.first() != QLatin1String("zh-cn"));
    const QList<LanguagePackInfo> packs = service->packs();
    // Starts at 1 and so compares every neighbouring pair. No entry is exempt here, whereas
    // listOrder leaves out the leading zh-CN.
    for (int i = 1; i < packs.size(); ++i)
        QVERIFY(QString::localeAwareCompare(packs.at(i - 1).nativeName, packs.at(i).nativeName) <= 0);

    // Without this flag the loop would pass even if the pack were not in the list.
    bool found = false;
    for (const LanguagePackInfo &pack : service->packs()) {
        if (pack.code == QLatin1String("zh-cn")) {
            QCOMPARE(pack.path, m_packDir->filePath(QStringLiteral("chinese.json")));
            found = true;
        }
    }
    QVERIFY(found);

    // The default "zh-CN" finds the replacement, which keeps its own spelling.
    QCOMPARE(service->language(), QStringLiteral("zh-cn"));
    QCOMPARE(storedLanguage(), QStringLiteral("zh-cn"));
    QCOMPARE(service->text(QStringLiteral("设置")), QStringLiteral("设定（本地包）"));
}

void LanguageServiceTest::laterFileWinsForSameCode()
{
    // Both files name the same language, as fr-FR and fr-fr, and b.json comes after a.json.
    writeFile(QStringLiteral("a.json"), simplePack(QStringLiteral("fr-FR"), QStringLiteral("Français A"), QStringLiteral("A")));
    writeFile(QStringLiteral("b.json"), simplePack(QStringLiteral("fr_fr"), QStringLiteral("Français B"), QStringLiteral("B")));
    QSettings().setValue(kKey, QStringLiteral("fr-FR"));

    const auto service = makeService();
    // Nine built-in packs and one French one; the two files do not make two entries.
    QCOMPARE(service->languages().size(), 10);
    QCOMPARE(entryFor(*service, QStringLiteral("fr-fr")).value(QStringLiteral("nativeName")).toString(),
             QStringLiteral("Français B"));
    // The texts come from b.json too, so the list and the applied pack agree on which file won.
    // The stored fr-FR still finds it because case is ignored.
    QCOMPARE(service->text(QStringLiteral("设置")), QStringLiteral("B"));
    // No "name" member: the native name stands in.
    QCOMPARE(entryFor(*service, QStringLiteral("fr-fr")).value(QStringLiteral("name")).toString(),
             QStringLiteral("Français B"));
}

// Merges an overlay file with the pack beside it. The overlay needs no meta: it is found by its
// file name, fr-FR.runtime.json for fr-FR.
void LanguageServiceTest::overlayAddsAndOverrides()
{
    // The number 5 is not a text. It is dropped while the rest of the pack stays usable.
    writeFile(QStringLiteral("fr-FR.json"),
              packJson(QStringLiteral("fr-FR"), QStringLiteral("Français"),
                       {{QStringLiteral("__language_name__"), QStringLiteral("Français")},
                        {QStringLiteral("下载并安装"), QStringLiteral("Télécharger et installer")},
                        {QStringLiteral("取消"), QStringLiteral("Annuler")},
                        {QStringLiteral("数字"), 5}}));
    // One text replaces the pack's, one is new, and one has the value true, which is not a text.
    writeFile(QStringLiteral("fr-FR.runtime.json"),
              QJsonDocument(QJsonObject{{QStringLiteral("translations"),
                                         QJsonObject{{QStringLiteral("下载并安装"), QStringLiteral("Télécharger & installer")},
                                                     {QStringLiteral("稍后"), QStringLiteral("Plus tard")},
                                                     {QStringLiteral("取消"), true}}}})
                  .toJson());
    QSettings().setValue(kKey, QStringLiteral("fr-FR"));

    const auto service = makeService();
    QCOMPARE(service->language(), QStringLiteral("fr-FR"));
    // Where both have a text, the overlay's wins: the ampersand comes from there.
    QCOMPARE(service->text(QStringLiteral("下载并安装")), QStringLiteral("Télécharger & installer"));
    QCOMPARE(service->text(QStringLiteral("稍后")), QStringLiteral("Plus tard"));
    // The overlay's true is passed over, so the pack's own text remains.
    QCOMPARE(service->text(QStringLiteral("取消")), QStringLiteral("Annuler"));
    // Without a usable translation the source text itself is returned.
    QCOMPARE(service->text(QStringLiteral("数字")), QStringLiteral("数字"));
}

// Each row is an overlay that cannot be used as a whole. The pack beside it is valid, so the
// language must still be applied.
void LanguageServiceTest::brokenOverlayIsIgnored_data()
{
    QTest::addColumn<QByteArray>("overlay");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("syntax error") << QByteArray("{\"translations\": {");
    // The object inside would do as an overlay, but the top level is an array, and it is not
    // searched.
    QTest::newRow("array") << QByteArray("[{\"translations\": {\"取消\": \"X\"}}]");
    QTest::newRow("translations not an object") << QByteArray(R"({"translations": ["取消"]})");
    QTest::newRow("too large") << QByteArray(LanguageService::maximumPackSize + 1, ' ');
}

void LanguageServiceTest::brokenOverlayIsIgnored()
{
    QFETCH(QByteArray, overlay);
    writeFile(QStringLiteral("fr-FR.json"), simplePack(QStringLiteral("fr-FR"), QStringLiteral("Français"), QStringLiteral("Paramètres")));
    // Written even when empty, so the first row tests an overlay that exists without content
    // rather than one that is absent.
    writeFile(QStringLiteral("fr-FR.runtime.json"), overlay);
    QSettings().setValue(kKey, QStringLiteral("fr-FR"));

    const auto service = makeService();
    QCOMPARE(service->language(), QStringLiteral("fr-FR"));
    // A bad overlay is passed over quietly; an error here would suggest that the language had
    // failed to load.
    QVERIFY(service->lastError().isEmpty());
    QCOMPARE(service->text(QStringLiteral("设置")), QStringLiteral("Paramètres"));
}

void LanguageServiceTest::listOrder()
{
    // By its native name "Aaa" could sort near the front, yet it must stay behind zh-CN.
    writeFile(QStringLiteral("a.json"), simplePack(QStringLiteral("aa-AA"), QStringLiteral("Aaa")));
    const auto service = makeService();
    const QList<LanguagePackInfo> packs = service->packs();
    QCOMPARE(packs.size(), 10);
    QCOMPARE(packs.first().code, QStringLiteral("zh-CN"));
    // Starts at 2 so that the first pair compared is 1 and 2. The entry at 0 is zh-CN, which is
    // put first regardless of its native name.
    for (int i = 2; i < packs.size(); ++i)
        QVERIFY2(QString::localeAwareCompare(packs.at(i - 1).nativeName, packs.at(i).nativeName) <= 0,
                 qPrintable(packs.at(i).nativeName));
    QCOMPARE(codes(*service).size(), packs.size());
    // languages() and packs() must give the same order, entry by entry.
    for (int i = 0; i < packs.size(); ++i)
        QCOMPARE(codes(*service).at(i), packs.at(i).code);
}

// Tells apart two kinds of change: languageChanged reports a different code, revisionChanged
// reports that a pack was applied and texts should be fetched again.
void LanguageServiceTest::setLanguageSignalsAndRevision()
{
    const auto service = makeService();
    // The spies are made after construction, so they miss the first application. That is why
    // revision reaches 2 while its spy holds one signal.
    QSignalSpy language(service.get(), &LanguageService::languageChanged);
    QSignalSpy revision(service.get(), &LanguageService::revisionChanged);
    QSignalSpy error(service.get(), &LanguageService::lastErrorChanged);
    QSignalSpy list(service.get(), &LanguageService::languagesChanged);

    QVERIFY(service->setLanguage(QStringLiteral("en-US")));
    QCOMPARE(service->language(), QStringLiteral("en-US"));
    QCOMPARE(service->revision(), 2);
    QCOMPARE(language.size(), 1);
    QCOMPARE(revision.size(), 1);
    QCOMPARE(storedLanguage(), QStringLiteral("en-US"));
    QCOMPARE(service->text(QStringLiteral("语言设置")), QStringLiteral("Language"));

    // The same language again is a full reload of its pack.
    QVERIFY(service->setLanguage(QStringLiteral(" en_us")));
    QCOMPARE(service->revision(), 3);
    QCOMPARE(language.size(), 1);
    QCOMPARE(revision.size(), 2);
    // The error was empty before and after, so there was no change to announce. Switching does not
    // announce the list either.
    QCOMPARE(error.size(), 0);
    QCOMPARE(list.size(), 0);
}

// A request for an unlisted code may change the error and nothing else: language, revision, texts
// and the stored choice stay as they were.
void LanguageServiceTest::unknownCode()
{
    const auto service = makeService();
    QVERIFY(service->setLanguage(QStringLiteral("ru-RU")));
    // Taken from the service instead of being written out, because the test needs only that the
    // text stays the same.
    const QString translated = service->text(QStringLiteral("设置"));
    QSignalSpy language(service.get(), &LanguageService::languageChanged);
    QSignalSpy revision(service.get(), &LanguageService::revisionChanged);
    QSignalSpy error(service.get(), &LanguageService::lastErrorChanged);

    QVERIFY(!service->setLanguage(QStringLiteral(" xx_YY ")));
    // The message shows the tidied code, without blanks and with a hyphen.
    QCOMPARE(service->lastError(), QStringLiteral("未找到语言包：xx-YY"));
    QCOMPARE(error.size(), 1);
    // The same request gives the same message, so no second signal follows. The code zz changes
    // the message and does send one.
    QVERIFY(!service->setLanguage(QStringLiteral("xx-YY")));
    QCOMPARE(error.size(), 1);
    QVERIFY(!service->setLanguage(QStringLiteral("zz")));
    QCOMPARE(error.size(), 2);

    QCOMPARE(service->language(), QStringLiteral("ru-RU"));
    // One application at construction and one for Russian; the failed requests added none.
    QCOMPARE(service->revision(), 2);
    QCOMPARE(service->text(QStringLiteral("设置")), translated);
    QCOMPARE(storedLanguage(), QStringLiteral("ru-RU"));
    QCOMPARE(language.size(), 0);
    QCOMPARE(revision.size(), 0);

    // A successful application clears the error.
    QVERIFY(service->setLanguage(QStringLiteral("zh-CN")));
    QVERIFY(service->lastError().isEmpty());
    // Going from a message to an empty one is a change as well and makes the third signal.
    QCOMPARE(error.size(), 3);
}

// The content is damaged after the pack was listed, so these failures turn up only when it is
// applied.
void LanguageServiceTest::listedPackBrokenWhenApplied_data()
{
    QTest::addColumn<QByteArray>("content");
    // Needed beside content because a removed file and an emptied one both have empty content but
    // give different messages.
    QTest::addColumn<bool>("remove");
    QTest::addColumn<QString>("messagePrefix");

    QTest::newRow("removed") << QByteArray() << true << QStringLiteral("无法读取语言包 %1");
    QTest::newRow("emptied") << QByteArray() << false << QStringLiteral("语言包大小无效：%1");
    QTest::newRow("array") << QByteArray("[]") << false << QStringLiteral("语言包 JSON 无效：%1（");
    QTest::newRow("no translations") << QByteArray(R"({"meta": {"code": "fr-FR", "nativeName": "F"}, "translations": {}})")
                                     << false << QStringLiteral("语言包缺少 meta 或 translations：%1");
}

// A pack that fails while being applied must leave the previous language fully in place. The
// service may therefore replace its texts only after the new pack has been read.
void LanguageServiceTest::listedPackBrokenWhenApplied()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, remove);
    QFETCH(QString, messagePrefix);

    const QString path = m_packDir->filePath(QStringLiteral("fr-FR.json"));
    writeFile(QStringLiteral("fr-FR.json"), simplePack(QStringLiteral("fr-FR"), QStringLiteral("Français")));
    const auto service = makeService();
    // English serves as the state to keep. It differs from the Chinese default, so a fallback to
    // that would be noticed.
    QVERIFY(service->setLanguage(QStringLiteral("en-US")));
    QVERIFY(codes(*service).contains(QStringLiteral("fr-FR")));

    if (remove)
        QVERIFY(QFile::remove(path));
    else
        writeFile(QStringLiteral("fr-FR.json"), content);

    QSignalSpy error(service.get(), &LanguageService::lastErrorChanged);
    // The list was made while the file was intact and is not refreshed here. The code is found,
    // and the reading is what fails.
    QVERIFY(!service->setLanguage(QStringLiteral("fr-FR")));
    QVERIFY2(service->lastError().startsWith(messagePrefix.arg(path)), qPrintable(service->lastError()));
    QCOMPARE(error.size(), 1);
    QCOMPARE(service->language(), QStringLiteral("en-US"));
    // Construction and the switch to English make 2; the failed switch does not count.
    QCOMPARE(service->revision(), 2);
    QCOMPARE(service->text(QStringLiteral("语言设置")), QStringLiteral("Language"));
    QCOMPARE(storedLanguage(), QStringLiteral("en-US"));
}

void LanguageServiceTest::reloadRereadsAndFallsBack()
{
    const auto service = makeService();
    QSignalSpy list(service.get(), &LanguageService::languagesChanged);
    QSignalSpy revision(service.get(), &LanguageService::revisionChanged);
    QSignalSpy language(service.get(), &LanguageService::languageChanged);

    // Nothing changed: the list is announced anyway and the pack applied again.
    service->reload();
    // The signal is sent without comparing the old and new lists.
    QCOMPARE(list.size(), 1);
    QCOMPARE(revision.size(), 1);
    QCOMPARE(service->revision(), 2);
    // The language is the same after the reload, so only the revision moves, from 1 to 2.
    QCOMPARE(language.size(), 0);

    // A new file pack appears after a reload.
    writeFile(QStringLiteral("fr-FR.json"), simplePack(QStringLiteral("fr-FR"), QStringLiteral("Français"), QStringLiteral("Paramètres")));
    // Writing a file does nothing by itself; the list stays as it was until reload reads the
    // folder again.
    QVERIFY(!codes(*service).contains(QStringLiteral("fr-FR")));
    service->reload();
    QVERIFY(codes(*service).contains(QStringLiteral("fr-FR")));
    // Switching also stores fr-FR as the preference, which the later reloads try first.
    QVERIFY(service->setLanguage(QStringLiteral("fr-FR")));
    QCOMPARE(service->text(QStringLiteral("设置")), QStringLiteral("Paramètres"));

    // Edits to the applied pack show after a reload.
    writeFile(QStringLiteral("fr-FR.json"), simplePack(QStringLiteral("fr-FR"), QStringLiteral("Français"), QStringLiteral("Réglages")));
    service->reload();
    QCOMPARE(service->language(), QStringLiteral("fr-FR"));
    // The new wording shows that reload reads the applied pack from disk again instead of keeping
    // its texts.
    QCOMPARE(service->text(QStringLiteral("设置")), QStringLiteral("Réglages"));

    // The preferred pack is gone: Chinese is applied and the error cleared.
    QVERIFY(QFile::remove(m_packDir->filePath(QStringLiteral("fr-FR.json"))));
    // The spy still holds the change to French. Emptied here, it counts just the fallback that
    // follows.
    language.clear();
    service->reload();
    QCOMPARE(service->language(), QStringLiteral("zh-CN"));
    QCOMPARE(language.size(), 1);
    QVERIFY(service->lastError().isEmpty());
    // The fallback replaces the stored preference, so bringing the French file back later would
    // not by itself select French again.
    QCOMPARE(storedLanguage(), QStringLiteral("zh-CN"));
    QCOMPARE(service->text(QStringLiteral("设置")), QStringLiteral("设置"));
}

// The service is handed finished sentences, with the values already filled in, and has to
// recognise the pattern behind them.
void LanguageServiceTest::composedTextsThroughService()
{
    QSettings().setValue(kKey, QStringLiteral("en-US"));
    const auto service = makeService();
    // The fixed words around the values are translated. The product name and the reason are
    // carried over as they came.
    QCOMPARE(service->text(QStringLiteral("Lumvex 编辑器 下载失败：连接超时")),
             QStringLiteral("Lumvex 编辑器 download failed: 连接超时"));
    // The values change places: bob comes before 12 in the source and after it in English, so each
    // must follow its own placeholder.
    QCOMPARE(service->text(QStringLiteral("已向 bob 转出 12 经营电网券")),
             QStringLiteral("Transferred 12 grid vouchers to bob"));
    // The placeholder is filled before the lookup. The service sees a sentence ending in
    // "English", not the key with %1.
    QCOMPARE(service->text(QStringLiteral("界面语言已切换为 %1").replace(QStringLiteral("%1"),
                                                                       service->text(QStringLiteral("__language_name__")))),
             QStringLiteral("Interface language switched to English"));
    // A known word inside a file path must stay, or the path shown would no longer match the one
    // on disk.
    QCOMPARE(service->text(QStringLiteral("C:\\Games\\设置")), QStringLiteral("C:\\Games\\设置"));
    // Known phrases alone translate; a sentence with a word the pack does
    // not know stays whole rather than half translated.
    QCOMPARE(service->text(QStringLiteral("设置 · 设置")), QStringLiteral("Settings · Settings"));
    QCOMPARE(service->text(QStringLiteral("打开设置")), QStringLiteral("打开设置"));
    QCOMPARE(service->text(QString()), QString());
}

void LanguageServiceTest::countedWordsFollowTheirCount_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("shown");
    // Both English packs must pass the same rows, so 18 sentences make 36 rows.
    for (const QString &code : {QStringLiteral("en-US"), QStringLiteral("en-GB")}) {
        const auto row = [&](const char *source, const char *shown) {
            // The row name joins the code and the expected text, which keeps the rows of the two
            // packs apart. The literals are UTF-8 bytes, hence the conversion.
            QTest::addRow("%s: %s", qPrintable(code), shown) << code << QString::fromUtf8(source) << QString::fromUtf8(shown);
        };
        // The leading mark and the spacing belong to the shown line and are kept around the
        // translated words.
        row("● 本地资源： 1 个应用", "● Local resources: 1 application");
        row("● 本地资源： 2 个应用", "● Local resources: 2 applications");
        row("│  云资源： 1 个应用", "│  Cloud resources: 1 application");
        // Each count governs only its own word, so three counts are settled separately in one
        // line. "Local" stays the same for any number.
        row("本地 1 个 · 云资源 1 个 · 待安装包 1 个", "1 local · 1 cloud resource · 1 package to install");
        row("本地 0 个 · 云资源 3 个 · 待安装包 2 个", "0 local · 3 cloud resources · 2 packages to install");
        // The verb follows the count along with the noun: 1 player has, 12 players have.
        row("共 1 名玩家参与测试", "1 player has taken part in testing");
        row("共 12 名玩家参与测试", "12 players have taken part in testing");
        row("已加载 1 张地图", "1 map loaded");
        row("共 1 项 · 已安装 1 个", "1 item · 1 installed");
        row("共 1 项 · 已安装 0 个 · 1 个可更新", "1 item · 0 installed · 1 updatable");
        // A plural and a singular stand side by side, and "vertices" shows that the plural cannot
        // be had by adding an s.
        row("模型已通过检查：3 个顶点，1 个三角面", "Model passed the checks: 3 vertices, 1 triangle");
        row("1 次下载", "1 download");
        // The number moves from the middle of the source to the front, and the noun still agrees
        // with it.
        row("被投诉 1 次", "1 complaint");
        row("被投诉 37 次", "37 complaints");
        row("1 关", "1 mission");
        row("已作答 1 / 1 题。", "1 / 1 question answered.");
        // Only the first clause follows the count. The second speaks of unanswered questions in
        // general and keeps its plural, and its 0 is a score rather than a count.
        row("还有 1 题未作答，未作答的题目按 0 分计。", "1 question is still unanswered; unanswered questions score 0.");
        row("还有 2 题未作答，未作答的题目按 0 分计。", "2 questions are still unanswered; unanswered questions score 0.");
    }
}

// A count of one reads in the singular in the shipped English packs, any
// other count in the plural.
void LanguageServiceTest::countedWordsFollowTheirCount()
{
    QFETCH(QString, language);
    QFETCH(QString, source);
    QFETCH(QString, shown);
    QSettings().setValue(kKey, language);
    const auto service = makeService();
    // Checked first because a fallback to Chinese would otherwise look like a fault in the
    // counting.
    QCOMPARE(service->language(), language);
    QCOMPARE(service->text(source), shown);
}

QTEST_GUILESS_MAIN(LanguageServiceTest)
#include "tst_languageservice.moc"
