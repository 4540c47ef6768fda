#pragma once

#include "net/intentkey.h"
#include "net/platformnetworkaccess.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

class QNetworkReply;

// A player's application to become a mod creator: the policy and the last
// application from the creator status, up to three portfolio images uploaded
// one at a time, the form check and the submission. The controller owns the
// one instance, publishes it as `creatorApplication` and hands it the
// prepared requests with every creator status reply.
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

    // The signed-in session's replies: the service's requests belong to it.
    void setSessionReplies(SessionReplies *replies) { m_network.setSessionReplies(replies); }

    bool busy() const { return m_busy; }
    bool ready() const { return !m_ownerKey.isEmpty() && !m_policy.isEmpty(); }
    bool editable() const;
    QString status() const { return m_status; }
    QString message() const { return m_message; }
    QVariantMap application() const { return m_application; }
    QVariantMap policy() const { return m_policy; }
    QVariantList images() const { return m_images; }

    Q_INVOKABLE void uploadImage(const QUrl &fileUrl);
    Q_INVOKABLE void removeImage(int index);
    Q_INVOKABLE void submit(const QVariantMap &fields);

    // Takes the "data" object of a successful creator status reply. Another
    // owner key (user id ":" session token) resets everything first.
    void applyCreatorStatus(const QString &ownerKey, const QNetworkRequest &applyRequest,
                            const QNetworkRequest &portfolioRequest, const QJsonObject &data,
                            const QString &defaultPenName);

    // Forgets owner, application, policy and images, drops every reply of the
    // service and announces the change.
    void reset();

    // The first failed rule of the application form; empty when it passes.
    static QString validateApplicationFields(const QVariantMap &fields, const QVariantMap &policy,
                                             const QVariantList &images);
    // The first failed rule of a portfolio image file; empty when it passes.
    static QString checkPortfolioImage(const QString &path, qint64 byteLimit);

signals:
    void changed();
    void submitted();

private:
    void finishSubmit(QNetworkReply *reply, quint64 generation, const QJsonObject &body);
    void finishUpload(QNetworkReply *reply, quint64 generation);
    void refuse(const QString &text);

    PlatformNetworkAccess m_network;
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
    // The application's key stays with the same form until the platform
    // answers it.
    IntentKey m_submitKey;
};
