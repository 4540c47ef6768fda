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
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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

QString errnoText(int error)
{
    return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(std::strerror(error))).arg(error);
}

int landlockAbi()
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

struct FdCloser
{
    int fd = -1;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool addPathRule(int ruleset, const QString &path, quint64 access, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("%1: %2").arg(path, errnoText(errno));
        return false;
    }
    landlock_path_beneath_attr rule{ access, fd };
    const long rc = ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
    const int saved = errno;
    ::close(fd);
    if (rc != 0) {
        *error = QStringLiteral("%1: %2").arg(path, errnoText(saved));
        return false;
    }
    return true;
}

// Refuses new processes (threads stay allowed), namespace and mount changes,
// tracing, kernel keyrings, BPF and every socket but local ones.
QByteArray buildSeccompProgram(QString *error)
{
    std::unique_ptr<void, void (*)(scmp_filter_ctx)> ctx(seccomp_init(SCMP_ACT_ALLOW), seccomp_release);
    if (!ctx) {
        *error = QStringLiteral("seccomp_init failed");
        return {};
    }
    const auto deny = SCMP_ACT_ERRNO(EPERM);
    int rc = 0;
    for (const int call : { SCMP_SYS(fork), SCMP_SYS(vfork), SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv),
                            SCMP_SYS(process_vm_writev), SCMP_SYS(unshare), SCMP_SYS(setns), SCMP_SYS(mount),
                            SCMP_SYS(umount2), SCMP_SYS(pivot_root), SCMP_SYS(chroot), SCMP_SYS(keyctl),
                            SCMP_SYS(add_key), SCMP_SYS(request_key), SCMP_SYS(bpf), SCMP_SYS(perf_event_open),
                            SCMP_SYS(userfaultfd), SCMP_SYS(io_uring_setup), SCMP_SYS(io_uring_enter),
                            SCMP_SYS(io_uring_register) })
        rc = rc ? rc : seccomp_rule_add(ctx.get(), deny, call, 0);
    // clone without CLONE_THREAD makes a process; with it, a thread.
    rc = rc ? rc : seccomp_rule_add(ctx.get(), deny, SCMP_SYS(clone), 1, SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0));
    // clone3 passes its flags in memory the filter cannot read; the C library
    // falls back to clone when clone3 is missing.
    rc = rc ? rc : seccomp_rule_add(ctx.get(), SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0);
    rc = rc ? rc : seccomp_rule_add(ctx.get(), SCMP_ACT_ERRNO(EACCES), SCMP_SYS(socket), 1,
                                    SCMP_A0(SCMP_CMP_NE, AF_UNIX));
    if (rc != 0) {
        *error = QStringLiteral("seccomp rule: %1").arg(errnoText(-rc));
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
    const int abi = landlockAbi();
    if (abi < 1) {
        if (reason)
            *reason = QStringLiteral("the kernel offers no Landlock");
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        if (reason)
            *reason = QStringLiteral("fork: %1").arg(errnoText(errno));
        return false;
    }
    if (pid == 0)
        ::_exit(::unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWIPC) == 0 ? 0 : 1);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (reason)
            *reason = QStringLiteral("the kernel refuses new user namespaces to this process");
        return false;
    }
    return true;
}

SandboxStart LinuxProcessSandbox::start(const SandboxSpec &spec)
{
    SandboxStart result;
    const int abi = landlockAbi();
    if (abi < 1) {
        result.error = QStringLiteral("Landlock: %1").arg(errnoText(errno));
        return result;
    }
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
        attributes.scoped = LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET | LANDLOCK_SCOPE_SIGNAL;
        attributeSize = sizeof attributes;
    }
    FdCloser ruleset{ int(::syscall(SYS_landlock_create_ruleset, &attributes, attributeSize, 0)) };
    if (ruleset.fd < 0) {
        result.error = QStringLiteral("Landlock: %1").arg(errnoText(errno));
        return result;
    }

    QString error;
    const quint64 fileRights = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_EXECUTE;
    bool ok = addPathRule(ruleset.fd, spec.runtimeFolder, ProgramTree, &error);
    for (const QString &folder : m_libraryFolders)
        ok = ok && addPathRule(ruleset.fd, folder, ReadOnlyTree, &error);
    const QString interpreter = elfInterpreter(spec.program);
    if (ok && !interpreter.isEmpty())
        ok = addPathRule(ruleset.fd, interpreter, fileRights, &error);
    if (ok && QFileInfo::exists(QStringLiteral("/etc/ld.so.cache")))
        ok = addPathRule(ruleset.fd, QStringLiteral("/etc/ld.so.cache"), LANDLOCK_ACCESS_FS_READ_FILE, &error);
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
    // The program runs as "nobody" inside its namespace; outside it keeps
    // this user's ids, the only ones an unprivileged process may map.
    isolation.uidMap = QByteArray("65534 ") + QByteArray::number(::geteuid()) + " 1\n";
    isolation.gidMap = QByteArray("65534 ") + QByteArray::number(::getegid()) + " 1\n";
    isolation.limits = spec.limits;
    return spawnSandboxed(spec, &isolation);
}
