// FBX conversion benchmark: converts FBX models the way the model import does
// (locateConverter, then convertFbxInSandbox: the sandboxed converter reading
// one descriptor and writing another) and the same files with the model
// library's own command-line export ("assimp export in.fbx out.glb"), and
// prints both times and their ratio. Without file arguments it writes two
// models of its own, binary with compressed arrays as modelling programs
// write them: a small one (two boxes) and one of about 300,000 triangles in
// two meshes with normals and texture coordinates.
//
//   bench_fbxconversion [--rounds N] [--assimp PATH] [--converter-folder DIR] [model.fbx ...]
//
// The two take turns, round by round; each figure is the median of the rounds.
// The first conversion of the run, which also makes the sealed runtime copy,
// is printed on its own.

#include "creator/converterlocation.h"
#include "creator/converterrun.h"
#include "fbxfixture/fbxfixture.h"
#include "platform/privatetemp.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

struct Figures
{
    QList<double> ms;
    QList<double> cpuMs; // processor time of this process and its children
    double first = 0;
    QString note;
};

// Processor time (user and system) used so far by this process and by the
// children it has reaped, in milliseconds.
double processorMs()
{
    double total = 0;
    for (const int who : { RUSAGE_SELF, RUSAGE_CHILDREN }) {
        rusage usage{};
        ::getrusage(who, &usage);
        total += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    }
    return total;
}

// One export by the library's tool; false with the reason in note.
bool runLibraryExport(const QString &assimp, const QString &input, const QString &folder, Figures &figures)
{
    const QString output = QDir(folder).filePath(QStringLiteral("cli.glb"));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    const double cpu = processorMs();
    QElapsedTimer timer;
    timer.start();
    process.start(assimp, { QStringLiteral("export"), input, output });
    process.waitForFinished(600000);
    const double ms = timer.nsecsElapsed() / 1e6;
    figures.cpuMs.append(processorMs() - cpu);
    const bool ok = process.exitCode() == 0 && QFileInfo::exists(output);
    if (!ok)
        figures.note = QStringLiteral("assimp export failed: %1").arg(QString::fromLocal8Bit(process.readAll()).trimmed());
    else
        figures.note = QStringLiteral("%1 bytes").arg(QFileInfo(output).size());
    figures.ms.append(ms);
    QFile::remove(output);
    return ok;
}

// One conversion as the model import runs it.
bool runConverter(const QString &converterFolder, const QString &input, const QString &folder, Figures &figures)
{
    const QString output = QDir(folder).filePath(QStringLiteral("driftane.glb"));
    const double cpu = processorMs();
    QElapsedTimer timer;
    timer.start();
    QString error;
    const QString converter = locateConverterIn(converterFolder, pinnedAssimpDigest(), &error);
    const SandboxConversionResult result =
        converter.isEmpty() ? SandboxConversionResult{} : convertFbxInSandbox(converter, input, output, {});
    const double ms = timer.nsecsElapsed() / 1e6;
    const double cpuMs = processorMs() - cpu;
    QFile::remove(output);
    if (!result.exited || result.exitCode != 0) {
        figures.note = !error.isEmpty() ? error : !result.error.isEmpty() ? result.error : QString::fromUtf8(result.log).trimmed();
        return false;
    }
    const QJsonObject line = QJsonDocument::fromJson(result.log).object();
    figures.note = QStringLiteral("%1 bytes, %2 vertices, %3 triangles")
                       .arg(line.value("bytes").toInteger())
                       .arg(line.value("vertices").toInteger())
                       .arg(line.value("triangles").toInteger());
    if (figures.first == 0) {
        figures.first = ms;
    } else {
        figures.ms.append(ms);
        figures.cpuMs.append(cpuMs);
    }
    return true;
}

QString writeModel(const QString &folder, const QString &name, const FbxFixture::Scene &scene)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    // Binary with compressed arrays, as modelling programs write large files.
    if (!file.open(QIODevice::WriteOnly)
        || file.write(FbxFixture::write(scene, FbxWriter::Encoding::BinaryCompressed)) < 0)
        return {};
    return path;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({ "rounds", "Measured rounds per tool and model; the median is printed.", "n", "7" });
    parser.addOption({ "assimp", "The model library's command-line tool.", "path", "assimp" });
    parser.addOption({ "converter-folder", "Folder holding the converter and its library.", "dir",
                       QStringLiteral(CONVERTER_FOLDER) });
    parser.addPositionalArgument("models", "FBX files to convert (default: two written here).");
    parser.process(app);
    const int rounds = std::max(1, parser.value("rounds").toInt());
    const QString assimp = QStandardPaths::findExecutable(parser.value("assimp")).isEmpty()
        ? parser.value("assimp")
        : QStandardPaths::findExecutable(parser.value("assimp"));

    QTemporaryDir work(PrivateTemp::folder() + QStringLiteral("/bench-fbx-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a work folder\n");
        return 1;
    }
    QStringList models = parser.positionalArguments();
    if (models.isEmpty()) {
        FbxFixture::Scene small;
        small.meshes = { FbxFixture::box("Body"), FbxFixture::box("Lid", 0.5) };
        small.meshes[1].translation = { 0, 1, 0 };
        FbxFixture::Scene large;
        // Two sheets of 274 × 274 quads: 300,304 triangles, each mesh within
        // one index accessor's 500,000 indices.
        large.meshes = { FbxFixture::grid("SheetA", 274, true), FbxFixture::grid("SheetB", 274, true) };
        large.meshes[1].translation = { 0, 0, 5 };
        models = { writeModel(work.path(), QStringLiteral("small.fbx"), small),
                   writeModel(work.path(), QStringLiteral("large-300k.fbx"), large) };
    }

    std::printf("rounds %d; the machine may be running other work: compare the ratio, not the times\n", rounds);
    int failures = 0;
    for (const QString &model : models) {
        std::printf("%s (%.1f KiB)\n", qPrintable(QFileInfo(model).fileName()), QFileInfo(model).size() / 1024.0);
        // The tools take turns, so both meet the same load.
        Figures cli, ours;
        bool ok = runConverter(parser.value("converter-folder"), model, work.path(), ours);
        for (int round = 0; ok && round < rounds; ++round) {
            ok = runLibraryExport(assimp, model, work.path(), cli)
                && runConverter(parser.value("converter-folder"), model, work.path(), ours);
        }
        if (!ok) {
            std::printf("  failed: %s\n", qPrintable(cli.note.startsWith("assimp export failed") ? cli.note : ours.note));
            ++failures;
            continue;
        }
        const double library = median(cli.ms);
        const double converter = median(ours.ms);
        std::printf("  assimp export          %9.1f ms  processor %8.1f ms  (%s)\n", library, median(cli.cpuMs),
                    qPrintable(cli.note));
        std::printf("  sandboxed conversion   %9.1f ms  processor %8.1f ms  (%s; first of the run %.1f ms)\n", converter,
                    median(ours.cpuMs), qPrintable(ours.note), ours.first);
        std::printf("  ratio                  %9.2f     processor %8.2f\n", converter / library,
                    median(ours.cpuMs) / median(cli.cpuMs));
    }
    return failures == 0 ? 0 : 1;
}
