/*
 * Declares the fake launcher controller and the fake services it hands to the pages as QObject
 * properties. A test scripts values into a map or field, the getters convert them to the property
 * types, and a notify signal makes the bindings read again; calls from the pages travel the other
 * way, as text in the launcher's one call list. The services hold a pointer back to the launcher
 * for that recording. QML sees properties, invokables and signals; the remaining public methods
 * are for C++ code such as FakeHarness and stay out of the meta-object.
 */
#pragma once

#include "services/playerdrafts.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

class FakeLauncher;
class FakeCreatorApplicationService;

// Stands in for the community scenario and store services ("launcher.levels",
// "launcher.dlc"): records each refresh in the fake controller's call list.
class FakeLauncherService : public QObject
{
    Q_OBJECT

public:
    // The name is stored as the prefix of recorded calls, so it decides what a test has to search
    // for in the call list. The launcher is also the QObject parent: create the service with new
    // and leave the deleting to it.
    FakeLauncherService(const QString &name, FakeLauncher *launcher);

    // Declared once in the base, so pages can call refresh() on both derived services, and the
    // entry differs by the prefix alone.
    Q_INVOKABLE void refresh();

signals:
    // The notify signal for the properties of both derived classes. One emission therefore makes
    // the bindings on the whole service read again, whichever value changed.
    void changed();

private:
    QString m_name;
    // Not owned, and valid while the service lives, because the launcher deletes its children.
    // That happens in the QObject base destructor, after the launcher's own members are gone, so a
    // service destructor must not record a call through it.
    FakeLauncher *m_launcher;
};

// --- Community scenarios and store pages (fakelauncher_scenariopages.cpp)
// The two services as the pages see them: every property reads a scripted
// value (FakeHarness::setLevelsState / setDlcState, missing keys read as
// false, 0 or empty unless a default applies) and every call is recorded
// with its arguments as "levels.<name>:<args>" or "dlc.<name>:<args>".
class FakeLevelsService : public FakeLauncherService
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
    explicit FakeLevelsService(FakeLauncher *launcher);

    // A service that has not been scripted reads as idle and not ready. Scripting items does not
    // turn ready on, so a test for a loaded page sets both.
    bool ready() const { return flag("ready"); }
    bool busy() const { return flag("busy"); }
    bool listBusy() const { return flag("listBusy"); }
    bool detailBusy() const { return flag("detailBusy"); }
    bool commentsBusy() const { return flag("commentsBusy"); }
    bool actionBusy() const { return flag("actionBusy"); }
    QVariantList items() const { return list("items"); }
    // An empty map stands for no detail; the same holds when the scripted value is of a type that
    // cannot become a map.
    QVariantMap detail() const { return m_values.value(QStringLiteral("detail")).toMap(); }
    QVariantList comments() const { return list("comments"); }
    // Page numbers count from 1, so 1 is the fallback for an unscripted service and an empty list
    // still reads as page 1 of 1. total falls back to 0, as it counts entries.
    int page() const { return number("page", 1); }
    int totalPages() const { return number("totalPages", 1); }
    int total() const { return number("total", 0); }
    int commentPage() const { return number("commentPage", 1); }
    int commentTotalPages() const { return number("commentTotalPages", 1); }
    QString query() const { return text("query"); }
    // The fallback applies to a missing key alone. A script that sets sort to an empty string gets
    // the empty string, not latest.
    QString sort() const { return m_values.value(QStringLiteral("sort"), QStringLiteral("latest")).toString(); }
    QString missionType() const { return text("missionType"); }
    QString missionKey() const { return text("missionKey"); }
    QVariantList facets() const { return list("facets"); }
    QString message() const { return text("message"); }
    QString error() const { return text("error"); }
    // Level ids are 64-bit, so the value is converted without passing through int; 0 is the
    // reading when the script gives no id.
    qlonglong selectedId() const { return m_values.value(QStringLiteral("selectedId")).toLongLong(); }
    bool purchaseUncertain() const { return flag("purchaseUncertain"); }

    Q_INVOKABLE void search(const QString &query);
    Q_INVOKABLE void setSort(const QString &sort);
    Q_INVOKABLE void setMissionType(const QString &type);
    Q_INVOKABLE void setMissionKey(const QString &key);
    Q_INVOKABLE void loadPage(int page);
    // The 64-bit id matches selectedId and the commentPosted signal, so one id passes through
    // opening, selection and comments without being narrowed.
    Q_INVOKABLE void openLevel(qlonglong id);
    Q_INVOKABLE void closeLevel();
    Q_INVOKABLE void loadComments(int page);
    Q_INVOKABLE void toggleLike();
    // The page hands over the price together with the currency, so a test can check from the log
    // that the amount sent is the amount it scripted. The currency is a plain string, not limited
    // to certain values by the signature.
    Q_INVOKABLE void purchase(const QString &currency, qlonglong expectedPrice);
    Q_INVOKABLE void postComment(const QString &content);

    // Scripting for FakeHarness: merges the values, then announces them once.
    void script(const QVariantMap &values);
    // Empties the values without emitting changed, unlike script(). Afterwards page reads 1, sort
    // reads latest and the flags read false. FakeLauncher::reset() calls this; a caller who wants
    // live bindings to follow has to emit changed as well.
    void clear() { m_values.clear(); }

signals:
    // FakeHarness::emitCommentPosted sends this, so success can be reported at a moment the test
    // chooses. The id and text let a receiver compare the report with what it has on screen.
    void commentPosted(qlonglong sceneId, const QString &submittedContent);
    void purchaseCompleted();

private:
    // Converts by QVariant rules: a missing key gives false, and so do 0 and the strings "false"
    // and "0", while other non-empty text gives true.
    bool flag(const char *name) const { return m_values.value(QLatin1String(name)).toBool(); }
    // The fallback is for a missing key. With page scripted as 0 the result is 0, and text that is
    // no number also converts to 0, not to the fallback 1.
    int number(const char *name, int fallback) const { return m_values.value(QLatin1String(name), fallback).toInt(); }
    QString text(const char *name) const { return m_values.value(QLatin1String(name)).toString(); }
    QVariantList list(const char *name) const { return m_values.value(QLatin1String(name)).toList(); }
    // Arguments default to an empty string for the calls that have none, such as closeLevel and
    // toggleLike. A method with several arguments has to join them into this one string first.
    void call(const QString &name, const QString &arguments = QString());

    // A second pointer to the launcher, because the base class keeps its own in a private member
    // that this class cannot reach.
    FakeLauncher *m_owner;
    // Keys are the property names. A key that was not scripted is absent, which lets the getters
    // tell missing from 0 and apply their fallbacks.
    QVariantMap m_values;
};

// Works like FakeLevelsService, with its own map and the same inherited changed signal, but writes
// out its lookups, since it has no helper methods. The two maps are separate: scripting busy on
// one service leaves the other idle.
class FakeDlcService : public FakeLauncherService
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
    explicit FakeDlcService(FakeLauncher *launcher);

    bool busy() const { return m_values.value(QStringLiteral("busy")).toBool(); }
    QVariantList items() const { return m_values.value(QStringLiteral("items")).toList(); }
    QString message() const { return m_values.value(QStringLiteral("message")).toString(); }
    int progress() const { return m_values.value(QStringLiteral("progress")).toInt(); }
    bool ownedOnly() const { return m_values.value(QStringLiteral("ownedOnly")).toBool(); }
    int page() const { return m_values.value(QStringLiteral("page"), 1).toInt(); }
    int totalPages() const { return m_values.value(QStringLiteral("totalPages"), 1).toInt(); }
    // Empty without a scripted order. checkOrder() and openPayment() take no id, so this property
    // is what tells a page whether there is an order to ask about.
    QString pendingOrder() const { return m_values.value(QStringLiteral("pendingOrder")).toString(); }

    Q_INVOKABLE void setOwnedOnly(bool owned);
    Q_INVOKABLE void loadPage(int page);
    // Id and amount are QVariant, so a page can pass on what it got in items, number or text,
    // without a conversion that could round it. The call list holds text, so the number 5 and the
    // text "5" may look alike there.
    Q_INVOKABLE void purchase(const QVariant &id, const QString &method, const QVariant &expectedAmount,
                              const QString &manifestHash);
    Q_INVOKABLE void checkOrder();
    Q_INVOKABLE void openPayment();
    Q_INVOKABLE void download(const QVariant &id);
    Q_INVOKABLE void cancel();

    void script(const QVariantMap &values);
    void clear() { m_values.clear(); }

signals:
    void purchaseCompleted();

private:
    FakeLauncher *m_owner;
    QVariantMap m_values;
};

// Stands in for RecruitmentService ("launcher.recruitment") on the career
// pages: its properties come from FakeHarness::setRecruitmentState, every call
// is recorded in the fake controller's call list as "recruitment.<name>:<args>",
// and the formatting helpers follow the real service's rules (times in UTC, so
// that no test depends on the machine's time zone).
class FakeRecruitment : public QObject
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
    // Derives from QObject directly and not from FakeLauncherService, so it brings its own changed
    // signal, refresh() and record().
    explicit FakeRecruitment(FakeLauncher *launcher);

    // The getters have no fallbacks: a key missing from m_state gives false, 0 or empty. The
    // useful starting values have to be put into the map by reset(), so a new property with
    // another default needs an entry there.
    bool busy() const { return m_state.value(QStringLiteral("busy")).toBool(); }
    bool online() const { return m_state.value(QStringLiteral("online")).toBool(); }
    QString status() const { return m_state.value(QStringLiteral("status")).toString(); }
    QVariantMap catalog() const { return m_state.value(QStringLiteral("catalog")).toMap(); }
    QVariantMap my() const { return m_state.value(QStringLiteral("my")).toMap(); }
    QVariantList postings() const { return m_state.value(QStringLiteral("postings")).toList(); }
    QVariantList resumes() const { return m_state.value(QStringLiteral("resumes")).toList(); }
    QVariantMap examPaper() const { return m_state.value(QStringLiteral("examPaper")).toMap(); }
    QVariantMap examResult() const { return m_state.value(QStringLiteral("examResult")).toMap(); }
    QVariantMap examAnswers() const { return m_state.value(QStringLiteral("examAnswers")).toMap(); }
    // A double because QML numbers are doubles; whole numbers stay exact up to 2^53, far above the
    // limit of an int.
    double examDeadline() const { return m_state.value(QStringLiteral("examDeadline")).toDouble(); }
    QVariantList ledger() const { return m_state.value(QStringLiteral("ledger")).toList(); }
    // Postings and resumes are paged apart: page, total and page size exist once for each, and
    // changing one set leaves the other alone. With postingsTotal 95 and 40 per page, a reader has
    // to count three pages, because 95 / 40 is 2.375 and rounds up.
    int postingsPage() const { return m_state.value(QStringLiteral("postingsPage")).toInt(); }
    int postingsTotal() const { return m_state.value(QStringLiteral("postingsTotal")).toInt(); }
    int postingsPerPage() const { return m_state.value(QStringLiteral("postingsPerPage")).toInt(); }
    int resumesPage() const { return m_state.value(QStringLiteral("resumesPage")).toInt(); }
    int resumesTotal() const { return m_state.value(QStringLiteral("resumesTotal")).toInt(); }
    int resumesPerPage() const { return m_state.value(QStringLiteral("resumesPerPage")).toInt(); }

    Q_INVOKABLE void refresh();
    // The filters and the page number come together in one call, so a change of filter has to name
    // a page as well. Nothing is returned; results reach the pages through postings, postingsPage
    // and postingsTotal.
    Q_INVOKABLE void loadPostings(const QString &stationType, const QString &dutyCategory, int page);
    Q_INVOKABLE void loadResumes(int page);
    Q_INVOKABLE void apply(const QString &postingKey);
    // One method serves both answers, told apart by accept, so a test has to look at the recorded
    // argument and not just at the call's name.
    Q_INVOKABLE void decide(const QString &applicationKey, bool accept);
    Q_INVOKABLE void withdraw(const QString &applicationKey);
    Q_INVOKABLE void sendOffer(const QString &postingKey, const QString &resumeKey);
    Q_INVOKABLE void closePosting(const QString &postingKey);
    Q_INVOKABLE void terminate(const QString &contractNo, const QString &reason);
    Q_INVOKABLE void resign(const QString &contractNo);
    Q_INVOKABLE void renew(const QString &contractNo, int months);
    Q_INVOKABLE void loadLedger(const QString &contractNo);
    Q_INVOKABLE void saveResume(const QVariantMap &resume);
    Q_INVOKABLE void startExam(const QString &certificateId);
    // The answers are passed in rather than taken from examAnswers, so the two can differ if a
    // page submits something it has not stored with setExamAnswers() first.
    Q_INVOKABLE void submitExam(const QVariantMap &answers);
    Q_INVOKABLE void clearExam();
    // Stored as the service stores it; the service's rules are tested on it.
    Q_INVOKABLE void setExamAnswers(const QVariantMap &answers);
    // These four helpers are const, and record() is not: they can read m_state to answer the page,
    // but cannot change it or log themselves through record().
    Q_INVOKABLE QString nameOf(const QString &listKey, const QString &id) const;
    Q_INVOKABLE QString money(const QVariant &value) const;
    Q_INVOKABLE QString localTime(const QString &isoUtc) const;
    Q_INVOKABLE QString statusText(const QString &status) const;

    // Scripting: merges the values and emits changed once; reset goes back to
    // a fresh service (online, idle, empty, pages 1 of 40).
    void script(const QVariantMap &values);
    // Use this between tests: an empty script({}) merges nothing and so leaves the old values in
    // place.
    void reset();

