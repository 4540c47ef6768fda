/*
 * Takes a converter GLB apart, refuses whatever falls outside a narrow allowed form, edits the
 * remaining JSON and packs it again with the BIN bytes untouched. canonicalizeConverterGlb drives
 * this: splitConverterGlb yields the JSON root and the BIN bytes, the root-level checks run first,
 * then materials, meshes and nodes are edited as copies and put back, and writeGlb builds the
 * result. The first finding ends the run, so message describes a single problem. Lossy material
 * changes gather in one flag on the way, which is reported only on success.
 */
#include "convertercanonical.h"

#include "glbsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

constexpr qsizetype MaxJsonBytes = 1024 * 1024;
constexpr qint64 MaxGlbBytes = 64 * 1024 * 1024;

// Names that may be declared in extensionsUsed. The list is wider than what a material may carry:
// KHR_materials_volume passes as a declaration, but canonicalMaterial refuses a material that
// really uses it.
const QStringList &allowedExtensionsUsed()
{
    static const QStringList names{ QStringLiteral("FB_ngon_encoding"), QStringLiteral("KHR_materials_specular"),
                                    QStringLiteral("KHR_materials_volume") };
    return names;
}

// Returns false so that a check can set its message and leave the calling function in one
// statement.
bool fail(QString &message, const QString &text)
{
    message = text;
    return false;
}

// Replaces value by its clamp into [0, 1]; false for a value that is not a
// finite JSON number.
bool clampUnit(QJsonValue &value, bool &changed)
{
    // Must come before the clamp: comparisons with NaN are false, so std::clamp would hand a NaN
    // back unchanged.
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return false;
    const double original = value.toDouble();
    const double clamped = std::clamp(original, 0.0, 1.0);
    // 1.3 becomes 1.0 and sets changed, while 0.4 leaves both alone. changed is never set back to
    // false, so one flag can gather the outcome of many calls.
    if (clamped != original) {
        value = clamped;
        changed = true;
    }
    return true;
}

// Edits material in place and may leave it half edited when it returns false; the caller then
// gives up the whole document.
bool canonicalMaterial(QJsonObject &material, bool &downgraded, QString &message)
{
    if (material.contains(QLatin1String("extensions"))) {
        const QJsonValue extensions = material.value(QLatin1String("extensions"));
        if (!extensions.isObject())
            return fail(message, QStringLiteral("FBX 转换材质扩展结构无效"));
        const QJsonObject object = extensions.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key() != QLatin1String("KHR_materials_specular"))
                return fail(message, QStringLiteral("FBX 转换材质包含无法安全降级的扩展：%1").arg(it.key()));
            if (!it.value().isObject())
                return fail(message, QStringLiteral("FBX 转换材质的 KHR_materials_specular 结构无效"));
            const QJsonObject specular = it.value().toObject();
            for (auto member = specular.begin(); member != specular.end(); ++member) {
                // Only the two plain factors may be discarded. Any other member, such as a
                // specular texture, would lose picture content, so it is refused.
                if (member.key() != QLatin1String("specularFactor")
                    && member.key() != QLatin1String("specularColorFactor"))
                    return fail(message, QStringLiteral("FBX 的高光贴图无法无损转换为当前基础 PBR，请在 3ds Max 烘焙为 "
                                                        "Base Color 后重试"));
            }
        }
        // The specular values are dropped, not folded into other factors.
        material.remove(QLatin1String("extensions"));
        downgraded = true;
    }

    const QJsonValue pbrValue = material.value(QLatin1String("pbrMetallicRoughness"));
    if (pbrValue.isObject()) {
        QJsonObject pbr = pbrValue.toObject();
        // An absent factor stays absent: the glTF default for both is 1, which is already in
        // range.
        for (const QLatin1String name : { QLatin1String("metallicFactor"), QLatin1String("roughnessFactor") }) {
            if (!pbr.contains(name))
                continue;
            QJsonValue factor = pbr.value(name);
            if (!clampUnit(factor, downgraded))
                return fail(message, QStringLiteral("FBX 转换材质的 %1 不是有限数值").arg(name));
            // value() returned a copy, so the clamped factor has to be put back; the same holds
            // for the colour array and for pbr itself below.
            pbr.insert(name, factor);
        }
        if (pbr.contains(QLatin1String("baseColorFactor"))) {
            const QJsonValue colorValue = pbr.value(QLatin1String("baseColorFactor"));
            if (!colorValue.isArray() || colorValue.toArray().size() != 4)
                return fail(message, QStringLiteral("FBX 转换材质的 Base Color 结构无效"));
            QJsonArray color = colorValue.toArray();
            // Alpha is clamped along with the colour: [1.2, 0.5, -0.1, 1] becomes [1, 0.5, 0, 1].
            for (qsizetype i = 0; i < color.size(); ++i) {
                QJsonValue component = color.at(i);
                if (!clampUnit(component, downgraded))
                    return fail(message, QStringLiteral("FBX 转换材质的 Base Color 包含无效数值"));
                color.replace(i, component);
            }
            pbr.insert(QLatin1String("baseColorFactor"), color);
        }
        material.insert(QLatin1String("pbrMetallicRoughness"), pbr);
    }
    return true;
}

} // namespace

