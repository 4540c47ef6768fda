/*
 * Redirects process-wide state (environment variables, the default key folder and registry file,
 * the hardware probe) to a temporary root and runs a platform server in the same process. Each
 * change records what it replaces, and the destructor uses those records to undo it. Both setup
 * steps return false at the first failure and leave the reason in m_error; whatever they had
 * changed by then stays in place until destruction.
 */
#include "tests/support/devplatformfixture.h"

#include "platform/dataprotection.h"
#include "platform/registrystore.h"
#include "tests/support/testsupport.h"
#include "tools/localtls/localtls.h"

#include <QDir>
#include <QFile>

DevPlatformFixture::DevPlatformFixture() = default;

DevPlatformFixture::~DevPlatformFixture()
{
    // The server goes first, while the folders and variables it ran under are still in force; left
    // to member destruction, it would outlive their restoration.
    m_platform.reset();
    // The global pointer refers to a member of this object, so it must be cleared before that
    // member is destroyed.
    if (m_probeInstalled)
        HardwareProbe::setInstance(nullptr);
    if (m_savedKeyFolder)
        DataProtection::setDefaultKeyFolder(*m_savedKeyFolder);
    if (m_savedRegistryFile)
        RegistryStore::setDefaultFilePath(*m_savedRegistryFile);
    for (auto it = m_savedEnvironment.crbegin(); it != m_savedEnvironment.crend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
}

bool DevPlatformFixture::fail(const QString &error)
{
    m_error = error;
    return false;
}

void DevPlatformFixture::setEnvironment(const char *name, const QByteArray &value)
{
    const QByteArray key(name);
    bool saved = false;
    for (const auto &entry : std::as_const(m_savedEnvironment))
        saved = saved || entry.first == key;
    // Only the first change of a name is recorded. If isolate() sets TARSENN_PLATFORM_ORIGIN and
    // start() sets it again, the entry still holds the state from before isolate().
    if (!saved) {
        // Stays empty for an unset variable, so that the destructor unsets it again instead of
        // leaving it set to an empty value.
        std::optional<QByteArray> previous;
        if (qEnvironmentVariableIsSet(name))
            previous = qgetenv(name);
        m_savedEnvironment.append({key, previous});
    }
    qputenv(name, value);
}

bool DevPlatformFixture::isolate()
{
    if (!m_root.isValid())
        return fail(QStringLiteral("no temporary folder: %1").arg(m_root.errorString()));
    setEnvironment("XDG_DATA_HOME", QFile::encodeName(filePath(QStringLiteral("data"))));
    setEnvironment("XDG_CONFIG_HOME", QFile::encodeName(filePath(QStringLiteral("config"))));
    setEnvironment("USERPROFILE", QFile::encodeName(filePath(QStringLiteral("profile"))));
    // Until start() names the server, requests end at a closed local port.
    if (!qEnvironmentVariableIsSet("TARSENN_PLATFORM_ORIGIN"))
        setEnvironment("TARSENN_PLATFORM_ORIGIN", "https://127.0.0.1:9");

    // Guarded so that a second call does not record the fixture's own path as the one to restore.
    if (!m_savedRegistryFile)
        m_savedRegistryFile = RegistryStore::defaultFilePath();
    const QString settings = filePath(QStringLiteral("settings"));
    if (!QDir().mkpath(settings))
        return fail(QStringLiteral("cannot create %1").arg(settings));
    TestSupport::isolateLauncherSettings(settings);

    if (!m_savedKeyFolder)
        m_savedKeyFolder = DataProtection::defaultKeyFolder();
    DataProtection::setDefaultKeyFolder(filePath(QStringLiteral("keys")));

    HardwareProbe::setInstance(&m_probe);
    m_probeInstalled = true;
    return true;
}

bool DevPlatformFixture::start(const QString &stateFolder, const std::function<void(DevPlatform &)> &beforeListen)
{
    if (!m_root.isValid())
        return fail(QStringLiteral("no temporary folder: %1").arg(m_root.errorString()));
    if (stateFolder.isEmpty() || QDir::isAbsolutePath(stateFolder))
        return fail(QStringLiteral("the server's state folder must be a name under the fixture's root"));
    QString error;
    DevSeed seed = DevSeed::builtIn(&error);
    if (!seed.isValid())
        return fail(QStringLiteral("built-in seed: %1").arg(error));
    m_platform = std::make_unique<DevPlatform>(std::move(seed), filePath(stateFolder));
    if (beforeListen)
        beforeListen(*m_platform);
    // Port 0 lets the system choose a free port, so the origin is known only after this succeeds.
    if (!m_platform->listen(LocalTls::processBundle(), 0))
        return fail(QStringLiteral("listen: %1").arg(m_platform->errorString()));
    if (!LocalTls::processBundle().writeCaFile(caFile(), &error))
        return fail(QStringLiteral("CA file: %1").arg(error));
    setEnvironment("TARSENN_PLATFORM_ORIGIN", m_platform->origin().toString(QUrl::StripTrailingSlash).toUtf8());
    setEnvironment("TARSENN_PLATFORM_CA", QFile::encodeName(caFile()));
    return true;
}

QUrl DevPlatformFixture::url(const QString &pathAndQuery) const
{
    return QUrl(m_platform->origin().toString(QUrl::StripTrailingSlash) + pathAndQuery);
}
