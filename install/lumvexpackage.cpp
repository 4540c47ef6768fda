/*
 * Installs, verifies, lists and removes application packages below a data folder. An install
 * unpacks into a staging folder beside the target, checks the staged bundles against their version
 * record, confirms that whatever stands at the target is an earlier copy, and then swaps the two.
 * The verifier and the scanner share the helpers that read version records and bundle sizes, so
 * both judge a declared size alike. Launch metadata has to be written after an install, since a
 * replaced folder takes its old metadata along; the scanner reads it back. State is kept on disk,
 * and failures come back as results with a message.
 */
#include "install/lumvexpackage.h"

#include "install/archiveinstaller.h"
#include "install/installtarget.h"
#include "json/jsoninteger.h"
#include "platform/pathsafety.h"
#include "platform/replacejournal.h"
#include "platform/safefile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Version records and launch metadata are small; anything larger is damaged.
constexpr qint64 kMaxRecordBytes = 4 * 1024 * 1024;

// Looked up ignoring case wherever this code searches for it, whereas the launch file's name must
// match exactly because the code here writes it itself.
const QString kVersionFile = QStringLiteral("version.json");
const QString kLaunchFile = QStringLiteral(".lumvex-launch.json");
// The suffix is spelled out again in isLumvexApplicationCopy, so the two have to change together.
const QString kBundlePattern = QStringLiteral("*.ostrelabc");

// A declared bundle size: a whole number or a string of digits; missing, 0
// or negative is no size (0: not compared). One that is there but cannot be
// read (a fraction, other text, beyond any file) is no size a file can match:
// kUnreadableSize, which fails the comparison.
constexpr qint64 kUnreadableSize = -1;

qint64 declaredBundleSize(const QJsonValue &value)
{
    // The range reaches below zero so that a negative number is read rather than refused: -5
    // becomes 0 (not compared) in the last line, while 1.5 is refused and becomes kUnreadableSize.
    const JsonRead<qint64> size = readJsonInteger(value, -kJsonExactIntegerMax, kJsonExactIntegerMax,
                                                  JsonNumber::Whole | JsonNumber::DigitText);
    if (size.isRefused())
        return kUnreadableSize;
    return std::max<qint64>(size.valueOr(0), 0);
}

// The names decide which files must exist; the sizes are looked up by name with 0 as the default.
// Names taken from a folder listing instead of a record therefore have no entry in sizes and are
// not compared.
struct BundleDeclaration
{
    QStringList names;          // declaration order, no duplicates
    QHash<QString, qint64> sizes; // the later declaration of a name wins
};

// Text that is not a JSON object also gives an empty object, so callers that must tell a damaged
// record from an unreadable one pass opened: it is true as soon as the file's bytes were read,
// whatever they hold.
QJsonObject readJsonObject(const QString &path, bool *opened = nullptr)
{
    const FileSnapshot snapshot = readFileSnapshot(path, kMaxRecordBytes);
    if (opened)
        *opened = snapshot.ok();
    if (!snapshot.ok())
        return {};
    return QJsonDocument::fromJson(snapshot.data).object();
}

// Files of a folder matching the bundle pattern, in character-code order.
QStringList bundleFilesIn(const QString &folder)
{
    // QDir name filters ignore case by default, so an upper-case suffix matches as well. Sorting
    // is left to the next step because QDir's own name order is not plain character-code order.
    QStringList names = QDir(folder).entryList({kBundlePattern}, QDir::Files | QDir::Hidden, QDir::NoSort);
    std::sort(names.begin(), names.end());
    return names;
}

