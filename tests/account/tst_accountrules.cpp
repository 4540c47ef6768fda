/*
 * Checks the sign-up and player-name rules with tables: a data function fills named rows with
 * input and expected result, and the test slot it belongs to runs once per row. The rules are
 * plain functions that give back an error text, empty when the input passes, or a bool for the
 * e-mail address. Most registration rows spoil one field of a valid set, so the text that comes
 * back shows which rule fired. Texts are compared whole, so a reworded message has to be changed
 * here too.
 */
#include "controller/accountrules.h"

#include <QTest>

namespace {
const QString kUsernameError = QStringLiteral("用户名需为 3–32 位字母、数字、点、下划线或短横线");
const QString kEmailError = QStringLiteral("请输入有效的邮箱地址");
const QString kPasswordError = QStringLiteral("密码需为 6–128 个字符，并同时包含字母和数字");
const QString kCodeError = QStringLiteral("请输入 6 位邮箱验证码");
const QString kValidUser = QStringLiteral("grid.keeper");
const QString kValidEmail = QStringLiteral("a@b.cn");
// Six characters with letters and digits: the shortest password the rule takes, so rows that use
// it also hold the lower limit in place.
const QString kValidPassword = QStringLiteral("abc123");
const QString kValidCode = QStringLiteral("123456");
} // namespace

class AccountRulesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the table of a slot by its name plus _data, so the two must be renamed
    // together.
    void registrationInput_data();
    void registrationInput();
    void email_data();
    void email();
    void playerName_data();
    void playerName();
};

void AccountRulesTest::registrationInput_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("error");

    QTest::newRow("all valid") << kValidUser << kValidEmail << kValidPassword << kValidCode << QString();
    // Exactly three characters, the lower limit, two of them permitted punctuation.
    QTest::newRow("three chars with dot and dash") << QStringLiteral("a.-") << kValidEmail << kValidPassword
                                                   << kValidCode << QString();
    QTest::newRow("user with blank") << QStringLiteral("grid keeper") << kValidEmail << kValidPassword << kValidCode
                                     << kUsernameError;
    QTest::newRow("user of 33") << QString(33, u'a') << kValidEmail << kValidPassword << kValidCode << kUsernameError;
    QTest::newRow("user of 32") << QString(32, u'a') << kValidEmail << kValidPassword << kValidCode << QString();
    // A pattern ending in $ would accept this, because $ also matches before a final line break.
    QTest::newRow("user with line break") << QStringLiteral("abc\n") << kValidEmail << kValidPassword << kValidCode
                                          << kUsernameError;
    // All four fields are bad here. The expected text fixes the order of the checks: the user name
    // is reported first.
    QTest::newRow("user wins over all") << QStringLiteral("a") << QStringLiteral("bad") << QStringLiteral("x")
                                        << QStringLiteral("1") << kUsernameError;
    QTest::newRow("email without dot") << kValidUser << QStringLiteral("a@bcn") << kValidPassword << kValidCode
                                       << kEmailError;
    // 128 letters are within the length limit, so the missing digit alone causes the error. The
    // next row is the reverse: both kinds are present, but 128 + 1 = 129 characters are too many.
    QTest::newRow("password letters only, 128") << kValidUser << kValidEmail << QString(128, u'a') << kValidCode
                                                << kPasswordError;
    QTest::newRow("password of 129") << kValidUser << kValidEmail << QString(128, u'a') + u'1' << kValidCode
                                     << kPasswordError;
    QTest::newRow("password of five") << kValidUser << kValidEmail << QStringLiteral("ab123") << kValidCode
                                      << kPasswordError;
    // Six characters, so the length is fine. Full-width digits are digits to Unicode but do not
    // count for this rule.
    QTest::newRow("password full-width digits") << kValidUser << kValidEmail << QStringLiteral("abc１２３")
                                                << kValidCode << kPasswordError;
    // One blank, two characters and three blanks make six. Trimmed, the password would have two
    // and fail, so it must be measured as typed.
    QTest::newRow("password keeps its blanks") << kValidUser << kValidEmail << QStringLiteral(" a1   ") << kValidCode
                                               << QString();
    QTest::newRow("code full-width") << kValidUser << kValidEmail << kValidPassword << QStringLiteral("１２３４５６")
                                     << kCodeError;
    QTest::newRow("code of five") << kValidUser << kValidEmail << kValidPassword << QStringLiteral("12345")
                                  << kCodeError;
    QTest::newRow("code with line break") << kValidUser << kValidEmail << kValidPassword
                                          << QStringLiteral("123456\n") << kCodeError;
}

