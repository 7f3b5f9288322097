/*
 * Runs the recycle bin's storage code against a real SQLite ledger file, with no window involved.
 * The usual path is that RecordStore or LoanStore deletes rows into the recycle_ tables and fills
 * a BinBatch, and RecycleBin then restores, erases, purges or clears them by bin id. Each test
 * function builds its own TestApp, so ids in a fresh ledger start at 1 and can be written as
 * literals. Checks read the tables with plain SQL through the small helpers below, so they do not
 * rely on the code under test to report its own effect.
 */
#include "app/Startup.h"
#include "journal/RecordStore.h"
#include "loans/LoanStore.h"
#include "recycle/RecycleBin.h"
#include "recycle/RecycleRead.h"
#include "storage/DateTimeText.h"
#include "storage/EngineAccess.h"
#include "support/LoanFixtures.h"
#include "support/TestApp.h"

#include <sqlite3.h>

#include <QtTest>
#include <cmath>
#include <limits>

namespace {

// A record with only a category.
RecordTexts named(const QString& category) {
    RecordTexts record;
    record.category = category;
    return record;
}

// The columns the journal table and its bin table have in common. The bin's own binid and deltime
// are left out, so that a snapshot of either table can be compared with one of the other. The
// separator must stay a comma and one space, because snapshot() splits on exactly that.
const char* const kRecordColumns = "id, addtime, lb, q1, q2, fl, bs, userid, ljr";

// Every column of the record exactly as stored, and the storage class of each for the messages.
struct Snapshot {
    StoredRow values;
    QStringList types;
    // Both halves must agree, so a number that came back as text of the same digits is still
    // noticed.
    bool operator==(const Snapshot& other) const { return values == other.values && types == other.types; }
};

// Reads one row together with its storage classes in a single query. The column list "id, lb"
// becomes "typeof(id) || ',' || typeof(lb)", which is selected as one extra column at the end. The
// table and key names are put into the SQL as they stand, so one function serves the journal by id
// and the bin by binid. A row that is not found gives an empty Snapshot, and two of those compare
// equal.
Snapshot snapshot(Database& db, const QString& table, const QString& key, qint64 id, const char* columns) {
    Snapshot s;
    const QString typeList =
        QString::fromLatin1(columns)
            .split(QStringLiteral(", "))
            .replaceInStrings(QRegularExpression(QStringLiteral("^(.*)$")), QStringLiteral("typeof(\\1)"))
            .join(QStringLiteral(" || ',' || "));
    Query q = db.query(
        QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ?").arg(QLatin1String(columns), typeList, table, key), {id});
    if (q.next()) {
        // The last column is the joined type list, so the stored values are the columns before it:
        // 9 of 10 for kRecordColumns.
        const int n = q.columnCount() - 1;
        s.values = StoredRow::fromRow(q, 0, n);
        s.types = q.text(n).split(QLatin1Char(','));
    }
    return s;
}

// First column of the first row. The -1 for a query that yields no row cannot be mistaken for a
// count of zero.
qint64 count(Database& db, const QString& sql, const QVariantList& params = {}) {
    Query q = db.query(sql, params);
    return q.next() ? q.integer(0) : -1;
}

// First column of every row, in the order the SQL gives. Callers expecting several ids should use
// ORDER BY, since the lists are compared element by element.
QList<qint64> ids(Database& db, const QString& sql, const QVariantList& params = {}) {
    QList<qint64> list;
    Query q = db.query(sql, params);
    while (q.next())
        list.append(q.integer(0));
    return list;
}

// The bin entries of the ledger, as the window would list them: kind, name and time.
QStringList listed(Database& db, qint64 ledger, const RecycleFilter& filter = {}) {
    QStringList rows;
    // Rows refer to their texts through this pool, which starts with one empty string in front of
    // those from the batches. A batch brings only its new texts, so they are appended before its
    // rows are read and the pool is kept from batch to batch.
    QList<QString> texts{QString()};
    // Stays false: the reader wants a cancel flag, but a listing here runs to its end.
    std::atomic<bool> cancel = false;
    readRecycleRows(db, buildRecycleStatement(ledger, filter), cancel, [&](RecycleBatchRows&& batch) {
        texts.append(batch.newTexts);
        for (const RecycleRow& row : batch.rows)
            rows << (row.kind == BinKind::Loan ? QStringLiteral("loan ") : QStringLiteral("record ")) +
                        row.text(NameText, texts);
    });
    return rows;
}

} // namespace

// Qt Test runs the private slots in the order declared and pairs a slot with the one of the same
// name ending in _data.
class TestRecycleBin : public QObject {
    Q_OBJECT
private slots:
    void roundTripKeepsEveryColumn_data();
    void roundTripKeepsEveryColumn();
    void upgradeLeavesTheOtherTablesAlone();
    void restoreUnderANewIdWhenTheOldOneIsTaken();
    void whatTheBinCannotTakeStaysInTheJournal();
    void batchComesBackWholeOrNotAtAll();
    void restoreRefusedWhenTheLedgerIsGone();
    void otherLedgersBinIsNeverTouched();
    void purgeByAge();
    void loansTakeTheirRepaymentsAlong();
    void listNewestFirstAndSearch();
};

void TestRecycleBin::roundTripKeepsEveryColumn_data() {
    // The single column holds a piece of SQL and not bound values, so that a row can choose the
    // literal form, such as 0.1, '0.1', NULL or a blob, which binding a string could not.
    QTest::addColumn<QString>("values");
    // The VALUES of an insert into main_zvrk (addtime, lb, q1, q2, fl, bs, ljr): what the program
    // writes, and what older versions and other programs leave in the file.
    QTest::newRow("as the program writes") << "'2024-06-01 08:30:00', '餐饮', '0', '45.5', '现金', 'O''Neil', '小王'";
    QTest::newRow("NULL handler") << "'2024-06-01 08:30:00', '工资', 100, 0, '银行卡', '', NULL";
    QTest::newRow("text amounts") << "'2024-06-01 08:30:00', 'x', 'abc', '', '现金', '1.2.3', ''";
    QTest::newRow("exponent amounts") << "'2024-06-01', 'y', 1.5e-300, 2.5e+300, '', '', 'z'";
    QTest::newRow("exponent text") << "'2024-06-01 08:30:00', 'y', '1e5', '2.5E-3', '', '', ''";
    QTest::newRow("tenth of a cent") << "'2024-06-01 08:30:00', '', 0.1, 33.33333333333, NULL, NULL, NULL";
    // Here the time is an integer, the account a blob with a zero byte inside, and the remark a
    // blob of length zero, which is neither NULL nor an empty text. A copy made through strings
    // would lose these differences.
    QTest::newRow("odd time and blob") << "20240601, NULL, NULL, -0.0, x'00ff10', x'', 7";
}

// Takes one record to the bin and back and compares three snapshots: before the deletion, in the
// bin, and after the restore. The first is taken after the insert, so whatever conversion the
// columns apply on storing is already part of the expected value.
void TestRecycleBin::roundTripKeepsEveryColumn() {
    QFETCH(QString, values);
    TestApp app;
    const qint64 ledger = app.signIn();
    Database& db = app.state().mainDb;
    // A neighbour on each side, so that a restore into the wrong place would show.
    RecordStore(db, ledger).insertRecords(QStringLiteral("2024-01-01 00:00:00"), {named(QStringLiteral("前"))});
    // The record is inserted with raw SQL because RecordTexts carries only strings. The values are
    // spliced into the statement and only the ledger id is bound, which is why userid stands last
    // in the column list.
    const RunResult added = db.run(
        QStringLiteral("INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, bs, ljr, userid) VALUES (%1, ?) RETURNING id")
            .arg(values),
        {ledger});
    QVERIFY(added.ok);
    const qint64 id = added.id;
    RecordStore(db, ledger).insertRecords(QStringLiteral("2024-01-01 00:00:00"), {named(QStringLiteral("后"))});
    const Snapshot before = snapshot(db, QStringLiteral("main_zvrk"), QStringLiteral("id"), id, kRecordColumns);
    // Without this check a missing row would give empty snapshots that compare equal, and the test
    // would pass on nothing.
    QVERIFY(!before.values.isEmpty());

    BinBatch moved;
    QCOMPARE(RecordStore(db, ledger).deleteRecords({id}, nullptr, &moved), QVector<bool>{true});
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM main_zvrk WHERE id = ?"), {id}), 0);
    QCOMPARE(moved.count, 1);
    // A BinBatch names its entries by the first and last bin id, so a batch of one has both the
    // same.
    QCOMPARE(moved.first, moved.last);
    // In the bin every column is as it was in the journal, with the deletion time beside it.
    QCOMPARE(snapshot(db, QStringLiteral("recycle_main_zvrk"), QStringLiteral("binid"), moved.first, kRecordColumns),
             before);
    QVERIFY(parseDateTime(moved.deletedAt).isValid());

    // Restoring goes by bin id. The record's own id, 2 here, is a column of the entry and need not
    // equal it.
    const RecycleBin::Result result = RecycleBin(db, ledger).restore({{BinKind::Record, moved.first}});
    QCOMPARE(result.outcome, ChangeOutcome::Done);
    QCOMPARE(result.counts.records, 1);
    // Nothing took the id meanwhile, so the record returns under it and no new id is counted.
    QCOMPARE(result.counts.newIds, 0);
    const Snapshot after = snapshot(db, QStringLiteral("main_zvrk"), QStringLiteral("id"), id, kRecordColumns);
    QVERIFY2(after == before, qPrintable(after.types.join(QLatin1Char(',')) + QStringLiteral(" / ") +
                                         before.types.join(QLatin1Char(','))));
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM recycle_main_zvrk")), 0);
}

// Makes an older ledger file by taking a current one and removing the bin from it, then lets a
// second TestApp open the copy. The upgrade has to create the three bin tables and leave the SQL
// of the other tables and indexes as it was.
void TestRecycleBin::upgradeLeavesTheOtherTablesAlone() {
    TestApp app(TestApp::Start::Empty);
    QVERIFY(QDir().mkpath(app.dataDir()));
    // A ledger file as the program wrote it before the bin existed, with a record in it.
    const QString path = app.dataDir() + QStringLiteral("zb.zvrk");
    // Name and SQL text of the schema objects outside the bin, ordered by name so that the order
    // of creation does not matter. SQLite makes sqlite_sequence itself for AUTOINCREMENT tables,
    // so it is no part of the comparison.
    auto schema = [](Database& db) {
        QStringList rows;
        Query q = db.query(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE name NOT LIKE 'recycle%' AND "
                                          "name <> 'sqlite_sequence' ORDER BY name"));
        while (q.next())
            rows << q.text(0) + QStringLiteral(": ") + q.text(1);
        return rows;
    };
    // Declared outside the block because the first app, which supplies the expected schema, is
    // gone by the time of the comparison.
    QStringList old;
    {
        TestApp first;
        Database& db = first.state().mainDb;
        for (const QString& table : {QStringLiteral("recycle_main_zvrk"), QStringLiteral("recycle_jk_main"),
                                     QStringLiteral("recycle_hk_list")})
            QVERIFY(db.exec(QStringLiteral("DROP TABLE ") + table));
        // SQLite does not allow sqlite_sequence to be dropped, so its counters are emptied
        // instead.
        QVERIFY(db.exec(QStringLiteral("DELETE FROM sqlite_sequence")));
        old = schema(db);
        // The run is ended before the file is copied, while the first app still exists and has not
        // yet taken its data directory away. QFile::copy() does not overwrite, so the second
        // directory must not hold a ledger file yet, which is why that app starts empty.
        Startup::endOfRun(first.state());
        QVERIFY(QFile::copy(first.dataDir() + QStringLiteral("zb.zvrk"), path));
    }
    // Only now is the second app started on the copied file, so the missing tables are created on
    // this call.
    QVERIFY(app.prepare());
    Database& db = app.state().mainDb;
    QCOMPARE(schema(db), old);
    for (const QString& table :
         {QStringLiteral("recycle_main_zvrk"), QStringLiteral("recycle_jk_main"), QStringLiteral("recycle_hk_list")})
        QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = ?"), {table}), 1);
    // The list reads the bin newest first through its index, with no sort of its own.
    Query plan = db.query(QStringLiteral("EXPLAIN QUERY PLAN ") + buildRecycleStatement(1, {}).sql,
                          buildRecycleStatement(1, {}).params);
    // The fourth column of EXPLAIN QUERY PLAN is the readable step. SQLite reports a separate sort
    // there as "USE TEMP B-TREE FOR ORDER BY", so the absence of those words shows that the order
    // comes from an index.
    QStringList steps;
    while (plan.next())
        steps << plan.text(3);
    QVERIFY2(!steps.join(QLatin1Char('|')).contains(QStringLiteral("TEMP B-TREE")), qPrintable(steps.join('|')));
}

