/*
 * Builds the folders that crash tests of three update paths start from, and runs the real install,
 * update and recovery code on them. A Case writes its material once, under a base folder, and
 * keeps the command line of its operation. Its work folder exists only after reset(), which has to
 * come before each run, since a run changes that folder. runCommand() takes the lists from
 * operation() and recovery() and turns the outcome into an exit code and a message. Afterwards
 * state() and describeDifference() compare the folder with an expected snapshot. Fixture content
 * depends only on fixed sizes and seeds, so it is identical in every process.
 */
#include "crashfixtures.h"

#include "app/startup.h"

#include "install/gamecontentupdate.h"
#include "install/gamepackageinstall.h"
#include "platform/launcherupdatejournal.h"
#include "platform/replacejournal.h"
#include "tests/support/zipfixturebuilder.h"
#include "tests/updater/treefixture.h"
#include "tools/contentbuild/contentbuild.h"
#include "updater/updateroptions.h"
#include "updater/updaterrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CrashFixture {
namespace {

bool writeFixtureFile(const QString &path, const QByteArray &content, mode_t mode = 0644)
{
    return fixture::writeFile(path, content, mode);
}

// A fixture that cannot be written ends the process through qFatal, so no test goes on to judge a
// half-built folder.
void mustWrite(const QString &path, const QByteArray &content, mode_t mode = 0644)
{
    if (!writeFixtureFile(path, content, mode))
        qFatal("fixture: cannot write %s", qPrintable(path));
}

void mustLink(const QString &text, const QString &path)
{
    if (!fixture::makeLink(text, path))
        qFatal("fixture: cannot link %s", qPrintable(path));
}

const char kVersionFile[] = "versions/PowerKestrafen_versions.dll";

// Game files of one build, relative to the game folder. Version 2.0 and 2.1
// share some files, differ in others, and each has files the other lacks (a
// whole folder goes, a nested one comes).
QMap<QString, QPair<QByteArray, mode_t>> gameBuild(bool newer)
{
    QMap<QString, QPair<QByteArray, mode_t>> files;
    const quint32 generation = newer ? 2 : 1;
    files.insert("PowerKestrafen.exe", {filler(30000, 10 * generation), 0755});
    files.insert(kVersionFile, {newer ? "2.1" : "2.0", 0644});
    for (int i = 0; i < 10; ++i) {
        // Parts 0, 3, 6 and 9 are the same in both builds, the other six differ. Part 1 is seeded
        // with 101 in 2.0 and 201 in 2.1, while part 3 gets seed 10 in both. Sizes never change
        // between builds, so only the content tells them apart.
        const bool changes = i % 3 != 0;
        files.insert(QStringLiteral("PowerKestrafen_Data/part%1.bin").arg(i),
                     {filler(8000 + i * 2500, changes ? 100 * generation + i : 7 + i), 0644});
    }
    // Two 1 MiB chunks; the second changes.
    files.insert("PowerKestrafen_Data/big.bin",
                 {filler(1048576, 5) + filler(200000, newer ? 6 : 7), 0644});
    if (newer) {
        files.insert("PowerKestrafen_Data/new-in-b/deep/added.bin", {filler(12000, 21), 0644});
        files.insert("PowerKestrafen_Data/new-in-b/readme.txt", {"new in 2.1", 0644});
    } else {
        files.insert("PowerKestrafen_Data/old-only/a.bin", {filler(9000, 31), 0644});
        // The one game file with mode 0600, so putting it back with a default mode would not
        // restore it exactly.
        files.insert("PowerKestrafen_Data/old-only/nested/b.bin", {filler(7000, 32), 0600});
    }
    return files;
}

void writeGameFiles(const QString &game, const QMap<QString, QPair<QByteArray, mode_t>> &files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        mustWrite(game + '/' + it.key(), it.value().first, it.value().second);
}

// What the player has beside the game files, and a neighbour application.
void writePlayerFiles(const QString &parent)
{
    const QString game = parent + "/PowerKestrafen";
    mustWrite(game + "/saves/slot1.dat", "player data", 0600);
    // The mod lies inside the game's own data folder, so an update cannot treat that whole folder
    // as its property.
    mustWrite(game + "/PowerKestrafen_Data/Mods/mine/mod.json", "the player's mod");
    // The link text is relative and resolves beside the link, so it still points at part0.bin
    // after the template has been copied to the work folder.
    mustLink("part0.bin", game + "/PowerKestrafen_Data/latest.bin");
    // An empty folder leaves no trace in a list of files. Its mode is set separately below because
    // mkpath() applies the process's default.
    QDir().mkpath(game + "/logs");
    ::chmod(QFile::encodeName(game + "/logs").constData(), 0700);
    mustWrite(parent + "/OtherApp/app.bin", "another catalogue application", 0755);
}

// Writes one build's game files, turns them into a content build under base/build-name and returns
// the hash of its manifest. The manifest itself goes out through the pointer. The hash and the
// build folder are what runCommand() later needs to find the files.
QByteArray buildContent(const QString &base, const QString &name, bool newer, QByteArray *manifest)
{
    const QString source = base + "/src-" + name;
    writeGameFiles(source, gameBuild(newer));
    const ContentBuild::Result result = ContentBuild::build(source, base + "/build-" + name);
    if (!result.ok)
        qFatal("fixture: content build failed: %s", qPrintable(result.error));
    *manifest = result.manifest;
    return result.manifestSha256;
}

void writePackage(const QString &archive)
{
    ZipFixtureBuilder zip;
    zip.addDirectory("PowerKestrafen/");
    const auto files = gameBuild(true);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        // Only big.bin, with 1248576 bytes, is above the limit and gets stored; everything else is
        // deflated, so the installer meets both methods. 0100000 is the Unix type bit for a
        // regular file, which belongs in the mode beside the permissions.
        zip.addFile(("PowerKestrafen/" + it.key()).toUtf8(), it.value().first,
                    it.value().first.size() > 100000 ? ZipFixtureBuilder::Method::Stored
                                                     : ZipFixtureBuilder::Method::Deflated)
            .withUnixMode(0100000 | it.value().second);
    }
    // No file lies in this folder, so it only appears if the installer honours directory entries.
    zip.addDirectory("PowerKestrafen/PowerKestrafen_Data/Cache/");
    QString error;
    if (!zip.writeTo(archive, &error))
        qFatal("fixture: %s", qPrintable(error));
}

