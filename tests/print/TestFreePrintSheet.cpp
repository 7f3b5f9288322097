// Free print without a window: print.ini (defaults, the " 1" values, saving only the switch,
// broken files) and the sheet the options make (widths, fit, pagination values, lines, fonts).

#include "print/FreePrintSettings.h"
#include "print/FreePrintSheet.h"
#include "print/SheetLayout.h"
#include "storage/Gbk.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a grid whose cells name their own origin as "row-column", the row counted from 1 and the
// column from 0. "3-0" is the third row's first cell, so a test can tell a reordered column from a
// shifted row.
PrintSourceGrid grid(const QStringList& titles, int rows) {
    PrintSourceGrid g;
    g.titles = titles;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < titles.size(); ++c)
            g.append(QStringLiteral("%1-%2").arg(r + 1).arg(c));
    // The cells were appended row by row, all columns of one row before the next; the grid has no
    // other record of where a cell belongs.
    return g;
}

// Gives the print order that keeps every source column in its place: 0, 1, 2 and so on up to the
// column count.
QVector<int> allColumns(const PrintSourceGrid& g) {
    QVector<int> columns;
    for (int c = 0; c < g.columnCount(); ++c)
        columns.append(c);
    return columns;
}

// Encodes a test's text as it would lie on disk: GBK with CRLF line ends. The text must use a bare
// \n, since an \r\n already in it would become \r\r\n.
QByteArray iniBytes(const QString& text) {
    return Gbk::encode(QString(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once per row. The tests share no members, and those that need a file make their own temporary
// folder.
class TestFreePrintSheet : public QObject {
    Q_OBJECT
private slots:
    void defaultsWithoutFile_data();
    void defaultsWithoutFile();
    void readsStoredValues();
    void roundTrip();
    void saveOffWritesOnlyTheSwitch();
    void columnFlags_data();
    void columnFlags();
    void titleFont_data();
    void titleFont();
    void sheetRows();
    void columnWidthsAndFit_data();
    void columnWidthsAndFit();
    void fitsThePaperItIsPrintedOn_data();
    void fitsThePaperItIsPrintedOn();
    void numberOptions_data();
    void numberOptions();
    void lineStyles_data();
    void lineStyles();
};

void TestFreePrintSheet::defaultsWithoutFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    // A null array stands for no file at all, while the "" of the next row is empty but not null,
    // so there a file of zero bytes is written.
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("empty") << QByteArray("");
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end. Nine bytes are spelled out and the tenth is the literal's own terminator.
    QTest::newRow("garbage") << QByteArray("\x00\xff\xfe\x81[\x01\x02=\x03", 10);
    // The 标题 key is one that print.ini uses too, but under a foreign section, so its value must
    // not reach the options.
    QTest::newRow("another program") << QByteArray("[Settings]\r\nWidth=3\r\n标题=x\r\n");
    // The section name is cut off before its closing bracket, so no section is ever opened.
    QTest::newRow("truncated") << iniBytes(QStringLiteral("[高级表格"));
}

void TestFreePrintSheet::defaultsWithoutFile() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("print.ini"));
    if (!bytes.isNull())
        QVERIFY(writeFileBytes(path, bytes));
    const FreePrintOptions o = FreePrintSettings::read(path);
    // Comparing with a fresh object shows that nothing was read from the file. The literals below
    // are still needed: a changed default would alter both sides here and go unnoticed.
    QCOMPARE(o, FreePrintOptions());
    QCOMPARE(o.title, QStringLiteral("高级表格自由打印"));
    QCOMPARE(o.font, QStringLiteral("黑体,22"));
    QCOMPARE(o.paperIndex, 1);       // A4
    QCOMPARE(o.orientationIndex, 1); // landscape
    QCOMPARE(o.rowHeight, QStringLiteral("100"));
    QCOMPARE(o.lineStyle, 1);
    QVERIFY(o.rowsPerPage.isEmpty() && o.textSize.isEmpty() && o.columnFlags.isEmpty());
    QVERIFY(!o.saveSettings && !o.selectAll);
}

