#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// One account of the development server. Passwords are kept only as salted
// PBKDF2-SHA256 hashes once the seed is loaded.
struct DevAccount
{
    QString userId;
    QString username;
    QString email;
    QString displayName;
    QString balance;
    bool enabled = true;
    QJsonObject extra; // further seed members, for route groups that need them

    QByteArray passwordSalt;
    QByteArray passwordHash;

    void setPassword(const QString &password);
    bool verifyPassword(const QString &password) const;
};

// The seed data set: the site's name and the accounts. Route groups added
// later read their own sections from raw().
class DevSeed
{
public:
    // The seed built into the server.
    static DevSeed builtIn(QString *error = nullptr);
    // A seed file (JSON, at most 4 MiB).
    static DevSeed fromFile(const QString &path, QString *error = nullptr);
    static DevSeed fromJson(const QByteArray &json, QString *error = nullptr);

    bool isValid() const { return m_valid; }
    QString siteName() const;
    QString siteDescription() const;

    const QList<DevAccount> &accounts() const { return m_accounts; }
    QList<DevAccount> &accounts() { return m_accounts; }
    const DevAccount *findAccount(const QString &usernameOrEmail) const;

    // The account marked "demo" and its seed password, printed at start so a
    // developer can sign in.
    QString demoUsername() const { return m_demoUsername; }
    QString demoPassword() const { return m_demoPassword; }

    QJsonObject raw() const { return m_raw; }
    // Replaces one section of the raw seed (route groups that derive data at start).
    void setSection(const QString &key, const QJsonValue &value) { m_raw.insert(key, value); }

private:
    bool m_valid = false;
    QJsonObject m_raw;
    QList<DevAccount> m_accounts;
    QString m_demoUsername;
    QString m_demoPassword;
};
