/*
 * Compares the meta objects of the fakes with those of the real classes, so no instance of either
 * is needed. pairs() says which fake stands for which class; the _data functions turn that list
 * into one row per member, and the test of the same name checks each row. Properties and methods
 * are compared as text built by the description functions, while the names the interface uses come
 * from a regular expression scan of its QML and JS sources. The last test runs drifted classes
 * through the same mismatch functions, to prove that they notice.
 */
#include "controller/launchercontroller.h"
#include "fakelanguageservice.h"
#include "fakelauncher.h"
#include "services/communitylevelsservice.h"
#include "services/creatorapplicationservice.h"
#include "services/dlcstoreservice.h"
#include "services/languageservice.h"
#include "services/recruitmentservice.h"
#include "services/revenuewalletservice.h"

#include <QDirIterator>
#include <QFile>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

// The interface tests run against fakes; they prove something only while
// each fake speaks its real object's language. Both ways:
// - every member a fake declares is the real object's member of that name,
//   with the same type, the same change signal, constant or writable alike,
//   and (for signals and invokables) the same argument and return types;
// - every member of the real object that the interface reads, calls or
//   listens to is on the fake, so no interface test reads undefined where
//   the program reads a value; and every such member exists on the real
//   object, so the interface reads nothing the program lacks.
class TestFakeContract : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its _data function by name, calls that first and then runs the
    // slot once per row. Renaming one of the two alone breaks the link.
    void fakeMemberMatchesTheRealOne_data();
    void fakeMemberMatchesTheRealOne();
    void interfaceMembersAreOnBoth_data();
    void interfaceMembersAreOnBoth();
    void serviceFakesMirrorTheWholeService_data();
    void serviceFakesMirrorTheWholeService();
    void theCheckSeesEachKindOfDrift_data();
    void theCheckSeesEachKindOfDrift();
};

