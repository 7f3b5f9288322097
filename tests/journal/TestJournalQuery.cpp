/*
 * Runs journal filters and sorts against a real database and checks which records come back and in
 * what order. A test changes a filter or sort, then load() builds the statement, reads the rows
 * into a store and returns their ids in list order. Expected results are written as fixture
 * numbers and turned into ids through m_ids. The title, totals text and selection text checks need
 * no rows, but they get the same fixture.
 */
#include "journal/JournalFilter.h"
#include "journal/JournalQuery.h"
#include "journal/JournalRead.h"
#include "journal/JournalRowStore.h"
#include "journal/JournalSort.h"
#include "journal/JournalTotals.h"
#include "storage/DateTimeText.h"
#include "support/TestApp.h"

#include <QTest>

// Qt Test calls init() and cleanup() around each data row, not just each test function, so every
// row starts from the same five records.
class TestJournalQuery : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sortToggle_data();
    void sortToggle();
    void order_data();
    void order();
    void fieldSearch_data();
    void fieldSearch();
    void operatorIsReadAtLoadTime();
    void combinedSearchStaysInTheLedger_data();
    void combinedSearchStaysInTheLedger();
    void emptyFieldSearchEndsTheCombination();
    void totals_data();
    void totals();
    void selectionSums();

private:
    qint64 add(qint64 ledger, const char* time, const QVariant& lb, double q1, double q2, const QVariant& fl,
               const QVariant& ljr, const QVariant& bs);
    // The filter is not const because building the statement writes the remembered condition back
    // into it; later date ranges and operator checks depend on that.
    QList<qint64> load(JournalFilter& filter, const JournalSort& sort = {}, bool notContains = false,
                       JournalReadResult* result = nullptr);

    TestApp* m_app = nullptr;
    qint64 m_ledger = 0;
    qint64 m_other = 0;
    QList<qint64> m_ids; // m_ids[n - 1]: the n-th fixture record
};

qint64 TestJournalQuery::add(qint64 ledger, const char* time, const QVariant& lb, double q1, double q2,
                             const QVariant& fl, const QVariant& ljr, const QVariant& bs) {
    Database& db = m_app->state().mainDb;
    // The values follow the column list, not the parameter list: bs and the ledger id go in before
    // ljr. Both bs and ljr are texts, so swapping them would raise no error and only put names
    // into remarks. The time goes through Latin-1, so it must stay plain ASCII.
    return db
        .run("INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, bs, userid, ljr) VALUES (?,?,?,?,?,?,?,?) RETURNING id",
             {QString::fromLatin1(time), lb, q1, q2, fl, bs, ledger, ljr})
        .id;
}

void TestJournalQuery::init() {
    m_app = new TestApp;
    m_ledger = m_app->signIn("家庭账本");
    m_other = m_app->addLedger("别人的账本");
    const QVariant null;
    // A braced list is evaluated left to right, so the ids line up with the fixture numbers. Times
    // rise from 1 to 4, which makes newest first 4, 3, 2, 1. Record 2 has a NULL handler and
    // record 4 an empty remark. Record 5 repeats the texts of record 1 in the other ledger, so a
    // query that loses its ledger condition shows up as an extra id.
    m_ids = {add(m_ledger, "2024-06-01 08:30:00", "餐饮", 0, 35.5, "现金", "张三", "同事午餐"),
             add(m_ledger, "2024-06-02 12:00:00", "工资", 100, 0, "银行卡", null, "it's 100% _done_"),
             add(m_ledger, "2024-06-03 09:00:00", "餐饮", 0, 20, "微信", "李四", "早餐\"豆浆\""),
             add(m_ledger, "2024-06-10 10:00:00", "交通", 0, 5, "现金", "张伟", ""),
             add(m_other, "2024-06-02 10:00:00", "餐饮", 0, 99, "现金", "张三", "同事午餐")};
    QVERIFY(!m_ids.contains(0));
}

