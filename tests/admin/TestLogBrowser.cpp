/*
 * Tests the reading of the operation log at three levels: the statements of buildLogStatement()
 * run directly through readLogRows(), the LogLoader that reads in the background, and the
 * LogWindow on top. Entries are written with fixed times straight into the log table, and the rows
 * that come back are collected in a LogModel and compared as text. Further tests cover a log file
 * that is missing or is no database, and switching the log off in the middle of a read.
 */
#include "admin/LogLoader.h"
#include "admin/LogModel.h"
#include "admin/LogQuery.h"
#include "admin/LogRead.h"
#include "admin/LogWindow.h"
#include "storage/Database.h"
#include "storage/DateTimeText.h"
#include "storage/OperationLog.h"
#include "support/TestApp.h"
#include "support/TestFiles.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

namespace {

// Writes an entry with a fixed time, bypassing the switch.
void addEntry(AppState& state, qint64 ledger, const QString& time, const QString& name, const QString& nl) {
    QVERIFY(state.logDb.exec(QStringLiteral("INSERT INTO log_orvinta (addtime, name, nl, userid) VALUES (?, ?, ?, ?)"),
                             {time, name, nl, ledger}));
}

// The rows a statement yields, read without a thread, as "time|name|nl".
QStringList read(Database& db, const LogStatement& st) {
    // The reader requires a cancel flag; this one is never set, so the read runs to its end.
    std::atomic<bool> cancel{false};
    LogModel model;
    readLogRows(db, st, cancel, [&](LogBatch&& batch) { model.appendBatch(batch); });
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        rows << model.text(row, LogModel::TimeColumn) + QLatin1Char('|') + model.text(row, LogModel::NameColumn) +
                    QLatin1Char('|') + model.text(row, LogModel::DetailsColumn);
    }
    return rows;
}

// Builds a filter limited in time. The bounds are texts like "2024-03-31 23:59:59", and they count
// only because "all" is cleared. Project and keyword may be left empty.
LogFilter range(const QString& from, const QString& to, const QString& project = {}, const QString& keyword = {}) {
    LogFilter f;
    f.all = false;
    f.from = from;
    f.to = to;
    f.project = project;
    f.keyword = keyword;
    return f;
}

} // namespace

// Lets QtTest carry a LogFilter in a data column and fetch it again.
Q_DECLARE_METATYPE(LogFilter)

class TestLogBrowser : public QObject {
    Q_OBJECT
private slots:
    void filters_data();
    void filters();
    void scanJoinsTheNewestEntries();
    void numbersAndLongDetails();
    void statusTexts();
    void readsWhileLoggingIsOff_data();
    void readsWhileLoggingIsOff();
    void switchingOffWaitsForARunningRead();
    void windowSearchesTheLedgersLog();
};

