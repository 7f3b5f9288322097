/*
 * Tests the income and expense chart window against a small ledger with a fixed clock. Each test
 * builds its own ledger, opens the window, waits for the drawn signal and then reads the table,
 * the charts and the stored settings. Drawing runs asynchronously, so results may be read only
 * after that signal. The table holds net amounts for the listed categories, while the charts keep
 * income and expense apart and count unlisted categories too.
 */
#include "charts/BarChart.h"
#include "charts/ChartClock.h"
#include "charts/ComparisonChartWindow.h"
#include "charts/LineChart.h"
#include "export/TableFile.h"
#include "export/XlsWriter.h"
#include "storage/ChoiceList.h"
#include "storage/IniFile.h"
#include "support/TestApp.h"
#include "widgets/Dialogs.h"
#include "widgets/Launcher.h"
#include "widgets/Messages.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

namespace {

// The first amount counts as income and the second as expense. A failed check leaves only this
// helper, and the calling test runs on, but it is still recorded as failed.
void insert(AppState& state, const QString& addtime, const QVariant& lb, double q1, double q2) {
    QVERIFY(state.mainDb.exec(
        QStringLiteral("INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, userid) VALUES (?,?,?,?,?,?)"),
        {addtime, lb, q1, q2, QStringLiteral("现金"), state.ledgerId}));
}

// Names the missing child before a null pointer is returned, as callers use the result without
// checking it.
template <typename T> T* child(QWidget& w, const char* name) {
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qWarning("no child %s", name);
    return found;
}

// Gives both columns of each log entry joined by a bar, oldest first.
QStringList logNames(AppState& state) {
    QStringList names;
    Query q = state.logDb.query(QStringLiteral("SELECT name, nl FROM log_orvinta ORDER BY id"));
    while (q.next())
        names << q.text(0) + QLatin1Char('|') + q.text(1);
    return names;
}

// Signing in comes first, since insert() stores the current ledger's id with every record. The log
// is switched on before any window opens, so that the opening can be found in it.
struct Fixture {
    TestApp app;
    Fixture() {
        app.signIn();
        app.enableLog();
        ChoiceList::writeText(app.state(), ChoiceList::kCategories, QStringLiteral("餐饮\r\n工资\r\n交通"));
        AppState& s = app.state();
        insert(s, QStringLiteral("2024-02-01 00:00:00"), QStringLiteral("餐饮"), 0, 30);
        // The last second of February, with the next record on the first second of March: together
        // they show whether a month ends in the right place.
        insert(s, QStringLiteral("2024-02-29 23:59:59"), QStringLiteral("工资"), 8000, 0);
        insert(s, QStringLiteral("2024-03-01 00:00:00"), QStringLiteral("工资"), 9000, 0);
        insert(s, QStringLiteral("2024-05-10 12:00:00"), QStringLiteral("餐饮"), 0, 45.5);
        // 其他 is not among the three listed categories and lies in another year, so only the yearly
        // view meets it.
        insert(s, QStringLiteral("2021-06-10 12:00:00"), QStringLiteral("其他"), 70, 0);
    }
};

// Opens the window and waits for its first drawing.
std::unique_ptr<ComparisonChartWindow> openWindow(AppState& state) {
    auto w = std::make_unique<ComparisonChartWindow>(state, nullptr);
    // The unique_ptr owns the window; if closing deleted it as well, it would be destroyed twice.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    QSignalSpy drawn(w.get(), &ComparisonChartWindow::drawn);
    if (drawn.isEmpty())
        drawn.wait(5000);
    return w;
}

void drawAgain(ComparisonChartWindow& w) {
    // Watching starts before the click, so the signal cannot be missed however quickly the drawing
    // ends.
    QSignalSpy drawn(&w, &ComparisonChartWindow::drawn);
    QTest::mouseClick(child<QPushButton>(w, "drawButton"), Qt::LeftButton);
    QVERIFY(drawn.wait(5000));
}

// Reports a hidden column as 0, which lets one list check both visibility and width.
QList<int> widths(QTableView* table) {
    QList<int> result;
    for (int c = 0; c < table->model()->columnCount(); ++c)
        result << (table->isColumnHidden(c) ? 0 : table->columnWidth(c));
    return result;
}

} // namespace

