// How QML sees the controller: the complete signal set in its order,
// read-only properties, the owned service objects and refreshAll.
#include "controllertestsupport.h"
#include "tests/support/eventwait.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

// Checks the controller from three sides: its static meta-object is read without an instance,
// small QML documents run against it in a real engine, and refreshAll is called directly from C++.
// Qt Test runs the private slots in declaration order and feeds a test from the table its _data
// twin fills. Tests that need a controller build their own with two null constructor arguments, so
// what they share is the settings folder and the application-wide name and version. initTestCase
// has to redirect the settings first, because init clears them again before each test function and
// each data row.
class tst_ControllerInterface : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void signalsAreCompleteAndInOrder();
    void everyPropertyIsReadOnlyAndNotified();
    void coreProperties_data();
    void coreProperties();
    void coreInvokables_data();
    void coreInvokables();
    void qmlCannotAssignProperties_data();
    void qmlCannotAssignProperties();
    void qmlReadsServicesWithoutOwningThem();
    void qmlImageAddresses_data();
    void qmlImageAddresses();
    void refreshAllSignedOut();
    void refreshAllDisabledAccount();
    void refreshAllWhileDownloading();
    void refreshAllSignedInClearsTheError();
    void constantIdentity();

private:
    // A member rather than a local, because QTemporaryDir deletes its folder when destroyed and
    // the redirected settings are needed until the last test has run.
    QTemporaryDir m_settingsFolder;
};

void tst_ControllerInterface::initTestCase()
{
    // A failure in initTestCase makes Qt Test skip the tests, so nothing runs against settings
    // that were not redirected.
    QVERIFY(m_settingsFolder.isValid());
    ControllerTest::isolateSettings(m_settingsFolder);
    // constantIdentity expects this same string back as launcherVersion, so the two literals have
    // to change together.
    QCoreApplication::setApplicationVersion(QStringLiteral("3.3.64"));
}

void tst_ControllerInterface::init()
{
    ControllerTest::clearSettings();
}

// Builds the list of signal signatures from the meta-object and compares it as a whole. A signal
// that is added, removed, renamed, moved or given other argument types fails here until the
// expected list is changed with it.
void tst_ControllerInterface::signalsAreCompleteAndInOrder()
{
    // Signatures are in Qt's normalized form: no spaces, no argument names, and a const QString &
    // argument appears as plain QString. A new entry goes at the position where the controller
    // declares the signal.
    const QStringList expected{
        "stateChanged()",
        "gameFileDownloadChanged()",
        "firewallChanged()",
        "loginRejected()",
        "registrationChanged()",
        "registrationCompleted(QString)",
        "themeChanged()",
        "fontScaleChanged()",
        "windowSizeChanged()",
        "windowSizeRequested(int,int)",
        "onlineDataChanged()",
        "playerDataResetChanged()",
        "workshopChanged()",
        "creatorApplicationRequested()",
        "creatorImportChanged()",
        "environmentChanged()",
        "applicationCatalogChanged()",
        "applicationsChanged()",
        "lumvexChanged()",
        "terrainMapsChanged()",
        "launcherUpdateChanged()",
        "quizChanged()",
        "quizSheetChanged()",
        "quizContributionChanged()",
        "quizContributionSaved(QVariantMap)",
        "quizContributionDeleted(int)",
        "gridWalletChanged()",
        "platformMessageChanged()",
        "platformMessageAvailable()",
        "feedbackChanged()",
        "feedbackReplyAvailable()",
        "feedbackSubmitted()",
        "playerTestersChanged()",
        "playerNameChanged()",
        "playerNameOperationCompleted(bool,QString)",
        "nodeEditorChanged()",
        "browserOpenFailed(QString)",
    };
    const QMetaObject &meta = LauncherController::staticMetaObject;
    QStringList declared;
    // Starting at methodOffset() leaves out what the base classes declare, such as QObject's
    // destroyed(). The meta-object lists signals in declaration order, which is what makes the
    // order comparable.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        // The same index range also holds slots and invokables, so they are filtered out here.
        if (method.methodType() == QMetaMethod::Signal)
            declared << QString::fromLatin1(method.methodSignature());
    }
    QCOMPARE(declared, expected);

    // The argument names are part of what QML handlers see.
    const QMetaMethod requested = meta.method(meta.indexOfSignal("windowSizeRequested(int,int)"));
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
    // further macro arguments. If the signal were not found, the invalid method would report no
    // names and the comparison would fail.
    QCOMPARE(requested.parameterNames(), (QList<QByteArray>{"width", "height"}));
    const QMetaMethod completed = meta.method(meta.indexOfSignal("playerNameOperationCompleted(bool,QString)"));
    QCOMPARE(completed.parameterNames(), (QList<QByteArray>{"appliedImmediately", "message"}));
}