void TestJournalQuery::cleanup() {
    delete m_app;
    m_app = nullptr;
}

QList<qint64> TestJournalQuery::load(JournalFilter& filter, const JournalSort& sort, bool notContains,
                                     JournalReadResult* result) {
    const JournalStatement st = buildJournalStatement(filter, sort, m_ledger, notContains);
    JournalRowStore store;
    // Stays false, so the read runs to its end and the store holds the whole result when the ids
    // are collected.
    std::atomic<bool> cancel{false};
    const JournalReadResult r =
        readJournalRows(m_app->state().mainDb, st, cancel, [&](JournalBatch&& b) { store.append(std::move(b)); });
    if (result)
        *result = r;
    QList<qint64> ids;
    for (int i = 0; i < store.size(); ++i)
        ids << store.recordId(i);
    return ids;
}

void TestJournalQuery::sortToggle_data() {
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("title"); // of that column; "" for column 0
    QTest::addColumn<bool>("loads");    // the last click reloads
    QTest::newRow("first click descends") << QList<int>{4} << 4 << "收入 ↓" << true;
    QTest::newRow("second click ascends") << QList<int>{4, 4} << 4 << "收入 ↑" << true;
    QTest::newRow("third click descends again") << QList<int>{4, 4, 4} << 4 << "收入 ↓" << true;
    QTest::newRow("another column starts descending") << QList<int>{4, 4, 2} << 2 << "时间 ↓" << true;
    // Column 0 drops the sort set by the click before it and reports that there is nothing to
    // reload.
    QTest::newRow("column 0 loads nothing") << QList<int>{4, 0} << 0 << "" << false;
}

void TestJournalQuery::sortToggle() {
    QFETCH(QList<int>, clicks);
    JournalSort sort;
    // Overwritten by each click, so only the answer of the last one is compared.
    bool loads = false;
    for (int n : clicks)
        loads = sort.click(n);
    QTEST(sort.column, "column");
    QTEST(loads, "loads");
    const QStringList titles = journalColumnTitles(sort);
    QCOMPARE(titles.size(), 9);
    QCOMPARE(titles.first(), QStringLiteral("id"));
    const QStringList plain{"id", "序号", "时间", "类别", "收入", "支出", "收支账户", "经手人", "备注"};
    for (int i = 0; i < 9; ++i) {
        // Column 0 is compared with its plain title even when it is the sort column, because its
        // data row holds an empty title while the list still says "id".
        if (i == sort.column && i > 0)
            QTEST(titles[i], "title");
        else
            QCOMPARE(titles[i], plain[i]); // only the sorted column carries an arrow
    }
}

void TestJournalQuery::order_data() {
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QList<int>>("fixtures"); // expected order, as fixture numbers
    QTest::newRow("default: newest first") << QList<int>{} << QList<int>{4, 3, 2, 1};
    QTest::newRow("income descending") << QList<int>{4} << QList<int>{2, 1, 3, 4}; // ties keep rowid order
    // Expenses are 0 for record 2, 5 for 4, 20 for 3 and 35.5 for 1.
    QTest::newRow("expense ascending") << QList<int>{5, 5} << QList<int>{2, 4, 3, 1};
    // The first click descends, and ids grow in insertion order, so this matches the default
    // order.
    QTest::newRow("number sorts by id") << QList<int>{1} << QList<int>{4, 3, 2, 1};
    QTest::newRow("column 0 returns to the default") << QList<int>{4, 0} << QList<int>{4, 3, 2, 1};
}

void TestJournalQuery::order() {
    QFETCH(QList<int>, clicks);
    QFETCH(QList<int>, fixtures);
    JournalSort sort;
    for (int n : clicks)
        sort.click(n);
    JournalFilter all;
    const QList<qint64> ids = load(all, sort);
    if (sort.column == 4) {
        // Equal incomes may come in any order; only the top is fixed.
        QCOMPARE(ids.first(), m_ids[1]);
        QCOMPARE(ids.size(), 4);
        return;
    }
    QList<qint64> expected;
    for (int n : fixtures)
        expected << m_ids[n - 1];
    QCOMPARE(ids, expected);
}

