/*
 * Checks the table writers without the journal window: CSV and XLS bytes, typed XLSX cells, the
 * GBK encoders against Gbk and QString, and what becomes of an old file when a write succeeds,
 * fails or is cancelled. The common path is a ListSnapshot wrapped in a ListTable, which may leave
 * out the id column, and passed to writeTableFile; the result is held against csvFromRows,
 * xlsFromRows or readXlsx. A file size limit holds for a whole process, so writesFailingPartWay
 * starts this same program again with a flag, and main hands over to limitedExport, which reports
 * in printed lines.
 */
#include "export/ExportCommands.h"
#include "export/ExportTable.h"
#include "export/GbkTable.h"
#include "export/TableFile.h"
#include "export/XlsWriter.h"
#include "storage/Gbk.h"
#include "support/SpreadsheetReaders.h"
#include "support/TestApp.h"
#include "support/TestFiles.h"
#include "widgets/Dialogs.h"
#include "widgets/Messages.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// A list as the journal shows it: record ids first, titles with a sort marker.
ListSnapshot journalList() {
    ListSnapshot list;
    list.titles = {QStringLiteral("id"),   QStringLiteral("序号"),     QStringLiteral("时间 ↓"),
                   QStringLiteral("收入"), QStringLiteral("收支类别"), QStringLiteral("备注")};
    // Titles, widths and kinds run side by side, id column included, so a column added to one has
    // to be added to the others and to the rows.
    list.widths = {0, 60, 150, 100, 100, 300};
    list.kinds = {ColumnKind::Integer, ColumnKind::Integer, ColumnKind::DateTime,
                  ColumnKind::Amount,  ColumnKind::Text,    ColumnKind::Text};
    // The second row has the edge cases: no amount, and a remark of 70,000 characters, longer than
    // an XLSX cell can hold.
    list.rows = {
        {QStringLiteral("11"), QStringLiteral("1"), QStringLiteral("2024-02-29 23:59:59"), QStringLiteral("1234.5"),
         QStringLiteral("工资"), QStringLiteral("二月\r\n\"奖金\"\t到账")},
        {QStringLiteral("12"), QStringLiteral("2"), QStringLiteral("2024-03-01 00:00:00"), QString(),
         QStringLiteral("餐饮"), QString(70000, QChar(u'x'))},
    };
    return list;
}

QList<QStringList> withoutIds(const ListSnapshot& list) {
    QList<QStringList> rows{list.titles.mid(1)};
    for (const QStringList& row : list.rows)
        rows.append(row.mid(1));
    return rows;
}

// Gives 0 when stat fails, which equals neither 0600 nor 0640, so a missing file fails the check.
// The mask 0777 drops the file type bits.
mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// Hidden entries count too, so a temporary file left beside the target is seen whatever its name.
QStringList entriesBeside(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Cancels the export when its second row is read, as the window does when it closes.
class CancellingTable : public ListTable {
public:
    CancellingTable(const ListSnapshot& list, ExportProgress& progress) : ListTable(list, 1), m_progress(progress) {}
    // The row is still delivered after the flag goes up; nothing but the flag tells the writer to
    // stop. The list used has two data rows, so the writer has to look at the flag before it puts
    // the file in place.
    void cell(qint64 row, int column, ExportCell& out) const override {
        if (row == 1)
            m_progress.cancel = true;
        ListTable::cell(row, column, out);
    }

private:
    ExportProgress& m_progress;
};

// The child process of writesFailingPartWay: the loan export of a long list into argv[3], format
// by name, with files limited to 256 KB. Prints the messages shown and the log entries written.
constexpr char kLimitedExport[] = "--limited-export";

// Random remarks: a file that neither format can squeeze under the limit.
ListSnapshot longLoanList() {
    // 3,000 remarks of 100 characters are 600,000 bytes in GBK. Drawn from 20,480 characters, each
    // one carries about 14.3 bits, so packing cannot be expected to go below some 537,000 bytes,
    // still twice kFileLimit.
    ListSnapshot list;
    list.titles = {QStringLiteral("id"), QStringLiteral("序号"), QStringLiteral("备注")};
    // The fixed seed gives the child and the parent process the same list.
    QRandomGenerator rng(5);
    for (int i = 0; i < 3000; ++i) {
        QString remark;
        for (int k = 0; k < 100; ++k)
            remark.append(QChar(char16_t(0x4E00 + rng.bounded(0x5000))));
        list.rows.append({QString::number(i), QString::number(i + 1), remark});
    }
    return list;
}
// 262,144 bytes; the child uses it as the limit, the parent as the size its own unlimited file
// must exceed.
constexpr rlim_t kFileLimit = 256 * 1024;

// The databases and the list are set up before the limit, since RLIMIT_FSIZE counts for whatever
// file the process writes. Returns 2 if the limit cannot be set, and 0 otherwise even when the
// export fails: the parent judges that by the printed lines.
int limitedExport(int argc, char** argv) {
    QApplication app(argc, argv);
    TestApp testApp;
    testApp.signIn();
    testApp.enableLog();
    Messages::setTestMode(true);
    Dialogs::setTestMode(true);
    Dialogs::presetPath(QString::fromLocal8Bit(argv[2]));
    const ListSnapshot list = longLoanList();
    // Past the limit a write fails with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kFileLimit, kFileLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 2;
    QWidget window;
    // Messages and log are read straight after this call, so it must not return before the export
    // has ended.
    exportLoanList(&window, testApp.state(), list);
    for (const Messages::Shown& shown : Messages::shown())
        std::printf("message %d %s\n", int(shown.kind), qPrintable(shown.text.left(40)));
    Query q = testApp.state().logDb.query(QStringLiteral("SELECT nl FROM log_orvinta WHERE name = '导出表格'"));
    while (q.next())
        std::printf("log %s\n", qPrintable(q.text(0)));
    return 0;
}

} // namespace

