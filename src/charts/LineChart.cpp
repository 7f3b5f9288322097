/*
 * Draws the series of a SeriesChart as lines with round markers and value labels, and finds the
 * marker near a position. Painting, hit testing and pointOf() all take their coordinates from
 * pointIn(), so what is hit matches what is drawn.
 */
#include "charts/LineChart.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal kMarkerRadius = 3.5;
constexpr qreal kHitDistance = 8;

} // namespace

LineChart::LineChart(QWidget* parent) : SeriesChart(parent) {}

QPointF LineChart::pointIn(const QRectF& area, int series, int category) const {
    // Points sit in the middle of their slot: 600 pixels and 12 categories give slots of 50, with
    // category 0 at 25 from the left. The minimum of 1 avoids a division by zero.
    const qreal slot = area.width() / std::max(1, categoryCount());
    return QPointF(area.left() + (category + 0.5) * slot, yOf(value(series, category), area));
}

QPointF LineChart::pointOf(int series, int category) const {
    return pointIn(plotArea(), series, category);
}

void LineChart::paintValues(QPainter& p, const QRectF& area) const {
    const qreal slot = area.width() / std::max(1, categoryCount());
    for (int s = 0; s < seriesCount(); ++s) {
        QPainterPath path;
        for (int c = 0; c < categoryCount(); ++c) {
            const QPointF point = pointIn(area, s, c);
            if (c == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        // Clears the marker brush left by the previous series, which would fill the area under
        // this line.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(seriesColour(s), 2));
        p.drawPath(path);
        p.setPen(QPen(seriesColour(s).darker(170), 1));
        p.setBrush(seriesColour(s));
        for (int c = 0; c < categoryCount(); ++c)
            p.drawEllipse(pointIn(area, s, c), kMarkerRadius, kMarkerRadius);
    }
    // A second pass, so that the lines and markers of later series do not cover the labels.
    for (int s = 0; s < seriesCount(); ++s) {
        for (int c = 0; c < categoryCount(); ++c) {
            p.save();
            paintValueLabel(p, pointIn(area, s, c) - QPointF(0, kMarkerRadius), value(s, c), slot);
            p.restore();
        }
    }
}

bool LineChart::hit(const QPointF& pos, int* series, int* category) const {
    const QRectF area = plotArea();
    qreal best = kHitDistance;
    bool found = false;
    for (int s = 0; s < seriesCount(); ++s) {
        for (int c = 0; c < categoryCount(); ++c) {
            const qreal distance = QLineF(pos, pointIn(area, s, c)).length();
            // The nearest marker within 8 pixels wins. On equal distance the later series is
            // taken, the one painted on top. Without a hit the outputs stay untouched.
            if (distance <= best) {
                best = distance;
                *series = s;
                *category = c;
                found = true;
            }
        }
    }
    return found;
}
