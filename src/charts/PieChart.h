#pragma once

#include "charts/ChartView.h"

#include <QColor>
#include <QVector>

// One slice per group, flat or with a 3-D look (tilted, with a rim); a caption above, a legend
// with values and shares beside it. Slices are outlined so that a near-white colour stays visible;
// slices of no positive value show in the legend only.
class PieChart : public ChartView {
    Q_OBJECT
public:
    struct Slice {
        QString label;
        double value = 0.0;
        QColor colour;
    };

    explicit PieChart(QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    void setUnit(const QString& unit);
    void set3D(bool on);
    bool is3D() const { return m_3d; }
    void setSlices(const QVector<Slice>& slices);
    const QVector<Slice>& slices() const { return m_slices; }

    // The slice drawn at a point, or -1.
    int sliceAt(const QPointF& pos) const;
    // The middle of a slice's top face; for tests and tooltips.
    QPointF sliceCentre(int slice) const;
    QString toolTipAt(const QPointF& pos) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Geometry {
        QRectF top;    // the ellipse of the top face
        qreal rim = 0; // height of the 3-D rim
        QRectF legend;
    };
    Geometry geometry() const;
    double positiveTotal() const;
    // Start and sweep in degrees (counter-clockwise from 3 o'clock) of each slice, clockwise from 12.
    QVector<QPair<double, double>> angles() const;

    QString m_caption;
    QString m_unit = QStringLiteral("元");
    bool m_3d = false;
    QVector<Slice> m_slices;
};
