// Node editor server: the check of the web build against the manifest whose
// digest the launcher pins, and the per-request check of each served file.
#include "servers/nodeeditorlocalserver.h"

#include "platform/pathsafety.h"
#include "platform/safefile.h"
#include "platform/sha256.h"
#include "servers/nodeeditorvalidators.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace {

// Loads the build's manifest, accepts it only if its SHA-256 equals the digest passed in, and then
// uses it as the sole list of files that may be read. verifyBuild() works from the outside in:
// digest, JSON format, entries, and finally the bytes of each listed file. readServedFile() does
// that last step and depends on m_distDir and m_manifestFiles, which verifyBuild() must have
// filled. The helpers here normalise manifest keys and refuse those that could point outside the
// build folder.
constexpr const char *kManifestName = "node-editor-manifest.json";
// Must occur exactly once in index.html; verifyBuild() refuses a build with none or several.
constexpr const char *kInjectionMarker = "/*__CALDER_HOST_BOOTSTRAP__*/";
// The shipped manifest is a few KiB; a file this large cannot be it.
constexpr qint64 kMaxManifestBytes = 4 * 1024 * 1024;

// Looks at the text after the last dot of the last path segment, ignoring case. "assets/app.JS"
// passes as "js", "app.js.map" is refused as "map", and "v1.2/readme" is refused because the name
// itself has no dot.
bool isAllowedSuffix(const QString &path)
{
    static const QSet<QString> allowed{
        QStringLiteral("html"), QStringLiteral("js"),   QStringLiteral("css"),  QStringLiteral("json"),
        QStringLiteral("wasm"), QStringLiteral("ico"),  QStringLiteral("png"),  QStringLiteral("jpg"),
        QStringLiteral("jpeg"), QStringLiteral("svg"),  QStringLiteral("webp"), QStringLiteral("avif"),
        QStringLiteral("woff"), QStringLiteral("woff2")};
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    return allowed.contains(name.mid(dot + 1).toLower());
}

// Gives each file one spelling, so "assets\app.js" and "./assets//app.js" both become
// "assets/app.js". Steps that climb out survive at the front ("a/../../x" becomes "../x"), where
// isUnsafeRelativePath() finds them.
QString normalizeManifestKey(const QString &key)
{
    QString path = key;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(path);
}

// Expects a path already cleaned by normalizeManifestKey(). Only then is a look at the start
// enough, since a remaining ".." can no longer hide in the middle. The drive test catches "C:/x",
// which has no leading slash.
bool isUnsafeRelativePath(const QString &path)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    return path.isEmpty() || path == QLatin1String(".") || path == QLatin1String("..")
        || path.startsWith(QLatin1String("../")) || path.startsWith(QLatin1Char('/'))
        || drive.match(path).hasMatch();
}

} // namespace