void tst_ControllerInterface::everyPropertyIsReadOnlyAndNotified()
{
    const QMetaObject &meta = LauncherController::staticMetaObject;
    // Without a property of its own, the controller would let the loop below pass without checking
    // anything.
    QVERIFY(meta.propertyCount() > meta.propertyOffset());
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        // The property name is passed as the failure message, since a loop over many properties
        // would otherwise not tell which one broke the rule.
        QVERIFY2(!property.isWritable(), property.name());
        // Exactly one of the two must hold. A constant without a signal gives true != false and
        // passes, while a property with both, or with neither, compares equal and fails. With
        // neither, a QML binding would never learn that the value had changed.
        QVERIFY2(property.isConstant() != property.hasNotifySignal(), property.name());
    }
}

void tst_ControllerInterface::coreProperties_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("notify"); // empty for CONSTANT

    QTest::newRow("platformTools") << QByteArray("platformTools") << QByteArray("bool") << QByteArray();
    QTest::newRow("launcherDisplayName") << QByteArray("launcherDisplayName") << QByteArray("QString") << QByteArray();
    QTest::newRow("launcherVersion") << QByteArray("launcherVersion") << QByteArray("QString") << QByteArray();
    QTest::newRow("packagedInstall") << QByteArray("packagedInstall") << QByteArray("bool") << QByteArray();
    QTest::newRow("windowSizePresets") << QByteArray("windowSizePresets") << QByteArray("QVariantList")
                                       << QByteArray();
    // The services are published as plain QObject*. QML still reaches their members through the
    // object's own meta-object, but C++ code has to cast, as the end of
    // qmlReadsServicesWithoutOwningThem does.
    for (const char *service : {"creatorApplication", "levels", "revenueWallet", "recruitment", "dlc", "drafts"})
        QTest::newRow(service) << QByteArray(service) << QByteArray("QObject*") << QByteArray();
    QTest::newRow("busy") << QByteArray("busy") << QByteArray("bool") << QByteArray("stateChanged");
    QTest::newRow("statusText") << QByteArray("statusText") << QByteArray("QString") << QByteArray("stateChanged");
    QTest::newRow("errorText") << QByteArray("errorText") << QByteArray("QString") << QByteArray("stateChanged");
    QTest::newRow("language") << QByteArray("language") << QByteArray("QString") << QByteArray("stateChanged");
    QTest::newRow("lanRunning") << QByteArray("lanRunning") << QByteArray("bool") << QByteArray("stateChanged");
    QTest::newRow("playerDataResetServerSucceeded") << QByteArray("playerDataResetServerSucceeded") << QByteArray("bool")
                                                    << QByteArray("playerDataResetChanged");
    QTest::newRow("theme") << QByteArray("theme") << QByteArray("QString") << QByteArray("themeChanged");
    // These sizes share the font scale's signal, so QML bindings on the window limits and defaults
    // are evaluated again when the scale changes.
    for (const char *name : {"fontScalePercent", "minimumWindowWidth", "minimumWindowHeight", "defaultWindowWidth",
                             "defaultWindowHeight"})
        QTest::newRow(name) << QByteArray(name) << QByteArray("int") << QByteArray("fontScaleChanged");
    QTest::newRow("windowWidth") << QByteArray("windowWidth") << QByteArray("int") << QByteArray("windowSizeChanged");
    QTest::newRow("windowHeight") << QByteArray("windowHeight") << QByteArray("int") << QByteArray("windowSizeChanged");
    QTest::newRow("rememberWindowSize") << QByteArray("rememberWindowSize") << QByteArray("bool")
                                        << QByteArray("windowSizeChanged");
}

