/*
 * Installs a creator's source package under the game folder for local testing, and later confirms
 * that the installed copy is still the recorded one. Staging checks the identity and paths, holds
 * the folders and files it depends on in one HeldPathSet, inspects the package, then copies it to
 * a temporary file that replaces the previous package only at commit. Verification runs the same
 * inspection and version check on the installed copy and compares its mod id and hash with the
 * caller's record. Each step returns at its first failure, so later steps may rely on what earlier
 * ones established.
 */
#include "controller/creatorlocaltestfiles.h"

#include "creator/creatorpatterns.h"
#include "creator/modcreatorservice.h"
#include "creator/packagearchive.h"
#include "creator/packagepaths.h"
#include "platform/sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

namespace {

constexpr qint64 kMaxPackageBytes = 134217728;
constexpr int kMaxEntries = 2048;
// Limits the sum of the sizes declared in the archive index, so an oversized package is refused
// before its contents are read here.
constexpr qint64 kMaxUncompressedBytes = 536870912;
constexpr qint64 kMaxManifestBytes = 1048576;
// One below kMaxEntries, because the manifest takes an archive entry but is not listed in its own
// files array.
constexpr int kMaxFiles = 2047;
constexpr qint64 kCopyChunkBytes = 1048576;
constexpr int kMaxPathLength = 1024;
constexpr qint64 kMaxVersionMarkerBytes = 64;

const QString kSourceInvalid = QStringLiteral("creator_local_test_source_invalid");
const QString kCheckFailed = QStringLiteral("当前测试内容检查失败，请重新生成");
const QString kGameIncompatible = QStringLiteral("creator_local_test_game_incompatible");

// Exactly three dotted numbers without leading zeros: "1.10.0" matches, "1.2" and "1.02.0" do not.
const QRegularExpression &versionPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)$"));
    return pattern;
}

// Callers match versionPattern() first, so the list has three elements and two lists can be
// compared position by position.
QList<qint64> versionNumbers(const QString &text)
{
    QList<qint64> numbers;
    for (const QString &part : text.split(QLatin1Char('.')))
        numbers.append(part.toLongLong());
    return numbers;
}

// Windows separators too: the paths follow the game's own drive-letter form.
QString slashed(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

// Fills in only the code and message. ok keeps its initial value, and success paths set it to true
// explicitly.
CreatorLocalTestResult makeLocalTestFailure(const QString &code, const QString &message)
{
    CreatorLocalTestResult result;
    result.errorCode = code;
    result.message = message;
    return result;
}

// Takes one name, not a path, so callers split on "/" first. The Windows name rules apply on other
// platforms as well.
bool isSafePathComponent(const QString &name)
{
    return !name.isEmpty() && name.size() <= 255 && !name.contains(QLatin1Char('/')) && isSafeWindowsFileName(name);
}

// Accepts an absolute path with a drive letter or, where the root is "/", one with a single
// leading slash. "C:\Games\PK" becomes "C:/Games/PK", and the parts checked are "Games" and "PK".
// Relative and "//server" forms are refused. out is written only on success.
bool normalizeLocalTestPath(const QString &path, QString &out)
{
    // Surrounding spaces are refused, not trimmed, so the path used is the one the caller supplied
    // apart from its separators.
    if (path.isEmpty() || path != path.trimmed() || path.size() > kMaxPathLength)
        return false;
    const QString text = slashed(path);
    static const QRegularExpression drivePath(QStringLiteral("^[A-Za-z]:/"));
    qsizetype restStart = 0;
    if (drivePath.match(text).hasMatch())
        restStart = 3;
    else if (QDir::rootPath() == QLatin1String("/") && text.startsWith(QLatin1Char('/')) && !text.startsWith(QStringLiteral("//")))
        restStart = 1; // this platform's paths start at "/"
    else
        return false;
    const QString rest = text.mid(restStart);
    // "C:/" alone leaves nothing after the prefix and is refused.
    if (rest.isEmpty())
        return false;
    for (const QString &part : rest.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!isSafePathComponent(part))
            return false;
    }
    out = text;
    return true;
}

// Cleans the path just as holdLocalTestPath does, so the root's length can serve there as an
// offset into the cleaned path.
QString pathDriveRoot(const QString &path)
{
    return volumeRootOfPath(QDir::cleanPath(QDir(path).absolutePath()));
}