class TestTableFile : public QObject {
    Q_OBJECT
private slots:
    void csvFromRowsCleansCells_data();
    void csvFromRowsCleansCells();
    void listTableLeavesOutTheIdColumn();
    void gbkTableMatchesGbk();
    void gbkOfUtf8ReadsAsQt_data();
    void gbkOfUtf8ReadsAsQt();
    void streamsAcrossTheBuffer();
    void formatChoice_data();
    void formatChoice();
    void xlsxTypedCells();
    void filesAreReplacedWhole_data();
    void filesAreReplacedWhole();
    void newFilesFollowTheUmask_data();
    void newFilesFollowTheUmask();
    void cancelKeepsOldFile_data();
    void cancelKeepsOldFile();
    void failedWriteIsReported();
    void writesFailingPartWay_data();
    void writesFailingPartWay();
};

void TestTableFile::csvFromRowsCleansCells_data() {
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("no rows") << QList<QStringList>{} << QByteArray();
    QTest::newRow("titles only: 0 bytes") << QList<QStringList>{{QStringLiteral("序号")}} << QByteArray();
    QTest::newRow("no columns") << QList<QStringList>{{}, {}} << QByteArray();
    // Titles stand as they are; cells lose TAB, CR, LF and quotes, and "," turns full-width.
    QTest::newRow("cleaning") << QList<QStringList>{{QStringLiteral("a,b"), QStringLiteral("\"t\"")},
                                                    {QStringLiteral("1,234.50"), QStringLiteral("x\r\ny\t\"z\"")}}
                              << QByteArray("a,b,\"t\"\r\n1\xa3\xac"
                                            "234.50,xyz\r\n");
    // The emoji is two UTF-16 units but gives one question mark, and the empty first cell leaves a
    // line that starts with its comma.
    QTest::newRow("chinese, empty and outside GBK")
        << QList<QStringList>{{QStringLiteral("时间"), QStringLiteral("备注")}, {QString(), QStringLiteral("中😀")}}
        << QByteArray("\xca\xb1\xbc\xe4,\xb1\xb8\xd7\xa2\r\n,\xd6\xd0?\r\n");
    QTest::newRow("ragged rows") << QList<QStringList>{{QStringLiteral("a"), QStringLiteral("b")},
                                                       {QStringLiteral("1")}}
                                 << QByteArray("a,b\r\n1,\r\n");
}

void TestTableFile::csvFromRowsCleansCells() {
    QFETCH(QList<QStringList>, rows);
    QFETCH(QByteArray, expected);
    QCOMPARE(csvFromRows(rows), expected);
}