// The expected rows refer to the six entries that filters() inserts, so the two functions have to
// be changed together.
void TestLogBrowser::filters_data() {
    QTest::addColumn<LogFilter>("filter");
    QTest::addColumn<QStringList>("expected");
    // The trailing space joins the date to the times added below.
    const QString day = QStringLiteral("2024-03-31 ");
    QTest::newRow("all of the ledger, newest first, never the other ledger's")
        << LogFilter{}
        << QStringList{"2024-04-01 08:00:00|登录账本|", "2024-03-31 23:59:59|删除记录|共删除了3个记录",
                       "2024-03-31 10:00:00|删除记录|共删除了5个记录",
                       "2024-03-31 09:00:00|导出表格|C:\\a_b 100%'s.xls", "2024-03-30 12:00:00|修改设置|修改高级设置"};
    QTest::newRow("ends at 23:59:59: that second included")
        << range(day + "00:00:00", day + "23:59:59")
        << QStringList{"2024-03-31 23:59:59|删除记录|共删除了3个记录", "2024-03-31 10:00:00|删除记录|共删除了5个记录",
                       "2024-03-31 09:00:00|导出表格|C:\\a_b 100%'s.xls"};
    QTest::newRow("ends the day before") << range("2024-03-30 00:00:00", "2024-03-30 23:59:59")
                                         << QStringList{"2024-03-30 12:00:00|修改设置|修改高级设置"};
    // Both conditions must hold, and the keyword is not looked for in the time: the entry with 5
    // records also has a 3 in its date but is left out.
    QTest::newRow("project and keyword") << range("2024-03-01 00:00:00", "2024-04-30 23:59:59", "删除记录", "3")
                                         << QStringList{"2024-03-31 23:59:59|删除记录|共删除了3个记录"};
    QTest::newRow("所有 is no project filter")
        << range("2024-03-01 00:00:00", "2024-04-30 23:59:59", "所有", "删除")
        << QStringList{"2024-03-31 23:59:59|删除记录|共删除了3个记录", "2024-03-31 10:00:00|删除记录|共删除了5个记录"};
    // Taken as a LIKE wildcard, % would match all five entries of the ledger; only one contains
    // the character itself.
    QTest::newRow("% is literal") << range("2024-03-01 00:00:00", "2024-04-30 23:59:59", {}, "%")
                                  << QStringList{"2024-03-31 09:00:00|导出表格|C:\\a_b 100%'s.xls"};
    QTest::newRow("_ is literal") << range("2024-03-01 00:00:00", "2024-04-30 23:59:59", {}, "a_b")
                                  << QStringList{"2024-03-31 09:00:00|导出表格|C:\\a_b 100%'s.xls"};
    // As a wildcard the underscore would stand for the character after 共 and find both deletion
    // entries.
    QTest::newRow("_ matches no other character")
        << range("2024-03-01 00:00:00", "2024-04-30 23:59:59", {}, "共_") << QStringList{};
    QTest::newRow("ASCII letters in any case") << range("2024-03-01 00:00:00", "2024-04-30 23:59:59", {}, "XLS")
                                               << QStringList{"2024-03-31 09:00:00|导出表格|C:\\a_b 100%'s.xls"};
    QTest::newRow("apostrophe and backslash") << range("2024-03-01 00:00:00", "2024-04-30 23:59:59", {}, "\\a_b 100%'s")
                                              << QStringList{"2024-03-31 09:00:00|导出表格|C:\\a_b 100%'s.xls"};
    // The project is compared as one plain value. Pasted into the SQL, the apostrophes would end
    // the text and the OR would let every entry through.
    QTest::newRow("apostrophe in the project")
        << range("2024-03-01 00:00:00", "2024-04-30 23:59:59", "x' OR '1'='1") << QStringList{};
}

void TestLogBrowser::filters() {
    QFETCH(LogFilter, filter);
    QFETCH(QStringList, expected);
    TestApp app;
    const qint64 other = app.addLedger(QStringLiteral("别人的账本"));
    const qint64 own = app.signIn();
    app.enableLog();
    AppState& state = app.state();
    addEntry(state, own, "2024-03-30 12:00:00", "修改设置", "修改高级设置");
    addEntry(state, own, "2024-03-31 09:00:00", "导出表格", "C:\\a_b 100%'s.xls");
    addEntry(state, own, "2024-03-31 10:00:00", "删除记录", "共删除了5个记录");
    // Same project and details as an entry of the own ledger, at a time inside several of the
    // ranges, so only the ledger id can keep it out.
    addEntry(state, other, "2024-03-31 11:00:00", "删除记录", "共删除了3个记录");
    addEntry(state, own, "2024-03-31 23:59:59", "删除记录", "共删除了3个记录");
    addEntry(state, own, "2024-04-01 08:00:00", "登录账本", "");
    const LogStatement st = buildLogStatement(own, filter);
    QCOMPARE(read(state.logDb, st), expected);
    // A keyword search over much of the log scans the table: the same rows in the same order.
    QCOMPARE(st.scanSql.isEmpty(), filter.all || filter.keyword.isEmpty());
    if (!st.scanSql.isEmpty()) {
        // The scan takes the same parameters in the same order as the main statement, so it can be
        // run alone as a statement of its own.
        LogStatement scan;
        scan.sql = st.scanSql;
        scan.params = st.params;
        QCOMPARE(read(state.logDb, scan), expected);
    }
}