namespace {

// Members QObject itself declares (objectName, destroyed, deleteLater) are
// the same on every object.
int firstOwnProperty() { return QObject::staticMetaObject.propertyCount(); }
// A meta object numbers inherited members first, so a loop that starts here skips QObject's own
// methods but still covers those of a class in between, such as FakeLauncherService.
int firstOwnMethod() { return QObject::staticMetaObject.methodCount(); }

QString kindOf(const QMetaMethod &method)
{
    // Slots and invokables are alike to QML: both are called.
    return method.methodType() == QMetaMethod::Signal ? QStringLiteral("signal") : QStringLiteral("invokable");
}

// Puts the compared traits into one string in a fixed order, for example "bool NOTIFY
// sessionChanged()". Two properties agree exactly when their strings are equal, so a trait left
// out here would go unchecked.
QString propertyDescription(const QMetaProperty &property)
{
    QStringList parts{QString::fromLatin1(property.typeName())};
    if (property.isConstant())
        parts << QStringLiteral("CONSTANT");
    if (property.isWritable())
        parts << QStringLiteral("WRITE");
    if (property.hasNotifySignal())
        parts << QStringLiteral("NOTIFY ") + QString::fromLatin1(property.notifySignal().methodSignature());
    return parts.join(QLatin1Char(' '));
}

// Gives kind, return type and signature, as in "invokable void refreshWorkshop(int)". Qt
// normalizes the signature: parameter names are absent, and const QString & reads the same as
// QString.
QString methodDescription(const QMetaMethod &method)
{
    return QStringLiteral("%1 %2 %3").arg(kindOf(method), QString::fromLatin1(method.typeName()),
                                          QString::fromLatin1(method.methodSignature()));
}

// What one member of a fake must match on the real object; empty when it does.
QString propertyMismatch(const QMetaObject &fake, int index, const QMetaObject &real)
{
    const QMetaProperty mine = fake.property(index);
    // Looked up by name, because the same property can have a different index in each class. The
    // result is -1 when there is none.
    const int at = real.indexOfProperty(mine.name());
    if (at < 0)
        return QStringLiteral("%1 has no property %2").arg(QLatin1String(real.className()), QLatin1String(mine.name()));
    const QString want = propertyDescription(real.property(at));
    const QString have = propertyDescription(mine);
    if (want == have)
        return {};
    return QStringLiteral("property %1 is \"%2\" on %3 but \"%4\" on %5")
        .arg(QLatin1String(mine.name()), want, QLatin1String(real.className()), have, QLatin1String(fake.className()));
}

// Returns an empty string as soon as one real method of that name agrees in kind, return type,
// signature and public access. Until then it collects the methods of that name, so that the
// message shows what the real class offers instead.
QString methodMismatch(const QMetaObject &fake, int index, const QMetaObject &real)
{
    const QMetaMethod mine = fake.method(index);
    QStringList namesakes;
    // Every overload has to be tried, not just the first of that name. Default arguments add
    // entries too: f(int a = 0) is listed both as f(int) and as f().
    for (int i = firstOwnMethod(); i < real.methodCount(); ++i) {
        const QMetaMethod theirs = real.method(i);
        if (theirs.name() != mine.name())
            continue;
        // Protected and private slots are in the meta object as well, and the description does not
        // tell them apart, so access is tested separately.
        if (methodDescription(theirs) == methodDescription(mine) && theirs.access() == QMetaMethod::Public)
            return {};
        namesakes << methodDescription(theirs)
                + (theirs.access() == QMetaMethod::Public ? QString() : QStringLiteral(" (not public)"));
    }
    return QStringLiteral("%1 has no %2%3")
        .arg(QLatin1String(real.className()), methodDescription(mine),
             namesakes.isEmpty() ? QString() : QStringLiteral("; it has ") + namesakes.join(QStringLiteral(", ")));
}

// A member name of the object, of any kind.
bool hasMember(const QMetaObject &object, const QByteArray &name)
{
    // Properties can be found by name alone. Methods need the loop below, since indexOfMethod()
    // wants a full signature and the callers have only a bare name.
    if (object.indexOfProperty(name.constData()) >= 0)
        return true;
    for (int i = firstOwnMethod(); i < object.methodCount(); ++i) {
        if (object.method(i).name() == name)
            return true;
    }
    return false;
}

// A fake beside the class it stands for. The context also chooses the check: a named pair is held
// against the members used in the QML sources, a pair with "" against the public members of the
// real class.
struct Pair
{
    const char *context; // how the interface names the object, or "" when it reaches it otherwise
    const QMetaObject *fake;
    const QMetaObject *real;
};

const QList<Pair> &pairs()
{
    // Built on first use and then shared. The pointers stay valid because they refer to static
    // meta objects. An entry added here gets its rows from the _data functions without further
    // changes.
    static const QList<Pair> all{
        {"launcher", &FakeLauncher::staticMetaObject, &LauncherController::staticMetaObject},
        {"i18n", &FakeLanguageService::staticMetaObject, &LanguageService::staticMetaObject},
        {"", &FakeLevelsService::staticMetaObject, &CommunityLevelsService::staticMetaObject},
        {"", &FakeDlcService::staticMetaObject, &DlcStoreService::staticMetaObject},
        {"", &FakeRecruitment::staticMetaObject, &RecruitmentService::staticMetaObject},
        {"", &FakeCreatorApplicationService::staticMetaObject, &CreatorApplicationService::staticMetaObject},
        {"", &FakeRevenueWallet::staticMetaObject, &RevenueWalletService::staticMetaObject},
    };
    return all;
}

// Every member the interface's QML names on a context object: "launcher.x"
// (read, called or bound) and the handlers of a Connections whose target it
// is ("function onXChanged" listens to xChanged).
QSet<QByteArray> interfaceMembers(const QString &context)
{
    // A set, so a member used in many places gives one name and later one row.
    QSet<QByteArray> names;
    // The lookbehind refuses a match inside a longer word, a member chain or a path. For launcher,
    // "launcher.theme" yields theme, while "mylauncher.theme", "app.launcher.theme" and
    // "/launcher.js" yield nothing.
    const QRegularExpression use(QStringLiteral("(?<![\\w./])%1\\s*\\.\\s*([A-Za-z_]\\w*)").arg(context));
    const QRegularExpression connections(QStringLiteral("Connections\\s*\\{"));
    // MultilineOption lets $ match at each line end, so the target must be the object itself:
    // "target: launcher" counts, "target: launcher.levels" does not.
    const QRegularExpression target(QStringLiteral("\\btarget\\s*:\\s*%1\\s*$").arg(context),
                                    QRegularExpression::MultilineOption);
    const QRegularExpression handler(QStringLiteral("function\\s+on([A-Z]\\w*)\\s*\\("));
    QDirIterator files(QStringLiteral(TARSENN_QML_SOURCE_DIR), {QStringLiteral("*.qml"), QStringLiteral("*.js")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch &match : use.globalMatch(text))
            names.insert(match.captured(1).toLatin1());
        for (const QRegularExpressionMatch &open : connections.globalMatch(text)) {
            // The block's own text, up to its matching brace.
            int depth = 0;
            // Starts on the opening brace, the last character of the match, so depth reaches 1
            // before a closing brace is met. In "{ a { } }" it runs 1, 2, 1, 0 and the loop stops
            // at the last brace.
            qsizetype end = open.capturedEnd() - 1;
            for (; end < text.size(); ++end) {
                if (text.at(end) == QLatin1Char('{'))
                    ++depth;
                else if (text.at(end) == QLatin1Char('}') && --depth == 0)
                    break;
            }
            // Ends just before the closing brace. If the braces do not balance, end is the text's
            // size and the block runs to the end of the file.
            const QString block = text.mid(open.capturedStart(), end - open.capturedStart());
            // Only the block's own target line: a nested block names its own.
            if (!target.match(block).hasMatch())
                continue;
            for (const QRegularExpressionMatch &match : handler.globalMatch(block)) {
                QString signal = match.captured(1);
                // Undoes the handler naming: onLumvexChanged is captured as LumvexChanged and
                // becomes the signal lumvexChanged. The pattern demands at least one letter, so
                // there is a first character.
                signal[0] = signal.at(0).toLower();
                names.insert(signal.toLatin1());
            }
        }
    }
    return names;
}

} // namespace