// The second argument of ListTable is the first list column to export: 1 skips the id, 0 keeps it.
void TestTableFile::listTableLeavesOutTheIdColumn() {
    const ListSnapshot list = journalList();
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("a.csv"));
    QCOMPARE(writeTableFile(ListTable(list, 1), TableFormat::Csv, csv).status, TableWrite::Written);
    QCOMPARE(readFileBytes(csv), csvFromRows(withoutIds(list)));
    QVERIFY(readFileBytes(csv).startsWith(Gbk::encode(QStringLiteral("序号,时间 ↓,收入"))));
    const QString xls = dir.filePath(QStringLiteral("a.xls"));
    QCOMPARE(writeTableFile(ListTable(list, 1), TableFormat::Xls, xls).status, TableWrite::Written);
    QCOMPARE(readFileBytes(xls), xlsFromRows(withoutIds(list)));
    // The chart table keeps its first column.
    QCOMPARE(writeTableFile(ListTable(list, 0), TableFormat::Xls, xls).status, TableWrite::Written);
    QList<QStringList> all{list.titles};
    all.append(list.rows);
    QCOMPARE(readFileBytes(xls), xlsFromRows(all));
}

void TestTableFile::gbkTableMatchesGbk() {
    // Holds the BMP but for U+0000 and the surrogates: 55,295 + 8,192 = 63,487 characters, so a
    // wrong table entry shows up wherever it is.
    QString every;
    for (char16_t u = 1; u < 0xD800; ++u)
        every.append(QChar(u));
    // A char16_t counter would wrap from 0xFFFF to 0 and the loop would not end, hence char32_t
    // and the cast.
    for (char32_t u = 0xE000; u <= 0xFFFF; ++u)
        every.append(QChar(char16_t(u)));
    const QByteArray fast = GbkTable::encode(every);
    const QByteArray icu = Gbk::encode(every);
    // Finds the first byte that differs, so a failure shows 16 bytes from that place in hex. When
    // the two are equal, differ stands at the end and both slices are empty.
    qsizetype differ = 0;
    while (differ < fast.size() && differ < icu.size() && fast[differ] == icu[differ])
        ++differ;
    QCOMPARE(fast.mid(differ, 16).toHex(' '), icu.mid(differ, 16).toHex(' '));
    QCOMPARE(fast.size(), icu.size());
    // A whole surrogate pair, then halves: a high one before a letter, a low one, and a high one
    // at the end of the text, where there is no next unit to read. The last text has ignorable
    // characters between letters.
    for (const QString& text : {QStringLiteral("a😀b"), QString(QChar(u'\xd800')) + QStringLiteral("x"),
                                QStringLiteral("x") + QChar(u'\xdc00'), QString(QChar(u'\xd83d')),
                                QStringLiteral("a\U000E0001b\U0001D173c\u00ADd")}) {
        QCOMPARE(GbkTable::encode(text), Gbk::encode(text));
    }
    // Written in place, a text takes its own bytes and nothing after them.
    const QString text = QStringLiteral("a中,\u00ADb");
    // maxBytes has to be enough; the four bytes beyond it are a margin that must stay '#'.
    QByteArray room(GbkTable::maxBytes(text) + 4, '#');
    const char* end = GbkTable::put(room.data(), text, true);
    // With CSV cleaning on, the comma turns full-width, and the soft hyphen gives no bytes: a, 中,
    // ， and b take 1 + 2 + 2 + 1 = 6.
    QCOMPARE(QByteArray(room.constData(), end - room.constData()), Gbk::encode(QStringLiteral("a中，b")));
    QCOMPARE(room.mid(end - room.constData()), QByteArray(room.size() - (end - room.constData()), '#'));
}

