/*
 * Checks one device template document against a fixed schema and reports the first rule it breaks
 * as a user-facing message. validateDeviceTemplate runs the methods of Checker in one chain that
 * stops at the first failure. The order matters: early checks store the template id, version,
 * category, variants and port keys, and later ones read them without testing their form again.
 * Parameters are checked before ports because a port voltage may refer to a parameter, and the
 * default values are tried against the linkage rules last. The small functions at the end hold the
 * fixed lists of kinds, use subclasses and versions, which the resolution code also draws on.
 */
#include "devicetemplateschema.h"

#include "collisionconfig.h"
#include "creatorpatterns.h"
#include "deviceparameters.h"
#include "deviceports.h"
#include "jsonchecks.h"

#include <QJsonArray>
#include <QSet>

namespace {

// This bound only keeps the number in a sane range. Whether a version is really accepted is
// decided by isSupportedTemplateVersion: 4 passes here but is refused in officialKindRow.
constexpr qint64 MaxTemplateVersion = 1000000;
constexpr qint64 MaxOrder = 10000;
// Several of these limits are also written out as digits in the failure messages, for example
// 0..1000 kV, 64 parameters, 16 ports and 32 rules. Change the message together with the constant.
constexpr double MaxVoltageKv = 1000;
// Applies to both signs: a numeric parameter's min and max must each lie between -1e12 and 1e12.
constexpr double ParameterBound = 1e12;
constexpr int MaxParameters = 64;
constexpr int MaxOptions = 64;
constexpr int MaxPorts = 16;
constexpr int MaxRules = 32;
constexpr int MaxPortSets = 16;
constexpr int MaxLayouts = 4;
constexpr int MaxOptionValueLength = 160;

// Returns false so that a check can store its reason and leave in one statement.
bool fail(QString &message, const QString &text)
{
    message = text;
    return false;
}

bool isIdentifier(const QJsonValue &value)
{
    return value.isString() && matchesPattern(identifierPattern, value.toString());
}

bool isDottedIdentifier(const QJsonValue &value)
{
    return value.isString() && matchesPattern(dottedIdentifierPattern, value.toString());
}

// Pass out when the number itself is needed afterwards. Read it only when the call returned true,
// as the callers here do by placing its use after the call in an && chain or after the failure
// exit.
bool isInteger(const QJsonValue &value, qint64 minimum, qint64 maximum, qint64 *out = nullptr)
{
    return readJsonIntegerInRange(value, minimum, maximum, out);
}

// Port kinds are whole numbers from 0 to 5. Callers start their variable at -1, which lies outside
// that range and so cannot be confused with a real kind.
bool isPhaseKind(const QJsonValue &value, qint64 *out = nullptr)
{
    return isInteger(value, 0, 5, out);
}

bool isNumeric(const QString &type)
{
    return type == QLatin1String("float") || type == QLatin1String("int");
}

// Returns null for an id that is not in the list. The pointer refers to an element of the static
// list in officialTemplateKinds, so it stays valid after the call.
const OfficialTemplateKind *officialKind(const QString &templateId)
{
    for (const OfficialTemplateKind &kind : officialTemplateKinds()) {
        if (kind.templateId == templateId)
            return &kind;
    }
    return nullptr;
}

// Holds the state of one validation run. It keeps references to the document and to the message
// text, so both must outlive it, and one object serves one document because the collected keys are
// not cleared.
struct Checker
{
    Checker(const QJsonObject &checked, QString &failure) : document(checked), message(failure) {}

    const QJsonObject &document;
    QString &message;
    QString templateId;
    // Written by identity() while it tests the range, and later used to decide which wiring
    // members are compulsory.
    qint64 templateVersion = 0;
    QJsonObject category;
    // Filled by variantList(). It stays empty for a template without use subclasses, and
    // portVoltage() relies on that to refuse the category mode.
    QJsonArray variants;
    // Collects the key of each port as port() accepts it. It is complete only after ports() has
    // passed, so the checks that look up port references must come later.
    QSet<QString> portKeys;

