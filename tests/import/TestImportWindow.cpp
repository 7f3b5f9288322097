/*
 * Drives the import of a WeChat Pay CSV bill, mostly through the main window's own import action,
 * and then compares the preview, the journal list, the status texts, the log and the tables. Every
 * test builds its own TestApp, whose state is shared by the windows and by the direct SQL checks.
 * The import window is modal, so its handler has to be registered with onModal before the action
 * is triggered. Work that outlasts a click is waited out with waitIdle or isWorking before
 * anything is compared.
 */
#include "app/MainWindow.h"
#include "import/ImportWindow.h"
#include "journal/JournalModel.h"
#include "storage/Database.h"
#include "support/OnModal.h"
#include "support/Shots.h"
#include "support/TestApp.h"
#include "widgets/Dialogs.h"
#include "widgets/Messages.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {

// A WeChat Pay bill: a record the ledger has already, a new one, one that is neither income nor
// expense, and one whose time does not exist.
const char kBill[] =
    "微信支付账单明细\r\n"
    "共4笔记录\r\n"
    "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\r\n"
    "2026-12-16 08:30:00,商户消费,早餐店,豆浆油条,支出,¥8.50,零钱,支付成功,4200001\t,10001\t,/\r\n"
    "2026-12-15 19:02:11,微信红包,小红,/,收入,¥66.00,/,已存入零钱,1000050\t,/,/\r\n"
    "2026-12-14 12:00:00,零钱提现,招商银行,/,/,¥100.00,零钱,提现已到账,1330001\t,/,/\r\n"
    "2026-02-30 12:00:00,商户消费,书店,笔记本,支出,¥12.00,零钱,支付成功,4200002\t,/,/\r\n";

// Keeps the event loop turning in steps of 5 ms until the window is idle. After 20 seconds it just
// returns, so a stuck window shows up as a failed comparison in the caller and not as a hang.
void waitIdle(MainWindow& w) {
    QElapsedTimer waited;
    waited.start();
    while (w.isBusy() && waited.elapsed() < 20000)
        QTest::qWait(5);
}

QString writeBill(TestApp& app) {
    const QString path = app.runDir() + QStringLiteral("/微信支付账单.csv");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(kBill);
    // QFile's destructor flushes and closes the file on return, so the bill is complete on disk
    // before the caller opens it.
    return path;
}

// The window shown, listing every record.
void showAll(MainWindow& w) {
    w.show();
    waitIdle(w);
    // The records checked here date from December 2026; a narrower period could leave them out of
    // the row counts.
    w.runPeriod(JournalPeriod::All);
    waitIdle(w);
}

// Imports the file through the main window's "导入账目", as a user would: choose, look, import.
bool importThrough(MainWindow& w, const QString& path) {
    // The path must be preset before the handler clicks fileButton, since that click is what asks
    // for a file.
    Dialogs::presetPath(path);
    bool seen = false;
    onModal<ImportWindow>(
        [](ImportWindow* window) {
            window->findChild<QPushButton*>(QStringLiteral("fileButton"))->click();
            // Reading goes on after the click has returned, so importButton is looked at only when
            // the window has stopped working.
            QTRY_VERIFY_WITH_TIMEOUT(!window->isWorking(), 10000);
            auto* import = window->findChild<QPushButton*>(QStringLiteral("importButton"));
            // If the button is disabled nothing can be imported, and the window is rejected so
            // that trigger() below can return.
            if (import->isEnabled())
                import->click();
            else
                window->reject();
        },
        &seen);
    w.findChild<QAction*>(QStringLiteral("importAction"))->trigger();
    waitIdle(w);
    return seen;
}

// Counts one ledger's rows in a table. The table name is spliced in because SQL cannot bind
// identifiers, so pass literal names only. A failed query gives -1, which matches no expected
// count.
qint64 countOf(Database& db, const char* table, qint64 ledger) {
    Query q = db.query(QStringLiteral("SELECT count(*) FROM %1 WHERE userid = ?").arg(QLatin1String(table)), {ledger});
    return q.next() ? q.integer(0) : -1;
}

} // namespace

