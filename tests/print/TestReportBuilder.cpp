/*
 * Checks how Report::build turns a list and a ReportRequest into a PrintSheet, then tries the
 * formula, date and title helpers directly. The sheet tests take a small list, choose columns by
 * their index in it, build, and read cells back by row and column. In these sheets rows 0 to 3 are
 * title, date, bar and header, so data begins at row 4; column 0 is the left bar, so printed
 * columns begin at 1.
 */
#include "ReportSamples.h"
#include "print/ReportBuilder.h"

#include <QTest>

namespace {

// A list like the journal's: id (hidden), 序号, 时间, 收入 (sorted, with its marker), 支出.
ReportSource sampleSource(const QVector<QStringList>& rows) {
    return reportSource({{QStringLiteral("id"), 0, Qt::AlignLeft},
                         {QStringLiteral("序号"), 40, Qt::AlignHCenter},
                         {QStringLiteral("时间"), 120, Qt::AlignLeft},
                         {QStringLiteral("收入 ↓"), 80, Qt::AlignRight},
                         {QStringLiteral("支出"), 80, Qt::AlignRight}},
                        rows);
}

// Incomes add up to 60.5 and expenses to 7.25, with the first expense left null; the totals and
// formula tests depend on these amounts. The ids 7 to 9 differ from the serial numbers 1 to 3, so
// a column index off by one shows as a wrong text.
QVector<QStringList> threeRows() {
    return {{QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("2024-03-05 08:00:00"), QStringLiteral("10"),
             QString()},
            {QStringLiteral("8"), QStringLiteral("2"), QStringLiteral("2024-03-05 09:00:00"), QStringLiteral("20.5"),
             QStringLiteral("3")},
            {QStringLiteral("9"), QStringLiteral("3"), QStringLiteral("2024-03-06 10:00:00"), QStringLiteral("30"),
             QStringLiteral("4.25")}};
}

// Reads a whole sheet row with both side bars, so the expected lists begin and end with an empty
// string.
QStringList rowTexts(const PrintSheet& sheet, int row) {
    QStringList texts;
    for (int col = 0; col < sheet.columnCount(); ++col)
        texts << sheet.text(row, col);
    return texts;
}

} // namespace

// Qt Test finds the private slots through the meta-object. A slot ending in _data fills a table
// for the slot of the same name without the ending, which then runs once for each table row.
class TestReportBuilder : public QObject {
    Q_OBJECT

private slots:
    void rowLayout_data();
    void rowLayout();
    void serialColumnBesideTheListsOwn();
    void recordCountRow();
    void statisticsKeepFractions();
    void computedColumns();
    void splicing_data();
    void splicing();
    void colourModes_data();
    void colourModes();
    void lineStyles_data();
    void lineStyles();
    void pageSettings();
    void texts();
};

// The row count is the items plus a frame. Title, date, bar, header and closing bar make 5; a
// totals row adds 1 and the remark block 3, so statistics with a remark over 3 items give 3 + 9 =
// 12.
void TestReportBuilder::rowLayout_data() {
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("remark");
    QTest::addColumn<int>("rows");

    // title, date, bar, header, n items, [totals], bar, [3 remark rows]
    QTest::newRow("no totals, no remark") << 3 << 0 << false << 3 + 5;
    QTest::newRow("record count") << 3 << 1 << false << 3 + 6;
    QTest::newRow("statistics and remark") << 3 << 2 << true << 3 + 9;
    QTest::newRow("empty list") << 0 << 1 << true << 9;
}

