/*
 * Checks byte for byte the binary spreadsheet records that the exporter produces, then has a
 * separate reader open a finished file. Expected streams are put together from a fixed head, LABEL
 * and BLANK records written in hex, and a fixed end, and are compared with what xlsFromRows
 * returns. Other tests reach the same output through the stateful XlsWriter, whose row and column
 * counts must be set before its cells, and through writeXls, which writes a list to a device. The
 * limits that 16-bit fields put on row numbers and record lengths are tested separately.
 */
#include "export/ExportTable.h"
#include "export/TableFile.h"
#include "export/XlsWriter.h"
#include "storage/Gbk.h"
#include "support/SpreadsheetReaders.h"
#include "support/TestFiles.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// BOF and the CODEPAGE record (936) that follows it.
const QByteArray kHead = QByteArray::fromHex("090808000000100000000000"
                                             "42000200a803");
const QByteArray kEof = QByteArray::fromHex("0a000000");

// fromHex skips characters that are not hex digits, so the spaces in the expected strings merely
// group the fields.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// Uses the writer's own appendLabel, so comparing against it does not check the LABEL layout
// independently; the hex rows of goldenStreams do that.
QByteArray label(quint16 row, quint16 column, const QByteArray& gbk) {
    QByteArray out;
    XlsRecords::appendLabel(out, row, column, gbk.constData(), gbk.size());
    return out;
}

// A label's two length words: record length and text length.
QPair<int, int> labelLengths(const QByteArray& stream, qsizetype at) {
    // Reads a little-endian word; the quint8 casts keep bytes from 0x80 up from turning negative
    // where char is signed. The stream must reach at least to at + 11.
    const auto word = [&](qsizetype i) { return int(quint8(stream[i])) | int(quint8(stream[i + 1])) << 8; };
    return {word(at + 2), word(at + 10)};
}

} // namespace

class TestXlsWriter : public QObject {
    Q_OBJECT
private slots:
    void goldenStreams_data();
    void goldenStreams();
    void longTexts();
    void rowLimit();
    void tableOperations();
    void streamMatchesWriter();
    void xlrdReadsOurFile();
};

// Each row pairs cell texts with the complete stream. A LABEL's record length is its text length
// plus 8, for row, column, XF and text length: the four GBK bytes of 序号 give 0c00 and 0400. A
// BLANK has no text and a fixed length of 6. With no rows even the head and the end are left out.
void TestXlsWriter::goldenStreams_data() {
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("no rows: nothing") << QList<QStringList>{} << QByteArray();
    // An empty list still has its titles.
    QTest::newRow("titles only") << QList<QStringList>{{QStringLiteral("序号"), QStringLiteral("时间")}}
                                 << kHead + hex("04020c0000000000000004 00d0f2bac5") +
                                        hex("04020c00000001000000 0400cab1bce4") + kEof;
    // The first data row is file row 1; an empty cell is a BLANK with XF 0x17; one space is a LABEL.
    QTest::newRow("blank and space") << QList<QStringList>{{QStringLiteral("a"), QStringLiteral("b")},
                                                           {QString(), QStringLiteral(" ")}}
                                     << kHead + hex("0402090000000000000001 0061") +
                                            hex("0402090000000100000001 0062") + hex("01020600 0100 0000 1700") +
                                            hex("0402090001000100000001 0020") + kEof;
    // Texts go as they are: no cleaning, no number recognised.
    QTest::newRow("separators kept") << QList<QStringList>{{QStringLiteral("1,234.50\t\"x\"\r\n")}}
                                     << kHead + hex("04021600000000000000 0e00") + QByteArray("1,234.50\t\"x\"\r\n") +
                                            kEof;
    // A character outside GBK becomes "?", as the Windows conversion does.
    QTest::newRow("outside GBK") << QList<QStringList>{{QStringLiteral("x😀")}}
                                 << kHead + hex("0402 0a00 0000 0000 0000 0200") + QByteArray("x?") + kEof;
    // Rows shorter than the widest one end in BLANK cells.
    QTest::newRow("ragged rows") << QList<QStringList>{{QStringLiteral("a"), QStringLiteral("b")},
                                                       {QStringLiteral("c")}}
                                 << kHead + hex("0402090000000000000001 0061") + hex("0402090000000100000001 0062") +
                                        hex("0402090001000000000001 0063") + hex("01020600 0100 0100 1700") + kEof;
}

