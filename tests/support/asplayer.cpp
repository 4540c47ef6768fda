/*
 * Lets tests that were started as root run programs as an ordinary user, the player, and works out
 * whether a process sandbox can be expected to start here. A PlayerArea makes a temporary folder,
 * copies build files and the libraries they load into it, and prepares an environment that points
 * there. prepare() applies this to a QProcess, whose child then switches ids. rerunAsPlayer() does
 * it for the whole test program and marks the copy's environment, so that the copy runs its tests
 * and buildFile() finds the copied files. Without root the ids stay as they are.
 */
#include "asplayer.h"

#include "platform/linuxprocesssandbox.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/landlock.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef TARSENN_TEST_BUILD_ROOT
#error "TARSENN_TEST_BUILD_ROOT must name the build folder"
#endif

namespace TestSupport {
namespace {

// Holds the folder of the copies and is also the mark that the rerun has happened: without it the
// copy would try to copy and start itself again.
const char kCopyRootVariable[] = "TARSENN_PLAYER_BUILD_COPY";

QString buildRoot()
{
    return QDir::cleanPath(QStringLiteral(TARSENN_TEST_BUILD_ROOT));
}

bool isBelow(const QString &path, const QString &folder)
{
    // The added slash keeps a neighbour out: /b/build2 starts with /b/build but does not lie below
    // it.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// The path below the build folder ("" for the folder itself, "/..." below
// it), whether named through a link or not; a null string outside it.
QString belowBuild(const QString &path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // With the build folder /b, the path /b/tests/x gives "/tests/x". This comparison of plain
    // text also works for a file that does not exist.
    if (isBelow(clean, buildRoot()))
        return clean.mid(buildRoot().size());
    // Resolves links on both sides. It gives an empty text for a missing file, so it comes second
    // and both results are tested.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString canonicalRoot = QFileInfo(buildRoot()).canonicalFilePath();
    if (!canonical.isEmpty() && !canonicalRoot.isEmpty() && isBelow(canonical, canonicalRoot))
        return canonical.mid(canonicalRoot.size());
    // Null and empty differ here: the build folder itself gives an empty text, so callers have to
    // ask isNull() and not isEmpty().
    return QString();
}

// Every folder from the root down to `path` lets every user pass.
bool enterableByAll(const QString &path)
{
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (;;) {
        struct stat st {};
        // On a folder this bit is the right to pass through it, not to list it. A home folder with
        // mode 0700 fails here, a /tmp with 1777 passes.
        if (::stat(QFile::encodeName(current).constData(), &st) != 0 || !S_ISDIR(st.st_mode)
            || (st.st_mode & S_IXOTH) == 0)
            return false;
        if (current == QLatin1String("/"))
            return true;
        current = QFileInfo(current).path();
    }
}

QString sharedBase()
{
    for (const QString &candidate : {QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp")}) {
        if (enterableByAll(candidate))
            return QDir::cleanPath(candidate);
    }
    // Returned even though it failed the test; the constructor of PlayerArea tests again and
    // reports the error.
    return QDir::tempPath();
}

// Ids switched with plain system calls: the C library's wrappers would wait
// for threads of the parent, which a child of a multi-threaded process, or
// one sharing its memory until it runs its program, must never do.
bool switchToPlayer(uid_t uid, gid_t gid)
{
    // The user id goes last, because without root's rights the groups could no longer be changed.
    // Setting the real, effective and saved ids together leaves none to switch back to.
    return ::syscall(SYS_setgroups, 0, nullptr) == 0 && ::syscall(SYS_setresgid, gid, gid, gid) == 0
        && ::syscall(SYS_setresuid, uid, uid, uid) == 0;
}

// The programs ldd names for `program`, read through a pipe.
QByteArray lddOutput(const QString &program)
{
    int fds[2];
    // Both ends close when a program is executed; the copy that dup2() makes as the child's
    // standard output does not inherit the flag and stays open.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    // Encoded before the fork, since the child should not allocate memory: another thread may have
    // held the allocator's lock.
    const QByteArray path = QFile::encodeName(program);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            ::dup2(null, 2);
        const char *const argv[] = {"ldd", path.constData(), nullptr};
        ::execvp("ldd", const_cast<char *const *>(argv));
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent has closed its writing end, or the loop would never see the end of the data.
    // Reading comes before waitpid() because ldd could block on a full pipe while the parent
    // waited for it.
    QByteArray output;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0)
            output.append(buffer, n);
    }
    ::close(fds[0]);
    int status = 0;
    if (pid > 0) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // ldd also fails for a program that is not dynamically linked; the empty result then means no
    // libraries to copy. A failed fork ends here too.
    return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? output : QByteArray();
}

bool isElf(const QString &path)
{
    QFile file(path);
    // The text is split because "\x7fE" would be read as one longer hex escape, E being a hex
    // digit.
    return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray("\x7f" "ELF");
}

bool copyFile(const QString &from, const QString &to, QString *error)
{
    // stat() follows links, so a link is copied as the file it points to, with that file's mode.
    struct stat st {};
    if (::stat(QFile::encodeName(from).constData(), &st) != 0) {
        *error = QStringLiteral("cannot read ") + from;
        return false;
    }
    // QFile::copy() does not overwrite an existing file.
    QFile::remove(to);
    // The player does not own the copies and so needs the rights given to others: 0700 becomes
    // 0755 and 0600 becomes 0644.
    if (!QDir().mkpath(QFileInfo(to).path()) || !QFile::copy(from, to)
        || ::chmod(QFile::encodeName(to).constData(), (st.st_mode & 0111) ? 0755 : 0644) != 0) {
        *error = QStringLiteral("cannot copy %1 to %2").arg(from, to);
        return false;
    }
    return true;
}

bool copyFolder(const QString &from, const QString &to, QString *error)
{
    if (!QDir().mkpath(to) || ::chmod(QFile::encodeName(to).constData(), 0755) != 0) {
        *error = QStringLiteral("cannot make ") + to;
        return false;
    }
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        // A link to a folder is not entered, so a link pointing back up the tree cannot make this
        // recurse without end.
        const bool ok = entry.isDir() && !entry.isSymLink() ? copyFolder(entry.filePath(), target, error)
                                                            : copyFile(entry.filePath(), target, error);
        if (!ok)
            return false;
    }
    return true;
}

bool giveTree(const QByteArray &path, uid_t uid, gid_t gid)
{
    struct stat st {};
    // The l-variants act on a link itself. Following it could hand over a file outside the tree.
    if (::lstat(path.constData(), &st) != 0 || ::lchown(path.constData(), uid, gid) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return true;
    const QStringList names = QDir(QFile::decodeName(path))
                                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!giveTree(path + '/' + QFile::encodeName(name), uid, gid))
            return false;
    }
    return true;
}