bool NodeEditorLocalServer::verifyBuild(const QString &buildFolder, const QByteArray &pinnedDigest, QString *error)
{
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };

    // A SHA-256 in hexadecimal has 64 characters. Lower case matters because the comparison below
    // is made byte by byte.
    const QByteArray pinned = pinnedDigest.trimmed().toLower();
    if (pinned.size() != 64)
        return fail(QStringLiteral("当前启动器没有绑定受信任的节点编辑器构建"));

    // An empty folder name would resolve to the current directory, so the next test checks
    // buildFolder itself as well.
    const QFileInfo folder(QDir::cleanPath(QDir(buildFolder).absolutePath()));
    if (buildFolder.isEmpty() || !folder.isDir())
        return fail(QStringLiteral("未找到节点编辑器编译产物，请更新或修复启动器"));
    // Stored with links resolved, because readServedFile() compares it with file paths that are
    // resolved too.
    m_distDir = folder.canonicalFilePath();

    const FileSnapshot manifest =
        readFileSnapshot(m_distDir + QLatin1Char('/') + QLatin1StringView(kManifestName), kMaxManifestBytes);
    if (manifest.error == SnapshotError::NotFound || manifest.error == SnapshotError::NotRegularFile
        || manifest.error == SnapshotError::ReadFailed)
        return fail(QStringLiteral("节点编辑器构建清单缺失，请更新或修复启动器"));
    // Too large or changed while read: it cannot be the pinned manifest.
    const QByteArray digest = manifest.ok() ? Sha256::hashHex(manifest.data) : QByteArray();
    // Must stay ahead of the parsing: the JSON below is interpreted only once its bytes match the
    // pinned digest.
    if (!manifest.ok() || !constantTimeEquals(digest, pinned))
        return fail(QStringLiteral("节点编辑器构建清单已被修改，启动已拒绝"));

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(manifest.data, &parseError);
    const QJsonObject root = document.object();
    const QJsonValue sourceMaps = root.value(QStringLiteral("sourceMaps"));
    // "sourceMaps" has to be present and false; leaving it out is refused just like true.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()
        || root.value(QStringLiteral("product")).toString() != QLatin1String("substation-node-editor")
        || root.value(QStringLiteral("protocol")).toString() != QLatin1String(kProtocol) || !sourceMaps.isBool()
        || sourceMaps.toBool() || !root.value(QStringLiteral("files")).isObject())
        return fail(QStringLiteral("节点编辑器构建清单格式无效"));

    m_manifestFiles.clear();
    const QJsonObject files = root.value(QStringLiteral("files")).toObject();
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = normalizeManifestKey(it.key());
        const QJsonObject entry = it.value().toObject();
        NodeEditorManifestEntry manifestEntry;
        // A missing or non-string digest becomes empty here and fails the length test below.
        manifestEntry.sha256 = entry.value(QStringLiteral("sha256")).toString().toLower().toUtf8();
        // A missing size counts as 0, so readServedFile() then accepts the file only if it is
        // empty.
        manifestEntry.size = entry.value(QStringLiteral("size")).toInteger(0);
        if (isUnsafeRelativePath(path) || !isAllowedSuffix(path) || manifestEntry.sha256.size() != 64
            || manifestEntry.size < 0)
            return fail(QStringLiteral("节点编辑器构建清单包含不安全文件：%1").arg(it.key()));
        m_manifestFiles.insert(path, manifestEntry);
    }
    if (!m_manifestFiles.contains(QStringLiteral("index.html")))
        return fail(QStringLiteral("节点编辑器构建清单缺少 index.html"));

    QString message;
    // Reads the whole build once, so a single altered or missing file stops the start instead of
    // showing up when the page asks for it.
    for (auto it = m_manifestFiles.cbegin(); it != m_manifestFiles.cend(); ++it) {
        if (!readServedFile(it.key(), nullptr, &message))
            return fail(message);
    }
    QByteArray index;
    if (!readServedFile(QStringLiteral("index.html"), &index, &message))
        return fail(message);
    if (index.count(kInjectionMarker) != 1)
        return fail(QStringLiteral("节点编辑器构建缺少安全启动注入点"));

    // Set only after every check has passed, so a failed check never leaves a page in m_indexHtml.
    m_indexHtml = index;
    m_manifestDigest = digest;
    return true;
}

// Reads the file afresh on each call and compares it with its manifest entry. The path must be
// spelled exactly like a normalised key. For an unlisted path it returns false and leaves the
// error untouched; content is written only on success.
bool NodeEditorLocalServer::readServedFile(const QString &relativePath, QByteArray *content, QString *error) const
{
    const auto it = m_manifestFiles.constFind(relativePath);
    if (it == m_manifestFiles.cend() || m_distDir.isEmpty())
        return false;
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };

    // Links are resolved first, so one that leads out of the build is caught.
    const QString canonical = QFileInfo(m_distDir + QLatin1Char('/') + relativePath).canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile() || !isPathInsideRoot(canonical, m_distDir))
        return fail(QStringLiteral("节点编辑器文件路径无效：%1").arg(relativePath));

    // A file larger than the manifest says is refused before it is read.
    const FileSnapshot file = readFileSnapshot(canonical, it->size);
    if (file.error == SnapshotError::NotFound || file.error == SnapshotError::NotRegularFile
        || file.error == SnapshotError::ReadFailed)
        return fail(QStringLiteral("无法读取节点编辑器文件：%1").arg(relativePath));
    // The read limit stops only longer files, so the size is compared too: with 1000 bytes listed,
    // a file of 999 is refused here.
    if (!file.ok() || file.data.size() != it->size || !constantTimeEquals(Sha256::hashHex(file.data), it->sha256))
        return fail(QStringLiteral("节点编辑器文件已被修改：%1").arg(relativePath));
    if (content)
        *content = file.data;
    return true;
}