void TestXlsWriter::goldenStreams() {
    QFETCH(QList<QStringList>, rows);
    QFETCH(QByteArray, expected);
    QCOMPARE(xlsFromRows(rows).toHex(' '), expected.toHex(' '));
}

// The 16-bit record length covers 8 fixed bytes plus the text, which leaves at most 65535 - 8 =
// 65527 bytes of text. 中 takes two bytes in GBK.
void TestXlsWriter::longTexts() {
    // 300 bytes: one LABEL, length word 308, text length 300.
    const QByteArray s300 = xlsFromRows({{QString(150, QChar(u'中'))}});
    QCOMPARE(labelLengths(s300, kHead.size()), qMakePair(308, 300));
    QCOMPARE(s300.size(), kHead.size() + 12 + 300 + kEof.size());

    // 70,000 bytes would pass the 16-bit length word: cut at a character boundary, never inside one.
    const QString chinese(35000, QChar(u'中'));
    const QByteArray cut = xlsFromRows({{chinese}});
    // The limit of 65527 is odd and would split a character, so the cut falls one byte earlier:
    // 32763 characters make 65526 bytes.
    QCOMPARE(labelLengths(cut, kHead.size()), qMakePair(65534, 65526));
    QCOMPARE(cut.mid(kHead.size() + 12, 65526), Gbk::encode(chinese.left(32763)));
    QVERIFY(cut.endsWith(kEof));
    QCOMPARE(cut.size(), kHead.size() + 12 + 65526 + kEof.size());

    // One ASCII byte in front moves the character boundaries to odd offsets, so 1 + 2 * 32763 =
    // 65527 bytes now fill the record exactly.
    const QString mixed = QStringLiteral("a") + chinese;
    const QByteArray cutMixed = xlsFromRows({{mixed}});
    QCOMPARE(labelLengths(cutMixed, kHead.size()), qMakePair(65535, 65527));

    // The last argument is the limit in bytes. A limit of 3 falls inside the second two-byte
    // character, so the prefix shrinks to 2, while plain ASCII can be cut at the limit itself.
    QCOMPARE(XlsRecords::gbkPrefixLength("\xd6\xd0\xd6\xd0", 4, 3), qsizetype(2));
    QCOMPARE(XlsRecords::gbkPrefixLength("a\xd6\xd0", 3, 2), qsizetype(1));
    QCOMPARE(XlsRecords::gbkPrefixLength("abc", 3, 2), qsizetype(2));
}

// Row numbers are 16-bit and start at 0, so 65536 rows fit. One more must give no stream at all,
// because its number would wrap to 0.
void TestXlsWriter::rowLimit() {
    QList<QStringList> rows(65536, QStringList{QStringLiteral("x")});
    const QByteArray full = xlsFromRows(rows);
    QVERIFY(!full.isEmpty());
    // The last row is numbered 65535.
    QCOMPARE(full.mid(full.size() - kEof.size() - 13, 13).toHex(), hex("040209 00ffff0000000001 0078").toHex());
    rows.append(QStringList{QStringLiteral("x")});
    QVERIFY(xlsFromRows(rows).isEmpty());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.xls"));
    // The old file is there to show that a refused save leaves existing contents alone, besides
    // returning false.
    QVERIFY(writeFileBytes(path, "old"));
    XlsWriter writer;
    writer.SetRowCount(65537, false);
    writer.SetColumnCount(1, false);
    QVERIFY(!writer.SaveToFile(path));
    QCOMPARE(readFileBytes(path), QByteArray("old"));
}