void TestTableFile::gbkOfUtf8ReadsAsQt_data() {
    QTest::addColumn<QByteArray>("utf8");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("chinese and CSV specials") << QByteArray("早餐,豆浆\r\n\"油条\"\t€é");
    QTest::newRow("outside the BMP, ignorable ones") << QByteArray("a😀b\U000E0001c\u00AD");
    QTest::newRow("overlong") << QByteArray("x\xC0\xAFy\xE0\x80\xAFz");
    QTest::newRow("surrogate half") << QByteArray("\xED\xA0\x80x");
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80x\xF5\x80");
    QTest::newRow("lone continuation bytes") << QByteArray("\x80\xBF中");
    // The byte that breaks the sequence is a character of its own and has to come through: the x,
    // and the comma, which CSV cleaning then changes.
    QTest::newRow("sequence broken by ASCII") << QByteArray("\xE4\xB8x\xF0\x9F\x98,");
    QTest::newRow("cut at the end") << QByteArray("中\xE4\xB8");
    QTest::newRow("cut at the end, 4 bytes") << QByteArray("a\xF0\x9F\x98");
    QTest::newRow("noncharacters") << QByteArray("\xEF\xB7\x90\xEF\xBF\xBE\xF4\x8F\xBF\xBF");
    // The literal is in two parts because a is a hex digit and would be read into the escape
    // before it.
    QTest::newRow("byte-order mark first and inside") << QByteArray("\xEF\xBB\xBF"
                                                                    "a\xEF\xBB\xBF");
}

// A remark goes from its UTF-8 bytes to GBK without a QString, with the bytes of the path through
// QString::fromUtf8, malformed input included, reading only the bytes it is given.
void TestTableFile::gbkOfUtf8ReadsAsQt() {
    QFETCH(QByteArray, utf8);
    for (const bool csv : {false, true}) {
        // A copy of exactly its size, so that the sanitizer build sees a read past its end.
        const std::unique_ptr<char[]> exact(new char[size_t(utf8.size())]);
        std::memcpy(exact.get(), utf8.constData(), size_t(utf8.size()));
        QByteArray room(GbkTable::maxBytesOfUtf8(utf8) + 4, '#');
        const char* end = GbkTable::putUtf8(room.data(), QByteArrayView(exact.get(), utf8.size()), csv);
        const qsizetype written = end - room.constData();
        QVERIFY(written <= GbkTable::maxBytesOfUtf8(utf8));
        QByteArray expected;
        GbkTable::append(expected, QString::fromUtf8(utf8), csv);
        QCOMPARE(room.left(written).toHex(' '), expected.toHex(' '));
        QCOMPARE(room.mid(written), QByteArray(room.size() - written, '#'));
    }
    // Every start of the text, each ending inside the longer one: what follows is not read.
    for (qsizetype size = 0; size < utf8.size(); ++size) {
        QByteArray room(GbkTable::maxBytesOfUtf8(utf8), '#');
        const char* end = GbkTable::putUtf8(room.data(), QByteArrayView(utf8.constData(), size), true);
        QByteArray expected;
        GbkTable::append(expected, QString::fromUtf8(utf8.constData(), size), true);
        QCOMPARE(room.left(end - room.constData()).toHex(' '), expected.toHex(' '));
    }
}

// Files of many buffers' worth, with cells larger than a buffer, are the rows' bytes in order.
void TestTableFile::streamsAcrossTheBuffer() {
    ListSnapshot list;
    list.titles = {QStringLiteral("序号"), QStringLiteral("备注")};
    // The expected files are put together here piece by piece with Gbk and XlsRecords, so they do
    // not depend on how the writers fill and flush their buffer.
    QByteArray csv = Gbk::encode(QStringLiteral("序号,备注\r\n"));
    QByteArray xls;
    XlsRecords::appendBof(xls);
    XlsRecords::appendCodePage(xls);
    const auto label = [&xls](int row, int column, const QString& text) {
        const QByteArray gbk = Gbk::encode(text);
        XlsRecords::appendLabel(xls, quint16(row), quint16(column), gbk.constData(), gbk.size());
    };
    label(0, 0, list.titles[0]);
    label(0, 1, list.titles[1]);
    // One big cell comes early and one near the end, with a row still after it, so the order of
    // bytes before and after a flush is checked. In CSV its 600,000 characters are 1,200,000 bytes
    // of GBK.
    for (int i = 0; i < 40000; ++i) {
        // Two cells larger than the whole buffer (1 MB) among rows of ordinary ones.
        const QString remark =
            i == 7 || i == 39998 ? QString(600000, QChar(u'长')) : QStringLiteral("第%1笔,备注").arg(i);
        list.rows.append({QString::number(i), remark});
        // The comma is the one character in these remarks that CSV cleaning touches, so replacing
        // it is enough.
        csv += Gbk::encode(QString::number(i) + QLatin1Char(',') + QString(remark).replace(u',', u'，') +
                           QStringLiteral("\r\n"));
        label(i + 1, 0, QString::number(i));
        label(i + 1, 1, remark);
    }
    XlsRecords::appendEof(xls);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t"));
    QCOMPARE(writeTableFile(ListTable(list, 0), TableFormat::Csv, path).status, TableWrite::Written);
    QVERIFY(readFileBytes(path) == csv);
    QCOMPARE(writeTableFile(ListTable(list, 0), TableFormat::Xls, path).status, TableWrite::Written);
    QVERIFY(readFileBytes(path) == xls);
}

