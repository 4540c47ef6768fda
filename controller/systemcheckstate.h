#pragma once

#include "net/platformrequests.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>

// System requirements check and the hardware facts it found (systemcheck.cpp).
struct SystemCheckState
{
    // Hardware facts of the last system requirements check, sent at sign-in
    // and session validation.
    HardwareSummary m_hardwareSummary;
    bool m_hardwareSummaryReady = false;
    bool m_environmentBusy = false;
    bool m_environmentCanRun = true;
    QString m_environmentStatus = QStringLiteral("尚未检测运行环境");
    QVariantList m_environmentItems;
    QDateTime m_environmentCheckedTime;
};