BundleDeclaration declaredBundles(const QJsonObject &record)
{
    BundleDeclaration declaration;
    for (const QJsonValue &element : record.value(QStringLiteral("bundles")).toArray()) {
        QString name;
        qint64 size = 0;
        // A bundle entry is either a plain name or an object with a name and a size. A plain name
        // keeps size 0, so only its presence and a non-zero length are checked later.
        if (element.isString()) {
            name = element.toString();
        } else if (element.isObject()) {
            const QJsonObject object = element.toObject();
            name = object.value(QStringLiteral("name")).toString();
            // Compared with a real file's size; 0 (not compared) otherwise.
            size = declaredBundleSize(object.value(QStringLiteral("size")));
        }
        // Entries of another type, or without a name, are dropped. If that leaves no name at all,
        // chooseVersionRecord falls back to the bundle files beside the record.
        if (name.isEmpty())
            continue;
        if (!declaration.names.contains(name))
            declaration.names.append(name);
        // Runs for repeated names too: "a" with size 10 followed by "a" with size 20 leaves one
        // name and size 20, and a later plain "a" would set it back to 0.
        declaration.sizes.insert(name, size);
    }
    return declaration;
}

// Every file named version.json (ignoring case) below folder, in path order so
// that repeated scans agree.
QStringList versionFilesBelow(const QString &folder)
{
    QStringList found;
    // Linked folders are not entered, since FollowSymlinks is not set, but a link to a file is
    // still listed. Callers that need a real file test for it themselves.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().compare(kVersionFile, Qt::CaseInsensitive) == 0)
            found.append(it.filePath());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Only joins the path; an absolute name or one with ".." may lead out of the content folder.
// Callers must check the result with isPathInsideRoot before using the file.
QString resolveBundle(const QString &contentFolder, const QString &name)
{
    if (QDir::isAbsolutePath(name))
        return name;
    return QDir(contentFolder).filePath(name);
}

// isFile() follows links and is true for a link to a file, which is why the link test is needed on
// top of it.
bool isRegularFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile() && !info.isSymLink();
}

// The folders below root (relative to it, "." for root) that hold a version
// record: each is one application to the library.
QSet<QString> applicationFoldersBelow(const QString &root)
{
    QSet<QString> folders;
    const QDir rootDir(root);
    for (const QString &versionFile : versionFilesBelow(root)) {
        if (isRegularFile(versionFile))
            folders.insert(rootDir.relativeFilePath(QFileInfo(versionFile).absolutePath()));
    }
    return folders;
}

// The folder is the earlier copy of the application in staging, whole or
// damaged. Its version records may stand only at the top (the install
// folder is the application's own) or where the new package has its own;
// one anywhere else is another application inside it. With no version
// record left, the launch metadata the launcher writes, a bundle, or a file
// the package holds at the same place ties it to the application.
bool isLumvexApplicationCopy(const QString &folder, const QString &staging)
{
    const QSet<QString> installed = applicationFoldersBelow(folder);
    if (!installed.isEmpty()) {
        const QSet<QString> packaged = applicationFoldersBelow(staging);
        for (const QString &application : installed) {
            // With records installed at "." and "mods" but packaged only at ".", "mods" is taken
            // for another application and the folder is not replaced. The top is exempt, so a
            // package that keeps its record in a subfolder can still replace an install that had
            // it at the top.
            if (application != QLatin1String(".") && !packaged.contains(application))
                return false;
        }
        return true;
    }
    if (isRegularFile(QDir(folder).filePath(kLaunchFile)))
        return true;
    // Paths are made relative to this folder and looked up at the same place in staging, so
    // "data/a.bin" here counts only if the package has "data/a.bin" too. One match is enough to
    // stop the walk.
    const QDir top(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isSymLink())
            continue;
        if (it.fileName().endsWith(QLatin1String(".ostrelabc"), Qt::CaseInsensitive)
            || isRegularFile(QDir(staging).filePath(top.relativeFilePath(it.filePath()))))
            return true;
    }
    return false;
}