// The installed launcher as the updater finds it. settings.ini and the game below SamplingPacket
// belong to the player, although they lie within the folder being updated.
void writeLauncher(const QString &install)
{
    mustWrite(install + "/Tarsenn", filler(40000, 1), 0755);
    mustWrite(install + "/TarsennUpdater", filler(20000, 2), 0755);
    mustWrite(install + "/lib/libcore.so.1", filler(30000, 3), 0755);
    mustLink("libcore.so.1", install + "/lib/libcore.so");
    mustWrite(install + "/plugins/a.so", filler(15000, 4));
    mustWrite(install + "/plugins/b.so", filler(15000, 5));
    for (int i = 0; i < 5; ++i)
        mustWrite(install + QStringLiteral("/translations/t%1.qm").arg(i), filler(3000 + i * 500, 6 + i));
    mustWrite(install + "/settings.ini", "the player's settings", 0600);
    mustWrite(install + "/SamplingPacket/application/PowerKestrafen/PowerKestrafen.exe", "the installed game", 0755);
}

// The new launcher version, differing from writeLauncher() in each way that matters: a.so is
// replaced, b.so is absent, c.so and a nested folder are new. a.so and t0.qm keep their sizes of
// 15000 and 3000 bytes but not their content, so a comparison by size would miss them.
void writePayload(const QString &payload)
{
    mustWrite(payload + "/Tarsenn", filler(42000, 101), 0755);
    mustWrite(payload + "/TarsennUpdater", filler(21000, 102), 0755);
    mustWrite(payload + "/lib/libcore.so", filler(31000, 103), 0755); // a file where a link was
    mustWrite(payload + "/lib/libcore.so.2", filler(31000, 104), 0755);
    mustWrite(payload + "/plugins/a.so", filler(15000, 105));
    mustWrite(payload + "/plugins/c.so", filler(15000, 106));
    mustWrite(payload + "/plugins/new/deep/d.so", filler(9000, 107));
    for (int i = 0; i < 5; ++i)
        mustWrite(payload + QStringLiteral("/translations/t%1.qm").arg(i), filler(3000 + i * 600, 108 + i));
    // The same path as the installed game but with other content, so a copy of it into the
    // launcher folder shows up in the comparison.
    mustWrite(payload + "/SamplingPacket/application/PowerKestrafen/PowerKestrafen.exe", "never installed");
}

qint64 treeBytes(const QString &root)
{
    qint64 total = 0;
    const Snapshot entries = snapshot(root);
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        // lstat() measures a link itself and not its target. st_blocks counts units of 512 bytes,
        // and 4096 more per entry allow for directory data. A 9000-byte file on 4096-byte blocks
        // takes 24 units, so it adds 12288 + 4096 = 16384. An entry that cannot be read adds
        // nothing, and so a missing root gives 0.
        struct stat st {};
        if (::lstat(QFile::encodeName(root + '/' + it.key()).constData(), &st) == 0)
            total += qint64(st.st_blocks) * 512 + 4096;
    }
    return total;
}

