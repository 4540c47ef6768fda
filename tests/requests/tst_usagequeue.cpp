/*
 * Checks the free functions that keep usage events in a JSON array: validating an event, adding it
 * with bookkeeping, evicting at a limit, saving and loading, and preparing one for sending.
 * Helpers build a complete valid event, which a test then spoils or marks in one respect. The
 * queue is passed in and the changed one comes back as the result, so the tests chain calls and
 * compare arrays. No state is shared between tests; each builds its own queue from an empty array.
 */
#include "controller/usageevents.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>

namespace {

// The braces are left off because validation refuses a braced id, as the "braced id" row shows.
QString newSessionId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Builds an event of 11 members that passes validation when the type is start, heartbeat or end.
// The default session id is evaluated on each call, so two events made without one get different
// ids. The size checks further down count from these 11 members.
QJsonObject usageEvent(const QString &type, const QString &userId = QStringLiteral("42"),
                  const QString &sessionId = newSessionId())
{
    return QJsonObject{
        {"user_id", userId},
        {"app_kind", "launcher"},
        {"app_identifier", "Tarsenn"},
        {"category", ""},
        {"display_name", "Tarsenn Launcher"},
        {"app_version", "3.3.64"},
        {"launcher_version", "3.3.64"},
        {"usage_session_id", sessionId},
        {"event_type", type},
        {"duration_seconds", 0},
        {"event_time", "2025-01-31T08:15:02.123Z"},
    };
}

QStringList types(const QJsonArray &queue)
{
    QStringList result;
    for (const QJsonValue &value : queue)
        result << value.toObject().value("event_type").toString();
    return result;
}

// Reads app_identifier as a label, since several events of one type could not be told apart by
// type alone.
QStringList markers(const QJsonArray &queue)
{
    QStringList result;
    for (const QJsonValue &value : queue)
        result << value.toObject().value("app_identifier").toString();
    return result;
}

QJsonObject marked(const QString &type, int marker)
{
    QJsonObject e = usageEvent(type);
    e.insert("app_identifier", QString::number(marker));
    return e;
}

// Stricter than validation: lower case only, version digit 4 and variant digit 8, 9, a or b, which
// is the form expected of ids the queue makes itself.
const QRegularExpression kLowerUuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
// Requires exactly three fraction digits and a closing Z, so a local time or one without
// milliseconds does not match.
const QRegularExpression kIsoUtcMs(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));

} // namespace

// Qt Test runs the private slots as tests, and a slot named with _data supplies the rows for the
// slot of the same name without it. Renaming one means renaming the other.
class TestUsageQueue : public QObject
{
    Q_OBJECT

private slots:
    void validity_data();
    void validity();
    void enqueueAddsBookkeepingAndDropsSecrets();
    void enqueueKeepsOrFillsEventTime();
    void enqueueRejectsInvalid();
    void evictionPrefersHeartbeats_data();
    void evictionPrefersHeartbeats();
    void fullQueueOfTheRealLimit();
    void smallLimitsKeepTheNewest_data();
    void smallLimitsKeepTheNewest();
    void loadKeepsValidEvents();
    void loadRefusesWhatIsNoQueue_data();
    void loadRefusesWhatIsNoQueue();
    void roundTripKeepsOrder();
    void lookupRemoveAndAttempts();
    void prepareForSend();
    void retryDelays_data();
    void retryDelays();
};

