/*
 * Checks how journal rows travel from the SQLite table into a JournalRowStore, and what the store
 * then shows, colours, edits and removes. A test inserts records through the app's database, reads
 * them back with the real statement builder and reader, and compares cells and row data. The app
 * is new and the store empty at the start of each test function and each data row, so row 0 is the
 * first record that test inserted. Colours come from an explicit pass and balances stay as last
 * worked out, so the order of loading, editing and passes decides what a test may expect.
 */
#include "journal/JournalFilter.h"
#include "journal/JournalQuery.h"
#include "journal/JournalRead.h"
#include "journal/JournalRowStore.h"
#include "journal/JournalSort.h"
#include "support/TestApp.h"

#include <QTest>

// One fixture row: time text (NULL when invalid), income, expense.
struct Fixture {
    QVariant time;
    double income = 0;
    double expense = 0;
};
using Fixtures = QList<Fixture>;
// Lets a QVariant carry a QList of fixtures, which addColumn<Fixtures>() and QFETCH need in the
// colouring test. The macro has to stand outside any namespace and before the first such use.
Q_DECLARE_METATYPE(Fixture)

class TestJournalRows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void timeModes_data();
    void timeModes();
    void colouring_data();
    void colouring();
    void balanceIsAPictureOfThePass();
    void editInPlace();
    void removeScatteredRows();
    void batchesShareTheirTexts();

private:
    // Inserts the rows and loads them in insertion order.
    void loadRows(const Fixtures& rows);
    // Loads every record of the ledger in insertion order into m_store.
    void readAll(int batchMs, const JournalReadOptions& options = {});

    TestApp* m_app = nullptr;
    // Lives as long as the test object, not as long as one test, and readAll() only appends to it.
    // A second load within one test therefore adds its rows after the first ones.
    JournalRowStore m_store;
    int m_batches = 0;
};

void TestJournalRows::init() {
    // Qt Test calls init() before each data row too, so record ids start afresh for each of them.
    // Signing in comes before any insert, because the fixtures are stored under state.ledgerId.
    m_app = new TestApp;
    m_app->signIn();
    m_store.clear();
    m_batches = 0;
}

void TestJournalRows::cleanup() {
    // Runs after a failed test as well, so the next init() does not lose a live app by overwriting
    // the pointer.
    delete m_app;
    m_app = nullptr;
}

void TestJournalRows::loadRows(const Fixtures& rows) {
    AppState& state = m_app->state();
    {
        // The inner scope ends the Transaction before readAll() queries the same connection.
        Transaction t(state.mainDb);
        for (const Fixture& f : rows)
            QVERIFY(state.mainDb.exec(
                "INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, bs, userid, ljr) VALUES (?,?,?,?,?,?,?,?)",
                {f.time, "餐饮", f.income, f.expense, "现金", "午餐", state.ledgerId, "张三"}));
        QVERIFY(t.commit());
    }
    readAll(25);
}

void TestJournalRows::readAll(int batchMs, const JournalReadOptions& options) {
    AppState& state = m_app->state();
    JournalFilter all;
    JournalSort byNumber;
    byNumber.click(1);
    byNumber.click(1); // id ascending: insertion order
    const JournalStatement st = buildJournalStatement(all, byNumber, state.ledgerId, false);
    // Nothing here sets the flag, so the read runs through to the last row.
    std::atomic<bool> cancel{false};
    readJournalRows(
        state.mainDb, st, cancel,
        [&](JournalBatch&& b) {
            // Counted per call of the callback, so m_batches tells how the reader cut up the
            // result, whatever the number of rows in each piece.
            ++m_batches;
            m_store.append(std::move(b));
        },
        batchMs, options);
}

