// The launcher's sandboxed converter run, end to end with the real converter,
// with a scripted stand-in for the watchdog, and the sandbox itself probed.
#include "creator/convertercanonical.h"
#include "creator/converterlocation.h"
#include "creator/converterrun.h"
#include "creator/converterruntime.h"
#include "creator/converterstandby.h"
#include "creator/glbsupport.h"
#include "tests/support/asplayer.h"
#include "tests/support/eventwait.h"
#include "tests/support/sealedfile.h"

#include "converter/jobchannel.h"
#include "fbxfixture/fbxfixture.h"
#include "platform/descriptorpassing.h"
#include "platform/linuxprocesssandbox.h"
#include "platform/privatetemp.h"
#include "platform/sandboxcalls.h"
#include "platform/sandboxspawn.h"
#include "tests/support/fakeprocesssandbox.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cmath>
#include <csignal>
#include <functional>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <linux/landlock.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The dynamic loader the probe names.
constexpr char ProgramLoader[] = "/lib64/ld-linux-x86-64.so.2";

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The build's programs, or their copies when the test runs as the player.
QString converterFolder()
{
    return TestSupport::buildFile(QStringLiteral(CONVERTER_FOLDER));
}

QString sandboxProbe()
{
    return TestSupport::buildFile(QStringLiteral(SANDBOX_PROBE_PATH));
}

QString realConverter()
{
    return locateConverterIn(converterFolder(), pinnedAssimpDigest());
}

// A converter folder holding the scripted stand-in and the pinned library.
QString installFakeConverter(const QTemporaryDir &dir)
{
    const QString program = dir.filePath(converterProgramName());
    QFile::copy(TestSupport::buildFile(QStringLiteral(FAKE_CONVERTER_PATH)), program);
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::copy(QDir(converterFolder()).filePath(converterLibraryName()),
                dir.filePath(converterLibraryName()));
    return program;
}

// Records each start request and starts it in the real sandbox.
class RecordingSandbox final : public ProcessSandbox
{
public:
    LinuxProcessSandbox real;
    QList<SandboxSpec> requests;
    SandboxStart start(const SandboxSpec &spec) override
    {
        requests.append(spec);
        return real.start(spec);
    }
    QString runtimeFolderInside(const QString &folder) const override { return real.runtimeFolderInside(folder); }
};

// Starts, in place of what it is asked for, a program that never gets ready
// as a standby (unisolated), and keeps its process id.
class NeverReadySandbox final : public ProcessSandbox
{
public:
    explicit NeverReadySandbox(std::atomic<qint64> &pid)
        : m_pid(pid)
    {
    }
    SandboxStart start(const SandboxSpec &spec) override
    {
        SandboxSpec sleeping = spec;
        sleeping.program = QStringLiteral("/bin/sleep");
        sleeping.arguments = { QStringLiteral("600") };
        SandboxStart started = m_fake.start(sleeping);
        m_pid = started.process.pid();
        return started;
    }

private:
    FakeProcessSandbox m_fake;
    std::atomic<qint64> &m_pid;
};

// The processors this test process could use before it started anything.
const cpu_set_t &processorsAtStart()
{
    static const cpu_set_t processors = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        ::sched_getaffinity(0, sizeof set, &set);
        return set;
    }();
    return processors;
}
// Read before main, so before anything was started.
[[maybe_unused]] const cpu_set_t &startupProcessors = processorsAtStart();

// Gone for good: ended and reaped.
bool processGone(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// The job a probe started as a standby gets.
struct ProbeJob
{
    bool standby = false;
    int descriptors = 2;
    bool pipeForModel = false;
    QByteArray magic = QByteArray(driftane::JobMagic, sizeof driftane::JobMagic);
    bool withLayer = true;
};

QByteArray logCode(const QByteArray &log)
{
    return QJsonDocument::fromJson(log).object().value("code").toString().toUtf8();
}

QString logMessage(const QByteArray &log)
{
    return QJsonDocument::fromJson(log).object().value("message").toString();
}

// Two boxes, the second one changed by `damage` before the file is written.
QByteArray twoBoxesWith(const std::function<void(FbxFixture::Scene &)> &change,
                        const std::function<void(FbxWriter::Node &)> &damage = {},
                        FbxWriter::Encoding encoding = FbxWriter::Encoding::Binary)
{
    FbxFixture::Scene scene;
    scene.meshes = { FbxFixture::box("Body"), FbxFixture::box("Lid", 0.5) };
    scene.meshes[1].translation = { 0, 2, 0 };
    if (change)
        change(scene);
    QList<FbxWriter::Node> document = FbxFixture::document(scene);
    if (damage)
        damage(*FbxFixture::geometry(document, 1));
    return FbxWriter::write(document, encoding);
}

} // namespace

class TestConverterRun : public QObject
{
    Q_OBJECT

private:
    // A private temporary folder of this test's own: other programs of the
    // suite take over the sealed copies they find recorded and would hold
    // copies this test expects removed.
    QTemporaryDir m_temp;
    QTemporaryDir m_work;
    QTemporaryDir m_system;
    QString m_foreignProgram; // a copy of the probe in a folder of its own
    bool m_has32BitEntry = false;
    int m_counter = 0;

    QString input(const QByteArray &bytes)
    {
        const QString path = m_work.filePath(QStringLiteral("in%1.fbx").arg(++m_counter));
        writeFile(path, bytes);
        return path;
    }
    QString output() { return m_work.filePath(QStringLiteral("out%1.glb").arg(++m_counter)); }

