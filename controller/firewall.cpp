// Game firewall: whether the system firewall blocks the game, and the repair
// through an elevated run of the launcher in its configuration mode.
#include "controller/launchercontroller.h"

#include "install/firewallcheck.h"
#include "platform/firewall.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

namespace {
// Holds the path of the game executable for which the player refused elevation, not a plain yes or
// no.
const QString kDeclinedKey = QStringLiteral("network/firewallDeclinedExecutable");
}

// The repair the player asks for. It drops a remembered refusal first, so the elevation prompt may
// appear again, and has no continuation because nothing waits for it.
void LauncherController::repairGameFirewall()
{
    if (m_firewallBusy)
        return;
    if (!gameInstalled()) {
        m_firewallStatus = QStringLiteral("未检测到本地游戏，请先下载安装Kestrafen");
        emit firewallChanged();
        return;
    }
    m_settings.remove(kDeclinedKey);
    // Forced: the helper runs even when nothing blocks or nothing can be read.
    runGameFirewallCheck(true, true, {});
}

// The check made without the player asking for it. The continuation runs on every path: at once
// when no game is installed or a check is already running, otherwise after the outcome has been
// applied. Callers can therefore put their next step in it without handling failures.
void LauncherController::ensureGameFirewallAccess(bool forgetDeclined, std::function<void()> continuation)
{
    if (!gameInstalled()) {
        if (continuation)
            continuation();
        return;
    }
    if (forgetDeclined)
        m_settings.remove(kDeclinedKey);
    // The player refused the prompt for this program once: never ask again
    // until a repair or an install clears the refusal.
    const QString declined = m_settings.value(kDeclinedKey).toString();
    // A refusal counts only for the same executable. If the game now lies in another folder, the
    // stored path no longer matches and the prompt is allowed again.
    const bool allowElevation = declined.isEmpty() || !sameFirewallPath(declined, gameExecutablePath());
    runGameFirewallCheck(allowElevation, false, std::move(continuation));
}

// Runs the check, and the helper if needed, on a pool thread, because both can take long, and then
// applies the result on the GUI thread. With allowElevation false a block is only reported, never
// repaired.
void LauncherController::runGameFirewallCheck(bool allowElevation, bool force, std::function<void()> continuation)
{
    // The caller's next step does not wait for the running check and gets no result from it.
    if (m_firewallBusy) {
        if (continuation)
            continuation();
        return;
    }
    m_firewallBusy = true;
    m_firewallStatus = QStringLiteral("正在检查 Windows 防火墙…");
    emit firewallChanged();

    QPointer<LauncherController> self(this);
    // Both paths are read here on the GUI thread and copied into the task, which itself uses no
    // member of the controller.
    const QString executable = gameExecutablePath();
    const QString ownProgram = QDir::toNativeSeparators(launcherProgramPath());
    // The lambda is mutable so that the continuation can be moved on into the queued call; in a
    // const lambda that move would become a copy.
    QThreadPool::globalInstance()->start([self, executable, ownProgram, allowElevation, force,
                                          continuation = std::move(continuation)]() mutable {
        Firewall &firewall = Firewall::instance();
        const FirewallCheckResult check = checkGameFirewallRules(executable, firewall);
        int outcome = FirewallNotBlocking;
        QString text;
        // Rules that could not be read end the check here unless a repair is forced. A forced run
        // goes on to isFirewallBlocking() despite the failed query.
        if (!check.queried && !force) {
            outcome = FirewallUnreadable;
            text = check.error;
        } else if (isFirewallBlocking(check, force)) {
            outcome = FirewallBlocking;
            if (allowElevation) {
                const int helper = runElevatedFirewallHelper(firewall, ownProgram, {executable},
                                                             FirewallHelperTimeoutMs, &text);
                // Exit code 0 means the rules were written and 1 that the player refused. Any
                // other code is a failed repair, with its reason in text.
                outcome = helper == 0 ? FirewallRepaired : helper == 1 ? FirewallDeclined : FirewallRepairFailed;
            }
        }
        // Back to the GUI thread; nothing happens when the controller is gone.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, outcome, text, executable, continuation = std::move(continuation)] {
                if (!self)
                    return;
                self->applyFirewallOutcome(outcome, text, executable);
                if (continuation)
                    continuation();
            },
            Qt::QueuedConnection);
    });
}

// Turns the outcome into the status text and keeps the remembered refusal up to date: a repair
// erases it, a refusal stores it. The other outcomes leave it unchanged.
void LauncherController::applyFirewallOutcome(int outcome, const QString &text, const QString &executable)
{
    // Cleared before the signal and the continuation, so either of them can start a new check.
    m_firewallBusy = false;
    switch (outcome) {
    case FirewallNotBlocking:
        m_firewallStatus = QStringLiteral("Windows 防火墙未拦截Kestrafen");
        break;
    case FirewallUnreadable:
        m_firewallStatus = QStringLiteral("无法读取 Windows 防火墙（服务可能已关闭或由第三方安全软件接管）；"
                                          "如游戏无法联网，请在安全软件中放行 PowerKestrafen.exe");
        if (!text.isEmpty())
            qWarning("[Firewall] %s", qUtf8Printable(text));
        break;
    // Reached only when elevation was not allowed, so the text points the player to the manual
    // repair.
    case FirewallBlocking:
        m_firewallStatus = QStringLiteral("Windows 防火墙拦截了Kestrafen，可在「运行环境」中点「修复游戏联网」");
        break;
    case FirewallRepaired:
        m_settings.remove(kDeclinedKey);
        m_firewallStatus = QStringLiteral("已为Kestrafen添加 Windows 防火墙放行规则");
        break;
    case FirewallDeclined:
        // Stores the path that was checked, not the current one, which may have changed while the
        // prompt was open.
        m_settings.setValue(kDeclinedKey, executable);
        m_firewallStatus = QStringLiteral("已取消防火墙授权；如游戏内无法同步供电市场，可在「运行环境」中点「修复游戏联网」");
        break;
    default:
        m_firewallStatus = QStringLiteral("防火墙规则写入失败：%1").arg(text);
        qWarning("[Firewall] %s", qUtf8Printable(text));
        break;
    }
    emit firewallChanged();
}
