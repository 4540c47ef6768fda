// Knowledge, career and community routes of the development server: the
// knowledge quiz (a bank of twelve questions in two profession domains, papers
// scored here, history, review and a leaderboard), players' question
// contributions, the recruitment market with certificate exams and contracts,
// forum feedback threads with one unread moderator reply, and the platform
// messages that the dashboard summarises. Everything lives in memory, so a
// submitted paper shows up in the history and a read message stays read until
// the server restarts.
#include "tools/devplatform/devplatform.h"
#include "tools/devplatform/routegroups.h"

#include <QDateTime>
#include <QHash>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;

// One entry of the bank. An option has no stored id: its position gives the letter, so reordering
// options means changing correct as well. The ids in correct stand in ascending order, which the
// exam scoring relies on when it compares them unsorted.
struct Question
{
    QString id;
    QString domain;
    QString type;
    QString stem;
    QStringList options;
    QStringList correct; // option ids "a", "b", …
    QString explanation;
};

// Builds the fixed bank in an order that other code depends on: indexes 0 to 5 are dispatch
// questions and 6 to 11 safety questions. Attempts store these indexes, and the certificate exams
// always ask 6, 7 and 8 (q-201 to q-203), so a question inserted before those changes the exams.
QList<Question> questionBank()
{
    const QString single = QStringLiteral("single_choice");
    const QString multiple = QStringLiteral("multiple_choice");
    const QString judge = QStringLiteral("true_false");
    const QString dispatch = QStringLiteral("power_dispatch");
    const QString safety = QStringLiteral("electrical_safety");
    return {
        {"q-101", dispatch, single, "电网频率持续低于额定值时，调度员首先应采取的措施是？",
         {"增加发电出力或启动备用机组", "切除全部工业负荷", "提高系统电压", "断开联络线"}, {"a"},
         "频率下降说明有功功率不足，应优先增加出力。"},
        {"q-102", dispatch, single, "我国电力系统的额定频率是多少？", {"50 Hz", "60 Hz", "45 Hz", "55 Hz"}, {"a"},
         "我国采用 50 Hz 工频。"},
        {"q-103", dispatch, multiple, "以下哪些属于电力系统的无功调节手段？",
         {"并联电容器", "同步调相机", "静止无功补偿器", "增加有功出力"}, {"a", "b", "c"},
         "无功调节依靠电容器、调相机和 SVC 等装置。"},
        {"q-104", dispatch, judge, "负荷高峰时段应优先安排检修停电。", {"正确", "错误"}, {"b"},
         "检修应避开负荷高峰。"},
        {"q-105", dispatch, single, "变压器分接头调整主要用于调节？", {"电压", "频率", "相位", "电流谐波"}, {"a"},
         "有载调压变压器通过分接头调节电压。"},
        {"q-106", dispatch, single, "N-1 准则指的是？",
         {"任一元件停运后系统仍能安全运行", "只允许一台机组运行", "每条线路只能带一个负荷", "每天检修一次"}, {"a"},
         "N-1 是电网安全校核的基本准则。"},
        {"q-201", safety, single, "在停电的高压设备上工作，验电后应立即？",
         {"装设接地线", "开始工作", "恢复送电", "拆除遮栏"}, {"a"}, "验电确认无电后立即装设接地线。"},
        {"q-202", safety, multiple, "保证安全的技术措施包括哪些？", {"停电", "验电", "装设接地线", "悬挂标示牌和装设遮栏"},
         {"a", "b", "c", "d"}, "停电、验电、接地、悬挂标示牌和装设遮栏缺一不可。"},
        {"q-203", safety, judge, "雷雨天气可以进行室外倒闸操作。", {"正确", "错误"}, {"b"},
         "雷雨天气禁止室外倒闸操作。"},
        {"q-204", safety, single, "发现有人触电，首先应该？", {"迅速切断电源", "直接用手拉开触电者", "拨打电话后等待", "泼水降温"},
         {"a"}, "先使触电者脱离电源。"},
        {"q-205", safety, single, "工作票签发人不得兼任？", {"该项工作的工作负责人", "值班员", "调度员", "检修班成员"}, {"a"},
         "签发人与工作负责人须分开，互相把关。"},
        {"q-206", safety, judge, "绝缘手套使用前应做充气检查。", {"正确", "错误"}, {"a"}, "漏气的手套不能使用。"},
    };
}

// Derives the option ids from the positions: index 0 becomes "a", index 3 becomes "d". The correct
// lists in the bank and the answers sent by the launcher use the same letters, so this must stay
// in step with them.
QJsonArray optionArray(const Question &q)
{
    QJsonArray options;
    for (int i = 0; i < q.options.size(); ++i)
        options.append(QJsonObject{{"option_id", QString(QChar(u'a' + i))}, {"text", q.options.at(i)}});
    return options;
}

// One quiz paper, kept from the moment it is handed out until the server stops. The submitted flag
// separates its two stages: before it is set the paper can be scored but not reviewed, afterwards
// the reverse.
struct Attempt
{
    QString id;
    QString userId;
    QString context;
    QString difficulty;
    // Kept in paper order, so the results come back in the order the questions were asked.
    QList<int> questions; // indexes into the bank
    bool submitted = false;
    // The questions answered wrongly, with the chosen and the correct ids, ready to be sent by the
    // review route. It stays empty for a perfect paper.
    QJsonArray wrong;
    QJsonObject record;
};

// A player's quiz standing. The counters are the source, while the figures of the same meaning
// inside profile are copies that quizPlayer() rewrites on each call; code that changes a counter
// has to call it again before it sends the profile.
struct QuizPlayer
{
    QJsonObject profile;
    // Newest paper first; both places that add a record prepend it.
    QJsonArray history;
    double points = 0;
    int answered = 0;
    int correct = 0;
};

struct Contribution
{
    QJsonObject question;
};

struct Message
{
    int id = 0;
    QString title;
    QString body;
    QString severity;
    QString updatedAt;
};

// Everything the routes remember, one instance for each server. The request handlers share its
// ownership, and the registry behind the dashboard summary only holds a weak pointer. The bank,
// messages, catalog, postings and résumés are common to all players; the maps are keyed by user
// id, apart from the two attempt maps, which are keyed by attempt and carry the user id inside.
struct State
{
    // The quiz vouchers live with the platform, shared with the wallet's claim.
    DevPlatform *platform = nullptr;
    QList<Question> bank = questionBank();
    QMap<QString, QuizPlayer> quizPlayers;
    QMap<QString, Attempt> attempts;
    QMap<QString, QList<Contribution>> contributions;
    // Incremented before use, so the first new contribution gets 41, clear of the seeded 38 and
    // 39. One counter serves all players.
    int nextContributionId = 40;
    QMap<QString, QJsonArray> feedbackThreads;
    // The ids of the moderator replies each player has read. Unlike platform messages, replies are
    // marked one by one.
    QMap<QString, QSet<int>> readReplies;
    // The highest message id the player has read. Everything up to it counts as read, so marking
    // 32 also covers 31.
    QMap<QString, int> lastReadMessage;
    // Must stay in ascending id order: the summary walks it once, takes the last unread entry as
    // the latest and reverses the order for display.
    QList<Message> messages{
        {31, "冬季负荷活动开始", "本周起城市取暖负荷上升，请提前扩容变电站并检查备用机组。", "announcement",
         "2026-12-10 09:00"},
        {32, "知识挑战题库更新", "电气安全题库新增 6 道已审核题目，欢迎挑战并投稿。", "notice", "2026-12-12 18:30"},
    };
    // Recruitment.
    QJsonObject catalog;
    QJsonArray postings;
    QJsonArray resumes;
    // What belongs to one player: certificates, companies, staff, applications and résumé.
    // myRecruitment() fills an entry at first use.
    QMap<QString, QJsonObject> my;
    // Exams started but not yet submitted. Submitting takes the entry out, so a key works once.
    QMap<QString, QJsonObject> examAttempts;
};

// Wraps a feature's answer in the envelope that these routes share, with code 0 for success and
// the payload under data.
QJsonObject ok(const QJsonObject &data)
{
    return QJsonObject{{"code", 0}, {"message", "ok"}, {"data", data}};
}

QHttpServerResponse reply(const QJsonObject &data)
{
    return DevPlatform::json(ok(data));
}

// The refusal in the same envelope, with empty data. The code in the body is 400 in every case; a
// caller that passes another status, such as NotFound or Conflict, changes the HTTP status alone.
QHttpServerResponse refuse(const QString &message, Status status = Status::BadRequest)
{
    return DevPlatform::json(QJsonObject{{"code", 400}, {"message", message}, {"data", QJsonObject{}}}, status);
}

QString bearer(const QHttpServerRequest &request)
{
    // The scheme is matched with its capital letter and the space, seven characters in all, which
    // is what mid(7) cuts off. A missing header or another scheme yields an empty token, which is
    // then left to the session check.
    const QByteArray authorization = request.value("Authorization");
    return authorization.startsWith("Bearer ") ? QString::fromUtf8(authorization.mid(7)) : QString();
}