// Qt Test calls init() before and cleanup() after each test, also when it fails. No test relies on
// what another one left behind in the ledger.
class TestComparisonChartWindow : public QObject {
    Q_OBJECT
private slots:
    void init() {
        Messages::setTestMode(true);
        Messages::clearShown();
        // Fixes today as 10 February 2024, a leap year, on which the preselected year and month
        // and the 29 day columns depend.
        setChartClock([] { return QDateTime(QDate(2024, 2, 10), QTime(9, 30)); });
    }
    // The clock is shared by the whole process, and one test sets it to 1980, so it is taken away
    // again each time.
    void cleanup() { setChartClock(nullptr); }

    void openingShowsThisMonthByDay();
    void viewsAndSavedScale();
    void yearlyViewEndsAtTheCurrentYear();
    void chartKinds();
    void emptyColumns();
    void newDrawingWhileOneRuns();
    void closingWhileDrawing();
    void tableExport();
};

void TestComparisonChartWindow::openingShowsThisMonthByDay() {
    Fixture f;
    AppState& state = f.app.state();
    // A broken stored scale is not used as it stands.
    IniFile::write(state.dataDir + QStringLiteral("qvzb.ini"), QStringLiteral("Orvinta记账本"), QStringLiteral("a"),
                   QStringLiteral("abc"));
    auto w = openWindow(state);
    QCOMPARE(w->windowTitle(), QStringLiteral("收入、支出的图表"));
    QCOMPARE(w->size(), QSize(950, 600));
    QVERIFY(child<QRadioButton>(*w, "dailyButton")->isChecked());
    QVERIFY(child<QRadioButton>(*w, "flatBarButton")->isChecked());
    auto* yearBox = child<QComboBox>(*w, "yearBox");
    // The list runs from five years back up to the current year: 2019 to 2024.
    QCOMPARE(yearBox->count(), 6);
    QCOMPARE(yearBox->itemText(0), QStringLiteral("2019"));
    QCOMPARE(yearBox->currentText(), QStringLiteral("2024"));
    QCOMPARE(child<QComboBox>(*w, "monthBox")->currentText(), QStringLiteral("2"));
    auto* categories = child<QComboBox>(*w, "categoryBox");
    // 全部 comes first, then the three listed categories in their stored order.
    QCOMPARE(categories->count(), 4);
    QCOMPARE(categories->itemText(0), QStringLiteral("全部"));
    QCOMPARE(categories->itemText(3), QStringLiteral("交通"));

    // February of a leap year: 29 day columns, the 29th's last second in, March 1st out.
    const QStringList titles = w->tableTitles();
    // The category, 29 days, a narrow empty column and the total make 32.
    QCOMPARE(titles.size(), 1 + 29 + 2);
    QCOMPARE(titles.first(), QStringLiteral("类别"));
    QCOMPARE(titles.at(29), QStringLiteral("29日"));
    QCOMPARE(titles.last(), QStringLiteral("合计"));
    auto* table = child<QTableView>(*w, "chartTable");
    QCOMPARE(widths(table).mid(0, 2), (QList<int>{200, 60}));
    // Column 30 is the empty separator, 5 wide, and column 31 the total.
    QCOMPARE(widths(table).mid(30), (QList<int>{5, 70}));
    const QList<QStringList> rows = w->tableRows();
    // Three categories, an empty row and the total row.
    QCOMPARE(rows.size(), 5);
    // The table shows income minus expense, so an expense of 30 alone becomes -30.
    QCOMPARE(rows[0].at(1), QStringLiteral("-30"));
    QCOMPARE(rows[1].at(29), QStringLiteral("8000"));
    QCOMPARE(rows[1].last(), QStringLiteral("8000"));
    QCOMPARE(rows[3], QStringList(32));
    QCOMPARE(rows[4].first(), QStringLiteral("合计"));
    // 8000 - 30 = 7970. The 9000 of 1 March is not in it.
    QCOMPARE(rows[4].last(), QStringLiteral("7970"));

    auto* bars = child<BarChart>(*w, "barChart");
    QVERIFY(bars->isVisible());
    QVERIFY(!bars->is3D());
    QCOMPARE(bars->categoryCount(), 29);
    QCOMPARE(bars->seriesName(0), QStringLiteral("收入"));
    QCOMPARE(bars->seriesColour(0), QColor(0, 255, 0));
    QCOMPARE(bars->seriesColour(1), QColor(255, 0, 0));
    // Chart categories count from 0, so index 28 is the 29th; in the table the same day is column
    // 29, behind the category name.
    QCOMPARE(bars->value(0, 28), 8000.0);
    // The chart has a series of its own for expenses and keeps them positive, unlike the table.
    QCOMPARE(bars->value(1, 0), 30.0);
    // The stored text is no number, so the default of 50000 is used.
    QCOMPARE(bars->maximum(), 50000.0);
    // Opening reads the scale; only "确定" writes it.
    QCOMPARE(
        IniFile::read(state.dataDir + QStringLiteral("qvzb.ini"), QStringLiteral("Orvinta记账本"), QStringLiteral("a")),
        QStringLiteral("abc"));
    // Opening the window writes one log entry, and drawing again adds none.
    QCOMPARE(logNames(state), QStringList{QStringLiteral("查看对比图表|")});
    drawAgain(*w);
    QCOMPARE(logNames(state).size(), 1);
}