// The journal hands out the highest id plus one, so deleting record 2 of 1 and 2 frees the id 2
// for the next insert. The restore must then pick another id and not replace the row now in its
// place.
void TestRecycleBin::restoreUnderANewIdWhenTheOldOneIsTaken() {
    TestApp app;
    const qint64 ledger = app.signIn();
    const qint64 other = app.addLedger(QStringLiteral("别人的账本"));
    Database& db = app.state().mainDb;
    RecordStore store(db, ledger);
    store.insertRecords(QStringLiteral("2024-06-01 08:30:00"),
                        {named(QStringLiteral("a")), named(QStringLiteral("b"))});
    BinBatch moved;
    store.deleteRecords({2}, nullptr, &moved);
    // The next record takes the highest id again; here another ledger's.
    RecordStore(db, other).insertRecords(QStringLiteral("2024-06-02 08:30:00"), {named(QStringLiteral("c"))});
    QCOMPARE(ids(db, QStringLiteral("SELECT id FROM main_zvrk WHERE lb = 'c'")), QList<qint64>{2});

    const RecycleBin::Result result = RecycleBin(db, ledger).restore({{BinKind::Record, moved.first}});
    QCOMPARE(result.outcome, ChangeOutcome::Done);
    QCOMPARE(result.counts.records, 1);
    // newIds counts within the restored records and does not add to them: one record came back,
    // and that same one has a new id. The log text below says it in the same way.
    QCOMPARE(result.counts.newIds, 1);
    // With 1 and 2 in use the next free id is 3. The other ledger's record keeps 2.
    QCOMPARE(ids(db, QStringLiteral("SELECT id FROM main_zvrk WHERE lb = 'b' AND userid = ?"), {ledger}),
             QList<qint64>{3});
    QCOMPARE(ids(db, QStringLiteral("SELECT userid FROM main_zvrk WHERE id = 2")), QList<qint64>{other});
    QCOMPARE(restoredLogText(result.counts), QStringLiteral("1 个收支记录，其中 1 项的原编号已被占用，使用了新编号"));
}