    bool topLevel();
    bool identity();
    bool categoryObject();
    bool variantList();
    bool officialKindRow();
    bool categoryForm();
    bool defaults();
    bool parameters();
    bool parameter(qsizetype i, const QJsonValue &value, QSet<QString> &keys);
    bool ports();
    bool port(qsizetype i, const QJsonValue &value);
    bool portVoltage(qsizetype i, const QJsonObject &voltage);
    bool variantPorts();
    bool rules();
    bool portSets();
    bool layouts();
    bool wiringComplete();
    bool defaultsAgainstRules();
};

// Refuses unknown names only; missing members are left to identity() and to the checks of the
// optional parts. "sourceFile" is not in the list, so a document has to be checked before the
// catalogue adds that member.
bool Checker::topLevel()
{
    static const QSet<QString> members{
        QStringLiteral("schemaVersion"), QStringLiteral("templateId"), QStringLiteral("templateVersion"),
        QStringLiteral("deviceKind"), QStringLiteral("simulationComponentId"), QStringLiteral("category"),
        QStringLiteral("summary"), QStringLiteral("defaults"), QStringLiteral("parameters"), QStringLiteral("ports"),
        QStringLiteral("rules"), QStringLiteral("portSets"), QStringLiteral("authoringPortLayouts"),
        QStringLiteral("defaultPortLayout") };
    QString unexpected;
    if (!hasOnlyAllowedKeys(document, members, &unexpected))
        return fail(message, QStringLiteral("模板顶层包含未知字段：%1").arg(unexpected));
    return true;
}

// Tests the compulsory members and then stores the id and category for the later checks. The
// object and array tests matter because toObject() and toArray() turn a wrong type into an empty
// value, which later checks would take for an empty list.
bool Checker::identity()
{
    const QJsonValue schemaVersion = document.value(QLatin1String("schemaVersion"));
    // The isDouble test makes the text "1" invalid; only the JSON number 1 is accepted.
    const bool valid = schemaVersion.isDouble() && schemaVersion.toDouble() == 1.0
        && isDottedIdentifier(document.value(QLatin1String("templateId")))
        && isInteger(document.value(QLatin1String("templateVersion")), 1, MaxTemplateVersion, &templateVersion)
        && isIdentifier(document.value(QLatin1String("deviceKind")))
        && isDottedIdentifier(document.value(QLatin1String("simulationComponentId")))
        && isCleanTemplateText(document.value(QLatin1String("summary")), 300, true)
        && document.value(QLatin1String("category")).isObject() && document.value(QLatin1String("defaults")).isObject()
        && document.value(QLatin1String("parameters")).isArray() && document.value(QLatin1String("ports")).isArray();
    if (!valid)
        return fail(message, QStringLiteral("模板标识、版本、设备类型或必需字段无效"));
    templateId = document.value(QLatin1String("templateId")).toString();
    category = document.value(QLatin1String("category")).toObject();
    return true;
}

// Covers the members that all templates share. "variants" is merely allowed here; its content is
// checked by variantList(), and the role is narrowed further by categoryForm().
bool Checker::categoryObject()
{
    static const QSet<QString> members{ QStringLiteral("primaryId"), QStringLiteral("primaryName"),
                                        QStringLiteral("primaryOrder"), QStringLiteral("categoryId"),
                                        QStringLiteral("categoryName"), QStringLiteral("categoryOrder"),
                                        QStringLiteral("role"), QStringLiteral("variants") };
    QString unexpected;
    if (!hasOnlyAllowedKeys(category, members, &unexpected))
        return fail(message, QStringLiteral("模板 category 包含未知字段：%1").arg(unexpected));
    const QString role = category.value(QLatin1String("role")).toString();
    const bool valid = isIdentifier(category.value(QLatin1String("primaryId")))
        && isCleanTemplateText(category.value(QLatin1String("primaryName")), 80, false)
        && isInteger(category.value(QLatin1String("primaryOrder")), 0, MaxOrder)
        && isIdentifier(category.value(QLatin1String("categoryId")))
        && isCleanTemplateText(category.value(QLatin1String("categoryName")), 80, false)
        && isInteger(category.value(QLatin1String("categoryOrder")), 0, MaxOrder)
        && category.value(QLatin1String("role")).isString()
        && (role == QLatin1String("gameplay") || role == QLatin1String("resident"));
    if (!valid)
        return fail(message, QStringLiteral("模板 category 类型、标识或范围无效"));
    return true;
}

// A template may leave out "variants" entirely, but if the member is present it must hold 2 to 16
// objects. The port keys are checked here for form and repetition only, since the ports have not
// been read yet; variantPorts() looks them up later.
bool Checker::variantList()
{
    variants = category.value(QLatin1String("variants")).toArray();
    // toArray() gives an empty array both for a missing member and for one of the wrong type.
    // Asking contains() first separates the permitted absence from a wrong value.
    if (category.contains(QLatin1String("variants"))) {
        const QJsonValue value = category.value(QLatin1String("variants"));
        if (!value.isArray() || variants.size() < 2 || variants.size() > 16)
            return fail(message, QStringLiteral("模板 category.variants 必须包含 2..16 个用途子类"));
    }
    static const QSet<QString> members{ QStringLiteral("categoryId"), QStringLiteral("categoryName"),
                                        QStringLiteral("categoryOrder"), QStringLiteral("role"),
                                        QStringLiteral("supplyVoltageKv"), QStringLiteral("portKeys") };
    QSet<QString> ids;
    for (qsizetype i = 0; i < variants.size(); ++i) {
        if (!variants.at(i).isObject())
            return fail(message, QStringLiteral("category.variants[%1] 必须是对象").arg(i));
        const QJsonObject variant = variants.at(i).toObject();
        QString unexpected;
        if (!hasOnlyAllowedKeys(variant, members, &unexpected))
            return fail(message, QStringLiteral("category.variants[%1] 包含未知字段：%2").arg(i).arg(unexpected));
        const QJsonValue id = variant.value(QLatin1String("categoryId"));
        const QJsonValue keys = variant.value(QLatin1String("portKeys"));
        // The ids must differ within the list, because templateForCategory takes the first variant
        // with a matching id and a second one could not be reached. The supply voltage has the
        // same range as a fixed port voltage, so it can take that place when a port uses the
        // category mode. An empty portKeys list is accepted.
        const bool valid = isIdentifier(id) && !ids.contains(id.toString())
            && isCleanTemplateText(variant.value(QLatin1String("categoryName")), 80, false)
            && isInteger(variant.value(QLatin1String("categoryOrder")), 0, MaxOrder)
            && variant.value(QLatin1String("role")) == QJsonValue(QStringLiteral("resident"))
            && readJsonNumberInRange(variant.value(QLatin1String("supplyVoltageKv")), 0, MaxVoltageKv)
            && keys.isArray() && keys.toArray().size() <= 16;
        if (!valid)
            return fail(message, QStringLiteral("category.variants[%1] 的用途、电压或端口集合无效").arg(i));
        ids.insert(id.toString());
        QSet<QString> seen;
        for (const QJsonValue &key : keys.toArray()) {
            if (!isIdentifier(key) || seen.contains(key.toString()))
                return fail(message, QStringLiteral("category.variants[%1].portKeys 无效或重复").arg(i));
            seen.insert(key.toString());
        }
    }
    return true;
}

// Ties the id, device kind, component id and primary category together through one row of the
// official list. For "load-building" the device kind must be "CityBuilding", the component id must
// end in "city-building" after the fixed prefix, and primaryId must again be "load-building".
bool Checker::officialKindRow()
{
    const OfficialTemplateKind *kind = officialKind(templateId);
    // The null test comes first in the chain, so an unknown id fails before the row is read.
    const bool valid = kind && kind->deviceKind == document.value(QLatin1String("deviceKind")).toString()
        && isSupportedTemplateVersion(templateId, templateVersion)
        && document.value(QLatin1String("simulationComponentId")).toString()
               == QLatin1String("calder.builtin.") + kind->componentSuffix
        && category.value(QLatin1String("primaryId")).toString() == templateId;
    if (!valid)
        return fail(message, QStringLiteral("模板不属于当前六类官方设备白名单或组件标识不匹配"));
    return true;
}

// Allows two forms. A load building carries the use subclasses as variants and has the role
// "resident"; the other kinds have no variants, the role "gameplay" and a categoryId equal to
// their device kind, such as "Arrester".
bool Checker::categoryForm()
{
    const QString categoryId = category.value(QLatin1String("categoryId")).toString();
    const QString role = category.value(QLatin1String("role")).toString();
    if (templateId == QLatin1String("load-building")) {
        const QStringList &subclasses = loadBuildingUseSubclasses();
        QSet<QString> ids;
        for (const QJsonValue &variant : std::as_const(variants))
            ids.insert(variant.toObject().value(QLatin1String("categoryId")).toString());
        const QSet<QString> expected(subclasses.cbegin(), subclasses.cend());
        // variantList() has already refused repeated ids, so equal sets mean exactly one variant
        // for each subclass, in whatever order. A load building without variants gives an empty
        // set and fails here. The category's own id must be one of the subclasses too.
        if (ids != expected || !subclasses.contains(categoryId) || role != QLatin1String("resident"))
            return fail(message, QStringLiteral("负载建筑模板必须包含平台固定的五个用途子类"));
        return true;
    }
    if (!variants.isEmpty() || categoryId != document.value(QLatin1String("deviceKind")).toString()
        || role != QLatin1String("gameplay"))
        return fail(message, QStringLiteral("设备模板分类必须与官方设备种类一致"));
    return true;
}

// Checks the starting scale, ground area and collision that the template proposes. A missing or
// wrongly typed footprint becomes an empty object, which passes the key test but then fails on
// width.
bool Checker::defaults()
{
    static const QSet<QString> members{ QStringLiteral("modelScale"), QStringLiteral("footprint"),
                                        QStringLiteral("collision") };
    static const QSet<QString> footprintMembers{ QStringLiteral("width"), QStringLiteral("depth") };
    const QJsonObject defaults = document.value(QLatin1String("defaults")).toObject();
    const QJsonObject footprint = defaults.value(QLatin1String("footprint")).toObject();
    QString unexpected;
    if (!hasOnlyAllowedKeys(defaults, members, &unexpected) || !hasOnlyAllowedKeys(footprint, footprintMembers, &unexpected))
        return fail(message, QStringLiteral("模板 defaults 包含未知字段：%1").arg(unexpected));

    const QJsonValue collision = defaults.value(QLatin1String("collision"));
    const QJsonObject collisionObject = collision.toObject();
    const QString shape = collisionObject.value(QLatin1String("shape")).toString();
    // The scale may be a fraction from 0.01 to 100, while width and depth must be whole numbers
    // from 1 to 64. The collision value is passed on undecoded, so the validator sees its real
    // JSON type; the shape tests below run only if it was accepted.
    bool valid = readJsonNumberInRange(defaults.value(QLatin1String("modelScale")), 0.01, 100)
        && isInteger(footprint.value(QLatin1String("width")), 1, 64)
        && isInteger(footprint.value(QLatin1String("depth")), 1, 64) && validateCollisionConfig(collision);
    // A template knows no model and no ports, so its collision names none.
    if (valid && shape == QLatin1String("compound"))
        valid = collisionObject.value(QLatin1String("boxes")).toArray().isEmpty();
    if (valid && shape == QLatin1String("selective"))
        valid = collisionObject.value(QLatin1String("meshNodes")).toArray().isEmpty()
            && collisionObject.value(QLatin1String("portBoxes")).toArray().isEmpty();
    if (!valid)
        return fail(message, QStringLiteral("模板默认模型/占地/碰撞配置无效"));
    return true;
}

bool Checker::parameters()
{
    const QJsonArray list = document.value(QLatin1String("parameters")).toArray();
    if (list.size() > MaxParameters)
        return fail(message, QStringLiteral("单个设备模板参数不能超过 64 项"));
    // Shared by all calls of parameter() so that a key used twice is found wherever the two
    // entries stand.
    QSet<QString> keys;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!parameter(i, list.at(i), keys))
            return false;
    }
    return true;
}

