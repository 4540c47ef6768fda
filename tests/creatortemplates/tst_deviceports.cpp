// Electrical ports of a device profile against its template and model:
// entry shape, the voltage the template decides, port kinds, counts and
// numbering of repeatable ports, all-or-none groups and wiring forms.

#include "templatefixtures.h"

#include "creator/deviceports.h"

#include <QtTest>

using namespace TemplateFixtures;

namespace {

// Voltage and kind are taken as raw JSON values so that a row can pass text, a fraction or a
// negative number where the validator wants a proper one.
QJsonObject entry(const QString &key, const QString &anchor, const QJsonValue &kv, const QJsonValue &kind,
                  const QJsonValue &enabled = true)
{
    QJsonObject port{ { "portKey", key }, { "anchorPath", anchor }, { "voltageKv", kv }, { "portKind", kind } };
    // An undefined value leaves the member out altogether, so the "enabled missing" row hands over
    // a port without the member, which is a different input from false or text.
    if (!enabled.isUndefined())
        port.insert("enabled", enabled);
    return port;
}

// Stands for the node paths found in a model: Root and Root/P1 to Root/P12, thirteen in total.
// Root/P99 lies outside this list, so the rows use it as a node that the model does not have.
QStringList nodes()
{
    QStringList paths{ "Root" };
    for (int i = 1; i <= 12; ++i)
        paths.append(QStringLiteral("Root/P%1").arg(i));
    return paths;
}

// The value is text although the type says float, because that is how parameters are stored in a
// profile. The breaker's ports take their voltage from this entry, so changing the argument moves
// the expected voltage of the ports as well.
QJsonArray breakerParameters(const QString &kv = "110")
{
    return QJsonArray{ QJsonObject{ { "key", "ratedVoltageKv" }, { "value", kv }, { "type", "float" } } };
}

// Ports with fixed voltages: a required line, a ground that may be neutral,
// and two more phases that come together or not at all.
QJsonObject arresterTemplate(int version = 3)
{
    // The version matters here: the ground port has a fixed 10 kV, but with kind 4 it is expected
    // at 0 kV in a version-3 template and still at 10 kV in a version-1 template.
    QJsonObject doc = minimalTemplate("arrester", version);
    doc.insert("ports", QJsonArray{
        port("line", fixedVoltage(10), 0, { 0, 1, 2, 3 }, true),
        port("ground", fixedVoltage(10), 0, { 0, 4 }),
        withMember(port("lineB", fixedVoltage(10), 2, { 0, 1, 2, 3 }), "allOrNoneGroup", "threePhase"),
        withMember(port("lineC", fixedVoltage(10), 3, { 0, 1, 2, 3 }), "allOrNoneGroup", "threePhase"),
    });
    return doc;
}

// One wiring form only: A as phase A and B as phase B.
QJsonObject wiringTemplate(int version)
{
    QJsonObject doc = minimalTemplate("arrester", version);
    doc.insert("ports", QJsonArray{ port("A", fixedVoltage(10), 1, { 0, 1, 2, 3 }),
                                    port("B", fixedVoltage(10), 2, { 0, 1, 2, 3 }) });
    // Keys and kinds are paired by position: A goes with 1 and B with 2. Reordering one list
    // without the other would describe a different wiring.
    doc.insert("portSets", json(R"([{"keys":["A","B"],"portKinds":[1,2]}])"));
    return doc;
}

// Builds instances of the tower's repeatable port L, numbered from 1 without gaps, each on a node
// of its own and sharing one kind. nodes() has twelve such paths, so a count above 12 would fail
// on the node check instead.
QJsonArray towerConductors(int count, int kind = 1)
{
    QJsonArray ports;
    // The number is padded to two digits, so 3 becomes L03. Without the padding the key would be
    // L3, a form that the template lookup refuses.
    for (int i = 1; i <= count; ++i)
        ports.append(entry(QStringLiteral("L%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Root/P%1").arg(i), 110, kind));
    return ports;
}

// Plain numbers are not valid ports, so a message about something other than an element's type
// shows that the elements were not looked at yet.
QJsonArray numbers(int count)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(i);
    return array;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills a table first,
// and the slot with the same name without that ending then runs once per row and fetches the
// columns by name.
class TestDevicePorts : public QObject
{
    Q_OBJECT

private slots:
    void acceptsAndNormalisesValidPorts();
    void refusesBrokenPorts_data();
    void refusesBrokenPorts();
    void emptiesTheOutputOnFailure();
    void findsRepeatableInstances_data();
    void findsRepeatableInstances();
    void anchorPathShape_data();
    void anchorPathShape();
};

void TestDevicePorts::acceptsAndNormalisesValidPorts()
{
    // The array starts with content of its own, so a size of 2 after the call shows that the old
    // entry was replaced and not added to.
    QJsonArray normalized{ QStringLiteral("stale") };
    QString error;
    // The first voltage is 0.00005 above the 110 kV that the parameter gives. That is within the
    // tolerance, whereas the refusing rows show that a difference of 0.0002 is not.
    const QJsonArray ports{ entry("in", "Root/P1", 110.00005, 0), entry("out", "Root/P2", 110, 0) };
    QVERIFY2(validateDevicePorts(breakerTemplate(), ports, nodes(), breakerParameters(), &normalized, error),
             qPrintable(error));
    QCOMPARE(normalized.size(), 2);
    // The stored voltage is the one the template decides, not the typed one.
    QCOMPARE(normalized.at(0).toObject(),
             (QJsonObject{ { "portKey", "in" }, { "anchorPath", "Root/P1" }, { "voltageKv", 110 }, { "portKind", 0 },
                           { "enabled", true } }));

    // A kind listed as zero-voltage expects 0 kV although the parameter says 110.
    QJsonArray conductors = towerConductors(3, 0);
    // The three conductors of kind 0 already satisfy the tower's minimum of three instances and
    // its minimum for kind 0, which leaves the fourth free to take kind 5.
    conductors.append(entry("L04", "Root/P4", 0, 5));
    QVERIFY2(validateDevicePorts(towerTemplate(), conductors, nodes(), breakerParameters(), &normalized, error),
             qPrintable(error));
    // Index 3 is L04: the normalised ports keep the order in which they were given.
    QCOMPARE(normalized.at(3).toObject().value("voltageKv").toDouble(), 0.0);

    // A version-3 template gives neutral and ground-wire kinds 0 kV in either mode.
    const QJsonArray neutral{ entry("line", "Root/P1", 10, 0), entry("ground", "Root/P2", 0, 4) };
    // The output pointer may be null when the caller needs just the verdict. The parameters can be
    // empty because these ports have fixed voltages. This list also leaves out lineB and lineC
    // together, which is the "none" half of the group rule.
    QVERIFY2(validateDevicePorts(arresterTemplate(3), neutral, nodes(), {}, nullptr, error), qPrintable(error));
    // Groups: all of them or none.
    const QJsonArray threePhase{ entry("line", "Root/P1", 10, 1), entry("lineB", "Root/P2", 10, 2),
                                 entry("lineC", "Root/P3", 10, 3) };
    // Here the group is complete, and line takes kind 1 next to kinds 2 and 3 of the other two
    // phases.
    QVERIFY2(validateDevicePorts(arresterTemplate(), threePhase, nodes(), {}, nullptr, error), qPrintable(error));
    // Wiring forms compare kinds except at version 3.
    const QJsonArray swapped{ entry("A", "Root/P1", 10, 2), entry("B", "Root/P2", 10, 1) };
    // The form lists A with 1 and B with 2, but the entries have them the other way round. Version
    // 3 matches by the keys A and B alone; the same list at version 1 is among the refused rows.
    QVERIFY2(validateDevicePorts(wiringTemplate(3), swapped, nodes(), {}, nullptr, error), qPrintable(error));
    const QJsonArray straight{ entry("A", "Root/P1", 10, 1), entry("B", "Root/P2", 10, 2) };
    QVERIFY2(validateDevicePorts(wiringTemplate(1), straight, nodes(), {}, nullptr, error), qPrintable(error));
}

// Rows that break more than one rule also fix the order of the checks, because the expected
// message tells which rule is reported first. Moving a check in the validator can therefore fail a
// row whose own rule still works.
void TestDevicePorts::refusesBrokenPorts_data()
{
    // Values are streamed into a row in the order of these columns, and their types must match. A
    // plain string literal ends up as a QString read as UTF-8, which lets the messages be written
    // directly.
    QTest::addColumn<QJsonObject>("deviceTemplate");
    QTest::addColumn<QJsonArray>("ports");
    QTest::addColumn<QStringList>("nodePaths");
    QTest::addColumn<QJsonArray>("parameters");
    QTest::addColumn<QString>("message");

    const QJsonObject breaker = breakerTemplate();
    const QJsonObject tower = towerTemplate();
    const QJsonArray params = breakerParameters();
    // These two entries are valid together, so a row that changes one value of the second has one
    // cause for its refusal.
    const QJsonObject in = entry("in", "Root/P1", 110, 0);
    const QJsonObject out = entry("out", "Root/P2", 110, 0);
    // The valid port comes first and the broken one second, which is why the messages that give an
    // index say ports[1].
    auto pair = [&in](const QJsonObject &second) { return QJsonArray{ in, second }; };

    // The limit is 16. With 17 elements the count is reported even though no element is an object;
    // with 16 the next row gets as far as the first element.
    QTest::newRow("17 ports before any is looked at") << breaker << numbers(17) << nodes() << params << "单设备挂点不能超过 16 个";
    QTest::newRow("16 ports pass the count") << breaker << numbers(16) << nodes() << params << "ports[0] 必须是对象";
    // Both unknown members are in the same port, and "alpha" sorts before "colour". The message
    // names the first in key order, not the first that was inserted.
    QTest::newRow("extra members name the smaller one")
        << breaker << pair(withMember(withMember(out, "colour", "red"), "alpha", 1)) << nodes() << params
        << "ports[1] 包含未知字段：alpha";
    QTest::newRow("key the template lacks") << breaker << pair(entry("middle", "Root/P2", 110, 0)) << nodes() << params
                                            << "ports[1].portKey 不属于设备模板：middle";
    QTest::newRow("key used twice") << breaker << pair(entry("in", "Root/P2", 110, 0)) << nodes() << params
                                    << "重复 portKey：in";
    QTest::newRow("node the model lacks") << breaker << pair(entry("out", "Root/P99", 110, 0)) << nodes() << params
                                          << "挂点 out 的 GLB 节点路径不存在或无效";
    // An empty list means that no path exists; it does not switch the check off.
    QTest::newRow("no model nodes at all") << breaker << QJsonArray{ in } << QStringList() << params
                                           << "挂点 in 的 GLB 节点路径不存在或无效";
    // An optional port that is not wanted has to be left out of the list. Keeping it with enabled
    // set to false is refused, and so are a missing member and the text "true".
    QTest::newRow("enabled false") << breaker << pair(entry("out", "Root/P2", 110, 0, false)) << nodes() << params
                                   << "挂点 out 的 enabled 必须为 true；必需挂点不可禁用，可选挂点禁用时应省略";
    QTest::newRow("enabled missing") << breaker << pair(entry("out", "Root/P2", 110, 0, removed())) << nodes() << params
                                     << "挂点 out 的 enabled 必须为 true；必需挂点不可禁用，可选挂点禁用时应省略";
    QTest::newRow("enabled as text") << breaker << pair(entry("out", "Root/P2", 110, 0, "true")) << nodes() << params
                                     << "挂点 out 的 enabled 必须为 true；必需挂点不可禁用，可选挂点禁用时应省略";
    QTest::newRow("voltage as text") << breaker << pair(entry("out", "Root/P2", "110", 0)) << nodes() << params
                                     << "挂点 out 的 voltageKv 必须为有限数值";
    // A number that is too large gets the same message as text, so the wording about a finite
    // number covers the range up to 1000 as well.
    QTest::newRow("voltage above 1000") << breaker << pair(entry("out", "Root/P2", 1000.5, 0)) << nodes() << params
                                        << "挂点 out 的 voltageKv 必须为有限数值";
    // A fraction, a number above 5, a negative number and text are refused alike. The kind is
    // wrapped in an array for the row name because a JSON document holds an array or an object at
    // its top, which gives names such as kind [2.5].
    for (const QJsonValue &kind : { QJsonValue(2.5), QJsonValue(6), QJsonValue(-1), QJsonValue("1") })
        QTest::addRow("kind %s", qPrintable(QString::fromUtf8(QJsonDocument(QJsonArray{ kind }).toJson(QJsonDocument::Compact))))
            << breaker << pair(entry("out", "Root/P2", 110, kind)) << nodes() << params
            << "ports[1] 的模板键、节点、电压、相别或启用状态无效";
    // The node exists in the model and would suit either port, but two ports may not share it.
    QTest::newRow("one node for two ports") << breaker << pair(entry("out", "Root/P1", 110, 0)) << nodes() << params
                                            << "挂点 out 重复使用 GLB 节点路径 Root/P1；每个挂点必须绑定独立节点";
    // Kind 0 is in the general range, so this passes the check of the rows above and fails on the
    // options that the template gives for GW.
    QTest::newRow("kind outside the options") << tower << QJsonArray{ entry("GW", "Root/P1", 0, 0) } << nodes() << params
                                              << "ports[0].portKind 不属于设备模板选项";
    QTest::newRow("voltage parameter without entry") << breaker << QJsonArray{ in } << nodes() << QJsonArray()
                                                     << "挂点 in 引用的额定电压参数不存在或无效";
    // The port itself says 110, so the refusal comes from the parameter: 1200 exceeds the same
    // limit of 1000 kV that holds for typed voltages.
    QTest::newRow("voltage parameter beyond 1000 kV") << breaker << QJsonArray{ in } << nodes() << breakerParameters("1200")
                                                      << "挂点 in 引用的额定电压参数不存在或无效";
    // Together with the accepted 110.00005 this brackets the tolerance: it lies between 0.00005
    // and 0.0002 kV.
    QTest::newRow("typed voltage off by 0.0002") << breaker << pair(entry("out", "Root/P2", 110.0002, 0)) << nodes() << params
                                                 << "挂点 out 的电压必须由设备模板统一决定，不能单独填写";
    // The three conductors have kind 1, so the minimum for kind 0 is not met either, as the row
    // "too few of a kind" shows. The voltage message is expected because single ports are checked
    // before the counts.
    QTest::newRow("zero-voltage kind typed with the parameter's value")
        << tower << QJsonArray(towerConductors(3)) + entry("L04", "Root/P4", 110, 5) << nodes() << params
        << "挂点 L04 的电压必须由设备模板统一决定，不能单独填写";
    // The same two ports pass with version 3. At version 1 the ground is expected at its fixed 10
    // kV, so 0 is refused.
    QTest::newRow("neutral at version 1 keeps its fixed voltage")
        << arresterTemplate(1) << QJsonArray{ entry("line", "Root/P1", 10, 0), entry("ground", "Root/P2", 0, 4) } << nodes()
        << params << "挂点 ground 的电压必须由设备模板统一决定，不能单独填写";
    QTest::newRow("instance number without padding") << tower << QJsonArray{ entry("L1", "Root/P1", 110, 0) } << nodes()
                                                     << params << "ports[0].portKey 不属于设备模板：L1";
    QTest::newRow("instance number 0") << tower << QJsonArray{ entry("L00", "Root/P1", 110, 0) } << nodes() << params
                                       << "ports[0].portKey 不属于设备模板：L00";
    QTest::newRow("instance above the maximum") << tower << QJsonArray{ entry("L09", "Root/P1", 110, 0) } << nodes() << params
                                                << "ports[0].portKey 不属于设备模板：L09";
    // Two conductors are below the minimum of three. The message names the template's key L and
    // not a numbered instance, since no particular one is missing.
    QTest::newRow("fewer instances than the minimum") << tower << towerConductors(2) << nodes() << params
                                                      << "设备模板缺少已启用的必需挂点：L";
    // Three instances are enough by count, but L04 takes the place of L03. The numbering must run
    // from L01 without gaps, and the message names the first number that is absent.
    QTest::newRow("gap in the numbering")
        << tower << QJsonArray{ entry("L01", "Root/P1", 110, 0), entry("L02", "Root/P2", 110, 0), entry("L04", "Root/P4", 110, 0) }
        << nodes() << params << "重复挂点必须从 L 连续编号，缺少 L03";
    // Three conductors meet the number of instances, but none of them has kind 0, and the template
    // wants at least one.
    QTest::newRow("too few of a kind") << tower << towerConductors(3, 1) << nodes() << params << "挂点 L 至少需要 1 个相别 0";
    QTest::newRow("required port missing") << arresterTemplate() << QJsonArray{ entry("ground", "Root/P2", 10, 0) } << nodes()
                                           << params << "设备模板缺少已启用的必需挂点：line";
    QTest::newRow("half a group")
        << arresterTemplate() << QJsonArray{ entry("line", "Root/P1", 10, 1), entry("lineB", "Root/P2", 10, 2) } << nodes()
        << params << "挂点组 threePhase 必须整体配置或整体省略";
    QTest::newRow("swapped kinds outside version 3")
        << wiringTemplate(1) << QJsonArray{ entry("A", "Root/P1", 10, 2), entry("B", "Root/P2", 10, 1) } << nodes() << params
        << "当前挂点必须完整匹配设备模板允许的接线形式";
    // Version 3 ignores the kinds but not the keys: A without B does not complete the form.
    QTest::newRow("part of a wiring form") << wiringTemplate(3) << QJsonArray{ entry("A", "Root/P1", 10, 1) } << nodes()
                                           << params << "当前挂点必须完整匹配设备模板允许的接线形式";
    // An empty list is no way around the wiring forms. The breaker reports the missing form here,
    // not a missing required port.
    QTest::newRow("no ports where a wiring form is needed") << breaker << QJsonArray() << nodes() << params
                                                             << "当前挂点必须完整匹配设备模板允许的接线形式";
}

void TestDevicePorts::refusesBrokenPorts()
{
    QFETCH(QJsonObject, deviceTemplate);
    QFETCH(QJsonArray, ports);
    QFETCH(QStringList, nodePaths);
    QFETCH(QJsonArray, parameters);
    QFETCH(QString, message);
    QString error;
    QVERIFY(!validateDevicePorts(deviceTemplate, ports, nodePaths, parameters, nullptr, error));
    // The text is compared in full, so the index, the key and the punctuation are part of what the
    // validator promises.
    QCOMPARE(error, message);
}

void TestDevicePorts::emptiesTheOutputOnFailure()
{
    QJsonArray normalized{ QStringLiteral("stale") };
    QString error;
    // The port is valid on its own; what fails is the set, because "in" alone completes no wiring
    // form. Output must therefore be cleared even when the refusal comes after the single ports
    // have passed.
    QVERIFY(!validateDevicePorts(breakerTemplate(), QJsonArray{ entry("in", "Root/P1", 110, 0) }, nodes(),
                                 breakerParameters(), &normalized, error));
    QVERIFY(normalized.isEmpty());
}

void TestDevicePorts::findsRepeatableInstances_data()
{
    QTest::addColumn<QString>("key");
    // An empty owner means that the lookup finds no port.
    QTest::addColumn<QString>("owner");
    QTest::newRow("exact key") << "L" << "L";
    QTest::newRow("first instance") << "L01" << "L";
    QTest::newRow("last instance") << "L08" << "L";
    QTest::newRow("fixed port") << "GW" << "GW";
    QTest::newRow("short number") << "L1" << "";
    QTest::newRow("number 0") << "L00" << "";
    QTest::newRow("above maximum") << "L09" << "";
    QTest::newRow("not a number") << "L0A" << "";
    QTest::newRow("three digits") << "L001" << "";
}

void TestDevicePorts::findsRepeatableInstances()
{
    QFETCH(QString, key);
    QFETCH(QString, owner);
    // The lookup returns the template's port, so L01 gives back "L" and not the instance key. For
    // an unknown key the result has no portKey, which reads as an empty string.
    QCOMPARE(findTemplatePort(towerTemplate(), key).value("portKey").toString(), owner);
}

void TestDevicePorts::anchorPathShape_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("valid");
    QTest::newRow("nested") << "Root/Arm/Tip" << true;
    // A colon is refused as the second character, where it looks like a Windows drive, but allowed
    // further along the path.
    QTest::newRow("colon inside") << "Root/a:b" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("leading blank") << " Root" << false;
    QTest::newRow("trailing blank") << "Root " << false;
    QTest::newRow("leading slash") << "/Root" << false;
    QTest::newRow("backslash") << "Root\\Arm" << false;
    QTest::newRow("colon second") << "C:Root" << false;
    QTest::newRow("empty segment") << "a//b" << false;
    QTest::newRow("dot segment") << "a/./b" << false;
    QTest::newRow("dot-dot segment") << "a/../b" << false;
    QTest::newRow("segment ending in a dot") << "a/b./c" << false;
    QTest::newRow("segment ending in a blank") << "a/b /c" << false;
    QTest::newRow("240 code units") << QString(240, 'a') << true;
    QTest::newRow("241 code units") << QString(241, 'a') << false;
    // The limit of 240 counts UTF-8 bytes, not characters. This character takes three bytes, so 81
    // of them make 243 and fail while 80 make exactly 240 and pass. For plain letters both counts
    // are the same.
    QTest::newRow("81 CJK characters, 243 bytes") << QString(81, QChar(0x7535)) << false;
    QTest::newRow("80 CJK characters, 240 bytes") << QString(80, QChar(0x7535)) << true;
}

void TestDevicePorts::anchorPathShape()
{
    QFETCH(QString, path);
    QFETCH(bool, valid);
    QCOMPARE(isValidAnchorPath(path), valid);
}

// No application object is created, as nothing here needs an event loop. The class is declared in
// a .cpp file, so the .moc include must follow it to bring in the code that Q_OBJECT relies on.
QTEST_APPLESS_MAIN(TestDevicePorts)
#include "tst_deviceports.moc"