// Reads two hand-written files, one with usable values in odd spellings and one with values to be
// rejected, so reading is tested apart from what writeAll produces.
void TestFreePrintSheet::readsStoredValues() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("print.ini"));
    QVERIFY(writeFileBytes(path, iniBytes(QStringLiteral("[高级表格打印]\n标题=家庭账\n纸型= 1\n打印方向=0\n线型= 3 \n"
                                                         "保存配置=真\n全选=真 \n行数=\n行高=x\n"))));
    FreePrintOptions o = FreePrintSettings::read(path);
    QCOMPARE(o.title, QStringLiteral("家庭账"));
    QCOMPARE(o.paperIndex, 1);
    QCOMPARE(o.orientationIndex, 0);
    QCOMPARE(o.lineStyle, 3);
    QVERIFY(o.saveSettings);
    QVERIFY(o.selectAll); // whitespace around values is the profile format's, not the value's
    QCOMPARE(o.rowsPerPage, QString());
    // Row height is kept as text even when it is no number. It is turned into a number only when
    // the sheet is built, where numberOptions expects such text to give 100.
    QCOMPARE(o.rowHeight, QStringLiteral("x"));
    // Line styles other than 2 … 4, and list indexes out of range, give the first style, A4 and
    // landscape.
    QVERIFY(
        writeFileBytes(path, iniBytes(QStringLiteral("[高级表格打印]\n线型=5\n纸型=9\n打印方向=-1\n保存配置=是\n"))));
    o = FreePrintSettings::read(path);
    QCOMPARE(o.lineStyle, 1);
    QCOMPARE(o.paperIndex, 1);
    QCOMPARE(o.orientationIndex, 1);
    // Only 真 was seen to turn the switch on; 是 also means yes, but reads as off.
    QVERIFY(!o.saveSettings);
}

// Writes every option, checks the text of the file, then reads it back. The last step needs a path
// that fails for any user: nothing can be created under /proc, not even by root.
void TestFreePrintSheet::roundTrip() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("print.ini"));
    FreePrintOptions o;
    // The outer spaces are there to be lost and the inner one to be kept, as the expected line
    // 标题=二〇二四年 明细 shows.
    o.title = QStringLiteral("  二〇二四年 明细  ");
    o.font = QStringLiteral(" 宋体,14 ");
    o.paperIndex = 7;
    o.orientationIndex = 0;
    o.rowsPerPage = QStringLiteral(" 30");
    o.rowHeight = QStringLiteral("80");
    o.lineStyle = 1;
    o.textSize = QStringLiteral("35");
    o.saveSettings = true;
    o.selectAll = true;
    o.columnFlags = QStringLiteral("1,0,1");
    QVERIFY(FreePrintSettings::writeAll(path, o));
    const QString text = Gbk::decode(readFileBytes(path));
    QVERIFY(text.startsWith(QStringLiteral("[高级表格打印]\r\n")));
    // Each line is looked for on its own, so the order of the keys is left open but their spelling
    // is not. Line style 1 is written with a space before the digit, paper 7 and orientation 0
    // without one.
    for (const QString& line :
         {QStringLiteral("标题=二〇二四年 明细\r\n"), QStringLiteral("字体=宋体,14\r\n"), QStringLiteral("纸型=7\r\n"),
          QStringLiteral("打印方向=0\r\n"), QStringLiteral("行数=30\r\n"), QStringLiteral("线型= 1\r\n"),
          QStringLiteral("保存配置=真\r\n"), QStringLiteral("全选=真\r\n"), QStringLiteral("打印字段=1,0,1\r\n")})
        QVERIFY2(text.contains(line), qPrintable(line));
    // The three padded values come back trimmed, for example " 30" as "30"; the other fields must
    // return exactly as they were set.
    FreePrintOptions expected = o;
    expected.title = o.title.trimmed();
    expected.font = o.font.trimmed();
    expected.rowsPerPage = QStringLiteral("30");
    QCOMPARE(FreePrintSettings::read(path), expected);

    // A long title keeps every character.
    o.title = QString(1000, QChar(0x8D26));
    // The title is 1000 characters of two bytes each in GBK, so a reader with a fixed buffer
    // shorter than 2000 bytes would cut it.
    QVERIFY(FreePrintSettings::writeAll(path, o));
    QCOMPARE(FreePrintSettings::read(path).title, o.title);
    // A folder that cannot be written reports it.
    QVERIFY(!FreePrintSettings::writeAll(QStringLiteral("/proc/none/print.ini"), o));
}