// Checks one parameter in dependent steps: its members, its range, the pairing of type and
// control, the options, and finally the default. The default comes last because it is validated
// against the complete definition, whose range and options must be sound by then.
bool Checker::parameter(qsizetype i, const QJsonValue &value, QSet<QString> &keys)
{
    static const QSet<QString> members{
        QStringLiteral("key"), QStringLiteral("label"), QStringLiteral("description"), QStringLiteral("type"),
        QStringLiteral("control"), QStringLiteral("default"), QStringLiteral("unit"), QStringLiteral("required"),
        QStringLiteral("min"), QStringLiteral("max"), QStringLiteral("options") };
    static const QStringList types{ QStringLiteral("float"), QStringLiteral("int"), QStringLiteral("bool"),
                                    QStringLiteral("string") };
    static const QStringList controls{ QStringLiteral("select"), QStringLiteral("number"), QStringLiteral("toggle"),
                                       QStringLiteral("text") };
    if (!value.isObject())
        return fail(message, QStringLiteral("parameters[%1] 必须是对象").arg(i));
    const QJsonObject parameter = value.toObject();
    QString unexpected;
    if (!hasOnlyAllowedKeys(parameter, members, &unexpected))
        return fail(message, QStringLiteral("parameters[%1] 包含未知字段：%2").arg(i).arg(unexpected));

    const QJsonValue key = parameter.value(QLatin1String("key"));
    const QJsonValue typeValue = parameter.value(QLatin1String("type"));
    const QJsonValue controlValue = parameter.value(QLatin1String("control"));
    // The description and unit may be empty but must be present as strings, because
    // isCleanTemplateText refuses a missing value even when empty text is allowed.
    const bool valid = isIdentifier(key) && !keys.contains(key.toString())
        && isCleanTemplateText(parameter.value(QLatin1String("label")), 100, false)
        && isCleanTemplateText(parameter.value(QLatin1String("description")), 500, true)
        && isCleanTemplateText(parameter.value(QLatin1String("unit")), 32, true)
        && parameter.value(QLatin1String("required")).isBool() && typeValue.isString()
        && types.contains(typeValue.toString()) && controlValue.isString() && controls.contains(controlValue.toString());
    if (!valid)
        return fail(message, QStringLiteral("parameters[%1] 的键、说明、类型或控件无效").arg(i));
    keys.insert(key.toString());

    const QString type = typeValue.toString();
    const QString control = controlValue.toString();
    if (isNumeric(type)) {
        double minimum = 0;
        double maximum = 0;
        // Numeric parameters must declare both limits. Equal limits are accepted and leave a
        // single possible value.
        if (!readJsonNumberInRange(parameter.value(QLatin1String("min")), -ParameterBound, ParameterBound, &minimum)
            || !readJsonNumberInRange(parameter.value(QLatin1String("max")), -ParameterBound, ParameterBound, &maximum)
            || minimum > maximum)
            return fail(message, QStringLiteral("parameters[%1] 的数值范围无效").arg(i));
    } else if (parameter.contains(QLatin1String("min")) || parameter.contains(QLatin1String("max"))) {
        return fail(message, QStringLiteral("parameters[%1] 非数值类型不能声明 min/max").arg(i));
    }

    // The first comparison works in both directions: a toggle needs a bool, and a bool needs a
    // toggle, so bool with select is refused. A number control needs float or int, and a text
    // control needs string. That leaves select for float, int and string.
    if ((control == QLatin1String("toggle")) != (type == QLatin1String("bool"))
        || (control == QLatin1String("number") && !isNumeric(type))
        || (control == QLatin1String("text") && type != QLatin1String("string")))
        return fail(message, QStringLiteral("parameters[%1] 的 type/control 组合无效").arg(i));

    if (control == QLatin1String("select")) {
        const QJsonValue optionsValue = parameter.value(QLatin1String("options"));
        const QJsonArray options = optionsValue.toArray();
        if (!optionsValue.isArray() || options.isEmpty() || options.size() > MaxOptions)
            return fail(message, QStringLiteral("parameters[%1] 的下拉选项无效").arg(i));
        static const QSet<QString> optionMembers{ QStringLiteral("label"), QStringLiteral("value") };
        // Each option is tested as if it had been entered in a plain field: the copy keeps the
        // type and limits but swaps the select control for number or text and drops the options.
        // With a range of 0 to 100, an option "150" can thus be judged by the range alone.
        QJsonObject plain = parameter;
        plain.insert(QStringLiteral("control"), isNumeric(type) ? QStringLiteral("number") : QStringLiteral("text"));
        plain.remove(QStringLiteral("options"));
        QSet<QString> values;
        for (const QJsonValue &optionValue : options) {
            if (!optionValue.isObject())
                return fail(message, QStringLiteral("parameters[%1] 的下拉选项必须是对象").arg(i));
            const QJsonObject option = optionValue.toObject();
            const QJsonValue text = option.value(QLatin1String("value"));
            const QString optionText = text.toString();
            // Option values are strings for numeric parameters too, such as "10". Repetition is
            // judged on the text, so "1" and "1.0" count as two different options. Labels are not
            // compared with each other.
            if (!hasOnlyAllowedKeys(option, optionMembers)
                || !isCleanTemplateText(option.value(QLatin1String("label")), 100, false) || !text.isString()
                || optionText != optionText.trimmed() || optionText.size() > MaxOptionValueLength
                || values.contains(optionText))
                return fail(message, QStringLiteral("parameters[%1] 的下拉选项字段或值无效").arg(i));
            values.insert(optionText);
            QString valueError;
            if (!validateDeviceParameterValue(plain, optionText, valueError))
                return fail(message, QStringLiteral("parameters[%1] 下拉选项不符合声明类型/范围：%2").arg(i).arg(valueError));
        }
    } else if (parameter.contains(QLatin1String("options"))) {
        return fail(message, QStringLiteral("parameters[%1] 只有 select 控件可声明 options").arg(i));
    }

    QString defaultError;
    // Defaults are held as text for the numeric types as well. toString() turns a JSON number into
    // empty text, so a default of ten has to be written as "10" to be read as ten.
    if (!validateDeviceParameterValue(parameter, parameter.value(QLatin1String("default")).toString(), defaultError))
        return fail(message, QStringLiteral("parameters[%1] 默认值无效：%2").arg(i).arg(defaultError));
    return true;
}

