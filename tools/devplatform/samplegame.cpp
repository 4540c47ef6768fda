/*
 * Builds two releases of a sample game on disk and finds them again by version or by content
 * digest. For each release, the files are first made in memory as a Tree, then written out as a
 * folder and packed into a zip from the same bytes. The folder must be written before the content
 * build, which takes it as its input, and the zip must be closed before it is hashed. Any failing
 * step ends the whole build with an empty game and a message.
 */
#include "tools/devplatform/samplegame.h"

#include "platform/sha256.h"
#include "tools/contentbuild/contentbuild.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>

#include <zip.h>

#include <memory>

namespace {

// Relative path inside the game folder -> bytes, and the files that run.
struct Tree
{
    // QMap iterates in key order, so the folder and the zip are filled in the same sorted order on
    // every run.
    QMap<QString, QByteArray> files;
    // Must equal one of the keys in files; the writers compare each key with it to decide which
    // file gets execute permission.
    QString executable;
};

// The fixed seed makes the bytes repeatable: the same size and seed give the same data, so a file
// that both releases share is identical in each.
QByteArray filler(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(generator.generate() & 0xff);
    return bytes;
}

// The launch data check comes first in the script, and its "exit 1" ends the program before the
// sleep. The run time is 30 seconds unless TARSENN_SAMPLE_GAME_SECONDS is set.
QByteArray program(const QString &version, const QString &launchKey)
{
    // Plain POSIX shell; the decoded launch data is checked and never written
    // anywhere, since it holds the session token.
    const QString label = QStringLiteral("PowerKestrafen sample v%1").arg(version);
    return (QStringLiteral("#!/bin/sh\n# Sample game of the Tarsenn development platform server, v%1.\n").arg(version)
            + sampleLaunchDataCheck(label, launchKey)
            + QStringLiteral(R"sh(seconds=${TARSENN_SAMPLE_GAME_SECONDS:-30}
echo "%1: running for $seconds s" >&2
sleep "$seconds"
)sh").arg(label))
        .toUtf8();
}

// Generation 0 is the base release. A higher one gets a patched asset file and an additional level
// file, while the files that embed the version text differ by that text.
Tree treeFor(const QString &version, int generation, const QString &launchKey)
{
    Tree tree;
    tree.executable = QStringLiteral("PowerKestrafen.exe");
    tree.files.insert(tree.executable, program(version, launchKey));
    tree.files.insert(QStringLiteral("versions/PowerKestrafen_versions.dll"), version.toUtf8());
    tree.files.insert(QStringLiteral("UnityPlayer.dll"), filler(700 * 1024, 11));
    // Four chunks; the newer release changes the second one only.
    QByteArray assets = filler(3 * 1024 * 1024 + 4321, 21);
    // Offset 1024 * 1024 + 100 = 1048676 lies 100 bytes into the second MiB. Replacing 64 bytes
    // with 64 keeps the length, so nothing after the patch shifts and the other chunks stay equal.
    if (generation > 0)
        assets.replace(1024 * 1024 + 100, 64, filler(64, 22));
    // The player's data folder "PowerKestrafen_Data" beside the program, as a
    // Unity build lays it out (the launcher's system check looks for it), and
    // the game's own data folder "PowerKestrafenData", which holds the mods.
    tree.files.insert(QStringLiteral("PowerKestrafen_Data/sharedassets0.assets"), assets);
    tree.files.insert(QStringLiteral("PowerKestrafen_Data/level0"), filler(300 * 1024, 31));
    tree.files.insert(QStringLiteral("PowerKestrafen_Data/Managed/Assembly-CSharp.dll"),
                      QStringLiteral("sample game scripts v%1\n").arg(version).toUtf8());
    if (generation > 0)
        tree.files.insert(QStringLiteral("PowerKestrafen_Data/level1"), filler(120 * 1024, 41));
    tree.files.insert(QStringLiteral("PowerKestrafenData/boot.config"),
                      QStringLiteral("sample-version=%1\n").arg(version).toUtf8());
    return tree;
}

// Stops at the first file that fails and leaves the earlier ones in place. The result of mkpath is
// not examined; a missing folder shows up as a failed open.
bool writeTree(const QString &root, const Tree &tree, QString *error)
{
    for (auto it = tree.files.begin(); it != tree.files.end(); ++it) {
        const QString path = QDir(root).filePath(it.key());
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(it.value()) != it.value().size()) {
            *error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
        file.close();
        if (it.key() == tree.executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    }
    return true;
}

// The full package: every file under the top folder "PowerKestrafen/".
bool writePackage(const QString &zipPath, const Tree &tree, QString *error)
{
    int zipError = 0;
    // The deleter discards the archive, so every early return below drops the pending entries
    // without writing them.
    std::unique_ptr<zip_t, void (*)(zip_t *)> archive(
        zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &zipError),
        [](zip_t *z) { zip_discard(z); });
    if (!archive) {
        *error = QStringLiteral("cannot create %1").arg(zipPath);
        return false;
    }
    zip_dir_add(archive.get(), "PowerKestrafen/", ZIP_FL_ENC_UTF_8);
    for (auto it = tree.files.begin(); it != tree.files.end(); ++it) {
        const QByteArray name = QByteArrayLiteral("PowerKestrafen/") + it.key().toUtf8();
        // libzip reads the buffer only at close; tree outlives that.
        zip_source_t *source = zip_source_buffer(archive.get(), it.value().constData(), zip_uint64_t(it.value().size()), 0);
        const zip_int64_t index = source ? zip_file_add(archive.get(), name.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        // The archive owns the source only after a successful add; on failure it still belongs to
        // this function and must be freed here.
        if (index < 0) {
            if (source)
                zip_source_free(source);
            *error = QStringLiteral("cannot add %1").arg(QString::fromUtf8(name));
            return false;
        }
        // Zip keeps the Unix mode in the upper 16 bits of the external attributes: 0100755 is
        // 0x81ED, stored as 0x81ED0000. Without it, unpacking would lose the execute permission.
        const quint32 mode = it.key() == tree.executable ? 0100755 : 0100644;
        zip_file_set_external_attributes(archive.get(), zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, mode << 16);
    }
    if (zip_close(archive.get()) != 0) {
        *error = QStringLiteral("cannot write %1").arg(zipPath);
        return false;
    }
    // A successful zip_close has already freed the handle, so it is released here to keep the
    // deleter from touching it again. After a failed close the handle is still open and the
    // deleter discards it.
    archive.release();
    return true;
}

} // namespace

QString sampleLaunchDataCheck(const QString &label, const QString &launchKey)
{
    // The key must match, and the data root the launcher names must be a
    // folder on this computer, spaces and all: the text carries a space as
    // the escape \u0020 and each backslash doubled, and ends the root with a
    // backslash of its own.
    return QStringLiteral(R"sh(data=$(printf '%s' "$OSTREL_APP_DATA" | base64 -d 2>/dev/null)
case "$data" in
  *'"Key":"%2"'*) ;;
  *) echo "%1: launch data rejected" >&2; exit 1 ;;
esac
root=$(printf '%s' "$data" | sed -n 's/.*"RootPath":"\([^"]*\)".*/\1/p' | sed -e 's/\\u0020/ /g' -e 's/\\\\/\\/g')
root=${root%\\}
if [ -z "$root" ] || [ ! -d "$root" ]; then
  echo "%1: RootPath is not a folder: $root" >&2
  exit 1
fi
)sh")
        .arg(label, launchKey);
}