void TestReportBuilder::rowLayout() {
    QFETCH(int, items);
    QFETCH(int, mode);
    QFETCH(bool, remark);
    QFETCH(int, rows);

    ReportRequest request;
    request.title = QStringLiteral("收支报表");
    request.dateText = QStringLiteral("打印日期:2024年3月5日");
    request.columns = {2, 3};
    request.statistics.mode = ReportStatistics::Mode(mode);
    request.statistics.titles = {QStringLiteral("收入 ↓")};
    request.remark = remark ? QStringLiteral("备注文字") : QString();
    request.dataTextSize = 30;
    const PrintSheet sheet = Report::build(sampleSource(threeRows().mid(0, items)), request);

    QCOMPARE(sheet.rowCount(), rows);
    // Columns: left bar, the two chosen, right bar.
    QCOMPARE(sheet.columnCount(), 4);
    QCOMPARE(sheet.columnWidth(0), 1);
    // Widths are the list's own times 3.3: 120 gives 396 and 80 gives 264. The bars keep a width
    // of 1.
    QCOMPARE(sheet.columnWidth(1), 396);
    QCOMPARE(sheet.columnWidth(2), 264);
    QCOMPARE(sheet.columnWidth(3), 1);
    QCOMPARE(sheet.text(0, 1), QStringLiteral("收支报表"));
    QCOMPARE(sheet.text(1, 1), QStringLiteral("打印日期:2024年3月5日"));
    QCOMPARE(sheet.style(1, 1).alignment, 9);
    QCOMPARE(sheet.rowHeight(2), 1);
    QCOMPARE(sheet.style(2, 1).background, 0x000000u);
    QCOMPARE(rowTexts(sheet, 3), (QStringList{QString(), QStringLiteral("时间"), QStringLiteral("收入 ↓"), QString()}));
    QCOMPARE(sheet.rowHeight(3), 64);
    QVERIFY(sheet.style(3, 1).bold);
    QCOMPARE(sheet.style(3, 1).alignment, 5);
    QCOMPARE(sheet.headerRows(), 4);
    for (int i = 0; i < items; ++i) {
        QCOMPARE(sheet.text(4 + i, 2), threeRows()[i][3]);
        QCOMPARE(sheet.rowHeight(4 + i), 60);
        QCOMPARE(sheet.textSize(4 + i, 2), 30);
        QCOMPARE(sheet.style(4 + i, 1).alignment, 4); // left in the list
        QCOMPARE(sheet.style(4 + i, 2).alignment, 6); // right in the list
        QCOMPARE(sheet.style(4 + i, 0).background, 0x000000u); // the side bars
        QCOMPARE(sheet.style(4 + i, 3).background, 0x000000u);
    }
    // The closing bar follows the data and the optional totals row. With 3 items and mode 2 it is
    // row 4 + 3 + 1 = 8, and the remark takes rows 9 to 11.
    const int bottomBar = 4 + items + (mode ? 1 : 0);
    QCOMPARE(sheet.rowHeight(bottomBar), 1);
    QCOMPARE(sheet.style(bottomBar, 1).background, 0x000000u);
    if (remark) {
        QCOMPARE(sheet.text(bottomBar + 1, 0), QStringLiteral("备注文字"));
        QCOMPARE(sheet.style(bottomBar + 1, 0).alignment, 1);
        // The remark is one merged block of three rows, from the left bar's column to column 2,
        // the last chosen one.
        QCOMPARE(sheet.mergedRegion(bottomBar + 1, 0), (SheetRange{bottomBar + 1, 0, bottomBar + 3, 2}));
        QCOMPARE(sheet.rowHeight(bottomBar + 3), 150);
    }
}

// The added serial column and the list's own 序号 column can stand side by side under the same
// title. Position and width tell them apart: the added one comes first and is 130 wide, where the
// list's 40 times 3.3 would be 132.
void TestReportBuilder::serialColumnBesideTheListsOwn() {
    ReportRequest request;
    request.columns = {1, 3};
    request.serial = true;
    const PrintSheet sheet = Report::build(sampleSource(threeRows()), request);
    QCOMPARE(rowTexts(sheet, 3), (QStringList{QString(), QStringLiteral("序号"), QStringLiteral("序号"),
                                              QStringLiteral("收入 ↓"), QString()}));
    QCOMPARE(sheet.columnWidth(1), 130);
    QCOMPARE(rowTexts(sheet, 6), (QStringList{QString(), QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("30"),
                                              QString()}));
    QCOMPARE(sheet.style(6, 1).alignment, 5);
}

// Twelve items fill rows 4 to 15, so the count stands in row 16. Empty time and expense cells do
// not lower it.
void TestReportBuilder::recordCountRow() {
    QVector<QStringList> rows;
    for (int i = 0; i < 12; ++i)
        rows << QStringList{QString::number(i), QString::number(i + 1), QString(), QStringLiteral("1"), QString()};
    ReportRequest request;
    request.columns = {2, 3, 4};
    request.statistics.mode = ReportStatistics::Mode::Count;
    const PrintSheet sheet = Report::build(sampleSource(rows), request);
    // Row 17 of the report (from 1), after the left bar column.
    QCOMPARE(sheet.text(16, 1), QStringLiteral(" 合计共 12 条记录"));
    QVERIFY(sheet.style(16, 1).bold);
    QCOMPARE(sheet.rowHeight(16), 64);
    // Asking at column 2 returns the region that begins at column 1, so mergedRegion also answers
    // for a cell inside a block. Columns 1 to 3 are the chosen ones, without the bars.
    QCOMPARE(sheet.mergedRegion(16, 2), (SheetRange{16, 1, 16, 3}));
}

