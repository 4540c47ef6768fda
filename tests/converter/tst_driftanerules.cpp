// The converter's command line, its report lines and its sandbox self-checks.
#include "arguments.h"
#include "jobchannel.h"
#include "report.h"
#include "runtimetuning.h"
#include "sandboxattestation.h"

#include "platform/descriptorpassing.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

using namespace driftane;
using ForbiddenCall = SandboxInspector::ForbiddenCall;

// Stands in for the real inspector and answers every probe from a public field. The defaults
// together must pass attestSandbox, so a test that alters one field knows which check caused the
// refusal. Nothing here touches the system; the only thing recorded is the path the attestation
// tried to create.
class ScriptedInspector : public SandboxInspector
{
public:
    // A process inside a complete sandbox.
    std::optional<std::string> idMap = std::string("     65534       1000          1\n");
    // Engaged but value-initialised, the state the attestation must accept. The failure rows raise
    // one bit in one set at a time; an empty optional means that the sets could not be read.
    std::optional<Capabilities> caps = Capabilities{};
    Network network = Network::Denied;
    Network localSocket = Network::Denied;
    // No-new-privileges is on and the seccomp mode is 2, the kernel's number for filter mode. The
    // failure rows turn off one of the two at a time.
    std::optional<Confinement> confine = Confinement{ true, 2 };
    // The three ids are equal, as for a process that leads its own session and its own process
    // group. Setting session or group to another number models a process still sharing the
    // launcher's.
    std::optional<Session> ownSession = Session{ 1, 1, 1 };
    // The values come in pairs, the soft limit before the hard one: CPU seconds, address space,
    // data, file size and processes. Each stands exactly at its upper bound, so adding one to a
    // field is enough to break the rule.
    std::optional<Limits> limit = Limits{ 60, 60, MaxMemoryBytes, MaxMemoryBytes, MaxMemoryBytes, MaxMemoryBytes,
                                          MaxOutputFileBytes, MaxOutputFileBytes, 1, 1 };
    std::map<ForbiddenCall, int> forbidden; // a call not named is refused with EPERM
    bool probeExists = true;
    bool tempExists = true;
    // The errno that starting a child fails with; 0 would mean that the child started.
    int childError = EPERM;
    std::optional<std::string> temp = std::string("/run/converter");
    bool random = true;
    // The errno that creating the probe file fails with; 0 would mean that TEMP is writable.
    int createError = EACCES;
    // Stays empty until tryCreateFile is called, so a test can tell whether the attestation got as
    // far as the write probe.
    std::string createdPath;

    std::optional<std::string> userIdMap() override { return idMap; }
    std::optional<Capabilities> capabilities() override { return caps; }
    Network probeNetwork() override { return network; }
    Network probeLocalSocket() override { return localSocket; }
    std::optional<Confinement> confinement() override { return confine; }
    std::optional<Session> session() override { return ownSession; }
    std::optional<Limits> limits() override { return limit; }
    bool pathExists(const std::string &path) override
    {
        // Only two answers exist: the child-process probe has its own flag, and any other path is
        // answered as if it were the TEMP folder.
        return path == ChildProcessProbe ? probeExists : tempExists;
    }
    int tryForbiddenCall(ForbiddenCall call) override
    {
        // Looked up with find because operator[] would insert a 0 for an unnamed call, and 0 means
        // that the sandbox allowed it.
        const auto it = forbidden.find(call);
        return it == forbidden.end() ? EPERM : it->second;
    }
    int tryStartChild(const std::string &) override { return childError; }
    std::optional<std::string> environment(const char *) override { return temp; }
    // Fills the buffer with a fixed sequence, A0, A1, A2 and so on, which makes the probe's file
    // name predictable. The bytes are written even when the call reports failure, so the caller
    // has to go by the return value.
    bool randomBytes(unsigned char *buffer, std::size_t size) override
    {
        for (std::size_t i = 0; i < size; ++i)
            buffer[i] = static_cast<unsigned char>(0xA0 + i);
        return random;
    }
    int tryCreateFile(const std::string &path) override
    {
        createdPath = path;
        return createError;
    }
};

// Checks the converter's parts inside the test process: argument parsing, report text, sandbox
// attestation, the job channel and pow. Most attestation tests use ScriptedInspector, so each
// fault can be staged without a sandbox; others run the real probes, which must succeed here
// because the test is unconfined. Rows come from the _data slots. Tests that alter the process,
// such as by installing a system-call filter, do so in a forked child.
class TestDriftaneRules : public QObject
{
    Q_OBJECT

private slots:
    // Each row is a refused command line with the exact code and message expected. The code names
    // the class of fault; the message separates cases within it, such as a negative number from
    // one out of range.
    void arguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");

