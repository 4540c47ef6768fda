// Writes the editor's device configuration into the workspace's device
// profile after checking it against the project, the device template and the
// imported model. Every refusal leaves the profile as it was.
#include "creator/deviceconfiguration.h"

#include "creator/collisionconfig.h"
#include "creator/creatorfiles.h"
#include "creator/creatorprojectfiles.h"
#include "creator/deviceparameters.h"
#include "creator/deviceports.h"
#include "creator/devicetemplatecatalog.h"
#include "creator/devicetemplateresolution.h"
#include "creator/jsonchecks.h"
#include "creator/modcreatorservice.h"
#include "creator/packagepaths.h"
#include "creator/sceneoverrides.h"
#include "platform/pathsafety.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

// Equal to CreatorProjectLayout::MaxModelBytes, the limit of the integrity record. If the two
// drift apart, a model accepted there could be refused here.
constexpr qint64 MaxGlbBytes = 64 * 1024 * 1024;
constexpr int MaxPorts = 16;

// Takes the result by value, so the workspacePath already filled in also reaches the caller with a
// refusal.
DeviceConfigurationSaveResult refuse(DeviceConfigurationSaveResult result, const QString &message)
{
    result.ok = false;
    result.error = message;
    return result;
}

QStringList toStringList(const QVariantList &list)
{
    QStringList strings;
    strings.reserve(list.size());
    for (const QVariant &value : list)
        strings.append(value.toString());
    return strings;
}

// Parameters, then ports against the parameters, for one template.
bool checkAgainstTemplate(const QJsonObject &deviceTemplate, const QJsonArray &entries, const QJsonArray &ports,
                          const QStringList &nodePaths, QJsonArray &normalizedParameters, QJsonArray &normalizedPorts,
                          QString &error)
{
    // The port check reads the normalized parameters, so the left side must run first.
    // saveDeviceConfiguration may call this twice, for the stored template version and for version
    // 3.
    return validateDeviceParameters(deviceTemplate, entries, &normalizedParameters, error)
        && validateDevicePorts(deviceTemplate, ports, nodePaths, normalizedParameters, &normalizedPorts, error);
}

} // namespace

