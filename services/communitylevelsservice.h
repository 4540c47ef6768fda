#pragma once

#include "net/intentkey.h"
#include "net/platformnetworkaccess.h"

#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class QNetworkReply;

// Community scenarios: the platform's paged catalogue of scenarios that
// players share, with search, sort and mission filters, and the selected
// scenario's detail, comments, like and purchase. The controller owns the one
// instance, publishes it as `levels` and hands it the session; until a session
// is accepted every invokable but closeLevel does nothing.
//
// Every reply carries the generation it was sent under: a reply of a former
// session calls nothing back, and list, detail and comment results that were
// superseded are ignored.
class CommunityLevelsService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool listBusy READ listBusy NOTIFY changed)
    Q_PROPERTY(bool detailBusy READ detailBusy NOTIFY changed)
    Q_PROPERTY(bool commentsBusy READ commentsBusy NOTIFY changed)
    Q_PROPERTY(bool actionBusy READ actionBusy NOTIFY changed)
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(QVariantMap detail READ detail NOTIFY changed)
    Q_PROPERTY(QVariantList comments READ comments NOTIFY changed)
    Q_PROPERTY(int page READ page NOTIFY changed)
    Q_PROPERTY(int totalPages READ totalPages NOTIFY changed)
    Q_PROPERTY(int total READ total NOTIFY changed)
    Q_PROPERTY(int commentPage READ commentPage NOTIFY changed)
    Q_PROPERTY(int commentTotalPages READ commentTotalPages NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(QString sort READ sort NOTIFY changed)
    Q_PROPERTY(QString missionType READ missionType NOTIFY changed)
    Q_PROPERTY(QString missionKey READ missionKey NOTIFY changed)
    Q_PROPERTY(QVariantList facets READ facets NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(qlonglong selectedId READ selectedId NOTIFY changed)
    Q_PROPERTY(bool purchaseUncertain READ purchaseUncertain NOTIFY changed)

public:
    // Outcome of one platform call, handed to its callback.
    struct Result
    {
        QJsonObject data;  // the reply's "data" object (empty when absent), also on failure
        QString message;   // empty on success; the failure text otherwise
        bool ok = false;
        bool uncertain = false; // failed, but the platform may have carried it out
    };
    using Callback = std::function<void(const Result &)>;

    // Inactivity limit and overall deadline of a call, both from the send.
    static constexpr int RequestTimeoutMs = 30000;

    explicit CommunityLevelsService(QObject *parent = nullptr);
    ~CommunityLevelsService() override;

    // The signed-in session's replies: the service's requests belong to it.
    void setSessionReplies(SessionReplies *replies) { m_network.setSessionReplies(replies); }

    bool ready() const { return !m_userId.isEmpty(); }
    bool busy() const { return m_listBusy || m_detailBusy || m_commentsBusy || m_actionBusy; }
    bool listBusy() const { return m_listBusy; }
    bool detailBusy() const { return m_detailBusy; }
    bool commentsBusy() const { return m_commentsBusy; }
    bool actionBusy() const { return m_actionBusy; }
    QVariantList items() const { return m_items; }
    QVariantMap detail() const { return m_detail; }
    QVariantList comments() const { return m_comments; }
    int page() const { return m_page; }
    int totalPages() const { return m_totalPages; }
    int total() const { return m_total; }
    int commentPage() const { return m_commentPage; }
    int commentTotalPages() const { return m_commentTotalPages; }
    QString query() const { return m_query; }
    QString sort() const { return m_sort; }
    QString missionType() const { return m_missionType; }
    QString missionKey() const { return m_missionKey; }
    QVariantList facets() const { return m_facets; }
    QString message() const { return m_message; }
    QString error() const { return m_error; }
    qlonglong selectedId() const { return m_selectedId; }
    bool purchaseUncertain() const { return m_uncertainPurchases.contains(m_selectedId); }

    // Takes the session: the user id and the controller's prepared feature
    // request. An unchanged session is ignored; a changed one resets the
    // service first and is kept only for a safe URL.
    void setSession(const QString &userId, const QNetworkRequest &request);
    // Abandons every call and returns to the signed-out state.
    void reset();

    QString userId() const { return m_userId; }
    QNetworkRequest sessionRequest() const { return m_sessionRequest; }

    // Tests shorten the limits of later calls; the product keeps the default.
    void setRequestTimeoutForTesting(int milliseconds) { m_requestTimeoutMs = milliseconds; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void search(const QString &query);
    Q_INVOKABLE void setSort(const QString &sort);
    Q_INVOKABLE void setMissionType(const QString &type);
    Q_INVOKABLE void setMissionKey(const QString &key);
    Q_INVOKABLE void loadPage(int page);
    Q_INVOKABLE void openLevel(qlonglong id);
    Q_INVOKABLE void closeLevel();
    Q_INVOKABLE void loadComments(int page = 1);
    Q_INVOKABLE void toggleLike();
    Q_INVOKABLE void purchase(const QString &currency, qlonglong expectedPrice);
    Q_INVOKABLE void postComment(const QString &content);

signals:
    void changed();
    void purchaseCompleted();
    void commentPosted(qlonglong sceneId, const QString &submittedContent);

private:
    // A write (with a body) goes out with idempotencyKey, or a new key of its
    // own when that is empty.
    QNetworkReply *request(const QString &path, const QMap<QString, QVariant> &query, const QJsonObject *body,
                           Callback callback, const QByteArray &idempotencyKey = {});
    void applyListResult(const Result &result, quint64 generation, const QString &sentQuery, int requestedPage);
    void fetchDetail();
    void applyDetailResult(const Result &result, qlonglong sceneId, quint64 generation);
    void applyCommentsResult(const Result &result, qlonglong sceneId, quint64 generation);
    void applyCommentResult(const Result &result, qlonglong sceneId, const QString &submittedContent);
    void applyLikeResult(const Result &result, qlonglong sceneId);
    void applyPurchaseResult(const Result &result, qlonglong sceneId);
    bool canAct() const;
    void beginAction();
    void setError(const QString &text);
    void patchListItem(qlonglong sceneId, const QVariantMap &patch);

    PlatformNetworkAccess m_network;
    QNetworkRequest m_sessionRequest;
    QSet<QNetworkReply *> m_pendingReplies;
    QPointer<QNetworkReply> m_listReply;
    QPointer<QNetworkReply> m_detailReply;
    QPointer<QNetworkReply> m_commentsReply;
    QString m_userId;
    QVariantList m_items;
    QVariantMap m_detail;
    QVariantList m_comments;
    QString m_query;
    QString m_sort = QStringLiteral("latest");
    QString m_missionType;
    QString m_missionKey;
    QVariantList m_facets;
    QString m_message;
    QString m_error;
    QSet<qlonglong> m_uncertainPurchases;
    // A purchase or comment the platform has not answered for sure goes out
    // again with the key it had, so that it is carried out at most once.
    IntentKey m_purchaseKey;
    IntentKey m_commentKey;
    qlonglong m_selectedId = 0;
    quint64 m_sessionGeneration = 0;
    quint64 m_listGeneration = 0;
    quint64 m_detailGeneration = 0;
    quint64 m_commentsGeneration = 0;
    int m_page = 1;
    int m_totalPages = 1;
    int m_total = 0;
    int m_commentPage = 1;
    int m_commentTotalPages = 1;
    bool m_listBusy = false;
    bool m_detailBusy = false;
    bool m_commentsBusy = false;
    bool m_actionBusy = false;
    int m_requestTimeoutMs = RequestTimeoutMs;
};
