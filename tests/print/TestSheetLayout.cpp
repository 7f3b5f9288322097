// The sheet model and its pagination: rows per page, paper height, merged blocks, fit to width.

#include "print/PrintSheet.h"
#include "print/SheetLayout.h"

#include <QtTest>

namespace {

// A header row and n body rows of height h on an A4 portrait page with 10 mm margins and no
// page numbers: 2770 units of body height.
PrintSheet listSheet(int n, int h = 100, int headerRows = 1) {
    PrintSheet sheet(headerRows + n, 3);
    sheet.setRowHeights(0, sheet.rowCount() - 1, h);
    sheet.setHeaderRows(headerRows);
    return sheet;
}

QVector<SheetPage> pagesOf(const PrintSheet& sheet) {
    return layoutSheet(sheet).pages;
}

} // namespace

class TestSheetLayout : public QObject {
    Q_OBJECT
private slots:
    void rowsPerPage_data();
    void rowsPerPage();
    void byPaperHeight();
    void mergedBlockKeptTogether();
    void everyPageAdvances();
    void fitToWidth_data();
    void fitToWidth();
    void pageNumberBand();
    void linesByMask();
    void insertingMovesMergesAndLines();
    void stylesAreShared();
    void textsSurviveBlocksEditsAndCopies();
};

void TestSheetLayout::rowsPerPage_data() {
    QTest::addColumn<int>("perPage");
    QTest::addColumn<QVector<SheetPage>>("pages");
    // 2770 units hold 26 body rows below the 100-unit header.
    QTest::newRow("0 paginates by height") << 0 << QVector<SheetPage>{{1, 27}, {27, 41}};
    QTest::newRow("negative paginates by height") << -1 << QVector<SheetPage>{{1, 27}, {27, 41}};
    QTest::newRow("15 per page") << 15 << QVector<SheetPage>{{1, 16}, {16, 31}, {31, 41}};
    QTest::newRow("1 per page") << 1 << [] {
        QVector<SheetPage> pages;
        for (int r = 1; r <= 40; ++r)
            pages.append({r, r + 1});
        return pages;
    }();
    QTest::newRow("more than fit breaks by height") << 100 << QVector<SheetPage>{{1, 27}, {27, 41}};
}

void TestSheetLayout::rowsPerPage() {
    QFETCH(int, perPage);
    QFETCH(QVector<SheetPage>, pages);
    PrintSheet sheet = listSheet(40);
    PageSettings settings;
    settings.rowsPerPage = perPage;
    sheet.setPageSettings(settings);
    QCOMPARE(pagesOf(sheet), pages);
}

void TestSheetLayout::byPaperHeight() {
    PrintSheet sheet = listSheet(10, 250);
    sheet.setRowHeight(0, 100);
    PageSettings settings;
    settings.landscape = true; // 2100 high: 1900 of body, 100 of header → 7 rows of 250
    sheet.setPageSettings(settings);
    const SheetLayout layout = layoutSheet(sheet);
    QCOMPARE(layout.paper, QSize(2970, 2100));
    QCOMPARE(layout.body, QRect(100, 100, 2770, 1900));
    QCOMPARE(layout.pages, (QVector<SheetPage>{{1, 8}, {8, 11}}));

    // An empty list still prints its header on one page.
    QCOMPARE(pagesOf(listSheet(0)), (QVector<SheetPage>{{1, 1}}));
    // Header rows beyond the sheet count as the whole sheet.
    PrintSheet headerOnly = listSheet(0, 100, 1);
    headerOnly.setHeaderRows(9);
    QCOMPARE(layoutSheet(headerOnly).headerRows, 1);
}

void TestSheetLayout::mergedBlockKeptTogether() {
    PrintSheet sheet = listSheet(30);
    // Rows 25 … 28 (a remark block) would straddle the break after row 26.
    sheet.merge({25, 0, 28, 2});
    QCOMPARE(pagesOf(sheet), (QVector<SheetPage>{{1, 25}, {25, 31}}));

    // A block taller than a page breaks where it must.
    PrintSheet tall = listSheet(60);
    tall.merge({1, 0, 60, 0});
    QCOMPARE(pagesOf(tall), (QVector<SheetPage>{{1, 27}, {27, 53}, {53, 61}}));
}

void TestSheetLayout::everyPageAdvances() {
    // Rows taller than the page, a header taller than the page, margins past the paper: one
    // row per page, and pagination ends.
    PrintSheet sheet = listSheet(5, 5000);
    QCOMPARE(pagesOf(sheet).size(), 5);
    PrintSheet header = listSheet(3, 100, 1);
    header.setRowHeight(0, 9000);
    QCOMPARE(pagesOf(header), (QVector<SheetPage>{{1, 2}, {2, 3}, {3, 4}}));
    PrintSheet margins = listSheet(4);
    PageSettings settings;
    settings.marginTop = 3000;
    settings.marginBottom = 3000;
    margins.setPageSettings(settings);
    QCOMPARE(pagesOf(margins).size(), 4);
}

