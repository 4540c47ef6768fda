#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Seals small secrets (the stored session, remembered credentials, queued
// commands) for the current user, standing in for the system's user-scope
// data protection.
//
// AES-256-GCM with a random 32-byte key kept in a file of mode 0600 that only
// this user owns, and the fixed entropy (a build setting) as associated data,
// so a blob sealed with another entropy or another user's key never opens.
//
// Blob, version 1:
//   "TDPB" | version 0x01 | key id (8) | nonce (12) | cipher text | tag (16)
// The key id (a digest of the key) tells a blob of another key from a damaged
// one; the whole header is authenticated with the entropy.
//
// Sealing fails closed: without a usable key nothing is sealed, and callers
// get no bytes to store.

enum class DataProtectionError {
    None,
    KeyUnavailable,       // the key file is missing (unseal), unusable or cannot be made
    Malformed,            // too short, not a blob of this kind
    UnsupportedVersion,   // a blob of a later format
    ForeignKey,           // sealed with another key (another user, a lost key)
    AuthenticationFailed, // damaged, or sealed with another entropy
    CryptoFailure,
};

struct DataProtectionResult
{
    QByteArray data;
    DataProtectionError error = DataProtectionError::None;
    bool ok() const { return error == DataProtectionError::None; }
};

class DataProtection
{
public:
    static constexpr int EntropySize = 29;
    static constexpr int KeySize = 32;

    // keyFolder holds the key file; entropy is the associated data. Both have
    // process defaults.
    explicit DataProtection(const QString &keyFolder = defaultKeyFolder(),
                            const QByteArray &entropy = defaultEntropy());

    // Seals plain (which may be empty); creates the key on first use.
    DataProtectionResult protect(QByteArrayView plain) const;
    // Opens a blob made by protect. Never creates a key.
    DataProtectionResult unprotect(QByteArrayView blob) const;

    QString keyFolder() const { return m_keyFolder; }
    QString keyFilePath() const;

    // The launcher's application-data folder under the user's data folder,
    // the same for every mode and program; replaceable for tests.
    static QString defaultKeyFolder();
    static void setDefaultKeyFolder(const QString &folder);  // empty restores
    // The 29 bytes of the build setting TARSENN_DATA_PROTECTION_ENTROPY.
    static QByteArray defaultEntropy();
    // Short English reason for a log line; holds no secret.
    static QString errorText(DataProtectionError error);

private:
    QString m_keyFolder;
    QByteArray m_entropy;
};
