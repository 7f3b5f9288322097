/*
 * Tests the chart widgets without the windows around them: axis ticks, bar and pie geometry,
 * tooltips and saving as a picture. The geometry tests ask a chart where it puts a value, then
 * feed that position back into its hit test, so no pixel positions are fixed here. Most charts are
 * never shown, and each gets its size from an explicit resize.
 */
#include "charts/BarChart.h"
#include "charts/LineChart.h"
#include "charts/PieChart.h"
#include "support/ShownText.h"
#include "support/TestFiles.h"
#include "widgets/Dialogs.h"
#include "widgets/Messages.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

class TestCharts : public QObject {
    Q_OBJECT
private slots:
    void init() {
        Messages::setTestMode(true);
        // Messages are collected globally, so a count in one test would otherwise include those of
        // earlier tests.
        Messages::clearShown();
        Dialogs::setTestMode(true);
    }

    void ticks_data();
    void ticks();
    void barsAndTooltips();
    void pieSlices();
    void toolTipShowsNamesAsTyped();
    void savePicture();
};

void TestCharts::ticks_data() {
    QTest::addColumn<double>("maximum");
    QTest::addColumn<QVector<double>>("ticks");
    QTest::newRow("5000") << 5000.0 << QVector<double>{0, 1000, 2000, 3000, 4000, 5000};
    QTest::newRow("30000") << 30000.0 << QVector<double>{0, 5000, 10000, 15000, 20000, 25000, 30000};
    QTest::newRow("10") << 10.0 << QVector<double>{0, 2, 4, 6, 8, 10};
    // The step is a round number, here 200, and the last tick stays below the maximum: 1200, not
    // 1234 or 1400.
    QTest::newRow("not a round maximum") << 1234.0 << QVector<double>{0, 200, 400, 600, 800, 1000, 1200};
}

void TestCharts::ticks() {
    QFETCH(double, maximum);
    QFETCH(QVector<double>, ticks);
    QCOMPARE(SeriesChart::ticks(maximum), ticks);
    // A huge scale still gives a handful of ticks.
    QVERIFY(SeriesChart::ticks(99999999999.0).size() <= 11);
}

void TestCharts::barsAndTooltips() {
    BarChart chart;
    // Bar positions follow from the widget's size, so it is set before any of them is asked for.
    chart.resize(600, 300);
    chart.setSeries({QStringLiteral("收入"), QStringLiteral("支出")}, {Qt::green, Qt::red});
    chart.setCategories({QStringLiteral("1月"), QStringLiteral("2月")});
    chart.setMaximum(1000);
    chart.setValue(0, 0, 500);
    // Arguments are series, category, value. This one is far above the maximum of 1000, while the
    // other bar is exactly half of it.
    chart.setValue(1, 0, 2500.75);
    const QRectF half = chart.barRect(0, 0);
    const QRectF clipped = chart.barRect(1, 0);
    // A bar above the maximum ends at the top of the axis, not beyond the chart.
    QCOMPARE(clipped.bottom(), half.bottom());
    // The clipped bar fills the axis, so it is twice as high as the bar for 500. The small
    // tolerance allows for floating-point rounding.
    QVERIFY(qAbs(clipped.height() - 2 * half.height()) < 0.01);
    QVERIFY(clipped.top() > 0);
    // No value was set for 2月, so there is no bar.
    QVERIFY(chart.barRect(0, 1).isEmpty());
    // Clipping affects the drawing only; the tooltip still gives the full amount.
    QCOMPARE(chart.toolTipAt(clipped.center()), QStringLiteral("1月 支出：2500.75元"));
    QCOMPARE(chart.toolTipAt(half.center()), QStringLiteral("1月 收入：500元"));
    QCOMPARE(chart.toolTipAt(QPointF(2, 2)), QString());
    chart.set3D(true);
    QVERIFY(chart.barRect(0, 0).height() < half.height()); // the depth takes room above the plot
    QCOMPARE(chart.toolTipAt(chart.barRect(1, 0).center()), QStringLiteral("1月 支出：2500.75元"));

    LineChart line;
    line.resize(600, 300);
    line.setSeries({QStringLiteral("收入")}, {Qt::green});
    line.setCategories({QStringLiteral("1日"), QStringLiteral("2日")});
    line.setValue(0, 1, 12.5);
    // The position is 3 pixels off in both directions: a point of a line must also react near its
    // centre.
    QCOMPARE(line.toolTipAt(line.pointOf(0, 1) + QPointF(3, 3)), QStringLiteral("2日 收入：12.5元"));
}

void TestCharts::pieSlices() {
    PieChart pie;
    pie.resize(700, 500);
    // The sum is 120, so 90 is 75.0%. The slice of 0 stays in the list and keeps its index, which
    // leaves 工资 at index 2.
    pie.setSlices({{QStringLiteral("餐饮"), 30, Qt::white},
                   {QStringLiteral("交通"), 0, Qt::blue},
                   {QStringLiteral("工资"), 90, Qt::red}});
    for (bool threeD : {false, true}) {
        pie.set3D(threeD);
        QCOMPARE(pie.sliceAt(pie.sliceCentre(0)), 0);
        QCOMPARE(pie.sliceAt(pie.sliceCentre(2)), 2);
        QCOMPARE(pie.sliceCentre(1), QPointF()); // a slice of 0 has no area
        QCOMPARE(pie.toolTipAt(pie.sliceCentre(2)), QStringLiteral("工资：90元（75.0%）"));
        // Outside the pie the hit test answers -1, because 0 is a valid slice.
        QCOMPARE(pie.sliceAt(QPointF(1, 1)), -1);
    }
}

// A category named like markup shows in the tooltip as it was typed.
void TestCharts::toolTipShowsNamesAsTyped() {
    PieChart pie;
    pie.resize(700, 500);
    pie.setSlices({{QStringLiteral("<b>餐饮</b>"), 30, Qt::white}, {QStringLiteral("工资"), 90, Qt::red}});
    // Shown because the tooltip is produced by a real event here and not by asking toolTipAt().
    pie.show();
    const QPoint at = pie.sliceCentre(0).toPoint();
    // Sending the event directly avoids moving the mouse and waiting for the tooltip delay.
    QHelpEvent help(QEvent::ToolTip, at, pie.mapToGlobal(at));
    QApplication::sendEvent(&pie, &help);
    QLabel* tip = toolTipLabel();
    QVERIFY(tip);
    QCOMPARE(shownText(tip), QStringLiteral("<b>餐饮</b>：30元（25.0%）"));
}

void TestCharts::savePicture() {
    QTemporaryDir dir;
    PieChart pie;
    pie.resize(300, 200);
    pie.setSlices({{QStringLiteral("餐饮"), 30, Qt::green}});
    // The name has no extension; the file is expected with .png added, in the size of the widget.
    Dialogs::presetPath(dir.filePath(QStringLiteral("饼图")));
    QVERIFY(pie.savePicture());
    QImage saved(dir.filePath(QStringLiteral("饼图.png")));
    QCOMPARE(saved.size(), QSize(300, 200));

    // Cancelled: nothing written, nothing said.
    Dialogs::presetPath(QString());
    QVERIFY(!pie.savePicture());
    QVERIFY(Messages::shown().isEmpty());

    // A folder that does not exist: an error, no file.
    Dialogs::presetPath(dir.filePath(QStringLiteral("没有/图.png")));
    QVERIFY(!pie.savePicture());
    // Exactly one message: the successful and the cancelled save before it must have added none.
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().first().kind, Messages::Kind::Error);
}

QTEST_MAIN(TestCharts)
#include "TestCharts.moc"
