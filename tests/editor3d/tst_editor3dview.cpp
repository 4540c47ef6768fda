// The editor in a real window under Xvfb: load a small model through the
// launcher handshake, pick a part and move it with the gizmo.
#include "tests/support/eventwait.h"
#include "tests/support/framewait.h"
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

#include <cmath>
#include <memory>

// Opens the 3D editor in a real window built from the QML text in kHost, then drives it through
// its properties, its invokable functions and synthetic mouse events. The host window stands in
// for the surrounding page: it logs the load callbacks in calls and the published moves in edits,
// and feeds picks and moves back into the editor's own properties. The tests read both the editor
// and these logs. loadPickAndMove builds a private engine, while the other two tests share one
// window through loadSharedHost, so what one of them sets on the editor is still there for the
// next.
Q_IMPORT_QML_PLUGIN(KestrafenLauncherPlugin)

static const char *const kHost = R"(
import QtQuick
import QtQuick.Window
import KestrafenLauncher.Editor3D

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

// Qt Test runs the slots in the order they are declared, so the override test uses the shared
// window before the shadow test does. It ends with an empty override list, which leaves the parts
// as authored for the shadow test's frames.
class Editor3dViewTest : public QObject
{
    Q_OBJECT

private slots:
    void loadPickAndMove();
    void overrideGoneShowsTheAuthoredTransform();
    void contactShadowOfAMetreSizedModel();
    // Destroys the shared window and its QML objects while the application object and the
    // temporary folder still exist.
    void cleanupTestCase() { m_sharedEngine.reset(); }

private:
    // The host window with the device model loaded and its bounds reported,
    // loaded once for the tests that share it (a load is slow under Mesa).
    bool loadSharedHost(QQuickWindow *&window, QObject *&editor);

    // Holds the model file the shared editor loads. It is declared before the engine, so it is
    // also destroyed after it.
    QTemporaryDir m_sharedDir;
    // Null until the first successful write of the model file in loadSharedHost. Once set it is
    // kept even if the QML failed to load, so later callers fail on the root object check instead
    // of loading again.
    std::unique_ptr<QQmlApplicationEngine> m_sharedEngine;
};

// Builds the model in memory as a root without a mesh and two boxes below it. Names and nesting
// have to match nodePaths and nodeDefinitions in kHost, because the editor is expected to map all
// three paths to nodes of this file.
static QByteArray deviceModel()
{
    GlbFixtureBuilder glb;
    // The mesh indices returned here are what addNode takes below; the root gets none, in line
    // with hasMesh: false in the host.
    const int body = glb.addBoxMesh(1, 2, 1);
    const int lid = glb.addBoxMesh(0.8f, 0.4f, 0.8f);
    const int root = glb.addNode(QStringLiteral("Device"));
    const int bodyNode = glb.addNode(QStringLiteral("Body"), body);
    const int lidNode = glb.addNode(QStringLiteral("Lid"), lid);
    // The same 1.2 appears in the host's nodeDefinitions and in the authored values that the
    // override test expects, so the three must change together.
    glb.setNodeMember(lidNode, QStringLiteral("translation"), QJsonArray{ 0, 1.2, 0 });
    glb.addChild(root, bodyNode);
    glb.addChild(root, lidNode);
    glb.setSceneRoots({ root });
    return glb.build();
}

