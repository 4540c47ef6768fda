// FBX conversion benchmark: converts FBX models the way the model import does
// (locateConverter, then convertFbxInSandbox: the sandboxed converter reading
// one descriptor and writing another) and the same files with the model
// library's own command-line export ("assimp export in.fbx out.glb"), and
// prints both times, their ratio and the ratio's goal. Without file arguments
// it writes two models of its own, binary with compressed arrays as
// modelling programs write them: a small one (two boxes) and one of about
// 300,000 triangles in two meshes with normals and texture coordinates.
//
//   bench_fbxconversion [--rounds N] [--assimp PATH] [--converter-folder DIR] [model.fbx ...]
//   bench_fbxconversion --write-creator-model model.fbx
//
// The second form only writes a creator's model of a usual size (40 parts,
// about 40,000 triangles, binary with compressed arrays), which
// bench/startup.sh imports through the creator page.
//
// The tools take turns, round by round, so both meet the same load; each
// figure is the median of the rounds. "Warm" is a player's next import
// seconds after the previous one, in a launcher with a project open: the
// standby converter the launcher keeps then is ready, and the bench waits
// for it before it times either tool, so its start never overlaps a timed
// run. "Back to back (no standby ready)" is a conversion with no standby at
// all, as a converter started for the job, shown for comparison. "First" is
// the first conversion in a fresh launcher process, which also locates and
// proves the converter and takes over the sealed runtime copy an earlier
// launcher left: each round starts this program anew for it
// (--first-conversion). "First import, prepared" is the first conversion of
// a fresh launcher that opened a project: the one-time work (digest proof,
// sealed copy) done ahead on the thread pool and the standby started, as
// the launcher does when a project opens; the player's first import usually
// follows seconds later. "First after a restart" is the cold first
// conversion with no copy to take over (the first launcher since the system
// started or the converter changed), shown for comparison. Run it under
// "taskset -c 0,1" to see a two-core machine. The standby's resident memory
// is printed too.
//
// Goals (ratio to the library's own export of the same file): small models
// warm <= 1.3, first <= 1.5 (both the cold first conversion and the first
// import after the preparation); large models <= 1.2, in wall time and in
// processor time (user and system, of this program and the converters it
// ran, the standby's own start included).

#include "creator/converterlocation.h"
#include "creator/converterrun.h"
#include "creator/converterstandby.h"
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
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr qint64 SmallModelBytes = 1024 * 1024; // smaller files count as small models
constexpr double SmallWarmGoal = 1.3;
constexpr double SmallFirstGoal = 1.5;
constexpr double LargeGoal = 1.2;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

