#include "controller/lumvexrules.h"

#include <QHostInfo>

int lumvexIdOf(const QJsonValue &value)
{
    QString text;
    if (value.isString())
        text = value.toString();
    else if (value.isDouble() && value.toDouble() == double(qint64(value.toDouble())))
        text = QString::number(qint64(value.toDouble()));
    bool ok = false;
    const int id = text.toInt(&ok);
    return ok ? id : 0;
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
