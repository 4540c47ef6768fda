/*
 * Loads the development accounts and the raw seed sections from JSON, and checks passwords against
 * salted hashes. The built-in seed and a seed file both end in fromJson(), which validates each
 * account, hashes its password, remembers the demo login and removes the passwords from the raw
 * copy. Only a complete pass marks the seed valid, so callers must test isValid() or the error
 * text before using the result. Lookups afterwards work on the account list in memory.
 */
#include "tools/devplatform/devseed.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

constexpr qint64 maxSeedBytes = 4 * 1024 * 1024;
constexpr int pbkdf2Iterations = 100000;

// Gives a 32-byte key, or an empty array when OpenSSL reports failure. Setting and verifying a
// password both come through here, so a changed iteration count applies to both; a hash made with
// the old count would no longer match.
QByteArray derive(const QString &password, const QByteArray &salt)
{
    const QByteArray utf8 = password.toUtf8();
    QByteArray out(32, '\0');
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), pbkdf2Iterations, EVP_sha256(), int(out.size()),
                          reinterpret_cast<unsigned char *>(out.data()))
        != 1)
        return {};
    return out;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

void DevAccount::setPassword(const QString &password)
{
    passwordSalt = QByteArray(16, '\0');
    RAND_bytes(reinterpret_cast<unsigned char *>(passwordSalt.data()), int(passwordSalt.size()));
    passwordHash = derive(password, passwordSalt);
}

bool DevAccount::verifyPassword(const QString &password) const
{
    // An account without a hash accepts no password. Without this test, a failed derivation would
    // yield an empty candidate equal to the empty hash.
    if (passwordHash.isEmpty())
        return false;
    const QByteArray candidate = derive(password, passwordSalt);
    // The sizes must match first, since CRYPTO_memcmp reads the same number of bytes from both
    // sides. Its running time does not depend on where the bytes differ.
    return candidate.size() == passwordHash.size()
        && CRYPTO_memcmp(candidate.constData(), passwordHash.constData(), size_t(candidate.size())) == 0;
}

DevSeed DevSeed::builtIn(QString *error)
{
    QFile file(QStringLiteral(":/devplatform/seed.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("the built-in seed is missing"));
        return {};
    }
    return fromJson(file.readAll(), error);
}

DevSeed DevSeed::fromFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return {};
    }
    // The size is tested before reading, so an oversized file is never loaded into memory.
    if (file.size() > maxSeedBytes) {
        setError(error, QStringLiteral("%1 is larger than 4 MiB").arg(path));
        return {};
    }
    return fromJson(file.read(maxSeedBytes), error);
}

DevSeed DevSeed::fromJson(const QByteArray &json, QString *error)
{
    DevSeed seed;
    if (json.size() > maxSeedBytes) {
        setError(error, QStringLiteral("the seed is larger than 4 MiB"));
        return seed;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (!doc.isObject()) {
        setError(error, QStringLiteral("the seed is not a JSON object: %1").arg(parseError.errorString()));
        return seed;
    }
    // From here the seed holds plain passwords in m_raw, which is why the failures below return a
    // fresh DevSeed instead of this one.
    seed.m_raw = doc.object();
    const QJsonArray accounts = seed.m_raw.value(QStringLiteral("accounts")).toArray();
    for (const QJsonValue &value : accounts) {
        QJsonObject object = value.toObject();
        DevAccount account;
        // Each known member is taken out of the object, so what remains, without password and demo
        // flag, becomes the account's extra data.
        account.userId = object.take(QStringLiteral("userId")).toString();
        account.username = object.take(QStringLiteral("username")).toString();
        account.email = object.take(QStringLiteral("email")).toString();
        account.displayName = object.take(QStringLiteral("displayName")).toString();
        account.balance = object.take(QStringLiteral("balance")).toString();
        account.enabled = object.take(QStringLiteral("enabled")).toBool(true);
        const QString password = object.take(QStringLiteral("password")).toString();
        const bool demo = object.take(QStringLiteral("demo")).toBool(false);
        account.extra = object;
        if (account.userId.isEmpty() || account.username.isEmpty() || password.isEmpty()) {
            setError(error, QStringLiteral("every seed account needs userId, username and password"));
            return DevSeed();
        }
        // The name is compared without case against earlier usernames and emails, so "Ann" after
        // "ann" counts as a duplicate.
        if (seed.findAccount(account.username)) {
            setError(error, QStringLiteral("the seed lists the user %1 twice").arg(account.username));
            return DevSeed();
        }
        account.setPassword(password);
        // The first account marked demo wins. Its password is kept in clear, because the stored
        // hash could not give it back.
        if (demo && seed.m_demoUsername.isEmpty()) {
            seed.m_demoUsername = account.username;
            seed.m_demoPassword = password;
        }
        seed.m_accounts.append(account);
    }
    // The seed copy handed to route groups holds no passwords.
    QJsonArray scrubbed;
    for (const QJsonValue &value : accounts) {
        QJsonObject object = value.toObject();
        object.remove(QStringLiteral("password"));
        scrubbed.append(object);
    }
    seed.m_raw.insert(QStringLiteral("accounts"), scrubbed);
    seed.m_valid = true;
    return seed;
}

QString DevSeed::siteName() const
{
    return m_raw.value(QStringLiteral("site")).toObject().value(QStringLiteral("name")).toString();
}

QString DevSeed::siteDescription() const
{
    return m_raw.value(QStringLiteral("site")).toObject().value(QStringLiteral("description")).toString();
}

// Returns a pointer into m_accounts, which holds only until that list is changed. The first match
// wins.
const DevAccount *DevSeed::findAccount(const QString &usernameOrEmail) const
{
    for (const DevAccount &account : m_accounts) {
        // An empty email is skipped, otherwise an empty search text would match the first account
        // that has no email.
        if (account.username.compare(usernameOrEmail, Qt::CaseInsensitive) == 0
            || (!account.email.isEmpty() && account.email.compare(usernameOrEmail, Qt::CaseInsensitive) == 0))
            return &account;
    }
    return nullptr;
}
