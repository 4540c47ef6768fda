#include "converterruntime.h"

#include "platform/pathsafety.h"
#include "platform/sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr int MaxEntries = 4096;
constexpr int MaxDepth = 32;

bool makeReadOnly(const QString &path, QString &error)
{
    const mode_t mode = 0500; // read and run, never write
    if (::chmod(QFile::encodeName(path).constData(), mode) != 0) {
        error = QStringLiteral("无法保护 FBX AppContainer 独立运行时目录：%1").arg(formatSystemError(errno));
        return false;
    }
    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || (st.st_mode & 0222) != 0) {
        error = QStringLiteral("FBX AppContainer 存储目录仍包含持久写入权限");
        return false;
    }
    return true;
}

} // namespace

QString formatSystemError(int code)
{
    const char *text = std::strerror(code);
    const QString message = text != nullptr && text[0] != '\0' ? QString::fromLocal8Bit(text).trimmed()
                                                                 : QStringLiteral("Windows error %1").arg(code);
    return message + QStringLiteral(" (%1)").arg(code);
}

QByteArray hashRuntimeFile(const QString &path, QString &error)
{
    QString reason;
    const auto digest = Sha256::hashFile(path, nullptr, &reason);
    if (!digest) {
        error = QStringLiteral("无法完整校验隔离运行时文件：%1").arg(reason);
        return {};
    }
    return *digest;
}

bool copyIsolatedRuntime(const QString &source, const QString &targetFolder, QString &copyPath, QString &error)
{
    const QFileInfo info(source);
    const QString name = info.fileName();
    if (!info.exists() || !info.isFile() || info.isSymLink()) {
        error = QStringLiteral("FBX 隔离运行时文件无效：%1").arg(name);
        return false;
    }
    const QString target = QDir(targetFolder).filePath(name);
    if (!QFile::copy(source, target)) {
        error = QStringLiteral("无法复制 FBX 隔离运行时文件：%1").arg(name);
        return false;
    }
    QString hashError;
    const QByteArray sourceDigest = hashRuntimeFile(source, hashError);
    const QByteArray copyDigest = sourceDigest.isEmpty() ? QByteArray() : hashRuntimeFile(target, hashError);
    if (sourceDigest.size() != 32 || sourceDigest != copyDigest) {
        error = !hashError.isEmpty() ? hashError : QStringLiteral("FBX 隔离运行时副本完整性校验失败：%1").arg(name);
        return false;
    }
    copyPath = target;
    return true;
}

bool sealRuntimeFolder(const QString &folder, QString &error)
{
    const QFileInfo root(folder);
    if (!root.isDir() || root.isSymLink()) {
        error = QStringLiteral("FBX AppContainer 私有目录不是普通目录");
        return false;
    }
    if (!makeReadOnly(folder, error))
        return false;
    QList<QPair<QString, int>> stack{ { folder, 0 } };
    int entries = 0;
    while (!stack.isEmpty()) {
        const auto [path, level] = stack.takeLast();
        QDir dir(path);
        if (!dir.exists()) {
            error = QStringLiteral("无法遍历 FBX AppContainer 私有目录：%1").arg(formatSystemError(ENOENT));
            return false;
        }
        const QFileInfoList list =
            dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo &entry : list) {
            if (++entries > MaxEntries) {
                error = QStringLiteral("FBX AppContainer 私有目录项目数量超出安全上限");
                return false;
            }
            if (entry.isSymLink()) {
                error = QStringLiteral("FBX AppContainer 私有目录包含不允许的重解析点");
                return false;
            }
            const bool isDir = entry.isDir();
            if (!makeReadOnly(entry.filePath(), error))
                return false;
            if (isDir) {
                if (level >= MaxDepth) {
                    error = QStringLiteral("FBX AppContainer 私有目录深度超出安全上限");
                    return false;
                }
                stack.append({ entry.filePath(), level + 1 });
            }
        }
    }
    return true;
}

void removeRuntimeFolder(const QString &folder)
{
    if (folder.isEmpty())
        return;
    // Folders need their write bit back before their entries can go.
    QList<QString> stack{ folder };
    while (!stack.isEmpty()) {
        const QString path = stack.takeLast();
        const QFileInfo info(path);
        if (info.isSymLink() || !info.isDir())
            continue;
        ::chmod(QFile::encodeName(path).constData(), 0700);
        const QFileInfoList list =
            QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo &entry : list)
            stack.append(entry.filePath());
    }
    removeTreeIfPresent(folder);
}

QList<QPair<QByteArray, QByteArray>> buildMinimalEnvironment(const QString &runtimeFolder, QString &error)
{
    const QByteArray home = qgetenv("HOME");
    if (home.isEmpty()) {
        error = QStringLiteral("无法构造 FBX AppContainer 所需的用户目录基址");
        return {};
    }
    const QByteArray temp = QFile::encodeName(QDir::toNativeSeparators(runtimeFolder));
    return { { "HOME", home }, { "TEMP", temp }, { "TMP", temp }, { "TMPDIR", temp } };
}
