/*
 * Decides whether a GLB may be used as a model and collects what the caller shows about it.
 * Inspector runs a fixed chain of stages: split the container, check the document tables, decode
 * the geometry, resolve the node tree, then walk the default scene for paths, previews and bounds.
 * Each stage relies on what earlier ones have stored and proved, and the first refusal ends the
 * chain with its message in the result. Missing node names, node matrices and black placeholder
 * materials are rewritten in the document along the way; if that happened, a new GLB is written at
 * the end.
 */
#include "glbinspection.h"

#include "json/jsoninteger.h"
#include "convertercanonical.h"
#include "glbaccessors.h"
#include "glbreaders.h"
#include "iconimage.h"
#include "jsonchecks.h"
#include "modcreatorservice.h"
#include "nodematrix.h"
#include "packagepaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMatrix4x4>
#include <QQuaternion>
#include <QRegularExpression>
#include <QSet>
#include <QVector3D>
#include <QVariantMap>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qsizetype MaxGlbBytes = 64 * 1024 * 1024;
// Measured after the padding has been trimmed from the JSON chunk.
constexpr qsizetype MaxJsonBytes = 1024 * 1024;
// The three tags are ASCII read as little-endian words: "glTF", "JSON" and "BIN" followed by a
// zero byte.
constexpr quint32 GlbMagic = 0x46546C67;
constexpr quint32 ChunkJson = 0x4E4F534A;
constexpr quint32 ChunkBin = 0x004E4942;
constexpr int MaxNodes = 1024;
constexpr int MaxMeshes = 128;
constexpr int MaxMaterials = 64;
// Per mesh, unlike the node, mesh and material limits, which are per file.
constexpr int MaxPrimitives = 64;
// The vertex and triangle budgets are applied twice: to the stored primitives in primitive(), and
// to the meshes as placed by nodes in instancing().
constexpr qint64 MaxVertices = 500000;
constexpr qint64 MaxTriangles = 500000;
// Per primitive; 500000 indices make at most 166666 whole triangles.
constexpr qint64 MaxIndexCount = 500000;
// Counted in lines, three to a triangle, so one node shows at most 64 triangles.
constexpr int NodePreviewLineCap = 192;
// Shared by all nodes of the scene: after 21 nodes at the full 192 lines, 64 are left, and the
// next node gets at most 63.
constexpr int InspectionPreviewLineBudget = 4096;
constexpr int ScenePreviewEdgeCap = 1200;

// One primitive with its accessors resolved. The two position lists run in parallel and are both
// addressed by the values in indices, which primitive() has checked against the vertex count.
struct GlbPrimitiveRecord
{
    QList<QVector3D> positionsFloat; // as stored
    QList<std::array<double, 3>> positions;
    // Three entries make a triangle; a primitive without an index accessor gets 0, 1, 2 and so on.
    QList<quint32> indices;
};

struct GlbMeshRecord
{
    QList<GlbPrimitiveRecord> primitives;
    qint32 vertexCount = 0;
    qint32 triangleCount = 0;
};

// A node after nodes() has checked it. localMatrix is built from the translation, rotation and
// scale kept beside it, so a change to one of them must also rebuild the matrix.
struct GlbNodeRecord
{
    QString name;
    // -1 means that the node carries no mesh.
    qint32 mesh = -1;
    QList<qint32> children;
    QMatrix4x4 localMatrix;
    QList<float> translation{ 0, 0, 0 };
    QQuaternion rotation;
    QList<float> scale{ 1, 1, 1 };
};

