// Players' own quiz questions: the contribution catalogue, the player's pages
// of questions, saving a new question or a revision, and deleting one. One
// contribution request runs at a time.
#include "controller/launchercontroller.h"

#include "controller/featurereply.h"
#include "controller/playercentrejson.h"

#include <QJsonArray>

using PlayerCentreJson::intOr;

namespace {

// The keys of a question that a save sends; "id" goes into the path only.
const QStringList kQuestionKeys{
    QStringLiteral("bankId"),           QStringLiteral("type"),
    QStringLiteral("difficulty"),       QStringLiteral("stem"),
    QStringLiteral("options"),          QStringLiteral("correctOptionIds"),
    QStringLiteral("referenceAnswer"),  QStringLiteral("explanation"),
    QStringLiteral("revision"),
};

// An integer: a whole number or a text of digits that fits an int (a
// fraction or one out of range is refused, never rounded); else the
// fallback.
int variantIntOr(const QVariant &value, int fallback)
{
    return int(readJsonInteger(QJsonValue::fromVariant(value), std::numeric_limits<int>::min(),
                               std::numeric_limits<int>::max(), JsonNumber::Whole | JsonNumber::DigitText)
                   .valueOr(fallback));
}

} // namespace

// Posts the body with the platform identity added and hands the reply's data object to onData only
// if passesStrict accepts the reply. Otherwise onData is not called, so what the caller stored
// earlier stays, and the reply's message or a fixed text goes to m_quizContributionError.
void LauncherController::sendQuizContributionRequest(const QString &path, const QJsonObject &body,
                                                     std::function<void(const QJsonObject &)> onData)
{
    // A request made while another runs is dropped without an error or a signal, and its onData
    // never runs.
    if (m_quizContributionBusy)
        return;
    if (!m_loggedIn) {
        m_quizContributionError = QStringLiteral("请登录在线账号后管理题库投稿");
        emit quizContributionChanged();
        return;
    }
    // The reply handler compares this number with the current one; resetQuizContributionState
    // raises it too, which makes a request still under way stale.
    const qint64 generation = ++m_quizContributionGeneration;
    m_quizContributionBusy = true;
    m_quizContributionError.clear();
    emit quizContributionChanged();

    QJsonObject payload = body;
    const QJsonObject identity = platformIdentityFields();
    // The identity goes in last, so it replaces a body field of the same name.
    for (auto it = identity.begin(); it != identity.end(); ++it)
        payload.insert(it.key(), it.value());

    QNetworkReply *reply = postFeatureApi(path, payload);
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation, onData = std::move(onData)] {
        const FeatureReply result = FeatureReply::read(reply);
        reply->deleteLater();
        if (generation != m_quizContributionGeneration)
            return;
        if (!m_loggedIn) {
            // The session ended without a sign-out: nothing of the reply
            // counts, but the next session must not find the flag set.
            m_quizContributionBusy = false;
            emit quizContributionChanged();
            return;
        }
        // Cleared before onData runs, because onData may send the next request at once, as the
        // catalogue handler does; with the flag still set that request would be dropped.
        m_quizContributionBusy = false;
        if (result.passesStrict()) {
            if (onData)
                onData(result.data());
        } else {
            const QJsonValue message = result.body.value(QStringLiteral("message"));
            m_quizContributionError = message.isString() && !message.toString().isEmpty()
                ? message.toString()
                : QStringLiteral("题库投稿服务暂时不可用，请重试");
        }
        // Comes after onData, so listeners also see what it stored or the error it set. If onData
        // began another request, the busy flag is already up again here.
        emit quizContributionChanged();
    });
}

