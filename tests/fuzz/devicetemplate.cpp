// Device template documents: the schema check, and for a document that passes
// it, the categories, the resolved views of every version and the parameter
// check of the template's own defaults.
#include "fuzztarget.h"

#include "creator/deviceparameters.h"
#include "creator/deviceports.h"
#include "creator/devicetemplatecatalog.h"
#include "creator/devicetemplateresolution.h"
#include "creator/devicetemplateschema.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

void fuzzDeviceTemplate(const QByteArray &input)
{
    const QJsonObject document = QJsonDocument::fromJson(input).object();
    QString message;
    const bool valid = validateDeviceTemplate(document, message);
    if (!valid) {
        FUZZ_CHECK(!message.isEmpty());
        // The resolution helpers must cope with any document all the same.
        const QJsonArray categories = listTemplateCategories(document);
        for (const QJsonValue &category : categories) {
            const QJsonObject view =
                templateForCategory(document, category.toObject().value(QLatin1String("categoryId")).toString());
            legacyTemplateView(view, 1);
            legacyTemplateView(view, 2);
            defaultSimulationParameters(view);
        }
        return;
    }

    const QString templateId = document.value(QLatin1String("templateId")).toString();
    const QString deviceKind = document.value(QLatin1String("deviceKind")).toString();
    DeviceTemplateCatalog catalog;
    catalog.ok = true;
    catalog.templates.append(document.toVariantMap());

    for (const QJsonValue &category : listTemplateCategories(document)) {
        const QString categoryId = category.toObject().value(QLatin1String("categoryId")).toString();
        FUZZ_CHECK(!templateForCategory(document, categoryId).isEmpty());
        for (const int version : {-1, 1, 2, 3}) {
            const QJsonObject resolved = resolveDeviceTemplate(catalog, categoryId, deviceKind, templateId, version);
            if (resolved.isEmpty())
                continue;
            const QJsonArray defaults = defaultSimulationParameters(resolved);
            QJsonArray normalized;
            QString error;
            const bool defaultsValid = validateDeviceParameters(resolved, defaults, &normalized, error);
            // A valid template's defaults are what a new project starts with.
            if (version < 0)
                FUZZ_CHECK(defaultsValid);
            for (const QJsonValue &port : resolved.value(QLatin1String("ports")).toArray())
                findTemplatePort(resolved, port.toObject().value(QLatin1String("portKey")).toString());
            QJsonArray ports;
            validateDevicePorts(resolved, ports, {}, normalized, nullptr, error);
        }
    }
}

} // namespace

TARSENN_FUZZ_TARGET("devicetemplate", fuzzDeviceTemplate)