void TestComparisonChartWindow::viewsAndSavedScale() {
    Fixture f;
    AppState& state = f.app.state();
    auto w = openWindow(state);
    const QString ini = state.dataDir + QStringLiteral("qvzb.ini");
    // Each view has its own stored scale: a for days, b for months and c for quarters. This one is
    // written after the window opened, so it must be read when the view changes.
    IniFile::write(ini, QStringLiteral("Orvinta记账本"), QStringLiteral("c"), QStringLiteral("30000"));

    // A view button changes the selectors only.
    QTest::mouseClick(child<QRadioButton>(*w, "quarterlyButton"), Qt::LeftButton);
    QVERIFY(!child<QComboBox>(*w, "monthBox")->isVisible());
    QCOMPARE(child<QComboBox>(*w, "maxScaleBox")->currentText(), QStringLiteral("30000"));
    // The table still has its 32 daily columns, since nothing has been drawn yet.
    QCOMPARE(w->tableTitles().size(), 32);

    auto* scale = child<QComboBox>(*w, "maxScaleBox");
    // A negative scale is refused: the default replaces it in the box, in the file and in the
    // chart.
    scale->setEditText(QStringLiteral("-5"));
    drawAgain(*w);
    QCOMPARE(IniFile::read(ini, QStringLiteral("Orvinta记账本"), QStringLiteral("c")), QStringLiteral("50000"));
    QCOMPARE(scale->currentText(), QStringLiteral("50000"));
    QCOMPARE(w->tableTitles(), (QStringList{"类别", "第1季度", "第2季度", "第3季度", "第4季度", "", "合计"}));
    // The four quarters share 680 in equal parts of 170; the columns around them keep their
    // widths.
    QCOMPARE(widths(child<QTableView>(*w, "chartTable")), (QList<int>{200, 170, 170, 170, 170, 5, 70}));
    QCOMPARE(w->tableRows()[0], (QStringList{"餐饮", "-30", "-45.5", "", "", "", "-75.5"}));
    // 8000 from February and 9000 from March fall into the same quarter.
    QCOMPARE(w->tableRows()[1], (QStringList{"工资", "17000", "", "", "", "", "17000"}));
    // 17000 - 30 = 16970 for the first quarter, and less 45.5 from the second makes 16924.5. The
    // record of 2021 is not part of this year.
    QCOMPARE(w->tableRows()[4], (QStringList{"合计", "16970", "-45.5", "", "", "", "16924.5"}));
    QCOMPARE(child<BarChart>(*w, "barChart")->maximum(), 50000.0);

    // One category: a single row, its total, no total row.
    QTest::mouseClick(child<QRadioButton>(*w, "monthlyButton"), Qt::LeftButton);
    // Index 0 is 全部, so 2 selects 工资.
    child<QComboBox>(*w, "categoryBox")->setCurrentIndex(2);
    // Larger than a 32-bit integer can hold; it must be stored unchanged.
    scale->setEditText(QStringLiteral("99999999999"));
    drawAgain(*w);
    QCOMPARE(IniFile::read(ini, QStringLiteral("Orvinta记账本"), QStringLiteral("b")), QStringLiteral("99999999999"));
    QCOMPARE(w->tableRows().size(), 1);
    QCOMPARE(w->tableRows()[0].first(), QStringLiteral("工资"));
    QCOMPARE(w->tableRows()[0].mid(1, 3), (QStringList{"", "8000", "9000"}));
    QCOMPARE(w->tableRows()[0].last(), QStringLiteral("17000"));
    auto* bars = child<BarChart>(*w, "barChart");
    QCOMPARE(bars->value(1, 1), 0.0); // the expense of 餐饮 is filtered out
    QCOMPARE(bars->value(0, 2), 9000.0);
}

