// The creator's package checks: a finished version-1 mod package and a
// version-2 source package, both read without unpacking. The input's first
// line is the Mod ID prefix the source package check is given; the rest are
// the package's entries (see FuzzSupport::archiveRecords), stored in a ZIP.
#include "fuzztarget.h"

#include "creator/modcreatorservice.h"
#include "creator/packagearchive.h"
#include "creator/packagepaths.h"

#include <QDir>

namespace {

// The version-1 check leaves the byte count out; the source package check fills it.
void checkResult(const CreatorPackageInspection &inspection, bool countsBytes)
{
    if (inspection.valid) {
        FUZZ_CHECK(inspection.error.isEmpty());
        FUZZ_CHECK(!inspection.modId.isEmpty() && !inspection.version.isEmpty());
        FUZZ_CHECK(inspection.sha256.size() == 64);
        FUZZ_CHECK(!countsBytes || inspection.bytes > 0);
    } else {
        FUZZ_CHECK(!inspection.error.isEmpty());
    }
}

void fuzzCreatorPackage(const QByteArray &input)
{
    const auto [line, rest] = FuzzSupport::firstLine(input);
    const QList<QPair<QString, QByteArray>> entries = FuzzSupport::archiveRecords(rest);
    const QString root = FuzzSupport::scratchFolder() + QStringLiteral("/creator");
    QDir(root).removeRecursively();
    QDir().mkpath(root);

    for (const auto &entry : entries) {
        const QString normal = normalizePackagePath(entry.first);
        if (isSafeRelativePath(entry.first))
            FUZZ_CHECK(!normal.startsWith(QLatin1Char('/')) && !normal.split(QLatin1Char('/')).contains(QStringLiteral("..")));
        isForbiddenContentPath(normal);
        packageMediaType(normal);
    }

    const QString formal = root + QStringLiteral("/package.kstfmod");
    if (writeStoredZip(formal, entries)) {
        const CreatorPackageInspection inspection = ModCreatorService::inspectFormalPackage(formal);
        checkResult(inspection, false);
    }
    const QString source = root + QStringLiteral("/package.kstfmodsrc");
    if (writeStoredZip(source, entries)) {
        const QString prefix = QString::fromUtf8(line);
        const CreatorPackageInspection inspection = ModCreatorService::inspectSourcePackage(source, prefix);
        checkResult(inspection, true);
        if (inspection.valid)
            FUZZ_CHECK(inspection.modId.startsWith(prefix));
    }
    QDir(root).removeRecursively();
}

} // namespace

TARSENN_FUZZ_TARGET("creatorpackage", fuzzCreatorPackage)
