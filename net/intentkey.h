#pragma once

#include <QByteArray>
#include <QString>

// The Idempotency-Key of one thing the player asked for (this mod at this
// price, this application as filled in). While the platform has not answered
// a request for it (a time-out, a dropped connection), a retry of the same
// intent goes out with the same key, so the platform carries it out at most
// once; an answer settles the intent, and every other intent gets a key of
// its own.
class IntentKey
{
public:
    // The key to send for `intent`: the unsettled one when it is the same
    // intent, else a new one.
    QByteArray keyFor(const QString &intent);
    // The platform answered: whatever comes next is a new intent.
    void settle();

private:
    QString m_intent;
    QByteArray m_key;
};