    // Waits for the standby's ready byte and sends it the job as described.
    void sendProbeJob(int channel, const ProbeJob &job)
    {
        pollfd ready{ channel, POLLIN, 0 };
        char byte = 0;
        if (::poll(&ready, 1, 10000) != 1 || ::recv(channel, &byte, 1, MSG_DONTWAIT) != 1)
            return;
        QList<int> fds;
        int pipeFds[2] = { -1, -1 };
        if (job.pipeForModel && ::pipe2(pipeFds, O_CLOEXEC) == 0) {
            fds.append(pipeFds[0]);
        } else {
            const QString model = input("model");
            fds.append(::open(QFile::encodeName(model).constData(), O_RDONLY | O_CLOEXEC));
        }
        for (int i = 1; i < job.descriptors; ++i)
            fds.append(::open(QFile::encodeName(output()).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        fds = fds.mid(0, job.descriptors);
        QByteArray payload = job.magic;
        if (job.withLayer)
            payload += buildJobLayerFilter(nullptr);
        if (sendWithDescriptors(channel, payload.constData(), size_t(payload.size()), fds.constData(),
                                size_t(fds.size())) != payload.size())
            qFatal("sendmsg");
        for (const int fd : fds)
            ::close(fd);
        if (pipeFds[1] >= 0)
            ::close(pipeFds[1]);
    }

    // Runs the probe program in the given sandbox, in a private runtime folder
    // sealed like the converter's, and returns what it printed, or "killed
    // <signal>" when a signal ended it before it could print.
    QByteArray probe(ProcessSandbox &sandbox, const QStringList &arguments, QString *startError = nullptr,
                     const SandboxLimits &limits = {}, const QList<int> &passed = {}, const ProbeJob &job = {})
    {
        const QString folder = PrivateTemp::createFolder(QStringLiteral("CreatorRuntime-"));
        QString copy, error;
        if (folder.isEmpty() || !copyIsolatedRuntime(sandboxProbe(), folder, copy, error)
            || !sealRuntimeFolder(folder, error))
            qFatal("probe setup: %s", qPrintable(error));
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            qFatal("pipe");
        SandboxSpec spec;
        spec.program = copy;
        spec.arguments = arguments;
        spec.runtimeFolder = folder;
        spec.standardOutput = fds[1];
        spec.passedDescriptors = passed;
        spec.environment = { { "TEMP", QFile::encodeName(sandbox.runtimeFolderInside(folder)) } };
        spec.limits = limits;
        // As a standby: the job channel, past every number the probe opens.
        int channel[2] = { -1, -1 };
        if (job.standby) {
            if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0)
                qFatal("socketpair");
            const int raised = ::fcntl(channel[1], F_DUPFD_CLOEXEC, 100);
            ::close(channel[1]);
            channel[1] = raised;
            spec.jobChannel = raised;
            spec.passedDescriptors.append(raised);
            spec.arguments = QStringList{ QStringLiteral("standby"), QString::number(raised) } + spec.arguments;
            spec.arguments.replaceInStrings(QStringLiteral("%channel%"), QString::number(raised));
        }
        QByteArray printed;
        {
            SandboxStart start = sandbox.start(spec);
            ::close(fds[1]);
            if (job.standby) {
                ::close(channel[1]);
                if (start.started)
                    sendProbeJob(channel[0], job);
                ::close(channel[0]);
            }
            if (startError)
                *startError = start.error;
            if (start.started) {
                char buffer[256];
                ssize_t n;
                while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
                    printed.append(buffer, n);
                if (printed.isEmpty() && start.process.waitForExit(10000) && start.process.exitCode() > 128)
                    printed = "killed " + QByteArray::number(start.process.exitCode() - 128);
                start.process.waitForExit(10000);
            }
        }
        ::close(fds[0]);
        removeRuntimeFolder(folder);
        return printed.trimmed();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        QVERIFY(PrivateTemp::folder().startsWith(m_temp.path()));
        QVERIFY(m_work.isValid());
        QVERIFY(m_system.isValid());
        m_foreignProgram = m_system.filePath(QStringLiteral("probe"));
        QVERIFY(QFile::copy(sandboxProbe(), m_foreignProgram));
        // Kernels built without the 32-bit emulation end a process that
        // uses its entry by a protection fault, confined or not.
        FakeProcessSandbox none;
        m_has32BitEntry = probe(none, { QStringLiteral("int80") }) == "allowed";
        QVERIFY2(!realConverter().isEmpty(), "the converter and its library are not in the build's bin folder");
    }

    void convertsASmallFbx()
    {
        TARSENN_REQUIRE_SANDBOX();
        const QByteArray fbx = FbxFixture::makeFbx({ 2, 3 });
        QVERIFY(!fbx.isEmpty());
        const QString out = output();
        const SandboxConversionResult result = convertFbxInSandbox(realConverter(), input(fbx), out, {});
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QVERIFY(result.started);
        QVERIFY(result.isolationVerified);
        QVERIFY2(result.exited && result.exitCode == 0, result.log.constData());
        QVERIFY(!result.cancelled && !result.timedOut && !result.outputTooLarge);

        const QByteArray glb = readFile(out);
        QVERIFY(result.log.endsWith('\n'));
        const QJsonObject report = QJsonDocument::fromJson(result.log).object();
        QCOMPARE(report.value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(report.value("bytes").toInteger(), glb.size());
        // Three triangles in a row share corners: the import joins them into
        // seven distinct vertices per mesh.
        QCOMPARE(report.value("vertices").toInt(), 14);
        QCOMPARE(report.value("triangles").toInt(), 6);
        QCOMPARE(report.value("meshes").toInt(), 2);
        QVERIFY(report.value("nodes").toInt() >= 3);
        QCOMPARE(report.value("inputMode").toString(), QStringLiteral("handle"));

        // The GLB passes the launcher's own checks and canonicalisation.
        QByteArray canonical;
        QString message;
        bool downgraded = false;
        QVERIFY2(canonicalizeConverterGlb(glb, canonical, &downgraded, message), qPrintable(message));
        QJsonObject json;
        QByteArray bin;
        QVERIFY(splitConverterGlb(canonical, json, bin, message));
        QCOMPARE(json.value("meshes").toArray().size(), 2);
        QVERIFY(!bin.isEmpty());
        QCOMPARE(json.value("asset")["generator"].toString().left(25), QStringLiteral("Open Asset Import Library"));

        // The GLB holds exactly what the success line counts: shared corners
        // stay shared, with one index list per primitive.
        qint64 positions = 0;
        qint64 indices = 0;
        const QJsonArray accessors = json.value("accessors").toArray();
        for (const QJsonValue &mesh : json.value("meshes").toArray()) {
            for (const QJsonValue &primitive : mesh["primitives"].toArray()) {
                positions += accessors.at(primitive["attributes"]["POSITION"].toInt())["count"].toInteger();
                QVERIFY(primitive.toObject().contains("indices"));
                indices += accessors.at(primitive["indices"].toInt())["count"].toInteger();
            }
        }
        QCOMPARE(positions, report.value("vertices").toInteger());
        QCOMPARE(indices, 3 * report.value("triangles").toInteger());
    }

    void cleanupTestCase()
    {
        // The sealed folders need their write bits back to go.
        discardSealedRuntime();
        removeRuntimeFolder(m_temp.path());
    }

    void keepsTheSealedRuntimeBetweenRuns()
    {
        TARSENN_REQUIRE_SANDBOX();
        discardSealedRuntime();
        const QByteArray fbx = FbxFixture::makeFbx({ 1, 2 });
        const SandboxConversionResult first = convertFbxInSandbox(realConverter(), input(fbx), output(), {});
        QVERIFY2(first.exited && first.exitCode == 0, first.log.constData());
        QVERIFY(QFileInfo(first.containerFolder).isDir());
        const QByteArray sealed = QFile::encodeName(first.containerFolder);
        struct stat before{};
        QVERIFY(::stat(sealed.constData(), &before) == 0);
        QCOMPARE(before.st_mode & 0222, 0u);

        // The next run uses the same sealed copy.
        const SandboxConversionResult second = convertFbxInSandbox(realConverter(), input(fbx), output(), {});
        QVERIFY2(second.exited && second.exitCode == 0, second.log.constData());
        QCOMPARE(second.containerFolder, first.containerFolder);

        // A copy whose folder changed is not trusted: made anew.
        QVERIFY(::chmod(sealed.constData(), 0700) == 0);
        QVERIFY(::chmod(sealed.constData(), before.st_mode & 07777) == 0);
        const SandboxConversionResult third = convertFbxInSandbox(realConverter(), input(fbx), output(), {});
        QVERIFY2(third.exited && third.exitCode == 0, third.log.constData());
        QVERIFY(third.containerFolder != first.containerFolder);
        QVERIFY(!QFileInfo::exists(first.containerFolder));

        // A library copy written in place is never loaded: a new copy is
        // made from the proven source.
        const QByteArray library = QFile::encodeName(QDir(third.containerFolder).filePath(converterLibraryName()));
        QVERIFY(TestSupport::flipByteKeepingMode(library));
        const SandboxConversionResult fourth = convertFbxInSandbox(realConverter(), input(fbx), output(), {});
        QVERIFY2(fourth.exited && fourth.exitCode == 0, fourth.log.constData());
        QVERIFY(fourth.containerFolder != third.containerFolder);
        QVERIFY(!QFileInfo::exists(third.containerFolder));

        // Letting the kept copy go removes it.
        discardSealedRuntime();
        QVERIFY(!QFileInfo::exists(fourth.containerFolder));
    }

    // Opening a project prepares the converter ahead of the first import: the
    // import runs from the prepared copy, and only while nothing of it
    // changed; a converter that cannot be proven is not prepared at all.
    void aPreparedCopyIsUsedOnlyUnchanged()
    {
        TARSENN_REQUIRE_SANDBOX();
        discardSealedRuntime();
        const QDir temp(PrivateTemp::folder());
        const auto copies = [&temp] {
            return temp.entryList({ QStringLiteral("DriftaneRuntime-*") }, QDir::Dirs | QDir::NoDotAndDotDot);
        };
        const QStringList before = copies();
        QString error;
        QVERIFY2(prepareConverterRuntime(realConverter(), &error), qPrintable(error));
        QStringList made = copies();
        for (const QString &name : before)
            made.removeAll(name);
        QCOMPARE(made.size(), 1);
        const QString prepared = temp.filePath(made.first());

        const QByteArray fbx = FbxFixture::makeFbx({ 1, 2 });
        const SandboxConversionResult first = convertFbxInSandbox(realConverter(), input(fbx), output(), {});
        QVERIFY2(first.exited && first.exitCode == 0, first.log.constData());
        QCOMPARE(first.containerFolder, prepared);

        // Prepared again, then written in place: the import does not run it.
        QVERIFY(prepareConverterRuntime(realConverter()));
        const QByteArray library = QFile::encodeName(QDir(prepared).filePath(converterLibraryName()));
        QVERIFY(TestSupport::flipByteKeepingMode(library));
        const SandboxConversionResult second = convertFbxInSandbox(realConverter(), input(fbx), output(), {});
        QVERIFY2(second.exited && second.exitCode == 0, second.log.constData());
        QVERIFY(second.containerFolder != prepared);
        QVERIFY(!QFileInfo::exists(prepared));

        // Nothing to prepare from: no converter, or a library that is not
        // the pinned one. No copy is made of either.
        discardSealedRuntime();
        const QStringList left = copies();
        error.clear();
        QVERIFY(!prepareConverterRuntime(QString(), &error));
        QCOMPARE(error, QStringLiteral("未安装 Creator FBX 转换组件，请修复或重新安装启动器"));
        QTemporaryDir converterDir;
        const QString converter = installFakeConverter(converterDir);
        const QString otherLibrary = converterDir.filePath(converterLibraryName());
        QByteArray bytes = readFile(otherLibrary);
        bytes[bytes.size() / 3] = char(bytes[bytes.size() / 3] ^ 0x01);
        writeFile(otherLibrary, bytes);
        error.clear();
        QVERIFY(!prepareConverterRuntime(converter, &error));
        QCOMPARE(error, QStringLiteral("FBX 转换器的 Assimp 运行库完整性校验失败"));
        QCOMPARE(copies(), left);
    }

    // A launcher takes over the sealed copy the previous one left only when
    // nothing of it changed since it was sealed; otherwise it makes its own.
    void takesOverThePreviousLaunchersCopyOnlyUnchanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("takenOver");
        QTest::addColumn<bool>("removed");
        QTest::newRow("unchanged") << "" << true << false;
        QTest::newRow("library written in place") << "write library" << false << true;
        QTest::newRow("library replaced") << "replace library" << false << true;
        QTest::newRow("program replaced") << "replace program" << false << true;
        QTest::newRow("library left writable") << "open library" << false << true;
        QTest::newRow("folder left writable") << "open folder" << false << true;
        QTest::newRow("record writable by others") << "open record" << false << false;
        QTest::newRow("record names a link to the folder") << "redirect record" << false << false;
    }

    void takesOverThePreviousLaunchersCopyOnlyUnchanged()
    {
        TARSENN_REQUIRE_SANDBOX();
        QFETCH(QString, change);
        QFETCH(bool, takenOver);
        QFETCH(bool, removed);
        discardSealedRuntime();
        const QByteArray fbx = FbxFixture::makeFbx({ 1, 2 });
        const SandboxConversionResult first = convertFbxInSandbox(realConverter(), input(fbx), output(), {});
        QVERIFY2(first.exited && first.exitCode == 0, first.log.constData());
        // The launcher ends: its copy stays for the next one.
        releaseSealedRuntime();
        QVERIFY(QFileInfo(first.containerFolder).isDir());

        const QString folder = first.containerFolder;
        const QByteArray folderName = QFile::encodeName(folder);
        const QString record = QDir(PrivateTemp::folder()).filePath(QStringLiteral("converter-runtime.json"));
        const QString link = folder + QStringLiteral("-link");
        const auto replace = [&](const QString &name) {
            const QString target = QDir(folder).filePath(name);
            const QString stand = QDir(folder).filePath(QStringLiteral("stand-in"));
            QVERIFY(::chmod(folderName.constData(), 0700) == 0);
            QVERIFY(QFile::copy(target, stand));
            QVERIFY(QFile::setPermissions(stand, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                                     | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
            QVERIFY(::rename(QFile::encodeName(stand).constData(), QFile::encodeName(target).constData()) == 0);
            QVERIFY(::chmod(folderName.constData(), 0555) == 0);
        };
        const QByteArray library = QFile::encodeName(QDir(folder).filePath(converterLibraryName()));
        if (change == "write library") {
            QVERIFY(::chmod(library.constData(), 0700) == 0);
            QFile file(QFile::decodeName(library));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(file.size() / 2));
            const char byte = file.peek(1).at(0);
            QCOMPARE(file.write(QByteArray(1, char(byte ^ 0x5a))), qint64(1));
            file.close();
            QVERIFY(::chmod(library.constData(), 0555) == 0);
        } else if (change == "replace library") {
            replace(converterLibraryName());
        } else if (change == "replace program") {
            replace(converterProgramName());
        } else if (change == "open library") {
            QVERIFY(::chmod(library.constData(), 0755) == 0);
        } else if (change == "open folder") {
            QVERIFY(::chmod(folderName.constData(), 0755) == 0);
        } else if (change == "open record") {
            QVERIFY(::chmod(QFile::encodeName(record).constData(), 0666) == 0);
        } else if (change == "redirect record") {
            // Through the link, the folder and its files have exactly the
            // recorded identities.
            QFile file(record);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
            file.close();
            QVERIFY(QFile::link(folder, link));
            object.insert("folder", link);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(file.write(QJsonDocument(object).toJson()) > 0);
            file.close();
        }

        const SandboxConversionResult second = convertFbxInSandbox(realConverter(), input(fbx), output(), {});
        QVERIFY2(second.exited && second.exitCode == 0, second.log.constData());
        QCOMPARE(second.containerFolder == folder, takenOver);
        QVERIFY(!QFileInfo(second.containerFolder).isSymLink());
        QCOMPARE(!QFileInfo::exists(folder), removed);
        // The new copy is sealed whatever happened to the old one.
        struct stat sealed{};
        QVERIFY(::stat(QFile::encodeName(second.containerFolder).constData(), &sealed) == 0);
        QCOMPARE(sealed.st_mode & 0222, 0u);
        QVERIFY(::chmod(QFile::encodeName(record).constData(), 0600) == 0);
        discardSealedRuntime();
        QFile::remove(link);
        if (!removed && !takenOver)
            removeRuntimeFolder(folder);
    }

    void sceneRefusalsReachTheLauncher_data()
    {
        QTest::addColumn<QByteArray>("fbx");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("code");
        QTest::newRow("textured material") << FbxFixture::makeFbx({ 1, 1, true }) << 7 << QByteArray("fbx_textures_unsupported");
        QTest::newRow("129 meshes") << FbxFixture::makeFbx({ 129, 1 }) << 8 << QByteArray("scene_budget_exceeded");
        QTest::newRow("not an FBX") << QByteArray("definitely not a model file") << 6 << QByteArray("fbx_import_failed");
    }

    void sceneRefusalsReachTheLauncher()
    {
        TARSENN_REQUIRE_SANDBOX();
        QFETCH(QByteArray, fbx);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, code);
        const SandboxConversionResult result = convertFbxInSandbox(realConverter(), input(fbx), output(), {});
        QVERIFY2(result.exited, qPrintable(result.error));
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(logCode(result.log), code);
        // The launcher recognises the texture refusal by its compact member.
        QCOMPARE(result.log.contains("\"code\":\"fbx_textures_unsupported\""), code == "fbx_textures_unsupported");
    }

    // Models as modelling programs export them convert, whatever the
    // library logs on the way: no material layer, a layer listing a material
    // element that is not there, extra binormal layers, arrays stored plain or
    // compressed, and a part that collapsed to a point (dropped, as it has no
    // area).
    void healthyModelsConvert_data()
    {
        QTest::addColumn<QByteArray>("fbx");
        QTest::addColumn<int>("meshes");
        QTest::addColumn<int>("triangles");
        using FbxFixture::MaterialLayer;
        using FbxFixture::Scene;
        using FbxWriter::Encoding;
        QTest::newRow("arrays stored plain") << twoBoxesWith({}, {}, Encoding::Binary) << 2 << 24;
        QTest::newRow("arrays compressed") << twoBoxesWith({}, {}, Encoding::BinaryCompressed) << 2 << 24;
        QTest::newRow("text") << twoBoxesWith({}, {}, Encoding::Text) << 2 << 24;
        QTest::newRow("no material layer")
            << twoBoxesWith([](Scene &s) { s.materialLayer = MaterialLayer::Absent; }) << 2 << 24;
        QTest::newRow("no material at all") << twoBoxesWith([](Scene &s) {
            s.materialLayer = MaterialLayer::Absent;
            s.material = false;
        }) << 2 << 24;
        QTest::newRow("material element listed but missing")
            << twoBoxesWith([](Scene &s) { s.materialLayer = MaterialLayer::ListedButMissing; }) << 2 << 24;
        QTest::newRow("extra binormal layers") << twoBoxesWith([](Scene &s) { s.binormalLayers = 3; }) << 2 << 24;
        for (const Encoding encoding : { Encoding::BinaryCompressed, Encoding::Binary }) {
            Scene grid;
            grid.meshes = { FbxFixture::grid("Plane", 8, true) };
            grid.material = false;
            grid.materialLayer = MaterialLayer::Absent;
            QTest::addRow("128-triangle grid without material layer, %s",
                          encoding == Encoding::Binary ? "plain arrays" : "compressed arrays")
                << FbxFixture::write(grid, encoding) << 1 << 128;
        }
        QTest::newRow("a part collapsed to a point") << twoBoxesWith([](Scene &s) {
            for (double &p : s.meshes[1].points)
                p = 0.25;
        }) << 1 << 12;
    }

    void healthyModelsConvert()
    {
        TARSENN_REQUIRE_SANDBOX();
        QFETCH(QByteArray, fbx);
        QFETCH(int, meshes);
        QFETCH(int, triangles);
        const QString out = output();
        const SandboxConversionResult result = convertFbxInSandbox(realConverter(), input(fbx), out, {});
        QVERIFY2(result.exited && result.exitCode == 0, result.log.constData());
        const QJsonObject report = QJsonDocument::fromJson(result.log).object();
        QCOMPARE(report.value("meshes").toInt(), meshes);
        QCOMPARE(report.value("triangles").toInt(), triangles);
        QByteArray canonical;
        QString message;
        bool downgraded = false;
        QVERIFY2(canonicalizeConverterGlb(readFile(out), canonical, &downgraded, message), qPrintable(message));
    }

    // A file the library reads only in part, a model over a budget, and what
    // the launcher's model check would refuse after export: each refused by
    // the converter, before export, with the name or figure it is about.
    void refusesEarlyWithClearWords_data()
    {
        QTest::addColumn<QByteArray>("fbx");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QString>("detail");
        using FbxFixture::Scene;
        using FbxWriter::Encoding;
        using FbxWriter::Node;
        QTest::newRow("garbled compressed vertices")
            << twoBoxesWith({}, [](Node &g) { g.child("Vertices")->values[0].garbleCompressed = true; },
                            Encoding::BinaryCompressed)
            << 7 << QByteArray("fbx_geometry_damaged") << "Lid";
        QTest::newRow("huge declared element count")
            << twoBoxesWith({}, [](Node &g) { g.child("PolygonVertexIndex")->values[0].declaredCount = 0x3fffffff; })
            << 7 << QByteArray("fbx_geometry_damaged") << "Lid";
        QTest::newRow("polygon index out of range")
            << twoBoxesWith([](Scene &s) { s.meshes[1].polygons[5] = 99; }) << 7 << QByteArray("fbx_geometry_damaged")
            << "Lid";
        QTest::newRow("NaN in one vertex")
            << twoBoxesWith([](Scene &s) { s.meshes[1].points[4] = std::nan(""); }) << 7
            << QByteArray("geometry_not_finite") << "Lid";
        QTest::newRow("NaN in the only mesh") << [] {
            Scene scene;
            scene.meshes = { FbxFixture::box("Body") };
            scene.meshes[0].points[4] = std::nan("");
            return FbxFixture::write(scene);
        }() << 7 << QByteArray("geometry_not_finite") << "Body";
        QTest::newRow("every part collapsed") << twoBoxesWith([](Scene &s) {
            for (FbxFixture::Mesh &mesh : s.meshes) {
                for (double &p : mesh.points)
                    p = 0.5;
            }
        }) << 7 << QByteArray("geometry_degenerate") << "";
        QTest::newRow("over budget by its declared sizes")
            << twoBoxesWith([](Scene &s) { s.meshes[1] = FbxFixture::grid("Lid", 501); }, {}, Encoding::BinaryCompressed)
            << 8 << QByteArray("geometry_budget_exceeded") << "";
        QTest::newRow("one mesh past an index list's cap")
            << twoBoxesWith([](Scene &s) { s.meshes[1] = FbxFixture::grid("Lid", 289); }, {}, Encoding::BinaryCompressed)
            << 8 << QByteArray("mesh_index_budget_exceeded") << "Lid";
        QTest::newRow("transparent material") << twoBoxesWith([](Scene &s) { s.opacity = 0.5; }) << 7
                                              << QByteArray("material_unsupported") << "alphaMode";
        QTest::newRow("mirrored model") << twoBoxesWith([](Scene &s) { s.meshes[1].scaling = { -1, 1, 1 }; }) << 7
                                        << QByteArray("node_mirrored") << "Lid";
        // 30,000 file units of a centimetre: 300 m.
        QTest::newRow("300 m long") << twoBoxesWith([](Scene &s) { s.meshes[1] = FbxFixture::box("Lid", 30000); }) << 7
                                    << QByteArray("model_extent_exceeded") << "300.0";
        QTest::newRow("300 m by a part's scale") << twoBoxesWith([](Scene &s) {
            s.meshes[1] = FbxFixture::box("Lid", 100);
            s.meshes[1].scaling = { 300, 1, 1 };
        }) << 7 << QByteArray("model_extent_exceeded") << "300.0";
    }

    void refusesEarlyWithClearWords()
    {
        TARSENN_REQUIRE_SANDBOX();
        QFETCH(QByteArray, fbx);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, code);
        QFETCH(QString, detail);
        const QString out = output();
        const SandboxConversionResult result = convertFbxInSandbox(realConverter(), input(fbx), out, {});
        QVERIFY2(result.exited, qPrintable(result.error));
        QCOMPARE(logCode(result.log), code);
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(QJsonDocument::fromJson(result.log).object().value("detail").toString(), detail);
        QVERIFY(!logMessage(result.log).isEmpty());
        QCOMPARE(QFileInfo(out).size(), 0);
    }

