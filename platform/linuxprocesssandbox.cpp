#include "linuxprocesssandbox.h"

#include "sandboxspawn.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>

namespace {

constexpr quint64 FsAbi1 = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE
    | LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE
    | LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG
    | LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK
    | LANDLOCK_ACCESS_FS_MAKE_SYM;
constexpr quint64 ReadOnlyTree = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
constexpr quint64 ProgramTree = ReadOnlyTree | LANDLOCK_ACCESS_FS_EXECUTE;

QString sandboxErrnoText(int error)
{
    return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(std::strerror(error))).arg(error);
}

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
            if (path.endsWith('\0'))
                path.chop(1);
            return QFile::decodeName(path);
        }
    }
    return {};
}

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
    const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("%1: %2").arg(path, sandboxErrnoText(errno));
        return false;
    }
    landlock_path_beneath_attr rule{ access, fd };
    const long rc = ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
    const int saved = errno;
    ::close(fd);
    if (rc != 0) {
        *error = QStringLiteral("%1: %2").arg(path, sandboxErrnoText(saved));
        return false;
    }
    return true;
}

// Refuses new processes (threads stay allowed), sockets of every family and
// every other call that could hand over a connected descriptor or reach
// another process, namespace and mount changes, tracing, kernel keyrings,
// BPF and io_uring (which could open sockets on the filter's behalf). Calls
// of another architecture (32-bit or x32 entry points) end the process.
QByteArray buildSeccompProgram(QString *error)
{
    std::unique_ptr<void, void (*)(scmp_filter_ctx)> ctx(seccomp_init(SCMP_ACT_ALLOW), seccomp_release);
    if (!ctx) {
        *error = QStringLiteral("seccomp_init failed");
        return {};
    }
    int rc = seccomp_attr_set(ctx.get(), SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS);
    const auto deny = SCMP_ACT_ERRNO(EPERM);
    for (const int call :
         { SCMP_SYS(fork), SCMP_SYS(vfork), SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv),
           SCMP_SYS(process_vm_writev), SCMP_SYS(process_madvise), SCMP_SYS(kcmp), SCMP_SYS(pidfd_open),
           SCMP_SYS(pidfd_getfd), SCMP_SYS(pidfd_send_signal), SCMP_SYS(unshare), SCMP_SYS(setns),
           SCMP_SYS(mount), SCMP_SYS(umount2), SCMP_SYS(pivot_root), SCMP_SYS(chroot), SCMP_SYS(fsopen),
           SCMP_SYS(fsconfig), SCMP_SYS(fsmount), SCMP_SYS(fspick), SCMP_SYS(open_tree), SCMP_SYS(move_mount),
           SCMP_SYS(mount_setattr), SCMP_SYS(open_by_handle_at), SCMP_SYS(name_to_handle_at),
           SCMP_SYS(fanotify_init), SCMP_SYS(keyctl), SCMP_SYS(add_key), SCMP_SYS(request_key), SCMP_SYS(bpf),
           SCMP_SYS(perf_event_open), SCMP_SYS(userfaultfd), SCMP_SYS(io_uring_setup), SCMP_SYS(io_uring_enter),
           SCMP_SYS(io_uring_register), SCMP_SYS(syslog) })
        rc = rc ? rc : seccomp_rule_add(ctx.get(), deny, call, 0);
    // The converter needs no socket at all: a pathname UNIX socket is not a
    // file that Landlock governs, and its peer would see this user's ids.
    for (const int call : { SCMP_SYS(socket), SCMP_SYS(socketpair), SCMP_SYS(connect), SCMP_SYS(bind),
                            SCMP_SYS(listen), SCMP_SYS(accept), SCMP_SYS(accept4) })
        rc = rc ? rc : seccomp_rule_add(ctx.get(), SCMP_ACT_ERRNO(EACCES), call, 0);
    // clone without CLONE_THREAD makes a process; with it, a thread.
    rc = rc ? rc : seccomp_rule_add(ctx.get(), deny, SCMP_SYS(clone), 1, SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0));
    // clone3 passes its flags in memory the filter cannot read; the C library
    // falls back to clone when clone3 is missing.
    rc = rc ? rc : seccomp_rule_add(ctx.get(), SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0);
    if (rc != 0) {
        *error = QStringLiteral("seccomp rule: %1").arg(sandboxErrnoText(-rc));
        return {};
    }
    size_t size = 0;
    if (seccomp_export_bpf_mem(ctx.get(), nullptr, &size) != 0 || size == 0) {
        *error = QStringLiteral("seccomp export failed");
        return {};
    }
    QByteArray program(qsizetype(size), '\0');
    if (seccomp_export_bpf_mem(ctx.get(), program.data(), &size) != 0) {
        *error = QStringLiteral("seccomp export failed");
        return {};
    }
    program.resize(qsizetype(size));
    return program;
}