void TestJournalQuery::fieldSearch_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("notContains");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("fixtures");
    // Records 1, 3 and 5 have a matching category; 5 belongs to the other ledger and must stay
    // out.
    QTest::newRow("category contains") << "收支类别" << false << "餐" << QList<int>{3, 1};
    QTest::newRow("category not contains") << "收支类别" << true << "餐" << QList<int>{4, 2};
    QTest::newRow("account") << "收支账户" << false << "现金" << QList<int>{4, 1};
    // A NULL handler matches neither the condition nor its negation.
    QTest::newRow("handler contains") << "经手人" << false << "张" << QList<int>{4, 1};
    QTest::newRow("handler not contains") << "经手人" << true << "张" << QList<int>{3};
    QTest::newRow("apostrophe") << "备注" << false << "it's" << QList<int>{2};
    QTest::newRow("quotes") << "备注" << false << "\"豆浆\"" << QList<int>{3};
    QTest::newRow("percent is a wildcard") << "备注" << false << "%" << QList<int>{4, 3, 2, 1};
    // An underscore needs one character to match, so the empty remark of record 4 drops out, while
    // the percent sign above matches it too.
    QTest::newRow("underscore is a wildcard") << "备注" << false << "_" << QList<int>{3, 2, 1};
    // The text has to be matched as a plain value. Were it read as SQL, the OR would list records
    // here.
    QTest::newRow("sql in the text") << "备注" << false << "') OR 1=1 --" << QList<int>{};
    QTest::newRow("very long text") << "备注" << false << QString(20000, QChar(u'餐')) << QList<int>{};
    // No remark is NULL in this ledger, so the negation keeps all four records, the empty remark
    // included.
    QTest::newRow("very long text, negated") << "备注" << true << QString(20000, QChar(u'x')) << QList<int>{4, 3, 2, 1};
}

void TestJournalQuery::fieldSearch() {
    QFETCH(QString, field);
    QFETCH(bool, notContains);
    QFETCH(QString, text);
    QFETCH(QList<int>, fixtures);
    JournalFilter filter;
    QVERIFY(filter.applyFieldSearch(field, text));
    QList<qint64> expected;
    for (int n : fixtures)
        expected << m_ids[n - 1];
    QCOMPARE(load(filter, {}, notContains), expected);
    QCOMPARE(filter.remembered.column, searchFieldColumn(field));
    QCOMPARE(filter.remembered.text, text);
}

void TestJournalQuery::operatorIsReadAtLoadTime() {
    JournalFilter filter;
    filter.applyFieldSearch("收支类别", "餐");
    QCOMPARE(load(filter), QList<qint64>({m_ids[2], m_ids[0]}));
    // The operator box switched afterwards, then a header click reloads with the unchanged filter.
    JournalSort sort;
    // A first click on the time column descends, so the order stays newest first and only the
    // operator changes the result, from 3, 1 to 4, 2.
    sort.click(2);
    QCOMPARE(load(filter, sort, true), QList<qint64>({m_ids[3], m_ids[1]}));
    QVERIFY(filter.remembered.notContains);
}

void TestJournalQuery::combinedSearchStaysInTheLedger_data() {
    QTest::addColumn<int>("combination");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QList<int>>("fixtures");
    // The category gives 3 and 1, the range adds 4.
    QTest::newRow("or") << int(Combination::Or) << "2024-06-10 00:00:00"
                        << "2024-06-10 23:59:59" << QList<int>{4, 3, 1};
    QTest::newRow("and") << int(Combination::And) << "2024-06-01 00:00:00"
                         << "2024-06-02 23:59:59" << QList<int>{1};
    // Record 5 matches both the category and the range. The ledger condition must therefore apply
    // to the OR as a whole, not to one side of it.
    QTest::newRow("or, range covering the other ledger's record") << int(Combination::Or) << "2024-06-02 00:00:00"
                                                                  << "2024-06-02 23:59:59" << QList<int>{3, 2, 1};
    // The bounds are not swapped: no time is both after the 30th and before the 1st, so nothing
    // matches.
    QTest::newRow("reversed range") << int(Combination::And) << "2024-06-30 00:00:00"
                                    << "2024-06-01 00:00:00" << QList<int>{};
}