// The content update reads its builds from folders instead of a server: the
// crash tests are about the disk.
QByteArray readBuildFile(const QHash<QByteArray, QString> &builds, const GameContentSource &source,
                         const QString &relativePath, qint64 limit)
{
    QFile file(builds.value(source.sha256) + QLatin1Char('/') + relativePath);
    if (relativePath.contains(QLatin1String("..")) || !file.open(QIODevice::ReadOnly))
        throw GameContentError(QStringLiteral("无法获取游戏更新内容，请重新检查版本后重试"));
    // Reading one byte beyond the limit lets the caller tell a file that is too long from one that
    // just fits: with a limit of 100, a 150-byte file returns 101 bytes.
    return file.read(limit + 1);
}

// Takes a hash and a build folder from args at position at and the one after it. If the pair is
// not complete, the source stays empty and nothing is registered. The address is only filled in
// for form, since readBuildFile() looks the folder up by hash.
GameContentSource buildSource(const QStringList &args, int at, QHash<QByteArray, QString> &builds)
{
    GameContentSource source;
    if (args.size() > at + 1) {
        source.sha256 = args.at(at).toLatin1();
        source.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9/wp-json/tarsenn/v2/game-content/builds/%1/")
                                  .arg(args.at(at)));
        builds.insert(source.sha256, args.at(at + 1));
    }
    return source;
}

CommandResult fromInstallResult(const InstallResult &result)
{
    return {result.success ? 0 : 1, result.message};
}

} // namespace

// Returns 0 for success, 1 for a failed operation and 2 for an unknown mode or a wrong number of
// arguments. For the updater the code is the updater's own. checkFreeSpace reaches the package and
// updater modes only; the content mode ignores it.
CommandResult runCommand(const QStringList &args, bool checkFreeSpace)
{
    const QString mode = args.value(0);
    // The order is mode, game folder, version, target hash, target build folder, then optionally
    // the hash and folder of the previous build. With five arguments the previous source remains
    // empty.
    if (mode == QLatin1String("content") && args.size() >= 5) {
        QHash<QByteArray, QString> builds;
        const GameContentSource target = buildSource(args, 3, builds);
        const GameContentSource previous = buildSource(args, 5, builds);
        const std::atomic<bool> cancelled{false};
        // The lambda holds builds by reference, so both pairs have to be registered before it is
        // used and the map has to outlive the install call, which it does within this block.
        const auto fetch = [&builds](const GameContentSource &source, const QString &path, qint64 limit) {
            return readBuildFile(builds, source, path, limit);
        };
        return fromInstallResult(
            GameContentUpdate::install(args.at(1), args.at(2), target, previous, cancelled, {}, fetch));
    }
    if (mode == QLatin1String("package") && args.size() == 4) {
        GamePackageInstallOptions options;
        options.checkFreeSpace = checkFreeSpace;
        return fromInstallResult(installGamePackage(args.at(1), args.at(2),
                                                    QStringLiteral("PowerKestrafen/PowerKestrafen.exe"),
                                                    QStringLiteral("PowerKestrafen/versions/PowerKestrafen_versions.dll"),
                                                    args.at(3), options));
    }
    if (mode == QLatin1String("updater")) {
        updater::RunSettings settings;
        // Without the pause, repeated runs do not spend their time waiting.
        settings.settlePause = std::chrono::milliseconds(0);
        settings.install.checkFreeSpace = checkFreeSpace;
        QStringList boxes;
        // Message texts are collected in place of being shown, because nobody is there to close a
        // box during a test.
        settings.showMessage = [&boxes](updater::MessageKind, const QString &text) { boxes << text; };
        QStringList updaterArguments = args;
        // The mode word stands where an argument list has the program name, so it is replaced
        // before the list goes to the updater.
        updaterArguments[0] = QStringLiteral("TarsennUpdater");
        const int code = updater::runUpdater(updaterArguments, settings);
        // The same arguments are parsed again to find the target folder. The log is read only
        // after the run has ended, so the result carries what this run added, after any collected
        // messages.
        const QString log = QString::fromUtf8(fixture::readFile(updater::UpdaterOptions::fromArguments(updaterArguments)
                                                                    .target()
                                                                + QStringLiteral("/TarsennUpdate.log")));
        return {code, (boxes + QStringList{log}).join(u'\n')};
    }
    if (mode == QLatin1String("recover-game") && args.size() == 2)
        return fromInstallResult(recoverGameFolder(args.at(1)));
    if (mode == QLatin1String("recover-launcher") && args.size() == 2) {
        const auto result = LauncherUpdateJournal::recover(args.at(1));
        // These three states mean the folder was not brought to a usable condition. Any other
        // state counts as success, and its number goes into the message.
        const bool whole = result.state != LauncherUpdateJournal::Recovery::Failed
            && result.state != LauncherUpdateJournal::Recovery::Blocked
            && result.state != LauncherUpdateJournal::Recovery::Occupied;
        return {whole ? 0 : 1, QStringLiteral("recovery %1").arg(int(result.state))};
    }
    if (mode == QLatin1String("start-launcher") && args.size() == 3) {
        // What the launcher's start does with its own folder and its updates
        // folder, in the order it does it.
        QString problem;
        if (!Startup::recoverInterruptedLauncherUpdate(args.at(1), &problem))
            return {1, problem};
        QString leftover;
        const auto inUse = Startup::claimLauncherUpdates(args.at(2), &leftover);
        // Text in leftover counts as failure even though the recovery before it succeeded.
        return {leftover.isEmpty() ? 0 : 1, leftover};
    }
    return {2, QStringLiteral("usage")};
}

