/*
 * Checks that the report settings survive a write and a read in dy.dat, a SQLite file with one
 * table and one record, and that the store leaves files it does not recognise untouched. Each test
 * gets an empty temporary directory from init and points a ReportSettingsStore at the path there.
 * Some tests also open the file through Database, to look at the table itself or to change it
 * between two store calls.
 */
#include "print/ReportSettingsStore.h"

#include "storage/Database.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

ReportSettingsRecord sampleRecord() {
    ReportSettingsRecord r;
    r.title = QStringLiteral("家庭收支报表");
    r.remark = QStringLiteral("第一行\r\n第二行");
    r.pageNumberPosition = 5;
    r.paper = 2;
    r.fontSize = QStringLiteral("30");
    r.rowsPerPage = QStringLiteral("25");
    r.serial = true;
    r.orientation = 1;
    r.customRows = true;
    // The low byte of a colour is red, as the settings window's test shows with 0x563412 for red
    // 0x12. So 0x000000FF below is pure red and 0x00FF0000 pure blue.
    r.rowHeaderColour = 0x00CEDFDE;
    r.oddRowColour = 0x00DEEFEF;
    r.evenRowColour = 0x00FFFFFF;
    r.columnHeaderColour = 0x000000FF;
    r.oddColumnColour = 0x0000FF00;
    r.evenColumnColour = 0x00FF0000;
    return r;
}

} // namespace

class TestReportSettingsStore : public QObject {
    Q_OBJECT

private slots:
    void init();
    void missingFileReadsAsMissing();
    void roundTrip();
    void writeUpdatesTheOneRecordAndKeepsUnusedFields();
    void textsAreCutAtACharacterBoundary_data();
    void textsAreCutAtACharacterBoundary();
    void foreignFilesAreUnreadableAndLeftAlone_data();
    void foreignFilesAreUnreadableAndLeftAlone();
    void removeDeletesOnlyOurFile();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

// Qt Test calls this before each test. Assigning the new QTemporaryDir destroys the previous one,
// which deletes its directory, so no dy.dat carries over. The path is taken from m_dir and must be
// set after it.
void TestReportSettingsStore::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = ReportSettingsStore::pathIn(m_dir->path());
}

void TestReportSettingsStore::missingFileReadsAsMissing() {
    QCOMPARE(m_path, m_dir->path() + QStringLiteral("/dy.dat"));
    const ReportSettingsStore store(m_path);
    QCOMPARE(store.read().status, ReportSettingsStore::Status::Missing);
    QVERIFY(!store.isOurs());
    // Having nothing to delete counts as success, unlike a foreign file, for which remove returns
    // false.
    QVERIFY(store.remove());
}

void TestReportSettingsStore::roundTrip() {
    const ReportSettingsStore store(m_path);
    QVERIFY(store.write(sampleRecord()));
    QVERIFY(store.isOurs());
    const auto result = store.read();
    QCOMPARE(result.status, ReportSettingsStore::Status::Ok);
    QVERIFY(result.record == sampleRecord());
    // A successful write must leave no .new file beside dy.dat.
    QVERIFY(!QFile::exists(m_path + QStringLiteral(".new")));

    // The fields stand in the file's one table in their order.
    Database db;
    QVERIFY(db.open(m_path));
    Query info = db.query(QStringLiteral("PRAGMA table_info(dy)"));
    QStringList names;
    while (info.next())
        names << info.text("name");
    QCOMPARE(names, (QStringList{QStringLiteral("标题"), QStringLiteral("单位"), QStringLiteral("制表人"),
                                 QStringLiteral("备注"), QStringLiteral("页号位置"), QStringLiteral("纸张"),
                                 QStringLiteral("字体大小"), QStringLiteral("每页行数"), QStringLiteral("增加序号"),
                                 QStringLiteral("线条类别"), QStringLiteral("纸张方向"), QStringLiteral("合计及统计"),
                                 QStringLiteral("默认色"), QStringLiteral("自配色"), QStringLiteral("自定义行"),
                                 QStringLiteral("自定义列"), QStringLiteral("行标"), QStringLiteral("奇行"),
                                 QStringLiteral("偶行"), QStringLiteral("列标"), QStringLiteral("奇列"),
                                 QStringLiteral("偶列")}));
}

void TestReportSettingsStore::writeUpdatesTheOneRecordAndKeepsUnusedFields() {
    const ReportSettingsStore store(m_path);
    QVERIFY(store.write(sampleRecord()));
    {
        Database db;
        QVERIFY(db.open(m_path));
        // These four columns are changed behind the store's back. The next write must leave them
        // as they are, although the second record holds default values for them, while title,
        // serial and colours are replaced.
        QVERIFY(db.exec(QStringLiteral("UPDATE dy SET 单位 = '某单位', 制表人 = '张三', 线条类别 = 3, 合计及统计 = 2")));
    }
    ReportSettingsRecord second;
    second.title = QStringLiteral("第二次");
    QVERIFY(store.write(second));

    const auto result = store.read();
    QCOMPARE(result.status, ReportSettingsStore::Status::Ok);
    QCOMPARE(result.record.title, QStringLiteral("第二次"));
    QCOMPARE(result.record.serial, false);
    QCOMPARE(result.record.rowHeaderColour, 0);
    QCOMPARE(result.record.unit, QStringLiteral("某单位"));
    QCOMPARE(result.record.maker, QStringLiteral("张三"));
    QCOMPARE(result.record.lineStyle, 3);
    QCOMPARE(result.record.totals, 2);
    Database db;
    QVERIFY(db.open(m_path));
    Query count = db.query(QStringLiteral("SELECT count(*) FROM dy"));
    QVERIFY(count.next());
    QCOMPARE(count.integer(0), 1);
}