// A known suffix wins over the filter, in upper or lower case. With none, as in a.txt, the filter
// decides, and without a filter the fallback given to formatForPath, here Xls.
void TestTableFile::formatChoice_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("format");

    QTest::newRow("upper-case XLS") << "/d/a.XLS" << kCsvFilter << int(TableFormat::Xls);
    QTest::newRow("csv suffix") << "/d/a.csv" << kXlsFilter << int(TableFormat::Csv);
    QTest::newRow("xlsx any case") << "/d/a.XlSx" << kXlsFilter << int(TableFormat::Xlsx);
    QTest::newRow("bare name, CSV filter") << "/d/a" << kCsvFilter << int(TableFormat::Csv);
    QTest::newRow("other suffix, filter") << "/d/a.txt" << kXlsxFilter << int(TableFormat::Xlsx);
    QTest::newRow("no filter") << "/d/a" << QString() << int(TableFormat::Xls);
}

void TestTableFile::formatChoice() {
    QFETCH(QString, path);
    QFETCH(QString, filter);
    QFETCH(int, format);
    QCOMPARE(int(formatForPath(path, filter, TableFormat::Xls)), format);
}

// What a spreadsheet computes with: numbers, amounts and times typed, every other cell a text.
void TestTableFile::xlsxTypedCells() {
    ListSnapshot list = journalList();
    list.rows.append({QStringLiteral("13"), QStringLiteral("3"), QStringLiteral("2024-1-5 8:00"),
                      QStringLiteral("-0.05"), QStringLiteral("=SUM(A1:A9)"), QStringLiteral("=1+1")});
    // 1899-12-31 lies before the first day of a sheet's calendar, 1,234 has a thousands separator
    // and 0012 stands in a text column, so each stays a text as shown.
    list.rows.append({QStringLiteral("14"), QStringLiteral("x"), QStringLiteral("1899-12-31 00:00:00"),
                      QStringLiteral("1,234"), QStringLiteral("0012"), QStringLiteral("  前后空格 ")});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.xlsx"));
    QCOMPARE(writeTableFile(ListTable(list, 1), TableFormat::Xlsx, path).status, TableWrite::Written);
    QCOMPARE(entriesBeside(dir.path()), QStringList{QStringLiteral("journal.xlsx")});

    const SheetContents read = readXlsx(path);
    QVERIFY2(read.ok, qPrintable(read.error));
    const QString longText = QString(32767, QChar(u'x'));
    // In this notation n: is a number, d: a date and s: a text; after the bar comes the number
    // format, and an empty entry is a cell that holds nothing.
    const QList<QStringList> expected{
        {"s:序号", "s:时间 ↓", "s:收入", "s:收支类别", "s:备注"},
        {"n:1", "d:2024-02-29 23:59:59|yyyy-mm-dd hh:mm:ss", "n:1234.5|0.00", "s:工资",
         QStringLiteral("s:二月\r\n\"奖金\"\t到账")},
        // A cell keeps at most 32,767 characters.
        {"n:2", "d:2024-03-01 00:00:00|yyyy-mm-dd hh:mm:ss", "", "s:餐饮", "s:" + longText},
        // Texts that are no value of their column, and formulas, stay texts.
        {"n:3", "s:2024-1-5 8:00", "n:-0.05|0.00", "s:=SUM(A1:A9)", "s:=1+1"},
        {"s:x", "s:1899-12-31 00:00:00", "s:1,234", "s:0012", "s:  前后空格 "},
    };
    QCOMPARE(read.typed, expected);
    QVERIFY(read.titleRowBold);
    QCOMPARE(read.frozenAt, QStringLiteral("A2"));
    // Five columns without the id, and the title row plus four records, make A1:E5.
    QCOMPARE(read.autofilter, QStringLiteral("A1:E5"));
    // Widths follow the list's: wider list columns are wider in the file.
    QCOMPARE(read.widths.size(), 5);
    QVERIFY(read.widths.at(0) > 5 && read.widths.at(0) < read.widths.at(1));
    QVERIFY(read.widths.at(1) < read.widths.at(4));

    // Dates where the list shows dates (the loan list; the journal without times).
    ListSnapshot loans;
    loans.titles = {QStringLiteral("id"), QStringLiteral("借款日期"), QStringLiteral("金额")};
    loans.kinds = {ColumnKind::Integer, ColumnKind::Date, ColumnKind::Amount};
    // 1e+15 is read as a number and not kept as text; the weekday after the second date is dropped
    // and the date still counts.
    loans.rows = {{QStringLiteral("1"), QStringLiteral("2023-12-31"), QStringLiteral("1e+15")},
                  {QStringLiteral("2"), QStringLiteral("2024-02-29 星期四"), QStringLiteral("0.3333333333333")}};
    QCOMPARE(writeTableFile(ListTable(loans, 1), TableFormat::Xlsx, path).status, TableWrite::Written);
    const SheetContents dates = readXlsx(path);
    QVERIFY2(dates.ok, qPrintable(dates.error));
    QCOMPARE(dates.typed, (QList<QStringList>{{"s:借款日期", "s:金额"},
                                              {"d:2023-12-31 00:00:00|yyyy-mm-dd", "n:1000000000000000|0.00"},
                                              {"d:2024-02-29 00:00:00|yyyy-mm-dd", "n:0.3333333333333|0.00"}}));
}