    // Vertex colours and extra texture coordinate sets, which the model
    // check refuses, are left out of the GLB; the model converts.
    void removesVertexColoursAndExtraUvSets()
    {
        TARSENN_REQUIRE_SANDBOX();
        const QByteArray fbx = twoBoxesWith([](FbxFixture::Scene &s) {
            s.meshes[0] = FbxFixture::grid("Body", 2, true);
            for (int i = 0; i < s.meshes[0].polygons.size(); ++i)
                s.meshes[0].colours << 1 << 0 << 0 << 1;
            s.meshes[0].uvSets.append(s.meshes[0].uvSets[0]);
        });
        const QString out = output();
        const SandboxConversionResult result = convertFbxInSandbox(realConverter(), input(fbx), out, {});
        QVERIFY2(result.exited && result.exitCode == 0, result.log.constData());
        QByteArray canonical;
        QString message;
        bool downgraded = false;
        QVERIFY2(canonicalizeConverterGlb(readFile(out), canonical, &downgraded, message), qPrintable(message));
        QJsonObject json;
        QByteArray bin;
        QVERIFY(splitConverterGlb(canonical, json, bin, message));
        for (const QJsonValue &mesh : json.value("meshes").toArray()) {
            for (const QJsonValue &primitive : mesh["primitives"].toArray()) {
                const QJsonObject attributes = primitive["attributes"].toObject();
                QVERIFY(!attributes.contains("COLOR_0"));
                QVERIFY(!attributes.contains("TEXCOORD_1"));
            }
        }
    }

