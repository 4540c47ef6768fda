/*
 * Finds the converter program in a folder and gives out its path only after the Assimp library
 * next to it has matched an expected digest. locateConverter supplies the launcher's own folder
 * and the built-in digest; locateConverterIn does the checks and words the reason for a refusal.
 */
#include "converterlocation.h"

#include "creator/converterruntime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

bool isPlainFile(const QFileInfo &info)
{
    // QFileInfo looks through links, so a link to a file passes the first two tests and needs the
    // third.
    return info.exists() && info.isFile() && !info.isSymLink();
}

} // namespace

QString converterProgramName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Driftane.exe");
#else
    return QStringLiteral("Driftane");
#endif
}

QString converterLibraryName()
{
    return QStringLiteral(TARSENN_ASSIMP_LIBRARY);
}

QString pinnedAssimpDigest()
{
    return QStringLiteral(TARSENN_ASSIMP_SHA256);
}

QString locateConverter(QString *error)
{
    return locateConverterIn(QCoreApplication::applicationDirPath(), pinnedAssimpDigest(), error);
}

QString locateConverterIn(const QString &folder, const QString &pinnedDigest, QString *error)
{
    // Filled only once a program was found but its library failed; still empty at the end, it
    // selects the "not installed" sentence.
    QString note;
    const QStringList candidates{ QDir::cleanPath(QDir(folder).filePath(converterProgramName())) };
    for (const QString &candidate : candidates) {
        const QFileInfo program(candidate);
        if (!isPlainFile(program))
            continue;
        const QFileInfo library(QDir(program.absolutePath()).filePath(converterLibraryName()));
        if (!isPlainFile(library)) {
            note = QStringLiteral("FBX 转换器缺少官方 Assimp 运行库");
            continue;
        }
        // Hashed once for each state of the file while the launcher runs.
        const QByteArray digest = cachedFileDigest(library.filePath());
        // toHex gives lower case and the comparison is exact, so an upper-case pinnedDigest would
        // never match.
        if (digest.isEmpty() || QString::fromLatin1(digest.toHex()) != pinnedDigest) {
            note = QStringLiteral("FBX 转换器的 Assimp 运行库完整性校验失败");
            continue;
        }
        const QString canonical = program.canonicalFilePath();
        if (!canonical.isEmpty())
            return canonical;
    }
    if (error)
        *error = note.isEmpty() ? QStringLiteral("未安装 Creator FBX 转换组件，请修复或重新安装启动器") : note;
    return {};
}
