// The pure checks of the node editor bridge: the shared validators, device
// command sanitising, layout snapshot rules, game responses and the command
// context key.
#include "nodeeditortestsupport.h"

#include <QTest>

#include <limits>

using namespace NodeEditorTest;

// Runs table-driven checks on the free validator functions and on the static functions of
// NodeEditorLocalServer, without starting a server or opening a connection. Qt Test pairs slots by
// name: a slot ending in _data fills a table first, then its partner runs once per row and reads
// the columns back with QFETCH. The column names and types in the two halves must therefore match.
// The tests share no state, since the class has no data members and each run builds its own input.
// Where a validator reports text, the exact wording is compared, so changing a message means
// changing its row here too.
class tst_NodeEditorMessages : public QObject
{
    Q_OBJECT

private slots:
    void integerInRange_data();
    void integerInRange();
    void canonicalBase64_data();
    void canonicalBase64();
    void safeIdentifier_data();
    void safeIdentifier();
    void jsonTime_data();
    void jsonTime();
    // This slot, deviceCommandIsRebuilt and layoutRejectionBuiltByBridge have no _data partner, so
    // Qt Test runs each of them once.
    void constantTimeEquality();

    void deviceCommandRefusals_data();
    void deviceCommandRefusals();
    void deviceCommandIsRebuilt();
    void deviceCommandOptionalFields_data();
    void deviceCommandOptionalFields();

    void layoutSnapshot_data();
    void layoutSnapshot();
    void layoutRejectionBuiltByBridge();

    void gameResponse_data();
    void gameResponse();

    void contextKey_data();
    void contextKey();
    void commandTime_data();
    void commandTime();
};

// The rows are judged against the range -1 to 99, which the partner slot passes in. Refused rows
// carry 0 in the expected column only to fill it; that number is not compared.
void tst_NodeEditorMessages::integerInRange_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("expected");
    // JSON has one number type and QJsonValue compares numbers by value, so 3.0 counts as the
    // integer 3. Being an integer depends on the value, not on how the sender wrote it.
    QTest::newRow("3.0 is 3") << QJsonValue(3.0) << true << 3;
    QTest::newRow("lower bound") << QJsonValue(-1) << true << -1;
    QTest::newRow("upper bound") << QJsonValue(99) << true << 99;
    QTest::newRow("below") << QJsonValue(-2) << false << 0;
    QTest::newRow("above") << QJsonValue(100) << false << 0;
    QTest::newRow("fraction") << QJsonValue(3.5) << false << 0;
    QTest::newRow("string") << QJsonValue(QStringLiteral("3")) << false << 0;
    QTest::newRow("bool") << QJsonValue(true) << false << 0;
    // NaN compares false with both bounds, so a test such as "below minimum or above maximum"
    // would let it through. This row makes sure it is refused by some other means.
    QTest::newRow("NaN") << QJsonValue(std::numeric_limits<double>::quiet_NaN()) << false << 0;
    QTest::newRow("infinity") << QJsonValue(std::numeric_limits<double>::infinity()) << false << 0;
}

void tst_NodeEditorMessages::integerInRange()
{
    QFETCH(QJsonValue, value);
    QFETCH(bool, accepted);
    QFETCH(int, expected);
    int out = 0;
    QCOMPARE(jsonIntegerInRange(value, -1, 99, &out), accepted);
    // The output is read only after acceptance, so these rows promise nothing about what it holds
    // after a refusal.
    if (accepted)
        QCOMPARE(out, expected);
}