// Turning saving off must change one value in the file and leave the options saved earlier alone,
// so they are there again when the user switches it back on.
void TestFreePrintSheet::saveOffWritesOnlyTheSwitch() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("print.ini"));
    FreePrintOptions o;
    o.title = QStringLiteral("保存过的标题");
    o.lineStyle = 3;
    o.saveSettings = true;
    QVERIFY(FreePrintSettings::writeAll(path, o));
    const QByteArray before = readFileBytes(path);
    QVERIFY(FreePrintSettings::writeSaveOff(path));
    const QByteArray after = readFileBytes(path);
    // Turning 假 back into 真 in the new bytes must give the old file exactly. This also covers what
    // reading back would miss, such as key order, spacing and line ends.
    QCOMPARE(QByteArray(after).replace(Gbk::encode(QStringLiteral("保存配置=假")),
                                       Gbk::encode(QStringLiteral("保存配置=真"))),
             before);
    FreePrintOptions expected = o;
    expected.saveSettings = false;
    QCOMPARE(FreePrintSettings::read(path), expected);

    // Without a file it writes the switch alone.
    const QString fresh = dir.filePath(QStringLiteral("fresh.ini"));
    QVERIFY(FreePrintSettings::writeSaveOff(fresh));
    QCOMPARE(Gbk::decode(readFileBytes(fresh)), QStringLiteral("[高级表格打印]\r\n保存配置=假\r\n"));
}

void TestFreePrintSheet::columnFlags_data() {
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QVector<bool>>("checked");
    QTest::newRow("never saved") << QString() << QVector<bool>{true, true, true, true};
    // The number of flags must equal the number of columns. Three flags for four columns are
    // dropped as a whole, so the 0 in second place unchecks nothing.
    QTest::newRow("three flags, four columns") << "1,0,1" << QVector<bool>{true, true, true, true};
    QTest::newRow("one per column") << "1,0,1,0" << QVector<bool>{true, false, true, false};
    // Splitting at the commas gives "x", " 0", an empty text and "0". Only the last is exactly
    // "0", so the second column stays checked because of its space.
    QTest::newRow("anything but 0 checks") << "x, 0,,0" << QVector<bool>{true, true, true, false};
}

// The 4 is the number of columns in the list being shown, against which the flags are counted. The
// last check goes the other way, from check marks to the text that is saved.
void TestFreePrintSheet::columnFlags() {
    QFETCH(QString, flags);
    QFETCH(QVector<bool>, checked);
    QCOMPARE(FreePrintSettings::checkedColumns(flags, 4), checked);
    QCOMPARE(FreePrintSettings::columnFlags({true, false, true}), QStringLiteral("1,0,1"));
}

// Face and size stand or fall together: if either part is unusable, both defaults are taken. "楷体"
// alone gives 黑体 at 22 rather than 楷体 at 22, and ",12" loses its 12.
void TestFreePrintSheet::titleFont_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("size");
    QTest::newRow("saved") << "宋体,14"
                           << "宋体" << 14;
    QTest::newRow("dialog's family") << "WenQuanYi Micro Hei,30"
                                     << "WenQuanYi Micro Hei" << 30;
    QTest::newRow("empty") << ""
                           << "黑体" << 22;
    QTest::newRow("no comma") << "楷体"
                              << "黑体" << 22;
    QTest::newRow("no face") << ",12"
                             << "黑体" << 22;
    QTest::newRow("size not a number") << "宋体,大"
                                       << "黑体" << 22;
    QTest::newRow("size zero") << "宋体,0"
                               << "黑体" << 22;
}

void TestFreePrintSheet::titleFont() {
    QFETCH(QString, text);
    QFETCH(QString, face);
    QFETCH(int, size);
    const FreePrintSheet::TitleFont font = FreePrintSheet::titleFont(text);
    QCOMPARE(font.face, face);
    QCOMPARE(font.size, size);
}

