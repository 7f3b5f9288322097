/*
 * Drives the import from file bytes to stored records. TableReader splits a CSV, XLS or XLSX file
 * into rows of cells and passes each to a callback, ImportBuilder turns those cells into
 * ImportRows, and ImportStore marks duplicates and writes what is new to the database. The helpers
 * at the top make sample bills, write them to a temporary folder and flatten the resulting records
 * to text, so that most tests compare plain string lists. Reading comes first, then marking, then
 * writing, since the write depends on the status each row was given.
 */
#include "export/XlsWriter.h"
#include "import/ImportRows.h"
#include "import/ImportStore.h"
#include "import/ImportValues.h"
#include "import/TableReader.h"
#include "storage/Database.h"
#include "storage/Gbk.h"
#include "support/TestApp.h"

#include <xlsxwriter.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What the CSV reader alone delivers, with no ImportBuilder involved. Rows handed over before an
// error stay in the list, so result.ok has to be checked as well.
struct Read {
    TableReader::Result result;
    QList<QStringList> rows;
};

// Parses bytes held in memory. The callback answers true for each row, so nothing on the receiving
// side asks the reader to stop.
Read readBytes(const QByteArray& bytes) {
    Read read;
    read.result = TableReader::readCsv(bytes, [&read](const QStringList& cells) {
        read.rows.append(cells);
        return true;
    });
    return read;
}

// Returns an empty path if the file can't be opened or is written only in part. The QFile is
// closed when the function returns, so the content is on disk before a reader opens the path. The
// file lasts only as long as dir.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// An XLSX of these rows, written by the same library our export uses.
QString writeXlsx(const QTemporaryDir& dir, const QString& name, const QList<QStringList>& rows) {
    const QString path = dir.filePath(name);
    lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c) {
            const QString& text = rows.at(r).at(c);
            bool number = false;
            const double value = text.toDouble(&number);
            // Text that parses as a number becomes a number cell and other text a string cell; for
            // an empty text no cell is written at all.
            if (number)
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), value, nullptr);
            else if (!text.isEmpty())
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), text.toUtf8().constData(), nullptr);
        }
    }
    // Closing is what writes the file and frees the workbook, so write errors show up here and are
    // passed on as an empty path.
    return workbook_close(book) == LXW_NO_ERROR ? path : QString();
}

// Keeps the reader's verdict next to the builder that was fed, because tests look at the error
// text as well as at the records.
struct Imported {
    TableReader::Result result;
    ImportBuilder builder;
};

// Reads a file straight into a builder that has to find the column layout by itself. What feed
// returns goes back to the reader as the callback's answer. The object lives on the heap, so the
// builder and references to its rows stay valid while the caller holds the pointer.
std::unique_ptr<Imported> importFile(const QString& path) {
    auto imported = std::make_unique<Imported>();
    imported->result = TableReader::readFile(path, [&](const QStringList& cells) { return imported->builder.feed(cells); });
    return imported;
}

QString csvLine(const QStringList& cells) {
    QStringList quoted;
    for (const QString& cell : cells) {
        QString c = cell;
        // Only a comma, a quote or a line feed makes quotes necessary. Inner quotes are doubled
        // first and the outer pair added after: a"b becomes "a""b".
        if (c.contains(u',') || c.contains(u'"') || c.contains(u'\n'))
            c = QLatin1Char('"') + c.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"');
        quoted.append(c);
    }
    return quoted.join(u',');
}

// Eleven titles. The sample rows below are split at each comma in the same way, so a value in them
// can't contain a comma and each row needs eleven parts.
const QStringList kWeChatHeader = QStringLiteral("交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注")
                                      .split(u',');

