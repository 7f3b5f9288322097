#pragma once

#include "charts/SeriesChart.h"

// One line per series through the category points, with markers and value labels.
class LineChart : public SeriesChart {
    Q_OBJECT
public:
    explicit LineChart(QWidget* parent = nullptr);

    QPointF pointOf(int series, int category) const;

protected:
    void paintValues(QPainter& painter, const QRectF& area) const override;
    bool hit(const QPointF& pos, int* series, int* category) const override;

private:
    QPointF pointIn(const QRectF& area, int series, int category) const;
};