void TestFakeContract::fakeMemberMatchesTheRealOne_data()
{
    QTest::addColumn<const QMetaObject *>("fake");
    QTest::addColumn<const QMetaObject *>("real");
    // Properties and methods are numbered separately, so index 5 alone could mean either; this
    // column says which table it belongs to.
    QTest::addColumn<bool>("isProperty");
    QTest::addColumn<int>("index");

    for (const Pair &pair : pairs()) {
        for (int i = firstOwnProperty(); i < pair.fake->propertyCount(); ++i) {
            QTest::addRow("%s.%s", pair.fake->className(), pair.fake->property(i).name())
                << pair.fake << pair.real << true << i;
        }
        for (int i = firstOwnMethod(); i < pair.fake->methodCount(); ++i) {
            // The full signature keeps overloads apart in the test output, where the bare name
            // would give them equal row names.
            QTest::addRow("%s.%s", pair.fake->className(), pair.fake->method(i).methodSignature().constData())
                << pair.fake << pair.real << false << i;
        }
    }
}

void TestFakeContract::fakeMemberMatchesTheRealOne()
{
    QFETCH(const QMetaObject *, fake);
    QFETCH(const QMetaObject *, real);
    QFETCH(bool, isProperty);
    QFETCH(int, index);

    // The text is the verdict as well as the message: empty passes, and anything else is printed
    // as the reason for the failure.
    const QString mismatch = isProperty ? propertyMismatch(*fake, index, *real) : methodMismatch(*fake, index, *real);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestFakeContract::interfaceMembersAreOnBoth_data()
{
    QTest::addColumn<const QMetaObject *>("fake");
    QTest::addColumn<const QMetaObject *>("real");
    QTest::addColumn<QByteArray>("name");

    for (const Pair &pair : pairs()) {
        // Pairs without a context name cannot be searched for in the sources;
        // serviceFakesMirrorTheWholeService takes those.
        if (!*pair.context)
            continue;
        QList<QByteArray> names = interfaceMembers(QString::fromLatin1(pair.context)).values();
        // A QSet has no dependable order, and Qt seeds its hashes anew for each process, so
        // sorting keeps the rows in the same order from run to run.
        std::sort(names.begin(), names.end());
        // The scan found the interface at all: the window reads both objects.
        QVERIFY2(names.size() > 3, pair.context);
        for (const QByteArray &name : std::as_const(names))
            QTest::addRow("%s.%s", pair.context, name.constData()) << pair.fake << pair.real << name;
    }
}

void TestFakeContract::interfaceMembersAreOnBoth()
{
    QFETCH(const QMetaObject *, fake);
    QFETCH(const QMetaObject *, real);
    QFETCH(QByteArray, name);

    // The real class is asked first, and a failed QVERIFY2 leaves the function. A name missing on
    // both sides is therefore reported as something the program lacks, not as a gap in the fake.
    QVERIFY2(hasMember(*real, name), qPrintable(QStringLiteral("the interface uses %1, which %2 does not have")
                                                    .arg(QString::fromLatin1(name), QLatin1String(real->className()))));
    QVERIFY2(hasMember(*fake, name), qPrintable(QStringLiteral("the interface uses %1 of %2, which %3 does not have")
                                                    .arg(QString::fromLatin1(name), QLatin1String(real->className()),
                                                         QLatin1String(fake->className()))));
}

// The services are small and the pages reach them under many names; their
// fakes carry every public member.
void TestFakeContract::serviceFakesMirrorTheWholeService_data()
{
    QTest::addColumn<const QMetaObject *>("fake");
    QTest::addColumn<const QMetaObject *>("real");
    QTest::addColumn<QByteArray>("name");

    for (const Pair &pair : pairs()) {
        if (*pair.context)
            continue;
        // Collecting names in a set folds overloads into one row, which is enough because the
        // check below looks for names only.
        QSet<QByteArray> seen;
        for (int i = firstOwnProperty(); i < pair.real->propertyCount(); ++i)
            seen.insert(pair.real->property(i).name());
        for (int i = firstOwnMethod(); i < pair.real->methodCount(); ++i) {
            const QMetaMethod method = pair.real->method(i);
            // Signals are public in the meta object, so the fake must have them too; protected and
            // private slots are left out.
            if (method.access() == QMetaMethod::Public)
                seen.insert(method.name());
        }
        QList<QByteArray> names = seen.values();
        std::sort(names.begin(), names.end());
        for (const QByteArray &name : std::as_const(names))
            QTest::addRow("%s.%s", pair.real->className(), name.constData()) << pair.fake << pair.real << name;
    }
}

// Asks only whether the name exists on the fake. Whether its type or signature is right is settled
// by fakeMemberMatchesTheRealOne, which starts from the fake's members.
void TestFakeContract::serviceFakesMirrorTheWholeService()
{
    QFETCH(const QMetaObject *, fake);
    QFETCH(const QMetaObject *, real);
    QFETCH(QByteArray, name);

    QVERIFY2(hasMember(*fake, name), qPrintable(QStringLiteral("%1 has %2, which %3 does not have")
                                                    .arg(QLatin1String(real->className()), QString::fromLatin1(name),
                                                         QLatin1String(fake->className()))));
}

namespace {

// Drifted stand-ins: each differs from the real controller in one way only.
class TypeDrift : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString downloadProgress READ downloadProgress NOTIFY stateChanged)
public:
    // Not called: the check uses only the static meta object, so the bodies here and in the
    // classes below just have to compile.
    QString downloadProgress() const { return {}; }
signals:
    void stateChanged();
};

