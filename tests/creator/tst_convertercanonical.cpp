// Splitting the converter's GLB, the texture search, the canonical form and
// the container writer.
#include "creator/convertercanonical.h"
#include "creator/glbsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QtEndian>

namespace {

// The shape the Assimp exporter writes for an untextured model.
QJsonObject converterDocument()
{
    // The base of the canonical tests, which has to be accepted as it stands. It holds samples of
    // what canonicalForm expects to go (extensionsUsed, the empty FB_ngon_encoding, node extras)
    // and of what has to stay (mesh and root extras, the child index). A metallicFactor of 0.0 is
    // in range, so nothing counts as downgraded.
    return QJsonDocument::fromJson(R"json({
        "asset": {"version": "2.0", "generator": "Open Asset Import Library (assimp v5.4.0)"},
        "extensionsUsed": ["KHR_materials_volume", "FB_ngon_encoding"],
        "buffers": [{"byteLength": 4}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 4}],
        "materials": [{"name": "Body", "pbrMetallicRoughness": {"baseColorFactor": [0.8, 0.8, 0.8, 1.0], "metallicFactor": 0.0}}],
        "meshes": [{"name": "Part", "primitives": [{"mode": 4, "material": 0, "attributes": {"POSITION": 0},
                    "extensions": {"FB_ngon_encoding": {}}}], "extras": {"keep": 1}}],
        "nodes": [{"name": "Root", "children": [1], "extras": {"UserProperties": ""}}, {"name": "Part", "mesh": 0}],
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "extras": {"root": true}
    })json").object();
}

// Four bytes, to agree with byteLength 4 in converterDocument and with the writer, which refuses a
// BIN chunk of six bytes instead of padding it.
const QByteArray Bin("\x01\x02\x03\x04", 4);

// Goes through the real writer, so the framing is sound and a refusal comes from the JSON alone. A
// failure ends the program with qFatal, because QVERIFY cannot leave a function that returns a
// value.
QByteArray container(const QJsonObject &document, const QByteArray &bin = Bin)
{
    QByteArray glb;
    QString message;
    if (!writeGlb(document, bin, glb, message))
        qFatal("fixture: %s", qPrintable(message));
    return glb;
}

// Frames the chunks by hand, without padding and without checking their order or number, so that a
// row can build a container the writer would not. Each chunk gets its length and type, both
// little-endian, ahead of its data.
QByteArray rawGlb(const QList<QPair<quint32, QByteArray>> &chunks, qint64 declaredDelta = 0, const QByteArray &tail = {})
{
    QByteArray body;
    for (const auto &[type, data] : chunks) {
        char header[8];
        qToLittleEndian<quint32>(quint32(data.size()), header);
        qToLittleEndian<quint32>(type, header + 4);
        body.append(header, 8).append(data);
    }
    // The tail goes in before the total is taken, so the declared length covers it and only the
    // chunk structure is wrong.
    body.append(tail);
    QByteArray glb("glTF", 4);
    char words[8];
    qToLittleEndian<quint32>(2, words);
    // Two chunks of four bytes make a body of 2 * (8 + 4) = 24 and a declared length of 36; a
    // declaredDelta of 1 declares 37 while the container stays at 36 bytes.
    qToLittleEndian<quint32>(quint32(12 + body.size() + declaredDelta), words + 4);
    return glb.append(words, 8).append(body);
}

// The chunk types of the GLB format. Written little-endian, their bytes read as the letters JSON
// and, below, BIN with a closing zero, which writerPadsAndBounds looks for in the output.
constexpr quint32 Json = 0x4E4F534A;
constexpr quint32 BinType = 0x004E4942;