// A keyword over most of a big log: the newest entries come through the index, the rest by a scan;
// together the rows of the index alone, none twice, ties at the seam in order.
void TestLogBrowser::scanJoinsTheNewestEntries() {
    TestApp app;
    const qint64 own = app.signIn();
    app.enableLog();
    AppState& state = app.state();
    {
        // One transaction for all 2600 inserts; a commit for each would make the test slow.
        Transaction t(state.logDb);
        for (int i = 0; i < 2600; ++i) {
            // The integer division puts up to three entries into one second: i = 2, 3 and 4 all
            // fall on 00:00:01. Of these, 2 and 4 match the keyword, which gives ties wherever the
            // two reads meet.
            const QString time = QDateTime(QDate(2024, 3, 1), QTime(0, 0)).addSecs((i + 1) / 3).toString("yyyy-MM-dd HH:mm:ss");
            // Even numbers get 午餐 and odd ones 早饭, so the keyword finds exactly half, 1300
            // entries.
            addEntry(state, own, time, "添加收支", i % 2 ? QStringLiteral("早饭") : QStringLiteral("午餐 %1").arg(i));
        }
        QVERIFY(t.commit());
    }
    const LogStatement st = buildLogStatement(own, range("2024-01-01 00:00:00", "2024-12-31 23:59:59", {}, "午餐"));
    // Without scanSql the whole result comes from the one statement, which makes it the reference
    // for the joined read.
    LogStatement indexOnly;
    indexOnly.sql = st.sql;
    indexOnly.params = st.params;
    const QStringList expected = read(state.logDb, indexOnly);
    QCOMPARE(expected.size(), 1300);
    int batches = 0;
    std::atomic<bool> cancel{false};
    LogModel model;
    readLogRows(state.logDb, st, cancel, [&](LogBatch&& batch) {
        ++batches;
        model.appendBatch(batch);
    });
    QCOMPARE(read(state.logDb, st), expected);
    QVERIFY(batches >= 2); // the newest entries came first, on their own
    // The last row bears the number 1300, so the numbering neither restarts nor skips where the
    // index read hands over to the scan.
    QCOMPARE(model.text(1299, LogModel::NumberColumn), QStringLiteral("1300"));
}

void TestLogBrowser::numbersAndLongDetails() {
    TestApp app;
    const qint64 own = app.signIn();
    app.enableLog();
    AppState& state = app.state();
    // Long enough to show that details come back in full and are not shortened.
    const QString longText = QString(10000, QChar(u'账'));
    {
        Transaction t(state.logDb);
        // All 3000 entries share one second, so only their order of insertion can decide the order
        // of the rows.
        for (int i = 0; i < 3000; ++i)
            addEntry(state, own, QStringLiteral("2024-05-01 10:00:00"), QStringLiteral("添加收支"), QString::number(i));
        // A day later than the rest, so the entry with the long text becomes row 0.
        addEntry(state, own, QStringLiteral("2024-05-02 10:00:00"), QStringLiteral("导出表格"), longText);
        QVERIFY(t.commit());
    }

    std::atomic<bool> cancel{false};
    LogModel model;
    int batches = 0;
    const LogReadResult result = readLogRows(
        state.logDb, buildLogStatement(own, LogFilter{}), cancel,
        [&](LogBatch&& batch) {
            ++batches;
            model.appendBatch(batch);
        },
        0);
    // The 3000 entries of one second and the long one.
    QCOMPARE(result.rowCount, 3001);
    QVERIFY(batches > 1);
    QCOMPARE(model.rowCount(), 3001);
    QCOMPARE(model.text(0, LogModel::DetailsColumn), longText);
    QCOMPARE(model.text(0, LogModel::NumberColumn), QStringLiteral("1"));
    // One second: the later entry first; numbers run on across batches.
    QCOMPARE(model.text(1, LogModel::DetailsColumn), QStringLiteral("2999"));
    // The first entry written comes last: row 3000, numbered 3001 because the shown numbers start
    // at 1.
    QCOMPARE(model.text(3000, LogModel::DetailsColumn), QStringLiteral("0"));
    QCOMPARE(model.text(3000, LogModel::NumberColumn), QStringLiteral("3001"));
    QCOMPARE(model.text(3000, LogModel::NameColumn), QStringLiteral("添加收支"));
    QCOMPARE(model.headerData(LogModel::TimeColumn, Qt::Horizontal).toString(), QStringLiteral("操作时间"));
}

