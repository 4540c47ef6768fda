/*
 * Supplies the stateless helpers behind sharing and the cloud listing: id reading is delegated to
 * the package code, while address and host name each end in a fixed fallback, so neither result is
 * empty.
 */
#include "controller/lumvexrules.h"

#include "install/lumvexpackage.h"

#include <QHostInfo>

int lumvexIdOf(const QJsonValue &value)
{
    return lumvexResourceId(value);
}

QString chooseLanAddress(const QList<QHostAddress> &addresses)
{
    QString first;
    for (const QHostAddress &address : addresses) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback())
            continue;
        const QString text = address.toString();
        if (first.isEmpty())
            first = text;
        if (text.startsWith(QLatin1String("10.")) || text.startsWith(QLatin1String("192.168.")))
            return text;
        if (text.startsWith(QLatin1String("172."))) {
            const int second = text.section(QLatin1Char('.'), 1, 1).toInt();
            if (second >= 16 && second <= 31)
                return text;
        }
    }
    return first.isEmpty() ? QStringLiteral("127.0.0.1") : first;
}

QString deviceDisplayName()
{
    const QString name = QHostInfo::localHostName().trimmed();
    return name.isEmpty() ? QStringLiteral("UnknownDevice") : name;
}
