/*
 * Checks the texts typed into the account forms and answers with the first message that applies,
 * or an empty text. The patterns and the password test are private helpers; the public functions
 * only fix the order in which they run. Nothing here trims a user name, e-mail, password or code,
 * so a stray blank around a user name makes it fail.
 */
#include "controller/accountrules.h"

#include <QRegularExpression>

namespace {

// \A and \z: "$" alone would also accept a final line break.
const QRegularExpression &usernamePattern()
{
    // Compiled on the first call and then shared by later ones.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9._-]{3,32}\\z"));
    return pattern;
}

const QRegularExpression &emailPattern()
{
    // Unicode properties: a full-width or no-break blank is a blank too.
    static const QRegularExpression pattern(QStringLiteral("\\A[^\\s@]+@[^\\s@]+\\.[^\\s@]+\\z"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Without Unicode properties \d is ASCII only, so full-width digits fail.
const QRegularExpression &codePattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\A\\d{6}\\z"));
    return pattern;
}

bool isValidPassword(const QString &password)
{
    // size() counts UTF-16 units, so an emoji outside the basic plane counts as two.
    if (password.size() < 6 || password.size() > 128)
        return false;
    bool letter = false;
    bool digit = false;
    // Only ASCII letters and digits satisfy the two conditions, though other characters are
    // allowed: "abc12!" passes, while "密码123456" fails for want of a letter.
    for (const QChar c : password) {
        const char16_t u = c.unicode();
        letter = letter || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
        digit = digit || (u >= u'0' && u <= u'9');
    }
    return letter && digit;
}

} // namespace

bool isValidRegistrationEmail(const QString &email)
{
    return emailPattern().match(email).hasMatch();
}

QString registrationInputError(const QString &username, const QString &email, const QString &password,
                               const QString &verificationCode)
{
    if (!usernamePattern().match(username).hasMatch())
        return QStringLiteral("用户名需为 3–32 位字母、数字、点、下划线或短横线");
    if (!isValidRegistrationEmail(email))
        return QStringLiteral("请输入有效的邮箱地址");
    if (!isValidPassword(password))
        return QStringLiteral("密码需为 6–128 个字符，并同时包含字母和数字");
    if (!codePattern().match(verificationCode).hasMatch())
        return QStringLiteral("请输入 6 位邮箱验证码");
    return {};
}

QString simplifiedPlayerName(const QString &name)
{
    return name.simplified();
}

QString playerNameChangeError(const QString &name, const QString &currentNickname, const QString &reason)
{
    if (name.size() < 2 || name.size() > 20)
        return QStringLiteral("玩家名字需为 2–20 个字符");
    // The current nickname is trimmed here but its inner blanks are left alone. Case is ignored,
    // so changing "Anna" to "anna" is refused.
    if (name.compare(currentNickname.trimmed(), Qt::CaseInsensitive) == 0)
        return QStringLiteral("新玩家名字不能与当前玩家名字相同");
    if (reason.size() > 200)
        return QStringLiteral("申请说明不能超过 200 个字符");
    return {};
}
