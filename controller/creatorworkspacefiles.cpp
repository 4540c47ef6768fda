/*
 * Turns a creator workspace on disk into the configuration the device editor works with, and
 * proposes a free Mod ID. The load is a chain of numbered checks that stops at the first failure:
 * folders, then the three JSON files, then ownership and metadata, then the device profile, and
 * last the model file. Later checks lean on earlier ones, so their order matters: the canonical
 * folder found at the start is the base for the paths that follow, and the profile is bound to a
 * template before its parameters are validated. The Mod ID proposal stands apart and shares just
 * the default root and the folder test.
 */
#include "controller/creatorworkspacefiles.h"

#include "creator/collisionconfig.h"
#include "creator/creatorpatterns.h"
#include "creator/creatorprojectcreation.h"
#include "creator/creatorprojectfiles.h"
#include "creator/deviceparameters.h"
#include "creator/devicetemplatecatalog.h"
#include "creator/devicetemplateresolution.h"
#include "json/jsoninteger.h"
#include "platform/pathsafety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <cmath>
#include <limits>

namespace {

constexpr qint64 kMaxWorkspaceJsonBytes = CreatorProjectLayout::MaxWorkspaceJsonBytes;
constexpr int kMaxNodePathLength = 240;
constexpr int kMaxPorts = 16;
constexpr int kMaxOverrides = 256;
constexpr int kMaxFolderNameLength = 96;

// Accepts one character, or 3 to 128 of them with a letter or digit at both ends; the optional
// group needs at least one middle character, so two-character IDs do not match. The static keeps
// the expression compiled between calls.
const QRegularExpression &modIdFormPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9](?:[a-z0-9.-]{1,126}[a-z0-9])?$"));
    return pattern;
}

bool readDoubleArray(const QJsonValue &value, int count, double min, double max, QVariantList *out)
{
    const QJsonArray array = value.toArray();
    if (!value.isArray() || array.size() != count)
        return false;
    // Numbers gather in a local list, so a bad third element leaves the caller's list as it was.
    QVariantList numbers;
    for (const QJsonValue &element : array) {
        double number = 0;
        if (!readBoundedJsonNumber(element, min, max, number))
            return false;
        numbers.append(number);
    }
    *out = numbers;
    return true;
}

// Rejects padding instead of removing it, so what is stored equals what was checked. An empty
// string passes; callers that need content must test for it themselves.
bool isTrimmedString(const QJsonValue &value)
{
    return value.isString() && value.toString() == value.toString().trimmed();
}

CreatorWorkspaceLoadResult loadFailure(const QString &code, const QString &message)
{
    CreatorWorkspaceLoadResult result;
    result.errorCode = code;
    result.errorMessage = message;
    return result;
}

DeviceProfileReading profileFailure(const QString &code, const QString &message)
{
    DeviceProfileReading reading;
    reading.errorCode = code;
    reading.errorMessage = message;
    return reading;
}

// A missing or non-string value comes back as an empty string. Comparing it with an expected value
// therefore proves something only when that expected value is known to be non-empty.
QString lowerTrimmed(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString().trimmed().toLower();
}

QString trimmed(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString().trimmed();
}

// exists() and isDir() follow a link to its target, so a link to a folder would pass without the
// isSymLink() test.
bool isRealFolder(const QFileInfo &info)
{
    return info.exists() && info.isDir() && !info.isSymLink();
}

} // namespace

bool readWorkspaceJsonObject(const QString &path, QJsonObject &out)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isSymLink() || !info.isFile())
        return false;
    const qint64 size = info.size();
    // An empty file is refused here, before it is opened; a file of exactly the maximum size is
    // still accepted.
    if (size < 1 || size > kMaxWorkspaceJsonBytes)
        return false;
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Asking for one byte above the cap bounds the memory used and still reveals a file that grew
    // past it. Comparing the count with the size taken earlier catches growth or truncation
    // between the two moments.
    const QByteArray bytes = file.read(kMaxWorkspaceJsonBytes + 1);
    if (bytes.size() != size || bytes.size() > kMaxWorkspaceJsonBytes || !file.atEnd())
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    out = document.object();
    return true;
}

