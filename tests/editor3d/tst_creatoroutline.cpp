/*
 * Checks the setters of CreatorOutlineRenderExtension by comparing what was written with the value
 * read back and the number of change signals. Each case starts from a fresh object, so the scale
 * begins at its default of 1.035, and a refused write has to leave that value in place without a
 * signal.
 */
#include "creatoroutlinerenderextension.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <limits>

class CreatorOutlineTest : public QObject
{
    Q_OBJECT

private slots:
    void scaleIsClampedAndFiltered_data();
    void scaleIsClampedAndFiltered();
    void centreIgnoresRepeatsAndNonFiniteValues();
    void destroyedTargetReadsNull();
};

void CreatorOutlineTest::scaleIsClampedAndFiltered_data()
{
    QTest::addColumn<float>("written");
    QTest::addColumn<float>("stored");
    QTest::addColumn<int>("emitted");
    // Finite values outside the range are clamped to 1.001 or 1.25 and still count as a change;
    // non-finite ones are dropped, not clamped.
    QTest::newRow("1.0 is raised") << 1.0f << 1.001f << 1;
    QTest::newRow("2.0 is lowered") << 2.0f << 1.25f << 1;
    QTest::newRow("in range") << 1.1f << 1.1f << 1;
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 1.035f << 0;
    QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << 1.035f << 0;
    // About one part in a million off the default. QCOMPARE on floats is fuzzy too and would
    // accept either value, so the signal count of 0 is what shows that the write was ignored.
    QTest::newRow("within fuzz of the current value") << 1.035f * (1 + 1e-6f) << 1.035f << 0;
}

void CreatorOutlineTest::scaleIsClampedAndFiltered()
{
    QFETCH(float, written);
    QFETCH(float, stored);
    QFETCH(int, emitted);
    CreatorOutlineRenderExtension outline;
    QSignalSpy changed(&outline, &CreatorOutlineRenderExtension::outlineScaleChanged);
    outline.setOutlineScale(written);
    QCOMPARE(outline.outlineScale(), stored);
    QCOMPARE(changed.count(), emitted);
}

void CreatorOutlineTest::centreIgnoresRepeatsAndNonFiniteValues()
{
    CreatorOutlineRenderExtension outline;
    QSignalSpy changed(&outline, &CreatorOutlineRenderExtension::outlineCenterChanged);
    outline.setOutlineCenter(QVector3D(1, 2, 3));
    outline.setOutlineCenter(QVector3D(1, 2, 3));
    QCOMPARE(changed.count(), 1);
    outline.setOutlineCenter(QVector3D(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(outline.outlineCenter(), QVector3D(1, 2, 3));
}

void CreatorOutlineTest::destroyedTargetReadsNull()
{
    CreatorOutlineRenderExtension outline;
    auto *target = new QQuick3DObject;
    QSignalSpy changed(&outline, &CreatorOutlineRenderExtension::targetChanged);
    outline.setTarget(target);
    outline.setTarget(target);
    QCOMPARE(changed.count(), 1);
    // The test owns the target, so the extension has to notice its destruction instead of handing
    // back a dangling pointer.
    delete target;
    QCOMPARE(outline.target(), nullptr);
}

QTEST_MAIN(CreatorOutlineTest)
#include "tst_creatoroutline.moc"