// An empty list is accepted; the checks that refer to ports then fail on any key they name.
bool Checker::ports()
{
    const QJsonArray list = document.value(QLatin1String("ports")).toArray();
    if (list.size() > MaxPorts)
        return fail(message, QStringLiteral("单个设备模板挂点不能超过 16 项"));
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!port(i, list.at(i)))
            return false;
    }
    return true;
}

// Checks one port and records its key in portKeys. The optional members are tested only when they
// are present, while label, description, required, voltage and the kind members are compulsory.
bool Checker::port(qsizetype i, const QJsonValue &value)
{
    static const QSet<QString> members{
        QStringLiteral("portKey"), QStringLiteral("label"), QStringLiteral("description"), QStringLiteral("required"),
        QStringLiteral("voltage"), QStringLiteral("defaultPortKind"), QStringLiteral("portKindOptions"),
        QStringLiteral("repeatable"), QStringLiteral("allOrNoneGroup"), QStringLiteral("minimumActiveByKind"),
        QStringLiteral("connectionRole") };
    if (!value.isObject())
        return fail(message, QStringLiteral("ports[%1] 必须是对象").arg(i));
    const QJsonObject port = value.toObject();
    QString unexpected;
    if (!hasOnlyAllowedKeys(port, members, &unexpected))
        return fail(message, QStringLiteral("ports[%1] 包含未知字段：%2").arg(i).arg(unexpected));

    const QJsonValue key = port.value(QLatin1String("portKey"));
    const bool valid = isIdentifier(key) && !portKeys.contains(key.toString())
        && isCleanTemplateText(port.value(QLatin1String("label")), 100, false)
        && isCleanTemplateText(port.value(QLatin1String("description")), 500, true)
        && port.value(QLatin1String("required")).isBool() && port.value(QLatin1String("voltage")).isObject()
        && port.value(QLatin1String("portKindOptions")).isArray();
    if (!valid)
        return fail(message, QStringLiteral("ports[%1] 的键、说明或必需性无效").arg(i));
    portKeys.insert(key.toString());

    // The role is optional. Comparing with a QJsonValue tests type and text at once, so nothing
    // but the two exact strings passes.
    if (port.contains(QLatin1String("connectionRole"))) {
        const QJsonValue role = port.value(QLatin1String("connectionRole"));
        if (role != QJsonValue(QStringLiteral("input")) && role != QJsonValue(QStringLiteral("output")))
            return fail(message, QStringLiteral("ports[%1].connectionRole 必须为 input 或 output").arg(i));
    }

    if (port.contains(QLatin1String("repeatable"))) {
        const QJsonValue repeatableValue = port.value(QLatin1String("repeatable"));
        if (!repeatableValue.isObject())
            return fail(message, QStringLiteral("ports[%1].repeatable 必须是对象").arg(i));
        static const QSet<QString> repeatableMembers{ QStringLiteral("prefix"), QStringLiteral("digits"),
                                                      QStringLiteral("minimum"), QStringLiteral("maximum") };
        const QJsonObject repeatable = repeatableValue.toObject();
        qint64 minimum = 0;
        qint64 maximum = 0;
        // The minimum may be 0 but the maximum is at least 1, and the two are compared only after
        // both were read. The prefix must repeat the port's own key, so a port "out" can be
        // repeatable only with the prefix "out".
        const bool validRepeatable = hasOnlyAllowedKeys(repeatable, repeatableMembers)
            && isIdentifier(repeatable.value(QLatin1String("prefix")))
            && isInteger(repeatable.value(QLatin1String("digits")), 1, 3)
            && isInteger(repeatable.value(QLatin1String("minimum")), 0, 16, &minimum)
            && isInteger(repeatable.value(QLatin1String("maximum")), 1, 16, &maximum) && minimum <= maximum
            && repeatable.value(QLatin1String("prefix")).toString() == key.toString();
        if (!validRepeatable)
            return fail(message, QStringLiteral("ports[%1].repeatable 的前缀或数量范围无效").arg(i));
    }

    if (port.contains(QLatin1String("allOrNoneGroup"))) {
        const QJsonValue group = port.value(QLatin1String("allOrNoneGroup"));
        // The first test adds the length limit of 80, the second the identifier form.
        if (!isCleanTemplateText(group, 80, false) || !isIdentifier(group))
            return fail(message, QStringLiteral("ports[%1].allOrNoneGroup 无效").arg(i));
    }

    if (!portVoltage(i, port.value(QLatin1String("voltage")).toObject()))
        return false;

    const QJsonArray options = port.value(QLatin1String("portKindOptions")).toArray();
    qint64 defaultKind = -1;
    // Sets the default aside until the options are read, so that membership can be tested against
    // the finished set. An empty option list fails here, since no default could belong to it.
    if (!isPhaseKind(port.value(QLatin1String("defaultPortKind")), &defaultKind) || options.isEmpty())
        return fail(message, QStringLiteral("ports[%1] 的默认相别或选项无效").arg(i));
    QSet<qint64> kinds;
    for (const QJsonValue &option : options) {
        qint64 kind = -1;
        if (!isPhaseKind(option, &kind) || kinds.contains(kind))
            return fail(message, QStringLiteral("ports[%1] 的相别选项无效或重复").arg(i));
        kinds.insert(kind);
    }
    if (!kinds.contains(defaultKind))
        return fail(message, QStringLiteral("ports[%1] 的默认相别不在选项内").arg(i));

    if (port.contains(QLatin1String("minimumActiveByKind"))) {
        const QJsonValue minimumsValue = port.value(QLatin1String("minimumActiveByKind"));
        if (!minimumsValue.isArray())
            return fail(message, QStringLiteral("ports[%1].minimumActiveByKind 必须是数组").arg(i));
        static const QSet<QString> minimumMembers{ QStringLiteral("portKind"), QStringLiteral("count") };
        QSet<qint64> named;
        // Each entry asks for a number of ports of one kind. The kind must be among this port's
        // own options and may be named once: with options 0 and 5, the entry kind 0 with count 3
        // is valid, while kind 2 is refused.
        for (const QJsonValue &minimumValue : minimumsValue.toArray()) {
            if (!minimumValue.isObject())
                return fail(message, QStringLiteral("ports[%1] 的相别最少数量约束必须是对象").arg(i));
            const QJsonObject minimum = minimumValue.toObject();
            qint64 kind = -1;
            if (!hasOnlyAllowedKeys(minimum, minimumMembers) || !isPhaseKind(minimum.value(QLatin1String("portKind")), &kind)
                || !kinds.contains(kind) || !isInteger(minimum.value(QLatin1String("count")), 1, 16)
                || named.contains(kind))
                return fail(message, QStringLiteral("ports[%1] 的相别最少数量约束无效").arg(i));
            named.insert(kind);
        }
    }
    return true;
}

