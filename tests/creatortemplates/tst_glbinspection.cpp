// The GLB gate: the closed glTF 2.0 subset the game runtime reads, in its
// fixed order of rules, the three normalisations, and the node lists, bounds
// and preview lines the editor and the collision settings read.

#include "templatefixtures.h"

#include "creator/glbaccessors.h"
#include "creator/modcreatorservice.h"
#include "creator/nodematrix.h"
#include "tests/support/glbfixturebuilder.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <cstring>

using namespace TemplateFixtures;

namespace {

using Chunks = QList<QPair<quint32, QByteArray>>;
// The chunk types come from the builder, so the containers put together by hand in the tables use
// the same codes as the files it builds.
constexpr quint32 JsonChunk = GlbFixtureBuilder::JsonChunk;
constexpr quint32 BinChunk = GlbFixtureBuilder::BinChunk;

// Root (a 1 x 2 x 1 box) with two children: Arm (no mesh) and Tip (a box).
GlbFixtureBuilder standardModel()
{
    // The order of these calls fixes the indexes that the tables rely on. Root, Arm and Tip are
    // nodes 0, 1 and 2, the large box is mesh 0 and the small one mesh 1. A row such as
    // "nodes.1.name" therefore means Arm, and a node or mesh added in between would make the rows
    // hit other objects.
    GlbFixtureBuilder glb;
    const int box = glb.addBoxMesh(1, 2, 1);
    const int small = glb.addBoxMesh(0.2f, 0.2f, 0.2f);
    const int root = glb.addNode("Root", box);
    const int arm = glb.addNode("Arm");
    const int tip = glb.addNode("Tip", small);
    glb.addChild(root, arm);
    glb.addChild(arm, tip);
    // Arm has a translation from the start. The row that adds a matrix to it depends on this, and
    // so does the upper bound of the whole model, because Tip hangs below Arm.
    glb.setNodeMember(arm, "translation", QJsonArray{ 0, 1, 0 });
    return glb;
}

// Preview is on by default, so the tables also run the code that makes preview lines. Tests with
// very large meshes pass false because they read no lines.
GlbInspection inspect(const QByteArray &bytes, bool preview = true)
{
    return ModCreatorService::inspectGlb(bytes, preview);
}

// Encodes a real 4 x 4 image instead of using a stored byte string, so the gate can compare the
// declared mimeType with the actual image format. The buffer has to be open for writing before
// save() is called.
QByteArray pngBytes(const char *format = "PNG")
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Embeds an image in the BIN chunk and adds a texture for it.
void addImage(GlbFixtureBuilder &glb, const QByteArray &bytes, const QString &mimeType)
{
    // A reference into the builder, so the bytes appended below become part of the file that
    // build() makes.
    QByteArray &bin = glb.bin();
    // Fills up to a multiple of 4 so that the new view starts aligned. With 10 bytes present, two
    // zeros are added and the image starts at 12.
    while (bin.size() % 4)
        bin.append('\0');
    QJsonObject &doc = glb.document();
    QJsonArray views = doc.value("bufferViews").toArray();
    // The offset is the size of the BIN data before the image is appended, so this line has to
    // stay ahead of the append. After it, the view would start at the end of the image.
    views.append(QJsonObject{ { "buffer", 0 }, { "byteOffset", qint64(bin.size()) }, { "byteLength", qint64(bytes.size()) } });
    bin.append(bytes);
    doc.insert("bufferViews", views);
    // The new view is the last in the list, hence size - 1. "images" and "textures" are replaced,
    // not extended, so the image is number 0 and the texture's source 0 finds it. A second call on
    // the same builder would replace the first entry.
    doc.insert("images", QJsonArray{ QJsonObject{ { "bufferView", int(views.size() - 1) }, { "mimeType", mimeType } } });
    doc.insert("textures", QJsonArray{ QJsonObject{ { "source", 0 } } });
}

// Takes the builder by value, so the caller's model stays as it was. The path is dotted, with
// numbers as array indexes, as in "meshes.0.primitives.0.mode". An undefined value takes the
// member out.
QByteArray withDocument(GlbFixtureBuilder glb, const QString &path, const QJsonValue &value)
{
    glb.document() = patched(glb.document(), path, value);
    return glb.build();
}

// Overwrites four bytes in place and does not grow the array, so offset + 4 must not exceed its
// size. The float's bits are copied into an integer first, because the byte order is swapped on
// integers and glTF stores its data little-endian.
void putFloat(QByteArray &bin, qsizetype offset, float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, 4);
    qToLittleEndian(bits, bin.data() + offset);
}

QJsonObject materialNamed(const QString &name, const QJsonObject &pbr)
{
    return QJsonObject{ { "name", name }, { "pbrMetallicRoughness", pbr } };
}

// Searches by the full path from the root, such as "Root/Arm/Tip". An unknown path gives an empty
// map, whose values read as false, 0 or an empty list. A check that expects false therefore needs
// a second one which shows that the node was found.
QVariantMap definitionOf(const GlbInspection &inspection, const QString &path)
{
    for (const QVariant &definition : inspection.nodeDefinitions) {
        if (definition.toMap().value("anchorPath").toString() == path)
            return definition.toMap();
    }
    return {};
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table, and the slot of
// the same name without the ending runs once for each row. The class has no members, so the tests
// share no state and each builds its own input. The tables compare the whole error text, so a
// changed wording shows up here, and so does a changed order of rules where an input breaks more
// than one.
class TestGlbInspection : public QObject
{
    Q_OBJECT

private slots:
    void acceptsTheStandardModel();
    void containerRules_data();
    void containerRules();
    void jsonSizeIsMeasuredWithoutPadding();
    void documentRules_data();
    void documentRules();
    void bufferViewTable_data();
    void bufferViewTable();
    void accessorTable_data();
    void accessorTable();
    void floatAccessorsMustBeFinite();
    void imagesTexturesAndMaterials_data();
    void imagesTexturesAndMaterials();
    void fallbackMaterialsAreRecoloured();
    void meshAndPrimitiveRules_data();
    void meshAndPrimitiveRules();
    void vertexBudgets();
    void nodeRules_data();
    void nodeRules();
    void unnamedNodesAreNamed();
    void matricesBecomeTranslationRotationScale();
    void markersFollowTheHierarchy();
    void defaultSceneRules_data();
    void defaultSceneRules();
    void previewLinesAreSampled();
    void withoutPreviewNoLines();
    void pointModelHasTheSmallestExtent();
    void matrixDecomposition_data();
    void matrixDecomposition();
};

// The accepted case that the tables start from. If this test fails, look here first, since many
// rows below change one member of the same model and would fail along with it.
void TestGlbInspection::acceptsTheStandardModel()
{
    const GlbInspection result = inspect(standardModel().build());
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.nodePaths, QVariantList({ "Root", "Root/Arm", "Root/Arm/Tip" }));
    // Each box has 8 corners and 12 triangles, and there are two boxes: 2 * 8 = 16 vertices and 2
    // * 12 = 24 triangles.
    QCOMPARE(result.vertexCount, 16);
    QCOMPARE(result.triangleCount, 24);
    QCOMPARE(result.meshCount, 2);
    // The nodes are named, none has a matrix and there is no fallback material, so none of the
    // three normalisations applies. An empty result means that there is no rewritten file.
    QVERIFY(result.normalizedGlb.isEmpty());
    // Root's box is 2 high and centred on its origin, so it reaches from -1 to 1 in y.
    QCOMPARE(result.boundsMin[1], -1.0);
    // Arm lifts Tip by 1 and Tip's box reaches 0.1 above its own centre. The expected value is
    // added up in float as well, because 1.1f differs from the double 1.1 by about 2e-8, far more
    // than QCOMPARE allows between doubles.
    QCOMPARE(result.boundsMax[1], double(1.0f + 0.1f)); // world positions are single precision
    const QVariantMap tip = definitionOf(result, "Root/Arm/Tip");
    QCOMPARE(tip.value("sourceName").toString(), QStringLiteral("Tip"));
    QCOMPARE(tip.value("hasMesh").toBool(), true);
    QCOMPARE(tip.value("collisionTriangleCount").toInt(), 12);
    QCOMPARE(tip.value("collisionPrimitiveCount").toInt(), 1);
    QCOMPARE(definitionOf(result, "Root/Arm").value("hasMesh").toBool(), false);
    // This also proves that the definition of Arm was found, since an empty map would give false
    // for hasMesh too.
    QCOMPARE(definitionOf(result, "Root/Arm").value("translation").toList(), QVariantList({ 0.0, 1.0, 0.0 }));
    // Arm declares no rotation, so the definition has to supply the identity quaternion, in the
    // order x, y, z, w.
    QCOMPARE(definitionOf(result, "Root/Arm").value("rotation").toList(), QVariantList({ 0.0, 0.0, 0.0, 1.0 }));
    QVERIFY(!result.previewLines.isEmpty());
}

