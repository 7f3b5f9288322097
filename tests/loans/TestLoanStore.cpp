/*
 * Checks the loan storage layer without windows: filters, reading a ledger's rows, moving money by
 * repayments and edits, inserts in one transaction, reading amounts and sorting. A database test
 * builds a TestApp, signs in for a ledger id, adds rows and calls a LoanStore bound to that
 * ledger, then compares the outcome with the tables themselves through storedMoney or a query.
 * Write errors are forced by temporary triggers on the same connection. A read may go through an
 * index or over the whole table, and several tests first check which of the two is chosen so that
 * they exercise the path they mean to.
 */
#include "loans/LoanAmount.h"
#include "loans/LoanFilter.h"
#include "loans/LoanLoader.h"
#include "loans/LoanSort.h"
#include "loans/LoanStore.h"
#include "storage/EngineAccess.h"
#include "support/ConnectionHolder.h"
#include "support/LoanFixtures.h"
#include "support/TestApp.h"

#include <sqlite3.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

namespace {

// A commit hook for SQLite: the pointer is the one given when the hook was installed. The return
// value matters, as anything but 0 would turn the commit into a rollback.
int countCommits(void* counter) {
    ++*static_cast<int*>(counter);
    return 0;
}

// Builds a record that is not stored yet, so its id is left unset. The order number is made from
// the name and is not empty even for an empty name; a test that needs an empty one has to write it
// by SQL.
LoanRecord loan(const QString& name, const QString& time, const QString& type, double amount, double outstanding,
                const QString& remark = {}) {
    LoanRecord l;
    l.name = name;
    l.time = time;
    l.orderNo = QStringLiteral("NO-") + name;
    l.type = type;
    l.amount = amount;
    l.outstanding = outstanding;
    l.account = QStringLiteral("现金");
    l.remark = remark;
    return l;
}

// The ids in the order in which readLoans delivered them, next to the totals and row count it
// reported, so a test can hold one against the other.
struct Read {
    QVector<qint64> ids;
    LoanStore::ReadResult result;
};

// readLoans hands out its rows in batches through the callback, hence the appending. The batches
// have all arrived when it returns, and the cancel flag stays false, so the ids are those of a
// complete read.
Read readAll(Database& db, qint64 ledger, const LoanFilter& filter) {
    Read read;
    std::atomic<bool> cancel{false};
    read.result = LoanStore(db, ledger).readLoans(filter, cancel, [&read](QVector<LoanRow>&& rows) {
        for (const LoanRow& row : rows)
            read.ids.append(row.id);
    });
    return read;
}

// Makes the next statement of that kind fail, as a full disk or a locked file would.
void injectFailure(Database& db, const QString& event) {
    // The event text is the SQL after BEFORE, such as "INSERT ON hk_list". RAISE(ABORT) undoes the
    // failing statement but leaves an open transaction open, so the store must roll back what it
    // did before. The trigger is temporary, belongs to this connection and stays armed until
    // removeFailure drops it.
    QVERIFY(db.exec(QStringLiteral("CREATE TEMP TRIGGER injected BEFORE ") + event +
                    QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'injected'); END")));
}

void removeFailure(Database& db) {
    // IF EXISTS lets moneyInvariant call this after steps that had no failure injected.
    QVERIFY(db.exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.injected")));
}

// Takes over the stored fields and swaps the amount, so an edit made with it changes nothing else.
// The values are listed by position and must follow the field order of NewLoan.
NewLoan fieldsOf(const LoanRecord& l, double amount) {
    return {l.name, l.orderNo, l.type, amount, l.account, l.remark};
}

} // namespace

class TestLoanStore : public QObject {
    Q_OBJECT

private slots:
    // Every filter mode under every state of the two direction boxes: the rows, their order and the status text.
    void filterModes_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("lent");
        QTest::addColumn<bool>("borrowed");
        QTest::addColumn<QVector<int>>("rows"); // indexes into the fixture's loans
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("recheck");

        using M = LoanFilter::Mode;
        // Both days belong to the range: the loan of March 3 at 23:59:59 is in, and the one of
        // March 4 at 00:00:00 is out.
        const QString range = QStringLiteral("根据借款时间从 2024-03-01 到 2024-03-03 的筛选");
        const QString keyword = QStringLiteral("根据关键字搜索： 张");
        const struct {
            bool lent, borrowed;
            const char* name;
        } boxes[] = {{true, true, "both"}, {true, false, "lent"}, {false, true, "borrowed"}, {false, false, "none"}};
        for (const auto& b : boxes) {
            // With no box ticked a state filter acts as if both were and reports that the boxes
            // need ticking again; this is the last column of the three state modes.
            const bool none = !b.lent && !b.borrowed;
            // Both boxes or neither give the neutral word for records; a single box gives its own
            // direction.
            const QString what = b.lent == b.borrowed ? QStringLiteral("记录")
                                 : b.lent             ? QStringLiteral("借出")
                                                      : QStringLiteral("借入");
            // Chooses the expected rows for the current boxes. Equal boxes, both on or both off,
            // mean both directions; for the outstanding loans that gives {2, 0}, for lent alone
            // {0} and for borrowed alone {2}.
            auto pick = [&](QVector<int> both, QVector<int> lent, QVector<int> borrowed) {
                return b.lent == b.borrowed ? both : b.lent ? lent : borrowed;
            };
            // A date range ignores the direction boxes, so the same three rows are expected in all
            // four states, newest first, and no box is ticked again.
            QTest::addRow("time, %s", b.name)
                << int(M::Time) << b.lent << b.borrowed << QVector<int>{2, 1, 0} << range << false;
            // The keyword ignores the boxes as well: 张三 is a lent loan and is found even with just
            // the borrowed box ticked.
            QTest::addRow("keyword, %s", b.name)
                << int(M::Keyword) << b.lent << b.borrowed << QVector<int>{0} << keyword << false;
            // Newest first, which puts loan 4 at the end: it was added last but dates from
            // February.
            QTest::addRow("all, %s", b.name)
                << int(M::All) << b.lent << b.borrowed << pick({3, 2, 1, 0, 4}, {1, 0, 4}, {3, 2})
                << QStringLiteral("查看所有") + what << none;
            QTest::addRow("outstanding, %s", b.name)
                << int(M::Outstanding) << b.lent << b.borrowed << pick({2, 0}, {0}, {2})
                << QStringLiteral("查看所有未还清的") + what << none;
            // The over-repaid loan (3) and the one with a rounding rest (4) count as repaid.
            QTest::addRow("repaid, %s", b.name)
                << int(M::Repaid) << b.lent << b.borrowed << pick({3, 1, 4}, {1, 4}, {3})
                << QStringLiteral("查看所有已还清的") + what << none;
        }
    }

    void filterModes() {
        QFETCH(int, mode);
        QFETCH(bool, lent);
        QFETCH(bool, borrowed);
        QFETCH(QVector<int>, rows);
        QFETCH(QString, status);
        QFETCH(bool, recheck);

        TestApp app;
        Database& db = app.state().mainDb;
        const qint64 other = app.addLedger(QStringLiteral("别人的账本"));
        const qint64 ledger = app.signIn();
        // The outstanding amounts cover the borders between the states: untouched, exactly 0,
        // partly repaid, below 0 and a rest of 0.00000001.
        const QVector<LoanRecord> loans = {
            loan(QStringLiteral("张三"), QStringLiteral("2024-03-01 10:00:00"), kLent, 1000, 1000),
            loan(QStringLiteral("李四"), QStringLiteral("2024-03-02 09:00:00"), kLent, 500, 0),
            loan(QStringLiteral("王五"), QStringLiteral("2024-03-03 23:59:59"), kBorrowed, 800, 300),
            loan(QStringLiteral("赵六"), QStringLiteral("2024-03-04 00:00:00"), kBorrowed, 200, -50),
            loan(QStringLiteral("孙七"), QStringLiteral("2024-02-01 08:00:00"), kLent, 100, 0.00000001),
        };
        // Kept parallel to the loans, so that an index from the data table leads to the stored id.
        QVector<qint64> ids;
        for (const LoanRecord& l : loans)
            ids.append(addLoan(db, ledger, l));
        // Copies of two loans that fit both the date range and the keyword, in another ledger.
        // They must show up in no result, which proves that the reads are bound to the ledger.
        addLoan(db, other, loans[0]);
        addLoan(db, other, loans[2]);

        LoanFilter filter;
        bool rechecked = false;
        // Just applyState reports whether the boxes need ticking again; for the other two modes
        // the flag keeps its false.
        if (mode == int(LoanFilter::Mode::Time))
            filter.applyTimeRange(QDate(2024, 3, 1), QDate(2024, 3, 3));
        else if (mode == int(LoanFilter::Mode::Keyword))
            filter.applyKeyword(QStringLiteral("张"));
        else
            rechecked = filter.applyState(LoanFilter::Mode(mode), lent, borrowed);

        // The expected totals come from the same LoanTotals class, so this proves which rows were
        // added up; totalsText checks the sums and their format.
        QVector<qint64> expected;
        LoanTotals totals;
        for (int row : rows) {
            expected.append(ids[row]);
            totals.add(loans[row]);
        }
        const Read read = readAll(db, ledger, filter);
        QVERIFY(read.result.ok);
        QCOMPARE(read.ids, expected);
        QCOMPARE(read.result.rowCount, int(expected.size()));
        QCOMPARE(read.result.totals.text(), totals.text());
        QCOMPARE(filter.statusText(), status);
        QCOMPARE(rechecked, recheck);
    }

    void totalsText() {
        LoanTotals totals;
        totals.add(loan(QStringLiteral("a"), {}, kLent, 1000, 400.5));
        totals.add(loan(QStringLiteral("b"), {}, kBorrowed, 0.125, 0.125));
        // A type that is neither of the two known ones counts as borrowed: 0.125 + 1234567.891 =
        // 1234568.016, shown as 1234568.02. The single 0.125 outstanding is shown as 0.13, so a
        // half is rounded up.
        totals.add(loan(QStringLiteral("c"), {}, QStringLiteral("其他"), 1234567.891, 0));
        QCOMPARE(totals.text(),
                 QStringLiteral("当前记录总借出：1000.00 元，总未还入：400.50 元，总借入：1234568.02 元，"
                                "总未还出：0.13 元"));
    }

    // The keyword is found as typed: "%" and "_" are no wildcards, "'" is no quote, a huge one fails nothing.
    void keywordSearch_data() {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("names");
        // As a wildcard "_" would match any name with a character in it; taken literally it finds
        // a_b and not ab.
        QTest::newRow("underscore") << QStringLiteral("_") << QStringList{QStringLiteral("a_b")};
        QTest::newRow("percent") << QStringLiteral("%") << QStringList{QStringLiteral("100%")};
        QTest::newRow("backslash") << QStringLiteral("\\") << QStringList{QStringLiteral("c\\d")};
        QTest::newRow("quote") << QStringLiteral("O'") << QStringList{QStringLiteral("O'Neil")};
        // The word stands in the remark of "ab", not in its name: the search covers both columns.
        QTest::newRow("remark") << QStringLiteral("午餐") << QStringList{QStringLiteral("ab")};
        // The expected names run backwards from the order of insertion, because the later minute
        // comes first.
        QTest::newRow("empty finds all") << QString()
                                         << QStringList{QStringLiteral("O'Neil"), QStringLiteral("c\\d"),
                                                        QStringLiteral("100%"), QStringLiteral("a_b"),
                                                        QStringLiteral("ab")};
        // Such a long keyword must give a successful read without rows, not an error; result.ok is
        // checked before the names.
        QTest::newRow("10000 characters") << QString(10000, QChar(u'张')) << QStringList{};
        QTest::newRow("10000 underscores") << QString(10000, QLatin1Char('_')) << QStringList{};
    }

    void keywordSearch() {
        QFETCH(QString, keyword);
        QFETCH(QStringList, names);
        TestApp app;
        Database& db = app.state().mainDb;
        const qint64 ledger = app.signIn();
        int minute = 0;
        // One minute apart, so the order of the results is fixed by the times and does not depend
        // on how ties are broken.
        for (const char* name : {"ab", "a_b", "100%", "c\\d", "O'Neil"})
            addLoan(db, ledger,
                    loan(QString::fromUtf8(name), QStringLiteral("2024-01-01 00:0%1:00").arg(minute++), kLent, 1, 1,
                         QString::fromUtf8(name) == QStringLiteral("ab") ? QStringLiteral("午餐钱") : QString()));
        LoanFilter filter;
        filter.applyKeyword(keyword);
        QStringList found;
        std::atomic<bool> cancel{false};
        const LoanStore::ReadResult result =
            LoanStore(db, ledger).readLoans(filter, cancel, [&found](QVector<LoanRow>&& rows) {
                for (const LoanRow& row : rows)
                    found.append(row.name);
            });
        QVERIFY(result.ok);
        QCOMPARE(found, names);
    }

    // A register row gives back every field as stored, and a row made from a record the record.
    void rowsKeepEveryField() {
        TestApp app;
        Database& db = app.state().mainDb;
        const qint64 ledger = app.signIn();
        // Values that are easily lost on the way: a character outside the 16-bit range, an empty
        // name, a date without a time, an empty time and a remark of 3000 characters.
        const QVector<LoanRecord> loans = {
            loan(QStringLiteral("张三"), QStringLiteral("2024-03-01 10:00:00"), kLent, 1000.25, 400,
                 QStringLiteral("同事 😀 借款")),
            loan(QString(), QStringLiteral("2024-03-02"), kBorrowed, 5, 5),
            loan(QStringLiteral("李四"), QString(), kLent, 1, 0, QString(3000, QChar(u'长'))),
        };
        for (const LoanRecord& l : loans)
            addLoan(db, ledger, l);
        // loan() gives each record an order number, so the empty one has to be written directly.
        QVERIFY(db.exec(QStringLiteral("UPDATE jk_main SET ddh = '' WHERE name = '李四'")));
        QVector<LoanRow> rows;
        std::atomic<bool> cancel{false};
        LoanStore store(db, ledger);
        store.readLoans(LoanFilter(), cancel, [&rows](QVector<LoanRow>&& batch) { rows += batch; });
        QCOMPARE(rows.size(), loans.size());
        // Amounts are compared with == on purpose: the row has to carry the stored double
        // unchanged, not a rounded one.
        auto same = [](const LoanRecord& a, const LoanRecord& b) {
            return a.id == b.id && a.name == b.name && a.time == b.time && a.orderNo == b.orderNo &&
                   a.type == b.type && a.amount == b.amount && a.outstanding == b.outstanding &&
                   a.account == b.account && a.remark == b.remark;
        };
        for (const LoanRow& row : rows) {
            const LoanRecord stored = store.loan(row.id);
            QVERIFY(stored.id > 0);
            QVERIFY(same(row.loan(), stored));
            // The number is the position in the list, handed in by the caller. It belongs to the
            // row and gets lost when the row is turned back into a record.
            QVERIFY(same(LoanRow::of(stored, 7).loan(), stored));
            QCOMPARE(LoanRow::of(stored, 7).number, 7);
        }
    }

    // The table is read whole once the ledger's loans (in the range) pass a sixteenth of the table.
    void scanOnlyForALargeShare() {
        TestApp app;
        Database& db = app.state().mainDb;
        const qint64 other = app.addLedger(QStringLiteral("别人的账本"));
        const qint64 ledger = app.signIn();
        LoanFilter all;
        all.applyState(LoanFilter::Mode::All, true, true);
        LoanFilter march;
        march.applyTimeRange(QDate(2024, 3, 1), QDate(2024, 3, 31));
        // An empty ledger must not lead to a read of the whole table.
        QVERIFY(!LoanStore(db, ledger).scanIsFaster(all)); // no loans at all
        {
            // One transaction for the whole group spares a commit for each insert. commit() must
            // be called and checked before the counts below mean anything.
            Transaction t(db);
            for (int i = 0; i < 10; ++i)
                addLoan(db, ledger, QStringLiteral("张三"), kLent, 1, QStringLiteral("2024-03-05 10:00:00"));
            for (int i = 0; i < 10; ++i)
                addLoan(db, ledger, QStringLiteral("张三"), kLent, 1, QStringLiteral("2024-05-05 10:00:00"));
            QVERIFY(t.commit());
        }
        // 20 loans in all and 10 in March, out of 20 in the table: both are far above a sixteenth.
        QVERIFY(LoanStore(db, ledger).scanIsFaster(all));
        QVERIFY(LoanStore(db, ledger).scanIsFaster(march));
        {
            Transaction t(db);
            // Raises the number of ids to 320, a sixteenth of which is 20. The first ledger's 20
            // loans reach that share but do not pass it, so from here on the index is preferred
            // for it.
            for (int i = 0; i < 300; ++i)
                addLoan(db, other, QStringLiteral("李四"), kLent, 1, QStringLiteral("2024-03-05 10:00:00"));
            QVERIFY(t.commit());
        }
        // 320 ids: the bound is 21 loans.
        QVERIFY(!LoanStore(db, ledger).scanIsFaster(all));
        QVERIFY(!LoanStore(db, ledger).scanIsFaster(march));
        // The same range and the same table, but this ledger has 300 loans in March: the decision
        // depends on the ledger as well as on the filter.
        QVERIFY(LoanStore(db, other).scanIsFaster(march));
    }

    // A large share is read in the table's order and sorted here: the ids, numbers and totals are
    // those of the statement's own ORDER BY, ties and odd time texts included.
    void tableReadKeepsTheStatementsOrder() {
        TestApp app;
        Database& db = app.state().mainDb;
        const qint64 ledger = app.signIn();
        // Ids in insertion order; times out of it, with ties.
        const QStringList usual{QStringLiteral("2024-03-05 10:00:00"), QStringLiteral("2023-12-31 23:59:59"),
                                QStringLiteral("2024-03-05 10:00:00"), QStringLiteral("2024-03-05 09:59:59"),
                                QStringLiteral("2024-03-05 10:00:00"), QStringLiteral("2025-01-01 00:00:00")};
        // Texts that compare byte by byte in ways a date parser would not: one is the beginning of
        // another, "T" sorts above a blank, one is empty and the full-width digits lie above
        // ASCII. Sorting here must treat them as SQLite does.
        const QStringList odd{QStringLiteral("2024-03-05"), QStringLiteral("2024-03-05 10:00"), QString(),
                              QStringLiteral("2024-03-05T10:00:00"), QStringLiteral("2024-03-05 10:00:00.5"),
                              QStringLiteral("２０２４年"), QStringLiteral("2024-03-05 10:00:00")};
        QVector<qint64> ids;
        const auto add = [&](const QStringList& times) {
            Transaction t(db);
            // Mixes both directions and gives each loan its own amount, so a row taken for another
            // would change the totals too.
            for (int i = 0; i < times.size(); ++i)
                ids.append(addLoan(db, ledger, QStringLiteral("张三"), i % 3 ? kLent : kBorrowed, i + 0.1, times[i]));
            QVERIFY(t.commit());
        };
        LoanFilter all;
        all.applyState(LoanFilter::Mode::All, true, true);
        LoanFilter owedLent;
        // The second filter drops rows by direction and state, which shows that numbering and
        // totals are made after filtering.
        owedLent.applyState(LoanFilter::Mode::Outstanding, true, false);
        const auto check = [&](const char* name) {
            for (const LoanFilter& filter : {all, owedLent}) {
                // Without this check the test could pass by comparing the statement with itself,
                // since a read through the index uses the statement's order.
                QVERIFY2(LoanStore(db, ledger).scanIsFaster(filter), name);
                const LoanStatement st = LoanStore(db, ledger).listStatement(filter);
                QVector<qint64> expected;
                LoanTotals totals;
                // The reference: the list statement run directly. Column 0 is the id, and columns
                // 4 to 6 are type, amount and outstanding amount, in the order in which totals.add
                // takes them.
                Query q = db.query(st.sql, st.params);
                while (q.next()) {
                    expected.append(q.integer(0));
                    totals.add(q.text(4), q.real(5), q.real(6));
                }
                QVector<int> numbers;
                QVector<qint64> read;
                std::atomic<bool> cancel{false};
                const LoanStore::ReadResult result =
                    LoanStore(db, ledger).readLoans(filter, cancel, [&](QVector<LoanRow>&& rows) {
                        for (const LoanRow& row : rows) {
                            read.append(row.id);
                            numbers.append(row.number);
                        }
                    });
                // The list must not be empty, as two empty lists would agree without proving
                // anything.
                QVERIFY2(!expected.isEmpty() && read == expected, name);
                QVERIFY2(result.ok && result.rowCount == expected.size(), name);
                QVERIFY2(result.totals.text() == totals.text(), name);
                // Numbers run from 1 without gaps in the final order, even though the rows were
                // met in another order and may arrive in several batches.
                for (int i = 0; i < numbers.size(); ++i)
                    QCOMPARE(numbers[i], i + 1);
            }
        };
        add(usual);
        check("usual times with ties");
        // Added to the loans already there, so the second check sorts 13 rows with usual and odd
        // times mixed.
        add(odd);
        check("odd time texts");
        // Times stored as a number or NULL: SQLite orders them by type first.
        QVERIFY(db.exec(QStringLiteral("UPDATE jk_main SET jktime = NULL WHERE id = ?"), {ids[1]}));
        // SQLite ranks NULL below numbers and numbers below text, so in a newest-first list such
        // times come after the texts. A comparison that turned them into text first would place
        // them elsewhere.
        QVERIFY(db.exec(QStringLiteral("UPDATE jk_main SET jktime = 20240305 WHERE id = ?"), {ids[2]}));
        check("times that are not text");
    }

    // A date range begun on the calling thread and gone on with elsewhere gives the rows, numbers
    // and totals of a read in one piece, whichever way the rest is read.
    void begunReadGoesOn() {
        TestApp app;
        Database& db = app.state().mainDb;
        const qint64 other = app.addLedger(QStringLiteral("别人的账本"));
        const qint64 ledger = app.signIn();
        {
            Transaction t(db);
            // Days 1 to 9 and then day 1 again: the first and the tenth loan share a time, so the
            // joint between the two parts of a read is also tried with a tie in the list.
            for (int i = 0; i < 10; ++i)
                addLoan(db, ledger, QStringLiteral("张三"), i % 2 ? kLent : kBorrowed, i + 1,
                        QStringLiteral("2024-03-0%1 10:00:00").arg(i % 9 + 1));
            // Outside March. A read that went on past the range would bring in this eleventh loan.
            addLoan(db, ledger, QStringLiteral("张三"), kLent, 1, QStringLiteral("2024-05-05 10:00:00"));
            QVERIFY(t.commit());
        }
        LoanFilter march;
        march.applyTimeRange(QDate(2024, 3, 1), QDate(2024, 3, 31));
        struct Case {
            const char* name;
            int rowsAtOnce;
            int otherLoans; // of another ledger, added before the case: the range becomes a small share
            bool ended;
        };
        // Ten loans are in the range. A first step of 50 reaches the end; a first step of 3 leaves
        // a rest, and the number of foreign loans decides how that rest is read.
        const Case cases[] = {{"ends within", 50, 0, true},
                              {"the table is read instead", 3, 0, false},
                              {"the index walk goes on", 3, 300, false}};
        for (const Case& c : cases) {
            if (c.otherLoans > 0) {
                Transaction t(db);
                for (int i = 0; i < c.otherLoans; ++i)
                    addLoan(db, other, QStringLiteral("李四"), kLent, 1, QStringLiteral("2024-03-05 10:00:00"));
                QVERIFY(t.commit());
            }
            // Makes sure each case takes the path in its name: 10 of 11 loans is a large share, 10
            // of 311 is less than a sixteenth.
            QCOMPARE(LoanStore(db, ledger).scanIsFaster(march), c.otherLoans == 0);
            const Read whole = readAll(db, ledger, march);
            QCOMPARE(whole.ids.size(), 10);
            // The first rows are read here and kept in the walk. Whether it has ended tells the
            // caller if there is anything left to read.
            std::unique_ptr<LoanWalk> begun = LoanStore(db, ledger).beginRead(march, c.rowsAtOnce);
            QVERIFY2(begun && begun->ended() == c.ended, c.name);
            Read read;
            std::atomic<bool> cancel{false};
            QVector<int> numbers;
            // The walk is handed over with std::move, so the store owns it from here on and begun
            // must not be used again. The rows it already holds have to come out of this call too,
            // ahead of the rest.
            read.result = LoanStore(db, ledger).readLoans(
                march, cancel,
                [&](QVector<LoanRow>&& rows) {
                    for (const LoanRow& row : rows) {
                        read.ids.append(row.id);
                        numbers.append(row.number);
                    }
                },
                25, {}, std::move(begun));
            QVERIFY2(read.ids == whole.ids, c.name);
            QVERIFY2(read.result.rowCount == 10 && read.result.totals.text() == whole.result.totals.text(), c.name);
            // The numbers go on across the joint: with 3 rows begun, the next one is 4 and not 1
            // again.
            for (int i = 0; i < numbers.size(); ++i)
                QCOMPARE(numbers[i], i + 1);
        }
        LoanFilter all;
        all.applyState(LoanFilter::Mode::All, true, true);
        // A filter without a date range has no such beginning: the result is null, and a caller
        // has to be ready for that.
        QVERIFY(!LoanStore(db, ledger).beginRead(all, 50));

        // The loader: at once, through a connection of its own, even while another thread is inside
        // SQLite on the window's; on the worker while another program holds the file.
        LoanLoader loader;
        QVector<qint64> loaded;
        // The slot gets a pointer to the batch, so it copies the ids out at once instead of
        // keeping the pointer.
        connect(&loader, &LoanLoader::batchReady, [&](QVector<LoanRow>* rows) {
            for (const LoanRow& row : *rows)
                loaded.append(row.id);
        });
        // Created before start(), because the load may finish inside that call and the signal
        // would be missed.
        QSignalSpy finished(&loader, &LoanLoader::finished);
        const QVector<qint64> expected = readAll(db, ledger, march).ids;
        loader.start(db, ledger, march);
        // No event loop has run since start(): the short range was loaded completely within the
        // call, and finished was emitted once.
        QVERIFY(!loader.isRunning());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(loaded, expected);

        {
            // The window's connection is now in use by another thread. Loading over it would have
            // to wait; a connection of the loader's own still lets start() finish at once.
            ConnectionHolder holder(db);
            loaded.clear();
            loader.start(db, ledger, march);
            QVERIFY(!loader.isRunning());
            QCOMPARE(finished.count(), 2);
            QCOMPARE(loaded, expected);
        }

        Database another;
        QVERIFY(another.open(db.path()));
        // An exclusive lock taken by a second connection. The loader cannot read at once, and
        // start() must return with the load still running instead of holding up the calling
        // thread.
        QVERIFY(another.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        loaded.clear();
        loader.start(db, ledger, march);
        QVERIFY(loader.isRunning());
        // The lock has to go before the wait below, since the worker cannot get its rows while it
        // is held.
        QVERIFY(another.exec(QStringLiteral("COMMIT")));
        QVERIFY(finished.wait());
        QCOMPARE(loaded, expected);
        // Having met the lock must not count as a failure: the second argument is true once the
        // rows have come.
        QCOMPARE(finished.last().at(1).toBool(), true);
    }

    void dateRangeBackwardsIsEmpty() {
        TestApp app;
        Database& db = app.state().mainDb;
        const qint64 ledger = app.signIn();
        // This day lies between the two dates. Were the range turned round silently, the loan
        // would be found.
        addLoan(db, ledger, QStringLiteral("张三"), kLent, 100, QStringLiteral("2024-03-02 12:00:00"));
        LoanFilter filter;
        filter.applyTimeRange(QDate(2024, 3, 3), QDate(2024, 3, 1));
        const Read read = readAll(db, ledger, filter);
        // A range that ends before it begins is a valid question with an empty answer: the read
        // succeeds and the totals are zeros.
        QVERIFY(read.result.ok);
        QVERIFY(read.ids.isEmpty());
        QCOMPARE(read.result.totals.text(),
                 QStringLiteral("当前记录总借出：0.00 元，总未还入：0.00 元，总借入：0.00 元，总未还出：0.00 元"));
    }

    // After every step of every sequence the loan's outstanding amount equals its amount minus its
    // repayments, in the database; failed and stale steps change nothing.
    void moneyInvariant_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("outcomes");
        QTest::addColumn<double>("outstanding");
        QTest::addColumn<int>("repayments");
        QTest::addColumn<double>("amount"); // of the loan
        // r<amount> registers, c<n> cancels the n-th registration, e<amount> edits the amount,
        // fi / fu make the next insert / update fail, x cancels a repayment of another loan.
        QTest::newRow("register and cancel")
            << QStringList{"r300", "r200", "c1"} << QStringList{"done", "done", "done"} << 700.0 << 1 << 1000.0;
        // Paying back the full amount leaves 0 and keeps both repayments.
        QTest::newRow("fully repaid") << QStringList{"r300", "r700"} << QStringList{"done", "done"} << 0.0 << 2
                                      << 1000.0;
        // Paying too much is allowed and gives a negative outstanding amount: 1000 − 1200 = −200.
        QTest::newRow("over-repaid") << QStringList{"r1200"} << QStringList{"done"} << -200.0 << 1 << 1000.0;
        // The index after c counts successful registrations from 0. The second cancel finds no
        // such repayment, so the 300 are given back once and the loan ends at 1000, not 1300.
        QTest::newRow("double cancel") << QStringList{"r300", "c0", "c0"}
                                       << QStringList{"done", "done", "repaymentGone"} << 1000.0 << 0 << 1000.0;
        // 1000 − 700 = 300; the edit to 1200 makes it 500, the edit to 600 makes it −100, and
        // cancelling the 700 brings it to 600. The last column is the amount at the start, not
        // after the edits.
        QTest::newRow("edit up and down") << QStringList{"r700", "e1200", "e600", "c0"}
                                          << QStringList{"done", "done", "done", "done"} << 600.0 << 0 << 1000.0;
        // Arming a failure has no outcome of its own, hence the empty text at its place; it keeps
        // the two lists of equal length.
        QTest::newRow("failed insert") << QStringList{"r300", "fi", "r200"} << QStringList{"done", "", "failed"}
                                       << 700.0 << 1 << 1000.0;
        // The repayment row is written but the loan's update fails. The count of 0 repayments
        // proves that the insert was undone with it.
        QTest::newRow("failed update on register")
            << QStringList{"fu", "r200"} << QStringList{"", "failed"} << 1000.0 << 0 << 1000.0;
        // The reverse case: after the failed update the repayment must still exist, although it
        // was to be removed in the same step.
        QTest::newRow("failed update on cancel")
            << QStringList{"r300", "fu", "c0"} << QStringList{"done", "", "failed"} << 700.0 << 1 << 1000.0;
        QTest::newRow("failed edit") << QStringList{"r300", "fu", "e2000"} << QStringList{"done", "", "failed"} << 700.0
                                     << 1 << 1000.0;
        QTest::newRow("repayment of another loan")
            << QStringList{"r300", "x"} << QStringList{"done", "repaymentGone"} << 700.0 << 1 << 1000.0;
        // Sums in whole cents leave whole cents and a repaid loan 0, not a binary tail: the
        // outstanding amount is stored as the list writes it.
        QTest::newRow("1490.13 − 776.79 − 713.34")
            << QStringList{"r776.79", "r713.34"} << QStringList{"done", "done"} << 0.0 << 2 << 1490.13;
        QTest::newRow("cancel after the rest")
            << QStringList{"r776.79", "r713.34", "c1"} << QStringList{"done", "done", "done"} << 713.34 << 1 << 1490.13;
        // In doubles 0.3 − 0.1 is 0.19999999999999998; what is stored has to be the 0.2 of the
        // list.
        QTest::newRow("0.3 − 0.1") << QStringList{"r0.1"} << QStringList{"done"} << 0.2 << 1 << 0.3;
        // Taking 0.1 from 1.0 ten times in plain doubles ends slightly above 0, and the loan would
        // count as still outstanding.
        QTest::newRow("ten tenths") << QStringList(10, QStringLiteral("r0.1"))
                                    << QStringList(10, QStringLiteral("done")) << 0.0 << 10 << 1.0;
        // 100.1 − 0.7 = 99.4, and the edit adds the difference of 0.2: 99.6.
        QTest::newRow("edit after a repayment")
            << QStringList{"r0.7", "e100.3"} << QStringList{"done", "done"} << 99.6 << 1 << 100.1;
        QTest::newRow("over-repaid by cents") << QStringList{"r10.3"} << QStringList{"done"} << -0.2 << 1 << 10.1;
        // The rest would be 0.00000005. It is small enough to be stored as 0, so the loan counts
        // as repaid.
        QTest::newRow("rest within the tolerance")
            << QStringList{"r99.99999995"} << QStringList{"done"} << 0.0 << 1 << 100.0;
    }

    void moneyInvariant() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, outcomes);
        QFETCH(double, outstanding);
        QFETCH(int, repayments);
        QFETCH(double, amount);

