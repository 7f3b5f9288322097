// Printing a sheet: the PDF (pages and text, read back with poppler), failures of the printer and
// of the output file, and the preview that paints only the pages in view.

#include "print/PrintSheet.h"
#include "print/SheetLayout.h"
#include "print/SheetPainter.h"
#include "print/SheetPreviewDialog.h"
#include "print/SheetPrinting.h"
#include "widgets/Dialogs.h"
#include "widgets/Messages.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// A titled list: row 0 the title merged over the columns, row 1 the column titles, then n rows.
std::shared_ptr<PrintSheet> titledList(int n, bool landscape = false) {
    // Body row r shows the number r + 1 and the income 100 + r, so number 31 goes with 130 and
    // number 32 with 131. The row patterns in the PDF tests depend on these pairs.
    auto sheet = std::make_shared<PrintSheet>(2 + n, 3);
    sheet->setText(0, 0, QStringLiteral("家庭收支明细"));
    sheet->merge({0, 0, 0, 2});
    sheet->setRowHeight(0, 150);
    sheet->setTextSize({0, 0, 0, 0}, 80);
    sheet->setAlignment({0, 0, 0, 0}, 5);
    const QStringList titles = {QStringLiteral("序号"), QStringLiteral("收支类别"), QStringLiteral("收入")};
    for (int c = 0; c < 3; ++c)
        sheet->setText(1, c, titles.at(c));
    for (int r = 0; r < n; ++r) {
        sheet->setText(2 + r, 0, QString::number(r + 1));
        sheet->setText(2 + r, 1, QStringLiteral("工资"));
        sheet->setText(2 + r, 2, QString::number(100 + r));
    }
    // The last index is 1 + n, so the column titles and every body row are 80 high and only the
    // title keeps 150. The header then takes 230 units of each page.
    sheet->setRowHeights(1, 1 + n, 80);
    sheet->addLines({1, 0, 1 + n, 2}, kLineGrid);
    sheet->setHeaderRows(2);
    PageSettings settings;
    settings.landscape = landscape;
    settings.pageNumberPosition = 5;
    sheet->setPageSettings(settings);
    return sheet;
}

// A tool that does not start, runs past 30 seconds or exits with an error yields a marker text.
// Checks on the output then fail with the tool's name in view, not with an empty string.
QString runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed>").arg(program);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Without a "Pages:" line, as after a failed run, the result is -1, which no real page count
// equals.
int pdfPages(const QString& path) {
    const QString info = runTool(QStringLiteral("pdfinfo"), {path});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Pages count from 1. Passing the same number as first and last page limits the text to that page,
// "-layout" keeps the cells of a row side by side for the row patterns, and the final "-" sends
// the text to standard output, where runTool reads it.
QString pdfPageText(const QString& path, int page) {
    const QString number = QString::number(page);
    return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), number, QStringLiteral("-l"), number,
                                                 QStringLiteral("-layout"), path, QStringLiteral("-")});
}

} // namespace

class TestSheetPrinting : public QObject {
    Q_OBJECT
private slots:
    void init();
    void pdfPagesAndText();
    void pdfPathNotWritable();
    void printedPagesFollowTheChosenRange_data();
    void printedPagesFollowTheChosenRange();
    void wrappedTextKeepsToWholeLines();
    void previewPaintsVisiblePagesOnly();
    void previewTurnsThePaper();
    void previewSavesPdfAndReportsPrinterFailure();
};

// Qt Test calls this before each test function and each data row. The shown messages are static
// state, so without clearing them a test that counts messages would also count those of earlier
// tests.
void TestSheetPrinting::init() {
    Messages::setTestMode(true);
    Messages::clearShown();
    Dialogs::setTestMode(true);
}

