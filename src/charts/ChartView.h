#pragma once

#include <QWidget>

// What every chart of the program shares: a white canvas, the exact value under the mouse as a
// tooltip, and "保存图片" (PNG) in its context menu.
class ChartView : public QWidget {
    Q_OBJECT
public:
    explicit ChartView(QWidget* parent = nullptr);

    // Asks for a file name and saves the chart as a PNG picture; false when cancelled or failed.
    bool savePicture();

    // The tooltip text at a point of the widget; empty where nothing is drawn.
    virtual QString toolTipAt(const QPointF& pos) const = 0;

    // Colours of value texts and axes.
    static QColor inkColour();

protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};
