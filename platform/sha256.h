#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

// SHA-256 over OpenSSL's EVP interface, which uses the processor's SHA
// extensions (about ten times Qt's own hash on this hardware). Used for every
// file and download that is hashed.
class Sha256
{
public:
    static constexpr int DigestSize = 32;
    // Files are read in blocks of this size.
    static constexpr qsizetype FileBlockSize = 4 * 1024 * 1024;

    Sha256();
    ~Sha256();
    Sha256(Sha256 &&other) noexcept;
    Sha256 &operator=(Sha256 &&other) noexcept;
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    // Feeds more bytes; for hashing a download as it arrives.
    void addData(QByteArrayView data);
    // The 32-byte digest of everything fed so far. Does not end the hash:
    // more data may follow, and asking twice gives the same answer. Empty when
    // the crypto library failed, which never equals an expected digest.
    QByteArray result() const;
    // result() as 64 lower-case hexadecimal characters (empty on failure).
    QByteArray hexResult() const;
    // Starts over as a fresh hash.
    void reset();
    // False once the crypto library reported a failure.
    bool isValid() const;

    static QByteArray hash(QByteArrayView data);
    static QByteArray hashHex(QByteArrayView data);

    // Digest of the file's content, streamed in FileBlockSize blocks. Returns
    // nothing when the file cannot be opened or read, or when cancel becomes
    // true (checked between blocks); errorText then says why.
    static std::optional<QByteArray> hashFile(const QString &path, const std::atomic_bool *cancel = nullptr,
                                              QString *errorText = nullptr);

private:
    struct Context;
    std::unique_ptr<Context> d;
};