// The rows run from the file header through the chunk list to the JSON text. A row for a later
// rule has to satisfy the earlier ones, or it would be answered with their message.
void TestGlbInspection::containerRules_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    // The document has 27 characters, and five blanks bring it to 32, because GLB chunk lengths
    // are multiples of 4.
    const QByteArray json = QByteArray(R"({"asset":{"version":"2.0"}})") + "     "; // 32 bytes
    const QByteArray bin(8, '\0');
    QByteArray valid = standardModel().build();
    QByteArray shortLength = valid;
    // A GLB file starts with 12 bytes: magic at 0, version at 4 and total length at 8. Only the
    // length is changed here, so the header claims one byte less than the file has.
    qToLittleEndian(quint32(valid.size() - 1), shortLength.data() + 8);

    // One byte short of the smallest possible file, which is the 12-byte header and one 8-byte
    // chunk header.
    QTest::newRow("19 bytes") << QByteArray(19, '\0') << "GLB 大小必须在 20 B–64 MiB 范围内";
    // 64 * 1024 * 1024 is 67108864, so this array is one byte over the limit. The size is judged
    // first, since the zeros hold no valid header either.
    QTest::newRow("64 MiB and a byte") << QByteArray(67108865, '\0') << "GLB 大小必须在 20 B–64 MiB 范围内";
    QTest::newRow("length field one less") << shortLength << "文件不是长度一致的 glTF 2.0 Binary（GLB）";
    // The lambda changes a copy, so the valid bytes keep their version.
    QTest::newRow("version 1") << [&] { QByteArray b = valid; qToLittleEndian(quint32(1), b.data() + 4); return b; }()
                               << "文件不是长度一致的 glTF 2.0 Binary（GLB）";
    // 12 + 8 = 20 bytes, which just meets the size rule, so the empty chunk itself is what gets
    // refused.
    QTest::newRow("20 bytes with an empty JSON chunk") << GlbFixtureBuilder::container({ { JsonChunk, {} } })
                                                       << "GLB JSON chunk 不能为空";
    // The text is six bytes long, which is not a multiple of 4. This is reported as a chunk length
    // error before the JSON is parsed.
    QTest::newRow("chunk length 6") << GlbFixtureBuilder::container({ { JsonChunk, "{}    " } }) << "GLB chunk 长度越界";
    QTest::newRow("BIN first") << GlbFixtureBuilder::container({ { BinChunk, bin }, { JsonChunk, json } })
                               << "GLB 第一块必须是 JSON chunk";
    QTest::newRow("two JSON chunks") << GlbFixtureBuilder::container({ { JsonChunk, json }, { JsonChunk, json } })
                                     << "GLB 只能包含一个 JSON chunk";
    QTest::newRow("two BIN chunks") << GlbFixtureBuilder::container({ { JsonChunk, json }, { BinChunk, bin }, { BinChunk, bin } })
                                    << "GLB 只能包含一个 BIN chunk";
    // The glTF standard lets a reader skip chunks of unknown type. This gate refuses them.
    QTest::newRow("unknown third chunk")
        << GlbFixtureBuilder::container({ { JsonChunk, json }, { BinChunk, bin }, { 0x12345678, bin } }) << "GLB 包含未知 chunk 类型";
    // The second argument is the total length written into the header: 12 + 8 + 32 + 4 = 56. With
    // the four bytes appended the file really has that size, so the length check passes and the
    // remainder, too short for an 8-byte chunk header, is what fails.
    QTest::newRow("four stray bytes") << GlbFixtureBuilder::container({ { JsonChunk, json } }, 12 + 8 + json.size() + 4)
                                             + QByteArray(4, '\0')
                                      << "GLB chunk 结构不完整";
    QTest::newRow("JSON of blanks only") << GlbFixtureBuilder::container({ { JsonChunk, "        " } }) << "GLB JSON chunk 无效";
    // This is valid JSON, but a glTF document has to be an object at the top.
    QTest::newRow("JSON array") << GlbFixtureBuilder::container({ { JsonChunk, "[1,2]   " } }) << "GLB JSON chunk 无效";
}

void TestGlbInspection::containerRules()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const GlbInspection result = inspect(bytes);
    QVERIFY(!result.ok);
    QCOMPARE(result.error, message);
}

// Checks both sides of the 1 MiB limit on the JSON text. The length of the document is measured
// once with an empty "extras", and the string is then filled to the exact size wanted.
void TestGlbInspection::jsonSizeIsMeasuredWithoutPadding()
{
    GlbFixtureBuilder glb = standardModel();
    // Grow "extras" until the compact document is exactly 1 MiB; the
    // container then pads it, and the padding does not count.
    glb.document().insert("extras", QString());
    QByteArray bytes = glb.build();
    // The length of the first chunk is at byte 12, and its data starts at byte 20, behind the file
    // header and the chunk header.
    const qsizetype jsonLength = qFromLittleEndian<quint32>(bytes.constData() + 12);
    // Trimming removes the padding blanks. The result already includes the "extras" key and its
    // two quotes, so each x added later makes the text longer by exactly one byte. If it were 1500
    // bytes, 1047076 letters would reach 1048576.
    const qsizetype textLength = QByteArray(bytes.constData() + 20, jsonLength).trimmed().size();
    glb.document().insert("extras", QString(1048576 - textLength, 'x'));
    const GlbInspection atLimit = inspect(glb.build());
    QVERIFY2(atLimit.ok, qPrintable(atLimit.error));

    glb.document().insert("extras", QString(1048576 - textLength + 1, 'x'));
    QCOMPARE(inspect(glb.build()).error, QStringLiteral("GLB JSON chunk 超过 1 MiB"));
}

