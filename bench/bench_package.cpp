// Package benchmark: builds a game-sized package (over 1 GiB) in a temporary
// folder, then prints
//   - SHA-256 verification throughput of Sha256::hashFile against sha256sum
//     (one large file, streamed);
//   - extraction time of installArchive against unzip -q;
//   - multi-file verification of the extracted tree (every 1 MiB chunk of
//     every file against a manifest, on the worker pool) against sha256sum
//     over the same files, in one process and one process per core
//     (xargs -P).
// Both tools read the same files and write to the same disk. The ratios end
// with the goal and whether it was met; --threads caps the workers (to show
// a machine with fewer cores).
//
//   bench_package [--dir FOLDER] [--large-mib N] [--small-files N] [--rounds N]
//                 [--threads N] [--keep]

#include "install/archiveinstaller.h"
#include "install/gamecontentscan.h"
#include "install/gamecontentupdate.h"
#include "platform/sha256.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Every entry gets this same modification time, both through the source's stat reply and through
// zip_file_set_mtime, so the entry times don't depend on when the package is built.
constexpr time_t FixedTime = 1704067200;

// Stateless mixing function: the same input gives the same output, and neighbouring inputs give
// unrelated-looking words. The unsigned arithmetic is meant to wrap. It supplies the noise in fill
// and the sizes of the small files in buildPackage.
quint64 splitmix(quint64 x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Content that depends only on (seed, position), so libzip can read it in any
// pieces. Large files are mostly noise with every fourth 64 KiB run of text,
// like game assets that are largely compressed already; small files are
// mostly text.
struct GeneratedFile
{
    quint64 seed = 0;
    qint64 size = 0;
    bool mostlyText = false;
    // Read cursor of the callback. fill takes its start as an argument instead, so its output
    // never depends on earlier reads.
    qint64 position = 0;
    // Set up by addGenerated and released in ZIP_SOURCE_FREE. libzip fetches it through
    // ZIP_SOURCE_ERROR after the callback has returned -1.
    zip_error_t error;

    // sizeof counts the terminating zero byte as well, which is why fill takes the remainder by
    // sizeof(Text) - 1.
    static constexpr char Text[] = "Kestrafen level data: tiles, units, scripts and localized strings. ";

    // Writes bytes from..from + length - 1 of the file to out. Each byte is computed from its
    // absolute position, so two reads of 100 bytes give the same content as one of 200. It doesn't
    // check size; the caller clamps the length.
    void fill(char *out, qint64 from, qint64 length) const
    {
        // i counts the bytes written so far, and each pass of the outer loop stops at a 64 KiB
        // boundary because the kind of content may change there. With from 65000 and length 2000,
        // the first pass writes 536 bytes up to 65536 and the second writes the other 1464.
        qint64 i = 0;
        while (i < length) {
            const qint64 at = from + i;
            const qint64 chunk = at / 65536;
            // Runs are numbered from 0 at the start of the file. A large file has noise in runs 0
            // to 2 and text in run 3, then repeats; a mostly-text file has noise only in every
            // eighth run. The small files stay below 64 KiB, so they lie wholly in run 0 and are
            // pure text.
            const bool text = mostlyText ? (chunk % 8 != 7) : (chunk % 4 == 3);
            const qint64 chunkEnd = std::min((chunk + 1) * 65536, from + length);
            if (text) {
                for (; from + i < chunkEnd; ++i)
                    out[i] = Text[(from + i + qint64(seed)) % (sizeof(Text) - 1)];
            } else {
                for (; from + i < chunkEnd; ++i) {
                    const qint64 p = from + i;
                    // One 64-bit noise word covers eight bytes of the file, and the shift picks
                    // the byte: position 13 takes word 1 shifted by 40 bits. Working the word out
                    // for each byte lets a read begin in the middle of a word.
                    const quint64 word = splitmix(seed * 0x100000001b3ULL + quint64(p / 8));
                    out[i] = char(word >> ((p % 8) * 8));
                }
            }
        }
    }

    // libzip's source protocol for one generated file; userdata is the GeneratedFile that
    // addGenerated allocated. Content is made only when libzip asks for it, so even a 128 MiB
    // entry needs no buffer of its size here.
    static zip_int64_t callback(void *userdata, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        auto *self = static_cast<GeneratedFile *>(userdata);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            // Opening rewinds, so a source that is opened again delivers the same bytes from the
            // start.
            self->position = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            // Near the end the request is cut to what is left; at the end n becomes 0, which tells
            // libzip that the data is finished.
            const qint64 n = std::min<qint64>(qint64(len), self->size - self->position);
            self->fill(static_cast<char *>(data), self->position, n);
            self->position += n;
            return n;
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *st = static_cast<zip_stat_t *>(data);
            zip_stat_init(st);
            st->size = zip_uint64_t(self->size);
            st->mtime = FixedTime;
            // Only the fields flagged here count as known to libzip. The size must equal the
            // number of bytes that the reads deliver.
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&self->error, data, len);
        case ZIP_SOURCE_FREE:
            zip_error_fini(&self->error);
            // The source owns the object and this is its last call, so nothing may touch self
            // afterwards.
            delete self;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // The list ends with -1. No seek command is announced, so libzip reads the data
            // forwards from an open.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

// Registers one generated file in the archive; no content is produced yet. Ownership moves in
// steps: the source takes over the GeneratedFile once it is created, and the archive takes over
// the source once zip_file_add succeeds. Each failure path therefore frees only the outermost
// object still held here.
bool addGenerated(zip_t *archive, const QByteArray &name, quint64 seed, qint64 size, bool mostlyText, quint32 mode)
{
    auto *file = new GeneratedFile;
    file->seed = seed;
    file->size = size;
    file->mostlyText = mostlyText;
    zip_error_init(&file->error);
    zip_source_t *source = zip_source_function(archive, &GeneratedFile::callback, file);
    if (!source) {
        // No source exists yet to release the object, so it is deleted directly.
        delete file;
        return false;
    }
    const zip_int64_t index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // Freeing the source sends ZIP_SOURCE_FREE to the callback, which deletes the file object.
        // Deleting it here too would be a double free.
        zip_source_free(source);
        return false;
    }
    // Level 1 is deflate's fastest level, which keeps the building of a package of over 1 GiB
    // short. The noise hardly shrinks at any level.
    zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
    // For Unix entries the file mode sits in the upper 16 bits of the attributes. 0100000 marks a
    // regular file, so mode 0755 is stored as 0100755 shifted left by 16.
    zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (0100000u | mode) << 16);
    zip_file_set_mtime(archive, zip_uint64_t(index), FixedTime, 0);
    return true;
}