// Looks up one property by name and compares its type and its way of notifying with the row. An
// empty notify column selects the constant branch.
void tst_ControllerInterface::coreProperties()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, notify);
    const QMetaObject &meta = LauncherController::staticMetaObject;
    const int index = meta.indexOfProperty(name.constData());
    // indexOfProperty returns -1 for an unknown name, so a renamed property stops here instead of
    // failing later on an invalid QMetaProperty.
    QVERIFY(index >= 0);
    const QMetaProperty property = meta.property(index);
    QCOMPARE(QByteArray(property.typeName()), type);
    if (notify.isEmpty()) {
        QVERIFY(property.isConstant());
    } else {
        QVERIFY(property.hasNotifySignal());
        // name() is the bare signal name without an argument list, which is why the table says
        // stateChanged and not stateChanged().
        QCOMPARE(property.notifySignal().name(), notify);
    }
}

void tst_ControllerInterface::coreInvokables_data()
{
    QTest::addColumn<QByteArray>("signature");
    // Lookup is by exact normalized signature, so a changed argument type counts as a missing
    // method. The signature also serves as the row's name in the test output.
    for (const char *signature :
         {"refreshAll()", "setTheme(QString)", "setFontScalePercent(int)", "applyWindowSize(int,int)",
          "rememberCurrentWindowSize(int,int)", "setRememberWindowSize(bool)", "resetWindowSize()", "clearError()",
          "copyText(QString)", "openExternalUrl(QString)", "openOfficialWebsite()", "setLanguage(QString)"})
        QTest::newRow(signature) << QByteArray(signature);
}

void tst_ControllerInterface::coreInvokables()
{
    QFETCH(QByteArray, signature);
    const QMetaObject &meta = LauncherController::staticMetaObject;
    const int index = meta.indexOfMethod(signature.constData());
    QVERIFY(index >= 0);
    // indexOfMethod finds signals and slots too. Only a function marked Q_INVOKABLE reports the
    // type Method, so turning one of these into a slot fails here even though QML could still call
    // it.
    QCOMPARE(meta.method(index).methodType(), QMetaMethod::Method);
    QCOMPARE(meta.method(index).returnType(), int(QMetaType::Void));
}

void tst_ControllerInterface::qmlCannotAssignProperties_data()
{
    QTest::addColumn<QString>("assignment");
    QTest::addColumn<QString>("property");
    QTest::newRow("theme") << "launcher.theme = 'phase'" << "theme";
    QTest::newRow("statusText") << "launcher.statusText = 'hacked'" << "statusText";
    QTest::newRow("windowWidth") << "launcher.windowWidth = 1920" << "windowWidth";
    QTest::newRow("busy") << "launcher.busy = true" << "busy";
    QTest::newRow("language") << "launcher.language = 'en-US'" << "language";
    QTest::newRow("levels") << "launcher.levels = null" << "levels";
}

// Runs one assignment inside a QML document and expects two things: the engine throws, and the
// value read from C++ is the same as before. For the theme row, %1 becomes launcher.theme =
// 'phase', the catch stores the error in failure, and that text must contain "read-only".
void tst_ControllerInterface::qmlCannotAssignProperties()
{
    QFETCH(QString, assignment);
    QFETCH(QString, property);
    // Declared before the engine so that it is destroyed after it. The engine's context keeps a
    // bare pointer to the controller.
    LauncherController controller(nullptr, nullptr, false);
    const QVariant before = controller.property(property.toLatin1().constData());

    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("launcher"), &controller);
    QQmlComponent component(&engine);
    // The document comes from memory. The URL only gives it a name for error messages and a base
    // for relative addresses, so no such file has to exist.
    component.setData(QStringLiteral("import QtQml\n"
                                     "QtObject {\n"
                                     "    property string failure: ''\n"
                                     "    Component.onCompleted: {\n"
                                     "        try { %1 } catch (e) { failure = String(e) }\n"
                                     "    }\n"
                                     "}\n")
                          .arg(assignment)
                          .toUtf8(),
                      QUrl(QStringLiteral("memory:/Assign.qml")));
    // Imports may resolve on the loader thread.
    QTRY_VERIFY_WITH_TIMEOUT(!component.isLoading(), TestSupport::kEventWaitMs);
    // create() runs Component.onCompleted before it returns, so the assignment has already been
    // tried here. The caller owns the returned object, and a null result means the document did
    // not compile or could not be created.
    std::unique_ptr<QObject> object(component.create());
    // value(0) gives a default error when the list is empty, so building the message cannot go out
    // of range.
    QVERIFY2(object, qPrintable(component.errorString() + component.errors().value(0).toString()));

    const QString failure = object->property("failure").toString();
    // If the assignment had gone through, failure would still be the empty string and this check
    // would fail.
    QVERIFY2(failure.contains(QLatin1String("read-only")), qPrintable(failure));
    QCOMPARE(controller.property(property.toLatin1().constData()), before);
}

