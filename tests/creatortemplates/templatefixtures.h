/*
 * Builds device template documents as QJsonObject values in memory, edits copies of them and can
 * save them as JSON. The fuller breaker, building and tower documents all start from
 * minimalTemplate and then insert their own sections, using the small parameter, option, port and
 * voltage builders. A test takes one of these documents, passes it through patched to change or
 * remove a single member, and either uses the result directly or hands it to writeJson. The
 * functions share no mutable state and return new values, so a change made in one test can't reach
 * another.
 */
#pragma once

// Device template documents and small JSON tools shared by the template,
// parameter, port and resolution tests. Every document here passes the
// schema check as built; tests change one thing at a time.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

namespace TemplateFixtures {

// An alternative to the box in defaults(), with both of its lists present but empty. It can be put
// in place with patched at "defaults.collision".
inline QJsonObject selectiveCollision()
{
    return QJsonObject{ { "shape", "selective" }, { "version", 1 }, { "meshNodes", QJsonArray() },
                        { "portBoxes", QJsonArray() } };
}

inline QJsonObject defaults()
{
    // The box is centred at height 0.5 with height 1, so it spans 0 to 1 and rests on the ground
    // plane. Its width of 1 is independent of the footprint width of 2.
    return QJsonObject{ { "modelScale", 1 },
                        { "footprint", QJsonObject{ { "width", 2 }, { "depth", 1 } } },
                        { "collision", QJsonObject{ { "shape", "box" }, { "center", QJsonArray{ 0, 0.5, 0 } },
                                                    { "size", QJsonArray{ 1, 1, 1 } } } } };
}

// One row of the kindOf table. The pointers refer to string literals, so a returned copy stays
// valid for the whole run.
struct Kind
{
    const char *templateId;
    const char *deviceKind;
    const char *component;
};

// Looks up the names that go with a template id. The component can differ from the id:
// "load-building" maps to "city-building".
inline Kind kindOf(const QString &templateId)
{
    static const Kind kinds[] = {
        { "transmission-tower", "TransmissionTower", "transmission-tower" },
        { "load-building", "CityBuilding", "city-building" },
        { "voltage-transformer", "VoltageTransformer", "voltage-transformer" },
        { "current-transformer", "CurrentTransformer", "current-transformer" },
        { "arrester", "Arrester", "arrester" },
        { "circuit-breaker", "CircuitBreaker", "circuit-breaker" },
    };
    for (const Kind &kind : kinds) {
        if (templateId == QLatin1String(kind.templateId))
            return kind;
    }
    // An unknown id gets the transmission tower row, while minimalTemplate still writes the id it
    // was given. A new device kind therefore needs its own row above.
    return kinds[0];
}

// The smallest valid single-category document: identity, empty summary, a
// legacy box collision and no parameters or ports.
inline QJsonObject minimalTemplate(const QString &templateId, int version = 1)
{
    const Kind kind = kindOf(templateId);
    return QJsonObject{
        { "schemaVersion", 1 },
        { "templateId", templateId },
        { "templateVersion", version },
        { "deviceKind", kind.deviceKind },
        { "simulationComponentId", QStringLiteral("calder.builtin.") + kind.component },
        { "summary", "" },
        { "category", QJsonObject{ { "primaryId", templateId }, { "primaryName", "主类" }, { "primaryOrder", 10 },
                                   { "categoryId", kind.deviceKind }, { "categoryName", "分类" },
                                   { "categoryOrder", 10 }, { "role", "gameplay" } } },
        { "defaults", defaults() },
        { "parameters", QJsonArray() },
        { "ports", QJsonArray() },
    };
}

inline QJsonObject option(const QString &label, const QString &value)
{
    return QJsonObject{ { "label", label }, { "value", value } };
}

// The default is passed as text whatever the type, such as "true" for a bool or "30" for an int.
// Parameters are required unless stated otherwise, the opposite of port().
inline QJsonObject parameter(const QString &key, const QString &type, const QString &control, const QString &def,
                             bool required = true)
{
    return QJsonObject{ { "key", key }, { "label", key }, { "description", "" }, { "type", type },
                        { "control", control }, { "default", def }, { "unit", "" }, { "required", required } };
}

// The bounds are stored as JSON numbers, while the default stays a string.
inline QJsonObject numericParameter(const QString &key, const QString &type, const QString &control,
                                    const QString &def, double min, double max, bool required = true)
{
    QJsonObject p = parameter(key, type, control, def, required);
    p.insert("min", min);
    p.insert("max", max);
    return p;
}

// Works on its own copy of the parameter and keeps the order of the values. Each value also serves
// as its label, and an empty list still adds an empty "options" array.
inline QJsonObject withOptions(QJsonObject parameter, const QStringList &values)
{
    QJsonArray options;
    for (const QString &value : values)
        options.append(option(value, value));
    parameter.insert("options", options);
    return parameter;
}

// Nothing is checked here: the caller must pass a default kind that also appears in kinds, as all
// the calls below do.
inline QJsonObject port(const QString &key, const QJsonObject &voltage, int defaultKind, const QJsonArray &kinds,
                        bool required = false)
{
    return QJsonObject{ { "portKey", key }, { "label", key }, { "description", "" }, { "required", required },
                        { "voltage", voltage }, { "defaultPortKind", defaultKind }, { "portKindOptions", kinds } };
}

inline QJsonObject fixedVoltage(double kv)
{
    return QJsonObject{ { "mode", "fixed" }, { "value", kv } };
}

// The key has to name a parameter of the same document, since only the reference is stored.
inline QJsonObject parameterVoltage(const QString &key)
{
    return QJsonObject{ { "mode", "parameter" }, { "parameterKey", key } };
}

// Sets a member directly on the object and replaces an existing one. The key is taken literally,
// so a dot in it is not a path as it is in patched.
inline QJsonObject withMember(QJsonObject object, const QString &key, const QJsonValue &value)
{
    object.insert(key, value);
    return object;
}

// A circuit breaker at version 3 with every section: select, number and
// toggle parameters, both rule forms that tie them, single and three-phase
// ports in a group, port sets and two authoring layouts.
inline QJsonObject breakerTemplate()
{
    QJsonObject doc = minimalTemplate("circuit-breaker", 3);
    doc.insert("parameters", QJsonArray{
        withOptions(numericParameter("ratedVoltageKv", "float", "select", "110", 0, 1000), { "35", "110", "220" }),
        withOptions(parameter("medium", "string", "select", "SF6"), { "SF6", "vacuum" }),
        parameter("densityMonitor", "bool", "toggle", "true", false),
        numericParameter("openingMs", "int", "number", "30", 10, 100, false),
        numericParameter("closingMs", "int", "number", "60", 20, 200, false),
    });
    // The defaults above satisfy both rules: medium "SF6" goes with densityMonitor "true", and 30
    // is not more than 60. Changing one of these defaults may require changing its partner.
    doc.insert("rules", QJsonArray{
        QJsonObject{ { "type", "ifEquals" }, { "key", "medium" }, { "value", "SF6" }, { "thenKey", "densityMonitor" },
                     { "thenValue", "true" }, { "elseValue", "false" } },
        QJsonObject{ { "type", "lessOrEqual" }, { "leftKey", "openingMs" }, { "rightKey", "closingMs" } },
    });
    const QJsonArray anyKind{ 0, 1, 2, 3 };
    QJsonArray ports{ port("in", parameterVoltage("ratedVoltageKv"), 0, anyKind),
                      port("out", parameterVoltage("ratedVoltageKv"), 0, anyKind) };
    const char *phases[] = { "inA", "inB", "inC", "outA", "outB", "outC" };
    // 1 + i % 3 gives kinds 1, 2, 3 for inA to inC and again for outA to outC. The three-phase
    // port set below lists the same kinds in the same order.
    for (int i = 0; i < 6; ++i)
        ports.append(withMember(port(phases[i], parameterVoltage("ratedVoltageKv"), 1 + i % 3, anyKind),
                                "allOrNoneGroup", "threePhase"));
    doc.insert("ports", ports);
    // The two arrays in a set are matched by position, so they must keep equal length and order.
    doc.insert("portSets", QJsonArray{
        QJsonObject{ { "keys", QJsonArray{ "in", "out" } }, { "portKinds", QJsonArray{ 0, 0 } } },
        QJsonObject{ { "keys", QJsonArray{ "inA", "inB", "inC", "outA", "outB", "outC" } },
                     { "portKinds", QJsonArray{ 1, 2, 3, 1, 2, 3 } } },
    });
    doc.insert("authoringPortLayouts", QJsonArray{
        QJsonObject{ { "id", "single" }, { "label", "单相" }, { "portKeys", QJsonArray{ "in", "out" } } },
        QJsonObject{ { "id", "threePhase" }, { "label", "三相" },
                     { "portKeys", QJsonArray{ "inA", "inB", "inC", "outA", "outB", "outC" } } },
    });
    // Must equal the id of one of the layouts above.
    doc.insert("defaultPortLayout", "threePhase");
    return doc;
}

inline QJsonObject variant(const QString &id, double kv, const QStringList &portKeys, int order)
{
    return QJsonObject{ { "categoryId", id }, { "categoryName", id }, { "categoryOrder", order },
                        { "role", "resident" }, { "supplyVoltageKv", kv },
                        { "portKeys", QJsonArray::fromStringList(portKeys) } };
}

// The load-building kind: five use subclasses with their own supply
// voltages, phase ports whose voltage follows the subclass, a fixed neutral,
// and a rule that allows a flag only for some subclasses.
inline QJsonObject loadBuildingTemplate(int version = 3)
{
    QJsonObject doc = minimalTemplate("load-building", version);
    // toObject returns a copy, so the edited category has to be inserted back into the document
    // below.
    QJsonObject category = doc.value("category").toObject();
    // minimalTemplate sets the device kind "CityBuilding" here, which is none of the variants, so
    // the first variant is selected instead.
    category.insert("categoryId", "CityBuildingResidential");
    category.insert("role", "resident");
    const QStringList lowVoltage{ "phaseA", "phaseB", "phaseC", "neutral" };
    // The port keys refer to the ports defined below. The variants cover all four ports, three
    // phases without neutral, one phase with neutral, and no ports.
    category.insert("variants", QJsonArray{
        variant("CityBuildingResidential", 0.4, lowVoltage, 10),
        variant("CityBuildingCommercial", 0.4, lowVoltage, 20),
        variant("CityBuildingIndustrial", 10, { "phaseA", "phaseB", "phaseC" }, 30),
        variant("CityBuildingAgricultural", 0.4, { "phaseA", "neutral" }, 40),
        variant("CityBuildingMunicipal", 10, {}, 50),
    });
    doc.insert("category", category);
    doc.insert("parameters", QJsonArray{
        numericParameter("ratedLoadKw", "float", "number", "120", 1, 100000),
        parameter("backupGenerator", "bool", "toggle", "false", false),
    });
    // The default "false" fits the residential category selected above; "true" is allowed only
    // together with CityBuildingIndustrial.
    doc.insert("rules", QJsonArray{ QJsonObject{ { "type", "categoryAllowsTrue" }, { "key", "backupGenerator" },
                                                 { "categoryIds", QJsonArray{ "CityBuildingIndustrial" } } } });
    // Holds no voltage itself: the phase ports follow supplyVoltageKv of the chosen variant, for
    // example 0.4 for residential and 10 for industrial.
    const QJsonObject byCategory{ { "mode", "category" } };
    doc.insert("ports", QJsonArray{ port("phaseA", byCategory, 1, { 0, 1, 2, 3 }, true),
                                    port("phaseB", byCategory, 2, { 0, 1, 2, 3 }),
                                    port("phaseC", byCategory, 3, { 0, 1, 2, 3 }),
                                    port("neutral", fixedVoltage(0), 4, { 4 }) });
    return doc;
}

// A transmission tower whose conductor port is repeatable: L01 .. L08, at
// least three, with a voltage from a select parameter and a ground wire that
// always carries 0 kV.
inline QJsonObject towerTemplate(int version = 3)
{
    QJsonObject doc = minimalTemplate("transmission-tower", version);
    doc.insert("parameters", QJsonArray{ withOptions(numericParameter("ratedVoltageKv", "float", "select", "110", 0, 1000),
                                                     { "35", "110", "220.5" }) });
    // Written out instead of using parameterVoltage because it also needs zeroPortKinds. Kind 5
    // listed there is the kind of the GW port, whose voltage is fixed at 0.
    QJsonObject conductor = port("L", QJsonObject{ { "mode", "parameter" }, { "parameterKey", "ratedVoltageKv" },
                                                   { "zeroPortKinds", QJsonArray{ 5 } } },
                                 0, { 0, 1, 2, 3, 5 });
    conductor.insert("repeatable", QJsonObject{ { "prefix", "L" }, { "digits", 2 }, { "minimum", 3 }, { "maximum", 8 } });
    conductor.insert("minimumActiveByKind", QJsonArray{ QJsonObject{ { "portKind", 0 }, { "count", 1 } } });
    doc.insert("ports", QJsonArray{ conductor, port("GW", fixedVoltage(0), 5, { 5 }) });
    return doc;
}

// Sets the member at a dotted path ("category.variants", "parameters.0.label");
// an undefined value removes it, an index one past the end appends.
inline QJsonValue patchedValue(const QJsonValue &node, const QStringList &path, const QJsonValue &value)
{
    if (path.isEmpty())
        return value;
    const QString head = path.first();
    const QStringList rest = path.mid(1);
    if (node.isArray()) {
        QJsonArray array = node.toArray();
        // The segment must be a decimal index from 0 to the array size, or below the size when
        // removing.
        const int index = head.toInt();
        if (rest.isEmpty() && value.isUndefined())
            array.removeAt(index);
        else if (index == array.size())
            array.append(patchedValue(QJsonValue(), rest, value));
        else
            array.replace(index, patchedValue(array.at(index), rest, value));
        return array;
    }
    // A missing or scalar node becomes an empty object, so absent parents are created on the way.
    // They are never created as arrays: "rules.0.key" on a document without rules yields an object
    // with the member "0".
    QJsonObject object = node.toObject();
    if (rest.isEmpty() && value.isUndefined())
        object.remove(head);
    else
        object.insert(head, patchedValue(object.value(head), rest, value));
    return object;
}

// Leaves the given document unchanged, so several changes need chained calls. Removing an array
// element shifts the later indexes for the next call.
inline QJsonObject patched(const QJsonObject &document, const QString &path, const QJsonValue &value)
{
    return patchedValue(document, path.split(QLatin1Char('.')), value).toObject();
}

// Undefined is distinct from JSON null, which patched stores as an ordinary value.
inline QJsonValue removed()
{
    return QJsonValue(QJsonValue::Undefined);
}

// The brackets let a bare scalar such as 1.5 parse as the sole element of an array. Malformed text
// gives an empty array and so an undefined value, which patched treats as a removal.
inline QJsonValue json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

// Replaces an existing file, but the directory must already exist. Even an empty object produces
// some text, so a count of zero or less means the write failed.
inline bool writeJson(const QString &path, const QJsonObject &object)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(QJsonDocument(object).toJson()) > 0;
}

} // namespace TemplateFixtures
