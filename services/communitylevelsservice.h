#pragma once

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QVariantList>

// Community scenarios. The controller owns the one instance, publishes it as
// `levels` and hands it the session. Browsing and buying scenarios are not
// available yet; until then the service keeps the session and reports that
// through `message`.
class CommunityLevelsService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(int page READ page NOTIFY changed)
    Q_PROPERTY(int totalPages READ totalPages NOTIFY changed)
    Q_PROPERTY(QString sort READ sort NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    explicit CommunityLevelsService(QObject *parent = nullptr);

    bool ready() const { return !m_userId.isEmpty(); }
    bool busy() const { return false; }
    QVariantList items() const { return m_items; }
    int page() const { return m_page; }
    int totalPages() const { return m_totalPages; }
    QString sort() const { return m_sort; }
    QString message() const;
    QString error() const { return m_error; }

    // Takes the session: the user id and a prepared request whose URL is the
    // feature family base. An unchanged session is ignored; a changed one
    // resets the service first and is kept only for a safe URL.
    void setSession(const QString &userId, const QNetworkRequest &request);
    // Drops every pending reply and returns to the signed-out state.
    void reset();

    QString userId() const { return m_userId; }
    QNetworkRequest sessionRequest() const { return m_sessionRequest; }

signals:
    void changed();
    void purchaseCompleted();
    void commentPosted(qlonglong sceneId, const QString &submittedContent);

private:
    QNetworkAccessManager m_network;
    QNetworkRequest m_sessionRequest;
    QString m_userId;
    QVariantList m_items;
    QString m_query;
    QString m_sort = QStringLiteral("latest");
    QString m_message;
    QString m_error;
    quint64 m_sessionGeneration = 0;
    int m_page = 1;
    int m_totalPages = 1;
    int m_commentPage = 1;
    int m_commentTotalPages = 1;
};