void TestLogBrowser::statusTexts() {
    QCOMPARE(logFilterText(LogFilter{}), QStringLiteral("所有日志"));
    // An empty keyword still leaves its label at the end of the text.
    QCOMPARE(logFilterText(range("2024-03-01 00:00:00", "2024-03-31 23:59:59", "所有", "")),
             QStringLiteral("筛选：2024-03-01 00:00:00 到 2024-03-31 23:59:59 项目：所有 内容："));
    QCOMPARE(logProjectNames().size(), 21);
    // The first name is the choice that filters nothing, as the filter test with 所有 shows.
    QCOMPARE(logProjectNames().first(), QStringLiteral("所有"));
    QCOMPARE(logProjectNames().last(), QStringLiteral("清理回收站"));
}

void TestLogBrowser::readsWhileLoggingIsOff_data() {
    // "file" names what becomes of the log file once logging is off, and "rows" is the number of
    // entries the loader must then deliver.
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("rows");
    QTest::newRow("entries written before") << "kept" << 1;
    QTest::newRow("missing") << "missing" << 0;
    QTest::newRow("empty") << "empty" << 0;
    QTest::newRow("not a database") << "text" << 0;
}

void TestLogBrowser::readsWhileLoggingIsOff() {
    QFETCH(QString, file);
    QFETCH(int, rows);
    TestApp app;
    const qint64 own = app.signIn();
    app.enableLog();
    AppState& state = app.state();
    appendLogEntry(state, QStringLiteral("添加收支"), QStringLiteral("共 1 笔"));
    // Closes the connection before the file is removed or overwritten below. The entry appended
    // next must be dropped, so "kept" expects one row and not two.
    switchLogOff(state);
    appendLogEntry(state, QStringLiteral("删除记录"), QStringLiteral("off"));
    if (file == "missing")
        QVERIFY(QFile::remove(state.logDbPath()));
    else if (file == "empty")
        QVERIFY(writeFileBytes(state.logDbPath(), QByteArray()));
    else if (file == "text")
        QVERIFY(writeFileBytes(state.logDbPath(), QByteArray("this is not a database at all, just some text")));
    const QByteArray before = readFileBytes(state.logDbPath());

    LogLoader loader(state);
    LogModel model;
    // With the model as context object the lambda runs in the model's thread, through its event
    // loop, and not in the thread that reads.
    connect(&loader, &LogLoader::batchReady, &model, [&](LogBatch* batch) { model.appendBatch(*batch); });
    // Connected before the start, so that even a read that ends at once is noticed.
    QSignalSpy finished(&loader, &LogLoader::finished);
    QVERIFY(loader.start(buildLogStatement(own, LogFilter{})));
    QVERIFY(finished.wait(5000));
    QCOMPARE(model.rowCount(), rows);
    if (rows == 1)
        QCOMPARE(model.text(0, LogModel::DetailsColumn), QStringLiteral("共 1 笔"));
    // Read only: the file is left as it was (or missing), and logging stays off.
    QCOMPARE(readFileBytes(state.logDbPath()), before);
    // Checked apart from the bytes, because reading a missing log must not create the file either.
    QCOMPARE(QFile::exists(state.logDbPath()), file != "missing");
    QVERIFY(!state.logDb.isOpen());
}