// Takes one writer through a chain of changes, so later checks depend on earlier calls. Positions
// count from 1 here but from 0 in the records: the text set at (3, 2) appears below with row word
// 2 and column word 1.
void TestXlsWriter::tableOperations() {
    XlsWriter writer;
    QCOMPARE(writer.rowCount(), 0);
    QVERIFY(!writer.SetCell(1, 1, QStringLiteral("x")));

    writer.SetRowCount(2, false);
    // Before SetColumnCount a row has one cell, and there are no columns to set.
    QVERIFY(!writer.SetCell(1, 1, QStringLiteral("x")));
    writer.SetColumnCount(3, false);
    QVERIFY(writer.SetCell(1, 1, QStringLiteral("a")));
    QVERIFY(writer.SetCell(2, 3, QStringLiteral("c")));
    QVERIFY(!writer.SetCell(0, 1, QStringLiteral("x")));
    QVERIFY(!writer.SetCell(3, 1, QStringLiteral("x")));
    QVERIFY(!writer.SetCell(1, 0, QStringLiteral("x")));
    QVERIFY(!writer.SetCell(1, 4, QStringLiteral("x")));
    QCOMPARE(writer.GetCell(1, 1), QStringLiteral("a"));
    QCOMPARE(writer.GetCell(2, 3), QStringLiteral("c"));
    QCOMPARE(writer.GetCell(2, 4), QString());
    QCOMPARE(writer.GetCell(9, 1), QString());

    QCOMPARE(writer.AddRow(), 3);
    QVERIFY(writer.SetCell(3, 2, QStringLiteral("b")));
    // Keep: the first rows and their first cells stay.
    writer.SetRowCount(4, true);
    // Narrowing to two columns discards the "c" in column 3. The later count of -1 is ignored and
    // leaves the two columns.
    writer.SetColumnCount(2, true);
    QCOMPARE(writer.GetCell(1, 1), QStringLiteral("a"));
    QCOMPARE(writer.GetCell(3, 2), QStringLiteral("b"));
    QCOMPARE(writer.GetCell(2, 3), QString());
    writer.SetColumnCount(-1, true);
    QCOMPARE(writer.columnCount(), 2);

    writer.WriteRecords();
    QCOMPARE(writer.bytes().toHex(' '), (kHead + hex("0402090000000000000001 0061") + hex("01020600 0000 0100 1700") +
                                         hex("01020600 0100 0000 1700") + hex("01020600 0100 0100 1700") +
                                         hex("01020600 0200 0000 1700") + hex("0402090002000100000001 0062") +
                                         hex("01020600 0300 0000 1700") + hex("01020600 0300 0100 1700") + kEof)
                                            .toHex(' '));

    // Without keep every row is new again.
    writer.SetRowCount(1, false);
    writer.SetColumnCount(1, false);
    QCOMPARE(writer.GetCell(1, 1), QString());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.xls"));
    // This writer has already produced one stream, yet the file must hold just the new table
    // between a single head and a single end.
    QVERIFY(writer.SaveTableToFile({{QStringLiteral("中")}}, path));
    QCOMPARE(readFileBytes(path), kHead + label(0, 0, Gbk::encode(QStringLiteral("中"))) + kEof);
}

// The 1 given to ListTable leaves out the first column, the id; the expected side does the same by
// hand with mid(1).
void TestXlsWriter::streamMatchesWriter() {
    ListSnapshot list;
    list.titles = {QStringLiteral("id"), QStringLiteral("序号"), QStringLiteral("备注 ↑")};
    list.rows = {{QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("早餐,面包")},
                 {QStringLiteral("8"), QStringLiteral("2")},
                 {QStringLiteral("9"), QString(), QString(200, QChar(u'字'))}};
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(writeXls(ListTable(list, 1), buffer));

    QList<QStringList> rows{list.titles.mid(1)};
    for (const QStringList& row : std::as_const(list.rows)) {
        QStringList cells = row.mid(1);
        // Two columns remain after the id. The row with 8 and 2 keeps one cell and is padded here,
        // which stands for the BLANK that the stream must contain.
        while (cells.size() < 2)
            cells.append(QString());
        rows.append(cells);
    }
    QCOMPARE(buffer.data(), xlsFromRows(rows));
}

// The golden streams compare the output with our own reading of the format; here xlrd has to
// understand it too. For the rows to be equal, "1" must come back as text, the empty cell as an
// empty string, and each character must exist in GBK, or it would return as "?".
void TestXlsWriter::xlrdReadsOurFile() {
    const QList<QStringList> rows{
        {QStringLiteral("序号"), QStringLiteral("时间 ↓"), QStringLiteral("收支类别"), QStringLiteral("备注")},
        {QStringLiteral("1"), QStringLiteral("2024-02-29 23:59:59"), QStringLiteral("餐饮"),
         QStringLiteral("早餐，豆浆\"油条\"\r\n第二行")},
        {QStringLiteral("2"), QString(), QStringLiteral("工资"), QString(300, QChar(u'长'))},
        {QStringLiteral("3"), QStringLiteral(" "), QStringLiteral("1,234.50"), QStringLiteral("±×÷ 繁體字 ①")},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.xls"));
    QVERIFY(writeFileBytes(path, xlsFromRows(rows)));
    const SheetContents read = readXlsWithXlrd(path);
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.rows, rows);
}

QTEST_GUILESS_MAIN(TestXlsWriter)
#include "TestXlsWriter.moc"