// Has a NOTIFY signal of another name. The comparison sees it because propertyDescription includes
// the signal's signature.
class NotifyDrift : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY sessionChanged)
public:
    bool loggedIn() const { return false; }
signals:
    void sessionChanged();
};

// Declares a change signal for a property expected to be CONSTANT on the controller.
class ConstantDrift : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *levels READ levels NOTIFY levelsChanged)
public:
    QObject *levels() const { return nullptr; }
signals:
    void levelsChanged();
};

// The reverse of ConstantDrift: without a NOTIFY signal, a binding to this property would not
// follow later changes.
class LostNotify : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool loggedIn READ loggedIn CONSTANT)
public:
    bool loggedIn() const { return false; }
};

// The setter adds WRITE to the description, which is enough to make it differ from a read-only
// property.
class WritableDrift : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString theme READ theme WRITE setTheme NOTIFY themeChanged)
public:
    QString theme() const { return {}; }
    void setTheme(const QString &) {}
signals:
    void themeChanged();
};

class ArgumentDrift : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void refreshWorkshop(int filter) { Q_UNUSED(filter); }
};

// The signature primaryAction() does not show the return type, so this drift is visible only
// because methodDescription adds the type name.
class ReturnDrift : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE bool primaryAction() { return true; }
};

class SignalArgumentDrift : public QObject
{
    Q_OBJECT
signals:
    void windowSizeRequested(int width);
};

} // namespace