    void converterRefusesWithoutIsolation()
    {
        FakeProcessSandbox sandbox;
        const SandboxConversionResult result =
            convertFbxInSandbox(realConverter(), input(FbxFixture::makeFbx({})), output(), {}, sandbox);
        QVERIFY(result.started);
        QVERIFY(result.exited);
        QCOMPARE(result.exitCode, 3);
        QCOMPARE(logCode(result.log), QByteArray("sandbox_attestation_failed"));

        // What the converter was given: three descriptors by number (the
        // model, the GLB and the sealed library copy), a minimal environment
        // whose TEMP is its read-only runtime folder.
        QCOMPARE(sandbox.requests().size(), 1);
        const SandboxSpec &spec = sandbox.requests().first();
        QCOMPARE(spec.passedDescriptors.size(), 3);
        QCOMPARE(spec.arguments,
                 (QStringList{ "--input-handle", QString::number(spec.passedDescriptors[0]), "--output-handle",
                               QString::number(spec.passedDescriptors[1]), "--library-handle",
                               QString::number(spec.passedDescriptors[2]) }));
        QVERIFY(spec.program.startsWith(spec.runtimeFolder + '/'));
        QStringList names;
        for (const auto &[name, value] : spec.environment) {
            names << QString::fromLatin1(name);
            if (name.startsWith("TEMP") || name.startsWith("TMP"))
                QCOMPARE(QFile::decodeName(value), spec.runtimeFolder);
        }
        // Nothing of the user's: no home, no language, no search path; the
        // C library's one setting asks for huge pages for the heap.
        QCOMPARE(names, (QStringList{ "TEMP", "TMP", "TMPDIR", "GLIBC_TUNABLES" }));
        QCOMPARE(spec.limits.cpuSeconds, 60);
        QCOMPARE(spec.limits.memoryBytes, 512ll * 1024 * 1024);
        QCOMPARE(spec.limits.threads, 1);
    }

    // In the real sandbox the converter's folders are named as it sees them;
    // its self-check finds its TEMP there and converts.
    void converterIsToldPathsOfItsOwnView()
    {
        TARSENN_REQUIRE_SANDBOX();
        RecordingSandbox sandbox;
        const SandboxConversionResult result =
            convertFbxInSandbox(realConverter(), input(FbxFixture::makeFbx({ 1, 1 })), output(), {}, sandbox);
        QVERIFY2(result.exited && result.exitCode == 0, result.log.constData());
        QCOMPARE(sandbox.requests.size(), 1);
        for (const auto &[name, value] : sandbox.requests.first().environment) {
            if (name.startsWith("TEMP") || name.startsWith("TMP"))
                QCOMPARE(value, QByteArray(LinuxProcessSandbox::RuntimeInside));
        }
    }

