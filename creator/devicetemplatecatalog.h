#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The device template catalogue: the six template documents of the folder
// "creator-device-templates" beside the program, each checked against the
// template schema, and one sorted entry per device category. The whole folder
// is accepted or nothing is. Never cached: every caller loads it again.

struct DeviceTemplateCatalog
{
    bool ok = false;
    QString errorCode;  // "creator_template_...", empty on success
    QString message;    // user-facing reason of the first failure
    QString directory;  // the cleaned template folder path
    // Eleven-key maps: primaryId, primaryName, primaryOrder, categoryId,
    // categoryName, categoryOrder, role, deviceKind, label, templateId,
    // templateVersion; sorted by primary order, then category order.
    QVariantList entries;
    // The documents in scan order, each with "sourceFile" (the file name) added.
    QVariantList templates;
};

// Name of the template folder beside the program.
inline constexpr const char *DeviceTemplateFolderName = "creator-device-templates";

// The template folder beside the running program.
QString deviceTemplateDirectory();

// scanDeviceTemplates on deviceTemplateDirectory().
DeviceTemplateCatalog loadDeviceTemplateCatalog();

// Reads and checks one template folder. Never fails silently: every failure
// is in the result's errorCode and message. On failure both lists are empty.
DeviceTemplateCatalog scanDeviceTemplates(const QString &directory);

// The categories of a template document: its variants in order, or the
// category object itself when it has none.
QJsonArray listTemplateCategories(const QJsonObject &document);

// Catalogue order: smaller primary order first, then smaller category order.
bool catalogEntryLessThan(const QVariantMap &a, const QVariantMap &b);