// Mode "a" shows the stored text as it is, "b" the date and its weekday, "c" the part before the
// first blank. The text is not normalised: "2024-6-1 8:30" gives "2024-6-1" in mode "c", without
// added zeros.
void TestJournalRows::timeModes_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a") << QVariant("2024-06-01 08:30:00") << "a"
                       << "2024-06-01 08:30:00";
    QTest::newRow("b") << QVariant("2024-06-01 08:30:00") << "b"
                       << "2024-06-01 星期六";
    QTest::newRow("c") << QVariant("2024-06-01 08:30:00") << "c"
                       << "2024-06-01";
    QTest::newRow("unknown mode shows as a") << QVariant("2024-03-03 23:59:59") << "zz"
                                             << "2024-03-03 23:59:59";
    QTest::newRow("sunday") << QVariant("2024-03-03 00:00:00") << "b"
                            << "2024-03-03 星期日";
    QTest::newRow("other form, a") << QVariant("2024-6-1 8:30") << "a"
                                   << "2024-6-1 8:30";
    QTest::newRow("other form, c") << QVariant("2024-6-1 8:30") << "c"
                                   << "2024-6-1";
    QTest::newRow("date only, a") << QVariant("2024-06-01") << "a"
                                  << "2024-06-01";
    QTest::newRow("date only, c: no blank, no date part") << QVariant("2024-06-01") << "c"
                                                          << "";
    QTest::newRow("NULL") << QVariant() << "a"
                          << "";
    // Date and weekday are both empty here, and only the blank that joins them is left.
    QTest::newRow("NULL, b") << QVariant() << "b"
                             << " ";
}

void TestJournalRows::timeModes() {
    QFETCH(QVariant, stored);
    QFETCH(QString, mode);
    loadRows({{stored, 1, 0}});
    QCOMPARE(m_store.size(), 1);
    QTEST(m_store.text(0, JournalRowStore::TimeColumn, mode), "shown");
    // The time mode is passed for these columns too, and must make no difference to them.
    QCOMPARE(m_store.text(0, JournalRowStore::NumberColumn, mode), QStringLiteral("1"));
    QCOMPARE(m_store.text(0, JournalRowStore::CategoryColumn, mode), QStringLiteral("餐饮"));
    QCOMPARE(m_store.text(0, JournalRowStore::RemarkColumn, mode), QStringLiteral("午餐"));
}

// Colour 1 is a plain row and 2 a highlighted one; 0 means that no pass has run yet.
void TestJournalRows::colouring_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<Fixtures>("rows");
    QTest::addColumn<QList<int>>("colours");
    const Fixtures five{{"2024-06-03 10:00:00", 0, 0},
                        {"2024-06-03 09:00:00", 0, 0},
                        {"2024-06-02 09:00:00", 0, 0},
                        {"2024-06-01 09:00:00", 0, 0},
                        {"2024-06-01 08:00:00", 0, 0}};
    QTest::newRow("0: none") << 0 << five << QList<int>{1, 1, 1, 1, 1};
    QTest::newRow("1: alternate rows") << 1 << five << QList<int>{2, 1, 2, 1, 2};
    // The days are 3, 3, 2, 1, 1. The colour flips where the day differs from the row above,
    // starting plain: 1, 1, then 2, then 1, 1.
    QTest::newRow("2: alternate days") << 2 << five << QList<int>{1, 1, 2, 1, 1};
    QTest::newRow("2: equal dates apart are separate runs")
        << 2 << Fixtures{{"2024-06-01 10:00:00", 5, 0}, {"2024-06-02 09:00:00", 4, 0}, {"2024-06-01 09:00:00", 3, 0}}
        << QList<int>{1, 2, 1};
    // "abc" and NULL share the first run. "2024-06-01" and "2024-6-1" are the same day in two
    // forms, so both get 2; "2024/06/02" is read as another day and flips to 1, and "xyz" is
    // unreadable again and flips to 2.
    QTest::newRow("2: unreadable dates form one run")
        << 2 << Fixtures{{"abc", 0, 0},           {QVariant(), 0, 0},   {"2024-06-01 09:00:00", 0, 0},
                         {"2024-6-1 8:00", 0, 0}, {"2024/06/02", 0, 0}, {"xyz", 0, 0}}
        << QList<int>{1, 1, 2, 2, 1, 2};
    // The amounts probe what counts as an amount: 0.5 and the negative ones do, while 0.00000001
    // is treated as zero. That is why row 4, with -3 and -2, is highlighted in both modes and row
    // 3 in neither.
    const Fixtures amounts{{"2024-06-01 10:00:00", 100, 0},
                           {"2024-06-01 10:00:00", 0, 0.5},
                           {"2024-06-01 10:00:00", 0, 0},
                           {"2024-06-01 10:00:00", 0.00000001, 0.00000001},
                           {"2024-06-01 10:00:00", -3, -2}};
    QTest::newRow("3: expense rows") << 3 << amounts << QList<int>{1, 2, 1, 1, 2};
    QTest::newRow("4: income rows") << 4 << amounts << QList<int>{2, 1, 1, 1, 2};
    QTest::newRow("unknown mode highlights nothing") << 9 << five << QList<int>{1, 1, 1, 1, 1};
}