// The title holds 40 bytes, with a Chinese character counted as two. After one ASCII letter, 19
// such characters reach byte 39; the twentieth would need bytes 40 and 41, so it is dropped whole
// instead of being split.
void TestReportSettingsStore::textsAreCutAtACharacterBoundary_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("stored");

    QTest::newRow("fits") << QStringLiteral("报表") << QStringLiteral("报表");
    QTest::newRow("40 ASCII") << QString(40, u'a') << QString(40, u'a');
    QTest::newRow("41 ASCII") << QString(41, u'a') << QString(40, u'a');
    QTest::newRow("20 Chinese fill 40 bytes") << QString(20, u'报') << QString(20, u'报');
    QTest::newRow("a Chinese character across the end")
        << u'a' + QString(20, u'报') << u'a' + QString(19, u'报');
    QTest::newRow("1000 characters") << QString(1000, u'表') << QString(20, u'表');
}

void TestReportSettingsStore::textsAreCutAtACharacterBoundary() {
    QFETCH(QString, title);
    QFETCH(QString, stored);
    const ReportSettingsStore store(m_path);
    ReportSettingsRecord r;
    r.title = title;
    r.remark = QString(300, u'备');
    r.fontSize = QStringLiteral("12345678901");
    QVERIFY(store.write(r));
    const auto result = store.read();
    QCOMPARE(result.record.title, stored);
    // The remark's limit works out at 200 bytes, or 100 Chinese characters, and the font size text
    // is cut to 10.
    QCOMPARE(result.record.remark, QString(100, u'备'));
    QCOMPARE(result.record.fontSize, QStringLiteral("1234567890"));
}

void TestReportSettingsStore::foreignFilesAreUnreadableAndLeftAlone_data() {
    QTest::addColumn<QByteArray>("bytes");

    // SQLite itself accepts a file of zero bytes as an empty database, so opening without an error
    // is not enough to call the file ours.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("garbage") << QByteArray("\x01\x02 not a table file at all \xff\xfe", 30);
    QByteArray header("SQLite format 3");
    // The zero byte completes SQLite's 16-byte signature and has to be appended, since the
    // constructor stops at the end of the literal. With 84 more bytes the file has the 100 bytes
    // of a database header and nothing after it.
    header.append('\0');
    QTest::newRow("truncated database") << header + QByteArray(84, '\x10');
    QTest::newRow("dBase-like table") << QByteArray("\x03\x7c\x0b\x0f\x01\x00\x00\x00\xa1\x00", 10) + QByteArray(200, ' ');
}

void TestReportSettingsStore::foreignFilesAreUnreadableAndLeftAlone() {
    QFETCH(QByteArray, bytes);
    QVERIFY(writeFileBytes(m_path, bytes));
    const ReportSettingsStore store(m_path);
    QCOMPARE(store.read().status, ReportSettingsStore::Status::Unreadable);
    QVERIFY(!store.write(sampleRecord()));
    QVERIFY(!store.remove());
    QCOMPARE(readFileBytes(m_path), bytes);
}

void TestReportSettingsStore::removeDeletesOnlyOurFile() {
    // Another program's SQLite file of the same name.
    {
        Database db;
        QVERIFY(db.openOrCreate(m_path));
        // This is a valid database with a table named dy and even a 标题 column, so recognition
        // cannot rest on the table name or that one column.
        QVERIFY(db.exec(QStringLiteral("CREATE TABLE dy (标题 TEXT, 金额 REAL)")));
        QVERIFY(db.exec(QStringLiteral("INSERT INTO dy VALUES ('x', 1)")));
    }
    const ReportSettingsStore store(m_path);
    QCOMPARE(store.read().status, ReportSettingsStore::Status::Unreadable);
    QVERIFY(!store.write(sampleRecord()));
    QVERIFY(!store.remove());
    QVERIFY(QFile::exists(m_path));

    // The same store object goes on to write here, so it must look at the file afresh on each call
    // and not remember the earlier refusal.
    QVERIFY(QFile::remove(m_path));
    QVERIFY(store.write(sampleRecord()));
    QVERIFY(store.remove());
    QVERIFY(!QFile::exists(m_path));
    QCOMPARE(store.read().status, ReportSettingsStore::Status::Missing);
}

QTEST_GUILESS_MAIN(TestReportSettingsStore)
#include "TestReportSettingsStore.moc"