// Pins the fixed plan of a sheet: title in row 2, column headers in row 4, data from row 5, and a
// narrow column 0 to the left of the printed ones. Other tests here use these row and column
// numbers directly.
void TestFreePrintSheet::sheetRows() {
    const PrintSourceGrid g = grid({QStringLiteral("序号"), QStringLiteral("时间"), QStringLiteral("收入")}, 3);
    FreePrintOptions o;
    o.title = QStringLiteral("  账目  ");
    o.font = QStringLiteral("宋体,20");
    // Columns in print order: 收入, then 序号.
    const PrintSheet sheet = FreePrintSheet::build(g, {2, 0}, o);
    // Four rows above the header, the header itself and three data rows make 8. Column 0 and the
    // two chosen columns make 3.
    QCOMPARE(sheet.rowCount(), 8);
    QCOMPARE(sheet.columnCount(), 3);
    const int heights[] = {25, 25, 153, 25, 100, 100, 100, 100};
    for (int r = 0; r < 8; ++r)
        QCOMPARE(sheet.rowHeight(r), heights[r]);
    QCOMPARE(sheet.columnWidth(0), 1);
    QCOMPARE(sheet.text(2, 1), QStringLiteral("账目"));
    // The question is asked at the second cell of the title, so the answer must be the whole
    // merged area, not just the cell that holds the text.
    QCOMPARE(sheet.mergedRegion(2, 2), (SheetRange{2, 1, 2, 2}));
    QCOMPARE(sheet.style(2, 1).bold, true);
    QCOMPARE(sheet.style(2, 1).alignment, 5);
    QCOMPARE(sheet.style(2, 1).face, QStringLiteral("宋体"));
    QCOMPARE(sheet.textSize(2, 1), 100);
    QCOMPARE(sheet.text(4, 1), QStringLiteral("收入"));
    QCOMPARE(sheet.text(4, 2), QStringLiteral("序号"));
    // Sheet column 1 shows source column 2, because the order passed in was {2, 0}. The cell's own
    // text proves it: row 1, column 2.
    QCOMPARE(sheet.text(5, 1), QStringLiteral("1-2"));
    QCOMPARE(sheet.text(7, 2), QStringLiteral("3-0"));
    QCOMPARE(sheet.style(6, 2).alignment, 5);
    QCOMPARE(sheet.textSize(6, 2), 40);
    // Rows 0 to 4 count as header, title included, so row 5 is the first that pagination hands
    // out.
    QCOMPARE(sheet.headerRows(), 5);
    const PageSettings& page = sheet.pageSettings();
    QCOMPARE(page.paper, SheetPaper::A4);
    QVERIFY(page.landscape);
    QCOMPARE(page.marginLeft, 50);
    QCOMPARE(page.marginTop, 0);
    QCOMPARE(page.marginRight, 50);
    QCOMPARE(page.marginBottom, 100);
    QCOMPARE(page.pageNumberPosition, 5);

    // A title of spaces prints an empty title row; an empty list prints its header.
    o.title = QStringLiteral("   ");
    o.paperIndex = 7;
    o.orientationIndex = 0;
    const PrintSheet empty = FreePrintSheet::build(grid({QStringLiteral("时间")}, 0), {0}, o);
    // Four rows above the header plus the header, with no data rows. The blank title empties its
    // row but does not remove it, so the header stays at row 4.
    QCOMPARE(empty.rowCount(), 5);
    QCOMPARE(empty.text(2, 1), QString());
    QCOMPARE(empty.pageSettings().paper, SheetPaper::Prc32K);
    QVERIFY(!empty.pageSettings().landscape);
    // Even with no data rows the layout gives one page, so there is something to preview and
    // print.
    QCOMPARE(layoutSheet(empty).pageCount(), 1);
}

// The sum counts the printed columns only, and fit says whether the sheet must be shrunk for its
// paper.
void TestFreePrintSheet::columnWidthsAndFit_data() {
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<int>("paperIndex");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("sum");
    QTest::addColumn<bool>("fit");
    const QStringList nine = {QStringLiteral("序号"),   QStringLiteral("时间"), QStringLiteral("收支类别"),
                              QStringLiteral("收入"),   QStringLiteral("支出"), QStringLiteral("收支账户"),
                              QStringLiteral("经手人"), QStringLiteral("备注"), QStringLiteral("结余")};
    // A4 landscape prints 2870 wide, portrait 2000.
    QTest::newRow("nine on A4 landscape") << nine << 1 << 1 << 2125 << false;
    // 2125 is more than the 2000 of portrait A4, so the sheet is scaled to about 0.94. In
    // landscape the same columns stay under 2870 and keep their size.
    QTest::newRow("nine on A4 portrait") << nine << 1 << 0 << 2125 << true;
    // With the sort arrow in the title, both columns are expected at 265. Their sum of 530 is far
    // below 2000, so no scaling takes place.
    QTest::newRow("sorted by 序号") << QStringList{QStringLiteral("序号 ↑"), QStringLiteral("经手人 ↓")} << 1 << 0
                                    << 265 + 265 << false;
    QTest::newRow("eight on 三十二开") << QStringList(8, QStringLiteral("x")) << 7 << 1 << 8 * 265 << true;
}

