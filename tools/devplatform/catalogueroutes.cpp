// Application catalogue routes of the development server: the menu
// classification, and a small sample package for every row of the seed's
// catalogue tables, built at start and served at the catalogue's default
// package address "/OSTREL/<root>/<table>/<EnglishName>.zip". The rows get
// the packages' SHA-256 and size, so the launcher can verify what it fetches.
#include "tools/devplatform/devplatform.h"
#include "tools/devplatform/routegroups.h"
#include "tools/devplatform/samplegame.h"

#include "platform/sha256.h"

#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <zip.h>

#include <cstdio>
#include <memory>

#ifndef TARSENN_GAME_LAUNCH_KEY
#error "TARSENN_GAME_LAUNCH_KEY must come from the build settings"
#endif
#ifndef TARSENN_CONTENT_TABLE_TOKEN
#error "TARSENN_CONTENT_TABLE_TOKEN must come from the build settings"
#endif

namespace {

using Method = QHttpServerRequest::Method;
using Status = QHttpServerResponse::StatusCode;

// Sent as space_sort when the seed's catalog section has no menuClassification, or an empty or
// non-string one.
const QString kDefaultMenuClassification = QStringLiteral("案例,projects,案例/应用,application,应用/");

// Guards the table key, root and English name, which become parts of a request path; the English
// name also names zip entries and stands in a shell script. One or more ASCII letters, digits,
// underscores, dots or hyphens pass, so "App_1.2" is accepted while "a/b", "a b" and an empty text
// are not. The pattern alone would accept "." and "..", which mean directories in a path, hence
// the two comparisons.
bool isSafeName(const QString &text)
{
    // \z matches at the very end of the text, where $ would also accept a name followed by a
    // newline.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_.-]+\\z"));
    return text != QLatin1String(".") && text != QLatin1String("..") && pattern.match(text).hasMatch();
}

QByteArray sampleProgram(const QString &englishName, const QString &version)
{
    // Plain POSIX shell, like the sample game: it checks the launch data and
    // never writes it anywhere, since it holds the session token.
    const QString label = QStringLiteral("%1 sample v%2").arg(englishName, version);
    // Each arg call binds to its own literal before the pieces are joined, so a percent sign in
    // the text from sampleLaunchDataCheck is not taken for a placeholder. The script sleeps for 20
    // seconds when TARSENN_SAMPLE_APP_SECONDS is unset or empty.
    return (QStringLiteral("#!/bin/sh\n# Sample catalogue application %1 v%2 of the Tarsenn development platform server.\n")
                .arg(englishName, version)
            + sampleLaunchDataCheck(label, QStringLiteral(TARSENN_GAME_LAUNCH_KEY))
            + QStringLiteral(R"sh(seconds=${TARSENN_SAMPLE_APP_SECONDS:-20}
echo "%1: running for $seconds s" >&2
sleep "$seconds"
)sh").arg(label))
        .toUtf8();
}

// The package: "<name>/<name>.exe" (executable) and a small data file.
QByteArray samplePackage(const QString &englishName, const QString &version)
{
    const QByteArray top = englishName.toUtf8();
    const QByteArray program = sampleProgram(englishName, version);
    const QByteArray data = QStringLiteral("%1 sample data v%2\n").arg(englishName, version).toUtf8();

    zip_error_t error;
    zip_error_init(&error);
    // The archive is written into a growing memory buffer, so no temporary file is needed. An
    // empty result from this function means failure at any step, and the caller tests for that.
    zip_source_t *target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target)
        return {};
    // The opened archive owns one reference to the buffer and drops it in zip_close or
    // zip_discard. This extra reference keeps the buffer alive so that the finished bytes can be
    // read back afterwards.
    zip_source_keep(target);
    zip_t *archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(target);
        return {};
    }
    const struct
    {
        QByteArray name;
        const QByteArray *bytes;
        // Full Unix mode: 0100000 marks a regular file, 0755 or 0644 are its permissions.
        quint32 mode;
    } files[] = {{top + "/" + top + ".exe", &program, 0100755}, {top + "/data/sample.txt", &data, 0100644}};
    for (const auto &file : files) {
        // libzip reads the bytes when the archive is closed, not here, so program and data must
        // stay alive and unchanged until zip_close. The last argument 0 leaves their memory with
        // the QByteArrays.
        zip_source_t *source = zip_source_buffer(archive, file.bytes->constData(), zip_uint64_t(file.bytes->size()), 0);
        const zip_int64_t index = source ? zip_file_add(archive, file.name.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        // zip_file_add takes over the source on success alone; after a failure it still belongs to
        // this function and has to be freed here.
        if (index < 0) {
            if (source)
                zip_source_free(source);
            zip_discard(archive);
            zip_source_free(target);
            return {};
        }
        // Zip keeps the Unix mode in the upper 16 bits of the external attributes: 0100755 is
        // 0x81ED and is stored as 0x81ED0000. Without it an unpacker could not restore the execute
        // bit of the script.
        zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, file.mode << 16);
    }
    // The compressing and writing happen here. A failed zip_close leaves the archive open, so it
    // has to be discarded as well.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        zip_source_free(target);
        return {};
    }
    QByteArray bytes;
    zip_stat_t stat;
    // The size is known after the close; a short read clears the bytes, so that a cut package
    // counts as a failed one.
    if (zip_source_stat(target, &stat) == 0 && zip_source_open(target) == 0) {
        bytes.resize(qsizetype(stat.size));
        const zip_int64_t read = zip_source_read(target, bytes.data(), stat.size);
        zip_source_close(target);
        if (read != zip_int64_t(stat.size))
            bytes.clear();
    }
    zip_source_free(target);
    return bytes;
}