// Canonical means that decoding and encoding again gives the same text, so each byte sequence has
// exactly one accepted spelling.
void tst_NodeEditorMessages::canonicalBase64_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("QQ==") << QStringLiteral("QQ==") << true;
    QTest::newRow("no padding") << QStringLiteral("QUJD") << true;
    QTest::newRow("length not a multiple of four") << QStringLiteral("QQ=") << false;
    // Q is 010000 and R is 010001. Two characters give 12 bits, of which the first 8, 01000001,
    // form the byte for "A" and the last four, 0001, are lost in decoding. Encoding that byte
    // again yields QQ==, whose spare bits are 0000, so QR== is not canonical even though a lenient
    // decoder reads it.
    QTest::newRow("dropped bits") << QStringLiteral("QR==") << false;
    QTest::newRow("three pads") << QStringLiteral("Q===") << false;
    // Eight characters satisfy the length rule and each group of four is valid by itself, so the
    // refusal comes from the rule that padding may stand only at the very end.
    QTest::newRow("data after padding") << QStringLiteral("QQ==QQ==") << false;
    // The URL-safe alphabet replaces + and / with - and _. Only the standard alphabet is accepted.
    QTest::newRow("url alphabet") << QStringLiteral("a-_b") << false;
    // Zero is a multiple of four, so the length rule alone would not refuse empty text; a minimum
    // length is needed as well.
    QTest::newRow("too short") << QString() << false;
    // 49152 characters are 12288 groups of four and decode to 36864 bytes. The next row uses
    // 49156, the next multiple of four, so it can fail only on size and not on the length rule.
    QTest::newRow("largest") << QString(49152, QLatin1Char('A')) << true;
    QTest::newRow("over the largest") << QString(49156, QLatin1Char('A')) << false;
}

void tst_NodeEditorMessages::canonicalBase64()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(isCanonicalBase64(text), accepted);
}

// The length limit belongs to the caller; the partner slot passes 16, which is why the last two
// rows use 16 and 17 characters.
void tst_NodeEditorMessages::safeIdentifier_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("leading hyphen") << QStringLiteral("-a") << false;
    QTest::newRow("leading colon") << QStringLiteral(":a") << false;
    // Hyphen, colon, underscore and dot are accepted inside an identifier, while the rows above
    // show that a hyphen or colon may not open one.
    QTest::newRow("all allowed marks") << QStringLiteral("a-b:c_d.e") << true;
    QTest::newRow("blank") << QStringLiteral("a b") << false;
    // A Unicode-aware letter test would accept this character, so the check has to be limited to
    // ASCII letters.
    QTest::newRow("non-ASCII letter") << QStringLiteral("é") << false;
    QTest::newRow("maximum length") << QString(16, QLatin1Char('x')) << true;
    QTest::newRow("one over") << QString(17, QLatin1Char('x')) << false;
}

void tst_NodeEditorMessages::safeIdentifier()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(isSafeIdentifier(text, 16), accepted);
}

void tst_NodeEditorMessages::jsonTime_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QDateTime>("expected");
    // A default-constructed QDateTime is invalid, and the table uses it to mean that the value
    // must not parse.
    const QDateTime invalid;
    QTest::newRow("zero") << QJsonValue(0) << invalid;
    QTest::newRow("negative") << QJsonValue(-5) << invalid;
    QTest::newRow("bool") << QJsonValue(true) << invalid;
    QTest::newRow("not a time") << QJsonValue(QStringLiteral("tomorrow")) << invalid;
    // Converting a double this large to a 64-bit integer is undefined in C++, so the range must be
    // checked before the conversion.
    QTest::newRow("beyond the year 9999") << QJsonValue(1e300) << invalid;
    // Numbers are seconds since the epoch and the fraction is dropped, not rounded: 1.9 becomes
    // second 1. Text times keep their milliseconds, as the last row shows.
    QTest::newRow("fraction truncated") << QJsonValue(1.9) << QDateTime::fromSecsSinceEpoch(1, QTimeZone::UTC);
    // 08:00 at an offset of +08:00 is midnight UTC on the same day, so the offset has to be
    // applied and not just cut off.
    QTest::newRow("offset converted")
        << QJsonValue(QStringLiteral("2024-01-01T08:00:00+08:00"))
        << QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::UTC);
    QTest::newRow("milliseconds")
        << QJsonValue(QStringLiteral("2024-01-01T00:00:00.250Z"))
        << QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0, 250), QTimeZone::UTC);
}

