/*
 * Keeps one random UUID as the key of the current intent until that changes or is settled.
 */
#include "net/intentkey.h"

#include <QUuid>

QByteArray IntentKey::keyFor(const QString &intent)
{
    if (m_key.isEmpty() || intent != m_intent) {
        m_intent = intent;
        m_key = QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1();
    }
    return m_key;
}

void IntentKey::settle()
{
    m_intent.clear();
    m_key.clear();
}