bool readBoundedJsonNumber(const QJsonValue &value, double min, double max, double &out)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // NaN compares false with both bounds, so the range test alone would let it through;
    // isfinite() closes that gap. Both bounds are inclusive, and callers that need more than zero
    // test for it afterwards.
    if (!std::isfinite(number) || number < min || number > max)
        return false;
    out = number;
    return true;
}

bool readBoundedJsonInteger(const QJsonValue &value, int min, int max, int &out)
{
    qint64 number = 0;
    if (!jsonToBoundedInteger(value, min, max, number))
        return false;
    // The cast loses nothing, because min and max are themselves int values and the number lies
    // between them.
    out = int(number);
    return true;
}

// Mind the argument order: the folder comes first here, while isPathInsideRoot takes the path
// first.
bool isPathInsideFolder(const QString &folder, const QString &path)
{
    return isPathInsideRoot(path, folder);
}

// Refuses a path instead of repairing it. "Root/Arm:1" passes, since a colon is refused just as
// the second character, where it would look like a drive letter as in "C:x". Absolute paths,
// backslashes, control characters and outer blanks fail.
bool isSafeNodePath(const QString &path)
{
    if (path.isEmpty() || path != path.trimmed())
        return false;
    for (const QChar c : path) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7f)
            return false;
        // Node names may hold the characters a file name may not (: * ? " < > |);
        // the configuration writer and the model check accept them, so the
        // reader must too. The path is never used as a file path.
        if (c == QLatin1Char('\\'))
            return false;
    }
    // The limit covers UTF-16 units and UTF-8 bytes alike. For text outside ASCII the bytes
    // decide: 100 characters of three bytes each make 300 and fail, though the string has just 100
    // units.
    if (path.size() > kMaxNodePathLength || path.toUtf8().size() > kMaxNodePathLength)
        return false;
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\'))
        || (path.size() > 1 && path.at(1) == QLatin1Char(':')))
        return false;
    // Keeping empty parts makes "a//b" and "a/" fail in the loop below; skipping them would make
    // both look like well-formed paths. The loop also refuses ".", ".." and parts that end in a
    // dot or a blank.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")
            || part.endsWith(QLatin1Char('.')) || part.endsWith(QLatin1Char(' ')))
            return false;
    }
    return true;
}

