#pragma once

#include <QString>
#include <QVariantList>

// Earned grid vouchers and grid transfers (gridvouchers.cpp).
struct GridVouchersState
{
    bool m_earnedVoucherClaimInFlight = false;
    // How often a caller that waits for the claim in flight looks again.
    int m_claimRepostIntervalMs = 100;
    QString m_earnedVoucherPending = QStringLiteral("0");
    QString m_earnedVoucherStatus;
    QString m_gridVoucherBalance = QStringLiteral("0");
    QString m_pendingGridVoucherBalance = QStringLiteral("0");
    double m_tarsennToGridRatio = 1.0;
    bool m_gridTransferEnabled = false;
    double m_gridTransferMin = 1.0;
    double m_gridTransferMax = 100000.0;
    bool m_gridTransferBusy = false;
    QString m_gridTransferStatus;
    QVariantList m_gridTransferUsers;
    QVariantList m_gridTransferHistory;
};