// Writes the whole text to a file of /proc, with plain calls.
bool writeProc(const char *path, const char *text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t size = ssize_t(std::strlen(text));
    // The text has to go in with a single call, as the kernel accepts an id map only in one write.
    const bool ok = ::write(fd, text, size_t(size)) == size;
    ::close(fd);
    return ok;
}

int waitForChild(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A child killed by a signal gives 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
    // A failed wait gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

PlayerIds playerIds()
{
    // Worked out once, so files given away earlier and processes started later carry the same ids.
    static const PlayerIds ids = [] {
        if (::geteuid() != 0)
            return PlayerIds{::geteuid(), ::getegid()};
        // The group is the next number: the two differ, as a user's own
        // ids often do.
        for (uid_t uid = 42710; uid < 60000; uid += 2) {
            const gid_t gid = gid_t(uid + 1);
            if (!::getpwuid(uid) && !::getgrgid(gid_t(uid)) && !::getpwuid(uid_t(gid)) && !::getgrgid(gid))
                return PlayerIds{uid, gid};
        }
        return PlayerIds{42710, 42711};
    }();
    return ids;
}

bool becomesPlayer()
{
    return ::geteuid() == 0;
}

PlayerArea::PlayerArea()
    : m_dir(sharedBase() + QStringLiteral("/tarsenn-player-XXXXXX"))
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot make a folder in ") + sharedBase();
        return;
    }
    // sharedBase() may have returned a folder that fails this test, which would leave the player
    // unable to reach anything below it.
    if (!enterableByAll(sharedBase())) {
        m_error = QStringLiteral("no temporary folder every user may enter (tried %1, /tmp and /var/tmp)")
                      .arg(QDir::tempPath());
        return;
    }
    const QByteArray root = QFile::encodeName(m_dir.path());
    const QString copies = copyRoot();
    const QString work = workFolder();
    // The player owns only the home folder and the temporary folder inside it, both closed to
    // others. The copies and the work folder stay with the calling user: under root the player can
    // read them but not write. Handing over comes last, once the folders exist.
    if (::chmod(root.constData(), 0755) != 0 || !QDir().mkpath(copies) || !QDir().mkpath(work)
        || !QDir().mkpath(temporaryFolder())
        || ::chmod(QFile::encodeName(copies).constData(), 0755) != 0
        || ::chmod(QFile::encodeName(work).constData(), 0755) != 0
        || ::chmod(QFile::encodeName(home()).constData(), 0700) != 0
        || ::chmod(QFile::encodeName(temporaryFolder()).constData(), 0700) != 0 || !give(home())) {
        m_error = QStringLiteral("cannot prepare ") + m_dir.path();
    }
}

