// Scene node overrides: a display name and a local transform for nodes of
// the model's default scene, checked and normalised before they are stored
// or packed.

#include "templatefixtures.h"

#include "creator/sceneoverrides.h"

#include <QtTest>

using namespace TemplateFixtures;

namespace {

// A valid entry with an identity transform, rotation in x, y, z, w order. The tests alter single
// members of it, so a refusal can be traced to that change.
QJsonObject entry(const QString &anchor, const QJsonArray &rotation = { 0, 0, 0, 1 })
{
    return QJsonObject{ { "anchorPath", anchor }, { "displayName", "部件" }, { "translation", QJsonArray{ 0, 0, 0 } },
                        { "rotation", rotation }, { "scale", QJsonArray{ 1, 1, 1 } } };
}

// "Root/a:b" is listed on purpose: the row that refuses this anchor then fails because of its
// spelling and not because the node is unknown.
QVariantList nodePaths(int count = 3)
{
    QVariantList paths{ "Root", "Root/A", "Root/B", "Root/a:b" };
    for (int i = 0; i < count; ++i)
        paths.append(QStringLiteral("Root/N%1").arg(i));
    return paths;
}

// The anchors run from Root/N0 to Root/N(count - 1), so nodePaths needs at least the same count
// for them to be found.
QJsonArray manyEntries(int count)
{
    QJsonArray entries;
    for (int i = 0; i < count; ++i)
        entries.append(entry(QStringLiteral("Root/N%1").arg(i)));
    return entries;
}

} // namespace

// The tests feed hand-built entries and a list of known node paths to validateSceneNodeOverrides,
// then look at its result, the normalised array and the error text. The last argument decides
// whether a rotation must already have unit length or is scaled to it.
class TestSceneOverrides : public QObject
{
    Q_OBJECT

private slots:
    void acceptsAndNormalises();
    void refuses_data();
    void refuses();
    void unitRotationOnlyWhenAsked();
};

void TestSceneOverrides::acceptsAndNormalises()
{
    // Starts with a stale element to show that the output is cleared even when there are no
    // entries to write.
    QJsonArray normalized{ QStringLiteral("stale") };
    QString error;
    QVERIFY(validateSceneNodeOverrides({}, nodePaths(), normalized, error, true));
    QVERIFY(normalized.isEmpty());

    // Covers an empty display name, which is allowed, two rotations that need normalising, and
    // values exactly on the inclusive bounds: 256, -256 and 100.
    const QJsonArray entries{ patched(entry("Root/A", { 0, 0, 0, 2 }), "displayName", ""),
                              entry("Root/B", { 0, 0, 0, -1 }),
                              patched(patched(entry("Root"), "translation", QJsonArray{ 256, -256, 0 }), "scale",
                                      QJsonArray{ 100, 100, 100 }) };
    QVERIFY2(validateSceneNodeOverrides(entries, nodePaths(), normalized, error, false), qPrintable(error));
    QCOMPARE(normalized.size(), 3);
    // A length of 2 is divided out: 2 / 2 gives w = 1.
    QCOMPARE(normalized.at(0).toObject().value("rotation").toArray(), QJsonArray({ 0, 0, 0, 1 }));
    // A quaternion and its negative describe the same rotation; w = -1 is stored with its sign
    // flipped to 1.
    QCOMPARE(normalized.at(1).toObject().value("rotation").toArray(), QJsonArray({ 0, 0, 0, 1 }));
    QCOMPARE(normalized.at(2).toObject(), patched(patched(entry("Root"), "translation", QJsonArray{ 256, -256, 0 }),
                                                  "scale", QJsonArray{ 100, 100, 100 }));

    // Exactly 256 entries is the largest accepted number, with N0 to N255 present in the path
    // list.
    QVERIFY(validateSceneNodeOverrides(manyEntries(256), nodePaths(256), normalized, error, false));
    QCOMPARE(normalized.size(), 256);
}