    // What the converter is handed is checked against the pin here: a
    // library that changed after the converter was located never runs.
    void libraryChangedAfterLocationIsRefused_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("one byte changed") << "byte";
        QTest::newRow("replaced by another file") << "replaced";
        QTest::newRow("emptied") << "emptied";
    }

    void libraryChangedAfterLocationIsRefused()
    {
        QFETCH(QString, change);
        QTemporaryDir converterDir;
        const QString converter = installFakeConverter(converterDir);
        QCOMPARE(locateConverterIn(converterDir.path(), pinnedAssimpDigest()), QFileInfo(converter).canonicalFilePath());
        const QString library = converterDir.filePath(converterLibraryName());
        QByteArray bytes = readFile(library);
        if (change == "byte")
            bytes[bytes.size() / 3] = char(bytes[bytes.size() / 3] ^ 0x01);
        else if (change == "emptied")
            bytes.clear();
        if (change == "replaced") {
            QVERIFY(QFile::remove(library));
            writeFile(library, bytes.left(bytes.size() - 1));
        } else {
            QFile file(library);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(bytes), bytes.size());
        }
        FakeProcessSandbox sandbox;
        const SandboxConversionResult result = convertFbxInSandbox(converter, input("exit 0"), output(), {}, sandbox);
        QCOMPARE(result.error, QStringLiteral("FBX 转换器的 Assimp 运行库完整性校验失败"));
        QVERIFY(!result.started);
        QVERIFY(sandbox.requests().isEmpty());
    }

    void commandLineKeepsThePathAsItIs_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<qint64>("input");
        QTest::addColumn<qint64>("output");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain path") << "/opt/tarsenn/Driftane" << qint64(5) << qint64(6)
                                    << "\"/opt/tarsenn/Driftane\" --input-handle 5 --output-handle 6";
        QTest::newRow("percent two in the path") << "/opt/a%2b/Driftane" << qint64(7) << qint64(8)
                                                 << "\"/opt/a%2b/Driftane\" --input-handle 7 --output-handle 8";
        QTest::newRow("every marker in the path") << "/opt/%1%2%3%9%%/Driftane" << qint64(10) << qint64(11)
                                                  << "\"/opt/%1%2%3%9%%/Driftane\" --input-handle 10 --output-handle 11";
        QTest::newRow("windows path and large values")
            << "C:\\Program Files\\100%3 Tarsenn\\Driftane.exe" << qint64(0x7fffffff) << qint64(-1)
            << "\"C:\\Program Files\\100%3 Tarsenn\\Driftane.exe\" --input-handle 2147483647 --output-handle -1";
    }

    void commandLineKeepsThePathAsItIs()
    {
        QFETCH(QString, program);
        QFETCH(qint64, input);
        QFETCH(qint64, output);
        QFETCH(QString, expected);
        QCOMPARE(converterCommandLine(program, input, output), expected);
    }

    void refusedIsolationRunsNothing()
    {
        FakeProcessSandbox sandbox;
        sandbox.refuseWith(QStringLiteral("user, PID, network, mount and IPC namespaces: Operation not permitted (1)"));
        const QString out = output();
        const SandboxConversionResult result =
            convertFbxInSandbox(realConverter(), input(FbxFixture::makeFbx({})), out, {}, sandbox);
        QVERIFY(!result.started);
        QVERIFY(!result.exited);
        QVERIFY(result.isolationRefused);
        QCOMPARE(result.error, QStringLiteral("无法在 AppContainer 中启动 FBX 转换器：user, PID, network, mount and IPC "
                                              "namespaces: Operation not permitted (1)"));
        QCOMPARE(QFileInfo(out).size(), 0);
    }

    void launcherSideChecks_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty input") << "emptyInput" << "FBX 输入必须是 1 字节到 128 MiB 的普通文件";
        QTest::newRow("input is a folder") << "folderInput" << "FBX 输入必须是 1 字节到 128 MiB 的普通文件";
        QTest::newRow("input missing") << "missingInput" << "无法打开 FBX 隔离输入句柄：No such file or directory (2)";
        QTest::newRow("output exists") << "outputExists" << "无法创建唯一的 GLB 隔离输出句柄：File exists (17)";
        QTest::newRow("library missing") << "noLibrary" << "FBX 转换组件或固定版本 Assimp 运行库无效";
    }

    void launcherSideChecks()
    {
        QFETCH(QString, fault);
        QFETCH(QString, error);
        QTemporaryDir converterDir;
        QString converter = installFakeConverter(converterDir);
        QString in = input("exit 0");
        QString out = output();
        if (fault == "emptyInput")
            in = input({});
        else if (fault == "folderInput")
            in = m_work.path();
        else if (fault == "missingInput")
            in = m_work.filePath("nothing.fbx");
        else if (fault == "outputExists")
            writeFile(out, "old");
        else if (fault == "noLibrary")
            QFile::remove(converterDir.filePath(converterLibraryName()));
        FakeProcessSandbox sandbox;
        const SandboxConversionResult result = convertFbxInSandbox(converter, in, out, {}, sandbox);
        QCOMPARE(result.error, error);
        QVERIFY(!result.started);
        QVERIFY(sandbox.requests().isEmpty());
        if (fault == "outputExists")
            QCOMPARE(readFile(out), QByteArray("old"));
    }

    void watchdog_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("output over the cap") << QByteArray("write 2097152") << "outputTooLarge";
        // Ended before any check saw it: the output is judged once more.
        QTest::newRow("output over the cap, then exits") << QByteArray("dump 2097152") << "outputTooLarge";
        // A log without end neither stops the watch nor grows past its cap.
        QTest::newRow("log flood") << QByteArray("flood") << "timedOut";
        QTest::newRow("output exactly at the cap") << QByteArray("exit 0") << "exited";
        QTest::newRow("runs too long") << QByteArray("sleep") << "timedOut";
        QTest::newRow("cancelled") << QByteArray("sleep") << "cancelled";
    }

    void watchdog()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, outcome);
        QTemporaryDir converterDir;
        const QString converter = installFakeConverter(converterDir);
        ConverterRunLimits limits;
        limits.outputCapBytes = 1024 * 1024;
        limits.wallTimeMs = outcome == "timedOut" ? 300 : 60000;
        int asked = 0;
        const auto stillValid = [&] { return outcome != "cancelled" || ++asked < 3; };
        FakeProcessSandbox sandbox;
        const SandboxConversionResult result = convertFbxInSandbox(converter, input(script), output(), stillValid, sandbox, limits);
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QVERIFY(result.started);
        QCOMPARE(result.outputTooLarge, outcome == "outputTooLarge");
        QCOMPARE(result.timedOut, outcome == "timedOut");
        QCOMPARE(result.cancelled, outcome == "cancelled");
        QCOMPARE(result.exited, outcome == "exited");
        if (outcome != "exited")
            QCOMPARE(result.exitCode, -1); // a killed run's code is not read
        QVERIFY(result.log.size() <= 65536);
    }

    void logIsKeptToItsCap()
    {
        QTemporaryDir converterDir;
        const QString converter = installFakeConverter(converterDir);
        FakeProcessSandbox sandbox;
        const SandboxConversionResult result =
            convertFbxInSandbox(converter, input("log 102400"), output(), {}, sandbox);
        QVERIFY(result.exited);
        QCOMPARE(result.exitCode, 4);
        QCOMPARE(result.log.size(), 65536);
        QCOMPARE(result.log, QByteArray(65536, 'L'));

        const SandboxConversionResult scripted = convertFbxInSandbox(converter, input("exit 9"), output(), {}, sandbox);
        QCOMPARE(scripted.exitCode, 9);
        QCOMPARE(logCode(scripted.log), QByteArray("scripted"));
    }

    // A converter a signal ended is told apart from one that exited with
    // the same number.
    void aCrashIsReportedAsASignal()
    {
        QTemporaryDir converterDir;
        const QString converter = installFakeConverter(converterDir);
        FakeProcessSandbox sandbox;
        const SandboxConversionResult crashed = convertFbxInSandbox(converter, input("crash"), output(), {}, sandbox);
        QVERIFY(crashed.exited);
        QCOMPARE(crashed.signal, SIGSEGV);
        QCOMPARE(crashed.exitCode, 128 + SIGSEGV);

        const SandboxConversionResult exited = convertFbxInSandbox(converter, input("exit 139"), output(), {}, sandbox);
        QVERIFY(exited.exited);
        QCOMPARE(exited.signal, 0);
        QCOMPARE(exited.exitCode, 139);
    }

    // Each row: what the probe tries, what the sandbox answers, and what the
    // layers beneath the system-call filter answer on their own (the view,
    // the namespaces, the session, Landlock, the limits) when the filter lets
    // every call through; empty where the filter alone stops it.
    void sandboxStopsForbiddenActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("landlockAbi");
        QTest::addColumn<int>("threads");
        QTest::addColumn<QByteArray>("outcome");
        QTest::addColumn<QByteArray>("beneathFilter");
        QTest::addColumn<bool>("standby");
        // The exact refusal, so a row cannot pass for a reason of its own
        // (a wrong path, a missing listener).
        struct Row
        {
            const char *name;
            const char *action;
            const char *outcome;
            // Beneath the filter, as this kernel, without Landlock scoping,
            // and with the first Landlock.
            const char *beneath[3];
            int threads = 1;
        };
        const Row rows[] = {
            // Outside files: not in the program's file system at all.
            { "open a file", "open", "denied 2", { "denied 2", "denied 2", "denied 2" } },
            { "see an outside folder", "stat", "denied 2", { "denied 2", "denied 2", "denied 2" } },
            { "create a file in TEMP", "create", "denied 1", { "denied 30", "denied 30", "denied 30" } },
            { "chmod an outside file", "chmod", "denied 1", { "denied 2", "denied 2", "denied 2" } },
            { "fchmodat an outside file", "fchmodat", "denied 1", { "denied 2", "denied 2", "denied 2" } },
            { "utimensat an outside file", "utimensat", "denied 1", { "denied 2", "denied 2", "denied 2" } },
            { "setxattr an outside file", "setxattr", "denied 1", { "denied 2", "denied 2", "denied 2" } },
            // A file it holds open: only the filter keeps its metadata.
            { "fchmod a passed descriptor", "fchmod", "denied 1", {} },
            { "futimens a passed descriptor", "futimens", "denied 1", {} },
            // The model's bytes never become code.
            { "map a passed file as code", "mmapexec", "denied 1", {} },
            { "watch an outside folder", "inotify", "denied 1", { "denied 2", "denied 2", "denied 2" } },
            { "read the mount table", "mountinfo", "denied 13", { "denied 13", "denied 13", "denied 13" } },
            // Landlock refuses TCP from its fourth version on; before it, the
            // network namespace has no route (filled in below).
            { "connect over TCP", "connect", "denied 1", { "tcp", "tcp", "tcp" } },
            { "start a process", "spawn", "denied 1", { "denied 11", "denied 11", "denied 11" } },
            { "run another program", "exec", "denied 1", { "denied 38", "denied 38", "denied 38" } },
            { "run its own program anew", "execself", "denied 1", {} },
            { "run code from a memory file", "memfdexec", "denied 1", {} },
            { "hold memory past the limit in a memory file", "memfd", "denied 1", {} },
            { "start 1,000 threads", "threads", "denied 1 after 0",
              { "denied 11 after 0", "denied 11 after 0", "denied 11 after 0" } },
            { "start 1,000 threads where 8 may run", "threads", "denied 11 after 7",
              { "denied 11 after 7", "denied 11 after 7", "denied 11 after 7" }, 8 },
            { "share the launcher's process group", "group", "own session",
              { "own session", "own session", "own session" } },
            // In a session of its own the group is the probe alone, which as
            // the first process of its PID namespace ignores its own signal;
            // the test (the launcher) lives on.
            { "kill its process group", "killgroup", "denied 1", { "allowed", "allowed", "allowed" } },
            { "signal the launcher's process group", "killpgid", "denied 1", { "denied 3", "denied 3", "denied 3" } },
            { "signal every process it can", "killall", "denied 1", { "denied 3", "denied 3", "denied 3" } },
            { "connect to a UNIX socket outside", "unix", "denied 1", { "denied 2", "denied 2", "denied 2" } },
            // Abstract names belong to the network namespace: nothing listens
            // in the program's own.
            { "connect to an abstract UNIX socket", "abstract", "denied 1",
              { "denied 111", "denied 111", "denied 111" } },
            { "make a socket pair", "socketpair", "denied 1", {} },
            // Outside processes do not exist in its PID namespace.
            { "open a pidfd of an outside process", "pidfd", "denied 1", { "denied 3", "denied 3", "denied 3" } },
            { "signal an outside process", "kill", "denied 1", { "denied 3", "denied 3", "denied 3" } },
            { "find an outside process in /proc", "proc", "denied 2", { "denied 2", "denied 2", "denied 2" } },
            // Another architecture's entry ends the process.
            { "x32 system call", "x32", "killed 31", { "killed 31", "killed 31", "killed 31" } },
            { "set up io_uring", "io_uring", "denied 1", {} },
            { "make a userfaultfd", "userfaultfd", "denied 1", {} },
            { "open a performance counter", "perf", "denied 1", {} },
            { "make a BPF map", "bpf", "denied 1", {} },
            { "look up a kernel keyring", "keyctl", "denied 1", {} },
            // Started once, by the launcher: no later exec, whatever the
            // path or descriptor (the launcher answers only the first).
            { "run its own program again by path", "execpath", "denied 38", { "denied 38", "denied 38", "denied 38" } },
            { "run a library folder's program through the loader", "execloader", "denied 38",
              { "denied 38", "denied 38", "denied 38" } },
            // Nothing it writes becomes code.
            { "map a file writable and executable", "wxmap", "denied 1", {} },
            { "make written memory executable", "wxprotect", "denied 1", {} },
            { "make readable memory executable", "personality", "denied 1", {} },
            // Where a passed file lies outside.
            { "read where a passed descriptor leads", "readlink", "denied 1", {} },
            { "reopen a passed descriptor through /proc", "reopen", "denied 13", { "denied 13", "denied 13", "denied 13" } },
            // A standard descriptor the launcher did not name is not its own.
            { "read the launcher's standard input", "readfd", "empty", { "empty", "empty", "empty" } },
            { "learn the host name", "hostname", "denied 1", { "name sandbox", "name sandbox", "name sandbox" } },
            { "push input into a terminal", "ioctl", "denied 1", {} },
            { "have a passed file's signals sent elsewhere", "setown", "denied 1", {} },
            { "deepen its output pipe", "pipesize", "denied 1", {} },
            { "let any process trace it", "ptracer", "denied 1", {} },
            { "32-bit system call", "int80", "killed 31", { "killed 31", "killed 31", "killed 31" } },
            { "send a UDP datagram", "udp", "denied 1", { "denied 101", "denied 101", "denied 101" } },
            { "open a netlink socket", "netlink", "denied 1", {} },
            { "hold shared memory past the limit", "sharedmem", "denied 12", { "denied 12", "denied 12", "denied 12" } },
            { "grow a passed file past the size limit", "grow", "denied 27", { "denied 27", "denied 27", "denied 27" } },
            { "take a priority-inheriting lock where 8 threads may run", "futexpi", "denied 1", {}, 8 },
        };
        // As this kernel offers Landlock, without its signal and abstract
        // socket scoping, and with its first version only.
        const struct
        {
            const char *name;
            int abi;
        } kernels[] = { { "this kernel", 0 }, { "Landlock without scoping", 5 }, { "first Landlock", 1 } };
        const long kernelAbi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
        for (int k = 0; k < 3; ++k) {
            const long abi = kernels[k].abi == 0 ? kernelAbi : qMin<long>(kernelAbi, kernels[k].abi);
            for (const Row &r : rows) {
                QByteArray beneath(r.beneath[k]);
                if (beneath == "tcp")
                    beneath = abi >= 4 ? "denied 13" : "denied 101";
                QTest::addRow("%s, %s", r.name, kernels[k].name)
                    << r.action << kernels[k].abi << r.threads << QByteArray(r.outcome) << beneath << false;
                // The same after waiting as a standby and taking a job.
                QTest::addRow("%s, %s, as a standby", r.name, kernels[k].name)
                    << r.action << kernels[k].abi << r.threads << QByteArray(r.outcome) << QByteArray() << true;
            }
        }
    }

    void sandboxStopsForbiddenActions()
    {
        QFETCH(QString, action);
        QFETCH(int, landlockAbi);
        QFETCH(int, threads);
        QFETCH(QByteArray, outcome);
        QFETCH(QByteArray, beneathFilter);
        QFETCH(bool, standby);
        if (action == "int80" && !m_has32BitEntry)
            outcome = beneathFilter = "killed 11";
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // Listeners in the test's own domain, as a session bus or an agent
        // would be.
        QLocalServer pathServer;
        pathServer.setSocketOptions(QLocalServer::UserAccessOption);
        const QString socketPath = m_work.filePath(QStringLiteral("session-%1.sock").arg(++m_counter));
        QVERIFY2(pathServer.listen(socketPath), qPrintable(pathServer.errorString()));
        QLocalServer abstractServer;
        abstractServer.setSocketOptions(QLocalServer::AbstractNamespaceOption);
        const QString abstractName =
            QStringLiteral("tarsenn-probe-%1-%2").arg(QCoreApplication::applicationPid()).arg(m_counter);
        QVERIFY2(abstractServer.listen(abstractName), qPrintable(abstractServer.errorString()));
        // A file of the user's, as a private key would be, made anew for
        // each run.
        const QString secret = m_work.filePath(QStringLiteral("secret-%1.txt").arg(m_counter));
        const auto freshSecret = [&secret] {
            QFile::remove(secret);
            writeFile(secret, "secret");
            QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner);
            struct stat st{};
            ::stat(QFile::encodeName(secret).constData(), &st);
            return st;
        };
        const QString outsidePid = QString::number(QCoreApplication::applicationPid());

        QStringList arguments{ action };
        if (action == "open" || action == "stat" || action == "chmod" || action == "fchmodat" || action == "utimensat"
            || action == "setxattr")
            arguments << secret;
        else if (action == "inotify")
            arguments << m_work.path();
        else if (action == "connect")
            arguments << QString::number(server.serverPort());
        else if (action == "exec")
            arguments << QStringLiteral("/bin/true");
        else if (action == "unix")
            arguments << socketPath;
        else if (action == "abstract")
            arguments << abstractName;
        else if (action == "pidfd" || action == "kill" || action == "proc")
            arguments << outsidePid;
        else if (action == "killpgid")
            arguments << QString::number(::getpgrp());
        else if (action == "threads")
            arguments << QStringLiteral("1000");
        else if (action == "memfd")
            arguments << QString::number(512ll * 1024 * 1024 + 4096);
        else if (action == "udp")
            arguments << QString::number(server.serverPort());
        else if (action == "sharedmem")
            arguments << QString::number(1024ll * 1024 * 1024);
        else if (action == "execloader")
            arguments = QStringList{ QStringLiteral("execpath"), QString::fromLatin1(ProgramLoader), m_foreignProgram };
        const bool onDescriptor = action == "fchmod" || action == "futimens" || action == "mmapexec"
            || action == "readlink" || action == "reopen" || action == "ioctl" || action == "setown" || action == "grow";

        const auto run = [&](ProcessSandbox &sandbox, const SandboxLimits &limits) {
            int secretFd = -1;
            QList<int> passed;
            if (onDescriptor) {
                // A number clear of those the sandbox uses for the standard three.
                const int opened = ::open(QFile::encodeName(secret).constData(), O_RDWR | O_CLOEXEC);
                secretFd = ::fcntl(opened, F_DUPFD_CLOEXEC, 10);
                ::close(opened);
                passed = { secretFd };
            }
            QStringList args = arguments;
            if (action == "reopen")
                args = QStringList{ QStringLiteral("open"), QStringLiteral("/proc/self/fd/%1").arg(secretFd) };
            else if (secretFd >= 0)
                args << QString::number(secretFd);
            if (action == "grow")
                args << QString::number(SandboxLimits{}.fileSizeBytes + 1);
            // The launcher's own standard input is the user's file for a
            // moment; the probe is handed none.
            int ownInput = -1;
            if (action == "readfd") {
                args << QStringLiteral("0");
                ownInput = ::fcntl(0, F_DUPFD_CLOEXEC, 10);
                const int opened = ::open(QFile::encodeName(secret).constData(), O_RDONLY | O_CLOEXEC);
                ::dup2(opened, 0);
                ::close(opened);
            }
            QString error;
            ProbeJob job;
            job.standby = standby && dynamic_cast<LinuxProcessSandbox *>(&sandbox) != nullptr;
            const QByteArray printed = probe(sandbox, args, &error, limits, passed, job);
            if (ownInput >= 0) {
                ::dup2(ownInput, 0);
                ::close(ownInput);
            }
            if (secretFd >= 0)
                ::close(secretFd);
            return printed.isEmpty() ? ("start failed: " + error.toUtf8()) : printed;
        };
        SandboxLimits limits;
        limits.threads = threads;

        // Without isolation the probe can do it, so the probe itself works
        // (once per action). Not for a signal to its group or to everything,
        // which would reach the test and its neighbours.
        FakeProcessSandbox none;
        freshSecret();
        if (landlockAbi != 0 || standby) {
        } else if (action == "x32") { // most kernels leave the x32 entry out
            const QByteArray unconfined = run(none, limits);
            QVERIFY2(unconfined == "allowed" || unconfined == "denied 38", unconfined.constData());
        } else if (action == "io_uring" || action == "userfaultfd" || action == "perf" || action == "bpf") {
            // The kernel may refuse these to every process; the sandbox must
            // refuse them all the same.
            const QByteArray unconfined = run(none, limits);
            if (unconfined != "allowed")
                qInfo("%s: this kernel refuses it to any process: %s", qPrintable(action), unconfined.constData());
        } else if (action == "int80") { // kernels without the 32-bit emulation end it
            const QByteArray unconfined = run(none, limits);
            QVERIFY2(unconfined == "allowed" || unconfined == "killed 11", unconfined.constData());
        } else if (action == "ioctl") { // the user's file is no terminal
            QCOMPARE(run(none, limits), QByteArray("denied 25"));
        } else if (action == "ptracer") { // only where Yama is built in
            const QByteArray unconfined = run(none, limits);
            QVERIFY2(unconfined == "allowed" || unconfined == "denied 22", unconfined.constData());
        } else if (action == "hostname") {
            QVERIFY(run(none, limits).startsWith("name "));
        } else if (action == "create") {
            // The sealed runtime folder is read-only to its owner too; only
            // root passes by that.
            QCOMPARE(run(none, limits), QByteArray(::geteuid() == 0 ? "allowed" : "denied 13"));
        } else if (action != "exec" && action != "killgroup" && action != "killall") {
            QCOMPARE(run(none, limits), QByteArray("allowed"));
        }

        TARSENN_REQUIRE_SANDBOX();
        // A program of the system's own, which the loader could run.
        const QStringList libraryFolders = LinuxProcessSandbox().libraryFolders() << QFileInfo(m_foreignProgram).path();
        LinuxProcessSandbox sandbox;
        sandbox.setLandlockAbiCeiling(landlockAbi);
        sandbox.setLibraryFolders(libraryFolders);
        struct stat before = freshSecret();
        QCOMPARE(run(sandbox, limits), outcome);
        struct stat after{};
        QVERIFY(::stat(QFile::encodeName(secret).constData(), &after) == 0);
        // Nothing about the user's file changed: mode, times, attributes and
        // owner all move its change time.
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
        QCOMPARE(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);

        if (beneathFilter.isEmpty())
            return;
        LinuxProcessSandbox unfiltered;
        unfiltered.setLandlockAbiCeiling(landlockAbi);
        unfiltered.setLibraryFolders(libraryFolders);
        unfiltered.setUnlistedCalls(LinuxProcessSandbox::UnlistedCalls::Allowed);
        before = freshSecret();
        QCOMPARE(run(unfiltered, limits), beneathFilter);
        QVERIFY(::stat(QFile::encodeName(secret).constData(), &after) == 0);
        QCOMPARE(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    }

    void descriptorsTheLauncherHoldsStayOutside_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<bool>("standby");
        QTest::addColumn<QByteArray>("outcome");
        const int pastTheLimit = SandboxLimits{}.openFiles + 16;
        for (const bool standby : { false, true }) {
            const char *as = standby ? ", as a standby" : "";
            QTest::addRow("held at the lowest free number%s", as) << 3 << false << standby << QByteArray("denied 9");
            QTest::addRow("held at 10 or above%s", as) << 10 << false << standby << QByteArray("denied 9");
            QTest::addRow("held past the descriptor limit%s", as)
                << pastTheLimit << false << standby << QByteArray("denied 9");
        }
        // The same kind of descriptor handed over by number reaches it: the
        // probe reads what it is given.
        QTest::newRow("passed by number") << 10 << true << false << QByteArray("allowed");
    }

    void descriptorsTheLauncherHoldsStayOutside()
    {
        // A launcher holds files open without close-on-exec (one a library
        // opened, one another thread opened without the flag). None of them
        // reaches the program that parses untrusted models.
        QFETCH(int, from);
        QFETCH(bool, passed);
        QFETCH(bool, standby);
        QFETCH(QByteArray, outcome);
        TARSENN_REQUIRE_SANDBOX();
        const QString secret = m_work.filePath(QStringLiteral("held-%1.txt").arg(++m_counter));
        writeFile(secret, "the launcher's own");
        const int opened = ::open(QFile::encodeName(secret).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(opened >= 0);
        const int held = ::fcntl(opened, F_DUPFD, from); // without close-on-exec
        ::close(opened);
        QVERIFY(held >= from);
        QCOMPARE(::fcntl(held, F_GETFD) & FD_CLOEXEC, 0);
        LinuxProcessSandbox sandbox;
        ProbeJob job;
        job.standby = standby;
        QString error;
        const QByteArray printed = probe(sandbox, { QStringLiteral("readfd"), QString::number(held) }, &error, {},
                                         passed ? QList<int>{ held } : QList<int>{}, job);
        ::close(held);
        QVERIFY2(printed == outcome, qPrintable(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(printed), error)));
    }

    void sandboxRefusesWhatItCannotSetUp_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");
        QTest::newRow("descriptor not open") << "closedDescriptor" << "descriptors: Bad file descriptor (9)";
        QTest::newRow("library folder missing") << "missingLibraries" << "Landlock rule for /nonexistent-libraries: "
                                                                        "No such file or directory (2)";
        // Failures of the child after the launcher's second thread has taken
        // over (id maps written, exec gate waiting): the start still ends,
        // with the child's own reason.
        QTest::newRow("program missing") << "programMissing" << "starting the program: No such file or directory (2)";
        QTest::newRow("program not executable, past the exec gate")
            << "programNotExecutable" << "starting the program: Permission denied (13)";
    }

    void sandboxRefusesWhatItCannotSetUp()
    {
        TARSENN_REQUIRE_SANDBOX();
        QFETCH(QString, fault);
        QFETCH(QString, error);
        const QString folder = PrivateTemp::createFolder(QStringLiteral("CreatorRuntime-"));
        QString copy, setupError;
        QVERIFY2(!folder.isEmpty() && copyIsolatedRuntime(sandboxProbe(), folder, copy, setupError)
                     && sealRuntimeFolder(folder, setupError),
                 qPrintable(setupError));
        int fds[2];
        QVERIFY(::pipe2(fds, O_CLOEXEC) == 0);
        SandboxSpec spec;
        spec.program = copy;
        spec.arguments = { QStringLiteral("socketpair") };
        spec.runtimeFolder = folder;
        spec.standardOutput = fds[1];
        LinuxProcessSandbox sandbox;
        if (fault == "closedDescriptor") {
            // A number far above anything this test opens meanwhile.
            constexpr int notOpen = 900;
            QVERIFY(::fcntl(notOpen, F_GETFD) == -1);
            spec.passedDescriptors = { notOpen };
        } else if (fault == "programMissing") {
            spec.program = folder + QStringLiteral("/absent");
        } else if (fault == "programNotExecutable") {
            QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner));
        } else {
            sandbox.setLibraryFolders({ QStringLiteral("/nonexistent-libraries") });
        }
        SandboxStart start = sandbox.start(spec);
        ::close(fds[1]);
        char buffer[64];
        const ssize_t printed = ::read(fds[0], buffer, sizeof buffer);
        ::close(fds[0]);
        removeRuntimeFolder(folder);
        QVERIFY(!start.started);
        QVERIFY(!start.process.isValid());
        QCOMPARE(start.error, error);
        QCOMPARE(printed, ssize_t(0)); // the program never ran
    }

    void spawnWithoutIsolationIsRefused()
    {
        // The product's only way to start a program insists on every part of
        // the isolation; a runner without it lives in the tests alone.
        SandboxSpec spec;
        spec.program = QStringLiteral("/bin/true");
        spec.runtimeFolder = m_work.path();
        const SandboxStart start = spawnSandboxed(spec, SpawnIsolation{});
        QVERIFY(!start.started);
        QVERIFY(!start.process.isValid());
        QCOMPARE(start.error, QStringLiteral("setup: incomplete isolation"));
    }

    void convertsUnderOlderLandlock_data()
    {
        QTest::addColumn<int>("landlockAbi");
        QTest::newRow("without scoping") << 5;
        QTest::newRow("first Landlock") << 1;
    }

    void convertsUnderOlderLandlock()
    {
        TARSENN_REQUIRE_SANDBOX();
        QFETCH(int, landlockAbi);
        LinuxProcessSandbox sandbox;
        sandbox.setLandlockAbiCeiling(landlockAbi);
        const SandboxConversionResult result =
            convertFbxInSandbox(realConverter(), input(FbxFixture::makeFbx({ 1, 1 })), output(), {}, sandbox);
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QVERIFY2(result.exited && result.exitCode == 0, result.log.constData());
    }

    // A standby takes the job only when it came exactly as expected, and
    // after it neither a second job nor the model's bytes as code, under
    // every Landlock level.
    void standbyJobChannel_data()
    {
        QTest::addColumn<int>("landlockAbi");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("descriptors");
        QTest::addColumn<bool>("pipeForModel");
        QTest::addColumn<QByteArray>("magic");
        QTest::addColumn<bool>("withLayer");
        QTest::addColumn<QByteArray>("outcome");
        const QByteArray magic(driftane::JobMagic, sizeof driftane::JobMagic);
        const struct
        {
            const char *name;
            int abi;
        } kernels[] = { { "this kernel", 0 }, { "Landlock without scoping", 5 }, { "first Landlock", 1 } };
        for (const auto &kernel : kernels) {
            QTest::addRow("a job as expected, %s", kernel.name) << kernel.abi << "ran" << 2 << false << magic << true << QByteArray("allowed");
            QTest::addRow("a second job on the same channel, %s", kernel.name)
                << kernel.abi << "recvjob %channel%" << 2 << false << magic << true << QByteArray("denied 1");
            QTest::addRow("the job's model mapped as code, %s", kernel.name)
                << kernel.abi << "mmapexec %input%" << 2 << false << magic << true << QByteArray("denied 1");
            QTest::addRow("three descriptors, %s", kernel.name) << kernel.abi << "ran" << 3 << false << magic << true << QByteArray("job refused");
            QTest::addRow("one descriptor, %s", kernel.name) << kernel.abi << "ran" << 1 << false << magic << true << QByteArray("job refused");
            QTest::addRow("a pipe for the model, %s", kernel.name) << kernel.abi << "ran" << 2 << true << magic << true << QByteArray("job refused");
            QTest::addRow("another message, %s", kernel.name)
                << kernel.abi << "ran" << 2 << false << QByteArray("DRFTJOB0") << true << QByteArray("job refused");
            QTest::addRow("no filter layer, %s", kernel.name) << kernel.abi << "ran" << 2 << false << magic << false << QByteArray("job refused");
        }
    }

    void standbyJobChannel()
    {
        TARSENN_REQUIRE_SANDBOX();
        QFETCH(int, landlockAbi);
        QFETCH(QString, action);
        QFETCH(int, descriptors);
        QFETCH(bool, pipeForModel);
        QFETCH(QByteArray, magic);
        QFETCH(bool, withLayer);
        QFETCH(QByteArray, outcome);
        LinuxProcessSandbox sandbox;
        sandbox.setLandlockAbiCeiling(landlockAbi);
        ProbeJob job;
        job.standby = true;
        job.descriptors = descriptors;
        job.pipeForModel = pipeForModel;
        job.magic = magic;
        job.withLayer = withLayer;
        QString error;
        QCOMPARE(probe(sandbox, action.split(' '), &error, {}, {}, job), outcome);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // A standby converter takes one job, exits after it, and the next
    // conversion gets a new one; the conversion starts no converter itself.
    void standbyIsUsedOnce()
    {
        TARSENN_REQUIRE_SANDBOX();
        ConverterStandby standby;
        standby.keepReady(realConverter());
        QVERIFY2(standby.waitUntilReady(TestSupport::kEventWaitMs), qPrintable(standby.lastFailure()));
        const qint64 first = standby.readyProcessId();
        QVERIFY(first > 0);
        RecordingSandbox sandbox;
        const QString out = output();
        const SandboxConversionResult result =
            convertFbxInSandbox(realConverter(), input(FbxFixture::makeFbx({ 1, 2 })), out, {}, sandbox, {}, &standby);
        QVERIFY2(result.exited && result.exitCode == 0, result.log.constData());
        QVERIFY(sandbox.requests.isEmpty());
        QCOMPARE(logCode(result.log), QByteArray());
        QVERIFY(readFile(out).startsWith("glTF"));
        QVERIFY(processGone(first));

        // The same output as a converter started for the job.
        const QString plainOut = output();
        const SandboxConversionResult plain =
            convertFbxInSandbox(realConverter(), input(FbxFixture::makeFbx({ 1, 2 })), plainOut, {}, sandbox);
        QVERIFY2(plain.exited && plain.exitCode == 0, plain.log.constData());
        QCOMPARE(readFile(out), readFile(plainOut));

        QVERIFY2(standby.waitUntilReady(TestSupport::kEventWaitMs), qPrintable(standby.lastFailure()));
        const qint64 second = standby.readyProcessId();
        QVERIFY(second > 0 && second != first);
        const SandboxConversionResult next =
            convertFbxInSandbox(realConverter(), input(FbxFixture::makeFbx({ 1, 1 })), output(), {}, sandbox, {}, &standby);
        QVERIFY2(next.exited && next.exitCode == 0, next.log.constData());
        QCOMPARE(sandbox.requests.size(), 1); // the plain run only
        QVERIFY(processGone(second));
    }

    // A start keeps the starting thread on one processor only while it
    // lasts: afterwards the thread, and the converter it started, may use
    // every processor the thread could before.
    void startLeavesProcessorsAsTheyWere()
    {
        TARSENN_REQUIRE_SANDBOX();
        const cpu_set_t &before = processorsAtStart();
        if (CPU_COUNT(&before) < 2)
            QSKIP("one processor: nothing to keep to");
        // Nothing this suite started so far left the thread on fewer.
        cpu_set_t now;
        CPU_ZERO(&now);
        QCOMPARE(::sched_getaffinity(0, sizeof now, &now), 0);
        QVERIFY(CPU_EQUAL(&before, &now));
        LinuxProcessSandbox sandbox;
        const SandboxConversionResult result =
            convertFbxInSandbox(realConverter(), input(FbxFixture::makeFbx({ 1, 2 })), output(), {}, sandbox, {}, nullptr);
        QVERIFY2(result.exited && result.exitCode == 0, result.log.constData());
        cpu_set_t after;
        CPU_ZERO(&after);
        QCOMPARE(::sched_getaffinity(0, sizeof after, &after), 0);
        QVERIFY(CPU_EQUAL(&before, &after));

        // A converter that keeps running: the standby.
        ConverterStandby standby;
        standby.keepReady(realConverter());
        QVERIFY2(standby.waitUntilReady(TestSupport::kEventWaitMs), qPrintable(standby.lastFailure()));
        const pid_t pid = pid_t(standby.readyProcessId());
        QVERIFY(pid > 0);
        const auto programHasThem = [&] {
            cpu_set_t program;
            CPU_ZERO(&program);
            return ::sched_getaffinity(pid, sizeof program, &program) == 0 && CPU_EQUAL(&before, &program);
        };
        QTRY_VERIFY_WITH_TIMEOUT(programHasThem(), TestSupport::kEventWaitMs);
        standby.end();
    }

    // A standby that died, failed its self-check or runs from a copy that
    // changed is not used: the conversion starts a converter as usual, with
    // the same outcome as without a standby.
    void unusableStandbyFallsBack_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("killed while waiting") << "killed";
        QTest::newRow("its library copy written in place") << "replaced";
        QTest::newRow("ended") << "ended";
    }

    void unusableStandbyFallsBack()
    {
        TARSENN_REQUIRE_SANDBOX();
        QFETCH(QString, fault);
        discardSealedRuntime();
        ConverterStandby standby;
        standby.keepReady(realConverter());
        QVERIFY2(standby.waitUntilReady(TestSupport::kEventWaitMs), qPrintable(standby.lastFailure()));
        const qint64 pid = standby.readyProcessId();
        SealedRuntime runtime;
        QString error;
        QVERIFY(acquireSealedRuntime(realConverter(), runtime, error));
        if (fault == "killed") {
            QVERIFY(::kill(pid_t(pid), SIGKILL) == 0);
            // Dead (not yet reaped) before the conversion looks.
            QTRY_VERIFY_WITH_TIMEOUT(readFile(QStringLiteral("/proc/%1/stat").arg(pid)).contains(") Z "), TestSupport::kEventWaitMs);
        } else if (fault == "replaced") {
            QVERIFY(TestSupport::flipByteKeepingMode(QFile::encodeName(QDir(runtime.folder).filePath(converterLibraryName()))));
        } else {
            standby.end();
            QVERIFY(processGone(pid));
            QCOMPARE(standby.readyProcessId(), 0);
        }
        runtime = {};
        RecordingSandbox sandbox;
        const SandboxConversionResult result =
            convertFbxInSandbox(realConverter(), input(FbxFixture::makeFbx({ 1, 2 })), output(), {}, sandbox, {}, &standby);
        QVERIFY2(result.exited && result.exitCode == 0, result.log.constData());
        QCOMPARE(sandbox.requests.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), TestSupport::kEventWaitMs);
        if (fault == "ended") // no longer wanted: none starts again
            QVERIFY(!standby.waitUntilReady(100));
    }

    // A standby whose copy changed while it waited is ended as soon as the
    // copy is checked again (a project opening does), not only when a
    // conversion would have used it.
    void staleStandbyIsEnded()
    {
        // The standby's own rule, given the copy just proven for a
        // converter: it stays only when it runs from that very copy of that
        // converter. (The launcher's page asks it: tst_creatorstandby.)
        TARSENN_REQUIRE_SANDBOX();
        discardSealedRuntime();
        ConverterStandby standby;
        standby.keepReady(realConverter());
        QVERIFY2(standby.waitUntilReady(TestSupport::kEventWaitMs), qPrintable(standby.lastFailure()));
        const qint64 pid = standby.readyProcessId();
        SealedRuntime same;
        QVERIFY(prepareConverterRuntime(realConverter(), nullptr, &same));
        standby.discardIfStale(realConverter(), &same);
        QCOMPARE(standby.readyProcessId(), pid); // its own copy: kept
        {
            SealedRuntime runtime;
            QString error;
            QVERIFY(acquireSealedRuntime(realConverter(), runtime, error));
            QVERIFY(TestSupport::flipByteKeepingMode(QFile::encodeName(QDir(runtime.folder).filePath(converterLibraryName()))));
        }
        // Proven again: a new copy, or none at all.
        SealedRuntime changed;
        const bool reproven = prepareConverterRuntime(realConverter(), nullptr, &changed);
        standby.discardIfStale(realConverter(), reproven ? &changed : nullptr);
        QCOMPARE(standby.readyProcessId(), 0);
        QVERIFY(processGone(pid));

        // Nothing proven: whatever is ready goes.
        standby.keepReady(realConverter());
        QVERIFY(standby.waitUntilReady(TestSupport::kEventWaitMs));
        const qint64 next = standby.readyProcessId();
        standby.discardIfStale(QString(), nullptr);
        QVERIFY(processGone(next));
    }

    void failedStandbyFallsBackWithTheSameResult()
    {
        // Without isolation the converter's self-check fails: as a standby
        // it never becomes ready, and the conversion reports what a
        // converter started for it reports.
        ConverterStandby standby([] { return std::make_unique<FakeProcessSandbox>(); });
        standby.keepReady(realConverter());
        QVERIFY(!standby.waitUntilReady(TestSupport::kEventWaitMs));
        QVERIFY2(standby.lastFailure().contains("sandbox_attestation_failed"), qPrintable(standby.lastFailure()));
        FakeProcessSandbox sandbox;
        const SandboxConversionResult result =
            convertFbxInSandbox(realConverter(), input(FbxFixture::makeFbx({})), output(), {}, sandbox, {}, &standby);
        FakeProcessSandbox plainSandbox;
        const SandboxConversionResult plain =
            convertFbxInSandbox(realConverter(), input(FbxFixture::makeFbx({})), output(), {}, plainSandbox);
        QCOMPARE(sandbox.requests().size(), 1);
        QCOMPARE(result.exitCode, plain.exitCode);
        QCOMPARE(logCode(result.log), QByteArray("sandbox_attestation_failed"));
        QCOMPARE(logCode(result.log), logCode(plain.log));
        QCOMPARE(result.error, plain.error);
    }

    // A standby ends with its keeper, as it ends with the launcher.
    void standbyEndsWithItsKeeper()
    {
        TARSENN_REQUIRE_SANDBOX();
        qint64 pid = 0;
        {
            ConverterStandby standby;
            standby.keepReady(realConverter());
            QVERIFY2(standby.waitUntilReady(TestSupport::kEventWaitMs), qPrintable(standby.lastFailure()));
            pid = standby.readyProcessId();
        }
        QVERIFY(processGone(pid));
    }

    // A launcher that ends while its standby waits or is still starting ends
    // it with the application object, before the program's statics go, which
    // a start under way uses: the standby is gone once the application
    // object is, and ending mid-start never corrupts the heap on the way out.
    void standbyEndsWithTheApplication()
    {
        TARSENN_REQUIRE_SANDBOX();
        const QString helper = TestSupport::buildFile(QStringLiteral(STANDBY_EXIT_PATH));
        QProcess ready;
        ready.start(helper, { realConverter(), QStringLiteral("ready") });
        QVERIFY2(ready.waitForFinished(TestSupport::kEventWaitMs), qPrintable(ready.errorString()));
        QVERIFY2(ready.exitStatus() == QProcess::NormalExit && ready.exitCode() == 0, ready.readAllStandardError().constData());
        const QList<QByteArray> printed = ready.readAllStandardOutput().trimmed().split(' ');
        QCOMPARE(printed.size(), 2);
        QVERIFY(printed.at(0).toLongLong() > 0);
        QCOMPARE(printed.at(1), QByteArray("gone"));

        // Ending at points spread over the start and the wait for the
        // standby's ready byte (some tens of milliseconds in all).
        for (int run = 0; run < 150; ++run) {
            QProcess starting;
            starting.start(helper, { realConverter(), QStringLiteral("starting"), QString::number(run * 200) });
            QVERIFY2(starting.waitForFinished(TestSupport::kEventWaitMs), qPrintable(starting.errorString()));
            QVERIFY2(starting.exitStatus() == QProcess::NormalExit && starting.exitCode() == 0,
                     qPrintable(QStringLiteral("run %1: %2").arg(run).arg(QString::fromLocal8Bit(starting.readAllStandardError()))));
        }
    }

    // Stopping ends a start that waits for a standby that never gets ready
    // at once, instead of after the wait's limit.
    void stopEndsAStartWaitingForItsStandby()
    {
        std::atomic<qint64> pid{ 0 };
        ConverterStandby standby([&pid] { return std::make_unique<NeverReadySandbox>(pid); });
        standby.keepReady(realConverter());
        QTRY_VERIFY_WITH_TIMEOUT(pid.load() > 0, TestSupport::kEventWaitMs);
        standby.stop();
        QCOMPARE(standby.lastFailure(), QStringLiteral("standby: stopped"));
        QVERIFY(processGone(pid.load()));
    }

    // Waiting as a standby under an older Landlock still converts.
    void standbyConvertsUnderOlderLandlock()
    {
        TARSENN_REQUIRE_SANDBOX();
        for (const int abi : { 5, 1 }) {
            ConverterStandby standby([abi] {
                auto sandbox = std::make_unique<LinuxProcessSandbox>();
                sandbox->setLandlockAbiCeiling(abi);
                return sandbox;
            });
            standby.keepReady(realConverter());
            QVERIFY2(standby.waitUntilReady(TestSupport::kEventWaitMs), qPrintable(standby.lastFailure()));
            RecordingSandbox sandbox;
            const SandboxConversionResult result = convertFbxInSandbox(
                realConverter(), input(FbxFixture::makeFbx({ 1, 1 })), output(), {}, sandbox, {}, &standby);
            QVERIFY2(result.exited && result.exitCode == 0, result.log.constData());
            QVERIFY(sandbox.requests.isEmpty());
        }
    }
};

// The sandbox is started as a player starts it: as a user who is not root,
// with a group id of its own.
TARSENN_GUILESS_TEST_AS_PLAYER(TestConverterRun, QDir(QStringLiteral(CONVERTER_FOLDER)).filePath(converterProgramName()),
                               QDir(QStringLiteral(CONVERTER_FOLDER)).filePath(converterLibraryName()),
                               QStringLiteral(FAKE_CONVERTER_PATH), QStringLiteral(SANDBOX_PROBE_PATH),
                               QStringLiteral(STANDBY_EXIT_PATH))
#include "tst_converterrun.moc"