signals:
    void changed();
    // Sent straight from FakeHarness::emitRecruitmentNotice. The harness does not put the text
    // into m_state, so a page that is created after the signal cannot read it from a property.
    void notice(const QString &text, bool error);

private:
    void record(const QString &call);

    FakeLauncher *m_launcher;
    QVariantMap m_state;
};

// Stands in for CreatorApplicationService ("launcher.creatorApplication"):
// properties come from FakeHarness::setCreatorApplicationState; each call is
// recorded in the fake controller's call list.
class FakeCreatorApplicationService : public QObject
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
    explicit FakeCreatorApplicationService(FakeLauncher *launcher);

    bool busy() const { return m_state.value(QStringLiteral("busy")).toBool(); }
    bool ready() const { return m_state.value(QStringLiteral("ready")).toBool(); }
    bool editable() const { return m_state.value(QStringLiteral("editable")).toBool(); }
    // Without a script the status is none, so a page gets a named status and not an empty one. An
    // explicitly empty string is passed on as it is.
    QString status() const { return m_state.value(QStringLiteral("status"), QStringLiteral("none")).toString(); }
    QString message() const { return m_state.value(QStringLiteral("message")).toString(); }
    QVariantMap application() const { return m_state.value(QStringLiteral("application")).toMap(); }
    QVariantMap policy() const { return m_state.value(QStringLiteral("policy")).toMap(); }
    QVariantList images() const { return m_state.value(QStringLiteral("images")).toList(); }

    // The image arrives as a URL; the list that the page shows is the scripted images value, so an
    // upload appears there once the test has added it.
    Q_INVOKABLE void uploadImage(const QUrl &fileUrl);
    Q_INVOKABLE void removeImage(int index);
    Q_INVOKABLE void submit(const QVariantMap &fields);

    // Merges the values and emits changed once; empties on reset.
    void script(const QVariantMap &state);
    // Emits nothing, and drops the submissions of the last test together with the state. Clearing
    // just one of them would let a later test find a form it never sent.
    void reset() { m_state.clear(); m_submissions.clear(); }
    // The submitted forms as data, since the call list is text and could not be compared field by
    // field. The length of the list also shows whether a form was sent twice.
    QVariantList submissions() const { return m_submissions; }

signals:
    void changed();
    // Sent by FakeHarness::emitCreatorApplicationSubmitted, so the test decides when, or whether,
    // a submit succeeds. It carries no data; what was sent is in submissions().
    void submitted();

private:
    FakeLauncher *m_launcher;
    QVariantMap m_state;
    // Kept out of m_state so that scripting new values during a test does not disturb the forms
    // already collected.
    QVariantList m_submissions;
};

// Stands in for the revenue wallet service ("launcher.revenueWallet"): its
// state is scripted whole through FakeHarness::setRevenueWallet, and refresh
// and loadMore are recorded in the fake controller's call list.
class FakeRevenueWallet : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString balance READ balance NOTIFY changed)
    Q_PROPERTY(QString income READ income NOTIFY changed)
    Q_PROPERTY(QString expense READ expense NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString coverageStartedAt READ coverageStartedAt NOTIFY changed)
    Q_PROPERTY(QString windowStart READ windowStart NOTIFY changed)
    Q_PROPERTY(QString windowEnd READ windowEnd NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)

public:
    explicit FakeRevenueWallet(FakeLauncher *launcher);

    // Money stays text from script to page, so it shows with the digits the script gave and no
    // floating-point rounding. Nothing here checks that balance equals income less expense; a
    // script has to make them agree if a test depends on it.
    QString balance() const { return text("balance"); }
    QString income() const { return text("income"); }
    QString expense() const { return text("expense"); }
    QString status() const { return text("status"); }
    QString coverageStartedAt() const { return text("coverageStartedAt"); }
    QString windowStart() const { return text("windowStart"); }
    QString windowEnd() const { return text("windowEnd"); }
    // busy, loaded and hasMore do not affect each other. A wallet that has been read and is being
    // refreshed is busy and loaded at once; before any script all three are false.
    bool busy() const { return m_state.value(QStringLiteral("busy")).toBool(); }
    bool loaded() const { return m_state.value(QStringLiteral("loaded")).toBool(); }
    bool hasMore() const { return m_state.value(QStringLiteral("hasMore")).toBool(); }
    // Replaced with the rest of the state: to add a second page after loadMore(), the script has
    // to hold the earlier entries too, since nothing is joined here.
    QVariantList items() const { return m_state.value(QStringLiteral("items")).toList(); }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void loadMore();

    // Replaces the whole state (missing keys read as empty) and announces it.
    void script(const QVariantMap &state);

signals:
    // Sent by script() even for an empty map, which is how FakeLauncher::reset() empties a wallet
    // that is on screen.
    void changed();

private:
    QString text(const char *name) const { return m_state.value(QLatin1String(name)).toString(); }
    QVariantMap m_state;
    FakeLauncher *m_launcher;
};