// Uses triggers to make one half of a deletion fail at a time, first the copy into the bin and
// then the removal from the journal. In both cases the record must end up in the journal alone,
// and the failure of one record must not hold back the others.
void TestRecycleBin::whatTheBinCannotTakeStaysInTheJournal() {
    TestApp app;
    const qint64 ledger = app.signIn();
    Database& db = app.state().mainDb;
    RecordStore store(db, ledger);
    store.insertRecords(QStringLiteral("t"), QVector<RecordTexts>(3, named(QStringLiteral("x"))));
    QVERIFY(db.exec(QStringLiteral("CREATE TRIGGER full BEFORE INSERT ON recycle_main_zvrk WHEN new.id = 2 "
                                   "BEGIN SELECT RAISE(ABORT, 'full'); END")));
    // Starts as true so that the check below proves deleteRecords() sets it: an entry refused by a
    // trigger is not a busy database.
    bool busy = true;
    BinBatch moved;
    // There is one result per id, in the order passed. Record 2 fails between two that succeed, so
    // work goes on after a failure and the earlier success is kept.
    QCOMPARE(store.deleteRecords({1, 2, 3}, &busy, &moved), (QVector<bool>{true, false, true}));
    QVERIFY(!busy);
    QCOMPARE(moved.count, 2);
    QCOMPARE(ids(db, QStringLiteral("SELECT id FROM main_zvrk ORDER BY id")), QList<qint64>{2});
    QCOMPARE(ids(db, QStringLiteral("SELECT id FROM recycle_main_zvrk ORDER BY id")), (QList<qint64>{1, 3}));
    // Autocommit is on only when no transaction is open, so this shows that the failed step left
    // none behind.
    QVERIFY(sqlite3_get_autocommit(EngineAccess::connection(db)));

    // A record the journal will not let go of stays, and no copy of it is left in the bin.
    QVERIFY(db.exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON main_zvrk BEGIN SELECT RAISE(ABORT, 'kept'); "
                                   "END")));
    // With the first trigger gone the copy into the bin succeeds and the removal is what fails, so
    // the copy has to be undone.
    QVERIFY(db.exec(QStringLiteral("DROP TRIGGER full")));
    QCOMPARE(store.deleteRecords({2}, &busy, &moved), QVector<bool>{false});
    // The batch still held two entries from the call before. Being empty now shows that
    // deleteRecords() resets it and does not add to it.
    QVERIFY(moved.isEmpty());
    QCOMPARE(ids(db, QStringLiteral("SELECT id FROM main_zvrk ORDER BY id")), QList<qint64>{2});
    QCOMPARE(ids(db, QStringLiteral("SELECT id FROM recycle_main_zvrk ORDER BY id")), (QList<qint64>{1, 3}));
}