// The totals are 10 + 20.5 + 30 = 60.5 and 3 + 4.25 = 7.25. The label goes into the first printed
// column, 时间, which is not among the titles to sum.
void TestReportBuilder::statisticsKeepFractions() {
    ReportRequest request;
    request.columns = {2, 3, 4};
    request.statistics.mode = ReportStatistics::Mode::Sum;
    request.statistics.titles = {QStringLiteral("收入 ↓"), QStringLiteral("支出")};
    const PrintSheet sheet = Report::build(sampleSource(threeRows()), request);
    // Row 8 of the report; the empty expense cell adds nothing.
    QCOMPARE(rowTexts(sheet, 7), (QStringList{QString(), QStringLiteral("统 计"), QStringLiteral("60.5"),
                                              QStringLiteral("7.25"), QString()}));
    QVERIFY(sheet.style(7, 2).bold);
    QCOMPARE(sheet.style(7, 2).alignment, 5);

    // A sum past the largest number is a failed cell, never "inf".
    QVector<QStringList> huge = threeRows();
    // 1e308 fits in a double but twice that does not, as the limit is about 1.8e308. The income
    // total then prints empty while the expense total beside it keeps its value.
    huge[0][3] = huge[1][3] = QStringLiteral("1e308");
    const PrintSheet overflow = Report::build(sampleSource(huge), request);
    QCOMPARE(rowTexts(overflow, 7),
             (QStringList{QString(), QStringLiteral("统 计"), QString(), QStringLiteral("7.25"), QString()}));
}

// Computed columns follow the chosen list columns and are worked out for each item. A formula may
// name a column with or without its sort marker, and a title that matches no column counts as 0,
// so 2*[备注]+1 gives 1.
void TestReportBuilder::computedColumns() {
    QVector<QStringList> rows = threeRows();
    rows[1][4] = QStringLiteral("0"); // a division by zero in row 2; row 1's empty divisor fails too
    ReportRequest request;
    request.columns = {2, 3, 4};
    request.serial = true;
    request.customColumns = {{QStringLiteral("净额"), QStringLiteral("[收入]-[支出]")},
                             {QStringLiteral("比例"), QStringLiteral("[收入 ↓]/[支出]+[序号]*0")},
                             {QStringLiteral("外列"), QStringLiteral("2*[备注]+1")}};
    // Statistics can sum computed columns by name. For 净额 the items give 10, 20.5 and 25.75,
    // together 56.25.
    request.statistics.mode = ReportStatistics::Mode::Sum;
    request.statistics.titles = {QStringLiteral("净额"), QStringLiteral("比例")};
    const PrintSheet sheet = Report::build(sampleSource(rows), request);

    // bar, 序号, 时间, 收入, 支出, 净额, 比例, 外列, bar
    QCOMPARE(sheet.columnCount(), 9);
    QCOMPARE(sheet.text(3, 5), QStringLiteral("净额"));
    QCOMPARE(sheet.text(3, 7), QStringLiteral("外列"));
    // mid(5, 3) takes the three computed cells. An empty expense subtracts nothing, hence 10, but
    // dividing by it fails and leaves the second cell empty.
    QCOMPARE(rowTexts(sheet, 4).mid(5, 3), (QStringList{QStringLiteral("10"), QString(), QStringLiteral("1")}));
    QCOMPARE(rowTexts(sheet, 5).mid(5, 3), (QStringList{QStringLiteral("20.5"), QString(), QStringLiteral("1")}));
    QCOMPARE(rowTexts(sheet, 6).mid(5, 3),
             (QStringList{QStringLiteral("25.75"), QStringLiteral("7.058823529413"), QStringLiteral("1")}));
    QCOMPARE(sheet.style(5, 6).alignment, 5);
    // The failed cells are skipped by the statistics row.
    QCOMPARE(sheet.text(7, 5), QStringLiteral("56.25"));
    QCOMPARE(sheet.text(7, 6), QStringLiteral("7.058823529413"));
}