// The expression column holds JavaScript source, not a value, so strings carry their own quotes.
// That lets rows pass numbers, lists, objects, null and undefined as well as text.
void tst_ControllerInterface::qmlImageAddresses_data()
{
    QTest::addColumn<QString>("expression"); // what a page passes for an image address
    QTest::addColumn<QString>("expected");   // empty: the placeholder shows

    QTest::newRow("https") << "'https://cdn.example/a.png'" << "https://cdn.example/a.png";
    // Surrounding blanks are not a reason to refuse: the expected result is the trimmed address.
    QTest::newRow("https, blanks around") << "' https://cdn.example/a.png '" << "https://cdn.example/a.png";
    QTest::newRow("plain http elsewhere") << "'http://cdn.example/a.png'" << "";
    QTest::newRow("local file") << "'file:///home/player/.ssh/id_rsa'" << "";
    QTest::newRow("windows share") << "'smb://host/share/a.png'" << "";
    QTest::newRow("resource") << "'qrc:/qt/qml/KestrafenLauncher/assets/launcher.ico'" << "";
    QTest::newRow("credentials") << "'https://user:pw@cdn.example/a.png'" << "";
    QTest::newRow("number") << "42" << "";
    // JavaScript turns a one-element list into the text of its element, so converting the argument
    // to a string would yield an acceptable address. The row expects the empty result all the
    // same.
    QTest::newRow("list holding an address") << "['https://cdn.example/a.png']" << "";
    // The same case with an object: its toString gives an acceptable https address, yet the
    // placeholder is expected. The outer parentheses make the braces read as an object literal.
    QTest::newRow("object that prints as an address")
        << "({ toString: function() { return 'https://cdn.example/a.png' } })" << "";
    QTest::newRow("null") << "null" << "";
    QTest::newRow("undefined") << "undefined" << "";
}

// Calls remoteImageUrl from a property binding, so the argument passes through the engine's own
// conversion from JavaScript to C++, which a direct C++ call would not exercise.
void tst_ControllerInterface::qmlImageAddresses()
{
    QFETCH(QString, expression);
    QFETCH(QString, expected);
    LauncherController controller(nullptr, nullptr, false);
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("launcher"), &controller);
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQml\n"
                                     "QtObject { property string source: launcher.remoteImageUrl(%1) }\n")
                          .arg(expression)
                          .toUtf8(),
                      QUrl(QStringLiteral("memory:/Image.qml")));
    QTRY_VERIFY_WITH_TIMEOUT(!component.isLoading(), TestSupport::kEventWaitMs);
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    // A null QString and an empty one compare equal, so rows expecting "" accept either.
    QCOMPARE(object->property("source").toString(), expected);
}

void tst_ControllerInterface::qmlReadsServicesWithoutOwningThem()
{
    LauncherController controller(nullptr, nullptr, false);
    {
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("launcher"), &controller);
        QQmlComponent component(&engine);
        component.setData("import QtQml\n"
                          "QtObject {\n"
                          "    property var services: [launcher.levels, launcher.dlc, launcher.recruitment,\n"
                          "                            launcher.revenueWallet, launcher.creatorApplication]\n"
                          "    property string sort: launcher.levels.sort\n"
                          "    property int perPage: launcher.recruitment.postingsPerPage\n"
                          "}\n",
                          QUrl(QStringLiteral("memory:/Services.qml")));
        QTRY_VERIFY_WITH_TIMEOUT(!component.isLoading(), TestSupport::kEventWaitMs);
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("sort").toString(), QStringLiteral("latest"));
        QCOMPARE(object->property("perPage").toInt(), 40);
        // With JavaScript ownership, the engine could delete a service once no script refers to
        // it. Reading the services from QML must leave them owned by C++.
        for (QObject *service : {controller.levels(), controller.dlc(), controller.recruitment(),
                                 controller.revenueWallet(), controller.creatorApplication()})
            QCOMPARE(QQmlEngine::objectOwnership(service), QQmlEngine::CppOwnership);
        // The QML object holds the services in its array, so it has to go first. Only then would
        // the collection on the next line find them unreferenced.
        object.reset();
        engine.collectGarbage();
    }
    // The engine is gone and the services are still the controller's.
    QCOMPARE(qobject_cast<CommunityLevelsService *>(controller.levels())->sort(), QStringLiteral("latest"));
}