// A batch is restored only if its entries are all still in the bin. Three deletions are made, and
// the first two can no longer be taken back: one has lost an entry and the other was cleared away.
void TestRecycleBin::batchComesBackWholeOrNotAtAll() {
    TestApp app;
    const qint64 ledger = app.signIn();
    Database& db = app.state().mainDb;
    RecordStore store(db, ledger);
    store.insertRecords(QStringLiteral("t"), QVector<RecordTexts>(4, named(QStringLiteral("x"))));
    BinBatch first;
    BinBatch second;
    store.deleteRecords({1, 2}, nullptr, &first);
    store.deleteRecords({3, 4}, nullptr, &second);
    QCOMPARE(first.count, 2);
    // The bin id ranges of two deletions do not overlap, which is what lets first and last
    // identify a batch.
    QVERIFY(second.first > first.last);

    // One entry of the first deletion is erased from the bin: the deletion cannot be taken back.
    RecycleBin bin(db, ledger);
    QCOMPARE(bin.erase({{BinKind::Record, first.first}}).counts.records, 1);
    const RecycleBin::Result refused = bin.restoreBatch(first);
    QCOMPARE(refused.outcome, ChangeOutcome::Changed);
    // The entry that was still there must not return by itself. The journal stays empty, and the
    // bin keeps its 3 entries of 4.
    QCOMPARE(ids(db, QStringLiteral("SELECT id FROM main_zvrk")), QList<qint64>{});
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM recycle_main_zvrk")), 3);

    // Binids are never given twice: an emptied bin does not let a new deletion pass for an old one.
    QCOMPARE(bin.clear().counts.records, 3);
    store.insertRecords(QStringLiteral("t"), QVector<RecordTexts>(2, named(QStringLiteral("y"))));
    BinBatch third;
    store.deleteRecords(ids(db, QStringLiteral("SELECT id FROM main_zvrk")).toVector(), nullptr, &third);
    QVERIFY(third.first > second.last);
    // The bin holds two entries again, as many as the second batch had. They must not be taken for
    // it, so this is tried before the third batch is restored.
    QCOMPARE(bin.restoreBatch(second).outcome, ChangeOutcome::Changed);
    const RecycleBin::Result restored = bin.restoreBatch(third);
    QCOMPARE(restored.outcome, ChangeOutcome::Done);
    QCOMPARE(restored.counts.records, 2);
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM main_zvrk WHERE lb = 'y'")), 2);
}