// Every value is checked into locals first and *out is assigned as the last step, which is what
// keeps it untouched on failure. A missing nested object reads as an empty one, and its required
// fields then fail their own checks. The simulation array is copied through unchecked, so the
// caller has to validate it, as readDeviceProfile does.
bool deviceConfigurationFromProfile(const QJsonObject &profile, const QJsonArray &simulation, QVariantMap *out)
{
    const QJsonObject backpack = profile.value(QStringLiteral("backpack")).toObject();
    const QJsonObject footprint = backpack.value(QStringLiteral("footprint")).toObject();
    const QJsonObject model = profile.value(QStringLiteral("model")).toObject();
    const QJsonObject collision = profile.value(QStringLiteral("collision")).toObject();

    // The result serves here as a yes or no; the configuration built at the end carries the
    // profile's own collision object.
    if (!normalizeCollisionConfig(collision))
        return false;
    const bool box = collision.value(QStringLiteral("shape")).toString() == QLatin1String("box");
    const QJsonValue centerValue = box ? collision.value(QStringLiteral("center")) : QJsonValue(QJsonArray{0, 0.5, 0});
    const QJsonValue sizeValue = box ? collision.value(QStringLiteral("size")) : QJsonValue(QJsonArray{1, 1, 1});

    // Equal bounds make this an exact test for version 2. The variable just receives the number
    // and is not passed on.
    int schemaVersion = -1;
    if (!readBoundedJsonInteger(profile.value(QStringLiteral("schemaVersion")), 2, 2, schemaVersion))
        return false;
    int width = 0;
    int depth = 0;
    if (!readBoundedJsonInteger(footprint.value(QStringLiteral("width")), 1, 64, width)
        || !readBoundedJsonInteger(footprint.value(QStringLiteral("depth")), 1, 64, depth))
        return false;
    double scale = 0;
    if (!readBoundedJsonNumber(model.value(QStringLiteral("scale")), 0.01, 100, scale))
        return false;

    QVariantList center;
    // The centre may be any finite number. The lower bound is the negated maximum because
    // numeric_limits<double>::min() is the smallest positive value, not the most negative.
    if (!readDoubleArray(centerValue, 3, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), &center))
        return false;
    QVariantList size;
    if (!readDoubleArray(sizeValue, 3, 0, 256, &size))
        return false;
    // The range check above includes 0, so this loop narrows it: each side must be above 0 and at
    // most 256.
    for (const QVariant &component : std::as_const(size)) {
        if (component.toDouble() <= 0)
            return false;
    }

    const QJsonValue portsValue = profile.value(QStringLiteral("ports"));
    // The ports array is required even for a device without ports: [] passes, a missing key does
    // not.
    if (!portsValue.isArray() || portsValue.toArray().size() > kMaxPorts)
        return false;
    // A key has 1 to 80 characters and starts with a letter, which also rules out the empty string
    // that isTrimmedString lets through.
    static const QRegularExpression portKeyPattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_.-]{0,79}$"));
    QSet<QString> portKeys;
    QSet<QString> portAnchors;
    QVariantList ports;
    for (const QJsonValue &portValue : portsValue.toArray()) {
        if (!portValue.isObject())
            return false;
        const QJsonObject port = portValue.toObject();
        const QJsonValue keyValue = port.value(QStringLiteral("portKey"));
        const QJsonValue anchorValue = port.value(QStringLiteral("anchorPath"));
        if (!isTrimmedString(keyValue) || !isTrimmedString(anchorValue))
            return false;
        const QString key = keyValue.toString();
        const QString anchor = anchorValue.toString();
        if (!portKeyPattern.match(key).hasMatch())
            return false;
        // Keys are unique regardless of letter case, so "HV1" and "hv1" clash. Anchors are
        // compared exactly, so "Arm/A" and "arm/a" may both appear. The port keeps its key as
        // written, not the folded form.
        const QString foldedKey = key.toCaseFolded();
        if (portKeys.contains(foldedKey))
            return false;
        portKeys.insert(foldedKey);
        if (!isSafeNodePath(anchor) || portAnchors.contains(anchor))
            return false;
        portAnchors.insert(anchor);
        double voltage = 0;
        int kind = 0;
        if (!readBoundedJsonNumber(port.value(QStringLiteral("voltageKv")), 0, 1000, voltage)
            || !readBoundedJsonInteger(port.value(QStringLiteral("portKind")), 0, 5, kind))
            return false;
        // A port without the key counts as enabled. A present value must be a real boolean, so
        // null, 0 or "false" fails the whole profile.
        bool enabled = true;
        if (port.contains(QStringLiteral("enabled"))) {
            if (!port.value(QStringLiteral("enabled")).isBool())
                return false;
            enabled = port.value(QStringLiteral("enabled")).toBool();
        }
        ports.append(QVariantMap{{QStringLiteral("portKey"), key},
                                 {QStringLiteral("anchorPath"), anchor},
                                 {QStringLiteral("voltageKv"), voltage},
                                 {QStringLiteral("portKind"), kind},
                                 {QStringLiteral("enabled"), enabled}});
    }

    // Unlike ports, this key is optional and its absence yields an empty list. If it is present it
    // must be an array; null is refused.
    QVariantList overrides;
    if (profile.contains(QStringLiteral("sceneNodeOverrides"))) {
        const QJsonValue overridesValue = profile.value(QStringLiteral("sceneNodeOverrides"));
        if (!overridesValue.isArray() || overridesValue.toArray().size() > kMaxOverrides)
            return false;
        const QRegularExpression displayNameForbidden(QStringLiteral("[\\x00-\\x1f\\x7f/\\\\]"));
        // Unknown keys are refused, and the checks below require each of these five, so an entry
        // holds exactly this set. A new override property must be added here, checked below and
        // copied into the result map.
        const QSet<QString> allowedKeys{QStringLiteral("anchorPath"), QStringLiteral("displayName"),
                                        QStringLiteral("translation"), QStringLiteral("rotation"),
                                        QStringLiteral("scale")};
        QSet<QString> anchors;
        for (const QJsonValue &overrideValue : overridesValue.toArray()) {
            if (!overrideValue.isObject())
                return false;
            const QJsonObject entry = overrideValue.toObject();
            for (const QString &key : entry.keys()) {
                if (!allowedKeys.contains(key))
                    return false;
            }
            const QJsonValue anchorValue = entry.value(QStringLiteral("anchorPath"));
            if (!isTrimmedString(anchorValue))
                return false;
            const QString anchor = anchorValue.toString();
            if (!isSafeNodePath(anchor) || anchor.contains(QLatin1Char('\\')) || anchors.contains(anchor))
                return false;
            anchors.insert(anchor);
            // The name is a label and not a path: slashes, backslashes and control characters are
            // refused, and its length is counted in UTF-16 units. An empty name is accepted.
            const QJsonValue nameValue = entry.value(QStringLiteral("displayName"));
            if (!isTrimmedString(nameValue) || nameValue.toString().size() > 80
                || displayNameForbidden.match(nameValue.toString()).hasMatch())
                return false;
            QVariantList translation;
            QVariantList rotation;
            QVariantList overrideScale;
            if (!readDoubleArray(entry.value(QStringLiteral("translation")), 3, -256, 256, &translation)
                || !readDoubleArray(entry.value(QStringLiteral("rotation")), 4, -1, 1, &rotation)
                || !readDoubleArray(entry.value(QStringLiteral("scale")), 3, 0, 100, &overrideScale))
                return false;
            // The four rotation numbers must form a unit quaternion within 1e-4 on the squared
            // length. [0.7071, 0, 0, 0.7071] gives 0.99998 and passes; [0.7, 0, 0, 0.7] gives 0.98
            // and fails. Accepted values are stored as they are, without renormalising.
            double squares = 0;
            for (const QVariant &component : std::as_const(rotation))
                squares += component.toDouble() * component.toDouble();
            if (std::fabs(squares - 1.0) > 1e-4)
                return false;
            // Zero lies inside the inclusive range used above but would flatten the node, so it is
            // refused separately.
            for (const QVariant &component : std::as_const(overrideScale)) {
                if (component.toDouble() <= 0)
                    return false;
            }
            overrides.append(QVariantMap{{QStringLiteral("anchorPath"), anchor},
                                         {QStringLiteral("displayName"), nameValue.toString()},
                                         {QStringLiteral("translation"), translation},
                                         {QStringLiteral("rotation"), rotation},
                                         {QStringLiteral("scale"), overrideScale}});
        }
    }

    // An unusable version becomes -1 here and does not fail the call. On the way through
    // readDeviceProfile the version has already been held to 1 to 3.
    const int templateVersion = jsonIntOr(profile.value(QStringLiteral("templateVersion")),
                                          std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), -1);

    QVariantMap configuration;
    configuration.insert(QStringLiteral("deviceKind"), profile.value(QStringLiteral("deviceKind")).toString().trimmed());
    configuration.insert(QStringLiteral("categoryId"), backpack.value(QStringLiteral("categoryId")).toString().trimmed());
    configuration.insert(QStringLiteral("footprintWidth"), width);
    configuration.insert(QStringLiteral("footprintDepth"), depth);
    configuration.insert(QStringLiteral("modelScale"), scale);
    configuration.insert(QStringLiteral("collisionCenterX"), center.at(0));
    configuration.insert(QStringLiteral("collisionCenterY"), center.at(1));
    configuration.insert(QStringLiteral("collisionCenterZ"), center.at(2));
    configuration.insert(QStringLiteral("collisionSizeX"), size.at(0));
    configuration.insert(QStringLiteral("collisionSizeY"), size.at(1));
    configuration.insert(QStringLiteral("collisionSizeZ"), size.at(2));
    configuration.insert(QStringLiteral("collisionConfiguration"), collision.toVariantMap());
    configuration.insert(QStringLiteral("ports"), ports);
    configuration.insert(QStringLiteral("templateId"), profile.value(QStringLiteral("templateId")).toString());
    configuration.insert(QStringLiteral("templateVersion"), templateVersion);
    configuration.insert(QStringLiteral("simulationComponentId"),
                         profile.value(QStringLiteral("simulationComponentId")).toString());
    configuration.insert(QStringLiteral("simulation"), simulation.toVariantList());
    configuration.insert(QStringLiteral("sceneNodeOverrides"), overrides);
    *out = configuration;
    return true;
}

