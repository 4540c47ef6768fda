// What the converter reads from an FBX file's structure before the model
// library parses it, on files written in code.
#include "fbxdeclaration.h"
#include "fbxfixture/fbxfixture.h"

#include <QTest>

#include <limits>

using namespace driftane;
using FbxWriter::Encoding;

namespace {

// The length goes along with the pointer because binary FBX data contains zero bytes, so a
// terminator could not mark its end.
FbxDeclaration scan(const QByteArray &bytes)
{
    return scanFbxDeclaration(bytes.constData(), std::size_t(bytes.size()));
}

// "Lid" comes second and is therefore geometry index 1, which the array header test relies on when
// it edits that index and expects messages naming 'Lid'.
FbxFixture::Scene twoBoxes()
{
    FbxFixture::Scene scene;
    scene.meshes = { FbxFixture::box("Body"), FbxFixture::box("Lid", 0.5) };
    return scene;
}

} // namespace

class TestFbxDeclaration : public QObject
{
    Q_OBJECT

private slots:
    void countsWhatTheFileDeclares_data()
    {
        QTest::addColumn<int>("encoding");
        QTest::newRow("text") << int(Encoding::Text);
        QTest::newRow("binary") << int(Encoding::Binary);
        QTest::newRow("binary compressed") << int(Encoding::BinaryCompressed);
    }

    void countsWhatTheFileDeclares()
    {
        QFETCH(int, encoding);
        FbxFixture::Scene scene = twoBoxes();
        // The sheet's 400 polygon vertices are 10 by 10 faces of four corners. Each such face
        // splits into two triangles, so 200 would really come out, while the declared figure is
        // 400 / 3 = 133, rounded down: a lower bound taken from the array's count alone.
        scene.meshes.append(FbxFixture::grid("Sheet", 10));
        const FbxDeclaration declared = scan(FbxFixture::write(scene, Encoding(encoding)));
        QCOMPARE(declared.binary, Encoding(encoding) != Encoding::Text);
        QCOMPARE(int(declared.meshGeometries.size()), 3);
        QCOMPARE(declared.expectedMeshes(), 3u);
        // Two boxes of 24 polygon vertices, a sheet of 400: a third of each
        // at the least.
        QCOMPARE(declared.declaredTriangles(), std::uint64_t(8 + 8 + 133));
        QCOMPARE(declared.meshGeometries[0].meshName, std::string("Body"));
        QCOMPARE(declared.meshGeometries[1].meshName, std::string("Lid"));
        QVERIFY(declared.damage().empty());
    }

    void geometryNotBelowTheRootIsNotExpected()
    {
        QList<FbxWriter::Node> document = FbxFixture::document(twoBoxes());
        // Cut the second model from the root: the library never reaches it.
        for (FbxWriter::Node &top : document) {
            if (top.name != "Connections")
                continue;
            for (int i = 0; i < top.children.size(); ++i) {
                const FbxWriter::Node &c = top.children[i];
                // A connection's values are its type, the child's id and the parent's id. Parent 0
                // is the document root, so this matches only the link that hangs model 2001 below
                // the root.
                if (c.values.size() == 3 && c.values[2].integer == 0 && c.values[1].integer == 2001) {
                    // Removal shifts the later children and leaves the reference c dangling, so
                    // the loop has to end right here.
                    top.children.removeAt(i);
                    break;
                }
            }
        }
        const FbxDeclaration declared = scan(FbxWriter::write(document, Encoding::Binary));
        // Lid's geometry is still in the file, hence two geometries. Without a path to the root it
        // counts neither as an expected mesh nor towards the triangles: 24 / 3 = 8 is Body alone.
        QCOMPARE(int(declared.meshGeometries.size()), 2);
        QCOMPARE(declared.expectedMeshes(), 1u);
        QCOMPARE(declared.declaredTriangles(), std::uint64_t(8));
    }