void TestJournalRows::colouring() {
    QFETCH(int, mode);
    QFETCH(Fixtures, rows);
    QFETCH(QList<int>, colours);
    loadRows(rows);
    QCOMPARE(m_store.row(0).colour, 0); // nothing before the pass
    m_store.applyColouring(mode);
    QList<int> actual;
    for (int i = 0; i < m_store.size(); ++i)
        actual << m_store.row(i).colour;
    QCOMPARE(actual, colours);
}

void TestJournalRows::balanceIsAPictureOfThePass() {
    loadRows({{"2024-06-01 10:00:00", 100, 35.5}, {"2024-06-01 10:00:00", 0, 20}, {"2024-06-01 10:00:00", 0, 0}});
    // Income less expense: 100 - 35.5 = 64.5, and 0 - 20 = -20. Whole results are shown without
    // decimals.
    QCOMPARE(m_store.text(0, JournalRowStore::BalanceColumn, "a"), QStringLiteral("64.5"));
    QCOMPARE(m_store.text(1, JournalRowStore::BalanceColumn, "a"), QStringLiteral("-20"));
    QCOMPARE(m_store.text(2, JournalRowStore::BalanceColumn, "a"), QStringLiteral("0"));

    JournalRowTexts t = m_store.rowTexts(0, "a");
    t.income = "50";
    t.expense = "";
    // Changing the amounts must leave the balance at 64.5 until refreshBalances() runs. The
    // emptied expense then counts as zero, which makes it 50 - 0 = 50.
    m_store.updateRowTexts(0, t);
    QCOMPARE(m_store.text(0, JournalRowStore::BalanceColumn, "a"), QStringLiteral("64.5"));
    m_store.refreshBalances();
    QCOMPARE(m_store.text(0, JournalRowStore::BalanceColumn, "a"), QStringLiteral("50"));
}

void TestJournalRows::editInPlace() {
    loadRows({{"2024-06-01 08:30:00", 0, 35.5}, {"2024-06-02 08:30:00", 10, 0}});
    // Alternate colouring gives row 0 colour 2 and row 1 colour 1, the value that has to survive
    // the edit below.
    m_store.applyColouring(1);
    const JournalRowTexts before = m_store.rowTexts(1, "c");
    QCOMPARE(before.time, QStringLiteral("2024-06-02"));
    QCOMPARE(before.expense, QStringLiteral("0"));

    JournalRowTexts saved = before;
    saved.time = "2024-06-02 15:42:10";
    saved.category = "工资";
    saved.income = "20";
    saved.expense = "50";
    saved.account = "银行卡";
    saved.handler = "";
    saved.remark = "同事午餐";
    m_store.updateRowTexts(1, saved);

    // Shown as saved, the full time whatever the time mode; id, number and colour stay.
    const JournalRowTexts after = m_store.rowTexts(1, "c");
    QCOMPARE(after.time, QStringLiteral("2024-06-02 15:42:10"));
    QCOMPARE(after.category, QStringLiteral("工资"));
    QCOMPARE(after.expense, QStringLiteral("50"));
    QCOMPARE(after.handler, QString());
    QCOMPARE(after.id, before.id);
    QCOMPARE(m_store.text(1, JournalRowStore::NumberColumn, "c"), QStringLiteral("2"));
    QCOMPARE(m_store.row(1).colour, 1);
    // What the cells show is what is summed and coloured next time.
    QCOMPARE(m_store.income(1), 20.0);
    QCOMPARE(m_store.expense(1), 50.0);
    // The edit raised the expense of row 1 from 0 to 50, so the expense mode now highlights it.
    m_store.applyColouring(3);
    QCOMPARE(m_store.row(1).colour, 2);
    // The other row is untouched.
    QCOMPARE(m_store.rowTexts(0, "a").time, QStringLiteral("2024-06-01 08:30:00"));
}

