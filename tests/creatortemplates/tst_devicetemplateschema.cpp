// The template schema check: which documents a template folder may hold, and
// the one message a broken document is refused with.

#include "templatefixtures.h"

#include "creator/devicetemplateschema.h"

#include <QDir>
#include <QtTest>

using namespace TemplateFixtures;

namespace {

// Runs the template check and the version check through Qt Test data tables. A row takes a fixture
// document, changes members by dotted path and hands the result to the test function, which
// fetches it by column name. Accepted rows need a true result; refused rows need the exact
// message, so a row that breaks two rules also pins which one is reported first. Two tests work
// without a table: one watches the message on success, the other feeds in the JSON files of a
// template folder. The helpers at the top build documents with several changes or with long lists
// for the count limits.
QJsonObject patchedAll(QJsonObject doc, const QList<QPair<QString, QJsonValue>> &changes)
{
    // Changes are applied in list order, each to the result of the one before, so a later path may
    // rely on an earlier change. The document is held by value and the caller's fixture stays as
    // it was.
    for (const auto &[path, value] : changes)
        doc = patched(doc, path, value);
    return doc;
}

// The copies are identical, which suits rules, where 32 equal entries pass. Five equal layouts
// also share one id, so the row that uses them shows that the layout count is checked before
// repeated ids.
QJsonArray repeated(const QJsonValue &value, int count)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(value);
    return array;
}

// The keys run p0, p1 and so on, because a repeated key is refused by itself. With 64 entries the
// list passes and with 65 the count is what breaks. The bool type needs neither a range nor
// options.
QJsonArray numberedParameters(int count)
{
    QJsonArray parameters;
    for (int i = 0; i < count; ++i)
        parameters.append(parameter(QStringLiteral("p%1").arg(i), "bool", "toggle", "false"));
    return parameters;
}

// Distinct keys keep the repeated-key rule out of the way: a count of 17 gives p0 to p16, and the
// refusal is about the limit of 16.
QJsonArray numberedPorts(int count)
{
    QJsonArray ports;
    for (int i = 0; i < count; ++i)
        ports.append(port(QStringLiteral("p%1").arg(i), fixedVoltage(0), 0, { 0 }));
    return ports;
}

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with its table by name: the function
// ending in _data runs first, then the test runs once per row. Rename both together, or the test
// loses its rows. The class has no members, so tests share no state.
class TestDeviceTemplateSchema : public QObject
{
    Q_OBJECT

private slots:
    void acceptsValidDocuments_data();
    void acceptsValidDocuments();
    void refusesWithTheFirstBrokenRule_data();
    void refusesWithTheFirstBrokenRule();
    void leavesTheMessageAloneOnSuccess();
    void shippedTemplatesPass();
    void supportedVersionsFollowTheWiringKinds_data();
    void supportedVersionsFollowTheWiringKinds();
};