// The program runs as "nobody" inside its namespace; outside it keeps this
// user's ids, the only ones an unprivileged process may map.
QByteArray nobodyMap(uint outsideId)
{
    return QByteArray("65534 ") + QByteArray::number(outsideId) + " 1\n";
}

} // namespace

LinuxProcessSandbox::LinuxProcessSandbox()
{
    for (const char *folder : { "/usr/lib", "/lib", "/lib64", "/usr/lib64" }) {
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
    if (!canBuildSandboxNamespaces(nobodyMap(::geteuid()), nobodyMap(::getegid()), &refused)) {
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
    if (m_landlockAbiCeiling > 0)
        abi = qMin(abi, m_landlockAbiCeiling);
    landlock_ruleset_attr attributes{};
    attributes.handled_access_fs = FsAbi1;
    if (abi >= 2)
        attributes.handled_access_fs |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3)
        attributes.handled_access_fs |= LANDLOCK_ACCESS_FS_TRUNCATE;
    if (abi >= 5)
        attributes.handled_access_fs |= LANDLOCK_ACCESS_FS_IOCTL_DEV;
    std::size_t attributeSize = offsetof(landlock_ruleset_attr, handled_access_net);
    if (abi >= 4) {
        // Handled and never granted: no TCP bind or connect at all.
        attributes.handled_access_net = LANDLOCK_ACCESS_NET_BIND_TCP | LANDLOCK_ACCESS_NET_CONNECT_TCP;
        attributeSize = offsetof(landlock_ruleset_attr, scoped);
    }
    if (abi >= 6) {
        // Also held by the PID and network namespaces; kernels before this
        // ABI have only those.
        attributes.scoped = LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET | LANDLOCK_SCOPE_SIGNAL;
        attributeSize = sizeof attributes;
    }
    RulesetCloser ruleset{ int(::syscall(SYS_landlock_create_ruleset, &attributes, attributeSize, 0)) };
    if (ruleset.fd < 0) {
        result.error = QStringLiteral("Landlock: %1").arg(sandboxErrnoText(errno));
        return result;
    }

    QString error;
    const quint64 fileRights = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_EXECUTE;
    bool ok = addLandlockPathRule(ruleset.fd, spec.runtimeFolder, ProgramTree, &error);
    for (const QString &folder : m_libraryFolders)
        ok = ok && addLandlockPathRule(ruleset.fd, folder, ReadOnlyTree, &error);
    const QString interpreter = elfInterpreter(spec.program);
    if (ok && !interpreter.isEmpty())
        ok = addLandlockPathRule(ruleset.fd, interpreter, fileRights, &error);
    if (ok && QFileInfo::exists(QStringLiteral("/etc/ld.so.cache")))
        ok = addLandlockPathRule(ruleset.fd, QStringLiteral("/etc/ld.so.cache"), LANDLOCK_ACCESS_FS_READ_FILE, &error);
    if (!ok) {
        result.error = QStringLiteral("Landlock rule for %1").arg(error);
        return result;
    }

    SpawnIsolation isolation;
    isolation.landlockRuleset = ruleset.fd;
    isolation.procAccess = ReadOnlyTree;
    isolation.seccompProgram = buildSeccompProgram(&error);
    if (isolation.seccompProgram.isEmpty()) {
        result.error = error;
        return result;
    }
    isolation.uidMap = nobodyMap(::geteuid());
    isolation.gidMap = nobodyMap(::getegid());
    isolation.limits = spec.limits;
    return spawnSandboxed(spec, isolation);
}
