/*
 * Checks CreatorRuntimeLoader from the test of a source URL to the nodes it creates, with small
 * GLB files generated on the spot. write() puts the bytes into a temporary folder, makeScene()
 * builds a View3D with a loader inside through QML, and setSource() starts the load. Most tests
 * then read the status straight after that call, so a plain load must finish within it. The views
 * hang in one shared window, and cleanup() and cleanupTestCase() flush deferred deletions so that
 * the leftovers of one test don't reach the next.
 */
#include "creatorruntimeloader.h"
#include "tests/support/eventwait.h"
#include "tests/support/glbfixturebuilder.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

namespace {

// One root "Device" without a mesh carries two children that share a single box mesh. The child
// names are parameters so that a test can repeat a name or tell two models apart.
QByteArray twoPartModel(const QString &first = QStringLiteral("Body"), const QString &second = QStringLiteral("Lid"))
{
    GlbFixtureBuilder glb;
    const int box = glb.addBoxMesh(1, 2, 1);
    const int root = glb.addNode(QStringLiteral("Device"));
    const int body = glb.addNode(first, box);
    const int lid = glb.addNode(second, box);
    // Moves the second part by 2 along y, so that the two boxes built from the same mesh don't
    // coincide.
    glb.setNodeMember(lid, QStringLiteral("translation"), QJsonArray{ 0, 2, 0 });
    glb.addChild(root, body);
    glb.addChild(root, lid);
    glb.setSceneRoots({ root });
    return glb.build();
}

// Both nodes are scene roots with no common parent, so this file needs a sourceRootCount of 2,
// where the other two models need 1.
QByteArray twoRootModel()
{
    GlbFixtureBuilder glb;
    const int box = glb.addBoxMesh(1, 1, 1);
    const int a = glb.addNode(QStringLiteral("Left"), box);
    const int b = glb.addNode(QStringLiteral("Right"), box);
    glb.setNodeMember(b, QStringLiteral("translation"), QJsonArray{ 3, 0, 0 });
    glb.setSceneRoots({ a, b });
    return glb.build();
}

// A valid scene with two named nodes and nothing to draw, so a load gets past parsing and fails
// for lack of a mesh.
QByteArray meshlessModel()
{
    GlbFixtureBuilder glb;
    const int root = glb.addNode(QStringLiteral("Empty"));
    glb.addChild(root, glb.addNode(QStringLiteral("AlsoEmpty")));
    glb.setSceneRoots({ root });
    return glb.build();
}

} // namespace

class CreatorRuntimeLoaderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls this after each data row as well as after each plain test.
    void cleanup();
    void cleanupTestCase();
    void sourceChecks_data();
    void sourceChecks();
    void loadsAndNamesNodes();
    void loadFailures_data();
    void loadFailures();
    void rootCountOutOfRange_data();
    void rootCountOutOfRange();
    void emptyingSourceClearsTheModel();
    void sameSourceTwiceLoadsOnce();
    void sourceChangedDuringLoadEndsWithTheLatest();

private:
    QString write(const QString &name, const QByteArray &bytes);
    // The view owns the loader, so loader is a borrowed pointer that is good just as long as view
    // is. It stays null if the QML could not be created, which is why the tests check it before
    // use.
    struct Scene
    {
        std::unique_ptr<QObject> view;
        CreatorRuntimeLoader *loader = nullptr;
    };
    Scene makeScene(int rootCount);

    QTemporaryDir m_dir;
    QQmlEngine m_engine;
    // Every view lives in a window, as in the application: a View3D that never
    // had one cannot hand its scene manager to anyone when it goes.
    std::unique_ptr<QQuickWindow> m_window;
};

void CreatorRuntimeLoaderTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_window = std::make_unique<QQuickWindow>();
}