QString PlayerArea::home() const
{
    return m_dir.path() + QStringLiteral("/home");
}

QString PlayerArea::temporaryFolder() const
{
    return home() + QStringLiteral("/tmp");
}

QString PlayerArea::workFolder() const
{
    return m_dir.path() + QStringLiteral("/work");
}

QString PlayerArea::copyRoot() const
{
    return m_dir.path() + QStringLiteral("/build");
}

QString PlayerArea::copyOf(const QString &buildPath, QString *error)
{
    QString ignored;
    // Callers may pass no error pointer; the message then goes into a local text.
    QString &why = error ? *error : ignored;
    const QString source = QDir::cleanPath(QFileInfo(buildPath).absoluteFilePath());
    const QString relative = belowBuild(source);
    if (relative.isNull()) {
        why = QStringLiteral("%1 is not in the build folder %2").arg(source, buildRoot());
        return {};
    }
    const QString target = copyRoot() + relative;
    // A file copied before is not copied again. This also ends the recursion below when libraries
    // share dependencies.
    if (QFileInfo::exists(target))
        return target;
    const QFileInfo info(source);
    // A folder is copied whole, but the libraries loaded by programs inside it are not looked up.
    if (info.isDir())
        return copyFolder(source, target, &why) ? target : QString();
    if (!copyFile(source, target, &why))
        return {};
    if (!isElf(source))
        return target;
    // The build's libraries it loads, found in their copies' folders first.
    const QByteArray libraries = lddOutput(source);
    for (const QString &line : QString::fromLocal8Bit(libraries).split(QLatin1Char('\n'))) {
        // A line such as "libx.so => /b/lib/libx.so (0x7f00)" is cut to /b/lib/libx.so: three
        // characters after the arrow's start comes the path, and it ends before " (". Lines
        // without a path are passed over.
        const qsizetype arrow = line.indexOf(QLatin1String("=> /"));
        if (arrow < 0)
            continue;
        QString library = line.mid(arrow + 3);
        library = QDir::cleanPath(library.left(library.indexOf(QLatin1String(" ("))).trimmed());
        // Libraries from outside the build, such as the system's, are loaded from where they are.
        if (belowBuild(library).isNull())
            continue;
        const QString copy = copyOf(library, &why);
        if (copy.isEmpty())
            return {};
        // environment() puts these folders into the search path, so programs should be copied
        // before it is called.
        if (!m_libraryFolders.contains(QFileInfo(copy).path()))
            m_libraryFolders.append(QFileInfo(copy).path());
    }
    return target;
}

