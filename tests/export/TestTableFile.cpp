#include "export/BufferPool.h"
#include "export/CsvText.h"
#include "export/ExportTable.h"
#include "export/GbkTable.h"
#include "export/ListExport.h"
#include "export/TableFile.h"
#include "export/XlsWriter.h"
#include "storage/Gbk.h"
#include "support/SpreadsheetReaders.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

namespace {

// A list as the journal shows it: record ids first, titles with a sort marker.
ListSnapshot journalList() {
    ListSnapshot list;
    list.titles = {QStringLiteral("id"),   QStringLiteral("序号"),     QStringLiteral("时间 ↓"),
                   QStringLiteral("收入"), QStringLiteral("收支类别"), QStringLiteral("备注")};
    list.widths = {0, 60, 150, 100, 100, 300};
    list.rows = {
        {QStringLiteral("11"), QStringLiteral("1"), QStringLiteral("2024-02-29 23:59:59"), QStringLiteral("1,234.5"),
         QStringLiteral("工资"), QStringLiteral("二月\r\n\"奖金\"\t到账")},
        {QStringLiteral("12"), QStringLiteral("2"), QStringLiteral("2024-03-01 00:00:00"), QString(),
         QStringLiteral("餐饮"), QString(70000, QChar(u'x'))},
    };
    return list;
}

// Refuses to give its second row: the export stops there, as it does on a full disk.
class FailingTable : public SnapshotTable {
public:
    FailingTable(const ListSnapshot& list, ExportProgress& progress) : SnapshotTable(list, 1), m_progress(progress) {}
    QString cell(qint64 row, int column) const override {
        if (row == 1)
            m_progress.cancel = true;
        return SnapshotTable::cell(row, column);
    }

private:
    ExportProgress& m_progress;
};

} // namespace

class TestTableFile : public QObject {
    Q_OBJECT
private slots:
    void csvFromRowsCleansCells_data();
    void csvFromRowsCleansCells();
    void listDriversLeaveOutTheIdColumn();
    void gbkTableMatchesGbk();
    void gbkFromUtf8AndCleaned();
    void bufferPoolKeepsOnlyOwnBuffers();
    void formatChoice_data();
    void formatChoice();
    void xlsxReadBack();
    void filesAreReplacedWhole_data();
    void filesAreReplacedWhole();
    void cancelKeepsOldFile_data();
    void cancelKeepsOldFile();
    void failedWriteIsReported();
    void rowsMadeInRunsKeepTheirOrder_data();
    void rowsMadeInRunsKeepTheirOrder();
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

void TestTableFile::listDriversLeaveOutTheIdColumn() {
    const ListSnapshot list = journalList();
    QList<QStringList> withoutIds{list.titles.mid(1)};
    for (const QStringList& row : list.rows)
        withoutIds.append(row.mid(1));

    QCOMPARE(Gbk::encode(ListToCsvText(list)), csvFromRows(withoutIds));
    QVERIFY(ListToCsvText(list).startsWith(QStringLiteral("序号,时间 ↓,收入")));
    QCOMPARE(ListToCsvText(ListSnapshot{list.titles, {}, {}}), QString());

    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("a.xls"));
    QCOMPARE(ListToXls(list, xls).status, TableWrite::Written);
    QCOMPARE(readFileBytes(xls), xlsFromRows(withoutIds));
    // The chart table keeps its first column.
    QCOMPARE(ListToXlsAllColumns(list, xls).status, TableWrite::Written);
    QList<QStringList> all{list.titles};
    all.append(list.rows);
    QCOMPARE(readFileBytes(xls), xlsFromRows(all));

    // The streams of the long lists give the same bytes.
    const QString csv = dir.filePath(QStringLiteral("a.csv"));
    QCOMPARE(writeTableFile(SnapshotTable(list, 1), TableFormat::Csv, csv).status, TableWrite::Written);
    QCOMPARE(readFileBytes(csv), csvFromRows(withoutIds));
    QCOMPARE(writeTableFile(SnapshotTable(list, 1), TableFormat::Xls, xls).status, TableWrite::Written);
    QCOMPARE(readFileBytes(xls), xlsFromRows(withoutIds));
}