// Each row sets one member of the standard model. Several pairs show where the line runs between
// an empty list, which is harmless, and a value of the wrong type, which is refused even if it
// carries no data.
void TestGlbInspection::documentRules_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("message"); // empty: accepted

    const QString buffer = "GLB 必须自包含一个 BIN buffer，禁止外部或 data URI";
    const QString budget = "GLB 节点、网格、材质或纹理数量超过平台预算";
    QTest::newRow("asset version with more asset members") << "asset.generator" << QJsonValue("tool") << "";
    // The version has to be the string "2.0", so the number 2 is refused although it has the same
    // meaning to a reader.
    QTest::newRow("asset version as a number") << "asset.version" << QJsonValue(2) << "GLB asset.version 必须为 2.0";
    QTest::newRow("empty extensionsUsed") << "extensionsUsed" << QJsonValue(QJsonArray()) << "";
    // A member that is present but null is not treated as absent. The row before shows that an
    // empty array passes.
    QTest::newRow("extensionsUsed null") << "extensionsUsed" << QJsonValue()
                                         << "当前游戏运行时尚未实现 glTF 扩展，正式 Mod 不允许 extensionsUsed";
    QTest::newRow("extensionsRequired listed") << "extensionsRequired" << QJsonValue(QJsonArray{ "KHR_draco_mesh_compression" })
                                               << "当前游戏运行时尚未实现 glTF 扩展，正式 Mod 不允许 extensionsRequired";
    // Even an empty object is refused, so for this member its presence alone decides.
    QTest::newRow("root extensions") << "extensions" << QJsonValue(QJsonObject()) << "正式 Mod 不允许未声明或根级 glTF extensions 数据";
    QTest::newRow("empty cameras") << "cameras" << QJsonValue(QJsonArray()) << "";
    QTest::newRow("cameras object") << "cameras" << QJsonValue(QJsonObject()) << "正式 Mod 不支持 GLB 相机；请只导出模型网格";
    QTest::newRow("an animation") << "animations" << QJsonValue(QJsonArray{ QJsonObject() }) << "正式 Mod 只接受静态 GLB，不支持动画或蒙皮";
    QTest::newRow("a skin") << "skins" << QJsonValue(QJsonArray{ QJsonObject() }) << "正式 Mod 只接受静态 GLB，不支持动画或蒙皮";
    // The uri makes the buffer invalid even as a data URI, which would need no other file.
    QTest::newRow("buffer with a uri") << "buffers" << json(R"([{"byteLength":8,"uri":"data:,"}])") << buffer;
    QTest::newRow("two buffers") << "buffers" << json(R"([{"byteLength":8},{"byteLength":8}])") << buffer;
    QTest::newRow("no buffers") << "buffers" << QJsonValue(QJsonArray()) << buffer;
    // A length given as text is reported as a mismatch with the BIN chunk, not as a type error.
    QTest::newRow("buffer length as text") << "buffers" << json(R"([{"byteLength":"8"}])")
                                           << "GLB BIN 长度与 buffers[0].byteLength 不一致";
    QTest::newRow("nodes not an array") << "nodes" << QJsonValue(QJsonObject()) << "GLB nodes/meshes/materials/textures/images 类型无效";
    QTest::newRow("images not an array") << "images" << QJsonValue(5) << "GLB nodes/meshes/materials/textures/images 类型无效";
    QTest::newRow("a sampler") << "samplers" << QJsonValue(QJsonArray{ QJsonObject() }) << "当前游戏运行时不支持自定义 texture sampler";
    // The budget has a lower end too: a model without nodes gets the same message as one with too
    // many materials.
    QTest::newRow("no nodes") << "nodes" << QJsonValue(QJsonArray()) << budget;
    // The entries are strings, not material objects. The budget message shows that the count is
    // judged before the entries are looked at.
    QTest::newRow("65 materials") << "materials" << QJsonValue(QJsonArray(QJsonArray::fromStringList(QStringList(65, "m"))))
                                  << budget;
    QTest::newRow("extras are not examined") << "extras" << json(R"({"anything":[1,2]})") << "";
}

// Runner for the table. An empty message stands for acceptance, so the two comparisons also demand
// that an accepted file leaves the error text empty. The other runners that accept rows work the
// same way.
void TestGlbInspection::documentRules()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, value);
    QFETCH(QString, message);
    GlbFixtureBuilder glb = standardModel();
    glb.document() = patched(glb.document(), path, value);
    const GlbInspection result = inspect(glb.build());
    QCOMPARE(result.ok, message.isEmpty());
    QCOMPARE(result.error, message);
}

// The rows are passed straight to the parser, without a GLB around them, so the sizes can be
// chosen freely.
void TestGlbInspection::bufferViewTable_data()
{
    QTest::addColumn<QJsonObject>("view");
    QTest::addColumn<QString>("message");
    const QString invalid = "GLB bufferView[0] 的 buffer、偏移、长度或步长无效";
    // The runner passes the lengths 64 and 80. This view ends at 8 + 56 = 64, exactly at the
    // smaller one.
    const QJsonObject good{ { "buffer", 0 }, { "byteOffset", 8 }, { "byteLength", 56 } };
    QTest::newRow("ends at the declared length") << good << "";
    // 8 + 57 = 65 is past 64, although 80 bytes would hold it. The smaller length is the one that
    // counts.
    QTest::newRow("one byte further") << patched(good, "byteLength", 57) << invalid;
    QTest::newRow("buffer 1") << patched(good, "buffer", 1) << invalid;
    QTest::newRow("buffer 0.5") << patched(good, "buffer", 0.5) << invalid;
    QTest::newRow("no buffer") << patched(good, "buffer", removed()) << invalid;
    // A stride has to be a multiple of 4 from 4 to 252. 2 is too small, 6 lies in the range but is
    // no multiple, and 254 misses on both counts. The two rows that pass are the ends of the
    // range.
    QTest::newRow("stride 2") << patched(good, "byteStride", 2) << invalid;
    QTest::newRow("stride 6") << patched(good, "byteStride", 6) << invalid;
    QTest::newRow("stride 254") << patched(good, "byteStride", 254) << invalid;
    QTest::newRow("stride 4") << patched(good, "byteStride", 4) << "";
    QTest::newRow("stride 252") << patched(good, "byteStride", 252) << "";
    QTest::newRow("target 34962") << patched(good, "target", 34962) << "";
    QTest::newRow("target 34964") << patched(good, "target", 34964) << "GLB bufferView[0].target 无效";
    QTest::newRow("target as text") << patched(good, "target", "34962") << "GLB bufferView[0].target 无效";
    // Here an unknown member is an error, while "extras" at the root of the document is accepted.
    QTest::newRow("extras") << patched(good, "extras", QJsonObject()) << "GLB bufferView[0] 字段 extras 不受支持";
    QTest::newRow("empty object") << QJsonObject() << invalid;
}

// After the row itself, an entry that is not an object is parsed into the same variables. The
// second message must replace whatever the first call left in the error text.
void TestGlbInspection::bufferViewTable()
{
    QFETCH(QJsonObject, view);
    QFETCH(QString, message);
    QList<GlbBufferView> views;
    QString error;
    QCOMPARE(parseGlbBufferViews(QJsonArray{ view }, 64, 80, views, error), message.isEmpty());
    QCOMPARE(error, message);
    QVERIFY(!parseGlbBufferViews(QJsonArray{ 3 }, 64, 80, views, error));
    QCOMPARE(error, QStringLiteral("GLB bufferView[0] 不是对象"));
}