// Several rows sit right on a limit whose other side is probed in the refusal table, such as 32
// rules against 33 and 64 parameters against 65. Move both sides when a limit changes.
void TestDeviceTemplateSchema::acceptsValidDocuments_data()
{
    // The column name and type must match the QFETCH in the test function, which looks the value
    // up by that name at run time.
    QTest::addColumn<QJsonObject>("document");

    for (const char *id : { "transmission-tower", "voltage-transformer", "current-transformer", "arrester" })
        QTest::addRow("minimal %s v1", id) << minimalTemplate(id, 1);
    // A minimal tower passes at version 3 without wiring layouts, while a minimal voltage
    // transformer at version 3 is refused for lacking them. The demand depends on the device as
    // well as the version.
    QTest::newRow("minimal tower v3") << minimalTemplate("transmission-tower", 3);
    QTest::newRow("breaker v3 with everything") << breakerTemplate();
    // Version 2 passes here because the breaker fixture carries both port sets and layouts; the
    // refusal table removes them and expects a message for each.
    QTest::newRow("breaker v2 with port sets and layouts") << patched(breakerTemplate(), "templateVersion", 2);
    QTest::newRow("load building with five subclasses") << loadBuildingTemplate();
    QTest::newRow("tower with a repeatable port") << towerTemplate();
    // An empty description is allowed, but the member itself must be there: removing it is refused
    // further down.
    QTest::newRow("empty parameter description") << patched(breakerTemplate(), "parameters.0.description", "");
    // The bounds are inclusive and may meet. Parameter 3 then admits the single value 30, and its
    // default must still pass that range.
    QTest::newRow("min equals max") << patchedAll(breakerTemplate(), { { "parameters.3.min", 30 }, { "parameters.3.max", 30 },
                                                                       { "parameters.4.min", 30 } });
    // The per-kind minimums are emptied in the same row, so that it tests the range 0..1 by
    // itself.
    QTest::newRow("repeatable 0..1")
        << patchedAll(towerTemplate(), { { "ports.0.repeatable.minimum", 0 }, { "ports.0.repeatable.maximum", 1 },
                                         { "ports.0.minimumActiveByKind", QJsonArray() } });
    // A port set may name numbered instances of a repeatable port. L08 is still within the
    // fixture's maximum, and keys pair with kinds by position: L01 gets kind 0, L08 gets kind 5.
    // Layouts may not do this, as a refusal row shows.
    QTest::newRow("port set naming a numbered instance within maximum")
        << patched(towerTemplate(), "portSets",
                   QJsonArray{ QJsonObject{ { "keys", QJsonArray{ "L01", "L08" } }, { "portKinds", QJsonArray{ 0, 5 } } } });
    // Rule 1 is the numeric order rule. Repeating it is harmless to the check, so the row measures
    // the count alone.
    QTest::newRow("32 rules") << patched(breakerTemplate(), "rules", repeated(breakerTemplate().value("rules").toArray().at(1), 32));
    QTest::newRow("64 parameters") << patched(minimalTemplate("arrester"), "parameters", numberedParameters(64));
    // An empty box list is accepted as a default; the same shape with one box is refused below.
    QTest::newRow("compound default without boxes")
        << patched(minimalTemplate("arrester"), "defaults.collision",
                   json(R"({"shape":"compound","version":1,"boxes":[]})"));
    QTest::newRow("selective default") << patched(minimalTemplate("arrester"), "defaults.collision", selectiveCollision());
    // A blank inside an option value is fine. A leading blank and an inner tab are both refused
    // below, by two different checks.
    QTest::newRow("option with a tab-free inner blank")
        << patched(breakerTemplate(), "parameters.1.options.1.value", "vac uum");
}

void TestDeviceTemplateSchema::acceptsValidDocuments()
{
    QFETCH(QJsonObject, document);
    QString message;
    // The check runs in its own statement, so message already holds any refusal when QVERIFY2
    // builds its failure text from it.
    const bool valid = validateDeviceTemplate(document, message);
    QVERIFY2(valid, qPrintable(message));
}