Snapshot snapshot(const QString &root, const QStringList &ignore)
{
    // A missing root becomes a marker entry, so it does not compare equal to an empty folder. Two
    // missing roots do compare equal.
    if (!QFileInfo(root).isDir())
        return {{QStringLiteral("<root>"), QStringLiteral("<missing>")}};
    return fixture::snapshot(root, ignore);
}

// Gives an empty text when both snapshots agree. The first pass finds entries that are missing or
// differ, the second those only in actual. Values are cut to 24 characters, so two long values can
// print alike and still differ.
QString describeDifference(const Snapshot &actual, const Snapshot &expected)
{
    QStringList lines;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (!actual.contains(it.key()))
            lines << "missing " + it.key();
        else if (actual.value(it.key()) != it.value())
            lines << "differs " + it.key() + " (" + actual.value(it.key()).left(24) + " against "
                    + it.value().left(24) + ")";
    }
    for (auto it = actual.cbegin(); it != actual.cend(); ++it) {
        if (!expected.contains(it.key()))
            lines << "extra " + it.key();
    }
    return lines.join("; ");
}

bool copyTree(const QString &from, const QString &to)
{
    struct stat st {};
    // lstat() keeps a link from being followed, so the copy gets a link with the same text, even
    // if its target does not exist.
    if (::lstat(QFile::encodeName(from).constData(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode))
        return fixture::makeLink(fixture::linkText(from), to);
    if (S_ISREG(st.st_mode)) {
        QFile in(from);
        return in.open(QIODevice::ReadOnly) && writeFixtureFile(to, in.readAll(), st.st_mode & 07777);
    }
    // Anything that is not a link, a file or a folder, such as a socket, makes the copy fail
    // rather than be left out silently.
    if (!S_ISDIR(st.st_mode) || !QDir().mkpath(to))
        return false;
    // Hidden covers names such as .tarsenn-game-content.json, and System covers links whose target
    // is missing. Without them the copy would lack entries.
    const QStringList names = QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                   | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!copyTree(from + '/' + name, to + '/' + name))
            return false;
    }
    // The mode is set last, after the children are in place: a folder with mode 0500 would refuse
    // them if it were set at creation.
    return ::chmod(QFile::encodeName(to).constData(), st.st_mode & 07777) == 0;
}

bool removeTree(const QString &path)
{
    QFileInfo info(path);
    // exists() follows links and is false for one with a missing target, so the second test keeps
    // such a link from being taken for already removed. A path that is not there counts as
    // success.
    if (!info.exists() && !info.isSymLink())
        return true;
    // Folders made read-only by a fixture still have to go.
    QStringList stack{path};
    // Folders are opened up from the top down, since one without read permission cannot be listed
    // and its subfolders would stay unknown. Links are passed over, so no mode changes outside the
    // tree.
    while (!stack.isEmpty()) {
        const QString current = stack.takeLast();
        if (QFileInfo(current).isDir() && !QFileInfo(current).isSymLink()) {
            ::chmod(QFile::encodeName(current).constData(), 0700);
            for (const QString &name : QDir(current).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot
                                                               | QDir::NoSymLinks))
                stack.append(current + '/' + name);
        }
    }
    return QDir(path).removeRecursively();
}

