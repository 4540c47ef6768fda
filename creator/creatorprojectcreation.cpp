/*
 * Turns a creation request into a new project folder holding three JSON files. The request's
 * fields are normalized and checked against the fixed patterns, the device template catalogue and
 * the platform's category list before the disk is touched, so a bad field leaves no trace. Next
 * the root and the target folder are examined, and only a folder name not yet in use goes on to be
 * filled. The project file, manifest and device profile are built in memory from the same
 * normalized values, which keeps their shared ids and names equal, and are then written one after
 * another.
 */
#include "creatorprojectcreation.h"

#include "collisionconfig.h"
#include "creatorfiles.h"
#include "creatorpatterns.h"
#include "creatorprojectfiles.h"
#include "devicetemplatecatalog.h"
#include "devicetemplateresolution.h"
#include "modcreatorservice.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

namespace {

// These limits count UTF-16 units, as QString::size() does, so a character outside the basic plane
// counts as two. The refusal text in createProject spells out 80 and 2000 and has to change
// together with the constants.
constexpr int MaxDisplayNameLength = 80;
constexpr int MaxDescriptionLength = 2000;
constexpr int MaxPolicyVersionLength = 64;
constexpr int MaxFolderNameLength = 96;

// created keeps its default of false. Only the refusal for an already existing project passes
// projectPath; for the others it stays empty, which tells the caller that there is nothing to
// reopen.
CreatorProjectResult refused(const QString &message, const QString &projectPath = {})
{
    CreatorProjectResult result;
    result.message = message;
    result.projectPath = projectPath;
    return result;
}

bool isRegularFile(const QFileInfo &info)
{
    // isFile() follows links and is true for a link to a file, so the link test has to be made
    // separately.
    return info.exists() && info.isFile() && !info.isSymLink();
}

} // namespace

QString creatorProjectsRoot()
{
    // The location is built from the application's organisation and name, so changing either moves
    // the default root away from projects made earlier.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("CreatorProjects"));
}

// Expects a lower-case Mod ID: an upper-case letter counts as disallowed, so "Abc" would give
// "-bc".
QString projectFolderName(const QString &modId)
{
    static const QRegularExpression disallowed(QStringLiteral("[^a-z0-9.-]"));
    QString name = modId;
    name.replace(disallowed, QStringLiteral("-"));
    // One pass only shortens a run, so it repeats until no pair is left: "a----b" becomes "a--b",
    // then "a-b".
    while (name.contains(QLatin1String("--")))
        name.replace(QLatin1String("--"), QLatin1String("-"));
    // A Mod ID may have 128 characters and loses hyphen runs here, so different IDs can share one
    // folder name, as "com.demo.a--b" and "com.demo.a-b" do. The name cannot be turned back into
    // an ID.
    return name.left(MaxFolderNameLength);
}

