// Reads or writes one value of a settings file through SettingsFile, for the
// tests that run it as another user of this computer:
//
//   tarsenn_settingsfile_probe read FILE KEY         prints "value TEXT"
//   tarsenn_settingsfile_probe write FILE KEY TEXT   prints "written"
//
// or, when the file could not be used, "failed" and, on a line of its own,
// "blocked PATH" for what stands in the way.
#include "platform/settingsfile.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc < 4)
        return 2;
    SettingsFile settings(QString::fromLocal8Bit(argv[2]));
    const QString key = QString::fromLocal8Bit(argv[3]);
    bool ok = false;
    if (std::strcmp(argv[1], "read") == 0 && argc == 4) {
        const QString value = settings.value(key).toString();
        ok = settings.status() == QSettings::NoError;
        if (ok)
            std::printf("value %s\n", qPrintable(value));
    } else if (std::strcmp(argv[1], "write") == 0 && argc == 5) {
        settings.setValue(key, QString::fromLocal8Bit(argv[4]));
        ok = settings.sync();
        if (ok)
            std::printf("written\n");
    } else {
        return 2;
    }
    if (!ok)
        std::printf("failed\nblocked %s\n", qPrintable(settings.blockedBy()));
    return 0;
}
