/*
 * Keeps a grid of values, one row per series and one column per category, and paints everything
 * around them: unit, legend, grid, axes and category labels. Painting takes the rectangle from
 * plotArea(), maps amounts to heights with yOf() and leaves the values to the subclass through
 * paintValues(), with depth() shifting the back wall. Setting series or categories zeroes the
 * whole grid, so setValue() has to come after both. Tooltips go the other way: hit() turns a point
 * into indices, which are then looked up here.
 */
#include "charts/SeriesChart.h"

#include "storage/NumberText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kLegendHeight = 30;
constexpr qreal kLabelRoom = 26;

} // namespace

SeriesChart::SeriesChart(QWidget* parent) : ChartView(parent) {}

void SeriesChart::setMaximum(double maximum) {
    // Zero, negative and NaN maxima become 1, because yOf() divides by this value and clamps
    // between 0 and it.
    m_maximum = maximum > 0 ? maximum : 1;
    update();
}

void SeriesChart::setUnit(const QString& unit) {
    m_unit = unit;
    update();
}

void SeriesChart::setSeries(const QStringList& names, const QVector<QColor>& colours) {
    m_names = names;
    m_colours = colours;
    // A short colour list is padded with invalid colours and a long one cut, so painting can index
    // the colours by series without a check.
    m_colours.resize(names.size());
    m_values = QVector<QVector<double>>(names.size(), QVector<double>(m_labels.size(), 0.0));
    update();
}

void SeriesChart::setCategories(const QStringList& labels) {
    m_labels = labels;
    for (QVector<double>& values : m_values)
        values = QVector<double>(labels.size(), 0.0);
    update();
}

void SeriesChart::setValue(int series, int category, double value) {
    if (series < 0 || series >= m_values.size() || category < 0 || category >= m_labels.size())
        return;
    m_values[series][category] = value;
    update();
}

double SeriesChart::value(int series, int category) const {
    // Indices out of range read as 0, the counterpart of setValue() ignoring them.
    if (series < 0 || series >= m_values.size() || category < 0 || category >= m_values[series].size())
        return 0.0;
    return m_values[series][category];
}

QVector<double> SeriesChart::ticks(double maximum) {
    QVector<double> result;
    if (!(maximum > 0) || !std::isfinite(maximum))
        return result;
    // About five to ten steps of 1, 2, 2.5 or 5 times a power of ten.
    const double raw = maximum / 8;
    // For a maximum of 5000, raw is 625 and magnitude 100; even 5 times 100 is below 625, so the
    // step stays at its starting value, 1000, and the ticks are 0, 1000, … 5000.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude * 10;
    for (double m : {1.0, 2.0, 2.5, 5.0}) {
        if (magnitude * m >= raw) {
            step = magnitude * m;
            break;
        }
    }
    // The tiny allowance keeps the last tick when rounding puts k * step just above the maximum.
    for (int k = 0; k * step <= maximum * (1 + 1e-9); ++k)
        result.append(k * step);
    return result;
}

QRectF SeriesChart::plotArea() const {
    const QFontMetricsF fm(font());
    qreal labelWidth = fm.horizontalAdvance(amountText(m_maximum));
    // The maximum is measured along with the ticks because the axis may label it too.
    for (double tick : ticks(m_maximum))
        labelWidth = std::max(labelWidth, fm.horizontalAdvance(amountText(tick)));
    const QPointF d = depth();
    const qreal left = labelWidth + 14;
    const qreal top = kLegendHeight + 18 + d.y();
    // At least 10 pixels remain each way in a tiny widget, so the area never turns negative and
    // the category slots keep a width.
    return QRectF(left, top, std::max<qreal>(10, width() - left - 16 - d.x()),
                  std::max<qreal>(10, height() - top - kLabelRoom));
}

double SeriesChart::yOf(double value, const QRectF& area) const {
    // Negative values land on the baseline and values above the maximum on the top edge. With a
    // maximum of 5000 and an area 200 high, 1250 lies 50 above the bottom.
    const double clipped = std::clamp(value, 0.0, m_maximum);
    return area.bottom() - clipped / m_maximum * area.height();
}

void SeriesChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = plotArea();
    const QPointF d = depth();
    const QFontMetricsF fm(font());

    // Unit above the value axis; legend at the top right.
    p.setPen(inkColour());
    p.drawText(QPointF(4, kLegendHeight + 4), m_unit);
    qreal x = width() - 12;
    // The legend is laid out from the right edge leftwards, so the last series comes first here
    // and the names still read in order.
    for (int s = int(m_names.size()) - 1; s >= 0; --s) {
        const qreal w = fm.horizontalAdvance(m_names[s]);
        x -= w;
        p.setPen(inkColour());
        p.drawText(QPointF(x, 8 + fm.ascent()), m_names[s]);
        x -= 18;
        p.fillRect(QRectF(x, 8 + (fm.height() - 12) / 2, 12, 12), m_colours[s]);
        p.setPen(m_colours[s].darker(150));
        p.drawRect(QRectF(x, 8 + (fm.height() - 12) / 2, 12, 12));
        x -= 16;
    }

    // Grid lines and tick labels; the back wall of 3-D bars sits behind the plot by the depth.
    const QVector<double> tickValues = ticks(m_maximum);
    QVector<double> labelled = tickValues;
    // The maximum gets its own line only when it is more than half a step above the last tick, so
    // that the two labels do not collide. With steps of 1000, 4600 is added above 4000, but 4400
    // is not. No ticks at all leaves the maximum alone.
    if (tickValues.isEmpty() || m_maximum - tickValues.last() > (tickValues.size() > 1 ? tickValues[1] : 0) / 2)
        labelled.append(m_maximum);
    for (double tick : labelled) {
        const qreal y = yOf(tick, area);
        p.setPen(QPen(QColor(0xdd, 0xdd, 0xdd), 1));
        p.drawLine(QPointF(area.left() + d.x(), y - d.y()), QPointF(area.right() + d.x(), y - d.y()));
        // With depth, a slanted line joins the value axis to the grid line on the back wall.
        if (!d.isNull())
            p.drawLine(QPointF(area.left(), y), QPointF(area.left() + d.x(), y - d.y()));
        p.setPen(inkColour());
        const QString text = amountText(tick);
        p.drawText(QRectF(0, y - fm.height() / 2, area.left() - 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   text);
    }
    p.setPen(QPen(inkColour(), 1));
    p.drawLine(area.bottomLeft(), area.topLeft());
    p.drawLine(area.bottomLeft(), area.bottomRight());
    if (!d.isNull()) {
        p.drawLine(area.bottomLeft(), area.bottomLeft() + QPointF(d.x(), -d.y()));
        p.drawLine(area.bottomLeft() + QPointF(d.x(), -d.y()), area.bottomRight() + QPointF(d.x(), -d.y()));
    }

    // Category labels; when they do not fit, every k-th.
    const int n = categoryCount();
    if (n > 0) {
        const qreal slot = area.width() / n;
        qreal widest = 0;
        for (const QString& label : m_labels)
            widest = std::max(widest, fm.horizontalAdvance(label));
        // With a widest label of 46 and slots of 20, 50 / 20 rounds up to 3, so every third
        // category is labelled.
        const int every = std::max(1, int(std::ceil((widest + 4) / slot)));
        p.setPen(inkColour());
        for (int c = 0; c < n; c += every) {
            p.drawText(QRectF(area.left() + c * slot + slot / 2 - widest, area.bottom() + 4, 2 * widest, fm.height()),
                       Qt::AlignHCenter | Qt::AlignTop, m_labels[c]);
        }
    }

    p.save();
    paintValues(p, area);
    p.restore();
}

void SeriesChart::paintValueLabel(QPainter& painter, const QPointF& anchor, double value, qreal room) const {
    // A value above the maximum is drawn at the top of the plot; its label goes inside, below the top.
    const bool inside = value > m_maximum;
    if (value == 0.0)
        return;
    QFont small = font();
    // The floor of 6 also covers a font sized in pixels, whose point size Qt reports as -1.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() - 1.5));
    // The font and pen set here stay on the painter after a label written across, so a caller that
    // goes on drawing sets its own.
    painter.setFont(small);
    painter.setPen(inkColour());
    const QFontMetricsF fm(small);
    const QString text = amountText(value);
    const qreal w = fm.horizontalAdvance(text);
    if (w <= room + 2) {
        const qreal top = inside ? anchor.y() + 1 : anchor.y() - fm.height() - 1;
        painter.drawText(QRectF(anchor.x() - w / 2 - 2, top, w + 4, fm.height()), Qt::AlignCenter, text);
        return;
    }
    // Too narrow for the text across: written upwards from the anchor.
    painter.save();
    // After the turn the text runs upwards from this point. Inside the plot it therefore starts
    // its own length lower, ending 3 pixels below the anchor; otherwise it starts just above the
    // anchor.
    painter.translate(anchor.x() + fm.ascent() / 2 - 1, inside ? anchor.y() + 3 + w : anchor.y() - 2);
    painter.rotate(-90);
    painter.drawText(QPointF(0, 0), text);
    painter.restore();
}

QString SeriesChart::toolTipAt(const QPointF& pos) const {
    int series = -1;
    int category = -1;
    if (!hit(pos, &series, &category))
        return {};
    // One arg() call with all four texts replaces them in a single pass, so a "%1" within a label
    // is not taken for a placeholder.
    return QStringLiteral("%1 %2：%3%4")
        .arg(categoryLabel(category), seriesName(series), amountText(value(series, category)), m_unit);
}