// Compares text only, without touching the disk: "C:\a" equals "C:/a", but "c:/a" does not,
// because case counts.
bool isSameLocalPath(const QString &a, const QString &b)
{
    return slashed(a) == slashed(b);
}

// A missing target is acceptable, since the first install has nothing to replace.
bool isReplaceableLocalTestTarget(const QString &path)
{
    const QFileInfo info(path);
    // Must come before exists(), which follows links: a link to a missing file would otherwise
    // pass as an absent target.
    if (info.isSymLink())
        return false;
    if (!info.exists())
        return true;
    if (info.isDir())
        return false;
    // The canonical path has links resolved, so a difference means that some parent folder is
    // reached through a link.
    return info.isFile() && isSameLocalPath(info.absoluteFilePath(), info.canonicalFilePath());
}

// The middle part of the prefix has 4 to 32 characters: "com.abcd." passes and "com.abc." fails.
bool isValidCreatorIdentity(const QString &creatorId, const QString &prefix)
{
    static const QRegularExpression prefixPattern(QStringLiteral("^com\\.[a-z][a-z0-9-]{3,31}\\.$"));
    return matchesPattern(creatorIdPattern, creatorId) && prefixPattern.match(prefix).hasMatch();
}

// The id becomes a folder name, so it must be a usable path component as well as belong to the
// prefix. With prefix "com.abcd.", "com.abcd.x" passes, while the bare prefix fails for lack of a
// name of its own.
bool isValidLocalTestModId(const QString &modId, const QString &prefix)
{
    static const QRegularExpression modIdForm(QStringLiteral("^[a-z0-9](?:[a-z0-9.-]{1,126}[a-z0-9])?$"));
    return modIdForm.match(modId).hasMatch() && isSafePathComponent(modId) && !modId.contains(QStringLiteral(".."))
        && modId.startsWith(prefix) && modId.size() > prefix.size();
}

// Only builds the path, so both ids must be validated beforehand. A mod has one folder per
// creator, which is why a new stage replaces the previous package. The two-argument arg()
// substitutes in one pass, so text inserted for %1 is not expanded again.
QString creatorLocalTestFolder(const QString &root, const QString &creatorId, const QString &modId)
{
    return QDir(root).filePath(QStringLiteral("PowerKestrafenData/CreatorTests/%1/%2").arg(creatorId, modId));
}

// Holds each directory from the volume root down: "C:/a/b" holds "C:/", "C:/a" and "C:/a/b". A
// missing level is created only when createMissing is set, and only once its parent is held.
// Levels held before a failure stay in held.
bool holdLocalTestPath(HeldPathSet &held, const QString &path, bool createMissing)
{
    const QString absolute = QDir::cleanPath(QDir(slashed(path)).absolutePath());
    const QString root = pathDriveRoot(absolute);
    if (!held.holdDirectory(root))
        return false;
    QString reached = root;
    for (const QString &part : absolute.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!isSafePathComponent(part))
            return false;
        reached = reached.endsWith(QLatin1Char('/')) ? reached + part : reached + QLatin1Char('/') + part;
        const QFileInfo next(reached);
        // A link to a missing target also reports that it does not exist. It skips mkdir and is
        // left to holdDirectory to judge.
        if (!next.exists() && !next.isSymLink()) {
            if (!createMissing || !QDir().mkdir(reached))
                return false;
        }
        if (!held.holdDirectory(reached))
            return false;
    }
    return true;
}

