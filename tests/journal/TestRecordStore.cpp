/*
 * Runs RecordStore against the SQLite table main_zvrk and checks what inserting, updating and
 * deleting leave behind. Each test builds its own TestApp, signs in a ledger, hands that database
 * and ledger id to a store and then looks at the results and the table. Failures in the middle of
 * a batch come from triggers the test creates, so the store meets them as ordinary SQLite errors.
 * The raw connection from EngineAccess shows how many commits ran and whether a transaction is
 * still open.
 */
#include "journal/RecordStore.h"
#include "storage/EngineAccess.h"
#include "support/TestApp.h"

#include <sqlite3.h>

#include <QtTest>

namespace {

// SQLite calls this when a commit is about to happen. Returning 0 lets it go through; any other
// value would turn the commit into a rollback.
int countCommits(void* counter) {
    ++*static_cast<int*>(counter);
    return 0;
}

// One row of main_zvrk as read back. storedRows fills it by position, so the order of the members
// matters.
struct Stored {
    QString addtime, lb, fl, bs, ljr;
    double q1 = 0, q2 = 0;
    QString q1Type;
    qint64 userid = 0;
};

// Rows come in id order, so stored[0] is the row inserted first. The column numbers jump because
// the SELECT order differs from the member order: q1Type is column 8 and comes before userid,
// which is column 7.
QList<Stored> storedRows(Database& db) {
    QList<Stored> rows;
    Query q = db.query(
        QStringLiteral("SELECT addtime, lb, q1, q2, fl, bs, ljr, userid, typeof(q1) FROM main_zvrk ORDER BY id"));
    while (q.next())
        rows.append(
            {q.text(0), q.text(1), q.text(4), q.text(5), q.text(6), q.real(2), q.real(3), q.text(8), q.integer(7)});
    return rows;
}

RecordTexts record(const QString& category, const QString& income = {}) {
    RecordTexts r;
    r.category = category;
    r.income = income;
    return r;
}

} // namespace