// Stands in for LauncherController in the interface tests and the preview.
// Every property, signal and invokable here carries the name of a member of
// the real controller (checked by tst_fakecontract); test-only scripting goes
// through FakeHarness instead, so the names stay a faithful subset.
class FakeLauncher : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString theme READ theme NOTIFY themeChanged)
    Q_PROPERTY(int fontScalePercent READ fontScalePercent NOTIFY fontScaleChanged)
    Q_PROPERTY(int minimumWindowWidth READ minimumWindowWidth NOTIFY fontScaleChanged)
    Q_PROPERTY(int minimumWindowHeight READ minimumWindowHeight NOTIFY fontScaleChanged)
    Q_PROPERTY(int defaultWindowWidth READ defaultWindowWidth NOTIFY fontScaleChanged)
    Q_PROPERTY(int defaultWindowHeight READ defaultWindowHeight NOTIFY fontScaleChanged)
    Q_PROPERTY(int windowWidth READ windowWidth NOTIFY windowSizeChanged)
    Q_PROPERTY(int windowHeight READ windowHeight NOTIFY windowSizeChanged)
    Q_PROPERTY(bool rememberWindowSize READ rememberWindowSize NOTIFY windowSizeChanged)
    Q_PROPERTY(QVariantList windowSizePresets READ windowSizePresets CONSTANT)
    Q_PROPERTY(QString launcherDisplayName READ launcherDisplayName CONSTANT)
    Q_PROPERTY(QString launcherVersion READ launcherVersion CONSTANT)
    Q_PROPERTY(QObject *levels READ levels CONSTANT)
    Q_PROPERTY(QObject *dlc READ dlc CONSTANT)
    // Store page (fakelauncher_scenariopages.cpp).
    Q_PROPERTY(QString dlcIntroductionUrl READ dlcIntroductionUrl CONSTANT)

    // Scriptable state (FakeHarness::setLauncherState), announced by the
    // same change signals as on the real controller.
    Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY stateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool errorTextOnItsPage READ errorTextOnItsPage NOTIFY stateChanged)
    Q_PROPERTY(bool sessionConflict READ sessionConflict NOTIFY stateChanged)
    Q_PROPERTY(bool rememberPassword READ rememberPassword NOTIFY stateChanged)
    Q_PROPERTY(bool automaticLogin READ automaticLogin NOTIFY stateChanged)
    Q_PROPERTY(QString rememberedUsername READ rememberedUsername NOTIFY stateChanged)
    Q_PROPERTY(QString rememberedPassword READ rememberedPassword NOTIFY stateChanged)
    Q_PROPERTY(bool offlineMode READ offlineMode NOTIFY stateChanged)
    Q_PROPERTY(QString username READ username NOTIFY stateChanged)
    Q_PROPERTY(bool progressVisible READ progressVisible NOTIFY stateChanged)
    Q_PROPERTY(int downloadProgress READ downloadProgress NOTIFY stateChanged)
    Q_PROPERTY(QString transferText READ transferText NOTIFY stateChanged)
    Q_PROPERTY(QString localVersion READ localVersion NOTIFY stateChanged)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY stateChanged)
    Q_PROPERTY(bool playerNamePromptRequired READ playerNamePromptRequired NOTIFY playerNameChanged)
    Q_PROPERTY(bool registrationBusy READ registrationBusy NOTIFY registrationChanged)
    Q_PROPERTY(bool registrationCodeSent READ registrationCodeSent NOTIFY registrationChanged)
    Q_PROPERTY(QString registrationStatus READ registrationStatus NOTIFY registrationChanged)
    Q_PROPERTY(QString registrationError READ registrationError NOTIFY registrationChanged)
    Q_PROPERTY(bool playerDataResetBusy READ playerDataResetBusy NOTIFY playerDataResetChanged)
    Q_PROPERTY(bool launcherUpdateChecking READ launcherUpdateChecking NOTIFY launcherUpdateChanged)
    Q_PROPERTY(bool launcherUpdateAvailable READ launcherUpdateAvailable NOTIFY launcherUpdateChanged)
    Q_PROPERTY(QString workshopFilter READ workshopFilter NOTIFY workshopChanged)
    Q_PROPERTY(bool quizAvailable READ quizAvailable NOTIFY quizChanged)
    Q_PROPERTY(QVariantMap quizProfile READ quizProfile NOTIFY quizChanged)
    Q_PROPERTY(int feedbackUnreadCount READ feedbackUnreadCount NOTIFY feedbackChanged)
    Q_PROPERTY(QString gameFileDownloadPath READ gameFileDownloadPath NOTIFY gameFileDownloadChanged)
    Q_PROPERTY(QString gameFileDownloadDetail READ gameFileDownloadDetail NOTIFY gameFileDownloadChanged)
    Q_PROPERTY(QVariantList lumvexLocalApplications READ lumvexLocalApplications NOTIFY lumvexChanged)
    Q_PROPERTY(QVariantList lumvexCloudResources READ lumvexCloudResources NOTIFY lumvexChanged)
    // Lumvex page and dialog (fakelauncher_lumvex.cpp).
    Q_PROPERTY(bool lumvexBusy READ lumvexBusy NOTIFY lumvexChanged)
    Q_PROPERTY(int lumvexProgress READ lumvexProgress NOTIFY lumvexChanged)
    Q_PROPERTY(QString lumvexStatus READ lumvexStatus NOTIFY lumvexChanged)
    Q_PROPERTY(bool lumvexStatusFailed READ lumvexStatusFailed NOTIFY lumvexChanged)
    Q_PROPERTY(QString lumvexTransferText READ lumvexTransferText NOTIFY lumvexChanged)
    Q_PROPERTY(bool lumvexRuntimeReady READ lumvexRuntimeReady NOTIFY lumvexChanged)
    Q_PROPERTY(int lumvexPendingPackageCount READ lumvexPendingPackageCount NOTIFY lumvexChanged)
    Q_PROPERTY(QVariantList lumvexLocalCategories READ lumvexLocalCategories NOTIFY lumvexChanged)
    Q_PROPERTY(QVariantList lumvexCloudCategories READ lumvexCloudCategories NOTIFY lumvexChanged)
    Q_PROPERTY(QString lumvexLocalSearch READ lumvexLocalSearch NOTIFY lumvexChanged)
    Q_PROPERTY(QString lumvexLocalCategory READ lumvexLocalCategory NOTIFY lumvexChanged)
    Q_PROPERTY(QString lumvexLocalSort READ lumvexLocalSort NOTIFY lumvexChanged)
    Q_PROPERTY(QString lumvexCloudSearch READ lumvexCloudSearch NOTIFY lumvexChanged)
    Q_PROPERTY(int lumvexCloudCategoryId READ lumvexCloudCategoryId NOTIFY lumvexChanged)
    Q_PROPERTY(QString lumvexCloudPlatform READ lumvexCloudPlatform NOTIFY lumvexChanged)
    Q_PROPERTY(bool lanRunning READ lanRunning NOTIFY stateChanged)
    Q_PROPERTY(QString lanUrl READ lanUrl NOTIFY stateChanged)
    Q_PROPERTY(bool testerRewardsEnabled READ testerRewardsEnabled NOTIFY playerTestersChanged)

    // --- Creator page and creator application dialog
    // (fakelauncher_creatorpage.cpp). Values come from
    // FakeHarness::setCreatorPageState.
    Q_PROPERTY(QString creatorModIdPrefix READ creatorModIdPrefix NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorWorkspacePath READ creatorWorkspacePath NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorWorkspaceErrorCode READ creatorWorkspaceErrorCode NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorWorkspaceError READ creatorWorkspaceError NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorWorkspaceSuggestedModId READ creatorWorkspaceSuggestedModId NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorId READ creatorId NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorPolicyVersion READ creatorPolicyVersion NOTIFY workshopChanged)
    Q_PROPERTY(QVariantList creatorCategoryCatalog READ creatorCategoryCatalog NOTIFY workshopChanged)
    Q_PROPERTY(bool creatorAccessChecking READ creatorAccessChecking NOTIFY workshopChanged)
    Q_PROPERTY(bool creatorLocalTestBusy READ creatorLocalTestBusy NOTIFY workshopChanged)
    Q_PROPERTY(bool creatorLocalTestReady READ creatorLocalTestReady NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorLocalTestStatus READ creatorLocalTestStatus NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorStudioStatus READ creatorStudioStatus NOTIFY workshopChanged)
    Q_PROPERTY(QVariantMap creatorDeviceConfiguration READ creatorDeviceConfiguration NOTIFY workshopChanged)
    Q_PROPERTY(QVariantMap creatorDeviceTemplate READ creatorDeviceTemplate NOTIFY workshopChanged)
    Q_PROPERTY(QUrl creatorModelUrl READ creatorModelUrl NOTIFY workshopChanged)
    Q_PROPERTY(qulonglong creatorModelRevision READ creatorModelRevision NOTIFY workshopChanged)
    Q_PROPERTY(QVariantList creatorPreviewLines READ creatorPreviewLines NOTIFY workshopChanged)
    Q_PROPERTY(QVariantMap creatorPreviewBounds READ creatorPreviewBounds NOTIFY workshopChanged)
    Q_PROPERTY(bool creatorModelReady READ creatorModelReady NOTIFY workshopChanged)
    Q_PROPERTY(bool creatorImportBusy READ creatorImportBusy NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorImportStage READ creatorImportStage NOTIFY creatorImportChanged)
    Q_PROPERTY(int creatorImportProgress READ creatorImportProgress NOTIFY creatorImportChanged)
    Q_PROPERTY(QString creatorImportFileName READ creatorImportFileName NOTIFY creatorImportChanged)
    Q_PROPERTY(QString creatorImportError READ creatorImportError NOTIFY creatorImportChanged)
    Q_PROPERTY(QString creatorModelSummary READ creatorModelSummary NOTIFY workshopChanged)
    Q_PROPERTY(QVariantList creatorNodePaths READ creatorNodePaths NOTIFY workshopChanged)
    Q_PROPERTY(QVariantList creatorNodeMarkers READ creatorNodeMarkers NOTIFY workshopChanged)
    Q_PROPERTY(QVariantList creatorNodeDefinitions READ creatorNodeDefinitions NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorIconSummary READ creatorIconSummary NOTIFY workshopChanged)
    Q_PROPERTY(bool creatorPackageReady READ creatorPackageReady NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorPackageSummary READ creatorPackageSummary NOTIFY workshopChanged)
    Q_PROPERTY(bool gameLaunchBusy READ gameLaunchBusy NOTIFY stateChanged)
    Q_PROPERTY(bool platformTools READ platformTools CONSTANT)
    Q_PROPERTY(QObject *creatorApplication READ creatorApplication CONSTANT)

    // --- Home page: account, game state, online data, testers, node editor,
    // quiz and feedback. Values come from FakeHarness::setLauncherValue
    // or setLauncherState, like the state above.
    Q_PROPERTY(QString userId READ userId NOTIFY stateChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY stateChanged)
    Q_PROPERTY(QString accountInitials READ accountInitials NOTIFY stateChanged)
    Q_PROPERTY(bool displayNamePlaceholder READ displayNamePlaceholder NOTIFY stateChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY stateChanged)
    Q_PROPERTY(QString primaryActionText READ primaryActionText NOTIFY stateChanged)
    Q_PROPERTY(QString primaryActionSubtitle READ primaryActionSubtitle NOTIFY stateChanged)
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool reinstallEnabled READ reinstallEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool nodeEditorVisible READ nodeEditorVisible NOTIFY nodeEditorChanged)
    Q_PROPERTY(bool nodeEditorAuthorized READ nodeEditorAuthorized NOTIFY nodeEditorChanged)
    Q_PROPERTY(bool nodeEditorBusy READ nodeEditorBusy NOTIFY nodeEditorChanged)
    Q_PROPERTY(QString nodeEditorStatus READ nodeEditorStatus NOTIFY nodeEditorChanged)
    Q_PROPERTY(QVariantMap gameDashboard READ gameDashboard NOTIFY onlineDataChanged)
    Q_PROPERTY(bool gameProfileLoaded READ gameProfileLoaded NOTIFY onlineDataChanged)
    Q_PROPERTY(QString rechargeGoldBalance READ rechargeGoldBalance NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList powerSalesRankings READ powerSalesRankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList powerIncomeRankings READ powerIncomeRankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QString powerSellerRankingsStatus READ powerSellerRankingsStatus NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList loadOperatingRankings READ loadOperatingRankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList loadProfitRankings READ loadProfitRankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList loadEfficiencyRankings READ loadEfficiencyRankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QString loadPlayerRankingsStatus READ loadPlayerRankingsStatus NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList authorRankings READ authorRankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QString authorRankingsStatus READ authorRankingsStatus NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList rankings READ rankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QString rankingsStatus READ rankingsStatus NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList complaintRankings READ complaintRankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QString complaintRankingsStatus READ complaintRankingsStatus NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList debtRankings READ debtRankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QString debtRankingsStatus READ debtRankingsStatus NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList playerTesters READ playerTesters NOTIFY playerTestersChanged)
    Q_PROPERTY(bool playerTestersBusy READ playerTestersBusy NOTIFY playerTestersChanged)
    Q_PROPERTY(QString playerTestersStatus READ playerTestersStatus NOTIFY playerTestersChanged)
    Q_PROPERTY(int playerTesterMyRank READ playerTesterMyRank NOTIFY playerTestersChanged)
    Q_PROPERTY(bool currentPlayerTester READ currentPlayerTester NOTIFY playerTestersChanged)
    Q_PROPERTY(QVariantMap testerReward READ testerReward NOTIFY playerTestersChanged)
    Q_PROPERTY(QVariantList quizLeaderboard READ quizLeaderboard NOTIFY quizChanged)
    Q_PROPERTY(int quizMyRank READ quizMyRank NOTIFY quizChanged)

    // Update and version dialogs, creator-tools window (loggedIn: home page).
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool packagedInstall READ packagedInstall CONSTANT)
    Q_PROPERTY(bool launcherUpdateMandatory READ launcherUpdateMandatory NOTIFY launcherUpdateChanged)
    Q_PROPERTY(bool launcherUpdateDownloading READ launcherUpdateDownloading NOTIFY launcherUpdateChanged)
    Q_PROPERTY(bool launcherUpdateExtracting READ launcherUpdateExtracting NOTIFY launcherUpdateChanged)
    Q_PROPERTY(bool launcherUpdateReady READ launcherUpdateReady NOTIFY launcherUpdateChanged)
    Q_PROPERTY(int launcherUpdateProgress READ launcherUpdateProgress NOTIFY launcherUpdateChanged)
    Q_PROPERTY(QString launcherLatestVersion READ launcherLatestVersion NOTIFY launcherUpdateChanged)
    Q_PROPERTY(QString launcherUpdateTitle READ launcherUpdateTitle NOTIFY launcherUpdateChanged)
    Q_PROPERTY(QString launcherUpdateDescription READ launcherUpdateDescription NOTIFY launcherUpdateChanged)
    Q_PROPERTY(QString launcherUpdatePublishedAt READ launcherUpdatePublishedAt NOTIFY launcherUpdateChanged)
    Q_PROPERTY(QString launcherUpdateStatus READ launcherUpdateStatus NOTIFY launcherUpdateChanged)
    Q_PROPERTY(QVariantList versions READ versions NOTIFY onlineDataChanged)
    Q_PROPERTY(bool creatorStudioVisible READ creatorStudioVisible NOTIFY workshopChanged)
    Q_PROPERTY(QString workshopCreatorStatus READ workshopCreatorStatus NOTIFY workshopChanged)

    // Game content dialogs (fakelauncher_gamecontent.cpp).
    Q_PROPERTY(QVariantList terrainMaps READ terrainMaps NOTIFY terrainMapsChanged)
    Q_PROPERTY(int terrainMapsLimit READ terrainMapsLimit NOTIFY terrainMapsChanged)
    Q_PROPERTY(bool terrainMapsBusy READ terrainMapsBusy NOTIFY terrainMapsChanged)
    Q_PROPERTY(QString terrainMapsStatus READ terrainMapsStatus NOTIFY terrainMapsChanged)
    Q_PROPERTY(QVariantList environmentItems READ environmentItems NOTIFY environmentChanged)
    Q_PROPERTY(bool environmentCanRun READ environmentCanRun NOTIFY environmentChanged)
    Q_PROPERTY(QString environmentStatus READ environmentStatus NOTIFY environmentChanged)
    Q_PROPERTY(QString environmentCheckedAt READ environmentCheckedAt NOTIFY environmentChanged)
    Q_PROPERTY(bool environmentBusy READ environmentBusy NOTIFY environmentChanged)
    Q_PROPERTY(bool firewallBusy READ firewallBusy NOTIFY firewallChanged)
    Q_PROPERTY(QString firewallStatus READ firewallStatus NOTIFY firewallChanged)

    // Application catalogue: page and dialogs (fakelauncher_catalogue.cpp).
    Q_PROPERTY(QVariantList applicationCategories READ applicationCategories NOTIFY applicationsChanged)
    Q_PROPERTY(QString activeApplicationCategory READ activeApplicationCategory NOTIFY applicationsChanged)
    Q_PROPERTY(bool applicationsBusy READ applicationsBusy NOTIFY applicationsChanged)
    Q_PROPERTY(QString applicationsStatus READ applicationsStatus NOTIFY applicationsChanged)
    Q_PROPERTY(int applicationProgress READ applicationProgress NOTIFY applicationsChanged)
    Q_PROPERTY(QString applicationTransferText READ applicationTransferText NOTIFY applicationsChanged)
    Q_PROPERTY(QVariantList otherApplications READ otherApplications NOTIFY applicationCatalogChanged)

    // Workshop page and dialog (fakelauncher_workshop.cpp); values come from
    // FakeHarness::setLauncherState.
    Q_PROPERTY(QVariantList workshopItems READ workshopItems NOTIFY workshopChanged)
    Q_PROPERTY(bool workshopBusy READ workshopBusy NOTIFY workshopChanged)
    Q_PROPERTY(bool workshopActionRunning READ workshopActionRunning NOTIFY workshopChanged)
    Q_PROPERTY(QVariantList workshopFavoriteIds READ workshopFavoriteIds NOTIFY workshopChanged)
    Q_PROPERTY(bool workshopCanUpload READ workshopCanUpload NOTIFY workshopChanged)
    Q_PROPERTY(bool workshopNeedsRecharge READ workshopNeedsRecharge NOTIFY workshopChanged)
    Q_PROPERTY(int workshopProgress READ workshopProgress NOTIFY workshopChanged)
    Q_PROPERTY(QString workshopStatus READ workshopStatus NOTIFY workshopChanged)
    Q_PROPERTY(QString workshopOutcome READ workshopOutcome NOTIFY workshopChanged)
    Q_PROPERTY(bool workshopOutcomeFailed READ workshopOutcomeFailed NOTIFY workshopChanged)
    Q_PROPERTY(bool workshopVisible READ workshopVisible NOTIFY workshopChanged)
    Q_PROPERTY(QString modsInstallPath READ modsInstallPath NOTIFY workshopChanged)
    Q_PROPERTY(qint64 workshopModsBytes READ workshopModsBytes NOTIFY workshopChanged)
    Q_PROPERTY(qint64 workshopFreeBytes READ workshopFreeBytes NOTIFY workshopChanged)
    Q_PROPERTY(QString workshopModsFolderError READ workshopModsFolderError NOTIFY workshopChanged)
    // Career pages and feedback centre (fakelauncher_careerfeedback.cpp).
    Q_PROPERTY(QObject *recruitment READ recruitment CONSTANT)
    // The real per-session store: a page's drafts behave as in the program.
    Q_PROPERTY(QObject *drafts READ drafts CONSTANT)
    Q_PROPERTY(bool feedbackBusy READ feedbackBusy NOTIFY feedbackChanged)
    Q_PROPERTY(bool feedbackSubmitting READ feedbackSubmitting NOTIFY feedbackChanged)
    Q_PROPERTY(QString feedbackStatus READ feedbackStatus NOTIFY feedbackChanged)
    Q_PROPERTY(QVariantList feedbackItems READ feedbackItems NOTIFY feedbackChanged)
    Q_PROPERTY(QVariantMap feedbackLatestUnread READ feedbackLatestUnread NOTIFY feedbackChanged)
    Q_PROPERTY(bool feedbackConfigBusy READ feedbackConfigBusy NOTIFY feedbackChanged)
    Q_PROPERTY(bool feedbackConfigReady READ feedbackConfigReady NOTIFY feedbackChanged)
    Q_PROPERTY(QVariantMap feedbackConfig READ feedbackConfig NOTIFY feedbackChanged)
    Q_PROPERTY(QVariantMap platformLatestUnread READ platformLatestUnread NOTIFY platformMessageChanged)
    // --- Player centre and account dialogs (fakelauncher_playercentre.cpp);
    // values come from FakeHarness::setLauncherState like the others.
    Q_PROPERTY(QObject *revenueWallet READ revenueWallet CONSTANT)
    Q_PROPERTY(QString userFirstUsed READ userFirstUsed NOTIFY stateChanged)
    Q_PROPERTY(QString userLastUsed READ userLastUsed NOTIFY stateChanged)
    Q_PROPERTY(bool gameRunning READ gameRunning NOTIFY stateChanged)
    Q_PROPERTY(bool lanEnabled READ lanEnabled NOTIFY stateChanged)
    Q_PROPERTY(int lanPort READ lanPort NOTIFY stateChanged)
    Q_PROPERTY(QString withdrawableGoldBalance READ withdrawableGoldBalance NOTIFY onlineDataChanged)
    Q_PROPERTY(bool withdrawableGoldBusy READ withdrawableGoldBusy NOTIFY onlineDataChanged)
    Q_PROPERTY(int completedMissions READ completedMissions NOTIFY onlineDataChanged)
    Q_PROPERTY(bool hasCloudSave READ hasCloudSave NOTIFY onlineDataChanged)
    Q_PROPERTY(QString cloudStatusText READ cloudStatusText NOTIFY onlineDataChanged)
    Q_PROPERTY(QString cloudProgressDetail READ cloudProgressDetail NOTIFY onlineDataChanged)
    Q_PROPERTY(QString cloudGameDate READ cloudGameDate NOTIFY onlineDataChanged)
    Q_PROPERTY(QString cloudPlayTime READ cloudPlayTime NOTIFY onlineDataChanged)
    Q_PROPERTY(QString outstandingLoanPrincipal READ outstandingLoanPrincipal NOTIFY onlineDataChanged)
    Q_PROPERTY(QString playerDebtStatus READ playerDebtStatus NOTIFY onlineDataChanged)
    Q_PROPERTY(QString earnedVoucherPending READ earnedVoucherPending NOTIFY gridWalletChanged)
    Q_PROPERTY(QString gridVoucherBalance READ gridVoucherBalance NOTIFY gridWalletChanged)
    Q_PROPERTY(bool quizIncomeSupported READ quizIncomeSupported NOTIFY quizChanged)
    Q_PROPERTY(bool playerNameBusy READ playerNameBusy NOTIFY playerNameChanged)
    Q_PROPERTY(bool playerNameFirstChangeAvailable READ playerNameFirstChangeAvailable NOTIFY playerNameChanged)
    Q_PROPERTY(QString playerNameRequestStatus READ playerNameRequestStatus NOTIFY playerNameChanged)
    Q_PROPERTY(QString playerNameRequested READ playerNameRequested NOTIFY playerNameChanged)
    Q_PROPERTY(QString playerNameRequestSubmittedAt READ playerNameRequestSubmittedAt NOTIFY playerNameChanged)
    Q_PROPERTY(QString playerNameStatus READ playerNameStatus NOTIFY playerNameChanged)
    Q_PROPERTY(bool playerDataResetSucceeded READ playerDataResetSucceeded NOTIFY playerDataResetChanged)
    Q_PROPERTY(bool playerDataResetServerSucceeded READ playerDataResetServerSucceeded NOTIFY playerDataResetChanged)
    Q_PROPERTY(bool playerDataResetServerIncomplete READ playerDataResetServerIncomplete NOTIFY playerDataResetChanged)
    Q_PROPERTY(bool playerDataResetLocalRetryAvailable READ playerDataResetLocalRetryAvailable NOTIFY playerDataResetChanged)
    Q_PROPERTY(QString playerDataResetStatus READ playerDataResetStatus NOTIFY playerDataResetChanged)
    // Quiz page and dialogs (fakelauncher_quiz.cpp); values from setLauncherState.
    Q_PROPERTY(bool quizBusy READ quizBusy NOTIFY quizChanged)
    Q_PROPERTY(QString quizStatus READ quizStatus NOTIFY quizChanged)
    Q_PROPERTY(QString quizError READ quizError NOTIFY quizChanged)
    Q_PROPERTY(QVariantMap quizScoringPolicy READ quizScoringPolicy NOTIFY quizChanged)
    Q_PROPERTY(QVariantMap quizContexts READ quizContexts NOTIFY quizChanged)
    Q_PROPERTY(QVariantMap quizDefaults READ quizDefaults NOTIFY quizChanged)
    Q_PROPERTY(QVariantList quizDomains READ quizDomains NOTIFY quizChanged)
    Q_PROPERTY(bool quizAllowDomainOverride READ quizAllowDomainOverride NOTIFY quizChanged)
    Q_PROPERTY(QVariantList quizQuestionCountOptions READ quizQuestionCountOptions NOTIFY quizChanged)
    Q_PROPERTY(int quizAttemptDurationSeconds READ quizAttemptDurationSeconds NOTIFY quizChanged)
    Q_PROPERTY(QVariantMap quizPaper READ quizPaper NOTIFY quizChanged)
    Q_PROPERTY(QVariantMap quizLastResult READ quizLastResult NOTIFY quizChanged)
    Q_PROPERTY(bool quizReviewBusy READ quizReviewBusy NOTIFY quizChanged)
    Q_PROPERTY(QString quizReviewError READ quizReviewError NOTIFY quizChanged)
    Q_PROPERTY(QString quizReviewAttemptId READ quizReviewAttemptId NOTIFY quizChanged)
    Q_PROPERTY(QVariantList quizReview READ quizReview NOTIFY quizChanged)
    Q_PROPERTY(QVariantList quizHistory READ quizHistory NOTIFY quizChanged)
    Q_PROPERTY(QString quizHistoryError READ quizHistoryError NOTIFY quizChanged)
    Q_PROPERTY(QString quizLeaderboardError READ quizLeaderboardError NOTIFY quizChanged)
    Q_PROPERTY(QVariantMap quizAnswers READ quizAnswers NOTIFY quizSheetChanged)
    Q_PROPERTY(int quizQuestionIndex READ quizQuestionIndex NOTIFY quizSheetChanged)
    Q_PROPERTY(double quizDeadline READ quizDeadline NOTIFY quizSheetChanged)
    Q_PROPERTY(double quizTimeLeft READ quizTimeLeft NOTIFY quizSheetChanged)
    Q_PROPERTY(bool quizCountdownShown READ quizCountdownShown NOTIFY quizSheetChanged)
    Q_PROPERTY(bool quizContributionBusy READ quizContributionBusy NOTIFY quizContributionChanged)
    Q_PROPERTY(bool quizContributionReady READ quizContributionReady NOTIFY quizContributionChanged)
    Q_PROPERTY(QString quizContributionError READ quizContributionError NOTIFY quizContributionChanged)
    Q_PROPERTY(QVariantMap quizContributionCatalog READ quizContributionCatalog NOTIFY quizContributionChanged)
    Q_PROPERTY(QVariantList quizContributions READ quizContributions NOTIFY quizContributionChanged)
    Q_PROPERTY(int quizContributionPage READ quizContributionPage NOTIFY quizContributionChanged)
    Q_PROPERTY(int quizContributionTotal READ quizContributionTotal NOTIFY quizContributionChanged)