// Returns a changed copy and leaves its input alone, so all rows can share one base. Each level is
// taken out by value, changed and stored back on the way up, because a change to a nested object
// does not reach its parent by itself. Missing objects on the way are created, as an undefined
// value turns into an empty object; an array index has to exist already.
QJsonObject edit(QJsonObject document, const QString &pointer, const QJsonValue &value)
{
    // pointer: "a/0/b" style path; an undefined value removes the member.
    const QStringList parts = pointer.split('/');
    // A std::function, as the lambda has to call itself by name. The return type is spelled out
    // because one branch returns an array and the other an object.
    std::function<QJsonValue(QJsonValue, int)> apply = [&](QJsonValue node, int index) -> QJsonValue {
        const QString key = parts[index];
        const bool last = index == parts.size() - 1;
        if (node.isArray()) {
            QJsonArray array = node.toArray();
            const int i = key.toInt();
            // For materials/0/normalTexture this is where the key 0 picks the first material; the
            // call below it then sets normalTexture, and the changed material replaces the old
            // element.
            array[i] = last ? value : apply(array[i], index + 1);
            return array;
        }
        QJsonObject object = node.toObject();
        if (last && value.isUndefined())
            object.remove(key);
        else
            object[key] = last ? value : apply(object.value(key), index + 1);
        return object;
    };
    return apply(document, 0).toObject();
}

} // namespace

// Qt Test calls a test once for each row of the function with the same name and _data. The
// messages are compared in full, so rewording one in the creator code means changing its row here.
class TestConverterCanonical : public QObject
{
    Q_OBJECT

private slots:
    // A row breaks one rule and keeps the rest as sound as it can, so the expected message tells
    // which check refused the container.
    void splitRefusesBrokenContainers_data()
    {
        QTest::addColumn<QByteArray>("glb");
        QTest::addColumn<QString>("message");
        const QByteArray json("{}  ");
        const QString length = "FBX 转换器没有生成长度一致的 glTF 2.0 Binary（GLB）";
        QTest::newRow("declared length one off") << rawGlb({ { Json, json }, { BinType, Bin } }, 1) << length;
        QTest::newRow("too short") << QByteArray("glTF") << length;
        // The declared length counts the six bytes, 12 + 8 + 6 + 8 + 4 = 38, and is right. What is
        // wrong is the chunk's own length, which is no multiple of four.
        QTest::newRow("chunk of length 6") << rawGlb({ { Json, QByteArray("{}    ", 6) }, { BinType, Bin } })
                                           << "FBX 转换器生成的 GLB chunk 长度无效";
        QTest::newRow("chunk of length 0") << rawGlb({ { Json, {} }, { BinType, Bin } }) << "FBX 转换器生成的 GLB chunk 长度无效";
        QTest::newRow("BIN first") << rawGlb({ { BinType, Bin }, { Json, json } }) << "FBX 转换器生成的 GLB 第一块不是 JSON chunk";
        QTest::newRow("two JSON chunks") << rawGlb({ { Json, json }, { Json, json } }) << "FBX 转换器生成了重复 JSON chunk";
        QTest::newRow("two BIN chunks") << rawGlb({ { Json, json }, { BinType, Bin }, { BinType, Bin } })
                                        << "FBX 转换器生成了重复 BIN chunk";
        QTest::newRow("unknown chunk") << rawGlb({ { Json, json }, { 0x12345678, Bin } }) << "FBX 转换器生成了未知 GLB chunk 类型";
        // The declared length of 40 is right, but four bytes are too few for another chunk header
        // of eight.
        QTest::newRow("four bytes after the chunks") << rawGlb({ { Json, json }, { BinType, Bin } }, 0, "    ")
                                                     << "FBX 转换器生成的 GLB chunk 结构不完整";
        QTest::newRow("no BIN chunk") << rawGlb({ { Json, json } }) << "FBX 转换器生成的 GLB chunk 结构不完整";
        // Four blanks are a valid chunk length but hold no JSON; the refusal names the size, not
        // the parsing.
        QTest::newRow("only blanks in JSON") << rawGlb({ { Json, "    " }, { BinType, Bin } }) << "FBX 转换器生成的 GLB JSON 大小无效";
        QTest::newRow("JSON array") << rawGlb({ { Json, "[1] " }, { BinType, Bin } }) << "FBX 转换器生成的 GLB JSON 无效";
    }

    void splitRefusesBrokenContainers()
    {
        QFETCH(QByteArray, glb);
        QFETCH(QString, message);
        QJsonObject json;
        QByteArray bin;
        QString error;
        QVERIFY(!splitConverterGlb(glb, json, bin, error));
        QCOMPARE(error, message);
        // Holds even where a sound BIN chunk comes before the fault, as in the row with two of
        // them.
        QVERIFY(bin.isEmpty());
    }