// A folder holds an installed application when it holds a version record or
// the launch metadata the launcher writes at the top of an install.
bool holdsLumvexApplicationAt(int folderFd)
{
    // A descriptor of its own: a duplicate would share the reading position
    // with the caller's, who lists the folder after this.
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return false;
    // On success the stream owns listFd and closedir closes it; on failure it is still ours and
    // must be closed by hand. folderFd stays the caller's either way.
    DIR *dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return false;
    }
    bool holds = false;
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name.compare(kVersionFile, Qt::CaseInsensitive) != 0 && name != kLaunchFile)
            continue;
        struct stat st {};
        // The entry is examined relative to the open folder and without following links, so a
        // folder or a link bearing one of these names does not make this an application.
        if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
            holds = true;
            break;
        }
    }
    ::closedir(dir);
    return holds;
}

// O_NOFOLLOW makes the open fail when the folder itself is a link, which then counts as holding no
// application. A folder that cannot be opened gives the same answer.
bool holdsLumvexApplication(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool holds = holdsLumvexApplicationAt(fd);
    ::close(fd);
    return holds;
}

// The installed application whose folder lies around target, if any.
QString enclosingLumvexApplication(const QString &target, const QString &dataFolder)
{
    const QString root = cleanAbsolutePath(dataFolder);
    // Starts at the parent, so an application at the target itself does not count and can be
    // updated. For target root/A/B/C it looks at root/A/B, then root/A, and ends once the path is
    // no longer inside the root; the nearest application wins.
    for (QString folder = QFileInfo(target).absolutePath(); isPathLexicallyInsideRoot(folder, root);
         folder = QFileInfo(folder).absolutePath()) {
        if (holdsLumvexApplication(folder))
            return folder;
    }
    return {};
}

// Sums file lengths, hidden files included and links left out. An application nested in the folder
// adds to the sum as well.
qint64 treeSize(const QString &folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

} // namespace

// Accepts a whole number or digit text from 1 up to the largest int, which keeps the narrowing
// cast lossless. Other values give 0, so 0 stands for "no id".
int lumvexResourceId(const QJsonValue &value)
{
    return int(readJsonInteger(value, 1, std::numeric_limits<int>::max(), JsonNumber::Whole | JsonNumber::DigitText)
                   .valueOr(0));
}

// Turns free text into one path component. The result may be empty, for example for "..." or
// blanks, and callers have to handle that before joining it to a folder, or they would get the
// folder itself.
QString sanitizeFileName(const QString &text)
{
    QString name = text.trimmed();
    for (QChar &c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == u'<' || u == u'>' || u == u':' || u == u'"' || u == u'/' || u == u'\\' || u == u'|'
            || u == u'?' || u == u'*')
            c = QLatin1Char('_');
    }
    // Windows drops dots and spaces at the end of a name, so they are removed here: "a:b?. " is
    // trimmed, becomes "a_b_." and ends as "a_b_".
    static const QRegularExpression trailing(QStringLiteral("[\\. ]+$"));
    name.remove(trailing);
    // Device names on Windows, compared in upper case: "con" becomes "_con", while "console" is
    // left alone because the pattern spans the whole name.
    static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$"));
    if (reserved.match(name.toUpper()).hasMatch())
        name.prepend(QLatin1Char('_'));
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.clear();
    return name.left(120);
}

// Compares dot-separated parts as numbers from the left, and the first difference decides: "v1.10"
// is newer than "1.9" because 10 > 9. Equal tags are not newer.
bool isNewerVersionTag(const QString &candidate, const QString &current)
{
    static const QRegularExpression prefix(QStringLiteral("^[vV]"));
    auto parts = [](const QString &tag) {
        QString text = tag.trimmed();
        text.remove(prefix);
        return text.split(QLatin1Char('.'));
    };
    const QStringList a = parts(candidate);
    const QStringList b = parts(current);
    const qsizetype count = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < count; ++i) {
        bool ok = false;
        // A missing part counts as 0, so "1.2" and "1.2.0" are equal. Parts that are not whole
        // numbers, or do not fit in 64 bits, count as 0 as well.
        qint64 x = i < a.size() ? a.at(i).toLongLong(&ok) : 0;
        if (!ok)
            x = 0;
        ok = false;
        qint64 y = i < b.size() ? b.at(i).toLongLong(&ok) : 0;
        if (!ok)
            y = 0;
        if (x != y)
            return x > y;
    }
    return false;
}

