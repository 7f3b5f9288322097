#pragma once

#include "charts/SeriesChart.h"

// Bars side by side per category, flat or with a 3-D look (oblique depth, darker side and top).
class BarChart : public SeriesChart {
    Q_OBJECT
public:
    explicit BarChart(QWidget* parent = nullptr);

    void set3D(bool on);
    bool is3D() const { return m_3d; }

    // The front face of a bar; empty for a value that draws no bar.
    QRectF barRect(int series, int category) const;

protected:
    QPointF depth() const override;
    void paintValues(QPainter& painter, const QRectF& area) const override;
    bool hit(const QPointF& pos, int* series, int* category) const override;

private:
    QRectF slotRect(const QRectF& area, int series, int category) const;
    bool m_3d = false;
};