// The groups cover the document from its top level down to the defaults measured against the
// rules. Indexes in a message count from 0 and match the patched path, so category.variants.2 is
// reported as category.variants[2]. Changing a message text or the order of two checks in the
// validator means changing rows here.
void TestDeviceTemplateSchema::refusesWithTheFirstBrokenRule_data()
{
    QTest::addColumn<QJsonObject>("document");
    // The literals streamed into this column become QString from UTF-8, so the source must stay in
    // that encoding for the Chinese texts to compare equal.
    QTest::addColumn<QString>("message");

    // These three are const and shared by many rows; patched returns a changed copy, so one row
    // cannot affect the next.
    const QJsonObject tower = minimalTemplate("transmission-tower");
    const QJsonObject breaker = breakerTemplate();
    const QJsonObject load = loadBuildingTemplate();

    // Top level and identity.
    QTest::newRow("two extra members and a bad id name the smaller member")
        << patchedAll(tower, { { "zeta", 1 }, { "alpha", 1 }, { "templateId", "Tower" } }) << "模板顶层包含未知字段：alpha";
    // From here to the row about parameters, the expected text is the same: missing members, wrong
    // types and malformed values at this stage get one message that does not name the member.
    QTest::newRow("missing summary") << patched(tower, "summary", removed()) << "模板标识、版本、设备类型或必需字段无效";
    QTest::newRow("summary with a leading blank") << patched(tower, "summary", " 说明") << "模板标识、版本、设备类型或必需字段无效";
    QTest::newRow("summary with a line feed") << patched(tower, "summary", "a\nb") << "模板标识、版本、设备类型或必需字段无效";
    QTest::newRow("schemaVersion as text") << patched(tower, "schemaVersion", "1") << "模板标识、版本、设备类型或必需字段无效";
    QTest::newRow("upper-case template id") << patched(tower, "templateId", "Transmission-tower")
                                            << "模板标识、版本、设备类型或必需字段无效";
    QTest::newRow("fractional version") << patched(tower, "templateVersion", 1.5) << "模板标识、版本、设备类型或必需字段无效";
    QTest::newRow("parameters not an array") << patched(tower, "parameters", QJsonObject())
                                             << "模板标识、版本、设备类型或必需字段无效";
    // Both ids change together, because a primary id that differs from the template id is refused
    // with this same message and would hide what the row is about.
    QTest::newRow("id outside the six") << patchedAll(tower, { { "templateId", "pole-transformer" },
                                                              { "category.primaryId", "pole-transformer" } })
                                        << "模板不属于当前六类官方设备白名单或组件标识不匹配";
    // Versions are not a simple range for every device: the tower is accepted at 1 and 3 but not
    // at 2.
    QTest::newRow("tower at version 2") << patched(tower, "templateVersion", 2)
                                        << "模板不属于当前六类官方设备白名单或组件标识不匹配";
    QTest::newRow("kind of another template") << patched(tower, "deviceKind", "Arrester")
                                              << "模板不属于当前六类官方设备白名单或组件标识不匹配";
    QTest::newRow("load building component named after its id")
        << patched(load, "simulationComponentId", "calder.builtin.load-building")
        << "模板不属于当前六类官方设备白名单或组件标识不匹配";
    QTest::newRow("primary id differs from template id") << patched(tower, "category.primaryId", "line")
                                                         << "模板不属于当前六类官方设备白名单或组件标识不匹配";

    // Category and variants.
    QTest::newRow("category extra member wins over a bad name")
        << patchedAll(tower, { { "category.icon", "x" }, { "category.primaryName", "" } }) << "模板 category 包含未知字段：icon";
    QTest::newRow("unknown role") << patched(tower, "category.role", "owner") << "模板 category 类型、标识或范围无效";
    QTest::newRow("category order above 10000") << patched(tower, "category.categoryOrder", 10001)
                                                << "模板 category 类型、标识或范围无效";
    // An empty array is not treated as an absent member. The count of 2..16 is checked before the
    // device kind, so the message is about the number of subclasses.
    QTest::newRow("empty variants on a single-category kind") << patched(tower, "category.variants", QJsonArray())
                                                              << "模板 category.variants 必须包含 2..16 个用途子类";
    // Two variants satisfy the count, so the document gets as far as the comparison with the
    // device kind and is refused there.
    QTest::newRow("single-category kind with two valid variants")
        << patched(tower, "category.variants",
                   QJsonArray{ variant("TowerA", 10, {}, 1), variant("TowerB", 10, {}, 2) })
        << "设备模板分类必须与官方设备种类一致";
    QTest::newRow("single-category kind with another category id") << patched(tower, "category.categoryId", "Pole")
                                                                    << "设备模板分类必须与官方设备种类一致";
    QTest::newRow("variant not an object") << patched(load, "category.variants.1", 5) << "category.variants[1] 必须是对象";
    QTest::newRow("variant extra member") << patched(load, "category.variants.0.extra", 1)
                                          << "category.variants[0] 包含未知字段：extra";
    QTest::newRow("variant role gameplay") << patched(load, "category.variants.2.role", "gameplay")
                                           << "category.variants[2] 的用途、电压或端口集合无效";
    QTest::newRow("variant voltage above 1000 kV") << patched(load, "category.variants.2.supplyVoltageKv", 1000.5)
                                                   << "category.variants[2] 的用途、电压或端口集合无效";
    // The second holder of the id is the one reported: variant 1 repeats an id already taken by
    // variant 0.
    QTest::newRow("repeated variant id") << patched(load, "category.variants.1.categoryId", "CityBuildingResidential")
                                         << "category.variants[1] 的用途、电压或端口集合无效";
    QTest::newRow("repeated variant port key") << patched(load, "category.variants.0.portKeys", QJsonArray{ "phaseA", "phaseA" })
                                               << "category.variants[0].portKeys 无效或重复";
    // Four variants still lie within the general 2..16, so this refusal comes from the load
    // building's own fixed set.
    QTest::newRow("four of the five subclasses") << patched(load, "category.variants.4", removed())
                                                 << "负载建筑模板必须包含平台固定的五个用途子类";
    // Index 5 lies one past the five existing variants, so the patch appends. Having the five
    // required subclasses is not enough; an extra one is refused too.
    QTest::newRow("five subclasses and a sixth")
        << patched(load, "category.variants.5", variant("CityBuildingHarbour", 10, {}, 60))
        << "负载建筑模板必须包含平台固定的五个用途子类";
    // The role gameplay is a known one, unlike owner above, so it passes the general category
    // check and fails on the load building rule instead.
    QTest::newRow("load building in a gameplay role") << patched(load, "category.role", "gameplay")
                                                      << "负载建筑模板必须包含平台固定的五个用途子类";
    // Port keys of a variant are compared with the template's ports, and the message names the
    // first key without a match; phaseA exists, so ground is named.
    QTest::newRow("variant naming a port the template lacks")
        << patched(load, "category.variants.3.portKeys", QJsonArray{ "phaseA", "ground" })
        << "category.variants[3] 引用了不存在的端口 ground";

    // Defaults.
    QTest::newRow("footprint extra member") << patched(tower, "defaults.footprint.height", 2) << "模板 defaults 包含未知字段：height";
    QTest::newRow("model scale 0") << patched(tower, "defaults.modelScale", 0) << "模板默认模型/占地/碰撞配置无效";
    QTest::newRow("footprint 65 wide") << patched(tower, "defaults.footprint.width", 65) << "模板默认模型/占地/碰撞配置无效";
    // The same collision passes without a named mesh node, as the acceptance table shows, so the
    // node name is what breaks the row.
    QTest::newRow("collision naming a mesh node")
        << patched(tower, "defaults.collision",
                   patched(selectiveCollision(), "meshNodes", QJsonArray{ "Body" }))
        << "模板默认模型/占地/碰撞配置无效";
    QTest::newRow("compound default with a box")
        << patched(tower, "defaults.collision",
                   json(R"({"shape":"compound","version":1,"boxes":[{"anchorPath":"","center":[0,0,0],"size":[1,1,1]}]})"))
        << "模板默认模型/占地/碰撞配置无效";

    // Parameters.
    QTest::newRow("65 parameters") << patched(tower, "parameters", numberedParameters(65)) << "单个设备模板参数不能超过 64 项";
    QTest::newRow("parameter not an object") << patched(breaker, "parameters.0", 3) << "parameters[0] 必须是对象";
    QTest::newRow("parameter extra member wins over a bad label")
        << patchedAll(breaker, { { "parameters.1.extra", 1 }, { "parameters.1.label", "" } }) << "parameters[1] 包含未知字段：extra";
    // The key medium already belongs to parameter 1, and the later holder, parameter 2, is
    // reported.
    QTest::newRow("repeated parameter key") << patched(breaker, "parameters.2.key", "medium")
                                            << "parameters[2] 的键、说明、类型或控件无效";
    QTest::newRow("description with a tab") << patched(breaker, "parameters.2.description", "a\tb")
                                            << "parameters[2] 的键、说明、类型或控件无效";
    QTest::newRow("missing description") << patched(breaker, "parameters.2.description", removed())
                                         << "parameters[2] 的键、说明、类型或控件无效";
    QTest::newRow("float without min") << patched(breaker, "parameters.0.min", removed()) << "parameters[0] 的数值范围无效";
    QTest::newRow("min above max") << patched(breaker, "parameters.3.min", 101) << "parameters[3] 的数值范围无效";
    // The value 0 does not count as unset: the mere presence of min on a string parameter is
    // refused.
    QTest::newRow("string with min") << patched(breaker, "parameters.1.min", 0) << "parameters[1] 非数值类型不能声明 min/max";
    QTest::newRow("bool with select") << patched(breaker, "parameters.2.control", "select")
                                      << "parameters[2] 的 type/control 组合无效";
    QTest::newRow("string with number") << patched(breaker, "parameters.1.control", "number")
                                        << "parameters[1] 的 type/control 组合无效";
    QTest::newRow("int with text") << patched(breaker, "parameters.3.control", "text")
                                   << "parameters[3] 的 type/control 组合无效";
    QTest::newRow("select without options") << patched(breaker, "parameters.0.options", removed())
                                             << "parameters[0] 的下拉选项无效";
    QTest::newRow("option not an object") << patched(breaker, "parameters.0.options.1", "110")
                                          << "parameters[0] 的下拉选项必须是对象";
    QTest::newRow("option value with a leading blank") << patched(breaker, "parameters.0.options.1.value", " 110")
                                                       << "parameters[0] 的下拉选项字段或值无效";
    QTest::newRow("two options with one value") << patched(breaker, "parameters.0.options.2.value", "110")
                                                << "parameters[0] 的下拉选项字段或值无效";
    QTest::newRow("option extra member") << patched(breaker, "parameters.0.options.0.hint", "x")
                                         << "parameters[0] 的下拉选项字段或值无效";
    // Options are held to the parameter's own type and range. 1100 is a well-formed number but
    // exceeds the maximum of 1000. The part before the colon gives the parameter by index, the
    // part after it by key.
    QTest::newRow("option above max")
        << patched(breaker, "parameters.0.options.2.value", "1100")
        << "parameters[0] 下拉选项不符合声明类型/范围：设备参数 ratedVoltageKv 必须是模板范围 0..1000 内的有限数值";
    // The tab gets past the option field check, which does catch a leading blank, and is stopped
    // by the value check, hence the longer message.
    QTest::newRow("option with an inner tab")
        << patched(breaker, "parameters.1.options.1.value", "vac\tuum")
        << "parameters[1] 下拉选项不符合声明类型/范围：设备参数 medium 的值为空、过长或包含控制字符";
    // The option itself would be valid; the number control is what rules it out.
    QTest::newRow("options on a number control") << patched(breaker, "parameters.3.options", QJsonArray{ option("a", "30") })
                                                 << "parameters[3] 只有 select 控件可声明 options";
    // 66 lies within 0..1000, so the range passes and the missing option is what refuses it.
    QTest::newRow("default not among the options") << patched(breaker, "parameters.0.default", "66")
                                                   << "parameters[0] 默认值无效：设备参数 ratedVoltageKv 必须从模板选项中选择";
    // A JSON number is not converted to text: the default 5 is reported as an empty value, not as
    // a wrong type.
    QTest::newRow("default written as a number")
        << patched(tower, "parameters", QJsonArray{ withMember(parameter("owner", "string", "text", ""), "default", 5) })
        << "parameters[0] 默认值无效：设备参数 owner 不能为空";
    // The two bool words are compared with their case, so True is not accepted for true.
    QTest::newRow("bool default True") << patched(breaker, "parameters.2.default", "True")
                                       << "parameters[2] 默认值无效：设备参数 densityMonitor 必须是 true 或 false";

    // Ports.
    QTest::newRow("17 ports") << patched(tower, "ports", numberedPorts(17)) << "单个设备模板挂点不能超过 16 项";
    QTest::newRow("port not an object") << patched(breaker, "ports.0", "in") << "ports[0] 必须是对象";
    QTest::newRow("port extra member") << patched(breaker, "ports.1.colour", "red") << "ports[1] 包含未知字段：colour";
    QTest::newRow("repeated port key") << patched(breaker, "ports.1.portKey", "in") << "ports[1] 的键、说明或必需性无效";
    QTest::newRow("required as text") << patched(breaker, "ports.0.required", "true") << "ports[0] 的键、说明或必需性无效";
    QTest::newRow("unknown connection role") << patched(breaker, "ports.0.connectionRole", "both")
                                             << "ports[0].connectionRole 必须为 input 或 output";
    // An explicit null counts as a present member and must therefore be an object.
    QTest::newRow("repeatable null") << patched(towerTemplate(), "ports.0.repeatable", QJsonValue())
                                     << "ports[0].repeatable 必须是对象";
    QTest::newRow("repeatable extra member") << patched(towerTemplate(), "ports.0.repeatable.step", 1)
                                             << "ports[0].repeatable 的前缀或数量范围无效";
    QTest::newRow("repeatable prefix differs from the key") << patched(towerTemplate(), "ports.0.repeatable.prefix", "W")
                                                            << "ports[0].repeatable 的前缀或数量范围无效";
    QTest::newRow("repeatable with four digits") << patched(towerTemplate(), "ports.0.repeatable.digits", 4)
                                                 << "ports[0].repeatable 的前缀或数量范围无效";
    // With L08 accepted and a minimum of 9 refused, the fixture's maximum is 8.
    QTest::newRow("repeatable minimum above maximum") << patched(towerTemplate(), "ports.0.repeatable.minimum", 9)
                                                      << "ports[0].repeatable 的前缀或数量范围无效";
    QTest::newRow("group name with a blank") << patched(breaker, "ports.2.allOrNoneGroup", "three phase")
                                             << "ports[2].allOrNoneGroup 无效";
    // The control stays select, so parameter 0 remains valid as an int and the refusal comes from
    // the port that refers to it. Parameters are checked before ports.
    QTest::newRow("voltage from an int select")
        << patchedAll(breaker, { { "parameters.0.type", "int" } }) << "ports[0] 的电压参数引用必须指向 float 下拉参数";
    QTest::newRow("voltage from a float number parameter")
        << patched(breaker, "ports.0.voltage.parameterKey", "openingMs") << "ports[0] 的电压参数引用必须指向 float 下拉参数";
    // Both changes are needed. Raising the parameter's maximum to 2000 lets the option 1000.5
    // through the parameter check; the port then applies its own ceiling of 1000 kV and refuses
    // it.
    QTest::newRow("voltage option above 1000 kV although the parameter allows it")
        << patchedAll(breaker, { { "parameters.0.max", 2000 }, { "parameters.0.options.2.value", "1000.5" } })
        << "ports[0] 引用的电压选项必须在 0..1000 kV";
    QTest::newRow("zero kinds not an array") << patched(towerTemplate(), "ports.0.voltage.zeroPortKinds", 5)
                                             << "ports[0] 的 zeroPortKinds 必须是数组";
    QTest::newRow("zero kinds repeated") << patched(towerTemplate(), "ports.0.voltage.zeroPortKinds", QJsonArray{ 5, 5 })
                                         << "ports[0] 的 zeroPortKinds 无效或重复";
    // An extra member of a fixed voltage gets the range message, not the one about unknown fields
    // used for the port itself.
    QTest::newRow("fixed voltage with an extra member") << patched(towerTemplate(), "ports.1.voltage.unit", "kV")
                                                        << "ports[1] 的固定电压必须在 0..1000 kV";
    QTest::newRow("category voltage outside the load building")
        << patched(towerTemplate(), "ports.1.voltage", QJsonObject{ { "mode", "category" } })
        << "ports[1] 的 category 电压只允许用于用途子类模板";
    QTest::newRow("unknown voltage mode") << patched(breaker, "ports.0.voltage.mode", "auto")
                                          << "ports[0] 的 voltage.mode 不受支持";
    // Kind 6 fails on its own value, before the options are consulted. Kind 4 in a later row is a
    // usable kind that is missing from the options, and gets a different message.
    QTest::newRow("default kind 6") << patched(breaker, "ports.0.defaultPortKind", 6) << "ports[0] 的默认相别或选项无效";
    QTest::newRow("no kind options") << patched(breaker, "ports.0.portKindOptions", QJsonArray())
                                     << "ports[0] 的默认相别或选项无效";
    QTest::newRow("kind option twice") << patched(breaker, "ports.0.portKindOptions", QJsonArray{ 0, 1, 1 })
                                       << "ports[0] 的相别选项无效或重复";
    QTest::newRow("default kind outside the options") << patched(breaker, "ports.0.defaultPortKind", 4)
                                                      << "ports[0] 的默认相别不在选项内";
    QTest::newRow("minimums not an array") << patched(towerTemplate(), "ports.0.minimumActiveByKind", QJsonObject())
                                           << "ports[0].minimumActiveByKind 必须是数组";
    QTest::newRow("minimum not an object") << patched(towerTemplate(), "ports.0.minimumActiveByKind.0", 1)
                                           << "ports[0] 的相别最少数量约束必须是对象";
    QTest::newRow("minimum for a kind outside the options")
        << patched(towerTemplate(), "ports.0.minimumActiveByKind.0.portKind", 4) << "ports[0] 的相别最少数量约束无效";

    // Rules.
    QTest::newRow("rules as an object") << patched(breaker, "rules", QJsonObject()) << "模板 rules 必须是最多 32 项的数组";
    QTest::newRow("33 rules") << patched(breaker, "rules", repeated(breaker.value("rules").toArray().at(1), 33)) << "模板 rules 必须是最多 32 项的数组";
    QTest::newRow("rule not an object") << patched(breaker, "rules.0", "rule") << "rules[0] 必须是对象";
    QTest::newRow("condition on an unknown key") << patched(breaker, "rules.0.key", "pressure") << "rules[0] 的条件联动规则无效";
    // Condition values are text even when they stand for something else, so a JSON number is
    // refused whatever its value.
    QTest::newRow("condition value as a number") << patched(breaker, "rules.0.value", 1) << "rules[0] 的条件联动规则无效";
    QTest::newRow("order over a text parameter") << patched(breaker, "rules.1.rightKey", "medium") << "rules[1] 的数值顺序规则无效";
    // The parameter exists, but a subclass rule needs a bool one.
    QTest::newRow("subclass flag on a number")
        << patched(loadBuildingTemplate(), "rules.0.key", "ratedLoadKw") << "rules[0] 的用途布尔约束无效";
    QTest::newRow("subclass list empty") << patched(loadBuildingTemplate(), "rules.0.categoryIds", QJsonArray())
                                         << "rules[0] 的用途布尔约束无效";
    // A malformed id is reported against categoryIds itself, while an empty list gets the general
    // message of the rule.
    QTest::newRow("subclass id not an identifier") << patched(loadBuildingTemplate(), "rules.0.categoryIds", QJsonArray{ "1st" })
                                                   << "rules[0].categoryIds 无效";
    QTest::newRow("unknown rule type") << patched(breaker, "rules.1.type", "between") << "rules[1].type 不受支持";

    // Port sets and wiring forms.
    QTest::newRow("empty port sets") << patched(breaker, "portSets", QJsonArray()) << "模板 portSets 必须是 1..16 项数组";
    // Keys and kinds are parallel lists and must have equal length: five kinds cannot be paired
    // with the six keys of this set.
    QTest::newRow("kinds one shorter than keys") << patched(breaker, "portSets.1.portKinds", QJsonArray{ 1, 2, 3, 1, 2 })
                                                 << "portSets[1] 的端口与相别列表无效";
    // Two keys still match the two kinds of this set, so the length check passes and the
    // repetition is what is refused.
    QTest::newRow("same port twice in a set") << patched(breaker, "portSets.0.keys", QJsonArray{ "in", "in" })
                                              << "portSets[0] 引用了无效/重复端口或相别";
    QTest::newRow("set naming no port") << patched(breaker, "portSets.0.keys", QJsonArray{ "in", "middle" })
                                        << "portSets[0] 引用了无效/重复端口或相别";
    // The default kind moves to 1 together with the options, or port 2 would be refused first for
    // a default outside its options. The port is then valid by itself, and the set's kind 2
    // conflicts with it.
    QTest::newRow("set kind outside the port's options")
        << patchedAll(breaker, { { "ports.2.portKindOptions", QJsonArray{ 1 } }, { "ports.2.defaultPortKind", 1 },
                                 { "portSets.1.portKinds.0", 2 } })
        << "portSets[1] 的相别不属于端口模板选项";
    QTest::newRow("five layouts")
        << patched(breaker, "authoringPortLayouts", repeated(breaker.value("authoringPortLayouts").toArray().at(0), 5))
        << "authoringPortLayouts 必须是 1..4 项数组";
    QTest::newRow("repeated layout id") << patched(breaker, "authoringPortLayouts.1.id", "single")
                                        << "authoringPortLayouts 接线方式标识、文案或端口列表无效";
    // Layouts list the port keys as the template declares them, so L01 is unknown here although a
    // port set may use it. The default layout is set as well, to keep its own rule satisfied.
    QTest::newRow("layout naming a numbered instance")
        << patchedAll(towerTemplate(), { { "authoringPortLayouts", json(R"([{"id":"a","label":"A","portKeys":["L01"]}])") },
                                         { "defaultPortLayout", "a" } })
        << "authoringPortLayouts 引用了未知或重复端口";
    QTest::newRow("default layout naming none") << patched(breaker, "defaultPortLayout", "delta")
                                                << "defaultPortLayout 必须引用一个已定义的接线方式";
    QTest::newRow("default layout missing") << patched(breaker, "defaultPortLayout", removed())
                                            << "defaultPortLayout 必须引用一个已定义的接线方式";
    // A tower passes with neither member, but it may not carry a default layout by itself.
    QTest::newRow("default layout without layouts") << patched(tower, "defaultPortLayout", "single")
                                                    << "新版设备模板必须声明接线方式及默认接线方式";
    // With layouts and port sets both missing, the layouts are reported. The next row keeps the
    // layouts, which brings the port set message to light.
    QTest::newRow("breaker v2 without layouts")
        << patchedAll(breaker, { { "templateVersion", 2 }, { "authoringPortLayouts", removed() },
                                 { "defaultPortLayout", removed() }, { "portSets", removed() } })
        << "新版设备模板必须声明接线方式及默认接线方式";
    QTest::newRow("breaker v2 with layouts but no port sets")
        << patchedAll(breaker, { { "templateVersion", 2 }, { "portSets", removed() } }) << "新版设备模板必须声明完整接线组 portSets";
    QTest::newRow("voltage transformer v3 with nothing") << minimalTemplate("voltage-transformer", 3)
                                                         << "新版设备模板必须声明接线方式及默认接线方式";

    // Defaults against the rules.
    QTest::newRow("defaults break the linkage") << patched(breaker, "parameters.2.default", "false")
                                                << "模板默认参数违反联动规则：设备参数联动无效：densityMonitor 必须为 true";
    // 90 is within the parameter's own range, or parameters[3] would be reported. It fails when
    // the defaults are tested together, because it exceeds the default of closingMs.
    QTest::newRow("defaults break the order") << patched(breaker, "parameters.3.default", "90")
                                              << "模板默认参数违反联动规则：设备参数顺序无效：openingMs 必须小于或等于 closingMs";
    // The default true is valid for a bool parameter by itself; the subclass rule refuses it for
    // the use the template starts with.
    QTest::newRow("default flag outside its subclasses") << patched(loadBuildingTemplate(), "parameters.1.default", "true")
                                                         << "模板默认参数违反联动规则：设备参数 backupGenerator 不适用于当前负载建筑用途";
}

