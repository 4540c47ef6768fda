#include "controller/launchercontroller.h"
#include "fakelanguageservice.h"
#include "fakelauncher.h"
#include "services/communitylevelsservice.h"
#include "services/dlcstoreservice.h"
#include "services/creatorapplicationservice.h"
#include "services/languageservice.h"
#include "services/revenuewalletservice.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QTest>

// The interface tests run against fakes; they prove something only while the
// fakes speak the real objects' language. Every property, signal and
// invokable that a fake declares must exist on the real class under the same
// name, of the same kind and (for methods) with the same number of arguments.
class TestFakeContract : public QObject
{
    Q_OBJECT

private slots:
    void memberExistsOnRealObject_data();
    void memberExistsOnRealObject();
};

namespace {

enum class Kind { Property, Signal, Method };

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::Property: return QStringLiteral("property");
    case Kind::Signal: return QStringLiteral("signal");
    case Kind::Method: return QStringLiteral("invokable");
    }
    return {};
}

void addRows(const QMetaObject &fake, const QMetaObject &real)
{
    for (int i = fake.propertyOffset(); i < fake.propertyCount(); ++i) {
        const QByteArray name = fake.property(i).name();
        QTest::addRow("%s.%s", fake.className(), name.constData())
            << &real << int(Kind::Property) << name << 0;
    }
    for (int i = fake.methodOffset(); i < fake.methodCount(); ++i) {
        const QMetaMethod method = fake.method(i);
        const Kind kind = method.methodType() == QMetaMethod::Signal ? Kind::Signal : Kind::Method;
        QTest::addRow("%s.%s", fake.className(), method.methodSignature().constData())
            << &real << int(kind) << method.name() << method.parameterCount();
    }
}

} // namespace

void TestFakeContract::memberExistsOnRealObject_data()
{
    QTest::addColumn<const QMetaObject *>("real");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("parameterCount");

    addRows(FakeLauncher::staticMetaObject, LauncherController::staticMetaObject);
    addRows(FakeLanguageService::staticMetaObject, LanguageService::staticMetaObject);
    addRows(FakeLevelsService::staticMetaObject, CommunityLevelsService::staticMetaObject);
    addRows(FakeDlcService::staticMetaObject, DlcStoreService::staticMetaObject);
    addRows(FakeRecruitment::staticMetaObject, RecruitmentService::staticMetaObject);
    addRows(FakeCreatorApplicationService::staticMetaObject, CreatorApplicationService::staticMetaObject);
    addRows(FakeRevenueWallet::staticMetaObject, RevenueWalletService::staticMetaObject);
}

void TestFakeContract::memberExistsOnRealObject()
{
    QFETCH(const QMetaObject *, real);
    QFETCH(int, kind);
    QFETCH(QByteArray, name);
    QFETCH(int, parameterCount);

    if (Kind(kind) == Kind::Property) {
        QVERIFY2(real->indexOfProperty(name.constData()) >= 0,
                 qPrintable(QStringLiteral("%1 has no property %2").arg(QLatin1String(real->className()),
                                                                        QString::fromLatin1(name))));
        return;
    }

    QStringList seen;
    for (int i = real->methodOffset(); i < real->methodCount(); ++i) {
        const QMetaMethod method = real->method(i);
        if (method.name() != name)
            continue;
        const bool isSignal = method.methodType() == QMetaMethod::Signal;
        if (isSignal == (Kind(kind) == Kind::Signal) && method.parameterCount() == parameterCount)
            return;
        seen.append(QString::fromLatin1(method.methodSignature()));
    }
    QFAIL(qPrintable(QStringLiteral("%1 has no %2 %3 with %4 argument(s)%5")
                         .arg(QLatin1String(real->className()), kindName(Kind(kind)), QString::fromLatin1(name))
                         .arg(parameterCount)
                         .arg(seen.isEmpty() ? QString() : QStringLiteral("; found ") + seen.join(QStringLiteral(", ")))));
}

QTEST_GUILESS_MAIN(TestFakeContract)

#include "tst_fakecontract.moc"