namespace {

// The version record that speaks for a folder: the first, in walk order,
// that opens and declares a bundle (or has bundle files beside it).
struct ChosenVersionRecord
{
    QString path;
    QString contentFolder;
    BundleDeclaration bundles;
};

// Candidates are tried in the order given. A record that opens but is not valid JSON is not
// skipped at once: it declares nothing, yet still wins if bundle files lie beside it. An empty
// result, with no path and no names, means no candidate qualified.
ChosenVersionRecord chooseVersionRecord(const QStringList &candidates)
{
    for (const QString &candidate : candidates) {
        bool opened = false;
        const QJsonObject record = readJsonObject(candidate, &opened);
        if (!opened)
            continue;
        BundleDeclaration declaration = declaredBundles(record);
        const QString candidateFolder = QFileInfo(candidate).absolutePath();
        // Names found this way carry no sizes, so verification only asks that these files are
        // there and not empty.
        if (declaration.names.isEmpty())
            declaration.names = bundleFilesIn(candidateFolder);
        if (declaration.names.isEmpty())
            continue;
        return {candidate, candidateFolder, declaration};
    }
    return {};
}

} // namespace

// Returns a path in every case. When no record is found it is the place at the top where one would
// stand, so the caller cannot take the file's existence for granted.
QString lumvexVersionRecordPath(const QString &applicationFolder)
{
    const QDir folder(applicationFolder);
    // The top is asked first because path order alone could prefer a nested record:
    // "assets/version.json" sorts before "version.json". The name filter ignores case, and the
    // file's actual spelling is returned.
    const QStringList top = folder.entryList({kVersionFile}, QDir::Files | QDir::Hidden, QDir::Name);
    if (!top.isEmpty())
        return folder.filePath(top.first());
    const ChosenVersionRecord chosen = chooseVersionRecord(versionFilesBelow(applicationFolder));
    return chosen.path.isEmpty() ? folder.filePath(kVersionFile) : chosen.path;
}

// Bundles are resolved against the folder of the chosen record, not the package's top, so a
// package whose content sits in a subfolder passes. Every declared bundle has to pass, and the
// first that does not ends the check with its message.
LumvexCheck verifyLumvexPackageContent(const QString &folder)
{
    const QStringList candidates = versionFilesBelow(folder);
    if (candidates.isEmpty())
        return LumvexCheck::failure(QStringLiteral("缺少 version.json"));

    const ChosenVersionRecord record = chooseVersionRecord(candidates);
    const QString contentFolder = record.contentFolder;
    const BundleDeclaration &chosen = record.bundles;
    if (chosen.names.isEmpty())
        return LumvexCheck::failure(QStringLiteral("version.json 未声明有效的 Bundle 文件"));

    for (const QString &name : std::as_const(chosen.names)) {
        const QString path = resolveBundle(contentFolder, name);
        // A name leading out of the content folder is reported as missing, just like a link or a
        // folder in the bundle's place.
        if (!isPathInsideRoot(path, contentFolder) || !isRegularFile(path))
            return LumvexCheck::failure(QStringLiteral("缺少 Bundle 文件：%1").arg(name));
        const qint64 actual = QFileInfo(path).size();
        if (actual == 0)
            return LumvexCheck::failure(QStringLiteral("Bundle 文件为空：%1").arg(name));
        // With 100 declared, a file of 80 bytes fails as incomplete; with 0 any non-empty file
        // passes. The unreadable marker is negative, so the comparison below would let it through
        // and it has to be tested on its own first.
        const qint64 expected = chosen.sizes.value(name, 0);
        if (expected == kUnreadableSize)
            return LumvexCheck::failure(QStringLiteral("version.json 未声明有效的 Bundle 文件"));
        if (expected > 0 && expected != actual)
            return LumvexCheck::failure(QStringLiteral("Bundle 文件不完整：%1（应为 %2 字节，实际 %3 字节）")
                                            .arg(name)
                                            .arg(expected)
                                            .arg(actual));
    }
    return LumvexCheck::success();
}

