// Launcher update routes of the development server: the version history that
// the launcher asks for at start, and the update package it downloads.
//
// The seed's "launcherUpdates" lists the history. The entry marked "package"
// gets a package built on first use: a ZIP holding, in one version folder,
// a copy of the launcher program that runs beside this server (and its
// updater), so an update tried by hand puts the same build back in place and
// restarts it. TARSENN_DEVPLATFORM_LAUNCHER names another program to pack.
// Without a program the entry is listed without a package address.
#include "tools/devplatform/devplatform.h"
#include "tools/devplatform/routegroups.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <zip.h>

#include <memory>
#include <optional>

namespace {

using Status = QHttpServerResponse::StatusCode;

const QString kHistoryPath = QStringLiteral("/wp-json/tarsenn/api/Get_FficialData");
const QString kPackagePath = QStringLiteral("/wp-content/uploads/tarsenn/launcher/Tarsenn.zip");
const QString kFallbackPackagePath = QStringLiteral("/tarsenn/UpdateTarsenn/Tarsenn.zip");

struct Package
{
    bool built = false;
    QByteArray bytes;
    QString sha256;
};

QString launcherProgram()
{
    const QString configured = qEnvironmentVariable("TARSENN_DEVPLATFORM_LAUNCHER");
    if (!configured.isEmpty())
        return configured;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Tarsenn"));
}

bool addFile(zip_t *archive, const QString &entry, const QString &path)
{
    zip_source_t *source = zip_source_file(archive, QFile::encodeName(path).constData(), 0, ZIP_LENGTH_TO_END);
    if (!source)
        return false;
    const zip_int64_t index = zip_file_add(archive, entry.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    // Stored, not deflated: the package is built while a request waits, and
    // compressing a build with debug information takes many seconds.
    if (zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0) != 0)
        return false;
    // Unix permissions: the programs stay executable after extraction.
    return zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (0100755u) << 16) == 0;
}

// A ZIP with the launcher program (and its updater) in "Tarsenn-<version>/".
std::optional<QByteArray> buildPackage(const QString &version)
{
    const QFileInfo program(launcherProgram());
    if (!program.isFile())
        return std::nullopt;
    QTemporaryDir dir;
    if (!dir.isValid())
        return std::nullopt;
    const QString zipPath = dir.filePath(QStringLiteral("Tarsenn.zip"));
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return std::nullopt;
    const QString folder = QStringLiteral("Tarsenn-%1/").arg(version);
    bool ok = addFile(archive, folder + program.fileName(), program.absoluteFilePath());
    const QFileInfo updater(program.dir().filePath(QStringLiteral("TarsennUpdater")));
    if (ok && updater.isFile())
        ok = addFile(archive, folder + updater.fileName(), updater.absoluteFilePath());
    if (!ok || zip_close(archive) != 0) {
        zip_discard(archive);
        return std::nullopt;
    }
    QFile file(zipPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1StringView(key)).toString();
}

} // namespace

void addLauncherUpdateRoutes(DevPlatform &platform)
{
    auto package = std::make_shared<Package>();
    const QJsonArray seeded = platform.seed().raw().value(QStringLiteral("launcherUpdates")).toArray();

    QString packageVersion;
    for (const QJsonValue &value : seeded) {
        if (value.toObject().value(QStringLiteral("package")).toBool())
            packageVersion = text(value.toObject(), "version");
    }
    // Built on first use, so a server that is never asked pays nothing.
    const auto packageFor = [package, packageVersion]() -> const Package & {
        if (!package->built && !packageVersion.isEmpty()) {
            package->built = true;
            if (const std::optional<QByteArray> bytes = buildPackage(packageVersion)) {
                package->bytes = *bytes;
                package->sha256 = QString::fromLatin1(QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex());
            }
        }
        return *package;
    };

    platform.http().route(kHistoryPath, QHttpServerRequest::Method::Post,
                          [&platform, seeded, packageFor](const QHttpServerRequest &request) {
        const std::optional<QJsonObject> body = DevPlatform::jsonBody(request);
        if (!body)
            return DevPlatform::json({{QStringLiteral("success"), false}, {QStringLiteral("message"), QStringLiteral("请求格式无效")}},
                                     Status::BadRequest);
        if (text(*body, "token").isEmpty())
            return DevPlatform::json({{QStringLiteral("success"), false}, {QStringLiteral("message"), QStringLiteral("应用令牌无效")}},
                                     Status::Forbidden);

        QJsonArray documents;
        for (const QJsonValue &value : seeded) {
            QJsonObject entry = value.toObject();
            const bool withPackage = entry.value(QStringLiteral("package")).toBool();
            entry.remove(QStringLiteral("package"));
            if (withPackage) {
                const Package &built = packageFor();
                if (!built.bytes.isEmpty()) {
                    entry.insert(QStringLiteral("download_url"), platform.origin().resolved(QUrl(kPackagePath)).toString());
                    entry.insert(QStringLiteral("sha256"), built.sha256);
                }
            }
            documents.append(entry);
        }
        // The history travels as a JSON text inside the reply, as on the platform.
        const QByteArray history =
            QJsonDocument(QJsonObject{{QStringLiteral("update_documents"), documents}}).toJson(QJsonDocument::Compact);
        return DevPlatform::json({{QStringLiteral("success"), true},
                                  {QStringLiteral("message"), QStringLiteral("ok")},
                                  {QStringLiteral("Download"), platform.origin().authority()},
                                  {QStringLiteral("ApplicationUpdateNote"), QString::fromUtf8(history)}});
    });

    const auto servePackage = [packageFor](const QHttpServerRequest &) {
        const Package &built = packageFor();
        if (built.bytes.isEmpty())
            return QHttpServerResponse(Status::NotFound);
        return QHttpServerResponse("application/zip", built.bytes);
    };
    platform.http().route(kPackagePath, QHttpServerRequest::Method::Get, servePackage);
    platform.http().route(kFallbackPackagePath, QHttpServerRequest::Method::Get, servePackage);
}
