/*
 * Finds the catalogue document that fits a profile's device kind, template id and version, and
 * turns it into one self-contained template object. resolveDeviceTemplate picks the document and
 * passes it to templateForCategory, which folds the chosen variant into it; when an older
 * supported version was asked for, legacyTemplateView then rewrites the ports. The wiring kinds at
 * version 1 take one more step through versionOneWiringView. Each step edits a copy, so the
 * catalogue stays as it was loaded. A profile is compared with the resolved result through
 * checkDeviceTemplateBinding, which relies on the version number that the legacy step writes.
 */
#include "devicetemplateresolution.h"

#include "devicetemplateschema.h"
#include "deviceports.h"
#include "jsonchecks.h"

namespace {

QJsonArray integers(std::initializer_list<int> values)
{
    QJsonArray array;
    for (int value : values)
        array.append(value);
    return array;
}

// Builds the same object form as a port voltage of mode "fixed" in a template document, so readers
// of a resolved port need no special case for a replaced voltage.
QJsonObject fixedVoltage(const QJsonValue &value)
{
    return QJsonObject{ { QStringLiteral("mode"), QStringLiteral("fixed") }, { QStringLiteral("value"), value } };
}

// Port kinds that each port had before version 3 made the kind a free choice.
void applyLegacyPortKinds(const QString &templateId, QJsonObject &port)
{
    // The options and default set here replace what the current document declares. A port that no
    // branch below names keeps options 0 to 3 with default 0.
    const QString key = port.value(QLatin1String("portKey")).toString();
    QJsonArray options = integers({ 0, 1, 2, 3 });
    int defaultKind = 0;
    if (templateId == QLatin1String("transmission-tower")) {
        options = integers({ 0, 5 });
        port.insert(QStringLiteral("minimumActiveByKind"),
                    QJsonArray{ QJsonObject{ { QStringLiteral("portKind"), 0 }, { QStringLiteral("count"), 3 } } });
    } else if (templateId == QLatin1String("load-building")) {
        // Option 0 alone is the fallback for a load-building port key that is not one of the four
        // named below. The four named ports each have a single option, which is also their
        // default.
        options = integers({ 0 });
        if (key == QLatin1String("phaseA")) {
            options = integers({ 1 });
            defaultKind = 1;
        } else if (key == QLatin1String("phaseB")) {
            options = integers({ 2 });
            defaultKind = 2;
        } else if (key == QLatin1String("phaseC")) {
            options = integers({ 3 });
            defaultKind = 3;
        } else if (key == QLatin1String("neutral")) {
            options = integers({ 4 });
            defaultKind = 4;
            port.insert(QStringLiteral("voltage"), fixedVoltage(0));
        }
    } else if (templateId == QLatin1String("arrester")) {
        options = integers({ 0 });
        if (key == QLatin1String("line")) {
            options = integers({ 0, 1 });
        } else if (key == QLatin1String("lineB")) {
            options = integers({ 2 });
            defaultKind = 2;
        } else if (key == QLatin1String("lineC")) {
            options = integers({ 3 });
            defaultKind = 3;
        }
    } else if (key.endsWith(QLatin1Char('A')) || key.endsWith(QLatin1Char('B')) || key.endsWith(QLatin1Char('C'))) {
        // The last letter gives the kind: for a key ending in B, 'B' - 'A' + 1 is 2, so 2 is both
        // the default and the only option. The endsWith tests guarantee that back() has a
        // character to read. Ids with their own branch above do not reach this rule, whatever
        // their keys end in.
        defaultKind = key.back().unicode() - 'A' + 1;
        options = integers({ defaultKind });
    } else if (key == QLatin1String("lineOther")) {
        options = integers({ 0 });
    }
    port.insert(QStringLiteral("portKindOptions"), options);
    port.insert(QStringLiteral("defaultPortKind"), defaultKind);
}

} // namespace