// Three parties take part: another connection that blocks the file, the loader's read that waits
// for it, and a switch-off that has to wait for the read. Each is started only when the one before
// is in place, and they are released in the same order.
void TestLogBrowser::switchingOffWaitsForARunningRead() {
    TestApp app;
    const qint64 own = app.signIn();
    app.enableLog();
    AppState& state = app.state();
    appendLogEntry(state, QStringLiteral("删除记录"), QStringLiteral("共删除了3个记录"));
    // Another program holds the file, so the loader's read waits in the middle of its work.
    Database other;
    QVERIFY(other.open(state.logDbPath()));
    QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    LogLoader loader(state);
    LogModel model;
    connect(&loader, &LogLoader::batchReady, &model, [&](LogBatch* batch) { model.appendBatch(*batch); });
    QSignalSpy finished(&loader, &LogLoader::finished);
    QVERIFY(loader.start(buildLogStatement(own, LogFilter{})));
    // The running read holds the lock that switching off takes.
    auto lockIsFree = [&state] {
        // Only a probe: a lock it gets is given back at once.
        if (!state.logLock.tryLockForWrite())
            return false;
        state.logLock.unlock();
        return true;
    };
    // Waits until the read has begun. Without this the switch-off could take the lock first and
    // there would be no running read to wait for.
    QTRY_VERIFY(!lockIsFree());
    // Runs on a pool thread, since the call blocks until the read is over; on the test's own
    // thread it would stop the event loop.
    QFuture<void> off = QtConcurrent::run([&state] { switchLogOff(state); });
    // Gives a switch-off that does not wait the time to finish and be caught by the next check.
    QTest::qWait(100);
    QVERIFY(!off.isFinished());
    QVERIFY(state.logDb.isOpen());
    // Ends the exclusive hold on the file, so the read can go on, and after it the switch-off.
    QVERIFY(other.exec(QStringLiteral("COMMIT")));
    QTRY_COMPARE(finished.size(), 1);
    off.waitForFinished();
    // The read delivered its entry although the log was being switched off meanwhile.
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(!state.logDb.isOpen());
    QCOMPARE(state.logEnabled, QStringLiteral("否"));
}

void TestLogBrowser::windowSearchesTheLedgersLog() {
    TestApp app;
    const qint64 other = app.addLedger(QStringLiteral("别人的账本"));
    const qint64 own = app.signIn();
    app.enableLog();
    AppState& state = app.state();
    const QDate today = QDate::currentDate();
    const QString todayText = formatDate(today);
    // The first and last second of today are both expected in the opening search; the entry of the
    // other ledger lies between them and must not appear.
    addEntry(state, own, todayText + " 00:00:00", "删除记录", "共删除了3个记录");
    addEntry(state, own, todayText + " 23:59:59", "删除记录", "共删除了5个记录");
    addEntry(state, other, todayText + " 12:00:00", "删除记录", "共删除了3个记录");
    // The last second of the month before, which in May would be April 30, 23:59:59. It lies just
    // outside the opening search and shows up only among all logs.
    addEntry(state, own, formatDate(QDate(today.year(), today.month(), 1).addDays(-1)) + " 23:59:59", "登录账本", "");

    LogWindow window(state);
    QSignalSpy done(&window, &LogWindow::loadFinished);
    window.show();
    // Opening searches this month up to today's last second.
    QTRY_VERIFY(!window.isLoading());
    QCOMPARE(window.findChild<QDateTimeEdit*>("fromDateBox")->dateTime(),
             QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)));
    QCOMPARE(window.model()->rowCount(), 2);
    // Newest first: the entry of 23:59:59.
    QCOMPARE(window.model()->text(0, LogModel::DetailsColumn), QStringLiteral("共删除了5个记录"));
    QCOMPARE(window.statusText(1), QStringLiteral("日志读取完成！"));
    QCOMPARE(window.statusText(0), QStringLiteral("筛选：") + formatDate(QDate(today.year(), today.month(), 1)) +
                                       QStringLiteral(" 00:00:00 到 ") + todayText + " 23:59:59 项目：所有 内容：");

    window.findChild<QComboBox*>("projectBox")->setCurrentText(QStringLiteral("删除记录"));
    window.findChild<QLineEdit*>("keywordBox")->setText(QStringLiteral("3"));
    // The new project and keyword are applied by this click. Of today's two deletions only the one
    // with 3 records is left.
    window.findChild<QPushButton*>("searchButton")->click();
    QTRY_VERIFY(!window.isLoading());
    QCOMPARE(window.model()->rowCount(), 1);
    QCOMPARE(window.model()->text(0, LogModel::TimeColumn), todayText + " 00:00:00");

    window.findChild<QPushButton*>("allLogsButton")->click();
    QTRY_VERIFY(!window.isLoading());
    // All three entries of the own ledger, last month's included, although project and keyword
    // were set for the search before.
    QCOMPARE(window.model()->rowCount(), 3);
    QCOMPARE(window.statusText(0), QStringLiteral("所有日志"));
    // The search button can be used again once the load is over.
    QVERIFY(window.findChild<QPushButton*>("searchButton")->isEnabled());
}

QTEST_MAIN(TestLogBrowser)
#include "TestLogBrowser.moc"
