// The package fields of a catalogue row or release record, and the catalogue's
// content-table reply around them.
#include "fuzztarget.h"

#include "controller/catalogrules.h"
#include "install/packagedescriptor.h"
#include "platform/sha256.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

// Parses one object and checks the result twice: first the promises of a descriptor without an
// error, then verify(), with the fuzz input standing in for the downloaded package.
void checkDescriptor(const QJsonObject &object, const QUrl &fallback, const QByteArray &input)
{
    const PackageDescriptor descriptor = parsePackageDescriptor(object, fallback);
    if (descriptor.error.isEmpty()) {
        FUZZ_CHECK(descriptor.url.isValid());
        FUZZ_CHECK(descriptor.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0);
        FUZZ_CHECK(!descriptor.url.host(QUrl::FullyDecoded).isEmpty());
        // A digest is optional, but one that is present is hex text: 32 bytes at two digits each
        // make 64.
        FUZZ_CHECK(descriptor.sha256.isEmpty() || descriptor.sha256.size() == 64);
        FUZZ_CHECK(descriptor.size >= 0);
    }
    // Verifying the input's own digest and size must agree with the fields.
    QString error;
    const QByteArray digest = Sha256::hash(input);
    const bool verified = descriptor.verify(digest, input.size(), &error);
    // The error text must be set exactly when verification refuses; a refusal without a reason
    // fails here, and so does a success that leaves one.
    FUZZ_CHECK(verified == error.isEmpty());
    if (verified) {
        FUZZ_CHECK(descriptor.isValid());
        // Size 0 means none was stated and matches any length; otherwise a 120-byte input passes
        // only with size 120.
        FUZZ_CHECK(descriptor.size == 0 || descriptor.size == input.size());
        // verify() takes the raw digest while the field holds hex. toHex() gives lower case, so an
        // accepted field must be lower case as well.
        FUZZ_CHECK(descriptor.sha256.isEmpty() || descriptor.sha256 == digest.toHex());
    }
}

void fuzzPackageDescriptor(const QByteArray &input)
{
    // Input that is not a JSON object gives an empty object here, and the remaining calls still
    // run on it.
    const QJsonDocument document = QJsonDocument::fromJson(input);
    const QJsonObject object = document.object();
    checkDescriptor(object, QUrl(QStringLiteral("https://platform.example.com/files/")), input);
    // Without a base URL, the object's own fields have to supply a complete https address or the
    // descriptor must carry an error.
    checkDescriptor(object, QUrl(), input);

    // A content-table reply: rows, categories and the list the page shows.
    const QJsonArray rows = contentTableRows(object);
    for (const QJsonValue &row : rows) {
        const QJsonObject rowObject = row.toObject();
        checkDescriptor(rowObject, QUrl(QStringLiteral("https://platform.example.com/")), input);
        isApplicationInMaintenance(rowObject);
        isGameCatalogRow(rowObject);
        isSafePathSegment(catalogIdText(rowObject.value(QStringLiteral("应用ID"))).trimmed());
        catalogRowTable(rowObject);
    }
    const QVariantList categories =
        parseCatalogCategories(object.value(QStringLiteral("categories")).toString(QLatin1String(kDefaultMenuClassification)));
    CatalogListContext context;
    context.isInstalled = [](const QJsonObject &) { return false; };
    context.installedVersion = [](const QJsonObject &) { return QString(); };
    // These two categories are tried for every input, even one whose own category list is empty.
    for (const QString &category : {QString::fromLatin1(kOwnedApplicationsCategory), QStringLiteral("application")}) {
        context.activeCategory = category;
        catalogApplicationList(rows, context);
        findCatalogRow(rows, QStringLiteral("PowerKestrafen"), category);
    }
    for (const QVariant &category : categories) {
        context.activeCategory = category.toMap().value(QStringLiteral("table")).toString();
        catalogApplicationList(rows, context);
    }
    jsonFlag(object.value(QStringLiteral("enabled")), true);
}

} // namespace

TARSENN_FUZZ_TARGET("packagedescriptor", fuzzPackageDescriptor)