// Records belong to a ledger through its row in admin_zvrk. Without that row a restored record
// would have no owner, so both ways of restoring must refuse and leave the entry in the bin.
void TestRecycleBin::restoreRefusedWhenTheLedgerIsGone() {
    TestApp app;
    const qint64 ledger = app.signIn();
    Database& db = app.state().mainDb;
    RecordStore(db, ledger).insertRecords(QStringLiteral("t"), {named(QStringLiteral("x"))});
    BinBatch moved;
    RecordStore(db, ledger).deleteRecords({1}, nullptr, &moved);
    // Another program removed the ledger underneath.
    QVERIFY(db.exec(QStringLiteral("DELETE FROM admin_zvrk WHERE id = ?"), {ledger}));
    RecycleBin bin(db, ledger);
    QCOMPARE(bin.restore({{BinKind::Record, moved.first}}).outcome, ChangeOutcome::LedgerGone);
    QCOMPARE(bin.restoreBatch(moved).outcome, ChangeOutcome::LedgerGone);
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM main_zvrk")), 0);
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM recycle_main_zvrk")), 1);
}

// Gives two ledgers entries in the same bin tables and calls every operation of one ledger's
// RecycleBin with the other's bin ids. The ids are real, so only the check on the ledger keeps
// them apart.
void TestRecycleBin::otherLedgersBinIsNeverTouched() {
    TestApp app;
    const qint64 mine = app.signIn();
    const qint64 other = app.addLedger(QStringLiteral("别人的账本"));
    Database& db = app.state().mainDb;
    RecordStore(db, mine).insertRecords(QStringLiteral("t"), {named(QStringLiteral("我的"))});
    RecordStore(db, other).insertRecords(QStringLiteral("t"), {named(QStringLiteral("别人的"))});
    const qint64 loan = addLoan(db, other, QStringLiteral("老王"), kLent, 100);
    BinBatch mineMoved;
    BinBatch otherMoved;
    BinBatch otherLoan;
    RecordStore(db, mine).deleteRecords({1}, nullptr, &mineMoved);
    // Another ledger's record is not deleted by this ledger, not even by its id.
    QCOMPARE(RecordStore(db, mine).deleteRecords({2}, nullptr, &otherMoved), QVector<bool>{true});
    QVERIFY(otherMoved.isEmpty());
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM main_zvrk WHERE id = 2")), 1);
    RecordStore(db, other).deleteRecords({2}, nullptr, &otherMoved);
    QCOMPARE(LoanStore(db, other).deleteLoan(loan, &otherLoan), LoanStore::Outcome::Done);

    QCOMPARE(listed(db, mine), QStringList{QStringLiteral("record 我的")});
    RecycleBin bin(db, mine);
    const QVector<BinEntry> theirs{{BinKind::Record, otherMoved.first}, {BinKind::Loan, otherLoan.first}};
    QCOMPARE(bin.restore(theirs).counts.records + bin.restore(theirs).counts.loans, 0);
    QCOMPARE(bin.erase(theirs).counts.records + bin.erase(theirs).counts.loans, 0);
    // For this ledger the other's batch looks the same as one that is no longer complete.
    QCOMPARE(bin.restoreBatch(otherMoved).outcome, ChangeOutcome::Changed);
    // The limit lies after any real deletion time, so age spares nothing. The count of 1 is this
    // ledger's own record, and the clear() after it finds nothing left.
    QCOMPARE(bin.purge(QStringLiteral("9999-12-31 23:59:59")).counts.records, 1);
    QCOMPARE(bin.clear().counts.records, 0);
    QStringList theirsListed = listed(db, other);
    // Sorted because the loan and the record may have been deleted within the same second, and
    // their order is not the point here.
    theirsListed.sort();
    QCOMPARE(theirsListed, (QStringList{QStringLiteral("loan 老王"), QStringLiteral("record 别人的")}));
    // This ledger's record was purged and the other's is still in the bin, so nothing has leaked
    // back into the journal.
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM main_zvrk")), 0);
}

