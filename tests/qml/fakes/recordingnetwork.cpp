#include "recordingnetwork.h"

#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QNetworkReply>
#include <QQmlNetworkAccessManagerFactory>
#include <QTimer>

namespace {

QMutex recordMutex;
QStringList records;

// A reply that fails as soon as the event loop runs, without any I/O.
class RefusedReply : public QNetworkReply
{
public:
    RefusedReply(const QNetworkRequest &request, QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOpenMode(QIODevice::ReadOnly);
        setError(QNetworkReply::ProtocolUnknownError, QStringLiteral("recorded, not sent"));
        QTimer::singleShot(0, this, [this] {
            setFinished(true);
            emit errorOccurred(QNetworkReply::ProtocolUnknownError);
            emit finished();
        });
    }

    void abort() override {}

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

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
        return new RefusedReply(request, this);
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