// Four lines of preamble stand before the titles, so the header has to be searched for. The three
// records are an expense, an income and a transfer that is neither. They carry the format's
// quirks: a currency sign on amounts, "/" for no value and a tab after the long numbers.
QList<QStringList> weChatBill() {
    return {
        {QStringLiteral("微信支付账单明细")},
        {QStringLiteral("微信昵称：[小明]")},
        {QStringLiteral("共3笔记录")},
        {QStringLiteral("----------------------微信支付账单明细列表--------------------")},
        kWeChatHeader,
        QStringLiteral("2026-12-16 08:30:00,商户消费,早餐店,豆浆油条,支出,¥8.50,零钱,支付成功,4200001\t,10001\t,/").split(u','),
        QStringLiteral("2026-12-15 19:02:11,微信红包,小红,/,收入,¥66.00,/,已存入零钱,1000050\t,/,/").split(u','),
        QStringLiteral("2026-12-14 12:00:00,零钱提现,招商银行,/,/,¥100.00,零钱,提现已到账,1330001\t,/,服务费¥0.10").split(u','),
    };
}

// Joins with CR LF and adds no byte order mark; a caller that wants one puts it in front. gbkCsv
// joins with a bare LF, so the layout tests go through both kinds of line end.
QByteArray utf8Csv(const QList<QStringList>& rows) {
    QStringList lines;
    for (const QStringList& row : rows)
        lines.append(csvLine(row));
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

QByteArray gbkCsv(const QList<QStringList>& rows) {
    QStringList lines;
    for (const QStringList& row : rows)
        lines.append(csvLine(row));
    return Gbk::encode(lines.join(QStringLiteral("\n")));
}

// Has a line of dashes after the last record, which must not turn into a record. Dates use slashes
// and a one-digit hour, and the third record has an amount of 0.01 although it counts as neither
// income nor expense.
QList<QStringList> alipayBill() {
    return {
        {QStringLiteral("------------------------------------------------------------------------------------")},
        {QStringLiteral("导出信息：")},
        {QStringLiteral("姓名：小明")},
        QStringLiteral("交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/付款方式,交易状态,交易订单号,商家订单号,备注")
            .split(u','),
        QStringLiteral("2026/12/16 9:05,餐饮美食,便利店,abc***@x.com,饮料,支出,3.50,花呗,交易成功,2026121622001,T1,")
            .split(u','),
        QStringLiteral("2026/12/15 21:40,转账红包,小刚,138****0000,转账,收入,200.00,余额,交易成功,2026121522002,,")
            .split(u','),
        QStringLiteral("2026/12/14 10:00,投资理财,余额宝,,收益发放,不计收支,0.01,余额宝,交易成功,2026121422003,,")
            .split(u','),
        {QStringLiteral("------------------------------------------------------------------------------------")},
    };
}

// Three time columns stand side by side, and the first differs from the others by one second, so
// the expected 10:11:12 shows which one was taken. The last line is a record count and not a
// record.
QList<QStringList> alipayOldBill() {
    return {
        {QStringLiteral("支付宝交易记录明细查询")},
        {QStringLiteral("账号:[xiaoming@example.com]")},
        QStringLiteral("交易号,商户订单号,交易创建时间,付款时间,最近修改时间,交易来源地,类型,交易对方,商品名称,金额（元）,收/支,"
                       "交易状态,服务费（元）,成功退款（元）,备注,资金状态")
            .split(u','),
        QStringLiteral("2019010122001,T9,2019-01-01 10:11:12,2019-01-01 10:11:13,2019-01-01 10:11:13,其他（包括阿里巴巴和外部商家）,"
                       "即时到账交易,书店,小说一本,35.00,支出,交易成功,0.00,0.00,,已支出")
            .split(u','),
        {QStringLiteral("共1笔记录")},
    };
}

// The records an import gives, one text per row for easy comparison.
QStringList recordsOf(ImportBuilder& builder) {
    QStringList out;
    ImportRows& rows = builder.rows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ImportRow& r = rows.row(i);
        // Fields in order: status, time, category, income, expense, account, handler, remark,
        // number. Numbers appear in short form, 8.50 as 8.5, and an empty field leaves two bars
        // side by side. All nine texts go into one arg call, so a percent sign inside a remark is
        // not taken for a placeholder.
        out.append(QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                       .arg(ImportRows::statusText(r.status), ImportValues::timeText(r.time),
                            rows.text(i, ImportRow::Category).toString(), QString::number(r.income),
                            QString::number(r.expense), rows.text(i, ImportRow::Account).toString(),
                            rows.text(i, ImportRow::Handler).toString(), rows.text(i, ImportRow::Remark).toString(),
                            rows.text(i, ImportRow::Number).toString()));
    }
    return out;
}

} // namespace