// Sets the deletion times by hand around the limit 2024-05-02 00:00:00. The comparison is strict:
// 2024-05-01 23:59:59 goes, while an entry of exactly the limit stays.
void TestRecycleBin::purgeByAge() {
    TestApp app;
    const qint64 ledger = app.signIn();
    Database& db = app.state().mainDb;
    RecordStore store(db, ledger);
    store.insertRecords(QStringLiteral("t"), QVector<RecordTexts>(3, named(QStringLiteral("x"))));
    store.deleteRecords({1, 2, 3});
    const qint64 lent = addLoan(db, ledger, QStringLiteral("老王"), kLent, 100);
    LoanStore(db, ledger).deleteLoan(lent);
    // The first loan is already in the bin, so this one can take the id it freed. The statements
    // below therefore tell the two apart by name and not by id.
    const qint64 old = addLoan(db, ledger, QStringLiteral("老李"), kBorrowed, 50);
    LoanStore(db, ledger).deleteLoan(old);
    // A repayment in the bin with the old loan, as a loan may take its repayments along.
    QVERIFY(db.exec(QStringLiteral("INSERT INTO recycle_hk_list (loanbin, userid, id, jkid, hkqqqq) SELECT binid, "
                                   "userid, 9, id, 10 FROM recycle_jk_main WHERE name = '老李'")));
    const QString times[] = {QStringLiteral("2024-05-01 23:59:59"), QStringLiteral("2024-05-02 00:00:00"),
                             QStringLiteral("2024-06-01 12:00:00")};
    // Record 1 gets the time just before the limit, record 2 the limit itself and record 3 a time
    // well after it, so one of three is purged. Of the loans only the one with the first time is.
    db.exec(QStringLiteral("UPDATE recycle_main_zvrk SET deltime = CASE id WHEN 1 THEN ? WHEN 2 THEN ? ELSE ? END"),
            {times[0], times[1], times[2]});
    db.exec(QStringLiteral("UPDATE recycle_jk_main SET deltime = CASE name WHEN '老李' THEN ? ELSE ? END"),
            {times[0], times[2]});

    const RecycleBin::Result result = RecycleBin(db, ledger).purge(QStringLiteral("2024-05-02 00:00:00"));
    QCOMPARE(result.outcome, ChangeOutcome::Done);
    QCOMPARE(result.counts.records, 1);
    QCOMPARE(result.counts.loans, 1);
    QCOMPARE(result.counts.repayments, 1);
    QCOMPARE(ids(db, QStringLiteral("SELECT id FROM recycle_main_zvrk ORDER BY id")), (QList<qint64>{2, 3}));
    QCOMPARE(ids(db, QStringLiteral("SELECT id FROM recycle_jk_main")), QList<qint64>{lent});
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM recycle_hk_list")), 0);
    // Repayments are named inside the loan's brackets, as they are part of the loan and not
    // entries beside it.
    QCOMPARE(binContentText(result.counts), QStringLiteral("1 个收支记录、1 笔借款（含 1 笔还款）"));
}