// Records which cloud resource a folder came from, for scanLocalLumvexApplications to read back.
// The folder must already exist inside the data folder. Writing the file also marks the folder as
// an application for holdsLumvexApplicationAt, even without a version record.
LumvexCheck writeLumvexLaunchMetadata(const QString &applicationFolder, const QJsonObject &cloudRecord,
                                      const QString &dataFolder)
{
    const QString folder = cleanAbsolutePath(applicationFolder);
    const QFileInfo info(folder);
    if (folder.isEmpty() || !isPathInsideRoot(folder, dataFolder) || !info.isDir())
        return LumvexCheck::failure(QStringLiteral("Lumvex 启动元数据目标目录无效"));

    const QString bundleName = cloudRecord.value(QStringLiteral("bundle_name")).toString().trimmed();
    QString prefabName = cloudRecord.value(QStringLiteral("prefab_name")).toString().trimmed();
    // The prefab name falls back to the bundle name, so the file always has a non-empty
    // prefab_name; bundle_name may be empty when only a prefab was given.
    if (prefabName.isEmpty())
        prefabName = bundleName;
    if (prefabName.isEmpty())
        return LumvexCheck::failure(QStringLiteral("Lumvex 云资源未提供 Prefab 或 Bundle 名称"));

    const QJsonObject metadata{
        {QStringLiteral("schema"), 1},
        {QStringLiteral("resource_id"), lumvexResourceId(cloudRecord.value(QStringLiteral("id")))},
        {QStringLiteral("asset_name"), cloudRecord.value(QStringLiteral("asset_name")).toString().trimmed()},
        {QStringLiteral("bundle_name"), bundleName},
        {QStringLiteral("prefab_name"), prefabName},
        {QStringLiteral("platform"), cloudRecord.value(QStringLiteral("platform")).toString()},
        {QStringLiteral("saved_at"),
         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"))},
    };
    const QString target = QDir(folder).filePath(kLaunchFile);
    QString error;
    if (!writeFileAtomically(target, QJsonDocument(metadata).toJson(QJsonDocument::Indented), std::nullopt, &error)) {
        // The save helper reports opening and writing alike; an existing
        // folder we cannot create a file in is the "cannot open" case.
        if (!QFileInfo(folder).isWritable())
            return LumvexCheck::failure(QStringLiteral("无法写入 Lumvex 启动元数据"));
        return LumvexCheck::failure(QStringLiteral("无法保存 Lumvex 启动元数据"));
    }
    return LumvexCheck::success();
}

// Both target checks before unpacking are cheap refusals; whether an existing folder may be
// replaced can be decided only once the new package is unpacked and can be compared. From that
// point each failing return removes the staging folder.
InstallResult installLumvexPackage(const QString &packagePath, const QString &target, const QString &dataFolder)
{
    if (!isRegularFile(packagePath))
        return InstallResult::failure(QStringLiteral("Lumvex 应用包不存在"));
    const QString finalFolder = cleanAbsolutePath(target);
    if (finalFolder.isEmpty() || !isPathInsideRoot(finalFolder, dataFolder))
        return InstallResult::failure(QStringLiteral("Lumvex 安装目标不在受控数据目录内"));

    // An application never goes inside another one's folder: deleting or
    // updating that one would take it along.
    const QString enclosing = enclosingLumvexApplication(finalFolder, dataFolder);
    if (!enclosing.isEmpty())
        return InstallResult::failure(
            QStringLiteral("目标文件夹 %1 位于已安装的 Lumvex 应用 %2 之内，已拒绝安装，未删除任何文件；请先删除或移走该应用后重试")
                .arg(QDir::toNativeSeparators(finalFolder), QDir::toNativeSeparators(enclosing)));
    // A file or a link where the folder goes is refused before unpacking.
    if (!installMayReplace(classifyInstallTarget(finalFolder, [](const QString &) { return true; })))
        return InstallResult::failure(foreignInstallTargetMessage(finalFolder));

    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Both working folders are siblings of the target, so the renames and the exchange stay within
    // one parent folder. The scanner skips folders by these name parts, ".installing" and
    // ".backup-", so a change here must be made there too.
    const QString staging = finalFolder + QStringLiteral(".installing-") + id;
    const QString backup = finalFolder + QStringLiteral(".backup-") + id;
    removeTreeIfPresent(staging);
    removeTreeIfPresent(backup);

    const InstallResult unpacked = installArchive(packagePath, staging);
    if (!unpacked.success) {
        removeTreeIfPresent(staging);
        return InstallResult::failure(QStringLiteral("Lumvex 应用包安装失败：%1").arg(unpacked.message));
    }
    // Checked while still in staging, so a damaged package never displaces a working install.
    const LumvexCheck check = verifyLumvexPackageContent(staging);
    if (!check.ok) {
        removeTreeIfPresent(staging);
        return InstallResult::failure(QStringLiteral("Lumvex 应用包完整性校验失败：%1").arg(check.message));
    }

    // Only this application's earlier copy, whole or damaged, gives way; a
    // category folder of other applications, or anything else, stays.
    // Looked at right before the swap: the unpacking took a while.
    const InstallTarget present = classifyInstallTarget(finalFolder, [&staging](const QString &folder) {
        return isLumvexApplicationCopy(folder, staging);
    });
    if (!installMayReplace(present)) {
        removeTreeIfPresent(staging);
        return InstallResult::failure(foreignInstallTargetMessage(finalFolder));
    }
    // Anything present at this point may be replaced, so from here on the question is only whether
    // there is an old folder to move.
    const bool existed = present != InstallTarget::Absent;
    // The new copy and the old one trade places in one step, so that a kill
    // finds the application folder old or new, never missing; the old copy
    // then goes with the staging folder.
    if (existed) {
        switch (exchangePaths(staging, finalFolder)) {
        case PathExchange::Exchanged:
            ReplaceJournal::reached(ReplaceJournal::Step::MovedIn, 1);
            // After the exchange the staging path holds the old copy, so this deletes the previous
            // version, not the new one. In the failed case below, the same call deletes the new
            // copy.
            removeTreeIfPresent(staging);
            return InstallResult::ok();
        case PathExchange::Failed:
            removeTreeIfPresent(staging);
            return InstallResult::failure(QStringLiteral("无法将 Lumvex 应用部署到目标目录"));
        case PathExchange::Unsupported:
            break;
        }
    }
    // Without such a swap the old folder steps aside first and comes back if
    // the new one cannot take its place.
    if (existed && !QDir().rename(finalFolder, backup)) {
        // The old folder has not moved, so dropping the staged copy is the whole cleanup.
        removeTreeIfPresent(staging);
        return InstallResult::failure(QStringLiteral("无法暂存旧版 Lumvex 应用"));
    }
    if (existed)
        ReplaceJournal::reached(ReplaceJournal::Step::MovedAside, 1);
    // The target is free now, either because nothing was there or because the old folder has been
    // renamed away. If this fails, the old folder is renamed back before the staged copy is
    // deleted.
    if (!QDir().rename(staging, finalFolder)) {
        if (existed)
            QDir().rename(backup, finalFolder);
        removeTreeIfPresent(staging);
        return InstallResult::failure(QStringLiteral("无法将 Lumvex 应用部署到目标目录"));
    }
    // The number is the position of the move in this replacement: 2 after an old folder was moved
    // aside, 1 when the target was empty.
    ReplaceJournal::reached(ReplaceJournal::Step::MovedIn, existed ? 2 : 1);
    if (existed)
        removeTreeIfPresent(backup);
    return InstallResult::ok();
}

// Each package is installed into a folder of its own name beside it, and one failure does not stop
// the rest. Messages are gathered and returned together, so a failed result can still mean that
// some packages were installed.
InstallResult installLumvexPackageBatch(const QStringList &packagePaths, const QString &dataFolder)
{
    QStringList failures;
    for (const QString &package : packagePaths) {
        const QFileInfo info(package);
        const QString file = info.fileName();
        // Only the last suffix is cut: "foo.bar.3dlumvex" installs into "foo.bar". A name without
        // a dot is used whole, which makes the target the package file itself, and the install
        // refuses that.
        const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
        const QString name = sanitizeFileName(dot < 0 ? file : file.left(dot));
        InstallResult result;
        if (name.isEmpty())
            result = InstallResult::failure(QStringLiteral("Lumvex 应用包文件名无效"));
        else
            result = installLumvexPackage(package, QDir(info.absolutePath()).filePath(name), dataFolder);
        // The package is deleted only after its install succeeded; a failed one stays on disk for
        // another attempt.
        if (result.success)
            QFile::remove(package);
        else
            failures.append(info.fileName() + QStringLiteral("：") + result.message);
    }
    if (!failures.isEmpty())
        return InstallResult::failure(QStringLiteral("部分 Lumvex 应用包安装失败：%1").arg(failures.join(QStringLiteral("；"))));
    return InstallResult::ok();
}

LumvexCheck removeLumvexApplicationFolder(const QString &path, const QString &dataFolder)
{
    const QString folder = cleanAbsolutePath(path);
    if (folder.isEmpty() || !isPathInsideRoot(folder, dataFolder))
        return LumvexCheck::failure(QStringLiteral("拒绝删除 Lumvex 数据目录之外的路径"));
    const QFileInfo info(folder);
    // isDir() follows links, so the link test is what keeps a link to a folder from being taken
    // for the application folder.
    if (!info.isDir() || info.isSymLink())
        return LumvexCheck::failure(QStringLiteral("Lumvex 应用目录不存在"));
    // Another application inside this folder stays, with the folders on the
    // way to it: a delete removes one application only.
    if (removeTreeKeepingFolders(folder, holdsLumvexApplicationAt) != TreeRemoval::Removed)
        return LumvexCheck::failure(QStringLiteral("无法删除 Lumvex 应用，请确认文件未被占用"));
    return LumvexCheck::success();
}

// Builds one entry per version record found, in path order. An application with a missing or
// damaged bundle is still listed, with the reason in integrityError; only records that cannot be
// read are left out.
QList<LocalLumvexRecord> scanLocalLumvexApplications(const QString &dataFolder)
{
    QList<LocalLumvexRecord> records;
    const QString root = cleanAbsolutePath(dataFolder);
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return records;
    const QDir rootDir(root);

    for (const QString &versionFile : versionFilesBelow(root)) {
        const QFileInfo versionInfo(versionFile);
        const QString folder = versionInfo.absolutePath();
        const QString relativeFolder = rootDir.relativeFilePath(folder);
        // Staging and backup folders of a running or interrupted install hold version records too
        // and would otherwise appear as applications. The whole relative path is tested, so
        // records deeper inside them are skipped as well.
        if (relativeFolder.contains(QLatin1String(".installing"), Qt::CaseInsensitive)
            || relativeFolder.contains(QLatin1String(".backup-"), Qt::CaseInsensitive))
            continue;
        // Only folders strictly inside the data folder are applications.
        if (!isPathInsideRoot(folder, root))
            continue;
        bool opened = false;
        const QJsonObject version = readJsonObject(versionFile, &opened);
        if (!opened)
            continue;

        LocalLumvexRecord record;
        record.folderName = QFileInfo(folder).fileName();
        record.path = folder;
        // For root/games/foo the folder name is "foo" and the category "games"; for root/foo the
        // parent is the root itself, shown as "." by QDir, and the category stays empty.
        const QString parent = rootDir.relativeFilePath(QFileInfo(folder).absolutePath());
        record.categoryPath = parent == QLatin1String(".") ? QString() : parent;
        const QJsonValue versionValue = version.value(QStringLiteral("version"));
        record.version = versionValue.isString() ? versionValue.toString() : QStringLiteral("1.0");

        // Only the first declared bundle is looked at here, whereas verifyLumvexPackageContent
        // checks them all. A valid entry in this list therefore says nothing about further
        // bundles.
        const QJsonArray bundles = version.value(QStringLiteral("bundles")).toArray();
        QString name;
        qint64 declaredSize = 0;
        if (!bundles.isEmpty()) {
            const QJsonValue first = bundles.first();
            if (first.isObject()) {
                name = first.toObject().value(QStringLiteral("name")).toString();
                declaredSize = declaredBundleSize(first.toObject().value(QStringLiteral("size")));
            } else if (first.isString()) {
                name = first.toString();
            }
        }
        if (name.isEmpty()) {
            const QStringList files = bundleFilesIn(folder);
            if (!files.isEmpty())
                name = files.first();
        }
        record.bundleFileName = name;
        // Cuts at the last dot only, so "a.b.ostrelabc" gives "a.b".
        record.bundleName = name.contains(QLatin1Char('.')) ? name.left(name.lastIndexOf(QLatin1Char('.'))) : name;
        // The unreadable marker is -1 and is shown as 0; declaredSize keeps it, because the
        // integrity check below needs to see it.
        record.expectedBundleSize = std::max<qint64>(declaredSize, 0);

        const QString bundlePath = name.isEmpty() ? QString() : resolveBundle(folder, name);
        const bool bundleFile = !name.isEmpty() && isPathInsideRoot(bundlePath, folder) && isRegularFile(bundlePath);
        record.bundleSize = bundleFile ? QFileInfo(bundlePath).size() : 0;
        if (name.isEmpty() || declaredSize == kUnreadableSize)
            record.integrityError = QStringLiteral("未找到 Bundle 文件声明");
        else if (!bundleFile)
            record.integrityError = QStringLiteral("Bundle 文件缺失");
        else if (record.bundleSize == 0)
            record.integrityError = QStringLiteral("Bundle 文件为空，需要修复下载");
        else if (declaredSize >= 1 && declaredSize != record.bundleSize)
            record.integrityError = QStringLiteral("Bundle 文件大小不完整（应为 %1，实际 %2）")
                                        .arg(declaredSize)
                                        .arg(record.bundleSize);
        // Derived from the message, so each branch that finds a problem must set a non-empty text.
        record.bundleValid = record.integrityError.isEmpty();

        bool launchOpened = false;
        const QJsonObject launch = readJsonObject(QDir(folder).filePath(kLaunchFile), &launchOpened);
        // Without launch metadata these fields keep the record's defaults; the application is
        // listed all the same.
        if (launchOpened) {
            record.launchAssetName = launch.value(QStringLiteral("asset_name")).toString();
            record.launchPrefabName = launch.value(QStringLiteral("prefab_name")).toString();
            record.resourceId = lumvexResourceId(launch.value(QStringLiteral("resource_id")));
        }
        // The first real file in this order wins, so a thumbnail is preferred to a preview and,
        // for each, jpg to png.
        for (const char *candidate : {"thumbnail.jpg", "thumbnail.png", "preview.jpg", "preview.png"}) {
            const QString thumbnail = QDir(folder).filePath(QLatin1String(candidate));
            if (isRegularFile(thumbnail)) {
                record.thumbnailPath = thumbnail;
                break;
            }
        }
        record.totalSize = treeSize(folder);
        // The time of the version record, not of the folder, so changes to other files do not
        // alter it.
        record.modified = versionInfo.lastModified();
        records.append(record);
    }
    return records;
}

// Searches subfolders as well and returns absolute paths, which installLumvexPackageBatch can take
// as they are. A missing folder gives an empty list.
QStringList listLumvexPackages(const QString &folder)
{
    QStringList packages;
    if (!QFileInfo(folder).isDir())
        return packages;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            continue;
        if (info.fileName().endsWith(QLatin1String(".3dlumvex"), Qt::CaseInsensitive))
            packages.append(info.absoluteFilePath());
    }
    std::sort(packages.begin(), packages.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return packages;
}