    void findsArrayHeadersNoIntactFileHolds_data()
    {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<qint64>("declaredCount");
        QTest::addColumn<QByteArray>("damage");
        // A box stores 24 indices, so 25 is the smallest count that goes beyond the stored bytes.
        QTest::newRow("plain, count above the stored bytes")
            << int(Encoding::Binary) << qint64(25) << QByteArray("geometry 'Lid': array PolygonVertexIndex declares a size its stored bytes do not have");
        QTest::newRow("plain, more elements than an array holds")
            << int(Encoding::Binary) << qint64(0x7fffffff) << QByteArray("geometry 'Lid': array PolygonVertexIndex declares more elements than an array can hold");
        // Deflate expands by about 1032 to 1 at most. 100000000 indices of four bytes are 400 MB
        // and would need some 388 KB of compressed data, while the box's 24 indices are only 96
        // bytes before compression.
        QTest::newRow("compressed, more than inflating can give")
            << int(Encoding::BinaryCompressed) << qint64(100000000)
            << QByteArray("geometry 'Lid': array PolygonVertexIndex declares more elements than its compressed bytes can hold");
        // The control row: a compressed array as such must not be reported as damage.
        QTest::newRow("sound") << int(Encoding::BinaryCompressed) << qint64(-1) << QByteArray();
    }

    void findsArrayHeadersNoIntactFileHolds()
    {
        QFETCH(int, encoding);
        QFETCH(qint64, declaredCount);
        QFETCH(QByteArray, damage);
        QList<FbxWriter::Node> document = FbxFixture::document(twoBoxes());
        // The pointer leads into document itself, so the edit below lands in what is written out
        // afterwards.
        FbxWriter::Node *geometry = FbxFixture::geometry(document, 1);
        QVERIFY(geometry != nullptr);
        geometry->child("PolygonVertexIndex")->values[0].declaredCount = declaredCount;
        const FbxDeclaration declared = scan(FbxWriter::write(document, Encoding(encoding)));
        QCOMPARE(QByteArray::fromStdString(declared.damage()), damage);
    }

    // Text files declare 63-bit counts: six near the largest and one box sum
    // past 64 bits, which must not wrap round to a total within the budget.
    void declaredTrianglesDoNotWrapRound()
    {
        FbxFixture::Scene scene;
        for (int i = 0; i < 7; ++i)
            scene.meshes.append(FbxFixture::box("Part" + QByteArray::number(i)));
        QList<FbxWriter::Node> document = FbxFixture::document(scene);
        for (int i = 0; i < 6; ++i) {
            FbxWriter::Node *geometry = FbxFixture::geometry(document, i);
            QVERIFY(geometry != nullptr);
            // A third of 2^63 - 1, rounded down, taken six times is 2^64 - 4. The seventh box adds
            // 8, which would wrap to 4, so the total has to stop at the largest 64-bit value
            // instead.
            geometry->child("PolygonVertexIndex")->values[0].declaredCount = std::numeric_limits<qint64>::max();
        }
        const FbxDeclaration declared = scan(FbxWriter::write(document, Encoding::Text));
        QCOMPARE(declared.expectedMeshes(), 7u);
        QCOMPARE(declared.declaredTriangles(), std::numeric_limits<std::uint64_t>::max());
    }

    // A cut or garbled file never reads outside its bytes and gives what it
    // could follow.
    void truncatedFilesAreScannedSafely()
    {
        FbxFixture::Scene scene = twoBoxes();
        for (const Encoding encoding : { Encoding::Text, Encoding::Binary, Encoding::BinaryCompressed }) {
            const QByteArray whole = FbxFixture::write(scene, encoding);
            // Length 0 is included, where the scanner gets an empty range. Steps of seven bytes
            // keep the number of scans down while the cuts still fall at varying places inside
            // records.
            for (qsizetype length = 0; length < whole.size(); length += 7) {
                // A copy of exactly that length, so a sanitizer sees any overrun.
                const std::vector<char> cut(whole.constData(), whole.constData() + length);
                const FbxDeclaration declared = scanFbxDeclaration(cut.data(), cut.size());
                // A cut may lose geometries but must not invent any beyond the two in the whole
                // file.
                QVERIFY(declared.meshGeometries.size() <= 2);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestFbxDeclaration)
#include "tst_fbxdeclaration.moc"