void TestTableFile::gbkTableMatchesGbk() {
    QString every;
    for (char16_t u = 1; u < 0xD800; ++u)
        every.append(QChar(u));
    for (char32_t u = 0xE000; u <= 0xFFFF; ++u)
        every.append(QChar(char16_t(u)));
    const QByteArray fast = GbkTable::encode(every);
    const QByteArray icu = Gbk::encode(every);
    qsizetype differ = 0;
    while (differ < fast.size() && differ < icu.size() && fast[differ] == icu[differ])
        ++differ;
    QCOMPARE(fast.mid(differ, 16).toHex(' '), icu.mid(differ, 16).toHex(' '));
    QCOMPARE(fast.size(), icu.size());
    for (const QString& text : {QStringLiteral("a😀b"), QString(QChar(u'\xd800')) + QStringLiteral("x"),
                                QStringLiteral("x") + QChar(u'\xdc00'), QString(QChar(u'\xd83d')),
                                QStringLiteral("a\U000E0001b\U0001D173c\u00ADd")}) {
        QCOMPARE(GbkTable::encode(text), Gbk::encode(text));
    }
}

void TestTableFile::bufferPoolKeepsOnlyOwnBuffers() {
    while (!BufferPool::take().isNull()) {
    }
    // A buffer given back is taken again with its memory.
    QByteArray own(1 << 20, 'x');
    const char* memory = own.constData();
    BufferPool::give(std::move(own));
    QByteArray again = BufferPool::take();
    QCOMPARE(again.constData(), memory);
    QVERIFY(BufferPool::take().isNull());
    // One that another array still shares is not kept: a later export would write into it.
    const QByteArray sharer = again;
    BufferPool::give(std::move(again));
    QVERIFY(BufferPool::take().isNull());
    QCOMPARE(sharer.size(), 1 << 20);
    // Only so many are kept.
    for (int i = 0; i < 100; ++i)
        BufferPool::give(QByteArray(4096, 'y'));
    int kept = 0;
    while (!BufferPool::take().isNull())
        ++kept;
    QVERIFY(kept > 0 && kept < 100);
}

void TestTableFile::gbkFromUtf8AndCleaned() {
    // Well-formed UTF-8 goes directly; anything else is refused, for the QString way to decide.
    const QList<std::pair<QByteArray, bool>> cases = {
        {"", true},
        {"plain, \"quoted\"\tTAB\r\nend", true},
        {"\xE5\x8D\x88\xE9\xA4\x90"
         ",\xE8\xB1\x86\xE6\xB5\x86",
         true},                                 // 午餐,豆浆
        {"\xC3\xA9\xE2\x82\xAC\xC2\xAD", true}, // é € soft hyphen
        {"a\xF0\x9F\x98\x80"
         "b\xF3\xA0\x80\x81"
         "c",
         true},                   // 😀, an ignorable tag
        {"\xEF\xBB\xBFx", false}, // byte order mark
        {"a\x80"
         "b",
         false},
        {"\xE4\xB8", false},
        {"\xC0\xAF", false},
        {"\xE0\x80\xAF", false},            // "/" in three bytes
        {"\xE0\xA0\x80\xEF\xBF\xBD", true}, // the first character of three bytes, U+FFFD
        {"\xED\xA0\x80", false},
        {"\xF5\x80\x80\x80", false},
        {"\xF0\x8F\xBF\xBF", false},
    };
    // The same inside runs of Chinese characters, at each place of a pair.
    QList<std::pair<QByteArray, bool>> inRuns = cases;
    const QByteArray han("\xE4\xB8\xAD\xE6\x96\x87"); // 中文
    for (const auto& [special, direct] : cases) {
        for (int before = 0; before < 4; ++before) {
            const QByteArray lead = QByteArray(han).repeated(2).left(before * 3);
            inRuns.append({lead + special + han + han, direct});
            inRuns.append({han + lead + special, direct});
        }
    }
    inRuns.append({QByteArray(han).repeated(5) + "\xE0\xB8\x81\xE2\x82\xAC\xE2\x80\x8B" + han, true}); // ก € ZWSP
    inRuns.append({QByteArray(han).repeated(5).chopped(1), false});
    for (const auto& [utf8, direct] : inRuns) {
        for (const bool csv : {false, true}) {
            QByteArray out("<");
            QCOMPARE(GbkTable::appendUtf8(out, utf8.constData(), utf8.size(), csv), direct);
            QByteArray expected("<");
            if (direct)
                GbkTable::append(expected, QString::fromUtf8(utf8), csv);
            QCOMPARE(out.toHex(' '), expected.toHex(' '));
            // With readable bytes after the text that look like more characters: they stay unread.
            for (const QByteArray& after : {QByteArray("\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8"), QByteArray(8, '\0')}) {
                const QByteArray padded = utf8 + after;
                QByteArray gbk(GbkTable::maxUtf8Bytes(utf8.size()) + 1, Qt::Uninitialized);
                const char* end = GbkTable::putPaddedUtf8(gbk.data(), padded.constData(), utf8.size(), csv);
                QCOMPARE(end != nullptr, direct);
                if (direct)
                    QCOMPARE(QByteArray(gbk.constData(), end - gbk.constData()).toHex(' '), expected.mid(1).toHex(' '));
            }
        }
    }
    // Cleaning on the way gives the bytes of the cleaned text.
    const QString dirty = QStringLiteral("a,b\t\"c\"\r\n，d😀");
    QCOMPARE(GbkTable::encode(cleanCsvField(dirty)), [&] {
        QByteArray out;
        GbkTable::append(out, dirty, true);
        return out;
    }());
}