void TestFreePrintSheet::columnWidthsAndFit() {
    QFETCH(QStringList, titles);
    QFETCH(int, paperIndex);
    QFETCH(int, orientation);
    QFETCH(int, sum);
    QFETCH(bool, fit);
    const PrintSourceGrid g = grid(titles, 40);
    FreePrintOptions o;
    o.paperIndex = paperIndex;
    o.orientationIndex = orientation;
    const PrintSheet sheet = FreePrintSheet::build(g, allColumns(g), o);
    // The 1 taken off is the width of the narrow column 0, which totalWidth includes.
    QCOMPARE(sheet.totalWidth() - 1, sum);
    const SheetLayout layout = layoutSheet(sheet);
    // A shrunk sheet fills the body width exactly, column 0 included, up to rounding in the
    // doubles. A sheet that fits stays at scale 1 and is not enlarged to fill the page.
    if (fit)
        QVERIFY(qAbs(layout.scale * sheet.totalWidth() - layout.body.width()) < 1e-6);
    else
        QCOMPARE(layout.scale, 1.0);
}

// Built for A4 landscape, where nine columns fit, then printed on another paper or turned in the
// preview: every column still ends inside the printable width.
void TestFreePrintSheet::fitsThePaperItIsPrintedOn_data() {
    QTest::addColumn<int>("paper");
    QTest::addColumn<bool>("landscape");
    // Goes through the enum by number, so it relies on the values from A3 to Prc32K having no
    // gaps. A paper added between them is tested without a change here.
    for (int paper = int(SheetPaper::A3); paper <= int(SheetPaper::Prc32K); ++paper) {
        for (bool landscape : {false, true})
            QTest::addRow("paper %d %s", paper, landscape ? "landscape" : "portrait") << paper << landscape;
    }
}

void TestFreePrintSheet::fitsThePaperItIsPrintedOn() {
    QFETCH(int, paper);
    QFETCH(bool, landscape);
    const QStringList nine = {QStringLiteral("序号"),   QStringLiteral("时间"), QStringLiteral("收支类别"),
                              QStringLiteral("收入"),   QStringLiteral("支出"), QStringLiteral("收支账户"),
                              QStringLiteral("经手人"), QStringLiteral("备注"), QStringLiteral("结余")};
    const PrintSourceGrid g = grid(nine, 10);
    FreePrintOptions o;
    o.paperIndex = 1;
    o.orientationIndex = 1;
    const PrintSheet sheet = FreePrintSheet::build(g, allColumns(g), o);
    // Only this copy of the settings changes; the sheet itself still says A4 landscape. The scale
    // must therefore come from the settings passed to layoutSheet, not from those the sheet was
    // built with.
    PageSettings used = sheet.pageSettings();
    used.paper = SheetPaper(paper);
    used.landscape = landscape;
    const SheetLayout layout = layoutSheet(sheet, used, orientedPaperSize(used));
    double end = 0;
    for (int c = 0; c < sheet.columnCount(); ++c)
        end += sheet.columnWidth(c) * layout.scale;
    QVERIFY2(end <= layout.body.width() + 1e-6, qPrintable(QStringLiteral("%1 > %2").arg(end).arg(layout.body.width())));
    // Larger paper must not enlarge the sheet: A3 leaves room to spare, and the scale still may
    // not pass 1.
    QVERIFY(layout.scale <= 1.0);
}

void TestFreePrintSheet::numberOptions_data() {
    QTest::addColumn<QString>("rowsPerPage");
    QTest::addColumn<QString>("rowHeight");
    QTest::addColumn<QString>("textSize");
    QTest::addColumn<int>("perPage");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("size");
    // Only rows per page and text size are empty here; row height has its usual "100". A result of
    // 0 rows per page means that no limit was set.
    QTest::newRow("empty") << ""
                           << "100"
                           << "" << 0 << 100 << 40;
    QTest::newRow("set") << "20"
                         << "80"
                         << "30" << 20 << 80 << 30;
    QTest::newRow("zero") << "0"
                          << "0"
                          << "0" << 0 << 100 << 40;
    QTest::newRow("negative") << "-1"
                              << "-5"
                              << "-3" << 0 << 100 << 40;
    QTest::newRow("not numbers") << "x"
                                 << "高"
                                 << "大" << 0 << 100 << 40;
    // The digits at the start count and the rest is ignored: " 25行" gives 25, and "90.5" gives 90,
    // cut rather than rounded.
    QTest::newRow("leading number") << " 25行"
                                    << "90.5"
                                    << "33" << 25 << 90 << 33;
}