void TestTableFile::filesAreReplacedWhole_data() {
    QTest::addColumn<int>("format");
    QTest::newRow("xls") << int(TableFormat::Xls);
    QTest::newRow("csv") << int(TableFormat::Csv);
    QTest::newRow("xlsx") << int(TableFormat::Xlsx);
}

void TestTableFile::filesAreReplacedWhole() {
    QFETCH(int, format);
    const ListSnapshot list = journalList();
    QTemporaryDir dir;
    // A folder in the file's place cannot be replaced.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    // The folder is not empty, so a file cannot be renamed over it, and the inner folder shows
    // that it was not cleared.
    QVERIFY(QDir().mkpath(blocked + QStringLiteral("/inside")));
    TableWriteResult result = writeTableFile(ListTable(list, 1), TableFormat(format), blocked);
    QCOMPARE(result.status, TableWrite::Failed);
    QVERIFY(!result.error.isEmpty());
    QVERIFY(QFileInfo(blocked + QStringLiteral("/inside")).isDir());

    // A missing folder: nothing is written anywhere.
    result = writeTableFile(ListTable(list, 1), TableFormat(format), dir.filePath(QStringLiteral("no/such/a.x")));
    QCOMPARE(result.status, TableWrite::Failed);
    QCOMPARE(entriesBeside(dir.path()), QStringList{QStringLiteral("blocked")});

    // An existing file is replaced by the complete new one, and keeps its permissions.
    const QString path = dir.filePath(QStringLiteral("old"));
    // The old file is 8 MB and the new one far smaller, so old bytes left behind would show in the
    // size.
    QVERIFY(writeFileBytes(path, QByteArray(8 << 20, 'o')));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(writeTableFile(ListTable(list, 1), TableFormat(format), path).status, TableWrite::Written);
    QVERIFY(readFileBytes(path).size() > 1000 && readFileBytes(path).size() < (8 << 20));
    QCOMPARE(modeOf(path), mode_t(0600));
    QCOMPARE(entriesBeside(dir.path()), (QStringList{QStringLiteral("blocked"), QStringLiteral("old")}));
}

void TestTableFile::newFilesFollowTheUmask_data() {
    filesAreReplacedWhole_data();
}

void TestTableFile::newFilesFollowTheUmask() {
    QFETCH(int, format);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new"));
    // umask holds for the whole process, so it is put back before the checks, which may return
    // early. With 027 a new file gets 0666 less those bits, which is 0640.
    const mode_t old = umask(027);
    const TableWriteResult result = writeTableFile(ListTable(journalList(), 1), TableFormat(format), path);
    umask(old);
    QCOMPARE(result.status, TableWrite::Written);
    QCOMPARE(modeOf(path), mode_t(0640));
}

