/*
 * Starts a program in isolation by gathering the restrictions as data and handing them to
 * spawnSandboxed in one SpawnIsolation. start builds a Landlock ruleset to fit the kernel's ABI,
 * plans the file system view, builds two system-call filters, picks the user ids and only then
 * spawns; a step that fails before that returns its error text instead. The view decides which
 * paths exist for the program and the rules what it may do with them, so both are fed from the
 * same library folders and huge page settings and must change together.
 */
#include "linuxprocesssandbox.h"

#include "sandboxcalls.h"
#include "sandboxspawn.h"

#include <QDir>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>

namespace {

// A right the ruleset handles is denied wherever no rule grants it. The rules in start grant only
// reading and executing, so naming the write, create and remove rights here is what forbids them.
constexpr quint64 FsAbi1 = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE
    | LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE
    | LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG
    | LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK
    | LANDLOCK_ACCESS_FS_MAKE_SYM;
// Libraries need no execute right: the loader opens them for reading and maps them, while Landlock
// checks execute when a file is run.
constexpr quint64 ReadOnlyTree = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
constexpr quint64 ProgramTree = ReadOnlyTree | LANDLOCK_ACCESS_FS_EXECUTE;

QString sandboxErrnoText(int error)
{
    return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(std::strerror(error))).arg(error);
}

// With the version flag the call returns the highest supported ABI instead of a descriptor.
// Failure becomes 0, which callers take as no Landlock.
int kernelLandlockAbi()
{
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi < 0 ? 0 : int(abi);
}

// The ELF interpreter (dynamic loader) a program names; the kernel opens it
// for execution, so it needs the execute right too.
QString elfInterpreter(const QString &program)
{
    QFile file(program);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Elf64_Ehdr header{};
    // The loop steps by sizeof(Elf64_Phdr), so a table with another entry size is turned away:
    // with e_phoff 64 and 56-byte entries, entry 2 is read at 176. An empty result, as for a
    // script or a static program, makes start add no interpreter rule.
    if (file.read(reinterpret_cast<char *>(&header), sizeof header) != qint64(sizeof header)
        || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
        || header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum > 256)
        return {};
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr ph{};
        if (!file.seek(qint64(header.e_phoff) + qint64(i) * qint64(sizeof ph))
            || file.read(reinterpret_cast<char *>(&ph), sizeof ph) != qint64(sizeof ph))
            return {};
        if (ph.p_type == PT_INTERP && ph.p_filesz > 1 && ph.p_filesz < 4096 && file.seek(qint64(ph.p_offset))) {
            QByteArray path = file.read(qint64(ph.p_filesz));
            // The stored path includes its closing null byte, which must not end up in the file
            // name.
            if (path.endsWith('\0'))
                path.chop(1);
            return QFile::decodeName(path);
        }
    }
    return {};
}

// Closes the ruleset on each way out of start. The descriptor has to stay open until
// spawnSandboxed returns, since the isolation only holds its number.
struct RulesetCloser
{
    int fd = -1;
    ~RulesetCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool addLandlockPathRule(int ruleset, const QString &path, quint64 access, QString *error)
{
    // O_PATH names the file without opening it for reading, which is all a rule needs. The kernel
    // ties the rule to the file itself, so the descriptor can be closed right after.
    const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("%1: %2").arg(path, sandboxErrnoText(errno));
        return false;
    }
    landlock_path_beneath_attr rule{ access, fd };
    const long rc = ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
    // Kept before close, which may overwrite errno.
    const int saved = errno;
    ::close(fd);
    if (rc != 0) {
        *error = QStringLiteral("%1: %2").arg(path, sandboxErrnoText(saved));
        return false;
    }
    return true;
}

// The program runs as "nobody" inside its namespace. Outside it keeps this
// user's ids, the only ones an unprivileged process may map; a launcher
// running as root gives it the outside "nobody" instead, so that it owns no
// file of the system's and the process limit holds (the kernel exempts
// root's own ids from it).
constexpr uint NobodyId = 65534;

// One id map line: id inside, id outside, count. For user 1000 it reads "65534 1000 1".
QByteArray nobodyMap(uint outsideId)
{
    return QByteArray::number(NobodyId) + ' ' + QByteArray::number(outsideId) + " 1\n";
}

void setSandboxIds(SpawnIsolation &isolation)
{
    if (::geteuid() == 0) {
        isolation.uidMap = nobodyMap(NobodyId);
        isolation.gidMap = nobodyMap(NobodyId);
        isolation.switchUid = NobodyId;
        isolation.switchGid = NobodyId;
    } else {
        isolation.uidMap = nobodyMap(::geteuid());
        isolation.gidMap = nobodyMap(::getegid());
    }
}

QByteArray rawLinkText(const QString &path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    // readlink neither terminates the text nor reports that it was cut, so a completely filled
    // buffer counts as failure.
    return n > 0 && size_t(n) < sizeof buffer ? QByteArray(buffer, n) : QByteArray();
}