void CreatorRuntimeLoaderTest::cleanup()
{
    // A view leaves some of its parts to deferred deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void CreatorRuntimeLoaderTest::cleanupTestCase()
{
    // The window's 3D attachment, which owns the scene managers of the views
    // that were in it, goes by deferred deletion after the window.
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Writes or overwrites a file in the temporary folder and returns its full path, or an empty
// string if it can't be opened. The file is closed on return, so a caller can load it at once.
QString CreatorRuntimeLoaderTest::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(bytes);
    return path;
}

// Puts rootCount into the QML text, so the loader has it before a test calls setSource(). Values
// out of range are passed on unchanged for the tests that need them. The component may go at the
// end, because the created objects don't depend on it.
CreatorRuntimeLoaderTest::Scene CreatorRuntimeLoaderTest::makeScene(int rootCount)
{
    QQmlComponent component(&m_engine);
    component.setData(QByteArrayLiteral("import QtQuick3D\nimport KestrafenLauncher.Editor3D\nView3D { width: 64; height: 64\n"
                                        "CreatorRuntimeLoader { objectName: \"loader\"; sourceRootCount: ")
                      + QByteArray::number(rootCount) + " } }\n", QUrl());
    Scene scene;
    scene.view.reset(component.create());
    if (!scene.view) {
        qWarning() << component.errors();
        return scene;
    }
    // Sets the visual parent only: the view appears in the shared window while Scene keeps
    // ownership and deletes it at the end of each test.
    if (auto *item = qobject_cast<QQuickItem *>(scene.view.get()))
        item->setParentItem(m_window->contentItem());
    scene.loader = scene.view->findChild<CreatorRuntimeLoader *>(QStringLiteral("loader"));
    return scene;
}

void CreatorRuntimeLoaderTest::sourceChecks_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");

    const QString good = write(QStringLiteral("good.glb"), twoPartModel());
    const QString capitals = write(QStringLiteral("CAPS.GLB"), twoPartModel());
    const QString tiny = write(QStringLiteral("tiny.glb"), QByteArray(19, 'x'));
    const QString twenty = write(QStringLiteral("twenty.glb"), QByteArray(20, 'x'));
    const QString wrongSuffix = write(QStringLiteral("model.gltf"), twoPartModel());
    QFile huge(m_dir.filePath(QStringLiteral("huge.glb")));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // 64 MiB is 67108864 bytes, so this file is one byte over the limit and the next one exactly
    // on it. resize() sets the length without the test having to build that much data in memory.
    huge.resize(67108865);
    huge.close();
    QFile limit(m_dir.filePath(QStringLiteral("limit.glb")));
    QVERIFY(limit.open(QIODevice::WriteOnly));
    limit.resize(67108864);
    limit.close();

    const auto file = [](const QString &path) { return QUrl::fromLocalFile(path).toString(); };
    QTest::newRow("local file") << file(good) << true;
    QTest::newRow("suffix in capitals") << file(capitals) << true;
    QTest::newRow("19 bytes") << file(tiny) << false;
    // Twenty bytes of "x" are no model, yet the source is accepted: this check looks at the URL,
    // the suffix and the size, while the content is judged when loading.
    QTest::newRow("20 bytes") << file(twenty) << true;
    QTest::newRow("64 MiB") << file(limit.fileName()) << true;
    QTest::newRow("64 MiB and one byte") << file(huge.fileName()) << false;
    QTest::newRow("other suffix") << file(wrongSuffix) << false;
    QTest::newRow("query") << file(good) + "?x=1" << false;
    QTest::newRow("fragment") << file(good) + "#part" << false;
    // An absolute path that begins with a slash turns "server" into the host part of the URL, so
    // this names a file on another machine even though the same path exists locally.
    QTest::newRow("network host") << "file://server" + good << false;
    // Without a leading slash the URL gives no absolute path, so it is refused although a good.glb
    // was written above.
    QTest::newRow("relative path") << "file:good.glb" << false;
    QTest::newRow("folder") << file(m_dir.path()) << false;
    QTest::newRow("https") << "https://example.com/good.glb" << false;
    QTest::newRow("missing file") << file(m_dir.filePath("missing.glb")) << false;
}

void CreatorRuntimeLoaderTest::sourceChecks()
{
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    QCOMPARE(CreatorRuntimeLoader::acceptableSource(QUrl(url)), accepted);
    // Accepted rows stop here, since some of those files, such as the 20 bytes or the 64 MiB of
    // filler, pass the source check but could not be loaded as models.
    if (accepted)
        return;
    Scene scene = makeScene(1);
    QVERIFY(scene.loader);
    // The same rule must hold on the way in: setSource() has to end in Error at once, with the
    // message for a bad source and no model created.
    scene.loader->setSource(QUrl(url));
    QCOMPARE(scene.loader->status(), CreatorRuntimeLoader::Error);
    QCOMPARE(scene.loader->errorString(), QStringLiteral("3D 预览只能加载已通过检查的本地模型文件"));
    QVERIFY(scene.loader->findChildren<QQuick3DModel *>().isEmpty());
}