bool writeGlb(const QJsonObject &document, const QByteArray &bin, QByteArray &output, QString &message)
{
    QByteArray json = QJsonDocument(document).toJson(QJsonDocument::Compact);
    // Measured before the padding, which cannot break the limit: 1 MiB is itself a multiple of 4,
    // so rounding up stops there at the latest.
    if (json.isEmpty() || json.size() > MaxJsonBytes)
        return fail(message, QStringLiteral("规范化后的 GLB JSON 超过 1 MiB 安全上限"));
    while (json.size() % 4 != 0)
        json.append(' ');
    // The BIN bytes are not padded here; they must arrive non-empty and already aligned to 4.
    if (bin.isEmpty() || bin.size() % 4 != 0)
        return fail(message, QStringLiteral("规范化后的 GLB BIN chunk 无效"));
    // 28 is the 12-byte file header plus two chunk headers of 8 bytes each, so 100 bytes of JSON
    // and 40 of BIN make 168. The sum is taken in 64 bits and is checked before the narrowing to
    // quint32 below.
    const qint64 total = 28 + qint64(json.size()) + qint64(bin.size());
    if (total > MaxGlbBytes)
        return fail(message, QStringLiteral("规范化后的 GLB 超过 64 MiB 安全上限"));

    QByteArray out;
    out.reserve(qsizetype(total));
    // GLB integers are little-endian whatever the byte order of the host.
    auto put = [&out](quint32 value) {
        char buffer[4];
        qToLittleEndian(value, buffer);
        out.append(buffer, 4);
    };
    // File header: the magic that reads "glTF" as bytes, the container version and the full
    // length. Each chunk follows as length, type and data, with JSON required to come before BIN.
    put(0x46546C67);
    put(2);
    put(quint32(total));
    put(quint32(json.size()));
    put(0x4E4F534A);
    out.append(json);
    put(quint32(bin.size()));
    put(0x004E4942);
    out.append(bin);
    output = out;
    return true;
}