QProcessEnvironment PlayerArea::environment(const QProcessEnvironment &base) const
{
    QProcessEnvironment environment = base;
    environment.insert(QStringLiteral("HOME"), home());
    environment.insert(QStringLiteral("TMPDIR"), temporaryFolder());
    // These would still lead to the calling user's folders. Without them programs fall back on
    // places below HOME.
    for (const char *name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                             "XDG_STATE_HOME", "XAUTHORITY"})
        environment.remove(QString::fromLatin1(name));
    // The copies' folders come before what was already set, so the loader finds a copy before
    // another library of the same name.
    QStringList libraries = m_libraryFolders;
    const QString before = environment.value(QStringLiteral("LD_LIBRARY_PATH"));
    if (!before.isEmpty())
        libraries << before;
    if (!libraries.isEmpty())
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"), libraries.join(QLatin1Char(':')));
    // A sanitizer's suppressions file may lie in the checkout.
    for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const QString variable = QString::fromLatin1(name);
        const QString options = environment.value(variable);
        const QString file = TestSupport::sanitizerSuppressionsFile(options);
        if (file.isEmpty())
            continue;
        // The variable's name keeps up to three files apart, as in suppressions-ASAN_OPTIONS. If
        // copying fails, the option stays as it was.
        const QString copy = m_dir.path() + QStringLiteral("/suppressions-") + variable;
        QString ignored;
        if (copyFile(file, copy, &ignored))
            environment.insert(variable, TestSupport::withSanitizerSuppressionsFile(options, copy));
    }
    return environment;
}