// Builds the package in two stages: the addGenerated calls only queue entries, and zip_close then
// pulls the content through the callbacks, compresses it and writes the file. Nearly all the time,
// and any write error, therefore falls in zip_close. On failure the reason is in *error.
bool buildPackage(const QString &path, int largeMiB, int smallFiles, QString *error)
{
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        *error = QStringLiteral("cannot create %1 (libzip error %2)").arg(path).arg(code);
        return false;
    }
    // The seeds are kept apart by group (1 and 2, from 100, from 100000), so files of different
    // groups don't share their noise or their place in the text. The top folder PowerKestrafen is
    // the one main later verifies.
    bool ok = addGenerated(archive, "PowerKestrafen/PowerKestrafen.exe", 1, 48 * 1024 * 1024, false, 0755)
              && addGenerated(archive, "PowerKestrafen/versions/PowerKestrafen_versions.dll", 2, 6, true, 0644);
    // Large asset files of 128 MiB each, the last one taking the remainder.
    qint64 remaining = qint64(largeMiB) * 1024 * 1024;
    // The default of 1408 MiB gives eleven full files of 128 MiB; 200 MiB would give one of 128
    // and one of 72. Zero or a negative amount gives none.
    for (int i = 0; ok && remaining > 0; ++i) {
        const qint64 size = std::min<qint64>(remaining, 128LL * 1024 * 1024);
        ok = addGenerated(archive, QStringLiteral("PowerKestrafen/PowerKestrafenData/sharedassets%1.assets").arg(i).toUtf8(),
                          100 + quint64(i), size, false, 0644);
        remaining -= size;
    }
    // Many small files in nested folders, 512 B to 16 KiB.
    for (int i = 0; ok && i < smallFiles; ++i) {
        const quint64 r = splitmix(quint64(i) + 7777);
        // The remainder lies between 0 and 15871, so sizes run from 512 to 16383 bytes.
        const qint64 size = 512 + qint64(r % (16 * 1024 - 512));
        // Spreads the files over 16 × 25 = 400 folders, about 50 in each at the default of 20,000.
        // File 1000 goes to 8/12/item-1000.bytes, as 1000 % 16 is 8 and 62 % 25 is 12.
        const QByteArray name = QStringLiteral("PowerKestrafen/PowerKestrafenData/StreamingAssets/%1/%2/item-%3.bytes")
                                    .arg(i % 16).arg((i / 16) % 25).arg(i).toUtf8();
        ok = addGenerated(archive, name, 100000 + quint64(i), size, true, 0644);
    }
    if (!ok) {
        *error = QString::fromUtf8(zip_strerror(archive));
        // The message had to be copied first, because discarding frees the archive together with
        // its error text and the sources it owns.
        zip_discard(archive);
        return false;
    }
    if (zip_close(archive) != 0) {
        *error = QString::fromUtf8(zip_strerror(archive));
        // A failed zip_close leaves the archive open, so it still has to be discarded.
        zip_discard(archive);
        return false;
    }
    return true;
}