void CreatorRuntimeLoaderTest::loadsAndNamesNodes()
{
    Scene scene = makeScene(1);
    QVERIFY(scene.loader);
    QSignalSpy status(scene.loader, &CreatorRuntimeLoader::statusChanged);
    scene.loader->setSource(QUrl::fromLocalFile(write(QStringLiteral("parts.glb"), twoPartModel())));
    QCOMPARE(scene.loader->status(), CreatorRuntimeLoader::Success);
    QCOMPARE(scene.loader->errorString(), QString());
    // One signal for the whole load: the status goes from its first value to Success without
    // announcing a step in between.
    QCOMPARE(status.count(), 1);
    for (const char *name : { "Device", "Body", "Lid" })
        QVERIFY2(scene.loader->findChild<QQuick3DNode *>(QString::fromLatin1(name)), name);
    // Three nodes are named but just "Body" and "Lid" carry a mesh, so two models are expected;
    // "Device" is a plain node.
    QCOMPARE(scene.loader->findChildren<QQuick3DModel *>().size(), 2);
}

void CreatorRuntimeLoaderTest::loadFailures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("rootCount");
    QTest::addColumn<QString>("message");

    // Parts are addressed by name, so two nodes called "Part" make the file uneditable even though
    // its geometry is fine.
    QTest::newRow("repeated name") << twoPartModel(QStringLiteral("Part"), QStringLiteral("Part")) << 1
                                   << "模型部件名称缺失或重复，无法可靠编辑";
    QTest::newRow("no meshes") << meshlessModel() << 1 << "当前模型没有可预览的网格";
    // The file has two roots and the caller promises three. The count is within range, so this
    // gives the message about a mismatch and not the one about a missing count.
    QTest::newRow("three roots expected of two") << twoRootModel() << 3 << "模型场景与当前项目记录不一致，请重新导入";
    // 64 bytes are enough to pass the minimum size of 20, so the failure comes from building the
    // scene and not from the source check.
    QTest::newRow("not a model") << QByteArray(64, 'x') << 1 << "无法建立当前模型场景，请重新导入模型";
}

void CreatorRuntimeLoaderTest::loadFailures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, rootCount);
    QFETCH(QString, message);
    Scene scene = makeScene(rootCount);
    QVERIFY(scene.loader);
    // The file name comes from the row's tag, for example "no_meshes.glb", so each row loads a
    // file of its own.
    scene.loader->setSource(QUrl::fromLocalFile(write(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + ".glb",
                                                      bytes)));
    QCOMPARE(scene.loader->status(), CreatorRuntimeLoader::Error);
    QCOMPARE(scene.loader->errorString(), message);
    // A load that fails late, as with repeated names, must also take away the nodes it had already
    // created.
    QVERIFY(scene.loader->findChildren<QQuick3DModel *>().isEmpty());
}

// 0 and 1025 are refused as counts, whatever the file holds; 2 is in range and also equals the
// number of roots in twoRootModel().
void CreatorRuntimeLoaderTest::rootCountOutOfRange_data()
{
    QTest::addColumn<int>("rootCount");
    QTest::addColumn<bool>("loads");
    QTest::newRow("0") << 0 << false;
    QTest::newRow("1025") << 1025 << false;
    QTest::newRow("2 matches the file") << 2 << true;
}

void CreatorRuntimeLoaderTest::rootCountOutOfRange()
{
    QFETCH(int, rootCount);
    QFETCH(bool, loads);
    Scene scene = makeScene(rootCount);
    QVERIFY(scene.loader);
    scene.loader->setSource(QUrl::fromLocalFile(write(QStringLiteral("roots.glb"), twoRootModel())));
    if (loads) {
        QCOMPARE(scene.loader->status(), CreatorRuntimeLoader::Success);
        QVERIFY(scene.loader->findChild<QQuick3DNode *>(QStringLiteral("Left")));
        QVERIFY(scene.loader->findChild<QQuick3DNode *>(QStringLiteral("Right")));
    } else {
        QCOMPARE(scene.loader->status(), CreatorRuntimeLoader::Error);
        QCOMPARE(scene.loader->errorString(), QStringLiteral("缺少当前模型已验证的默认场景根节点数量"));
    }
}

