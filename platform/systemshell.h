#pragma once

#include "platform/shell.h"

// The Linux desktop shell. URLs and folders go to xdg-open, which is what the
// desktop-services layer of Qt runs on Linux as well; doing it here keeps this
// library free of the GUI module, so the converter and the updater do not load
// it. Programs start only from folders no other user can write.
class SystemShell : public Shell
{
public:
    bool openUrl(const QUrl &url) override;
    bool openFolder(const QString &path) override;
    bool startDetached(const DetachedProcess &process, qint64 *pid = nullptr, QString *error = nullptr) override;
};