// Runs steps 11 to 14 of the workspace load on data already in memory. Each step reports its own
// error code, and success is set after the last one, so a failed reading has an empty template and
// configuration.
DeviceProfileReading readDeviceProfile(const QJsonObject &profile, const DeviceTemplateCatalog &catalog,
                                       const QString &categoryId, const QString &deviceKind)
{
    // 11. Legacy project: no template identity.
    const QJsonValue templateIdValue = profile.value(QStringLiteral("templateId"));
    const QJsonValue componentValue = profile.value(QStringLiteral("simulationComponentId"));
    // This test comes before the binding so that a project without template identity gets its own
    // explanation and not the mismatch message. Missing keys and blank strings count as legacy; a
    // templateId of another type, such as a number, moves on to step 12.
    if (!profile.contains(QStringLiteral("templateId")) || !profile.contains(QStringLiteral("templateVersion"))
        || !profile.contains(QStringLiteral("simulationComponentId"))
        || (templateIdValue.isString() && templateIdValue.toString().trimmed().isEmpty())
        || (componentValue.isString() && componentValue.toString().trimmed().isEmpty()))
        return profileFailure(QStringLiteral("creator_workspace_legacy_template"),
                              QStringLiteral("这是缺少当前设备模板身份的旧项目，不能直接恢复为新版标准 Mod。旧文件已保留，请使用新的 Mod "
                                             "ID 创建对应设备项目并重新导入模型；不会自动迁移或覆盖旧项目。"));

    // 12. Template binding.
    const QJsonValue templateVersionValue = profile.value(QStringLiteral("templateVersion"));
    // The wide bounds merely produce a number for the lookup, with -1 for an unusable value. The
    // strict range follows below.
    const int requestedVersion = jsonIntOr(templateVersionValue, -999999999, 999999999, -1);
    const QJsonObject resolved =
        resolveDeviceTemplate(catalog, categoryId, deviceKind, templateIdValue.toString(), requestedVersion);
    int boundVersion = 0;
    // The version must be a whole number from 1 to 3 and the template must also apply to the
    // profile. boundVersion is needed just as the receiver of that check.
    if (!readBoundedJsonInteger(templateVersionValue, 1, 3, boundVersion) || !applyDeviceTemplate(profile, resolved))
        return profileFailure(QStringLiteral("creator_workspace_template_mismatch"),
                              QStringLiteral("已有 Creator 项目的设备模板、版本或仿真组件不匹配。旧文件已保留，请使用新的 Mod ID "
                                             "创建对应设备项目并重新导入模型。"));

    // 13. Parameters.
    const QJsonValue simulationValue = profile.value(QStringLiteral("simulation"));
    QJsonArray parameters;
    QString reason;
    // A value that is no array skips the validator. Otherwise the validator fills parameters, and
    // that output, not the raw array, goes into the configuration.
    if (!simulationValue.isArray()
        || !validateDeviceParameters(resolved, simulationValue.toArray(), &parameters, reason)) {
        // The message embeds the reason, so a generic one is put in when the validator did not run
        // or gave none.
        if (!simulationValue.isArray() || reason.isEmpty())
            reason = QStringLiteral("simulation 必须是模板参数数组");
        return profileFailure(QStringLiteral("creator_workspace_parameters_invalid"),
                              QStringLiteral("已有 Creator 项目的设备仿真参数无效：%1。旧文件未修改。").arg(reason));
    }

    // 14. Device profile.
    DeviceProfileReading reading;
    if (!deviceConfigurationFromProfile(profile, parameters, &reading.configuration))
        return profileFailure(QStringLiteral("creator_workspace_profile_invalid"),
                              QStringLiteral("已有 Creator 项目的模型缩放、碰撞体、背包或挂点配置无效"));

    reading.ok = true;
    reading.resolvedTemplate = resolved;
    return reading;
}

