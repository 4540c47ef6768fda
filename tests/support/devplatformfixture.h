#pragma once

#include "platform/fakehardwareprobe.h"
#include "tools/devplatform/devplatform.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// The development platform server inside the test process, with the launcher
// pointed at it.
//
// isolate() moves everything the launcher writes into folders under a private
// temporary root: data (XDG_DATA_HOME), configuration (XDG_CONFIG_HOME), the
// profile (USERPROFILE), the INI settings and registry stand-in, and the key
// folder; it also installs a fake hardware probe. start() runs the server with
// the built-in seed on a free loopback port, writes its CA file and sets
// TARSENN_PLATFORM_ORIGIN and TARSENN_PLATFORM_CA. The destructor stops the
// server and puts back every variable, folder and probe the fixture changed.
class DevPlatformFixture
{
public:
    DevPlatformFixture();
    ~DevPlatformFixture();
    DevPlatformFixture(const DevPlatformFixture &) = delete;
    DevPlatformFixture &operator=(const DevPlatformFixture &) = delete;

    bool isolate();

    // The server keeps its lasting state (the sample game's builds) in
    // `stateFolder` under root(). `beforeListen` may add routes before the
    // first connection is accepted.
    bool start(const QString &stateFolder = QStringLiteral("server"),
               const std::function<void(DevPlatform &)> &beforeListen = {});

    // Why isolate() or start() failed.
    QString errorString() const { return m_error; }

    QString root() const { return m_root.path(); }
    QString filePath(const QString &name) const { return m_root.filePath(name); }
    QString caFile() const { return filePath(QStringLiteral("ca.pem")); }

    // Valid after a successful start(); the server stays changeable through a
    // const fixture, as it would through a pointer.
    DevPlatform &platform() const { return *m_platform; }
    DevSeed &seed() const { return m_platform->seed(); }
    QUrl origin() const { return m_platform->origin(); }
    // The origin followed by an absolute path, which keeps its query.
    QUrl url(const QString &pathAndQuery) const;

    FakeHardwareProbe &hardware() { return m_probe; }

    // Sets an environment variable until the fixture goes.
    void setEnvironment(const char *name, const QByteArray &value);

private:
    bool fail(const QString &error);

    QTemporaryDir m_root;
    FakeHardwareProbe m_probe;
    std::unique_ptr<DevPlatform> m_platform;
    // Variables in the order they were first changed, with their earlier value.
    QList<QPair<QByteArray, std::optional<QByteArray>>> m_savedEnvironment;
    std::optional<QString> m_savedKeyFolder;
    std::optional<QString> m_savedRegistryFile;
    bool m_probeInstalled = false;
    QString m_error;
};
