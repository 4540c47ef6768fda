/*
 * Decides, request by request, whether the QML engine's own downloads get the platform's extra
 * trust. The installed factory makes a manager whenever the engine asks for one, and that manager
 * adjusts a request on its way out, reading the origin anew each time.
 */
#include "app/qmlnetwork.h"

#include "net/platformorigin.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>

namespace {

class PlatformTrustingNetworkManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &original, QIODevice *data) override
    {
        QNetworkRequest request(original);
        const PlatformOrigin &origin = PlatformOrigin::current();
        // Both must hold: with no extra roots even a platform request goes out unchanged, with the
        // redirect policy it came with.
        if (origin.isSameOrigin(request.url()) && !origin.extraRoots().isEmpty()) {
            origin.prepare(request);
            // The extra roots never follow a redirect to another host.
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        }
        return QNetworkAccessManager::createRequest(operation, request, data);
    }
};

class PlatformTrustingNetworkFactory : public QQmlNetworkAccessManagerFactory
{
public:
    // Called on the engine's loader threads too; each call makes its own manager.
    QNetworkAccessManager *create(QObject *parent) override { return new PlatformTrustingNetworkManager(parent); }
};

} // namespace

void QmlNetwork::install(QQmlEngine &engine)
{
    // The engine takes no ownership of the factory and keeps the bare pointer, hence the static.
    static PlatformTrustingNetworkFactory factory;
    engine.setNetworkAccessManagerFactory(&factory);
}