QString nowText()
{
    // Local time to the minute, in the same form as the seeded dates of threads and contributions,
    // so new and seeded entries read alike in one list.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString nowUtc()
{
    // UTC in ISO form with a trailing Z, for the recruitment fields whose names end in Utc.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// --- Quiz --------------------------------------------------------------------

QJsonArray domains()
{
    // The first two ids match the domain field of the bank's questions. No question carries
    // non_professional, so a player with that domain gets papers drawn wholly from the fill-up
    // list in paper().
    return QJsonArray{QJsonObject{{"domainId", "power_dispatch"}, {"name", "电力调度"}},
                      QJsonObject{{"domainId", "electrical_safety"}, {"name", "电气安全"}},
                      QJsonObject{{"domainId", "non_professional"}, {"name", "非专业玩家"}}};
}

// All the quiz vouchers the player ever earned, as a number.
double earnedVouchers(const State &state, const QString &userId)
{
    return double(state.platform->quizVouchers().value(userId).earnedCents) / 100.0;
}

// The vouchers not yet claimed into the wallet, as the platform writes amounts.
QString pendingVouchersText(const State &state, const QString &userId)
{
    const qint64 cents = state.platform->quizVouchers().value(userId).pendingCents;
    // Whole amounts go out without decimals and others with two: 300 cents become "3" and 1250
    // cents become "12.50".
    return cents % 100 == 0 ? QString::number(cents / 100) : QString::number(double(cents) / 100.0, 'f', 2);
}

// Papers the player answered before this run, oldest first, five questions
// each: together they hold the right answers the vouchers earned before came
// from, so the profile's figures and its history tell the same story.
void seedPastPapers(State &state, const QString &userId, QuizPlayer &player, int rightAnswers)
{
    // Right answers for each paper in turn, starting over after the fifth. No entry is zero, so
    // each pass lowers the remainder and the loop ends.
    static const int pattern[] = {5, 4, 5, 3, 4};
    const int total = int(qMin<qsizetype>(5, state.bank.size()));
    // With 12 right answers the papers get 5, 4 and 3, the last one cut to what is left: three
    // history entries, 15 answered, 120 points. Nothing earned means no papers. The check on total
    // guards an empty bank, where nothing could be subtracted and the modulo below would divide by
    // zero.
    for (int paper = 0; rightAnswers > 0 && total > 0; ++paper) {
        const int correct = qMin(rightAnswers, qMin(total, pattern[paper % 5]));
        rightAnswers -= correct;
        Attempt attempt;
        attempt.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        attempt.userId = userId;
        attempt.context = QStringLiteral("launcher_random");
        attempt.difficulty = QStringLiteral("standard");
        attempt.submitted = true;
        for (int i = 0; i < total; ++i) {
            // Each paper starts one question later than the one before and wraps at the end: the
            // first asks 0 to 4, the ninth 8, 9, 10, 11 and 0. As total is never above the bank's
            // size, no question occurs twice in a paper.
            const int index = (paper + i) % int(state.bank.size());
            attempt.questions.append(index);
            // The wrong answers come first in the paper: with five questions and three right,
            // positions 0 and 1 are the wrong ones.
            if (i < total - correct) {
                const Question &q = state.bank.at(index);
                // The first option that is no right answer, or none at all.
                QStringList chosen;
                // For q-101, where "a" is right, this picks "b"; for q-104, where "b" is right, it
                // picks "a". In q-202 all four options are right, so the choice stays empty and
                // the question counts as left unanswered.
                for (int o = 0; o < q.options.size(); ++o) {
                    const QString id(QChar(u'a' + o));
                    if (!q.correct.contains(id)) {
                        chosen = {id};
                        break;
                    }
                }
                // The same fields that submit() writes, so the review route can send seeded and
                // freshly answered papers without telling them apart.
                attempt.wrong.append(QJsonObject{{"stem", q.stem},
                                                 {"contributor", QJsonValue()},
                                                 {"options", optionArray(q)},
                                                 {"selectedOptionIds", QJsonArray::fromStringList(chosen)},
                                                 {"correctOptionIds", QJsonArray::fromStringList(q.correct)},
                                                 {"explanation", q.explanation}});
            }
        }
        // Stored like a real attempt, so that the history entry below can be opened for review.
        // Being marked as submitted, it cannot be handed in for vouchers again.
        state.attempts.insert(attempt.id, attempt);
        // Only the player's own counters grow here. The voucher book is left alone, because it
        // already holds the amount these papers were derived from and crediting it again would
        // double it.
        player.points += correct * 10;
        player.answered += total;
        player.correct += correct;
        // The loop runs from the oldest paper on, so prepending leaves the newest at the top, as
        // submit() does. The ratio of 0.1 turns the ten points of a right answer into one voucher.
        player.history.prepend(QJsonObject{{"attemptId", attempt.id},
                                           {"status", "submitted"},
                                           {"context", attempt.context},
                                           {"contextLabel", QStringLiteral("随机答题")},
                                           {"difficulty", attempt.difficulty},
                                           {"questionCount", total},
                                           {"score", correct * 10},
                                           {"possibleScore", total * 10},
                                           {"rewardPoints", correct * 10},
                                           {"rewardTarget", "earned_grid_vouchers"},
                                           {"earnedGridVouchers", correct * 10 * 0.1},
                                           {"wrongCount", total - correct}});
    }
}

// Finds the player or creates one with the default profile and a seeded past, then refreshes the
// derived figures. It returns a reference into the state, so changes made by the caller are
// stored. The name counts only at creation: a later call with another name leaves displayName as
// it is.
QuizPlayer &quizPlayer(State &state, const QString &userId, const QString &name)
{
    auto it = state.quizPlayers.find(userId);
    if (it == state.quizPlayers.end()) {
        // Built completely before it enters the map, past papers included, so the past is seeded
        // once per player and server run.
        QuizPlayer player;
        player.profile = QJsonObject{{"professionDomain", "power_dispatch"},
                                     {"difficulty", "standard"},
                                     {"errorQuizEnabled", true},
                                     {"randomQuizEnabled", true},
                                     {"onboardingComplete", true},
                                     {"rewardTarget", "earned_grid_vouchers"},
                                     {"rewardAccountingAvailable", true},
                                     {"rewardRatio", 0.1},
                                     {"dailyVoucherCap", 50},
                                     {"displayName", name}};
        // Vouchers earned before this run came from right answers at ten
        // points each and the reward ratio: one voucher an answer.
        seedPastPapers(state, userId, player, qRound(earnedVouchers(state, userId) / (10 * 0.1)));
        it = state.quizPlayers.insert(userId, player);
    }
    QuizPlayer &p = *it;
    // Recomputed on each call, for new and known players alike. Only these five keys are
    // overwritten, so the settings saved by the profile route survive.
    p.profile.insert("knowledgePoints", p.points);
    // A level for each full hundred points, counted from 1: 99 points are level 1, 100 are level 2
    // and 250 are level 3.
    p.profile.insert("knowledgeLevel", 1 + int(p.points / 100));
    // A whole percentage, with 0 for a player who has answered nothing, which also avoids the
    // division by zero.
    p.profile.insert("accuracy", p.answered > 0 ? qRound(100.0 * p.correct / p.answered) : 0);
    p.profile.insert("totalAttempts", int(p.history.size()));
    // Read from the platform's voucher book and not from the points, since the book is the shared
    // record of what was earned.
    p.profile.insert("earnedGridVouchers", earnedVouchers(state, userId));
    return p;
}

// Ranks five fixed competitors together with the players known to the quiz. A caller for whom
// quizPlayer() has not run yet has no row, and gets rank 0. It reads the players without creating
// any.
QJsonObject leaderboard(State &state, const QString &userId, int limit)
{
    struct Row
    {
        QString userId;
        QString name;
        QString domain;
        double points;
        int accuracy;
        double vouchers;
    };
    QList<Row> rows{{"2001", "北岭电力", "power_dispatch", 1860, 92, 186.0},
                    {"2002", "星河能源", "electrical_safety", 1420, 88, 142.0},
                    {"2003", "东港调度所", "power_dispatch", 980, 81, 98.0},
                    {"2004", "青川供电", "electrical_safety", 640, 77, 64.0},
                    {"2005", "南湖变电站", "non_professional", 310, 70, 31.0}};
    for (auto it = state.quizPlayers.begin(); it != state.quizPlayers.end(); ++it) {
        const QuizPlayer &p = it.value();
        // Accuracy comes from the counters and vouchers from the book, so a row does not depend on
        // when the profile was last refreshed.
        rows.append({it.key(), p.profile.value("displayName").toString(), p.profile.value("professionDomain").toString(),
                     p.points, p.answered > 0 ? qRound(100.0 * p.correct / p.answered) : 0,
                     earnedVouchers(state, it.key())});
    }
    // Ties keep the order of insertion, fixed rows first and then players by user id. A player
    // with 980 points therefore lands behind the fixed row with 980 and gets rank 4.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.points > b.points; });
    QJsonArray items;
    int myRank = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        // The header names the same place the list shows, points or not.
        if (row.userId == userId)
            myRank = i + 1;
        // Goes on instead of stopping, because the caller's row may lie below the cut: with a
        // limit of 5 and the caller in sixth place, five items are sent and myRank is still 6.
        if (i >= limit)
            continue;
        items.append(QJsonObject{{"rank", i + 1},
                                 {"name", row.name},
                                 {"professionDomain", row.domain},
                                 {"knowledgePoints", row.points},
                                 {"accuracy", row.accuracy},
                                 {"earnedGridVouchers", row.vouchers},
                                 {"rewardTarget", "earned_grid_vouchers"},
                                 {"isCurrentPlayer", row.userId == userId}});
    }
    return QJsonObject{{"items", items}, {"myRank", myRank}};
}

// Collects what the launcher needs to open the quiz. Several values repeat rules kept elsewhere
// and must change together with them: 20 points per question in the life-safety challenge
// (submit), 900 seconds (paper) and the bank ids 1 and 2 (contributionCatalog).
QJsonObject bootstrap(State &state, const QString &userId, const QString &name)
{
    // Must come first: it creates an unknown player and refreshes the figures in the profile that
    // is copied into the reply.
    QuizPlayer &player = quizPlayer(state, userId, name);
    return QJsonObject{
        {"enabled", true},
        {"profile", player.profile},
        {"assignment", QJsonObject{{"bankIds", QJsonArray{1, 2}}, {"domain", player.profile.value("professionDomain")}}},
        {"scoringPolicy",
         QJsonObject{{"lifeSafetyChallenge",
                      QJsonObject{{"pointsPerQuestion", 20}, {"knowledgeRewardMultiplier", 2}, {"rewardRatio", 0.2}}}}},
        {"contexts", QJsonObject{{"launcher_random", true}, {"life_safety_challenge", true}, {"practice", true}}},
        {"defaults", QJsonObject{{"professionDomain", "non_professional"},
                                 {"difficulty", "standard"},
                                 {"errorQuizEnabled", true},
                                 {"randomQuizEnabled", true}}},
        {"domains", domains()},
        {"allowDomainOverride", true},
        {"questionCountOptions", QJsonArray{5, 10, 12}},
        {"attemptDurationSeconds", 900},
        {"target", "earned_grid_vouchers"},
        {"earnedVoucherPending", pendingVouchersText(state, userId)},
    };
}

// Draws a paper and stores it under a new attempt id, which the launcher sends back with its
// answers. The choice follows bank order without shuffling, so equal requests give equal questions
// under different ids. The player has to exist by now, as the domain is read from the profile.
QJsonObject paper(State &state, const QString &userId, const QJsonObject &body)
{
    const QString context = body.value("context").toString(QStringLiteral("launcher_random"));
    // A missing count means 5, zero becomes 1 and anything above 50 becomes 50. A count beyond the
    // available questions is allowed and reported through poolLimited.
    const int count = qBound(1, body.value("count").toInt(5), 50);
    // Works on a copy and does not create the player. For an unknown id the domain would be empty,
    // nothing would match it, and the order of the bank alone would decide.
    const QuizPlayer &player = state.quizPlayers.value(userId);
    const QString domain = player.profile.value("professionDomain").toString();
    Attempt attempt;
    attempt.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    attempt.userId = userId;
    attempt.context = context;
    attempt.difficulty = body.value("difficulty").toString();
    // The life-safety challenge draws only from the safety domain; other
    // papers prefer the player's domain and fill up from the rest.
    QList<int> preferred;
    QList<int> others;
    for (int i = 0; i < state.bank.size(); ++i) {
        const bool safety = state.bank.at(i).domain == QLatin1String("electrical_safety");
        // For the challenge the test is the safety domain, whatever the player's profile says; for
        // other contexts it is the player's own domain. Questions that fail the test are kept as
        // fill-up only outside the challenge, which therefore has six questions at most.
        if (context == QLatin1String("life_safety_challenge") ? safety : state.bank.at(i).domain == domain)
            preferred.append(i);
        else if (context != QLatin1String("life_safety_challenge"))
            others.append(i);
    }
    // Eight questions for a dispatch player are indexes 0 to 5 and then 6 and 7; for a safety
    // player they are 6 to 11 and then 0 and 1. If fewer exist than asked for, mid() returns what
    // there is.
    attempt.questions = (preferred + others).mid(0, count);
    QJsonArray questions;
    for (int index : attempt.questions) {
        const Question &q = state.bank.at(index);
        // Carries neither the correct ids nor the explanation: those leave the server with the
        // results, once the paper is submitted. The contributor is null except for q-206, so the
        // launcher has to cope with both forms.
        questions.append(QJsonObject{{"questionId", q.id},
                                     {"type", q.type},
                                     {"stem", q.stem},
                                     {"difficulty", "standard"},
                                     {"contributor", q.id == QLatin1String("q-206") ? QJsonValue(QJsonObject{{"name", "青川供电"}})
                                                                                     : QJsonValue()},
                                     {"options", optionArray(q)}});
    }
    // Stored before the reply goes out, since submit() accepts only ids found here and scores the
    // questions listed in the stored attempt, not a list from the launcher.
    state.attempts.insert(attempt.id, attempt);
    return QJsonObject{{"attemptId", attempt.id},
                       {"context", context},
                       {"poolLimited", attempt.questions.size() < count},
                       {"durationSeconds", 900},
                       {"questions", questions}};
}

// Scores a paper once and books the outcome. The order is: check the attempt, score it, close it,
// then credit points, vouchers and history unless it was practice, and at last refresh the
// profile. The total comes from the stored paper, so questions left out of the answers count as
// wrong.
QHttpServerResponse submit(State &state, const QString &userId, const QString &attemptId, const QJsonObject &body)
{
    auto it = state.attempts.find(attemptId);
    // An unknown id and another player's paper get the same answer, so the reply does not reveal
    // that the id exists.
    if (it == state.attempts.end() || it->userId != userId)
        return refuse(QStringLiteral("试卷不存在或已过期"), Status::NotFound);
    // Without this check a repeated request would credit the points and vouchers a second time and
    // add the wrong answers to the review list again.
    if (it->submitted)
        return refuse(QStringLiteral("该试卷已经提交过"), Status::Conflict);
    Attempt &attempt = *it;
    const QJsonObject answers = body.value("answers").toObject();
    QJsonArray results;
    int correct = 0;
    for (int index : attempt.questions) {
        const Question &q = state.bank.at(index);
        QStringList chosen;
        // Answers are keyed by question id, each with an array of option ids. A missing entry or
        // one that is no array gives an empty list, which matches no question because each has at
        // least one correct option.
        for (const QJsonValue &v : answers.value(q.id).toArray())
            chosen.append(v.toString());
        // Sorted on both sides, so the order of ticking does not matter: "c", "a", "b" is right
        // for q-103. There is no partial credit, so "a" and "b" alone are wrong, and so is a list
        // that names an id twice.
        chosen.sort();
        QStringList expected = q.correct;
        expected.sort();
        const bool right = chosen == expected;
        correct += right ? 1 : 0;
        results.append(QJsonObject{{"questionId", q.id},
                                   {"correct", right},
                                   {"correctOptionIds", QJsonArray::fromStringList(q.correct)},
                                   {"explanation", q.explanation}});
        // Kept for practice papers too: they leave no history entry, but can still be reviewed by
        // their attempt id.
        if (!right)
            attempt.wrong.append(QJsonObject{{"stem", q.stem},
                                             {"contributor", QJsonValue()},
                                             {"options", optionArray(q)},
                                             {"selectedOptionIds", QJsonArray::fromStringList(chosen)},
                                             {"correctOptionIds", QJsonArray::fromStringList(q.correct)},
                                             {"explanation", q.explanation}});
    }
    // Closes the paper for further submissions and opens it for review.
    attempt.submitted = true;
    const int total = int(attempt.questions.size());
    const bool practice = attempt.context == QLatin1String("practice");
    const int perQuestion = attempt.context == QLatin1String("life_safety_challenge") ? 20 : 10;
    // A tenth of the points: one voucher for a right answer at 10 points, two in the life-safety
    // challenge at 20. Three right answers there give 60 points and 6 vouchers. Practice earns
    // nothing, though its score is still reported.
    const double earned = practice ? 0.0 : correct * perQuestion * 0.1;
    QuizPlayer &player = state.quizPlayers[userId];
    // The part that practice and counted papers have in common. The recorded flag tells the
    // launcher whether the reward fields added below are present.
    QJsonObject data{{"status", "submitted"},
                     {"recorded", !practice},
                     {"score", correct * perQuestion},
                     {"possibleScore", total * perQuestion},
                     {"accuracy", total > 0 ? qRound(100.0 * correct / total) : 0},
                     {"results", results}};
    // Points, vouchers, counters and history change together in this block, which keeps the
    // profile's accuracy and paper count in line with the history. Practice skips them all.
    if (!practice) {
        player.points += correct * perQuestion;
        // Earned here and pending in the wallet until the launcher claims it.
        DevPlatform::QuizVouchers &book = state.platform->quizVouchers()[userId];
        // The book counts whole cents. Rounding is needed because 0.1 has no exact binary form,
        // and plain truncation could lose a cent when the product falls just below the whole
        // number. Six vouchers become 600.
        const qint64 cents = qRound64(earned * 100.0);
        book.earnedCents += cents;
        book.pendingCents += cents;
        player.answered += total;
        player.correct += correct;
        // Needs the same fields as the records from seedPastPapers(), since both kinds are sent in
        // one list.
        const QJsonObject record{{"attemptId", attempt.id},
                                 {"status", "submitted"},
                                 {"context", attempt.context},
                                 {"contextLabel", attempt.context == QLatin1String("life_safety_challenge")
                                                      ? QStringLiteral("专业保命题专项")
                                                      : QStringLiteral("随机答题")},
                                 {"difficulty", attempt.difficulty},
                                 {"questionCount", total},
                                 {"score", correct * perQuestion},
                                 {"possibleScore", total * perQuestion},
                                 {"rewardPoints", correct * perQuestion},
                                 {"rewardTarget", "earned_grid_vouchers"},
                                 {"earnedGridVouchers", earned},
                                 {"wrongCount", total - correct}};
        player.history.prepend(record);
        // The reward is the knowledge points the history records; the
        // vouchers travel beside it.
        data.insert("reward", QJsonObject{{"amount", correct * perQuestion}, {"target", "earned_grid_vouchers"}});
        data.insert("target", "earned_grid_vouchers");
        // Read after the book was credited, so the amount already includes this paper.
        data.insert("earnedVoucherPending", pendingVouchersText(state, userId));
        data.insert("earnedGridVouchers", earned);
    }
    // Called again for its side effect: points, level, accuracy and paper count in the profile are
    // still the old ones until it runs. The player exists by now, so the name passed here changes
    // nothing. After practice the figures come out as before.
    data.insert("profile", quizPlayer(state, userId, player.profile.value("displayName").toString()).profile);
    return reply(data);
}

// --- Contributions -------------------------------------------------------------

QJsonObject contributionCatalog()
{
    // The choices and limits for the contribution form. The bank ids are the ones bootstrap()
    // assigns, and the stem limit of 500 is the one enforced when a question is saved, so both
    // places have to change together.
    return QJsonObject{
        {"enabled", true},
        {"allowEdit", true},
        {"allowDelete", true},
        {"banks", QJsonArray{QJsonObject{{"bankId", 1}, {"label", "电力调度"}},
                             QJsonObject{{"bankId", 2}, {"label", "电气安全"}}}},
        {"types", QJsonArray{QJsonObject{{"value", "single_choice"}, {"label", "单选题"}},
                             QJsonObject{{"value", "multiple_choice"}, {"label", "多选题"}},
                             QJsonObject{{"value", "true_false"}, {"label", "判断题"}},
                             QJsonObject{{"value", "short_answer"}, {"label", "简答题"}}}},
        {"difficulties", QJsonArray{QJsonObject{{"value", "leisure"}, {"label", "休闲"}},
                                    QJsonObject{{"value", "standard"}, {"label", "标准"}},
                                    QJsonObject{{"value", "professional"}, {"label", "专业"}}}},
        {"limits", QJsonObject{{"stem", 500}, {"option", 200}, {"answer", 1000}, {"explanation", 800}, {"maxOptions", 6}}},
    };
}

// Gives each player two seeded contributions at first use and returns the stored list for editing
// in place. Seeding depends on a missing entry, not on an empty list, so a player who deletes
// questions does not get them back.
QList<Contribution> &contributionsOf(State &state, const QString &userId)
{
    auto it = state.contributions.find(userId);
    if (it == state.contributions.end()) {
        QList<Contribution> seeded;
        // A published question, locked through canEdit and canDelete. The save and delete routes
        // read these stored flags and answer with Forbidden.
        seeded.append({QJsonObject{{"id", 38},
                                   {"revision", 2},
                                   {"bankId", 2},
                                   {"type", "true_false"},
                                   {"difficulty", "standard"},
                                   {"stem", "停电检修前必须先验电再装设接地线。"},
                                   {"options", QJsonArray{QJsonObject{{"option_id", "a"}, {"text", "正确"}},
                                                          QJsonObject{{"option_id", "b"}, {"text", "错误"}}}},
                                   {"correctOptionIds", QJsonArray{"a"}},
                                   {"explanation", "验电确认无电后才能接地。"},
                                   {"status", "published"},
                                   {"updatedAt", "2026-12-01 20:14"},
                                   {"reviewNote", ""},
                                   {"canEdit", false},
                                   {"canDelete", false}}});
        // A pending question that may be edited or deleted. Its revision of 1 has to be sent back
        // with either request.
        seeded.append({QJsonObject{{"id", 39},
                                   {"revision", 1},
                                   {"bankId", 1},
                                   {"type", "single_choice"},
                                   {"difficulty", "professional"},
                                   {"stem", "系统发生低频振荡时，常用的抑制措施是？"},
                                   {"options", QJsonArray{QJsonObject{{"option_id", "a"}, {"text", "投入电力系统稳定器"}},
                                                          QJsonObject{{"option_id", "b"}, {"text", "提高频率"}}}},
                                   {"correctOptionIds", QJsonArray{"a"}},
                                   {"explanation", "PSS 提供阻尼。"},
                                   {"status", "pending"},
                                   {"updatedAt", "2026-12-13 09:42"},
                                   {"reviewNote", ""},
                                   {"canEdit", true},
                                   {"canDelete", true}}});
        it = state.contributions.insert(userId, seeded);
    }
    return *it;
}

// --- Recruitment -----------------------------------------------------------------

void seedRecruitment(State &state)
{
    // The ids tie the recruitment data together. A position and a posting name the certificate
    // they require, and an exam is started by the same id, so renaming one here means renaming it
    // in the postings, the seeded certificates and the résumé's desired positions as well.
    state.catalog = QJsonObject{
        {"stationTypes", QJsonArray{QJsonObject{{"id", "substation_110kv"}, {"name", "110kV 变电站"}},
                                    QJsonObject{{"id", "power_plant"}, {"name", "火电厂"}}}},
        {"dutyCategories", QJsonArray{QJsonObject{{"id", "operation"}, {"name", "运行值班"}},
                                      QJsonObject{{"id", "maintenance"}, {"name", "检修维护"}}}},
        {"permissions", QJsonArray{QJsonObject{{"id", "switching"}, {"name", "倒闸操作"}},
                                   QJsonObject{{"id", "inspection"}, {"name", "设备巡视"}}}},
        {"certificates",
         QJsonArray{QJsonObject{{"id", "cert-operator"},
                                {"name", "变电运行值班员证"},
                                {"open", true},
                                {"exam", QJsonObject{{"questionCount", 3}, {"durationSeconds", 600}, {"passScore", 60}}},
                                {"validityDays", 365}},
                    QJsonObject{{"id", "cert-maintainer"},
                                {"name", "变电检修工证"},
                                {"open", true},
                                {"exam", QJsonObject{{"questionCount", 3}, {"durationSeconds", 600}, {"passScore", 70}}},
                                {"validityDays", 365}}}},
        {"positions", QJsonArray{QJsonObject{{"id", "pos-operator"},
                                             {"name", "值班员"},
                                             {"enabled", true},
                                             {"requirements", QJsonObject{{"certificateId", "cert-operator"}}}},
                                 QJsonObject{{"id", "pos-maintainer"},
                                             {"name", "检修工"},
                                             {"enabled", true},
                                             {"requirements", QJsonObject{{"certificateId", "cert-maintainer"}}}}}},
    };
    // Indexed below with i % 3, so the list and that divisor must keep the same length.
    const QStringList companies{"北岭电力", "星河能源", "东港调度所"};
    // Even rows are day-shift operators and odd rows night-shift maintainers, with matching
    // station, duty and certificate so the market filters give consistent results. For i = 3 this
    // yields post-104, the first company again, six active employees, nobody hired yet and a
    // salary of 3200 + 1200 = 4400.
    for (int i = 0; i < 5; ++i) {
        state.postings.append(QJsonObject{
            {"postingKey", QStringLiteral("post-%1").arg(101 + i)},
            {"title", i % 2 ? QStringLiteral("检修工（夜班）") : QStringLiteral("110kV 变电站值班员")},
            {"stationType", i % 2 ? "power_plant" : "substation_110kv"},
            {"dutyCategory", i % 2 ? "maintenance" : "operation"},
            {"company", QJsonObject{{"companyName", companies.at(i % 3)},
                                    {"ownerName", companies.at(i % 3) + QStringLiteral("老板")},
                                    {"activeEmployees", 3 + i},
                                    {"capacity", 10}}},
            {"monthlySalary", 3200 + 400 * i},
            {"contractMonths", 12},
            {"workShift", i % 2 ? QStringLiteral("夜班 20:00-08:00") : QStringLiteral("白班 08:00-20:00")},
            {"hiredCount", i % 3},
            {"headcount", 3},
            {"requiredCertificateId", i % 2 ? "cert-maintainer" : "cert-operator"},
            {"status", "open"}});
    }
    // Common to all players and separate from the résumé a player edits, which lives in that
    // player's own recruitment data.
    state.resumes = QJsonArray{
        QJsonObject{{"resumeKey", "resume-2002"},
                    {"displayName", "星河能源"},
                    {"headline", "五年变电运行经验，熟悉倒闸操作"},
                    {"expectedSalary", 4200},
                    {"employment", QJsonObject{{"employed", false}, {"currentPositionName", ""}, {"totalDutyGameDays", 186}}},
                    {"certificates", QJsonArray{QJsonObject{{"name", "变电运行值班员证"}}}}},
        QJsonObject{{"resumeKey", "resume-2004"},
                    {"displayName", "青川供电"},
                    {"headline", "检修班长，擅长主变检修"},
                    {"expectedSalary", 5100},
                    {"employment", QJsonObject{{"employed", true}, {"currentPositionName", "检修工"}, {"totalDutyGameDays", 320}}},
                    {"certificates", QJsonArray{QJsonObject{{"name", "变电检修工证"}}}}}};
}

// Creates the player's recruitment data at first use and returns the stored object. The name goes
// into the company name and the résumé at that moment only. Handlers change the object by taking
// an array out, editing it and inserting it again, because QJsonObject::value() returns a copy.
QJsonObject &myRecruitment(State &state, const QString &userId, const QString &name)
{
    auto it = state.my.find(userId);
    if (it == state.my.end()) {
        // Contains the user id, so the seeded contract numbers of two players differ.
        const QString contract = QStringLiteral("HT-%1-0001").arg(userId);
        // The seeded operator certificate lets the player apply for post-101, 103 and 105 at once,
        // while 102 and 104 first need the maintainer exam. The employee's figures agree with each
        // other: nine duty days at 120 make the accrued 1080. The company's own posting is stored
        // only here, not among the market postings.
        QJsonObject my{
            {"certificates", QJsonArray{QJsonObject{{"certificateId", "cert-operator"},
                                                    {"name", "变电运行值班员证"},
                                                    {"valid", true},
                                                    {"certificateNo", "KS-OP-000417"},
                                                    {"score", 85},
                                                    {"expiresAtUtc", "2027-11-30T16:00:00Z"}}}},
            {"companies", QJsonArray{QJsonObject{
                              {"companyName", name + QStringLiteral("供电公司")},
                              {"postings", QJsonArray{QJsonObject{{"postingKey", "post-own-1"},
                                                                  {"title", "主控室值班员"},
                                                                  {"status", "open"}}}}}}},
            {"employment", QJsonArray{}},
            {"staff", QJsonArray{QJsonObject{{"contractNo", contract},
                                             {"positionName", "值班员"},
                                             {"status", "active"},
                                             {"employeeName", "南湖变电站"},
                                             {"monthlySalary", 3600},
                                             {"dailySalary", 120},
                                             {"startsAtUtc", "2026-11-01T00:00:00Z"},
                                             {"endsAtUtc", "2029-11-01T00:00:00Z"},
                                             {"currentPeriodDutyGameDays", 9},
                                             {"currentPeriodAccruedWage", 1080},
                                             {"totalPaid", 3600},
                                             {"health", 92.4},
                                             {"hunger", 30.2},
                                             {"onDuty", true},
                                             {"absenceDeadlineUtc", "2026-12-20T00:00:00Z"},
                                             {"absenceStrikes", 0},
                                             {"permissions", QJsonArray{"switching", "inspection"}}}}},
            {"incomingApplications",
             QJsonArray{QJsonObject{{"applicationKey", "app-9001"},
                                    {"kind", "apply"},
                                    {"status", "pending"},
                                    {"posting", QJsonObject{{"title", "主控室值班员"}, {"monthlySalary", 3600}, {"contractMonths", 12}}},
                                    {"applicant", QJsonObject{{"displayName", "星河能源"},
                                                              {"certificates", QJsonArray{QJsonObject{{"name", "变电运行值班员证"}}}}}},
                                    {"createdAtUtc", "2026-12-13T08:30:00Z"}}}},
            {"myApplications", QJsonArray{}},
            {"resume", QJsonObject{{"displayName", name},
                                   {"headline", "熟悉 110kV 变电站运行"},
                                   {"intro", "在 Kestrafen 中经营城市电网两年。"},
                                   {"expectedSalary", 4000},
                                   {"visibility", "public"},
                                   {"desiredPositions", QJsonArray{"pos-operator"}}}},
            {"journal", QJsonArray{}},
            {"staffJournal", QJsonArray{QJsonObject{{"occurredAtUtc", "2026-12-13T10:05:00Z"},
                                                    {"employeeName", "南湖变电站"},
                                                    {"actionName", "倒闸操作"},
                                                    {"targetName", "2 号主变"},
                                                    {"note", "按调度令执行"},
                                                    {"status", "applied"},
                                                    {"applyNote", "已同步到公司"}}}},
        };
        it = state.my.insert(userId, my);
    }
    return *it;
}

// Sets the status of the rows whose key matches. It works on a copy, so the caller has to insert
// the returned array or the change is lost. If nothing matches, the rows come back unchanged and
// no error is raised.
QJsonArray setStatus(QJsonArray rows, const QString &keyName, const QString &key, const QString &status)
{
    for (QJsonValueRef row : rows) {
        QJsonObject object = row.toObject();
        if (object.value(keyName).toString() == key) {
            object.insert("status", status);
            // The object is a copy of the row, so it must be assigned back through the reference
            // to reach the array.
            row = object;
        }
    }
    return rows;
}

// --- Feedback and platform messages ------------------------------------------------

QJsonArray &threadsOf(State &state, const QString &userId)
{
    // Seeds two threads for a new player, one with the moderator reply 17 and one still pending
    // without replies. The array is returned by reference, so a new post is stored by prepending
    // to it.
    auto it = state.feedbackThreads.find(userId);
    if (it == state.feedbackThreads.end()) {
        const QJsonArray seeded{
            QJsonObject{{"title", "夜间负荷曲线显示异常"},
                        {"content", "切换到夜间后负荷曲线会突然归零，过几秒才恢复。"},
                        {"createdAt", "2026-12-08 21:14"},
                        {"status", "published"},
                        {"boardLabel", "问题反馈"},
                        {"url", "/forum/topic/1203/"},
                        {"replies", QJsonArray{QJsonObject{{"id", 17},
                                                           {"author", "运营-小林"},
                                                           {"content", "已复现，下个版本修复，感谢反馈！"},
                                                           {"createdAt", "2026-12-09 10:02"}}}}},
            QJsonObject{{"title", "希望增加储能电站"},
                        {"content", "建议加入电化学储能，削峰填谷。"},
                        {"createdAt", "2026-12-11 19:40"},
                        {"status", "pending"},
                        {"boardLabel", "玩法建议"},
                        {"url", "/forum/topic/1217/"},
                        {"replies", QJsonArray{}}}};
        it = state.feedbackThreads.insert(userId, seeded);
    }
    return *it;
}

// Adds the read state to a copy of the player's threads. The stored threads carry no isUnread
// field, so a reply marked as read is reported correctly on the next call without touching the
// threads.
QJsonObject feedbackMessages(State &state, const QString &userId)
{
    // A copy on purpose: the loops below write into it.
    QJsonArray threads = threadsOf(state, userId);
    const QSet<int> read = state.readReplies.value(userId);
    int unread = 0;
    QJsonObject latest;
    for (QJsonValueRef thread : threads) {
        QJsonObject object = thread.toObject();
        QJsonArray replies = object.value("replies").toArray();
        for (QJsonValueRef r : replies) {
            QJsonObject replyObject = r.toObject();
            const bool isUnread = !read.contains(replyObject.value("id").toInt());
            replyObject.insert("isUnread", isUnread);
            if (isUnread) {
                // Each unread reply replaces the previous one, so the last in list order is
                // reported, together with the title and content of its thread. Once reply 17 is
                // read, the count is 0 and the object stays empty.
                ++unread;
                latest = replyObject;
                latest.insert("feedbackTitle", object.value("title"));
                latest.insert("feedbackContent", object.value("content"));
            }
            r = replyObject;
        }
        // Both assignments are needed, since replies and object are copies: first the replies go
        // back into the thread, then the thread into the array.
        object.insert("replies", replies);
        thread = object;
    }
    return QJsonObject{{"items", threads}, {"unreadCount", unread}, {"latestUnreadReply", latest}};
}

} // namespace

