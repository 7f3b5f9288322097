/*
 * Paints a pie, flat or tilted with a rim, next to a legend, and tells which slice lies under a
 * point. Setters store their value and request a repaint; nothing derived is kept. angles() and
 * geometry() compute the layout afresh from the slices, font and widget size, and painting, label
 * placement and hit testing share them, so they agree. Slices are matched to their angles by
 * index.
 */
#include "charts/PieChart.h"

#include "storage/NumberText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

constexpr double kTilt = 0.55;    // height of the tilted pie against its width
constexpr double kRimShare = 0.1; // rim height against the pie's width
constexpr double kPi = 3.14159265358979323846;

// Degrees run counterclockwise from the right, as in QPainter: 0 is the right end, 90 the top. The
// sine is subtracted because y grows downwards on screen.
QPointF onEllipse(const QRectF& r, double degrees) {
    const double a = degrees * kPi / 180.0;
    return {r.center().x() + r.width() / 2 * std::cos(a), r.center().y() - r.height() / 2 * std::sin(a)};
}

QString shareText(double value, double total) {
    // 1 of 3 gives "33.3%"; with a total of zero the text is empty instead of a division by zero.
    return total > 0 ? QString::number(value / total * 100.0, 'f', 1) + QLatin1Char('%') : QString();
}

} // namespace

PieChart::PieChart(QWidget* parent) : ChartView(parent) {}

void PieChart::setCaption(const QString& caption) {
    m_caption = caption;
    update();
}

void PieChart::setUnit(const QString& unit) {
    m_unit = unit;
    update();
}

void PieChart::set3D(bool on) {
    m_3d = on;
    update();
}

void PieChart::setSlices(const QVector<Slice>& slices) {
    m_slices = slices;
    update();
}

// Negative values count as zero: 30, -10 and 70 total 100. Shares and sweeps both divide by this
// sum.
double PieChart::positiveTotal() const {
    double total = 0.0;
    for (const Slice& slice : m_slices)
        total += slice.value > 0 ? slice.value : 0.0;
    return total;
}

// Pairs of start angle and sweep. The pie begins at the top, and negative sweeps run clockwise:
// values 1 and 3 give {90, -90} and {0, -270}. A slice without a positive value still gets an
// entry, with sweep 0, to keep the indexes aligned with m_slices.
QVector<QPair<double, double>> PieChart::angles() const {
    QVector<QPair<double, double>> result;
    const double total = positiveTotal();
    double start = 90.0;
    for (const Slice& slice : m_slices) {
        const double sweep = total > 0 && slice.value > 0 ? -slice.value / total * 360.0 : 0.0;
        result.append({start, sweep});
        start += sweep;
    }
    return result;
}

PieChart::Geometry PieChart::geometry() const {
    Geometry g;
    QFont captionFont = font();
    captionFont.setPointSizeF(font().pointSizeF() * 1.4);
    const qreal top = QFontMetricsF(captionFont).height() + 16;
    const QFontMetricsF fm(font());
    qreal legendWidth = 0;
    for (const Slice& slice : m_slices) {
        legendWidth =
            std::max(legendWidth, fm.horizontalAdvance(slice.label + QStringLiteral("  ") + amountText(slice.value) +
                                                       m_unit + QStringLiteral("  100.0%")));
    }
    // The legend is as wide as its longest line plus the swatch, but takes at most 45% of the
    // widget; longer lines are elided when painted.
    legendWidth = std::min<qreal>(legendWidth + 30, width() * 0.45);
    const qreal room = std::max<qreal>(20, width() - legendWidth - 40);
    g.legend = QRectF(width() - legendWidth - 10, top, legendWidth, std::max<qreal>(0, height() - top - 10));
    const qreal available = std::max<qreal>(20, height() - top - 20);
    if (m_3d) {
        // Tilted face and rim together are 0.65 of the width high. With 260 pixels available and
        // enough room sideways, w is 400, the face 220 high and the rim 40.
        const qreal w = std::min(room, available / (kTilt + kRimShare));
        g.rim = w * kRimShare;
        g.top = QRectF(20 + (room - w) / 2, top + (available - w * (kTilt + kRimShare)) / 2, w, w * kTilt);
    } else {
        const qreal w = std::min(room, available);
        g.top = QRectF(20 + (room - w) / 2, top + (available - w) / 2, w, w);
    }
    return g;
}

void PieChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont captionFont = font();
    captionFont.setPointSizeF(font().pointSizeF() * 1.4);
    captionFont.setBold(true);
    p.setFont(captionFont);
    p.setPen(inkColour());
    p.drawText(QRectF(0, 6, width(), QFontMetricsF(captionFont).height() + 4), Qt::AlignHCenter, m_caption);
    p.setFont(font());
    if (m_slices.isEmpty())
        return;

    const Geometry g = geometry();
    const QVector<QPair<double, double>> a = angles();
    const QPen outline(QColor(0x55, 0x55, 0x55), 1);

    if (m_3d) {
        // The rim shows only along the front half of the pie (180° to 360°).
        const QRectF bottom = g.top.translated(0, g.rim);
        for (int i = 0; i < m_slices.size(); ++i) {
            if (a[i].second == 0.0)
                continue;
            // Sweeps are negative, so the end of the slice is its lower angle.
            const double lo = a[i].first + a[i].second;
            const double hi = a[i].first;
            // Slice angles run from 90 down to -270, which puts the front half at -180 to 0.
            // Adding 360 moves it into the range clipped below: a slice from 0 to -270 becomes 90
            // to 360 and keeps a rim from 180 to 360.
            for (double shift : {0.0, 360.0}) {
                const double from = std::max(lo + shift, 180.0);
                const double to = std::min(hi + shift, 360.0);
                if (to <= from)
                    continue;
                // The outline follows the upper edge forwards, drops to the lower ellipse and
                // returns along it, which is why the second arc has the opposite sweep.
                QPainterPath rim(onEllipse(g.top, from));
                rim.arcTo(g.top, from, to - from);
                rim.lineTo(onEllipse(bottom, to));
                rim.arcTo(bottom, to, from - to);
                rim.closeSubpath();
                p.setPen(outline);
                p.setBrush(m_slices[i].colour.darker(150));
                p.drawPath(rim);
            }
        }
    }
    // Faces come after the rims, so that they lie over the rims' upper edges.
    for (int i = 0; i < m_slices.size(); ++i) {
        if (a[i].second == 0.0)
            continue;
        p.setPen(outline);
        p.setBrush(m_slices[i].colour);
        // A single slice holding everything is drawn as an ellipse, since drawPie would add a
        // radius line. The tolerance absorbs rounding in the division. drawPie itself takes
        // sixteenths of a degree.
        if (a[i].second <= -360.0 + 1e-9)
            p.drawEllipse(g.top);
        else
            p.drawPie(g.top, int(std::lround(a[i].first * 16)), int(std::lround(a[i].second * 16)));
    }

    // Shares on the slices that have room for them.
    const double total = positiveTotal();
    for (int i = 0; i < m_slices.size(); ++i) {
        // Sweeps are negative, so this skips slices narrower than 12 degrees, about 3.3% of the
        // total.
        if (a[i].second > -12.0)
            continue;
        const QPointF at = sliceCentre(i);
        p.setPen(m_slices[i].colour.lightnessF() < 0.5 ? Qt::white : Qt::black);
        p.drawText(QRectF(at.x() - 40, at.y() - 10, 80, 20), Qt::AlignCenter, shareText(m_slices[i].value, total));
    }

    // Legend: colour, label, value with its unit, share; what does not fit is counted in the last line.
    const QFontMetricsF fm(font());
    const qreal row = fm.height() + 4;
    const int fits = std::max(1, int(g.legend.height() / row));
    // If the slices do not all fit, one line is given up for the count: with 14 slices and 10
    // lines, 9 are listed and the last line reports 5.
    const int shown = int(m_slices.size()) <= fits ? int(m_slices.size()) : fits - 1;
    for (int i = 0; i < shown; ++i) {
        const qreal y = g.legend.top() + i * row;
        const QRectF swatch(g.legend.left(), y + (row - 12) / 2, 12, 12);
        p.setPen(outline);
        p.setBrush(m_slices[i].colour);
        p.drawRect(swatch);
        p.setPen(inkColour());
        // The arg() call with several strings replaces all markers in one pass, so a label
        // containing "%1" stays as it is. A negative value keeps its amount but shows a share of
        // 0.0%.
        const QString text = QStringLiteral("%1  %2%3  %4")
                                 .arg(m_slices[i].label, amountText(m_slices[i].value), m_unit,
                                      shareText(std::max(0.0, m_slices[i].value), total));
        p.drawText(QRectF(swatch.right() + 6, y, g.legend.width() - 18, row), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(text, Qt::ElideMiddle, g.legend.width() - 18));
    }
    if (shown < m_slices.size()) {
        p.setPen(inkColour());
        p.drawText(QRectF(g.legend.left() + 18, g.legend.top() + shown * row, g.legend.width() - 18, row),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("…… 另有 %1 项").arg(m_slices.size() - shown));
    }
}

QPointF PieChart::sliceCentre(int slice) const {
    const QVector<QPair<double, double>> a = angles();
    // An unknown index or a slice without a sweep gives the null point.
    if (slice < 0 || slice >= a.size() || a[slice].second == 0.0)
        return {};
    const Geometry g = geometry();
    // 0.32 is half of 0.64, so the inner ellipse shares the pie's centre and the label sits at 64%
    // of the way to the edge.
    const QRectF inner(g.top.center() - QPointF(g.top.width() * 0.32, g.top.height() * 0.32),
                       QSizeF(g.top.width() * 0.64, g.top.height() * 0.64));
    return onEllipse(inner, a[slice].first + a[slice].second / 2);
}

// Dividing by the half axes turns the ellipse into a unit circle, which undoes the tilt, so one
// test serves both looks. The rim is outside it and gives -1.
int PieChart::sliceAt(const QPointF& pos) const {
    const Geometry g = geometry();
    const double dx = (pos.x() - g.top.center().x()) / (g.top.width() / 2);
    const double dy = (g.top.center().y() - pos.y()) / (g.top.height() / 2);
    if (dx * dx + dy * dy > 1.0)
        return -1;
    const double angle = std::atan2(dy, dx) * 180.0 / kPi;
    const QVector<QPair<double, double>> a = angles();
    for (int i = 0; i < a.size(); ++i) {
        const double lo = a[i].first + a[i].second;
        const double hi = a[i].first;
        // atan2 yields -180 to 180, while slices lie between -270 and 90. A point at 135 is found
        // as -225. Both ends count, so a shared edge belongs to the earlier slice.
        for (double shift : {-360.0, 0.0, 360.0}) {
            if (a[i].second != 0.0 && angle + shift >= lo && angle + shift <= hi)
                return i;
        }
    }
    return -1;
}

// A hit slice has a sweep, hence a positive value and total, so the share text is not empty here.
QString PieChart::toolTipAt(const QPointF& pos) const {
    const int i = sliceAt(pos);
    if (i < 0)
        return {};
    return QStringLiteral("%1：%2%3（%4）")
        .arg(m_slices[i].label, amountText(m_slices[i].value), m_unit, shareText(m_slices[i].value, positiveTotal()));
}