void TestTableFile::formatChoice_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("finalPath");

    QTest::newRow("upper-case XLS") << "/d/a.XLS" << kCsvFilter << int(TableFormat::Xls) << "/d/a.XLS";
    QTest::newRow("csv suffix") << "/d/a.csv" << kXlsFilter << int(TableFormat::Csv) << "/d/a.csv";
    QTest::newRow("xlsx any case") << "/d/a.XlSx" << kXlsFilter << int(TableFormat::Xlsx) << "/d/a.XlSx";
    QTest::newRow("bare name, CSV filter") << "/d/a" << kCsvFilter << int(TableFormat::Csv) << "/d/a.csv";
    QTest::newRow("bare name, XLSX filter") << "/d/a" << kXlsxFilter << int(TableFormat::Xlsx) << "/d/a.xlsx";
    QTest::newRow("other suffix, filter") << "/d/a.txt" << kCsvFilter << int(TableFormat::Csv) << "/d/a.txt";
    QTest::newRow("no filter") << "/d/a" << QString() << int(TableFormat::Xls) << "/d/a.xls";
}

void TestTableFile::formatChoice() {
    QFETCH(QString, path);
    QFETCH(QString, filter);
    QFETCH(int, format);
    QFETCH(QString, finalPath);
    const TableFormat chosen = formatForPath(path, filter, TableFormat::Xls);
    QCOMPARE(int(chosen), format);
    QCOMPARE(pathWithSuffix(path, chosen), finalPath);
}

