/*
 * Holds the busy flag, code-sent flag and texts of account registration.
 */
#pragma once

#include <QString>

// Account registration (registration.cpp).
struct RegistrationState
{
    bool m_registrationBusy = false;
    bool m_registrationCodeSent = false;
    QString m_registrationStatus;
    QString m_registrationError;
};