void TestComparisonChartWindow::yearlyViewEndsAtTheCurrentYear() {
    Fixture f;
    auto w = openWindow(f.app.state());
    QTest::mouseClick(child<QRadioButton>(*w, "yearlyButton"), Qt::LeftButton);
    auto* yearBox = child<QComboBox>(*w, "yearBox");
    // In the yearly view this box no longer holds years but how many of them to show, 1 to 10,
    // with 5 preselected.
    QCOMPARE(yearBox->count(), 10);
    QCOMPARE(yearBox->itemText(0), QStringLiteral("1"));
    QCOMPARE(yearBox->currentText(), QStringLiteral("5"));
    drawAgain(*w);
    // Five years ending with the current one: 2024 - 5 + 1 = 2020 is the first.
    QCOMPARE(w->tableTitles().mid(1, 5), (QStringList{"2020年", "2021年", "2022年", "2023年", "2024年"}));
    QCOMPARE(widths(child<QTableView>(*w, "chartTable")).mid(0, 3), (QList<int>{200, 140, 140}));
    // 其他 is in no table row but counts in the chart.
    auto* bars = child<BarChart>(*w, "barChart");
    // Index 1 is 2021, whose only record belongs to the unlisted category.
    QCOMPARE(bars->value(0, 1), 70.0);
    // Column 2 is 2021 as well. The total row adds up the listed categories only and so stays
    // empty there.
    QCOMPARE(w->tableRows().last().at(2), QString());
    QCOMPARE(bars->value(0, 4), 17000.0);

    // Index 2 stands for three years, 2022 to 2024.
    yearBox->setCurrentIndex(2);
    drawAgain(*w);
    QCOMPARE(w->tableTitles().mid(1, 3), (QStringList{"2022年", "2023年", "2024年"}));
    // The years share a width of 700: 700 / 3 gives 233, as 700 / 5 gave 140 above.
    QCOMPARE(widths(child<QTableView>(*w, "chartTable")).at(1), 233);

    // A clock before 2000 builds the lists around 2018.
    setChartClock([] { return QDateTime(QDate(1980, 1, 1), QTime(0, 0)); });
    // Changing the view fills the year list anew and reads the clock again. The last of the six
    // entries is then 2018 instead of 1980.
    QTest::mouseClick(child<QRadioButton>(*w, "monthlyButton"), Qt::LeftButton);
    QCOMPARE(yearBox->itemText(5), QStringLiteral("2018"));
}

void TestComparisonChartWindow::chartKinds() {
    Fixture f;
    auto w = openWindow(f.app.state());
    auto* bars = child<BarChart>(*w, "barChart");
    auto* line = child<LineChart>(*w, "lineChart");
    // The chart kind, like the view, takes effect with the next drawing.
    QTest::mouseClick(child<QRadioButton>(*w, "bar3DButton"), Qt::LeftButton);
    drawAgain(*w);
    QVERIFY(bars->isVisible());
    QVERIFY(bars->is3D());
    QVERIFY(!line->isVisible());
    QTest::mouseClick(child<QRadioButton>(*w, "lineButton"), Qt::LeftButton);
    drawAgain(*w);
    QVERIFY(!bars->isVisible());
    QVERIFY(line->isVisible());
    // Both charts occupy the same place and only one is visible, so switching must not move
    // anything.
    QCOMPARE(line->geometry(), bars->geometry());
    QCOMPARE(line->value(0, 28), 8000.0);

    // Layout: the chart is 325 lower than the window; a double click moves the border by 100.
    QCOMPARE(line->height(), 600 - 325);
    w->shiftBorder();
    QCOMPARE(line->height(), 175);
    // The table has to follow the border without a gap. QRect::bottom() is the last row inside the
    // chart, hence the + 1.
    QCOMPARE(child<QTableView>(*w, "chartTable")->y(), line->geometry().bottom() + 1);
    // The second call moves the border back, so it works as a switch and does not add up.
    w->shiftBorder();
    QCOMPARE(line->height(), 275);
}