// User and system CPU time, in ns, of this process (self) or of its waited-for
// children.
struct CpuTime
{
    qint64 user = 0;
    qint64 system = 0;

    // Converts the kernel's seconds and microseconds to nanoseconds. RUSAGE_SELF adds up all
    // threads of this process; RUSAGE_CHILDREN includes a child only once it has been waited for.
    // The totals only grow, so a run's cost is the difference of two readings.
    static CpuTime of(int who)
    {
        struct rusage usage {};
        ::getrusage(who, &usage);
        return {qint64(usage.ru_utime.tv_sec) * 1000000000 + qint64(usage.ru_utime.tv_usec) * 1000,
                qint64(usage.ru_stime.tv_sec) * 1000000000 + qint64(usage.ru_stime.tv_usec) * 1000};
    }
    CpuTime operator-(const CpuTime &other) const { return {user - other.user, system - other.system}; }
};

// On Linux sync returns only when the pending writes are done, so a timed run doesn't compete with
// the write-back of the one before.
void syncDisk()
{
    ::sync();
}

bool removeTree(const QString &path)
{
    // A path that doesn't exist counts as removed, so callers can use this before the first round
    // too.
    return !QFileInfo::exists(path) || QDir(path).removeRecursively();
}

struct TreeSummary
{
    qint64 files = 0;
    qint64 bytes = 0;
    // Compares the file count and the total bytes, not names or contents. main uses it as a cheap
    // check that both tools extracted the same amount.
    bool operator==(const TreeSummary &) const = default;
};

// Hidden files are included, since leaving them out would understate the tree. A missing root
// gives zero files and zero bytes.
TreeSummary summarize(const QString &root)
{
    TreeSummary summary;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++summary.files;
        summary.bytes += it.fileInfo().size();
    }
    return summary;
}

double mibPerSecond(qint64 bytes, qint64 nanoseconds)
{
    // A failed run's time of -1, or a zero time, gives 0 instead of a negative or infinite rate.
    // One MiB in half a second gives 2.0.
    return nanoseconds > 0 ? (double(bytes) / (1024.0 * 1024.0)) / (double(nanoseconds) / 1e9) : 0.0;
}

struct Measurement
{
    qint64 wall = -1; // ns; -1 when the run failed
    CpuTime cpu;
};