    void splitAcceptsPaddedJson()
    {
        QJsonObject json;
        QByteArray bin;
        QString error;
        // The text is seven bytes and a zero byte fills it up to eight. The writer pads with
        // blanks, so the reader has to cope with both.
        QVERIFY2(splitConverterGlb(rawGlb({ { Json, QByteArray("{\"a\":1}\0", 8) }, { BinType, Bin } }), json, bin, error), qPrintable(error));
        QCOMPARE(json.value("a").toInt(), 1);
        QCOMPARE(bin, Bin);
    }

    // An empty path means that no hit is expected. Otherwise the path begins with the name handed
    // to the search, counts array elements from 0 and keeps the member's own spelling.
    void textureSearch_data()
    {
        QTest::addColumn<QByteArray>("materials");
        QTest::addColumn<QString>("path");
        QTest::newRow("second material's normal texture")
            << QByteArray(R"([{"name":"a"},{"normalTexture":{"index":0}}])") << "materials[1].normalTexture";
        QTest::newRow("base colour texture") << QByteArray(R"([{"pbrMetallicRoughness":{"baseColorTexture":{}}}])")
                                             << "materials[0].pbrMetallicRoughness.baseColorTexture";
        QTest::newRow("inside an extension") << QByteArray(R"([{"extensions":{"KHR_materials_specular":{"specularColorTexture":{}}}}])")
                                             << "materials[0].extensions.KHR_materials_specular.specularColorTexture";
        // Neither the letter case of the name nor the type of the value matters: a plain number
        // under a matching name is a hit.
        QTest::newRow("any letter case") << QByteArray(R"([{"NormalTEXTURE":1}])") << "materials[0].NormalTEXTURE";
        QTest::newRow("a text value does not count") << QByteArray(R"([{"name":"texture"}])") << QString();
        QTest::newRow("none") << QByteArray(R"([{"name":"a"},{}])") << QString();
    }

    void textureSearch()
    {
        QFETCH(QByteArray, materials);
        QFETCH(QString, path);
        QString found;
        const bool hit = findTextureReference(QJsonDocument::fromJson(materials).array(), QStringLiteral("materials"), found);
        QCOMPARE(hit, !path.isEmpty());
        QCOMPARE(found, path);
    }

    void canonicalForm()
    {
        QByteArray output;
        // Starts as true, so the test fails unless the call itself writes false.
        bool downgraded = true;
        QString message;
        QString code;
        QVERIFY2(canonicalizeConverterGlb(container(converterDocument()), output, &downgraded, message, &code),
                 qPrintable(message));
        QVERIFY(!downgraded);
        QJsonObject json;
        QByteArray bin;
        // The checks below read the finished container back, so they cover the bytes written and
        // not just the JSON in memory.
        QVERIFY(splitConverterGlb(output, json, bin, message));
        QCOMPARE(bin, Bin);
        // The list goes as a whole, KHR_materials_volume included, which was declared there but
        // used by no material.
        QVERIFY(!json.contains("extensionsUsed"));
        const QJsonObject mesh = json["meshes"].toArray()[0].toObject();
        QVERIFY(!mesh["primitives"].toArray()[0].toObject().contains("extensions"));
        QVERIFY(mesh.contains("extras")); // only node extras go
        QVERIFY(!json["nodes"].toArray()[0].toObject().contains("extras"));
        QVERIFY(json.contains("extras"));
        QCOMPARE(json["nodes"].toArray()[0].toObject()["children"].toArray()[0].toInt(), 1);
    }