void TestSceneOverrides::refuses_data()
{
    QTest::addColumn<QJsonArray>("entries");
    QTest::addColumn<QString>("message");

    const QString anchor = "v2 sceneNodeOverrides[0].anchorPath 不是默认 scene 可达的真实 GLB 节点路径";
    const QString name = "v2 sceneNodeOverrides[0].displayName 必须为不含斜杠或控制字符的 0–80 字符名称";
    const QString translation = "v2 sceneNodeOverrides[0].translation 必须是 -256..256 的 3 个有限数值";
    const QString scale = "v2 sceneNodeOverrides[0].scale 必须是 (0,100] 的 3 个有限数值";

    QJsonArray tooMany = manyEntries(257);
    // The first element is no longer an object, yet the expected message is about the count, so
    // the number of entries is checked before their contents.
    tooMany.replace(0, 5);
    QTest::newRow("257 entries whatever they hold") << tooMany << "v2 sceneNodeOverrides 不能超过 256 个节点";
    QTest::newRow("not an object") << QJsonArray{ "Root" } << "v2 sceneNodeOverrides[0] 必须是对象";
    QTest::newRow("extra key") << QJsonArray{ patched(entry("Root"), "name", "x") }
                               << "v2 sceneNodeOverrides[0] 包含不支持字段：name";
    // "Root/Missing" is well formed but unknown, and "Root/a:b" is known but badly formed. Both
    // get the same message.
    for (const char *path : { "Root/A/", "/Root/A", "Root\\A", " Root", "Root/../Root/A", "Root/Missing", "Root/a:b" })
        QTest::addRow("anchor %s", path) << QJsonArray{ entry(path) } << anchor;
    QTest::newRow("anchor as a number") << QJsonArray{ patched(entry("Root"), "anchorPath", 3) } << anchor;
    QTest::newRow("same anchor twice") << QJsonArray{ entry("Root/A"), entry("Root/A") }
                                       << "v2 sceneNodeOverrides[] 包含重复 anchorPath：Root/A";
    QTest::newRow("81-character name") << QJsonArray{ patched(entry("Root"), "displayName", QString(81, 'n')) } << name;
    QTest::newRow("name with a slash") << QJsonArray{ patched(entry("Root"), "displayName", "a/b") } << name;
    QTest::newRow("name with a trailing blank") << QJsonArray{ patched(entry("Root"), "displayName", "a ") } << name;
    // A missing name is reported like a malformed one, whereas a missing scale in the next row
    // gets the message that names all three arrays.
    QTest::newRow("name missing") << QJsonArray{ patched(entry("Root"), "displayName", removed()) } << name;
    QTest::newRow("scale missing") << QJsonArray{ patched(entry("Root"), "scale", removed()) }
                                   << "v2 sceneNodeOverrides[0] 必须包含 translation[3]、rotation[4] 与 scale[3]";
    QTest::newRow("translation beyond 256") << QJsonArray{ patched(entry("Root"), "translation", QJsonArray{ 256.0001, 0, 0 }) }
                                            << translation;
    QTest::newRow("translation as text") << QJsonArray{ patched(entry("Root"), "translation", QJsonArray{ "1", 0, 0 }) }
                                         << translation;
    QTest::newRow("three rotation values") << QJsonArray{ entry("Root", { 0, 0, 1 }) }
                                           << "v2 sceneNodeOverrides[0].rotation 必须是 GLB x/y/z/w 顺序的 4 个有限数值";
    // 1e39 is finite as a double but above the largest float, about 3.4e38, so a finiteness check
    // on the double alone would let it through.
    QTest::newRow("rotation beyond float") << QJsonArray{ entry("Root", { 1e39, 0, 0, 1 }) }
                                           << "v2 sceneNodeOverrides[0].rotation 包含 NaN、Infinity 或超出 float 范围";
    // With length zero there is nothing to divide by, so it is refused even where normalising is
    // allowed.
    QTest::newRow("zero rotation") << QJsonArray{ entry("Root", { 0, 0, 0, 0 }) }
                                   << "v2 sceneNodeOverrides[0].rotation 不是非零有限四元数";
    // The scale range is open at 0 and closed at 100: 0 is refused here, while exactly 100 passes
    // in acceptsAndNormalises.
    QTest::newRow("zero scale") << QJsonArray{ patched(entry("Root"), "scale", QJsonArray{ 0, 1, 1 }) } << scale;
    QTest::newRow("scale above 100") << QJsonArray{ patched(entry("Root"), "scale", QJsonArray{ 1, 1, 100.5 }) } << scale;
}

void TestSceneOverrides::refuses()
{
    QFETCH(QJsonArray, entries);
    QFETCH(QString, message);
    QJsonArray normalized;
    QString error;
    // 257 paths cover every anchor from manyEntries(257), so that row cannot fail on an unknown
    // node. Passing false keeps the unit length rule out of the rotation rows.
    QVERIFY(!validateSceneNodeOverrides(entries, nodePaths(257), normalized, error, false));
    QCOMPARE(error, message);
}

void TestSceneOverrides::unitRotationOnlyWhenAsked()
{
    QJsonArray normalized;
    QString error;
    // The same rotation is accepted and scaled in acceptsAndNormalises, where the last argument is
    // false.
    const QJsonArray doubled{ entry("Root", { 0, 0, 0, 2 }) };
    QVERIFY(!validateSceneNodeOverrides(doubled, nodePaths(), normalized, error, true));
    QCOMPARE(error, QStringLiteral("v2 sceneNodeOverrides[0].rotation 必须是单位四元数"));
    // The length is off by 0.00004 and still counts as unit, so the check leaves a small tolerance
    // for rounding.
    const QJsonArray nearlyUnit{ entry("Root", { 0, 0, 0, 1.00004 }) };
    QVERIFY(validateSceneNodeOverrides(nearlyUnit, nodePaths(), normalized, error, true));
}

// The validator works on plain JSON values, so no application object or event loop is needed.
QTEST_APPLESS_MAIN(TestSceneOverrides)
#include "tst_sceneoverrides.moc"