// Follows a loan with one repayment from the register to the bin by taking back its insertion, and
// then to the register again under a new id. The repayment has to move along both times and end up
// pointing to the new id.
void TestRecycleBin::loansTakeTheirRepaymentsAlong() {
    TestApp app;
    const qint64 ledger = app.signIn();
    Database& db = app.state().mainDb;
    LoanStore store(db, ledger);
    const LoanStore::InsertResult saved = store.insertLoans(
        QStringLiteral("2024-05-06 14:30:00"), {NewLoan{QStringLiteral("老王"), QStringLiteral("A-1"), kLent, 1e14,
                                                        QStringLiteral("现金"), QStringLiteral("大额")}});
    QCOMPARE(saved.ids.size(), 1);
    const qint64 loan = saved.ids.first();
    // A repayment so small beside the amount that the outstanding amount, kept to 13 digits, stays:
    // the loan still looks as saved, and the repayment must go with it.
    RepaymentRecord repayment;
    repayment.loanId = loan;
    repayment.name = QStringLiteral("老王");
    repayment.time = QStringLiteral("2024-06-01 09:00:00");
    // Neighbouring doubles near 1e14 lie 0.015625 apart, so taking away 0.001 gives 1e14 again.
    // The outstanding amount cannot reveal this repayment; only its row can.
    repayment.amount = 0.001;
    repayment.account = QStringLiteral("现金");
    QCOMPARE(store.registerRepayment(repayment).outcome, LoanStore::Outcome::Done);
    const StoredMoney before = storedMoney(db, loan);
    QCOMPARE(before.outstanding, 1e14);
    QCOMPARE(before.repayments, 1);
    // A loan with repayments cannot be deleted from the register.
    QCOMPARE(store.deleteLoan(loan), LoanStore::Outcome::HasRepayments);

    BinBatch moved;
    // The time, loans and ids of the insertion are passed back, so the store can find the loans
    // and compare them with what was saved.
    QCOMPARE(store.takeBackInsert(QStringLiteral("2024-05-06 14:30:00"), saved.loans, saved.ids, &moved),
             ChangeOutcome::Done);
    // count covers the loans only; repayments are counted on their own.
    QCOMPARE(moved.count, 1);
    QCOMPARE(moved.repayments, 1);
    QCOMPARE(storedMoney(db, loan).exists, false);
    QCOMPARE(storedMoney(db, loan).repayments, 0);
    QCOMPARE(listed(db, ledger), QStringList{QStringLiteral("loan 老王")});

    // Back under a new id, as another loan took the old one meanwhile: the repayment follows it.
    const qint64 taken = addLoan(db, ledger, QStringLiteral("老李"), kBorrowed, 5);
    // Checks the premise: the new loan really has the old id, so the restore cannot reuse it.
    QCOMPARE(taken, loan);
    const RecycleBin::Result restored = RecycleBin(db, ledger).restoreBatch(moved);
    QCOMPARE(restored.outcome, ChangeOutcome::Done);
    QCOMPARE(restored.counts.loans, 1);
    QCOMPARE(restored.counts.repayments, 1);
    QCOMPARE(restored.counts.newIds, 1);
    // Looked up by name because the id has changed. value(0) gives 0 if there is no such loan, and
    // the row comparisons after it would then fail.
    const qint64 back = ids(db, QStringLiteral("SELECT id FROM jk_main WHERE name = '老王'")).value(0);
    QVERIFY(back != loan);
    const StoredMoney after = storedMoney(db, back);
    QCOMPARE(after.amount, before.amount);
    QCOMPARE(after.outstanding, before.outstanding);
    QCOMPARE(after.repaid, before.repaid);
    // The repayment's jkid was rewritten to the new id. Had it kept the old one, it would now
    // count towards the other loan.
    QCOMPARE(after.repayments, 1);
    QCOMPARE(ids(db, QStringLiteral("SELECT id FROM hk_list WHERE jkid = ?"), {back}),
             QList<qint64>{ids(db, QStringLiteral("SELECT max(id) FROM hk_list")).value(0)});
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM recycle_hk_list")), 0);
}