    // canonicalForm shows that the base passes, so each refusal comes from the row's one edit.
    // Root fields and material slots for textures have a code of their own; the other rows share
    // the general one.
    void canonicalRefusals_data()
    {
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        const QString invalid = "creator_fbx_output_invalid";
        const QString texture = "creator_fbx_output_texture_contract_violation";
        const QJsonObject base = converterDocument();
        const QString untrusted = "FBX 转换结果缺少受信任的 Assimp glTF 2.0 生成标记";
        // The generator is compared with its letter case and, in the next row, the version as
        // text: 2.00 is refused although it is the same number as 2.0.
        QTest::newRow("generator in lower case")
            << edit(base, "asset/generator", "open asset import library") << invalid << untrusted;
        QTest::newRow("version 2.00") << edit(base, "asset/version", "2.00") << invalid << untrusted;
        // The field's presence is enough, even with nothing in it.
        QTest::newRow("empty samplers") << edit(base, "samplers", QJsonArray{}) << texture
                                        << "FBX 转换结果违反无纹理安全合同：隔离转换器输出包含根字段 samplers";
        QTest::newRow("images") << edit(base, "images", QJsonArray{ QJsonObject{} }) << texture
                                << "FBX 转换结果违反无纹理安全合同：隔离转换器输出包含根字段 images";
        QTest::newRow("normal texture") << edit(base, "materials/0/normalTexture", QJsonObject{ { "index", 0 } }) << texture
                                        << "FBX 转换结果违反无纹理安全合同：材质纹理槽 materials[0].normalTexture 不允许出现";
        QTest::newRow("required extension") << edit(base, "extensionsRequired", QJsonArray{ "KHR_draco_mesh_compression" })
                                            << invalid << "FBX 转换结果依赖游戏运行时不支持的必需 glTF 扩展";
        QTest::newRow("extensionsUsed not an array") << edit(base, "extensionsUsed", "x") << invalid
                                                     << "FBX 转换结果的 extensionsUsed 类型无效";
        QTest::newRow("unknown extension") << edit(base, "extensionsUsed", QJsonArray{ "KHR_lights_punctual" }) << invalid
                                           << "FBX 转换结果包含不支持的 glTF 扩展：KHR_lights_punctual";
        // The base only declares this extension and passes; set on a material, even empty, it is
        // refused.
        QTest::newRow("volume on a material")
            << edit(base, "materials/0/extensions", QJsonObject{ { "KHR_materials_volume", QJsonObject{} } }) << invalid
            << "FBX 转换材质包含无法安全降级的扩展：KHR_materials_volume";
        // A specularFactor alone is dropped and reported as a downgrade (see pbrDowngrades); the
        // extra member x turns that into a refusal.
        QTest::newRow("specular with other data")
            << edit(base, "materials/0/extensions",
                    QJsonObject{ { "KHR_materials_specular", QJsonObject{ { "specularFactor", 1 }, { "x", 1 } } } })
            << invalid << "FBX 的高光贴图无法无损转换为当前基础 PBR，请在 3ds Max 烘焙为 Base Color 后重试";
        QTest::newRow("base colour of three") << edit(base, "materials/0/pbrMetallicRoughness/baseColorFactor", QJsonArray{ 1, 1, 1 })
                                              << invalid << "FBX 转换材质的 Base Color 结构无效";
        QTest::newRow("base colour with text")
            << edit(base, "materials/0/pbrMetallicRoughness/baseColorFactor", QJsonArray{ 1, "1", 1, 1 }) << invalid
            << "FBX 转换材质的 Base Color 包含无效数值";
        QTest::newRow("roughness as text") << edit(base, "materials/0/pbrMetallicRoughness/roughnessFactor", "0.5") << invalid
                                           << "FBX 转换材质的 roughnessFactor 不是有限数值";
        QTest::newRow("ngon encoding with data")
            << edit(base, "meshes/0/primitives/0/extensions/FB_ngon_encoding", QJsonObject{ { "a", 1 } }) << invalid
            << "FBX 转换网格包含无法安全移除的扩展数据";
        // Lands beside the FB_ngon_encoding already there. Being empty is not enough for an
        // extension of another name.
        QTest::newRow("second primitive extension")
            << edit(base, "meshes/0/primitives/0/extensions/KHR_x", QJsonObject{}) << invalid
            << "FBX 转换网格包含无法安全移除的扩展数据";
    }

    void canonicalRefusals()
    {
        QFETCH(QJsonObject, document);
        QFETCH(QString, code);
        QFETCH(QString, message);
        // A marker that has to survive: a refused model must not replace what the caller holds in
        // output.
        QByteArray output("untouched");
        QString text, gotCode;
        // The flag has to be written on a refusal too, or the caller would read a value left from
        // before.
        bool downgraded = true;
        QVERIFY(!canonicalizeConverterGlb(container(document), output, &downgraded, text, &gotCode));
        QCOMPARE(text, message);
        QCOMPARE(gotCode, code);
        QCOMPARE(output, QByteArray("untouched"));
        QVERIFY(!downgraded);
    }

