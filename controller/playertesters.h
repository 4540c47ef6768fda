#pragma once

#include <QJsonValue>
#include <QString>

// Play time in seconds (a number, or text holding one; below 1 counts as 0)
// as hours with one decimal below 100 and none from 100 on, a trailing ".0"
// dropped, followed by " 小时".
QString formatPlayTime(const QJsonValue &seconds);