void TestFreePrintSheet::numberOptions() {
    QFETCH(QString, rowsPerPage);
    QFETCH(QString, rowHeight);
    QFETCH(QString, textSize);
    QFETCH(int, perPage);
    QFETCH(int, height);
    QFETCH(int, size);
    const PrintSourceGrid g = grid({QStringLiteral("时间"), QStringLiteral("收入")}, 200);
    FreePrintOptions o;
    o.rowsPerPage = rowsPerPage;
    o.rowHeight = rowHeight;
    o.textSize = textSize;
    const PrintSheet sheet = FreePrintSheet::build(g, {0, 1}, o);
    QCOMPARE(sheet.pageSettings().rowsPerPage, perPage);
    // Row 4 is the header and row 204 the last of the 200 data rows, which start at row 5. Height
    // and text size must apply to both ends of the table.
    QCOMPARE(sheet.rowHeight(4), height);
    QCOMPARE(sheet.rowHeight(204), height);
    QCOMPARE(sheet.textSize(4, 1), size);
    QCOMPARE(sheet.textSize(204, 2), size);
    // Pagination ends and covers every row once.
    const SheetLayout layout = layoutSheet(sheet);
    // The first data row. Each page must begin where the one before ended, so a gap or an overlap
    // fails at the page where it occurs.
    int next = 5;
    for (const SheetPage& page : layout.pages) {
        QCOMPARE(page.firstRow, next);
        QVERIFY(page.endRow > page.firstRow);
        // The limit is an upper bound, since the paper may hold fewer rows. 25 rows of 90 need
        // 2250, more than the 2100 height of landscape A4.
        if (perPage > 0)
            QVERIFY(page.endRow - page.firstRow <= perPage);
        next = page.endRow;
    }
    // 5 header rows and 200 data rows: the last page must end just past the final row.
    QCOMPARE(next, 205);
}

void TestFreePrintSheet::lineStyles_data() {
    QTest::addColumn<int>("style");
    // Edges of a header cell and of a middle data cell of the middle column (of three).
    QTest::addColumn<int>("header");
    // In the full grid the middle cell has no left edge and, below the header, no top edge. An
    // inner line is carried by the cell to its left or above it, so it is not expected twice.
    QTest::addColumn<int>("data");
    QTest::addColumn<int>("lastRow");
    using E = PrintSheet::Edge;
    QTest::newRow("1 full grid") << 1 << (E::EdgeTop | E::EdgeRight | E::EdgeBottom) << (E::EdgeRight | E::EdgeBottom)
                                 << (E::EdgeRight | E::EdgeBottom);
    // A single edge is cast to int because the table takes only values of exactly the declared
    // column type; edges joined with | are passed as they are.
    QTest::newRow("2 frames") << 2 << (E::EdgeTop | E::EdgeBottom) << 0 << int(E::EdgeBottom);
    QTest::newRow("3 rows") << 3 << (E::EdgeTop | E::EdgeBottom) << int(E::EdgeBottom) << int(E::EdgeBottom);
    QTest::newRow("4 columns") << 4 << (E::EdgeTop | E::EdgeRight | E::EdgeBottom) << int(E::EdgeRight)
                               << (E::EdgeRight | E::EdgeBottom);
}

void TestFreePrintSheet::lineStyles() {
    QFETCH(int, style);
    QFETCH(int, header);
    QFETCH(int, data);
    QFETCH(int, lastRow);
    const PrintSourceGrid g = grid({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 3);
    FreePrintOptions o;
    o.lineStyle = style;
    const PrintSheet sheet = FreePrintSheet::build(g, {0, 1, 2}, o);
    // Sheet column 2 is the middle of three because column 0 is the narrow one. Of the data rows 5
    // to 7, row 6 is the middle and row 7 the last, where the frame has to close.
    QCOMPARE(int(sheet.edges(4, 2)), header);
    QCOMPARE(int(sheet.edges(6, 2)), data);
    QCOMPARE(int(sheet.edges(7, 2)), lastRow);
    // Every style frames the table at its left and nothing is drawn outside it.
    QVERIFY(sheet.edges(6, 1) & PrintSheet::EdgeLeft);
    // Column 0 and the title row lie outside the table, so they stay without lines in all four
    // styles.
    QCOMPARE(int(sheet.edges(6, 0)), 0);
    QCOMPARE(int(sheet.edges(2, 1)), 0);
}

// Runs with a core application only, so the settings, sheet and layout code tested here must work
// without a display. The moc file is included below because the test class is declared in this
// source file.
QTEST_GUILESS_MAIN(TestFreePrintSheet)
#include "TestFreePrintSheet.moc"
