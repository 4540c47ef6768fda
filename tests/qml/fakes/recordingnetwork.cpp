#include "recordingnetwork.h"

#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>

namespace {

QMutex recordMutex;
QStringList records;

// Records the address and answers from an empty "data:" address instead, so
// nothing leaves the process and Qt's own reply does the signalling.
class RecordingAccessManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation, const QNetworkRequest &request, QIODevice *) override
    {
        {
            QMutexLocker lock(&recordMutex);
            records.append(request.url().toString());
        }
        return QNetworkAccessManager::createRequest(GetOperation, QNetworkRequest(QUrl(QStringLiteral("data:,"))),
                                                    nullptr);
    }
};

class RecordingFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override { return new RecordingAccessManager(parent); }
};

} // namespace

void installRecordingNetwork(QQmlEngine *engine)
{
    // Engines are created one after another; one factory serves them all.
    static RecordingFactory factory;
    engine->setNetworkAccessManagerFactory(&factory);
}

QStringList recordedNetworkRequests()
{
    QMutexLocker lock(&recordMutex);
    return records;
}

void clearRecordedNetworkRequests()
{
    QMutexLocker lock(&recordMutex);
    records.clear();
}