void TestComparisonChartWindow::emptyColumns() {
    Fixture f;
    auto w = openWindow(f.app.state());
    QTest::mouseClick(child<QRadioButton>(*w, "monthlyButton"), Qt::LeftButton);
    drawAgain(*w);
    auto* table = child<QTableView>(*w, "chartTable");
    auto* action = child<QAction>(*w, "emptyColumnsAction");
    // The text names what the next click will do, not the present state.
    QCOMPARE(action->text(), QStringLiteral("隐藏空列"));
    // Only month columns without any amount are hidden; the separator and the total stay, although
    // the separator is always empty.
    action->trigger();
    QCOMPARE(action->text(), QStringLiteral("显示空列"));
    // Months 2, 3 and 5 have records of listed categories.
    QCOMPARE(widths(table), (QList<int>{200, 0, 100, 100, 0, 100, 0, 0, 0, 0, 0, 0, 0, 5, 70}));
    action->trigger();
    QCOMPARE(action->text(), QStringLiteral("隐藏空列"));
    const QList<int> all{200, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 5, 70};
    QCOMPARE(widths(table), all);
    // A new drawing shows every column, also while empty ones are being hidden.
    action->trigger();
    // Hiding belongs to the table as drawn. A new drawing may fill other columns, so it starts
    // with all of them shown.
    drawAgain(*w);
    QCOMPARE(widths(table), all);
}

void TestComparisonChartWindow::newDrawingWhileOneRuns() {
    Fixture f;
    auto w = openWindow(f.app.state());
    // Created after the window's first drawing, so that one does not count here.
    QSignalSpy drawn(w.get(), &ComparisonChartWindow::drawn);
    QTest::mouseClick(child<QRadioButton>(*w, "monthlyButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*w, "drawButton"), Qt::LeftButton);
    QTest::mouseClick(child<QRadioButton>(*w, "quarterlyButton"), Qt::LeftButton);
    // The second drawing is requested without returning to a wait, while the first may still be
    // running.
    QTest::mouseClick(child<QPushButton>(*w, "drawButton"), Qt::LeftButton);
    // Both conditions are needed: no drawing may be running, and at least one must have finished.
    QTRY_VERIFY(!w->isDrawing() && !drawn.isEmpty());
    // Leaves time for a late result of the first drawing, which would otherwise overwrite the
    // second one unnoticed.
    QTest::qWait(50);
    // Whatever the first drawing got to, the last one is what shows.
    QCOMPARE(w->tableTitles().size(), 7);
    // Four quarters; the monthly drawing would have left 12 categories.
    QCOMPARE(child<BarChart>(*w, "barChart")->categoryCount(), 4);
}

void TestComparisonChartWindow::closingWhileDrawing() {
    Fixture f;
    // Created without openWindow(), so the window still deletes itself on closing, and the
    // QPointer shows when that has happened.
    QPointer<ComparisonChartWindow> w = new ComparisonChartWindow(f.app.state(), nullptr);
    w->show();
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("drawButton")), Qt::LeftButton);
    // Nothing waits for the drawing first: closing has to cope with one under way and still end in
    // deletion.
    w->close();
    QTRY_VERIFY(w.isNull());
}

QTEST_MAIN(TestComparisonChartWindow)
#include "TestComparisonChartWindow.moc"

// The table menu's export writes the table as an XLS file and opens that file.
void TestComparisonChartWindow::tableExport() {
    Fixture f;
    auto w = openWindow(f.app.state());
    // The expected content is read from the model before the export, so the file is compared with
    // what the table shows and not with fixed figures.
    const QAbstractItemModel* table = child<QTableView>(*w, "chartTable")->model();
    QList<QStringList> rows;
    QStringList titles;
    for (int c = 0; c < table->columnCount(); ++c)
        titles << table->headerData(c, Qt::Horizontal).toString();
    rows << titles;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < table->columnCount(); ++c)
            row << table->index(r, c).data().toString();
        rows << row;
    }
    // Rules out a table with hardly any rows, for which the comparison below would mean little.
    QVERIFY(rows.size() > 2);
    Dialogs::setTestMode(true);
    Launcher::setTestMode(true);
    const QString path = f.app.state().runDir + QStringLiteral("/XLS/table.xls");
    // The path and the filter are the answers to the save dialog and must be in place before the
    // action is triggered.
    Dialogs::presetPath(path);
    Dialogs::presetFilter(kXlsFilter);
    child<QAction>(*w, "exportTableAction")->trigger();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file must match byte for byte what the writer makes of the same rows, titles first.
    QCOMPARE(file.readAll(), xlsFromRows(rows));
    // The last request to the launcher must be for the exported file.
    QVERIFY(Launcher::requests().last().contains(QStringLiteral("table.xls")));
    QVERIFY(Messages::shown().isEmpty());
}