// Gives pseudo-random bytes that depend only on the seed. With the same seed, a shorter result is
// the beginning of a longer one.
QByteArray filler(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The odd multiplier gives different seeds different starting states. The shifts below would
    // keep a state of zero at zero for good, and the added constant spares seed 0 from that.
    quint32 state = seed * 2654435761u + 12345u;
    for (qint64 i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = char(state & 0xff);
    }
    return bytes;
}

QString nameOf(Path path)
{
    switch (path) {
    case Path::Content:
        return QStringLiteral("content update");
    case Path::Package:
        return QStringLiteral("full package install");
    case Path::Updater:
        return QStringLiteral("launcher updater");
    }
    return {};
}

// Writes the material and the template, but only records the work paths; nothing is created there
// until reset().
Case::Case(Path path, const QString &materialBase, const QString &workBase)
    : m_path(path)
    , m_base(materialBase)
    , m_template(materialBase + "/old")
{
    switch (path) {
    case Path::Content: {
        // The work folder is the parent of the game folder, so OtherApp and anything left beside
        // the game are part of what state() compares.
        m_work = workBase + "/application";
        QByteArray manifestA, manifestB;
        const QByteArray shaA = buildContent(materialBase, "a", false, &manifestA);
        const QByteArray shaB = buildContent(materialBase, "b", true, &manifestB);
        writeGameFiles(m_template + "/PowerKestrafen", gameBuild(false));
        // With build a's manifest in place, the template looks like a game that a content update
        // installed. The package case has no such file.
        mustWrite(m_template + "/PowerKestrafen/.tarsenn-game-content.json", manifestA);
        writePlayerFiles(m_template);
        m_arguments = {"content", m_work + "/PowerKestrafen", "2.1", QString::fromLatin1(shaB),
                       materialBase + "/build-b", QString::fromLatin1(shaA), materialBase + "/build-a"};
        break;
    }
    case Path::Package: {
        m_work = workBase + "/application";
        writeGameFiles(m_template + "/PowerKestrafen", gameBuild(false));
        writePlayerFiles(m_template);
        writePackage(materialBase + "/PowerKestrafen.zip");
        m_arguments = {"package", materialBase + "/PowerKestrafen.zip", m_work, "2.1"};
        break;
    }
    case Path::Updater: {
        m_work = workBase + "/launcher";
        // The staging folder also exists twice, because the updater is told to clean it up and
        // works on the copy. The original stays for the next reset() and for stagingIntact().
        m_staging = materialBase + "/staging";
        m_stagingWork = workBase + "/staging";
        writeLauncher(m_template);
        writePayload(m_staging + "/payload");
        mustWrite(m_staging + "/Tarsenn.zip", "the verified package");
        m_arguments = {"updater", "--source", m_stagingWork + "/payload", "--target", m_work, "--restart",
                       m_work + "/Tarsenn", "--cleanup", m_stagingWork, "--skip-restart", "1"};
        break;
    }
    }
}

void Case::reset() const
{
    // The old folder has to go first, as copyTree() does not remove extra entries and leftovers of
    // the last run would mix with the template.
    if (!removeTree(m_work) || !copyTree(m_template, m_work))
        qFatal("fixture: cannot reset %s", qPrintable(m_work));
    if (m_path == Path::Updater && (!removeTree(m_stagingWork) || !copyTree(m_staging, m_stagingWork)))
        qFatal("fixture: cannot reset %s", qPrintable(m_stagingWork));
}

Snapshot Case::state() const
{
    // The updater's log grows with every run; everything else counts.
    return snapshot(m_work, {QStringLiteral("TarsennUpdate.log")});
}

QStringList Case::operation() const
{
    return m_arguments;
}

QStringList Case::recovery() const
{
    // The launcher is the work folder itself, while the game lies one level below it, so the two
    // recovery commands get different depths.
    if (m_path == Path::Updater)
        return {"recover-launcher", m_work};
    return {"recover-game", m_work + "/PowerKestrafen"};
}

bool Case::stagingIntact() const
{
    // False for the other two paths, which have no staging folder. Only the payload is compared,
    // so a removed Tarsenn.zip does not matter here.
    return m_path == Path::Updater && snapshot(m_stagingWork + "/payload") == snapshot(m_staging + "/payload");
}

// Estimates the disk space of what reset() copies. The content builds and the package archive lie
// outside the template and are not counted.
qint64 Case::footprint() const
{
    return treeBytes(m_template) + (m_path == Path::Updater ? treeBytes(m_staging) : 0);
}

} // namespace CrashFixture