// Runs a program to the end and measures it.
Measurement runProcess(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    // The children's total only changes when a child is reaped, so the second reading has to
    // follow waitForFinished. Processes that xargs started and waited for are included through
    // xargs.
    const CpuTime before = CpuTime::of(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    // -1 waits without a time limit, as large packages can take long. If the program can't be
    // started, this returns false and the run counts as failed.
    const bool finished = process.waitForFinished(-1);
    Measurement m;
    m.wall = timer.nsecsElapsed();
    m.cpu = CpuTime::of(RUSAGE_CHILDREN) - before;
    // A run counts only if it ended normally with code 0. xargs also ends with a nonzero code when
    // one of its commands fails, so one unreadable file fails the whole run.
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        m.wall = -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return m;
}

// Times a function inside this process; it must return true on success. RUSAGE_SELF covers the
// worker threads as well, so with several workers the processor time can exceed the wall time.
template <typename Function>
Measurement measure(Function function)
{
    const CpuTime before = CpuTime::of(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    const bool ok = function();
    Measurement m;
    m.wall = ok ? timer.nsecsElapsed() : -1;
    m.cpu = CpuTime::of(RUSAGE_SELF) - before;
    return m;
}

// The list must not be empty or hold a failed run, whose wall time of -1 would win; main leaves on
// a failure before it gets here. The result refers into runs, so the list has to outlive it.
const Measurement &fastest(const QList<Measurement> &runs)
{
    return *std::min_element(runs.cbegin(), runs.cend(),
                             [](const Measurement &a, const Measurement &b) { return a.wall < b.wall; });
}

// Takes a copy because it sorts, which leaves the caller's list in round order for printRounds.
// For an even count it picks the slower of the middle two: the third fastest of four. An empty
// list isn't allowed.
qint64 medianWall(QList<Measurement> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Measurement &a, const Measurement &b) { return a.wall < b.wall; });
    return runs.at(runs.size() / 2).wall;
}

void printRow(const char *label, const Measurement &m, qint64 bytes)
{
    std::printf("  %-18s %7.2f s %8.1f MiB/s   cpu %5.2f s user %5.2f s sys\n", label, m.wall / 1e9,
                mibPerSecond(bytes, m.wall), m.cpu.user / 1e9, m.cpu.system / 1e9);
}

// Prints the rounds in the order they ran, so a drift or a single slow round shows beside the
// fastest figure.
void printRounds(const char *label, const QList<Measurement> &runs)
{
    std::printf("  %-18s", label);
    for (const Measurement &m : runs)
        std::printf(" %.2f", m.wall / 1e9);
    std::printf(" s (median %.2f s)\n", medianWall(runs) / 1e9);
}

// "goal met" or how far off, for a ratio that must stay at or below (or at
// or above) the goal.
void printGoal(const char *what, double ratio, double goal, bool atMost)
{
    const bool met = atMost ? ratio <= goal : ratio >= goal;
    std::printf("  goal %s: %.2f, goal %s %.2f: %s", what, ratio, atMost ? "<=" : ">=", goal,
                met ? "goal met" : "goal missed");
    // The distance is relative to the goal: 0.30 against at most 0.25 is 20 % off, and 1.50
    // against at least 2.00 is 25 % off.
    if (!met)
        std::printf(" (%.0f %% off)", 100.0 * (atMost ? ratio / goal - 1.0 : 1.0 - ratio / goal));
    std::printf("\n");
}

// The manifest of a folder's files, as the content-build tool would list them
// (computed here in parallel; not timed).
ContentManifest manifestOf(const QString &root)
{
    QStringList paths;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(QDir(root).relativeFilePath(it.next()));
    // Sorting makes the manifest independent of the order in which the folder is listed.
    // blockingMapped keeps the order of its input, so the entries come out sorted too, even though
    // threads fill them.
    paths.sort();
    const QList<ContentFileEntry> files = QtConcurrent::blockingMapped(paths, [&root](const QString &path) {
        ContentFileEntry entry;
        entry.path = path;
        QFile file(root + u'/' + path);
        if (!file.open(QIODevice::ReadOnly))
            return entry;
        entry.size = file.size();
        // Each read takes up to one chunk, so the last digest may cover a shorter piece: 2.5 MiB
        // gives three digests with 1 MiB chunks. An empty file gets none.
        while (!file.atEnd())
            entry.chunks.append(Sha256::hashHex(file.read(GameContentUpdate::ChunkSize)));
        return entry;
    });
    ContentManifest manifest;
    manifest.files = files;
    return manifest;
}

} // namespace