void TestDeviceTemplateSchema::refusesWithTheFirstBrokenRule()
{
    QFETCH(QJsonObject, document);
    QFETCH(QString, message);
    // The starting text makes a refusal that writes no message visible: the comparison would then
    // show untouched.
    QString actual = QStringLiteral("untouched");
    // QVERIFY returns from the function on failure, so an accepted document stops here and its
    // message is not compared.
    QVERIFY(!validateDeviceTemplate(document, actual));
    QCOMPARE(actual, message);
}

void TestDeviceTemplateSchema::leavesTheMessageAloneOnSuccess()
{
    // A non-empty start shows that success neither clears the caller's text nor writes a new one.
    QString message = QStringLiteral("earlier text");
    QVERIFY(validateDeviceTemplate(breakerTemplate(), message));
    QCOMPARE(message, QStringLiteral("earlier text"));
}

void TestDeviceTemplateSchema::shippedTemplatesPass()
{
    // The macro must expand to a string literal, because QStringLiteral accepts nothing else; the
    // build has to define it.
    const QDir folder(QStringLiteral(DEVICE_TEMPLATE_SOURCE_DIR));
    const QStringList files = folder.entryList({ QStringLiteral("*.json") }, QDir::Files);
    // The count also guards the loop: a wrong or missing folder gives an empty list, and without
    // this line the test would pass having checked nothing. Adding a template file means raising
    // the number.
    QCOMPARE(files.size(), 6);
    for (const QString &name : files) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        // fromJson yields a null document on a parse error, so broken JSON fails here with the
        // file's name.
        QVERIFY2(document.isObject(), qPrintable(name));
        QString message;
        QVERIFY2(validateDeviceTemplate(document.object(), message), qPrintable(name + QLatin1String(": ") + message));
    }
}