// The slash keeps whole names apart: "/usr/lib64" is not below "/usr/lib", but "/usr/lib/x" is.
bool isBelow(const QByteArray &path, const QByteArray &folder)
{
    return path == folder || path.startsWith(folder.endsWith('/') ? folder : folder + '/');
}

// The system's huge page settings, which the C library reads before it
// asks for huge pages for the heap: with them a program that builds large
// arrays takes a page fault per 2 MiB instead of per 4 KiB.
constexpr const char *HugePageSettings[] = { "/sys/kernel/mm/transparent_hugepage/enabled",
                                             "/sys/kernel/mm/transparent_hugepage/hpage_pmd_size" };

// What the program sees: its runtime folder, the library folders (or the
// links the host has in their place), the loader's cache and the huge page
// settings, all read-only.
bool planSandboxView(const SandboxSpec &spec, const QStringList &libraryFolders, QList<SandboxViewEntry> &view,
                     QString *error)
{
    const QString runtime = QFileInfo(spec.runtimeFolder).canonicalFilePath();
    if (runtime.isEmpty()) {
        *error = QStringLiteral("%1: %2").arg(spec.runtimeFolder, sandboxErrnoText(ENOENT));
        return false;
    }
    view.append({ SandboxViewEntry::Kind::Folder, QByteArray(LinuxProcessSandbox::RuntimeInside),
                  QFile::encodeName(runtime) });
    for (const QString &folder : libraryFolders) {
        const QFileInfo info(folder);
        const QByteArray path = QFile::encodeName(QDir::cleanPath(info.absoluteFilePath()));
        bool covered = false;
        // A folder in the view brings its subfolders along, so those are skipped; a link covers
        // nothing. Only earlier entries count, so a parent must be listed before its child.
        for (const SandboxViewEntry &entry : std::as_const(view))
            covered = covered || (entry.kind == SandboxViewEntry::Kind::Folder && isBelow(path, entry.path));
        if (covered)
            continue;
        if (info.isSymLink()) {
            // The link's own text is kept, not its resolved target: where /lib points to
            // "usr/lib", the view gets that same relative link, which leads to the /usr/lib entry.
            const QByteArray text = rawLinkText(folder);
            if (text.isEmpty()) {
                *error = QStringLiteral("%1: %2").arg(folder, sandboxErrnoText(EINVAL));
                return false;
            }
            view.append({ SandboxViewEntry::Kind::Link, path, text });
        } else {
            view.append({ SandboxViewEntry::Kind::Folder, path, QFile::encodeName(info.canonicalFilePath()) });
        }
    }
    const QFileInfo cache(QStringLiteral("/etc/ld.so.cache"));
    if (cache.exists())
        view.append({ SandboxViewEntry::Kind::File, "/etc/ld.so.cache", QFile::encodeName(cache.canonicalFilePath()) });
    for (const char *setting : HugePageSettings) {
        if (QFileInfo(QString::fromLatin1(setting)).isFile())
            view.append({ SandboxViewEntry::Kind::File, setting, setting });
    }
    return true;
}

// The number the program is started from: past its descriptor limit, and
// past every descriptor it is handed.
int programDescriptorFor(const SandboxSpec &spec)
{
    // Descriptors run from 0 to the limit minus one, so a limit of 64 gives 64. With descriptor 70
    // also passed it becomes 71.
    int number = qMax(spec.limits.openFiles, 3);
    for (const int fd : spec.passedDescriptors)
        number = qMax(number, fd + 1);
    return number;
}

} // namespace

LinuxProcessSandbox::LinuxProcessSandbox()
{
    for (const char *folder : { "/usr/lib", "/lib", "/lib64", "/usr/lib64" }) {
        // isDir follows links, so a /lib that is a link to a folder is kept and later shown as a
        // link.
        if (QFileInfo(QString::fromLatin1(folder)).isDir())
            m_libraryFolders.append(QString::fromLatin1(folder));
    }
}

bool LinuxProcessSandbox::isAvailable(QString *reason)
{
    if (kernelLandlockAbi() < 1) {
        if (reason)
            *reason = QStringLiteral("the kernel offers no Landlock");
        return false;
    }
    QString refused;
    SpawnIsolation isolation;
    setSandboxIds(isolation);
    // Tried with the same ids start would use, so the answer fits this user.
    if (!canBuildSandboxNamespaces(isolation, &refused)) {
        if (reason)
            *reason = QStringLiteral("the kernel refuses the isolation to this process: %1").arg(refused);
        return false;
    }
    return true;
}

