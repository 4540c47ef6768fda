/*
 * Turns a build setting and two environment values into one checked origin, then builds URLs,
 * compares addresses and adds certificate roots for it. fromValues() parses the address first and
 * records a certificate path only if that succeeded; the file is opened by the first call that
 * needs the roots. Copies of an object share that loaded state through the shared pointer. If
 * parsing fails the origin stays empty: url() returns an empty URL and isSameOrigin() returns
 * false.
 */
#include "net/platformorigin.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <mutex>

namespace {

// Writes error only on failure. The result is rebuilt from scheme, host and port, so a lone "/"
// path is accepted but dropped.
QUrl parseOrigin(const QString &text, QString *error)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()
        || (!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery() || url.hasFragment()) {
        *error = QStringLiteral("平台地址无效：%1").arg(text);
        return {};
    }
    if (!PlatformOrigin::isAcceptableScheme(url)) {
        *error = QStringLiteral("平台地址必须使用 HTTPS：%1").arg(text);
        return {};
    }
    QUrl origin;
    origin.setScheme(url.scheme().toLower());
    origin.setHost(url.host());
    // A missing port stays -1 here; isSameOrigin() fills in the default.
    origin.setPort(url.port());
    return origin;
}

} // namespace

struct PlatformOrigin::ExtraRoots
{
    QString path;
    std::once_flag read;
    QList<QSslCertificate> roots;
    QString error;

    const ExtraRoots &load()
    {
        // Concurrent callers wait for the first read. Its outcome is final, failure included; a
        // file over 4 MiB leaves roots empty and ends in the same error as a missing one.
        std::call_once(read, [this] {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly) && file.size() <= 4 * 1024 * 1024)
                roots = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
            if (roots.isEmpty())
                error = QStringLiteral("无法读取平台证书文件：%1").arg(path);
        });
        return *this;
    }
};

const PlatformOrigin &PlatformOrigin::current()
{
    static const PlatformOrigin origin = fromValues(QStringLiteral(TARSENN_DEFAULT_PLATFORM_ORIGIN),
                                                    qgetenv("TARSENN_PLATFORM_ORIGIN"),
                                                    qgetenv("TARSENN_PLATFORM_CA"));
    return origin;
}

PlatformOrigin PlatformOrigin::fromValues(const QString &buildOrigin, const QByteArray &overrideOrigin,
                                          const QByteArray &caFile)
{
    PlatformOrigin result;
    const QString overrideText = QString::fromLocal8Bit(overrideOrigin).trimmed();
    // A blank override falls back to the build origin, but a malformed one is an error.
    result.m_origin = parseOrigin(overrideText.isEmpty() ? buildOrigin : overrideText, &result.m_error);

    const QString caPath = QString::fromLocal8Bit(caFile).trimmed();
    if (!caPath.isEmpty() && result.m_origin.isValid()) {
        result.m_extraRoots = std::make_shared<ExtraRoots>();
        result.m_extraRoots->path = caPath;
    }
    return result;
}

QString PlatformOrigin::errorText() const
{
    // An address error comes first; without one, asking for the text may load the certificate
    // file.
    if (!m_error.isEmpty() || !m_extraRoots)
        return m_error;
    return m_extraRoots->load().error;
}

QList<QSslCertificate> PlatformOrigin::extraRoots() const
{
    return m_extraRoots ? m_extraRoots->load().roots : QList<QSslCertificate>();
}

QUrl PlatformOrigin::url(const QString &pathAndQuery) const
{
    if (!m_origin.isValid())
        return {};
    QString path = pathAndQuery;
    // The slash keeps text like "name:value" from being parsed as a scheme.
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    return m_origin.resolved(QUrl(path));
}

bool PlatformOrigin::isSameOrigin(const QUrl &url) const
{
    // A missing port equals the scheme's default, so https without a port matches https with 443.
    return m_origin.isValid() && url.scheme().compare(m_origin.scheme(), Qt::CaseInsensitive) == 0
        && url.host().compare(m_origin.host(), Qt::CaseInsensitive) == 0
        && url.port(m_origin.scheme() == QLatin1String("https") ? 443 : 80)
        == m_origin.port(m_origin.scheme() == QLatin1String("https") ? 443 : 80);
}

bool PlatformOrigin::isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Parses numeric addresses without a name lookup; other host names give a null address.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool PlatformOrigin::isAcceptableScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

void PlatformOrigin::prepare(QNetworkRequest &request) const
{
    // Testing the origin first avoids reading the certificate file for other hosts.
    if (!m_extraRoots || !isSameOrigin(request.url()))
        return;
    const QList<QSslCertificate> roots = extraRoots();
    if (roots.isEmpty())
        return;
    // Extends the request's own configuration, so a TLS version set earlier, as in
    // postAccountApi(), survives. Set such options before calling prepare().
    QSslConfiguration config = request.sslConfiguration();
    config.addCaCertificates(roots);
    request.setSslConfiguration(config);
}
