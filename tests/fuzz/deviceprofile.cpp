// The device profile of a creator workspace ("devices/device.device.json"),
// read against the shipped device templates as a workspace load reads it,
// then through the port, collision and scene override checks.
#include "fuzztarget.h"

#include "controller/creatorworkspacefiles.h"
#include "creator/collisionconfig.h"
#include "creator/deviceports.h"
#include "creator/devicetemplatecatalog.h"
#include "creator/sceneoverrides.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The templates are copied beside the program, where the launcher reads them.
const DeviceTemplateCatalog &shippedTemplates()
{
    static const DeviceTemplateCatalog catalog = loadDeviceTemplateCatalog();
    return catalog;
}

void fuzzDeviceProfile(const QByteArray &input)
{
    const DeviceTemplateCatalog &catalog = shippedTemplates();
    FUZZ_CHECK(catalog.ok);

    const QJsonObject profile = QJsonDocument::fromJson(input).object();
    const QString deviceKind = profile.value(QLatin1String("deviceKind")).toString().trimmed();
    const QString categoryId =
        profile.value(QLatin1String("backpack")).toObject().value(QLatin1String("categoryId")).toString().trimmed();

    const DeviceProfileReading reading = readDeviceProfile(profile, catalog, categoryId, deviceKind);
    if (!reading.ok) {
        FUZZ_CHECK(reading.errorCode.startsWith(QLatin1String("creator_workspace_")));
        FUZZ_CHECK(!reading.errorMessage.isEmpty());
    } else {
        FUZZ_CHECK(reading.configuration.size() == 18);
        FUZZ_CHECK(!reading.resolvedTemplate.isEmpty());
    }

    // The anchors the profile names stand in for the model's node paths.
    QStringList nodePaths;
    QVariantList nodePathList;
    for (const QJsonValue &port : profile.value(QLatin1String("ports")).toArray()) {
        const QString anchor = port.toObject().value(QLatin1String("anchorPath")).toString();
        if (isValidAnchorPath(anchor)) {
            nodePaths.append(anchor);
            nodePathList.append(anchor);
        }
    }

    const QJsonValue collision = profile.value(QLatin1String("collision"));
    QString message;
    validateCollisionConfig(collision, nullptr, &message);
    validateCollisionConfig(collision, &nodePaths, &message);
    validateCollisionAgainstModel(collision, {}, profile.value(QLatin1String("ports")).toArray(), &message);

    QJsonArray overrides;
    for (const bool unitRotation : {true, false})
        validateSceneNodeOverrides(profile.value(QLatin1String("sceneNodeOverrides")).toArray(), nodePathList,
                                   overrides, message, unitRotation);

    if (reading.ok) {
        QJsonArray ports;
        const QJsonArray simulation =
            QJsonArray::fromVariantList(reading.configuration.value(QStringLiteral("simulation")).toList());
        validateDevicePorts(reading.resolvedTemplate, profile.value(QLatin1String("ports")).toArray(), nodePaths,
                            simulation, &ports, message);
    }
}

} // namespace

TARSENN_FUZZ_TARGET("deviceprofile", fuzzDeviceProfile)
