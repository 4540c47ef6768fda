/*
 * Tracks how far an import has come and turns model bounds into the figures its result carries.
 * Progress and failure go through one tracker, whose callback may be empty. The bounds functions
 * share one size calculation, so the limit check and the reported map work from the same numbers.
 */
#include "creator/importprogress.h"

#include "creator/glbinspection.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double MinimumAxisSize = 0.01;
constexpr double MaximumAxisSize = 256.0;

} // namespace

ImportTracker::ImportTracker(ImportProgressCallback progress, QString defaultFailureMessage)
    : m_progress(std::move(progress))
    , m_defaultFailureMessage(std::move(defaultFailureMessage))
{
}

void ImportTracker::report(int percent, const QString &stage, const QString &message)
{
    // At 40, a report of 25 stays at 40 and one of 130 becomes 100.
    m_percent = std::max(m_percent, std::min(percent, 100));
    if (m_progress)
        m_progress(CreatorAssetImportProgress{ m_percent, stage, message });
}

CreatorAssetImportResult ImportTracker::fail(const QString &code, const QString &message)
{
    m_result.errorCode = code;
    const QString trimmed = message.trimmed();
    // A message of whitespace alone counts as empty and gives way to the default.
    m_result.message = trimmed.isEmpty() ? m_defaultFailureMessage : trimmed;
    // The result is filled in before the callback runs, and passing m_percent keeps the progress
    // where it stood.
    report(m_percent, QStringLiteral("failed"), m_result.message);
    return m_result;
}

std::array<double, 3> importBoundsSizes(const GlbInspection &inspection)
{
    std::array<double, 3> sizes{};
    for (int axis = 0; axis < 3; ++axis) {
        const double size = inspection.boundsMax[axis] - inspection.boundsMin[axis];
        // A NaN stays NaN so that the limit check refuses it.
        sizes[axis] = std::isnan(size) ? size : std::max(size, MinimumAxisSize);
    }
    return sizes;
}

bool importBoundsWithinLimit(const GlbInspection &inspection)
{
    for (double size : importBoundsSizes(inspection)) {
        // Exactly 256 passes. An infinite size survives the raising above and is refused here.
        if (!std::isfinite(size) || size > MaximumAxisSize)
            return false;
    }
    return true;
}

QVariantMap importBoundsMap(const GlbInspection &inspection)
{
    static const char *const axes[] = { "X", "Y", "Z" };
    const std::array<double, 3> sizes = importBoundsSizes(inspection);
    QVariantMap bounds;
    double extent = 0.001;
    for (int axis = 0; axis < 3; ++axis) {
        const QString name = QLatin1String(axes[axis]);
        const double min = inspection.boundsMin[axis];
        const double max = inspection.boundsMax[axis];
        bounds.insert(QStringLiteral("min") + name, min);
        bounds.insert(QStringLiteral("max") + name, max);
        // The centre uses the raw limits while the size may have been raised: limits of 1 and 1
        // give centre 1 and size 0.01, so size can exceed max minus min.
        bounds.insert(QStringLiteral("center") + name, (min + max) * 0.5);
        bounds.insert(QStringLiteral("size") + name, sizes[axis]);
        // Ends as the largest size: 2, 0.01 and 3.5 give 3.5. A NaN size loses this comparison and
        // leaves extent as it was.
        extent = std::max(extent, sizes[axis]);
    }
    bounds.insert(QStringLiteral("extent"), extent);
    return bounds;
}

// Neither inspection.ok nor the size limit is tested here, and the success flag is left alone; the
// caller settles those.
void fillImportResultFromInspection(CreatorAssetImportResult &result, const GlbInspection &inspection)
{
    result.vertexCount = inspection.vertexCount;
    result.triangleCount = inspection.triangleCount;
    result.previewLines = inspection.previewLines;
    result.nodePaths = inspection.nodePaths;
    result.nodeMarkers = inspection.nodeMarkers;
    result.nodeDefinitions = inspection.nodeDefinitions;
    result.bounds = importBoundsMap(inspection);
}