void TestUsageQueue::validity_data()
{
    QTest::addColumn<QJsonObject>("event");
    QTest::addColumn<bool>("valid");

    QTest::newRow("start") << usageEvent("start") << true;
    QTest::newRow("heartbeat") << usageEvent("heartbeat") << true;
    QTest::newRow("end") << usageEvent("end") << true;
    // Upper-case hex digits are accepted on input, although ids made by the queue are lower case.
    QTest::newRow("upper-case session id") << usageEvent("end", "42", "6F9619FF-8B86-4011-B42D-00CF4FC964FF") << true;
    QTest::newRow("version 1 id") << usageEvent("end", "42", "6f9619ff-8b86-1011-b42d-00cf4fc964ff") << true;
    // The version is the first digit of the third group. The rows accept 1 and 4 and refuse 0 and
    // 6.
    QTest::newRow("version 0 id") << usageEvent("end", "42", "6f9619ff-8b86-0011-b42d-00cf4fc964ff") << false;
    QTest::newRow("version 6 id") << usageEvent("end", "42", "6f9619ff-8b86-6011-b42d-00cf4fc964ff") << false;
    // The variant is the first digit of the fourth group; c lies outside the range 8 to b.
    QTest::newRow("variant c") << usageEvent("end", "42", "6f9619ff-8b86-4011-c42d-00cf4fc964ff") << false;
    QTest::newRow("braced id") << usageEvent("end", "42", "{6f9619ff-8b86-4011-b42d-00cf4fc964ff}") << false;
    QTest::newRow("type Start") << usageEvent("Start") << false;
    QTest::newRow("type stop") << usageEvent("stop") << false;
    QTest::newRow("empty user") << usageEvent("start", "") << false;
    // The number 42 must fail where the string "42" passes: validation checks the JSON type and
    // does not convert.
    QJsonObject numericUser = usageEvent("start");
    numericUser.insert("user_id", 42);
    QTest::newRow("numeric user id") << numericUser << false;
    QJsonObject noKind = usageEvent("start");
    noKind.remove("app_kind");
    QTest::newRow("no app kind") << noKind << false;
    QJsonObject numericType = usageEvent("start");
    numericType.insert("event_type", 1);
    QTest::newRow("numeric type") << numericType << false;
}

void TestUsageQueue::validity()
{
    QFETCH(QJsonObject, event);
    QFETCH(bool, valid);
    QCOMPARE(isValidUsageEvent(event), valid);
}

void TestUsageQueue::enqueueAddsBookkeepingAndDropsSecrets()
{
    QJsonObject withSecrets = usageEvent("start");
    withSecrets.insert("launcher_session_token", "SECRET");
    withSecrets.insert("launcher_device_id", "DEVICE");
    // The inner call queues a plain event at index 0, and the outer one adds the event with the
    // two extra members at index 1.
    const QJsonArray queue = enqueueUsageEvent(enqueueUsageEvent({}, usageEvent("start"), 2048), withSecrets, 2048);
    QCOMPARE(queue.size(), 2);
    const QJsonObject queued = queue.at(1).toObject();
    QVERIFY(!queued.contains("launcher_session_token"));
    QVERIFY(!queued.contains("launcher_device_id"));
    QVERIFY(kLowerUuid.match(queued.value("_queue_id").toString()).hasMatch());
    QVERIFY(kIsoUtcMs.match(queued.value("_queued_at").toString()).hasMatch());
    // Comparing with a QJsonValue checks the type too; a missing member or the text "0" would fail
    // here, while toInt() would turn both into 0.
    QCOMPARE(queued.value("_attempts"), QJsonValue(0));
    QVERIFY(queue.at(0).toObject().value("_queue_id") != queued.value("_queue_id"));
    // The 11 event members plus _queue_id, _queued_at and _attempts make 14, so a leftover or
    // unexpected member shows up here.
    QCOMPARE(queued.size(), 14);
}

void TestUsageQueue::enqueueKeepsOrFillsEventTime()
{
    QJsonObject noTime = usageEvent("end");
    noTime.remove("event_time");
    QJsonObject emptyTime = usageEvent("end");
    emptyTime.insert("event_time", "");
    // The nested calls give index 0 a preset time, index 1 no time and index 2 an empty one. The
    // first must stay as given; the other two must be filled in.
    const QJsonArray queue = enqueueUsageEvent(enqueueUsageEvent(enqueueUsageEvent({}, usageEvent("end"), 10), noTime, 10),
                                               emptyTime, 10);
    QCOMPARE(queue.at(0).toObject().value("event_time").toString(), QStringLiteral("2025-01-31T08:15:02.123Z"));
    QVERIFY(kIsoUtcMs.match(queue.at(1).toObject().value("event_time").toString()).hasMatch());
    QVERIFY(kIsoUtcMs.match(queue.at(2).toObject().value("event_time").toString()).hasMatch());
}