void LauncherController::refreshQuizContributions(int page)
{
    const int wanted = qBound(1, page, 10000);
    // The player's list is asked for only once the catalogue has arrived and passed its checks, so
    // one refresh makes two requests in a row.
    sendQuizContributionRequest(QStringLiteral("quiz/contributions/catalog"), {}, [this, wanted](const QJsonObject &data) {
        m_quizContributionCatalog = data.toVariantMap();
        // Until all four parts have the right JSON type saveQuizContribution does nothing; a
        // catalogue lacking one also withdraws an earlier ready state.
        m_quizContributionReady = data.value(QStringLiteral("banks")).isArray()
            && data.value(QStringLiteral("types")).isArray() && data.value(QStringLiteral("difficulties")).isArray()
            && data.value(QStringLiteral("limits")).isObject();
        if (!m_quizContributionReady) {
            m_quizContributionError = QStringLiteral("后台投稿配置无效，请联系管理员");
            return;
        }
        sendQuizContributionRequest(QStringLiteral("quiz/contributions/mine"), {{QStringLiteral("page"), wanted}},
                                    [this](const QJsonObject &list) {
                                        m_quizContributions =
                                            list.value(QStringLiteral("items")).toArray().toVariantList();
                                        // The page named in the reply counts, not the one asked
                                        // for. A missing or unreadable number gives page 1, and a
                                        // negative total gives 0.
                                        m_quizContributionPage =
                                            qMax(1, variantIntOr(list.value(QStringLiteral("page")).toVariant(), 1));
                                        m_quizContributionTotal =
                                            qMax(0, variantIntOr(list.value(QStringLiteral("total")).toVariant(), 0));
                                    });
    });
}

void LauncherController::saveQuizContribution(const QVariantMap &question)
{
    if (!m_quizContributionReady)
        return;
    QJsonObject body;
    for (const QString &key : kQuestionKeys) {
        if (question.contains(key))
            body.insert(key, QJsonValue::fromVariant(question.value(key)));
    }
    // A missing, fractional or negative id ends below 1 and means a new question; id 42 goes to
    // quiz/contributions/42/save.
    const int id = variantIntOr(question.value(QStringLiteral("id")), 0);
    const QString path = id < 1 ? QStringLiteral("quiz/contributions")
                                : QStringLiteral("quiz/contributions/%1/save").arg(id);
    sendQuizContributionRequest(path, body, [this](const QJsonObject &data) {
        const QJsonObject saved = data.value(QStringLiteral("question")).toObject();
        // A save counts only with an id and a revision of at least 1, the same bounds that
        // deleteQuizContribution sets for its arguments.
        if (intOr(saved.value(QStringLiteral("id")), 0) >= 1 && intOr(saved.value(QStringLiteral("revision")), 0) >= 1) {
            emit quizContributionSaved(saved.toVariantMap());
            refreshQuizContributions(1);
        } else {
            m_quizContributionError = QStringLiteral("投稿结果无效，草稿仍保留");
        }
    });
}

void LauncherController::deleteQuizContribution(int id, int revision)
{
    if (id <= 0 || revision <= 0)
        return;
    sendQuizContributionRequest(QStringLiteral("quiz/contributions/%1/delete").arg(id),
                                {{QStringLiteral("revision"), revision}}, [this, id](const QJsonObject &data) {
                                    const QJsonValue status = data.value(QStringLiteral("status"));
                                    // The reply must name the same id and the status "deleted";
                                    // otherwise an error is set and the list is left as it is.
                                    if (intOr(data.value(QStringLiteral("id")), 0) == id && status.isString()
                                        && status.toString() == QLatin1String("deleted")) {
                                        emit quizContributionDeleted(id);
                                        // Reloads the page last received, whereas a save goes back
                                        // to page 1.
                                        refreshQuizContributions(m_quizContributionPage);
                                    } else {
                                        m_quizContributionError = QStringLiteral("删除结果无效，请刷新题目列表");
                                    }
                                });
}

void LauncherController::resetQuizContributionState()
{
    // The reply of a request under way now returns at the generation check without clearing the
    // busy flag, so the reset clears it itself.
    ++m_quizContributionGeneration;
    m_quizContributionBusy = false;
    m_quizContributionReady = false;
    m_quizContributionError.clear();
    m_quizContributionCatalog.clear();
    m_quizContributions.clear();
    m_quizContributionPage = 1;
    m_quizContributionTotal = 0;
    emit quizContributionChanged();
}