void TestReportBuilder::splicing_data() {
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("spliced");
    QTest::addColumn<QString>("printed");

    QTest::newRow("plain number") << QStringLiteral("[金额]*2") << QStringLiteral("12.5") << QStringLiteral("12.5*2")
                                  << QStringLiteral("25");
    // The amount is written out in plain digits before splicing, so the formula text holds no
    // exponent. The result still prints as 1e+15, because the printed form has too few digits to
    // show the added 1, the sixteenth digit.
    QTest::newRow("exponent amount as plain decimals")
        << QStringLiteral("[金额]+1") << QStringLiteral("1e+15") << QStringLiteral("1000000000000000+1")
        << QStringLiteral("1e+15");
    QTest::newRow("tiny exponent") << QStringLiteral("[金额]*1") << QStringLiteral("1.5e-11")
                                   << QStringLiteral("0.000000000015*1") << QStringLiteral("1.5e-11");
    QTest::newRow("letter case ignored") << QStringLiteral("[AMOUNT]+1") << QStringLiteral("2") << QStringLiteral("2+1")
                                         << QStringLiteral("3");
    QTest::newRow("inf reads as 0") << QStringLiteral("[金额]*2+1") << QStringLiteral("inf")
                                    << QStringLiteral("inf*2+1") << QStringLiteral("1");
    QTest::newRow("nan reads as 0") << QStringLiteral("[金额]+1") << QStringLiteral("nan") << QStringLiteral("nan+1")
                                    << QStringLiteral("1");
    // The cell's minus sign is spliced in without brackets, so the evaluator has to read 10--5 as
    // 10 - (-5) = 15.
    QTest::newRow("negative cell after minus") << QStringLiteral("10-[金额]") << QStringLiteral("-5")
                                               << QStringLiteral("10--5") << QStringLiteral("15");
    QTest::newRow("text cell") << QStringLiteral("[金额]+1") << QStringLiteral("早餐") << QStringLiteral("早餐+1")
                               << QStringLiteral("1");
    QTest::newRow("failed formula prints empty") << QStringLiteral("1/[金额]") << QStringLiteral("0")
                                                 << QStringLiteral("1/0") << QString();
    // 10^400 is beyond the range of a double, and such a result prints empty just as a failed one
    // does.
    QTest::newRow("not finite prints empty") << QStringLiteral("[金额]^400") << QStringLiteral("10")
                                             << QStringLiteral("10^400") << QString();
}

void TestReportBuilder::splicing() {
    QFETCH(QString, formula);
    QFETCH(QString, cell);
    QFETCH(QString, spliced);
    QFETCH(QString, printed);
    const QStringList titles = {QStringLiteral("金额 ↑"), QStringLiteral("amount")};
    const QStringList texts = {cell, cell};
    QCOMPARE(Report::spliceFormula(formula, titles, texts), spliced);
    QCOMPARE(Report::computedCellText(formula, titles, texts), printed);
}

void TestReportBuilder::colourModes_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QVector<quint32>>("expected"); // header, row 1 col 1, row 1 col 2, row 2 col 1, totals

    QTest::newRow("none") << 0 << QVector<quint32>{kNoColour, kNoColour, kNoColour, kNoColour, kNoColour};
    QTest::newRow("own pair") << 1
                              << QVector<quint32>{Report::kOwnHeaderColour, Report::kOwnDataColour,
                                                  Report::kOwnDataColour, Report::kOwnDataColour,
                                                  Report::kOwnHeaderColour};
    // Data rows count from 1, so the first takes the odd colour 0x222222 in both columns and the
    // second the even 0x333333. By columns, the first printed column is odd and the second even.
    // Header and totals share the header colour.
    QTest::newRow("by rows") << 2 << QVector<quint32>{0x111111u, 0x222222u, 0x222222u, 0x333333u, 0x111111u};
    QTest::newRow("by columns") << 3 << QVector<quint32>{0x111111u, 0x222222u, 0x333333u, 0x222222u, 0x111111u};
}

