/*
 * Holds unsent input in one map and announces the key of each entry that really changes. A write
 * is first turned into a plain variant and then compared with the stored one, so writing the same
 * draft again stays silent.
 */
#include "services/playerdrafts.h"

#include <QJSValue>

namespace {

// QML hands objects and arrays over as script values; kept as plain
// variants, they outlive the page that made them.
QVariant plain(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}

} // namespace

PlayerDrafts::PlayerDrafts(QObject *parent)
    : QObject(parent)
{
}

QVariant PlayerDrafts::value(const QString &key, const QVariant &fallback) const
{
    return m_values.value(key, fallback);
}

bool PlayerDrafts::contains(const QString &key) const
{
    return m_values.contains(key);
}

void PlayerDrafts::setValue(const QString &key, const QVariant &value)
{
    const QVariant stored = plain(value);
    if (!stored.isValid() || stored.isNull()) {
        remove(key);
        return;
    }
    const auto at = m_values.constFind(key);
    if (at != m_values.cend() && *at == stored)
        return;
    m_values.insert(key, stored);
    emit changed(key);
}

void PlayerDrafts::remove(const QString &key)
{
    // remove() returns how many entries it took out, so an absent key sends no signal.
    if (m_values.remove(key) > 0)
        emit changed(key);
}

void PlayerDrafts::clear()
{
    if (m_values.isEmpty())
        return;
    m_values.clear();
    emit changed(QString());
}