// Each mode has its own set of permitted members, so a leftover such as "value" in mode
// "parameter" is an error. A missing mode reads as empty text and ends at the unsupported-mode
// message.
bool Checker::portVoltage(qsizetype i, const QJsonObject &voltage)
{
    const QString mode = voltage.value(QLatin1String("mode")).toString();
    if (mode == QLatin1String("parameter")) {
        static const QSet<QString> members{ QStringLiteral("mode"), QStringLiteral("parameterKey"),
                                            QStringLiteral("zeroPortKinds") };
        // parameters() has already passed at this point, so the options of the parameter found are
        // known to be well-formed. A key that matches no parameter gives an empty object.
        const QJsonObject parameter =
            findTemplateParameter(document, voltage.value(QLatin1String("parameterKey")).toString());
        if (!hasOnlyAllowedKeys(voltage, members) || parameter.isEmpty()
            || parameter.value(QLatin1String("type")) != QJsonValue(QStringLiteral("float"))
            || parameter.value(QLatin1String("control")) != QJsonValue(QStringLiteral("select")))
            return fail(message, QStringLiteral("ports[%1] 的电压参数引用必须指向 float 下拉参数").arg(i));
        const QJsonArray options = parameter.value(QLatin1String("options")).toArray();
        // The parameter's own range may be wider than a voltage allows, so each option is tested
        // again: "1500" may be a valid option of a float parameter but makes this port's reference
        // invalid.
        for (const QJsonValue &option : options) {
            if (!parseNumberText(option.toObject().value(QLatin1String("value")).toString(), 0, MaxVoltageKv, false))
                return fail(message, QStringLiteral("ports[%1] 引用的电压选项必须在 0..1000 kV").arg(i));
        }
        if (voltage.contains(QLatin1String("zeroPortKinds"))) {
            const QJsonValue zeroKinds = voltage.value(QLatin1String("zeroPortKinds"));
            if (!zeroKinds.isArray())
                return fail(message, QStringLiteral("ports[%1] 的 zeroPortKinds 必须是数组").arg(i));
            QSet<qint64> seen;
            for (const QJsonValue &kindValue : zeroKinds.toArray()) {
                qint64 kind = -1;
                if (!isPhaseKind(kindValue, &kind) || seen.contains(kind))
                    return fail(message, QStringLiteral("ports[%1] 的 zeroPortKinds 无效或重复").arg(i));
                seen.insert(kind);
            }
        }
        return true;
    }
    if (mode == QLatin1String("fixed")) {
        static const QSet<QString> members{ QStringLiteral("mode"), QStringLiteral("value") };
        if (!hasOnlyAllowedKeys(voltage, members)
            || !readJsonNumberInRange(voltage.value(QLatin1String("value")), 0, MaxVoltageKv))
            return fail(message, QStringLiteral("ports[%1] 的固定电压必须在 0..1000 kV").arg(i));
        return true;
    }
    if (mode == QLatin1String("category")) {
        static const QSet<QString> members{ QStringLiteral("mode") };
        // Without variants there is no supplyVoltageKv to take the voltage from. With them,
        // templateForCategory replaces this mode by a fixed voltage.
        if (!hasOnlyAllowedKeys(voltage, members) || variants.isEmpty())
            return fail(message, QStringLiteral("ports[%1] 的 category 电压只允许用于用途子类模板").arg(i));
        return true;
    }
    return fail(message, QStringLiteral("ports[%1] 的 voltage.mode 不受支持").arg(i));
}

