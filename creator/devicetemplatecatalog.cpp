/*
 * Loads the device templates from a folder beside the executable and turns them into a sorted list
 * of selectable categories. scanDeviceTemplates checks the folder, the file count, then each
 * file's size, JSON and schema before it collects anything from that file. A template contributes
 * one item to templates and one or more to entries, depending on what listTemplateCategories
 * returns. Loading is all or nothing: a single bad file makes failed discard what was gathered and
 * return a code and message.
 */
#include "devicetemplatecatalog.h"

#include "devicetemplateschema.h"
#include "json/jsoninteger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <limits>

namespace {

// An exact count, not a limit: a missing file and an extra one both fail the scan. The failure
// message names the number in words, so the two have to change together.
constexpr int TemplateCount = 6;
// The failure messages state this size as 256 KiB.
constexpr qint64 MaxTemplateBytes = 256 * 1024;

// Works on its own copy of the catalog and clears the partial lists, while directory stays set so
// the caller can still tell which folder was tried.
DeviceTemplateCatalog failed(DeviceTemplateCatalog catalog, const char *code, const QString &message)
{
    catalog.ok = false;
    catalog.errorCode = QString::fromLatin1(code);
    catalog.message = message;
    catalog.entries.clear();
    catalog.templates.clear();
    return catalog;
}

qint64 orderOf(const QVariantMap &entry, const QString &key)
{
    bool ok = false;
    const QVariant value = entry.value(key);
    const qint64 number = value.toLongLong(&ok);
    // Text such as "3" would convert to a number, so the type is tested as well; strings, like
    // missing or unreadable values, count as order 0.
    return ok && value.typeId() != QMetaType::QString ? number : 0;
}

// The primary fields come from the document and the category fields from the variant, so the
// variants of one template share a primary group and differ in their second part.
QVariantMap catalogEntry(const QJsonObject &document, const QJsonObject &category)
{
    const QJsonObject documentCategory = document.value(QLatin1String("category")).toObject();
    const QJsonValue version = document.value(QLatin1String("templateVersion"));
    return QVariantMap{
        { QStringLiteral("primaryId"), documentCategory.value(QLatin1String("primaryId")).toVariant() },
        { QStringLiteral("primaryName"), documentCategory.value(QLatin1String("primaryName")).toVariant() },
        { QStringLiteral("primaryOrder"), documentCategory.value(QLatin1String("primaryOrder")).toVariant() },
        { QStringLiteral("categoryId"), category.value(QLatin1String("categoryId")).toVariant() },
        { QStringLiteral("categoryName"), category.value(QLatin1String("categoryName")).toVariant() },
        { QStringLiteral("categoryOrder"), category.value(QLatin1String("categoryOrder")).toVariant() },
        { QStringLiteral("role"), category.value(QLatin1String("role")).toVariant() },
        { QStringLiteral("deviceKind"), document.value(QLatin1String("deviceKind")).toString() },
        { QStringLiteral("label"), QStringLiteral("%1 / %2").arg(
                                        documentCategory.value(QLatin1String("primaryName")).toString(),
                                        category.value(QLatin1String("categoryName")).toString()) },
        { QStringLiteral("templateId"), document.value(QLatin1String("templateId")).toString() },
        { QStringLiteral("templateVersion"),
          jsonIntOr(version, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0) },
    };
}

} // namespace

QString deviceTemplateDirectory()
{
    // Based on the executable's folder, so the result does not depend on the current working
    // directory.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(DeviceTemplateFolderName));
}

DeviceTemplateCatalog loadDeviceTemplateCatalog()
{
    return scanDeviceTemplates(deviceTemplateDirectory());
}

QJsonArray listTemplateCategories(const QJsonObject &document)
{
    const QJsonObject category = document.value(QLatin1String("category")).toObject();
    // Variants replace the category's own id, name, order and role; those serve as the single
    // category only when the list is empty or absent.
    const QJsonArray variants = category.value(QLatin1String("variants")).toArray();
    if (!variants.isEmpty())
        return variants;
    QJsonObject own;
    for (const char *member : { "categoryId", "categoryName", "categoryOrder", "role" }) {
        const QString key = QString::fromLatin1(member);
        // Absent members are left out, not inserted as null, so the result has the same gaps as
        // the source.
        if (category.contains(key))
            own.insert(key, category.value(key));
    }
    return QJsonArray{ own };
}

bool catalogEntryLessThan(const QVariantMap &a, const QVariantMap &b)
{
    // The category order decides only within the same primary order: 1 with category 9 comes
    // before 2 with category 1. Full ties make neither entry less than the other, as sorting
    // requires.
    const qint64 primaryA = orderOf(a, QStringLiteral("primaryOrder"));
    const qint64 primaryB = orderOf(b, QStringLiteral("primaryOrder"));
    if (primaryA != primaryB)
        return primaryA < primaryB;
    return orderOf(a, QStringLiteral("categoryOrder")) < orderOf(b, QStringLiteral("categoryOrder"));
}