void TestReportBuilder::colourModes() {
    QFETCH(int, mode);
    QFETCH(QVector<quint32>, expected);
    ReportRequest request;
    request.columns = {2, 3};
    request.statistics.mode = ReportStatistics::Mode::Count;
    // The values are mode, header, odd and even colour. The own pair passes one data colour for
    // both odd and even.
    request.colours = mode == 1 ? ReportColours{1, Report::kOwnHeaderColour, Report::kOwnDataColour,
                                                Report::kOwnDataColour}
                                : ReportColours{mode, 0x111111u, 0x222222u, 0x333333u};
    if (mode == 0)
        request.colours = {};
    const PrintSheet sheet = Report::build(sampleSource(threeRows()), request);
    QCOMPARE((QVector<quint32>{sheet.style(3, 1).background, sheet.style(4, 1).background,
                               sheet.style(4, 2).background, sheet.style(5, 1).background,
                               sheet.style(7, 1).background}),
             expected);
}

void TestReportBuilder::lineStyles_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("betweenDataRows");
    QTest::addColumn<bool>("betweenDataColumns");
    QTest::addColumn<bool>("betweenHeaderColumns");

    QTest::newRow("template") << 0 << false << false << true;
    QTest::newRow("1 full grid") << 1 << true << true << true;
    QTest::newRow("2 no column lines") << 2 << false << false << false;
    QTest::newRow("3 row lines") << 3 << true << false << false;
    QTest::newRow("4 column lines") << 4 << false << true << true;
}

void TestReportBuilder::lineStyles() {
    QFETCH(int, style);
    QFETCH(bool, betweenDataRows);
    QFETCH(bool, betweenDataColumns);
    QFETCH(bool, betweenHeaderColumns);
    ReportRequest request;
    request.columns = {2, 3, 4};
    request.lineStyle = style;
    const PrintSheet sheet = Report::build(sampleSource(threeRows()), request);
    // Cell (4, 2) is the first data row and the middle one of three printed columns, so its bottom
    // and right edges are inner lines and not part of the outer frame.
    QCOMPARE(bool(sheet.edges(4, 2) & PrintSheet::EdgeBottom), betweenDataRows);
    QCOMPARE(bool(sheet.edges(4, 2) & PrintSheet::EdgeRight), betweenDataColumns);
    QCOMPARE(bool(sheet.edges(3, 2) & PrintSheet::EdgeRight), betweenHeaderColumns);
}

// Feeds numbers outside the useful range and checks what they become: -3 rows per page and page
// number position 9 both turn into 0, and text size 0 turns into 40.
void TestReportBuilder::pageSettings() {
    ReportRequest request;
    request.columns = {2};
    request.paper = 4;
    request.landscape = false;
    request.rowsPerPage = -3;
    request.pageNumberPosition = 9;
    request.dataTextSize = 0;
    const PrintSheet sheet = Report::build(sampleSource(threeRows()), request);
    const PageSettings& page = sheet.pageSettings();
    QCOMPARE(page.paper, SheetPaper::B4);
    QCOMPARE(page.landscape, false);
    QCOMPARE(page.marginLeft, 180);
    QCOMPARE(page.marginTop, 180);
    QCOMPARE(page.marginRight, 180);
    QCOMPARE(page.marginBottom, 180);
    QCOMPARE(page.rowsPerPage, 0);
    QCOMPARE(page.pageNumberPosition, 0);
    QVERIFY(page.fitToWidth);
    QCOMPARE(sheet.textSize(4, 1), 40);
}

void TestReportBuilder::texts() {
    QCOMPARE(Report::printDateText(QDate(2024, 3, 5)), QStringLiteral("打印日期:2024年3月5日"));
    QCOMPARE(Report::printDateText(QDate(2024, 12, 25)), QStringLiteral("打印日期:2024年12月25日"));
    QCOMPARE(Report::plainTitle(QStringLiteral("收入 ↓")), QStringLiteral("收入"));
    QCOMPARE(Report::plainTitle(QStringLiteral("收入 ↑")), QStringLiteral("收入"));
    // The marker is cut off together with the space before it. An arrow without that space counts
    // as part of the title and stays.
    QCOMPARE(Report::plainTitle(QStringLiteral("收入↓")), QStringLiteral("收入↓"));
}

// These tests create no widgets, so a QCoreApplication is enough. The moc include below is needed
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestReportBuilder)
#include "TestReportBuilder.moc"