// Checks limits first, then the archive index, the manifest and its ownership, and finally runs
// the service's own inspection. Both callers hold the file beforehand, since it is opened by path
// more than once. The returned hash and size are what staging compares its copy with.
CreatorLocalTestResult inspectCreatorLocalTestPackage(const QString &packagePath, const QString &creatorId,
                                                      const QString &prefix)
{
    const QFileInfo info(packagePath);
    if (!info.isFile() || info.size() < 1 || info.size() > kMaxPackageBytes
        || info.suffix().compare(QLatin1String("kstfmodsrc"), Qt::CaseInsensitive) != 0)
        return makeLocalTestFailure(kSourceInvalid, QStringLiteral("当前测试内容大小无效，请重新生成"));

    PackageArchiveReader archive;
    if (!archive.open(packagePath) || archive.entries().isEmpty() || archive.entries().size() > kMaxEntries)
        return makeLocalTestFailure(kSourceInvalid, QStringLiteral("当前测试内容已损坏，请重新生成"));

    QHash<QString, quint64> entrySizes; // case-folded path -> size
    qint64 total = 0;
    int manifests = 0;
    quint64 manifestIndex = 0;
    for (const PackageArchiveEntry &entry : archive.entries()) {
        // Every entry must be a regular file, because each one is later matched with a file listed
        // in the manifest.
        if (entry.isDirectory || entry.isSymlink)
            return makeLocalTestFailure(kSourceInvalid, kCheckFailed);
        total += qint64(entry.declaredSize);
        if (qint64(entry.declaredSize) < 0 || total > kMaxUncompressedBytes)
            return makeLocalTestFailure(kSourceInvalid, kCheckFailed);
        // "Data/A.txt" and "data/a.txt" would be the same file on a case-insensitive disk, so they
        // count as duplicates.
        const QString folded = entry.name.toCaseFolded();
        if (entrySizes.contains(folded))
            return makeLocalTestFailure(kSourceInvalid, kCheckFailed);
        entrySizes.insert(folded, entry.declaredSize);
        // The name must match in exact case: "Mod.Manifest.json" is not counted and leaves
        // manifests at 0. Duplicates were refused above, so the count cannot exceed 1.
        if (entry.name == QLatin1String("mod.manifest.json")) {
            if (entry.declaredSize < 1 || entry.declaredSize > quint64(kMaxManifestBytes))
                return makeLocalTestFailure(kSourceInvalid, kCheckFailed);
            ++manifests;
            manifestIndex = entry.index;
        }
    }
    if (manifests != 1)
        return makeLocalTestFailure(kSourceInvalid, kCheckFailed);
    // Unreadable JSON or a wrong type yields an empty object or array here, so the fields can be
    // taken first and judged together below.
    const QByteArray manifestBytes = archive.read(manifestIndex, kMaxManifestBytes);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(manifestBytes, &parseError);
    const QJsonObject manifest = document.object();
    const QJsonArray files = manifest.value(QStringLiteral("files")).toArray();
    if (manifestBytes.size() > kMaxManifestBytes || parseError.error != QJsonParseError::NoError || !document.isObject()
        || !manifest.value(QStringLiteral("files")).isArray() || files.isEmpty() || files.size() > kMaxFiles)
        return makeLocalTestFailure(kSourceInvalid, kCheckFailed);

    // Starting with the manifest makes a files item that names it a duplicate, and lets the final
    // count include it.
    QSet<QString> declared{QStringLiteral("mod.manifest.json")};
    for (const QJsonValue &fileValue : files) {
        const QJsonObject file = fileValue.toObject();
        const QJsonValue pathValue = file.value(QStringLiteral("path"));
        const QString path = pathValue.toString();
        // Paths must be relative with forward slashes. ".." is refused only as a whole part, so
        // "a..b/c" passes this test.
        if (!fileValue.isObject() || !pathValue.isString() || path.isEmpty() || path != path.trimmed()
            || path.contains(QLatin1Char('\\')) || path.contains(QLatin1Char(':')) || path.startsWith(QLatin1Char('/'))
            || path.split(QLatin1Char('/'), Qt::SkipEmptyParts).contains(QStringLiteral("..")))
            return makeLocalTestFailure(kSourceInvalid, kCheckFailed);
        const QString folded = path.toCaseFolded();
        const QJsonValue bytesValue = file.value(QStringLiteral("bytes"));
        // A missing, non-numeric or fractional size becomes -1, which matches no entry because
        // negative sizes were refused earlier.
        const qint64 declaredBytes = bytesValue.isDouble() ? bytesValue.toInteger(-1) : -1;
        // The lookup must precede the size comparison: value() gives 0 for an unknown path, which
        // would match a declared size of 0. Only the form of sha256 is tested at this step.
        if (declared.contains(folded) || !entrySizes.contains(folded)
            || declaredBytes != qint64(entrySizes.value(folded))
            || !matchesPattern(sha256HexPattern, file.value(QStringLiteral("sha256")).toString()))
            return makeLocalTestFailure(kSourceInvalid, kCheckFailed);
        declared.insert(folded);
    }
    // Each declared path is unique and present in the archive, so equal counts mean that nothing
    // is undeclared. Three listed files plus the manifest give 4; a fifth archive entry is
    // refused.
    if (declared.size() != entrySizes.size())
        return makeLocalTestFailure(kSourceInvalid, kCheckFailed);

    const QString modId = manifest.value(QStringLiteral("modId")).toString();
    // The manifest must name the same creator, and its namespace must rebuild the prefix: "abcd"
    // gives "com.abcd.".
    if (manifest.value(QStringLiteral("creatorId")).toString() != creatorId
        || QStringLiteral("com.%1.").arg(manifest.value(QStringLiteral("creatorNamespace")).toString()) != prefix
        || !isValidLocalTestModId(modId, prefix))
        return makeLocalTestFailure(QStringLiteral("creator_local_test_ownership_mismatch"),
                                    QStringLiteral("当前测试内容不属于登录的创作者或已打开的项目"));

    const CreatorPackageInspection inspection = ModCreatorService::inspectSourcePackage(packagePath, prefix);
    if (!inspection.valid)
        return makeLocalTestFailure(kSourceInvalid, inspection.error);

    CreatorLocalTestResult result;
    result.ok = true;
    result.creatorId = creatorId;
    result.modId = modId;
    result.sha256 = inspection.sha256;
    result.bytes = inspection.bytes;
    result.displayName = inspection.displayName;
    result.version = inspection.version;
    // Not validated here. A missing value becomes empty and fails the pattern in
    // checkCreatorLocalTestGameVersion.
    result.minimumGameVersion = manifest.value(QStringLiteral("minimumGameVersion")).toString().trimmed();
    return result;
}

