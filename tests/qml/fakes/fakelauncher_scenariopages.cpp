// The community scenario and store services of the fake controller: scripted
// values, and every call recorded with its arguments.
#include "fakelauncher.h"

// Two page services that pass each call on to the launcher as text and hold the values a test
// scripts for them. A page's call goes through record() on m_owner with "levels." or "dlc." in
// front, which keeps equal names such as loadPage apart. The script() methods work the other way:
// they merge values into m_values and then emit changed().
FakeLevelsService::FakeLevelsService(FakeLauncher *launcher)
    : FakeLauncherService(QStringLiteral("levels"), launcher)
    , m_owner(launcher)
{
}

void FakeLevelsService::call(const QString &name, const QString &arguments)
{
    // A null argument string leaves out the colon, an empty one that is not null keeps it:
    // "search" with an empty text is recorded as "levels.search:".
    m_owner->record(arguments.isNull() ? QStringLiteral("levels.") + name
                                       : QStringLiteral("levels.%1:%2").arg(name, arguments));
}

void FakeLevelsService::search(const QString &query) { call(QStringLiteral("search"), query); }
void FakeLevelsService::setSort(const QString &sort) { call(QStringLiteral("setSort"), sort); }
void FakeLevelsService::setMissionType(const QString &type) { call(QStringLiteral("setMissionType"), type); }
void FakeLevelsService::setMissionKey(const QString &key) { call(QStringLiteral("setMissionKey"), key); }
void FakeLevelsService::loadPage(int page) { call(QStringLiteral("loadPage"), QString::number(page)); }
void FakeLevelsService::openLevel(qlonglong id) { call(QStringLiteral("openLevel"), QString::number(id)); }
void FakeLevelsService::closeLevel() { call(QStringLiteral("closeLevel")); }
void FakeLevelsService::loadComments(int page) { call(QStringLiteral("loadComments"), QString::number(page)); }
void FakeLevelsService::toggleLike() { call(QStringLiteral("toggleLike")); }
void FakeLevelsService::postComment(const QString &content) { call(QStringLiteral("postComment"), content); }

void FakeLevelsService::purchase(const QString &currency, qlonglong expectedPrice)
{
    // Both values travel as one argument string, so a currency "gold" at price 50 ends up as
    // "levels.purchase:gold|50".
    call(QStringLiteral("purchase"), QStringLiteral("%1|%2").arg(currency).arg(expectedPrice));
}

void FakeLevelsService::script(const QVariantMap &values)
{
    // Merges key by key: a value scripted earlier stays unless this map names it again. One
    // changed() covers the whole batch.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_values.insert(it.key(), it.value());
    emit changed();
}

FakeDlcService::FakeDlcService(FakeLauncher *launcher)
    : FakeLauncherService(QStringLiteral("dlc"), launcher)
    , m_owner(launcher)
{
}

void FakeDlcService::setOwnedOnly(bool owned)
{
    m_owner->record(QStringLiteral("dlc.setOwnedOnly:%1").arg(owned ? QStringLiteral("true") : QStringLiteral("false")));
}

void FakeDlcService::loadPage(int page)
{
    m_owner->record(QStringLiteral("dlc.loadPage:%1").arg(page));
}

// The id goes through a double and is printed with format 'f' and no decimals, because the default
// format would turn 1234567 into "1.23457e+06". An id that does not convert to a number is
// recorded as 0.
void FakeDlcService::purchase(const QVariant &id, const QString &method, const QVariant &expectedAmount,
                              const QString &manifestHash)
{
    // The id as the page passed it, in plain digits.
    m_owner->record(QStringLiteral("dlc.purchase:%1|%2|%3|%4")
                        .arg(QString::number(id.toDouble(), 'f', 0))
                        .arg(method)
                        .arg(expectedAmount.toString())
                        .arg(manifestHash));
}

void FakeDlcService::checkOrder() { m_owner->record(QStringLiteral("dlc.checkOrder")); }
void FakeDlcService::openPayment() { m_owner->record(QStringLiteral("dlc.openPayment")); }
void FakeDlcService::download(const QVariant &id)
{
    // Same digits as in purchase(), so an id reads alike in both records.
    m_owner->record(QStringLiteral("dlc.download:%1").arg(QString::number(id.toDouble(), 'f', 0)));
}
void FakeDlcService::cancel() { m_owner->record(QStringLiteral("dlc.cancel")); }

void FakeDlcService::script(const QVariantMap &values)
{
    // Merges like FakeLevelsService::script, so a test can change one value and keep the others.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_values.insert(it.key(), it.value());
    emit changed();
}

// Returns a constant and records nothing, so a binding that reads it adds no entry to the calls.
QString FakeLauncher::dlcIntroductionUrl() const
{
    return QStringLiteral("https://platform.example/powerkestrafen-dlc/");
}
