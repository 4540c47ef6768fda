#pragma once

// The player as a user of this computer. What differs for a user who is not
// root (the converter sandbox's start, the locks, what another user left
// where the launcher keeps its state) is tested as such a user: one with a
// user id and a group id of its own, two different numbers, so that a mix-up
// of the two shows. CI runs the suite as root; the tests then choose those
// ids themselves and run the programs under test (or the whole test) as that
// user, from copies outside the checkout, which may lie below a folder only
// its owner may enter. Run by any other user, they run as that user.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

class QProcess;
class QProcessEnvironment;

namespace TestSupport {

struct PlayerIds
{
    uid_t uid = 0;
    gid_t gid = 0;
};

// As root: a user id and a group id that no account or group of this
// computer names (the same for the whole run of a test); otherwise this
// process's own.
PlayerIds playerIds();

// Whether this process starts others as a user other than itself (it runs
// as root).
bool becomesPlayer();

// A folder outside the checkout that every user may enter, holding copies of
// programs of the build for the player to run and the player's own home.
class PlayerArea
{
public:
    PlayerArea();
    PlayerArea(const PlayerArea &) = delete;
    PlayerArea &operator=(const PlayerArea &) = delete;

    bool isValid() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    // The player's home (mode 0700, the player's), and a temporary folder in it.
    QString home() const;
    QString temporaryFolder() const;
    // A folder every user may enter, for test folders the player works in
    // (given to the player with `give`).
    QString workFolder() const;

    // The copy of a file or folder of the build, at the same place below the
    // copies as below the build folder; a program's copy comes with copies of
    // the build's libraries it loads. Empty on failure, with the reason.
    QString copyOf(const QString &buildPath, QString *error = nullptr);
    QString copyRoot() const;

    // The environment the player's programs run with: home, temporary folder
    // and library copies of the player's; nothing that names root's folders.
    QProcessEnvironment environment(const QProcessEnvironment &base) const;
    // Makes `process` start as the player: its environment as above, ids
    // switched in the child before the program runs, in the player's home.
    void prepare(QProcess &process) const;

    // Gives `path` and everything below it (links as links) to the player.
    bool give(const QString &path) const;

private:
    QTemporaryDir m_dir;
    QString m_error;
    QStringList m_libraryFolders;
};

// Where a file of the build is for this test: its copy when the test runs
// as the player from copies (see rerunAsPlayer), else the path itself.
QString buildFile(const QString &path);

constexpr int kRunHere = -1;

// Run as root: copies this test program, the libraries of the build it
// loads and `alsoCopy` (files or folders of the build; relative paths are
// below the program's folder) into a PlayerArea and runs the copy as the
// player with the same arguments, its output going where this process's
// goes; returns its exit code. Otherwise returns kRunHere and the test runs
// in this process.
int rerunAsPlayer(int argc, char *argv[], const QStringList &alsoCopy);

// Whether the kernel lets this user build what the converter sandbox needs
// (Landlock, a system-call filter, and user, mount, PID, network, IPC and
// host-name namespaces with its own ids mapped and a /proc of their own),
// found with plain calls of the test's own. Where it does, a sandbox that
// does not start is a fault of the launcher's.
bool kernelOffersSandbox(QString *why);

enum class SandboxExpectation {
    Starts,        // the launcher's sandbox starts
    KernelRefuses, // the kernel refuses this user what it needs
    FailsToStart,  // the kernel offers it, the launcher's sandbox does not start
};
SandboxExpectation sandboxExpectation(QString *why);

} // namespace TestSupport

// In a test function that needs the converter sandbox: skips only where the
// kernel refuses it to this user; a sandbox that should start and does not
// fails the test.
#define TARSENN_REQUIRE_SANDBOX()                                                                                 \
    do {                                                                                                            \
        QString sandboxWhy;                                                                                         \
        const TestSupport::SandboxExpectation sandboxExpected = TestSupport::sandboxExpectation(&sandboxWhy);       \
        if (sandboxExpected == TestSupport::SandboxExpectation::KernelRefuses)                                     \
            QSKIP(qPrintable(QStringLiteral("the kernel refuses this user the converter sandbox: ") + sandboxWhy)); \
        QVERIFY2(sandboxExpected == TestSupport::SandboxExpectation::Starts,                                        \
                 qPrintable(QStringLiteral("the kernel offers what the converter sandbox needs, yet it does not "   \
                                           "start: ")                                                               \
                            + sandboxWhy));                                                                         \
    } while (false)

// In place of QTEST_GUILESS_MAIN for a test that runs as the player.
#define TARSENN_GUILESS_TEST_AS_PLAYER(TestObject, ...)                                                           \
    int main(int argc, char *argv[])                                                                                \
    {                                                                                                               \
        const int asPlayer = TestSupport::rerunAsPlayer(argc, argv, QStringList{__VA_ARGS__});                      \
        if (asPlayer != TestSupport::kRunHere)                                                                      \
            return asPlayer;                                                                                        \
        QCoreApplication app(argc, argv);                                                                           \
        TestObject tc;                                                                                              \
        return QTest::qExec(&tc, argc, argv);                                                                       \
    }