public:
    // With no parent the caller owns the object. Destroying it also destroys the services, so
    // nothing may hold on to levels, dlc or drafts beyond that point.
    explicit FakeLauncher(QObject *parent = nullptr);

    QString theme() const { return m_theme; }
    // Holds a step from WindowSizeRules and not the raw request: setFontScalePercent() snaps
    // first, so a page should show this value and not the one it passed in.
    int fontScalePercent() const { return m_fontScale; }
    // Computed from the font scale on each read. No copy is kept, so setting m_fontScale is enough
    // to move the limits, as long as fontScaleChanged follows.
    int minimumWindowWidth() const;
    int minimumWindowHeight() const;
    int defaultWindowWidth() const;
    int defaultWindowHeight() const;
    // The size this object has stored, not the size on screen; the two can differ until the window
    // has followed windowSizeRequested.
    int windowWidth() const { return m_windowWidth; }
    int windowHeight() const { return m_windowHeight; }
    // Read by rememberCurrentWindowSize(), which drops the size when this is false.
    // applyWindowSize() ignores it, so a size asked for directly is stored either way.
    bool rememberWindowSize() const { return m_rememberWindowSize; }
    // Depends on the font scale and on the override, yet the property is CONSTANT, so a binding
    // reads it once. Override the presets before the page that lists them is created.
    QVariantList windowSizePresets() const;
    QString launcherDisplayName() const { return QStringLiteral("Tarsenn启动程序"); }
    QString launcherVersion() const { return QStringLiteral("3.3.64"); }
    // The property type is QObject, so the page reaches the members by name at run time. C++ code
    // uses levelsService() and dlcService() below, which return the same objects with their types.
    QObject *levels() const { return m_levels; }
    QObject *dlc() const { return m_dlc; }
    // Community scenarios and store pages (fakelauncher_scenariopages.cpp).
    QString dlcIntroductionUrl() const;
    FakeLevelsService *levelsService() const { return m_levels; }
    FakeDlcService *dlcService() const { return m_dlc; }

    // The state getters read m_state by property name, and that name is typed again in Q_PROPERTY
    // and in the scripts. A misspelt key gives no error, just false, 0 or an empty value.
    bool loggedIn() const { return m_state.value(QStringLiteral("loggedIn")).toBool(); }
    QString statusText() const { return m_state.value(QStringLiteral("statusText")).toString(); }
    QString errorText() const { return m_state.value(QStringLiteral("errorText")).toString(); }
    // Not in defaultState(), so it reads false until scripted, and reset() takes it away again
    // with the rest of the map.
    bool errorTextOnItsPage() const { return m_state.value(QStringLiteral("errorTextOnItsPage")).toBool(); }
    bool sessionConflict() const { return m_state.value(QStringLiteral("sessionConflict")).toBool(); }
    bool rememberPassword() const { return m_state.value(QStringLiteral("rememberPassword")).toBool(); }
    bool automaticLogin() const { return m_state.value(QStringLiteral("automaticLogin")).toBool(); }
    QString rememberedUsername() const { return m_state.value(QStringLiteral("rememberedUsername")).toString(); }
    QString rememberedPassword() const { return m_state.value(QStringLiteral("rememberedPassword")).toString(); }
    bool offlineMode() const { return m_state.value(QStringLiteral("offlineMode")).toBool(); }
    QString username() const { return m_state.value(QStringLiteral("username")).toString(); }
    bool progressVisible() const { return m_state.value(QStringLiteral("progressVisible")).toBool(); }
    int downloadProgress() const { return m_state.value(QStringLiteral("downloadProgress")).toInt(); }
    QString transferText() const { return m_state.value(QStringLiteral("transferText")).toString(); }
    QString localVersion() const { return m_state.value(QStringLiteral("localVersion")).toString(); }
    QString latestVersion() const { return m_state.value(QStringLiteral("latestVersion")).toString(); }
    // Announced by playerNameChanged, not stateChanged, so a page listening for the general signal
    // alone misses it. setState() finds the right signal from the Q_PROPERTY line; code that
    // writes m_state directly has to emit it.
    bool playerNamePromptRequired() const { return m_state.value(QStringLiteral("playerNamePromptRequired")).toBool(); }
    bool registrationBusy() const { return m_state.value(QStringLiteral("registrationBusy")).toBool(); }
    bool registrationCodeSent() const { return m_state.value(QStringLiteral("registrationCodeSent")).toBool(); }
    QString registrationStatus() const { return m_state.value(QStringLiteral("registrationStatus")).toString(); }
    QString registrationError() const { return m_state.value(QStringLiteral("registrationError")).toString(); }
    bool playerDataResetBusy() const { return m_state.value(QStringLiteral("playerDataResetBusy")).toBool(); }
    // This flag and launcherUpdateAvailable live in m_state, while the other launcherUpdate values
    // live in m_update. So scriptLauncherUpdate() replaces those and leaves these two, and
    // resetHomeValues() does the reverse; both groups share launcherUpdateChanged.
    bool launcherUpdateChecking() const { return m_state.value(QStringLiteral("launcherUpdateChecking")).toBool(); }
    bool launcherUpdateAvailable() const { return m_state.value(QStringLiteral("launcherUpdateAvailable")).toBool(); }
    // The start value "all" comes from defaultState(), not from this getter; a script that sets an
    // empty filter gets an empty filter.
    QString workshopFilter() const { return m_state.value(QStringLiteral("workshopFilter")).toString(); }
    bool quizAvailable() const { return m_state.value(QStringLiteral("quizAvailable")).toBool(); }
    QVariantMap quizProfile() const { return m_state.value(QStringLiteral("quizProfile")).toMap(); }
    int feedbackUnreadCount() const { return m_state.value(QStringLiteral("feedbackUnreadCount")).toInt(); }
    QString gameFileDownloadPath() const { return m_state.value(QStringLiteral("gameFileDownloadPath")).toString(); }
    QString gameFileDownloadDetail() const { return m_state.value(QStringLiteral("gameFileDownloadDetail")).toString(); }
    // This list is not filtered by lumvexLocalSearch or lumvexLocalCategory; a script for a
    // filtered page gives the entries that should remain.
    QVariantList lumvexLocalApplications() const { return m_state.value(QStringLiteral("lumvexLocalApplications")).toList(); }
    QVariantList lumvexCloudResources() const { return m_state.value(QStringLiteral("lumvexCloudResources")).toList(); }
    bool testerRewardsEnabled() const { return m_state.value(QStringLiteral("testerRewardsEnabled")).toBool(); }

    Q_INVOKABLE void setTheme(const QString &theme);
    // Takes any integer, with the snapping to a step done inside. If the window has to grow,
    // windowSizeChanged, windowSizeRequested and stateChanged follow fontScaleChanged in that
    // order.
    Q_INVOKABLE void setFontScalePercent(int percent);
    // For a size that is asked for: it is clamped, stored, sent to the window and confirmed in
    // statusText, whatever rememberWindowSize says.
    Q_INVOKABLE void applyWindowSize(int width, int height);
    // For a size the window already has, for example after dragging its edge. Sends no request
    // back, so a report cannot start a loop of resizing and reporting.
    Q_INVOKABLE void rememberCurrentWindowSize(int width, int height);
    // Recorded: the size the window took for a request.
    Q_INVOKABLE void windowSizeShown(int width, int height);
    Q_INVOKABLE void resetWindowSize();
    // Opens nothing during a test; the address is just recorded. To play the failing case, use
    // FakeHarness::failBrowserOpen, which emits browserOpenFailed.
    Q_INVOKABLE void openExternalUrl(const QString &url);

    // Recorded only; the tests script the outcome through FakeHarness.
    Q_INVOKABLE void login(const QString &username, const QString &password, bool rememberPassword,
                           bool automaticLogin);
    // Goes with sessionConflict, but does not clear it: a test that wants the conflict gone after
    // this call scripts sessionConflict to false.
    Q_INVOKABLE void takeOverSession();
    // Does not store the two flags. rememberPassword and automaticLogin keep their scripted
    // values, so a check box bound to them shows the old value until the test scripts the new one.
    Q_INVOKABLE void setLoginPreferences(bool rememberPassword, bool automaticLogin);
    // Leaves loggedIn as it is, so a page bound to it stays in its logged-in form until the script
    // changes it. A test can thus look at the state between request and outcome.
    Q_INVOKABLE void logout();
    Q_INVOKABLE void refreshAll();
    Q_INVOKABLE void resetRegistrationState();
    Q_INVOKABLE void requestRegistrationCode(const QString &email);
    // The entry joins the four values with |, in the order name, address, password, code; test
    // data without that sign keeps the entry easy to take apart.
    Q_INVOKABLE void registerAccount(const QString &username, const QString &email, const QString &password,
                                     const QString &verificationCode);
    Q_INVOKABLE void refreshPlayerName();
    Q_INVOKABLE void primaryAction();
    Q_INVOKABLE void checkLauncherUpdate();
    Q_INVOKABLE void openNodeEditor();
    Q_INVOKABLE void openCommunityWebsite();
    Q_INVOKABLE void refreshWorkshop(const QString &filter);
    Q_INVOKABLE void refreshLumvex();
    // Lumvex page and dialog (fakelauncher_lumvex.cpp).
    bool lumvexBusy() const { return m_state.value(QStringLiteral("lumvexBusy")).toBool(); }
    int lumvexProgress() const { return m_state.value(QStringLiteral("lumvexProgress")).toInt(); }
    QString lumvexStatus() const { return m_state.value(QStringLiteral("lumvexStatus")).toString(); }
    // A flag of its own, so the page need not read failure out of the status text. Missing from
    // the defaults, it reads false.
    bool lumvexStatusFailed() const { return m_state.value(QStringLiteral("lumvexStatusFailed")).toBool(); }
    QString lumvexTransferText() const { return m_state.value(QStringLiteral("lumvexTransferText")).toString(); }
    // True at the start through defaultState(). The getter has no fallback, so the default entry
    // is what keeps an unscripted page from reporting a runtime that is not ready.
    bool lumvexRuntimeReady() const { return m_state.value(QStringLiteral("lumvexRuntimeReady")).toBool(); }
    int lumvexPendingPackageCount() const { return m_state.value(QStringLiteral("lumvexPendingPackageCount")).toInt(); }
    QVariantList lumvexLocalCategories() const { return m_state.value(QStringLiteral("lumvexLocalCategories")).toList(); }
    QVariantList lumvexCloudCategories() const { return m_state.value(QStringLiteral("lumvexCloudCategories")).toList(); }
    // The filters as the last filter call stored them, as the controller does.
    QString lumvexLocalSearch() const { return m_state.value(QStringLiteral("lumvexLocalSearch")).toString(); }
    QString lumvexLocalCategory() const { return m_state.value(QStringLiteral("lumvexLocalCategory")).toString(); }
    // The getter itself supplies name when nothing is stored, as this key is not in
    // defaultState(). Once filterLumvexLocal() has stored a sort order, even an empty one, that is
    // what comes back.
    QString lumvexLocalSort() const
    {
        return m_state.value(QStringLiteral("lumvexLocalSort"), QStringLiteral("name")).toString();
    }
    QString lumvexCloudSearch() const { return m_state.value(QStringLiteral("lumvexCloudSearch")).toString(); }
    int lumvexCloudCategoryId() const { return m_state.value(QStringLiteral("lumvexCloudCategoryId")).toInt(); }
    QString lumvexCloudPlatform() const { return m_state.value(QStringLiteral("lumvexCloudPlatform")).toString(); }
    // lanRunning and lanUrl are announced by stateChanged, unlike the lumvex values around them,
    // and neither follows the other: a script for a running server sets both.
    bool lanRunning() const { return m_state.value(QStringLiteral("lanRunning")).toBool(); }
    QString lanUrl() const { return m_state.value(QStringLiteral("lanUrl")).toString(); }
    // Search, category and order come in one call, so a page that changes one of them has to pass
    // the other two along, or they are overwritten.
    Q_INVOKABLE void filterLumvexLocal(const QString &search, const QString &category, const QString &sortBy);
    Q_INVOKABLE void filterLumvexCloud(const QString &search, int categoryId, const QString &platform);
    Q_INVOKABLE void importLumvexPackage(const QUrl &fileUrl);
    Q_INVOKABLE void installPendingLumvexPackages();
    Q_INVOKABLE void deleteLumvexApplication(const QString &path);
    Q_INVOKABLE void openLumvexDataFolder();
    Q_INVOKABLE void openLumvexApplicationFolder(const QString &path);
    // The launcher's own rule, against the platform origin of the test run.
    Q_INVOKABLE QString remoteImageUrl(const QVariant &value) const;
    Q_INVOKABLE void launchLumvexApplication(const QString &path);
    Q_INVOKABLE void lumvexResourcePrimaryAction(int resourceId);
    Q_INVOKABLE void cancelLumvexOperation();
    Q_INVOKABLE void refreshApplications();
    Q_INVOKABLE void refreshQuiz();

    // --- Home page ---------------------------------------------------------
    QString userId() const { return homeText("userId"); }
    // Reads a key of its own. It is not worked out from username, and accountInitials is not
    // worked out from this name, so a script has to give each text that the page shows.
    QString displayName() const { return homeText("displayName"); }
    QString accountInitials() const { return homeText("accountInitials"); }
    bool displayNamePlaceholder() const { return m_state.value(QStringLiteral("displayNamePlaceholder")).toBool(); }
    QString avatarUrl() const { return homeText("avatarUrl"); }
    QString primaryActionText() const { return homeText("primaryActionText"); }
    QString primaryActionSubtitle() const { return homeText("primaryActionSubtitle"); }
    // Not derived from loggedIn or busy: without a script it reads false even for a logged-in
    // user.
    bool primaryEnabled() const { return m_state.value(QStringLiteral("primaryEnabled")).toBool(); }
    bool reinstallEnabled() const { return m_state.value(QStringLiteral("reinstallEnabled")).toBool(); }
    bool nodeEditorVisible() const { return m_state.value(QStringLiteral("nodeEditorVisible")).toBool(); }
    bool nodeEditorAuthorized() const { return m_state.value(QStringLiteral("nodeEditorAuthorized")).toBool(); }
    bool nodeEditorBusy() const { return m_state.value(QStringLiteral("nodeEditorBusy")).toBool(); }
    QString nodeEditorStatus() const { return homeText("nodeEditorStatus"); }
    // An empty map until scripted, together with gameProfileLoaded false. Scripting the map does
    // not set the flag, so give both for a loaded profile.
    QVariantMap gameDashboard() const { return m_state.value(QStringLiteral("gameDashboard")).toMap(); }
    bool gameProfileLoaded() const { return m_state.value(QStringLiteral("gameProfileLoaded")).toBool(); }
    QString rechargeGoldBalance() const { return homeText("rechargeGoldBalance"); }
    QVariantList powerSalesRankings() const { return homeList("powerSalesRankings"); }
    QVariantList powerIncomeRankings() const { return homeList("powerIncomeRankings"); }
    // One status for the two power lists above; the three load lists share one in the same way,
    // while the author, complaint and debt lists have one each.
    QString powerSellerRankingsStatus() const { return homeText("powerSellerRankingsStatus"); }
    QVariantList loadOperatingRankings() const { return homeList("loadOperatingRankings"); }
    QVariantList loadProfitRankings() const { return homeList("loadProfitRankings"); }
    QVariantList loadEfficiencyRankings() const { return homeList("loadEfficiencyRankings"); }
    QString loadPlayerRankingsStatus() const { return homeText("loadPlayerRankingsStatus"); }
    QVariantList authorRankings() const { return homeList("authorRankings"); }
    QString authorRankingsStatus() const { return homeText("authorRankingsStatus"); }
    QVariantList rankings() const { return homeList("rankings"); }
    QString rankingsStatus() const { return homeText("rankingsStatus"); }
    QVariantList complaintRankings() const { return homeList("complaintRankings"); }
    QString complaintRankingsStatus() const { return homeText("complaintRankingsStatus"); }
    QVariantList debtRankings() const { return homeList("debtRankings"); }
    QString debtRankingsStatus() const { return homeText("debtRankingsStatus"); }
    QVariantList playerTesters() const { return homeList("playerTesters"); }
    bool playerTestersBusy() const { return m_state.value(QStringLiteral("playerTestersBusy")).toBool(); }
    QString playerTestersStatus() const { return homeText("playerTestersStatus"); }
    // 0 when not scripted, which is no place in a ranking that starts at 1. Not looked up in
    // playerTesters, so script the rank and the row together.
    int playerTesterMyRank() const { return m_state.value(QStringLiteral("playerTesterMyRank")).toInt(); }
    bool currentPlayerTester() const { return m_state.value(QStringLiteral("currentPlayerTester")).toBool(); }
    QVariantMap testerReward() const { return m_state.value(QStringLiteral("testerReward")).toMap(); }
    QVariantList quizLeaderboard() const { return homeList("quizLeaderboard"); }
    int quizMyRank() const { return m_state.value(QStringLiteral("quizMyRank")).toInt(); }

    // The system clipboard is left alone, so a test cannot disturb what the user has copied; text
    // that is not blank sets statusText.
    Q_INVOKABLE void copyText(const QString &text);
    Q_INVOKABLE void reinstallGame();
    Q_INVOKABLE void openRechargePage();
    Q_INVOKABLE void openEarningsPage();
    // With the argument left out, the entry reads openRankingWebsite:false, the same as for a call
    // that passes false.
    Q_INVOKABLE void openRankingWebsite(bool authors = false);
    Q_INVOKABLE void refreshComplaintRankings();
    Q_INVOKABLE void refreshDebtRankings();
    // A page that calls this without an argument records refreshPlayerTesters:100.
    // refreshQuizLeaderboard() has no default, so its caller must name a limit.
    Q_INVOKABLE void refreshPlayerTesters(int limit = 100);
    Q_INVOKABLE void refreshQuizLeaderboard(int limit);

    // Scripting for FakeHarness: sets one home page value (errorText and
    // statusText included) and emits the property's change signal.
    bool setHomeValue(const QString &name, const QVariant &value);
    // Narrower than reset(): restores m_state and emits the signals of its groups, but keeps the
    // calls, window size, update values and drafts. Use it to change scene within one test.
    void resetHomeValues();

    // Update and version dialogs, creator-tools window.
    bool busy() const { return m_state.value(QStringLiteral("busy")).toBool(); }
    // The stored key is packaged. The property is CONSTANT, so bindings read it once, and a test
    // has to script it before the dialog is created.
    bool packagedInstall() const { return m_update.value(QStringLiteral("packaged")).toBool(); }
    // Nothing orders the stages: downloading, extracting and ready are separate flags, so a script
    // moving from one stage to the next through setState() has to switch the old one off, while
    // scriptLauncherUpdate() drops it by replacing the map.
    bool launcherUpdateMandatory() const { return m_update.value(QStringLiteral("mandatory")).toBool(); }
    bool launcherUpdateDownloading() const { return m_update.value(QStringLiteral("downloading")).toBool(); }
    bool launcherUpdateExtracting() const { return m_update.value(QStringLiteral("extracting")).toBool(); }
    bool launcherUpdateReady() const { return m_update.value(QStringLiteral("ready")).toBool(); }
    int launcherUpdateProgress() const { return m_update.value(QStringLiteral("progress")).toInt(); }
    // Reads latestVersion from m_update. latestVersion() above reads the same key from m_state,
    // and the two do not meet: scripting launcherLatestVersion leaves the latestVersion property
    // alone.
    QString launcherLatestVersion() const { return m_update.value(QStringLiteral("latestVersion")).toString(); }
    QString launcherUpdateTitle() const { return m_update.value(QStringLiteral("title")).toString(); }
    QString launcherUpdateDescription() const { return m_update.value(QStringLiteral("description")).toString(); }
    QString launcherUpdatePublishedAt() const { return m_update.value(QStringLiteral("publishedAt")).toString(); }
    // The start text comes from the member's initial value and again from reset(). After
    // scriptLauncherUpdate() with no status key it is empty instead.
    QString launcherUpdateStatus() const { return m_update.value(QStringLiteral("status")).toString(); }
    // Kept in a member of its own, so resetHomeValues() does not clear it. setState() with the key
    // versions and scriptVersions() both replace the whole list.
    QVariantList versions() const { return m_versions; }
    bool creatorStudioVisible() const { return m_creatorStudioVisible; }
    QString workshopCreatorStatus() const { return m_workshopCreatorStatus; }

    // These five record the call and nothing more. No download begins and launcherUpdateProgress
    // stays where it is; each step of an update is played by scripting the next set of values.
    Q_INVOKABLE void downloadLauncherUpdate() { m_calls.append(QStringLiteral("downloadLauncherUpdate")); }
    Q_INVOKABLE void cancelLauncherUpdate() { m_calls.append(QStringLiteral("cancelLauncherUpdate")); }
    Q_INVOKABLE void installLauncherUpdate() { m_calls.append(QStringLiteral("installLauncherUpdate")); }
    Q_INVOKABLE void refreshCreatorAccess() { m_calls.append(QStringLiteral("refreshCreatorAccess")); }
    Q_INVOKABLE void applyWorkshopCreator() { m_calls.append(QStringLiteral("applyWorkshopCreator")); }

    // Game content dialogs (fakelauncher_gamecontent.cpp).
    QVariantList terrainMaps() const { return m_terrainMaps; }
    int terrainMapsLimit() const { return m_terrainMapsLimit; }
    bool terrainMapsBusy() const { return m_terrainMapsBusy; }
    QString terrainMapsStatus() const { return m_terrainMapsStatus; }
    QVariantList environmentItems() const { return m_environmentItems; }
    // True at the start although environmentStatus then says that nothing has been checked, so a
    // page bound to it has no failure to report before a check.
    bool environmentCanRun() const { return m_environmentCanRun; }
    QString environmentStatus() const { return m_environmentStatus; }
    QString environmentCheckedAt() const { return m_environmentCheckedAt; }
    bool environmentBusy() const { return m_environmentBusy; }
    bool firewallBusy() const { return m_firewallBusy; }
    QString firewallStatus() const { return m_firewallStatus; }
    // Game content values arrive through scriptGameContent(), also when a test names them in
    // setState(). The five calls here return nothing, so a page has to watch the properties and
    // their three signals.
    Q_INVOKABLE void refreshTerrainMaps();
    Q_INVOKABLE void openTerrainMap(const QString &mapKey);
    Q_INVOKABLE void openTerrainWorkshop();
    Q_INVOKABLE void checkSystemRequirements();
    Q_INVOKABLE void repairGameFirewall();

    // Application catalogue (fakelauncher_catalogue.cpp).
    QVariantList applicationCategories() const { return m_catalogue.value(QStringLiteral("applicationCategories")).toList(); }
    QString activeApplicationCategory() const { return m_catalogue.value(QStringLiteral("activeApplicationCategory")).toString(); }
    bool applicationsBusy() const { return m_catalogue.value(QStringLiteral("applicationsBusy")).toBool(); }
    QString applicationsStatus() const { return m_catalogue.value(QStringLiteral("applicationsStatus")).toString(); }
    int applicationProgress() const { return m_catalogue.value(QStringLiteral("applicationProgress")).toInt(); }
    QString applicationTransferText() const { return m_catalogue.value(QStringLiteral("applicationTransferText")).toString(); }
    // Announced by applicationCatalogChanged, while the other catalogue values go with
    // applicationsChanged. A change of progress or status thus need not rebuild this list.
    QVariantList otherApplications() const { return m_catalogue.value(QStringLiteral("otherApplications")).toList(); }
    Q_INVOKABLE void selectApplicationCategory(const QString &table);
    Q_INVOKABLE void applicationPrimaryAction(const QString &englishName);
    Q_INVOKABLE void uninstallCatalogApplication(const QString &englishName);
    // Merges the values (missing keys keep theirs) and announces them.
    void scriptCatalogue(const QVariantMap &state);
    void resetCatalogue();

    // Workshop page and dialog (fakelauncher_workshop.cpp): each call is
    // recorded with its arguments; closeWorkshop also clears workshopVisible.
    QVariantList workshopItems() const { return m_state.value(QStringLiteral("workshopItems")).toList(); }
    // Goes through workshopValue(), as the creator page can set this value too.
    // workshopActionRunning, workshopCanUpload and workshopProgress do the same; the remaining
    // getters of this block read m_state directly.
    bool workshopBusy() const { return workshopValue("workshopBusy").toBool(); }
    bool workshopActionRunning() const { return workshopValue("workshopActionRunning").toBool(); }
    // Matching an item to this list is up to the page. Script the ids in the type the items use,
    // as the number 7 and the text "7" differ under === in QML.
    QVariantList workshopFavoriteIds() const { return m_state.value(QStringLiteral("workshopFavoriteIds")).toList(); }
    bool workshopCanUpload() const { return workshopValue("workshopCanUpload").toBool(); }
    bool workshopNeedsRecharge() const { return m_state.value(QStringLiteral("workshopNeedsRecharge")).toBool(); }
    int workshopProgress() const { return workshopValue("workshopProgress").toInt(); }
    // The creator page scripts these too; its values win where set.
    QVariant workshopValue(const char *name) const
    {
        const QString key = QLatin1String(name);
        // Tests for the key and not for the value, so that false or 0 also wins: with workshopBusy
        // false on the creator page and true in m_state, the result is false. Such an entry hides
        // later setState() changes until it is gone from m_creatorPage.
        return m_creatorPage.contains(key) ? m_creatorPage.value(key) : m_state.value(key);
    }
    QString workshopStatus() const { return m_state.value(QStringLiteral("workshopStatus")).toString(); }
    // The outcome and its failed flag are set separately. A script for a later success has to turn
    // workshopOutcomeFailed off again, as setState() merges and keeps the old flag.
    QString workshopOutcome() const { return m_state.value(QStringLiteral("workshopOutcome")).toString(); }
    bool workshopOutcomeFailed() const { return m_state.value(QStringLiteral("workshopOutcomeFailed")).toBool(); }
    bool workshopVisible() const { return m_state.value(QStringLiteral("workshopVisible")).toBool(); }
    QString modsInstallPath() const { return m_state.value(QStringLiteral("modsInstallPath")).toString(); }
    // The fallback of -1 keeps a size that was never scripted apart from a folder that holds 0
    // bytes. The type is qint64, as an int would end at about 2 GB.
    qint64 workshopModsBytes() const { return m_state.value(QStringLiteral("workshopModsBytes"), -1).toLongLong(); }
    qint64 workshopFreeBytes() const { return m_state.value(QStringLiteral("workshopFreeBytes"), -1).toLongLong(); }
    QString workshopModsFolderError() const
    {
        return m_state.value(QStringLiteral("workshopModsFolderError")).toString();
    }
    // The price is text, so the digits the page showed are handed over unchanged, and a test can
    // compare them without rounding.
    Q_INVOKABLE void installWorkshopMod(int catalogId, const QString &expectedPriceGold);
    Q_INVOKABLE void toggleWorkshopFavorite(int catalogId);
    // Installed mods go by folder name and catalogue entries by number, so the id used for
    // installWorkshopMod() does not serve here.
    Q_INVOKABLE void deleteWorkshopMod(const QString &modFolder);
    Q_INVOKABLE void openWorkshopModFolder(const QString &modFolder);
    Q_INVOKABLE void openWorkshopModsFolder();
    Q_INVOKABLE void openWorkshopWebPage();
    Q_INVOKABLE void uploadWorkshopMod(const QUrl &fileUrl);
    Q_INVOKABLE void closeWorkshop();
    Q_INVOKABLE void launchGame();
    // Career pages and feedback centre (fakelauncher_careerfeedback.cpp).
    QObject *recruitment() const;
    // Unlike the other services, this one is no fake: what a page stores is kept and handed back
    // within a test. reset() clears it, so drafts do not pass from one test to the next.
    QObject *drafts() const { return m_drafts; }
    PlayerDrafts *draftsStore() const { return m_drafts; }
    // Returns the object without looking at m_recruitmentAvailable, so a test can script the
    // service before or after changing that flag.
    FakeRecruitment *recruitmentFake() const { return m_recruitment; }
    // Sets the flag without a signal, and recruitment is a CONSTANT property, so a page that is
    // already open does not notice. Call it before the page is created.
    void setRecruitmentAvailable(bool available) { m_recruitmentAvailable = available; }
    bool feedbackBusy() const { return m_state.value(QStringLiteral("feedbackBusy")).toBool(); }
    bool feedbackSubmitting() const { return m_state.value(QStringLiteral("feedbackSubmitting")).toBool(); }
    QString feedbackStatus() const { return m_state.value(QStringLiteral("feedbackStatus")).toString(); }
    QVariantList feedbackItems() const { return m_state.value(QStringLiteral("feedbackItems")).toList(); }
    // An empty map when there is none. It is not picked from feedbackItems, so the newest unread
    // entry has to be given on its own.
    QVariantMap feedbackLatestUnread() const { return m_state.value(QStringLiteral("feedbackLatestUnread")).toMap(); }
    bool feedbackConfigBusy() const { return m_state.value(QStringLiteral("feedbackConfigBusy")).toBool(); }
    bool feedbackConfigReady() const { return m_state.value(QStringLiteral("feedbackConfigReady")).toBool(); }
    QVariantMap feedbackConfig() const { return m_state.value(QStringLiteral("feedbackConfig")).toMap(); }
    // Announced by platformMessageChanged and not by feedbackChanged like the values above, so a
    // script that changes both kinds leads to two signals.
    QVariantMap platformLatestUnread() const { return m_state.value(QStringLiteral("platformLatestUnread")).toMap(); }
    Q_INVOKABLE void refreshFeedback();
    Q_INVOKABLE void refreshFeedbackConfig();
    Q_INVOKABLE void submitFeedback(const QString &title, const QString &content, const QString &board);
    Q_INVOKABLE void markFeedbackReplyRead(int replyId);
    Q_INVOKABLE void markPlatformMessageRead(int messageId);
    void resetCareerFeedback();
    // --- Creator page and creator application dialog
    // (fakelauncher_creatorpage.cpp): each call is recorded; what a call
    // changes and returns is scripted in the state under "on<Call>" (values
    // merged before its signals) and "<call>Returns".
    QString creatorModIdPrefix() const { return m_creatorPage.value(QStringLiteral("creatorModIdPrefix")).toString(); }
    // The creator values live in m_creatorPage, outside m_state. resetHomeValues() leaves them
    // alone, and their keys have to go through FakeHarness::setCreatorPageState to be seen here.
    QString creatorWorkspacePath() const { return m_creatorPage.value(QStringLiteral("creatorWorkspacePath")).toString(); }
    QString creatorWorkspaceErrorCode() const { return m_creatorPage.value(QStringLiteral("creatorWorkspaceErrorCode")).toString(); }
    QString creatorWorkspaceError() const { return m_creatorPage.value(QStringLiteral("creatorWorkspaceError")).toString(); }
    QString creatorWorkspaceSuggestedModId() const { return m_creatorPage.value(QStringLiteral("creatorWorkspaceSuggestedModId")).toString(); }
    QString creatorId() const { return m_creatorPage.value(QStringLiteral("creatorId")).toString(); }
    QString creatorPolicyVersion() const { return m_creatorPage.value(QStringLiteral("creatorPolicyVersion")).toString(); }
    QVariantList creatorCategoryCatalog() const { return m_creatorPage.value(QStringLiteral("creatorCategoryCatalog")).toList(); }
    bool creatorAccessChecking() const { return m_creatorPage.value(QStringLiteral("creatorAccessChecking")).toBool(); }
    bool creatorLocalTestBusy() const { return m_creatorPage.value(QStringLiteral("creatorLocalTestBusy")).toBool(); }
    bool creatorLocalTestReady() const { return m_creatorPage.value(QStringLiteral("creatorLocalTestReady")).toBool(); }
    QString creatorLocalTestStatus() const { return m_creatorPage.value(QStringLiteral("creatorLocalTestStatus")).toString(); }
    QString creatorStudioStatus() const { return m_creatorPage.value(QStringLiteral("creatorStudioStatus")).toString(); }
    QVariantMap creatorDeviceConfiguration() const { return m_creatorPage.value(QStringLiteral("creatorDeviceConfiguration")).toMap(); }
    QVariantMap creatorDeviceTemplate() const { return m_creatorPage.value(QStringLiteral("creatorDeviceTemplate")).toMap(); }
    // A script may give a string: QVariant converts it to a QUrl. What FakeHarness::writeModelFile
    // returns can be used here directly, since it is already a file URL and not a bare path.
    QUrl creatorModelUrl() const { return m_creatorPage.value(QStringLiteral("creatorModelUrl")).toUrl(); }
    // 64-bit and unsigned, the same type the two runtime preview calls take. A page can hand this
    // value back there, so a late answer for revision 3 can be told from the present revision 4.
    qulonglong creatorModelRevision() const { return m_creatorPage.value(QStringLiteral("creatorModelRevision")).toULongLong(); }
    QVariantList creatorPreviewLines() const { return m_creatorPage.value(QStringLiteral("creatorPreviewLines")).toList(); }
    QVariantMap creatorPreviewBounds() const { return m_creatorPage.value(QStringLiteral("creatorPreviewBounds")).toMap(); }
    bool creatorModelReady() const { return m_creatorPage.value(QStringLiteral("creatorModelReady")).toBool(); }
    // Announced by workshopChanged, whereas stage, progress, file name and error below use
    // creatorImportChanged. Progress can thus move often without making the workshop bindings read
    // again.
    bool creatorImportBusy() const { return m_creatorPage.value(QStringLiteral("creatorImportBusy")).toBool(); }
    QString creatorImportStage() const { return m_creatorPage.value(QStringLiteral("creatorImportStage")).toString(); }
    int creatorImportProgress() const { return m_creatorPage.value(QStringLiteral("creatorImportProgress")).toInt(); }
    QString creatorImportFileName() const { return m_creatorPage.value(QStringLiteral("creatorImportFileName")).toString(); }
    QString creatorImportError() const { return m_creatorPage.value(QStringLiteral("creatorImportError")).toString(); }
    QString creatorModelSummary() const { return m_creatorPage.value(QStringLiteral("creatorModelSummary")).toString(); }
    QVariantList creatorNodePaths() const { return m_creatorPage.value(QStringLiteral("creatorNodePaths")).toList(); }
    QVariantList creatorNodeMarkers() const { return m_creatorPage.value(QStringLiteral("creatorNodeMarkers")).toList(); }
    QVariantList creatorNodeDefinitions() const { return m_creatorPage.value(QStringLiteral("creatorNodeDefinitions")).toList(); }
    QString creatorIconSummary() const { return m_creatorPage.value(QStringLiteral("creatorIconSummary")).toString(); }
    bool creatorPackageReady() const { return m_creatorPage.value(QStringLiteral("creatorPackageReady")).toBool(); }
    QString creatorPackageSummary() const { return m_creatorPage.value(QStringLiteral("creatorPackageSummary")).toString(); }
    bool gameLaunchBusy() const { return m_creatorPage.value(QStringLiteral("gameLaunchBusy")).toBool(); }
    // CONSTANT, so pages read it once: script it before the page is created. Without a script it
    // is false.
    bool platformTools() const { return m_creatorPage.value(QStringLiteral("platformTools")).toBool(); }
    QObject *creatorApplication() const;
    // The result tells the page at once whether the call succeeded, while the reason for a failure
    // is read from creatorWorkspaceError and its code. A test for the failing case scripts the
    // return value and the error together.
    Q_INVOKABLE bool createCreatorWorkspace(const QString &modId, const QString &displayName,
                                            const QString &description, const QString &version,
                                            const QString &deviceKind, const QString &categoryId);
    Q_INVOKABLE void closeCreatorWorkspace();
    // The real one keeps a standby converter while the page is shown.
    Q_INVOKABLE void setCreatorPageActive(bool) {}
    Q_INVOKABLE void openCreatorWorkspace();
    Q_INVOKABLE void importCreatorModel(const QUrl &fileUrl);
    Q_INVOKABLE void importCreatorIcon(const QUrl &fileUrl);
    // Begin and confirm form a pair with the same arguments. Both carry revision and source, so a
    // test can check that the page confirms the model it began with.
    Q_INVOKABLE bool beginCreatorRuntimePreviewLoad(qulonglong modelRevision, const QUrl &source);
    Q_INVOKABLE bool confirmCreatorRuntimePreviewLoaded(qulonglong modelRevision, const QUrl &source);
    // Six collision numbers follow each other, centre before size and x, y, z within each, so a
    // swap goes unnoticed by the compiler. Keep the order in step with the real controller, as QML
    // passes arguments by position.
    Q_INVOKABLE bool saveCreatorDeviceConfiguration(int footprintWidth, int footprintDepth, double modelScale,
                                                    double collisionCenterX, double collisionCenterY,
                                                    double collisionCenterZ, double collisionSizeX,
                                                    double collisionSizeY, double collisionSizeZ,
                                                    const QVariantList &ports, const QVariantList &simulation,
                                                    const QVariantList &sceneNodeOverrides,
                                                    const QVariantMap &collisionConfiguration);
    Q_INVOKABLE void buildCreatorSourcePackage();
    Q_INVOKABLE void installCreatorLocalTest();
    Q_INVOKABLE void openCreatorLocalTestFolder();
    Q_INVOKABLE void disableCreatorLocalTest();
    Q_INVOKABLE void submitCreatorSourcePackage();
    void scriptCreatorPage(const QVariantMap &state);
    void resetCreatorPage();
    QVariantList creatorSaves() const { return m_creatorSaves; }
    // Gives the service with its type for scripting. FakeHarness uses the result without a null
    // check, so this has to return an object on each call.
    FakeCreatorApplicationService *creatorApplicationService() const;
    // --- Player centre and account dialogs (fakelauncher_playercentre.cpp).
    QObject *revenueWallet() const { return m_revenueWallet; }
    FakeRevenueWallet *fakeRevenueWallet() const { return m_revenueWallet; }
    QString userFirstUsed() const { return homeText("userFirstUsed"); }
    QString userLastUsed() const { return homeText("userLastUsed"); }
    bool gameRunning() const { return m_state.value(QStringLiteral("gameRunning")).toBool(); }
    bool lanEnabled() const { return m_state.value(QStringLiteral("lanEnabled")).toBool(); }
    // 8899 is what an unscripted page shows. The key is not in defaultState(), so this fallback is
    // what gives the port at the start; no range is checked here.
    int lanPort() const { return m_state.value(QStringLiteral("lanPort"), 8899).toInt(); }
    QString withdrawableGoldBalance() const { return homeText("withdrawableGoldBalance"); }
    bool withdrawableGoldBusy() const { return m_state.value(QStringLiteral("withdrawableGoldBusy")).toBool(); }
    int completedMissions() const { return m_state.value(QStringLiteral("completedMissions")).toInt(); }
    bool hasCloudSave() const { return m_state.value(QStringLiteral("hasCloudSave")).toBool(); }
    QString cloudStatusText() const { return homeText("cloudStatusText"); }
    QString cloudProgressDetail() const { return homeText("cloudProgressDetail"); }
    QString cloudGameDate() const { return homeText("cloudGameDate"); }
    QString cloudPlayTime() const { return homeText("cloudPlayTime"); }
    QString outstandingLoanPrincipal() const { return homeText("outstandingLoanPrincipal"); }
    QString playerDebtStatus() const { return homeText("playerDebtStatus"); }
    // Falls back to 0 as text, while gridVoucherBalance right below gives an empty string. A page
    // that shows both has to cope with an unscripted balance that is blank.
    QString earnedVoucherPending() const { return m_state.value(QStringLiteral("earnedVoucherPending"), QStringLiteral("0")).toString(); }
    QString gridVoucherBalance() const { return m_state.value(QStringLiteral("gridVoucherBalance")).toString(); }
    bool quizIncomeSupported() const { return m_state.value(QStringLiteral("quizIncomeSupported")).toBool(); }
    bool playerNameBusy() const { return m_state.value(QStringLiteral("playerNameBusy")).toBool(); }
    bool playerNameFirstChangeAvailable() const { return m_state.value(QStringLiteral("playerNameFirstChangeAvailable")).toBool(); }
    QString playerNameRequestStatus() const { return homeText("playerNameRequestStatus"); }
    QString playerNameRequested() const { return homeText("playerNameRequested"); }
    QString playerNameRequestSubmittedAt() const { return homeText("playerNameRequestSubmittedAt"); }
    QString playerNameStatus() const { return homeText("playerNameStatus"); }
    // The reset has separate flags for overall success, for the server part and for a server part
    // left incomplete, so a mixed outcome can be shown: server done, local part to be retried. The
    // getters do not reconcile contradictory flags, so script the full set.
    bool playerDataResetSucceeded() const { return m_state.value(QStringLiteral("playerDataResetSucceeded")).toBool(); }
    bool playerDataResetServerSucceeded() const { return m_state.value(QStringLiteral("playerDataResetServerSucceeded")).toBool(); }
    bool playerDataResetServerIncomplete() const { return m_state.value(QStringLiteral("playerDataResetServerIncomplete")).toBool(); }
    bool playerDataResetLocalRetryAvailable() const { return m_state.value(QStringLiteral("playerDataResetLocalRetryAvailable")).toBool(); }
    QString playerDataResetStatus() const { return homeText("playerDataResetStatus"); }
    Q_INVOKABLE void submitPlayerNameChange(const QString &playerName, const QString &reason);
    Q_INVOKABLE void resetPlayerGameData(const QString &confirmationAccount);
    // Governs rememberCurrentWindowSize() through m_rememberWindowSize. The property is announced
    // by windowSizeChanged, so that is the signal bindings wait for when it changes.
    Q_INVOKABLE void setRememberWindowSize(bool remember);
    Q_INVOKABLE void setLanEnabled(bool enabled);
    Q_INVOKABLE void setLanPort(int port);
    Q_INVOKABLE void copyLanUrl();
    // Quiz page and dialogs (fakelauncher_quiz.cpp): calls are recorded
    // with their arguments; values come from setLauncherState.
    bool quizBusy() const { return m_state.value(QStringLiteral("quizBusy")).toBool(); }
    QString quizStatus() const { return m_state.value(QStringLiteral("quizStatus")).toString(); }
    QString quizError() const { return m_state.value(QStringLiteral("quizError")).toString(); }
    QVariantMap quizScoringPolicy() const { return m_state.value(QStringLiteral("quizScoringPolicy")).toMap(); }
    QVariantMap quizContexts() const { return m_state.value(QStringLiteral("quizContexts")).toMap(); }
    QVariantMap quizDefaults() const { return m_state.value(QStringLiteral("quizDefaults")).toMap(); }
    QVariantList quizDomains() const { return m_state.value(QStringLiteral("quizDomains")).toList(); }
    bool quizAllowDomainOverride() const { return m_state.value(QStringLiteral("quizAllowDomainOverride")).toBool(); }
    QVariantList quizQuestionCountOptions() const { return m_state.value(QStringLiteral("quizQuestionCountOptions")).toList(); }
    int quizAttemptDurationSeconds() const { return m_state.value(QStringLiteral("quizAttemptDurationSeconds")).toInt(); }
    // The paper is announced by quizChanged, while answers and position are in quizAnswers and
    // quizQuestionIndex with quizSheetChanged. Ticking an answer therefore need not rebuild the
    // questions.
    QVariantMap quizPaper() const { return m_state.value(QStringLiteral("quizPaper")).toMap(); }
    QVariantMap quizLastResult() const { return m_state.value(QStringLiteral("quizLastResult")).toMap(); }
    bool quizReviewBusy() const { return m_state.value(QStringLiteral("quizReviewBusy")).toBool(); }
    QString quizReviewError() const { return m_state.value(QStringLiteral("quizReviewError")).toString(); }
    QString quizReviewAttemptId() const { return m_state.value(QStringLiteral("quizReviewAttemptId")).toString(); }
    QVariantList quizReview() const { return m_state.value(QStringLiteral("quizReview")).toList(); }
    QVariantList quizHistory() const { return m_state.value(QStringLiteral("quizHistory")).toList(); }
    QString quizHistoryError() const { return m_state.value(QStringLiteral("quizHistoryError")).toString(); }
    QString quizLeaderboardError() const { return m_state.value(QStringLiteral("quizLeaderboardError")).toString(); }
    // The sheet of the paper under way: stored as the controller stores it,
    // without the controller's rules (tested against the real controller).
    QVariantMap quizAnswers() const { return m_state.value(QStringLiteral("quizAnswers")).toMap(); }
    // Not limited to the number of questions here. A stored index past the end comes back as it
    // is.
    int quizQuestionIndex() const { return m_state.value(QStringLiteral("quizQuestionIndex")).toInt(); }
    // Deadline and time left are separate values, both doubles, and neither getter looks at the
    // clock. quizTimeLeft stands still until a new value is stored, which keeps countdown tests
    // independent of real time.
    double quizDeadline() const { return m_state.value(QStringLiteral("quizDeadline")).toDouble(); }
    double quizTimeLeft() const { return m_state.value(QStringLiteral("quizTimeLeft")).toDouble(); }
    // What the page last told (the real controller runs the countdown by it).
    bool quizCountdownShown() const { return m_state.value(QStringLiteral("quizCountdownShown")).toBool(); }
    Q_INVOKABLE void setQuizCountdownShown(bool shown);
    // The parameter is the complete set of answers and not one answer; a page adds its new answer
    // to a copy of the map and passes all of it.
    Q_INVOKABLE void setQuizAnswers(const QVariantMap &answers);
    Q_INVOKABLE void setQuizQuestionIndex(int index);
    bool quizContributionBusy() const { return m_state.value(QStringLiteral("quizContributionBusy")).toBool(); }
    bool quizContributionReady() const { return m_state.value(QStringLiteral("quizContributionReady")).toBool(); }
    QString quizContributionError() const { return m_state.value(QStringLiteral("quizContributionError")).toString(); }
    QVariantMap quizContributionCatalog() const { return m_state.value(QStringLiteral("quizContributionCatalog")).toMap(); }
    QVariantList quizContributions() const { return m_state.value(QStringLiteral("quizContributions")).toList(); }
    // Pages count from 1, so that is the fallback, while the total below starts at 0.
    int quizContributionPage() const { return m_state.value(QStringLiteral("quizContributionPage"), 1).toInt(); }
    int quizContributionTotal() const { return m_state.value(QStringLiteral("quizContributionTotal")).toInt(); }
    Q_INVOKABLE void saveQuizProfile(const QString &professionDomain, const QString &difficulty,
                                     bool errorQuizEnabled, bool randomQuizEnabled);
    Q_INVOKABLE void startQuiz(const QString &context, int count);
    Q_INVOKABLE void submitQuiz(const QVariantMap &answers);
    Q_INVOKABLE void clearQuizPaper();
    Q_INVOKABLE void loadQuizReview(const QString &attemptId);
    Q_INVOKABLE void clearQuizReview();
    Q_INVOKABLE void refreshQuizContributions(int page);
    Q_INVOKABLE void saveQuizContribution(const QVariantMap &question);
    // The revision goes with the id so that a deletion can be tied to the state the page showed,
    // and a test can check that the page passed the right one.
    Q_INVOKABLE void deleteQuizContribution(int id, int revision);
    void emitQuizContributionSaved(const QVariantMap &question) { emit quizContributionSaved(question); }
    void emitQuizContributionDeleted(int id) { emit quizContributionDeleted(id); }

    // Scripting for FakeHarness; deliberately not part of the meta-object.
    QStringList calls() const { return m_calls; }
    // Clears the log alone and keeps the state, for a test that sets a page up first and then
    // counts the calls of a single action.
    void clearCalls() { m_calls.clear(); }
    // Entries are added at the end, so the list keeps the order of calls across the launcher and
    // its services. The service fakes need this method because they have no list of their own.
    void record(const QString &call) { m_calls.append(call); }
    void overridePresets(const QVariantList &presets);
    void clearPresetOverride();
    // Merges the values and emits each affected change signal once (the game
    // content dialogs' values go through scriptGameContent).
    void setState(const QVariantMap &values);
    // Back to the state of a fresh fake (calls and window size included).
    void reset();
    // Update and version dialogs, creator-tools window: each replaces its
    // whole group (missing keys read as false, 0 or empty) and announces it.
    void scriptLauncherUpdate(const QVariantMap &state);
    void scriptVersions(const QVariantList &versions);
    void scriptSession(const QVariantMap &state);
    void scriptCreatorAccess(bool studioVisible, const QString &status);
    // Game content dialogs: scripted controller state.
    void scriptGameContent(const QVariantMap &state);