// Each failure returns at once with just a code and a message; the paths and configuration stay
// empty. Code added to a step may rely on what earlier steps proved, so moving a step means
// checking what it depends on.
CreatorWorkspaceLoadResult loadCreatorWorkspace(const QString &workspacePath, const QString &creatorId,
                                                const QString &creatorNamespace, const QString &modId,
                                                const QString &projectsRoot)
{
    const QString pathCode = QStringLiteral("creator_workspace_path_invalid");
    const QString metadataCode = QStringLiteral("creator_workspace_metadata_invalid");
    const QString ownershipCode = QStringLiteral("creator_workspace_ownership_mismatch");
    const QString profileCode = QStringLiteral("creator_workspace_profile_invalid");

    // 1. Root and folder.
    const QString root = QDir::cleanPath(projectsRoot.trimmed().isEmpty() ? creatorProjectsRoot() : projectsRoot);
    const QString folder = QDir::cleanPath(workspacePath);
    const QFileInfo rootInfo(root);
    const QFileInfo folderInfo(folder);
    // Links must be looked for before canonicalisation, which resolves them and would hide that
    // the folder itself was one. Links higher up in the path are not refused here; they are
    // resolved in step 2.
    if (workspacePath.isEmpty() || !isRealFolder(rootInfo) || !isRealFolder(folderInfo))
        return loadFailure(pathCode, QStringLiteral("已有 Creator 项目路径无效或包含符号链接"));

    // 2. Directly inside the root.
    const QString canonicalRoot = rootInfo.canonicalFilePath();
    const QString canonicalFolder = folderInfo.canonicalFilePath();
    const QString canonicalParent = QFileInfo(canonicalFolder).dir().canonicalPath();
    // Being inside the root is not enough: the parent must be the root itself, so root/a passes
    // and root/a/b does not. The empty tests matter because canonicalFilePath() returns an empty
    // string for a path that no longer exists.
    if (canonicalRoot.isEmpty() || canonicalFolder.isEmpty() || !isPathInsideFolder(canonicalRoot, canonicalFolder)
        || canonicalParent != canonicalRoot)
        return loadFailure(pathCode, QStringLiteral("已有 Creator 项目不在当前账号的标准项目根目录内"));

    // 3. Layout.
    const QDir workspace(canonicalFolder);
    // All four folders must exist as real folders, even when they hold nothing. Checking devices
    // and models here lets the later steps open files below them without passing through a linked
    // folder.
    for (const char *name : {"devices", "models", "icons", "releases"}) {
        const QFileInfo entry(workspace.filePath(QString::fromLatin1(name)));
        if (!isRealFolder(entry) || !isPathInsideFolder(canonicalFolder, entry.canonicalFilePath()))
            return loadFailure(pathCode, QStringLiteral("已有 Creator 项目目录结构无效或包含符号链接"));
    }

    // 4. Files.
    QJsonObject project;
    QJsonObject manifest;
    QJsonObject profile;
    if (!readWorkspaceJsonObject(workspace.filePath(QStringLiteral("creator.project.json")), project)
        || !readWorkspaceJsonObject(workspace.filePath(QStringLiteral("mod.manifest.json")), manifest)
        || !readWorkspaceJsonObject(workspace.filePath(QStringLiteral("devices/device.device.json")), profile))
        return loadFailure(metadataCode, QStringLiteral("已有 Creator 项目的 v2 元数据缺失、过大或 JSON 无效"));

    // 5. Project ownership.
    const QString c = creatorId.trimmed().toLower();
    const QString n = creatorNamespace.trimmed().toLower();
    const QString m = modId.trimmed().toLower();
    // Both sides are trimmed and lower-cased, so letter case does not matter. The caller's values
    // must be non-empty, since a field missing from the project also reads as empty and would
    // match. Creator IDs are compared as text, so the same UUID with and without braces differs.
    if (QUuid::fromString(c).isNull() || n.isEmpty() || m.isEmpty() || lowerTrimmed(project, "creatorId") != c
        || lowerTrimmed(project, "creatorNamespace") != n || lowerTrimmed(project, "modId") != m)
        return loadFailure(ownershipCode, QStringLiteral("已有 Creator 项目不属于当前创作者或 Mod ID，已拒绝打开"));

    // 6. Project metadata.
    int number = 0;
    const QString displayName = trimmed(project, "displayName");
    const QString version = trimmed(project, "version");
    const QString policyVersion = trimmed(project, "policyVersion");
    // Three numbers without leading zeros: "1.0.10" matches, "1.0" and "01.0.0" do not.
    static const QRegularExpression versionPattern(QStringLiteral("^(0|[1-9]\\d*)\\.(0|[1-9]\\d*)\\.(0|[1-9]\\d*)$"));
    const QJsonValue exportValue = project.value(QStringLiteral("productionExportAvailable"));
    // The number variable is a throwaway receiver, reused for the schema tests of steps 8 and 9;
    // the bounds do the checking. The format names must match exactly, with no trimming or case
    // folding, and export must be a literal true.
    if (!readBoundedJsonInteger(project.value(QStringLiteral("projectSchemaVersion")), 2, 2, number)
        || project.value(QStringLiteral("packageFormat")).toString() != QLatin1String("kstfmod-v2-glb-json-source")
        || project.value(QStringLiteral("formalPackageFinalizer")).toString() != QLatin1String("tarsenn-server-v2")
        || !exportValue.isBool() || !exportValue.toBool() || QUuid::fromString(trimmed(project, "projectId")).isNull()
        || displayName.isEmpty() || displayName.size() > 80 || !versionPattern.match(version).hasMatch()
        || policyVersion.isEmpty() || policyVersion.size() > 64)
        return loadFailure(metadataCode, QStringLiteral("已有 Creator 项目不是安全的 v2 项目，已拒绝打开"));

    // 7. Manifest ownership.
    if (lowerTrimmed(manifest, "creatorId") != c || lowerTrimmed(manifest, "creatorNamespace") != n
        || lowerTrimmed(manifest, "modId") != m)
        return loadFailure(ownershipCode, QStringLiteral("已有 Creator 项目的 Manifest 所有权不一致"));

    // 8. Manifest metadata.
    const QJsonValue devicesValue = manifest.value(QStringLiteral("devices"));
    // Version and policy version are compared with the project's values, which step 6 has already
    // checked, so they need no second format test. The manifest must list exactly one device, and
    // that is what makes the at(0) below valid.
    if (!readBoundedJsonInteger(manifest.value(QStringLiteral("schemaVersion")), 2, 2, number)
        || manifest.value(QStringLiteral("contentType")).toString() != QLatin1String("device-model")
        || trimmed(manifest, "version") != version || trimmed(manifest, "policyVersion") != policyVersion
        || !devicesValue.isArray() || devicesValue.toArray().size() != 1 || !devicesValue.toArray().at(0).isObject())
        return loadFailure(metadataCode, QStringLiteral("已有 Creator 项目的 Manifest v2 元数据不一致"));
    const QJsonObject device = devicesValue.toArray().at(0).toObject();

    // 9. Device identity.
    const QString deviceKind = trimmed(device, "deviceKind");
    const QString categoryId = trimmed(device, "categoryId");
    const QString stableId = trimmed(device, "catalogStableId");
    const QJsonObject backpack = profile.value(QStringLiteral("backpack")).toObject();
    // The expected ID is built from the lower-cased Mod ID: "com.abc.sw1" gives
    // "mod:com.abc.sw1:device", and here letter case counts. Kind and category must be non-empty,
    // because a value missing from the profile reads as empty and would otherwise agree with a
    // missing one in the manifest.
    if (stableId != QStringLiteral("mod:%1:device").arg(m) || deviceKind.isEmpty() || categoryId.isEmpty()
        || device.value(QStringLiteral("model")).toString() != QLatin1String("models/device.glb")
        || device.value(QStringLiteral("deviceProfileFile")).toString() != QLatin1String("devices/device.device.json")
        || !readBoundedJsonInteger(profile.value(QStringLiteral("schemaVersion")), 2, 2, number)
        || trimmed(profile, "catalogStableId") != stableId || trimmed(profile, "deviceKind") != deviceKind
        || backpack.value(QStringLiteral("categoryId")).toString().trimmed() != categoryId
        || profile.value(QStringLiteral("model")).toObject().value(QStringLiteral("file")).toString()
            != QLatin1String("models/device.glb"))
        return loadFailure(profileCode, QStringLiteral("已有 Creator 项目的设备身份或固定资源路径无效"));

    // 10. Template catalogue.
    const DeviceTemplateCatalog catalog = loadDeviceTemplateCatalog();
    // The catalogue's own code and message are passed on; a generic code steps in when it gave
    // none, so the caller has a code to act on.
    if (!catalog.ok)
        return loadFailure(catalog.errorCode.trimmed().isEmpty() ? QStringLiteral("creator_workspace_template_catalog_invalid")
                                                                 : catalog.errorCode,
                           catalog.message);

    // 11 to 14. Template identity, parameters and the editor configuration.
    const DeviceProfileReading reading = readDeviceProfile(profile, catalog, categoryId, deviceKind);
    if (!reading.ok)
        return loadFailure(reading.errorCode, reading.errorMessage);

    // 15. Model file.
    const QFileInfo modelInfo(workspace.filePath(QStringLiteral("models/device.glb")));
    QString modelPath;
    // The link test must come before exists(): a dangling link reports that it does not exist and
    // would otherwise be taken for a workspace without a model.
    if (modelInfo.isSymLink())
        return loadFailure(pathCode, QStringLiteral("已有 Creator 项目的模型路径不是安全的普通文件"));
    // A missing model is no error; the workspace loads with an empty modelPath.
    if (modelInfo.exists()) {
        if (!modelInfo.isFile() || !isPathInsideFolder(canonicalFolder, modelInfo.canonicalFilePath()))
            return loadFailure(pathCode, QStringLiteral("已有 Creator 项目的模型路径不是安全的普通文件"));
        modelPath = modelInfo.canonicalFilePath();
    }

    CreatorWorkspaceLoadResult result;
    result.ok = true;
    result.workspacePath = canonicalFolder;
    result.modelPath = modelPath;
    result.deviceConfiguration = reading.configuration;
    result.deviceTemplate = reading.resolvedTemplate.toVariantMap();
    return result;
}

