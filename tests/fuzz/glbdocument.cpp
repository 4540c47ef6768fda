// The glTF document inside a GLB: the input is the JSON text, optionally
// followed by the three bytes 00 FF 00 and the BIN chunk's bytes; the target
// wraps both in a well-formed container, so the fuzzer works on the document
// and its accessors rather than on the container's lengths.
#include "fuzztarget.h"

#include "creator/glbaccessors.h"
#include "creator/glbreaders.h"
#include "creator/modcreatorservice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

namespace {

void appendWord(QByteArray &out, quint32 value)
{
    const quint32 little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&little), 4);
}

QByteArray wrapInContainer(QByteArray json, QByteArray bin, bool withBin)
{
    while (json.size() % 4 != 0)
        json.append(' ');
    while (bin.size() % 4 != 0)
        bin.append('\0');
    QByteArray glb("glTF", 4);
    appendWord(glb, 2);
    appendWord(glb, quint32(12 + 8 + json.size() + (withBin ? 8 + bin.size() : 0)));
    appendWord(glb, quint32(json.size()));
    appendWord(glb, 0x4E4F534A);
    glb.append(json);
    if (withBin) {
        appendWord(glb, quint32(bin.size()));
        appendWord(glb, 0x004E4942);
        glb.append(bin);
    }
    return glb;
}

void fuzzGlbDocument(const QByteArray &input)
{
    static const QByteArray separator("\x00\xff\x00", 3);
    const qsizetype split = input.indexOf(separator);
    const QByteArray json = split < 0 ? input : input.left(split);
    const QByteArray bin = split < 0 ? QByteArray() : input.mid(split + separator.size());

    const GlbInspection inspection = ModCreatorService::inspectGlb(wrapInContainer(json, bin, split >= 0), true);
    if (inspection.ok && !inspection.normalizedGlb.isEmpty()) {
        const GlbInspection again = ModCreatorService::inspectGlb(inspection.normalizedGlb, true);
        FUZZ_CHECK(again.ok && again.normalizedGlb.isEmpty());
    }
    if (!inspection.ok)
        FUZZ_CHECK(!inspection.error.isEmpty());

    // The accessor tables on their own, as the inspection reads them.
    const QJsonObject document = QJsonDocument::fromJson(json).object();
    const qint64 declared = document.value(QLatin1String("buffers")).toArray().at(0).toObject().value(
        QLatin1String("byteLength")).toInteger(-1);
    QList<GlbBufferView> views;
    QString error;
    if (!parseGlbBufferViews(document.value(QLatin1String("bufferViews")).toArray(), declared, bin.size(), views,
                             error))
        return;
    for (const GlbBufferView &view : views)
        FUZZ_CHECK(view.byteOffset >= 0 && view.byteLength >= 0 && view.byteOffset + view.byteLength <= bin.size());
    QList<GlbAccessor> accessors;
    if (!parseGlbAccessors(document.value(QLatin1String("accessors")).toArray(), views, accessors, error))
        return;
    // Every element of an accepted accessor lies inside the BIN chunk.
    for (const GlbAccessor &accessor : accessors) {
        if (accessor.count <= 0)
            continue;
        const qint64 last = accessor.byteOffset + qint64(accessor.count - 1) * accessor.byteStride;
        FUZZ_CHECK(accessor.byteOffset >= 0 && last + accessor.elementSize <= bin.size());
        accessor.checkFiniteFloats(bin, error);
        const bool indexType =
            accessor.componentType == 5121 || accessor.componentType == 5123 || accessor.componentType == 5125;
        if (accessor.componentCount == 1 && indexType)
            for (qint64 i = 0; i < qMin<qint64>(accessor.count, 64); ++i)
                accessor.readIndex(bin, i);
    }
    int columns = 0;
    for (const QJsonValue &accessor : document.value(QLatin1String("accessors")).toArray())
        accessorComponentCount(accessor.toObject().value(QLatin1String("type")).toString(), columns);
}

} // namespace

TARSENN_FUZZ_TARGET("glbdocument", fuzzGlbDocument)