// Completes the check of the variants' portKeys begun in variantList(). It needs the full portKeys
// set and so runs after ports().
bool Checker::variantPorts()
{
    for (qsizetype i = 0; i < variants.size(); ++i) {
        const QJsonArray keys = variants.at(i).toObject().value(QLatin1String("portKeys")).toArray();
        for (const QJsonValue &key : keys) {
            if (!portKeys.contains(key.toString()))
                return fail(message, QStringLiteral("category.variants[%1] 引用了不存在的端口 %2").arg(i).arg(key.toString()));
        }
    }
    return true;
}

// Checks that each linkage rule is well-formed and refers to existing parameters. Whether the
// default values obey the rules is tested separately by defaultsAgainstRules().
bool Checker::rules()
{
    if (!document.contains(QLatin1String("rules")))
        return true;
    const QJsonValue rulesValue = document.value(QLatin1String("rules"));
    if (!rulesValue.isArray() || rulesValue.toArray().size() > MaxRules)
        return fail(message, QStringLiteral("模板 rules 必须是最多 32 项的数组"));
    const QJsonArray list = rulesValue.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!list.at(i).isObject())
            return fail(message, QStringLiteral("rules[%1] 必须是对象").arg(i));
        const QJsonObject rule = list.at(i).toObject();
        const QString type = rule.value(QLatin1String("type")).toString();
        // Looks up the parameter that a rule member names. An empty object means there is none,
        // which the branches below treat as a failure.
        auto parameterOf = [&](const char *member) {
            return findTemplateParameter(document, rule.value(QLatin1String(member)).toString());
        };
        if (type == QLatin1String("ifEquals")) {
            static const QSet<QString> members{ QStringLiteral("type"), QStringLiteral("key"), QStringLiteral("value"),
                                                QStringLiteral("thenKey"), QStringLiteral("thenValue"),
                                                QStringLiteral("elseValue") };
            // The three values must be strings because parameter values are handled as text. Any
            // of them may be an empty string here.
            if (!hasOnlyAllowedKeys(rule, members) || parameterOf("key").isEmpty() || parameterOf("thenKey").isEmpty()
                || !rule.value(QLatin1String("value")).isString() || !rule.value(QLatin1String("thenValue")).isString()
                || !rule.value(QLatin1String("elseValue")).isString())
                return fail(message, QStringLiteral("rules[%1] 的条件联动规则无效").arg(i));
        } else if (type == QLatin1String("lessOrEqual")) {
            static const QSet<QString> members{ QStringLiteral("type"), QStringLiteral("leftKey"),
                                                QStringLiteral("rightKey") };
            const QJsonObject left = parameterOf("leftKey");
            const QJsonObject right = parameterOf("rightKey");
            // Only numeric parameters can be ordered, though a float may be compared with an int.
            if (!hasOnlyAllowedKeys(rule, members) || left.isEmpty() || right.isEmpty()
                || !isNumeric(left.value(QLatin1String("type")).toString())
                || !isNumeric(right.value(QLatin1String("type")).toString()))
                return fail(message, QStringLiteral("rules[%1] 的数值顺序规则无效").arg(i));
        } else if (type == QLatin1String("categoryAllowsTrue")) {
            static const QSet<QString> members{ QStringLiteral("type"), QStringLiteral("key"),
                                                QStringLiteral("categoryIds") };
            const QJsonObject parameter = parameterOf("key");
            const QJsonValue ids = rule.value(QLatin1String("categoryIds"));
            if (!hasOnlyAllowedKeys(rule, members) || parameter.isEmpty()
                || parameter.value(QLatin1String("type")).toString() != QLatin1String("bool") || !ids.isArray()
                || ids.toArray().isEmpty())
                return fail(message, QStringLiteral("rules[%1] 的用途布尔约束无效").arg(i));
            for (const QJsonValue &id : ids.toArray()) {
                if (!isIdentifier(id))
                    return fail(message, QStringLiteral("rules[%1].categoryIds 无效").arg(i));
            }
        } else {
            return fail(message, QStringLiteral("rules[%1].type 不受支持").arg(i));
        }
    }
    return true;
}