// Uses a fresh engine because it checks exact totals: one authorize, one confirm and one undo
// entry. A window that another test had already used could carry more.
void Editor3dViewTest::loadPickAndMove()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("device.glb"));
    {
        // The inner scope closes the file, and so flushes it, before the engine is asked to read
        // it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(deviceModel());
    }

    QQmlApplicationEngine engine;
    QStringList warnings;
    // Connected before loadData so that warnings raised while the QML is being created are caught
    // too. The list is checked as the last step, which covers the whole run.
    connect(&engine, &QQmlEngine::warnings, this, [&](const QList<QQmlError> &list) {
        for (const QQmlError &e : list)
            warnings << e.toString();
    });
    // Has to be set before loadData: the bindings of modelReady and modelSource read this name as
    // soon as the editor is created.
    engine.rootContext()->setContextProperty(QStringLiteral("hostModelUrl"), QUrl::fromLocalFile(path));
    engine.loadData(kHost);
    // A QML error leaves the list of root objects empty, so this is where a broken host text shows
    // up.
    QCOMPARE(engine.rootObjects().size(), 1);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window, TestSupport::kEventWaitMs));
    QObject *editor = window->findChild<QObject *>(QStringLiteral("editor"));
    QVERIFY(editor);

    QTRY_VERIFY_WITH_TIMEOUT(editor->property("modelLoaded").toBool(), TestSupport::kEventWaitMs);
    // The exact list proves the order, authorize before confirm, and that each callback ran once
    // for revision 1.
    QCOMPARE(window->property("calls").toStringList(), (QStringList{ "authorize 1", "confirm 1" }));
    // Device, Body and Lid: the root counts as mapped although it has no mesh.
    QCOMPARE(editor->property("mappedRuntimeNodeCount").toInt(), 3);

    // Let the renderer report the meshes' bounds, then pick what is under the view's centre.
    QTRY_VERIFY_WITH_TIMEOUT(editor->property("studioBoundsValid").toBool(), TestSupport::kEventWaitMs);
    // On a busy machine the first frames with the model can lag behind the bounds.
    QVariant picked;
    // Each retry picks again, and only the second half of the comma expression decides. The prefix
    // with its slash turns down an empty result as well as the root "Device", so the pick has to
    // be Body or Lid.
    QTRY_VERIFY2_WITH_TIMEOUT((QMetaObject::invokeMethod(editor, "pickFirstVisibleNodeForTesting",
                                                         Q_RETURN_ARG(QVariant, picked)),
                               picked.toString().startsWith(QStringLiteral("Device/"))),
                              qPrintable(picked.toString()), TestSupport::kEventWaitMs);
    // The host's onNodePicked handler writes the path to selectedNodePath, so equality shows that
    // the pick went out to the host and came back.
    QCOMPARE(editor->property("selectedNodePath").toString(), picked.toString());

    // Move tool: press on the X handle and drag it along its screen direction.
    QMetaObject::invokeMethod(editor, "setTransformTool", Q_ARG(QVariant, QStringLiteral("move")));
    QVariant gizmoValue;
    QMetaObject::invokeMethod(editor, "projectedGizmo", Q_RETURN_ARG(QVariant, gizmoValue));
    const QVariantMap gizmo = gizmoValue.toMap();
    QVERIFY(!gizmo.isEmpty());
    QVariantMap xAxis;
    // Looks the X axis up by its number, 0, so the order of the list does not matter.
    for (const QVariant &entry : gizmo.value("axes").toList()) {
        if (entry.toMap().value("axis").toInt() == 0)
            xAxis = entry.toMap();
    }
    QVERIFY(!xAxis.isEmpty());
    const QVector3D screen = gizmo.value("screen").value<QVector3D>();
    const QVector3D end = xAxis.value("end").value<QVector3D>();
    // Aims at 60 % of the way from the gizmo's centre to the end of the axis, clear of both. With
    // the centre at (400, 300) and the end at (480, 300) the handle is (448, 300) and the step
    // below is (40, 0).
    const QPointF handle(screen.x() + (end.x() - screen.x()) * 0.6, screen.y() + (end.y() - screen.y()) * 0.6);
    const QPointF step((end.x() - screen.x()) * 0.5, (end.y() - screen.y()) * 0.5);

    auto *input = window->findChild<QQuickItem *>(QStringLiteral("creatorViewportInput"));
    QVERIFY(input);
    // The projected points are used as coordinates of the input item, while mouse events need
    // window coordinates; the mapping adds offsets such as the editor's margin of 8.
    const QPoint press = input->mapToScene(handle).toPoint();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, press);
    QVERIFY(editor->property("transformDragging").toBool());
    // The step is scaled in floating point and rounded last, so a step of (40, 0) gives offsets of
    // 10, 20, 30 and 40 without a growing rounding error.
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(window, press + (step * i / 4).toPoint());
    // Releases where the last move ended, so the release itself adds no travel.
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, press + step.toPoint());
    QVERIFY(!editor->property("transformDragging").toBool());

    const QVariantList edits = window->property("edits").toList();
    QVERIFY(!edits.isEmpty());
    const QVariantMap last = edits.last().toMap();
    QCOMPARE(last.value("anchorPath").toString(), picked.toString());
    const QVariantList translation = last.value("translation").toList();
    // Guards the index access below.
    QCOMPARE(translation.size(), 3);
    const double startX = 0.0; // both parts sit on the model's X origin
    // How far the part travels depends on the camera, so only the direction and a minimum distance
    // are checked, not an exact value.
    QVERIFY2(translation.at(0).toDouble() > startX + 0.05, qPrintable(translation.at(0).toString()));
    // Four mouse moves still make one undo step, because the whole drag counts as a single edit.
    QCOMPARE(editor->property("transformUndoStack").toList().size(), 1);
    // The page selection stays where it was; the move does not pick another part.
    QCOMPARE(editor->property("selectedNodePath").toString(), picked.toString());

    // Waits for new frames so that the saved picture shows the part in its moved place.
    QVERIFY(TestSupport::waitForFrames(window));
    const QString shotDir = qEnvironmentVariable("TARSENN_SCREENSHOT_DIR", QDir::currentPath());
    QDir().mkpath(shotDir);
    const QImage shot = window->grabWindow();
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(QDir(shotDir).filePath(QStringLiteral("editor3d-moved.png"))));

    // Undo puts the part back and publishes the earlier position.
    QVariant undone;
    QMetaObject::invokeMethod(editor, "replayTransform", Q_RETURN_ARG(QVariant, undone), Q_ARG(QVariant, false));
    // True means there was a step to undo; only then is the last entry in edits the one published
    // by the undo.
    QVERIFY(undone.toBool());
    const QVariantMap restored = window->property("edits").toList().last().toMap();
    // Comparing doubles with zero leaves no tolerance in QCOMPARE, so the undo has to publish the
    // stored start value itself, not one reached by subtracting the movement.
    QCOMPARE(restored.value("translation").toList().at(0).toDouble(), startX);
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