// The rows refer to the four views in the runner by index, so the two lists have to be changed
// together.
void TestGlbInspection::accessorTable_data()
{
    QTest::addColumn<QJsonObject>("accessor");
    QTest::addColumn<QString>("message");
    const QString invalid = "GLB accessor[0] 的 bufferView、类型、数量或偏移无效";
    const QString range = "GLB accessor[0] 超出所属 bufferView 范围或对齐无效";
    // Four elements at stride 16 need 3 * 16 + 12 = 60 bytes, because the last one needs no gap
    // behind it. View 1 is 60 bytes long, so this fits exactly.
    const QJsonObject vec3{ { "bufferView", 1 }, { "componentType", 5126 }, { "count", 4 }, { "type", "VEC3" } };
    const QJsonObject indices{ { "bufferView", 0 }, { "componentType", 5123 }, { "count", 2 }, { "type", "SCALAR" } };
    QTest::newRow("vec3 in a stride-16 view") << vec3 << "";
    // An element of 12 bytes does not fit into a stride of 8, since neighbours would overlap.
    QTest::newRow("vec3 in a stride-8 view") << patched(vec3, "bufferView", 2) << range;
    // The fifth element would end at 4 * 16 + 12 = 76, past the 60 bytes of the view.
    QTest::newRow("one element too many") << patched(vec3, "count", 5) << range;
    QTest::newRow("signed 32-bit") << patched(indices, "componentType", 5124) << invalid;
    QTest::newRow("unsigned 32-bit") << patched(indices, "componentType", 5125) << "";
    QTest::newRow("count 0") << patched(indices, "count", 0) << invalid;
    QTest::newRow("no buffer view") << patched(indices, "bufferView", removed()) << invalid;
    QTest::newRow("lower-case type") << patched(vec3, "type", "vec3") << "GLB accessor[0].type 无效";
    QTest::newRow("normalized 1") << patched(indices, "normalized", 1) << "GLB accessor[0].normalized 必须是布尔值";
    // Bytes may be normalized, as they stand for fractions then. The next row shows that floats
    // may not.
    QTest::newRow("normalized unsigned byte") << patched(patched(indices, "componentType", 5121), "normalized", true) << "";
    QTest::newRow("normalized float") << patched(vec3, "normalized", true) << "GLB 浮点 accessor 不能声明 normalized";
    // A short needs an even position. This row makes the accessor's own offset odd; in the next
    // the offset is untouched but the view starts at 81. Alignment is thus judged on where the
    // data lies in the file's BIN data, not within the view.
    QTest::newRow("short at an odd offset") << patched(indices, "byteOffset", 1) << range;
    QTest::newRow("short in an odd view") << patched(indices, "bufferView", 3) << range;
    QTest::newRow("two min values for vec3") << patched(vec3, "min", QJsonArray{ 0, 0 }) << "GLB accessor[0].min 分量数无效";
    QTest::newRow("max as text") << patched(vec3, "max", QJsonArray{ 0, "1", 0 }) << "GLB accessor[0].max 包含非有限数值";
    QTest::newRow("sparse") << patched(vec3, "sparse", QJsonObject()) << "GLB accessor[0] 使用了不支持的 sparse 数据";
    QTest::newRow("extras") << patched(vec3, "extras", 1) << "GLB accessor[0] 字段 extras 不受支持";
    // glTF starts each matrix column on a multiple of 4 bytes. A 2 x 2 matrix of bytes takes 2 * 4
    // = 8 bytes instead of 4, and two of them fill the 16 bytes of view 0.
    QTest::newRow("mat2 of bytes takes 8 bytes each")
        << QJsonObject{ { "bufferView", 0 }, { "componentType", 5121 }, { "count", 2 }, { "type", "MAT2" } } << "";
    // Three columns of 4 bytes make 12 per matrix, so two need 24 and view 0 has 16.
    QTest::newRow("mat3 of bytes takes 12 bytes each")
        << QJsonObject{ { "bufferView", 0 }, { "componentType", 5121 }, { "count", 2 }, { "type", "MAT3" } } << range;
}

void TestGlbInspection::accessorTable()
{
    QFETCH(QJsonObject, accessor);
    QFETCH(QString, message);
    // View 0: 16 packed bytes; 1: stride 16 over 64 bytes; 2: stride 8; 3: odd start.
    const QList<GlbBufferView> views{ { 0, 16, 0 }, { 16, 60, 16 }, { 16, 64, 8 }, { 81, 8, 0 } };
    QList<GlbAccessor> accessors;
    QString error;
    QCOMPARE(parseGlbAccessors(QJsonArray{ accessor }, views, accessors, error), message.isEmpty());
    QCOMPARE(error, message);
    // Without views the same accessor gets this message even in rows where it is faulty itself, so
    // the view list is checked before the accessor's own members.
    QVERIFY(!parseGlbAccessors(QJsonArray{ accessor }, {}, accessors, error));
    QCOMPARE(error, QStringLiteral("GLB accessor 缺少可用的 bufferView"));
}

// Fills the accessor by hand, so that the scan is tested apart from the parser that normally sets
// these fields.
void TestGlbInspection::floatAccessorsMustBeFinite()
{
    QByteArray bin(48, '\0');
    // 48 bytes hold four vectors of three floats. Byte 44 is the last float of the last vector, so
    // a scan that stops one component early would miss it.
    putFloat(bin, 44, std::numeric_limits<float>::quiet_NaN());
    GlbAccessor floats;
    floats.componentType = 5126;
    floats.componentSize = 4;
    floats.componentCount = 3;
    floats.elementSize = 12;
    floats.byteStride = 12;
    floats.count = 4;
    QString error;
    QVERIFY(!floats.checkFiniteFloats(bin, error));
    QCOMPARE(error, QStringLiteral("GLB 浮点 accessor 包含 NaN 或 Infinity"));
    // Three vectors end at byte 36, so the NaN at 44 is outside the accessor and must not be
    // reported.
    floats.count = 3;
    QVERIFY(floats.checkFiniteFloats(bin, error));
    GlbAccessor shorts = floats;
    // The count takes in the same NaN bits again, but for integer components no bit pattern is
    // invalid, so the scan has to leave them alone.
    shorts.componentType = 5122;
    shorts.count = 4;
    QVERIFY(shorts.checkFiniteFloats(bin, error));

    GlbAccessor bytes;
    bytes.componentType = 5121;
    bytes.byteStride = 1;
    // The byte has to be read as unsigned. Through a signed char it would become -1 and then a
    // huge index.
    QCOMPARE(bytes.readIndex(QByteArray(1, char(255)), 0), 255u);
}

// The paths below "images.0" and "textures.0" exist because the runner embeds a PNG before it
// applies the row.
void TestGlbInspection::imagesTexturesAndMaterials_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("message");

    // Both members together make the accepted case, with a texture index that points to the one
    // texture added by the runner.
    const QJsonObject pbr{ { "baseColorFactor", QJsonArray{ 1, 1, 1, 1 } }, { "baseColorTexture", QJsonObject{ { "index", 0 } } } };
    QTest::newRow("textured material") << "materials" << QJsonValue(QJsonArray{ materialNamed("Paint", pbr) }) << "";
    QTest::newRow("image with a uri") << "images.0.uri" << QJsonValue("a.png") << "GLB image 字段 uri 不受游戏运行时支持";
    QTest::newRow("image of another type") << "images.0.mimeType" << QJsonValue("image/webp")
                                           << "GLB 图片必须以内嵌 PNG/JPEG bufferView 提供";
    // The embedded bytes are a PNG, so this shows that the format is taken from the data and
    // compared with the declared type.
    QTest::newRow("image declared jpeg") << "images.0.mimeType" << QJsonValue("image/jpeg")
                                         << "GLB image.mimeType 与实际图片格式不一致";
    QTest::newRow("texture with a sampler") << "textures.0.sampler" << QJsonValue(0)
                                            << "GLB texture 字段 sampler 不受游戏运行时支持";
    // There is one image, so 1 is the first index out of range.
    QTest::newRow("texture source out of range") << "textures.0.source" << QJsonValue(1)
                                                 << "GLB texture.source 没有指向合法的内嵌 image";
    QTest::newRow("double-sided material") << "materials" << json(R"([{"doubleSided":true}])")
                                           << "GLB material 字段 doubleSided 不受游戏运行时支持";
    QTest::newRow("pbr not an object") << "materials" << json(R"([{"pbrMetallicRoughness":[]}])")
                                       << "GLB material.pbrMetallicRoughness 必须是对象";
    QTest::newRow("factor alpha 1.5") << "materials" << json(R"([{"pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1.5]}}])")
                                      << "GLB baseColorFactor 必须是 4 个 0..1 有限数";
    QTest::newRow("metallic 2") << "materials" << json(R"([{"pbrMetallicRoughness":{"metallicFactor":2}}])")
                                << "GLB metallicFactor 必须是 0..1 的有限数值";
    // A second set of texture coordinates is refused here as well as in the mesh attributes, where
    // TEXCOORD_0 is the one set allowed.
    QTest::newRow("texCoord 1") << "materials"
                                << json(R"([{"pbrMetallicRoughness":{"baseColorTexture":{"index":0,"texCoord":1}}}])")
                                << "GLB baseColorTexture.index/texCoord 无效";
    QTest::newRow("texture scale") << "materials"
                                   << json(R"([{"pbrMetallicRoughness":{"baseColorTexture":{"index":0,"scale":1}}}])")
                                   << "GLB baseColorTexture 字段 scale 不受游戏运行时支持";
    // The factor sits inside pbrMetallicRoughness, so the message names that object and not the
    // material.
    QTest::newRow("emissive factor") << "materials" << json(R"([{"pbrMetallicRoughness":{"emissiveFactor":[0,0,0]}}])")
                                     << "GLB pbrMetallicRoughness 字段 emissiveFactor 不受游戏运行时支持";
}