void TestUsageQueue::enqueueRejectsInvalid()
{
    const QJsonArray queue = enqueueUsageEvent({}, usageEvent("start"), 10);
    // The capital S makes the event invalid, and the queue must come back unchanged, with no error
    // value to look at.
    QCOMPARE(enqueueUsageEvent(queue, usageEvent("Start"), 10), queue);
}

void TestUsageQueue::evictionPrefersHeartbeats_data()
{
    QTest::addColumn<QStringList>("existing"); // types, oldest first; markers are indexes
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("expectedMarkers");

    // Four events at a limit of 4 need one place: the heartbeat at index 1 goes, although the
    // start at index 0 is older.
    QTest::newRow("oldest heartbeat goes")
        << QStringList{"start", "heartbeat", "heartbeat", "end"} << 4 << QStringList{"0", "2", "3", "new"};
    QTest::newRow("oldest event when no heartbeat")
        << QStringList{"start", "end", "start", "end"} << 4 << QStringList{"1", "2", "3", "new"};
    QTest::newRow("room left") << QStringList{"start", "heartbeat"} << 4 << QStringList{"0", "1", "new"};
    // Five events at a limit of 3 must shrink to two before the new one fits. Heartbeats 0 and 2
    // go first, then the oldest one left, start 1, which leaves 3 and 4.
    QTest::newRow("over the limit already")
        << QStringList{"heartbeat", "start", "heartbeat", "end", "start"} << 3 << QStringList{"3", "4", "new"};
}

void TestUsageQueue::evictionPrefersHeartbeats()
{
    QFETCH(QStringList, existing);
    QFETCH(int, limit);
    QFETCH(QStringList, expectedMarkers);
    QJsonArray queue;
    // The limit of 100 keeps set-up from evicting anything, so only the final call with the row's
    // limit does.
    for (int i = 0; i < existing.size(); ++i)
        queue = enqueueUsageEvent(queue, marked(existing.at(i), i), 100);
    QJsonObject incoming = usageEvent("end");
    incoming.insert("app_identifier", "new");
    QCOMPARE(markers(enqueueUsageEvent(queue, incoming, limit)), expectedMarkers);
}

void TestUsageQueue::fullQueueOfTheRealLimit()
{
    QCOMPARE(UsageEvents::kQueueLimit, 2048);
    QJsonArray queue;
    // Fills the queue to exactly its limit, with heartbeats only at 100 and 700, so nothing is
    // evicted yet.
    for (int i = 0; i < UsageEvents::kQueueLimit; ++i)
        queue = enqueueUsageEvent(queue, marked(i == 100 || i == 700 ? "heartbeat" : "start", i), UsageEvents::kQueueLimit);
    QCOMPARE(queue.size(), 2048);
    // One event too many pushes out heartbeat 100 alone. The newer heartbeat 700 and the older
    // start 0 both stay.
    queue = enqueueUsageEvent(queue, marked("end", 5000), UsageEvents::kQueueLimit);
    QCOMPARE(queue.size(), 2048);
    QStringList kept = markers(queue);
    QVERIFY(!kept.contains("100"));
    QVERIFY(kept.contains("700"));
    QCOMPARE(kept.first(), QStringLiteral("0"));
    QCOMPARE(kept.last(), QStringLiteral("5000"));
}

void TestUsageQueue::smallLimitsKeepTheNewest_data()
{
    // Limits of zero and below act like 1: the incoming event is kept and everything before it
    // goes.
    QTest::addColumn<int>("limit");
    QTest::newRow("0") << 0;
    QTest::newRow("1") << 1;
    QTest::newRow("-5") << -5;
}