void PlayerArea::prepare(QProcess &process) const
{
    QProcessEnvironment base = process.processEnvironment();
    // An empty environment in a QProcess means that it inherits its parent's. That has to be
    // spelled out here, or the child would get only the variables added above.
    if (base.isEmpty())
        base = QProcessEnvironment::systemEnvironment();
    process.setProcessEnvironment(environment(base));
    process.setWorkingDirectory(home());
    if (!becomesPlayer())
        return;
    // Fetched before the child exists, because looking up users there could wait for a lock that
    // no thread is left to release.
    const PlayerIds ids = playerIds();
    process.setChildProcessModifier([ids] {
        if (!switchToPlayer(ids.uid, ids.gid)) {
            static const char message[] = "cannot become the player\n";
            [[maybe_unused]] const ssize_t n = ::write(2, message, sizeof message - 1);
            ::_exit(126);
        }
        // Set after the switch, which clears it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    });
}

bool PlayerArea::give(const QString &path) const
{
    // Without root the player is the calling user, who already owns what it made.
    if (!becomesPlayer())
        return true;
    const PlayerIds ids = playerIds();
    return giveTree(QFile::encodeName(path), ids.uid, ids.gid);
}

QString buildFile(const QString &path)
{
    const QString copies = qEnvironmentVariable(kCopyRootVariable);
    const QString relative = copies.isEmpty() ? QString() : belowBuild(path);
    // Path and result are the same in a process that was not rerun and for files outside the
    // build. Otherwise /b/data/x becomes data/x below the copies, without a check that it was
    // copied.
    return relative.isNull() ? path : copies + relative;
}

int rerunAsPlayer(int argc, char *argv[], const QStringList &alsoCopy)
{
    // kRunHere tells the caller to run its tests in this process; other results are the exit code
    // to end with.
    if (!becomesPlayer() || qEnvironmentVariableIsSet(kCopyRootVariable))
        return kRunHere;
    const auto fail = [](const QString &why) {
        std::fprintf(stderr, "cannot run the test as the player: %s\n", qPrintable(why));
        return 1;
    };
    // Lives until the process ends: the copies go with it.
    static PlayerArea area;
    if (!area.isValid())
        return fail(area.errorString());
    // The kernel's link names the running program however it was started; argv[0] need not hold a
    // usable path.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    QString error;
    const QString copy = area.copyOf(program, &error);
    if (copy.isEmpty())
        return fail(error);
    for (const QString &file : alsoCopy) {
        const QString path = QDir::isAbsolutePath(file) ? file : QFileInfo(program).path() + QLatin1Char('/') + file;
        if (area.copyOf(path, &error).isEmpty())
            return fail(error);
    }
    QProcessEnvironment environment = area.environment(QProcessEnvironment::systemEnvironment());
    environment.insert(QString::fromLatin1(kCopyRootVariable), area.copyRoot());
    QList<QByteArray> entries;
    for (const QString &entry : environment.toStringList())
        entries.append(entry.toLocal8Bit());
    std::vector<char *> envp;
    // These pointers lead into the byte arrays of `entries`, so the list must be complete before
    // this loop and stay unchanged until execve().
    for (QByteArray &entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const QByteArray copyPath = QFile::encodeName(copy);
    const QByteArray home = QFile::encodeName(area.home());
    std::vector<char *> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    const PlayerIds ids = playerIds();
    std::fprintf(stderr, "running as the player (user %u, group %u) from %s\n", unsigned(ids.uid),
                 unsigned(ids.gid), copyPath.constData());
    std::fflush(stderr);

    // Everything the child needs was built above, leaving it only plain system calls. The parent
    // stays behind to wait, since the copies are removed when it ends.
    const pid_t pid = ::fork();
    if (pid < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (pid == 0) {
        // The folder is entered after the switch, as the player, so failing to reach it shows up
        // here as 126. A copy that cannot be executed gives 127.
        if (!switchToPlayer(ids.uid, ids.gid) || ::chdir(home.constData()) != 0)
            ::_exit(126);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
        ::execve(copyPath.constData(), arguments.data(), envp.data());
        ::_exit(127);
    }
    return waitForChild(pid);
}

bool kernelOffersSandbox(QString *why)
{
    static QString reason;
    static const bool offered = [] {
        // With this flag the call makes no rule set but returns the Landlock version, which is at
        // least 1 where it is enabled.
        if (::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) < 1) {
            reason = QStringLiteral("the kernel offers no Landlock");
            return false;
        }
        // Reading the mode changes nothing; it fails only where the kernel was built without
        // seccomp.
        if (::prctl(PR_GET_SECCOMP, 0, 0, 0, 0) < 0) {
            reason = QStringLiteral("the kernel offers no system-call filter");
            return false;
        }
        // Read before the new user namespace exists: inside it, an unmapped process sees the
        // overflow ids and not its own.
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        char uidMap[64];
        char gidMap[64];
        // For user 1000 this is "0 1000 1": one id, which is 0 inside the namespace and 1000
        // outside.
        std::snprintf(uidMap, sizeof uidMap, "0 %u 1\n", unsigned(uid));
        std::snprintf(gidMap, sizeof gidMap, "0 %u 1\n", unsigned(gid));
        // The trial runs in a child, as entering namespaces cannot be undone and a process with
        // several threads may not make itself a user namespace.
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWIPC | CLONE_NEWUTS)
                != 0)
                ::_exit(10);
            // An unprivileged process may write its group map only after setgroups is denied. A
            // kernel without that file, ENOENT, does not ask for it.
            if ((!writeProc("/proc/self/setgroups", "deny") && errno != ENOENT)
                || !writeProc("/proc/self/uid_map", uidMap) || !writeProc("/proc/self/gid_map", gidMap))
                ::_exit(11);
            // A new process namespace holds only children made afterwards, so a second fork is
            // needed to try mounting /proc from inside it.
            const pid_t inner = ::fork();
            if (inner == 0) {
                // Made private first, so that the trial mount does not spread to the namespace it
                // came from.
                if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                    ::_exit(12);
                if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
                    ::_exit(13);
                ::_exit(0);
            }
            ::_exit(inner < 0 ? 14 : waitForChild(inner));
        }
        const int code = pid < 0 ? -1 : waitForChild(pid);
        switch (code) {
        case 0:
            return true;
        case 10:
            reason = QStringLiteral("no new namespaces for this user");
            break;
        case 11:
            reason = QStringLiteral("this user may not map its own ids in a namespace of its own");
            break;
        case 12:
        case 13:
            reason = QStringLiteral("no /proc of its own in a namespace of this user's");
            break;
        // Covers 14 for a failed inner fork, -1 for a failed outer one, and 128 plus the number of
        // a signal.
        default:
            reason = QStringLiteral("the namespace check ended with %1").arg(code);
            break;
        }
        return false;
    }();
    // Set on every call, though the trial ran only once; the text is empty when the sandbox is
    // offered.
    if (why)
        *why = reason;
    return offered;
}

SandboxExpectation sandboxExpectation(QString *why)
{
    QString refusal;
    // The kernel is asked first, so FailsToStart means that the kernel would allow a sandbox but
    // LinuxProcessSandbox reports itself unavailable. Unlike above, `why` must not be null; it
    // stays untouched when the answer is Starts.
    if (!kernelOffersSandbox(&refusal)) {
        *why = refusal;
        return SandboxExpectation::KernelRefuses;
    }
    QString missing;
    if (!LinuxProcessSandbox::isAvailable(&missing)) {
        *why = missing;
        return SandboxExpectation::FailsToStart;
    }
    return SandboxExpectation::Starts;
}

} // namespace TestSupport