void TestGlbInspection::imagesTexturesAndMaterials()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, value);
    QFETCH(QString, message);
    GlbFixtureBuilder glb = standardModel();
    addImage(glb, pngBytes(), "image/png");
    const GlbInspection result = inspect(withDocument(glb, path, value));
    QCOMPARE(result.ok, message.isEmpty());
    QCOMPARE(result.error, message);
}

// Covers which materials are recoloured and which of their values survive. The five materials stay
// in this order, and the checks below address them by index.
void TestGlbInspection::fallbackMaterialsAreRecoloured()
{
    GlbFixtureBuilder glb = standardModel();
    // Material 0 matches despite its case and extra blanks. Material 1 has the right name, but a
    // red of 0.006 is already too bright to count as black. Material 2 is black but has alpha 0.
    // Material 3 is half transparent and still matches, with a roughness of its own. Material 4
    // has a longer name, so the name has to match as a whole.
    glb.document().insert("materials", QJsonArray{
        materialNamed("  Fallback   MATERIAL ", QJsonObject{ { "baseColorFactor", QJsonArray{ 0, 0, 0, 1 } } }),
        materialNamed("Default Material", QJsonObject{ { "baseColorFactor", QJsonArray{ 0.006, 0, 0, 1 } } }),
        materialNamed("default material", QJsonObject{ { "baseColorFactor", QJsonArray{ 0, 0, 0, 0 } } }),
        materialNamed("default material", QJsonObject{ { "baseColorFactor", QJsonArray{ 0, 0, 0, 0.5 } },
                                                       { "roughnessFactor", 0.3 } }),
        materialNamed("default material 2", QJsonObject{ { "baseColorFactor", QJsonArray{ 0, 0, 0, 1 } } }),
    });
    const GlbInspection result = inspect(glb.build());
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(result.materialsRecoloured);
    const QJsonArray materials = result.document.value("materials").toArray();
    // The material had neither metallicFactor nor roughnessFactor, so both are filled in along
    // with the new colour.
    QCOMPARE(materials.at(0).toObject().value("pbrMetallicRoughness").toObject(),
             (QJsonObject{ { "baseColorFactor", QJsonArray{ 0.56, 0.62, 0.68, 1 } }, { "metallicFactor", 0 },
                           { "roughnessFactor", 0.72 } }));
    QCOMPARE(materials.at(1), glb.document().value("materials").toArray().at(1));
    QCOMPARE(materials.at(2), glb.document().value("materials").toArray().at(2));
    // The roughness given by the model stays. Had it been overwritten, this would be 0.72 as in
    // material 0.
    QCOMPARE(materials.at(3).toObject().value("pbrMetallicRoughness").toObject().value("roughnessFactor").toDouble(), 0.3);
    QCOMPARE(materials.at(4), glb.document().value("materials").toArray().at(4));

    // The rebuilt file is what callers store; inspecting it again changes nothing.
    QVERIFY(!result.normalizedGlb.isEmpty());
    const GlbInspection again = inspect(result.normalizedGlb);
    QVERIFY2(again.ok, qPrintable(again.error));
    // The new colour no longer counts as black, so the rule finds nothing to do in the second
    // pass.
    QVERIFY(!again.materialsRecoloured);
    QVERIFY(again.normalizedGlb.isEmpty());
    QCOMPARE(again.document.value("materials"), result.document.value("materials"));
}

// Most of these rows alter the box of Root, which is mesh 0 with its positions in accessor 0 and
// its indices in accessor 1.
void TestGlbInspection::meshAndPrimitiveRules_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("message");

    // The common start of the paths. The trailing dot lets a row append the member's name
    // directly.
    const QString primitive = "meshes.0.primitives.0.";
    // 4 is the glTF value for triangles, and also what a missing mode means, so spelling it out
    // changes nothing.
    QTest::newRow("mode 4 given") << primitive + "mode" << QJsonValue(4) << "";
    QTest::newRow("mode 5") << primitive + "mode" << QJsonValue(5) << "正式 Mod 只允许 TRIANGLES 网格";
    QTest::newRow("mode 7") << primitive + "mode" << QJsonValue(7) << "正式 Mod 只允许 TRIANGLES 网格";
    // The standard model has no materials, which puts even index 0 out of range.
    QTest::newRow("material without materials") << primitive + "material" << QJsonValue(0) << "GLB primitive 材质索引越界";
    // Accessor 0 exists, so the attribute is refused for its name and not for a bad index.
    QTest::newRow("vertex colours") << primitive + "attributes.COLOR_0" << QJsonValue(0)
                                    << "GLB primitive attribute COLOR_0 不受游戏运行时支持；只允许 POSITION/NORMAL/TEXCOORD_0";
    QTest::newRow("second uv set") << primitive + "attributes.TEXCOORD_1" << QJsonValue(0)
                                   << "GLB primitive attribute TEXCOORD_1 不受游戏运行时支持；只允许 POSITION/NORMAL/TEXCOORD_0";
    QTest::newRow("no attributes") << primitive + "attributes" << QJsonValue(QJsonValue::Undefined)
                                   << "GLB primitive 缺少 attributes 对象";
    QTest::newRow("no position") << primitive + "attributes.POSITION" << QJsonValue(QJsonValue::Undefined)
                                 << "GLB primitive 缺少 POSITION accessor";
    QTest::newRow("position accessor out of range") << primitive + "attributes.POSITION" << QJsonValue(99)
                                                    << "GLB POSITION accessor 索引越界";
    QTest::newRow("normal accessor out of range") << primitive + "attributes.NORMAL" << QJsonValue(99)
                                                  << "GLB attribute NORMAL accessor 索引越界";
    // Accessor 1 lists 36 indices for 12 triangles, while the box has 8 positions. The attributes
    // of a primitive have to agree in count.
    QTest::newRow("indices as the normal") << primitive + "attributes.NORMAL" << QJsonValue(1)
                                           << "GLB primitive 顶点属性数量或 4 字节对齐不一致";
    // Eight vectors of three shorts need 48 bytes, less than the 96 of the floats, so the accessor
    // is sound in itself. It fails at the stricter rule for positions.
    QTest::newRow("normalized short position") << "accessors.0" << json(R"({"bufferView":0,"componentType":5123,"count":8,"type":"VEC3","normalized":true})")
                                               << "GLB POSITION 必须是 4 字节对齐的 FLOAT VEC3 accessor";
    // Signed shorts are a legal component type for an accessor, but an index cannot be negative.
    QTest::newRow("signed short indices") << "accessors.1.componentType" << QJsonValue(5122)
                                          << "GLB 索引只允许无步长的 UNSIGNED_BYTE/SHORT/INT SCALAR";
    // Without indices the positions are taken three at a time, and 8 is not a multiple of 3.
    QTest::newRow("no indices and 8 positions") << primitive + "indices" << QJsonValue(QJsonValue::Undefined)
                                                << "GLB 顶点或三角形索引数量无效";
    QTest::newRow("empty targets") << primitive + "targets" << QJsonValue(QJsonArray()) << "";
    // This target refers to an existing accessor and gets the message about morph targets. The
    // next one points to 99 and gets the index message, so indexes are checked before the feature
    // is refused.
    QTest::newRow("a morph target") << primitive + "targets" << json(R"([{"POSITION":0}])")
                                    << "正式 Mod 暂不支持 morph target，请在导出前应用变形";
    QTest::newRow("a morph target out of range") << primitive + "targets" << json(R"([{"POSITION":99}])")
                                                 << "GLB morph target POSITION accessor 索引越界";
    QTest::newRow("mesh weights") << "meshes.0.weights" << QJsonValue(QJsonArray()) << "正式 Mod 暂不支持 mesh morph weights";
    QTest::newRow("no primitives") << "meshes.0.primitives" << QJsonValue(QJsonArray())
                                   << "GLB mesh 的 primitives 数量必须在 1–64 范围内";
    QTest::newRow("mesh extras") << "meshes.0.extras" << QJsonValue(1) << "GLB mesh 字段 extras 不受游戏运行时支持";
}