void TestJournalQuery::combinedSearchStaysInTheLedger() {
    QFETCH(int, combination);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QList<int>, fixtures);
    JournalFilter filter;
    filter.applyFieldSearch("收支类别", "餐");
    load(filter); // the field-search load remembers its condition
    // Must come after the load above, since the range is combined with the condition that load
    // remembered.
    filter.applyDateRange(Combination(combination), parseDateTime(from), parseDateTime(to));
    QList<qint64> expected;
    for (int n : fixtures)
        expected << m_ids[n - 1];
    const QList<qint64> ids = load(filter);
    QCOMPARE(ids, expected);
    QVERIFY(!ids.contains(m_ids[4]));
}

void TestJournalQuery::emptyFieldSearchEndsTheCombination() {
    JournalFilter filter;
    filter.applyFieldSearch("收支类别", "餐");
    load(filter);
    // The empty text discards the remembered category, so the OR has nothing to join and the range
    // stands alone. With the category still in place the result would be 4, 3, 1, as in the "or"
    // row above.
    filter.applyFieldSearch("收支类别", "");
    filter.applyDateRange(Combination::Or, parseDateTime("2024-06-10 00:00:00"), parseDateTime("2024-06-10 23:59:59"));
    QCOMPARE(load(filter), QList<qint64>({m_ids[3]}));
}

void TestJournalQuery::totals_data() {
    QTest::addColumn<double>("income");
    QTest::addColumn<double>("expense");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << 0.0 << 0.0 << 0 << "当前记录总收入：0.00 元，总支出：0.00 元，结余：0.00 元";
    QTest::newRow("one day, no averages")
        << 1234.5 << 35.2 << 1 << "当前记录总收入：1234.50 元，总支出：35.20 元，结余：1199.30 元";
    // Averages divide by the days: 70 / 7 = 10, 35 / 7 = 5, and the balance 35 / 7 = 5. With 1, 0
    // or negative days the text leaves them out.
    QTest::newRow("seven days")
        << 70.0 << 35.0 << 7
        << "当前记录总收入：70.00 元（平均每天收入：10.00元），总支出：35.00 元（平均每天支出：5.00元），结余：35.00 "
           "元（总平均每天收入：5.00元）";
    QTest::newRow("negative balance") << 0.0 << 35.2 << -3
                                      << "当前记录总收入：0.00 元，总支出：35.20 元，结余：-35.20 元";
}

void TestJournalQuery::totals() {
    QFETCH(double, income);
    QFETCH(double, expense);
    QFETCH(int, days);
    QTEST(totalsText(income, expense, days), "text");
}

void TestJournalQuery::selectionSums() {
    QCOMPARE(selectionSumsText(2, 30, 5),
             QStringLiteral("选择的 2 行账目中，总收入：30.00元，总支出：5.00元，结余：25.00元"));
    // The sums come from the same pass as the rows.
    JournalFilter all;
    JournalReadResult r;
    load(all, {}, false, &r);
    // Income is 100 from record 2 alone; expense is 35.5 + 0 + 20 + 5 = 60.5. The 99 of the other
    // ledger would show in both the count and the expense.
    QCOMPARE(r.rowCount, 4);
    QCOMPARE(r.income, 100.0);
    QCOMPARE(r.expense, 60.5);
}

// The guiless main creates a QCoreApplication, so the test needs no display. The moc include after
// it is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestJournalQuery)
#include "TestJournalQuery.moc"