// Without variants the document is returned unchanged, provided its own categoryId matches. With
// variants only their ids count, and the id on the category object itself is not consulted.
QJsonObject templateForCategory(const QJsonObject &document, const QString &categoryId)
{
    const QJsonObject category = document.value(QLatin1String("category")).toObject();
    const QJsonArray variants = category.value(QLatin1String("variants")).toArray();
    if (variants.isEmpty()) {
        if (category.value(QLatin1String("categoryId")).toString() == categoryId)
            return document;
        return {};
    }

    QJsonObject variant;
    for (const QJsonValue &candidate : variants) {
        if (candidate.toObject().value(QLatin1String("categoryId")).toString() == categoryId) {
            variant = candidate.toObject();
            break;
        }
    }
    if (variant.isEmpty())
        return {};

    QJsonObject specialised = document;
    QJsonObject chosen = category;
    chosen.remove(QStringLiteral("variants"));
    // These four members come from the variant alone. One that the variant lacks is removed, so
    // the value of the enclosing category cannot be mistaken for the variant's. The primary
    // members stay as they are.
    for (const char *member : { "categoryId", "categoryName", "categoryOrder", "role" }) {
        const QString key = QString::fromLatin1(member);
        if (variant.contains(key))
            chosen.insert(key, variant.value(key));
        else
            chosen.remove(key);
    }
    specialised.insert(QStringLiteral("category"), chosen);

    QStringList keys;
    for (const QJsonValue &key : variant.value(QLatin1String("portKeys")).toArray())
        keys.append(key.toString());
    QJsonArray ports;
    // Ports keep the order of the document, not that of portKeys. A variant with an empty portKeys
    // list therefore gets no ports.
    for (const QJsonValue &portValue : document.value(QLatin1String("ports")).toArray()) {
        QJsonObject port = portValue.toObject();
        if (!keys.contains(port.value(QLatin1String("portKey")).toString()))
            continue;
        const QJsonObject voltage = port.value(QLatin1String("voltage")).toObject();
        // Once the variants are removed, mode "category" has nothing left to refer to, so the
        // voltage is settled here: a variant with supplyVoltageKv 10 turns it into mode "fixed"
        // with value 10.
        if (voltage.value(QLatin1String("mode")).toString() == QLatin1String("category"))
            port.insert(QStringLiteral("voltage"), fixedVoltage(variant.value(QLatin1String("supplyVoltageKv"))));
        ports.append(port);
    }
    specialised.insert(QStringLiteral("ports"), ports);
    return specialised;
}

QJsonObject versionOneWiringView(const QJsonObject &view)
{
    const QString templateId = view.value(QLatin1String("templateId")).toString();
    // These two keys serve the remaining wiring kind, circuit-breaker; the two transformers
    // replace them below.
    QStringList keys{ QStringLiteral("in"), QStringLiteral("out") };
    if (templateId == QLatin1String("voltage-transformer"))
        keys = { QStringLiteral("line"), QStringLiteral("lineOther") };
    else if (templateId == QLatin1String("current-transformer"))
        keys = { QStringLiteral("p1"), QStringLiteral("p2") };

    QJsonArray ports;
    for (const QString &key : std::as_const(keys)) {
        QJsonObject port = findTemplatePort(view, key);
        // Both ports are required except lineOther, which may stay unconnected. The kinds written
        // here override those from applyLegacyPortKinds, and the group is dropped so that no
        // all-or-none condition is left on the pair.
        port.insert(QStringLiteral("required"), key != QLatin1String("lineOther"));
        port.insert(QStringLiteral("defaultPortKind"), 0);
        port.insert(QStringLiteral("portKindOptions"), integers({ 0 }));
        port.remove(QStringLiteral("allOrNoneGroup"));
        ports.append(port);
    }
    QJsonObject result = view;
    result.insert(QStringLiteral("ports"), ports);
    result.insert(QStringLiteral("templateVersion"), 1);
    result.insert(QStringLiteral("defaultPortLayout"), QStringLiteral("single"));
    result.remove(QStringLiteral("portSets"));
    return result;
}

QJsonObject legacyTemplateView(const QJsonObject &view, int version)
{
    // Kinds are rewritten first, because versionOneWiringView looks its two ports up in the result
    // of this loop.
    const QString templateId = view.value(QLatin1String("templateId")).toString();
    QJsonObject result = view;
    QJsonArray ports;
    for (const QJsonValue &portValue : view.value(QLatin1String("ports")).toArray()) {
        QJsonObject port = portValue.toObject();
        applyLegacyPortKinds(templateId, port);
        ports.append(port);
    }
    result.insert(QStringLiteral("ports"), ports);
    result.insert(QStringLiteral("templateVersion"), version);

    // Version 2 keeps only the port sets that do not use lineOther. The other sets stay in their
    // order.
    if (version == 2 && hasWiringLayouts(templateId)) {
        QJsonArray sets;
        for (const QJsonValue &set : view.value(QLatin1String("portSets")).toArray()) {
            if (!set.toObject().value(QLatin1String("keys")).toArray().contains(QJsonValue(QStringLiteral("lineOther"))))
                sets.append(set);
        }
        result.insert(QStringLiteral("portSets"), sets);
    }
    if (version == 1 && hasWiringLayouts(templateId))
        result = versionOneWiringView(result);

    // Both values are read from the untouched view, not from result, whose ports and version have
    // already been replaced by the older ones.
    result.insert(QStringLiteral("availableAuthoringPorts"), view.value(QLatin1String("ports")));
    result.insert(QStringLiteral("authoringTemplateVersion"), view.value(QLatin1String("templateVersion")));
    return result;
}