void TestTableFile::cancelKeepsOldFile_data() {
    filesAreReplacedWhole_data();
}

void TestTableFile::cancelKeepsOldFile() {
    QFETCH(int, format);
    const ListSnapshot list = journalList();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept"));
    QVERIFY(writeFileBytes(path, "old contents"));
    // One ExportProgress serves both sides: the table raises cancel while its cells are read, and
    // the writer looks at it.
    ExportProgress progress;
    const TableWriteResult result =
        writeTableFile(CancellingTable(list, progress), TableFormat(format), path, &progress);
    QCOMPARE(result.status, TableWrite::Cancelled);
    QCOMPARE(readFileBytes(path), QByteArray("old contents"));
    QCOMPARE(entriesBeside(dir.path()), QStringList{QStringLiteral("kept")});
}

namespace {

// Takes the first bytes, then fails like a full disk.
class FillingDevice : public QIODevice {
public:
    explicit FillingDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // A block that does not fit is refused whole and m_room stays as it was, so a later, smaller
    // block can still succeed. The writer has to remember the failure instead of going by its last
    // write.
    qint64 writeData(const char*, qint64 n) override {
        if (n > m_room)
            return -1;
        m_room -= n;
        return n;
    }

private:
    qint64 m_room;
};

} // namespace

void TestTableFile::failedWriteIsReported() {
    ListSnapshot list;
    list.titles = QStringList{QStringLiteral("序号"), QStringLiteral("备注")};
    for (int i = 0; i < 100000; ++i)
        list.rows.append({QString::number(i), QStringLiteral("一笔不短的备注，写满一兆字节")});
    const ListTable table(list, 0);
    // The CSV comes to about 3.59 million bytes, so it fails at the first block with no room, and
    // further on with 1 MB and with 3 MB, which is 3,145,728 bytes.
    for (const qint64 room : {qint64(0), qint64(1) << 20, qint64(3) << 20}) {
        FillingDevice csv(room);
        QVERIFY(!writeCsv(table, csv));
        FillingDevice xls(room);
        QVERIFY(!writeXls(table, xls));
    }
    FillingDevice enough(qint64(64) << 20);
    QVERIFY(writeCsv(table, enough));
}

void TestTableFile::writesFailingPartWay_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("xls") << "a.xls";
    QTest::newRow("csv") << "a.csv";
    QTest::newRow("xlsx") << "a.xlsx";
}

// A real file that cannot grow past its limit, as on a full disk: a child process exports into it.
void TestTableFile::writesFailingPartWay() {
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(writeFileBytes(path, "old contents"));
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kLimitedExport), path});
    QVERIFY(child.waitForFinished(120000));
    // 0 means that the child got through, not that its export did; 2 would be a limit that could
    // not be set.
    QCOMPARE(child.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    // One message, an error; no log entry.
    QCOMPARE(out.count(QStringLiteral("message ")), 1);
    // qPrintable in the child and fromLocal8Bit here use the same local encoding, so the Chinese
    // text survives the pipe.
    QVERIFY2(out.startsWith(QStringLiteral("message %1 导出表格失败：").arg(int(Messages::Kind::Error))),
             qPrintable(out));
    QVERIFY(!out.contains(QStringLiteral("log ")));
    QCOMPARE(readFileBytes(path), QByteArray("old contents"));
    QCOMPARE(entriesBeside(dir.path()), QStringList{name});

    // Without the limit the same export goes through: the list is longer than the limit.
    TestApp app;
    app.signIn();
    QWidget window;
    Messages::setTestMode(true);
    Messages::clearShown();
    Dialogs::setTestMode(true);
    Dialogs::presetPath(path);
    exportLoanList(&window, app.state(), longLoanList());
    QVERIFY(QFileInfo(path).size() > qint64(kFileLimit));
}

// The flag is looked at before a QApplication is made, because limitedExport makes its own and a
// process may have one at a time. Other arguments, even two of them, go on to Qt Test.
int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], kLimitedExport) == 0)
        return limitedExport(argc, argv);
    QApplication app(argc, argv);
    TestTableFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestTableFile.moc"
