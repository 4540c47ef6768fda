// Collision settings of a device: the three forms and their limits, and the
// check against the inspected model's nodes and the device's ports.

#include "templatefixtures.h"

#include "creator/collisionconfig.h"

#include <QVariantMap>
#include <QtTest>

using namespace TemplateFixtures;

namespace {

// Both arrays go in unchecked, so rows can plant malformed elements. selective({}) is the smallest
// accepted selective form, and the rows with a bad version or member start from it.
QJsonObject selective(const QJsonArray &meshNodes, const QJsonArray &portBoxes = {})
{
    return QJsonObject{ { "shape", "selective" }, { "version", 1 }, { "meshNodes", meshNodes }, { "portBoxes", portBoxes } };
}

// The defaults give a unit cube at the origin, well inside the port box limits, so a row has to
// spell out just the value it is testing.
QJsonObject portBox(const QString &portId, const QJsonArray &center = { 0, 0, 0 }, const QJsonArray &size = { 1, 1, 1 })
{
    return QJsonObject{ { "portId", portId }, { "center", center }, { "size", size } };
}

QJsonObject compound(const QJsonArray &boxes)
{
    return QJsonObject{ { "shape", "compound" }, { "version", 1 }, { "boxes", boxes } };
}

// The anchor may be the empty string, which a compound configuration accepts once; a second empty
// anchor counts as a duplicate.
QJsonObject partBox(const QString &anchor, const QJsonArray &center = { 0, 0, 0 }, const QJsonArray &size = { 1, 1, 1 })
{
    return QJsonObject{ { "anchorPath", anchor }, { "center", center }, { "size", size } };
}

// Carries no version member. The legacy form is closed, and adding a version to it makes it
// invalid.
QJsonObject legacyBox(const QJsonArray &center, const QJsonArray &size)
{
    return QJsonObject{ { "shape", "box" }, { "center", center }, { "size", size } };
}

// The index keeps the strings distinct ("n0", "n1", ...). With equal strings the 64-node row would
// break the duplicate rule instead of testing the count.
QJsonArray repeatedStrings(const QString &prefix, int count)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(QStringLiteral("%1%2").arg(prefix).arg(i));
    return array;
}

// The ids run p0, p1, ... so that they are unique and start with a letter, as the portId rule
// demands.
QJsonArray portBoxes(int count)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(portBox(QStringLiteral("p%1").arg(i)));
    return array;
}

QVariantMap node(const QString &path, bool hasMesh, int triangles, int primitives)
{
    return QVariantMap{ { "anchorPath", path }, { "hasMesh", hasMesh }, { "collisionTriangleCount", triangles },
                        { "collisionPrimitiveCount", primitives } };
}

// The numbers are tuned to the budget: Body and Arm together give 60000 + 40000 = 100000 triangles
// and 100 + 28 = 128 primitives, exactly the limits. Tip adds one of each. Changing a count here
// shifts the budget rows in modelRules_data.
QVariantList model()
{
    return QVariantList{ node("Root", false, 0, 0), node("Root/Body", true, 60000, 100),
                         node("Root/Arm", true, 40000, 28), node("Root/Tip", true, 1, 1), node("Root/Empty", false, 0, 0) };
}

