// Lumvex routes of the development server: the cloud category tree, a small
// bundle listing in two pages, and a package for every resource listed (built
// at start) so the cloud tab's download, install and launch can be tried by
// hand.
#include "tools/devplatform/devplatform.h"
#include "tools/devplatform/routegroups.h"

#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <zip.h>

#include <memory>

namespace {

// All packages are built once, while addLumvexRoutes runs: for each entry of a fixed resource list
// samplePackage wraps the bytes of sampleBundle in a ZIP, and record makes the listing entry with
// that ZIP's size. The route handlers capture their own copies of the finished records and
// packages, so requests read them and change nothing. The id in a listing entry is the key under
// which the download route finds the package. A build that fails gives an empty package, which is
// listed with size 0 and answered with 404.
constexpr int kPerPageLimit = 50;

// The bundle is 64 KiB of bytes that do not compress, and the package
// stores its entries as they are, so the size the listing gives for the
// download is, within the archive's few headers, what the install takes.
QByteArray sampleBundle()
{
    QByteArray bundle("LUMVEX-SAMPLE-BUNDLE\n");
    // The fixed start value makes the bytes the same at every start. The multiply-and-add below
    // relies on quint32 wrapping around at 32 bits.
    quint32 seed = 0x9E3779B9u;
    // The text line counts towards the size, so the result is exactly 65536 bytes: 21 of text and
    // 65515 generated.
    while (bundle.size() < 64 * 1024) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat quickly; the
        // lowest one just alternates between 0 and 1.
        bundle.append(char(seed >> 24));
    }
    return bundle;
}

// A package holding one bundle named after the resource.
QByteArray samplePackage(const QString &bundleName, const QString &versionText)
{
    const QByteArray bundle = sampleBundle();
    const QString bundleFile = bundleName + QStringLiteral(".ostrelabc");
    // The size is that of the bundle itself, not of the ZIP: "breaker_lab" gives the name
    // "breaker_lab.ostrelabc" with size 65536.
    const QByteArray version = QJsonDocument(QJsonObject{
        {QStringLiteral("version"), versionText},
        {QStringLiteral("bundles"), QJsonArray{QJsonObject{{QStringLiteral("name"), bundleFile},
                                                           {QStringLiteral("size"), bundle.size()}}}}}).toJson();
    // The ZIP is written to a temporary folder that goes away with dir on return, so the bytes are
    // read back into memory first.
    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    const QString path = dir.filePath(QStringLiteral("sample.3dlumvex"));
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return {};
    // libzip reads the buffer when zip_close writes the archive, and the last argument 0 leaves
    // ownership here. The data must therefore live until the close, which version and bundle do as
    // locals of the function.
    auto add = [archive](const char *name, const QByteArray &data) {
        zip_source_t *source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        if (!source)
            return;
        // Once added, the source belongs to the archive; it is freed here only when adding failed.
        const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
        if (index < 0)
            zip_source_free(source);
        else
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    };
    add("version.json", version);
    add(QFile::encodeName(bundleFile).constData(), bundle);
    // The entries are written at this point. A failed close leaves the archive open, so it has to
    // be discarded to release it.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return {};
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The price is a JSON value because the listing mixes the number 0 with the text "9.9". The
// download count is derived from the id, so it varies but repeats at each start: 101 % 7 is 3,
// which gives 15.
QJsonObject record(int id, const QString &bundle, const QString &asset, const QString &version, int categoryId,
                   const QString &categoryName, const QString &folder, const QJsonValue &price, qint64 size)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("bundle_name"), bundle},
                       {QStringLiteral("asset_name"), asset},
                       {QStringLiteral("prefab_name"), bundle + QStringLiteral("_root")},
                       {QStringLiteral("description"), QStringLiteral("%1（开发服务器示例资源）").arg(asset)},
                       {QStringLiteral("version"), version},
                       {QStringLiteral("category_id"), categoryId},
                       {QStringLiteral("category_name"), categoryName},
                       {QStringLiteral("category_path"), folder.toLower()},
                       {QStringLiteral("category_folder_path"), folder},
                       {QStringLiteral("platform"), QStringLiteral("WebGL")},
                       {QStringLiteral("thumbnail_url"), QString()},
                       {QStringLiteral("file_size"), size},
                       {QStringLiteral("download_count"), 12 + id % 7},
                       {QStringLiteral("price"), price}};
}

} // namespace