signals:
    // The general signal, for account, status, progress and LAN values among others. setState()
    // sends it after the specific signals, so a handler of this one can rely on the specific ones
    // having been sent.
    void stateChanged();
    void themeChanged();
    void fontScaleChanged();
    void windowSizeChanged();
    // Asks the window to take this size. It is separate from windowSizeChanged, which tells
    // bindings what is stored; without the split, storing a size reported by the window would ask
    // it to resize again.
    void windowSizeRequested(int width, int height);
    void loginRejected();
    void registrationChanged();
    void registrationCompleted(const QString &username);
    void playerNameChanged();
    void playerDataResetChanged();
    void quizChanged();
    // Split from quizChanged, so that a change of answers, position or time need not make the
    // question list read again.
    void quizSheetChanged();
    void feedbackChanged();
    void feedbackReplyAvailable();
    void platformMessageAvailable();
    void gameFileDownloadChanged();
    void lumvexChanged();
    void playerTestersChanged();
    void environmentChanged();
    void onlineDataChanged();
    void nodeEditorChanged();
    // Game content dialogs.
    void terrainMapsChanged();
    void firewallChanged();
    // Application catalogue.
    void applicationsChanged();
    void applicationCatalogChanged();
    // Quiz page and dialogs.
    void quizContributionChanged();
    void quizContributionSaved(const QVariantMap &question);
    void quizContributionDeleted(int id);

    // Update and version dialogs, creator-tools window.
    void launcherUpdateChanged();
    // Also covers creator access and a large part of the creator page, so one scripted creator
    // value can make bindings on the workshop page read again too.
    void workshopChanged();
    void creatorApplicationRequested();
    // Feedback centre.
    void feedbackSubmitted();
    void platformMessageChanged();
    // Creator page.
    void creatorImportChanged();
    // Player centre and account dialogs.
    void gridWalletChanged();
    void playerNameOperationCompleted(bool appliedImmediately, const QString &message);
    void browserOpenFailed(const QString &url);

