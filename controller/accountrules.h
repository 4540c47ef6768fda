#pragma once

#include <QString>

// Input rules of the account forms, checked before anything is sent. Each
// check returns the message to show, or an empty text when the input passes.

// E-mail (already trimmed): no blanks, one "@" with text before it and a "."
// with text on both sides after it.
bool isValidRegistrationEmail(const QString &email);

// User name, e-mail and code already trimmed; the password as typed. The
// first failing rule in the order user name, e-mail, password, code.
QString registrationInputError(const QString &username, const QString &email, const QString &password,
                               const QString &verificationCode);

// The player name as it is sent: outer white space removed, inner runs made
// one blank.
QString simplifiedPlayerName(const QString &name);

// name: simplified; reason: as given. The first failing rule in the order
// length, unchanged name, reason length.
QString playerNameChangeError(const QString &name, const QString &currentNickname, const QString &reason);