// Reports failure through its result because QVERIFY can only return from a void function; callers
// wrap the call in QVERIFY. The first call writes the model and creates the engine. Later calls go
// straight to the lookups, and their waits end at once if the conditions already hold.
bool Editor3dViewTest::loadSharedHost(QQuickWindow *&window, QObject *&editor)
{
    if (!m_sharedEngine) {
        const QString modelPath = m_sharedDir.filePath(QStringLiteral("device.glb"));
        QFile file(modelPath);
        // A write result of zero or less counts as failure. The engine is still null at that
        // point, so the next caller tries again.
        if (!m_sharedDir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(deviceModel()) <= 0)
            return false;
        file.close();
        m_sharedEngine = std::make_unique<QQmlApplicationEngine>();
        m_sharedEngine->rootContext()->setContextProperty(QStringLiteral("hostModelUrl"), QUrl::fromLocalFile(modelPath));
        m_sharedEngine->loadData(kHost);
    }
    if (m_sharedEngine->rootObjects().size() != 1)
        return false;
    window = qobject_cast<QQuickWindow *>(m_sharedEngine->rootObjects().first());
    if (!window || !QTest::qWaitForWindowExposed(window, TestSupport::kEventWaitMs))
        return false;
    editor = window->findChild<QObject *>(QStringLiteral("editor"));
    // Both conditions are needed, since the bounds can arrive after the model counts as loaded.
    // Each wait has its own time limit, so a failing call can take the sum of them.
    return editor && QTest::qWaitFor([editor] { return editor->property("modelLoaded").toBool(); }, TestSupport::kEventWaitMs)
        && QTest::qWaitFor([editor] { return editor->property("studioBoundsValid").toBool(); }, TestSupport::kEventWaitMs);
}

namespace {

// Translation, rotation (x, y, z, w) and scale of a part as the preview holds it.
QVariantList previewTransformOf(QObject *editor, const QString &path)
{
    QVariant snapshot;
    QMetaObject::invokeMethod(editor, "runtimeTransformSnapshot", Q_RETURN_ARG(QVariant, snapshot), Q_ARG(QVariant, path));
    const QVariantMap map = snapshot.toMap();
    QVariantList all;
    // Appends the parts in a fixed order, which gives 3 + 4 + 3 = 10 numbers. A missing key adds
    // nothing, so a bad path yields a shorter list that sameNumbers turns down by its size.
    for (const char *key : {"translation", "rotation", "scale"})
        all += map.value(QLatin1String(key)).toList();
    return all;
}

// Compares number by number with an absolute tolerance, because values such as 1.2 may have passed
// through single precision. A quaternion with all signs flipped is the same rotation but does not
// count as equal here.
bool sameNumbers(const QVariantList &a, const QList<double> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (qAbs(a.at(i).toDouble() - b.at(i)) > 1e-4)
            return false;
    }
    return true;
}

// Rounds to five significant digits, so 1.2000000477 is written as 1.2. That makes the text usable
// for comparing as well as for failure messages.
QString numbersText(const QVariantList &list)
{
    QStringList parts;
    for (const QVariant &v : list)
        parts << QString::number(v.toDouble(), 'g', 5);
    return parts.join(QLatin1Char(' '));
}