void TestGlbInspection::meshAndPrimitiveRules()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, value);
    QFETCH(QString, message);
    const GlbInspection result = inspect(withDocument(standardModel(), path, value));
    QCOMPARE(result.ok, message.isEmpty());
    QCOMPARE(result.error, message);
}

// Tests the limits from both sides with generated meshes. The large ones are nearly empty of
// content, since the budget concerns counts and not shapes.
void TestGlbInspection::vertexBudgets()
{
    // An index equal to the vertex count points past the last vertex.
    GlbFixtureBuilder outOfRange;
    // Three vertices have the indexes 0 to 2, so 3 is the first invalid one.
    outOfRange.addNode("Root", outOfRange.addMesh({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } }, { 0, 1, 3 }));
    QCOMPARE(inspect(outOfRange.build()).error, QStringLiteral("GLB 索引引用了不存在的顶点"));

    // A position holding NaN.
    GlbFixtureBuilder nan;
    nan.addNode("Root", nan.addMesh({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, std::numeric_limits<float>::quiet_NaN(), 0 } },
                                    { 0, 1, 2 }));
    QCOMPARE(inspect(nan.build()).error, QStringLiteral("GLB 浮点 accessor 包含 NaN 或 Infinity"));

    // 500,000 vertices in one mesh pass; one more fails.
    for (const int vertices : { 500000, 500001 }) {
        GlbFixtureBuilder large;
        // The unused vertices all lie at the origin, and a single triangle uses the first three.
        // The triangle budget therefore stays out of play. At 12 bytes each, 500001 positions take
        // about 6 MB, well below the file size limit.
        QList<GlbFixtureBuilder::Vec3> positions(vertices, { 0, 0, 0 });
        positions[1] = { 1, 0, 0 };
        positions[2] = { 0, 1, 0 };
        large.addNode("Root", large.addMesh(positions, { 0, 1, 2 }));
        const GlbInspection result = inspect(large.build(), false);
        QCOMPARE(result.ok, vertices == 500000);
        if (!result.ok)
            QCOMPARE(result.error, QStringLiteral("GLB 超过 50 万顶点或 50 万三角面预算"));
    }

    // One index accessor holds at most 500,000 indices: a mesh of 166,667
    // triangles is refused with the budget's own words, not as a format fault.
    for (const int triangles : { 166666, 166667 }) {
        GlbFixtureBuilder many;
        QList<quint32> indices;
        indices.reserve(triangles * 3);
        // Repeats one triangle over the same three vertices, so the index count grows and the
        // vertex count does not. 166666 triangles give 499998 indices, and 166667 give 500001,
        // just over 500000.
        for (int t = 0; t < triangles; ++t)
            indices << 0 << 1 << 2;
        many.addNode("Root", many.addMesh({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } }, indices));
        const GlbInspection result = inspect(many.build(), false);
        QCOMPARE(result.ok, triangles == 166666);
        if (!result.ok)
            QCOMPARE(result.error, QStringLiteral("单个网格图元的三角面超过 166666 个（索引上限 500000 个），请把该网格拆分为多个部件后重试"));
    }

    // 300,000 vertices pass once, but not used by two nodes.
    GlbFixtureBuilder shared;
    QList<GlbFixtureBuilder::Vec3> positions(300000, { 0, 0, 0 });
    positions[1] = { 1, 0, 0 };
    positions[2] = { 0, 1, 0 };
    // The file stores these vertices once, and 300000 is within the budget for a mesh. Counted per
    // node it is 2 * 300000 = 600000, which is why the message speaks of instances.
    const int mesh = shared.addMesh(positions, { 0, 1, 2 });
    shared.addNode("A", mesh);
    shared.addNode("B", mesh);
    QCOMPARE(inspect(shared.build(), false).error, QStringLiteral("GLB 节点实例化后超过 50 万顶点或 50 万三角面预算"));
}

// Most rows change Arm, which has a translation, no mesh, and Tip as its child. Names are strict
// because their joined path is used to find the anchor later.
void TestGlbInspection::nodeRules_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("message");

    // The placeholder takes the name exactly as given, with its blank or tab, so the message shows
    // the untouched text.
    const QString name = "GLB 节点名 '%1' 无法安全转换为 Unity Transform.Find 挂点路径";
    QTest::newRow("leading blank") << "nodes.1.name" << QJsonValue(" Arm") << name.arg(" Arm");
    QTest::newRow("slash") << "nodes.1.name" << QJsonValue("A/rm") << name.arg("A/rm");
    QTest::newRow("tab") << "nodes.1.name" << QJsonValue("A\trm") << name.arg("A\trm");
    QTest::newRow("trailing dot") << "nodes.1.name" << QJsonValue("Arm.") << name.arg("Arm.");
    // A node name becomes part of a path in the scene, not of a file name, so these characters do
    // no harm.
    QTest::newRow("characters Windows forbids are kept") << "nodes.1.name" << QJsonValue("Arm<1>") << "";
    QTest::newRow("name as a number") << "nodes.1.name" << QJsonValue(3) << "GLB node.name 必须是字符串";
    QTest::newRow("extras") << "nodes.1.extras" << QJsonValue(1) << "GLB node 字段 extras 不受游戏运行时支持";
    // Even an identity matrix is refused, because Arm already has a translation and the two forms
    // exclude each other.
    QTest::newRow("matrix beside translation") << "nodes.1.matrix" << json("[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]")
                                               << "GLB node.matrix 不能与 translation/rotation/scale 同时出现";
    QTest::newRow("skin") << "nodes.1.skin" << QJsonValue(0) << "正式 Mod 节点不支持蒙皮或 morph weights";
    // The meshes are 0 and 1, so 2 is the first index out of range.
    QTest::newRow("mesh out of range") << "nodes.1.mesh" << QJsonValue(2) << "GLB node.mesh 索引越界";
    QTest::newRow("rotation of three") << "nodes.1.rotation" << json("[0,0,1]") << "GLB node.rotation 必须是 4 个有限数值";
    QTest::newRow("scale with text") << "nodes.1.scale" << json(R"([1,"1",1])") << "GLB node.scale 包含非数值分量";
    // 1e39 is an ordinary double, but a float ends near 3.4e38. It would turn into infinity on
    // conversion.
    QTest::newRow("translation beyond float") << "nodes.1.translation" << json("[1e39,0,0]")
                                              << "GLB node.translation 包含 NaN、Infinity 或超出 float 范围";
    // A quaternion of length 0 has no direction and cannot be scaled to length 1. The next row has
    // length 2 and can be.
    QTest::newRow("zero rotation") << "nodes.1.rotation" << json("[0,0,0,0]") << "GLB node.rotation 不是有效四元数";
    QTest::newRow("long rotation is normalised") << "nodes.1.rotation" << json("[0,0,0,2]") << "";
    QTest::newRow("children not an array") << "nodes.1.children" << QJsonValue(2) << "GLB node.children 必须是节点索引数组";
    // Root now lists Tip directly while Arm still does, which would give node 2 two parents.
    QTest::newRow("child named by two parents") << "nodes.0.children" << json("[1,2]")
                                                << "GLB 节点子项越界、重复或存在多个父节点";
    QTest::newRow("child out of range") << "nodes.1.children" << json("[7]") << "GLB 节点子项越界、重复或存在多个父节点";
    // The paths "Root" and "Root/Arm/Root" differ, but their last segments are equal. That is
    // enough for a conflict within the scene.
    QTest::newRow("a node named twice in the scene") << "nodes.2.name" << QJsonValue("Root")
                                                     << "GLB 默认场景节点路径过长、不安全或末段名称重复，无法可靠绑定挂点";
}