// Compares the version text in the marker file with the required minimum. The folder and marker
// are added to the caller's held set, so they stay held after this returns. Success sets only ok,
// so callers go on using the inspection result.
CreatorLocalTestResult checkCreatorLocalTestGameVersion(const QString &gameRoot, const QString &minimumGameVersion,
                                                        HeldPathSet &held)
{
    const QString versions = QDir(gameRoot).filePath(QStringLiteral("versions"));
    const QString marker = QDir(versions).filePath(QStringLiteral("PowerKestrafen_versions.dll"));
    if (!versionPattern().match(minimumGameVersion).hasMatch() || !holdLocalTestPath(held, versions, false)
        || !held.holdFile(marker))
        return makeLocalTestFailure(kGameIncompatible,
                                    QStringLiteral("无法从当前配套游戏目录确认安装版本，请先更新或重新安装游戏"));
    QFile file(marker);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 1 || file.size() > kMaxVersionMarkerBytes)
        return makeLocalTestFailure(kGameIncompatible, QStringLiteral("当前游戏版本标记缺失或无效，请先更新或重新安装游戏"));
    const QString installed = QString::fromUtf8(file.read(kMaxVersionMarkerBytes)).trimmed();
    // Malformed marker text counts as too old, and the numbers are not compared.
    bool newEnough = versionPattern().match(installed).hasMatch();
    if (newEnough) {
        const QList<qint64> have = versionNumbers(installed);
        const QList<qint64> need = versionNumbers(minimumGameVersion);
        // Lists compare at the first differing number, so 1.10.0 satisfies 1.9.3, although as
        // plain text it would sort lower.
        newEnough = have >= need; // number by number
    }
    if (!newEnough)
        return makeLocalTestFailure(kGameIncompatible,
                                    QStringLiteral("本地测试需要游戏 %1，当前安装版本为 %2，请先更新游戏")
                                        .arg(minimumGameVersion, installed.isEmpty() ? QStringLiteral("未知") : installed));
    CreatorLocalTestResult result;
    result.ok = true;
    return result;
}

