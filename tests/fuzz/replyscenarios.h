#pragma once

// The controller's reply handlers driven end to end: a real LauncherController
// (and its services) makes its requests as a player's action would, and every
// request is answered in process from a book of canned answers instead of
// the network. Used by the "replyhandlers" fuzz target and by the tool that
// records the development server's real answers as its seed corpus.

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>

#include <functional>

class QNetworkReply;
class QNetworkRequest;

namespace ReplyScenarios {

// One answer: the HTTP status (0: the transfer fails before any answer), the
// request path it is for (empty: any request) and the body.
struct Answer
{
    int status = 200;
    QString path;
    QByteArray body;
};

// The answers of one run. A request takes the first unused answer for its
// path, else the first unused answer without one; with none left, or past
// the cap on requests, its transfer fails. Every run therefore ends.
class AnswerBook
{
public:
    static constexpr int kMaxRequests = 96;

    explicit AnswerBook(QList<Answer> answers = {}) : m_answers(std::move(answers)) {}
    Answer take(const QString &path);
    int requests() const { return m_requests; }

private:
    QList<Answer> m_answers;
    QList<bool> m_used;
    int m_requests = 0;
};

// Input of the fuzz target: the scenario's name on the first line, then
// answers separated by the bytes 00 FF 00, each a line "STATUS [PATH]"
// followed by the body.
struct Input
{
    QString scenario;
    QList<Answer> answers;
};
Input parseInput(const QByteArray &bytes);
QByteArray formatInput(const Input &input);

// A reply whose answer is known now, or later (fill()): delivered from the
// event loop with its status, one read, progress and the end, as a network
// reply would be.
class CannedReply : public QNetworkReply
{
public:
    CannedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request);
    ~CannedReply() override;
    void fill(const Answer &answer);

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

    // Canned replies not yet finished, in the whole process.
    static int pending();

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    void deliver();
    void end();

    QByteArray m_body;
    qint64 m_position = 0;
    bool m_filled = false;
};

// What a scenario is called and what it makes the controller do.
QStringList names();

// Runs one scenario on a fresh controller with every platform request
// answered by the book (or, while recording, by the real server behind
// answerRequest). Returns false for an unknown name.
bool run(const QString &scenario, AnswerBook &book);

// Recording the real server's answers: the recorder answers every request,
// possibly later through CannedReply::fill. The scenario signs in for real
// first; what is answered after startScenario() belongs to the scenario.
class Recorder
{
public:
    virtual ~Recorder() = default;
    virtual QNetworkReply *answer(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                                  QIODevice *body) = 0;
    virtual void startScenario() = 0;
};
bool record(const QString &scenario, Recorder &recorder, const QString &username, const QString &password);

} // namespace ReplyScenarios
