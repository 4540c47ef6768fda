/*
 * Wraps an OpenSSL digest context whose valid flag records failure. Data goes in through
 * addData(), and results are taken from a duplicate of the context. After a failure further data
 * is ignored and results are empty until reset() succeeds, so callers can feed blocks unchecked
 * and test only the result.
 */
#include "platform/sha256.h"

#include <QFile>

#include <openssl/evp.h>

struct Sha256::Context
{
    EVP_MD_CTX *ctx = nullptr;
    bool valid = false;

    Context() : ctx(EVP_MD_CTX_new()) { init(); }
    ~Context() { EVP_MD_CTX_free(ctx); }

    // Serves construction and reset() alike. If the context could not be allocated, valid stays
    // false after every reset.
    void init()
    {
        valid = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
    }
};

Sha256::Sha256() : d(std::make_unique<Context>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256 &&other) noexcept = default;
Sha256 &Sha256::operator=(Sha256 &&other) noexcept = default;

void Sha256::addData(QByteArrayView data)
{
    // A moved-from object has no context; it ignores data until reset() gives it a new one.
    if (!d || !d->valid || data.isEmpty())
        return;
    if (EVP_DigestUpdate(d->ctx, data.data(), size_t(data.size())) != 1)
        d->valid = false;
}

QByteArray Sha256::result() const
{
    if (!d || !d->valid)
        return {};
    // Finish a copy so the running hash can take more data.
    EVP_MD_CTX *copy = EVP_MD_CTX_new();
    if (!copy)
        return {};
    QByteArray digest(DigestSize, Qt::Uninitialized);
    unsigned int length = 0;
    const bool ok = EVP_MD_CTX_copy_ex(copy, d->ctx) == 1
        && EVP_DigestFinal_ex(copy, reinterpret_cast<unsigned char *>(digest.data()), &length) == 1
        && length == DigestSize;
    EVP_MD_CTX_free(copy);
    return ok ? digest : QByteArray();
}

QByteArray Sha256::hexResult() const
{
    return result().toHex();
}

void Sha256::reset()
{
    if (!d)
        d = std::make_unique<Context>();
    else
        d->init();
}

bool Sha256::isValid() const
{
    return d && d->valid;
}

QByteArray Sha256::hash(QByteArrayView data)
{
    Sha256 h;
    h.addData(data);
    return h.result();
}

QByteArray Sha256::hashHex(QByteArrayView data)
{
    return hash(data).toHex();
}

std::optional<QByteArray> Sha256::hashFile(const QString &path, const std::atomic_bool *cancel, QString *errorText)
{
    auto fail = [errorText](const QString &text) -> std::optional<QByteArray> {
        if (errorText)
            *errorText = text;
        return std::nullopt;
    };
    QFile file(path);
    // Unbuffered, because the blocks are large already and QFile's own buffer would add nothing.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return fail(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    Sha256 h;
    QByteArray buffer(FileBlockSize, Qt::Uninitialized);
    // A 10 MiB file typically takes reads of 4, 4 and 2 MiB, then one of 0 that ends the loop. An
    // empty file ends at once and gives the digest of no data.
    for (;;) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return fail(QStringLiteral("cancelled"));
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            return fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        if (n == 0)
            break;
        h.addData(QByteArrayView(buffer.constData(), n));
    }
    // A failure in any addData() call above shows here as an empty digest.
    const QByteArray digest = h.result();
    if (digest.isEmpty())
        return fail(QStringLiteral("the hash could not be computed"));
    return digest;
}