void addLumvexRoutes(DevPlatform &platform)
{
    struct Resource
    {
        // Must be unique: a repeated id would replace the earlier package in the hash while both
        // records stay listed.
        int id;
        QString bundle;
        QString asset;
        QString version;
        // Refers to an id of the categories route below; the lower-case form of folder equals that
        // category's path.
        int categoryId;
        QString categoryName;
        QString folder;
        QJsonValue price;
    };
    const QList<Resource> resources{
        {101, QStringLiteral("substation_tour"), QStringLiteral("变电站漫游"), QStringLiteral("1.0"), 2,
         QStringLiteral("变电站"), QStringLiteral("Training/Substation"), 0},
        {102, QStringLiteral("breaker_lab"), QStringLiteral("断路器实验室"), QStringLiteral("2.1"), 2,
         QStringLiteral("变电站"), QStringLiteral("Training/Substation"), QStringLiteral("9.9")},
        {103, QStringLiteral("grid_atlas"), QStringLiteral("电网地图集"), QStringLiteral("1.3"), 3,
         QStringLiteral("展示"), QStringLiteral("Showcase"), 0},
    };
    // Every resource listed can be downloaded: each has its own package.
    QHash<int, QByteArray> packages;
    QJsonArray records;
    for (const Resource &resource : resources) {
        // Built before the record, which needs the package's size.
        const QByteArray package = samplePackage(resource.bundle, resource.version);
        packages.insert(resource.id, package);
        records.append(record(resource.id, resource.bundle, resource.asset, resource.version, resource.categoryId,
                              resource.categoryName, resource.folder, resource.price, package.size()));
    }

    // A parent_id of 0 marks a top-level category; category 2 hangs below category 1 at depth 1.
    platform.http().route(QStringLiteral("/wp-json/unity-ab/v1/categories"), QHttpServerRequest::Method::Get, [] {
        const QJsonArray categories{
            QJsonObject{{"id", 1}, {"name", "培训"}, {"depth", 0}, {"path", "training"}, {"parent_id", 0}},
            QJsonObject{{"id", 2}, {"name", "变电站"}, {"depth", 1}, {"path", "training/substation"}, {"parent_id", 1}},
            QJsonObject{{"id", 3}, {"name", "展示"}, {"depth", 0}, {"path", "showcase"}, {"parent_id", 0}},
        };
        return DevPlatform::json(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), categories}});
    });

    // Two records on the first page and the rest on the second, so the
    // launcher's paging is exercised even with this small listing.
    platform.http().route(QStringLiteral("/wp-json/unity-ab/v1/bundles"), QHttpServerRequest::Method::Get,
                          [records](const QHttpServerRequest &request) {
                              const QUrlQuery query = request.query();
                              // A missing or non-numeric page reads as 0 and is raised to 1.
                              const int page = std::max(1, query.queryItemValue(QStringLiteral("page")).toInt());
                              // A missing per_page also reads as 0 and becomes 1, which then gives
                              // pages of one record.
                              const int perPage = std::clamp(query.queryItemValue(QStringLiteral("per_page")).toInt(), 1,
                                                             kPerPageLimit);
                              const int shown = std::min<int>(2, perPage);
                              QJsonArray items;
                              // With two per page, page 2 starts at index 2 and stops at the end
                              // of the three records, so it holds one. A page just past the end
                              // gives an empty list.
                              for (int i = (page - 1) * shown; i < page * shown && i < records.size(); ++i)
                                  items.append(records.at(i));
                              // Division rounded up: three records at two per page give (3 + 1) /
                              // 2 = 2 pages, at one per page 3.
                              const int pages = int((records.size() + shown - 1) / shown);
                              return DevPlatform::json(QJsonObject{
                                  {QStringLiteral("success"), true},
                                  {QStringLiteral("data"), QJsonObject{{QStringLiteral("items"), items},
                                                                       {QStringLiteral("total_pages"), pages}}}});
                          });

    platform.http().route(QStringLiteral("/wp-json/unity-ab/v1/download-zip/<arg>"), QHttpServerRequest::Method::Get,
                          [packages](int id) {
                              // An unknown id yields an empty array, just like a package that
                              // could not be built, so one test covers both.
                              const QByteArray package = packages.value(id);
                              if (package.isEmpty())
                                  return DevPlatform::error(QStringLiteral("unity_ab_not_found"),
                                                            QStringLiteral("资源包不存在"),
                                                            QHttpServerResponse::StatusCode::NotFound);
                              return QHttpServerResponse("application/zip", package);
                          });
}