void TestGlbInspection::nodeRules()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, value);
    QFETCH(QString, message);
    const GlbInspection result = inspect(withDocument(standardModel(), path, value));
    QCOMPARE(result.ok, message.isEmpty());
    QCOMPARE(result.error, message);
}

// Follows a generated name through the path list, the returned document and the rebuilt file.
void TestGlbInspection::unnamedNodesAreNamed()
{
    GlbFixtureBuilder glb = standardModel();
    const int unnamed = glb.addNode(QString());
    // The name is made from the node's index, so the index is confirmed before "Node_3" is
    // expected.
    QCOMPARE(unnamed, 3);
    glb.addChild(0, unnamed);
    const GlbInspection result = inspect(glb.build());
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(result.nodeNamesAssigned);
    QVERIFY(result.nodePaths.contains(QStringLiteral("Root/Node_3")));
    QCOMPARE(result.document.value("nodes").toArray().at(3).toObject().value("name").toString(), QStringLiteral("Node_3"));
    QVERIFY(!result.normalizedGlb.isEmpty());
    // Inspecting the rebuilt file shows that the name was written into it and not just reported.
    QVERIFY(inspect(result.normalizedGlb).nodePaths.contains(QStringLiteral("Root/Node_3")));
}

void TestGlbInspection::matricesBecomeTranslationRotationScale()
{
    GlbFixtureBuilder glb = standardModel();
    // The translation has to go first, since a matrix beside it would be refused.
    glb.document() = patched(glb.document(), "nodes.1.translation", removed());
    // The 16 numbers are listed column by column. The diagonal gives a scale of 2, and the fourth
    // column holds the translation 1, 2, 3.
    glb.setNodeMember(1, "matrix", json("[2,0,0,0, 0,2,0,0, 0,0,2,0, 1,2,3,1]"));
    const GlbInspection result = inspect(glb.build());
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(result.nodeMatricesRewritten);
    const QJsonObject arm = result.document.value("nodes").toArray().at(1).toObject();
    QVERIFY(!arm.contains("matrix"));
    QCOMPARE(arm.value("translation").toArray(), QJsonArray({ 1, 2, 3 }));
    QCOMPARE(arm.value("rotation").toArray(), QJsonArray({ 0, 0, 0, 1 }));
    QCOMPARE(arm.value("scale").toArray(), QJsonArray({ 2, 2, 2 }));
    QVERIFY(!result.normalizedGlb.isEmpty());
}

// Checks that a parent's scale acts on the position of its child as well as on its own mesh.
void TestGlbInspection::markersFollowTheHierarchy()
{
    GlbFixtureBuilder glb;
    const int mesh = glb.addBoxMesh(1, 1, 1);
    const int root = glb.addNode("Root", mesh);
    const int child = glb.addNode("Child");
    glb.addChild(root, child);
    glb.setNodeMember(root, "scale", QJsonArray{ 2, 2, 2 });
    glb.setNodeMember(child, "translation", QJsonArray{ 1, 2, 3 });
    const GlbInspection result = inspect(glb.build());
    QVERIFY2(result.ok, qPrintable(result.error));
    const QVariantMap marker = result.nodeMarkers.at(1).toMap();
    QCOMPARE(marker.value("path").toString(), QStringLiteral("Root/Child"));
    // The child's translation (1, 2, 3) is doubled by the scale of Root to (2, 4, 6).
    QCOMPARE(marker.value("x").toDouble(), 2.0);
    QCOMPARE(marker.value("y").toDouble(), 4.0);
    QCOMPARE(marker.value("z").toDouble(), 6.0);
    // The box reaches 0.5 from its centre, and the scale of 2 makes that 1.
    QCOMPARE(result.boundsMax[0], 1.0);
}

void TestGlbInspection::defaultSceneRules_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("scene without scenes") << "scenes" << QJsonValue(QJsonValue::Undefined)
                                          << "GLB 声明了默认 scene，但缺少 scenes 数组";
    QTest::newRow("scene index out of range") << "scene" << QJsonValue(1) << "GLB 默认 scene 索引或对象无效";
    QTest::newRow("scenes not an array") << "scenes" << QJsonValue(QJsonObject()) << "GLB scenes 必须是数组";
    // Node 2 is Tip, which already belongs to Arm, so it cannot be a root of the scene too.
    QTest::newRow("scene listing a child") << "scenes.0.nodes" << json("[0,2]")
                                           << "GLB 场景根节点重复、越界或已经属于其他父节点";
    QTest::newRow("scene listing the root twice") << "scenes.0.nodes" << json("[0,0]")
                                                  << "GLB 场景根节点重复、越界或已经属于其他父节点";
    // With no roots listed, no node is reached and there is no vertex to make bounds from,
    // although the file still contains both meshes.
    QTest::newRow("scene without nodes") << "scenes.0.nodes" << QJsonValue(QJsonValue::Undefined)
                                         << "GLB 默认场景没有可达的网格顶点，无法生成可靠碰撞范围";
}

// The default scene is added here, ahead of the row's change, so each row breaks one part of an
// otherwise valid declaration. The table holds refusals only.
void TestGlbInspection::defaultSceneRules()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, value);
    QFETCH(QString, message);
    GlbFixtureBuilder glb = standardModel();
    glb.document().insert("scenes", json(R"([{"nodes":[0]}])"));
    glb.document().insert("scene", 0);
    const GlbInspection result = inspect(withDocument(glb, path, value));
    QVERIFY(!result.ok);
    QCOMPARE(result.error, message);
}

void TestGlbInspection::previewLinesAreSampled()
{
    GlbFixtureBuilder glb;
    const int small = glb.addTriangleStripMesh(64);
    const int large = glb.addTriangleStripMesh(100);
    glb.addNode("Small", small);
    glb.addNode("Large", large);
    // A namesake outside the default scene is no conflict.
    glb.addNode("Small");
    // Nodes 0 and 1 are the roots, which leaves the third node unreachable.
    glb.setSceneRoots({ 0, 1 });
    const GlbInspection result = inspect(glb.build());
    QVERIFY2(result.ok, qPrintable(result.error));
    const QVariantMap smallNode = definitionOf(result, "Small");
    // 64 triangles with three edges each give 192 lines, so this mesh is shown whole.
    QCOMPARE(smallNode.value("meshPreviewLines").toList().size(), 192);
    QCOMPARE(smallNode.value("meshPreviewTruncated").toBool(), false);
    const QVariantMap largeNode = definitionOf(result, "Large");
    // Taking every second of 100 triangles leaves 50, and 50 * 3 = 150 lines.
    QCOMPARE(largeNode.value("meshPreviewLines").toList().size(), 150);
    QCOMPARE(largeNode.value("meshPreviewTruncated").toBool(), true);
    // Every second triangle of the large mesh, in the mesh's own coordinates.
    const QVariantMap first = largeNode.value("meshPreviewLines").toList().at(3).toMap();
    // Entries 0 to 2 are the edges of triangle 0, so entry 3 opens the next one taken. That is
    // triangle 2, which starts at x = 2. Without sampling it would be triangle 1.
    QCOMPARE(first.value("a").toList(), QVariantList({ 2.0, 0.0, 0.0 }));
    // The lines of the whole model are not thinned out here: (64 + 100) * 3 = 492.
    QCOMPARE(result.previewLines.size(), 492);
    QCOMPARE(result.nodePaths.size(), 2);
}