void tst_NodeEditorMessages::jsonTime()
{
    QFETCH(QJsonValue, value);
    QFETCH(QDateTime, expected);
    const QDateTime time = parseJsonTime(value);
    // Validity is compared first, so a time that fails to parse is reported as such; the instants
    // are compared only when one is expected.
    QCOMPARE(time.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(time, expected);
}

// Checks the results only and does not measure time. Arrays of different length are unequal even
// when one is a prefix of the other, and two empty arrays are equal.
void tst_NodeEditorMessages::constantTimeEquality()
{
    QVERIFY(constantTimeEquals("abc", "abc"));
    QVERIFY(!constantTimeEquals("abc", "abd"));
    QVERIFY(!constantTimeEquals("abc", "abcd"));
    QVERIFY(constantTimeEquals(QByteArray(), QByteArray()));
}

// --- Device commands -------------------------------------------------------------

void tst_NodeEditorMessages::deviceCommandRefusals_data()
{
    QTest::addColumn<QJsonObject>("command");
    QTest::addColumn<QString>("error");

    // Several different mistakes share one text, so a row proves which group of checks refused the
    // command, not which field did.
    const QString typeText = QStringLiteral("命令类型或协议版本无效");
    const QString boundsText = QStringLiteral("命令必须包含有界的 commandId、实时/存档槽位、单一稳定设备 ID、关卡和场景");
    const QString whitelistText = QStringLiteral("当前设备能力或操作不在安全白名单中");
    const QString timeText = QStringLiteral("命令时间字段无效");
    const QString contextText = QStringLiteral("命令上下文字段过长");
    const QJsonObject base = command(QStringLiteral("c1"));
    // Copies the valid base command and replaces one field, so a row's refusal can come only from
    // that change. The base itself stays untouched for the next row.
    const auto with = [&base](const char *key, const QJsonValue &value) {
        QJsonObject c = base;
        c.insert(QLatin1StringView(key), value);
        return c;
    };
    // Replaces the whole target object, leaving the device list as its only member. A command must
    // name exactly one device, as text of at most 256 characters.
    const auto devices = [&with](const QJsonArray &ids) {
        return with("target", QJsonObject{{QStringLiteral("persistentDeviceIds"), ids}});
    };

    QTest::newRow("wrong type") << with("type", QStringLiteral("device.commands")) << typeText;
    QTest::newRow("wrong protocol") << with("protocol", QStringLiteral("calder-control.v2")) << typeText;
    QTest::newRow("commandId 129") << with("commandId", QString(129, QLatin1Char('a'))) << boundsText;
    // Identifiers are trimmed before they are measured, so three blanks count as empty.
    QTest::newRow("commandId blanks") << with("commandId", QStringLiteral("   ")) << boundsText;
    QTest::newRow("two devices") << devices({QStringLiteral("a"), QStringLiteral("b")}) << boundsText;
    QTest::newRow("device is a number") << devices({7}) << boundsText;
    QTest::newRow("device 257") << devices({QString(257, QLatin1Char('d'))}) << boundsText;
    // Slots run from -1, the live game, to 99. These four rows cover one step outside each end, a
    // fraction, and a number sent as text, which is not converted.
    QTest::newRow("slot -2") << with("slotIndex", -2) << boundsText;
    QTest::newRow("slot 100") << with("slotIndex", 100) << boundsText;
    QTest::newRow("slot 2.5") << with("slotIndex", 2.5) << boundsText;
    QTest::newRow("slot as text") << with("slotIndex", QStringLiteral("2")) << boundsText;
    QTest::newRow("mission blanks") << with("missionKey", QStringLiteral("  ")) << boundsText;
    QTest::newRow("scene 257") << with("sceneName", QString(257, QLatin1Char('s'))) << boundsText;
    QTest::newRow("breaker open") << with("capability", QStringLiteral("breaker.energy")) << whitelistText;
    QTest::newRow("capability case") << with("capability", QStringLiteral("Switch.Position")) << whitelistText;
    // The whitelist judges capability and operation as a pair: "charge" is refused here but passes
    // with breaker.energy in deviceCommandIsRebuilt.
    QTest::newRow("switch charge") << with("operation", QStringLiteral("charge")) << whitelistText;
    // Carries two mistakes at once, a slot above 99 and an unknown capability, to fix the order of
    // the checks: the bounds text must win over the whitelist text.
    QJsonObject both = with("slotIndex", 100);
    both.insert(QStringLiteral("capability"), QStringLiteral("other"));
    QTest::newRow("bounds reported before the whitelist") << both << boundsText;
    QTest::newRow("createdAt zero") << with("createdAt", 0) << timeText;
    QTest::newRow("createdAt negative") << with("createdAt", -1) << timeText;
    QTest::newRow("createdAt empty") << with("createdAt", QString()) << timeText;
    // The text consists of digits only, 65 of them. A time sent as text is bounded in length and
    // is refused with the time message.
    QTest::newRow("createdAt 65 characters") << with("createdAt", QString(65, QLatin1Char('1'))) << timeText;
    // Both optional fields are bad here, which fixes that time fields are checked before context
    // fields.
    QJsonObject timeAndContext = with("expiresAt", QString(65, QLatin1Char('1')));
    timeAndContext.insert(QStringLiteral("saveId"), QString(257, QLatin1Char('x')));
    QTest::newRow("time reported before context") << timeAndContext << timeText;
    QTest::newRow("saveId 257") << with("saveId", QString(257, QLatin1Char('x'))) << contextText;
}

// A refusal must leave the caller's output object exactly as it was, so the object starts with a
// marker that has to survive the call.
void tst_NodeEditorMessages::deviceCommandRefusals()
{
    QFETCH(QJsonObject, command);
    QFETCH(QString, error);
    QJsonObject sanitised{{QStringLiteral("untouched"), true}};
    QString message;
    QVERIFY(!NodeEditorLocalServer::validateDeviceCommand(command, &sanitised, &message));
    QCOMPARE(message, error);
    // The extra parentheses keep the comma inside the braces from being read by the preprocessor
    // as a separator between macro arguments.
    QCOMPARE(sanitised, (QJsonObject{{QStringLiteral("untouched"), true}}));
}

// The sanitised command is built anew from known fields and is not a filtered copy of the input.
// The unknown "script" and "commandDigest" keys and the extra member of the target must vanish,
// and identifiers come out trimmed.
void tst_NodeEditorMessages::deviceCommandIsRebuilt()
{
    QJsonObject input = command(QStringLiteral("  c-42  "), QStringLiteral("  QF-7 "), QStringLiteral(" switch.position "),
                                QStringLiteral("close"), 3);
    input.insert(QStringLiteral("slotIndex"), 3.0);
    // Contradicts the operation on purpose. The output value is derived from the operation, so
    // "close" must give "closed" whatever the sender claims.
    input.insert(QStringLiteral("value"), QStringLiteral("open"));
    input.insert(QStringLiteral("commandDigest"), QString(64, QLatin1Char('a')));
    input.insert(QStringLiteral("script"), QStringLiteral("rm -rf"));
    QJsonObject target = input.value(QStringLiteral("target")).toObject();
    target.insert(QStringLiteral("extra"), 1);
    input.insert(QStringLiteral("target"), target);

    QJsonObject sanitised;
    // The error pointer may be null when the caller does not want the text.
    QVERIFY(NodeEditorLocalServer::validateDeviceCommand(input, &sanitised, nullptr));
    const QJsonObject expected{
        {QStringLiteral("type"), QStringLiteral("device.command")},
        {QStringLiteral("protocol"), QLatin1String(kProtocol)},
        {QStringLiteral("commandId"), QStringLiteral("c-42")},
        {QStringLiteral("missionKey"), QStringLiteral("m1")},
        {QStringLiteral("sceneName"), QStringLiteral("s1")},
        {QStringLiteral("slotIndex"), 3},
        {QStringLiteral("target"), QJsonObject{{QStringLiteral("persistentDeviceIds"), QJsonArray{QStringLiteral("QF-7")}}}},
        {QStringLiteral("capability"), QStringLiteral("switch.position")},
        {QStringLiteral("operation"), QStringLiteral("close")},
        {QStringLiteral("value"), QStringLiteral("closed")},
    };
    // Compares whole objects, so a surplus key in the output fails the test just as a missing one
    // does.
    QCOMPARE(sanitised, expected);

    // A breaker command carries no value, whatever the sender wrote.
    QJsonObject breaker = command(QStringLiteral("c2"), QStringLiteral("QF-1"), QStringLiteral("breaker.energy"),
                                  QStringLiteral("charge"), -1);
    breaker.insert(QStringLiteral("value"), QStringLiteral("open"));
    // The output object still holds the "closed" value from the first call. That the key is gone
    // afterwards shows that the output is replaced as a whole and not merged into.
    QVERIFY(NodeEditorLocalServer::validateDeviceCommand(breaker, &sanitised, nullptr));
    QVERIFY(!sanitised.contains(QStringLiteral("value")));
    QCOMPARE(sanitised.value(QStringLiteral("slotIndex")).toInt(), -1);
}

// An optional field of an unsuitable JSON type is dropped silently while the command still passes.
// That differs from a field of a suitable type with a bad value, such as a createdAt of 0, which
// refuses the whole command.
void tst_NodeEditorMessages::deviceCommandOptionalFields_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("kept");
    QTest::newRow("createdAt seconds") << QStringLiteral("createdAt") << QJsonValue(1700000000) << true;
    QTest::newRow("expiresAt text") << QStringLiteral("expiresAt") << QJsonValue(QStringLiteral("2030-01-01T00:00:00Z")) << true;
    QTest::newRow("createdAt null") << QStringLiteral("createdAt") << QJsonValue(QJsonValue::Null) << false;
    QTest::newRow("createdAt bool") << QStringLiteral("createdAt") << QJsonValue(true) << false;
    // 256 characters is the longest context field that passes; deviceCommandRefusals shows 257
    // refused.
    QTest::newRow("saveId 256") << QStringLiteral("saveId") << QJsonValue(QString(256, QLatin1Char('x'))) << true;
    QTest::newRow("saveId empty") << QStringLiteral("saveId") << QJsonValue(QString()) << true;
    QTest::newRow("sceneRevision number") << QStringLiteral("sceneRevision") << QJsonValue(12) << true;
    // Context fields are passed on unchanged, blanks included, whereas commandId and the device ID
    // are trimmed.
    QTest::newRow("clientId untrimmed") << QStringLiteral("clientId") << QJsonValue(QStringLiteral(" c ")) << true;
    QTest::newRow("gameSessionId bool") << QStringLiteral("gameSessionId") << QJsonValue(false) << false;
    QTest::newRow("baseRevision object") << QStringLiteral("baseRevision") << QJsonValue(QJsonObject{}) << false;
}