void TestJournalRows::removeScatteredRows() {
    Fixtures rows;
    for (int i = 0; i < 20000; ++i)
        rows << Fixture{"2024-06-01 10:00:00", double(i), 0};
    loadRows(rows);
    // Row 3 gets a text of its own before it is removed, so that a leftover of the edit would show
    // up in a neighbouring row.
    JournalRowTexts t = m_store.rowTexts(3, "a");
    t.remark = "改过";
    m_store.updateRowTexts(3, t);

    std::vector<int> gone;
    for (int i = 0; i < 20000; i += 3)
        gone.push_back(i); // 0, 3, 6, …: every third row, the edited one among them
    m_store.removeRows(gone);
    QCOMPARE(m_store.size(), 20000 - int(gone.size()));
    // Remaining rows keep their order, amounts and row numbers (with gaps).
    for (int i = 0; i < m_store.size(); ++i) {
        // Each group of three loses its first row, so two are left per group: i = 0, 1, 2, 3 come
        // from 1, 2, 4, 5. For i = 3 that is 3 / 2 * 3 + 1 + 1 = 5. The income equals the original
        // index, and the row number is one more.
        const int original = i / 2 * 3 + 1 + i % 2;
        QCOMPARE(m_store.income(i), double(original));
        QCOMPARE(m_store.row(i).number, original + 1);
    }
    // Row 2 was row 4 before the removal and must show its own remark, not the one typed into row
    // 3.
    QCOMPARE(m_store.text(2, JournalRowStore::RemarkColumn, "a"), QStringLiteral("午餐"));
}

void TestJournalRows::batchesShareTheirTexts() {
    AppState& state = m_app->state();
    {
        Transaction t(state.mainDb);
        // Categories, accounts and handlers repeat in cycles of 97, 7 and 5 while each remark is
        // unique, so the rows mix shared texts with single ones. Every fifth handler is NULL.
        for (int i = 0; i < 30000; ++i)
            state.mainDb.exec(
                "INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, bs, userid, ljr) VALUES (?,?,?,?,?,?,?,?)",
                {"2024-06-01 10:00:00", QStringLiteral("类别%1").arg(i % 97), i, 0, QStringLiteral("账户%1").arg(i % 7),
                 QStringLiteral("备注%1").arg(i), state.ledgerId,
                 i % 5 ? QVariant(QStringLiteral("人%1").arg(i % 5)) : QVariant()});
        QVERIFY(t.commit());
    }
    // SQLite sorting, the rows come in batches as they are read.
    readAll(0, {JournalReadOptions::Access::Chosen, 0, 1000, false});
    QCOMPARE(m_batches, 4); // three full chunks and the rest
    QCOMPARE(m_store.size(), 30000);
    // Samples the first and last rows, both sides of a NULL handler, and one in the middle. Row
    // 1234 must show category number 70, account 2 and handler 4; a NULL handler reads as an empty
    // text.
    for (int i : {0, 1, 4, 5, 1234, 29999}) {
        const JournalRowTexts t = m_store.rowTexts(i, "a");
        QCOMPARE(t.category, QStringLiteral("类别%1").arg(i % 97));
        QCOMPARE(t.account, QStringLiteral("账户%1").arg(i % 7));
        QCOMPARE(t.handler, i % 5 ? QStringLiteral("人%1").arg(i % 5) : QString());
        QCOMPARE(t.remark, QStringLiteral("备注%1").arg(i));
        QCOMPARE(t.income, QString::number(i));
    }
}

QTEST_GUILESS_MAIN(TestJournalRows)
#include "TestJournalRows.moc"