void TestTableFile::xlsxReadBack() {
    ListSnapshot list = journalList();
    list.rows[1][3] = QStringLiteral("  前后空格 ");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.xlsx"));
    QCOMPARE(writeListFile(list, 1, TableFormat::Xlsx, path).status, TableWrite::Written);
    QVERIFY(!QFileInfo(path).permissions().testFlag(QFile::ExeOwner));
    QVERIFY(QFileInfo(path).permissions().testFlag(QFile::ReadOther));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("journal.xlsx")});

    const SheetContents read = readXlsx(path);
    QVERIFY2(read.ok, qPrintable(read.error));
    QVERIFY(read.titleRowBold);
    QCOMPARE(read.rows.size(), 3);
    QCOMPARE(read.rows.at(0), list.titles.mid(1));
    // Cells are texts as the list shows them; a cell keeps at most 32,767 characters.
    QStringList first = list.rows.at(0).mid(1);
    QCOMPARE(read.rows.at(1), first);
    QStringList second = list.rows.at(1).mid(1);
    second[4].truncate(32767);
    QCOMPARE(read.rows.at(2), second);
    // Widths follow the list's: wider list columns are wider in the file.
    QCOMPARE(read.widths.size(), 5);
    QVERIFY(read.widths.at(0) > 5 && read.widths.at(0) < read.widths.at(1));
    QVERIFY(read.widths.at(1) < read.widths.at(4));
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
    QVERIFY(QDir().mkpath(blocked + QStringLiteral("/inside")));
    TableWriteResult result = writeTableFile(SnapshotTable(list, 1), TableFormat(format), blocked);
    QCOMPARE(result.status, TableWrite::Failed);
    QVERIFY(!result.error.isEmpty());
    QVERIFY(QFileInfo(blocked + QStringLiteral("/inside")).isDir());

    // A missing folder: nothing is written anywhere.
    result = writeTableFile(SnapshotTable(list, 1), TableFormat(format), dir.filePath(QStringLiteral("no/such/a.x")));
    QCOMPARE(result.status, TableWrite::Failed);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("blocked")});

    // An existing file is replaced by the complete new one.
    const QString path = dir.filePath(QStringLiteral("old"));
    QVERIFY(writeFileBytes(path, "old contents"));
    QCOMPARE(writeTableFile(SnapshotTable(list, 1), TableFormat(format), path).status, TableWrite::Written);
    QVERIFY(readFileBytes(path) != QByteArray("old contents"));
    QVERIFY(readFileBytes(path).size() > 1000);

    // A large old file is replaced the same way, and no second name of it stays behind.
    const QByteArray large(8 << 20, 'o');
    QVERIFY(writeFileBytes(path, large));
    QCOMPARE(writeTableFile(SnapshotTable(list, 1), TableFormat(format), path).status, TableWrite::Written);
    QVERIFY(readFileBytes(path).size() > 1000 && readFileBytes(path).size() < large.size());
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("blocked"), QStringLiteral("old")}));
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
    ExportProgress progress;
    const TableWriteResult result = writeTableFile(FailingTable(list, progress), TableFormat(format), path, &progress);
    QCOMPARE(result.status, TableWrite::Cancelled);
    QCOMPARE(readFileBytes(path), QByteArray("old contents"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("kept")});
}

namespace {

// Takes the first bytes, then fails like a full disk.
class FillingDevice : public QIODevice {
public:
    explicit FillingDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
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
    const SnapshotTable table(list, 0);
    for (const qint64 room : {qint64(0), qint64(1) << 20, qint64(3) << 20}) {
        FillingDevice csv(room);
        QVERIFY(!writeCsv(table, csv));
        FillingDevice xls(room);
        QVERIFY(!writeXls(table, xls));
    }
    FillingDevice enough(qint64(64) << 20);
    QVERIFY(writeCsv(table, enough));
}

void TestTableFile::rowsMadeInRunsKeepTheirOrder_data() {
    QTest::addColumn<int>("rows");
    // Writers make rows in runs of 16384, a few runs waiting at once.
    QTest::newRow("one short of a run") << 16383;
    QTest::newRow("one run") << 16384;
    QTest::newRow("one past a run") << 16385;
    QTest::newRow("more runs than wait at once") << 65535;
}

// The file is the same as the rows written in one piece, whichever thread made which run.
void TestTableFile::rowsMadeInRunsKeepTheirOrder() {
    QFETCH(int, rows);
    ListSnapshot list;
    list.titles = QStringList{QStringLiteral("序号"), QStringLiteral("备注")};
    QList<QStringList> all{list.titles};
    for (int i = 0; i < rows; ++i) {
        list.rows.append({QString::number(i), i % 3 ? QStringLiteral("第%1笔,备注").arg(i) : QString()});
        all.append(list.rows.last());
    }
    const SnapshotTable table(list, 0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t"));
    QCOMPARE(writeTableFile(table, TableFormat::Csv, path).status, TableWrite::Written);
    QCOMPARE(readFileBytes(path), csvFromRows(all));
    QCOMPARE(writeTableFile(table, TableFormat::Xls, path).status, TableWrite::Written);
    QCOMPARE(readFileBytes(path), xlsFromRows(all));
}

QTEST_GUILESS_MAIN(TestTableFile)
#include "TestTableFile.moc"