DeviceTemplateCatalog scanDeviceTemplates(const QString &directory)
{
    DeviceTemplateCatalog catalog;
    // Set before the first check, so failed results carry the cleaned path as well.
    catalog.directory = QDir::cleanPath(QDir::fromNativeSeparators(directory));

    const QFileInfo folder(catalog.directory);
    if (!folder.exists() || !folder.isDir() || folder.isSymLink())
        return failed(catalog, "creator_template_directory_missing",
                      QStringLiteral("Creator 设备模板目录不存在：%1").arg(QDir::toNativeSeparators(catalog.directory)));

    // Resolved once, so that each file's real parent folder can be compared with it as plain text.
    const QString canonicalFolder = folder.canonicalFilePath();
    QDir dir(canonicalFolder);
    // Links are left out of the listing, so a linked template does not count towards the required
    // number.
    dir.setFilter(QDir::Files | QDir::NoSymLinks);
    dir.setNameFilters({ QStringLiteral("*.json") });
    // A fixed name order determines which bad file is reported first and how entries with equal
    // order numbers are arranged in the end.
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    const QFileInfoList files = dir.entryInfoList();
    // Nothing is read before the count is confirmed.
    if (files.size() != TemplateCount)
        return failed(catalog, "creator_template_count_invalid",
                      QStringLiteral("Creator 设备模板目录必须完整包含当前开放的六类模板"));

    QSet<QString> templateIds;
    QSet<QPair<QString, QString>> categoryPairs;
    for (const QFileInfo &file : files) {
        const QString name = file.fileName();
        // The file's resolved location must be directly in the template folder. The size is tested
        // before opening, so an oversized file is not read at all.
        if (!file.isFile() || file.isSymLink() || file.size() < 1 || file.size() > MaxTemplateBytes
            || QFileInfo(file.canonicalFilePath()).absolutePath() != canonicalFolder)
            return failed(catalog, "creator_template_file_invalid",
                          QStringLiteral("Creator 设备模板文件不安全或超过 256 KiB：%1").arg(name));

        QFile reader(file.canonicalFilePath());
        if (!reader.open(QIODevice::ReadOnly))
            return failed(catalog, "creator_template_read_failed", QStringLiteral("无法读取 Creator 设备模板：%1").arg(name));
        // One byte more than the cap tells a file that grew since it was listed.
        const QByteArray bytes = reader.read(MaxTemplateBytes + 1);
        // The size is tested again on the bytes read, because the listed size may be out of date
        // by now.
        if (bytes.size() > MaxTemplateBytes || bytes.isEmpty())
            return failed(catalog, "creator_template_file_invalid",
                          QStringLiteral("Creator 设备模板文件不安全或超过 256 KiB：%1").arg(name));

        QJsonParseError parseError;
        const QJsonDocument json = QJsonDocument::fromJson(bytes, &parseError);
        if (parseError.error != QJsonParseError::NoError || !json.isObject())
            return failed(catalog, "creator_template_json_invalid",
                          QStringLiteral("Creator 设备模板 JSON 无效：%1（%2）").arg(name, parseError.errorString()));
        const QJsonObject document = json.object();

        QString schemaMessage;
        // Has to precede the reads below, which take members such as templateId and deviceKind
        // without checking their types.
        if (!validateDeviceTemplate(document, schemaMessage))
            return failed(catalog, "creator_template_schema_invalid",
                          QStringLiteral("Creator 设备模板 %1 无效：%2").arg(name, schemaMessage));

        const QString templateId = document.value(QLatin1String("templateId")).toString();
        if (templateIds.contains(templateId))
            return failed(catalog, "creator_template_duplicate", QStringLiteral("Creator 设备模板 ID 重复：%1").arg(name));
        templateIds.insert(templateId);
        QVariantMap withSource = document.toVariantMap();
        // Added to the variant map, not to the document, so the file name plays no part in the
        // schema check.
        withSource.insert(QStringLiteral("sourceFile"), name);
        catalog.templates.append(withSource);

        const QString deviceKind = document.value(QLatin1String("deviceKind")).toString();
        const QJsonArray categories = listTemplateCategories(document);
        for (const QJsonValue &categoryValue : categories) {
            const QJsonObject category = categoryValue.toObject();
            // The pair must be unique across all files and within one template's variants. The
            // same categoryId may appear again with a different deviceKind.
            const QPair<QString, QString> pair(category.value(QLatin1String("categoryId")).toString(), deviceKind);
            if (categoryPairs.contains(pair))
                return failed(catalog, "creator_template_duplicate",
                              QStringLiteral("Creator 设备模板 category/deviceKind 重复：%1").arg(name));
            categoryPairs.insert(pair);
            // A template with three variants adds three entries here but a single item to
            // templates.
            catalog.entries.append(catalogEntry(document, category));
        }
    }

    // A stable sort keeps entries with equal orders in file order, and within a file in variant
    // order.
    std::stable_sort(catalog.entries.begin(), catalog.entries.end(), [](const QVariant &a, const QVariant &b) {
        return catalogEntryLessThan(a.toMap(), b.toMap());
    });
    // Set after all files have passed.
    catalog.ok = true;
    return catalog;
}
