// GLB files as bytes: the inspection every model passes, the split of the
// converter's output and its canonicalisation.
#include "fuzztarget.h"

#include "creator/convertercanonical.h"
#include "creator/glbsupport.h"
#include "creator/modcreatorservice.h"

#include <QJsonObject>

#include <cmath>

namespace {

void checkInspection(const GlbInspection &inspection)
{
    if (!inspection.ok) {
        FUZZ_CHECK(!inspection.error.isEmpty());
        return;
    }
    FUZZ_CHECK(inspection.vertexCount >= 0 && inspection.triangleCount >= 0);
    FUZZ_CHECK(inspection.meshCount >= 0 && inspection.materialCount >= 0 && inspection.textureCount >= 0);
    for (int axis = 0; axis < 3; ++axis) {
        FUZZ_CHECK(std::isfinite(inspection.boundsMin[axis]) && std::isfinite(inspection.boundsMax[axis]));
        // Equal bounds are allowed, since a flat model has no extent along one axis.
        FUZZ_CHECK(inspection.boundsMin[axis] <= inspection.boundsMax[axis]);
    }
    const bool normalised =
        inspection.nodeMatricesRewritten || inspection.nodeNamesAssigned || inspection.materialsRecoloured;
    // normalizedGlb is filled exactly when at least one of the three rewrites took place. An empty
    // one therefore means the input bytes stand as they are, and checkNormalisedAgain relies on
    // that to skip such a model.
    FUZZ_CHECK(normalised == !inspection.normalizedGlb.isEmpty());
}

// A model that passed once passes again in its normalised form, and needs no
// further normalisation: the stored file must stand on its own.
void checkNormalisedAgain(const GlbInspection &inspection)
{
    if (!inspection.ok || inspection.normalizedGlb.isEmpty())
        return;
    const GlbInspection again = ModCreatorService::inspectGlb(inspection.normalizedGlb, true);
    FUZZ_CHECK(again.ok);
    FUZZ_CHECK(again.normalizedGlb.isEmpty());
    // The rewrites may touch matrices, names and materials, but the counts and node paths reported
    // for the input must already be those of the rewritten file, since a device profile refers to
    // nodes by path.
    FUZZ_CHECK(again.vertexCount == inspection.vertexCount && again.triangleCount == inspection.triangleCount);
    FUZZ_CHECK(again.nodePaths == inspection.nodePaths);
}

void fuzzGlbContainer(const QByteArray &input)
{
    const GlbInspection withPreview = ModCreatorService::inspectGlb(input, true);
    checkInspection(withPreview);
    checkNormalisedAgain(withPreview);
    const GlbInspection plain = ModCreatorService::inspectGlb(input, false);
    // The flag may change what is reported but never whether the model is accepted.
    FUZZ_CHECK(plain.ok == withPreview.ok);

    QJsonObject json;
    QByteArray bin;
    QString error;
    if (splitConverterGlb(input, json, bin, error)) {
        FUZZ_CHECK(!bin.isEmpty());
        QString path;
        findTextureReference(json, QStringLiteral("$"), path);
    } else {
        FUZZ_CHECK(!error.isEmpty());
    }

    QByteArray canonical;
    bool downgraded = false;
    QString code;
    if (canonicalizeConverterGlb(input, canonical, &downgraded, error, &code)) {
        // The canonical form is a fixed point and splits cleanly.
        QByteArray twice;
        bool downgradedTwice = false;
        FUZZ_CHECK(canonicalizeConverterGlb(canonical, twice, &downgradedTwice, error, &code));
        FUZZ_CHECK(twice == canonical);
        FUZZ_CHECK(splitConverterGlb(canonical, json, bin, error));
        // Canonical form and inspection are separate rules: inspectGlb may still refuse a
        // canonical file, and then checkInspection asks only for an error text.
        checkInspection(ModCreatorService::inspectGlb(canonical, false));
    } else {
        // A refusal must set a code with this prefix; the error text is not checked on this path.
        FUZZ_CHECK(code.startsWith(QLatin1String("creator_fbx_output_")));
    }
}

} // namespace

TARSENN_FUZZ_TARGET("glbcontainer", fuzzGlbContainer)
