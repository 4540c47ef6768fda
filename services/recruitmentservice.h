#pragma once

#include "net/platformrequester.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class QNetworkReply;

// Staff market and position-certificate exams. The controller owns the one
// instance, publishes it as `recruitment`, installs its requester and hands it
// the session. The server decides everything; the service sends the player's
// requests, keeps the last replies for the career pages and reports progress
// and failure through `status` and `notice`.
class RecruitmentService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool online READ online NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QVariantMap catalog READ catalog NOTIFY changed)
    Q_PROPERTY(QVariantMap my READ my NOTIFY changed)
    Q_PROPERTY(QVariantList postings READ postings NOTIFY changed)
    Q_PROPERTY(QVariantList resumes READ resumes NOTIFY changed)
    Q_PROPERTY(QVariantMap examPaper READ examPaper NOTIFY changed)
    Q_PROPERTY(QVariantMap examResult READ examResult NOTIFY changed)
    // The exam under way as the player left it: the choices so far and the
    // deadline (milliseconds since the epoch; 0 without an exam under way).
    // Kept here, not on the page: the page may go and come back, and the
    // exam is handed in at its deadline whether or not the page is shown.
    Q_PROPERTY(QVariantMap examAnswers READ examAnswers NOTIFY changed)
    Q_PROPERTY(double examDeadline READ examDeadline NOTIFY changed)
    Q_PROPERTY(QVariantList ledger READ ledger NOTIFY changed)
    Q_PROPERTY(int postingsPage READ postingsPage NOTIFY changed)
    Q_PROPERTY(int postingsTotal READ postingsTotal NOTIFY changed)
    Q_PROPERTY(int postingsPerPage READ postingsPerPage NOTIFY changed)
    Q_PROPERTY(int resumesPage READ resumesPage NOTIFY changed)
    Q_PROPERTY(int resumesTotal READ resumesTotal NOTIFY changed)
    Q_PROPERTY(int resumesPerPage READ resumesPerPage NOTIFY changed)

public:
    // A request still open after this long is aborted.
    static constexpr int kRequestAbortMs = 30000;

    explicit RecruitmentService(QObject *parent = nullptr);

    // A load or an action is on its way.
    bool busy() const { return m_busy || m_actionReply; }
    bool online() const { return m_online; }
    QString status() const { return m_status; }
    QVariantMap catalog() const { return m_catalog; }
    QVariantMap my() const { return m_my; }
    QVariantList postings() const { return m_postings; }
    QVariantList resumes() const { return m_resumes; }
    QVariantMap examPaper() const { return m_examPaper; }
    QVariantMap examResult() const { return m_examResult; }
    QVariantMap examAnswers() const { return m_examAnswers; }
    double examDeadline() const { return double(m_examDeadlineMs); }
    // A paper with an attempt key and no result yet.
    bool examUnderWay() const;
    QVariantList ledger() const { return m_ledger; }
    int postingsPage() const { return m_postingsPage; }
    int postingsTotal() const { return m_postingsTotal; }
    int postingsPerPage() const { return m_postingsPerPage; }
    int resumesPage() const { return m_resumesPage; }
    int resumesTotal() const { return m_resumesTotal; }
    int resumesPerPage() const { return m_resumesPerPage; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void loadPostings(const QString &stationType = QString(), const QString &dutyCategory = QString(),
                                  int page = 1);
    Q_INVOKABLE void loadResumes(int page = 1);
    Q_INVOKABLE void apply(const QString &postingKey);
    Q_INVOKABLE void decide(const QString &applicationKey, bool accept);
    Q_INVOKABLE void withdraw(const QString &applicationKey);
    Q_INVOKABLE void closePosting(const QString &postingKey);
    Q_INVOKABLE void sendOffer(const QString &postingKey, const QString &resumeKey);
    Q_INVOKABLE void terminate(const QString &contractNo, const QString &reason);
    Q_INVOKABLE void resign(const QString &contractNo);
    Q_INVOKABLE void renew(const QString &contractNo, int months);
    Q_INVOKABLE void loadLedger(const QString &contractNo);
    Q_INVOKABLE void saveResume(const QVariantMap &resume);
    Q_INVOKABLE void startExam(const QString &certificateId);
    Q_INVOKABLE void submitExam(const QVariantMap &answers);
    Q_INVOKABLE void clearExam();
    // The choices of the exam under way (question id to the list of option
    // ids in the order chosen); ignored without one.
    Q_INVOKABLE void setExamAnswers(const QVariantMap &answers);
    Q_INVOKABLE QString nameOf(const QString &listKey, const QString &id) const;
    Q_INVOKABLE QString money(const QVariant &value) const;
    Q_INVOKABLE QString localTime(const QString &isoUtc) const;
    Q_INVOKABLE QString statusText(const QString &status) const;

    // The session is usable when online and both texts are non-empty. An
    // unchanged session is ignored; a changed one empties the data and drops
    // the replies still on their way.
    void setSession(const QString &userId, const QString &sessionToken, bool online);
    void setRequester(PlatformRequester requester) { m_requester = std::move(requester); }

    bool hasRequester() const { return bool(m_requester); }
    PlatformRequester requester() const { return m_requester; }

signals:
    void changed();
    void notice(const QString &text, bool error);

private:
    using DataHandler = std::function<void(const QJsonObject &)>;

    // The reply, or null when nothing was sent.
    QNetworkReply *sendRequest(const QString &path, const QJsonObject &body, DataHandler onData,
                               const QString &successText, bool refreshAfter);
    void handleReply(QNetworkReply *reply, quint64 generation, const DataHandler &onData,
                     const QString &successText, bool refreshAfter);
    // An action that changes something on the server: held back while busy,
    // refreshes the player's data after it succeeded.
    void sendAction(const QString &path, const QJsonObject &body, const QString &successText);
    // A new attempt gets empty answers and its own deadline; the same one
    // delivered again keeps both. Without an exam under way both go.
    void followExamPaper();
    void forgetExamAttempt();
    // The automatic hand-in: once per attempt, at the deadline or at the
    // first moment after it when no request is open.
    void handInExamIfDue();
    // Sends an action (a contract change, an exam start or hand-in, the
    // résumé) as the one in flight.
    void startAction(const QString &path, const QJsonObject &body, DataHandler onData, const QString &successText,
                     bool refreshAfter);

    PlatformRequester m_requester;
    QString m_userId;
    QString m_sessionToken;
    QString m_status;
    bool m_online = false;
    int m_pendingRequests = 0;
    bool m_busy = false;
    // The action in flight. Only its own reply clears it (every request ends
    // within kRequestAbortMs), so neither a list load nor a session handed
    // over again lets a second action go out meanwhile.
    QPointer<QNetworkReply> m_actionReply;
    int m_postingsPage = 1;
    int m_postingsTotal = 0;
    int m_postingsPerPage = 40;
    int m_resumesPage = 1;
    int m_resumesTotal = 0;
    int m_resumesPerPage = 40;
    quint64 m_generation = 0;
    quint64 m_postingsGeneration = 0;
    quint64 m_resumesGeneration = 0;
    quint64 m_ledgerGeneration = 0;
    QVariantMap m_catalog;
    QVariantMap m_my;
    QVariantMap m_examPaper;
    QVariantMap m_examResult;
    QString m_examAttempt;
    QVariantMap m_examAnswers;
    qint64 m_examDeadlineMs = 0;
    bool m_examAutoSubmitted = false;
    QTimer m_examTimer;
    QVariantList m_postings;
    QVariantList m_resumes;
    QVariantList m_ledger;
};
