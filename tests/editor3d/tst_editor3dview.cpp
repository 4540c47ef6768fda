// The editor in a real window under Xvfb: load a small model through the
// launcher handshake, pick a part and move it with the gizmo.
#include "tests/support/glbfixturebuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

Q_IMPORT_QML_PLUGIN(KestrafenLauncherPlugin)

static const char *const kHost = R"(
import QtQuick
import QtQuick.Window
import KestrafenLauncher

Window {
    id: window
    width: 960
    height: 640
    visible: true
    color: "#050C12"

    property var calls: []
    property var edits: []
    property bool confirmAnswer: true

    Creator3dEditor {
        id: editor
        objectName: "editor"
        anchors.fill: parent
        anchors.margins: 8
        modelReady: hostModelUrl.toString() !== ""
        modelSource: hostModelUrl
        modelRevision: 1
        nodePaths: ["Device", "Device/Body", "Device/Lid"]
        nodeDefinitions: [
            { anchorPath: "Device", sourceName: "Device", hasMesh: false },
            { anchorPath: "Device/Body", sourceName: "Body", hasMesh: true },
            { anchorPath: "Device/Lid", sourceName: "Lid", hasMesh: true, translation: [0, 1.2, 0] }
        ]
        modelBounds: ({ minX: -0.5, minY: -1, minZ: -0.5, maxX: 0.5, maxY: 1.6, maxZ: 0.5 })
        collisionConfiguration: ({ shape: "selective", version: 1, meshNodes: ["Device/Body"], portBoxes: [] })
        footprintWidth: 2
        footprintDepth: 2
        authorizeRuntimeLoad: function(revision, url) {
            window.calls = window.calls.concat(["authorize " + revision])
            return true
        }
        confirmRuntimeLoad: function(revision, url) {
            window.calls = window.calls.concat(["confirm " + revision])
            return window.confirmAnswer
        }
        onNodePicked: path => selectedNodePath = path
        onNodeOverrideEdited: (anchorPath, displayName, translation, rotation, scale) => {
            window.edits = window.edits.concat([{ anchorPath: anchorPath, translation: translation }])
            sceneNodeOverrides = [{ anchorPath: anchorPath, displayName: displayName, translation: translation,
                                    rotation: rotation, scale: scale }]
        }
    }
}
)";

class Editor3dViewTest : public QObject
{
    Q_OBJECT

private slots:
    void loadPickAndMove();
};

static QByteArray deviceModel()
{
    GlbFixtureBuilder glb;
    const int body = glb.addBoxMesh(1, 2, 1);
    const int lid = glb.addBoxMesh(0.8f, 0.4f, 0.8f);
    const int root = glb.addNode(QStringLiteral("Device"));
    const int bodyNode = glb.addNode(QStringLiteral("Body"), body);
    const int lidNode = glb.addNode(QStringLiteral("Lid"), lid);
    glb.setNodeMember(lidNode, QStringLiteral("translation"), QJsonArray{ 0, 1.2, 0 });
    glb.addChild(root, bodyNode);
    glb.addChild(root, lidNode);
    glb.setSceneRoots({ root });
    return glb.build();
}

