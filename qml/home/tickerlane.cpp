#include "tickerlane.h"

#include <QGuiApplication>
#include <QPainter>
#include <QQuickWindow>
#include <QRasterWindow>

// The lane's window: never in the way of the pointer or the keyboard (the
// strip under it takes both); it paints what its item says.
class TickerLaneWindow : public QRasterWindow
{
public:
    explicit TickerLaneWindow(TickerLane *lane) : m_lane(lane)
    {
        setFlags(Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_lane->paint(painter, QRect(QPoint(0, 0), size()));
        // The picture reaches the screen when this returns; one more turn
        // of the event loop and the lane counts as drawn. A paint that was
        // asked for before a hide may still come after it: only a picture
        // of the current showing counts.
        if (!m_lane->m_drawn && isVisible()) {
            QMetaObject::invokeMethod(m_lane, [lane = m_lane, showing = m_lane->m_showing] {
                if (lane->m_window && lane->m_window->isVisible() && showing == lane->m_showing)
                    lane->setDrawn(true);
            }, Qt::QueuedConnection);
        }
    }

private:
    TickerLane *m_lane;
};

TickerLane::TickerLane(QQuickItem *parent) : QQuickItem(parent)
{
    m_line.setTextFormat(Qt::PlainText);
    m_line.setPerformanceHint(QStaticText::AggressiveCaching);
}

TickerLane::~TickerLane() = default;

bool TickerLane::supported()
{
    static const bool platformNests = [] {
        const QString platform = QGuiApplication::platformName();
        return platform == QLatin1String("xcb") || platform == QLatin1String("wayland");
    }();
    return platformNests;
}

QWindow *TickerLane::laneWindow() const
{
    return m_window.get();
}

void TickerLane::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_line.setText(text);
    emit textChanged();
    repaint();
}

void TickerLane::setFont(const QFont &font)
{
    if (font == m_font)
        return;
    m_font = font;
    emit fontChanged();
    repaint();
}

void TickerLane::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    repaint();
}

void TickerLane::setBackground(const QColor &background)
{
    if (background == m_background)
        return;
    m_background = background;
    emit backgroundChanged();
    repaint();
}

void TickerLane::setLineOrigin(const QPointF &origin)
{
    if (origin == m_lineOrigin)
        return;
    m_lineOrigin = origin;
    emit lineOriginChanged();
    repaint();
}

void TickerLane::setLineScale(qreal scale)
{
    if (qFuzzyCompare(scale, m_lineScale))
        return;
    m_lineScale = scale;
    emit lineScaleChanged();
    repaint();
}

void TickerLane::paint(QPainter &painter, const QRect &area) const
{
    painter.fillRect(area, m_background);
    painter.translate(m_offset + m_lineOrigin);
    painter.scale(m_lineScale, m_lineScale);
    painter.setFont(m_font);
    painter.setPen(m_color);
    painter.drawStaticText(QPointF(0, 0), m_line);
}

void TickerLane::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    sync();
}

void TickerLane::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange || change == ItemVisibleHasChanged)
        sync();
}

// The window follows the item: inside the item's window, over its place,
// shown while the item is and has a size. Made at its first showing.
void TickerLane::sync()
{
    QQuickWindow *host = window();
    const QRectF place = mapRectToScene(boundingRect());
    const QRect rect = place.toAlignedRect();
    const bool show = supported() && host && isVisible() && rect.width() >= 1 && rect.height() >= 1;
    if (!show) {
        if (m_window && m_window->isVisible())
            m_window->hide();
        m_showWanted = false;
        m_hostDrawn = false;
        ++m_showing;
        setDrawn(false);
        return;
    }
    if (!m_window) {
        m_window = std::make_unique<TickerLaneWindow>(this);
        emit laneWindowChanged();
    }
    if (m_window->parent() != host)
        m_window->setParent(host);
    m_offset = place.topLeft() - QPointF(rect.topLeft());
    if (rect != m_windowRect) {
        m_windowRect = rect;
        m_window->setGeometry(rect);
        emit windowRectChanged();
    }
    if (!m_window->isVisible()) {
        // Shown once the window has put on screen a frame that holds the
        // item where it now is: shown at once, the lane would lie for a
        // moment over what the window showed before (another page).
        if (!m_hostDrawn) {
            if (!m_showWanted) {
                m_showWanted = true;
                connect(host, &QQuickWindow::frameSwapped, this, [this, showing = ++m_showing] {
                    if (showing != m_showing || !m_showWanted)
                        return;
                    m_showWanted = false;
                    m_hostDrawn = true;
                    sync();
                }, static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
                host->update();
            }
            return;
        }
        m_hostDrawn = false;
        m_window->show();
    }
    repaint();
}

void TickerLane::repaint()
{
    if (m_window && m_window->isVisible())
        m_window->update();
}

void TickerLane::setDrawn(bool drawn)
{
    if (drawn == m_drawn)
        return;
    m_drawn = drawn;
    emit drawnChanged();
}