// The order of the checks decides which message the user sees when several fields are wrong.
// Folders are made only after the last refusal that depends on the request's fields.
CreatorProjectResult ModCreatorService::createProject(const CreatorProjectRequest &request)
{
    // The id patterns accept lower case only, so these three are folded first. deviceKind and
    // categoryId keep their case because findCreatorCategory compares them exactly. Trimming also
    // removes a final line feed, which "$" in the patterns would let through.
    const QString creatorId = request.creatorId.trimmed().toLower();
    const QString creatorNamespace = request.creatorNamespace.trimmed().toLower();
    const QString modId = request.modId.trimmed().toLower();
    const QString policyVersion = request.policyVersion.trimmed();
    const QString minimumGameVersion = request.minimumGameVersion.trimmed();
    const QString displayName = request.displayName.trimmed();
    const QString description = request.description.trimmed();
    const QString version = request.version.trimmed();
    const QString deviceKind = request.deviceKind.trimmed();
    const QString categoryId = request.categoryId.trimmed();

    const DeviceTemplateCatalog catalog = loadDeviceTemplateCatalog();
    // A new project has no stored template, so an empty id and -1 go in where
    // saveDeviceConfiguration passes the profile's values. The result is judged only after
    // catalog.ok below, so that a catalogue failure shows its own message.
    const QJsonObject resolved = resolveDeviceTemplate(catalog, categoryId, deviceKind, QString(), -1);

    if (!matchesPattern(creatorIdPattern, creatorId) || !matchesPattern(creatorNamespacePattern, creatorNamespace))
        return refused(QStringLiteral("平台尚未下发有效的 v2 Creator ID 或命名空间"));
    // The closing dot stops a namespace from matching a longer one: "demo" gives "com.demo.",
    // which accepts "com.demo.lamp" and refuses "com.demolamp.x".
    const QString prefix = QStringLiteral("com.%1.").arg(creatorNamespace);
    if (!matchesPattern(modIdPattern, modId) || !modId.startsWith(prefix))
        return refused(QStringLiteral("Mod ID 必须属于平台分配的命名空间：%1").arg(prefix));
    if (displayName.isEmpty() || displayName.size() > MaxDisplayNameLength || description.size() > MaxDescriptionLength)
        return refused(QStringLiteral("显示名称必须为 1–80 字符，说明最多 2000 字符"));
    if (!matchesPattern(semanticVersionPattern, version) || !matchesPattern(semanticVersionPattern, minimumGameVersion))
        return refused(QStringLiteral("Mod 版本与最低游戏版本必须为 major.minor.patch 三段非负整数"));
    if (!catalog.ok)
        return refused(catalog.message);
    if (resolved.isEmpty())
        return refused(QStringLiteral("当前设备类型未列入启动器开放的六类 Creator 模板"));
    // A matching local template is not enough: the same category and device kind must also stand
    // together in the list that came with the request. An empty list therefore refuses every
    // project.
    if (request.categoryCatalog.isEmpty() || policyVersion.isEmpty() || policyVersion.size() > MaxPolicyVersionLength
        || !matchesPattern(identifierPattern, deviceKind) || !matchesPattern(identifierPattern, categoryId)
        || !findCreatorCategory(request.categoryCatalog, categoryId, deviceKind))
        return refused(QStringLiteral("设备类型与平台当前固定分类不匹配，请刷新创作者策略"));

    // Trimming serves only to detect a blank root; a given path keeps its own spaces.
    const QString root = request.projectsRoot.trimmed().isEmpty() ? creatorProjectsRoot()
                                                                  : QDir::cleanPath(request.projectsRoot);
    const QFileInfo rootInfo(root);
    // exists() follows links and is false for a dangling one, so isSymLink() is asked on its own
    // before mkpath can act on the path.
    if (rootInfo.isSymLink() || (rootInfo.exists() && !rootInfo.isDir()))
        return refused(QStringLiteral("Creator 项目根目录无效或是符号链接，已拒绝写入"));
    if (!QDir().mkpath(root))
        return refused(QStringLiteral("无法创建 Creator 项目根目录"));

    // Made absolute so that the path returned to the caller stays valid when a relative root was
    // given and the working directory changes later.
    const QString projectPath = QFileInfo(QDir(root).filePath(projectFolderName(modId))).absoluteFilePath();
    const QFileInfo projectInfo(projectPath);
    const QFileInfo projectFile(QDir(projectPath).filePath(QString::fromLatin1(CreatorProjectLayout::ProjectFile)));
    // Something already has this name. Unless it is a real directory with a regular project file,
    // it is refused without a path and left untouched; this includes an empty directory.
    if (projectInfo.exists() || projectInfo.isSymLink()) {
        if (!projectInfo.isDir() || projectInfo.isSymLink() || !isRegularFile(projectFile))
            return refused(QStringLiteral("同名 Creator 目录不是可安全恢复的项目，原文件未修改。请更换 Mod ID 创建空项目。"));
    }
    // After the test above, a hit here means an existing project, and its path is returned for
    // reopening. Past this point the project folder does not exist yet.
    if (projectFile.exists() || projectFile.isSymLink())
        return refused(QStringLiteral("同一 Mod ID 的 Creator 项目已经存在"), projectPath);

    const QDir project(projectPath);
    // The first mkpath also creates the project folder itself. The devices folder receives the
    // profile written below.
    for (const char *folder : { CreatorProjectLayout::DevicesFolder, CreatorProjectLayout::ModelsFolder,
                                CreatorProjectLayout::IconsFolder, CreatorProjectLayout::ReleasesFolder }) {
        if (!QDir().mkpath(project.filePath(QString::fromLatin1(folder))))
            return refused(QStringLiteral("无法创建 Creator 项目目录结构"));
    }

    // For "com.demo.lamp" this is "mod:com.demo.lamp:device". The manifest entry and the profile
    // both carry it, so the two must be changed together.
    const QString catalogStableId = QStringLiteral("mod:%1:device").arg(modId);
    const QString modelFile = QString::fromLatin1(CreatorProjectLayout::ModelFile);
    // A default that the template lacks reads as undefined, and inserting an undefined value into
    // a QJsonObject leaves the key out instead of storing null.
    const QJsonObject defaults = resolved.value(QLatin1String("defaults")).toObject();
    const QJsonObject footprint = defaults.value(QLatin1String("footprint")).toObject();

    // readCreatorProject recognises a project by projectSchemaVersion and packageFormat. There is
    // no modelIntegrity key yet, which readModelIntegrity reports as absent and not as damaged.
    const QJsonObject projectObject{
        { QStringLiteral("projectSchemaVersion"), CreatorProjectLayout::ProjectSchemaVersion },
        { QStringLiteral("projectId"), QUuid::createUuid().toString(QUuid::WithoutBraces).toLower() },
        { QStringLiteral("packageFormat"), QString::fromLatin1(CreatorProjectLayout::PackageFormat) },
        { QStringLiteral("creatorId"), creatorId },
        { QStringLiteral("creatorNamespace"), creatorNamespace },
        { QStringLiteral("modId"), modId },
        { QStringLiteral("displayName"), displayName },
        { QStringLiteral("version"), version },
        { QStringLiteral("policyVersion"), policyVersion },
        { QStringLiteral("productionExportAvailable"), true },
        { QStringLiteral("formalPackageFinalizer"), QString::fromLatin1(CreatorProjectLayout::FormalPackageFinalizer) },
    };
    // The model path is entered although no model is written here; saveDeviceConfiguration refuses
    // to save until a file stands at the profile's model path.
    const QJsonObject deviceEntry{
        { QStringLiteral("catalogStableId"), catalogStableId },
        { QStringLiteral("displayName"), displayName },
        { QStringLiteral("deviceKind"), deviceKind },
        { QStringLiteral("categoryId"), categoryId },
        { QStringLiteral("model"), modelFile },
        { QStringLiteral("deviceProfileFile"), QString::fromLatin1(CreatorProjectLayout::DeviceProfileFile) },
        { QStringLiteral("icon"), QString() },
    };
    const QJsonObject manifest{
        { QStringLiteral("schemaVersion"), 2 },
        { QStringLiteral("modId"), modId },
        { QStringLiteral("displayName"), displayName },
        { QStringLiteral("description"), description },
        { QStringLiteral("version"), version },
        { QStringLiteral("creatorId"), creatorId },
        { QStringLiteral("creatorNamespace"), creatorNamespace },
        { QStringLiteral("contentType"), QStringLiteral("device-model") },
        { QStringLiteral("minimumGameVersion"), minimumGameVersion },
        { QStringLiteral("policyVersion"), policyVersion },
        { QStringLiteral("devices"), QJsonArray{ deviceEntry } },
        { QStringLiteral("files"), QJsonArray() },
    };
    // templateId, templateVersion and simulationComponentId bind the project to its template:
    // saveDeviceConfiguration looks the template up by the first two and refuses when the
    // component differs.
    const QJsonObject profile{
        { QStringLiteral("schemaVersion"), 2 },
        { QStringLiteral("catalogStableId"), catalogStableId },
        { QStringLiteral("displayName"), displayName },
        { QStringLiteral("deviceKind"), deviceKind },
        { QStringLiteral("templateId"), resolved.value(QLatin1String("templateId")) },
        { QStringLiteral("templateVersion"), resolved.value(QLatin1String("templateVersion")) },
        { QStringLiteral("simulationComponentId"), resolved.value(QLatin1String("simulationComponentId")) },
        { QStringLiteral("model"), QJsonObject{ { QStringLiteral("file"), modelFile },
                                                { QStringLiteral("scale"), defaults.value(QLatin1String("modelScale")) } } },
        { QStringLiteral("backpack"),
          QJsonObject{ { QStringLiteral("categoryId"), categoryId },
                       { QStringLiteral("footprint"),
                         QJsonObject{ { QStringLiteral("width"), footprint.value(QLatin1String("width")) },
                                      { QStringLiteral("depth"), footprint.value(QLatin1String("depth")) } } },
                       { QStringLiteral("icon"), QString() } } },
        { QStringLiteral("collision"), defaultCollisionConfig() },
        { QStringLiteral("ports"), QJsonArray() },
        { QStringLiteral("sceneNodeOverrides"), QJsonArray() },
        { QStringLiteral("simulation"), defaultSimulationParameters(resolved) },
    };

    const QList<QPair<const char *, QJsonObject>> files{ { CreatorProjectLayout::ProjectFile, projectObject },
                                                         { CreatorProjectLayout::ManifestFile, manifest },
                                                         { CreatorProjectLayout::DeviceProfileFile, profile } };
    // Each file is committed on its own, and created becomes true only after the third write has
    // succeeded.
    for (const auto &[name, object] : files) {
        if (!writeWorkspaceJsonFile(project.filePath(QString::fromLatin1(name)), object))
            return refused(QStringLiteral("Creator v2 项目模板写入失败"));
    }

    CreatorProjectResult result;
    result.created = true;
    result.projectPath = projectPath;
    return result;
}
