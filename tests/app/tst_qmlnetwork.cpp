// Images the interface loads from the development server, whose certificate
// only the extra roots of TARSENN_PLATFORM_CA vouch for.
#include "app/qmlnetwork.h"
#include "tests/support/devplatformfixture.h"
#include "tests/support/eventwait.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

class tst_QmlNetwork : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before both rows of the image test; if it fails, Qt Test skips that test
    // altogether.
    void initTestCase();
    void platformImagesLoadWithTheExtraRoots_data();
    void platformImagesLoadWithTheExtraRoots();

private:
    DevPlatformFixture m_fixture;
};

void tst_QmlNetwork::initTestCase()
{
    QVERIFY2(m_fixture.isolate(), qPrintable(m_fixture.errorString()));
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
}

void tst_QmlNetwork::platformImagesLoadWithTheExtraRoots_data()
{
    QTest::addColumn<bool>("installed");
    // The numbers are the values of Image's status property, whose enum has no public C++ header.
    QTest::addColumn<int>("status");
    // Without the factory the default trust refuses the server's certificate.
    QTest::newRow("default engine") << false << 3;  // Image.Error
    QTest::newRow("launcher engine") << true << 1;  // Image.Ready
}

void tst_QmlNetwork::platformImagesLoadWithTheExtraRoots()
{
    QFETCH(bool, installed);
    QFETCH(int, status);
    QQmlEngine engine;
    // The factory has to be in place before the Image below is created, because the engine sets up
    // its network access when the first load asks for it.
    if (installed)
        QmlNetwork::install(engine);
    QQmlComponent component(&engine);
    const QUrl address = m_fixture.url(QStringLiteral("/dev-images/cover-dlc-starter-substations.png"));
    component.setData(QStringLiteral("import QtQuick\nImage { source: \"%1\" }").arg(address.toString()).toUtf8(), QUrl());
    // Declared after the engine and the component, so the image is destroyed before the engine it
    // lives in.
    std::unique_ptr<QObject> image(component.create());
    QVERIFY2(image, qPrintable(component.errorString()));
    // Waiting for the end of loading, not for the expected status, lets both rows finish as soon
    // as the load is decided.
    QTRY_VERIFY_WITH_TIMEOUT(image->property("status").toInt() != 2, TestSupport::kEventWaitMs); // Image.Loading
    QCOMPARE(image->property("status").toInt(), status);
    if (installed)
        QVERIFY(image->property("sourceSize").toSize().width() > 100);
}

QTEST_MAIN(tst_QmlNetwork)
#include "tst_qmlnetwork.moc"
