#pragma once

#include "install/installresult.h"
#include "net/platformnetworkaccess.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>

class QNetworkReply;

// Store for downloadable content: the platform's DLC catalogue (all packs or
// the owned ones) with the installed version of each, orders (free, gold or an
// external checkout) that survive a restart, and the download and verified
// install of owned packs. The controller owns the one instance, publishes it
// as `dlc`, installs the install precondition and hands it the session.
//
// Replies sent under an earlier session are dropped: every handler compares
// the generation it was sent under with the current one.
class DlcStoreService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(int progress READ progress NOTIFY changed)
    Q_PROPERTY(bool ownedOnly READ ownedOnly NOTIFY changed)
    Q_PROPERTY(int page READ page NOTIFY changed)
    Q_PROPERTY(int totalPages READ totalPages NOTIFY changed)
    Q_PROPERTY(QString pendingOrder READ pendingOrder NOTIFY changed)

public:
    // Returns an empty text when a pack may be installed now, else the reason.
    using InstallPrecondition = std::function<QString()>;
    // Called once per request with the reply's "data" and an error text
    // (empty on success).
    using Callback = std::function<void(const QJsonObject &data, const QString &error)>;

    static constexpr int RequestTimeoutMs = 30000;
    static constexpr int RequestDeadlineMs = 35000;
    static constexpr int DownloadTimeoutMs = 60000;

    explicit DlcStoreService(QObject *parent = nullptr);
    ~DlcStoreService() override;

    // The signed-in session's replies: the service's requests belong to it.
    void setSessionReplies(SessionReplies *replies) { m_network.setSessionReplies(replies); }

    bool busy() const { return m_busyFlag || m_installWatcher.isRunning(); }
    QVariantList items() const { return m_items; }
    QString message() const { return m_message; }
    int progress() const { return m_progress; }
    bool ownedOnly() const { return m_ownedOnly; }
    int page() const { return m_page; }
    int totalPages() const { return m_totalPages; }
    QString pendingOrder() const { return m_pendingOrder; }

    void setInstallPrecondition(InstallPrecondition precondition) { m_installPrecondition = std::move(precondition); }
    bool hasInstallPrecondition() const { return bool(m_installPrecondition); }
    // The refusal text for an install step now: the precondition's answer, or
    // a fixed text while none is installed.
    QString installRefusal() const;

    // Takes the session: user id, the prepared feature request and the game
    // folder. An unchanged session is ignored; a changed one resets first, is
    // kept only over HTTPS without user information, and brings back the
    // user's unfinished order.
    void setSession(const QString &userId, const QNetworkRequest &request, const QString &gameDirectory);
    // Drops requests and download, tells a running install to stop, and
    // returns to the signed-out state.
    void reset();

    QString userId() const { return m_userId; }
    QString gameDirectory() const { return m_gameDirectory; }

    // Tests shorten the limits of later requests; the product keeps the defaults.
    void setTimeoutsForTesting(int transferMs, int deadlineMs, int downloadMs);

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void setOwnedOnly(bool owned);
    Q_INVOKABLE void loadPage(int page);
    // id is the pack's id as the catalogue sent it, a whole number from 1
    // (never cut to 32 bits on its way from the page). expectedAmount is the
    // price the player confirmed, as the page holds it: a whole number of the
    // method's unit; anything else is refused here, never rounded into
    // another price.
    Q_INVOKABLE void purchase(const QVariant &id, const QString &method, const QVariant &expectedAmount,
                              const QString &manifestHash);
    Q_INVOKABLE void checkOrder();
    Q_INVOKABLE void openPayment();
    Q_INVOKABLE void download(const QVariant &id);
    Q_INVOKABLE void cancel();

signals:
    void changed();
    void purchaseCompleted();

private:
    struct DownloadState;

    void sendRequest(const QString &path, const QJsonObject *body, Callback callback,
                     const QByteArray &idempotencyKey = QByteArray());
    void fail(const QString &text);
    void applyCatalog(const QJsonObject &data);
    void annotateLocalVersions();
    void applyOrderState(const QJsonObject &data);
    void downloadPackage(const QJsonObject &grant);
    void finishDownload(const std::shared_ptr<DownloadState> &state, QNetworkReply *reply);
    void finishInstall(quint64 generation);

    PlatformNetworkAccess m_network;
    QNetworkRequest m_baseRequest;
    QSet<QNetworkReply *> m_activeReplies;
    QFutureWatcher<InstallResult> m_installWatcher;
    std::shared_ptr<std::atomic_bool> m_cancelFlag = std::make_shared<std::atomic_bool>(false);
    InstallPrecondition m_installPrecondition;
    QString m_userId;
    QString m_gameDirectory;
    QString m_message;
    QString m_pendingOrder;
    QString m_checkoutUrl;
    QVariantList m_items;
    QByteArray m_requestKey;
    QString m_requestFingerprint;
    quint64 m_generation = 0;
    bool m_busyFlag = false;
    bool m_ownedOnly = false;
    int m_progress = 0;
    int m_page = 1;
    int m_totalPages = 1;
    int m_requestTimeoutMs = RequestTimeoutMs;
    int m_requestDeadlineMs = RequestDeadlineMs;
    int m_downloadTimeoutMs = DownloadTimeoutMs;
};
