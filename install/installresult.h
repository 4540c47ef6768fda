#pragma once

#include <QDir>
#include <QMetaType>
#include <QString>

// Outcome of an install, extract, update or uninstall task. Produced on a
// worker thread and applied on the GUI thread; the message is user-facing and
// empty on success.
struct InstallResult
{
    bool success = false;
    QString message;

    static InstallResult ok() { return {true, {}}; }
    static InstallResult failure(const QString &message) { return {false, message}; }
};

Q_DECLARE_METATYPE(InstallResult)

// Something that stands at a path of the launcher's own and cannot be taken
// over without losing what it holds: named, for the player to remove.
inline QString occupiedPathMessage(const QString &path)
{
    return QStringLiteral("%1 不是启动器可以安全使用的位置，请删除它后重试").arg(QDir::toNativeSeparators(path));
}