void TestUsageQueue::smallLimitsKeepTheNewest()
{
    QFETCH(int, limit);
    QJsonArray queue;
    for (int i = 0; i < 3; ++i)
        queue = enqueueUsageEvent(queue, marked("heartbeat", i), 10);
    const QJsonArray result = enqueueUsageEvent(queue, marked("start", 9), limit);
    QCOMPARE(markers(result), QStringList{"9"});
}

void TestUsageQueue::loadKeepsValidEvents()
{
    QJsonObject withId = usageEvent("start");
    withId.insert("_queue_id", "kept-id");
    withId.insert("_attempts", 3);
    withId.insert("launcher_session_token", "OLD-SECRET");
    QJsonObject emptyId = usageEvent("end");
    emptyId.insert("_queue_id", "");
    // Of six elements three survive: the capitalised type, the number and the text are skipped one
    // by one without spoiling the rest of the array.
    const QJsonArray stored{withId, usageEvent("Start"), 5, "text", emptyId, usageEvent("heartbeat")};
    const QJsonArray queue = loadUsageQueue(QJsonDocument(stored).toJson());
    QCOMPARE(types(queue), (QStringList{"start", "end", "heartbeat"}));
    QCOMPARE(queue.at(0).toObject().value("_queue_id").toString(), QStringLiteral("kept-id"));
    // The stored count must survive loading, otherwise the retry count would start again after
    // each restart.
    QCOMPARE(queue.at(0).toObject().value("_attempts").toInt(), 3);
    QVERIFY(!queue.at(0).toObject().contains("launcher_session_token"));
    // An empty _queue_id is treated like a missing one: both events get a fresh id, and the ids
    // must differ because lookups and removal go by id.
    QVERIFY(kLowerUuid.match(queue.at(1).toObject().value("_queue_id").toString()).hasMatch());
    QVERIFY(kLowerUuid.match(queue.at(2).toObject().value("_queue_id").toString()).hasMatch());
    QVERIFY(queue.at(1).toObject().value("_queue_id") != queue.at(2).toObject().value("_queue_id"));

    // The limit is not applied on loading.
    QJsonArray many;
    // 2100 is more than the queue limit of 2048, so trimming during loading would show in the
    // size.
    for (int i = 0; i < 2100; ++i)
        many.append(usageEvent("heartbeat"));
    QCOMPARE(loadUsageQueue(serializeUsageQueue(many)).size(), 2100);
}

void TestUsageQueue::loadRefusesWhatIsNoQueue_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("object") << QByteArray(R"({"a":1})");
    QTest::newRow("broken") << QByteArray(R"([{"user_id":)");
    QTest::newRow("over the cap") << QByteArray("[" + QByteArray(kMaxStoredUsageQueueBytes, ' ') + "]");
}

void TestUsageQueue::loadRefusesWhatIsNoQueue()
{
    QFETCH(QByteArray, bytes);
    // Input that cannot be read as a queue gives an empty array, so a caller can go on with it
    // directly.
    QVERIFY(loadUsageQueue(bytes).isEmpty());
}

void TestUsageQueue::roundTripKeepsOrder()
{
    QJsonArray queue;
    for (const char *type : {"start", "heartbeat", "end"})
        queue = enqueueUsageEvent(queue, usageEvent(QLatin1String(type)), 2048);
    const QByteArray text = serializeUsageQueue(queue);
    QVERIFY(!text.contains('\n'));
    // Compares whole events, bookkeeping included, so loading must not renew ids, times or counts
    // that are already present.
    QCOMPARE(loadUsageQueue(text), queue);
}