// A missing key or a value that is not a string gives an empty text.
QString trimmedText(const QJsonObject &row, const char *key)
{
    return row.value(QString::fromUtf8(key)).toString().trimmed();
}

} // namespace

void addCatalogueRoutes(DevPlatform &platform)
{
    // Package files by their path below "/OSTREL/".
    auto packages = std::make_shared<QHash<QString, QByteArray>>();

    QJsonObject catalog = platform.seed().raw().value(QStringLiteral("catalog")).toObject();
    // This walks a copy of the section; the seed changes with setSection below. Entries that are
    // not arrays, such as the menuClassification text, stay as they are.
    for (auto table = catalog.begin(); table != catalog.end(); ++table) {
        if (!table.value().isArray() || !isSafeName(table.key()))
            continue;
        QJsonArray rows = table.value().toArray();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QJsonObject row = rows.at(i).toObject();
            const QString englishName = trimmedText(row, "英文名");
            QString root = trimmedText(row, "根目录");
            if (root.isEmpty())
                root = QStringLiteral("root");
            // A row that already names a package_sha256 keeps its own values and gets no sample
            // package.
            if (!isSafeName(englishName) || !isSafeName(root) || row.contains(QStringLiteral("package_sha256")))
                continue;
            const QByteArray package = samplePackage(englishName, trimmedText(row, "应用版本"));
            if (package.isEmpty()) {
                std::fprintf(stderr, "devplatform: the sample package of %s could not be built\n",
                             qPrintable(englishName));
                continue;
            }
            // The key must equal what the download route joins from its three path segments: root
            // "root", table "tools" and name "Demo" give "root/tools/Demo.zip".
            packages->insert(QStringLiteral("%1/%2/%3.zip").arg(root, table.key(), englishName), package);
            // Hash and size are taken from the same bytes that the route serves, so the row and
            // the download agree.
            row.insert(QStringLiteral("package_sha256"), QString::fromLatin1(Sha256::hashHex(package)));
            row.insert(QStringLiteral("package_size"), package.size());
            // rows.at(i) gave a copy, so the changed row has to be put back, and likewise the
            // array into the section after the loop.
            rows.replace(i, row);
        }
        table.value() = rows;
    }
    platform.seed().setSection(QStringLiteral("catalog"), catalog);

    platform.http().route(
        QStringLiteral("/wp-json/tarsenn/api/Get_GetdeveloperData"), Method::Post,
        [&platform](const QHttpServerRequest &request) {
            const std::optional<QJsonObject> body = DevPlatform::jsonBody(request);
            if (!body || body->value(QStringLiteral("token")).toString() != QLatin1String(TARSENN_CONTENT_TABLE_TOKEN))
                return DevPlatform::json(QJsonObject{{QStringLiteral("success"), false},
                                                     {QStringLiteral("message"), QStringLiteral("访问令牌无效")}},
                                         Status::Forbidden);
            // Read from the seed at each request, not captured at start.
            QString menu = platform.seed().raw().value(QStringLiteral("catalog")).toObject()
                               .value(QStringLiteral("menuClassification")).toString();
            if (menu.isEmpty())
                menu = kDefaultMenuClassification;
            return DevPlatform::json(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("space_sort"), menu}});
        });

    // The handler shares ownership of the packages, which keeps them alive after this function has
    // returned.
    platform.http().route(QStringLiteral("/OSTREL/<arg>/<arg>/<arg>"), Method::Get | Method::Head,
                          [packages](const QString &root, const QString &table, const QString &file,
                                     const QHttpServerRequest &) {
                              const auto it = packages->constFind(QStringLiteral("%1/%2/%3").arg(root, table, file));
                              if (it == packages->cend())
                                  return QHttpServerResponse(Status::NotFound);
                              return QHttpServerResponse("application/zip", *it);
                          });
}