// Checks the combinations of ports and kinds. Leaving the member out passes here; wiringComplete()
// decides which templates must have it. The lookups depend on ports() having accepted the port
// list.
bool Checker::portSets()
{
    if (!document.contains(QLatin1String("portSets")))
        return true;
    const QJsonValue setsValue = document.value(QLatin1String("portSets"));
    const QJsonArray sets = setsValue.toArray();
    if (!setsValue.isArray() || sets.isEmpty() || sets.size() > MaxPortSets)
        return fail(message, QStringLiteral("模板 portSets 必须是 1..16 项数组"));
    static const QSet<QString> members{ QStringLiteral("keys"), QStringLiteral("portKinds") };
    for (qsizetype i = 0; i < sets.size(); ++i) {
        const QJsonObject set = sets.at(i).toObject();
        const QJsonValue keysValue = set.value(QLatin1String("keys"));
        const QJsonValue kindsValue = set.value(QLatin1String("portKinds"));
        const QJsonArray keys = keysValue.toArray();
        const QJsonArray kinds = kindsValue.toArray();
        // The two lists run in parallel: keys[j] is wired with portKinds[j], so their lengths must
        // agree. The keys "in" and "out" with the kinds 0 and 0 form one set of two ports.
        if (!sets.at(i).isObject() || !hasOnlyAllowedKeys(set, members) || !keysValue.isArray() || !kindsValue.isArray()
            || keys.isEmpty() || keys.size() != kinds.size())
            return fail(message, QStringLiteral("portSets[%1] 的端口与相别列表无效").arg(i));
        QSet<QString> seen;
        for (qsizetype j = 0; j < keys.size(); ++j) {
            const QString key = keys.at(j).toString();
            const QJsonObject port = findTemplatePort(document, key);
            qint64 kind = -1;
            if (!keys.at(j).isString() || port.isEmpty() || seen.contains(key) || !isPhaseKind(kinds.at(j), &kind))
                return fail(message, QStringLiteral("portSets[%1] 引用了无效/重复端口或相别").arg(i));
            bool allowed = false;
            const QJsonArray options = port.value(QLatin1String("portKindOptions")).toArray();
            // The fallback of -1 cannot equal kind, which isPhaseKind has just confirmed to be
            // between 0 and 5, so an unreadable option does not count as a match.
            for (const QJsonValue &option : options)
                allowed = allowed || jsonWholeNumber(option, -1) == kind;
            if (!allowed)
                return fail(message, QStringLiteral("portSets[%1] 的相别不属于端口模板选项").arg(i));
            seen.insert(key);
        }
    }
    return true;
}

// Checks the named choices of ports offered for wiring and the one that is preselected. The wiring
// kinds must declare them from version 2 on; other templates may leave them out.
bool Checker::layouts()
{
    if (!document.contains(QLatin1String("authoringPortLayouts"))) {
        // A default without a list has nothing to refer to, so it is refused even for templates
        // that need no layouts.
        if (document.contains(QLatin1String("defaultPortLayout"))
            || (templateVersion >= 2 && hasWiringLayouts(templateId)))
            return fail(message, QStringLiteral("新版设备模板必须声明接线方式及默认接线方式"));
        return true;
    }
    const QJsonValue layoutsValue = document.value(QLatin1String("authoringPortLayouts"));
    const QJsonArray list = layoutsValue.toArray();
    if (!layoutsValue.isArray() || list.isEmpty() || list.size() > MaxLayouts)
        return fail(message, QStringLiteral("authoringPortLayouts 必须是 1..4 项数组"));
    static const QSet<QString> members{ QStringLiteral("id"), QStringLiteral("label"), QStringLiteral("portKeys") };
    QSet<QString> ids;
    for (const QJsonValue &layoutValue : list) {
        const QJsonObject layout = layoutValue.toObject();
        const QJsonValue id = layout.value(QLatin1String("id"));
        const QJsonValue keysValue = layout.value(QLatin1String("portKeys"));
        const QJsonArray keys = keysValue.toArray();
        if (!layoutValue.isObject() || !hasOnlyAllowedKeys(layout, members) || !isIdentifier(id)
            || ids.contains(id.toString()) || !isCleanTemplateText(layout.value(QLatin1String("label")), 100, false)
            || !keysValue.isArray() || keys.isEmpty() || keys.size() > 16)
            return fail(message, QStringLiteral("authoringPortLayouts 接线方式标识、文案或端口列表无效"));
        QSet<QString> seen;
        for (const QJsonValue &key : keys) {
            // The keys must be declared ports and may not repeat within one layout. Different
            // layouts may share ports, since this set starts anew for each.
            if (!key.isString() || !portKeys.contains(key.toString()) || seen.contains(key.toString()))
                return fail(message, QStringLiteral("authoringPortLayouts 引用了未知或重复端口"));
            seen.insert(key.toString());
        }
        ids.insert(id.toString());
    }
    const QJsonValue defaultLayout = document.value(QLatin1String("defaultPortLayout"));
    // Reached only when layouts exist, which makes the default compulsory alongside them. A
    // missing member is not a string and fails.
    if (!defaultLayout.isString() || !ids.contains(defaultLayout.toString()))
        return fail(message, QStringLiteral("defaultPortLayout 必须引用一个已定义的接线方式"));
    return true;
}