// The first document that matches kind, id and version decides the result. If that document lacks
// the category, the answer is empty and the search does not go on.
QJsonObject resolveDeviceTemplate(const DeviceTemplateCatalog &catalog, const QString &categoryId,
                                  const QString &deviceKind, const QString &templateId, int templateVersion)
{
    if (!catalog.ok)
        return {};
    for (const QVariant &entry : catalog.templates) {
        QJsonObject document = QJsonObject::fromVariantMap(entry.toMap());
        // The catalogue added this member to the document; removing it gives back the template's
        // own content.
        document.remove(QStringLiteral("sourceFile"));
        const QString documentId = document.value(QLatin1String("templateId")).toString();
        const qint64 documentVersion = jsonWholeNumber(document.value(QLatin1String("templateVersion")), -1);
        // An older version matches only if it is supported for that id. With a document at version
        // 3, a request for 2 matches circuit-breaker but not arrester, and a request for 0 matches
        // neither.
        const bool versionMatches = templateVersion < 0 || templateVersion == documentVersion
            || (templateVersion < documentVersion && isSupportedTemplateVersion(documentId, templateVersion));
        if (document.value(QLatin1String("deviceKind")).toString() != deviceKind
            || (!templateId.isEmpty() && templateId != documentId) || !versionMatches)
            continue;

        const QJsonObject view = templateForCategory(document, categoryId);
        const qint64 viewVersion = jsonWholeNumber(view.value(QLatin1String("templateVersion")), 0);
        // The lower bound of 1 keeps a negative request, which means the current version, from
        // being taken for an older one.
        if (!view.isEmpty() && templateVersion >= 1 && templateVersion < viewVersion)
            return legacyTemplateView(view, templateVersion);
        return view;
    }
    return {};
}

bool checkDeviceTemplateBinding(const QJsonObject &profile, const QJsonObject &resolvedTemplate)
{
    if (resolvedTemplate.isEmpty())
        return false;
    const QJsonValue profileVersion = profile.value(QLatin1String("templateVersion"));
    const QJsonValue templateVersion = resolvedTemplate.value(QLatin1String("templateVersion"));
    // A template without a version yields -1. A profile that also says -1 passes this comparison
    // but is then refused as an unsupported version.
    const double expected = templateVersion.isUndefined() ? -1.0 : templateVersion.toDouble(-1.0);
    if (!profileVersion.isDouble() || profileVersion.toDouble() != expected)
        return false;
    const QString templateId = resolvedTemplate.value(QLatin1String("templateId")).toString();
    if (!isSupportedTemplateVersion(templateId, jsonWholeNumber(profileVersion, -1)))
        return false;
    for (const char *member : { "templateId", "simulationComponentId" }) {
        const QJsonValue value = profile.value(QLatin1String(member));
        const QString text = value.toString();
        // The profile's text must be a non-empty string without outer spaces before it is
        // compared, so two missing members do not count as a match.
        if (!value.isString() || text.isEmpty() || text != text.trimmed()
            || value != resolvedTemplate.value(QLatin1String(member)))
            return false;
    }
    return true;
}

// Follows the order of the template's parameters and copies the defaults as they stand, without
// checking them. A template without parameters gives an empty array.
QJsonArray defaultSimulationParameters(const QJsonObject &resolvedTemplate)
{
    QJsonArray entries;
    for (const QJsonValue &parameterValue : resolvedTemplate.value(QLatin1String("parameters")).toArray()) {
        const QJsonObject parameter = parameterValue.toObject();
        entries.append(QJsonObject{ { QStringLiteral("key"), parameter.value(QLatin1String("key")) },
                                    { QStringLiteral("value"), parameter.value(QLatin1String("default")) },
                                    { QStringLiteral("type"), parameter.value(QLatin1String("type")) } });
    }
    return entries;
}
