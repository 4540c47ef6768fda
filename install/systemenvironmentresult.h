#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// One row of the system requirements check. The interface reads it as a map
// with exactly the keys of toVariantMap().
struct EnvironmentItem
{
    QString id;
    QString title;
    QString value;
    QString detail;
    QString status; // "pass", "warning", "fail", "info" or "unknown"
    bool critical = false;

    QVariantMap toVariantMap() const
    {
        return {{QStringLiteral("id"), id},         {QStringLiteral("title"), title},
                {QStringLiteral("value"), value},   {QStringLiteral("detail"), detail},
                {QStringLiteral("status"), status}, {QStringLiteral("critical"), critical}};
    }
};

// Result of the system requirements check, passed by value to the GUI thread.
struct SystemEnvironmentResult
{
    bool canRun = true;
    QString status;
    QDateTime checkedAt;
    QList<EnvironmentItem> items;
    QString processorName;
    QString graphicsAdapterName;
    qint64 memoryBytes = 0;
    bool hardwareKnown = false;
};

Q_DECLARE_METATYPE(EnvironmentItem)
Q_DECLARE_METATYPE(SystemEnvironmentResult)
