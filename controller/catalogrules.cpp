#include "controller/catalogrules.h"

#include <QJsonDocument>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

bool jsonFlag(const QJsonValue &value, bool defaultValue)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        // toInt gives 0 for a fraction or a number outside 32 bits.
        return value.toInt(0) != 0;
    case QJsonValue::String: {
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("yes")
            || text == QLatin1String("on"))
            return true;
        if (text == QLatin1String("0") || text == QLatin1String("false") || text == QLatin1String("no")
            || text == QLatin1String("off"))
            return false;
        return defaultValue;
    }
    default:
        return defaultValue;
    }
}

bool isApplicationInMaintenance(const QJsonObject &row)
{
    for (const char *key : {"维护开关", "maintenance", "MaintenanceMode"}) {
        const QString name = QString::fromUtf8(key);
        if (row.contains(name) && jsonFlag(row.value(name), false))
            return true;
    }
    for (const char *key : {"应用开关", "enabled", "ApplicationSwitch"}) {
        const QString name = QString::fromUtf8(key);
        if (row.contains(name) && !jsonFlag(row.value(name), true))
            return true;
    }
    return false;
}

QJsonArray contentTableRows(const QJsonObject &reply)
{
    const QJsonValue data = reply.value(QStringLiteral("data"));
    QJsonArray array;
    if (data.isArray()) {
        array = data.toArray();
    } else if (data.isString()) {
        const QJsonDocument document = QJsonDocument::fromJson(data.toString().toUtf8());
        if (!document.isArray())
            return {};
        array = document.array();
    } else {
        return {};
    }
    QJsonArray rows;
    for (const QJsonValue &row : std::as_const(array)) {
        if (row.isObject())
            rows.append(row);
    }
    return rows;
}

QVariantList parseCatalogCategories(const QString &text)
{
    QVariantList categories;
    QSet<QString> tables;
    const QStringList pieces = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        const QStringList fields = piece.split(QLatin1Char(','), Qt::KeepEmptyParts);
        if (fields.size() < 3)
            continue;
        const QString name = fields.at(0).trimmed();
        const QString table = fields.at(1).trimmed();
        const QString type = fields.at(2).trimmed();
        if (name.isEmpty() || table.isEmpty() || tables.contains(table.toLower()))
            continue;
        tables.insert(table.toLower());
        categories.append(QVariantMap{{QStringLiteral("name"), name},
                                      {QStringLiteral("table"), table},
                                      {QStringLiteral("type"), type}});
    }
    return categories;
}

bool isGameCatalogRow(const QJsonObject &row)
{
    return row.value(QStringLiteral("中文名")).toString() == QLatin1String("Kestrafen")
        || row.value(QStringLiteral("英文名")).toString().compare(QLatin1String("PowerKestrafen"), Qt::CaseInsensitive)
        == 0;
}