// Uses the same keys as the entries the host builds in onNodeOverrideEdited, so the editor
// receives overrides in the shape it gets after a real edit.
QVariantMap nodeOverride(const QString &path, const QList<double> &t, const QList<double> &r, const QList<double> &s)
{
    const auto list = [](const QList<double> &values) {
        QVariantList out;
        for (double v : values)
            out << v;
        return out;
    };
    return {{"anchorPath", path}, {"displayName", QString()}, {"translation", list(t)}, {"rotation", list(r)},
            {"scale", list(s)}};
}

} // namespace

// An override that goes away without the editor publishing anything (the
// page pruned it, or reloaded its working copy) leaves the part where the
// model file put it, so the preview never shows a move the save drops.
void Editor3dViewTest::overrideGoneShowsTheAuthoredTransform()
{
    QQuickWindow *window = nullptr;
    QObject *editor = nullptr;
    QVERIFY(loadSharedHost(window, editor));

    // Laid out as previewTransformOf returns it: translation, quaternion with w last, scale. 0 0 0
    // 1 is no rotation.
    const QList<double> lidAuthored{0, 1.2, 0, 0, 0, 0, 1, 1, 1, 1};
    const QList<double> bodyAuthored{0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    QCOMPARE(numbersText(previewTransformOf(editor, "Device/Lid")), numbersText(QVariantList{0, 1.2, 0, 0, 0, 0, 1, 1, 1, 1}));

    // About 0.7071, the sine and cosine of 45 degrees. The quaternion (0, half, 0, half) therefore
    // has unit length and turns the lid by 90 degrees about Y.
    const double half = std::sqrt(0.5);
    // Changes translation, rotation and scale together, so a reset that forgets one of them is
    // noticed.
    const QVariantMap lidMoved = nodeOverride("Device/Lid", {0.3, 1.5, -0.2}, {0, half, 0, half}, {1.5, 1, 1});
    const QVariantMap bodyMoved = nodeOverride("Device/Body", {0.25, 0, 0}, {0, 0, 0, 1}, {1, 2, 1});
    // setProperty returns false for a name the object does not declare, so the check also catches
    // a renamed property.
    QVERIFY(editor->setProperty("sceneNodeOverrides", QVariantList{lidMoved, bodyMoved}));
    // Read without waiting: the preview is expected to follow the list within the assignment
    // itself.
    QVariantList lid = previewTransformOf(editor, "Device/Lid");
    QVERIFY2(sameNumbers(lid, {0.3, 1.5, -0.2, 0, half, 0, half, 1.5, 1, 1}), qPrintable(numbersText(lid)));

    // The lid's override is pruned: it goes back, the body keeps its own.
    QVERIFY(editor->setProperty("sceneNodeOverrides", QVariantList{bodyMoved}));
    lid = previewTransformOf(editor, "Device/Lid");
    QVERIFY2(sameNumbers(lid, lidAuthored), qPrintable(numbersText(lid)));
    QVariantList body = previewTransformOf(editor, "Device/Body");
    QVERIFY2(sameNumbers(body, {0.25, 0, 0, 0, 0, 0, 1, 1, 2, 1}), qPrintable(numbersText(body)));

    // A reloaded working copy without overrides: every part as authored.
    QVERIFY(editor->setProperty("sceneNodeOverrides", QVariantList{}));
    body = previewTransformOf(editor, "Device/Body");
    QVERIFY2(sameNumbers(body, bodyAuthored), qPrintable(numbersText(body)));
    lid = previewTransformOf(editor, "Device/Lid");
    QVERIFY2(sameNumbers(lid, lidAuthored), qPrintable(numbersText(lid)));

    // The node paths arriving again map the same parts anew; what was
    // authored is still what the file says, not the last override.
    QVERIFY(editor->setProperty("sceneNodeOverrides", QVariantList{lidMoved}));
    // The paths are assigned while the lid still carries its override. If mapping took the current
    // transform as the authored one, clearing the list would leave the lid at 0.3 1.5 -0.2.
    QVERIFY(editor->setProperty("nodePaths", QStringList{"Device", "Device/Body", "Device/Lid"}));
    QTRY_COMPARE_WITH_TIMEOUT(editor->property("mappedRuntimeNodeCount").toInt(), 3, TestSupport::kEventWaitMs);
    QVERIFY(TestSupport::waitForFrames(window));
    QVERIFY(editor->setProperty("sceneNodeOverrides", QVariantList{}));
    lid = previewTransformOf(editor, "Device/Lid");
    QVERIFY2(sameNumbers(lid, lidAuthored), qPrintable(numbersText(lid)));
}

// The key light's soft shadow follows the model's size, so a part standing on
// the ground shows a contact shadow at its foot; the frame is kept for review.
void Editor3dViewTest::contactShadowOfAMetreSizedModel()
{
    QQuickWindow *window = nullptr;
    QObject *editor = nullptr;
    QVERIFY(loadSharedHost(window, editor));
    // The software renderer may pick the low tier, which draws no shadows.
    QVERIFY(editor->setProperty("qualityPreference", QStringLiteral("balanced")));
    QTRY_VERIFY_WITH_TIMEOUT(editor->property("shadowsEnabled").toBool(), TestSupport::kEventWaitMs);

    QObject *keyLight = window->findChild<QObject *>(QStringLiteral("creatorKeyLight"));
    QVERIFY(keyLight);
    // Taken at model scale 1 and used as the base for every expected value below, so it has to be
    // read before the scale changes.
    const double diameter = editor->property("studioDiameter").toDouble();
    QVERIFY2(diameter > 1.5 && diameter < 3.0, qPrintable(QString::number(diameter)));
    QCOMPARE(keyLight->property("castsShadow").toBool(), true);
    // Computed in double and narrowed to float last, to compare at the precision the light's value
    // is read with. For a diameter of 2 this gives 0.012, far above the lower limit, which only
    // matters for tiny models.
    QCOMPARE(keyLight->property("pcfFactor").toFloat(), float(qMax(0.00001, diameter * 0.006)));
    QCOMPARE(keyLight->property("shadowBias").toFloat(), float(qMax(0.000001, diameter * 0.0006)));
    QCOMPARE(keyLight->property("shadowFactor").toFloat(), 65.0f);
    QCOMPARE(keyLight->property("shadowMapFar").toFloat(), float(qMax(0.01, diameter * 8)));
    QCOMPARE(keyLight->property("csmNumSplits").toInt(), 0);

    // The figures follow the model's scale.
    QVERIFY(editor->setProperty("modelScale", 0.5));
    // Half the scale means half the blur: a diameter of 2 now gives 0.006. The wait allows the
    // light to be updated later than the assignment.
    QTRY_COMPARE_WITH_TIMEOUT(keyLight->property("pcfFactor").toFloat(), float(qMax(0.00001, diameter * 0.5 * 0.006)), TestSupport::kEventWaitMs);
    QCOMPARE(keyLight->property("shadowBias").toFloat(), float(qMax(0.000001, diameter * 0.5 * 0.0006)));
    // Back to full scale before the frames are taken, and for any later user of the shared window.
    QVERIFY(editor->setProperty("modelScale", 1.0));
    QTRY_COMPARE_WITH_TIMEOUT(keyLight->property("pcfFactor").toFloat(), float(qMax(0.00001, diameter * 0.006)), TestSupport::kEventWaitMs);

    QVERIFY(TestSupport::waitForFrames(window));
    const QString shotDir = qEnvironmentVariable("TARSENN_SCREENSHOT_DIR", QDir::currentPath());
    QDir().mkpath(shotDir);
    // Both frames are converted to the same pixel format, so their grey values can be compared
    // directly.
    const QImage shot = window->grabWindow().convertToFormat(QImage::Format_RGB32);
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(QDir(shotDir).filePath(QStringLiteral("editor3d-contact-shadow.png"))));

    // The same frame without the key light's shadow: the shadow is what
    // darkens the ground beside the model.
    QVERIFY(keyLight->setProperty("castsShadow", false));
    QVERIFY(TestSupport::waitForFrames(window));
    const QImage unshadowed = window->grabWindow().convertToFormat(QImage::Format_RGB32);
    // The loops use the first frame's size to index both images.
    QCOMPARE(unshadowed.size(), shot.size());
    int darker = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            // Counts pixels that are at least 8 of 255 grey levels darker with the shadow, which
            // leaves out small rendering differences. 60 against 50 counts, 60 against 55 does
            // not, and a pixel that got brighter gives a negative difference.
            if (qGray(unshadowed.pixel(x, y)) - qGray(shot.pixel(x, y)) >= 8)
                ++darker;
        }
    }
    qInfo("%d pixels darkened by the key light's shadow", darker);
    // Restored before the final check, because a failing QVERIFY leaves the function and would
    // keep the shared window without its shadow.
    QVERIFY(keyLight->setProperty("castsShadow", true));
    QVERIFY2(darker > 400, qPrintable(QStringLiteral("%1 pixels in shadow").arg(darker)));
}

QTEST_MAIN(Editor3dViewTest)
#include "tst_editor3dview.moc"
