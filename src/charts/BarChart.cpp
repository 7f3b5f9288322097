/*
 * Lays out and paints grouped bars inside the plot area that the base class supplies, and finds
 * the bar under a point. Painting, label placement and hit testing share one geometry: slotRect
 * gives a bar's column over the full plot height, barRect cuts it down to the value, and depth
 * adds the oblique offset of the 3-D look. A change to one of these moves the picture, the labels
 * and the mouse areas together.
 */
#include "charts/BarChart.h"

#include <QPainter>
#include <QPolygonF>
#include <algorithm>

BarChart::BarChart(QWidget* parent) : SeriesChart(parent) {}

void BarChart::set3D(bool on) {
    m_3d = on;
    update();
}

QPointF BarChart::depth() const {
    if (!m_3d || categoryCount() == 0 || seriesCount() == 0)
        return {};
    // Half a bar deep, from the width the bars get without the depth.
    const qreal bar = (width() - 80.0) / categoryCount() * 0.7 / seriesCount();
    // With 12 categories, 2 series and a width of 920, a bar is 840 / 12 * 0.7 / 2 = 24.5 wide, so
    // the depth is 12.25 across and 7.35 up. The clamp keeps the depth of very thin or wide bars
    // between 3 and 14.
    const qreal d = std::clamp(bar * 0.5, 3.0, 14.0);
    return {d, d * 0.6};
}

QRectF BarChart::slotRect(const QRectF& area, int series, int category) const {
    const qreal slot = area.width() / std::max(1, categoryCount());
    const qreal group = slot * 0.7;
    const qreal bar = group / std::max(1, seriesCount());
    // The group takes 70% of its category's slot and is centred in it: in a slot 70 wide the bars
    // fill 49, with 10.5 free on either side.
    const qreal x = area.left() + category * slot + (slot - group) / 2 + series * bar;
    return QRectF(x, area.top(), bar, area.height());
}

QRectF BarChart::barRect(int series, int category) const {
    const double v = value(series, category);
    // Written as a negation so that NaN draws no bar either.
    if (!(v > 0))
        return {};
    const QRectF area = plotArea();
    const QRectF slot = slotRect(area, series, category);
    const qreal top = yOf(v, area);
    return QRectF(slot.left(), top, slot.width(), area.bottom() - top);
}

void BarChart::paintValues(QPainter& p, const QRectF& area) const {
    const QPointF d = depth();
    for (int c = 0; c < categoryCount(); ++c) {
        for (int s = 0; s < seriesCount(); ++s) {
            const QColor colour = seriesColour(s);
            const QRectF front = barRect(s, c);
            if (front.isEmpty())
                continue;
            p.setPen(QPen(colour.darker(170), 0.8));
            if (m_3d) {
                const QPolygonF top{front.topLeft(), front.topLeft() + QPointF(d.x(), -d.y()),
                                    front.topRight() + QPointF(d.x(), -d.y()), front.topRight()};
                const QPolygonF side{front.topRight(), front.topRight() + QPointF(d.x(), -d.y()),
                                     front.bottomRight() + QPointF(d.x(), -d.y()), front.bottomRight()};
                p.setBrush(colour.darker(160));
                p.drawPolygon(side);
                p.setBrush(colour.darker(125));
                p.drawPolygon(top);
            }
            p.setBrush(colour);
            // The front goes last, over the edges of side and top. As bars are painted left to
            // right, it also covers the side of its left neighbour in the group.
            p.drawRect(front);
        }
    }
    // Labels after all bars, so that no neighbour covers them.
    for (int c = 0; c < categoryCount(); ++c) {
        for (int s = 0; s < seriesCount(); ++s) {
            const QRectF slot = slotRect(area, s, c);
            const double v = value(s, c);
            QPointF anchor(slot.center().x() + d.x() / 2, area.bottom() - d.y());
            if (v > maximum())
                anchor = QPointF(slot.center().x(), area.top());
            else if (v > 0)
                anchor.setY(barRect(s, c).top() - d.y());
            p.save();
            paintValueLabel(p, anchor, v, v > maximum() ? slot.width() : slot.width() + d.x());
            p.restore();
        }
    }
}

bool BarChart::hit(const QPointF& pos, int* series, int* category) const {
    const QRectF area = plotArea();
    const QPointF d = depth();
    for (int c = 0; c < categoryCount(); ++c) {
        for (int s = 0; s < seriesCount(); ++s) {
            const QRectF slot = slotRect(area, s, c);
            QRectF bar = barRect(s, c);
            // A short or missing bar still answers near the axis.
            if (bar.isEmpty() || bar.height() < 6)
                bar = QRectF(slot.left(), area.bottom() - 6, slot.width(), 6);
            bar.adjust(0, -d.y(), d.x(), 0);
            if (bar.contains(pos)) {
                *series = s;
                *category = c;
                return true;
            }
        }
    }
    return false;
}