// Deletes everything in the folder first, so it must be one used for nothing else. The error
// pointer may be null.
SampleGame SampleGame::build(const QString &folder, const QString &launchKey, QString *error)
{
    QString localError;
    QString &message = error ? *error : localError;
    QDir(folder).removeRecursively();

    struct Plan
    {
        const char *releaseId;
        const char *version;
        const char *notes;
    };
    // Oldest first: the position becomes the generation passed to treeFor, so the second entry is
    // the one that gets the changes its notes describe.
    const Plan plans[] = {
        {"101", "1.0.0", "## 1.0.0\n\n- 首个开发用示例版本。"},
        {"102", "1.1.0", "## 1.1.0\n\n- 更新了一个资源块，新增一个关卡文件（用于试用增量更新）。"},
    };

    SampleGame game;
    int generation = 0;
    for (const Plan &plan : plans) {
        const QString version = QString::fromLatin1(plan.version);
        const QString base = QDir(folder).filePath(version);
        const Tree tree = treeFor(version, generation++, launchKey);
        const QString treeDir = QDir(base).filePath(QStringLiteral("tree"));
        if (!writeTree(treeDir, tree, &message))
            return {};

        SampleGameRelease release;
        release.releaseId = QString::fromLatin1(plan.releaseId);
        release.version = version;
        release.channel = QStringLiteral("stable");
        release.updateNotes = QString::fromUtf8(plan.notes);
        release.packagePath = QDir(base).filePath(QStringLiteral("PowerKestrafen-%1.zip").arg(version));
        if (!writePackage(release.packagePath, tree, &message))
            return {};
        QString hashError;
        const auto digest = Sha256::hashFile(release.packagePath, nullptr, &hashError);
        if (!digest) {
            message = hashError;
            return {};
        }
        release.packageSha256 = digest->toHex();
        release.packageSize = QFileInfo(release.packagePath).size();

        release.contentDir = QDir(base).filePath(QStringLiteral("content"));
        const ContentBuild::Result content = ContentBuild::build(treeDir, release.contentDir, version);
        if (!content.ok) {
            message = content.error;
            return {};
        }
        release.contentSha256 = content.manifestSha256;
        // Appended only after every step has succeeded, so a listed release has its package,
        // digests and content folder.
        game.m_releases.append(release);
    }
    return game;
}

// The pointer refers into m_releases and is valid only while this object lives and its list is
// unchanged. An unknown version gives null.
const SampleGameRelease *SampleGame::find(const QString &version) const
{
    for (const SampleGameRelease &release : m_releases) {
        if (release.version == version)
            return &release;
    }
    return nullptr;
}

// Compares the digest byte for byte, so it must have the same form as the one ContentBuild
// reported. Without a match the path is empty.
QString SampleGame::contentDirFor(const QByteArray &manifestSha256) const
{
    for (const SampleGameRelease &release : m_releases) {
        if (release.contentSha256 == manifestSha256)
            return release.contentDir;
    }
    return {};
}