// Nothing is written until the package has passed every check on it. From then on, each failure
// before the commit leaves the previous package in place. toolsMode skips the game executable and
// the version check, but not the package checks.
CreatorLocalTestResult stageCreatorLocalTest(const CreatorLocalTestStageRequest &request)
{
    // An unset stillValid means the request cannot be cancelled. It is asked at the start and
    // again just before the commit.
    const auto cancelled = [&] { return request.stillValid && !request.stillValid(); };
    if (cancelled())
        return makeLocalTestFailure(QStringLiteral("creator_local_test_cancelled"),
                                    QStringLiteral("创作者身份或当前项目已变化，请重新提交本地测试"));
    if (!isValidCreatorIdentity(request.creatorId, request.modIdPrefix))
        return makeLocalTestFailure(QStringLiteral("creator_local_test_identity_invalid"),
                                    QStringLiteral("本地测试需要有效的创作者身份和命名空间"));
    QString root;
    QString workspace;
    QString package;
    if (!normalizeLocalTestPath(request.targetRoot, root) || !normalizeLocalTestPath(request.workspacePath, workspace)
        || !normalizeLocalTestPath(request.packagePath, package))
        return makeLocalTestFailure(QStringLiteral("creator_local_test_path_invalid"),
                                    QStringLiteral("游戏目录或当前测试内容的位置无效，请重新定位游戏并重试"));

    // Declared before the file objects, so it is destroyed after them and outlives the copy and
    // the commit.
    HeldPathSet held;
    if (!holdLocalTestPath(held, root, false))
        return makeLocalTestFailure(QStringLiteral("creator_local_test_game_path_unavailable"),
                                    QStringLiteral("无法访问当前游戏安装目录，请检查安装位置后重试"));
    if (!request.toolsMode && !held.holdFile(QDir(root).filePath(QStringLiteral("PowerKestrafen.exe"))))
        return makeLocalTestFailure(QStringLiteral("creator_local_test_game_executable_unavailable"),
                                    QStringLiteral("无法读取游戏主程序，请关闭正在运行的游戏后重试"));
    if (!holdLocalTestPath(held, workspace, false))
        return makeLocalTestFailure(QStringLiteral("creator_local_test_workspace_unavailable"),
                                    QStringLiteral("无法访问当前创作者项目，请重新打开项目后重试"));
    const QString packageFolder = QFileInfo(package).path();
    // The package must sit directly in the project's releases folder: for workspace "D:/mods/a",
    // that is "D:/mods/a/releases". A subfolder is refused.
    if (!isSameLocalPath(packageFolder, QDir(workspace).filePath(QStringLiteral("releases"))))
        return makeLocalTestFailure(QStringLiteral("creator_local_test_source_outside_project"),
                                    QStringLiteral("当前测试内容不属于已打开的项目，请重新生成后重试"));
    if (!holdLocalTestPath(held, packageFolder, false))
        return makeLocalTestFailure(QStringLiteral("creator_local_test_source_directory_unavailable"),
                                    QStringLiteral("无法访问当前项目的测试内容，请重新生成后重试"));
    if (!held.holdFile(package))
        return makeLocalTestFailure(QStringLiteral("creator_local_test_source_unavailable"),
                                    QStringLiteral("无法读取刚生成的测试内容，请关闭占用该文件的程序后重试"));

    const CreatorLocalTestResult inspected = inspectCreatorLocalTestPackage(package, request.creatorId, request.modIdPrefix);
    if (!inspected.ok)
        return inspected;
    if (!request.toolsMode) {
        const CreatorLocalTestResult version = checkCreatorLocalTestGameVersion(root, inspected.minimumGameVersion, held);
        if (!version.ok)
            return version;
    }
    // The file name must agree with the manifest, as in "com.abcd.tool-1.2.0.kstfmodsrc", so a
    // renamed package is refused.
    if (QFileInfo(package).fileName() != QStringLiteral("%1-%2.kstfmodsrc").arg(inspected.modId, inspected.version))
        return makeLocalTestFailure(kSourceInvalid, QStringLiteral("请重新生成当前项目的测试内容"));

    const QString folder = creatorLocalTestFolder(root, request.creatorId, inspected.modId);
    const QString destination = QDir(folder).filePath(QStringLiteral("source.kstfmodsrc"));
    // The only call that may create folders. It comes after the checks, so a rejected package
    // leaves no empty test folder behind.
    if (!holdLocalTestPath(held, folder, true) || !isReplaceableLocalTestTarget(destination))
        return makeLocalTestFailure(QStringLiteral("creator_local_test_path_invalid"),
                                    QStringLiteral("本地测试安装目录不安全或不可写，上一测试包已保留"));

    QFile source(package);
    QSaveFile target(destination);
    // With the fallback on, QSaveFile could write straight into the destination when no temporary
    // file can be created, and a failed copy would then ruin the previous package.
    target.setDirectWriteFallback(false);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly))
        return makeLocalTestFailure(QStringLiteral("creator_local_test_write_failed"),
                                    QStringLiteral("无法写入游戏本地测试目录，上一测试包已保留"));
    Sha256 hash;
    qint64 copied = 0;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(kCopyChunkBytes);
        // An empty chunk before the end is a read error and would otherwise loop forever. The size
        // cap is applied again to the bytes actually read.
        if (chunk.isEmpty() || copied + chunk.size() > kMaxPackageBytes || target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            return makeLocalTestFailure(QStringLiteral("creator_local_test_write_failed"),
                                        QStringLiteral("本地测试复制失败或超过大小上限，上一测试包已保留"));
        }
        // Hashes the same buffer that was written, so the digest describes the copy and not a
        // separate read of the source.
        hash.addData(chunk);
        copied += chunk.size();
    }
    source.close();
    // Ties the copy to the inspected content: a source that changed in between differs in size or
    // hash and is dropped.
    if (copied != inspected.bytes || QString::fromLatin1(hash.hexResult()) != inspected.sha256) {
        target.cancelWriting();
        return makeLocalTestFailure(QStringLiteral("creator_local_test_source_changed"),
                                    QStringLiteral("测试内容在检查后发生变化，请重新生成；上一测试内容已保留"));
    }
    // Checked again because the copy takes time and the commit replaces whatever is at the
    // destination by then.
    if (!isReplaceableLocalTestTarget(destination)) {
        target.cancelWriting();
        return makeLocalTestFailure(QStringLiteral("creator_local_test_path_invalid"),
                                    QStringLiteral("本地测试目标文件发生变化，上一测试包已保留"));
    }
    // The last point at which a changed account or project can stop the install, as the commit
    // follows at once.
    if (cancelled()) {
        target.cancelWriting();
        return makeLocalTestFailure(QStringLiteral("creator_local_test_cancelled"),
                                    QStringLiteral("创作者身份或当前项目已变化，上一测试包已保留"));
    }
    if (!target.commit())
        return makeLocalTestFailure(QStringLiteral("creator_local_test_write_failed"),
                                    QStringLiteral("本地测试提交失败，上一测试包已保留"));
    CreatorLocalTestResult result = inspected;
    result.installedPath = destination;
    return result;
}

