// Model check benchmark: builds a GLB near the inspection's budgets (many
// meshes, many nodes, close to 500,000 vertices and triangles) and prints how
// long ModCreatorService::inspectGlb takes with and without preview lines,
// with the file size and throughput.
//
//   bench_glbinspection [--meshes N] [--triangles-per-mesh N] [--rounds N]
//   bench_glbinspection --write FILE [--meshes N] [--triangles-per-mesh N]
//
// With --write it only saves the model (bench/startup.sh opens one in the
// creator's 3D editor).

#include "creator/modcreatorservice.h"
#include "tests/support/glbfixturebuilder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({ "meshes", "Number of meshes (at most 128).", "n", "120" });
    parser.addOption({ "triangles-per-mesh", "Separate triangles per mesh (three vertices each).", "n", "1380" });
    parser.addOption({ "rounds", "Measured rounds; the best is printed.", "n", "5" });
    parser.addOption({ "write", "Save the model to this file instead of measuring.", "file" });
    parser.process(app);
    const int meshes = std::clamp(parser.value("meshes").toInt(), 1, 128);
    const int triangles = std::max(1, parser.value("triangles-per-mesh").toInt());
    const int rounds = std::max(1, parser.value("rounds").toInt());

    const bool write = parser.isSet("write");
    GlbFixtureBuilder builder;
    const int root = builder.addNode("Root");
    for (int i = 0; i < meshes; ++i) {
        const int node = builder.addNode(QStringLiteral("Part%1").arg(i), builder.addTriangleStripMesh(triangles));
        builder.addChild(root, node);
        if (write) {
            // A device of about 2 m a side, as a creator's model is: each
            // strip shrunk to 2 m, the parts stacked in a grid.
            builder.setNodeMember(node, "translation", QJsonArray{ -1.0, (i / 8) * 0.25, (i % 8) * 0.25 - 1.0 });
            builder.setNodeMember(node, "scale", QJsonArray{ 2.0 / triangles, 0.2, 0.2 });
        } else {
            builder.setNodeMember(node, "translation", QJsonArray{ i * 0.5, 0, 0 });
        }
    }
    const QByteArray glb = builder.build();
    if (write) {
        QSaveFile file(parser.value("write"));
        if (!file.open(QIODevice::WriteOnly) || file.write(glb) != glb.size() || !file.commit()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(parser.value("write")));
            return 1;
        }
        return 0;
    }

    for (const bool preview : { false, true }) {
        qint64 best = -1;
        GlbInspection result;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            result = ModCreatorService::inspectGlb(glb, preview);
            const qint64 elapsed = timer.nsecsElapsed();
            best = best < 0 ? elapsed : std::min(best, elapsed);
        }
        if (!result.ok) {
            std::fprintf(stderr, "inspection failed: %s\n", qPrintable(result.error));
            return 1;
        }
        const double ms = best / 1e6;
        std::printf("inspectGlb %-10s %7.2f MiB  %7d vertices  %7d triangles  %4lld nodes  %8.1f ms  %7.1f MiB/s\n",
                    preview ? "preview" : "no-preview", glb.size() / 1048576.0, result.vertexCount, result.triangleCount,
                    qint64(result.nodePaths.size()), ms, glb.size() / 1048576.0 / (ms / 1000.0));
    }
    return 0;
}
