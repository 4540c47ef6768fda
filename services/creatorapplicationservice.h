#pragma once

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// A player's application to become a mod creator. The controller owns the one
// instance and publishes it as `creatorApplication`. Uploading and submitting
// are not available yet; until then the service only keeps its owner and
// reports that through `message`.
class CreatorApplicationService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool editable READ editable NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QVariantMap application READ application NOTIFY changed)
    Q_PROPERTY(QVariantMap policy READ policy NOTIFY changed)
    Q_PROPERTY(QVariantList images READ images NOTIFY changed)

public:
    explicit CreatorApplicationService(QObject *parent = nullptr);

    bool busy() const { return m_busy; }
    bool ready() const { return !m_ownerKey.isEmpty() && !m_policy.isEmpty(); }
    bool editable() const;
    QString status() const { return m_status; }
    QString message() const;
    QVariantMap application() const { return m_application; }
    QVariantMap policy() const { return m_policy; }
    QVariantList images() const { return m_images; }

    // Forgets owner, application, policy and images, drops every reply of the
    // service and announces the change.
    void reset();

signals:
    void changed();
    void submitted();

private:
    QNetworkAccessManager m_network;
    QNetworkRequest m_applyRequest;
    QNetworkRequest m_portfolioRequest;
    QString m_ownerKey;
    QString m_status;
    QString m_message;
    QVariantMap m_application;
    QVariantMap m_policy;
    QVariantList m_images;
    quint64 m_requestGeneration = 0;
    bool m_busy = false;
};