void AccountRulesTest::registrationInput()
{
    QFETCH(QString, username);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, code);
    QTEST(registrationInputError(username, email, password, code), "error");
}

void AccountRulesTest::email_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << QStringLiteral("player@example.cn") << true;
    QTest::newRow("sub domain") << QStringLiteral("p.q@mail.example.cn") << true;
    QTest::newRow("no dot after at") << QStringLiteral("player@example") << false;
    QTest::newRow("two ats") << QStringLiteral("a@b@c.cn") << false;
    QTest::newRow("nothing before at") << QStringLiteral("@b.cn") << false;
    QTest::newRow("dot at end") << QStringLiteral("a@b.") << false;
    QTest::newRow("blank inside") << QStringLiteral("a b@c.cn") << false;
    // U+3000 is a blank outside ASCII; a test for the ordinary space alone would let it through.
    QTest::newRow("ideographic blank inside") << QStringLiteral("a\u3000b@c.cn") << false;
}

void AccountRulesTest::email()
{
    QFETCH(QString, email);
    QTEST(isValidRegistrationEmail(email), "valid");
}

void AccountRulesTest::playerName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("error");

    const QString lengthError = QStringLiteral("玩家名字需为 2–20 个字符");
    const QString sameError = QStringLiteral("新玩家名字不能与当前玩家名字相同");
    const QString reasonError = QStringLiteral("申请说明不能超过 200 个字符");

    QTest::newRow("blanks simplified") << QStringLiteral("  Grid \t  Keeper ") << QString() << QString()
                                       << QStringLiteral("Grid Keeper") << QString();
    // 22 typed characters, 20 once the inner run is one blank.
    QTest::newRow("counted after simplifying") << QStringLiteral("abcdefghi   jklmnopqr") << QString() << QString()
                                               << QStringLiteral("abcdefghi jklmnopqr") << QString();
    QTest::newRow("exactly 20") << QString(20, u'x') << QString() << QString() << QString(20, u'x') << QString();
    // Simplifying does not cut a long name: all 21 characters come back, and the length check
    // refuses them.
    QTest::newRow("21") << QString(21, u'x') << QString() << QString() << QString(21, u'x') << lengthError;
    QTest::newRow("one after trimming") << QStringLiteral("  x  ") << QString() << QString() << QStringLiteral("x")
                                        << lengthError;
    // The current name is passed with its outer blanks and capitals, so the comparison has to
    // disregard both.
    QTest::newRow("same in other case") << QStringLiteral("grid keeper") << QStringLiteral(" Grid Keeper ")
                                        << QString() << QStringLiteral("grid keeper") << sameError;
    // Trimmed, this reason would be empty and pass. The error shows that blanks count towards the
    // 200.
    QTest::newRow("reason of 201 blanks") << QStringLiteral("Keeper") << QString() << QString(201, u' ')
                                          << QStringLiteral("Keeper") << reasonError;
    QTest::newRow("reason of 200") << QStringLiteral("Keeper") << QString() << QString(200, u'r')
                                   << QStringLiteral("Keeper") << QString();
}

void AccountRulesTest::playerName()
{
    QFETCH(QString, typed);
    QFETCH(QString, current);
    QFETCH(QString, reason);
    QFETCH(QString, sent);
    // The length and sameness checks work on the simplified name, so it is made first and compared
    // on its own; a wrong name ends the row before the error is looked at.
    const QString name = simplifiedPlayerName(typed);
    QCOMPARE(name, sent);
    QTEST(playerNameChangeError(name, current, reason), "error");
}

// A core application is enough, since the rules touch no windows. The moc output is included below
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(AccountRulesTest)
#include "tst_accountrules.moc"