// The check itself: a fake that drifted in any one of these ways fails it.
void TestFakeContract::theCheckSeesEachKindOfDrift_data()
{
    // No column for the real class: each of these rows is compared with LauncherController. The
    // complaint is a fragment of the expected message, quoting the side or the trait that matters
    // for the row.
    QTest::addColumn<const QMetaObject *>("fake");
    QTest::addColumn<QString>("complaint");

    QTest::newRow("property type") << &TypeDrift::staticMetaObject
                                   << QStringLiteral("property downloadProgress is \"int NOTIFY stateChanged()\"");
    QTest::newRow("notify signal") << &NotifyDrift::staticMetaObject
                                   << QStringLiteral("\"bool NOTIFY sessionChanged()\" on NotifyDrift");
    QTest::newRow("constant becomes notifying") << &ConstantDrift::staticMetaObject
                                                << QStringLiteral("\"QObject* CONSTANT\" on LauncherController");
    QTest::newRow("notifying becomes constant") << &LostNotify::staticMetaObject
                                                << QStringLiteral("\"bool CONSTANT\" on LostNotify");
    QTest::newRow("writable") << &WritableDrift::staticMetaObject << QStringLiteral("WRITE");
    QTest::newRow("argument type") << &ArgumentDrift::staticMetaObject
                                   << QStringLiteral("has no invokable void refreshWorkshop(int)");
    QTest::newRow("return type") << &ReturnDrift::staticMetaObject
                                 << QStringLiteral("has no invokable bool primaryAction()");
    QTest::newRow("signal arguments") << &SignalArgumentDrift::staticMetaObject
                                      << QStringLiteral("has no signal void windowSizeRequested(int)");
}

void TestFakeContract::theCheckSeesEachKindOfDrift()
{
    QFETCH(const QMetaObject *, fake);
    QFETCH(QString, complaint);

    QStringList mismatches;
    for (int i = firstOwnProperty(); i < fake->propertyCount(); ++i)
        mismatches << propertyMismatch(*fake, i, LauncherController::staticMetaObject);
    for (int i = firstOwnMethod(); i < fake->methodCount(); ++i)
        mismatches << methodMismatch(*fake, i, LauncherController::staticMetaObject);
    // Members that agree contributed empty strings. Without them, an empty result means that no
    // drift was noticed at all.
    mismatches.removeAll(QString());
    const QString all = mismatches.join(QLatin1Char('\n'));
    // Looks for a fragment, because one class can raise several complaints: the signal declared
    // for a NOTIFY is itself checked as a method.
    QVERIFY2(all.contains(complaint), qPrintable(all.isEmpty() ? QStringLiteral("no mismatch found") : all));
}

// Needs no GUI application, since the tests read meta objects and source files and show no window.
QTEST_GUILESS_MAIN(TestFakeContract)

#include "tst_fakecontract.moc"
