#include "platform/systemshell.h"

#include "platform/programenvironment.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// xdg-open hands the target over and exits; its exit code says whether any
// program took it. An opener still running after the wait has started a
// program in the foreground, which counts as handed over: it is left to run.
constexpr int kShellOpenerWaitMs = 3000;

bool runOpener(const QString &target)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    auto *process = new QProcess;
    process->setProgram(opener);
    process->setArguments({ target });
    process->setProcessEnvironment(ProgramEnvironment::forPrograms());
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted(kShellOpenerWaitMs)) {
        delete process;
        return false;
    }
    if (process->waitForFinished(kShellOpenerWaitMs)) {
        const bool handed = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
        delete process;
        return handed;
    }
    // Still running: it is cleaned up when it ends.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    return true;
}

} // namespace

bool SystemShell::openUrl(const QUrl &url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    // The encoded form starts with the scheme, so it can never read as an option.
    return runOpener(url.toString(QUrl::FullyEncoded));
}

bool SystemShell::openFolder(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return false;
    return runOpener(QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded));
}

bool SystemShell::startDetached(const DetachedProcess &process, qint64 *pid, QString *error)
{
    if (process.program.isEmpty())
        return fail(error, QStringLiteral("no program"));
    QString program = process.program;
    if (!program.contains(QLatin1Char('/'))) {
        program = QStandardPaths::findExecutable(program);
        if (program.isEmpty())
            return fail(error, QStringLiteral("%1 is not on the search path").arg(process.program));
    }
    const QFileInfo info(program);
    if (!info.isFile() || !info.isExecutable())
        return fail(error, QStringLiteral("%1 is not an executable file").arg(program));
    QString reason;
    if (!isTrustedProgramFolder(info.absolutePath(), &reason))
        return fail(error, QStringLiteral("refusing to start %1: %2").arg(program, reason));

    QProcess p;
    p.setProgram(info.absoluteFilePath());
    p.setArguments(process.arguments);
    if (!process.workingDirectory.isEmpty())
        p.setWorkingDirectory(process.workingDirectory);
    p.setProcessEnvironment(process.environment ? *process.environment : ProgramEnvironment::forPrograms());
    p.setStandardInputFile(QProcess::nullDevice());
    qint64 started = 0;
    if (!p.startDetached(&started))
        return fail(error, p.errorString());
    if (pid)
        *pid = started;
    return true;
}