SandboxStart LinuxProcessSandbox::start(const SandboxSpec &spec)
{
    SandboxStart result;
    int abi = kernelLandlockAbi();
    if (abi < 1) {
        result.error = QStringLiteral("Landlock: %1").arg(sandboxErrnoText(errno));
        return result;
    }
    // The ceiling can only lower the ABI: kernel 6 with ceiling 3 gives 3, with ceiling 8 it stays
    // 6.
    if (m_landlockAbiCeiling > 0)
        abi = qMin(abi, m_landlockAbiCeiling);
    landlock_ruleset_attr attributes{};
    attributes.handled_access_fs = FsAbi1;
    // A kernel rejects a ruleset naming rights it does not know, so each later right waits for the
    // ABI that brought it.
    if (abi >= 2)
        attributes.handled_access_fs |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3)
        attributes.handled_access_fs |= LANDLOCK_ACCESS_FS_TRUNCATE;
    if (abi >= 5)
        attributes.handled_access_fs |= LANDLOCK_ACCESS_FS_IOCTL_DEV;
    // The size passed ends where the fields of this ABI end, and grows below as newer fields are
    // filled in.
    std::size_t attributeSize = offsetof(landlock_ruleset_attr, handled_access_net);
    if (abi >= 4) {
        // Handled and never granted: no TCP bind or connect at all.
        attributes.handled_access_net = LANDLOCK_ACCESS_NET_BIND_TCP | LANDLOCK_ACCESS_NET_CONNECT_TCP;
        attributeSize = offsetof(landlock_ruleset_attr, scoped);
    }
    if (abi >= 6) {
        // Also held by the system-call filter, the session of its own and
        // the PID and network namespaces; kernels before this ABI have only
        // those.
        attributes.scoped = LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET | LANDLOCK_SCOPE_SIGNAL;
        attributeSize = sizeof attributes;
    }
    RulesetCloser ruleset{ int(::syscall(SYS_landlock_create_ruleset, &attributes, attributeSize, 0)) };
    if (ruleset.fd < 0) {
        result.error = QStringLiteral("Landlock: %1").arg(sandboxErrnoText(errno));
        return result;
    }

    QString error;
    // Without READ_DIR, because the kernel refuses folder rights in a rule for a single file.
    const quint64 fileRights = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_EXECUTE;
    bool ok = addLandlockPathRule(ruleset.fd, spec.runtimeFolder, ProgramTree, &error);
    // Once a rule fails the later ones are skipped, so error still names the first path that
    // failed.
    for (const QString &folder : m_libraryFolders)
        ok = ok && addLandlockPathRule(ruleset.fd, folder, ReadOnlyTree, &error);
    const QString interpreter = elfInterpreter(spec.program);
    if (ok && !interpreter.isEmpty())
        ok = addLandlockPathRule(ruleset.fd, interpreter, fileRights, &error);
    if (ok && QFileInfo::exists(QStringLiteral("/etc/ld.so.cache")))
        ok = addLandlockPathRule(ruleset.fd, QStringLiteral("/etc/ld.so.cache"), LANDLOCK_ACCESS_FS_READ_FILE, &error);
    for (const char *setting : HugePageSettings) {
        if (ok && QFileInfo(QString::fromLatin1(setting)).isFile())
            ok = addLandlockPathRule(ruleset.fd, QString::fromLatin1(setting), LANDLOCK_ACCESS_FS_READ_FILE, &error);
    }
    if (!ok) {
        result.error = QStringLiteral("Landlock rule for %1").arg(error);
        return result;
    }

    SpawnIsolation isolation;
    isolation.landlockRuleset = ruleset.fd;
    if (!planSandboxView(spec, m_libraryFolders, isolation.view, &error)) {
        result.error = QStringLiteral("file system view: %1").arg(error);
        return result;
    }
    isolation.runtimeInside = RuntimeInside;
    isolation.programDescriptor = programDescriptorFor(spec);
    SandboxCallPolicy policy;
    policy.programDescriptor = isolation.programDescriptor;
    // Ends as the lowest of the limit and the passed descriptors: limit 64 with 5 and 9 passed
    // gives 5.
    policy.executableBelow = spec.limits.openFiles;
    for (const int fd : spec.passedDescriptors)
        policy.executableBelow = qMin(policy.executableBelow, fd);
    policy.threads = spec.limits.threads > 1;
    // A job channel counts only if it is also among the passed descriptors; otherwise -1 stands
    // for none.
    policy.jobChannel = spec.passedDescriptors.contains(spec.jobChannel) ? spec.jobChannel : -1;
    policy.unlisted = m_unlistedCalls;
    isolation.seccompProgram = buildSandboxCallFilter(policy, &error);
    // Built only after the first filter succeeded, so error keeps the first failure's text.
    if (!isolation.seccompProgram.isEmpty())
        isolation.execGateProgram = buildExecGateFilter(&error);
    if (isolation.seccompProgram.isEmpty() || isolation.execGateProgram.isEmpty()) {
        result.error = error;
        return result;
    }
    setSandboxIds(isolation);
    isolation.limits = spec.limits;
    return spawnSandboxed(spec, isolation);
}

// The argument is ignored, since the view puts any runtime folder at the same place.
QString LinuxProcessSandbox::runtimeFolderInside(const QString &) const
{
    return QString::fromLatin1(RuntimeInside);
}
