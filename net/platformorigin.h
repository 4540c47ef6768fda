#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkRequest;

// Where the platform server lives. The build setting names the maker's origin;
// TARSENN_PLATFORM_ORIGIN replaces it for development and tests, and
// TARSENN_PLATFORM_CA adds trusted roots for that origin alone.
class PlatformOrigin
{
public:
    // The origin in force for this process (read once).
    static const PlatformOrigin &current();

    // Builds from explicit values; used by current() and by tests.
    static PlatformOrigin fromValues(const QString &buildOrigin, const QByteArray &overrideOrigin,
                                     const QByteArray &caFile);

    bool isValid() const { return m_origin.isValid(); }
    QString errorText() const;
    QUrl origin() const { return m_origin; }

    // origin + path ("/wp-json/..."); the path keeps its query if it has one.
    QUrl url(const QString &pathAndQuery) const;

    // Same scheme, host and port as the origin.
    bool isSameOrigin(const QUrl &url) const;

    // https anywhere; plain http only for a loopback host.
    static bool isAcceptableScheme(const QUrl &url);
    static bool isLoopbackHost(const QString &host);

    // For requests to this origin, trusts the extra roots too. Other hosts
    // keep the default configuration.
    void prepare(QNetworkRequest &request) const;

    QList<QSslCertificate> extraRoots() const;

private:
    struct ExtraRoots;

    QUrl m_origin;
    QString m_error;
    // Read at the first request that needs them: parsing certificates loads
    // the TLS library, which nothing before the first frame needs.
    std::shared_ptr<ExtraRoots> m_extraRoots;
};