    // Rows name a member of pbrMetallicRoughness and the value it ends with. A factor outside 0 to
    // 1 is moved to the nearer bound and flagged; one inside keeps its value and raises no flag.
    void pbrDowngrades_data()
    {
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<bool>("downgraded");
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<double>("value");
        const QJsonObject base = converterDocument();
        QTest::newRow("metallic 1.5 becomes 1") << edit(base, "materials/0/pbrMetallicRoughness/metallicFactor", 1.5) << true
                                                << "metallicFactor" << 1.0;
        QTest::newRow("metallic 0.4 stays") << edit(base, "materials/0/pbrMetallicRoughness/metallicFactor", 0.4) << false
                                            << "metallicFactor" << 0.4;
        QTest::newRow("negative roughness becomes 0")
            << edit(base, "materials/0/pbrMetallicRoughness/roughnessFactor", -0.2) << true << "roughnessFactor" << 0.0;
        // The loss shows in the flag alone: the metallicFactor stays at the base's 0.0 and the
        // extension is gone.
        QTest::newRow("specular factor dropped")
            << edit(base, "materials/0/extensions",
                    QJsonObject{ { "KHR_materials_specular", QJsonObject{ { "specularFactor", 0.5 } } } })
            << true << "metallicFactor" << 0.0;
    }

    void pbrDowngrades()
    {
        QFETCH(QJsonObject, document);
        QFETCH(bool, downgraded);
        QFETCH(QString, pointer);
        QFETCH(double, value);
        QByteArray output;
        QString message;
        // Starts as the opposite of what is expected, so a call that leaves it alone fails in both
        // directions.
        bool flag = !downgraded;
        QVERIFY2(canonicalizeConverterGlb(container(document), output, &flag, message), qPrintable(message));
        QCOMPARE(flag, downgraded);
        QJsonObject json;
        QByteArray bin;
        QVERIFY(splitConverterGlb(output, json, bin, message));
        const QJsonObject material = json["materials"].toArray()[0].toObject();
        QVERIFY(!material.contains("extensions"));
        QCOMPARE(material["pbrMetallicRoughness"].toObject()[pointer].toDouble(), value);
    }

    void writerPadsAndBounds()
    {
        // {"ab":12} is 9 bytes; with "abc" key it is 10 and gets two blanks.
        QByteArray glb;
        QString message;
        QVERIFY(writeGlb(QJsonObject{ { "abc", 12 } }, Bin, glb, message));
        // The chunk length counts the padding: 10 bytes of JSON and two blanks.
        QCOMPARE(qFromLittleEndian<quint32>(glb.constData() + 12), 12u);
        QCOMPARE(glb.mid(20, 12), QByteArray("{\"abc\":12}  "));
        QCOMPARE(qFromLittleEndian<quint32>(glb.constData() + 8), quint32(glb.size()));
        // 28 is the file header of 12 and two chunk headers of 8; with 12 bytes of JSON and 4 of
        // BIN that makes 44. The BIN header therefore starts at 12 + 8 + 12 = 32 and its data at
        // 40.
        QCOMPARE(glb.size(), 28 + 12 + 4);
        QCOMPARE(qFromLittleEndian<quint32>(glb.constData() + 32), 4u);
        QCOMPARE(glb.mid(36, 4), QByteArray("BIN\0", 4));
        QCOMPARE(glb.mid(40), Bin);

        // JSON is padded, but BIN data whose size is no multiple of four is refused, not filled
        // up.
        QVERIFY(!writeGlb(QJsonObject{ { "a", 1 } }, QByteArray(6, 'b'), glb, message));
        QCOMPARE(message, QStringLiteral("规范化后的 GLB BIN chunk 无效"));
        // Compact JSON of 1048577 bytes: {"a":"<text>"} has 8 bytes around the text.
        QVERIFY(!writeGlb(QJsonObject{ { "a", QString(1048577 - 8, 'x') } }, Bin, glb, message));
        QCOMPARE(message, QStringLiteral("规范化后的 GLB JSON 超过 1 MiB 安全上限"));
        // The limit itself is still allowed: 1048568 letters and the 8 bytes around them make
        // exactly 1 MiB.
        QVERIFY(writeGlb(QJsonObject{ { "a", QString(1048576 - 8, 'x') } }, Bin, glb, message));
    }
};

QTEST_GUILESS_MAIN(TestConverterCanonical)
#include "tst_convertercanonical.moc"