void Editor3dViewTest::loadPickAndMove()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("device.glb"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(deviceModel());
    }

    QQmlApplicationEngine engine;
    QStringList warnings;
    connect(&engine, &QQmlEngine::warnings, this, [&](const QList<QQmlError> &list) {
        for (const QQmlError &e : list)
            warnings << e.toString();
    });
    engine.rootContext()->setContextProperty(QStringLiteral("hostModelUrl"), QUrl::fromLocalFile(path));
    engine.loadData(kHost);
    QCOMPARE(engine.rootObjects().size(), 1);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QObject *editor = window->findChild<QObject *>(QStringLiteral("editor"));
    QVERIFY(editor);

    QTRY_VERIFY_WITH_TIMEOUT(editor->property("modelLoaded").toBool(), 20000);
    QCOMPARE(window->property("calls").toStringList(), (QStringList{ "authorize 1", "confirm 1" }));
    QCOMPARE(editor->property("mappedRuntimeNodeCount").toInt(), 3);

    // Let the renderer report the meshes' bounds, then pick what is under the view's centre.
    QTRY_VERIFY_WITH_TIMEOUT(editor->property("studioBoundsValid").toBool(), 10000);
    // On a busy machine the first frames with the model can lag behind the bounds.
    QVariant picked;
    QTRY_VERIFY2_WITH_TIMEOUT((QMetaObject::invokeMethod(editor, "pickFirstVisibleNodeForTesting",
                                                         Q_RETURN_ARG(QVariant, picked)),
                               picked.toString().startsWith(QStringLiteral("Device/"))),
                              qPrintable(picked.toString()), 10000);
    QCOMPARE(editor->property("selectedNodePath").toString(), picked.toString());

    // Move tool: press on the X handle and drag it along its screen direction.
    QMetaObject::invokeMethod(editor, "setTransformTool", Q_ARG(QVariant, QStringLiteral("move")));
    QVariant gizmoValue;
    QMetaObject::invokeMethod(editor, "projectedGizmo", Q_RETURN_ARG(QVariant, gizmoValue));
    const QVariantMap gizmo = gizmoValue.toMap();
    QVERIFY(!gizmo.isEmpty());
    QVariantMap xAxis;
    for (const QVariant &entry : gizmo.value("axes").toList()) {
        if (entry.toMap().value("axis").toInt() == 0)
            xAxis = entry.toMap();
    }
    QVERIFY(!xAxis.isEmpty());
    const QVector3D screen = gizmo.value("screen").value<QVector3D>();
    const QVector3D end = xAxis.value("end").value<QVector3D>();
    const QPointF handle(screen.x() + (end.x() - screen.x()) * 0.6, screen.y() + (end.y() - screen.y()) * 0.6);
    const QPointF step((end.x() - screen.x()) * 0.5, (end.y() - screen.y()) * 0.5);

    auto *input = window->findChild<QQuickItem *>(QStringLiteral("creatorViewportInput"));
    QVERIFY(input);
    const QPoint press = input->mapToScene(handle).toPoint();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, press);
    QVERIFY(editor->property("transformDragging").toBool());
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(window, press + (step * i / 4).toPoint());
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, press + step.toPoint());
    QVERIFY(!editor->property("transformDragging").toBool());

    const QVariantList edits = window->property("edits").toList();
    QVERIFY(!edits.isEmpty());
    const QVariantMap last = edits.last().toMap();
    QCOMPARE(last.value("anchorPath").toString(), picked.toString());
    const QVariantList translation = last.value("translation").toList();
    QCOMPARE(translation.size(), 3);
    const double startX = 0.0; // both parts sit on the model's X origin
    QVERIFY2(translation.at(0).toDouble() > startX + 0.05, qPrintable(translation.at(0).toString()));
    QCOMPARE(editor->property("transformUndoStack").toList().size(), 1);
    // The page selection stays where it was; the move does not pick another part.
    QCOMPARE(editor->property("selectedNodePath").toString(), picked.toString());

    QTest::qWait(200);
    const QString shotDir = qEnvironmentVariable("TARSENN_SCREENSHOT_DIR", QDir::currentPath());
    QDir().mkpath(shotDir);
    const QImage shot = window->grabWindow();
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(QDir(shotDir).filePath(QStringLiteral("editor3d-moved.png"))));

    // Undo puts the part back and publishes the earlier position.
    QVariant undone;
    QMetaObject::invokeMethod(editor, "replayTransform", Q_RETURN_ARG(QVariant, undone), Q_ARG(QVariant, false));
    QVERIFY(undone.toBool());
    const QVariantMap restored = window->property("edits").toList().last().toMap();
    QCOMPARE(restored.value("translation").toList().at(0).toDouble(), startX);
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

QTEST_MAIN(Editor3dViewTest)
#include "tst_editor3dview.moc"