// Cheap range checks on the input come first, then the profile and its template, and then the
// model, which may be large. Changes are collected in an in-memory copy of the profile, and the
// single write at the end is the only disk change, so a return before it needs no clean-up.
DeviceConfigurationSaveResult ModCreatorService::saveDeviceConfiguration(const DeviceConfigurationInput &input)
{
    DeviceConfigurationSaveResult result;
    result.workspacePath = QDir::cleanPath(QDir::fromNativeSeparators(input.workspacePath));
    if (!readCreatorProject(result.workspacePath))
        return refuse(result, QStringLiteral("Creator v2 工作区无效"));
    if (input.footprintWidth < 1 || input.footprintWidth > 64 || input.footprintDepth < 1 || input.footprintDepth > 64)
        return refuse(result, QStringLiteral("背包脚印宽深必须在 1..64 范围内"));
    // NaN is false in both comparisons and would slip through the range test without isfinite().
    if (!std::isfinite(input.modelScale) || input.modelScale < 0.01 || input.modelScale > 100.0)
        return refuse(result, QStringLiteral("模型统一缩放必须在 0.01–100 范围内"));
    if (input.ports.size() > MaxPorts)
        return refuse(result, QStringLiteral("单设备挂点不能超过 16 个"));

    QJsonArray submittedPorts;
    for (const QVariant &port : input.ports) {
        // toMap() on an unrelated type gives an empty map, which would otherwise turn into a port
        // holding nothing but "enabled".
        if (port.typeId() != QMetaType::QVariantMap)
            return refuse(result, QStringLiteral("挂点必须为结构化对象"));
        QJsonObject object = QJsonObject::fromVariantMap(port.toMap());
        // Filled in before the ports are compared with the stored ones below, so leaving out
        // "enabled" does not by itself count as a change against a stored port that has it true.
        if (!object.contains(QLatin1String("enabled")))
            object.insert(QStringLiteral("enabled"), true);
        submittedPorts.append(object);
    }

    const QDir workspace(result.workspacePath);
    const QString profilePath = workspace.filePath(QString::fromLatin1(CreatorProjectLayout::DeviceProfileFile));
    // The loaded object is edited and written back whole, so keys that this method does not set
    // are carried along. A missing or unreadable file gives an empty object and fails the version
    // test.
    QJsonObject profile = readJsonObjectFile(profilePath, CreatorProjectLayout::MaxJsonFileBytes);
    if (jsonWholeNumber(profile.value(QLatin1String("schemaVersion")), -1) != 2)
        return refuse(result, QStringLiteral("设备 Profile 不是 v2"));

    // Category, device kind and template come from the stored profile and not from the input, so
    // saving a configuration cannot switch the device to another template.
    QJsonObject backpack = profile.value(QLatin1String("backpack")).toObject();
    const QString deviceKind = profile.value(QLatin1String("deviceKind")).toString().trimmed();
    const QString categoryId = backpack.value(QLatin1String("categoryId")).toString().trimmed();
    const QString templateId = profile.value(QLatin1String("templateId")).toString().trimmed();
    const QString componentId = profile.value(QLatin1String("simulationComponentId")).toString().trimmed();
    const int templateVersion = int(jsonWholeNumber(profile.value(QLatin1String("templateVersion")), -1));

    const DeviceTemplateCatalog catalog = loadDeviceTemplateCatalog();
    QJsonObject deviceTemplate;
    if (catalog.ok)
        deviceTemplate = resolveDeviceTemplate(catalog, categoryId, deviceKind, templateId, templateVersion);
    // componentId was read before applyDeviceTemplate receives the profile, so the comparison uses
    // the stored value. An unknown template or a profile without a template id ends in the same
    // refusal, while a catalogue failure reports its own message.
    const bool bound = catalog.ok && !templateId.isEmpty() && applyDeviceTemplate(profile, deviceTemplate)
        && !deviceTemplate.isEmpty()
        && deviceTemplate.value(QLatin1String("simulationComponentId")).toVariant().toString() == componentId;
    if (!bound)
        return refuse(result, catalog.ok ? QStringLiteral("设备模板标识、版本或官方仿真组件 ID 无效") : catalog.message);

    QJsonObject model = profile.value(QLatin1String("model")).toObject();
    const QString modelFile = model.value(QLatin1String("file")).toString();
    // The path is text from a JSON file, so its relative form is checked before it is joined to
    // the workspace, and the joined path is checked against the root again below.
    if (!isSafeRelativePath(modelFile))
        return refuse(result, QStringLiteral("设备 Profile 的 GLB 模型路径无效"));
    const QString modelPath = workspace.filePath(normalizePackagePath(modelFile));
    const QFileInfo modelInfo(modelPath);
    if (!modelInfo.isFile() || modelInfo.isSymLink() || !isPathInsideRoot(modelPath, result.workspacePath))
        return refuse(result, QStringLiteral("请先导入有效的 GLB 模型，再保存设备配置"));
    QByteArray glb;
    if (!readStableSnapshot(modelInfo.absoluteFilePath(), MaxGlbBytes, &glb))
        return refuse(result, QStringLiteral("无法读取 GLB，或文件超过 64 MiB"));
    const GlbInspection inspection = inspectGlb(glb, false);
    // Only the inspection result is needed from here on, so up to 64 MiB are released before the
    // remaining checks.
    glb = QByteArray();
    if (!inspection.ok)
        return refuse(result, inspection.error);
    const QStringList nodePaths = toStringList(inspection.nodePaths);

    QJsonObject collision;
    const QJsonObject storedCollision = profile.value(QLatin1String("collision")).toObject();
    // Three sources in order of preference. A structured configuration from the editor wins.
    // Without one, the single centre and size fields are used, but only when the stored shape is a
    // box, since they cannot describe the details of another shape. Otherwise the stored collision
    // is kept.
    if (!input.collisionConfiguration.isEmpty()) {
        collision = QJsonObject::fromVariantMap(input.collisionConfiguration);
    } else if (storedCollision.value(QLatin1String("shape")).toString() == QLatin1String("box")) {
        collision = QJsonObject{
            { QStringLiteral("shape"), input.collisionShape },
            { QStringLiteral("center"), QJsonArray{ input.collisionCenterX, input.collisionCenterY, input.collisionCenterZ } },
            { QStringLiteral("size"), QJsonArray{ input.collisionSizeX, input.collisionSizeY, input.collisionSizeZ } },
        };
    } else {
        collision = storedCollision;
    }
    QString message;
    // A kept collision is checked as well, because the model may have been replaced since it was
    // saved and its node paths may differ.
    if (!normalizeCollisionConfig(collision, &nodePaths, &message))
        return refuse(result, message);

    // An empty list means that the stored parameters are kept; it does not clear them.
    const QJsonArray entries = input.simulation.isEmpty() ? profile.value(QLatin1String("simulation")).toArray()
                                                          : QJsonArray::fromVariantList(input.simulation);
    QJsonArray normalizedParameters;
    QJsonArray normalizedPorts;
    if (!checkAgainstTemplate(deviceTemplate, entries, submittedPorts, nodePaths, normalizedParameters, normalizedPorts,
                              message)) {
        // Ports that only a newer template version offers move the profile
        // to that version, but only when the ports were actually changed.
        const bool portsChanged = submittedPorts != profile.value(QLatin1String("ports")).toArray();
        // Version 3 is tried only for a profile below it whose ports were edited. Example: a
        // version 2 profile with a new port that fails at 2 but passes at 3 is saved as version 3,
        // while one with unchanged ports is refused with the first message.
        if (templateVersion >= 3 || !portsChanged)
            return refuse(result, message);
        const QJsonObject newer = resolveDeviceTemplate(catalog, categoryId, deviceKind, templateId, 3);
        // If version 3 cannot be resolved, the second check is skipped and message still holds the
        // reason from the stored version.
        if (newer.isEmpty()
            || !checkAgainstTemplate(newer, entries, submittedPorts, nodePaths, normalizedParameters, normalizedPorts,
                                     message))
            return refuse(result, message);
        profile.insert(QStringLiteral("templateVersion"), 3);
    }

    // Has to follow the possible move to version 3, because it works on the ports as finally
    // normalized.
    if (!validateCollisionAgainstModel(collision, inspection.nodeDefinitions, normalizedPorts, &message))
        return refuse(result, message);

    QJsonArray overrides;
    if (!validateSceneNodeOverrides(QJsonArray::fromVariantList(input.sceneNodeOverrides), inspection.nodePaths,
                                    overrides, message, false))
        return refuse(result, message);

    backpack.insert(QStringLiteral("footprint"),
                    QJsonObject{ { QStringLiteral("width"), input.footprintWidth },
                                 { QStringLiteral("depth"), input.footprintDepth } });
    // QJsonObject has value semantics: backpack and model are copies, and their changes reach the
    // profile only by being inserted again. Starting from the stored objects preserves their other
    // keys, such as the category and the model file.
    profile.insert(QStringLiteral("backpack"), backpack);
    model.insert(QStringLiteral("scale"), input.modelScale);
    profile.insert(QStringLiteral("model"), model);
    profile.insert(QStringLiteral("collision"), collision);
    profile.insert(QStringLiteral("ports"), normalizedPorts);
    profile.insert(QStringLiteral("simulation"), normalizedParameters);
    profile.insert(QStringLiteral("sceneNodeOverrides"), overrides);
    if (!isPathInsideRoot(profilePath, result.workspacePath))
        return refuse(result, QStringLiteral("设备配置保存失败"));
    bool tooLarge = false;
    // Input that passed the checks above can still serialize to more than the limit. tooLarge
    // separates that case, which the user can cure by shortening the configuration, from a failed
    // disk write.
    if (!writeWorkspaceJsonFile(profilePath, profile, &tooLarge))
        return refuse(result, tooLarge ? QStringLiteral("设备配置超过 512 KiB，保存后无法再打开项目，已取消保存")
                                       : QStringLiteral("设备配置保存失败"));
    result.ok = true;
    return result;
}