private:
    // Returns true if the size really changed. The callers here ignore the result, since
    // applyWindowSize() sends its request in both cases.
    bool storeWindowSize(int width, int height);
    // Static because the constructor uses it to initialise m_state, when the object is not yet
    // complete. Returns a fresh map each time, so changing m_state cannot alter the defaults.
    static QVariantMap defaultState();
    // Needed wherever m_state is replaced as a whole, since such a replacement goes past
    // setState() and its search for notify signals.
    void emitStateSignals();

    QString m_theme = QStringLiteral("grid");
    int m_fontScale = 100;
    // The size at construction, for scale 100. reset() asks WindowSizeRules for it instead, so the
    // pair has to follow those rules if a fresh object and a reset one are to agree.
    int m_windowWidth = 1024;
    int m_windowHeight = 768;
    bool m_rememberWindowSize = true;
    // Maps property names to values for the pages without storage of their own. setState() merges
    // into it; reset() and resetHomeValues() replace it by the defaults, which also removes keys
    // that were not among them.
    QVariantMap m_state;
    // True while m_presets is in force, even with an empty list.
    bool m_presetOverride = false;
    QVariantList m_presets;
    QStringList m_calls;
    QString homeText(const char *name) const { return m_state.value(QLatin1String(name)).toString(); }
    QVariantList homeList(const char *name) const { return m_state.value(QLatin1String(name)).toList(); }
    // The three services are children of this object and are created in the constructor, so they
    // are not null afterwards and need no delete here.
    FakeLevelsService *m_levels;
    FakeDlcService *m_dlc;
    FakeRevenueWallet *m_revenueWallet;

    // Update and version dialogs, creator-tools window.
    QVariantMap m_update{{QStringLiteral("status"), QStringLiteral("尚未检查启动器更新")}};
    QVariantList m_versions;
    bool m_creatorStudioVisible = false;
    QString m_workshopCreatorStatus;

    // Game content dialogs.
    QVariantList m_terrainMaps;
    // The game content fields have start values of their own, repeated in reset(). Change them in
    // both places, or a fresh object and a reset one will differ.
    int m_terrainMapsLimit = 0;
    bool m_terrainMapsBusy = false;
    QString m_terrainMapsStatus = QStringLiteral("尚未加载我的地图");
    QVariantList m_environmentItems;
    bool m_environmentCanRun = true;
    QString m_environmentStatus = QStringLiteral("尚未检测运行环境");
    QString m_environmentCheckedAt = QStringLiteral("尚未检测");
    bool m_environmentBusy = false;
    bool m_firewallBusy = false;
    QString m_firewallStatus;

    // Application catalogue.
    QVariantMap m_catalogue;

    // Career pages.
    FakeRecruitment *m_recruitment = nullptr;
    // Set to the real object in the constructor's initialiser list, which takes precedence over
    // the null here.
    PlayerDrafts *m_drafts = nullptr;
    bool m_recruitmentAvailable = true;
    // Creator page and creator application dialog.
    QVariantMap m_creatorPage;
    QVariantList m_creatorSaves;
    // mutable because the accessors are const: a const getter can then set the pointer, which
    // starts as null. Go through creatorApplicationService() and not through this member, which
    // may still be null.
    mutable FakeCreatorApplicationService *m_creatorApplicationService = nullptr;
    // True at the start, and no public method declared here is a setter for it; FakeHarness can
    // reach it as a friend.
    bool m_creatorApplicationPresent = true;
    // Runs the scripted effect of a call: merges "on<name>" and signals.
    void applyCreatorEffect(const QString &call);
    // The harness may use private members such as m_creatorApplicationPresent and
    // emitStateSignals(). Renaming one can thus break FakeHarness although it is not part of the
    // public interface.
    friend class FakeHarness;
};
