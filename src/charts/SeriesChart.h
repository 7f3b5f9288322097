#pragma once

#include "charts/ChartView.h"

#include <QColor>
#include <QStringList>
#include <QVector>

// A chart of series over labelled categories, with a value axis from 0 to a fixed maximum:
// axis with round ticks and the unit, category labels, legend, value labels. Bar and line
// charts paint the values themselves.
class SeriesChart : public ChartView {
    Q_OBJECT
public:
    explicit SeriesChart(QWidget* parent = nullptr);

    void setMaximum(double maximum);
    double maximum() const { return m_maximum; }
    void setUnit(const QString& unit);
    // Sets the number of series and categories; every value becomes 0.
    void setSeries(const QStringList& names, const QVector<QColor>& colours);
    void setCategories(const QStringList& labels);
    void setValue(int series, int category, double value);

    int seriesCount() const { return int(m_names.size()); }
    int categoryCount() const { return int(m_labels.size()); }
    QString seriesName(int series) const { return m_names.value(series); }
    QColor seriesColour(int series) const { return m_colours.value(series); }
    QString categoryLabel(int category) const { return m_labels.value(category); }
    double value(int series, int category) const;

    // Round tick values from 0 up to the maximum, for a maximum of that size.
    static QVector<double> ticks(double maximum);

    QString toolTipAt(const QPointF& pos) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The rectangle of the value axis (0 at the bottom, the maximum at the top) and the categories.
    QRectF plotArea() const;
    double yOf(double value, const QRectF& area) const;
    // Extra room at the right and top of the plot (the depth of 3-D bars).
    virtual QPointF depth() const { return {}; }
    virtual void paintValues(QPainter& painter, const QRectF& area) const = 0;
    // The series and category drawn at a point, or false.
    virtual bool hit(const QPointF& pos, int* series, int* category) const = 0;
    // A value label above a point; a value above the maximum keeps its label, inside the top of the plot.
    void paintValueLabel(QPainter& painter, const QPointF& anchor, double value, qreal room) const;

private:
    double m_maximum = 5000;
    QString m_unit = QStringLiteral("元");
    QStringList m_names;
    QVector<QColor> m_colours;
    QStringList m_labels;
    QVector<QVector<double>> m_values;
};
