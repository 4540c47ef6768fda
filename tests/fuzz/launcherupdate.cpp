// The launcher's version-history reply. The first line of the input is the
// running version, the rest the reply body.
#include "fuzztarget.h"

#include "install/launcherupdateinfo.h"

#include <QUrl>

namespace {

// Holds the comparison to the rules of an order for one pair: results stay within -1 to 1, and
// swapping the arguments flips the sign, so 1 one way needs -1 the other and 0 needs 0.
void checkOrder(const QString &a, const QString &b)
{
    const int ab = compareLauncherVersionNumbers(a, b);
    const int ba = compareLauncherVersionNumbers(b, a);
    FUZZ_CHECK(ab >= -1 && ab <= 1);
    FUZZ_CHECK(ab == -ba);
    FUZZ_CHECK(compareLauncherVersionNumbers(a, a) == 0);
}

void fuzzLauncherUpdate(const QByteArray &input)
{
    const auto [line, body] = FuzzSupport::firstLine(input);
    const QString running = QString::fromUtf8(line);
    // The same reply body is parsed against the input's own version, a fixed one and an empty one,
    // so a poor first line still leaves a usable version to compare with.
    for (const QString &version : {running, QStringLiteral("3.3.64"), QString()}) {
        QString message;
        const LauncherUpdateInfo info = parseLauncherUpdateReply(body, version, &message);
        if (!info.valid) {
            FUZZ_CHECK(!info.available && !info.mandatory && info.latestVersion.isEmpty());
            continue;
        }
        FUZZ_CHECK(message.isEmpty());
        FUZZ_CHECK(!launcherVersionNumber(info.latestVersion).isEmpty());
        if (info.available) {
            const QUrl url(info.downloadUrl, QUrl::StrictMode);
            FUZZ_CHECK(url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty());
            // An empty or numberless running version leaves nothing to compare, so "newer" is only
            // demanded when a number can be extracted.
            if (!launcherVersionNumber(version).isEmpty())
                FUZZ_CHECK(compareLauncherVersionNumbers(launcherVersionNumber(info.latestVersion),
                                                         launcherVersionNumber(version)) > 0);
        }
        isSha256Text(info.sha256);
    }

    // The version helpers on pieces of the input.
    const QString text = QString::fromUtf8(body.left(256));
    const QString first = launcherVersionNumber(running);
    const QString second = launcherVersionNumber(text);
    checkOrder(first, second);
    // The raw texts go in too: the order must hold even for strings that are not version numbers.
    checkOrder(running, text);
    if (!second.isEmpty())
        FUZZ_CHECK(text.contains(second));
}

} // namespace

TARSENN_FUZZ_TARGET("launcherupdate", fuzzLauncherUpdate)