// The slots share no state: those that need files make their own temporary folder, and only the
// last one opens a database.
class TestImport : public QObject {
    Q_OBJECT
private slots:
    void timesAndAmounts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("time");
        QTest::newRow("full") << "2026-12-16 08:30:00" << "2026-12-16 08:30:00";
        QTest::newRow("slashes, short hour") << "2026/12/16 8:30" << "2026-12-16 08:30:00";
        QTest::newRow("chinese date") << "2026年12月16日" << "2026-12-16 00:00:00";
        QTest::newRow("date and weekday") << "2026-12-16 星期三" << "2026-12-16 00:00:00";
        // A spreadsheet date counts days, and the fraction is the part of the day: 46372 is
        // 2026-12-16 and .5 is noon.
        QTest::newRow("excel day number") << "46372.5" << "2026-12-16 12:00:00";
        // Must be refused, not carried over to 2 March.
        QTest::newRow("day that does not exist") << "2026-02-30" << "";
        QTest::newRow("hour 25") << "2026-12-16 25:00" << "";
        QTest::newRow("words") << "昨天" << "";
        QTest::newRow("empty") << "" << "";
    }
    void timesAndAmounts() {
        QFETCH(QString, text);
        QFETCH(QString, time);
        const qint64 packed = ImportValues::parseTime(text);
        // A packed value of 0 means the text was not readable as a time. It is turned into an
        // empty string here, which is what the failing rows expect.
        QCOMPARE(packed == 0 ? QString() : ImportValues::timeText(packed), time);
    }

    void amounts() {
        const QList<QPair<QString, double>> good = {{QStringLiteral("¥25.00"), 25},    {QStringLiteral("￥1,234.50"), 1234.5},
                                                    {QStringLiteral("12元"), 12},       {QStringLiteral("-3.5"), -3.5},
                                                    {QStringLiteral("100.00\t"), 100}, {QStringLiteral("+7"), 7}};
        // No expected amount is -999, so a text that fails to parse can't pass by accident.
        for (const auto& [text, value] : good)
            QCOMPARE(ImportValues::parseAmount(text).value_or(-999), value);
        // Exponent and hexadecimal forms are refused although general number parsers may take
        // them, and a currency sign with no digits is not zero but an error.
        for (const char* bad : {"abc", "1e5", "1.2.3", "", "¥", "0x10", "=1+1"})
            QVERIFY2(!ImportValues::parseAmount(QString::fromUtf8(bad)), bad);
    }

    void csvByTheRules() {
        // One input for several rules: a comma, a doubled quote and a line feed inside quotes
        // belong to the cell, both CR LF and LF end a row, the empty line gives no row, and the
        // last row needs no line end.
        const Read read = readBytes("a,\"b,c\",\"say \"\"hi\"\"\"\r\n\"two\nlines\",,x\n\nlast");
        QVERIFY(read.result.ok);
        QCOMPARE(read.rows.size(), 3);
        QCOMPARE(read.rows.at(0), (QStringList{"a", "b,c", "say \"hi\""}));
        QCOMPARE(read.rows.at(1), (QStringList{"two\nlines", "", "x"}));
        QCOMPARE(read.rows.at(2), QStringList{"last"});
    }

    void largeCsvReadInPiecesAsAWhole() {
        // Rows with quoted line ends and doubled quotes, across the pieces a file is read in.
        QByteArray bytes;
        int row = 0;
        while (bytes.size() < 9 * 1024 * 1024) {
            // Row 3 reads 3,"第3行, a line feed, then ""引""",xxx. The filler runs from 0 to 96
            // characters, so quotes, line ends and two-byte characters fall at changing offsets
            // and some may lie across the border of two pieces.
            bytes += QByteArray::number(row) + ",\"第" + QByteArray::number(row) + "行\n\"\"引\"\"\"," +
                     QByteArray(row % 97, 'x') + "\r\n";
            ++row;
        }
        const QByteArray gbk = Gbk::encode(QString::fromUtf8(bytes));
        QTemporaryDir dir;
        QList<QStringList> fromFile;
        const TableReader::Result result =
            TableReader::readFile(writeFile(dir, QStringLiteral("large.csv"), gbk), [&](const QStringList& cells) {
                fromFile.append(cells);
                return true;
            });
        QVERIFY(result.ok);
        QCOMPARE(fromFile.size(), row);
        // The same bytes parsed from memory serve as the reference. The next check compares the
        // last row with a literal, which would catch a mistake made by both ways of reading.
        QCOMPARE(fromFile, readBytes(gbk).rows);
        QCOMPARE(fromFile.at(row - 1).at(1), QStringLiteral("第%1行\n\"引\"").arg(row - 1));
    }

    void csvEncodings() {
        const QString text = QStringLiteral("类别,备注\n餐饮,早饭");
        const QList<QStringList> expected = {{QStringLiteral("类别"), QStringLiteral("备注")},
                                             {QStringLiteral("餐饮"), QStringLiteral("早饭")}};
        QCOMPARE(readBytes(text.toUtf8()).rows, expected);
        // The byte order mark must be dropped; otherwise it would stick to the first title, and 类别
        // would no longer match.
        QCOMPARE(readBytes("\xEF\xBB\xBF" + text.toUtf8()).rows, expected);
        QCOMPARE(readBytes(Gbk::encode(text)).rows, expected);
        // The first line is UTF-8 and the second GBK. Such a file has to be refused with an error
        // that mentions the encoding, not read into garbled cells.
        const Read mixed = readBytes(QStringLiteral("类别\n").toUtf8() + Gbk::encode(QStringLiteral("餐饮\n")));
        QVERIFY(!mixed.result.ok);
        QVERIFY(mixed.result.error.contains(QStringLiteral("编码")));
    }

    void badFiles() {
        QTemporaryDir dir;
        // The sizes 12 and 10 are given because the bytes contain zeros, at which a plain C string
        // would end. "\x7F" stands apart from "ELF" because the E would otherwise be read as
        // another hexadecimal digit.
        const QList<QPair<QString, QByteArray>> files = {
            {QStringLiteral("open.csv"), "a,b\n\"never closed,c\n"},
            {QStringLiteral("broken.csv"), "a,\"b\"c,d\n"},
            {QStringLiteral("empty.csv"), ""},
            {QStringLiteral("program.csv"), QByteArray("\x7F" "ELF\x02\x01\x01\0\0\0\0\0", 12)},
            {QStringLiteral("cut.xlsx"), QByteArray("PK\x03\x04\x14\0\0\0\x08\0", 10)},
        };
        // Each of these must fail with a message and leave no records, even open.csv, where a
        // complete row comes before the quote that is never closed.
        for (const auto& [name, bytes] : files) {
            const auto imported = importFile(writeFile(dir, name, bytes));
            QVERIFY2(!imported->result.ok && !imported->result.error.isEmpty(), qPrintable(name));
            QCOMPARE(imported->builder.rows().size(), 0);
        }
        // A real XLSX cut in the middle.
        const QString whole = writeXlsx(dir, QStringLiteral("whole.xlsx"), weChatBill());
        QFile file(whole);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // A ZIP container keeps its directory at the end, so the first half still starts like an
        // XLSX but has lost the list of its parts.
        const auto cut = importFile(writeFile(dir, QStringLiteral("half.xlsx"), bytes.left(bytes.size() / 2)));
        QVERIFY(!cut->result.ok);
        QVERIFY(!cut->result.error.isEmpty());
    }

    void knownLayouts_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QStringList>("records");
        // Shared by the CSV and the XLSX row, since the container must not change the outcome. The
        // remark joins the other party and the goods with a space, "/" becomes empty, the tab
        // after the number is gone, and the transfer keeps neither amount.
        const QStringList weChat = {
            QStringLiteral("新记录|2026-12-16 08:30:00|商户消费|0|8.5|零钱||早餐店 豆浆油条|4200001"),
            QStringLiteral("新记录|2026-12-15 19:02:11|微信红包|66|0|||小红|1000050"),
            QStringLiteral("不计收支|2026-12-14 12:00:00|零钱提现|0|0|零钱||招商银行 服务费¥0.10|1330001"),
        };
        QTest::newRow("WeChat Pay CSV") << "wechat.csv" << "微信支付账单" << weChat;
        QTest::newRow("WeChat Pay XLSX") << "wechat.xlsx" << "微信支付账单" << weChat;
        QTest::newRow("Alipay GBK CSV")
            << "alipay.csv" << "支付宝账单"
            << QStringList{QStringLiteral("新记录|2026-12-16 09:05:00|餐饮美食|0|3.5|花呗||便利店 饮料|2026121622001"),
                           QStringLiteral("新记录|2026-12-15 21:40:00|转账红包|200|0|余额||小刚 转账|2026121522002"),
                           QStringLiteral("不计收支|2026-12-14 10:00:00|投资理财|0|0|余额宝||余额宝 收益发放|2026121422003")};
        // This layout has no column for the account, so that field stays empty between the bars.
        QTest::newRow("Alipay, older layout")
            << "alipay-old.csv" << "支付宝账单（旧版）"
            << QStringList{QStringLiteral("新记录|2019-01-01 10:11:12|即时到账交易|0|35|||书店 小说一本|2019010122001")};
    }
    void knownLayouts() {
        QFETCH(QString, file);
        QFETCH(QString, layout);
        QFETCH(QStringList, records);
        QTemporaryDir dir;
        QString path;
        // The file name from the data row decides which sample is written and in which encoding.
        // Only the first CSV gets a byte order mark.
        if (file == u"wechat.csv")
            path = writeFile(dir, file, "\xEF\xBB\xBF" + utf8Csv(weChatBill()));
        else if (file == u"wechat.xlsx")
            path = writeXlsx(dir, file, weChatBill());
        else if (file == u"alipay.csv")
            path = writeFile(dir, file, gbkCsv(alipayBill()));
        else
            path = writeFile(dir, file, gbkCsv(alipayOldBill()));
        const auto imported = importFile(path);
        // Checked before the records, so that a failed read reports the reader's own error text
        // instead of an unequal list.
        QVERIFY2(imported->result.ok, qPrintable(imported->result.error));
        QCOMPARE(imported->builder.mapping().layoutName, layout);
        QCOMPARE(recordsOf(imported->builder), records);
    }

    void ourExportsComeBackAsTheyWent() {
        // As the journal list exports them: a sort mark on a title, amounts as the list shows them.
        const QList<QStringList> list = {
            QStringLiteral("序号/时间 ↓/类别/收入/支出/收支账户/经手人/备注").split(u'/'),
            {"1", "2026-12-16 08:30:00", QStringLiteral("餐饮"), "0", "45.5", QStringLiteral("现金"), QStringLiteral("小王"),
             QStringLiteral("=1+1 是备注")},
            {"2", "2026-12-15 00:00:00", QStringLiteral("工资"), "8000", "0", QStringLiteral("工商银行卡"), "",
             QString(10000, QChar(u'长'))},
        };
        // The remark starting with "=" has to return as plain text, neither calculated nor
        // changed, and the one of 10000 characters uncut. Our own table has no transaction number,
        // hence the bar at the end of each record.
        const QStringList expected = {
            QStringLiteral("新记录|2026-12-16 08:30:00|餐饮|0|45.5|现金|小王|=1+1 是备注|"),
            QStringLiteral("新记录|2026-12-15 00:00:00|工资|8000|0|工商银行卡||%1|").arg(QString(10000, QChar(u'长'))),
        };
        QTemporaryDir dir;
        // The same rows go through both of our export functions and must give identical records,
        // whichever format was chosen.
        for (const auto& [name, bytes] : {std::pair{QStringLiteral("ours.csv"), csvFromRows(list)},
                                          std::pair{QStringLiteral("ours.xls"), xlsFromRows(list)}}) {
            const auto imported = importFile(writeFile(dir, name, bytes));
            QVERIFY2(imported->result.ok, qPrintable(imported->result.error));
            QCOMPARE(imported->builder.mapping().layoutName, QStringLiteral("本软件导出的表格"));
            QCOMPARE(recordsOf(imported->builder), expected);
        }
        // Titles without records are a valid import of nothing, whereas the empty file in badFiles
        // is an error.
        const auto header = importFile(writeFile(dir, QStringLiteral("header.csv"), utf8Csv({list.first()})));
        QVERIFY(header->result.ok);
        QCOMPARE(header->builder.rows().size(), 0);
    }

    void unknownTableNeedsAMapping() {
        QTemporaryDir dir;
        const QList<QStringList> table = {{QStringLiteral("日期"), QStringLiteral("金额"), QStringLiteral("说明")},
                                          {"2026-12-01", "-12.5", QStringLiteral("午饭")},
                                          {"2026-12-02", "3000", QStringLiteral("奖金")}};
        const QString path = writeFile(dir, QStringLiteral("bank.csv"), utf8Csv(table));
        const auto first = importFile(path);
        QVERIFY(!first->builder.recognised());
        // Although the layout is unknown, the builder keeps the rows it was fed, title row
        // included, so that a user can be shown what to map.
        QCOMPARE(first->builder.firstRows().size(), 3);

        ImportMapping mapping;
        // The position in this list is the column in the file. Category and account have no column
        // here and come from the fixed texts.
        mapping.columns = {ImportField::Time, ImportField::Amount, ImportField::Remark};
        mapping.fixedCategory = QStringLiteral("导入");
        mapping.fixedAccount = QStringLiteral("银行卡");
        auto mapped = std::make_unique<Imported>();
        // A mapping goes in when the builder is made, so the file is read a second time from the
        // start. With 0 as the second argument the first row fed, the titles, gives no record.
        mapped->builder = ImportBuilder(mapping, 0);
        mapped->result = TableReader::readFile(path, [&](const QStringList& c) { return mapped->builder.feed(c); });
        QVERIFY(mapped->result.ok);
        // The single amount column is divided by sign: -12.5 becomes an expense of 12.5, and 3000
        // an income.
        QCOMPARE(recordsOf(mapped->builder),
                 (QStringList{QStringLiteral("新记录|2026-12-01 00:00:00|导入|0|12.5|银行卡||午饭|"),
                              QStringLiteral("新记录|2026-12-02 00:00:00|导入|3000|0|银行卡||奖金|")}));
    }

    // Feeds the builder by hand, without a file, and expects one problem per row in the order fed.
    // A bad row is kept and marked, not dropped.
    void checksAsTheEntryGrid() {
        ImportMapping mapping;
        mapping.columns = {ImportField::Time, ImportField::Income, ImportField::Expense, ImportField::Category,
                           ImportField::Account};
        ImportBuilder builder(mapping, 0);
        builder.feed({"t", "i", "e", "c", "a"});
        builder.feed({"2026-12-01", "0", "", "x", ""});                     // no amount
        builder.feed({"2026-12-01", "-5", "", "x", ""});                    // negative
        builder.feed({"2026-12-01", "abc", "", "x", ""});                   // unreadable
        builder.feed({"2026-12-01", "5", "", QString(16, QChar(u'类')), ""}); // 32 bytes
        // Thirty x are 30 bytes and pass as a category, so the problem reported is the account's:
        // 26 characters of two bytes make 52.
        builder.feed({"2026-12-01", "5", "", QString(30, QChar(u'x')), QString(26, QChar(u'账'))});
        // 15 characters make 30 bytes and 25 make 50, and both are accepted; the rows above show
        // that one character more in either is too long.
        builder.feed({"2026-12-01", "5", "", QString(15, QChar(u'类')), QString(25, QChar(u'账'))});
        QList<ImportProblem> problems;
        for (qsizetype i = 0; i < builder.rows().size(); ++i)
            problems.append(builder.rows().row(i).problem);
        QCOMPARE(problems, (QList<ImportProblem>{ImportProblem::NotPositive, ImportProblem::NotPositive,
                                                 ImportProblem::Amount, ImportProblem::CategoryLong,
                                                 ImportProblem::AccountLong, ImportProblem::None}));
    }

    void duplicatesAndTheWrite() {
        TestApp app;
        const qint64 ledger = app.signIn();
        Database& db = app.state().mainDb;
        // Equals the bill's first row in time, type, amount and remark, but has 现金 where the bill
        // says 零钱 and carries no transaction number. That it still counts as a duplicate shows
        // that a different account doesn't make a record new.
        QVERIFY(db.exec(QStringLiteral("INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, bs, userid) VALUES "
                                       "('2026-12-16 08:30:00', '商户消费', 0, 8.5, '现金', '早餐店 豆浆油条', ?)"),
                        {ledger}));
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("wechat.csv"), utf8Csv(weChatBill()));

        auto first = importFile(path);
        ImportStore store(db, ledger);
        // Has to run before writeNew: it moves rows already in the ledger from New to Duplicate,
        // and without it the breakfast would be stored twice.
        QVERIFY(store.markDuplicates(first->builder.rows()));
        ImportRows& rows = first->builder.rows();
        QCOMPARE(rows.row(0).status, ImportStatus::Duplicate); // the same record is in the ledger
        QCOMPARE(rows.row(1).status, ImportStatus::New);
        const ImportStore::WriteResult written = store.writeNew(rows);
        QVERIFY(written.ok);
        // Of three rows one is a duplicate and one is neither income nor expense, which leaves the
        // 66.00 red packet.
        QCOMPARE(written.saved, 1);
        QCOMPARE(written.incomeSum, 66.0);

        // The bill again: its number was imported, even though nothing else marks the row.
        QVERIFY(db.exec(QStringLiteral("UPDATE main_zvrk SET bs = 'changed' WHERE lb = '微信红包'")));
        auto again = importFile(path);
        QVERIFY(store.markDuplicates(again->builder.rows()));
        QCOMPARE(again->builder.rows().count(ImportStatus::New), 0);
        QCOMPARE(store.writeNew(again->builder.rows()).saved, 0);

        // Another ledger imports the same bill as new.
        const qint64 other = app.addLedger(QStringLiteral("另一个账本"));
        auto elsewhere = importFile(path);
        ImportStore otherStore(db, other);
        QVERIFY(otherStore.markDuplicates(elsewhere->builder.rows()));
        // Records and remembered numbers count per ledger, so both the breakfast and the red
        // packet are new here. The transfer is still left out.
        QCOMPARE(elsewhere->builder.rows().count(ImportStatus::New), 2);

        Query q = db.query(QStringLiteral("SELECT addtime, lb, q1, q2, fl, bs, typeof(q1) FROM main_zvrk WHERE userid = ? "
                                          "AND lb = '微信红包'"),
                           {ledger});
        QVERIFY(q.next());
        QCOMPARE(q.text(0), QStringLiteral("2026-12-15 19:02:11"));
        QCOMPARE(q.real(2), 66.0);
        // SQLite reports the type of the stored value itself, so this fails if the amount was
        // bound as text.
        QCOMPARE(q.text(6), QStringLiteral("real"));
    }
};

// Starts the tests with a core application object but no GUI, so they run without a display.
QTEST_GUILESS_MAIN(TestImport)
#include "TestImport.moc"