void TestGlbInspection::withoutPreviewNoLines()
{
    const GlbInspection result = inspect(standardModel().build(), false);
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(result.previewLines.isEmpty());
    for (const QVariant &definition : result.nodeDefinitions) {
        const QVariantMap map = definition.toMap();
        QVERIFY(map.value("meshPreviewLines").toList().isEmpty());
        // A node with a mesh is marked as truncated, since its lines were left out. Arm has no
        // mesh and therefore nothing missing.
        QCOMPARE(map.value("meshPreviewTruncated").toBool(), map.value("hasMesh").toBool());
    }
}

// Three equal vertices make a model of size 0. The expected zeros, for points at (1, 1, 1), show
// that preview lines are placed relative to the model's centre. A division of 0 by a size of 0
// would give NaN, which these comparisons would reject.
void TestGlbInspection::pointModelHasTheSmallestExtent()
{
    GlbFixtureBuilder glb;
    glb.addNode("Point", glb.addMesh({ { 1, 1, 1 }, { 1, 1, 1 }, { 1, 1, 1 } }, { 0, 1, 2 }));
    const GlbInspection result = inspect(glb.build());
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.previewLines.size(), 3);
    const QVariantMap line = result.previewLines.first().toMap();
    for (const char *key : { "x1", "y1", "z1", "x2", "y2", "z2" })
        QCOMPARE(line.value(key).toDouble(), 0.0);
}

// Matrices are listed column by column, so entries 3, 7, 11 and 15 form the bottom row and 12 to
// 14 the translation. Rotations are given as x, y, z, w.
void TestGlbInspection::matrixDecomposition_data()
{
    QTest::addColumn<QJsonValue>("matrix");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QList<float>>("translation");
    QTest::addColumn<QList<float>>("rotation");
    QTest::addColumn<QList<float>>("scale");

    // Refused matrices expect empty lists.
    const QList<float> none;
    QTest::newRow("identity") << json("[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]") << "" << QList<float>{ 0, 0, 0 }
                              << QList<float>{ 0, 0, 0, 1 } << QList<float>{ 1, 1, 1 };
    QTest::newRow("uniform scale and translation") << json("[2,0,0,0,0,2,0,0,0,0,2,0,1,2,3,1]") << "" << QList<float>{ 1, 2, 3 }
                                                   << QList<float>{ 0, 0, 0, 1 } << QList<float>{ 2, 2, 2 };
    // Two negated axes are a turn by 180 degrees and no mirror image, as the determinant is still
    // 1. The quaternions (0, 1, 0, 0) and (0, -1, 0, 0) describe the same turn, and the positive
    // one is expected.
    QTest::newRow("half turn about y has a positive y") << json("[-1,0,0,0,0,1,0,0,0,0,-1,0,0,0,0,1]") << ""
                                                        << QList<float>{ 0, 0, 0 } << QList<float>{ 0, 1, 0, 0 }
                                                        << QList<float>{ 1, 1, 1 };
    // A deviation of 0.000005 in the last entry is taken as rounding, while the 0.0001 used
    // further down is refused.
    QTest::newRow("w at 1.000005") << json("[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1.000005]") << "" << QList<float>{ 0, 0, 0 }
                                   << QList<float>{ 0, 0, 0, 1 } << QList<float>{ 1, 1, 1 };
    // The columns are (0, 3, 0), (-1, 0, 0) and (0, 0, 2), and their lengths 3, 1 and 2 are the
    // scale. Divided by these they form a quarter turn about z, whose quaternion has z = w = sin
    // 45° = sqrt(0.5).
    QTest::newRow("turned and stretched") << json("[0,3,0,0,-1,0,0,0,0,0,2,0,0,0,0,1]") << "" << QList<float>{ 0, 0, 0 }
                                          << QList<float>{ 0, 0, float(std::sqrt(0.5)), float(std::sqrt(0.5)) }
                                          << QList<float>{ 3, 1, 2 };
    // One negated axis makes the determinant -1, which no rotation with positive scales can
    // produce.
    QTest::newRow("mirror") << json("[-1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]") << "GLB node.matrix 包含反射（负行列式），正式 Mod 不支持"
                            << none << none << none;
    QTest::newRow("perspective term") << json("[1,0,0,0.001,0,1,0,0,0,0,1,0,0,0,0,1]")
                                      << "GLB node.matrix 包含透视或非仿射分量，无法安全转换为 TRS" << none << none << none;
    QTest::newRow("w at 1.0001") << json("[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1.0001]")
                                 << "GLB node.matrix 包含透视或非仿射分量，无法安全转换为 TRS" << none << none << none;
    QTest::newRow("zero column") << json("[0,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]") << "GLB node.matrix 为奇异矩阵，无法安全转换为 TRS"
                                 << none << none << none;
    // A column of length 0.000001 is treated like a zero column, because dividing by such a length
    // would magnify rounding errors.
    QTest::newRow("tiny column") << json("[0.000001,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]")
                                 << "GLB node.matrix 为奇异矩阵，无法安全转换为 TRS" << none << none << none;
    // The first two columns are (1, 0, 0) and (0.1, 1, 0). Their dot product is 0.1 and not 0, so
    // they are not at right angles and no rotation and scale can express them.
    QTest::newRow("shear") << json("[1,0,0,0,0.1,1,0,0,0,0,1,0,0,0,0,1]") << "GLB node.matrix 包含剪切（shear），无法安全转换为 TRS"
                           << none << none << none;
    QTest::newRow("15 entries") << json("[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0]") << "GLB node.matrix 必须是 16 个有限数值"
                                << none << none << none;
    QTest::newRow("an entry as text") << json(R"([1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,"1"])") << "GLB node.matrix 必须是 16 个有限数值"
                                      << none << none << none;
    // The entry is a finite number in JSON and passes that check, then fails for the range of a
    // float. This is why its message differs from the two rows above.
    QTest::newRow("an entry of 1e39") << json("[1e39,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]")
                                      << "GLB node.matrix 包含 NaN、Infinity 或超出 float 范围" << none << none << none;
}

// The comparison goes component by component, so the sign of a quaternion is part of what is
// tested. The tolerance of 1e-5 covers float rounding and the small deviation accepted for w.
void TestGlbInspection::matrixDecomposition()
{
    QFETCH(QJsonValue, matrix);
    QFETCH(QString, message);
    QFETCH(QList<float>, translation);
    QFETCH(QList<float>, rotation);
    QFETCH(QList<float>, scale);
    QList<float> t, r, s;
    QString error;
    QCOMPARE(decomposeNodeMatrix(matrix, t, r, s, error), message.isEmpty());
    QCOMPARE(error, message);
    // For a refused matrix the expected list is empty, so this also checks that no translation was
    // handed out.
    QCOMPARE(t.size(), translation.size());
    for (qsizetype i = 0; i < t.size(); ++i)
        QVERIFY2(std::fabs(t[i] - translation[i]) < 1e-5f, qPrintable(QStringLiteral("translation %1").arg(i)));
    for (qsizetype i = 0; i < r.size(); ++i)
        QVERIFY2(std::fabs(r[i] - rotation[i]) < 1e-5f, qPrintable(QStringLiteral("rotation %1: %2").arg(i).arg(r[i])));
    for (qsizetype i = 0; i < s.size(); ++i)
        QVERIFY2(std::fabs(s[i] - scale[i]) < 1e-5f, qPrintable(QStringLiteral("scale %1").arg(i)));
}

// Runs the tests with a QCoreApplication, which needs no display. The .moc file has to be included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestGlbInspection)
#include "tst_glbinspection.moc"