// Deletes two records together and a loan after them, sets fixed deletion times, and reads the
// list with and without a filter. The fixed times make the order independent of how fast the test
// runs.
void TestRecycleBin::listNewestFirstAndSearch() {
    TestApp app;
    const qint64 ledger = app.signIn();
    Database& db = app.state().mainDb;
    RecordStore store(db, ledger);
    store.insertRecords(
        QStringLiteral("2024-03-01 10:00:00"),
        {RecordTexts{QStringLiteral("餐饮"),
                     {},
                     QStringLiteral("12"),
                     QStringLiteral("现金"),
                     QStringLiteral("小王"),
                     QStringLiteral("午饭 100%")},
         RecordTexts{QStringLiteral("工资"), QStringLiteral("5000"), {}, QStringLiteral("银行卡"), {}, {}}});
    store.deleteRecords({1, 2});
    const qint64 loan =
        addLoan(db, ledger, QStringLiteral("老王"), kBorrowed, 300, QStringLiteral("2024-04-01 09:00:00"));
    LoanStore(db, ledger).deleteLoan(loan);
    db.exec(QStringLiteral("UPDATE recycle_main_zvrk SET deltime = '2024-06-01 08:00:00'"));
    db.exec(QStringLiteral("UPDATE recycle_jk_main SET deltime = '2024-06-02 08:00:00'"));

    // Newest deletion first; of one deletion, the later entry first.
    QCOMPARE(listed(db, ledger),
             (QStringList{QStringLiteral("loan 老王"), QStringLiteral("record 工资"), QStringLiteral("record 餐饮")}));
    RecycleFilter filter;
    // The range and the keyword are meant to count, so the setting for the whole bin is turned
    // off. The range is wide enough to hold both deletion times, which leaves the choice to the
    // keyword.
    filter.all = false;
    filter.from = QStringLiteral("2000-01-01 00:00:00");
    filter.to = QStringLiteral("2099-12-31 23:59:59");
    // The percent sign is a wildcard in SQL LIKE but plain text for the user. This keyword is
    // found in the remark, the next one in the handler, and the third in the loan's name.
    filter.keyword = QStringLiteral("100%");
    QCOMPARE(listed(db, ledger, filter), QStringList{QStringLiteral("record 餐饮")});
    filter.keyword = QStringLiteral("小王");
    QCOMPARE(listed(db, ledger, filter), QStringList{QStringLiteral("record 餐饮")});
    filter.keyword = QStringLiteral("老");
    QCOMPARE(listed(db, ledger, filter), QStringList{QStringLiteral("loan 老王")});
    // An empty keyword leaves nothing out, so from here the range decides. The loan was deleted on
    // 2024-06-02 and falls outside it.
    filter.keyword.clear();
    filter.from = QStringLiteral("2024-06-01 00:00:00");
    filter.to = QStringLiteral("2024-06-01 23:59:59");
    QCOMPARE(listed(db, ledger, filter), (QStringList{QStringLiteral("record 工资"), QStringLiteral("record 餐饮")}));
    // The same range on the records' own times: only the loan's time lies in April.
    filter.byRecordTime = true;
    filter.from = QStringLiteral("2024-04-01 00:00:00");
    filter.to = QStringLiteral("2024-04-30 23:59:59");
    QCOMPARE(listed(db, ledger, filter), QStringList{QStringLiteral("loan 老王")});
}

// The test needs an event loop but no GUI, so it runs without a display. The .moc file is included
// because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestRecycleBin)
#include "TestRecycleBin.moc"