// Reads four bytes without a bounds test; container() makes sure beforehand that they exist.
quint32 word(const QByteArray &bytes, qsizetype offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

QVariantList vectorToVariantList(double x, double y, double z)
{
    return QVariantList{ x, y, z };
}

QVariantList toVariantList(const QList<float> &values)
{
    QVariantList list;
    for (float value : values)
        list.append(double(value));
    return list;
}

QJsonArray toJsonArray(const QList<float> &values)
{
    QJsonArray array;
    for (float value : values)
        array.append(double(value));
    return array;
}

// Maps a point into the unit box around the preview's centre.
struct PreviewNormalizer
{
    std::array<double, 3> centre{ 0, 0, 0 };
    // One extent for all three axes keeps the model's proportions. It is a divisor, so it must not
    // be 0; bounds() sets it to at least 0.001.
    double extent = 1;

    // The longest side ends up between -0.5 and 0.5: for a side from 0 to 4 the centre is 2 and
    // the extent 4, so a point at 4 maps to 0.5.
    std::array<double, 3> map(const std::array<double, 3> &p) const
    {
        return { (p[0] - centre[0]) / extent, (p[1] - centre[1]) / extent, (p[2] - centre[2]) / extent };
    }
};

// Leaves out unchanged on failure. The test for a positive count comes first because an empty
// table would give an upper bound of -1.
bool readAccessorIndex(const QJsonValue &value, qsizetype accessorCount, qint32 &out, const QString &label,
                       QString &error)
{
    qint64 index = 0;
    if (accessorCount > 0 && jsonToBoundedInteger(value, 0, accessorCount - 1, index)) {
        out = qint32(index);
        return true;
    }
    error = QStringLiteral("GLB %1 accessor 索引越界").arg(label);
    return false;
}

// Holds the state that the stages hand on to each other. JSON arrays, views and accessors are
// filled by documentRules(), and the geometry and node lists keep the order of their JSON arrays,
// so a glTF index addresses them directly.
class Inspector
{
public:
    // The bytes and the result are held by reference and must outlive the inspector.
    Inspector(const QByteArray &glb, bool buildPreview, GlbInspection &result)
        : m_glb(glb), m_preview(buildPreview), r(result) {}

    // The order is part of the contract. The views must exist before images() slices them,
    // textures() needs the image count and materials() the texture count, nodes() needs the
    // meshes, and bounds() reads the visit marks left by traversal(). && stops at the first stage
    // that refuses, so later ones never see unchecked data.
    bool run()
    {
        return container() && documentRules() && images() && textures() && materials() && meshes() && nodes()
            && hierarchy() && instancing() && defaultScene() && traversal() && bounds() && finish();
    }

private:
    bool fail(const QString &message)
    {
        r.error = message;
        return false;
    }

    bool container();
    bool documentRules();
    bool images();
    bool textures();
    bool materials();
    bool meshes();
    bool primitive(const QJsonValue &value, GlbMeshRecord &mesh);
    bool nodes();
    bool hierarchy();
    bool instancing();
    bool defaultScene();
    bool traversal();
    bool bounds();
    bool finish();

    const QByteArray &m_glb;
    const bool m_preview;
    GlbInspection &r;

    qint64 m_bufferLength = 0;
    QJsonArray m_nodesJson;
    QJsonArray m_meshesJson;
    QJsonArray m_materialsJson;
    QJsonArray m_texturesJson;
    QJsonArray m_imagesJson;
    QList<GlbBufferView> m_views;
    QList<GlbAccessor> m_accessors;
    // Accessors already scanned for NaN and infinity, so that one shared by several primitives is
    // read through just once.
    QSet<qint32> m_checkedAccessors;
    // Totals over stored primitives, where a mesh counts once however many nodes use it.
    qint64 m_fileVertices = 0;
    qint64 m_fileTriangles = 0;
    QList<GlbMeshRecord> m_meshes;
    QList<GlbNodeRecord> m_nodes;
    // Parent of each node, or -1 for a root; nodes() also uses it to notice a second parent.
    QList<qint32> m_parents;
    QList<QMatrix4x4> m_world;
    QList<qint32> m_sceneRoots;
    // Marks the nodes reachable from the default scene; bounds() ignores the others.
    QList<bool> m_visited;
};

// Splits the file into its JSON and BIN chunks. Each kind may occur once, JSON must come first,
// and the chunks must fill the file exactly.
bool Inspector::container()
{
    const qsizetype size = m_glb.size();
    // 20 bytes are the 12-byte file header plus one 8-byte chunk header, which makes the reads at
    // offsets 0 to 16 possible.
    if (size < 20 || size > MaxGlbBytes)
        return fail(QStringLiteral("GLB 大小必须在 20 B–64 MiB 范围内"));
    if (word(m_glb, 0) != GlbMagic || word(m_glb, 4) != 2 || qsizetype(word(m_glb, 8)) != size)
        return fail(QStringLiteral("文件不是长度一致的 glTF 2.0 Binary（GLB）"));

    QByteArray json;
    bool haveJson = false;
    bool haveBin = false;
    bool first = true;
    qsizetype offset = 12;
    // The condition guarantees a whole chunk header; a shorter remainder ends the loop and is
    // refused by the offset test after it.
    while (size - offset >= 8) {
        const quint32 length = word(m_glb, offset);
        const quint32 type = word(m_glb, offset + 4);
        const qsizetype data = offset + 8;
        // The length is compared with the bytes that remain rather than added to the offset first.
        // In a 100-byte file the first chunk's data starts at 20, so it may hold at most 80 bytes.
        if (length % 4 != 0 || quint64(length) > quint64(size - data))
            return fail(QStringLiteral("GLB chunk 长度越界"));
        if (first && type != ChunkJson)
            return fail(QStringLiteral("GLB 第一块必须是 JSON chunk"));
        first = false;
        if (type == ChunkJson) {
            if (haveJson)
                return fail(QStringLiteral("GLB 只能包含一个 JSON chunk"));
            if (length == 0)
                return fail(QStringLiteral("GLB JSON chunk 不能为空"));
            json = m_glb.mid(data, length);
            haveJson = true;
        } else if (type == ChunkBin) {
            if (haveBin)
                return fail(QStringLiteral("GLB 只能包含一个 BIN chunk"));
            r.binChunk = m_glb.mid(data, length);
            haveBin = true;
        } else {
            return fail(QStringLiteral("GLB 包含未知 chunk 类型"));
        }
        offset = data + qsizetype(length);
    }
    if (offset != size)
        return fail(QStringLiteral("GLB chunk 结构不完整"));

    // Chunks are padded to 4 bytes, and the JSON parser would take trailing zero bytes as garbage
    // after the document, so blanks and zeros are cut off first.
    qsizetype end = json.size();
    while (end > 0) {
        const char c = json.at(end - 1);
        if (c != ' ' && c != '\0' && c != '\n' && c != '\r' && c != '\t')
            break;
        --end;
    }
    json.truncate(end);
    if (json.size() > MaxJsonBytes)
        return fail(QStringLiteral("GLB JSON chunk 超过 1 MiB"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(QStringLiteral("GLB JSON chunk 无效"));
    r.document = document.object();
    return true;
}

// Checks the members that belong to the whole document and fills the tables for the stages that
// follow. What the runtime cannot show, such as extensions, cameras, animations, skins and
// samplers, is refused here instead of being dropped silently.
bool Inspector::documentRules()
{
    const QJsonObject &d = r.document;
    if (d.value(QLatin1String("asset")).toObject().value(QLatin1String("version")).toString() != QLatin1String("2.0"))
        return fail(QStringLiteral("GLB asset.version 必须为 2.0"));
    // An empty array declares nothing and is accepted; a value of another type is refused like a
    // filled array.
    for (const char *member : { "extensionsUsed", "extensionsRequired" }) {
        const QString key = QString::fromLatin1(member);
        if (d.contains(key) && !(d.value(key).isArray() && d.value(key).toArray().isEmpty()))
            return fail(QStringLiteral("当前游戏运行时尚未实现 glTF 扩展，正式 Mod 不允许 %1").arg(key));
    }
    if (d.contains(QLatin1String("extensions")))
        return fail(QStringLiteral("正式 Mod 不允许未声明或根级 glTF extensions 数据"));
    auto presentAndNotEmptyArray = [&d](const char *member) {
        const QString key = QString::fromLatin1(member);
        return d.contains(key) && !(d.value(key).isArray() && d.value(key).toArray().isEmpty());
    };
    if (presentAndNotEmptyArray("cameras"))
        return fail(QStringLiteral("正式 Mod 不支持 GLB 相机；请只导出模型网格"));
    if (presentAndNotEmptyArray("animations") || presentAndNotEmptyArray("skins"))
        return fail(QStringLiteral("正式 Mod 只接受静态 GLB，不支持动画或蒙皮"));

    // A missing or mistyped member reads as an empty array and so fails the size test.
    const QJsonArray buffers = d.value(QLatin1String("buffers")).toArray();
    if (buffers.size() != 1 || !buffers.at(0).isObject() || buffers.at(0).toObject().contains(QLatin1String("uri")))
        return fail(QStringLiteral("GLB 必须自包含一个 BIN buffer，禁止外部或 data URI"));
    // The BIN chunk may exceed the declared length by its padding alone: a buffer of 101 bytes
    // sits in a chunk of 104, three more than declared. A shorter chunk would leave declared data
    // without bytes.
    if (!jsonToBoundedInteger(buffers.at(0).toObject().value(QLatin1String("byteLength")), 1, MaxGlbBytes, m_bufferLength)
        || r.binChunk.isEmpty() || r.binChunk.size() < m_bufferLength || r.binChunk.size() > m_bufferLength + 3)
        return fail(QStringLiteral("GLB BIN 长度与 buffers[0].byteLength 不一致"));

    // These three may be absent, which later reads as an empty table, but if present they must be
    // arrays.
    auto optionalArray = [&d](const char *member) {
        const QString key = QString::fromLatin1(member);
        return !d.contains(key) || d.value(key).isArray();
    };
    if (!d.value(QLatin1String("nodes")).isArray() || !d.value(QLatin1String("meshes")).isArray()
        || !optionalArray("materials") || !optionalArray("textures") || !optionalArray("images"))
        return fail(QStringLiteral("GLB nodes/meshes/materials/textures/images 类型无效"));
    if (presentAndNotEmptyArray("samplers"))
        return fail(QStringLiteral("当前游戏运行时不支持自定义 texture sampler"));

    m_nodesJson = d.value(QLatin1String("nodes")).toArray();
    m_meshesJson = d.value(QLatin1String("meshes")).toArray();
    m_materialsJson = d.value(QLatin1String("materials")).toArray();
    m_texturesJson = d.value(QLatin1String("textures")).toArray();
    m_imagesJson = d.value(QLatin1String("images")).toArray();
    // Textures and images share the material limit. Nodes and meshes must not be empty, which
    // keeps the upper index bounds in nodes() at 0 or more.
    if (m_nodesJson.isEmpty() || m_nodesJson.size() > MaxNodes || m_meshesJson.isEmpty()
        || m_meshesJson.size() > MaxMeshes || m_materialsJson.size() > MaxMaterials
        || m_texturesJson.size() > MaxMaterials || m_imagesJson.size() > MaxMaterials)
        return fail(QStringLiteral("GLB 节点、网格、材质或纹理数量超过平台预算"));
    r.meshCount = qint32(m_meshesJson.size());
    r.materialCount = qint32(m_materialsJson.size());
    r.textureCount = qint32(m_texturesJson.size());

    QString error;
    // The views go first because the accessors are checked against them; missing members read as
    // empty arrays.
    if (!parseGlbBufferViews(d.value(QLatin1String("bufferViews")).toArray(), m_bufferLength, r.binChunk.size(), m_views,
                             error)
        || !parseGlbAccessors(d.value(QLatin1String("accessors")).toArray(), m_views, m_accessors, error))
        return fail(error);
    return true;
}

// Decodes each embedded image just to prove that it can be read; the decoded picture is not kept.
// The declared type must also agree with the format found in the bytes.
bool Inspector::images()
{
    static const QSet<QString> members{ QStringLiteral("name"), QStringLiteral("bufferView"), QStringLiteral("mimeType") };
    for (qsizetype i = 0; i < m_imagesJson.size(); ++i) {
        if (!m_imagesJson.at(i).isObject())
            return fail(QStringLiteral("GLB image[%1] 不是对象").arg(i));
        const QJsonObject image = m_imagesJson.at(i).toObject();
        QString unexpected;
        if (!hasOnlyAllowedKeys(image, members, &unexpected))
            return fail(QStringLiteral("GLB image 字段 %1 不受游戏运行时支持").arg(unexpected));
        qint64 view = 0;
        const QString mimeType = image.value(QLatin1String("mimeType")).toString();
        if (m_views.isEmpty() || !jsonToBoundedInteger(image.value(QLatin1String("bufferView")), 0, m_views.size() - 1, view)
            || (mimeType != QLatin1String("image/png") && mimeType != QLatin1String("image/jpeg")))
            return fail(QStringLiteral("GLB 图片必须以内嵌 PNG/JPEG bufferView 提供"));
        // The view's offset and length were checked against the BIN size, so mid() returns the
        // full range and does not cut it short.
        const QByteArray bytes = r.binChunk.mid(m_views.at(view).byteOffset, m_views.at(view).byteLength);
        QString error;
        if (!decodeIconImage(bytes, error))
            return fail(error);
        const QString format = detectedImageFormat(bytes);
        const bool matches = mimeType == QLatin1String("image/png")
            ? format == QLatin1String("png")
            : (format == QLatin1String("jpeg") || format == QLatin1String("jpg"));
        if (!matches)
            return fail(QStringLiteral("GLB image.mimeType 与实际图片格式不一致"));
    }
    return true;
}

bool Inspector::textures()
{
    static const QSet<QString> members{ QStringLiteral("name"), QStringLiteral("source") };
    for (qsizetype i = 0; i < m_texturesJson.size(); ++i) {
        if (!m_texturesJson.at(i).isObject())
            return fail(QStringLiteral("GLB texture[%1] 不是对象").arg(i));
        const QJsonObject texture = m_texturesJson.at(i).toObject();
        QString unexpected;
        if (!hasOnlyAllowedKeys(texture, members, &unexpected))
            return fail(QStringLiteral("GLB texture 字段 %1 不受游戏运行时支持").arg(unexpected));
        qint64 source = 0;
        // Without images the upper bound would be -1, so a texture is refused before its source is
        // looked at.
        if (m_imagesJson.isEmpty()
            || !jsonToBoundedInteger(texture.value(QLatin1String("source")), 0, m_imagesJson.size() - 1, source))
            return fail(QStringLiteral("GLB texture.source 没有指向合法的内嵌 image"));
    }
    return true;
}

// Works in two passes. The first validates all materials and changes nothing; the second recolours
// placeholders and can read the factors without further type or range checks.
bool Inspector::materials()
{
    static const QSet<QString> members{ QStringLiteral("name"), QStringLiteral("pbrMetallicRoughness") };
    static const QSet<QString> pbrMembers{ QStringLiteral("baseColorFactor"), QStringLiteral("baseColorTexture"),
                                           QStringLiteral("metallicFactor"), QStringLiteral("roughnessFactor") };
    static const QSet<QString> textureMembers{ QStringLiteral("index"), QStringLiteral("texCoord") };
    for (qsizetype i = 0; i < m_materialsJson.size(); ++i) {
        if (!m_materialsJson.at(i).isObject())
            return fail(QStringLiteral("GLB material[%1] 不是对象").arg(i));
        const QJsonObject material = m_materialsJson.at(i).toObject();
        QString unexpected;
        if (!hasOnlyAllowedKeys(material, members, &unexpected))
            return fail(QStringLiteral("GLB material 字段 %1 不受游戏运行时支持").arg(unexpected));
        // The block is optional, and without it there is nothing left to check in this material.
        if (!material.contains(QLatin1String("pbrMetallicRoughness")))
            continue;
        const QJsonValue pbrValue = material.value(QLatin1String("pbrMetallicRoughness"));
        if (!pbrValue.isObject())
            return fail(QStringLiteral("GLB material.pbrMetallicRoughness 必须是对象"));
        const QJsonObject pbr = pbrValue.toObject();
        if (!hasOnlyAllowedKeys(pbr, pbrMembers, &unexpected))
            return fail(QStringLiteral("GLB pbrMetallicRoughness 字段 %1 不受游戏运行时支持").arg(unexpected));
        if (pbr.contains(QLatin1String("baseColorFactor"))) {
            const QJsonValue factor = pbr.value(QLatin1String("baseColorFactor"));
            bool valid = factor.isArray() && factor.toArray().size() == 4;
            // A value that is not an array gives an empty loop, and valid keeps the false from the
            // line above.
            for (const QJsonValue &component : factor.toArray())
                valid = valid && isJsonNumberInRange(component, 0, 1);
            if (!valid)
                return fail(QStringLiteral("GLB baseColorFactor 必须是 4 个 0..1 有限数"));
        }
        for (const char *member : { "metallicFactor", "roughnessFactor" }) {
            const QString key = QString::fromLatin1(member);
            if (pbr.contains(key) && !isJsonNumberInRange(pbr.value(key), 0, 1))
                return fail(QStringLiteral("GLB %1 必须是 0..1 的有限数值").arg(key));
        }
        if (pbr.contains(QLatin1String("baseColorTexture"))) {
            const QJsonValue textureValue = pbr.value(QLatin1String("baseColorTexture"));
            if (!textureValue.isObject())
                return fail(QStringLiteral("GLB baseColorTexture 必须是对象"));
            const QJsonObject texture = textureValue.toObject();
            if (!hasOnlyAllowedKeys(texture, textureMembers, &unexpected))
                return fail(QStringLiteral("GLB baseColorTexture 字段 %1 不受游戏运行时支持").arg(unexpected));
            qint64 index = 0;
            qint64 texCoord = 0;
            // Only texture coordinate set 0 is accepted, which matches primitive(), where
            // TEXCOORD_0 is the one set allowed.
            if (m_texturesJson.isEmpty()
                || !jsonToBoundedInteger(texture.value(QLatin1String("index")), 0, m_texturesJson.size() - 1, index)
                || !readOptionalBoundedInteger(texture, QStringLiteral("texCoord"), 0, 0, 0, texCoord))
                return fail(QStringLiteral("GLB baseColorTexture.index/texCoord 无效"));
        }
    }

    // Exporters write a black placeholder when a model has no material; the
    // game would show it as a hole, so it becomes a neutral grey.
    for (qsizetype i = 0; i < m_materialsJson.size(); ++i) {
        QJsonObject material = m_materialsJson.at(i).toObject();
        QJsonObject pbr = material.value(QLatin1String("pbrMetallicRoughness")).toObject();
        const QJsonArray factor = pbr.value(QLatin1String("baseColorFactor")).toArray();
        // A material counts as a placeholder only if its name says so, it has no texture, and red,
        // green and blue are all at most 0.005 with some opacity. A missing factor has size 0 and
        // is skipped, since glTF then defaults to white, not black.
        if (!isPlaceholderMaterialName(material.value(QLatin1String("name")).toString())
            || pbr.contains(QLatin1String("baseColorTexture")) || factor.size() != 4
            || factor.at(0).toDouble() > 0.005 || factor.at(1).toDouble() > 0.005 || factor.at(2).toDouble() > 0.005
            || !(factor.at(3).toDouble() > 0))
            continue;
        // The alpha value is carried over, so a half-transparent placeholder stays half
        // transparent.
        pbr.insert(QStringLiteral("baseColorFactor"), QJsonArray{ 0.56, 0.62, 0.68, factor.at(3) });
        // An absent metallicFactor means 1 in glTF, so it is written out as 0 here; values that
        // the material states itself are left alone.
        if (!pbr.contains(QLatin1String("metallicFactor")))
            pbr.insert(QStringLiteral("metallicFactor"), 0);
        if (!pbr.contains(QLatin1String("roughnessFactor")))
            pbr.insert(QStringLiteral("roughnessFactor"), 0.72);
        material.insert(QStringLiteral("pbrMetallicRoughness"), pbr);
        // The array is a copy of the document's member, so the change reaches the output through
        // the insert after the loop.
        m_materialsJson.replace(i, material);
        r.materialsRecoloured = true;
    }
    if (r.materialsRecoloured)
        r.document.insert(QStringLiteral("materials"), m_materialsJson);
    return true;
}

// Resolves the primitives of each mesh into vertex and index lists. A record is appended even if
// other meshes hold the same data, so positions in m_meshes match the glTF mesh indices that nodes
// use.
bool Inspector::meshes()
{
    static const QSet<QString> members{ QStringLiteral("name"), QStringLiteral("primitives"), QStringLiteral("weights") };
    for (qsizetype i = 0; i < m_meshesJson.size(); ++i) {
        if (!m_meshesJson.at(i).isObject())
            return fail(QStringLiteral("GLB mesh[%1] 不是对象").arg(i));
        const QJsonObject meshJson = m_meshesJson.at(i).toObject();
        QString unexpected;
        if (!hasOnlyAllowedKeys(meshJson, members, &unexpected))
            return fail(QStringLiteral("GLB mesh 字段 %1 不受游戏运行时支持").arg(unexpected));
        // "weights" is in the member set so that it gets this clearer message rather than the one
        // for unknown members.
        if (meshJson.contains(QLatin1String("weights")))
            return fail(QStringLiteral("正式 Mod 暂不支持 mesh morph weights"));
        const QJsonArray primitives = meshJson.value(QLatin1String("primitives")).toArray();
        if (primitives.isEmpty() || primitives.size() > MaxPrimitives)
            return fail(QStringLiteral("GLB mesh 的 primitives 数量必须在 1–64 范围内"));
        GlbMeshRecord mesh;
        for (const QJsonValue &value : primitives) {
            if (!primitive(value, mesh))
                return false;
        }
        m_meshes.append(mesh);
    }
    return true;
}

// Checks one primitive completely before it copies geometry, then adds its counts to the mesh and
// to the file totals. Once it succeeds, the stored indices are below the vertex count and make
// whole triangles, which the preview and bounds code relies on.
bool Inspector::primitive(const QJsonValue &value, GlbMeshRecord &mesh)
{
    static const QSet<QString> members{ QStringLiteral("attributes"), QStringLiteral("indices"),
                                        QStringLiteral("material"), QStringLiteral("mode"), QStringLiteral("targets") };
    if (!value.isObject())
        return fail(QStringLiteral("GLB primitive 不是对象"));
    const QJsonObject object = value.toObject();
    QString unexpected;
    if (!hasOnlyAllowedKeys(object, members, &unexpected))
        return fail(QStringLiteral("GLB primitive 字段 %1 不受游戏运行时支持").arg(unexpected));
    // An absent mode counts as 4, triangles, the glTF default.
    qint64 mode = 0;
    if (!readOptionalBoundedInteger(object, QStringLiteral("mode"), 4, 0, 6, mode) || mode != 4)
        return fail(QStringLiteral("正式 Mod 只允许 TRIANGLES 网格"));
    if (object.contains(QLatin1String("material"))) {
        qint64 material = 0;
        if (m_materialsJson.isEmpty()
            || !jsonToBoundedInteger(object.value(QLatin1String("material")), 0, m_materialsJson.size() - 1, material))
            return fail(QStringLiteral("GLB primitive 材质索引越界"));
    }
    const QJsonValue attributesValue = object.value(QLatin1String("attributes"));
    if (!attributesValue.isObject())
        return fail(QStringLiteral("GLB primitive 缺少 attributes 对象"));
    const QJsonObject attributes = attributesValue.toObject();
    if (!attributes.contains(QLatin1String("POSITION")))
        return fail(QStringLiteral("GLB primitive 缺少 POSITION accessor"));

    QString error;
    qint32 positionIndex = 0;
    if (!readAccessorIndex(attributes.value(QLatin1String("POSITION")), m_accessors.size(), positionIndex,
                           QStringLiteral("POSITION"), error))
        return fail(error);
    const GlbAccessor position = m_accessors.at(positionIndex);
    // The reads below take three floats per vertex at offsets 0, 4 and 8, so another type or
    // component would be misread.
    if (position.type != QLatin1String("VEC3") || position.componentType != GlbFloatComponent || position.normalized
        || position.byteOffset % 4 != 0)
        return fail(QStringLiteral("GLB POSITION 必须是 4 字节对齐的 FLOAT VEC3 accessor"));

    // An accessor is marked only after it has passed.
    auto scanOnce = [this](qint32 index, QString &scanError) {
        if (m_checkedAccessors.contains(index))
            return true;
        if (!m_accessors.at(index).checkFiniteFloats(r.binChunk, scanError))
            return false;
        m_checkedAccessors.insert(index);
        return true;
    };

    // Keys in ascending order, as the document keeps them.
    QStringList names = attributes.keys();
    std::sort(names.begin(), names.end());
    // POSITION goes through this loop as well, and that is where its values are tested for NaN and
    // infinity before they are copied below.
    for (const QString &name : std::as_const(names)) {
        if (name != QLatin1String("POSITION") && name != QLatin1String("NORMAL") && name != QLatin1String("TEXCOORD_0"))
            return fail(QStringLiteral("GLB primitive attribute %1 不受游戏运行时支持；只允许 POSITION/NORMAL/TEXCOORD_0").arg(name));
        qint32 index = 0;
        if (!readAccessorIndex(attributes.value(name), m_accessors.size(), index,
                               QStringLiteral("attribute %1").arg(name), error))
            return fail(error);
        const GlbAccessor &accessor = m_accessors.at(index);
        // Attributes are parallel arrays, one entry per vertex, so their counts must agree.
        if (accessor.count != position.count || accessor.byteOffset % 4 != 0)
            return fail(QStringLiteral("GLB primitive 顶点属性数量或 4 字节对齐不一致"));
        const bool floatData = accessor.componentType == GlbFloatComponent && !accessor.normalized;
        if ((name == QLatin1String("NORMAL") && !(floatData && accessor.type == QLatin1String("VEC3")))
            || (name == QLatin1String("TEXCOORD_0") && !(floatData && accessor.type == QLatin1String("VEC2"))))
            return fail(QStringLiteral("GLB NORMAL/TEXCOORD_0 必须与游戏运行时支持格式一致"));
        if (!scanOnce(index, error))
            return fail(error);
    }

    // Morph targets are refused in any case, but they are examined first so that a malformed one
    // is reported as such. An empty array passes.
    if (object.contains(QLatin1String("targets"))) {
        const QJsonValue targetsValue = object.value(QLatin1String("targets"));
        if (!targetsValue.isArray())
            return fail(QStringLiteral("GLB primitive.targets 必须是数组"));
        const QJsonArray targets = targetsValue.toArray();
        for (const QJsonValue &targetValue : targets) {
            if (!targetValue.isObject())
                return fail(QStringLiteral("GLB morph target 不是对象"));
            const QJsonObject target = targetValue.toObject();
            QStringList targetNames = target.keys();
            std::sort(targetNames.begin(), targetNames.end());
            for (const QString &name : std::as_const(targetNames)) {
                qint32 index = 0;
                if (!readAccessorIndex(target.value(name), m_accessors.size(), index,
                                       QStringLiteral("morph target %1").arg(name), error))
                    return fail(error);
                const GlbAccessor &accessor = m_accessors.at(index);
                if (accessor.count != position.count || accessor.byteOffset % 4 != 0)
                    return fail(QStringLiteral("GLB morph target 数量或对齐无效"));
                if (!scanOnce(index, error))
                    return fail(error);
            }
        }
        if (!targets.isEmpty())
            return fail(QStringLiteral("正式 Mod 暂不支持 morph target，请在导出前应用变形"));
    }

    GlbPrimitiveRecord record;
    record.positions.reserve(position.count);
    record.positionsFloat.reserve(position.count);
    for (qint64 i = 0; i < position.count; ++i) {
        // The stride may exceed 12 bytes when attributes are interleaved: with offset 0 and stride
        // 32, vertex 2 starts at byte 64.
        const qint64 at = position.byteOffset + qint64(position.byteStride) * i;
        const float x = readFloatAt(r.binChunk, at);
        const float y = readFloatAt(r.binChunk, at + 4);
        const float z = readFloatAt(r.binChunk, at + 8);
        record.positionsFloat.append(QVector3D(x, y, z));
        record.positions.append({ double(x), double(y), double(z) });
    }

    // Without an index accessor the vertices are taken in order, so their number must itself be a
    // multiple of 3.
    qint64 indexCount = position.count;
    const GlbAccessor *indexAccessor = nullptr;
    if (object.contains(QLatin1String("indices"))) {
        qint32 index = 0;
        if (!readAccessorIndex(object.value(QLatin1String("indices")), m_accessors.size(), index,
                               QStringLiteral("indices"), error))
            return fail(error);
        // The pointer stays valid because m_accessors is not changed after documentRules().
        indexAccessor = &m_accessors.at(index);
        const int type = indexAccessor->componentType;
        // The accessor's own byteStride is never 0 after parsing, so the test for an explicit
        // stride has to look at the view.
        if (indexAccessor->type != QLatin1String("SCALAR") || indexAccessor->normalized
            || (type != 5121 && type != 5123 && type != 5125)
            || m_views.at(indexAccessor->bufferView).byteStride != 0)
            return fail(QStringLiteral("GLB 索引只允许无步长的 UNSIGNED_BYTE/SHORT/INT SCALAR"));
        // A budget, not a format fault; the converter refuses with the same words.
        if (indexAccessor->count > MaxIndexCount)
            return fail(QStringLiteral("单个网格图元的三角面超过 166666 个（索引上限 500000 个），请把该网格拆分为多个部件后重试"));
        indexCount = indexAccessor->count;
    }
    if (indexCount < 1 || indexCount % 3 != 0)
        return fail(QStringLiteral("GLB 顶点或三角形索引数量无效"));

    const qint64 vertices = position.count;
    const qint64 triangles = indexCount / 3;
    // Tested before the totals are raised, so they stay within the budget and the casts to qint32
    // below cannot overflow.
    if (m_fileVertices + vertices > MaxVertices || m_fileTriangles + triangles > MaxTriangles)
        return fail(QStringLiteral("GLB 超过 50 万顶点或 50 万三角面预算"));
    m_fileVertices += vertices;
    m_fileTriangles += triangles;
    mesh.vertexCount += qint32(vertices);
    mesh.triangleCount += qint32(triangles);

    record.indices.reserve(indexCount);
    for (qint64 i = 0; i < indexCount; ++i) {
        const quint32 vertex = indexAccessor ? indexAccessor->readIndex(r.binChunk, i) : quint32(i);
        // With 4 vertices, index 3 is accepted and index 4 refused. Later code uses these values
        // as list positions without testing them again.
        if (vertex >= quint32(position.count))
            return fail(QStringLiteral("GLB 索引引用了不存在的顶点"));
        record.indices.append(vertex);
    }
    mesh.primitives.append(record);
    return true;
}

// Checks each node, gives it a usable name, reduces its transform to translation, rotation and
// scale, and records the parent links. Edits go to a copy of the node array, which replaces the
// document's array only if something was rewritten. Cycles are left for hierarchy() to find.
bool Inspector::nodes()
{
    static const QSet<QString> members{ QStringLiteral("name"), QStringLiteral("mesh"), QStringLiteral("children"),
                                        QStringLiteral("translation"), QStringLiteral("rotation"),
                                        QStringLiteral("scale"), QStringLiteral("matrix"), QStringLiteral("skin"),
                                        QStringLiteral("weights") };
    static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    const qsizetype count = m_nodesJson.size();
    m_parents = QList<qint32>(count, -1);
    QJsonArray working = m_nodesJson;
    for (qsizetype i = 0; i < count; ++i) {
        if (!m_nodesJson.at(i).isObject())
            return fail(QStringLiteral("GLB node[%1] 不是对象").arg(i));
        QJsonObject node = m_nodesJson.at(i).toObject();
        QString unexpected;
        if (!hasOnlyAllowedKeys(node, members, &unexpected))
            return fail(QStringLiteral("GLB node 字段 %1 不受游戏运行时支持").arg(unexpected));
        const bool hasMatrix = node.contains(QLatin1String("matrix"));
        if (hasMatrix && (node.contains(QLatin1String("translation")) || node.contains(QLatin1String("rotation"))
                          || node.contains(QLatin1String("scale"))))
            return fail(QStringLiteral("GLB node.matrix 不能与 translation/rotation/scale 同时出现"));
        if (node.contains(QLatin1String("skin")) || node.contains(QLatin1String("weights")))
            return fail(QStringLiteral("正式 Mod 节点不支持蒙皮或 morph weights"));
        if (node.contains(QLatin1String("name")) && !node.value(QLatin1String("name")).isString())
            return fail(QStringLiteral("GLB node.name 必须是字符串"));

        GlbNodeRecord record;
        record.name = node.value(QLatin1String("name")).toString();
        // A name made of blanks counts as missing too; node 5 then becomes "Node_5".
        const bool generated = record.name.trimmed().isEmpty();
        if (generated)
            record.name = QStringLiteral("Node_%1").arg(i);
        // The name becomes one segment of an anchor path, so a slash inside it would be read as
        // two segments. Generated names pass through the same test.
        if (record.name != record.name.trimmed() || record.name.contains(QLatin1Char('/'))
            || record.name.contains(QLatin1Char('\\')) || control.match(record.name).hasMatch()
            || !isSafeRelativePath(record.name))
            return fail(QStringLiteral("GLB 节点名 '%1' 无法安全转换为 Unity Transform.Find 挂点路径").arg(record.name));
        bool changed = false;
        if (generated) {
            node.insert(QStringLiteral("name"), record.name);
            r.nodeNamesAssigned = true;
            changed = true;
        }

        if (node.contains(QLatin1String("mesh"))) {
            qint64 mesh = 0;
            if (!jsonToBoundedInteger(node.value(QLatin1String("mesh")), 0, m_meshesJson.size() - 1, mesh))
                return fail(QStringLiteral("GLB node.mesh 索引越界"));
            record.mesh = qint32(mesh);
        }

        QList<float> translation;
        QList<float> rotation;
        QList<float> scale;
        QString error;
        // A matrix is replaced by its three parts in the JSON too, so the rewritten file and the
        // record describe the transform in the same form.
        if (hasMatrix) {
            if (!decomposeNodeMatrix(node.value(QLatin1String("matrix")), translation, rotation, scale, error))
                return fail(error);
            node.remove(QStringLiteral("matrix"));
            node.insert(QStringLiteral("translation"), toJsonArray(translation));
            node.insert(QStringLiteral("rotation"), toJsonArray(rotation));
            node.insert(QStringLiteral("scale"), toJsonArray(scale));
            r.nodeMatricesRewritten = true;
            changed = true;
        } else if (!readNodeFloatArray(node, QStringLiteral("translation"), { 0, 0, 0 }, translation, error)
                   || !readNodeFloatArray(node, QStringLiteral("rotation"), { 0, 0, 0, 1 }, rotation, error)
                   || !readNodeFloatArray(node, QStringLiteral("scale"), { 1, 1, 1 }, scale, error)) {
            return fail(error);
        }

        // glTF stores a quaternion as x, y, z, w while QQuaternion takes the scalar first, hence
        // the index order 3, 0, 1, 2.
        QQuaternion quaternion(rotation.at(3), rotation.at(0), rotation.at(1), rotation.at(2));
        // A quaternion of length close to zero has no direction to normalise.
        const float lengthSquared = quaternion.lengthSquared();
        if (!std::isfinite(lengthSquared) || !(lengthSquared > 1e-12f))
            return fail(QStringLiteral("GLB node.rotation 不是有效四元数"));
        quaternion.normalize();
        record.translation = translation;
        record.rotation = quaternion;
        record.scale = scale;
        // The QMatrix4x4 calls multiply on the right, so a point is scaled first, then rotated,
        // then moved. Changing their order would change the result.
        record.localMatrix.translate(translation.at(0), translation.at(1), translation.at(2));
        record.localMatrix.rotate(quaternion);
        record.localMatrix.scale(scale.at(0), scale.at(1), scale.at(2));
        if (!matrixIsFinite(record.localMatrix))
            return fail(QStringLiteral("GLB node Transform 计算结果包含 NaN 或 Infinity"));

        if (node.contains(QLatin1String("children"))) {
            const QJsonValue childrenValue = node.value(QLatin1String("children"));
            if (!childrenValue.isArray())
                return fail(QStringLiteral("GLB node.children 必须是节点索引数组"));
            for (const QJsonValue &childValue : childrenValue.toArray()) {
                qint64 child = 0;
                // A child that already has a parent is refused, which also catches the same child
                // listed twice by one node. A node that lists itself gets through here, but it is
                // then no root and hierarchy() cannot reach it.
                if (!jsonToBoundedInteger(childValue, 0, count - 1, child) || m_parents.at(child) != -1)
                    return fail(QStringLiteral("GLB 节点子项越界、重复或存在多个父节点"));
                m_parents[child] = qint32(i);
                record.children.append(qint32(child));
            }
        }
        if (changed)
            working.replace(i, node);
        m_nodes.append(record);
    }
    if (r.nodeMatricesRewritten || r.nodeNamesAssigned)
        r.document.insert(QStringLiteral("nodes"), working);
    return true;
}

// Computes the world matrices breadth first from the roots and uses the same walk to find cycles.
// Since a node has at most one parent, the nodes of a cycle cannot be reached from a root: with
// root 0 and nodes 1 and 2 listing each other, just 1 of 3 is reached.
bool Inspector::hierarchy()
{
    const qsizetype count = m_nodes.size();
    QList<qint32> queue;
    for (qsizetype i = 0; i < count; ++i) {
        if (m_parents.at(i) == -1)
            queue.append(qint32(i));
    }
    // Every node has a parent, which a finite tree cannot have.
    if (queue.isEmpty())
        return fail(QStringLiteral("GLB 节点层级存在循环，找不到根节点"));
    m_world = QList<QMatrix4x4>(count);
    for (qint32 root : std::as_const(queue))
        m_world[root] = m_nodes.at(root).localMatrix;
    qsizetype reached = 0;
    // The queue grows while it is walked, so the loop goes by index and reads the size again each
    // time.
    for (qsizetype head = 0; head < queue.size(); ++head) {
        const qint32 node = queue.at(head);
        ++reached;
        if (!matrixIsFinite(m_world.at(node)))
            return fail(QStringLiteral("GLB 节点世界 Transform 包含 NaN 或 Infinity"));
        for (qint32 child : m_nodes.at(node).children) {
            // The parent's matrix is final at this point because a node is queued only after its
            // own world matrix is set.
            m_world[child] = m_world.at(node) * m_nodes.at(child).localMatrix;
            queue.append(child);
        }
    }
    if (reached < count)
        return fail(QStringLiteral("GLB 节点层级存在循环"));
    return true;
}

// Counts a mesh once for each node that uses it, so three nodes sharing a mesh of 200000 triangles
// exceed the budget although the file stores it once. All nodes count, including those outside the
// default scene, and these totals are the ones reported in the result.
bool Inspector::instancing()
{
    qint64 vertices = 0;
    qint64 triangles = 0;
    for (const GlbNodeRecord &node : std::as_const(m_nodes)) {
        if (node.mesh < 0)
            continue;
        vertices += m_meshes.at(node.mesh).vertexCount;
        triangles += m_meshes.at(node.mesh).triangleCount;
        if (vertices > MaxVertices || triangles > MaxTriangles)
            return fail(QStringLiteral("GLB 节点实例化后超过 50 万顶点或 50 万三角面预算"));
    }
    r.vertexCount = qint32(vertices);
    r.triangleCount = qint32(triangles);
    return true;
}

// Picks the nodes from which traversal() starts. Without usable scenes it takes all parentless
// nodes, but a file that names a default scene must really have it.
bool Inspector::defaultScene()
{
    const QJsonObject &d = r.document;
    const bool declared = d.contains(QLatin1String("scene"));
    // Returns true so that the callers can return its result directly.
    auto allRoots = [this] {
        for (qsizetype i = 0; i < m_nodes.size(); ++i) {
            if (m_parents.at(i) == -1)
                m_sceneRoots.append(qint32(i));
        }
        return true;
    };
    if (!d.contains(QLatin1String("scenes"))) {
        if (declared)
            return fail(QStringLiteral("GLB 声明了默认 scene，但缺少 scenes 数组"));
        return allRoots();
    }
    if (!d.value(QLatin1String("scenes")).isArray())
        return fail(QStringLiteral("GLB scenes 必须是数组"));
    const QJsonArray scenes = d.value(QLatin1String("scenes")).toArray();
    if (scenes.isEmpty()) {
        if (declared)
            return fail(QStringLiteral("GLB 声明了默认 scene，但 scenes 数组为空"));
        return allRoots();
    }
    qint64 sceneIndex = 0;
    // An absent "scene" selects the first entry.
    if (!readOptionalBoundedInteger(d, QStringLiteral("scene"), 0, 0, scenes.size() - 1, sceneIndex)
        || !scenes.at(sceneIndex).isObject())
        return fail(QStringLiteral("GLB 默认 scene 索引或对象无效"));
    const QJsonObject scene = scenes.at(sceneIndex).toObject();
    // A scene without nodes is accepted here and leaves no roots; bounds() then refuses the file
    // because no vertex is reachable.
    if (!scene.contains(QLatin1String("nodes")))
        return true;
    if (!scene.value(QLatin1String("nodes")).isArray())
        return fail(QStringLiteral("GLB scene.nodes 必须是节点索引数组"));
    QSet<qint32> listed;
    for (const QJsonValue &value : scene.value(QLatin1String("nodes")).toArray()) {
        qint64 node = 0;
        // A scene may list only real roots. A node with a parent would otherwise be an entry point
        // in the middle of a tree.
        if (!jsonToBoundedInteger(value, 0, m_nodes.size() - 1, node) || m_parents.at(node) != -1
            || listed.contains(qint32(node)))
            return fail(QStringLiteral("GLB 场景根节点重复、越界或已经属于其他父节点"));
        listed.insert(qint32(node));
        m_sceneRoots.append(qint32(node));
    }
    return true;
}

// Walks the default scene breadth first and records path, marker, transform and preview lines for
// each node. m_visited stays false for nodes outside the scene, which keeps them out of the
// bounds.
bool Inspector::traversal()
{
    const qsizetype count = m_nodes.size();
    m_visited = QList<bool>(count, false);
    QList<QString> paths(count);
    QSet<QString> names;
    int budget = InspectionPreviewLineBudget;
    QList<qint32> queue = m_sceneRoots;
    for (qsizetype head = 0; head < queue.size(); ++head) {
        const qint32 index = queue.at(head);
        if (m_visited.at(index))
            continue;
        m_visited[index] = true;
        const GlbNodeRecord &node = m_nodes.at(index);
        const qint32 parent = m_parents.at(index);
        // The parent's path is already filled in, because children are queued only when their
        // parent has been handled. A hand below an arm gets a path such as "Body/Arm/Hand".
        const QString path = parent < 0 ? node.name : paths.at(parent) + QLatin1Char('/') + node.name;
        paths[index] = path;
        // Names must be unique in the whole scene and not just among siblings, so two branches
        // cannot both end in "Hand".
        if (!isSafeRelativePath(path) || names.contains(node.name))
            return fail(QStringLiteral("GLB 默认场景节点路径过长、不安全或末段名称重复，无法可靠绑定挂点"));
        names.insert(node.name);
        r.nodePaths.append(path);

        // The fourth column of the world matrix is its translation, that is, the node's origin in
        // scene coordinates.
        const QVector4D origin = m_world.at(index).column(3);
        const float x = origin.x(), y = origin.y(), z = origin.z();
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            return fail(QStringLiteral("GLB 节点挂点位置包含 NaN 或 Infinity"));
        r.nodeMarkers.append(QVariantMap{ { QStringLiteral("path"), path }, { QStringLiteral("x"), double(x) },
                                          { QStringLiteral("y"), double(y) }, { QStringLiteral("z"), double(z) } });

        QVariantList lines;
        const GlbMeshRecord *mesh = node.mesh >= 0 ? &m_meshes.at(node.mesh) : nullptr;
        // At least 3 lines must be left, otherwise cap would be 0 and the division below would
        // fail.
        if (m_preview && mesh && budget >= 3) {
            const int cap = std::min(budget, NodePreviewLineCap) / 3;
            // Rounds up so that the samples spread over the whole mesh: with 1000 triangles and a
            // cap of 64 the step is (1000 + 63) / 64 = 16, and 63 triangles are drawn.
            const qint64 step = std::max<qint64>(1, (qint64(mesh->triangleCount) + cap - 1) / cap);
            qint64 earlier = 0;
            for (const GlbPrimitiveRecord &primitive : mesh->primitives) {
                const qint64 triangles = primitive.indices.size() / 3;
                // Continues the sampling across primitive borders. With step 4 and 10 earlier
                // triangles, j starts at (4 - 2) % 4 = 2, which is triangle 12 of the mesh, the
                // next multiple of 4.
                for (qint64 j = (step - earlier % step) % step; j < triangles && lines.size() < 3 * cap; j += step) {
                    for (int e = 0; e < 3; ++e) {
                        // These points are in the mesh's own coordinates, without the node's
                        // transform. (e + 1) % 3 closes the triangle from its last corner back to
                        // the first.
                        const auto &a = primitive.positions.at(primitive.indices.at(3 * j + e));
                        const auto &b = primitive.positions.at(primitive.indices.at(3 * j + (e + 1) % 3));
                        lines.append(QVariantMap{ { QStringLiteral("a"), vectorToVariantList(a[0], a[1], a[2]) },
                                                  { QStringLiteral("b"), vectorToVariantList(b[0], b[1], b[2]) } });
                    }
                }
                earlier += triangles;
            }
            budget -= int(lines.size());
        }

        const QVector3D euler = node.rotation.toEulerAngles();
        // meshPreviewTruncated compares the lines drawn with three per triangle, so it is also
        // true for a mesh that got no lines because the budget was spent or no preview was asked
        // for.
        r.nodeDefinitions.append(QVariantMap{
            { QStringLiteral("anchorPath"), path },
            { QStringLiteral("sourceName"), node.name },
            { QStringLiteral("hasMesh"), mesh != nullptr },
            { QStringLiteral("collisionTriangleCount"), mesh ? mesh->triangleCount : 0 },
            { QStringLiteral("collisionPrimitiveCount"), mesh ? qint32(mesh->primitives.size()) : 0 },
            { QStringLiteral("meshPreviewLines"), lines },
            { QStringLiteral("meshPreviewTruncated"), mesh && lines.size() < 3 * qsizetype(mesh->triangleCount) },
            { QStringLiteral("translation"), toVariantList(node.translation) },
            { QStringLiteral("rotation"), vectorToVariantList(node.rotation.x(), node.rotation.y(), node.rotation.z())
                                              << double(node.rotation.scalar()) },
            { QStringLiteral("rotationEuler"), vectorToVariantList(euler.x(), euler.y(), euler.z()) },
            { QStringLiteral("scale"), toVariantList(node.scale) },
        });
        queue.append(node.children);
    }
    return true;
}

// Transforms each vertex of the visited nodes into scene space, takes the enclosing box and, for a
// preview, collects triangle edges scaled to that box. The edges must wait for the normaliser
// because the box is known only after the last vertex.
bool Inspector::bounds()
{
    constexpr double Largest = std::numeric_limits<double>::max();
    // Starting with the limits reversed lets the first point set both minimum and maximum.
    r.boundsMin = { Largest, Largest, Largest };
    r.boundsMax = { -Largest, -Largest, -Largest };
    QList<std::array<std::array<double, 3>, 2>> edges;
    bool any = false;
    for (qsizetype index = 0; index < m_nodes.size(); ++index) {
        const GlbNodeRecord &node = m_nodes.at(index);
        if (!m_visited.at(index) || node.mesh < 0)
            continue;
        const QMatrix4x4 &world = m_world.at(index);
        for (const GlbPrimitiveRecord &primitive : m_meshes.at(node.mesh).primitives) {
            QList<std::array<double, 3>> transformed;
            transformed.reserve(primitive.positionsFloat.size());
            for (const QVector3D &position : primitive.positionsFloat) {
                const QVector3D p = world.map(position);
                // Finite positions and a finite matrix can still overflow when multiplied, so the
                // product is tested again.
                if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z()))
                    return fail(QStringLiteral("GLB 默认场景 Transform 产生 NaN 或 Infinity"));
                const std::array<double, 3> point{ double(p.x()), double(p.y()), double(p.z()) };
                for (int axis = 0; axis < 3; ++axis) {
                    r.boundsMin[axis] = std::min(r.boundsMin[axis], point[axis]);
                    r.boundsMax[axis] = std::max(r.boundsMax[axis], point[axis]);
                }
                transformed.append(point);
                any = true;
            }
            if (!m_preview || primitive.indices.size() < 3)
                continue;
            // Takes triangles from the start of each primitive until 1200 edges are reached. The
            // cap stops only the edges; vertices of later meshes still count towards the bounds.
            for (qsizetype j = 0; 3 * j + 2 < primitive.indices.size() && edges.size() < ScenePreviewEdgeCap; ++j) {
                for (int e = 0; e < 3; ++e)
                    edges.append({ transformed.at(primitive.indices.at(3 * j + e)),
                                   transformed.at(primitive.indices.at(3 * j + (e + 1) % 3)) });
            }
        }
    }
    // Without a single vertex the limits would still hold their reversed start values.
    if (!any)
        return fail(QStringLiteral("GLB 默认场景没有可达的网格顶点，无法生成可靠碰撞范围"));
    if (m_preview) {
        PreviewNormalizer normalizer;
        // The lower limit keeps the division in map() defined for a model whose points all
        // coincide.
        double extent = 0.001;
        for (int axis = 0; axis < 3; ++axis) {
            normalizer.centre[axis] = (r.boundsMin[axis] + r.boundsMax[axis]) / 2;
            extent = std::max(extent, r.boundsMax[axis] - r.boundsMin[axis]);
        }
        normalizer.extent = extent;
        for (const auto &edge : std::as_const(edges)) {
            const auto a = normalizer.map(edge[0]);
            const auto b = normalizer.map(edge[1]);
            r.previewLines.append(QVariantMap{ { QStringLiteral("x1"), a[0] }, { QStringLiteral("y1"), a[1] },
                                               { QStringLiteral("z1"), a[2] }, { QStringLiteral("x2"), b[0] },
                                               { QStringLiteral("y2"), b[1] }, { QStringLiteral("z2"), b[2] } });
        }
    }
    return true;
}

// Writes a new GLB only if something was rewritten; otherwise normalizedGlb stays empty, which
// importGlb reads as "commit the source bytes". ok is set last, so a failed write leaves the
// inspection failed.
bool Inspector::finish()
{
    if (r.nodeMatricesRewritten || r.nodeNamesAssigned || r.materialsRecoloured) {
        QString error;
        if (!writeGlb(r.document, r.binChunk, r.normalizedGlb, error))
            return fail(error);
    }
    r.ok = true;
    return true;
}

} // namespace

// Runs one inspection on a new result. After a refusal the result may still hold what the earlier
// stages filled in, so callers must test ok before using the other fields.
GlbInspection ModCreatorService::inspectGlb(const QByteArray &glb, bool buildPreview)
{
    GlbInspection result;
    Inspector inspector(glb, buildPreview, result);
    if (!inspector.run())
        result.ok = false;
    return result;
}
