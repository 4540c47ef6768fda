#pragma once

#include "install/installresult.h"

#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>

// Store for downloadable content. The controller owns the one instance,
// publishes it as `dlc`, installs the install precondition and hands it the
// session. The catalogue, orders and installs are not available yet; until
// then the service keeps the session and reports that through `message`.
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

    explicit DlcStoreService(QObject *parent = nullptr);
    ~DlcStoreService() override;

    bool busy() const { return m_busyFlag || m_installWatcher.isRunning(); }
    QVariantList items() const { return m_items; }
    QString message() const;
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
    // folder. An unchanged session is ignored; a changed one resets first and
    // is kept only for a safe URL.
    void setSession(const QString &userId, const QNetworkRequest &request, const QString &gameDirectory);
    // Drops requests and download and returns to the signed-out state.
    void reset();

    QString userId() const { return m_userId; }
    QString gameDirectory() const { return m_gameDirectory; }

signals:
    void changed();
    void purchaseCompleted();

private:
    QNetworkAccessManager m_network;
    QNetworkRequest m_baseRequest;
    QFutureWatcher<InstallResult> m_installWatcher;
    std::shared_ptr<std::atomic_bool> m_cancelFlag = std::make_shared<std::atomic_bool>(false);
    InstallPrecondition m_installPrecondition;
    QString m_userId;
    QString m_gameDirectory;
    QString m_message;
    QString m_pendingOrder;
    QVariantList m_items;
    quint64 m_generation = 0;
    bool m_busyFlag = false;
    bool m_ownedOnly = false;
    int m_progress = 0;
    int m_page = 1;
    int m_totalPages = 1;
};