void TestSheetLayout::fitToWidth_data() {
    QTest::addColumn<QVector<int>>("widths");
    QTest::addColumn<bool>("fit");
    QTest::addColumn<double>("scale");
    // The printable width of A4 portrait with 5 mm side margins is 2000.
    QTest::newRow("narrower, fit") << QVector<int>{1, 265, 265} << true << 1.0;
    QTest::newRow("exactly the width") << QVector<int>{1000, 1000} << true << 1.0;
    QTest::newRow("nine columns past the page")
        << QVector<int>{120, 150, 265, 265, 265, 265, 265, 265, 265} << true << 2000.0 / 2125.0;
    QTest::newRow("past the page, no fit") << QVector<int>{1500, 1500} << false << 1.0;
}

void TestSheetLayout::fitToWidth() {
    QFETCH(QVector<int>, widths);
    QFETCH(bool, fit);
    QFETCH(double, scale);
    PrintSheet sheet(41, int(widths.size()));
    for (int c = 0; c < widths.size(); ++c)
        sheet.setColumnWidth(c, widths.at(c));
    sheet.setRowHeights(0, 40, 100);
    sheet.setHeaderRows(1);
    PageSettings settings;
    settings.marginLeft = 50;
    settings.marginRight = 50;
    settings.fitToWidth = fit;
    sheet.setPageSettings(settings);
    const SheetLayout layout = layoutSheet(sheet);
    QCOMPARE(layout.body.width(), 2000);
    QVERIFY(qAbs(layout.scale - scale) < 1e-9);
    // Scaled down, more rows fit on a page.
    const int firstPageRows = layout.pages.first().endRow - layout.pages.first().firstRow;
    QCOMPARE(firstPageRows, int((2770 / layout.scale - 100 + 1e-6) / 100));
}

void TestSheetLayout::pageNumberBand() {
    PrintSheet sheet = listSheet(40);
    PageSettings settings;
    settings.marginTop = 0;
    settings.marginBottom = 20; // smaller than the band: the band takes room from the body
    settings.pageNumberPosition = 5;
    sheet.setPageSettings(settings);
    SheetLayout layout = layoutSheet(sheet);
    QCOMPARE(layout.body, QRect(100, 0, 1900, 2970 - kPageNumberBand));
    QCOMPARE(layout.pageNumberArea, QRect(100, 2970 - kPageNumberBand, 1900, kPageNumberBand));
    QCOMPARE(layout.pageNumberAlignment, 5);
    settings.pageNumberPosition = 1;
    settings.marginTop = 200;
    sheet.setPageSettings(settings);
    layout = layoutSheet(sheet);
    QCOMPARE(layout.body.top(), 200);
    QCOMPARE(layout.pageNumberArea, QRect(100, 70, 1900, kPageNumberBand));
    QCOMPARE(layout.pageNumberAlignment, 4);
    QCOMPARE(pageNumberText(2, 7), QStringLiteral("第 2 页，共 7 页"));
}

void TestSheetLayout::linesByMask() {
    using E = PrintSheet::Edge;
    PrintSheet sheet(4, 4);
    sheet.addLines({1, 1, 2, 2}, kLineFrame);
    QCOMPARE(int(sheet.edges(1, 1)), E::EdgeLeft | E::EdgeTop);
    QCOMPARE(int(sheet.edges(2, 2)), E::EdgeRight | E::EdgeBottom);
    QCOMPARE(int(sheet.edges(0, 0)), 0);
    sheet.addLines({1, 1, 2, 2}, kLineBetweenRows | kLineBetweenColumns);
    QCOMPARE(int(sheet.edges(1, 1)), E::EdgeLeft | E::EdgeTop | E::EdgeRight | E::EdgeBottom);
    // Removing the lines between columns clears both sides of each line.
    sheet.addLines({1, 2, 2, 2}, kLineLeft);
    sheet.removeLines({1, 1, 2, 2}, kLineBetweenColumns);
    QCOMPARE(int(sheet.edges(1, 1)) & E::EdgeRight, 0);
    QCOMPARE(int(sheet.edges(1, 2)) & E::EdgeLeft, 0);
    QCOMPARE(int(sheet.edges(1, 1)) & E::EdgeLeft, int(E::EdgeLeft));
    // A region past the sheet is cut to it.
    sheet.addLines({3, 0, 9, 9}, kLineBottom);
    QCOMPARE(int(sheet.edges(3, 3)), int(E::EdgeBottom));
}

