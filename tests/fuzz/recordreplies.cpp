// Records the development server's real answers to every reply scenario as
// the seed corpus of the "replyhandlers" fuzz target, one file per scenario:
//
//   tarsenn_record_replies tests/fuzz/corpus/replyhandlers
//
// The server runs in this process with its built-in seed; each scenario
// signs in as the seed's demo player first. Package downloads (anything
// outside the platform's REST paths) are not recorded: they answer 404.
#include "replyscenarios.h"

#include "tests/support/devplatformfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <cstdio>

namespace {

// Gives sendCustomRequest() the verb as text. An operation without a case here, such as a custom
// one, carries its verb as an attribute of the request.
QByteArray verbOf(QNetworkAccessManager::Operation operation, const QNetworkRequest &request)
{
    switch (operation) {
    case QNetworkAccessManager::HeadOperation:
        return "HEAD";
    case QNetworkAccessManager::GetOperation:
        return "GET";
    case QNetworkAccessManager::PutOperation:
        return "PUT";
    case QNetworkAccessManager::PostOperation:
        return "POST";
    case QNetworkAccessManager::DeleteOperation:
        return "DELETE";
    default:
        return request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    }
}

// Hands the controller a CannedReply at once and asks the server separately through its own
// manager; the canned reply is filled when the real one finishes. One recorder serves one
// scenario.
class ServerRecorder : public ReplyScenarios::Recorder
{
public:
    QNetworkReply *answer(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                          QIODevice *body) override
    {
        auto *reply = new ReplyScenarios::CannedReply(operation, request);
        const QString path = request.url().path();
        if (!path.startsWith(QLatin1String("/wp-json/"))) {
            // Filled before it is returned, which works because fill() only queues the delivery.
            // This path leaves m_answers alone.
            reply->fill(ReplyScenarios::Answer{404, path, {}});
            return reply;
        }
        // The body is read whole here, so sending it does not depend on how long the caller keeps
        // the device; a request without a body sends empty bytes.
        const QByteArray bytes = body ? body->readAll() : QByteArray();
        QNetworkReply *real = m_network.sendCustomRequest(request, verbOf(operation, request), bytes);
        // The controller may delete its reply before the server answers. The guarded pointer then
        // turns null, and the answer can still be recorded.
        const QPointer<ReplyScenarios::CannedReply> target(reply);
        // Taken when the request is made, not when it is answered: a sign-in request that finishes
        // after startScenario() stays out of the corpus.
        const bool recording = m_recording;
        QObject::connect(real, &QNetworkReply::finished, real, [this, real, target, path, recording] {
            // Without an HTTP response the attribute is empty and converts to 0, the status that
            // stands for a failed transfer.
            const int status = real->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const ReplyScenarios::Answer answer{status, path, real->readAll()};
            real->deleteLater();
            // Answers are listed in the order they finish, which may differ from the order of the
            // requests.
            if (recording)
                m_answers.append(answer);
            if (target)
                target->fill(answer);
        });
        return reply;
    }

    void startScenario() override
    {
        m_recording = true;
        m_answers.clear();
    }

    QList<ReplyScenarios::Answer> answers() const { return m_answers; }

private:
    QNetworkAccessManager m_network;
    QList<ReplyScenarios::Answer> m_answers;
    bool m_recording = false;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    DevPlatformFixture fixture;
    if (!fixture.isolate() || !fixture.start()) {
        std::fprintf(stderr, "development server: %s\n", qPrintable(fixture.errorString()));
        return 1;
    }
    QDir().mkpath(folder);
    for (const QString &scenario : ReplyScenarios::names()) {
        ServerRecorder recorder;
        // names() and record() read the same table, so the name is known and the result needs no
        // check.
        ReplyScenarios::record(scenario, recorder, fixture.seed().demoUsername(), fixture.seed().demoPassword());
        const QByteArray bytes = ReplyScenarios::formatInput({scenario, recorder.answers()});
        QFile file(QDir(folder).filePath(QStringLiteral("devplatform-%1").arg(scenario)));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        std::printf("%s: %lld answers\n", qPrintable(scenario), qlonglong(recorder.answers().size()));
    }
    return 0;
}