bool canonicalizeConverterGlb(const QByteArray &input, QByteArray &output, bool *pbrDowngraded, QString &message,
                              QString *code)
{
    // Set up front for all later failures and left standing on success too, so callers must go by
    // the return value and not by code.
    if (code)
        *code = QStringLiteral("creator_fbx_output_invalid");
    bool downgraded = false;
    if (pbrDowngraded)
        *pbrDowngraded = false;

    QJsonObject root;
    QByteArray bin;
    if (!splitConverterGlb(input, root, bin, message))
        return false;

    // Missing or mistyped members read as an empty object or string, so they fail these
    // comparisons without checks of their own.
    const QJsonObject asset = root.value(QLatin1String("asset")).toObject();
    if (asset.value(QLatin1String("version")).toString() != QLatin1String("2.0")
        || !asset.value(QLatin1String("generator")).toString().startsWith(QLatin1String("Open Asset Import Library")))
        return fail(message, QStringLiteral("FBX 转换结果缺少受信任的 Assimp glTF 2.0 生成标记"));

    const QString textureViolation = QStringLiteral("creator_fbx_output_texture_contract_violation");
    for (const QLatin1String member : { QLatin1String("images"), QLatin1String("textures"), QLatin1String("samplers") }) {
        // Presence alone counts: even an empty images array breaks the contract.
        if (root.contains(member)) {
            if (code)
                *code = textureViolation;
            return fail(message, QStringLiteral("FBX 转换结果违反无纹理安全合同：隔离转换器输出包含根字段 %1").arg(member));
        }
    }
    if (root.contains(QLatin1String("materials"))) {
        QString found;
        if (findTextureReference(root.value(QLatin1String("materials")), QStringLiteral("materials"), found)) {
            if (code)
                *code = textureViolation;
            return fail(message, QStringLiteral("FBX 转换结果违反无纹理安全合同：材质纹理槽 %1 不允许出现").arg(found));
        }
    }
    if (root.contains(QLatin1String("extensionsRequired"))) {
        const QJsonValue required = root.value(QLatin1String("extensionsRequired"));
        // Absent or an empty array passes; a single required extension is enough to refuse.
        if (!required.isArray() || !required.toArray().isEmpty())
            return fail(message, QStringLiteral("FBX 转换结果依赖游戏运行时不支持的必需 glTF 扩展"));
    }
    if (root.contains(QLatin1String("extensionsUsed"))) {
        const QJsonValue used = root.value(QLatin1String("extensionsUsed"));
        if (!used.isArray())
            return fail(message, QStringLiteral("FBX 转换结果的 extensionsUsed 类型无效"));
        for (const QJsonValue &name : used.toArray()) {
            if (!name.isString() || !allowedExtensionsUsed().contains(name.toString()))
                return fail(message, QStringLiteral("FBX 转换结果包含不支持的 glTF 扩展：%1").arg(name.toString()));
        }
    }
    // The declarations can go because the passes below strip or refuse the extension data on
    // materials and primitives.
    root.remove(QLatin1String("extensionsUsed"));
    root.remove(QLatin1String("extensionsRequired"));

    QJsonArray materials = root.value(QLatin1String("materials")).toArray();
    for (qsizetype i = 0; i < materials.size(); ++i) {
        if (!materials.at(i).isObject())
            continue;
        QJsonObject material = materials.at(i).toObject();
        if (!canonicalMaterial(material, downgraded, message))
            return false;
        materials.replace(i, material);
    }
    // Written back only when there is something in it, so a model without materials does not gain
    // an empty array, which glTF does not allow. Meshes and nodes follow the same rule.
    if (!materials.isEmpty())
        root.insert(QLatin1String("materials"), materials);

    QJsonArray meshes = root.value(QLatin1String("meshes")).toArray();
    for (qsizetype m = 0; m < meshes.size(); ++m) {
        if (!meshes.at(m).isObject())
            continue;
        QJsonObject mesh = meshes.at(m).toObject();
        QJsonArray primitives = mesh.value(QLatin1String("primitives")).toArray();
        for (qsizetype p = 0; p < primitives.size(); ++p) {
            if (!primitives.at(p).isObject())
                continue;
            QJsonObject primitive = primitives.at(p).toObject();
            if (primitive.contains(QLatin1String("extensions"))) {
                const QJsonValue extensions = primitive.value(QLatin1String("extensions"));
                if (!extensions.isObject())
                    return fail(message, QStringLiteral("FBX 转换网格扩展结构无效"));
                const QJsonObject object = extensions.toObject();
                const QJsonValue ngon = object.value(QLatin1String("FB_ngon_encoding"));
                // Only the bare marker {"FB_ngon_encoding":{}} is dropped. A second extension
                // beside it or any content inside it is refused, since removing that could lose
                // data. Dropping the marker does not count as a downgrade.
                if (object.size() != 1 || !ngon.isObject() || !ngon.toObject().isEmpty())
                    return fail(message, QStringLiteral("FBX 转换网格包含无法安全移除的扩展数据"));
                primitive.remove(QLatin1String("extensions"));
            }
            primitives.replace(p, primitive);
        }
        mesh.insert(QLatin1String("primitives"), primitives);
        meshes.replace(m, mesh);
    }
    if (!meshes.isEmpty())
        root.insert(QLatin1String("meshes"), meshes);

    QJsonArray nodes = root.value(QLatin1String("nodes")).toArray();
    for (qsizetype n = 0; n < nodes.size(); ++n) {
        if (!nodes.at(n).isObject())
            continue;
        QJsonObject node = nodes.at(n).toObject();
        // extras holds application-specific data, so its removal does not count as a downgrade
        // either.
        node.remove(QLatin1String("extras"));
        nodes.replace(n, node);
    }
    if (!nodes.isEmpty())
        root.insert(QLatin1String("nodes"), nodes);

    QByteArray written;
    if (!writeGlb(root, bin, written, message))
        return false;
    output = written;
    // Reached only after the container was built; on every failure the caller's flag keeps the
    // false set at the start.
    if (pbrDowngraded)
        *pbrDowngraded = downgraded;
    return true;
}