// Runs three comparisons in turn: hashing, extraction, then verification of a freshly extracted
// tree. A failed run ends the program with 1, while a missed goal is only printed and leaves the
// exit code at 0.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Package verification and extraction benchmark"));
    parser.addHelpOption();
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Work folder (default: current)."),
                                       QStringLiteral("folder"), QDir::currentPath());
    const QCommandLineOption largeOption(QStringLiteral("large-mib"), QStringLiteral("MiB of large asset files."),
                                         QStringLiteral("n"), QStringLiteral("1408"));
    const QCommandLineOption smallOption(QStringLiteral("small-files"), QStringLiteral("Number of small files."),
                                         QStringLiteral("n"), QStringLiteral("20000"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Timed rounds per tool."),
                                          QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption keepOption(QStringLiteral("keep"), QStringLiteral("Keep the work folder."));
    const QCommandLineOption packageOption(QStringLiteral("package"),
                                           QStringLiteral("Use this package instead of building one."),
                                           QStringLiteral("zip"));
    const QCommandLineOption extractOnlyOption(QStringLiteral("extract-only"),
                                               QStringLiteral("Only time installArchive (for profiling)."));
    const QCommandLineOption threadsOption(QStringLiteral("threads"),
                                           QStringLiteral("Workers for extraction and verification (default: one "
                                                          "per core)."),
                                           QStringLiteral("n"), QStringLiteral("0"));
    parser.addOptions({dirOption, largeOption, smallOption, roundsOption, keepOption, packageOption,
                       extractOnlyOption, threadsOption});
    parser.process(app);

    const int largeMiB = parser.value(largeOption).toInt();
    const int smallFiles = parser.value(smallOption).toInt();
    // Text that isn't a number parses as 0, so it is raised to one round; fastest and medianWall
    // need at least one.
    const int rounds = std::max(1, parser.value(roundsOption).toInt());
    // The same count goes to installArchive, changedFiles and xargs -P, so a cap limits both sides
    // of the parallel comparison.
    const int workers = archiveWorkerCount(parser.value(threadsOption).toInt());
    const int cores = QThread::idealThreadCount();

    QTemporaryDir work(QDir(parser.value(dirOption)).filePath(QStringLiteral("bench-package-XXXXXX")));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot create a work folder in %s\n", qPrintable(parser.value(dirOption)));
        return 1;
    }
    // The folder is otherwise deleted on every return from main. With --keep the built package and
    // the file list remain, but a complete run still removes the extracted trees itself.
    work.setAutoRemove(!parser.isSet(keepOption));
    const QString package = parser.isSet(packageOption) ? parser.value(packageOption)
                                                        : work.filePath(QStringLiteral("PowerKestrafen.zip"));

    std::printf("work folder: %s\n", qPrintable(work.path()));
    std::printf("cores: %d, workers: %d\n", cores, workers);
    if (!parser.isSet(packageOption)) {
        QElapsedTimer timer;
        timer.start();
        QString error;
        if (!buildPackage(package, largeMiB, smallFiles, &error)) {
            std::fprintf(stderr, "building the package failed: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("package built in %.1f s\n", timer.nsecsElapsed() / 1e9);
    }
    const qint64 packageSize = QFileInfo(package).size();
    std::printf("package: %s, %.1f MiB\n", qPrintable(package), packageSize / 1048576.0);
    // Output to a pipe or a file is buffered; flushing after each stage shows its results before
    // the next long one starts.
    std::fflush(stdout);

    const QString oursDest = work.filePath(QStringLiteral("ours"));
    const QString unzipDest = work.filePath(QStringLiteral("unzip"));
    // Deletes the previous tree and syncs before the clock starts, so only installArchive is
    // timed. The new tree stays in place for the caller to summarize and remove.
    auto extractOurs = [&]() {
        removeTree(oursDest);
        syncDisk();
        const Measurement m = measure([&] {
            ExtractionControl control;
            control.workers = workers;
            const InstallResult result = installArchive(package, oursDest, control);
            if (!result.success)
                std::fprintf(stderr, "installArchive failed: %s\n", qPrintable(result.message));
            return result.success;
        });
        return m;
    };

    if (parser.isSet(extractOnlyOption)) {
        for (int round = 0; round < rounds; ++round) {
            const Measurement m = extractOurs();
            printRow("installArchive", m, summarize(oursDest).bytes);
        }
        removeTree(oursDest);
        return 0;
    }

    // Verification. One untimed pass first so both tools read from the cache.
    const auto reference = Sha256::hashFile(package);
    if (!reference) {
        std::fprintf(stderr, "hashing failed\n");
        return 1;
    }
    QList<Measurement> ours;
    QList<Measurement> theirs;
    for (int round = 0; round < rounds; ++round) {
        std::optional<QByteArray> digest;
        ours.append(measure([&] {
            digest = Sha256::hashFile(package);
            return digest.has_value();
        }));
        QByteArray output;
        theirs.append(runProcess(QStringLiteral("sha256sum"), {package}, &output));
        // The wall times are checked first because a failed hash leaves digest empty, and it must
        // not be dereferenced then. sha256sum prints the hex digest at the start of its line, so a
        // prefix match is enough.
        if (ours.last().wall < 0 || theirs.last().wall < 0 || *digest != *reference
            || !output.startsWith(reference->toHex())) {
            std::fprintf(stderr, "SHA-256 runs failed or differ\n");
            return 1;
        }
    }
    std::printf("\nSHA-256 of %.1f MiB (file in the page cache), fastest of %d:\n", packageSize / 1048576.0, rounds);
    printRow("Sha256::hashFile", fastest(ours), packageSize);
    printRow("sha256sum", fastest(theirs), packageSize);
    // Both tools read the same bytes, so the throughput ratio is the inverse of the time ratio:
    // 2.0 s here against 1.9 s for sha256sum gives 0.95.
    std::printf("  ratio %.2f of sha256sum's throughput, %.2f by medians (target >= 0.90)\n",
                double(fastest(theirs).wall) / double(fastest(ours).wall),
                double(medianWall(theirs)) / double(medianWall(ours)));
    printRounds("rounds, ours", ours);
    printRounds("rounds, sha256sum", theirs);
    std::fflush(stdout);

    // Extraction, alternating the two tools into fresh folders on the same
    // disk, each after a sync so neither pays for the other's write-back.
    ours.clear();
    theirs.clear();
    // One untimed round of each first: the first writes after a large delete
    // are much slower on this kind of disk, whichever tool makes them.
    if (extractOurs().wall < 0)
        return 1;
    removeTree(oursDest);
    removeTree(unzipDest);
    syncDisk();
    // -o overwrites without asking, so unzip can't stop to wait for an answer.
    if (runProcess(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-o"), package, QStringLiteral("-d"),
                                            unzipDest}).wall < 0)
        return 1;
    removeTree(unzipDest);
    TreeSummary oursTree;
    TreeSummary unzipTree;
    for (int round = 0; round < rounds; ++round) {
        ours.append(extractOurs());
        if (ours.last().wall < 0)
            return 1;
        // The tree has to be counted before it is removed. Only the last round's summaries survive
        // the loop, and those are what gets compared.
        oursTree = summarize(oursDest);
        removeTree(oursDest);

        removeTree(unzipDest);
        syncDisk();
        theirs.append(runProcess(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-o"), package,
                                                           QStringLiteral("-d"), unzipDest}));
        if (theirs.last().wall < 0)
            return 1;
        unzipTree = summarize(unzipDest);
        removeTree(unzipDest);
        syncDisk();
    }
    if (!(oursTree == unzipTree)) {
        std::fprintf(stderr, "extracted trees differ: %lld files/%lld bytes against %lld/%lld\n",
                     qint64(oursTree.files), qint64(oursTree.bytes), qint64(unzipTree.files),
                     qint64(unzipTree.bytes));
        return 1;
    }
    std::printf("\nExtraction of %lld files, %.1f MiB, fastest of %d:\n", qint64(oursTree.files),
                oursTree.bytes / 1048576.0, rounds);
    // The check above found equal totals, so one byte count serves both rows.
    printRow("installArchive", fastest(ours), oursTree.bytes);
    printRow("unzip -q", fastest(theirs), oursTree.bytes);
    std::printf("  ratio %.2f of unzip's time, %.2f by medians (target <= 1.00)\n",
                double(fastest(ours).wall) / double(fastest(theirs).wall),
                double(medianWall(ours)) / double(medianWall(theirs)));
    printRounds("rounds, ours", ours);
    printRounds("rounds, unzip", theirs);
    printGoal("extraction time / unzip -q", double(fastest(ours).wall) / double(fastest(theirs).wall), 0.25, true);
    std::fflush(stdout);

    // Multi-file verification of the extracted tree, from the page cache:
    // every chunk of every file hashed and compared with the manifest.
    if (extractOurs().wall < 0)
        return 1;
    // A package given with --package needs this top folder too, as the manifest and the file list
    // are made from it.
    const QString tree = oursDest + QStringLiteral("/PowerKestrafen");
    // The manifest is taken from the extracted tree itself, so this stage measures speed and
    // doesn't prove that the extraction was right.
    const ContentManifest manifest = manifestOf(tree);
    QByteArray list;
    qint64 treeBytes = 0;
    for (const ContentFileEntry &entry : manifest.files) {
        list += QFile::encodeName(tree + u'/' + entry.path) + '\n';
        treeBytes += entry.size;
    }
    const QString listPath = work.filePath(QStringLiteral("files.txt"));
    {
        // The inner block closes the file, and so flushes it, before xargs reads it.
        QFile listFile(listPath);
        if (!listFile.open(QIODevice::WriteOnly) || listFile.write(list) != list.size())
            return 1;
    }
    const std::atomic<bool> never{false};
    // Turns each kind of failure, changed files or a GameContentError, into false, which measure
    // records as a wall time of -1.
    auto verifyOurs = [&] {
        return measure([&] {
            try {
                const QList<qsizetype> changed = GameContentCheck::changedFiles(tree, manifest, never, workers);
                if (!changed.isEmpty())
                    std::fprintf(stderr, "verification found %lld changed files\n", qint64(changed.size()));
                return changed.isEmpty();
            } catch (const GameContentError &error) {
                std::fprintf(stderr, "verification failed: %s\n", qPrintable(error.message()));
                return false;
            }
        });
    };
    const QString xargs = QStringLiteral("xargs");
    // Splitting at newlines only keeps names with spaces whole. Without -P the commands run one
    // after another; xargs starts a further sha256sum when the names don't fit on one command
    // line.
    const QStringList single = {QStringLiteral("-a"), listPath, QStringLiteral("-d"), QStringLiteral("\n"),
                                QStringLiteral("sha256sum")};
    // The batch size gives about four batches per worker, so a worker that finishes early can take
    // another. The default package has 20,013 files: with 8 workers that is 20013 / 32 + 1 = 626
    // names each, in 32 batches.
    const QStringList perCore = {QStringLiteral("-a"), listPath, QStringLiteral("-d"), QStringLiteral("\n"),
                                 QStringLiteral("-P"), QString::number(workers), QStringLiteral("-n"),
                                 QString::number(std::max<qsizetype>(1, manifest.files.size() / (4 * workers) + 1)),
                                 QStringLiteral("sha256sum")};
    // Untimed first pass of each, so all read from the cache.
    if (verifyOurs().wall < 0 || runProcess(xargs, single).wall < 0)
        return 1;
    QList<Measurement> verifyRuns, singleRuns, parallelRuns;
    for (int round = 0; round < rounds; ++round) {
        verifyRuns.append(verifyOurs());
        singleRuns.append(runProcess(xargs, single));
        parallelRuns.append(runProcess(xargs, perCore));
        // Checked in every round, so no failed run reaches fastest or medianWall below.
        if (verifyRuns.last().wall < 0 || singleRuns.last().wall < 0 || parallelRuns.last().wall < 0)
            return 1;
    }
    removeTree(oursDest);
    std::printf("\nMulti-file verification of %lld files, %.1f MiB (files in the page cache), fastest of %d:\n",
                qint64(manifest.files.size()), treeBytes / 1048576.0, rounds);
    printRow("changedFiles", fastest(verifyRuns), treeBytes);
    printRow("sha256sum", fastest(singleRuns), treeBytes);
    const QByteArray parallelLabel = QStringLiteral("sha256sum -P %1").arg(workers).toUtf8();
    printRow(parallelLabel.constData(), fastest(parallelRuns), treeBytes);
    printRounds("rounds, ours", verifyRuns);
    printRounds("rounds, sha256sum", singleRuns);
    printRounds("rounds, xargs -P", parallelRuns);
    // Printed for information only; the goal below is measured against the single sha256sum.
    std::printf("  ratio %.2f of xargs -P %d sha256sum's throughput\n",
                double(fastest(parallelRuns).wall) / double(fastest(verifyRuns).wall), workers);
    printGoal("verify throughput / one sha256sum", double(fastest(singleRuns).wall) / double(fastest(verifyRuns).wall),
              2.0, false);
    return 0;
}
