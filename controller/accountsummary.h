#pragma once

#include <QJsonObject>
#include <QString>

// The cloud-save and bank loan texts of an account summary's "data".
struct CloudAndLoanTexts
{
    bool hasCloudSave = false;
    QString cloudStatus;
    QString cloudDetail;
    QString loanPrincipal; // display form, or empty
    QString debtStatus;
};

CloudAndLoanTexts buildCloudAndLoanTexts(const QJsonObject &data);

// "%1/%2/%3" with month and day raised to at least 1 and padded to two
// digits; empty when the year is not above 0.
QString formatCloudGameDate(int year, int month, int day);