void CreatorRuntimeLoaderTest::emptyingSourceClearsTheModel()
{
    Scene scene = makeScene(1);
    QVERIFY(scene.loader);
    scene.loader->setSource(QUrl::fromLocalFile(write(QStringLiteral("clear.glb"), twoPartModel())));
    QCOMPARE(scene.loader->status(), CreatorRuntimeLoader::Success);
    // The spies are attached after the first load, so they count just what clearing the source
    // causes: one status change and one bounds change.
    QSignalSpy status(scene.loader, &CreatorRuntimeLoader::statusChanged);
    QSignalSpy bounds(scene.loader, &CreatorRuntimeLoader::boundsChanged);
    scene.loader->setSource(QUrl());
    QCOMPARE(scene.loader->status(), CreatorRuntimeLoader::Empty);
    QCOMPARE(status.count(), 1);
    QCOMPARE(bounds.count(), 1);
    QCOMPARE(scene.loader->bounds().minimum(), QVector3D());
    QVERIFY(scene.loader->findChildren<QQuick3DNode *>().isEmpty());
}

void CreatorRuntimeLoaderTest::sameSourceTwiceLoadsOnce()
{
    Scene scene = makeScene(1);
    QVERIFY(scene.loader);
    const QUrl url = QUrl::fromLocalFile(write(QStringLiteral("twice.glb"), twoPartModel()));
    QSignalSpy bounds(scene.loader, &CreatorRuntimeLoader::boundsChanged);
    scene.loader->setSource(url);
    scene.loader->setSource(url);
    // The file has a single root, so a new load with a count of 2 would end in Error. Success
    // below shows that changing the count after a load doesn't start another one.
    scene.loader->setSourceRootCount(2);
    QCOMPARE(bounds.count(), 1); // one load start
    QCOMPARE(scene.loader->status(), CreatorRuntimeLoader::Success);
}

// Changes the source from inside a signal that the loader sends while it is loading. The request
// made last must win, and no nodes of an earlier model may remain.
void CreatorRuntimeLoaderTest::sourceChangedDuringLoadEndsWithTheLatest()
{
    Scene scene = makeScene(1);
    QVERIFY(scene.loader);
    const QUrl first = QUrl::fromLocalFile(write(QStringLiteral("first.glb"), twoPartModel()));
    const QUrl second = QUrl::fromLocalFile(write(QStringLiteral("second.glb"),
                                                  twoPartModel(QStringLiteral("Frame"), QStringLiteral("Door"))));
    scene.loader->setSource(first);
    QCOMPARE(scene.loader->status(), CreatorRuntimeLoader::Success);
    bool switched = false;
    connect(scene.loader, &CreatorRuntimeLoader::boundsChanged, this, [&] {
        // setSource() makes the loader send boundsChanged again, so the flag is set before the
        // call; otherwise the handler would keep calling itself.
        if (!switched) {
            switched = true;
            scene.loader->setSource(second);
        }
    });
    // This model has no meshes and would end in Error on its own, so Success can come only from
    // the second file that the handler asks for.
    scene.loader->setSource(QUrl::fromLocalFile(write(QStringLiteral("third.glb"), meshlessModel())));
    // The nested request may be carried out after setSource() returns, so the check keeps the
    // event loop running until the status fits or the time is up.
    QTRY_COMPARE_WITH_TIMEOUT(scene.loader->status(), CreatorRuntimeLoader::Success, TestSupport::kEventWaitMs);
    QCOMPARE(scene.loader->source(), second);
    QVERIFY(scene.loader->findChild<QQuick3DNode *>(QStringLiteral("Door")));
    // "Lid" belongs to the first model, so finding it would mean that old nodes outlived the
    // switch.
    QVERIFY(!scene.loader->findChild<QQuick3DNode *>(QStringLiteral("Lid")));
}

QTEST_MAIN(CreatorRuntimeLoaderTest)
#include "tst_creatorruntimeloader.moc"