void TestSheetPrinting::pdfPagesAndText() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.pdf"));
    const auto sheet = titledList(1000);
    const SheetLayout layout = layoutSheet(*sheet);
    // A4 portrait, 10 mm margins, page numbers in the bottom margin: 2770 - 150 - 80 = 2540 of
    // body, 31 rows of 80 each.
    QCOMPARE(layout.pages.first(), (SheetPage{2, 33}));
    // Division rounded up: 1030 / 31 gives 33. The first 32 pages hold 992 rows and the last one
    // holds the remaining 8.
    const int pages = (1000 + 30) / 31;
    QCOMPARE(layout.pageCount(), pages);
    QVERIFY(SheetPrinting::writePdf(*sheet, path));
    QCOMPARE(pdfPages(path), pages);

    const QString first = pdfPageText(path, 1);
    QVERIFY2(first.contains(QStringLiteral("家庭收支明细")), qPrintable(first));
    QVERIFY(first.contains(QStringLiteral("收支类别")));
    QVERIFY(first.contains(QStringLiteral("第 1 页，共 %1 页").arg(pages)));
    // The word boundaries keep 31 from matching inside a longer number such as 131. Together with
    // the next check this pins the page break between rows 31 and 32.
    QVERIFY(QRegularExpression(QStringLiteral("\\b31\\s+工资\\s+130\\b")).match(first).hasMatch());
    QVERIFY(!QRegularExpression(QStringLiteral("\\b32\\s+工资")).match(first).hasMatch());
    // The title and the column titles repeat; the second page goes on at row 32.
    const QString second = pdfPageText(path, 2);
    QVERIFY(second.contains(QStringLiteral("家庭收支明细")));
    QVERIFY(second.contains(QStringLiteral("收支类别")));
    QVERIFY(QRegularExpression(QStringLiteral("\\b32\\s+工资\\s+131\\b")).match(second).hasMatch());
    QVERIFY(pdfPageText(path, pages).contains(QStringLiteral("1000")));

    // Landscape: fewer rows per page, more pages, and the PDF page is wider than high.
    const auto wide = titledList(1000, true);
    // Overwrites the portrait PDF. With 1900 units of body less the 230 of header, 20 rows fit, so
    // 1000 rows take 50 pages.
    QVERIFY(SheetPrinting::writePdf(*wide, path));
    QCOMPARE(pdfPages(path), layoutSheet(*wide).pageCount());
    QVERIFY(layoutSheet(*wide).pageCount() > pages);
    // A4 landscape in points; either the fractional or the rounded form of the size is accepted.
    QVERIFY(runTool(QStringLiteral("pdfinfo"), {path}).contains(QStringLiteral("841.89 x 595.276")) ||
            runTool(QStringLiteral("pdfinfo"), {path}).contains(QStringLiteral("842 x 595")));
}

// 1000 rows are 33 pages; the print dialog's range decides which of them are printed.
void TestSheetPrinting::printedPagesFollowTheChosenRange_data() {
    QTest::addColumn<int>("range"); // QPrinter::PrintRange
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("firstPage"); // as numbered on the page
    QTest::newRow("all") << int(QPrinter::AllPages) << 0 << 0 << 33 << 1;
    QTest::newRow("pages 3 to 5") << int(QPrinter::PageRange) << 3 << 5 << 3 << 3;
    QTest::newRow("page 33 alone") << int(QPrinter::PageRange) << 33 << 33 << 1 << 33;
    // The end is cut to the last page, so 32 to 99 prints pages 32 and 33.
    QTest::newRow("to past the end") << int(QPrinter::PageRange) << 32 << 99 << 2 << 32;
    // The test passes 7 as the current page, counted from 0, so the page printed is numbered 8.
    QTest::newRow("current page") << int(QPrinter::CurrentPage) << 0 << 0 << 1 << 8;
}

void TestSheetPrinting::printedPagesFollowTheChosenRange() {
    QFETCH(int, range);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, pages);
    QFETCH(int, firstPage);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("range.pdf"));
    const auto sheet = titledList(1000);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    SheetPrinting::applyPageSettings(printer, sheet->pageSettings());
    printer.setPrintRange(QPrinter::PrintRange(range));
    if (from > 0)
        printer.setFromTo(from, to);
    // The 7 is passed for every data row, but only the current page row expects it to matter.
    QVERIFY(SheetPrinting::print(*sheet, sheet->pageSettings(), printer, 7));
    QCOMPARE(pdfPages(path), pages);
    // The total stays 33 even when fewer pages are printed: the numbering follows the whole sheet,
    // not the chosen range.
    QVERIFY2(pdfPageText(path, 1).contains(QStringLiteral("第 %1 页，共 33 页").arg(firstPage)),
             qPrintable(pdfPageText(path, 1)));
    // The first body number of a page: page 8 starts at 31 * 7 + 1 = 218, page 33 at 993.
    QVERIFY(pdfPageText(path, 1).contains(QString::number(31 * (firstPage - 1) + 1)));
}

// A remark longer than its cell's lines shows the lines that fit, whole, and no part of the next.
void TestSheetPrinting::wrappedTextKeepsToWholeLines() {
    CellStyle style;
    const QFont font = SheetPainter::font(style, 40);
    const QFontMetricsF metrics(font);
    const QString remark = QStringLiteral("这是一条二十个字的备注文字用来测试单元格宽度");
    // Six characters wide, with one unit to spare for rounding, and two and a half lines high: two
    // lines fit and the third would be cut. The remark has 22 characters, so it needs more than
    // the 12 that two lines can hold.
    const QSizeF twoLines(6 * metrics.horizontalAdvance(QStringLiteral("这")) + 1, 2.5 * metrics.lineSpacing());
    const QString shown = SheetPainter::wholeLines(remark, font, twoLines);
    QVERIFY(remark.startsWith(shown));
    QVERIFY2(shown.size() >= 10 && shown.size() < remark.size(), qPrintable(shown));
    // Wraps the kept text again at the same width in a very high rectangle, so its height is
    // measured independently of wholeLines.
    const QRectF needed =
        metrics.boundingRect(QRectF(QPointF(0, 0), QSizeF(twoLines.width(), 1e6)), Qt::TextWordWrap, shown);
    QVERIFY(needed.height() <= twoLines.height());
    // What fits stays whole; a cell lower than a line still shows the first one.
    QCOMPARE(SheetPainter::wholeLines(QStringLiteral("午餐"), font, twoLines), QStringLiteral("午餐"));
    const QString first = SheetPainter::wholeLines(remark, font, QSizeF(twoLines.width(), 5));
    QVERIFY(!first.isEmpty() && first.size() < shown.size());
    // Explicit line breaks count as lines too, and the break after the last kept line is dropped.
    QCOMPARE(SheetPainter::wholeLines(QStringLiteral("第一行\n第二行\n第三行"), font, twoLines),
             QStringLiteral("第一行\n第二行"));
}