// Tries up to a hundred suffixes and returns the first whose folder is free at that moment.
// Nothing is reserved, so whoever creates the project must still cope with a folder that has
// appeared since.
QString suggestNewCreatorModId(const QString &modId, const QString &creatorNamespace, const QString &projectsRoot)
{
    const QString prefix = QStringLiteral("com.%1.").arg(creatorNamespace);
    // The ID must sit in the creator's own namespace with a name after it: for namespace "abc",
    // "com.abc.sw" qualifies and "com.xyz.sw" does not. Unlike the load, nothing is trimmed or
    // lower-cased first.
    if (!matchesPattern(creatorNamespacePattern, creatorNamespace) || !modIdFormPattern().match(modId).hasMatch()
        || !modId.startsWith(prefix) || modId.size() <= prefix.size())
        return {};
    const QString rootText = QDir::cleanPath(projectsRoot.trimmed().isEmpty() ? creatorProjectsRoot() : projectsRoot);
    const QFileInfo rootInfo(rootText);
    if (!isRealFolder(rootInfo))
        return {};
    const QDir root(rootInfo.canonicalFilePath());
    for (int i = 1; i <= 100; ++i) {
        const QString suffix = i == 1 ? QStringLiteral("-new") : QStringLiteral("-new-%1").arg(i);
        // The stem gives way so that the suffix stays whole: 92 characters remain for "-new" and
        // 88 for "-new-100". A cut can land on a dot or hyphen, which is removed to avoid a joint
        // such as "sw--new".
        QString stem = modId.left(kMaxFolderNameLength - suffix.size());
        while (stem.size() > prefix.size() && (stem.endsWith(QLatin1Char('.')) || stem.endsWith(QLatin1Char('-'))))
            stem.chop(1);
        // Nothing of the name is left after the prefix. Later suffixes are at least as long and
        // leave no more room, so the search ends here.
        if (stem.size() <= prefix.size())
            return {};
        const QString candidate = stem + suffix;
        QString folderName = candidate;
        // Repeated hyphens are folded for the folder name alone: "com.abc.a--b-new" is looked up
        // as "com.abc.a-b-new" but returned unfolded. The loop is needed because one pass over
        // "---" still leaves "--".
        while (folderName.contains(QStringLiteral("--")))
            folderName.replace(QStringLiteral("--"), QStringLiteral("-"));
        folderName = folderName.left(kMaxFolderNameLength);
        const QFileInfo taken(root.filePath(folderName));
        // A dangling link is taken as well.
        if (!taken.exists() && !taken.isSymLink())
            return candidate;
    }
    return {};
}