struct Figures
{
    QList<double> ms;
    QList<double> cpuMs; // processor time of this process and its children
    QList<double> faults; // page faults (minor and major) of this process and its children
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

// Page faults so far of this process and of the children it has reaped.
double pageFaults()
{
    double total = 0;
    for (const int who : { RUSAGE_SELF, RUSAGE_CHILDREN }) {
        rusage usage{};
        ::getrusage(who, &usage);
        total += double(usage.ru_minflt + usage.ru_majflt);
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
    const double faults = pageFaults();
    QElapsedTimer timer;
    timer.start();
    process.start(assimp, { QStringLiteral("export"), input, output });
    process.waitForFinished(600000);
    const double ms = timer.nsecsElapsed() / 1e6;
    figures.cpuMs.append(processorMs() - cpu);
    figures.faults.append(pageFaults() - faults);
    const bool ok = process.exitCode() == 0 && QFileInfo::exists(output);
    if (!ok)
        figures.note = QStringLiteral("assimp export failed: %1").arg(QString::fromLocal8Bit(process.readAll()).trimmed());
    else
        figures.note = QStringLiteral("%1 bytes").arg(QFileInfo(output).size());
    figures.ms.append(ms);
    QFile::remove(output);
    return ok;
}

// One conversion as the model import runs it: the converter is located (and
// its library proven) and run. Returns the milliseconds, or a negative number
// with the reason in note.
double convertOnce(const QString &converterFolder, const QString &input, const QString &folder, QString &note)
{
    const QString output = QDir(folder).filePath(QStringLiteral("driftane-%1.glb").arg(QCoreApplication::applicationPid()));
    QElapsedTimer timer;
    timer.start();
    QString error;
    const QString converter = locateConverterIn(converterFolder, pinnedAssimpDigest(), &error);
    const double locatedMs = timer.nsecsElapsed() / 1e6;
    const SandboxConversionResult result =
        converter.isEmpty() ? SandboxConversionResult{} : convertFbxInSandbox(converter, input, output, {});
    const double ms = timer.nsecsElapsed() / 1e6;
    // Where a first conversion's time goes, for reading by hand.
    if (qEnvironmentVariableIsSet("TARSENN_BENCH_MARKS"))
        std::fprintf(stderr, "located %.1f ms, converted %.1f ms\n", locatedMs, ms - locatedMs);
    QFile::remove(output);
    if (!result.exited || result.exitCode != 0) {
        note = !error.isEmpty() ? error : !result.error.isEmpty() ? result.error : QString::fromUtf8(result.log).trimmed();
        return -1;
    }
    const QJsonObject line = QJsonDocument::fromJson(result.log).object();
    note = QStringLiteral("%1 bytes, %2 vertices, %3 triangles")
               .arg(line.value("bytes").toInteger())
               .arg(line.value("vertices").toInteger())
               .arg(line.value("triangles").toInteger());
    return ms;
}

// A project is open: the launcher keeps a standby converter. Waits until it
// is ready, so that its start overlaps no timed run.
bool standbyReady(const QString &converterFolder, QString &note)
{
    const QString converter = locateConverterIn(converterFolder, pinnedAssimpDigest(), &note);
    if (converter.isEmpty())
        return false;
    ConverterStandby::shared().keepReady(converter);
    if (!ConverterStandby::shared().waitUntilReady(20000)) {
        note = QStringLiteral("no standby: %1").arg(ConverterStandby::shared().lastFailure());
        return false;
    }
    return true;
}

// The standby's resident memory in KiB, from the kernel's account of it.
qint64 standbyResidentKiB()
{
    const qint64 pid = ConverterStandby::shared().readyProcessId();
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (pid <= 0 || !status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool runConverter(const QString &converterFolder, const QString &input, const QString &folder, Figures &figures)
{
    const double cpu = processorMs();
    const double faults = pageFaults();
    const double ms = convertOnce(converterFolder, input, folder, figures.note);
    if (ms < 0)
        return false;
    figures.ms.append(ms);
    figures.cpuMs.append(processorMs() - cpu);
    figures.faults.append(pageFaults() - faults);
    return true;
}

// The first conversion of a fresh launcher process: this program started
// again with --first-conversion, which prints the milliseconds. Without an
// earlier launcher's copy, the record of it is removed first.
enum class FirstKind { TakingOver, Prepared, AfterRestart };
bool runFirstConversion(const QString &converterFolder, const QString &input, Figures &figures,
                        FirstKind kind = FirstKind::TakingOver)
{
    if (kind == FirstKind::AfterRestart)
        QFile::remove(QDir(PrivateTemp::folder()).filePath(QStringLiteral("converter-runtime.json")));
    QStringList arguments{ QStringLiteral("--converter-folder"), converterFolder, QStringLiteral("--first-conversion"), input };
    if (kind == FirstKind::Prepared)
        arguments.append(QStringLiteral("--prepared"));
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), arguments);
    process.waitForFinished(600000);
    bool ok = false;
    const double ms = QString::fromLatin1(process.readAllStandardOutput()).trimmed().toDouble(&ok);
    if (process.exitCode() != 0 || !ok) {
        figures.note = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return false;
    }
    figures.ms.append(ms);
    if (qEnvironmentVariableIsSet("TARSENN_BENCH_MARKS"))
        std::printf("    first (%s): %s", kind == FirstKind::TakingOver ? "fresh launcher"
                                          : kind == FirstKind::Prepared ? "prepared"
                                                                        : "after a restart",
                    process.readAllStandardError().constData());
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

// "<ratio>, goal <= <goal>: goal met" or how far off.
void printGoal(const char *what, double ratio, double goal)
{
    const bool met = ratio <= goal;
    std::printf("  %-26s %6.2f   goal <= %.1f: %s", what, ratio, goal, met ? "goal met" : "goal missed");
    if (!met)
        std::printf(" (%.0f %% over)", 100.0 * (ratio / goal - 1.0));
    std::printf("\n");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({ "rounds", "Measured rounds per tool and model; the median is printed.", "n", "9" });
    parser.addOption({ "assimp", "The model library's command-line tool.", "path", "assimp" });
    parser.addOption({ "converter-folder", "Folder holding the converter and its library.", "dir",
                       QStringLiteral(CONVERTER_FOLDER) });
    parser.addOption({ "first-conversion", "Convert this file once and print the milliseconds (used by the bench itself).",
                       "model" });
    parser.addOption({ "prepared", "With --first-conversion: prepare the converter first, as opening a project does." });
    parser.addOption({ "write-creator-model", "Write a creator's model of a usual size to this file and exit.", "file" });
    parser.addPositionalArgument("models", "FBX files to convert (default: two written here).");
    parser.process(app);

    if (parser.isSet("write-creator-model")) {
        // 40 parts of 22 × 22 quads: 38,720 triangles.
        FbxFixture::Scene scene;
        for (int part = 0; part < 40; ++part) {
            scene.meshes.append(FbxFixture::grid("Part" + QByteArray::number(part), 22, true));
            scene.meshes.last().translation = { double(part % 8) * 2.5, 0, double(part / 8) * 2.5 };
        }
        QFile file(parser.value("write-creator-model"));
        if (!file.open(QIODevice::WriteOnly)
            || file.write(FbxFixture::write(scene, FbxWriter::Encoding::BinaryCompressed)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        return 0;
    }

    QTemporaryDir work(PrivateTemp::folder() + QStringLiteral("/bench-fbx-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a work folder\n");
        return 1;
    }
    if (parser.isSet("first-conversion")) {
        if (parser.isSet("prepared")) {
            QString error;
            if (!prepareConverterRuntime(locateConverterIn(parser.value("converter-folder"), pinnedAssimpDigest()), &error)
                || !standbyReady(parser.value("converter-folder"), error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
        }
        QString note;
        const double ms = convertOnce(parser.value("converter-folder"), parser.value("first-conversion"), work.path(), note);
        if (ms < 0) {
            std::fprintf(stderr, "%s\n", qPrintable(note));
            return 1;
        }
        std::printf("%.3f\n", ms);
        return 0;
    }

    const int rounds = std::max(1, parser.value("rounds").toInt());
    const QString assimp = QStandardPaths::findExecutable(parser.value("assimp")).isEmpty()
        ? parser.value("assimp")
        : QStandardPaths::findExecutable(parser.value("assimp"));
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

    std::printf("rounds %d, %d processors; the machine may be running other work: compare the ratios, not the "
                "times\n",
                rounds, QThread::idealThreadCount());
    int failures = 0;
    int missed = 0;
    for (const QString &model : models) {
        const bool small = QFileInfo(model).size() < SmallModelBytes;
        std::printf("%s (%.1f KiB)\n", qPrintable(QFileInfo(model).fileName()), QFileInfo(model).size() / 1024.0);
        Figures cli, ours, plain, first, prepared, restart;
        const QString folder = parser.value("converter-folder");
        // Not counted: brings the sealed runtime and the files into memory.
        bool ok = standbyReady(folder, ours.note) && runConverter(folder, model, work.path(), ours);
        ours = {};
        QList<double> residentKiB;
        // Each timed run starts with the standby ready (a no-op wait when it
        // already is), so none overlaps its start; the runs of other
        // launcher processes and the plain conversion start with none.
        const auto noStandby = [] {
            ConverterStandby::shared().end();
            return true;
        };
        for (int round = 0; ok && round < rounds; ++round) {
            ok = standbyReady(folder, ours.note) && runLibraryExport(assimp, model, work.path(), cli)
                && standbyReady(folder, ours.note) && runConverter(folder, model, work.path(), ours)
                && standbyReady(folder, ours.note) && (residentKiB.append(standbyResidentKiB()), noStandby())
                && runConverter(folder, model, work.path(), plain)
                && (!small || runFirstConversion(folder, model, first))
                && (!small || runFirstConversion(folder, model, prepared, FirstKind::Prepared))
                && (!small || runFirstConversion(folder, model, restart, FirstKind::AfterRestart));
        }
        if (!ok) {
            const QString reason = cli.note.startsWith("assimp export failed") ? cli.note
                : !first.note.isEmpty()                                         ? first.note
                : !prepared.note.isEmpty()                                      ? prepared.note
                : !restart.note.isEmpty()                                       ? restart.note
                                                                                : ours.note;
            std::printf("  failed: %s\n", qPrintable(reason));
            ++failures;
            continue;
        }
        const double library = median(cli.ms);
        const double converter = median(ours.ms);
        std::printf("  assimp export            %9.1f ms  processor %8.1f ms  page faults %7.0f  (%s)\n", library,
                    median(cli.cpuMs), median(cli.faults), qPrintable(cli.note));
        std::printf("  sandboxed conversion     %9.1f ms  processor %8.1f ms  page faults %7.0f  (%s)\n", converter,
                    median(ours.cpuMs), median(ours.faults), qPrintable(ours.note));
        std::printf("  back to back (no standby ready) %6.1f ms  processor %8.1f ms  (ratio %.2f, a converter started "
                    "for the job)\n",
                    median(plain.ms), median(plain.cpuMs), median(plain.ms) / library);
        std::printf("  standby resident memory  %9.1f MiB\n", median(residentKiB) / 1024.0);
        if (small) {
            std::printf("  first in a fresh launcher%9.1f ms\n", median(first.ms));
            std::printf("  first import, prepared   %9.1f ms  (one-time work and standby done when the project opened)\n",
                        median(prepared.ms));
            std::printf("  first after a restart    %9.1f ms  (ratio %.2f, no earlier copy to take over)\n",
                        median(restart.ms), median(restart.ms) / library);
        }
        if (small)
            std::printf("  processor ratio            %6.2f\n", median(ours.cpuMs) / median(cli.cpuMs));
        const double warm = converter / library;
        if (small) {
            printGoal("ratio, warm", warm, SmallWarmGoal);
            printGoal("ratio, first in a launcher", median(first.ms) / library, SmallFirstGoal);
            printGoal("ratio, first import", median(prepared.ms) / library, SmallFirstGoal);
            missed += (warm > SmallWarmGoal) + (median(first.ms) / library > SmallFirstGoal)
                + (median(prepared.ms) / library > SmallFirstGoal);
        } else {
            // Work done as well as time taken: a busy machine stretches the
            // wall time of both tools, not the processor time they use.
            const double work = median(ours.cpuMs) / median(cli.cpuMs);
            printGoal("ratio", warm, LargeGoal);
            printGoal("processor ratio", work, LargeGoal);
            missed += (warm > LargeGoal) + (work > LargeGoal);
        }
    }
    if (missed > 0)
        std::printf("%d goal(s) missed\n", missed);
    return failures == 0 ? 0 : 1;
}
