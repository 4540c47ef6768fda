#pragma once

#include "devicetemplatecatalog.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Turns the four values by which a device profile names its template
// (category, device kind, template id, template version) into the resolved
// template: the catalogue document specialised to the category and, for a
// profile made with an older version, cut back to that version's port model.
// Pure functions; every failure is an empty object or false.

// templateVersion < 0 asks for the current version; an empty templateId
// matches any id of the device kind.
QJsonObject resolveDeviceTemplate(const DeviceTemplateCatalog &catalog, const QString &categoryId,
                                  const QString &deviceKind, const QString &templateId, int templateVersion);

// The document specialised to one of its categories; empty when it has none
// of that id.
QJsonObject templateForCategory(const QJsonObject &document, const QString &categoryId);

// A current-version view seen as the older version: older port kinds, older
// port sets, and the current ports kept as "availableAuthoringPorts".
QJsonObject legacyTemplateView(const QJsonObject &view, int version);

// The two-port form that the wiring kinds had at version 1.
QJsonObject versionOneWiringView(const QJsonObject &view);

// True when profile is bound to the resolved template: same version (a JSON
// number, supported for the template), and the same clean templateId and
// simulationComponentId. Changes neither object.
bool checkDeviceTemplateBinding(const QJsonObject &profile, const QJsonObject &resolvedTemplate);

// The name other creator code knows the binding check by.
inline bool applyDeviceTemplate(const QJsonObject &profile, const QJsonObject &resolvedTemplate)
{
    return checkDeviceTemplateBinding(profile, resolvedTemplate);
}

// One {key, value, type} entry per template parameter, value = its default.
QJsonArray defaultSimulationParameters(const QJsonObject &resolvedTemplate);