void TestSheetLayout::insertingMovesMergesAndLines() {
    PrintSheet sheet(5, 1);
    sheet.setText(2, 0, QStringLiteral("标题"));
    sheet.merge({2, 0, 2, 0}); // one cell: nothing
    QVERIFY(sheet.mergedRegions().isEmpty());
    sheet.insertColumns(1, 3);
    sheet.merge({2, 1, 2, 3});
    sheet.addLines({4, 1, 4, 3}, kLineGrid);
    sheet.insertColumns(1, 1);
    QCOMPARE(sheet.mergedRegion(2, 3), (SheetRange{2, 2, 2, 4}));
    QCOMPARE(int(sheet.edges(4, 2)) & PrintSheet::EdgeLeft, int(PrintSheet::EdgeLeft));
    QCOMPARE(sheet.text(2, 0), QStringLiteral("标题"));
    sheet.insertRows(3, 2);
    QCOMPARE(sheet.rowCount(), 7);
    QCOMPARE(sheet.mergedRegion(2, 2), (SheetRange{2, 2, 2, 4}));
    QCOMPARE(int(sheet.edges(6, 2)) & PrintSheet::EdgeTop, int(PrintSheet::EdgeTop));
    QCOMPARE(sheet.rowHeight(3), 59);
    sheet.removeRows(2, 1);
    QVERIFY(sheet.mergedRegions().isEmpty());
    QCOMPARE(sheet.text(9, 9), QString());
    // An overlapping merge replaces the old block.
    sheet.merge({0, 0, 1, 1});
    sheet.merge({1, 1, 2, 2});
    QCOMPARE(sheet.mergedRegions(), (QVector<SheetRange>{{1, 1, 2, 2}}));
}

void TestSheetLayout::stylesAreShared() {
    PrintSheet sheet(1000, 5);
    sheet.setTextSize({0, 0, 999, 4}, 30);
    sheet.setBold({0, 0, 0, 4}, true);
    sheet.setAlignment({0, 0, 999, 4}, 5);
    sheet.setAlignment({0, 0, 999, 4}, 12); // ignored
    sheet.setBackground({1, 0, 999, 0}, 0xDEDFCE);
    QCOMPARE(sheet.style(0, 0).bold, true);
    QCOMPARE(sheet.style(5, 0).bold, false);
    QCOMPARE(sheet.style(5, 0).background, 0xDEDFCEu);
    QCOMPARE(sheet.style(5, 1).background, kNoColour);
    QCOMPARE(sheet.textSize(999, 4), 30);
    QCOMPARE(sheet.style(999, 4).alignment, 5);
    QCOMPARE(sheet.textSize(-1, 0), 40);
    // Cells share a handful of styles, not one each.
    QVERIFY(sheet.memoryBytes() < 5000 * 64);
}

// Texts are packed into shared blocks: a text longer than a block, a block filled up, a text set
// again, a copy edited afterwards and the texts moving with inserted rows and columns.
void TestSheetLayout::textsSurviveBlocksEditsAndCopies() {
    PrintSheet sheet(3, 2);
    const QString huge(700000, QChar(0x4E00)); // above a block's size
    sheet.setText(0, 0, QStringLiteral("序号"));
    sheet.setText(0, 1, huge);
    for (int i = 0; i < 40000; ++i) // fills more than one block
        sheet.setText(1, 0, QStringLiteral("第%1行").arg(i));
    sheet.setText(2, 1, QString());
    QCOMPARE(sheet.text(0, 0), QStringLiteral("序号"));
    QCOMPARE(sheet.text(0, 1), huge);
    QCOMPARE(sheet.text(1, 0), QStringLiteral("第39999行"));
    QVERIFY(sheet.text(2, 1).isEmpty());
    QVERIFY(sheet.textView(5, 0).isEmpty());

    PrintSheet copy = sheet;
    copy.setText(0, 0, QStringLiteral("改过"));
    copy.setText(2, 0, copy.textView(1, 0)); // a text of its own blocks
    QCOMPARE(sheet.text(0, 0), QStringLiteral("序号"));
    QVERIFY(sheet.text(2, 0).isEmpty());
    QCOMPARE(copy.text(0, 0), QStringLiteral("改过"));
    QCOMPARE(copy.text(2, 0), QStringLiteral("第39999行"));

    copy.insertRows(0, 1);
    copy.insertColumns(0, 1);
    QCOMPARE(copy.text(1, 2), huge);
    QCOMPARE(copy.text(3, 1), QStringLiteral("第39999行"));
}

QTEST_GUILESS_MAIN(TestSheetLayout)
#include "TestSheetLayout.moc"