class TestImportWindow : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before every test function; clearing the shown messages keeps one test's
    // messages out of the next one's counts.
    void init() {
        Messages::setTestMode(true);
        Messages::clearShown();
        Dialogs::setTestMode(true);
    }

    void billPreviewedMarkedAndImported() {
        TestApp app;
        const qint64 ledger = app.signIn();
        app.enableLog();
        Database& db = app.state().mainDb;
        // Stored beforehand with the time, type and amount of the bill's first line (08:30:00, 8.5
        // spent), so that this line must be marked as a duplicate.
        QVERIFY(db.exec(QStringLiteral("INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, bs, userid) VALUES "
                                       "('2026-12-16 08:30:00', '商户消费', 0, 8.5, '现金', '早餐店 豆浆油条', ?)"),
                        {ledger}));
        const QString path = writeBill(app);
        MainWindow w(app.state());
        showAll(w);
        QCOMPARE(w.journalModel()->rowCount(), 1);

        Dialogs::presetPath(path);
        bool seen = false;
        QStringList marks;
        QString summary;
        onModal<ImportWindow>(
            [&](ImportWindow* window) {
                // A failed check returns early: the window must still close.
                const auto closer = qScopeGuard([window] {
                    // Queued, so it runs after the handler has returned. By then a successful
                    // import may have closed the window, hence the visibility test; if the window
                    // is already destroyed, Qt drops the call.
                    QMetaObject::invokeMethod(
                        window, [window] { if (window->isVisible()) window->reject(); }, Qt::QueuedConnection);
                });
                window->findChild<QPushButton*>(QStringLiteral("fileButton"))->click();
                QTRY_VERIFY_WITH_TIMEOUT(!window->isWorking(), 10000);
                auto* table = window->findChild<QTableView*>(QStringLiteral("previewTable"));
                // Joins column 0, the mark, with column 9, the reason. The line dated 30 February
                // gives "有误|时间无法识别"; the other three have no reason and end in the bar.
                for (int r = 0; r < table->model()->rowCount(); ++r)
                    marks.append(table->model()->index(r, 0).data().toString() + u'|' +
                                 table->model()->index(r, 9).data().toString());
                summary = window->findChild<QLabel*>(QStringLiteral("summaryLabel"))->text();
                saveShot(window, QStringLiteral("import-preview.png"));
                window->findChild<QPushButton*>(QStringLiteral("importButton"))->click();
            },
            &seen);
        w.findChild<QAction*>(QStringLiteral("importAction"))->trigger();
        QVERIFY(seen);
        QCOMPARE(marks, (QStringList{QStringLiteral("重复|"), QStringLiteral("新记录|"), QStringLiteral("不计收支|"),
                                     QStringLiteral("有误|时间无法识别")}));
        QVERIFY2(summary.contains(QStringLiteral("新记录 1，重复 1，有误 1，不计收支 1")), qPrintable(summary));

        waitIdle(w);
        // One record was there and one of the four lines was new: 1 + 1 = 2.
        QCOMPARE(w.journalModel()->rowCount(), 2);
        QCOMPARE(w.statusText(1), QStringLiteral("已导入 1 笔，跳过重复 1 笔，跳过有误 1 笔，不计收支 1 笔"));
        saveShot(&w, QStringLiteral("import-list.png"));
        // Takes the newest log row, so nothing that writes to the log may come between the import
        // and this query.
        Query log = app.state().logDb.query(QStringLiteral("SELECT name, nl FROM log_orvinta ORDER BY id DESC LIMIT 1"));
        QVERIFY(log.next());
        QCOMPARE(log.text(0), QStringLiteral("导入账目"));
        // The totals cover the imported record only: the 66 received counts, the duplicate's 8.50
        // does not.
        QCOMPARE(log.text(1), QStringLiteral("微信支付账单.csv 共 1 笔，+66元，-0元"));
    }

    // The whole import is one step of undo: its records go to the bin, its bills may come in again;
    // an import whose records changed since is not taken back.
    void importTakenBackAsOneStep() {
        TestApp app;
        const qint64 ledger = app.signIn();
        Database& db = app.state().mainDb;
        const QString path = writeBill(app);
        MainWindow w(app.state());
        showAll(w);

        QVERIFY(importThrough(w, path));
        // The ledger starts empty here, so the 8.50 breakfast is new as well as the 66 received;
        // the other two lines are still skipped.
        QCOMPARE(countOf(db, "main_zvrk", ledger), 2);
        QCOMPARE(w.undoCount(), 1);
        QCOMPARE(w.findChild<QAction*>(QStringLiteral("undoAction"))->toolTip(),
                 QStringLiteral("撤销导入的 2 个记录 (Ctrl+Z)"));
        w.undoLatest();
        waitIdle(w);
        QCOMPARE(w.statusText(0), QStringLiteral("已撤销导入账目：2 个记录已移到回收站"));
        saveShot(&w, QStringLiteral("import-undone.png"));
        QCOMPARE(countOf(db, "main_zvrk", ledger), 0);
        QCOMPARE(countOf(db, "recycle_main_zvrk", ledger), 2);
        // The remembered bills have to go along with the records, otherwise the second import
        // below would skip both as duplicates.
        QCOMPARE(countOf(db, "import_bills", ledger), 0);
        QCOMPARE(w.journalModel()->rowCount(), 0);

        // The same bill again: nothing of it counts as imported before.
        QVERIFY(importThrough(w, path));
        QCOMPARE(w.statusText(1), QStringLiteral("已导入 2 笔，跳过重复 0 笔，跳过有误 1 笔，不计收支 1 笔"));
        QCOMPARE(countOf(db, "main_zvrk", ledger), 2);

        // Another copy of the program edits one of them meanwhile.
        Database other(db.file());
        // Goes through a second connection to the same file, behind the window's back. Only the
        // record with an income of 66 matches.
        QVERIFY(other.exec(QStringLiteral("UPDATE main_zvrk SET bs = '改过' WHERE q1 = 66 AND userid = ?"), {ledger}));
        Messages::clearShown();
        w.undoLatest();
        waitIdle(w);
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().first().text,
                 QStringLiteral("无法撤销这次导入：导入的记录之后又被修改或删除了，为免覆盖之后的改动，没有撤销。"));
        // All or nothing: the untouched breakfast record stays too, although it could have been
        // taken back by itself.
        QCOMPARE(countOf(db, "main_zvrk", ledger), 2);
        QCOMPARE(countOf(db, "import_bills", ledger), 2);
        // The refused step is dropped from the undo list, not kept for another try.
        QCOMPARE(w.undoCount(), 0);
    }

    void brokenFileSaysWhyAndWritesNothing() {
        TestApp app;
        app.signIn();
        const QString path = app.runDir() + QStringLiteral("/bad.csv");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The quote before 2026-12-01 is never closed, so the field runs on to the end of the
        // file.
        file.write("交易时间,金额\n\"2026-12-01,5\n");
        file.close();
        ImportWindow window(app.state());
        window.openFile(path);
        QTRY_VERIFY_WITH_TIMEOUT(!window.isWorking(), 10000);
        QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("importButton"))->isEnabled());
        QCOMPARE(Messages::shown().size(), 1);
        QVERIFY(Messages::shown().first().text.contains(QStringLiteral("引号没有结束")));
        // Asks across all ledgers, so a record stored under a wrong user would be noticed too.
        QVERIFY(!app.state().mainDb.exists(QStringLiteral("SELECT 1 FROM main_zvrk")));
    }
};

QTEST_MAIN(TestImportWindow)
#include "TestImportWindow.moc"