// Creates and changes nothing: a missing folder or package is a failure. Unlike staging, it has no
// tools mode, so the game executable and version are always required.
CreatorLocalTestResult verifyCreatorLocalTestSnapshot(const QString &gameFolder, const QString &creatorId,
                                                      const QString &prefix, const QString &modId,
                                                      const QString &sha256)
{
    // Both ids go into the folder path below, so they are checked before it is built.
    if (!isValidCreatorIdentity(creatorId, prefix) || !isValidLocalTestModId(modId, prefix)
        || !matchesPattern(sha256HexPattern, sha256))
        return makeLocalTestFailure(QStringLiteral("creator_local_test_identity_invalid"),
                                    QStringLiteral("本地测试快照身份或校验记录无效，请重新提交本地测试"));
    QString root;
    if (!normalizeLocalTestPath(gameFolder, root))
        return makeLocalTestFailure(QStringLiteral("creator_local_test_path_invalid"), QStringLiteral("游戏目录无效"));
    HeldPathSet held;
    const QString folder = creatorLocalTestFolder(root, creatorId, modId);
    const QString installed = QDir(folder).filePath(QStringLiteral("source.kstfmodsrc"));
    if (!holdLocalTestPath(held, root, false) || !held.holdFile(QDir(root).filePath(QStringLiteral("PowerKestrafen.exe")))
        || !holdLocalTestPath(held, folder, false) || !held.holdFile(installed))
        return makeLocalTestFailure(QStringLiteral("creator_local_test_path_invalid"),
                                    QStringLiteral("本地测试快照缺失或路径不安全，请重新提交本地测试"));
    const CreatorLocalTestResult inspected = inspectCreatorLocalTestPackage(installed, creatorId, prefix);
    if (!inspected.ok)
        return inspected;
    const CreatorLocalTestResult version = checkCreatorLocalTestGameVersion(root, inspected.minimumGameVersion, held);
    if (!version.ok)
        return version;
    // The folder was chosen from the requested id, but the package states its own, so both that id
    // and the hash must match the record. A valid package of another build fails here on its hash.
    if (inspected.modId != modId || inspected.sha256 != sha256)
        return makeLocalTestFailure(QStringLiteral("creator_local_test_snapshot_changed"),
                                    QStringLiteral("本地测试快照与当前账号提交记录不一致，请重新提交本地测试"));
    CreatorLocalTestResult result = inspected;
    result.installedPath = installed;
    return result;
}
