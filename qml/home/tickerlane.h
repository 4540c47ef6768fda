#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QQuickItem>
#include <QRect>
#include <QStaticText>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <memory>

class TickerLaneWindow;

// A strip of its window drawn by a small window of its own laid over the
// item's place: the complaint ticker's moving line. What it shows is painted
// with the system's raster painter, and a change of it repaints that strip
// alone, never the window's scene (which, on a software renderer, costs tens
// of milliseconds a frame). Where the platform has no windows inside
// windows, `supported` is false and the item shows nothing.
class TickerLane : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QColor background READ background WRITE setBackground NOTIFY backgroundChanged)
    // Where the line's top left stands in the lane, and at what scale.
    Q_PROPERTY(QPointF lineOrigin READ lineOrigin WRITE setLineOrigin NOTIFY lineOriginChanged)
    Q_PROPERTY(qreal lineScale READ lineScale WRITE setLineScale NOTIFY lineScaleChanged)
    Q_PROPERTY(bool supported READ supported CONSTANT)
    // The lane's window has put its first picture on screen since it was
    // last shown.
    Q_PROPERTY(bool drawn READ drawn NOTIFY drawnChanged)
    // Where the lane's window lies in its window, while it is shown.
    Q_PROPERTY(QRect windowRect READ windowRect NOTIFY windowRectChanged)
    Q_PROPERTY(QWindow *laneWindow READ laneWindow NOTIFY laneWindowChanged)

public:
    explicit TickerLane(QQuickItem *parent = nullptr);
    ~TickerLane() override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QColor background() const { return m_background; }
    void setBackground(const QColor &background);
    QPointF lineOrigin() const { return m_lineOrigin; }
    void setLineOrigin(const QPointF &origin);
    qreal lineScale() const { return m_lineScale; }
    void setLineScale(qreal scale);
    static bool supported();
    bool drawn() const { return m_drawn; }
    QRect windowRect() const { return m_windowRect; }
    QWindow *laneWindow() const;

    // Paints what the lane shows (the window's own paint; tests too).
    void paint(QPainter &painter, const QRect &area) const;

signals:
    void textChanged();
    void fontChanged();
    void colorChanged();
    void backgroundChanged();
    void lineOriginChanged();
    void lineScaleChanged();
    void drawnChanged();
    void windowRectChanged();
    void laneWindowChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    friend class TickerLaneWindow;
    void sync();
    void repaint();
    void setDrawn(bool drawn);

    QString m_text;
    QFont m_font;
    QColor m_color = Qt::black;
    QColor m_background = Qt::white;
    QPointF m_lineOrigin;
    qreal m_lineScale = 1;
    QStaticText m_line;
    QRect m_windowRect;
    // Where the item's top left lies in its window, less the window rect's.
    QPointF m_offset;
    bool m_drawn = false;
    // The window is to show once its host has drawn a frame, which it has.
    bool m_showWanted = false;
    bool m_hostDrawn = false;
    // Counts showings and hidings, so a late answer for an earlier one is
    // told apart.
    quint64 m_showing = 0;
    std::unique_ptr<TickerLaneWindow> m_window;
};