void TestSheetPrinting::pdfPathNotWritable() {
    const auto sheet = titledList(10);
    // No directory can be created under /proc, so this fails even when the tests run as root.
    QVERIFY(!SheetPrinting::writePdf(*sheet, QStringLiteral("/proc/no-such-dir/list.pdf")));
    QVERIFY(!SheetPrinting::writePdf(*sheet, QString()));
    QTemporaryDir dir;
    QVERIFY(!SheetPrinting::writePdf(*sheet, dir.path())); // a folder
}

void TestSheetPrinting::previewPaintsVisiblePagesOnly() {
    auto* preview = SheetPrinting::openPreview(titledList(100000), nullptr);
    // Becomes null once the dialog is deleted, which the raw pointer could not show.
    QPointer<SheetPreviewDialog> guard(preview);
    QCOMPARE(preview->windowTitle(), QStringLiteral("打印预览"));
    QVERIFY(preview->pageCount() > 3000);
    auto* view = preview->findChild<QAbstractScrollArea*>(QStringLiteral("pageView"));
    QVERIFY(view);
    // Grabbing renders the dialog at once, so the painted pages can be counted without waiting for
    // the event loop.
    const QImage first = preview->grab().toImage();
    QVERIFY(preview->paintedPageCount() >= 1);
    QVERIFY(preview->paintedPageCount() <= 3);
    QVERIFY(!first.isNull());
    preview->showPage(preview->pageCount() - 1);
    QCOMPARE(preview->currentPage(), preview->pageCount() - 1);
    preview->findChild<QAction*>(QStringLiteral("firstPageAction"))->trigger();
    QCOMPARE(preview->currentPage(), 0);
    preview->findChild<QAction*>(QStringLiteral("nextPageAction"))->trigger();
    QCOMPARE(preview->currentPage(), 1);
    // The jumps to the last page and back cross more than 3000 pages; painting those in between
    // would far exceed this limit.
    QVERIFY(preview->paintedPageCount() < 20);
    preview->close();
    // The deletion may need the event loop to run, so the check is repeated until it holds or
    // times out.
    QTRY_VERIFY(guard.isNull()); // deletes itself
}

void TestSheetPrinting::previewTurnsThePaper() {
    auto sheet = titledList(1000);
    SheetPreviewDialog preview(sheet);
    const int portraitPages = preview.pageCount();
    QVERIFY(!preview.pageSettings().landscape);
    preview.findChild<QAction*>(QStringLiteral("landscapeAction"))->trigger();
    QVERIFY(preview.pageSettings().landscape);
    QCOMPARE(preview.layout().paper, QSize(2970, 2100));
    QVERIFY(preview.pageCount() > portraitPages);
    // The sheet itself keeps its settings.
    QVERIFY(!sheet->pageSettings().landscape);
}

void TestSheetPrinting::previewSavesPdfAndReportsPrinterFailure() {
    QTemporaryDir dir;
    SheetPreviewDialog preview(titledList(100));
    // The sheet itself is portrait, where 100 rows take 4 pages against 5 in landscape. The page
    // count below therefore shows that the PDF follows the preview's settings.
    preview.setLandscape(true);
    const QString path = dir.filePath(QStringLiteral("预览.pdf"));
    // The preset path takes the place of the user's choice in the file dialog, so it must be set
    // before the action runs.
    Dialogs::presetPath(path);
    preview.findChild<QAction*>(QStringLiteral("pdfAction"))->trigger();
    QCOMPARE(pdfPages(path), preview.pageCount());
    QVERIFY(Messages::shown().isEmpty());

    Dialogs::presetPath(dir.path() + QStringLiteral("/missing/x.pdf"));
    preview.savePdf();
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().first().kind, Messages::Kind::Error);

    // Cancelled print dialog: nothing; accepted without a usable printer: an error.
    Messages::clearShown();
    Dialogs::presetPrinter(false);
    preview.printSheet();
    QVERIFY(Messages::shown().isEmpty());
    QPrinter missing;
    missing.setPrinterName(QStringLiteral("没有这台打印机"));
    // Calls print directly, so the failure is checked by the returned false and not by a message.
    QVERIFY(!SheetPrinting::print(*titledList(5), PageSettings(), missing));
}

// The preview dialogs are widgets and need a QApplication, which this macro creates; the guiless
// variant would not do.
QTEST_MAIN(TestSheetPrinting)
#include "TestSheetPrinting.moc"
