#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace TestSupport {

QString fakeGamePath()
{
    return QStringLiteral(TARSENN_FAKE_GAME_PATH);
}

QString fakeUpdaterPath()
{
    return QStringLiteral(TARSENN_FAKE_UPDATER_PATH);
}

QString devPlatformPath()
{
    return QStringLiteral(TARSENN_DEVPLATFORM_PATH);
}

bool installProgramCopy(const QString &program, const QString &destination, QString *error)
{
    const QString folder = QFileInfo(destination).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    QFile::remove(destination);
    if (!QFile::copy(program, destination)) {
        if (error)
            *error = QStringLiteral("cannot copy %1 to %2").arg(program, destination);
        return false;
    }
    QFile::setPermissions(destination, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

QJsonObject readJsonObjectFile(const QString &path, QString *error)
{
    constexpr qint64 cap = 4 * 1024 * 1024;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    if (file.size() > cap) {
        if (error)
            *error = QStringLiteral("%1 is larger than 4 MiB").arg(path);
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(cap), &parseError);
    if (!doc.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                   : QStringLiteral("not a JSON object");
        return {};
    }
    return doc.object();
}

} // namespace TestSupport
