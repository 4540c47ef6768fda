/*
 * Seals byte strings with AES-256-GCM under a random key kept in a private file, and opens them
 * again. protect() loads the key, creating or replacing the file if needed; unprotect() only loads
 * it. A blob holds magic, version, key id and nonce, then the cipher text and the tag. Header and
 * entropy are both authenticated, but the entropy is not stored, so sealing and opening need the
 * same value. Failures come back as an error code in the result.
 */
#include "platform/dataprotection.h"

#include "platform/sha256.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef TARSENN_DATA_PROTECTION_ENTROPY
#error "TARSENN_DATA_PROTECTION_ENTROPY must come from the build settings"
#endif

// sizeof counts the closing zero byte, hence the minus one. defaultEntropy() copies EntropySize
// bytes and relies on this check to stay inside the literal.
static_assert(sizeof(TARSENN_DATA_PROTECTION_ENTROPY) - 1 == DataProtection::EntropySize,
              "the data-protection entropy must be 29 bytes");

namespace {

constexpr char Magic[4] = {'T', 'D', 'P', 'B'};
constexpr unsigned char Version = 1;
constexpr int KeyIdSize = 8;
constexpr int NonceSize = 12;
constexpr int TagSize = 16;
// 4 + 1 + 8 + 12 = 25 bytes. unprotect() reads at the fixed offsets 4 and 5, so a change to the
// layout must be made there too.
constexpr int HeaderSize = int(sizeof(Magic)) + 1 + KeyIdSize + NonceSize;
const QString KeyFileName = QStringLiteral("data-protection.key");

QMutex defaultFolderMutex;
QString defaultFolderOverride;

// Key bytes never outlive their use in memory.
struct Key
{
    std::array<unsigned char, DataProtection::KeySize> bytes {};
    // OPENSSL_cleanse is used because a compiler may drop a plain memset on an object about to
    // die.
    ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }

    // The id is stored readable in each blob. It is a shortened digest of a label and the key, so
    // it identifies the key without containing its bytes.
    QByteArray id() const
    {
        Sha256 h;
        h.addData("tarsenn data protection key id");
        h.addData(QByteArrayView(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
        return h.result().left(KeyIdSize);
    }
};

// Missing and Replaceable let protect() install a new key; Refused makes it give up and leave the
// file alone.
enum class KeyState { Ready, Missing, Replaceable, Refused };

// Reads the key: a regular file (no link) of exactly 32 bytes, owned by this
// user and closed to everyone else. A file of ours that fails the size or mode
// test is replaceable (it is damaged or may have been exposed); anything else
// is refused.
KeyState loadKey(const QString &path, Key &key)
{
    // O_NOFOLLOW makes a link fail with an error other than ENOENT, so it is refused. O_NONBLOCK
    // keeps a named pipe from blocking the open before the file type is checked.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? KeyState::Missing : KeyState::Refused;
    struct stat st {};
    KeyState state = KeyState::Refused;
    // Checks the open descriptor, not the path, so the file examined is the one read even if the
    // path is swapped meanwhile.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        state = KeyState::Replaceable;
        // Any group or other permission bit fails: 0600 & 077 is 0 and passes, 0640 & 077 is 040
        // and does not.
        if ((st.st_mode & 077) == 0 && st.st_size == DataProtection::KeySize) {
            qsizetype total = 0;
            while (total < DataProtection::KeySize) {
                const ssize_t n = ::read(fd, key.bytes.data() + total, size_t(DataProtection::KeySize - total));
                if (n < 0 && errno == EINTR)
                    continue;
                // Zero means the file ended early; total then stays short and the key is not
                // Ready.
                if (n <= 0)
                    break;
                total += n;
            }
            if (total == DataProtection::KeySize)
                state = KeyState::Ready;
        }
    }
    ::close(fd);
    return state;
}

// Writes a fresh random key to an exclusive temporary file and then puts it in
// place: link() when the key is missing, so two processes starting at once
// agree on one key; rename() when a damaged key of ours is replaced.
bool installNewKey(const QString &folder, const QString &path, bool replace)
{
    Key fresh;
    if (RAND_bytes(fresh.bytes.data(), int(fresh.bytes.size())) != 1)
        return false;
    // The temporary file lives in the key folder because link() and rename() work only within one
    // file system.
    const QByteArray temp = QFile::encodeName(
        QStringLiteral("%1/.%2.%3.tmp")
            .arg(folder, KeyFileName)
            .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')));
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // fchmod restores owner bits that the umask may have removed. fsync comes before the file gets
    // its final name, so that name is not given to data still waiting to be written.
    bool ok = ::fchmod(fd, 0600) == 0
        && ::write(fd, fresh.bytes.data(), fresh.bytes.size()) == ssize_t(fresh.bytes.size())
        && ::fsync(fd) == 0;
    // close() stands first so that it runs even when an earlier step failed.
    ok = (::close(fd) == 0) && ok;
    const QByteArray target = QFile::encodeName(path);
    if (ok) {
        // EEXIST counts as success: another process has installed its key first, and the caller
        // loads that one. After a link the unlink below removes just the spare name; after a
        // rename there is nothing left to remove.
        if (replace)
            ok = ::rename(temp.constData(), target.constData()) == 0;
        else
            ok = ::link(temp.constData(), target.constData()) == 0 || errno == EEXIST;
    }
    ::unlink(temp.constData());
    return ok;
}

DataProtectionResult failed(DataProtectionError error)
{
    DataProtectionResult r;
    r.error = error;
    return r;
}

// Frees the context on each early return. Allocation may fail, so users test ctx before the first
// call; freeing null is allowed.
struct CipherContext
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

const unsigned char *bytesOf(QByteArrayView v)
{
    return reinterpret_cast<const unsigned char *>(v.data());
}

} // namespace

DataProtection::DataProtection(const QString &keyFolder, const QByteArray &entropy)
    : m_keyFolder(keyFolder), m_entropy(entropy)
{
}

QString DataProtection::keyFilePath() const
{
    return m_keyFolder + QLatin1Char('/') + KeyFileName;
}

QString DataProtection::defaultKeyFolder()
{
    {
        QMutexLocker lock(&defaultFolderMutex);
        if (!defaultFolderOverride.isEmpty())
            return defaultFolderOverride;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Ostrel/KestrafenLauncher");
}

// An empty folder removes the override, and defaultKeyFolder() returns the standard location
// again.
void DataProtection::setDefaultKeyFolder(const QString &folder)
{
    QMutexLocker lock(&defaultFolderMutex);
    defaultFolderOverride = folder;
}

QByteArray DataProtection::defaultEntropy()
{
    // The explicit length keeps any zero byte inside the literal.
    return QByteArray(TARSENN_DATA_PROTECTION_ENTROPY, EntropySize);
}

QString DataProtection::errorText(DataProtectionError error)
{
    // Without a default case, compilers can warn when an enumerator is not handled.
    switch (error) {
    case DataProtectionError::None: return QStringLiteral("no error");
    case DataProtectionError::KeyUnavailable: return QStringLiteral("the protection key is unavailable");
    case DataProtectionError::Malformed: return QStringLiteral("not a protected blob");
    case DataProtectionError::UnsupportedVersion: return QStringLiteral("protected blob of an unknown version");
    case DataProtectionError::ForeignKey: return QStringLiteral("protected for another key or user");
    case DataProtectionError::AuthenticationFailed: return QStringLiteral("protected blob damaged or sealed with other entropy");
    case DataProtectionError::CryptoFailure: return QStringLiteral("the crypto library failed");
    }
    return QStringLiteral("unknown error");
}

// A blob is 41 bytes longer than its input (25 header, 16 tag), so 100 bytes become 141. Sealing
// the same text twice gives different blobs, since each call draws a new nonce.
DataProtectionResult DataProtection::protect(QByteArrayView plain) const
{
    if (m_keyFolder.isEmpty())
        return failed(DataProtectionError::KeyUnavailable);
    if (!QDir().mkpath(m_keyFolder))
        return failed(DataProtectionError::KeyUnavailable);
    const QString path = keyFilePath();
    Key key;
    KeyState state = loadKey(path, key);
    if (state == KeyState::Missing || state == KeyState::Replaceable) {
        if (!installNewKey(m_keyFolder, path, state == KeyState::Replaceable))
            return failed(DataProtectionError::KeyUnavailable);
        // Reads the key back from disk, as the installed file may hold another process's key.
        state = loadKey(path, key);
    }
    if (state != KeyState::Ready)
        return failed(DataProtectionError::KeyUnavailable);

    QByteArray blob;
    blob.reserve(HeaderSize + plain.size() + TagSize);
    blob.append(Magic, sizeof(Magic));
    blob.append(char(Version));
    blob.append(key.id());
    QByteArray nonce(NonceSize, Qt::Uninitialized);
    // GCM loses its protection if a nonce repeats under one key, so each blob gets a random one.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), NonceSize) != 1)
        return failed(DataProtectionError::CryptoFailure);
    blob.append(nonce);

    CipherContext c;
    int length = 0;
    // The nonce length must be set before the nonce is passed. Updates with a null output add
    // authenticated data: header first, then entropy. unprotect() must feed them in the same order
    // or the tag will not match.
    if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) != 1
        || EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key.bytes.data(), bytesOf(nonce)) != 1
        || EVP_EncryptUpdate(c.ctx, nullptr, &length, bytesOf(blob), HeaderSize) != 1
        || EVP_EncryptUpdate(c.ctx, nullptr, &length, bytesOf(m_entropy), int(m_entropy.size())) != 1)
        return failed(DataProtectionError::CryptoFailure);

    QByteArray cipher(plain.size() + 16, Qt::Uninitialized);
    int written = 0;
    // Empty input skips this step and yields a blob of header and tag alone, 41 bytes.
    if (!plain.isEmpty()) {
        if (EVP_EncryptUpdate(c.ctx, reinterpret_cast<unsigned char *>(cipher.data()), &length, bytesOf(plain),
                              int(plain.size())) != 1)
            return failed(DataProtectionError::CryptoFailure);
        written = length;
    }
    if (EVP_EncryptFinal_ex(c.ctx, reinterpret_cast<unsigned char *>(cipher.data()) + written, &length) != 1)
        return failed(DataProtectionError::CryptoFailure);
    written += length;
    cipher.truncate(written);
    QByteArray tag(TagSize, Qt::Uninitialized);
    // The tag can be fetched only after the final step.
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, TagSize, tag.data()) != 1)
        return failed(DataProtectionError::CryptoFailure);
    blob.append(cipher);
    blob.append(tag);

    DataProtectionResult r;
    r.data = std::move(blob);
    return r;
}