namespace {
// The state of each running server, for the dashboard's message summary.
QHash<const DevPlatform *, std::weak_ptr<State>> &states()
{
    // Weak pointers, so this list does not keep a stopped server's state alive; its owners are the
    // route handlers. Entries are not removed, but one whose state is gone locks to null, and a
    // new server at the same address overwrites it.
    static QHash<const DevPlatform *, std::weak_ptr<State>> all;
    return all;
}
} // namespace

// Lists the platform messages for the dashboard with the player's read state. It stands outside
// the routes, so it reaches their state through the registry and sees what the read route has
// stored.
QJsonObject devPlatformMessageSummary(const DevPlatform &platform, const QString &userId)
{
    // The shared pointer keeps the state alive until the function returns. It is null if the
    // routes were not added to this platform or their state is gone, and then an empty summary is
    // sent.
    const std::shared_ptr<State> state = states().value(&platform).lock();
    if (!state)
        return QJsonObject{{"items", QJsonArray{}}, {"unreadCount", 0}, {"latestUnreadMessage", QJsonObject{}}};
    // A player who has read nothing gets 0, which lies below both message ids, so both count as
    // unread.
    const int lastRead = state->lastReadMessage.value(userId, 0);
    QJsonArray items;
    int unread = 0;
    QJsonObject latest;
    for (const Message &m : state->messages) {
        const bool isUnread = m.id > lastRead;
        const QJsonObject item{{"id", m.id},       {"title", m.title},         {"body", m.body},
                               {"severity", m.severity}, {"updatedAt", m.updatedAt}, {"isUnread", isUnread}};
        // Messages are stored oldest first and prepended here, so the list shows the newest first.
        // With 31 as the last one read, only message 32 is unread and becomes the latest.
        items.prepend(item);
        if (isUnread) {
            ++unread;
            latest = item;
        }
    }
    return QJsonObject{{"items", items},
                       {"unreadCount", unread},
                       {"latestUnreadMessage", latest},
                       {"lastReadMessageId", lastRead}};
}