// One port for each binding case: "in" is usable, "off" is disabled, "bare" has no enabled member,
// and "lost" is enabled but sits on a node that model() does not contain.
QJsonArray ports()
{
    return QJsonArray{ QJsonObject{ { "portKey", "in" }, { "anchorPath", "Root/Tip" }, { "enabled", true } },
                       QJsonObject{ { "portKey", "off" }, { "anchorPath", "Root/Tip" }, { "enabled", false } },
                       QJsonObject{ { "portKey", "bare" }, { "anchorPath", "Root/Arm" } },
                       QJsonObject{ { "portKey", "lost" }, { "anchorPath", "Root/Gone" }, { "enabled", true } } };
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs a test once per row of the slot
// with the same name plus _data. A renamed test therefore needs its _data slot renamed too.
class TestCollisionConfig : public QObject
{
    Q_OBJECT

private slots:
    void structuralRules_data();
    void structuralRules();
    void pathsMustBelongToTheModelWhenGiven();
    void modelRules_data();
    void modelRules();
    void defaultPassesEverything();
    void meshNodePathRule_data();
    void meshNodePathRule();
};

// Rows compare the full message text, so they also fix which rule answers first when a
// configuration breaks several at once.
void TestCollisionConfig::structuralRules_data()
{
    QTest::addColumn<QJsonValue>("collision");
    QTest::addColumn<QString>("message"); // empty: accepted

    const QString selectiveForm = "网格碰撞配置必须为 selective version 1，包含 meshNodes 和 portBoxes 数组";
    const QString legacy = "旧版整体碰撞盒的中心或尺寸无效";
    const QString unsupported = "不支持的碰撞配置版本";
    const QString portBoxRange = "挂线点碰撞盒：中心每轴 -256..256 米，尺寸每轴 0.001..256 米";
    const QString meshPath = "网格碰撞部件路径无效、重复或不属于当前模型";

    QTest::newRow("not an object") << QJsonValue(QJsonArray()) << "碰撞配置必须是对象";
    // Parsed from JSON text so that the version really arrives written as 1.0. It equals the
    // number 1 and is accepted, while the string "1" in the next row is not.
    QTest::newRow("version 1.0") << QJsonValue(json(R"({"shape":"selective","version":1.0,"meshNodes":[],"portBoxes":[]})"))
                                 << "";
    QTest::newRow("version as text") << QJsonValue(patched(selective({}), "version", "1")) << selectiveForm;
    QTest::newRow("version 2") << QJsonValue(patched(selective({}), "version", 2)) << selectiveForm;
    // Even an empty additional member is refused: the selective form allows its four members and
    // nothing else.
    QTest::newRow("selective extra member") << QJsonValue(patched(selective({}), "note", "")) << selectiveForm;
    QTest::newRow("selective without port boxes") << QJsonValue(patched(selective({}), "portBoxes", removed()))
                                                  << selectiveForm;
    // The limit is inclusive: 64 nodes pass and 65 fail. The port box pair below does the same
    // with 16 and 17.
    QTest::newRow("64 mesh nodes") << QJsonValue(selective(repeatedStrings("n", 64))) << "";
    QTest::newRow("65 mesh nodes") << QJsonValue(selective(repeatedStrings("n", 65)))
                                   << "每台最多启用 64 个网格碰撞部件、16 个挂线点碰撞盒";
    QTest::newRow("16 port boxes") << QJsonValue(selective({}, portBoxes(16))) << "";
    // The seventeenth element is the number 5, which is no box at all. Getting the count message
    // shows that the count is checked before the elements are.
    QTest::newRow("17 port boxes before any is looked at") << QJsonValue(selective({}, QJsonArray(portBoxes(16)) + 5))
                                                           << "每台最多启用 64 个网格碰撞部件、16 个挂线点碰撞盒";
    QTest::newRow("mesh node twice") << QJsonValue(selective({ "a/b", "a/b" })) << meshPath;
    // The empty path is refused for a mesh node, although isValidMeshNodePath accepts it and a
    // compound box may use it as its anchor.
    QTest::newRow("mesh node empty") << QJsonValue(selective({ "" })) << meshPath;
    QTest::newRow("mesh node as a number") << QJsonValue(selective({ 3 })) << meshPath;
    // Both ends of the centre range and the lower end of the size range belong to the allowed
    // values.
    QTest::newRow("port box smallest and at the edge")
        << QJsonValue(selective({}, { portBox("in", { -256, 256, 0 }, { 0.001, 0.001, 0.001 }) })) << "";
    QTest::newRow("port box too large") << QJsonValue(selective({}, { portBox("in", { 0, 0, 0 }, { 1, 256.0001, 1 }) }))
                                        << portBoxRange;
    QTest::newRow("port box two-element centre") << QJsonValue(selective({}, { portBox("in", { 0, 0 }) })) << portBoxRange;
    QTest::newRow("port box id twice") << QJsonValue(selective({}, { portBox("in"), portBox("in") }))
                                       << "挂线点碰撞盒的 portId 无效或重复";
    QTest::newRow("port box id starting with a digit") << QJsonValue(selective({}, { portBox("1in") }))
                                                       << "挂线点碰撞盒的 portId 无效或重复";
    // The id is fine here; an unexpected member is reported with the same message as a bad portId.
    QTest::newRow("port box extra member") << QJsonValue(selective({}, { withMember(portBox("in"), "label", "") }))
                                           << "挂线点碰撞盒的 portId 无效或重复";
    // The legacy form does not share the centre range of the newer boxes: 1e6 passes here, where a
    // port box stops at 256. The size limit of 256 is inclusive.
    QTest::newRow("legacy box at the size limit") << QJsonValue(legacyBox({ 1e6, 0, 0 }, { 256, 256, 256 })) << "";
    QTest::newRow("legacy box of zero width") << QJsonValue(legacyBox({ 0, 0, 0 }, { 0, 1, 1 })) << legacy;
    // 1e39 is a finite double but exceeds the largest float, about 3.4e38.
    QTest::newRow("legacy box centre beyond float") << QJsonValue(legacyBox({ 1e39, 0, 0 }, { 1, 1, 1 })) << legacy;
    QTest::newRow("legacy box with a version") << QJsonValue(withMember(legacyBox({ 0, 0, 0 }, { 1, 1, 1 }), "version", 1))
                                               << legacy;
    // Version and boxes alone do not make a compound configuration; without a shape no form is
    // recognised.
    QTest::newRow("no shape") << QJsonValue(QJsonObject{ { "version", 1 }, { "boxes", QJsonArray() } }) << unsupported;
    QTest::newRow("unknown shape") << QJsonValue(patched(compound({}), "shape", "capsule")) << unsupported;
    QTest::newRow("compound without boxes") << QJsonValue(compound({})) << "";
    // The elements are strings, not boxes, so this row also shows the count being tested ahead of
    // the contents.
    QTest::newRow("65 boxes") << QJsonValue(compound(repeatedStrings("b", 65))) << "每台设备最多配置 64 个部件碰撞盒";
    // Box numbers in the messages start at 1: the duplicate sits at index 1 and is reported as box
    // 2.
    QTest::newRow("second box repeats the empty anchor") << QJsonValue(compound({ partBox(""), partBox("") }))
                                                         << "碰撞盒 2 的部件路径无效、重复或不属于当前模型";
    QTest::newRow("box with a bad path") << QJsonValue(compound({ partBox("a//b") }))
                                         << "碰撞盒 1 的部件路径无效、重复或不属于当前模型";
    // 0.0009 lies just under the 0.001 minimum. The first box is valid, so the message has to name
    // box 2.
    QTest::newRow("box too small") << QJsonValue(compound({ partBox("a"), partBox("b", { 0, 0, 0 }, { 0.0009, 1, 1 }) }))
                                   << "碰撞盒 2：中心每轴须为 -256..256 米，尺寸每轴须为 0.001..256 米";
}

void TestCollisionConfig::structuralRules()
{
    QFETCH(QJsonValue, collision);
    QFETCH(QString, message);
    QString actual;
    // The null node list leaves out the membership check, so rows may use paths that exist in no
    // model. The result must be true exactly when the row expects no message.
    QCOMPARE(validateCollisionConfig(collision, nullptr, &actual), message.isEmpty());
    // actual starts out empty, so an accepted configuration must not leave a message behind.
    QCOMPARE(actual, message);
    // Normalising must reach the same verdict as validating, so a configuration refused by one
    // cannot slip through the other.
    QCOMPARE(normalizeCollisionConfig(collision), message.isEmpty());
}

void TestCollisionConfig::pathsMustBelongToTheModelWhenGiven()
{
    const QStringList paths{ "Root", "Root/Body" };
    QString message;
    QVERIFY(validateCollisionConfig(selective({ "Root/Body" }), &paths, &message));
    // Membership is case-sensitive: "Root/body" does not match "Root/Body".
    QVERIFY(!validateCollisionConfig(selective({ "Root/body" }), &paths, &message));
    QCOMPARE(message, QStringLiteral("网格碰撞部件路径无效、重复或不属于当前模型"));
    // The same path without a node list is fine by form.
    QVERIFY(validateCollisionConfig(selective({ "Root/body" })));
    // The empty anchor passes although the list does not contain it; named anchors have to be
    // listed.
    QVERIFY(validateCollisionConfig(compound({ partBox(""), partBox("Root/Body") }), &paths, &message));
    QVERIFY(!validateCollisionConfig(compound({ partBox("Root/Arm") }), &paths, &message));
    QCOMPARE(message, QStringLiteral("碰撞盒 1 的部件路径无效、重复或不属于当前模型"));
    // An empty list is a list: every named path fails it.
    const QStringList none;
    // The message pointer may be null; the refusal is then reported by the return value alone.
    QVERIFY(!validateCollisionConfig(selective({ "Root" }), &none, nullptr));
}

void TestCollisionConfig::modelRules_data()
{
    QTest::addColumn<QJsonValue>("collision");
    QTest::addColumn<QString>("message");

    const QString budget = "已选碰撞网格超过预算：最多 100000 三角面、128 个网格图元；请取消细节部件碰撞";
    const QString portBound = "挂线点碰撞盒必须绑定已启用且节点有效的挂点：%1";
    // 100000 triangles and 128 primitives are both still accepted, so the limits are inclusive.
    QTest::newRow("exactly the budget") << QJsonValue(selective({ "Root/Body", "Root/Arm" })) << "";
    // Tip brings the totals to 100001 triangles and 129 primitives.
    QTest::newRow("one triangle over") << QJsonValue(selective({ "Root/Body", "Root/Arm", "Root/Tip" })) << budget;
    // Root/Empty exists in the model but has hasMesh false, hence a message of its own that names
    // the node. A node that does not exist gets the general path message in the next row.
    QTest::newRow("group node without a mesh") << QJsonValue(selective({ "Root/Empty" }))
                                               << "网格碰撞只能选择自身具有网格的部件：Root/Empty";
    QTest::newRow("node the model lacks") << QJsonValue(selective({ "Root/Gone" }))
                                          << "网格碰撞部件路径无效、重复或不属于当前模型";
    QTest::newRow("box for an enabled port") << QJsonValue(selective({}, { portBox("in") })) << "";
    // A missing enabled member counts as enabled; an explicit false disables the port.
    QTest::newRow("box for a port without enabled") << QJsonValue(selective({}, { portBox("bare") })) << "";
    QTest::newRow("box for a disabled port") << QJsonValue(selective({}, { portBox("off") })) << portBound.arg("off");
    QTest::newRow("box for an unknown port") << QJsonValue(selective({}, { portBox("ghost") })) << portBound.arg("ghost");
    // The port is known and enabled, but its anchorPath "Root/Gone" is not a node of the model.
    // Disabled, unknown and badly anchored ports share one message, completed with the portId.
    QTest::newRow("box for a port on a missing node") << QJsonValue(selective({}, { portBox("lost") })) << portBound.arg("lost");
    // The same node is refused as a mesh selection above: a compound box brings its own shape, so
    // its anchor needs no mesh.
    QTest::newRow("compound only meets the node list") << QJsonValue(compound({ partBox("Root/Empty") })) << "";
    QTest::newRow("legacy box has no model rules") << QJsonValue(legacyBox({ 0, 0, 0 }, { 1, 1, 1 })) << "";
}

void TestCollisionConfig::modelRules()
{
    QFETCH(QJsonValue, collision);
    QFETCH(QString, message);
    QString actual;
    QCOMPARE(validateCollisionAgainstModel(collision, model(), ports(), &actual), message.isEmpty());
    QCOMPARE(actual, message);
}

void TestCollisionConfig::defaultPassesEverything()
{
    const QJsonObject collision = defaultCollisionConfig();
    QCOMPARE(collision, selective({}));
    QVERIFY(validateCollisionConfig(collision));
    // With nothing selected there is nothing to look up, so the default passes even with no nodes
    // and no ports.
    QVERIFY(validateCollisionAgainstModel(collision, {}, {}));
    QVERIFY(validateCollisionAgainstModel(collision, model(), ports()));
}

void TestCollisionConfig::meshNodePathRule_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("valid");
    // The path rule alone lets the empty string through. Callers that need a named node must
    // refuse it themselves, as the selective form does.
    QTest::newRow("empty passes here") << "" << true;
    QTest::newRow("nested") << "Root/Body" << true;
    QTest::newRow("double slash") << "a//b" << false;
    QTest::newRow("leading slash") << "/a" << false;
    QTest::newRow("trailing slash") << "a/" << false;
    QTest::newRow("dot segment") << "a/./b" << false;
    QTest::newRow("dot-dot segment") << "a/../b" << false;
    // The trailing point or blank is tested on an inner segment, so the rule has to look at each
    // segment and not just at the end of the path.
    QTest::newRow("segment ending in a point") << "a./b" << false;
    QTest::newRow("segment ending in a blank") << "a /b" << false;
    QTest::newRow("leading blank") << " a" << false;
    QTest::newRow("colon") << "a:b" << false;
    QTest::newRow("star") << "a*b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("tab") << "a\tb" << false;
    // U+5854 takes three bytes in UTF-8, so this path has 240 bytes and the next one 243.
    QTest::newRow("80 three-byte characters") << QString(80, QChar(0x5854)) << true;
    QTest::newRow("81 three-byte characters") << QString(81, QChar(0x5854)) << false;
}

void TestCollisionConfig::meshNodePathRule()
{
    QFETCH(QString, path);
    QFETCH(bool, valid);
    QCOMPARE(isValidMeshNodePath(path), valid);
}

// No application object is created; the tests call plain functions on values and need no event
// loop.
QTEST_APPLESS_MAIN(TestCollisionConfig)
#include "tst_collisionconfig.moc"