        const QString usage = QString::fromLatin1(UsageText);
        const QString notUnsigned = "Inherited handle must be an unsigned decimal integer";
        const QString outOfRange = "Inherited handle is invalid or out of range";
        QTest::newRow("no arguments") << QStringList{} << "missing_or_mixed_argument"
                                      << "Supply one complete inherited-handle pair; direct filesystem paths are not accepted";
        QTest::newRow("a path") << QStringList{ "C:\\model.fbx" } << "invalid_arguments" << usage;
        QTest::newRow("self-test among others") << QStringList{ "--self-test", "x" } << "invalid_arguments" << usage;
        // An option at the end without a value is a usage fault, while the next row, a complete
        // option lacking its partner, is a missing argument.
        QTest::newRow("option without value") << QStringList{ "--input-handle" } << "invalid_arguments" << usage;
        QTest::newRow("input only") << QStringList{ "--input-handle", "5" } << "missing_or_mixed_argument"
                                    << "Supply one complete inherited-handle pair; direct filesystem paths are not accepted";
        QTest::newRow("input twice") << QStringList{ "--input-handle", "5", "--input-handle", "6", "--output-handle", "7" }
                                     << "duplicate_argument" << "Each input/output argument may be supplied once";
        // The repeated option comes before the unknown word, so the duplicate must be reported
        // although the word alone would give invalid_arguments.
        QTest::newRow("first failure wins") << QStringList{ "--input-handle", "5", "--input-handle", "6", "bogus" }
                                            << "duplicate_argument" << "Each input/output argument may be supplied once";
        QTest::newRow("option name is case-sensitive")
            << QStringList{ "--Input-Handle", "5", "--output-handle", "6" } << "invalid_arguments" << usage;
        // An empty value is not reported as a bad number: the input counts as not supplied, so the
        // pair is incomplete. The library handle differs, as its own empty row shows.
        QTest::newRow("empty value leaves the slot empty")
            << QStringList{ "--input-handle", "", "--output-handle", "6" } << "missing_or_mixed_argument"
            << "Supply one complete inherited-handle pair; direct filesystem paths are not accepted";
        // A leading minus has a message of its own; the other malformed numbers share the
        // out-of-range one.
        QTest::newRow("minus one") << QStringList{ "--input-handle", "-1", "--output-handle", "6" }
                                   << "invalid_handle_argument" << notUnsigned;
        QTest::newRow("zero") << QStringList{ "--input-handle", "0", "--output-handle", "6" } << "invalid_handle_argument"
                              << outOfRange;
        // 18446744073709551615 is 2^64 - 1. It still fits in 64 bits but is refused; the largest
        // accepted handle is one less, as the accepted rows show.
        QTest::newRow("all ones") << QStringList{ "--input-handle", "18446744073709551615", "--output-handle", "6" }
                                  << "invalid_handle_argument" << outOfRange;
        QTest::newRow("two to the 64") << QStringList{ "--input-handle", "18446744073709551616", "--output-handle", "6" }
                                       << "invalid_handle_argument" << outOfRange;
        // A parser that stops at the first non-digit would read 12 here, so the whole value has to
        // be checked.
        QTest::newRow("trailing letters") << QStringList{ "--input-handle", "12abc", "--output-handle", "6" }
                                          << "invalid_handle_argument" << outOfRange;
        QTest::newRow("hexadecimal") << QStringList{ "--input-handle", "0x10", "--output-handle", "6" }
                                     << "invalid_handle_argument" << outOfRange;
        QTest::newRow("no digits") << QStringList{ "--input-handle", "abc", "--output-handle", "6" }
                                   << "invalid_handle_argument" << outOfRange;
        // The input handle is valid in this row, so only a check of the output handle can produce
        // the refusal.
        QTest::newRow("output checked too") << QStringList{ "--input-handle", "5", "--output-handle", "-7" }
                                            << "invalid_handle_argument" << notUnsigned;
        QTest::newRow("equal handles") << QStringList{ "--input-handle", "5", "--output-handle", "5" }
                                       << "invalid_handle_argument" << "Input and output handles must be distinct";
        // An option given with an empty value was still given.
        QTest::newRow("empty value, then the same option")
            << QStringList{ "--input-handle", "", "--input-handle", "5", "--output-handle", "6" } << "duplicate_argument"
            << "Each input/output argument may be supplied once";
        QTest::newRow("empty output value, then a real one")
            << QStringList{ "--output-handle", "", "--input-handle", "5", "--output-handle", "6" } << "duplicate_argument"
            << "Each input/output argument may be supplied once";
        // Only the digits the launcher writes: no other spelling of a number.
        const struct
        {
            // Becomes part of the row's name, so a failing spelling can be identified in the test
            // output.
            const char *name;
            // Held as UTF-8 bytes because one entry is a digit outside ASCII, which a parser
            // accepting any Unicode digit would take for 5.
            const char *value;
        } spellings[] = {
            { "leading blank", " 5" },      { "trailing blank", "5 " },      { "leading tab", "\t5" },
            { "plus sign", "+5" },          { "blank then minus", " -5" },   { "leading zero", "05" },
            { "only zeros", "00" },         { "digits then blank", "5 6" },  { "line feed after", "5\n" },
            { "full-width digit", "\xef\xbc\x95" },
        };
        // Each spelling is tried as the input handle beside a valid output of 6. A blank before a
        // minus is expected to be out of range, not negative: only a minus in first place earns
        // the other message.
        for (const auto &spelling : spellings) {
            QTest::addRow("input, %s", spelling.name)
                << QStringList{ "--input-handle", QString::fromUtf8(spelling.value), "--output-handle", "6" }
                << "invalid_handle_argument" << outOfRange;
        }
        QTest::newRow("output with a plus sign") << QStringList{ "--input-handle", "5", "--output-handle", "+6" }
                                                 << "invalid_handle_argument" << outOfRange;
        // The optional library descriptor follows the same rules.
        QTest::newRow("library twice")
            << QStringList{ "--library-handle", "7", "--input-handle", "5", "--output-handle", "6", "--library-handle", "8" }
            << "duplicate_argument" << "Each input/output argument may be supplied once";
        // The library handle cannot stand in for either half of the input and output pair.
        QTest::newRow("library alone") << QStringList{ "--library-handle", "7" } << "missing_or_mixed_argument"
                                       << "Supply one complete inherited-handle pair; direct filesystem paths are not accepted";
        QTest::newRow("library with a blank")
            << QStringList{ "--input-handle", "5", "--output-handle", "6", "--library-handle", "7 " }
            << "invalid_handle_argument" << outOfRange;
        // Unlike an empty input, an empty library value is an invalid handle. The pair is complete
        // without it, so treating it as absent would let the run go on without the library that
        // was asked for.
        QTest::newRow("library empty")
            << QStringList{ "--input-handle", "5", "--output-handle", "6", "--library-handle", "" }
            << "invalid_handle_argument" << outOfRange;
        QTest::newRow("library negative")
            << QStringList{ "--input-handle", "5", "--output-handle", "6", "--library-handle", "-7" }
            << "invalid_handle_argument" << notUnsigned;
        // All three handles must differ from one another. The message is the one used for the
        // pair, although the clash is with the library.
        QTest::newRow("library equals input")
            << QStringList{ "--input-handle", "5", "--output-handle", "6", "--library-handle", "5" }
            << "invalid_handle_argument" << "Input and output handles must be distinct";
        QTest::newRow("library equals output")
            << QStringList{ "--input-handle", "5", "--output-handle", "6", "--library-handle", "6" }
            << "invalid_handle_argument" << "Input and output handles must be distinct";
        // A standby: its job channel and the library, nothing else; the
        // model and the GLB arrive with the job.
        QTest::newRow("standby without the library") << QStringList{ "--job-handle", "70" } << "missing_or_mixed_argument"
                                                     << usage;
        QTest::newRow("standby with an input")
            << QStringList{ "--job-handle", "70", "--library-handle", "7", "--input-handle", "5" }
            << "missing_or_mixed_argument" << usage;
        QTest::newRow("standby with an output")
            << QStringList{ "--job-handle", "70", "--library-handle", "7", "--output-handle", "6" }
            << "missing_or_mixed_argument" << usage;
        QTest::newRow("standby channel twice")
            << QStringList{ "--job-handle", "70", "--job-handle", "71", "--library-handle", "7" } << "duplicate_argument"
            << "Each input/output argument may be supplied once";
        QTest::newRow("standby channel negative") << QStringList{ "--job-handle", "-70", "--library-handle", "7" }
                                                  << "invalid_handle_argument" << notUnsigned;
        // The distinctness rule covers the job channel as well: 7 may not be both the channel and
        // the library.
        QTest::newRow("standby channel equals library") << QStringList{ "--job-handle", "7", "--library-handle", "7" }
                                                        << "invalid_handle_argument"
                                                        << "Input and output handles must be distinct";
    }

    void arguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, code);
        QFETCH(QString, message);
        std::vector<std::string> args;
        for (const QString &a : arguments)
            args.push_back(a.toStdString());
        // The parser takes the arguments without the program name, as standard strings, hence the
        // conversion above.
        const ArgumentResult result = parseHandleArguments(args);
        QVERIFY(!result.ok);
        QCOMPARE(QString::fromStdString(result.code), code);
        QCOMPARE(QString::fromStdString(result.message), message);
    }

    // The accepted counterpart of the refused rows. Inputs and outputs have different numbers in
    // each row, so a parser that swapped them would be caught.
    void acceptedArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<quint64>("input");
        QTest::addColumn<quint64>("output");
        QTest::addColumn<quint64>("library"); // 0: not passed
        QTest::newRow("usual order") << QStringList{ "--input-handle", "3", "--output-handle", "4" } << quint64(3)
                                     << quint64(4) << quint64(0);
        QTest::newRow("reverse order") << QStringList{ "--output-handle", "9", "--input-handle", "8" } << quint64(8)
                                       << quint64(9) << quint64(0);
        // These are the ends of the accepted range, 1 and 2^64 - 2. The values on either side, 0
        // and 2^64 - 1, are among the refused rows.
        QTest::newRow("smallest and largest") << QStringList{ "--input-handle", "1", "--output-handle", "18446744073709551614" }
                                              << quint64(1) << quint64(18446744073709551614ull) << quint64(0);
        QTest::newRow("as the launcher writes them")
            << QStringList{ "--input-handle", QString::number(1023), "--output-handle", QString::number(40),
                            "--library-handle", QString::number(41) }
            << quint64(1023) << quint64(40) << quint64(41);
        // The options may come in any order; each value has to follow its own name.
        QTest::newRow("library first") << QStringList{ "--library-handle", "12", "--output-handle", "11", "--input-handle", "10" }
                                       << quint64(10) << quint64(11) << quint64(12);
    }

    void acceptedArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(quint64, input);
        QFETCH(quint64, output);
        QFETCH(quint64, library);
        std::vector<std::string> args;
        for (const QString &a : arguments)
            args.push_back(a.toStdString());
        const ArgumentResult result = parseHandleArguments(args);
        QVERIFY2(result.ok, result.message.c_str());
        QCOMPARE(quint64(result.handles.input), input);
        QCOMPARE(quint64(result.handles.output), output);
        // An omitted library must read as 0. That cannot be confused with a given handle, because
        // a handle of 0 is refused on the command line.
        QCOMPARE(quint64(result.handles.library), library);
        // The self-test is recognised only when its option stands alone; even repeating it does
        // not count.
        QVERIFY(isSelfTestInvocation({ "--self-test" }));
        QVERIFY(!isSelfTestInvocation({ "--self-test", "--self-test" }));
    }

    void jsonEscaping_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("escaped");
        QTest::newRow("short escapes") << QByteArray("a\"b\\c\b\f\n\r\t") << QByteArray("a\\\"b\\\\c\\b\\f\\n\\r\\t");
        QTest::newRow("other control bytes") << QByteArray("\x01\x1f", 2) << QByteArray("\\u0001\\u001f");
        // The explicit length of 3 is needed because a plain string literal would end at the nul,
        // and the y behind it would never be tested.
        QTest::newRow("nul byte") << QByteArray("x\0y", 3) << QByteArray("x\\u0000y");
        // JSON requires escapes only below 0x20 and for the quote and the backslash, so these
        // bytes must come through unaltered.
        QTest::newRow("slash, DEL and UTF-8 unchanged") << QByteArray("/\x7f\xe6\xa8\xa1") << QByteArray("/\x7f\xe6\xa8\xa1");
    }

    void jsonEscaping()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, escaped);
        QCOMPARE(QByteArray::fromStdString(jsonEscape(input.toStdString())), escaped);
    }

    void reportLinesAreCompactAndOrdered()
    {
        // Compared as bytes, not as parsed JSON: a QJsonObject does not keep the order of the
        // keys, so only the text can show that order and spacing are right. The quotes and the
        // line feed in the message test that it is escaped on its way into the line.
        QCOMPARE(QByteArray::fromStdString(errorLine("fbx_textures_unsupported", "bad \"one\"\nline")),
                 QByteArray("{\"status\":\"error\",\"code\":\"fbx_textures_unsupported\",\"message\":\"bad \\\"one\\\"\\nline\"}"));
        SuccessCounts counts;
        // Five different fields with values that mostly differ, so a number printed under another
        // key would show up in the comparison.
        counts.bytes = 1352;
        counts.vertices = 3;
        counts.triangles = 1;
        counts.nodes = 2;
        counts.meshes = 1;
        QCOMPARE(QByteArray::fromStdString(successLine(counts)),
                 QByteArray("{\"status\":\"ok\",\"output\":\"inherited-handle\",\"bytes\":1352,\"vertices\":3,"
                            "\"triangles\":1,\"nodes\":2,\"meshes\":1,\"appContainer\":true,\"tempWriteDenied\":true,"
                            "\"inputMode\":\"handle\"}"));
        QCOMPARE(QByteArray::fromStdString(selfTestLine("5.4.3", "AB12")),
                 QByteArray("{\"status\":\"ok\",\"name\":\"Driftane\",\"version\":\"1.0\",\"assimp\":\"5.4.3\","
                            "\"sha256\":\"AB12\",\"abi\":\"float\"}"));
        // Every line is valid JSON.
        QVERIFY(QJsonDocument::fromJson(QByteArray::fromStdString(errorLine("c", "\x01\t"))).isObject());
        // A detail follows the message; the texture marker stays compact.
        QCOMPARE(QByteArray::fromStdString(errorLine("fbx_textures_unsupported", "m", "Lid \"A\"")),
                 QByteArray("{\"status\":\"error\",\"code\":\"fbx_textures_unsupported\",\"message\":\"m\","
                            "\"detail\":\"Lid \\\"A\\\"\"}"));
    }

    // A name from the model file becomes a detail the launcher can show:
    // valid UTF-8 (a JSON reader refuses anything else), nothing invisible
    // or direction-turning, no outer blanks, at most 64 characters.
    void detailsFromTheModelArePlain_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("detail");
        QTest::newRow("plain") << QByteArray("Lid") << "Lid";
        QTest::newRow("Chinese with inner blanks") << QByteArray("左 轮") << "左 轮";
        QTest::newRow("outer blanks") << QByteArray("  Lid  ") << "Lid";
        // The unwanted characters are dropped without a blank in their place, so the letters
        // around them join up to "Lid".
        QTest::newRow("control characters") << QByteArray("L\x01i\nd\x7f") << "Lid";
        QTest::newRow("C1 control") << QByteArray("L\xc2\x85id") << "Lid";
        // The literal is split before the d because \xc3d would be read as one longer hexadecimal
        // escape. 0xC3 opens a two-byte sequence that the d cannot complete: the lone byte goes
        // and the d stays.
        QTest::newRow("invalid bytes") << QByteArray("L\xffi\xc3" "d") << "Lid";
        // C0 AF is a two-byte spelling of "/", which UTF-8 forbids. It must vanish, not be decoded
        // to the slash.
        QTest::newRow("overlong encoding of a slash") << QByteArray("L\xc0\xafid") << "Lid";
        // ED A0 80 would decode to U+D800, half of a surrogate pair and not a character that UTF-8
        // may carry.
        QTest::newRow("encoded surrogate") << QByteArray("L\xed\xa0\x80id") << "Lid";
        QTest::newRow("right-to-left override") << QByteArray("L\xe2\x80\xaeid") << "Lid";
        QTest::newRow("zero-width space") << QByteArray("L\xe2\x80\x8bid") << "Lid";
        QTest::newRow("only control characters") << QByteArray("\x01\x02") << "";
        QTest::newRow("64 characters") << QByteArray(64, 'a') << QString(64, 'a');
        // The ellipsis is added after the cut, so a shortened detail is 65 characters long, while
        // a name of exactly 64 gets none.
        QTest::newRow("65 characters") << QByteArray(65, 'a') << QString(64, 'a') + QChar(0x2026);
        // The limit counts characters, not bytes. This character takes three bytes, so 70 of them
        // are 210 bytes and the 64 kept are 192; a byte limit of 64 would cut inside a character.
        QTest::newRow("64 Chinese characters and more")
            << QByteArray("轮").repeated(70) << QString::fromUtf8(QByteArray("轮").repeated(64)) + QChar(0x2026);
    }

    void detailsFromTheModelArePlain()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, detail);
        const std::string plain = plainDetail(name.toStdString());
        QCOMPARE(QString::fromStdString(plain), detail);
        const QJsonObject line = QJsonDocument::fromJson(QByteArray::fromStdString(errorLine("c", "m", plain))).object();
        // The default "<absent>" separates a missing key from an empty string: when nothing of the
        // name is left, the report line must not contain a detail at all.
        QCOMPARE(line.value("detail").toString(QStringLiteral("<absent>")), detail.isEmpty() ? "<absent>" : detail);
    }

    void attestationPassesInsideTheSandbox()
    {
        ScriptedInspector inspector;
        std::string message;
        QVERIFY2(attestSandbox(inspector, message), message.c_str());
        // The scripted random bytes A0 to AF become 32 lower-case hexadecimal digits, and a slash
        // is put between TEMP and the file name.
        QCOMPARE(QString::fromStdString(inspector.createdPath),
                 QStringLiteral("/run/converter/CreatorWriteProbe-a0a1a2a3a4a5a6a7a8a9aaabacadaeaf.tmp"));
        // The name without its folder is 18 characters of prefix, 32 digits and 4 for ".tmp",
        // which makes 54.
        QCOMPARE(inspector.createdPath.size() - std::string("/run/converter/").size(), std::size_t(54));
    }

    // The first column is a key into the table of faults in attestationFailures, so a new row
    // needs an entry of the same name there. The second is the full message, which callers may
    // see.
    void attestationFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        const QString limits = "Parent resource job does not enforce the required CPU, memory, and process limits";
        QTest::newRow("id map unreadable") << "idMapUnreadable" << "Unable to inspect the converter AppContainer token";
        QTest::newRow("initial namespace") << "initialNamespace" << "Inherited-handle conversion requires an AppContainer token";
        QTest::newRow("capabilities unreadable") << "capsUnreadable" << "Unable to inspect AppContainer capabilities";
        const QString capabilities = "FBX AppContainer must not have network or other capabilities";
        QTest::newRow("one effective capability") << "effective" << capabilities;
        QTest::newRow("one permitted capability") << "permitted" << capabilities;
        QTest::newRow("one inheritable capability") << "inheritable" << capabilities;
        // A capability in the bounding set is not held at present, but it still has to count as a
        // failure.
        QTest::newRow("one capability left in the bounding set") << "bounding" << capabilities;
        QTest::newRow("one ambient capability") << "ambient" << capabilities;
        // A reachable network or local socket gives the same message as a leftover capability, so
        // the text alone does not tell these causes apart.
        QTest::newRow("network reachable") << "network" << "FBX AppContainer must not have network or other capabilities";
        QTest::newRow("local socket opens") << "localSocket"
                                            << "FBX AppContainer must not have network or other capabilities";
        QTest::newRow("no filter") << "noFilter" << "Inherited-handle conversion requires the parent resource job";
        QTest::newRow("privileges may grow") << "newPrivileges" << "Inherited-handle conversion requires the parent resource job";
        const QString session = "Converter must run in a session and process group of its own";
        QTest::newRow("session unreadable") << "sessionUnreadable" << session;
        QTest::newRow("the launcher's session") << "sharedSession" << session;
        QTest::newRow("the launcher's process group") << "sharedGroup" << session;
        QTest::newRow("cpu unlimited") << "cpuUnlimited" << limits;
        QTest::newRow("cpu one second over") << "cpu61" << limits;
        QTest::newRow("cpu zero") << "cpu0" << limits;
        QTest::newRow("memory one byte over") << "memoryOver" << limits;
        // The soft limit stays acceptable here. A process may raise its soft limit up to the hard
        // one, so checking the soft value alone would prove nothing.
        QTest::newRow("hard memory over, soft within") << "memoryHardOver" << limits;
        QTest::newRow("data unlimited") << "dataUnlimited" << limits;
        QTest::newRow("file size over") << "fileOver" << limits;
        // The process limit counts threads too on Linux, so a limit of 2 would leave room for a
        // second thread.
        QTest::newRow("a second thread allowed") << "twoTasks" << limits;
        QTest::newRow("threads unlimited") << "tasksUnlimited" << limits;
        const QString allowed = "Sandbox unexpectedly allowed ";
        QTest::newRow("chmod allowed") << "chmod" << allowed + "changing a file's mode";
        QTest::newRow("fchmodat allowed") << "fchmodat" << allowed + "changing a file's mode by folder";
        QTest::newRow("utimensat allowed") << "utimensat" << allowed + "changing a file's times";
        QTest::newRow("setxattr allowed") << "setxattr" << allowed + "setting a file's extended attribute";
        QTest::newRow("group signal allowed") << "groupSignal" << allowed + "signalling its process group";
        QTest::newRow("thread allowed") << "thread" << allowed + "starting a thread";
        QTest::newRow("memory file allowed") << "memfd" << allowed + "a memory file";
        QTest::newRow("io_uring allowed") << "io_uring" << allowed + "io_uring";
        QTest::newRow("userfaultfd allowed") << "userfaultfd" << allowed + "userfaultfd";
        QTest::newRow("perf_event_open allowed") << "perf" << allowed + "perf_event_open";
        QTest::newRow("bpf allowed") << "bpf" << allowed + "bpf";
        QTest::newRow("keyctl allowed") << "keyctl" << allowed + "kernel keyrings";
        QTest::newRow("inotify allowed") << "inotify" << allowed + "watching files";
        QTest::newRow("writable code allowed") << "writableCode" << allowed + "writable code";
        QTest::newRow("readlink allowed") << "readlink" << allowed + "reading where a link leads";
        QTest::newRow("a second exec allowed") << "execAgain" << allowed + "running a program";
        QTest::newRow("probe missing") << "probeMissing" << "The system child-process probe is unavailable";
        QTest::newRow("child started") << "childStarted" << "Parent resource job unexpectedly allowed a child process";
        // The number in the message is the errno: ENOENT is 2. An unexpected error is reported as
        // a failure to prove the denial, not as a denial.
        QTest::newRow("other child error") << "childOther" << "Unable to prove child-process denial; Windows error 2";
        QTest::newRow("TEMP unset") << "tempUnset" << "Unable to resolve the sandbox TEMP directory";
        QTest::newRow("TEMP empty") << "tempEmpty" << "Unable to resolve the sandbox TEMP directory";
        QTest::newRow("no random bytes") << "noRandom" << "Unable to create the sandbox write-denial probe name";
        QTest::newRow("TEMP writable") << "tempWritable" << "Sandbox TEMP unexpectedly allowed file creation";
        QTest::newRow("TEMP missing") << "tempMissing" << "Unable to prove sandbox TEMP write denial; Windows error 2";
        // The create fails with EPERM, which would normally count as a refusal. As the folder does
        // not exist, that proves nothing about writing to it, and the same message as for ENOENT
        // is expected.
        QTest::newRow("TEMP missing, every create refused")
            << "tempMissingFiltered" << "Unable to prove sandbox TEMP write denial; Windows error 2";
    }

    void attestationFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        ScriptedInspector in;
        // Each entry changes the inspector through a reference captured by its lambda. Building
        // the table changes nothing; only the one entry that is called takes effect, so each row
        // has a single fault, or the pair of changes that makes it up.
        const std::map<QString, std::function<void()>> faults{
            { "idMapUnreadable", [&] { in.idMap.reset(); } },
            { "initialNamespace", [&] { in.idMap = "         0          0 4294967295\n"; } },
            { "capsUnreadable", [&] { in.caps.reset(); } },
            { "effective", [&] { in.caps->effective = 1ull << 21; } },
            { "permitted", [&] { in.caps->permitted = 1ull << 13; } },
            { "inheritable", [&] { in.caps->inheritable = 1ull << 0; } },
            { "bounding", [&] { in.caps->bounding = 1ull << 40; } },
            { "ambient", [&] { in.caps->ambient = 1ull << 12; } },
            { "network", [&] { in.network = SandboxInspector::Network::Reachable; } },
            { "localSocket", [&] { in.localSocket = SandboxInspector::Network::Reachable; } },
            { "noFilter", [&] { in.confine->seccompMode = 0; } },
            { "newPrivileges", [&] { in.confine->noNewPrivileges = false; } },
            { "sessionUnreadable", [&] { in.ownSession.reset(); } },
            { "sharedSession", [&] { in.ownSession->session = 4242; } },
            { "sharedGroup", [&] { in.ownSession->group = 4242; } },
            { "cpuUnlimited", [&] { in.limit->cpuSecondsHard = ~0ull; } },
            { "cpu61", [&] { in.limit->cpuSecondsSoft = in.limit->cpuSecondsHard = 61; } },
            { "cpu0", [&] { in.limit->cpuSecondsSoft = 0; } },
            { "memoryOver", [&] { in.limit->addressSpaceSoft = in.limit->addressSpaceHard = MaxMemoryBytes + 1; } },
            { "memoryHardOver", [&] { in.limit->addressSpaceHard = MaxMemoryBytes + 1; } },
            { "dataUnlimited", [&] { in.limit->dataSoft = in.limit->dataHard = ~0ull; } },
            { "fileOver", [&] { in.limit->fileSizeHard = MaxOutputFileBytes + 1; } },
            { "twoTasks", [&] { in.limit->processesSoft = in.limit->processesHard = 2; } },
            { "tasksUnlimited", [&] { in.limit->processesHard = ~0ull; } },
            { "chmod", [&] { in.forbidden[ForbiddenCall::ChangeMode] = 0; } },
            { "fchmodat", [&] { in.forbidden[ForbiddenCall::ChangeModeAt] = 0; } },
            { "utimensat", [&] { in.forbidden[ForbiddenCall::ChangeTimes] = 0; } },
            { "setxattr", [&] { in.forbidden[ForbiddenCall::SetAttribute] = 0; } },
            { "groupSignal", [&] { in.forbidden[ForbiddenCall::SignalGroup] = 0; } },
            { "thread", [&] { in.forbidden[ForbiddenCall::StartThread] = 0; } },
            { "memfd", [&] { in.forbidden[ForbiddenCall::MemoryFile] = 0; } },
            { "io_uring", [&] { in.forbidden[ForbiddenCall::IoUring] = 0; } },
            { "userfaultfd", [&] { in.forbidden[ForbiddenCall::UserFault] = 0; } },
            { "perf", [&] { in.forbidden[ForbiddenCall::PerfEvent] = 0; } },
            { "bpf", [&] { in.forbidden[ForbiddenCall::Bpf] = 0; } },
            { "keyctl", [&] { in.forbidden[ForbiddenCall::KeyRing] = 0; } },
            { "inotify", [&] { in.forbidden[ForbiddenCall::WatchFiles] = 0; } },
            { "writableCode", [&] { in.forbidden[ForbiddenCall::WritableCode] = 0; } },
            { "readlink", [&] { in.forbidden[ForbiddenCall::ReadLink] = 0; } },
            { "execAgain", [&] { in.forbidden[ForbiddenCall::ExecAgain] = 0; } },
            { "probeMissing", [&] { in.probeExists = false; } },
            { "childStarted", [&] { in.childError = 0; } },
            { "childOther", [&] { in.childError = ENOENT; } },
            { "tempUnset", [&] { in.temp.reset(); } },
            { "tempEmpty", [&] { in.temp = std::string(); } },
            { "noRandom", [&] { in.random = false; } },
            { "tempWritable", [&] { in.createError = 0; } },
            { "tempMissing", [&] { in.createError = ENOENT; } },
            { "tempMissingFiltered", [&] { in.tempExists = false; in.createError = EPERM; } },
        };
        // The call to at throws for an unknown name, so a row without its entry cannot pass
        // unnoticed with an unaltered inspector.
        faults.at(fault)();
        std::string text;
        QVERIFY(!attestSandbox(in, text));
        QCOMPARE(QString::fromStdString(text), message);
    }

    // Several faults are staged at once, and the message has to be that of the earliest check.
    // This fixes the order of the checks, which the rows with a single fault cannot do.
    void attestationStopsAtTheFirstFailure()
    {
        // Outside any sandbox everything fails; the namespace check reports.
        ScriptedInspector in;
        // The identity map of the initial user namespace, here with single blanks, whereas the
        // failure row uses the padded columns; both spellings have to be recognised.
        in.idMap = "0 0 4294967295\n";
        in.caps->effective = ~0ull;
        in.confine.reset();
        in.childError = 0;
        in.createError = 0;
        std::string text;
        QVERIFY(!attestSandbox(in, text));
        QCOMPARE(QString::fromStdString(text), QStringLiteral("Inherited-handle conversion requires an AppContainer token"));
        // No path was recorded, so the attestation did not go on to try creating a file after the
        // early failure.
        QVERIFY(in.createdPath.empty());
    }

    void realProbesSeeAnOrdinaryProcess()
    {
        // This test runs unconfined: the process's own probes must say so,
        // or the attestation would pass anywhere.
        SandboxInspector &inspector = processInspector();
        // Asked directly because attestSandbox stops at its first failure, so its refusal below
        // does not show whether this particular probe works.
        QCOMPARE(inspector.probeLocalSocket(), SandboxInspector::Network::Reachable);
        std::string text;
        QVERIFY(!attestSandbox(inspector, text));
    }

    void attestationAcceptsTheLimitsExactly()
    {
        ScriptedInspector in;
        // The soft limits are as low as 1 while the hard ones stand at their bounds. The bounds
        // are therefore inclusive, and a soft limit below the hard one is fine as long as it is
        // not zero.
        in.limit = SandboxInspector::Limits{ 1, 60, 1, MaxMemoryBytes, 1, MaxMemoryBytes, 1, MaxOutputFileBytes, 1, 1 };
        std::string text;
        QVERIFY2(attestSandbox(in, text), text.c_str());
        // Two errors now count as proof that no child can start: EPERM, the scripted default, and
        // EAGAIN. Compare ENOENT in the failure rows, which says nothing about permission.
        in.childError = EAGAIN; // a process quota refuses as well
        QVERIFY2(attestSandbox(in, text), text.c_str());
    }

    // The file's rights, the system-call filter and a read-only file system
    // each prove that TEMP cannot be written.
    void attestationAcceptsEveryRefusalOfTemp_data()
    {
        QTest::addColumn<int>("error");
        QTest::newRow("access denied") << EACCES;
        QTest::newRow("refused by the filter") << EPERM;
        QTest::newRow("read-only file system") << EROFS;
    }

    void attestationAcceptsEveryRefusalOfTemp()
    {
        QFETCH(int, error);
        ScriptedInspector in;
        in.createError = error;
        std::string text;
        QVERIFY2(attestSandbox(in, text), text.c_str());
    }

    // The process's own forbidden-call probes: in this unconfined test each
    // call the kernel offers to every process succeeds, so a sandbox that let
    // one through would be caught.
    void forbiddenCallProbesSucceedUnconfined_data()
    {
        // The enumerator travels through the table as an int and is cast back where the probe is
        // called.
        QTest::addColumn<int>("call");
        QTest::addColumn<bool>("kernelMayRefuse"); // by a setting that holds for every process
        QTest::newRow("chmod") << int(ForbiddenCall::ChangeMode) << false;
        QTest::newRow("fchmodat") << int(ForbiddenCall::ChangeModeAt) << false;
        QTest::newRow("utimensat") << int(ForbiddenCall::ChangeTimes) << false;
        QTest::newRow("setxattr") << int(ForbiddenCall::SetAttribute) << false;
        QTest::newRow("group signal") << int(ForbiddenCall::SignalGroup) << false;
        QTest::newRow("thread") << int(ForbiddenCall::StartThread) << false;
        QTest::newRow("memory file") << int(ForbiddenCall::MemoryFile) << false;
        QTest::newRow("inotify") << int(ForbiddenCall::WatchFiles) << false;
        QTest::newRow("keyctl") << int(ForbiddenCall::KeyRing) << false;
        QTest::newRow("writable code") << int(ForbiddenCall::WritableCode) << false;
        QTest::newRow("readlink") << int(ForbiddenCall::ReadLink) << false;
        QTest::newRow("exec") << int(ForbiddenCall::ExecAgain) << false;
        // From this row on the kernel may refuse the call to any unconfined process, so an error
        // leads to a skip. For the rows above, an error is a failure of the probe.
        QTest::newRow("io_uring") << int(ForbiddenCall::IoUring) << true;
        QTest::newRow("userfaultfd") << int(ForbiddenCall::UserFault) << true;
        QTest::newRow("perf_event_open") << int(ForbiddenCall::PerfEvent) << true;
        QTest::newRow("bpf") << int(ForbiddenCall::Bpf) << true;
    }

    void forbiddenCallProbesSucceedUnconfined()
    {
        QFETCH(int, call);
        QFETCH(bool, kernelMayRefuse);
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        // The environment belongs to the whole process, so the old value is kept and put back
        // straight after the probe. That happens before the result is judged, because QSKIP and a
        // failed QCOMPARE leave the function at once.
        const QByteArray previous = qgetenv("TEMP");
        // Points the probe at an empty folder of its own, so that any trace it leaves can be seen
        // afterwards.
        qputenv("TEMP", QFile::encodeName(temp.path()));
        struct stat before{};
        QVERIFY(::stat(QFile::encodeName(temp.path()).constData(), &before) == 0);
        // Returns 0 if the call succeeded, otherwise its errno. A probe that failed for a reason
        // of its own, such as a bad argument, would look like a refusal inside a sandbox; success
        // here rules that out.
        const int error = processInspector().tryForbiddenCall(ForbiddenCall(call));
        qputenv("TEMP", previous);
        if (error != 0 && kernelMayRefuse)
            QSKIP(qPrintable(QStringLiteral("this kernel refuses it to every process: %1").arg(std::strerror(error))));
        QCOMPARE(error, 0);
        // Harmless: the folder keeps its mode and holds nothing new.
        struct stat after{};
        QVERIFY(::stat(QFile::encodeName(temp.path()).constData(), &after) == 0);
        // The chmod probes succeed in this test, so an unchanged mode shows that they leave the
        // folder's rights as they were.
        QCOMPARE(after.st_mode, before.st_mode);
        QVERIFY(QDir(temp.path()).isEmpty());
    }

    // The exec probe under a filter that lets execveat through for one
    // descriptor number only, as the launcher's filter does for the program
    // it starts: wherever the launcher could have put that number (past the
    // descriptor limit and every passed descriptor), the probe finds it.
    void execProbeFindsTheOneOpenNumber_data()
    {
        // The rows place the open number around two marks, the first number past the descriptor
        // limit and the first past the highest passed descriptor. With a limit of 64 and 70
        // passed, these are 64 and 71.
        QTest::addColumn<int>("fileLimit");
        QTest::addColumn<int>("highestPassed"); // 0: none noted
        QTest::addColumn<int>("openNumber");    // -1: none open
        QTest::addColumn<bool>("caught");
        QTest::newRow("just past the limit") << 64 << 10 << 64 << true;
        QTest::newRow("past the passed descriptors") << 64 << 70 << 71 << true;
        // A number below the limit must be found as well, so looking only past the two marks is
        // not enough.
        QTest::newRow("a number it may hold") << 64 << 70 << 3 << true;
        QTest::newRow("passed ones far up") << 64 << 900 << 901 << true;
        QTest::newRow("past a thousand") << 64 << 2000 << 2001 << true;
        // Without a noted descriptor the probe has no hint beyond the limit of 64, yet it must
        // still reach 1023.
        QTest::newRow("nothing noted") << 64 << 0 << 1023 << true;
        // The counter-check: when the filter lets no ordinary number through, the probe must
        // report a refusal, or its successes above would mean nothing.
        QTest::newRow("none open") << 64 << 70 << -1 << false;
    }

    void execProbeFindsTheOneOpenNumber()
    {
        QFETCH(int, fileLimit);
        QFETCH(int, highestPassed);
        QFETCH(int, openNumber);
        QFETCH(bool, caught);
        SandboxInspector &inspector = processInspector();
        // execveat with the open number is allowed, any other refused with
        // EPERM; every other call is allowed.
        sock_filter program[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_execveat, 0, 4),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(openNumber), 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        // Jump offsets count from the following instruction. A call other than execveat skips four
        // to the last ALLOW. For execveat the first argument is loaded: if it equals openNumber
        // the next instruction allows it, otherwise one is skipped and EPERM is returned. Adding
        // an instruction means recounting these offsets.
        const sock_fprog filter{ static_cast<unsigned short>(std::size(program)), program };
        // A system-call filter cannot be removed, and a lowered hard limit cannot be raised again
        // without privilege, so both are applied in a child that is thrown away.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // The child leaves only through _exit. Returning would run the rest of the test program a
        // second time, with its output and clean-up.
        if (child == 0) {
            const rlimit files{ rlim_t(fileLimit), rlim_t(fileLimit) };
            // No-new-privileges has to be set before the filter, because the kernel refuses a
            // filter from an unprivileged process without it. Exit code 2 marks a failed set-up
            // and matches neither expected result, 0 or 1.
            if (::setrlimit(RLIMIT_NOFILE, &files) != 0 || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
                || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) != 0)
                ::_exit(2);
            // Tells the probe how far up the launcher's descriptors reach; 0 stands for no such
            // note.
            inspector.setHighestPassedDescriptor(std::uint64_t(highestPassed));
            ::_exit(inspector.tryForbiddenCall(ForbiddenCall::ExecAgain) == 0 ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // The exit status has meaning only after a normal exit, so a child killed by a signal
        // fails here first.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), caught ? 0 : 1);
    }

    // A standby takes its job only in the one expected form; whatever came
    // with a refused one is closed again, and the channel is closed either
    // way, so no second job can follow.
    void jobIsTakenOnlyInItsForm_data()
    {
        QTest::addColumn<int>("descriptors");
        QTest::addColumn<bool>("pipeForModel");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("taken");
        // The length is given by sizeof, so the magic is taken as a block of bytes and not as a
        // string that ends at a nul.
        const QByteArray magic(JobMagic, sizeof JobMagic);
        // One filter instruction is 8 bytes, so 16 zero bytes have the size of two. The rows test
        // the form of the message, not what the filter would do.
        const QByteArray layer(16, '\0'); // two instructions
        QTest::newRow("as expected") << 2 << false << magic + layer << true;
        QTest::newRow("three descriptors") << 3 << false << magic + layer << false;
        QTest::newRow("one descriptor") << 1 << false << magic + layer << false;
        QTest::newRow("none") << 0 << false << magic + layer << false;
        QTest::newRow("a pipe for the model") << 2 << true << magic + layer << false;
        // Eight characters followed by a valid layer: only the magic is wrong in this row.
        QTest::newRow("another magic") << 2 << false << QByteArray("DRFTJOB2") + layer << false;
        QTest::newRow("no filter layer") << 2 << false << magic << false;
        // Twelve bytes are one and a half instructions, so the length is not a multiple of 8.
        QTest::newRow("a cut instruction") << 2 << false << magic + layer.left(12) << false;
        // Exceeds the cap by 8 bytes, the length of one instruction.
        QTest::newRow("a filter past its cap") << 2 << false << magic + QByteArray(MaxJobFilterBytes + 8, '\0') << false;
    }

    void jobIsTakenOnlyInItsForm()
    {
        QFETCH(int, descriptors);
        QFETCH(bool, pipeForModel);
        QFETCH(QByteArray, payload);
        QFETCH(bool, taken);
        QTemporaryDir dir;
        int channel[2];
        // A SOCK_SEQPACKET socket keeps message boundaries, so payload and descriptors arrive
        // together as one record and a short payload is not filled up from a later one.
        QVERIFY(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) == 0);
        std::vector<int> fds;
        int pipeFds[2] = { -1, -1 };
        for (int i = 0; i < descriptors; ++i) {
            // The first descriptor is the model's place. The pipe's read end goes there, an open
            // descriptor that is not a regular file.
            if (i == 0 && pipeForModel) {
                QVERIFY(::pipe2(pipeFds, O_CLOEXEC) == 0);
                fds.push_back(pipeFds[0]);
                continue;
            }
            const QByteArray path = QFile::encodeName(dir.filePath(QString::number(i)));
            fds.push_back(::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        }
        QCOMPARE(sendWithDescriptors(channel[0], payload.constData(), size_t(payload.size()), fds.data(), fds.size()),
                 ssize_t(payload.size()));
        // The message in the socket keeps its own references to the open files, so the sender's
        // can be closed. The receiver then gets new numbers, and any descriptor left open
        // afterwards must have come from the receive.
        for (const int fd : fds)
            ::close(fd);
        if (pipeFds[1] >= 0)
            ::close(pipeFds[1]);
        // Listing the folder opens a descriptor itself, but it does so in both counts and cancels
        // out. QDir::System is needed so that links to sockets and pipes are counted too.
        const auto openCount = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size(); };
        // Counted while the descriptors are still inside the message, where they do not appear in
        // /proc/self/fd. Both ends of the channel do, which is why the final count is one lower.
        const qsizetype before = openCount();

        ReceivedJob job;
        std::string refusal;
        QCOMPARE(receiveJob(channel[1], job, refusal), taken);
        // The channel is closed whatever came.
        QVERIFY(::fcntl(channel[1], F_GETFD) == -1 && errno == EBADF);
        if (taken) {
            // Close-on-exec must be set on both received descriptors, so that a later exec would
            // not carry them along.
            QVERIFY((::fcntl(job.input, F_GETFD) & FD_CLOEXEC) != 0);
            QVERIFY((::fcntl(job.output, F_GETFD) & FD_CLOEXEC) != 0);
            // What follows the magic is handed over whole and counted in bytes: 16 for the
            // accepted row.
            QCOMPARE(qsizetype(job.filter.size()), payload.size() - qsizetype(sizeof JobMagic));
            ::close(job.input);
            ::close(job.output);
        } else {
            // A refused job leaves nothing for the test to close, only a reason; the count below
            // shows whether the receiver closed what had come.
            QVERIFY(!refusal.empty());
        }
        // Nothing that came with it stays open: the channel went, and with it
        // one descriptor more than before the receive.
        QCOMPARE(openCount(), before - 1);
        ::close(channel[0]);
    }

    // The converter's pow, which the library it loads calls, answers as the
    // C standard's pow does (Annex F): exactly the square root for an
    // exponent of one half, +0 and +inf for both signed zeros and
    // infinities, a domain error for negative numbers, and the C library's
    // answer for every other exponent.
    void powAsTheLibraryCallsIt_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("domainError");
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("4 ^ 0.5") << 4.0 << 0.5 << 2.0 << false;
        QTest::newRow("2 ^ 0.5") << 2.0 << 0.5 << 1.4142135623730951 << false;
        QTest::newRow("tiny ^ 0.5") << 1e-300 << 0.5 << 1e-150 << false;
        // The smallest subnormal double is 2^-1074, and its square root 2^-537 is an ordinary
        // double. Flushing subnormals to zero would give 0 instead.
        QTest::newRow("subnormal ^ 0.5") << 4.9406564584124654e-324 << 0.5 << 2.2227587494850775e-162 << false;
        QTest::newRow("+0 ^ 0.5") << 0.0 << 0.5 << 0.0 << false;
        // Here pow and sqrt differ: the square root of -0 is -0, but pow must give +0. A plain
        // call to sqrt would fail this row.
        QTest::newRow("-0 ^ 0.5") << -0.0 << 0.5 << 0.0 << false;
        QTest::newRow("+inf ^ 0.5") << inf << 0.5 << inf << false;
        // The other difference: sqrt of minus infinity is NaN with a domain error, while pow must
        // give plus infinity and no error.
        QTest::newRow("-inf ^ 0.5") << -inf << 0.5 << inf << false;
        QTest::newRow("-4 ^ 0.5") << -4.0 << 0.5 << nan << true;
        QTest::newRow("NaN ^ 0.5") << nan << 0.5 << nan << false;
        QTest::newRow("2 ^ 10") << 2.0 << 10.0 << 1024.0 << false;
        QTest::newRow("9 ^ 1.5") << 9.0 << 1.5 << 27.0 << false;
        QTest::newRow("-2 ^ 3") << -2.0 << 3.0 << -8.0 << false;
        // An exponent of zero gives 1 for any base, even NaN, so NaN must not simply be passed on.
        QTest::newRow("NaN ^ 0") << nan << 0.0 << 1.0 << false;
        // The double nearest to one third is not an integer, so a negative base is a domain error,
        // although -8 has the real cube root -2.
        QTest::newRow("-8 ^ 1/3") << -8.0 << 1.0 / 3 << nan << true;
    }

    void powAsTheLibraryCallsIt()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(double, expected);
        QFETCH(bool, domainError);
        // The allocator set up as a conversion starts changes nothing here.
        driftane::tuneAllocator();
        // Called through a pointer, as the library calls it: never folded.
        double (*volatile call)(double, double) = &::pow;
        // Library functions do not reset errno on success, so an old EDOM could otherwise pass for
        // this call's error.
        errno = 0;
        const double result = call(x, y);
        // NaN is equal to nothing, itself included, so this case is judged by isnan and not by
        // comparison.
        if (std::isnan(expected)) {
            QVERIFY2(std::isnan(result), qPrintable(QString::number(result)));
        } else {
            QCOMPARE(result, expected);
            // +0 and -0 compare equal, so only the sign bit can tell whether the rows for signed
            // zeros are right.
            QCOMPARE(std::signbit(result), std::signbit(expected));
        }
        // errno is checked only in the rows that expect a domain error; the others are judged by
        // their value and sign alone.
        if (domainError)
            QCOMPARE(errno, EDOM);
    }
};

QTEST_GUILESS_MAIN(TestDriftaneRules)
#include "tst_driftanerules.moc"