// Creates the state, registers it for the summary and adds the routes. All of them are POST routes
// that pass through one guard, so a handler can rely on an open session and a parsed body.
void addKnowledgeCareerRoutes(DevPlatform &platform)
{
    // Shared because the handlers outlive this function: the guard's copies hold the state for as
    // long as the routes exist.
    auto state = std::make_shared<State>();
    state->platform = &platform;
    // Done before any route is added, so the catalog and the postings are in place for the first
    // request.
    seedRecruitment(*state);
    states().insert(&platform, state);

    using Handler = std::function<QHttpServerResponse(State &, const QString &userId, const QString &name,
                                                      const QJsonObject &body)>;
    // A feature call of the signed-in player: the bearer token must be the
    // open session of the user the body names.
    const auto guarded = [&platform, state](const QHttpServerRequest &request, const Handler &handle) {
        // An empty optional means the body was not usable JSON. This and the session check answer
        // in the platform's error form, not in the envelope used by refuse().
        const std::optional<QJsonObject> body = DevPlatform::jsonBody(request);
        if (!body)
            return DevPlatform::error(QStringLiteral("rest_invalid_json"), QStringLiteral("请求格式无效"),
                                      Status::BadRequest);
        // The user id comes from the body and the token from the header; they are checked as a
        // pair. The handlers use this id as the key for the player's data, so nothing may be read
        // or created before the check has passed.
        const QString userId = body->value("launcherUserId").toString();
        if (!platform.isSessionOpen(userId, bearer(request)))
            return DevPlatform::error(QStringLiteral("rest_forbidden"), QStringLiteral("启动器会话已失效，请重新登录"),
                                      Status::Unauthorized);
        // The display name is preferred and the user name is the fallback. If both are missing the
        // name stays empty, and the request goes on.
        QString name = body->value("launcherDisplayName").toString();
        if (name.isEmpty())
            name = body->value("launcherUsername").toString();
        return handle(*state, userId, name, *body);
    };
    // Registers a handler behind the guard. The handler and the guard are captured by value,
    // because the route is called long after these locals are gone.
    const auto post = [&platform, guarded](const QString &path, Handler handle) {
        platform.http().route(path, Method::Post, [guarded, handle](const QHttpServerRequest &request) {
            return guarded(request, handle);
        });
    };
    // The same for paths with one variable part. QHttpServer passes the text matched by <arg>
    // ahead of the request, and the handler receives it directly after the state, before the user
    // id.
    const auto postWithArg = [&platform, guarded](const QString &path,
                                                  std::function<QHttpServerResponse(State &, const QString &, const QString &,
                                                                                    const QString &, const QJsonObject &)>
                                                      handle) {
        platform.http().route(path, Method::Post,
                              [guarded, handle](const QString &arg, const QHttpServerRequest &request) {
                                  // Capturing by reference is fine here, since the guard calls
                                  // this inner function before it returns and does not keep it.
                                  return guarded(request, [&](State &s, const QString &u, const QString &n,
                                                              const QJsonObject &b) { return handle(s, arg, u, n, b); });
                              });
    };
    const QString v1 = QStringLiteral("/wp-json/calder/v1/");

    // Quiz.
    post(v1 + "quiz/bootstrap", [](State &s, const QString &u, const QString &n, const QJsonObject &) {
        return reply(bootstrap(s, u, n));
    });
    // Saves the player's settings. A new profession domain takes effect with the next paper, as
    // papers already handed out keep their questions.
    post(v1 + "quiz/profile", [](State &s, const QString &u, const QString &n, const QJsonObject &b) {
        QuizPlayer &player = quizPlayer(s, u, n);
        // Only these four keys are taken from the body, so a request cannot overwrite points,
        // vouchers or other derived figures. A key that is absent keeps its value, so a partial
        // update is possible.
        for (const char *key : {"professionDomain", "difficulty", "errorQuizEnabled", "randomQuizEnabled"}) {
            if (b.contains(QLatin1String(key)))
                player.profile.insert(QLatin1String(key), b.value(QLatin1String(key)));
        }
        player.profile.insert("onboardingComplete", true);
        return reply(QJsonObject{{"profile", player.profile},
                                 {"assignment", QJsonObject{{"domain", player.profile.value("professionDomain")}}},
                                 {"domains", domains()}});
    });
    post(v1 + "quiz/papers", [](State &s, const QString &u, const QString &n, const QJsonObject &b) {
        // Called for its effect alone: it makes sure the player exists before paper() looks up the
        // domain.
        quizPlayer(s, u, n);
        return reply(paper(s, u, b));
    });
    // The attempt id comes from the path and precedes the user id here, while submit() expects the
    // user id first. Both are strings, so the compiler would not notice a swap.
    postWithArg(v1 + "quiz/attempts/<arg>/submit",
                [](State &s, const QString &id, const QString &u, const QString &, const QJsonObject &b) {
                    return submit(s, u, id, b);
                });
    postWithArg(v1 + "quiz/attempts/<arg>/review",
                [](State &s, const QString &id, const QString &u, const QString &, const QJsonObject &) {
                    const auto it = s.attempts.constFind(id);
                    // A paper not yet submitted is treated like a missing one, and so is another
                    // player's. Its review list would be empty anyway, and an empty list otherwise
                    // means that all answers were right.
                    if (it == s.attempts.constEnd() || it->userId != u || !it->submitted)
                        return refuse(QStringLiteral("没有找到这次答题记录"), Status::NotFound);
                    return reply(QJsonObject{{"items", it->wrong}});
                });
    // quizPlayer() seeds the past papers if this is the player's first quiz request, so the
    // history does not depend on bootstrap having run.
    post(v1 + "quiz/history", [](State &s, const QString &u, const QString &n, const QJsonObject &) {
        return reply(QJsonObject{{"history", quizPlayer(s, u, n).history}});
    });
    post(v1 + "quiz/leaderboard", [](State &s, const QString &u, const QString &, const QJsonObject &b) {
        // A missing limit means 20; other values are held between 1 and 100. Zero therefore shows
        // the first place.
        return reply(leaderboard(s, u, qBound(1, b.value("limit").toInt(20), 100)));
    });

    // Contributions.
    post(v1 + "quiz/contributions/catalog", [](State &, const QString &, const QString &, const QJsonObject &) {
        return reply(contributionCatalog());
    });
    post(v1 + "quiz/contributions/mine", [](State &s, const QString &u, const QString &, const QJsonObject &b) {
        const QList<Contribution> &mine = contributionsOf(s, u);
        // Pages count from 1 with 20 entries each: page 2 covers indexes 20 to 39. A page past the
        // end returns no items but still the full total.
        const int page = qMax(1, b.value("page").toInt(1));
        QJsonArray items;
        for (int i = (page - 1) * 20; i < mine.size() && i < page * 20; ++i)
            items.append(mine.at(i).question);
        return reply(QJsonObject{{"items", items}, {"page", page}, {"total", int(mine.size())}});
    });
    // Creates a question when id is below 1 and edits an existing one otherwise. Both routes use
    // it, so they share the stem check and the fields set by the server.
    const auto saveContribution = [](State &s, int id, const QString &u, const QString &n, const QJsonObject &b) {
        const QString stem = b.value("stem").toString().trimmed();
        // Measured after trimming, so blanks alone count as empty. The size is in UTF-16 units,
        // which means that a character outside the basic plane counts as two.
        if (stem.isEmpty() || stem.size() > 500)
            return refuse(QStringLiteral("题干不能为空且不超过 500 字"));
        QList<Contribution> &mine = contributionsOf(s, u);
        // Starts from the request body, so fields of the form that are not named here are stored
        // and returned as well. The launcher's identity and session fields are taken out first, or
        // the session token would be kept with the question and sent back in lists.
        QJsonObject question = b;
        for (const char *key : {"launcherUserId", "launcherUsername", "launcherSessionToken", "launcherDeviceId", "surface"})
            question.remove(QLatin1String(key));
        // Set after the body was copied, so a request cannot declare its own question published or
        // choose its author. An edited question also goes back to pending.
        question.insert("status", "pending");
        question.insert("authorName", n);
        question.insert("updatedAt", nowText());
        question.insert("canEdit", true);
        question.insert("canDelete", true);
        if (id < 1) {
            // The id in the body, if any, is overwritten. The newest question goes to the front
            // and thus onto the first page.
            question.insert("id", ++s.nextContributionId);
            question.insert("revision", 1);
            mine.prepend({question});
            return reply(QJsonObject{{"question", question}});
        }
        for (Contribution &c : mine) {
            if (c.question.value("id").toInt() != id)
                continue;
            // Decided by the stored question. The copy in question has canEdit set to true by now
            // and would let any edit pass.
            if (!c.question.value("canEdit").toBool())
                return refuse(QStringLiteral("已发布的题目不能修改"), Status::Forbidden);
            // Guards against lost updates. If two launchers load revision 1 and both save, the
            // first raises it to 2 and the second, still sending 1, gets a conflict. A missing
            // revision reads as 0 and conflicts too.
            if (b.value("revision").toInt() != c.question.value("revision").toInt())
                return refuse(QStringLiteral("题目已被修改，请刷新后重试"), Status::Conflict);
            // The id from the path wins over one in the body, so an edit cannot move the question
            // to another number.
            question.insert("id", id);
            question.insert("revision", c.question.value("revision").toInt() + 1);
            // Replaces the stored question as a whole: a field left out of the request is gone
            // afterwards, not kept from the previous revision.
            c.question = question;
            return reply(QJsonObject{{"question", question}});
        }
        return refuse(QStringLiteral("没有找到这道题目"), Status::NotFound);
    };
    post(v1 + "quiz/contributions", [saveContribution](State &s, const QString &u, const QString &n, const QJsonObject &b) {
        // Zero asks for a new question, whatever id the body contains.
        return saveContribution(s, 0, u, n, b);
    });
    postWithArg(v1 + "quiz/contributions/<arg>/save",
                [saveContribution](State &s, const QString &id, const QString &u, const QString &n, const QJsonObject &b) {
                    // Text that is no number converts to 0. It has to be refused here, since
                    // saveContribution() would take 0 as a request for a new question.
                    const int number = id.toInt();
                    if (number < 1)
                        return refuse(QStringLiteral("题目编号无效"));
                    return saveContribution(s, number, u, n, b);
                });
    postWithArg(v1 + "quiz/contributions/<arg>/delete",
                [](State &s, const QString &id, const QString &u, const QString &, const QJsonObject &b) {
                    QList<Contribution> &mine = contributionsOf(s, u);
                    for (qsizetype i = 0; i < mine.size(); ++i) {
                        const QJsonObject &q = mine.at(i).question;
                        // Compared as text, so only the plain decimal form matches: "39" finds
                        // question 39 and "039" does not.
                        if (QString::number(q.value("id").toInt()) != id)
                            continue;
                        if (!q.value("canDelete").toBool())
                            return refuse(QStringLiteral("已发布的题目不能删除"), Status::Forbidden);
                        // The same revision rule as for saving, so a question changed since the
                        // launcher loaded it is not deleted unseen.
                        if (b.value("revision").toInt() != q.value("revision").toInt())
                            return refuse(QStringLiteral("题目已被修改，请刷新后重试"), Status::Conflict);
                        mine.removeAt(i);
                        // Uses the id from the path, because q refers to the element that was just
                        // removed and must not be read any more.
                        return reply(QJsonObject{{"id", id.toInt()}, {"status", "deleted"}});
                    }
                    return refuse(QStringLiteral("没有找到这道题目"), Status::NotFound);
                });

    // Recruitment.
    const QString r = v1 + "launcher/recruitment/";
    post(r + "catalog", [](State &s, const QString &, const QString &, const QJsonObject &) { return reply(s.catalog); });
    // The first call creates the player's recruitment data; later calls show what the routes below
    // have changed in it.
    post(r + "my", [](State &s, const QString &u, const QString &n, const QJsonObject &) {
        return reply(myRecruitment(s, u, n));
    });
    post(r + "market/postings", [](State &s, const QString &, const QString &, const QJsonObject &b) {
        const int page = qMax(1, b.value("page").toInt(1));
        // Missing means 40, with 1 and 100 as the bounds.
        const int perPage = qBound(1, b.value("perPage").toInt(40), 100);
        QJsonArray matching;
        for (const QJsonValue &p : s.postings) {
            const QJsonObject posting = p.toObject();
            const QString station = b.value("stationType").toString();
            const QString duty = b.value("dutyCategory").toString();
            // An empty or absent filter matches everything, and given filters must both match.
            // Postings that are not open are left out and do not count towards the total.
            if ((station.isEmpty() || posting.value("stationType").toString() == station)
                && (duty.isEmpty() || posting.value("dutyCategory").toString() == duty)
                && posting.value("status").toString() == QLatin1String("open"))
                matching.append(posting);
        }
        QJsonArray items;
        // Paging follows filtering, so the total is the number of matches and not of the items
        // sent. With five matches and two per page, page 3 holds the one at index 4.
        for (int i = (page - 1) * perPage; i < matching.size() && i < page * perPage; ++i)
            items.append(matching.at(i));
        return reply(QJsonObject{{"items", items}, {"page", page}, {"perPage", perPage}, {"total", int(matching.size())}});
    });
    post(r + "market/resumes", [](State &s, const QString &, const QString &, const QJsonObject &b) {
        return reply(QJsonObject{{"items", s.resumes},
                                 {"page", qMax(1, b.value("page").toInt(1))},
                                 {"perPage", 40},
                                 {"total", int(s.resumes.size())}});
    });
    post(r + "applications/apply", [](State &s, const QString &u, const QString &n, const QJsonObject &b) {
        // Taken before the search because the certificates checked below are in it; for a new
        // player this call supplies the seeded one.
        QJsonObject &my = myRecruitment(s, u, n);
        const QString key = b.value("postingKey").toString();
        for (const QJsonValue &p : s.postings) {
            const QJsonObject posting = p.toObject();
            if (posting.value("postingKey").toString() != key)
                continue;
            bool holds = false;
            // One certificate has to meet both conditions, the required id and being valid. All
            // are looked at, since a player who passed an exam again holds several with the same
            // id.
            for (const QJsonValue &c : my.value("certificates").toArray())
                holds = holds
                    || (c.toObject().value("certificateId") == posting.value("requiredCertificateId")
                        && c.toObject().value("valid").toBool());
            if (!holds)
                return refuse(QStringLiteral("需要持有有效的岗位证书才能应聘"), Status::Forbidden);
            // value() gives a copy, so the new application reaches the player's data only through
            // the insert below. The shared posting is left as it is, with its hired count
            // unchanged.
            QJsonArray mine = my.value("myApplications").toArray();
            // Id128 is the UUID as plain hexadecimal digits, so the first eight give a key such as
            // app-1a2b3c4d without dashes. The posting's title and terms are copied, which keeps
            // the entry readable independently of the posting.
            mine.prepend(QJsonObject{{"applicationKey", QStringLiteral("app-%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8))},
                                     {"kind", "apply"},
                                     {"status", "pending"},
                                     {"posting", QJsonObject{{"title", posting.value("title")},
                                                             {"monthlySalary", posting.value("monthlySalary")},
                                                             {"contractMonths", posting.value("contractMonths")}}},
                                     {"applicant", QJsonObject{{"displayName", n}, {"certificates", QJsonArray{}}}},
                                     {"createdAtUtc", nowUtc()}});
            my.insert("myApplications", mine);
            return reply(QJsonObject{{"postingKey", key}, {"status", "pending"}});
        }
        return refuse(QStringLiteral("招聘信息不存在或已关闭"), Status::NotFound);
    });
    post(r + "applications/decide", [](State &s, const QString &u, const QString &n, const QJsonObject &b) {
        QJsonObject &my = myRecruitment(s, u, n);
        const QString key = b.value("applicationKey").toString();
        // Only "accept" accepts; any other decision, including a missing one, counts as a
        // rejection.
        const QString status = b.value("decision").toString() == QLatin1String("accept") ? "accepted" : "rejected";
        // The key is looked for in both directions, applications to the player's company and the
        // player's own, so the launcher need not say which list it means. A key found in neither
        // changes nothing, and the reply is the same.
        my.insert("incomingApplications", setStatus(my.value("incomingApplications").toArray(), "applicationKey", key, status));
        my.insert("myApplications", setStatus(my.value("myApplications").toArray(), "applicationKey", key, status));
        return reply(QJsonObject{{"applicationKey", key}, {"status", status}});
    });
    post(r + "applications/withdraw", [](State &s, const QString &u, const QString &n, const QJsonObject &b) {
        QJsonObject &my = myRecruitment(s, u, n);
        const QString key = b.value("applicationKey").toString();
        // Only the player's own applications are searched, so an incoming one cannot be withdrawn
        // through this route.
        my.insert("myApplications", setStatus(my.value("myApplications").toArray(), "applicationKey", key, "withdrawn"));
        return reply(QJsonObject{{"applicationKey", key}, {"status", "withdrawn"}});
    });
    post(r + "applications/offer", [](State &, const QString &, const QString &, const QJsonObject &b) {
        // A missing field reads as an empty string, so absent and empty keys are refused alike.
        if (b.value("postingKey").toString().isEmpty() || b.value("resumeKey").toString().isEmpty())
            return refuse(QStringLiteral("请选择招聘岗位和候选人"));
        return reply(QJsonObject{{"status", "pending"}});
    });
    post(r + "postings/close", [](State &s, const QString &u, const QString &n, const QJsonObject &b) {
        QJsonObject &my = myRecruitment(s, u, n);
        QJsonArray companies = my.value("companies").toArray();
        // The postings lie two levels deep: array, company, posting. Each level is a copy and has
        // to be written back in turn, the postings into the company, the company into the array,
        // and the array into the player's data after the loop.
        for (QJsonValueRef c : companies) {
            QJsonObject company = c.toObject();
            company.insert("postings", setStatus(company.value("postings").toArray(), "postingKey",
                                                 b.value("postingKey").toString(), "closed"));
            c = company;
        }
        my.insert("companies", companies);
        return reply(QJsonObject{{"status", "closed"}});
    });
    // Makes the handler for one kind of contract change. The status is copied into the returned
    // function, because the parameter ends with this call while the route keeps the function.
    const auto contractAction = [](const QString &status) {
        return [status](State &s, const QString &u, const QString &n, const QJsonObject &b) {
            QJsonObject &my = myRecruitment(s, u, n);
            const QString key = b.value("contractNo").toString();
            // "renewal" selects the branch and is not stored as a status: the contract number and
            // the months are echoed, and the contract's row stays as it was.
            if (status == QLatin1String("renewal"))
                return reply(QJsonObject{{"contractNo", key}, {"months", b.value("months").toInt()}});
            // Staff are contracts in which the player employs someone, employment those in which
            // the player works. Both are searched, so one handler serves terminating and
            // resigning.
            my.insert("staff", setStatus(my.value("staff").toArray(), "contractNo", key, status));
            my.insert("employment", setStatus(my.value("employment").toArray(), "contractNo", key, status));
            return reply(QJsonObject{{"contractNo", key}, {"status", status}});
        };
    };
    post(r + "contracts/terminate", contractAction(QStringLiteral("terminated")));
    post(r + "contracts/resign", contractAction(QStringLiteral("resigned")));
    post(r + "contracts/renew", contractAction(QStringLiteral("renewal")));
    post(r + "contracts/ledger", [](State &, const QString &, const QString &, const QJsonObject &) {
        return reply(QJsonObject{
            {"items", QJsonArray{QJsonObject{{"createdAtUtc", "2026-12-01T00:00:00Z"},
                                             {"type", "salary"},
                                             {"amountDue", 3600},
                                             {"amountPaid", 3600},
                                             {"note", "11 月工资"}},
                                 QJsonObject{{"createdAtUtc", "2026-12-10T00:00:00Z"},
                                             {"type", "bonus"},
                                             {"amountDue", 500.5},
                                             {"amountPaid", 0},
                                             {"note", "安全生产奖（待发放）"}}}}});
    });
    post(r + "resume", [](State &s, const QString &u, const QString &n, const QJsonObject &b) {
        // The platform checks the figures; a refusal leaves the stored résumé as it was.
        if (b.value("expectedSalary").toDouble() < 0)
            return refuse(QStringLiteral("期望月薪不能为负数"));
        QJsonObject &my = myRecruitment(s, u, n);
        QJsonObject resume = my.value("resume").toObject();
        // Only these fields can be changed, and only if the request contains them, so sending a
        // new headline alone keeps the rest of the résumé.
        for (const char *key : {"displayName", "headline", "intro", "expectedSalary", "visibility", "desiredPositions"}) {
            if (b.contains(QLatin1String(key)))
                resume.insert(QLatin1String(key), b.value(QLatin1String(key)));
        }
        my.insert("resume", resume);
        return reply(QJsonObject{{"resume", resume}});
    });
    // Starts a certificate exam: looks up the certificate, sends three questions without their
    // answers and remembers who started it with which pass score.
    post(r + "exams/start", [](State &s, const QString &u, const QString &, const QJsonObject &b) {
        const QString certificate = b.value("certificateId").toString();
        QString name;
        int passScore = 60;
        // Later the name also serves as proof that the certificate exists: it stays empty when no
        // id matches, and the exam is then refused. The 60 stands in only for a card without a
        // pass score.
        for (const QJsonValue &c : s.catalog.value("certificates").toArray()) {
            if (c.toObject().value("id").toString() == certificate) {
                name = c.toObject().value("name").toString();
                // The exam asks what the certificate card announces.
                passScore = c.toObject().value("exam").toObject().value("passScore").toInt(passScore);
            }
        }
        if (name.isEmpty())
            return refuse(QStringLiteral("该证书考试未开放"), Status::NotFound);
        QJsonArray questions;
        // These are q-201, q-202 and q-203, the same for each certificate. The submit route goes
        // through the same three indexes, so both lists and the question count of 3 have to change
        // together.
        for (int i : {6, 7, 8}) {
            const Question &q = s.bank.at(i);
            QJsonArray options;
            // Built here and not by optionArray(), because the exam names the field "id" where the
            // quiz uses "option_id". The letters are derived the same way.
            for (int o = 0; o < q.options.size(); ++o)
                options.append(QJsonObject{{"id", QString(QChar(u'a' + o))}, {"text", q.options.at(o)}});
            questions.append(QJsonObject{{"questionId", q.id},
                                         {"stem", q.stem},
                                         {"multiple", q.type == QLatin1String("multiple_choice")},
                                         {"type", q.type},
                                         {"options", options}});
        }
        const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QJsonObject paperData{{"attemptKey", key},
                                    {"certificateId", certificate},
                                    {"certificateName", name},
                                    {"questionCount", 3},
                                    {"passScore", passScore},
                                    {"remainingSeconds", 600},
                                    {"questions", questions}};
        // Holds what submitting needs, so the user, the certificate and the pass score are taken
        // from here and not from the launcher's second request.
        s.examAttempts.insert(key, QJsonObject{{"userId", u}, {"certificateId", certificate}, {"name", name},
                                               {"passScore", passScore}});
        return reply(paperData);
    });
    post(r + "exams/submit", [](State &s, const QString &u, const QString &n, const QJsonObject &b) {
        const QString key = b.value("attemptKey").toString();
        // Takes the attempt out of the map, so it can be scored only once. A second submission
        // finds an empty object, whose user id does not match, and is refused. This keeps one exam
        // from producing two certificates.
        const QJsonObject attempt = s.examAttempts.take(key);
        if (attempt.value("userId").toString() != u)
            return refuse(QStringLiteral("考试不存在或已提交"), Status::NotFound);
        const QJsonObject answers = b.value("answers").toObject();
        QJsonArray results;
        int correct = 0;
        for (int i : {6, 7, 8}) {
            const Question &q = s.bank.at(i);
            QStringList chosen;
            for (const QJsonValue &v : answers.value(q.id).toArray())
                chosen.append(v.toString());
            chosen.sort();
            // Only the choice is sorted; the correct ids are compared as the bank lists them,
            // which works because they are in ascending order there. For q-202 all four must be
            // chosen.
            const bool right = chosen == q.correct;
            correct += right ? 1 : 0;
            results.append(QJsonObject{{"correct", right},
                                       {"stem", q.stem},
                                       {"selected", QJsonArray::fromStringList(chosen)},
                                       {"correctOptionIds", QJsonArray::fromStringList(q.correct)},
                                       {"explanation", q.explanation}});
        }
        // Three questions allow the scores 0, 33, 67 and 100. With a pass score of 60 two right
        // answers are enough; with 70 all three are needed.
        const int score = qRound(100.0 * correct / 3);
        const int passScore = attempt.value("passScore").toInt(60);
        const bool passed = score >= passScore;
        QJsonObject result{{"attemptKey", key}, {"passed", passed}, {"score", score}, {"passScore", passScore},
                           {"correctCount", correct}, {"questionCount", 3}, {"results", results}};
        // A failed exam gets the same result without the certificate field, and leaves the
        // player's recruitment data untouched.
        if (passed) {
            const QString number = QStringLiteral("KS-%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper());
            result.insert("certificate", QJsonObject{{"certificateNo", number}});
            QJsonObject &my = myRecruitment(s, u, n);
            QJsonArray held = my.value("certificates").toArray();
            // Added beside the certificates already held, not in place of an older one. It carries
            // the id and the valid flag that the application check looks for, so a passed
            // maintainer exam opens post-102 and post-104 at once. The 365 days match the validity
            // announced in the catalog.
            held.append(QJsonObject{{"certificateId", attempt.value("certificateId")},
                                    {"name", attempt.value("name")},
                                    {"valid", true},
                                    {"certificateNo", number},
                                    {"score", score},
                                    {"expiresAtUtc", QDateTime::currentDateTimeUtc().addDays(365).toString(Qt::ISODate)}});
            my.insert("certificates", held);
        }
        return reply(result);
    });

    // Feedback.
    post(v1 + "launcher/feedback/messages", [](State &s, const QString &u, const QString &, const QJsonObject &) {
        return reply(feedbackMessages(s, u));
    });
    post(v1 + "feedback/config", [](State &, const QString &, const QString &, const QJsonObject &) {
        // Written out because this answer has no message field, which reply() would add. The title
        // limit of 80 and the open boards "bugs" and "ideas" repeat the checks of the posting
        // route; the archive is listed as unavailable and refused there.
        return DevPlatform::json(QJsonObject{
            {"code", 0},
            {"data", QJsonObject{{"enabled", true},
                                 {"forumUrl", "/forum/"},
                                 {"defaultBoard", "bugs"},
                                 {"titleMax", 80},
                                 {"boards", QJsonArray{QJsonObject{{"key", "bugs"}, {"label", "问题反馈"}, {"available", true},
                                                                   {"url", "/forum/bugs/"}, {"message", ""}},
                                                       QJsonObject{{"key", "ideas"}, {"label", "玩法建议"}, {"available", true},
                                                                   {"url", "/forum/ideas/"}, {"message", "好点子会进入投票"}},
                                                       QJsonObject{{"key", "archive"}, {"label", "旧版本归档"}, {"available", false},
                                                                   {"url", "/forum/archive/"}, {"message", "本板块已归档"}}}}}}});
    });
    post(v1 + "feedback", [](State &s, const QString &u, const QString &, const QJsonObject &b) {
        const QString title = b.value("title").toString().trimmed();
        const QString content = b.value("content").toString().trimmed();
        const QString board = b.value("board").toString();
        // Title and content are trimmed before the check and stored in that form, so text made of
        // blanks is refused. A title of exactly 80 still passes.
        if (title.isEmpty() || content.isEmpty() || title.size() > 80)
            return refuse(QStringLiteral("标题和内容不能为空，标题不超过 80 字"));
        if (board != QLatin1String("bugs") && board != QLatin1String("ideas"))
            return refuse(QStringLiteral("该板块不接受新帖"), Status::Forbidden);
        // Static, so it counts across all players and servers of the process. The first new topic
        // is 1301, clear of the seeded 1203 and 1217.
        static int nextTopic = 1300;
        const int topic = ++nextTopic;
        // threadsOf() seeds the two sample threads first if needed, so a new post always stands
        // above them. It has no replies and therefore does not change the unread count.
        threadsOf(s, u).prepend(QJsonObject{{"title", title},
                                            {"content", content},
                                            {"createdAt", nowText()},
                                            {"status", "pending"},
                                            {"boardLabel", board == QLatin1String("bugs") ? "问题反馈" : "玩法建议"},
                                            {"url", QStringLiteral("/forum/topic/%1/").arg(topic)},
                                            {"replies", QJsonArray{}}});
        return DevPlatform::json(
            QJsonObject{{"code", 0}, {"message", "反馈已提交，审核后显示在论坛"}, {"data", QJsonObject{{"topicId", topic}}}});
    });
    post(v1 + "launcher/feedback/read", [](State &s, const QString &u, const QString &, const QJsonObject &b) {
        const int id = b.value("replyId").toInt();
        // toInt() gives 0 for a missing or unsuitable value, so the check covers those as well.
        if (id < 1)
            return refuse(QStringLiteral("回复编号无效"));
        // The subscript creates the player's set at the first reading, and a set makes repeated
        // requests harmless. The id is not looked up among the threads; feedbackMessages()
        // compares it when it next builds the list.
        s.readReplies[u].insert(id);
        return reply(QJsonObject{{"replyId", id}});
    });

    // Platform messages.
    post(v1 + "launcher/platform-messages/read", [](State &s, const QString &u, const QString &, const QJsonObject &b) {
        const int id = b.value("messageId").toInt();
        if (id < 1)
            return refuse(QStringLiteral("消息编号无效"));
        // The mark only moves forward: after message 32 was read, a late request for 31 leaves it
        // at 32, and the reply tells the launcher the value in force. The dashboard summary
        // compares the message ids with it.
        const int lastRead = qMax(s.lastReadMessage.value(u, 0), id);
        s.lastReadMessage.insert(u, lastRead);
        return reply(QJsonObject{{"lastReadMessageId", lastRead}});
    });
}