void TestDeviceTemplateSchema::supportedVersionsFollowTheWiringKinds_data()
{
    QTest::addColumn<QString>("templateId");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("supported");
    // These three devices accept versions 1 and 3 but not 2, which is why the versions are listed
    // one by one instead of as a range.
    for (const char *id : { "transmission-tower", "load-building", "arrester" }) {
        QTest::addRow("%s 1", id) << id << 1 << true;
        QTest::addRow("%s 2", id) << id << 2 << false;
        QTest::addRow("%s 3", id) << id << 3 << true;
    }
    // These three accept version 2 as well; they are the devices whose newer templates are tied to
    // wiring layouts.
    for (const char *id : { "voltage-transformer", "current-transformer", "circuit-breaker" })
        QTest::addRow("%s 2", id) << id << 2 << true;
    QTest::newRow("version 0") << "circuit-breaker" << 0 << false;
    QTest::newRow("version 4") << "circuit-breaker" << 4 << false;
}

void TestDeviceTemplateSchema::supportedVersionsFollowTheWiringKinds()
{
    QFETCH(QString, templateId);
    QFETCH(int, version);
    QFETCH(bool, supported);
    QCOMPARE(isSupportedTemplateVersion(templateId, version), supported);
}

// This main creates no application object, so code reached from these tests must not depend on one
// or on an event loop. The class is defined in this source file, so its moc output is included
// right after.
QTEST_APPLESS_MAIN(TestDeviceTemplateSchema)
#include "tst_devicetemplateschema.moc"
