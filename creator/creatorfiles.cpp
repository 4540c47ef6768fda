/*
 * Reads small files whole, within a size cap, and rejects those whose size changes during the
 * read. The JSON loader builds on that snapshot and reduces every failure to an empty object.
 * Separate helpers give SHA-256 digests as hexadecimal text and look up a category by its id and
 * device kind.
 */
#include "creatorfiles.h"

#include "platform/sha256.h"

#include <QFile>
#include <QJsonDocument>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool snapshotFailure(QString *message, const QString &text)
{
    if (message)
        *message = text;
    return false;
}

// Closes the descriptor on every early return. Copying is disabled because two owners would close
// the same number twice.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { if (m_fd >= 0) ::close(m_fd); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
private:
    int m_fd;
};

} // namespace

// The output is cleared first and filled only on success, so a failed call never leaves partial
// data. A file of exactly cap bytes is accepted, an empty one is refused.
bool readStableSnapshot(const QString &path, qint64 cap, QByteArray *bytes, QString *message)
{
    if (bytes)
        bytes->clear();
    const QString openFailed = QStringLiteral("无法打开文件进行安全快照读取");
    if (path.isEmpty())
        return snapshotFailure(message, openFailed);
    // Non-blocking so that a pipe or device planted at the path cannot hang
    // the read; no link is followed.
    Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat before {};
    if (fd.get() < 0 || ::fstat(fd.get(), &before) != 0 || !S_ISREG(before.st_mode))
        return snapshotFailure(message, openFailed);
    if (before.st_size < 1 || before.st_size > cap)
        return snapshotFailure(message, QStringLiteral("文件为空或超过安全大小上限"));

    QByteArray data;
    // One spare byte tells a file that grew after its size was taken.
    data.resize(qsizetype(before.st_size) + 1);
    qsizetype total = 0;
    while (total < data.size()) {
        // For a file of 100 bytes the buffer holds 101: normally the read after byte 100 returns 0
        // and ends the loop, while a grown file fills all 101 and fails the comparison below.
        const ssize_t n = ::read(fd.get(), data.data() + total, size_t(data.size() - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return snapshotFailure(message, QStringLiteral("文件在快照读取期间发生变化或读取不完整"));
        if (n == 0)
            break;
        total += n;
    }
    struct stat after {};
    if (total != before.st_size || ::fstat(fd.get(), &after) != 0 || after.st_size != before.st_size)
        return snapshotFailure(message, QStringLiteral("文件在快照读取期间发生变化或读取不完整"));
    data.truncate(total);
    if (bytes)
        *bytes = std::move(data);
    return true;
}

// A caller cannot tell a failure from a file that holds an empty object.
QJsonObject readJsonObjectFile(const QString &path, qint64 cap)
{
    QByteArray bytes;
    if (!readStableSnapshot(path, cap, &bytes))
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return document.object();
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(Sha256::hashHex(bytes));
}

QString sha256HexOfFile(const QString &path)
{
    const std::optional<QByteArray> digest = Sha256::hashFile(path);
    if (!digest)
        return {};
    return QString::fromLatin1(digest->toHex());
}

// The first match wins, and entry is untouched when there is none. A missing key reads as empty
// text, so it matches an empty argument.
bool findCreatorCategory(const QVariantList &categories, const QString &categoryId, const QString &deviceKind,
                         QVariantMap *entry)
{
    for (const QVariant &candidate : categories) {
        const QVariantMap map = candidate.toMap();
        if (map.value(QStringLiteral("categoryId")).toString() == categoryId
            && map.value(QStringLiteral("deviceKind")).toString() == deviceKind) {
            if (entry)
                *entry = map;
            return true;
        }
    }
    return false;
}
