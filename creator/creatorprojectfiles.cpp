/*
 * Recognises project folders, reads and builds the model integrity record, and stores workspace
 * files so that a failed write keeps the old content. JSON goes through one serializer for both
 * the size test and the write, so workspaceJsonFits and writeWorkspaceJsonFile agree on what fits.
 * The readers check a value fully before handing it out. The functions share no state beyond the
 * constants of CreatorProjectLayout.
 */
#include "creatorprojectfiles.h"

#include "creatorfiles.h"
#include "creatorpatterns.h"
#include "jsonchecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace {

// Bounds the memory of a copy: a model of 64 MiB passes through in 256 blocks.
constexpr qint64 CopyBlockBytes = 256 * 1024;

} // namespace

bool readCreatorProject(const QString &folder, QJsonObject *project)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    const QFileInfo info(clean);
    if (clean.isEmpty() || !info.isDir() || info.isSymLink())
        return false;
    const QJsonObject object = readJsonObjectFile(QDir(clean).filePath(QString::fromLatin1(CreatorProjectLayout::ProjectFile)),
                                                  CreatorProjectLayout::MaxJsonFileBytes);
    // A missing or unreadable file arrives as an empty object, whose version falls back to -1, so
    // this test refuses it too.
    if (jsonWholeNumber(object.value(QLatin1String("projectSchemaVersion")), -1) != CreatorProjectLayout::ProjectSchemaVersion
        || object.value(QLatin1String("packageFormat")).toString() != QLatin1String(CreatorProjectLayout::PackageFormat)
        || !object.value(QLatin1String("packageFormat")).isString())
        return false;
    if (project)
        *project = object;
    return true;
}

namespace {

QByteArray workspaceJsonBytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace

bool writeWorkspaceJsonFile(const QString &path, const QJsonObject &object, bool *tooLarge)
{
    const QByteArray bytes = workspaceJsonBytes(object);
    // Counts the UTF-8 bytes including indentation; exactly 524288 bytes still pass.
    const bool over = bytes.size() > CreatorProjectLayout::MaxWorkspaceJsonBytes;
    if (tooLarge)
        *tooLarge = over;
    return !over && writeFileAtomically(path, bytes);
}

bool workspaceJsonFits(const QJsonObject &object)
{
    return workspaceJsonBytes(object).size() <= CreatorProjectLayout::MaxWorkspaceJsonBytes;
}

QJsonObject makeModelIntegrityRecord(const QString &sha256, qint64 bytes)
{
    return QJsonObject{ { QStringLiteral("algorithm"), QStringLiteral("sha256") },
                        { QStringLiteral("path"), QString::fromLatin1(CreatorProjectLayout::ModelFile) },
                        { QStringLiteral("sha256"), sha256 },
                        { QStringLiteral("bytes"), bytes } };
}

// The outputs are reset first, so no stale digest or size survives a refusal. message is written
// only on refusal and otherwise keeps the caller's text.
bool readModelIntegrity(const QJsonObject &project, bool *present, QString *sha256, qint64 *bytes, QString *message)
{
    if (present)
        *present = false;
    if (sha256)
        sha256->clear();
    if (bytes)
        *bytes = 0;
    const QJsonValue record = project.value(QLatin1String("modelIntegrity"));
    if (record.isUndefined() || record.isNull())
        return true;
    if (present)
        *present = true;
    auto refuse = [message](const QString &text) {
        if (message)
            *message = text;
        return false;
    };
    if (!record.isObject())
        return refuse(QStringLiteral("Creator 项目的模型完整性记录不是对象"));
    const QJsonObject object = record.toObject();
    const QJsonValue digest = object.value(QLatin1String("sha256"));
    qint64 size = 0;
    // Comparing with a QJsonValue also compares the type, so a number or a missing key fails. A
    // byte count of 0 is refused as well.
    if (object.value(QLatin1String("algorithm")) != QJsonValue(QStringLiteral("sha256"))
        || object.value(QLatin1String("path")) != QJsonValue(QString::fromLatin1(CreatorProjectLayout::ModelFile))
        || !digest.isString() || !matchesPattern(sha256HexPattern, digest.toString())
        || !readJsonIntegerInRange(object.value(QLatin1String("bytes")), 1, CreatorProjectLayout::MaxModelBytes, &size))
        return refuse(QStringLiteral("Creator 项目的模型 SHA-256 完整性记录无效"));
    if (sha256)
        *sha256 = digest.toString();
    if (bytes)
        *bytes = size;
    return true;
}

bool copyFileAtomically(const QString &source, const QString &target)
{
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return false;
    // The save file would write through a link planted at the target.
    if (QFileInfo(target).isSymLink())
        return false;
    QSaveFile output(target);
    if (!output.open(QIODevice::WriteOnly))
        return false;
    // An empty source is committed here, because the loop below treats a read of 0 bytes as a
    // failure.
    if (input.atEnd())
        return output.commit();
    QByteArray buffer(CopyBlockBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 read = input.read(buffer.data(), buffer.size());
        // The end was ruled out before this read, so 0 bytes means that the source shrank or
        // failed. A short write also abandons the copy.
        if (read <= 0 || output.write(buffer.constData(), read) != read) {
            output.cancelWriting();
            return false;
        }
        // Tested after each full write: 600 KiB goes as 256, 256 and 88 KiB, then commits.
        if (input.atEnd())
            return output.commit();
    }
}