        TestApp app;
        Database& db = app.state().mainDb;
        const qint64 ledger = app.signIn();
        const qint64 id = addLoan(db, ledger, QStringLiteral("张三"), kLent, amount);
        // A second loan with a repayment of its own, 50 − 20 = 30. It serves step x and shows at
        // the end that the steps did not touch it.
        const qint64 otherLoan = addLoan(db, ledger, QStringLiteral("李四"), kLent, 50);
        const qint64 otherRepayment = addRepayment(db, ledger, otherLoan, 20);
        LoanStore store(db, ledger);
        QVector<qint64> registered;
        // Turns an outcome into the word used in the data table. The switch has no default, so a
        // compiler can point out an outcome that is added later.
        auto name = [](LoanStore::Outcome o) {
            switch (o) {
            case LoanStore::Outcome::Done:
                return QStringLiteral("done");
            case LoanStore::Outcome::LoanGone:
                return QStringLiteral("loanGone");
            case LoanStore::Outcome::RepaymentGone:
                return QStringLiteral("repaymentGone");
            case LoanStore::Outcome::HasRepayments:
                return QStringLiteral("hasRepayments");
            case LoanStore::Outcome::Failed:
                return QStringLiteral("failed");
            }
            return QString();
        };
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const QString step = steps[i];
            const StoredMoney before = storedMoney(db, id);
            QString outcome;
            if (step == QStringLiteral("fi") || step == QStringLiteral("fu")) {
                // Arms the failure and goes straight to the next step, past removeFailure below,
                // which would otherwise drop the trigger before it could fire.
                injectFailure(db, step == QStringLiteral("fi") ? QStringLiteral("INSERT ON hk_list")
                                                               : QStringLiteral("UPDATE ON jk_main"));
                continue;
            }
            if (step.startsWith(QLatin1Char('r'))) {
                RepaymentRecord r;
                r.loanId = id;
                r.name = QStringLiteral("张三");
                // The day comes from the step's position and is padded to two digits, so step 0 is
                // 2024-06-01 and step 9 is 2024-06-10.
                r.time = QStringLiteral("2024-06-%1 10:00:00").arg(i + 1, 2, 10, QLatin1Char('0'));
                r.amount = step.mid(1).toDouble();
                r.account = QStringLiteral("现金");
                const LoanStore::MoneyResult result = store.registerRepayment(r);
                outcome = name(result.outcome);
                // Failed registrations are not recorded, so c<n> counts the successful ones.
                if (result.outcome == LoanStore::Outcome::Done) {
                    registered.append(result.repayment.id);
                    // The record handed back must equal what is stored, as a caller may show it
                    // without reading again.
                    QCOMPARE(result.loan.outstanding, storedMoney(db, id).outstanding);
                }
            } else if (step.startsWith(QLatin1Char('c'))) {
                const LoanStore::MoneyResult result = store.cancelRepayment(id, registered.at(step.mid(1).toInt()));
                outcome = name(result.outcome);
                if (result.outcome == LoanStore::Outcome::Done)
                    QCOMPARE(result.loan.outstanding, storedMoney(db, id).outstanding);
            } else if (step.startsWith(QLatin1Char('e'))) {
                // The current record is read anew for each edit, so that the other fields go back
                // unchanged. The empty time text means that the stored time is kept.
                const LoanStore::UpdateResult result =
                    store.updateLoan(id, fieldsOf(store.loan(id), step.mid(1).toDouble()), QString());
                outcome = name(result.outcome);
            } else if (step == QStringLiteral("x")) {
                // This loan's id is combined with a repayment of the other one. If accepted, 20
                // would be added to the wrong loan.
                outcome = name(store.cancelRepayment(id, otherRepayment).outcome);
            }
            // Dropped after the step has run and before the next one, so that a failure hits the
            // one step it was meant for.
            removeFailure(db);
            QCOMPARE(outcome, outcomes[i]);
            const StoredMoney after = storedMoney(db, id);
            // Holds after failed steps as well as successful ones, and is computed from the
            // repayment rows in the database rather than from the expected values.
            QVERIFY2(after.balanced(), qPrintable(QStringLiteral("step %1: %2 ≠ %3 − %4")
                                                      .arg(step)
                                                      .arg(after.outstanding)
                                                      .arg(after.amount)
                                                      .arg(after.repaid)));
            // Balance alone would not notice a step that changed both sides alike, so a refused or
            // failed step is compared value by value with the state before it.
            if (outcome != QStringLiteral("done")) {
                QCOMPARE(after.outstanding, before.outstanding);
                QCOMPARE(after.repayments, before.repayments);
                QCOMPARE(after.amount, before.amount);
            }
        }
        const StoredMoney final = storedMoney(db, id);
        // Exactly: QCOMPARE would take a tail below 1e-12 for 0.
        QVERIFY2(final.outstanding == outstanding, qPrintable(QString::number(final.outstanding, 'g', 17)));
        QCOMPARE(final.repayments, repayments);
        // The register files the loan by the same value.
        LoanFilter owed;
        owed.applyState(LoanFilter::Mode::Outstanding, true, true);
        LoanFilter repaid;
        repaid.applyState(LoanFilter::Mode::Repaid, true, true);
        // The two lists complement each other: a loan at exactly 0 or below is in the repaid one
        // and missing from the outstanding one. This works with a plain comparison because tiny
        // rests were stored as 0.
        QCOMPARE(readAll(db, ledger, owed).ids.contains(id), outstanding > 0);
        QCOMPARE(readAll(db, ledger, repaid).ids.contains(id), outstanding <= 0);
        // The other loan is untouched.
        const StoredMoney untouched = storedMoney(db, otherLoan);
        // Still 50 − 20, with its one repayment, whatever the steps did to the first loan.
        QCOMPARE(untouched.outstanding, 30.0);
        QCOMPARE(untouched.repayments, 1);
    }

    // A money column of another program's row holds NULL or a text: the filters take it as the
    // list shows it (NULL as 0, a text by its leading number), so the loan is in exactly one of
    // 未还清 and 已还清.
    void foreignMoneyIsFiledAsShown_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("type"); // as SQLite keeps it
        QTest::addColumn<double>("shown");
        QTest::newRow("NULL") << QVariant() << "null" << 0.0;
        QTest::newRow("empty text") << QVariant(QStringLiteral("")) << "text" << 0.0;
        QTest::newRow("word") << QVariant(QStringLiteral("abc")) << "text" << 0.0;
        // SQLite cannot turn this into a number without loss, so it stays a text; reading it as a
        // number takes the leading 7.
        QTest::newRow("number then word") << QVariant(QStringLiteral("7元")) << "text" << 7.0;
        // A real number far below a cent, such as a subtraction of doubles leaves behind. loan()
        // returns it unchanged, and isPositiveAmount decides on which side it is filed.
        QTest::newRow("binary rest") << QVariant(1.136868377216e-13) << "real" << 1.136868377216e-13;
    }

    void foreignMoneyIsFiledAsShown() {
        QFETCH(QVariant, stored);
        QFETCH(QString, type);
        QFETCH(double, shown);
        TestApp app;
        Database& db = app.state().mainDb;
        const qint64 ledger = app.signIn();
        const qint64 id = addLoan(db, ledger, QStringLiteral("张三"), kLent, 100);
        // Written past the store, which would store a number; the variant's type decides what
        // SQLite receives.
        QVERIFY(db.exec(QStringLiteral("UPDATE jk_main SET qqqq2 = ? WHERE id = ?"), {stored, id}));
        Query q = db.query(QStringLiteral("SELECT typeof(qqqq2) FROM jk_main WHERE id = ?"), {id});
        QVERIFY(q.next());
        // A column may convert what it is given. This proves that the value really has the type
        // the case is about.
        QCOMPARE(q.text(0), type);
        QCOMPARE(LoanStore(db, ledger).loan(id).outstanding, shown);
        const bool owed = isPositiveAmount(shown);
        for (const auto mode : {LoanFilter::Mode::Outstanding, LoanFilter::Mode::Repaid, LoanFilter::Mode::All}) {
            LoanFilter filter;
            filter.applyState(mode, true, true);
            // The list of all loans holds it in any case. Of the other two exactly one does: for
            // 7, the outstanding list gives true == true and the repaid list false == true.
            const bool expected = mode == LoanFilter::Mode::All || (mode == LoanFilter::Mode::Outstanding) == owed;
            QCOMPARE(readAll(db, ledger, filter).ids.contains(id), expected);
        }
    }

    // NULL amounts count as 0 when money moves, and what is stored afterwards is a number.
    void nullMoneyMovesAsZero() {
        TestApp app;
        Database& db = app.state().mainDb;
        const qint64 ledger = app.signIn();
        const qint64 id = addLoan(db, ledger, QStringLiteral("张三"), kLent, 100);
        QVERIFY(db.exec(QStringLiteral("UPDATE jk_main SET qqqq1 = NULL, qqqq2 = NULL WHERE id = ?"), {id}));
        // A repayment without an amount, inserted directly because it has to carry NULL. RETURNING
        // supplies its id for the later cancel.
        const RunResult added =
            db.run(QStringLiteral("INSERT INTO hk_list (userid, name, jkid, hktime, hkqqqq, fl, bs) "
                                  "VALUES (?, '张三', ?, '2024-06-01 10:00:00', NULL, '现金', '') "
                                  "RETURNING id"),
                   {ledger, id});
        QVERIFY(added.ok);
        const qint64 foreignRepayment = added.id;
        // Asks SQLite for the storage class, since reading the column as a number would give 0 for
        // NULL and hide the difference.
        auto storedType = [&db, id] {
            Query q = db.query(QStringLiteral("SELECT typeof(qqqq2) FROM jk_main WHERE id = ?"), {id});
            return q.next() ? q.text(0) : QString();
        };
        LoanStore store(db, ledger);
        RepaymentRecord r;
        r.loanId = id;
        r.time = QStringLiteral("2024-06-02 10:00:00");
        r.amount = 30;
        QCOMPARE(store.registerRepayment(r).outcome, LoanStore::Outcome::Done);
        // NULL counts as 0, so 0 − 30 = −30. In SQL itself NULL − 30 would stay NULL and the
        // repayment would be lost from the balance.
        QCOMPARE(storedMoney(db, id).outstanding, -30.0);
        QCOMPARE(storedType(), QStringLiteral("real"));
        QCOMPARE(store.cancelRepayment(id, foreignRepayment).outcome, LoanStore::Outcome::Done);
        // Cancelling the repayment without an amount gives back 0; its row is gone and the one of
        // 30 remains.
        QCOMPARE(storedMoney(db, id).outstanding, -30.0);
        QCOMPARE(storedMoney(db, id).repayments, 1);
        // The amount was 0: an amount of 80 leaves 80 − 30 owed.
        const LoanStore::UpdateResult edit = store.updateLoan(id, fieldsOf(store.loan(id), 80), {});
        QCOMPARE(edit.outcome, LoanStore::Outcome::Done);
        QCOMPARE(edit.after.outstanding, 50.0);
        QVERIFY(storedMoney(db, id).balanced());
    }

    void registerOnDeletedLoanChangesNothing() {
        TestApp app;
        Database& db = app.state().mainDb;
        const qint64 ledger = app.signIn();
        const qint64 id = addLoan(db, ledger, QStringLiteral("张三"), kLent, 1000);
        LoanStore store(db, ledger);
        QCOMPARE(store.deleteLoan(id), LoanStore::Outcome::Done);
        RepaymentRecord r;
        r.loanId = id;
        r.amount = 100;
        r.time = QStringLiteral("2024-06-01 10:00:00");
        // A window may still show a loan that was deleted elsewhere. The store has to notice it in
        // the database and not rely on the caller's list.
        QCOMPARE(store.registerRepayment(r).outcome, LoanStore::Outcome::LoanGone);
        // No repayment may be left behind for a loan that does not exist.
        QCOMPARE(storedMoney(db, id).repayments, 0);
        QCOMPARE(
            store.updateLoan(id, NewLoan{QStringLiteral("x"), {}, kLent, 5, QStringLiteral("现金"), {}}, {}).outcome,
            LoanStore::Outcome::LoanGone);
        QVERIFY(!storedMoney(db, id).exists);
    }

    // Another ledger's loans and repayments are out of reach, by id too.
    void otherLedgerIsOutOfReach() {
        TestApp app;
        Database& db = app.state().mainDb;
        const qint64 other = app.addLedger(QStringLiteral("别人的账本"));
        const qint64 ledger = app.signIn();
        const qint64 foreign = addLoan(db, other, QStringLiteral("外人"), kLent, 1000);
        const qint64 foreignRepayment = addRepayment(db, other, foreign, 100);
        LoanStore store(db, ledger);
        // An id of 0 is the sign for "not found"; a foreign loan looks the same as a missing one.
        QCOMPARE(store.loan(foreign).id, qint64(0));
        // The outcome names the repayment, not the loan: it is the repayment that is not found
        // within this ledger.
        QCOMPARE(store.cancelRepayment(foreign, foreignRepayment).outcome, LoanStore::Outcome::RepaymentGone);
        RepaymentRecord r;
        r.loanId = foreign;
        r.amount = 100;
        QCOMPARE(store.registerRepayment(r).outcome, LoanStore::Outcome::LoanGone);
        QCOMPARE(store.updateLoan(foreign, NewLoan{QStringLiteral("x"), {}, kLent, 5, QStringLiteral("现金"), {}}, {})
                     .outcome,
                 LoanStore::Outcome::LoanGone);
        // Removes the foreign repayments, so that the refusal below comes from the ledger and
        // cannot come from existing repayments. The loan's own row is not touched by this.
        QVERIFY(db.exec(QStringLiteral("DELETE FROM hk_list")));
        QCOMPARE(store.deleteLoan(foreign), LoanStore::Outcome::LoanGone);
        const StoredMoney money = storedMoney(db, foreign);
        QVERIFY(money.exists);
        // 1000 − 100, as it was before the four attempts: none of them moved the amount.
        QCOMPARE(money.outstanding, 900.0);
    }

    void deleteRefusedWhileRepaymentsExist() {
        TestApp app;
        Database& db = app.state().mainDb;
        const qint64 ledger = app.signIn();
        const qint64 id = addLoan(db, ledger, QStringLiteral("张三"), kLent, 1000);
        LoanStore store(db, ledger);
        RepaymentRecord r;
        r.loanId = id;
        r.time = QStringLiteral("2024-06-01 10:00:00");
        r.amount = 300;
        // Each call uses the same record with another amount, and the id given to the new row is
        // taken from the result.
        const qint64 first = store.registerRepayment(r).repayment.id;
        r.amount = 200;
        const qint64 second = store.registerRepayment(r).repayment.id;
        // An edit that makes the amount equal to the outstanding one does not fool the check.
        QCOMPARE(store.updateLoan(id, fieldsOf(store.loan(id), 1500), {}).outcome, LoanStore::Outcome::Done);
        QVERIFY(store.hasRepayments(id));
        QCOMPARE(store.deleteLoan(id), LoanStore::Outcome::HasRepayments);
        QCOMPARE(store.cancelRepayment(id, first).outcome, LoanStore::Outcome::Done);
        // One of two repayments is still there, and one is enough to refuse.
        QCOMPARE(store.deleteLoan(id), LoanStore::Outcome::HasRepayments);
        QCOMPARE(store.cancelRepayment(id, second).outcome, LoanStore::Outcome::Done);
        const StoredMoney money = storedMoney(db, id);
        // With both repayments cancelled, the whole edited amount of 1500 is outstanding again.
        QCOMPARE(money.outstanding, money.amount);
        QVERIFY(!store.hasRepayments(id));
        QCOMPARE(store.deleteLoan(id), LoanStore::Outcome::Done);
        QVERIFY(!storedMoney(db, id).exists);
        // Deleting twice is reported as a missing loan, not as a success or a failed write.
        QCOMPARE(store.deleteLoan(id), LoanStore::Outcome::LoanGone);
    }

    void editMovesOutstandingByTheChange_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("outstanding");
        // The starting point is 1000 − 700 = 300. To it comes the change of the amount: +200 gives
        // 500, −400 gives −100 and 0 leaves 300.
        QTest::newRow("up") << 1200.0 << 500.0;
        QTest::newRow("down, over-repaid") << 600.0 << -100.0;
        QTest::newRow("same") << 1000.0 << 300.0;
    }

    void editMovesOutstandingByTheChange() {
        QFETCH(double, amount);
        QFETCH(double, outstanding);
        TestApp app;
        Database& db = app.state().mainDb;
        const qint64 ledger = app.signIn();
        const qint64 id =
            addLoan(db, ledger, QStringLiteral("张三"), kLent, 1000, QStringLiteral("2024-05-06 14:30:00"));
        const qint64 repayment = addRepayment(db, ledger, id, 700);
        LoanStore store(db, ledger);
        // Changes the direction from lent to borrowed along with the other fields. The outstanding
        // amount still follows the amounts alone.
        const NewLoan fields{QStringLiteral("张三丰"), QStringLiteral("A-1"), kBorrowed, amount,
                             QStringLiteral("银行卡"), QStringLiteral("改过")};
        // An empty time text leaves the stored time as it is, which is checked below.
        const LoanStore::UpdateResult result = store.updateLoan(id, fields, QString());
        QCOMPARE(result.outcome, LoanStore::Outcome::Done);
        // The result carries the loan as it was before the edit, so a caller can describe the
        // change without having read it earlier.
        QCOMPARE(result.before.amount, 1000.0);
        QCOMPARE(result.before.outstanding, 300.0);
        QCOMPARE(result.before.type, kLent);
        const LoanRecord after = store.loan(id);
        QCOMPARE(after.outstanding, outstanding);
        QCOMPARE(after.amount, amount);
        QCOMPARE(after.time, QStringLiteral("2024-05-06 14:30:00"));
        QCOMPARE(after.name, QStringLiteral("张三丰"));
        QCOMPARE(after.type, kBorrowed);
        QCOMPARE(after.account, QStringLiteral("银行卡"));
        QCOMPARE(result.after.outstanding, outstanding);
        // The repayments stay as they were.
        const LoanStore::RepaymentList list = store.readRepayments(id);
        QCOMPARE(list.rows.size(), 1);
        QCOMPARE(list.rows[0].id, repayment);
        QCOMPARE(list.rows[0].amount, 700.0);
        QVERIFY(storedMoney(db, id).balanced());
    }

    void insertIsOneTransaction() {
        TestApp app;
        Database& db = app.state().mainDb;
        const qint64 ledger = app.signIn();
        int commits = 0;
        // Installed after sign-in, so commits made while setting up are not counted. It needs the
        // raw SQLite handle, which EngineAccess gives out.
        sqlite3_commit_hook(EngineAccess::connection(db), countCommits, &commits);
        const QVector<NewLoan> loans = {
            {QStringLiteral("张三"), QStringLiteral("A-1"), kLent, 1000.5, QStringLiteral("现金"),
             QStringLiteral("O'x")},
            {QStringLiteral("李四"), QString(), kBorrowed, 20, QStringLiteral("银行卡"), QString()},
            {QStringLiteral("王五"), QString(), kLent, 0.25, QStringLiteral("现金"), QString()},
        };
        const LoanStore::InsertResult result =
            LoanStore(db, ledger).insertLoans(QStringLiteral("2024-06-01 08:30:05"), loans);
        // Taken off again before the function ends, since the hook holds a pointer to a local
        // counter.
        sqlite3_commit_hook(EngineAccess::connection(db), nullptr, nullptr);
        // Three loans, one commit: either all of them are in the file or none is.
        QCOMPARE(commits, 1);
        QVERIFY(result.ok);
        QCOMPARE(result.saved, 3);
        // Lent loans are summed apart from borrowed ones: 1000.5 + 0.25.
        QCOMPARE(result.lent, 1000.75);
        QCOMPARE(result.borrowed, 20.0);
        // A new loan is wholly outstanding, so qqqq1 and qqqq2 both start with the amount. typeof
        // shows that the amount is stored as a number and not as its text.
        Query q = db.query(QStringLiteral("SELECT jktime, name, ddh, lc, qqqq1, qqqq2, fl, bs, userid, typeof(qqqq1) "
                                          "FROM jk_main ORDER BY id"));
        QVERIFY(q.next());
        QCOMPARE(q.text(0), QStringLiteral("2024-06-01 08:30:05"));
        QCOMPARE(q.text(1), QStringLiteral("张三"));
        QCOMPARE(q.text(2), QStringLiteral("A-1"));
        QCOMPARE(q.text(3), kLent);
        QCOMPARE(q.real(4), 1000.5);
        QCOMPARE(q.real(5), 1000.5);
        QCOMPARE(q.text(6), QStringLiteral("现金"));
        QCOMPARE(q.text(7), QStringLiteral("O'x"));
        QCOMPARE(q.integer(8), ledger);
        QCOMPARE(q.text(9), QStringLiteral("real"));
    }

    // The texts are stored as QString::toUtf8 makes them, each on its own: a lone surrogate at the
    // end of one does not join the next; empty texts are empty texts, not NULL.
    void insertedTextsAreTheirUtf8() {
        TestApp app;
        Database& db = app.state().mainDb;
        const qint64 ledger = app.signIn();
        // The first half of a surrogate pair. The order number of the same loan begins with the
        // second half, so texts encoded in one run would join the two into one character and shift
        // the border between the fields.
        const QString lone(QChar(0xD83D));
        const QVector<NewLoan> loans = {
            {QStringLiteral("短"), QString(), kLent, 1, QStringLiteral("现金"), QString()},
            {QStringLiteral("名") + lone, QString(QChar(0xDE00)) + QStringLiteral("单"), kBorrowed, 2,
             QStringLiteral("卡😀"), QString(400, QChar(u'长'))},
            {QString(), QString(), kLent, 3, QString(), QStringLiteral("x")},
        };
        QVERIFY(LoanStore(db, ledger).insertLoans(QStringLiteral("2024-06-01 08:30:05"), loans).ok);
        // Read as blobs so that the stored bytes are compared; decoding them to a QString could
        // hide a difference. typeof tells an empty text from NULL, which would both read as empty.
        Query q = db.query(QStringLiteral("SELECT CAST(name AS BLOB), CAST(ddh AS BLOB), CAST(fl AS BLOB), "
                                          "CAST(bs AS BLOB), typeof(ddh), typeof(bs) FROM jk_main ORDER BY id"));
        // The text is taken with its length and copied into a byte array at once, as it belongs to
        // the current row of the query.
        const auto bytes = [&q](int column) {
            int length = 0;
            const char* text = q.cell(column).toText(&length);
            return QByteArray(text, length);
        };
        for (const NewLoan& loan : loans) {
            QVERIFY(q.next());
            QCOMPARE(bytes(0), loan.name.toUtf8());
            QCOMPARE(bytes(1), loan.orderNo.toUtf8());
            QCOMPARE(bytes(2), loan.account.toUtf8());
            QCOMPARE(bytes(3), loan.remark.toUtf8());
            QCOMPARE(q.text(4), QStringLiteral("text"));
            QCOMPARE(q.text(5), QStringLiteral("text"));
        }
    }

    void failedInsertSavesNothing() {
        TestApp app;
        Database& db = app.state().mainDb;
        const qint64 ledger = app.signIn();
        // Fails for the second loan alone. The first is inserted before that, so its absence
        // afterwards proves a rollback.
        QVERIFY(db.exec(QStringLiteral("CREATE TEMP TRIGGER injected BEFORE INSERT ON jk_main WHEN NEW.name = '坏' "
                                       "BEGIN SELECT RAISE(ABORT, 'injected'); END")));
        const QVector<NewLoan> loans = {
            {QStringLiteral("张三"), QString(), kLent, 10, QStringLiteral("现金"), QString()},
            {QStringLiteral("坏"), QString(), kLent, 20, QStringLiteral("现金"), QString()},
        };
        const LoanStore::InsertResult result =
            LoanStore(db, ledger).insertLoans(QStringLiteral("2024-06-01 08:30:05"), loans);
        QVERIFY(!result.ok);
        // The count speaks of what is in the file, not of the rows tried: the first loan went in
        // and was taken back.
        QCOMPARE(result.saved, 0);
        QVERIFY(!db.exists(QStringLiteral("SELECT 1 FROM jk_main")));
        // Autocommit is on again when no transaction is open. One left open would swallow later
        // writes into it.
        QVERIFY(EngineAccess::connection(db) && sqlite3_get_autocommit(EngineAccess::connection(db)));
    }

    // Loans fed block by block while the save runs on another thread: all in one transaction; a
    // failure in the second block saves nothing, and the save still waits for the feed to close
    // (the blocks fed after the failure are taken and dropped, the feeding side never waits).
    void fedInsert() {
        TestApp app;
        Database& db = app.state().mainDb;
        const qint64 ledger = app.signIn();
        QVERIFY(db.exec(QStringLiteral("CREATE TEMP TRIGGER injected BEFORE INSERT ON jk_main WHEN NEW.name = '坏' "
                                       "BEGIN SELECT RAISE(ABORT, 'injected'); END")));
        // A block of equal loans, each lent with 1.5, so the sums are easy to foretell: 900 × 1.5
        // = 1350.
        auto blockOf = [](const QString& name, int rows) {
            return QVector<NewLoan>(rows, {name, QString(), kLent, 1.5, QStringLiteral("现金"), QString()});
        };
        for (bool failing : {false, true}) {
            LoanFeed feed;
            // The lambda holds feed and db by reference, so both have to live until the save has
            // ended. The database is left alone on this thread until then.
            QFuture<LoanStore::InsertResult> saving = QtConcurrent::run(
                [&] { return LoanStore(db, ledger).insertLoans(QStringLiteral("2024-06-01 08:30:05"), feed); });
            feed.push(blockOf(QStringLiteral("张三"), 300));
            QTest::qWait(20); // the save waits for more meanwhile
            // One block is not the end: while the feed is open the save has to wait for more.
            QVERIFY(!saving.isFinished());
            feed.push(blockOf(failing ? QStringLiteral("坏") : QStringLiteral("李四"), 300));
            QTest::qWait(20);
            // In the failing round the second block has already broken the insert, but the save
            // still takes what is fed, so that push() on this side does not get stuck.
            QVERIFY(!saving.isFinished());
            feed.push(blockOf(QStringLiteral("王五"), 300));
            feed.close();
            // Waits for the save. It can end now because close() told it that no further block
            // follows.
            const LoanStore::InsertResult result = saving.result();
            QCOMPARE(result.ok, !failing);
            QCOMPARE(result.saved, failing ? 0 : 900);
            QCOMPARE(result.lent, failing ? 0.0 : 1350.0);
            Query q = db.query(QStringLiteral("SELECT count(*) FROM jk_main"));
            QVERIFY(q.next());
            // The first round stores 900 rows. The failing one adds none, so the same number holds
            // for both.
            QCOMPARE(q.integer(0), 900);
        }
    }

    void amounts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        QTest::addColumn<double>("value");
        QTest::newRow("whole") << QStringLiteral("1000") << true << 1000.0;
        QTest::newRow("decimals") << QStringLiteral("12.50") << true << 12.5;
        QTest::newRow("leading point") << QStringLiteral(".5") << true << 0.5;
        QTest::newRow("trailing point") << QStringLiteral("5.") << true << 5.0;
        QTest::newRow("blanks around") << QStringLiteral(" 7 ") << true << 7.0;
        // The reader accepts a sign; whether a negative amount makes sense is for its caller to
        // decide.
        QTest::newRow("negative") << QStringLiteral("-5") << true << -5.0;
        QTest::newRow("grouping comma") << QStringLiteral("1,000") << false << 0.0;
        QTest::newRow("letters") << QStringLiteral("abc") << false << 0.0;
        // Letters are refused, and with them the exponent form; this one would also be too large
        // for a double.
        QTest::newRow("exponent") << QStringLiteral("1e309") << false << 0.0;
        QTest::newRow("expression") << QStringLiteral("12*3") << false << 0.0;
        QTest::newRow("unit") << QStringLiteral("100元") << false << 0.0;
        // Digits alone, yet above the largest double of about 1.8e308. Overflow gives no value
        // instead of infinity.
        QTest::newRow("too large") << QString(400, QLatin1Char('9')) << false << 0.0;
        QTest::newRow("empty") << QString() << false << 0.0;
        QTest::newRow("point alone") << QStringLiteral(".") << false << 0.0;
        QTest::newRow("minus alone") << QStringLiteral("-") << false << 0.0;
        QTest::newRow("two minus signs") << QStringLiteral("--5") << false << 0.0;
        QTest::newRow("minus inside") << QStringLiteral("5-1") << false << 0.0;
        QTest::newRow("two points") << QStringLiteral("1.2.3") << false << 0.0;
        QTest::newRow("negative fraction") << QStringLiteral("-.5") << true << -0.5;
        QTest::newRow("full-width digits") << QStringLiteral("１０") << false << 0.0;
        // The escape takes exactly four hex digits, so the text is a wide blank, the digit 8 and
        // another wide blank. Blanks of that kind are trimmed, while the full-width digits above
        // are refused.
        QTest::newRow("ideographic blanks around") << QStringLiteral("\u30008\u3000") << true << 8.0;
    }

    void amounts() {
        QFETCH(QString, text);
        QFETCH(bool, number);
        QFETCH(double, value);
        // The absence of a value marks unreadable text, so a typed 0 stays distinct from an error.
        // The value column counts just for readable texts.
        const std::optional<double> read = readLoanAmount(text);
        QCOMPARE(read.has_value(), number);
        if (number)
            QCOMPARE(*read, value);
    }

    void sortKeys_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("order"); // names after the sort
        // Rows in load order: name, date, amount, outstanding.
        QTest::newRow("amount: whole value, not the integer part")
            << int(AmountColumn) << true << QStringList{"c", "a", "b", "d", "e"};
        // a and b share 100.2 and stand in load order here as in the ascending case; reversing the
        // ascending list would put b first.
        QTest::newRow("amount descending, equal keys keep their order")
            << int(AmountColumn) << false << QStringList{"e", "d", "a", "b", "c"};
        QTest::newRow("outstanding: negative first")
            << int(OutstandingColumn) << true << QStringList{"d", "a", "b", "c", "e"};
        // b and e are both from March 2. b stays in front although its time is 23:00 and e's is
        // 01:00, because the time of day does not count.
        QTest::newRow("date: by day, equal days keep their order")
            << int(DateColumn) << true << QStringList{"d", "b", "e", "a", "c"};
        // e (啊) and c (阿) come first, then a without a remark, then "b10" before "b2": texts are
        // compared character by character and not by the number in them.
        QTest::newRow("text: Chinese, empty, then ASCII")
            << int(RemarkColumn) << true << QStringList{"e", "c", "a", "d", "b"};
        QTest::newRow("text descending") << int(RemarkColumn) << false << QStringList{"b", "d", "a", "c", "e"};
    }

    void sortKeys() {
        QFETCH(int, column);
        QFETCH(bool, ascending);
        QFETCH(QStringList, order);
        // 100.9 and 100.2 differ although their integer parts agree; 100.2 twice keeps its order.
        const struct {
            const char* name;
            const char* time;
            double amount, outstanding;
            const char16_t* remark;
        } loans[] = {
            {"a", "2024-03-10 08:00:00", 100.2, 5, u""},   {"b", "2024-03-02 23:00:00", 100.2, 7, u"b2"},
            {"c", "2024-12-01 00:00:00", 100.1, 9, u"阿"}, {"d", "2023-01-01 00:00:00", 100.9, -1, u"b10"},
            {"e", "2024-03-02 01:00:00", 1000, 10, u"啊"},
        };
        QVector<LoanRow> rows;
        int n = 0;
        // Rows are numbered from 1 in load order, the order that equal keys have to keep.
        for (const auto& l : loans) {
            rows.append(LoanRow::of(loan(QString::fromLatin1(l.name), QString::fromLatin1(l.time), kLent, l.amount,
                                         l.outstanding, QString::fromUtf16(l.remark)),
                                    ++n));
        }
        // The rows stay where they are; the result lists their indexes in sorted order, and the
        // names are looked up through it.
        const QVector<int> sorted = loanSortOrder(rows, column, ascending);
        QStringList names;
        for (int i : sorted)
            names.append(rows[i].name);
        QCOMPARE(names, order);
    }

    void gbkKeyOrder() {
        // GBK order within Chinese: 啊 (B0A1) before 阿 (B0A2) before 中 (D6D0); the second byte counts too.
        const QStringList ordered = {
            QStringLiteral("啊"), QStringLiteral("阿"), QStringLiteral("阿a"), QStringLiteral("中"), QString(),
            QStringLiteral("A"),  QStringLiteral("Ab"), QStringLiteral("a")};
        // Comparing neighbours is enough, since the order of keys is transitive. The pairs also
        // show that a text sorts before its own extension, that the empty text follows Chinese and
        // that capitals come before small letters.
        for (qsizetype i = 1; i < ordered.size(); ++i)
            QVERIFY2(gbkSortKey(ordered[i - 1]) < gbkSortKey(ordered[i]), qPrintable(ordered[i]));
    }
};

// No widget is used, so an application without a GUI is enough; it still provides the event loop
// that the loader's signals and the waits need.
QTEST_GUILESS_MAIN(TestLoanStore)
#include "TestLoanStore.moc"