DataProtectionResult DataProtection::unprotect(QByteArrayView blob) const
{
    // The size test comes first: with at least 41 bytes, the fixed offsets below stay in range.
    if (blob.size() < HeaderSize + TagSize || QByteArrayView(blob.data(), 4) != QByteArrayView(Magic, 4))
        return failed(DataProtectionError::Malformed);
    if (static_cast<unsigned char>(blob.at(4)) != Version)
        return failed(DataProtectionError::UnsupportedVersion);
    if (m_keyFolder.isEmpty())
        return failed(DataProtectionError::KeyUnavailable);
    Key key;
    // No key is created here, because a fresh one could not open an existing blob.
    if (loadKey(keyFilePath(), key) != KeyState::Ready)
        return failed(DataProtectionError::KeyUnavailable);
    // Comparing ids before decrypting tells a wrong key apart from damaged data, which would
    // otherwise both fail at the tag.
    if (blob.sliced(5, KeyIdSize) != QByteArrayView(key.id()))
        return failed(DataProtectionError::ForeignKey);

    const QByteArrayView header = blob.first(HeaderSize);
    const QByteArrayView nonce = blob.sliced(5 + KeyIdSize, NonceSize);
    // For a 141-byte blob the nonce starts at 13, the cipher text fills 25 to 124 and the tag
    // starts at 125.
    const QByteArrayView cipher = blob.sliced(HeaderSize, blob.size() - HeaderSize - TagSize);
    // A copy is needed because the control call takes a non-const pointer.
    QByteArray tag = blob.last(TagSize).toByteArray();

    CipherContext c;
    int length = 0;
    if (!c.ctx || EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) != 1
        || EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key.bytes.data(), bytesOf(nonce)) != 1
        || EVP_DecryptUpdate(c.ctx, nullptr, &length, bytesOf(header), HeaderSize) != 1
        || EVP_DecryptUpdate(c.ctx, nullptr, &length, bytesOf(m_entropy), int(m_entropy.size())) != 1)
        return failed(DataProtectionError::CryptoFailure);

    QByteArray plain(cipher.size() + 16, Qt::Uninitialized);
    int written = 0;
    if (!cipher.isEmpty()) {
        if (EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char *>(plain.data()), &length, bytesOf(cipher),
                              int(cipher.size())) != 1) {
            // The buffer may already hold decrypted bytes, so it is wiped before being freed.
            OPENSSL_cleanse(plain.data(), size_t(plain.size()));
            return failed(DataProtectionError::CryptoFailure);
        }
        written = length;
    }
    // The tag must be set before the final step, which compares it. Until that succeeds, the bytes
    // in plain are unverified.
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, TagSize, tag.data()) != 1
        || EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char *>(plain.data()) + written, &length) != 1) {
        // Nothing of an unauthenticated plain text may leave this function.
        OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        return failed(DataProtectionError::AuthenticationFailed);
    }
    written += length;
    plain.truncate(written);

    DataProtectionResult r;
    r.data = std::move(plain);
    return r;
}
