#pragma once

#include "creator/creatorassetimportresult.h"

#include <QString>
#include <QVariantMap>

#include <array>
#include <functional>

struct GlbInspection;

using ImportProgressCallback = std::function<void(const CreatorAssetImportProgress &)>;
using ImportStillValid = std::function<bool()>;

// One import operation's progress and result: the percent never falls and is
// capped at 100, and a failure is reported once as "failed" at the percent
// reached. The model import and the GLB commit each keep their own.
class ImportTracker
{
public:
    ImportTracker(ImportProgressCallback progress, QString defaultFailureMessage);

    void report(int percent, const QString &stage, const QString &message);
    // Writes code and the trimmed message (or the default) into the result,
    // reports "failed" and returns a copy of the result.
    CreatorAssetImportResult fail(const QString &code, const QString &message);

    int percent() const { return m_percent; }
    CreatorAssetImportResult &result() { return m_result; }

private:
    ImportProgressCallback m_progress;
    QString m_defaultFailureMessage;
    int m_percent = 0;
    CreatorAssetImportResult m_result;
};

// Sizes of the default-scene bounds per axis, each raised to at least 0.01 m.
std::array<double, 3> importBoundsSizes(const GlbInspection &inspection);

// True when every size is finite and at most 256 m.
bool importBoundsWithinLimit(const GlbInspection &inspection);

// The 13-key bounds map of an import result: min, max, center and size per
// axis and "extent".
QVariantMap importBoundsMap(const GlbInspection &inspection);

// Copies the inspection's preview data, node lists and counts into result.
void fillImportResultFromInspection(CreatorAssetImportResult &result, const GlbInspection &inspection);