// With nobody signed in, refreshAll reports that a login is needed and announces it with a single
// stateChanged.
void tst_ControllerInterface::refreshAllSignedOut()
{
    LauncherController controller(nullptr, nullptr, false);
    QSignalSpy state(&controller, &LauncherController::stateChanged);

    controller.refreshAll();

    QCOMPARE(controller.errorText(), QStringLiteral("请先登录启动器账号"));
    QCOMPARE(state.count(), 1);
}

void tst_ControllerInterface::refreshAllDisabledAccount()
{
    LauncherController controller(nullptr, nullptr, false);
    LauncherControllerProbe::signIn(controller, QStringLiteral("9"), QStringLiteral("bob"), QStringLiteral("t"));
    LauncherControllerProbe::setUserApplicationEnabled(controller, false);
    // The spy is attached after the account has been set up, so that signals from the setup do not
    // add to the count of one.
    QSignalSpy state(&controller, &LauncherController::stateChanged);

    controller.refreshAll();

    QCOMPARE(controller.errorText(), QStringLiteral("该用户已被禁用，请联系管理员"));
    QCOMPARE(state.count(), 1);
}

// While a download runs or the controller is busy, refreshAll must do nothing visible: the old
// error stays and no stateChanged is sent. The account is signed in as in
// refreshAllSignedInClearsTheError, where the same call does clear the error, so the difference
// comes from the download or busy state.
void tst_ControllerInterface::refreshAllWhileDownloading()
{
    LauncherController controller(nullptr, nullptr, false);
    LauncherControllerProbe::signIn(controller, QStringLiteral("9"), QStringLiteral("bob"), QStringLiteral("t"));
    // Serves as a marker. Getting past the early return would clear this text or replace it with
    // another message.
    controller.setErrorText(QStringLiteral("下载中断"));
    LauncherControllerProbe::setDownloading(controller, true);
    QSignalSpy state(&controller, &LauncherController::stateChanged);

    controller.refreshAll();

    QCOMPARE(controller.errorText(), QStringLiteral("下载中断"));
    QCOMPARE(state.count(), 0);

    // Busy holds it back the same way.
    LauncherControllerProbe::setDownloading(controller, false);
    controller.setBusy(true, QString());
    // Drops anything recorded while the download flag and the busy state were being switched, so
    // the zero below counts only the second refreshAll.
    state.clear();
    controller.refreshAll();
    QCOMPARE(controller.errorText(), QStringLiteral("下载中断"));
    QCOMPARE(state.count(), 0);
}

void tst_ControllerInterface::refreshAllSignedInClearsTheError()
{
    LauncherController controller(nullptr, nullptr, false);
    LauncherControllerProbe::signIn(controller, QStringLiteral("9"), QStringLiteral("bob"), QStringLiteral("t"));
    controller.setErrorText(QStringLiteral("旧的错误"));

    controller.refreshAll();

    // Checked straight after the call without returning to the event loop, so the error has to be
    // cleared by refreshAll itself and not by a later reply.
    QVERIFY(controller.errorText().isEmpty());
}

void tst_ControllerInterface::constantIdentity()
{
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tarsenn启动程序"));
    // The third argument is true only in this test, and platformTools is expected to read back as
    // true. The display name is set beforehand because it belongs to the application and not to
    // the controller.
    LauncherController controller(nullptr, nullptr, true);
    QCOMPARE(controller.property("launcherDisplayName").toString(), QStringLiteral("Tarsenn启动程序"));
    QCOMPARE(controller.property("launcherVersion").toString(), QStringLiteral("3.3.64"));
    QCOMPARE(controller.property("platformTools").toBool(), true);
    QCOMPARE(controller.property("packagedInstall").toBool(), false);
}

// Creates the application object before the test object and runs the slots. The moc include after
// it is needed because a Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_ControllerInterface)
#include "tst_controllerinterface.moc"