void TestUsageQueue::lookupRemoveAndAttempts()
{
    QJsonArray queue;
    queue = enqueueUsageEvent(queue, usageEvent("start", "7"), 10);
    queue = enqueueUsageEvent(queue, usageEvent("heartbeat", "42"), 10);
    queue = enqueueUsageEvent(queue, usageEvent("end", "42"), 10);
    // The event of user 7 at index 0 is passed over, so the oldest one of user 42 is the heartbeat
    // at index 1.
    const QJsonObject first = firstQueuedEventForUser(queue, "42");
    QCOMPARE(first.value("event_type").toString(), QStringLiteral("heartbeat"));
    // "4" is only the beginning of "42"; user ids must match as a whole.
    QVERIFY(firstQueuedEventForUser(queue, "4").isEmpty());
    const QString id = first.value("_queue_id").toString();

    int attempts = -1;
    QJsonArray bumped = incrementUsageAttempts(queue, id, &attempts);
    QCOMPARE(attempts, 1);
    // Works on the array the first call returned, so the count goes from 0 to 1 to 2. The event of
    // user 7 keeps its 0.
    bumped = incrementUsageAttempts(bumped, id, &attempts);
    QCOMPARE(attempts, 2);
    QCOMPARE(firstQueuedEventForUser(bumped, "42").value("_attempts").toInt(), 2);
    QCOMPARE(bumped.at(0).toObject().value("_attempts").toInt(), 0);

    QJsonArray odd = queue;
    QJsonObject text = odd.at(1).toObject();
    text.insert("_attempts", "many");
    odd.replace(1, text);
    incrementUsageAttempts(odd, id, &attempts);
    QCOMPARE(attempts, 1); // a non-numeric count counts as 0
    // An unknown id leaves the queue as it was and writes 0 to the output, replacing the 1 left by
    // the call before.
    QCOMPARE(incrementUsageAttempts(queue, "missing", &attempts), queue);
    QCOMPARE(attempts, 0);

    const QJsonArray removed = removeQueuedUsageEvent(queue, id);
    QCOMPARE(types(removed), (QStringList{"start", "end"}));
    QCOMPARE(removeQueuedUsageEvent(queue, "missing"), queue);
}

void TestUsageQueue::prepareForSend()
{
    const QJsonObject queued = enqueueUsageEvent({}, usageEvent("end"), 10).at(0).toObject();
    const QJsonObject sent = prepareUsageEventForSend(queued, "TOKEN", "DEVICE");
    QVERIFY(!sent.contains("_queue_id"));
    QVERIFY(!sent.contains("_queued_at"));
    QVERIFY(!sent.contains("_attempts"));
    QCOMPARE(sent.value("launcher_session_token").toString(), QStringLiteral("TOKEN"));
    QCOMPARE(sent.value("launcher_device_id").toString(), QStringLiteral("DEVICE"));
    QVERIFY(!sent.contains("token")); // no application token on this call
    // Of the 14 queued members the three bookkeeping ones are taken out and two credentials are
    // added: 14 - 3 + 2 = 13.
    QCOMPARE(sent.size(), 13);
}

void TestUsageQueue::retryDelays_data()
{
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("delayMs");
    // The index is the number of failures. From 1 on the delay is 10000 doubled per further
    // failure, so 7 gives 640000; 8 would give 1280000 and is held at 900000.
    const QList<int> expected{10000, 10000, 20000, 40000, 80000, 160000, 320000, 640000, 900000, 900000};
    for (int n = 0; n < expected.size(); ++n)
        QTest::addRow("%d failures", n) << n << expected.at(n);
    // Doubling a million times would overflow any integer, so the ceiling must hold without
    // computing the full power.
    QTest::newRow("very many") << 1000000 << 900000;
}

void TestUsageQueue::retryDelays()
{
    QFETCH(int, attempts);
    QFETCH(int, delayMs);
    QCOMPARE(usageRetryDelayMs(attempts), delayMs);
}

// Creates a main() with a QCoreApplication, so the test needs no display. The .moc include after
// it is required because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestUsageQueue)
#include "tst_usagequeue.moc"