class TestRecordStore : public QObject {
    Q_OBJECT
private slots:
    void insertStoresEveryRowInOneTransaction() {
        TestApp app;
        const qint64 ledger = app.signIn();
        Database& db = app.state().mainDb;
        int commits = 0;
        // The hook stays on the connection and writes to a local of this test, so it has to be
        // taken off before commits goes out of scope.
        sqlite3_commit_hook(EngineAccess::connection(db), countCommits, &commits);
        const QVector<RecordTexts> rows = {
            {QStringLiteral("餐饮"), QString(), QStringLiteral("45.5"), QStringLiteral("现金"), QStringLiteral("小王"),
             QStringLiteral("O'Neil\t午餐\n加班")},
            {QString(), QStringLiteral("33.33333333333"), QString(), QString(), QString(), QString()},
        };
        const RecordStore::InsertResult result =
            RecordStore(db, ledger).insertRecords(QStringLiteral("2024-06-01 08:30:00"), rows);
        sqlite3_commit_hook(EngineAccess::connection(db), nullptr, nullptr);
        // Two rows and one commit; a transaction per row would count 2.
        QCOMPARE(commits, 1);
        QCOMPARE(result.saved, 2);
        QCOMPARE(result.incomeSum, 33.33333333333);
        QCOMPARE(result.expenseSum, 45.5);

        const QList<Stored> stored = storedRows(db);
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[0].addtime, QStringLiteral("2024-06-01 08:30:00"));
        QCOMPARE(stored[0].lb, QStringLiteral("餐饮"));
        QCOMPARE(stored[0].q1, 0.0); // an empty amount is stored as 0
        QCOMPARE(stored[0].q2, 45.5);
        // Reading the value as a real would also turn a stored text into a number; typeof shows
        // how SQLite really holds it.
        QCOMPARE(stored[0].q1Type, QStringLiteral("real"));
        QCOMPARE(stored[0].fl, QStringLiteral("现金"));
        QCOMPARE(stored[0].ljr, QStringLiteral("小王"));
        QCOMPARE(stored[0].bs, QStringLiteral("O'Neil\t午餐\n加班"));
        QCOMPARE(stored[0].userid, ledger);
        QCOMPARE(stored[1].lb, QString());
        QCOMPARE(stored[1].q1, 33.33333333333);
        QCOMPARE(stored[1].q2, 0.0);
    }

    void failedInsertIsNotCounted() {
        TestApp app;
        const qint64 ledger = app.signIn();
        Database& db = app.state().mainDb;
        // RAISE(ABORT) undoes the refused statement alone and leaves the transaction open, so the
        // rows before and after it can still be committed: 1 + 100 = 101.
        QVERIFY(db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON main_zvrk WHEN new.lb = '坏' "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        const QVector<RecordTexts> rows = {record(QStringLiteral("好"), QStringLiteral("1")),
                                           record(QStringLiteral("坏"), QStringLiteral("10")),
                                           record(QStringLiteral("好"), QStringLiteral("100"))};
        const RecordStore::InsertResult result = RecordStore(db, ledger).insertRecords(QStringLiteral("x"), rows);
        QCOMPARE(result.saved, 2);
        QCOMPARE(result.incomeSum, 101.0); // the refused row's amount is not summed
        QCOMPARE(storedRows(db).size(), 2);
    }

    // A disk-full or I/O error makes SQLite roll the whole batch back by itself; a trigger's
    // RAISE(ROLLBACK) does the same in a test.
    void batchRolledBackBySqliteCountsNothing() {
        // The first row goes in, then the second rolls the whole transaction back and leaves the
        // connection in autocommit mode. An insert of the third row after that would commit on its
        // own, so the empty table below also proves that the batch did not carry on outside a
        // transaction.
        TestApp app;
        const qint64 ledger = app.signIn();
        Database& db = app.state().mainDb;
        QVERIFY(db.exec(QStringLiteral("CREATE TRIGGER full BEFORE INSERT ON main_zvrk WHEN new.lb = '满' "
                                       "BEGIN SELECT RAISE(ROLLBACK, 'database or disk is full'); END")));
        const QVector<RecordTexts> rows = {record(QStringLiteral("早"), QStringLiteral("1")),
                                           record(QStringLiteral("满"), QStringLiteral("10")),
                                           record(QStringLiteral("晚"), QStringLiteral("100"))};
        RecordStore store(db, ledger);
        const RecordStore::InsertResult failed = store.insertRecords(QStringLiteral("x"), rows);
        QCOMPARE(failed.saved, 0);
        QCOMPARE(failed.incomeSum, 0.0);
        QCOMPARE(storedRows(db).size(), 0);
        // Nonzero means autocommit is on, that is, no transaction is open.
        QVERIFY(sqlite3_get_autocommit(EngineAccess::connection(db)));

        // The user saves the same grid again once the disk has room: every row exactly once.
        QVERIFY(db.exec(QStringLiteral("DROP TRIGGER full")));
        const RecordStore::InsertResult retried = store.insertRecords(QStringLiteral("x"), rows);
        QCOMPARE(retried.saved, 3);
        QCOMPARE(retried.incomeSum, 111.0);
        QStringList categories;
        for (const Stored& row : storedRows(db))
            categories << row.lb;
        QCOMPARE(categories, (QStringList{QStringLiteral("早"), QStringLiteral("满"), QStringLiteral("晚")}));

        QVERIFY(db.exec(QStringLiteral("CREATE TRIGGER io BEFORE DELETE ON main_zvrk WHEN old.lb = '满' "
                                       "BEGIN SELECT RAISE(ROLLBACK, 'disk I/O error'); END")));
        // The retried rows have the ids 1 to 3, because the rollback also undid the first
        // attempt's use of them. Deleting 1 works at first, then the trigger on 2 rolls that back
        // too, so the earlier success has to be reported as false as well.
        const QVector<bool> done = store.deleteRecords({1, 2, 3});
        QCOMPARE(done, (QVector<bool>{false, false, false}));
        QCOMPARE(storedRows(db).size(), 3);
        QVERIFY(sqlite3_get_autocommit(EngineAccess::connection(db)));
    }

    void missingTableSavesNothing() {
        TestApp app;
        const qint64 ledger = app.signIn();
        Database& db = app.state().mainDb;
        QVERIFY(db.exec(QStringLiteral("DROP TABLE main_zvrk")));
        const RecordStore::InsertResult result =
            RecordStore(db, ledger).insertRecords(QStringLiteral("x"), {record(QStringLiteral("餐饮"))});
        QCOMPARE(result.saved, 0);
        // No transaction may be left open behind the failure.
        QVERIFY(sqlite3_get_autocommit(EngineAccess::connection(db)));
    }

    void updateSetsEveryFieldOfOneRecord() {
        TestApp app;
        const qint64 ledger = app.signIn();
        Database& db = app.state().mainDb;
        RecordStore store(db, ledger);
        // ids follows the order of the rows passed in, so value(1) is the record with category
        // "b".
        const qint64 second =
            store
                .insertRecords(QStringLiteral("2024-01-01 00:00:00"),
                               {record(QStringLiteral("a")), record(QStringLiteral("b"), QStringLiteral("5"))})
                .ids.value(1);
        QVERIFY(store.updateRecord(second, QStringLiteral("2024-06-01 15:42:10"),
                                   {QStringLiteral("交通"), QStringLiteral("0"), QStringLiteral("50"),
                                    QStringLiteral("银行卡"), QStringLiteral("老李"), QStringLiteral("It's")}));
        const QList<Stored> stored = storedRows(db);
        QCOMPARE(stored[0].lb, QStringLiteral("a"));
        QCOMPARE(stored[1].addtime, QStringLiteral("2024-06-01 15:42:10"));
        QCOMPARE(stored[1].lb, QStringLiteral("交通"));
        // The income was 5 before; the new text "0" has to overwrite it.
        QCOMPARE(stored[1].q1, 0.0);
        QCOMPARE(stored[1].q2, 50.0);
        QCOMPARE(stored[1].fl, QStringLiteral("银行卡"));
        QCOMPARE(stored[1].ljr, QStringLiteral("老李"));
        QCOMPARE(stored[1].bs, QStringLiteral("It's"));
        // A record that is gone is a failure, not a silent success.
        QVERIFY(!store.updateRecord(second + 100, QStringLiteral("2024-06-01 15:42:10"), {}));
    }

    void deleteReportsEveryStatement() {
        TestApp app;
        const qint64 ledger = app.signIn();
        Database& db = app.state().mainDb;
        RecordStore store(db, ledger);
        // Five equal rows, which get the ids 1 to 5; the trigger and the deletes below rely on
        // those numbers.
        QVector<RecordTexts> rows(5, record(QStringLiteral("x")));
        store.insertRecords(QStringLiteral("t"), rows);
        QVERIFY(db.exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON main_zvrk WHEN old.id = 3 "
                                       "BEGIN SELECT RAISE(ABORT, 'kept'); END")));
        int commits = 0;
        sqlite3_commit_hook(EngineAccess::connection(db), countCommits, &commits);
        // The answers follow the order of the ids asked for, not the order in the table. ABORT on
        // id 3 leaves the transaction open, so 1 is still deleted after it and a single commit
        // covers 5 and 1.
        const QVector<bool> done = store.deleteRecords({5, 3, 1});
        sqlite3_commit_hook(EngineAccess::connection(db), nullptr, nullptr);
        QCOMPARE(done, (QVector<bool>{true, false, true}));
        QCOMPARE(commits, 1);
        QList<qint64> left;
        Query q = db.query(QStringLiteral("SELECT id FROM main_zvrk ORDER BY id"));
        while (q.next())
            left.append(q.integer(0));
        QCOMPARE(left, (QList<qint64>{2, 3, 4}));
    }
};

QTEST_GUILESS_MAIN(TestRecordStore)
#include "TestRecordStore.moc"
