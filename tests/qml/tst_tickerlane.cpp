#include "home/tickerlane.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

// What the complaint ticker's lane paints: its strip in the strip's colour,
// the line from where the motion has taken it, at the viewport's scale.
class TickerLaneTest : public QObject
{
    Q_OBJECT

private:
    static QImage painted(const TickerLane &lane, const QSize &size)
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        lane.paint(painter, QRect(QPoint(0, 0), size));
        return image;
    }

    // The columns that hold a pixel of the text's colour.
    static QPair<int, int> inkColumns(const QImage &image, QColor background)
    {
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (image.pixelColor(x, y) != background) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
            }
        }
        return { first, last };
    }

private slots:
    void paintsTheLineWhereTheMotionTookIt_data()
    {
        QTest::addColumn<qreal>("origin");
        QTest::addColumn<qreal>("scale");
        QTest::newRow("at its start") << 20.0 << 1.0;
        QTest::newRow("moved left, partly gone") << -60.0 << 1.0;
        QTest::newRow("page scaled down") << 30.0 << 0.75;
    }

    void paintsTheLineWhereTheMotionTookIt()
    {
        QFETCH(qreal, origin);
        QFETCH(qreal, scale);
        TickerLane lane;
        const QString text = QStringLiteral("1. 北岸电网 · 被投诉 12 次");
        QFont font;
        font.setPixelSize(20);
        lane.setText(text);
        lane.setFont(font);
        lane.setColor(Qt::white);
        lane.setBackground(QColor(QStringLiteral("#0D1B25")));
        lane.setLineOrigin(QPointF(origin, 4));
        lane.setLineScale(scale);

        const QImage image = painted(lane, QSize(400, 40));
        // Every pixel is the strip's colour or ink.
        QCOMPARE(image.pixelColor(399, 0), QColor(QStringLiteral("#0D1B25")));
        QCOMPARE(image.pixelColor(0, 39), QColor(QStringLiteral("#0D1B25")));
        const auto [first, last] = inkColumns(image, QColor(QStringLiteral("#0D1B25")));
        QVERIFY2(first >= 0, "the line is painted");
        // The ink starts where the line starts (or at the lane's edge when
        // the start has gone past it) and spans the line's width at the scale.
        const qreal width = QFontMetricsF(font).horizontalAdvance(text) * scale;
        QVERIFY2(first >= qMax(0.0, origin) - 1 && first <= qMax(0.0, origin) + 4,
                 qPrintable(QStringLiteral("first ink at %1").arg(first)));
        QVERIFY2(last <= origin + width + 1 && last >= origin + width - 12,
                 qPrintable(QStringLiteral("last ink at %1 for a line %2 wide").arg(last).arg(width)));
    }

    void repaintsNothingWithoutAWindowInsideAWindow()
    {
        // The offscreen platform places no window in another: the lane stays
        // without a window of its own, whatever it is given to show.
        TickerLane lane;
        lane.setText(QStringLiteral("95598"));
        lane.setSize(QSizeF(200, 30));
        QCOMPARE(TickerLane::supported(), false);
        QCOMPARE(lane.laneWindow(), nullptr);
        QCOMPARE(lane.drawn(), false);
    }
};

QTEST_MAIN(TickerLaneTest)
#include "tst_tickerlane.moc"