void tst_NodeEditorMessages::deviceCommandOptionalFields()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(bool, kept);
    QJsonObject input = command(QStringLiteral("c1"));
    input.insert(key, value);
    QJsonObject sanitised;
    QVERIFY(NodeEditorLocalServer::validateDeviceCommand(input, &sanitised, nullptr));
    QCOMPARE(sanitised.contains(key), kept);
    if (kept)
        QCOMPARE(sanitised.value(key), value);
}

// --- Layout snapshots -----------------------------------------------------------

void tst_NodeEditorMessages::layoutSnapshot_data()
{
    QTest::addColumn<QJsonObject>("message");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("error"); // empty: accepted

    const QJsonObject request{{QStringLiteral("type"), QStringLiteral("layout.snapshot.request")},
                              {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                              {QStringLiteral("requestId"), QStringLiteral("r1")},
                              {QStringLiteral("capability"), QStringLiteral("layout.snapshot.v1")},
                              {QStringLiteral("snapshotFormat"), QStringLiteral("calder.layout.snapshot.v1")},
                              {QStringLiteral("encoding"), QStringLiteral("gzip+base64")}};
    // The counts sit exactly on their limits: 64 chunks, 2097152 bytes (2 MiB) compressed and
    // 8388608 bytes (8 MiB) uncompressed. One more of each is refused below. The digest is 64
    // hexadecimal digits, and the upper-case letters show that case does not matter.
    const QJsonObject begin{{QStringLiteral("type"), QStringLiteral("layout.snapshot.begin")},
                            {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                            {QStringLiteral("requestId"), QStringLiteral("r1")},
                            {QStringLiteral("transferId"), QStringLiteral("t1")},
                            {QStringLiteral("snapshotFormat"), QStringLiteral("calder.layout.snapshot.v1")},
                            {QStringLiteral("encoding"), QStringLiteral("gzip+base64")},
                            {QStringLiteral("chunkCount"), 64},
                            {QStringLiteral("compressedBytes"), 2097152},
                            {QStringLiteral("uncompressedBytes"), 8388608},
                            {QStringLiteral("sha256"), QString(64, QLatin1Char('A'))}};
    // The end message reuses the begin metadata and changes only the type.
    QJsonObject end = begin;
    end.insert(QStringLiteral("type"), QStringLiteral("layout.snapshot.end"));
    // Chunk indexes start at zero, so with at most 64 chunks the last index is 63 and 64 is
    // refused.
    const QJsonObject chunk{{QStringLiteral("type"), QStringLiteral("layout.snapshot.chunk")},
                            {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                            {QStringLiteral("requestId"), QStringLiteral("r1")},
                            {QStringLiteral("transferId"), QStringLiteral("t1")},
                            {QStringLiteral("index"), 63},
                            {QStringLiteral("data"), QStringLiteral("QUJD")}};
    const QJsonObject rejection{{QStringLiteral("type"), QStringLiteral("layout.snapshot.rejected")},
                                {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                                {QStringLiteral("requestId"), QStringLiteral("r1")},
                                {QStringLiteral("reasonCode"), QStringLiteral("level_busy")}};
    // Takes the message by value, so each row alters its own copy and the templates stay valid.
    const auto with = [](QJsonObject m, const char *key, const QJsonValue &value) {
        m.insert(QLatin1StringView(key), value);
        return m;
    };
    const QString editor = QStringLiteral("editor");
    const QString game = QStringLiteral("game");

    QTest::newRow("request") << request << editor << QString();
    QTest::newRow("requestId 128") << with(request, "requestId", QString(128, QLatin1Char('r'))) << editor << QString();
    QTest::newRow("requestId 129") << with(request, "requestId", QString(129, QLatin1Char('r'))) << editor
                                   << QStringLiteral("layout snapshot requestId is invalid");
    QTest::newRow("requestId leading underscore") << with(request, "requestId", QStringLiteral("_r")) << editor
                                                  << QStringLiteral("layout snapshot requestId is invalid");
    QTest::newRow("requestId inner colon") << with(request, "requestId", QStringLiteral("r:_1")) << editor << QString();
    // A wrong protocol has no text of its own; it is reported with the same message as a bad
    // requestId.
    QTest::newRow("protocol") << with(request, "protocol", QStringLiteral("x")) << editor
                              << QStringLiteral("layout snapshot requestId is invalid");
    // The capability and the snapshot format differ only by the "calder." prefix and are not
    // interchangeable.
    QTest::newRow("request capability is the format")
        << with(request, "capability", QStringLiteral("calder.layout.snapshot.v1")) << editor
        << QStringLiteral("layout snapshot request metadata is invalid");
    QTest::newRow("request encoding case") << with(request, "encoding", QStringLiteral("GZIP+base64")) << editor
                                           << QStringLiteral("layout snapshot request metadata is invalid");
    // The role decides the direction: requests come only from the editor, and the begin row below
    // shows that responses must not come from it. The same message passes or fails depending on
    // who sent it.
    QTest::newRow("request from the game") << request << game
                                           << QStringLiteral("layout snapshot request metadata is invalid");
    QTest::newRow("begin from the editor") << begin << editor
                                           << QStringLiteral("layout snapshot response direction is invalid");
    QTest::newRow("begin at the limits") << begin << game << QString();
    QTest::newRow("chunkCount 65") << with(begin, "chunkCount", 65) << game
                                   << QStringLiteral("layout snapshot begin metadata is invalid");
    QTest::newRow("chunkCount 0") << with(begin, "chunkCount", 0) << game
                                  << QStringLiteral("layout snapshot begin metadata is invalid");
    QTest::newRow("compressedBytes over") << with(begin, "compressedBytes", 2097153) << game
                                          << QStringLiteral("layout snapshot begin metadata is invalid");
    QTest::newRow("uncompressedBytes over") << with(begin, "uncompressedBytes", 8388609) << game
                                            << QStringLiteral("layout snapshot begin metadata is invalid");
    QTest::newRow("uncompressedBytes fraction") << with(begin, "uncompressedBytes", 1.5) << game
                                                << QStringLiteral("layout snapshot begin metadata is invalid");
    QTest::newRow("sha256 63") << with(begin, "sha256", QString(63, QLatin1Char('a'))) << game
                               << QStringLiteral("layout snapshot begin metadata is invalid");
    // A default QJsonValue is null, and inserting it keeps the key, so this row tests a null
    // transferId and not an absent one.
    QTest::newRow("transferId null") << with(begin, "transferId", QJsonValue()) << game
                                        << QStringLiteral("layout snapshot transferId is invalid");
    // Bad metadata in an end message is reported with the message type text, not with the begin
    // metadata text.
    QTest::newRow("end with a bad sha256") << with(end, "sha256", QStringLiteral("zz")) << game
                                           << QStringLiteral("layout snapshot message type is invalid");
    QTest::newRow("end") << end << game << QString();
    QTest::newRow("chunk") << chunk << game << QString();
    QTest::newRow("chunk index 64") << with(chunk, "index", 64) << game
                                    << QStringLiteral("layout snapshot chunk is invalid");
    QTest::newRow("chunk data 3") << with(chunk, "data", QStringLiteral("QUJ")) << game
                                  << QStringLiteral("layout snapshot chunk is invalid");
    // The length is eight and both groups decode on their own, but padding may not be followed by
    // more data.
    QTest::newRow("chunk data padded early") << with(chunk, "data", QStringLiteral("QQ==QUJD")) << game
                                             << QStringLiteral("layout snapshot chunk is invalid");
    QTest::newRow("chunk data dropped bits") << with(chunk, "data", QStringLiteral("QR==")) << game
                                             << QStringLiteral("layout snapshot chunk is invalid");
    // A rejection needs neither a transferId nor a message.
    QTest::newRow("rejection minimal") << rejection << game << QString();
    QTest::newRow("rejection upper-case code") << with(rejection, "reasonCode", QStringLiteral("Busy")) << game
                                               << QStringLiteral("layout snapshot rejection is invalid");
    QTest::newRow("rejection code with leading underscore")
        << with(rejection, "reasonCode", QStringLiteral("_busy")) << game
        << QStringLiteral("layout snapshot rejection is invalid");
    QTest::newRow("rejection code 65") << with(rejection, "reasonCode", QString(65, QLatin1Char('a'))) << game
                                       << QStringLiteral("layout snapshot rejection is invalid");
    QTest::newRow("rejection message 513") << with(rejection, "message", QString(513, QLatin1Char('m'))) << game
                                           << QStringLiteral("layout snapshot rejection is invalid");
    // The message may be left out, as in the minimal row, but when present it must be text, so
    // null does not count as absent.
    QTest::newRow("rejection message null") << with(rejection, "message", QJsonValue(QJsonValue::Null)) << game
                                            << QStringLiteral("layout snapshot rejection is invalid");
    QTest::newRow("unknown type from the game")
        << with(chunk, "type", QStringLiteral("layout.snapshot.other")) << game
        << QStringLiteral("layout snapshot message type is invalid");
}

// The error column serves two purposes: empty means that the call must return true, and the text
// must then stay empty as well.
void tst_NodeEditorMessages::layoutSnapshot()
{
    QFETCH(QJsonObject, message);
    QFETCH(QString, role);
    QFETCH(QString, error);
    QString text;
    QCOMPARE(NodeEditorLocalServer::validateLayoutSnapshotMessage(message, role, &text), error.isEmpty());
    QCOMPARE(text, error);
}

void tst_NodeEditorMessages::layoutRejectionBuiltByBridge()
{
    const QJsonObject rejection = NodeEditorLocalServer::layoutSnapshotRejected(
        QStringLiteral("r-1"), QStringLiteral("game_unavailable"), QStringLiteral("游戏未连接，无法同步当前关卡布局。"));
    QString error;
    // The bridge's own answer passes the rules the editor holds the game to.
    QVERIFY2(NodeEditorLocalServer::validateLayoutSnapshotMessage(rejection, QStringLiteral("game"), &error),
             qPrintable(error));
    // A rejection made by the bridge belongs to no transfer, so it carries no transferId. The same
    // text is sent under both "reason" and "message".
    QVERIFY(!rejection.contains(QStringLiteral("transferId")));
    QCOMPARE(rejection.value(QStringLiteral("reason")), rejection.value(QStringLiteral("message")));
}

// --- Game responses ---------------------------------------------------------------

void tst_NodeEditorMessages::gameResponse_data()
{
    QTest::addColumn<QJsonObject>("message");
    QTest::addColumn<QString>("error");
    // Takes commandId as a QJsonValue, so a row could also pass something other than text.
    const auto response = [](const QString &type, const QJsonValue &commandId) {
        return QJsonObject{{QStringLiteral("type"), type},
                           {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                           {QStringLiteral("commandId"), commandId}};
    };
    QTest::newRow("accepted 128") << response(QStringLiteral("command.accepted"), QString(128, QLatin1Char('c')))
                                  << QString();
    QTest::newRow("accepted 129") << response(QStringLiteral("command.accepted"), QString(129, QLatin1Char('c')))
                                  << QStringLiteral("game response commandId is invalid");
    QTest::newRow("completed blanks") << response(QStringLiteral("command.completed"), QStringLiteral("   "))
                                      << QStringLiteral("game response commandId is invalid");
    // State messages answer no command, so this one passes with neither a commandId nor a
    // protocol.
    QTest::newRow("state delta") << QJsonObject{{QStringLiteral("type"), QStringLiteral("device.state.delta")}}
                                 << QString();
    // The commandId is well formed, so the refusal rests on the type alone: device commands do not
    // come from the game.
    QTest::newRow("device command from the game") << response(QStringLiteral("device.command"), QStringLiteral("c"))
                                                  << QStringLiteral("message type is not allowed for game");
    // Layout messages from the game are held to the layout rules, and the error is the same text
    // that validateLayoutSnapshotMessage gives.
    QTest::newRow("rejection without a reason code")
        << QJsonObject{{QStringLiteral("type"), QStringLiteral("layout.snapshot.rejected")},
                       {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                       {QStringLiteral("requestId"), QStringLiteral("r")}}
        << QStringLiteral("layout snapshot rejection is invalid");
}

void tst_NodeEditorMessages::gameResponse()
{
    QFETCH(QJsonObject, message);
    QFETCH(QString, error);
    QString text;
    QCOMPARE(NodeEditorLocalServer::validateGameMessage(message, &text), error.isEmpty());
    QCOMPARE(text, error);
}

// --- Context key and time ---------------------------------------------------------

void tst_NodeEditorMessages::contextKey_data()
{
    QTest::addColumn<QJsonObject>("command");
    QTest::addColumn<QString>("key");
    // The key joins mission, scene, slot, device and capability with bars after trimming. The
    // operation is left out, so "open" and "close" for the same device and slot share one key.
    QTest::newRow("trimmed parts") << command(QStringLiteral("c"), QStringLiteral(" QF-1 "), QStringLiteral(" switch.position "),
                                              QStringLiteral("open"), 2, QStringLiteral(" m1"), QStringLiteral("s1 "))
                                   << QStringLiteral("m1|s1|2|QF-1|switch.position");
    // Slot -1 is the live game and has no saved context to identify, so the key is empty. A
    // command without a device gets an empty key too.
    QTest::newRow("live slot has no key") << command(QStringLiteral("c"), QStringLiteral("QF-1"),
                                                     QStringLiteral("switch.position"), QStringLiteral("open"), -1)
                                          << QString();
    QTest::newRow("no device") << command(QStringLiteral("c"), QString()) << QString();
}

void tst_NodeEditorMessages::contextKey()
{
    QFETCH(QJsonObject, command);
    QFETCH(QString, key);
    QCOMPARE(NodeEditorLocalServer::commandContextKey(command), key);
}

void tst_NodeEditorMessages::commandTime_data()
{
    QTest::addColumn<QJsonObject>("command");
    QTest::addColumn<qint64>("ms");
    // The fraction counts here: 1.5 seconds is 1500 ms. Whole seconds, as parseJsonTime returns
    // for numbers, would give 1000.
    QTest::newRow("seconds") << QJsonObject{{QStringLiteral("createdAt"), 1.5}} << qint64(1500);
    QTest::newRow("text") << QJsonObject{{QStringLiteral("createdAt"), QStringLiteral("1970-01-01T00:00:02.000Z")}}
                          << qint64(2000);
    // Without createdAt, the time is taken from queuedAt.
    QTest::newRow("queued time") << QJsonObject{{QStringLiteral("queuedAt"), QStringLiteral("1970-01-01T00:00:03.000Z")}}
                                 << qint64(3000);
    // Zero stands for "no usable time", which fits because zero and negative times are refused
    // elsewhere too.
    QTest::newRow("nothing") << QJsonObject{{QStringLiteral("createdAt"), -1}} << qint64(0);
}

void tst_NodeEditorMessages::commandTime()
{
    QFETCH(QJsonObject, command);
    QFETCH(qint64, ms);
    QCOMPARE(NodeEditorLocalServer::commandTimeMs(command), ms);
}

// Creates a QCoreApplication and no GUI, so the tests run without a display. The .moc file is
// included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_NodeEditorMessages)
#include "tst_nodeeditormessages.moc"