// Closes the gap that portSets() leaves open: a missing list reads as an empty array and is
// refused for the wiring kinds from version 2 on. The other kinds and version 1 pass without one.
bool Checker::wiringComplete()
{
    if (templateVersion >= 2 && hasWiringLayouts(templateId)
        && document.value(QLatin1String("portSets")).toArray().isEmpty())
        return fail(message, QStringLiteral("新版设备模板必须声明完整接线组 portSets"));
    return true;
}

// Tries the template's defaults against its own rules, so that a new device does not start in a
// state that its rules forbid. The entries have the same form as those from
// defaultSimulationParameters. It must follow parameters() and rules(), which confirm both inputs.
bool Checker::defaultsAgainstRules()
{
    QJsonArray entries;
    const QJsonArray list = document.value(QLatin1String("parameters")).toArray();
    for (const QJsonValue &parameterValue : list) {
        const QJsonObject parameter = parameterValue.toObject();
        entries.append(QJsonObject{ { QStringLiteral("key"), parameter.value(QLatin1String("key")) },
                                    { QStringLiteral("value"), parameter.value(QLatin1String("default")) },
                                    { QStringLiteral("type"), parameter.value(QLatin1String("type")) } });
    }
    QString ruleError;
    if (!validateDeviceParameterRules(document, entries, ruleError))
        return fail(message, QStringLiteral("模板默认参数违反联动规则：%1").arg(ruleError));
    return true;
}

} // namespace

// Each row gives the template id, the device kind and the ending of the component id. Only
// "load-building" has an ending that differs from its id. A new kind needs a row here, or
// officialKindRow() refuses its documents.
const QList<OfficialTemplateKind> &officialTemplateKinds()
{
    static const QList<OfficialTemplateKind> kinds{
        { QStringLiteral("transmission-tower"), QStringLiteral("TransmissionTower"), QStringLiteral("transmission-tower") },
        { QStringLiteral("load-building"), QStringLiteral("CityBuilding"), QStringLiteral("city-building") },
        { QStringLiteral("voltage-transformer"), QStringLiteral("VoltageTransformer"), QStringLiteral("voltage-transformer") },
        { QStringLiteral("current-transformer"), QStringLiteral("CurrentTransformer"), QStringLiteral("current-transformer") },
        { QStringLiteral("arrester"), QStringLiteral("Arrester"), QStringLiteral("arrester") },
        { QStringLiteral("circuit-breaker"), QStringLiteral("CircuitBreaker"), QStringLiteral("circuit-breaker") },
    };
    return kinds;
}

// categoryForm() demands exactly these ids, so adding or removing one makes load-building
// documents with the former set of variants invalid.
const QStringList &loadBuildingUseSubclasses()
{
    static const QStringList subclasses{ QStringLiteral("CityBuildingResidential"), QStringLiteral("CityBuildingCommercial"),
                                         QStringLiteral("CityBuildingIndustrial"), QStringLiteral("CityBuildingAgricultural"),
                                         QStringLiteral("CityBuildingMunicipal") };
    return subclasses;
}

// The three kinds listed here are the only ones that have a version 2, and from that version on
// they must declare layouts and port sets. The legacy views depend on the same distinction.
bool hasWiringLayouts(const QString &templateId)
{
    return templateId == QLatin1String("voltage-transformer") || templateId == QLatin1String("current-transformer")
        || templateId == QLatin1String("circuit-breaker");
}

// Versions 1 and 3 are accepted for any id, and 2 only for the wiring kinds. The id itself is not
// verified, so a caller that needs a known template has to check that separately, as
// officialKindRow() does.
bool isSupportedTemplateVersion(const QString &templateId, qint64 version)
{
    return version == 1 || version == 3 || (version == 2 && hasWiringLayouts(templateId));
}

// Text with outer spaces is refused, not trimmed: " kV" fails where "kV" passes. The length is
// counted in QString units, so a character outside the basic plane counts as two. A value that is
// not a string fails even if empty text is allowed.
bool isCleanTemplateText(const QJsonValue &value, int maximumLength, bool mayBeEmpty)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    return text == text.trimmed() && text.size() <= maximumLength && !containsControlCharacter(text)
        && (mayBeEmpty || !text.isEmpty());
}

// Leaves message untouched when the document is valid. On failure it receives the reason set by
// the first check that failed.
bool validateDeviceTemplate(const QJsonObject &document, QString &message)
{
    QString failure;
    Checker checker(document, failure);
    // The && chain keeps the checks in order and stops at the first failure, so a method can count
    // on all those before it. When adding a check, place it after the ones that fill the members
    // it reads.
    const bool valid = checker.topLevel() && checker.identity() && checker.categoryObject() && checker.variantList()
        && checker.officialKindRow() && checker.categoryForm() && checker.defaults() && checker.parameters()
        && checker.ports() && checker.variantPorts() && checker.rules() && checker.portSets() && checker.layouts()
        && checker.wiringComplete() && checker.defaultsAgainstRules();
    if (!valid)
        message = failure;
    return valid;
}
