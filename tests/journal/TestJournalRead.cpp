#include "journal/JournalFilter.h"
#include "journal/JournalLoader.h"
#include "journal/JournalModel.h"
#include "journal/JournalQuery.h"
#include "journal/JournalRead.h"
#include "journal/JournalRowStore.h"
#include "journal/JournalSort.h"
#include "storage/DateTimeText.h"
#include "support/ConnectionHolder.h"
#include "support/TestApp.h"

#include <sqlite3.h>

#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <tuple>

// Every plan of every load kind against the statements the list ran before it had plans: the same
// rows with the same sort keys in the same order, equal keys newest record first.
class TestJournalRead : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void plansGiveTodaysOrder_data();
    void plansGiveTodaysOrder();
    void sortInMemoryEqualsTheStatement_data();
    void sortInMemoryEqualsTheStatement();
    void valuesOnlySqliteOrders_data();
    void valuesOnlySqliteOrders();
    void firstRowsJoinTheRest();
    void timeRangeWalksTheIndexFirst();
    void loaderSortsOnlyTheWholeResult();
    void loaderReadsASmallRangeAtOnce();

private:
    struct Plan {
        const char* name;
        JournalReadOptions options;
    };
    static QList<Plan> plans();
    qint64 add(qint64 ledger, const QVariant& time, const QVariant& lb, const QVariant& q1, const QVariant& q2,
               const QVariant& fl, const QVariant& ljr, const QVariant& bs);
    // Today's statement: the sort key of each row (as SQLite quotes it) and its id, in its order.
    QList<std::pair<QString, qint64>> todays(const QString& tail, const QVariantList& params, const QString& key);
    // With rowsAtOnce, that many rows are read first by beginJournalWalk.
    QList<qint64> read(const JournalStatement& st, const JournalReadOptions& options, JournalRowStore* into = nullptr,
                       int* batches = nullptr, int rowsAtOnce = 0);
    // The ids against today's rows: same rows, same keys in order, equal keys by id descending.
    void checkOrder(const QList<qint64>& ids, const QList<std::pair<QString, qint64>>& reference);
    // Every row's category and remark are those of its record.
    void checkTexts(const JournalRowStore& store);

    TestApp* m_app = nullptr;
    qint64 m_ledger = 0;
};

void TestJournalRead::init() {
    m_app = new TestApp;
    m_ledger = m_app->signIn("家庭账本");
    const qint64 other = m_app->addLedger("别人的账本");
    const QVariant null;
    // Ties on every column, NULLs, empty texts, texts equal in their first eight bytes, a
    // character above U+FFFF (after U+FFE5 in UTF-8, before it in UTF-16), case, negative amounts.
    const QList<QVariantList> rows{
        {"2024-06-01 08:30:00", "餐饮", 0.0, 35.5, "现金", "张三", "同事午餐午餐甲"},
        {"2024-06-01 08:30:00", "餐饮", 0.0, 20.0, "现金", null, "同事午餐午餐乙"},
        {"2024-06-01 08:30:00", "工资", 100.0, 0.0, "银行卡", "李四", ""},
        {"2024-06-02 12:00:00", "", null, 5.0, "", "", null},
        {null, null, 12.5, null, null, "张伟", "it's 100% _done_"},
        {"", "交通", -3.0, 0.0, "😀钱包", "张三", "😀"},
        {"2024-06-10 10:00:00", "交通", 12.5, -0.0, "￥钱包", "Zhang", "￥"},
        {"2024-06-10 10:00:00", "a", 100.0, 5.0, "现金", "zhang", "B"},
        {"2024-06-03 09:00:00", "B", 0.0, 5.0, "支付宝", "李四", "a"},
        {"2024-06-03 09:00:00", "餐饮", 0.0, 0.0, "现金", "", "同事午餐"},
        {"2024-06-03 09:00:00", "餐饮", 0.0, 0.0, "现金", "", "同事午餐"},
        {"2024-05-31 23:59:59", "餐饮", 7.0, 7.0, "现金", "王五", "晚饭"},
    };
    for (const QVariantList& r : rows)
        QVERIFY(add(m_ledger, r[0], r[1], r[2], r[3], r[4], r[5], r[6]) > 0);
    QVERIFY(add(other, "2024-06-01 08:30:00", "餐饮", 0.0, 99.0, "现金", "张三", "同事午餐") > 0);
}

void TestJournalRead::cleanup() {
    delete m_app;
    m_app = nullptr;
}

QList<TestJournalRead::Plan> TestJournalRead::plans() {
    using Access = JournalReadOptions::Access;
    // Small first pages and windows so that the fixture crosses their edges.
    return {{"chosen", {}},
            {"scan, sorted here", {Access::Scan, 0, 1000, true}},
            {"index, sorted here", {Access::Index, 0, 1000, true}},
            {"scan, SQLite sorts", {Access::Scan, 0, 1000, false}},
            {"index, SQLite sorts", {Access::Index, 0, 1000, false}},
            {"first 3 rows, then sorted here", {Access::Chosen, 3, 4, true}},
            {"first 3 rows, then SQLite sorts", {Access::Chosen, 3, 4, false}},
            {"first row of a window of 1", {Access::Scan, 1, 1, true}}};
}

qint64 TestJournalRead::add(qint64 ledger, const QVariant& time, const QVariant& lb, const QVariant& q1,
                            const QVariant& q2, const QVariant& fl, const QVariant& ljr, const QVariant& bs) {
    Database& db = m_app->state().mainDb;
    return db
        .run("INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, bs, userid, ljr) VALUES (?,?,?,?,?,?,?,?) RETURNING id",
             {time, lb, q1, q2, fl, bs, ledger, ljr})
        .id;
}

QList<std::pair<QString, qint64>> TestJournalRead::todays(const QString& tail, const QVariantList& params,
                                                          const QString& key) {
    QList<std::pair<QString, qint64>> rows;
    Query q = m_app->state().mainDb.query("SELECT quote(" + key + "), id FROM main_zvrk WHERE userid = ?" + tail,
                                          QVariantList{m_ledger} + params);
    while (q.next())
        rows.append({q.text(0), q.integer(1)});
    return rows;
}

QList<qint64> TestJournalRead::read(const JournalStatement& st, const JournalReadOptions& options,
                                    JournalRowStore* into, int* batches, int rowsAtOnce) {
    JournalRowStore local;
    JournalRowStore& store = into ? *into : local;
    store.clear();
    std::atomic<bool> cancel{false};
    auto deliver = [&](JournalBatch&& b) {
        if (batches)
            ++*batches;
        store.append(std::move(b));
    };
    std::unique_ptr<JournalWalk> begun;
    if (rowsAtOnce > 0) {
        begun = beginJournalWalk(m_app->state().mainDb, st, rowsAtOnce, options);
        if (!begun)
            return {};
    }
    if (begun && begun->ended())
        deliver(begun->takeBatch());
    else
        readJournalRows(m_app->state().mainDb, st, cancel, deliver, 25, options, std::move(begun));
    QList<qint64> ids;
    for (int i = 0; i < store.size(); ++i) {
        ids << store.recordId(i);
        if (store.row(i).number != i + 1)
            return {}; // numbered in list order
    }
    return ids;
}

void TestJournalRead::checkOrder(const QList<qint64>& ids, const QList<std::pair<QString, qint64>>& reference) {
    QHash<qint64, QString> keyOf;
    QList<qint64> referenceIds;
    for (const auto& [key, id] : reference) {
        keyOf.insert(id, key);
        referenceIds << id;
    }
    QList<qint64> sortedIds = ids;
    std::sort(sortedIds.begin(), sortedIds.end());
    std::sort(referenceIds.begin(), referenceIds.end());
    QCOMPARE(sortedIds, referenceIds);
    for (int i = 0; i < ids.size(); ++i) {
        QCOMPARE(keyOf.value(ids[i]), reference[i].first);
        if (i > 0 && keyOf.value(ids[i]) == keyOf.value(ids[i - 1]))
            QVERIFY2(ids[i] < ids[i - 1], "equal keys come newest record first");
    }
}

void TestJournalRead::checkTexts(const JournalRowStore& store) {
    for (int i = 0; i < store.size(); ++i) {
        Query q = m_app->state().mainDb.query(
            "SELECT ifnull(lb, ''), ifnull(bs, ''), ifnull(fl, ''), ifnull(ljr, '') FROM main_zvrk WHERE id = ?",
            {store.recordId(i)});
        QVERIFY(q.next());
        QCOMPARE(store.text(i, JournalRowStore::CategoryColumn, "a"), q.text(0));
        QCOMPARE(store.text(i, JournalRowStore::RemarkColumn, "a"), q.text(1));
        QCOMPARE(store.text(i, JournalRowStore::AccountColumn, "a"), q.text(2));
        QCOMPARE(store.text(i, JournalRowStore::HandlerColumn, "a"), q.text(3));
    }
}

void TestJournalRead::plansGiveTodaysOrder_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("notContains");
    QTest::addColumn<int>("combination"); // after a field search on kind/text: the range combined
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QString>("tail"); // today's statement after "WHERE userid = ?"
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<QString>("key");
    const QString from = "2024-06-01 00:00:00";
    const QString to = "2024-06-03 23:59:59";
    const QString range = " AND addtime >= ? AND addtime <= ?";
    const QString newest = " ORDER BY addtime DESC";
    QTest::newRow("all records") << "" << "" << false << 0 << QList<int>{} << newest << QVariantList{} << "addtime";
    QTest::newRow("period") << "time" << "" << false << 0 << QList<int>{} << range + newest
                            << QVariantList{from, to} << "addtime";
    const char* const fields[][3] = {{"收支类别", "lb", "餐"}, {"收支账户", "fl", "现金"}, {"经手人", "ljr", "张"},
                                     {"备注", "bs", "午餐"}, {"备注", "bs", "%"},          {"备注", "bs", "_"},
                                     {"备注", "bs", "'"}};
    for (const auto& f : fields) {
        for (bool negated : {false, true}) {
            const QString op = negated ? " NOT LIKE " : " LIKE ";
            QTest::addRow("%s %s %s", f[0], negated ? "不包含" : "包含", f[2])
                << f[0] << f[2] << negated << 0 << QList<int>{}
                << QString(" AND ") + f[1] + op + "'%' || ? || '%'" + newest << QVariantList{f[2]} << "addtime";
        }
    }
    QTest::newRow("date range") << "time" << "" << false << 0 << QList<int>{2, 2} << range + " ORDER BY addtime ASC"
                                << QVariantList{from, to} << "addtime";
    QTest::newRow("combined and") << "收支类别" << "餐" << false << int(Combination::And) << QList<int>{}
                                  << " AND ((lb LIKE '%' || ? || '%') AND (addtime >= ? AND addtime <= ?))" + newest
                                  << QVariantList{"餐", from, to} << "addtime";
    QTest::newRow("combined or") << "收支类别" << "餐" << false << int(Combination::Or) << QList<int>{}
                                 << " AND ((lb LIKE '%' || ? || '%') OR (addtime >= ? AND addtime <= ?))" + newest
                                 << QVariantList{"餐", from, to} << "addtime";
    const char* const keys[] = {nullptr, "id", "addtime", "lb", "q1", "q2", "fl", "ljr", "bs"};
    for (int column = 1; column <= 8; ++column) {
        QTest::addRow("sort %s descending", keys[column])
            << "" << "" << false << 0 << QList<int>{column} << QString(" ORDER BY %1 DESC").arg(keys[column])
            << QVariantList{} << keys[column];
        QTest::addRow("sort %s ascending", keys[column])
            << "" << "" << false << 0 << QList<int>{column, column} << QString(" ORDER BY %1 ASC").arg(keys[column])
            << QVariantList{} << keys[column];
    }
    QTest::newRow("field search sorted by remark")
        << "经手人" << "张" << true << 0 << QList<int>{8, 8}
        << " AND ljr NOT LIKE '%' || ? || '%' ORDER BY bs ASC" << QVariantList{"张"} << "bs";
}

void TestJournalRead::plansGiveTodaysOrder() {
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(bool, notContains);
    QFETCH(int, combination);
    QFETCH(QList<int>, clicks);
    QFETCH(QString, tail);
    QFETCH(QVariantList, params);
    QFETCH(QString, key);

    JournalFilter filter;
    const QDateTime from = parseDateTime("2024-06-01 00:00:00");
    const QDateTime to = parseDateTime("2024-06-03 23:59:59");
    if (kind == JournalFilter::kTimeKind) {
        filter.applyDateRange(Combination::And, from, to);
    } else if (!kind.isEmpty()) {
        QVERIFY(filter.applyFieldSearch(kind, text));
        if (combination != 0) {
            buildJournalStatement(filter, {}, m_ledger, notContains); // the field search's load remembers it
            filter.applyDateRange(Combination(combination), from, to);
        }
    }
    JournalSort sort;
    for (int n : clicks)
        sort.click(n);
    const JournalStatement st = buildJournalStatement(filter, sort, m_ledger, notContains);
    const auto reference = todays(tail, params, key);
    if (!(notContains && text == "%"))
        QVERIFY(!reference.isEmpty());

    for (const Plan& plan : plans()) {
        const QList<qint64> ids = read(st, plan.options);
        checkOrder(ids, reference);
        if (QTest::currentTestFailed())
            qWarning("plan: %s", plan.name);
        QCOMPARE(read(st, plan.options), ids); // the same order on every run
    }
}

void TestJournalRead::sortInMemoryEqualsTheStatement_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("ascending");
    for (int column = 1; column <= 8; ++column) {
        for (bool ascending : {false, true})
            QTest::addRow("column %d %s", column, ascending ? "ascending" : "descending") << column << ascending;
    }
}

void TestJournalRead::sortInMemoryEqualsTheStatement() {
    QFETCH(int, column);
    QFETCH(bool, ascending);
    JournalFilter all;
    JournalRowStore store;
    read(buildJournalStatement(all, {}, m_ledger, false), {}, &store);
    QVERIFY(store.canSortInMemory(column));

    const JournalSort sort{column, ascending};
    double income = 0;
    double expense = 0;
    const std::vector<JournalChunk> chunks =
        sortedJournalRows(store.view(), store.texts(), column, ascending, &income, &expense);
    const JournalRowsView sorted{&chunks, store.size()};
    QList<qint64> ids;
    for (int i = 0; i < sorted.size; ++i) {
        ids << sorted.at(i).id;
        QCOMPARE(sorted.at(i).number, i + 1);
    }
    QCOMPARE(ids, read(buildJournalStatement(all, sort, m_ledger, false), {JournalReadOptions::Access::Scan, 0, 1, false}));
    QCOMPARE(income, 100.0 + 12.5 - 3.0 + 12.5 + 100.0 + 7.0);
    QCOMPARE(expense, 35.5 + 20.0 + 5.0 + 5.0 + 5.0 + 7.0);
}

void TestJournalRead::valuesOnlySqliteOrders_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value"); // SQL
    QTest::addColumn<int>("listColumn");
    QTest::newRow("time in another form") << "addtime" << "'2024-6-1 8:30:00'" << 2;
    QTest::newRow("time as a number") << "addtime" << "20240601" << 2;
    QTest::newRow("amount as text") << "q1" << "'abc'" << 4;
    QTest::newRow("amount as empty text") << "q1" << "''" << 4;
    QTest::newRow("amount as blob") << "q2" << "x'00ff'" << 5;
    QTest::newRow("category as blob") << "lb" << "x'e9a490'" << 3;
    QTest::newRow("account not UTF-8") << "fl" << "cast(x'ff41' AS TEXT)" << 6;
    QTest::newRow("remark as blob") << "bs" << "x'41'" << 8;
}

void TestJournalRead::valuesOnlySqliteOrders() {
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(int, listColumn);
    const qint64 id = add(m_ledger, "2024-06-04 00:00:00", "餐饮", 1.0, 1.0, "现金", "张三", "x");
    QVERIFY(m_app->state().mainDb.exec("UPDATE main_zvrk SET " + column + " = " + value + " WHERE id = ?", {id}));

    JournalFilter all;
    JournalRowStore store;
    read(buildJournalStatement(all, {}, m_ledger, false), {}, &store);
    QVERIFY(!store.canSortInMemory(listColumn));
    QVERIFY(store.canSortInMemory(1));
    // The load sorted by that column falls back on SQLite and still gives today's order, with every
    // text the rows read before the fallback met.
    const char* const keys[] = {nullptr, "id", "addtime", "lb", "q1", "q2", "fl", "ljr", "bs"};
    for (bool ascending : {false, true}) {
        const JournalSort sort{listColumn, ascending};
        const QString tail = QString(" ORDER BY %1 %2").arg(keys[listColumn], ascending ? "ASC" : "DESC");
        checkOrder(read(buildJournalStatement(all, sort, m_ledger, false), {}, &store),
                   todays(tail, {}, keys[listColumn]));
        checkTexts(store);
    }
}

void TestJournalRead::firstRowsJoinTheRest() {
    JournalFilter all;
    const JournalStatement st = buildJournalStatement(all, {}, m_ledger, false);
    JournalRowStore store;
    int batches = 0;
    // The first 3 rows, then the whole result replacing them: no row twice, none missing.
    const QList<qint64> ids = read(st, {JournalReadOptions::Access::Chosen, 3, 10, true}, &store, &batches);
    QCOMPARE(batches, 2);
    QCOMPARE(ids.size(), 12);
    QCOMPARE(QSet<qint64>(ids.begin(), ids.end()).size(), 12);
    QCOMPARE(ids, read(st, {JournalReadOptions::Access::Scan, 0, 1, false}));
    // A first page that holds every row is the whole load.
    batches = 0;
    QCOMPARE(read(st, {JournalReadOptions::Access::Chosen, 50, 50, true}, &store, &batches), ids);
    QCOMPARE(batches, 1);

    // A time range read through the index comes in its order from the start: one batch, no page.
    JournalFilter range;
    range.applyDateRange(Combination::And, parseDateTime("2024-06-01 00:00:00"), parseDateTime("2024-06-03 23:59:59"));
    const JournalStatement ranged = buildJournalStatement(range, {}, m_ledger, false);
    batches = 0;
    QCOMPARE(read(ranged, {JournalReadOptions::Access::Index, 3, 10, true}, nullptr, &batches),
             read(ranged, {JournalReadOptions::Access::Scan, 0, 1, false}));
    QCOMPARE(batches, 1);

    // A text longer than the first block of texts, met first.
    const QString longRemark(100000, QChar(u'长'));
    const qint64 longId = add(m_ledger, "2030-01-01 00:00:00", longRemark, 0.0, 1.0, "现金", "张三", longRemark);
    read(st, {JournalReadOptions::Access::Chosen, 1, 1, true}, &store);
    QCOMPARE(store.recordId(0), longId);
    QCOMPARE(store.text(0, JournalRowStore::CategoryColumn, "a"), longRemark);

    // Texts met by the first rows keep their meaning after the rest arrives (and the long one).
    checkTexts(store);
}

void TestJournalRead::timeRangeWalksTheIndexFirst() {
    JournalFilter range;
    range.applyDateRange(Combination::And, parseDateTime("2024-06-01 00:00:00"), parseDateTime("2024-06-10 23:59:59"));
    const JournalStatement st = buildJournalStatement(range, {}, m_ledger, false);
    const QList<qint64> expected = read(st, {JournalReadOptions::Access::Scan, 0, 1, false});
    QCOMPARE(expected.size(), 9);
    auto totals = [&](const JournalReadOptions& options) {
        std::atomic<bool> cancel{false};
        const JournalReadResult r =
            readJournalRows(m_app->state().mainDb, st, cancel, [](JournalBatch&&) {}, 25, options);
        return std::tuple{r.income, r.expense, r.rowCount};
    };
    const auto expectedTotals = totals({JournalReadOptions::Access::Scan, 0, 1, false});

    JournalReadOptions walk;
    walk.walkRows = 3;
    // batches: the range ends within the walk (one), the walk goes on through the index (one), or
    // its rows come first and the table read replaces them (two).
    struct Case {
        const char* name;
        int walkRows;
        int otherRecords;
        int batches;
    };
    const Case cases[] = {{"ends within the walk", 50, 0, 1},
                          {"too many records for the index", 3, 0, 2},
                          {"few enough for the index", 3, 500, 1}};
    for (const Case& c : cases) {
        // Records of another ledger make the range a small share of the table.
        if (c.otherRecords > 0) {
            const qint64 other = m_app->addLedger("大账本");
            Transaction t(m_app->state().mainDb);
            for (int i = 0; i < c.otherRecords; ++i)
                QVERIFY(add(other, "2024-06-05 12:00:00", "餐饮", 0.0, 1.0, "现金", "", "") > 0);
            QVERIFY(t.commit());
        }
        walk.walkRows = c.walkRows;
        // Read on one thread, or begun here (two rows, or all of a range that ends within the walk)
        // and gone on from there.
        for (int rowsAtOnce : {0, 2, c.walkRows}) {
            int batches = 0;
            JournalRowStore store;
            QCOMPARE(read(st, walk, &store, &batches, rowsAtOnce), expected);
            QVERIFY2(batches == c.batches, c.name);
            checkTexts(store);
        }
        QVERIFY2(totals(walk) == expectedTotals, c.name);
    }
    // Begun, then cancelled on the worker: nothing more is delivered.
    std::unique_ptr<JournalWalk> begun = beginJournalWalk(m_app->state().mainDb, st, 2, walk);
    QVERIFY(begun && !begun->ended());
    QCOMPARE(begun->result().rowCount, 2);
    std::atomic<bool> cancelled{true};
    int delivered = 0;
    QVERIFY(readJournalRows(m_app->state().mainDb, st, cancelled, [&](JournalBatch&&) { ++delivered; }, 25, walk,
                            std::move(begun))
                .cancelled);
    QCOMPARE(delivered, 0);
    // A walk longer than 1000 rows stops at 1000 in a table of fewer than 96,000 records: 1,200
    // of 1,213 records are counted after 1,000 and read from the table.
    {
        const qint64 busy = m_app->addLedger("忙账本");
        Transaction t(m_app->state().mainDb);
        for (int i = 0; i < 1200; ++i)
            QVERIFY(add(busy, QStringLiteral("2024-07-01 %1:%2:00").arg(i / 60 % 24, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0')),
                        "餐饮", 0.0, 1.0, "现金", "", "") > 0);
        QVERIFY(t.commit());
        JournalFilter july;
        july.applyDateRange(Combination::And, parseDateTime("2024-07-01 00:00:00"), parseDateTime("2024-07-01 23:59:59"));
        const JournalStatement busySt = buildJournalStatement(july, {}, busy, false);
        JournalReadOptions longWalk;
        longWalk.walkRows = 1500;
        int batches = 0;
        JournalRowStore store;
        const QList<qint64> ids = read(busySt, longWalk, &store, &batches);
        QCOMPARE(ids.size(), 1200);
        QCOMPARE(ids, read(busySt, {JournalReadOptions::Access::Scan, 0, 1, false}));
        QCOMPARE(batches, 2);
    }
    // Not a bare time range: nothing is begun.
    JournalFilter search = range;
    search.applyFieldSearch(QStringLiteral("备注"), QStringLiteral("午餐"));
    QVERIFY(!beginJournalWalk(m_app->state().mainDb, buildJournalStatement(search, {}, m_ledger, false), 50, walk));
    JournalFilter all;
    QVERIFY(!beginJournalWalk(m_app->state().mainDb, buildJournalStatement(all, {}, m_ledger, false), 50, walk));
}

void TestJournalRead::loaderSortsOnlyTheWholeResult() {
    AppState& state = m_app->state();
    JournalModel model(state);
    JournalLoader loader;
    connect(&loader, &JournalLoader::batchReady, &model, [&model](JournalBatch* b) { model.appendBatch(*b); });
    QSignalSpy finished(&loader, &JournalLoader::finished);
    JournalFilter all;
    auto loadAll = [&] {
        model.clearRows();
        QVERIFY(loader.start(state.mainDb, buildJournalStatement(all, {}, m_ledger, false)));
        QVERIFY(finished.wait());
    };
    auto modelIds = [&] {
        QList<qint64> ids;
        for (int i = 0; i < model.rowCount(); ++i)
            ids << model.recordId(i);
        return ids;
    };
    auto sortAll = [&](const JournalSort& sort) {
        return loader.sortLoaded(state.mainDb, model.store(), buildJournalStatement(all, sort, m_ledger, false));
    };
    loadAll();
    const JournalSort byRemark{8, true};
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QVERIFY(sortAll(byRemark));
    QVERIFY(!sortAll(byRemark)); // one at a time
    QVERIFY(finished.wait());
    QCOMPARE(reset.count(), 1);
    QCOMPARE(modelIds(), read(buildJournalStatement(all, byRemark, m_ledger, false), {}));
    const QList<QVariant> sums = finished.last();
    QCOMPARE(sums.at(0).toDouble(), 229.0);
    QCOMPARE(sums.at(2).toLongLong(), 12);

    // Any write since the load: the list may not be the whole result any more.
    add(m_ledger, "2024-07-01 00:00:00", "餐饮", 1.0, 0.0, "现金", "张三", "新");
    QVERIFY(!sortAll(byRemark));
    loadAll();
    QVERIFY(sortAll(JournalSort{4, false}));
    QVERIFY(finished.wait());
    // An edit in place: the rows no longer show what the database holds.
    model.updateRowTexts(0, model.rowTexts(0));
    QVERIFY(!sortAll(byRemark));
    // A load still running.
    model.clearRows();
    QVERIFY(loader.start(state.mainDb, buildJournalStatement(all, {}, m_ledger, false)));
    QVERIFY(!sortAll(byRemark));
    QVERIFY(finished.wait());
    // Another connection's commit since the load.
    QVERIFY(sortAll(byRemark));
    QVERIFY(finished.wait());
    {
        Database other;
        QVERIFY(other.open(state.mainDb.path()));
        QVERIFY(other.exec("UPDATE main_zvrk SET bs = 'x' WHERE userid = ?", {m_ledger}));
    }
    QVERIFY(!sortAll(JournalSort{8, false}));

    // The click's statement selects other rows than the load's (the operator box turned to
    // "不包含" since): the caller loads instead.
    JournalFilter search;
    search.applyFieldSearch(QStringLiteral("收支类别"), QStringLiteral("餐"));
    model.clearRows();
    QVERIFY(loader.start(state.mainDb, buildJournalStatement(search, {}, m_ledger, false)));
    QTRY_VERIFY(!loader.isRunning());
    QVERIFY(model.rowCount() > 0);
    QVERIFY(!loader.sortLoaded(state.mainDb, model.store(), buildJournalStatement(search, byRemark, m_ledger, true)));
    QVERIFY(loader.sortLoaded(state.mainDb, model.store(), buildJournalStatement(search, byRemark, m_ledger, false)));
    QVERIFY(finished.wait());
}

void TestJournalRead::loaderReadsASmallRangeAtOnce() {
    AppState& state = m_app->state();
    JournalModel model(state);
    JournalLoader loader;
    connect(&loader, &JournalLoader::batchReady, &model, [&model](JournalBatch* b) { model.appendBatch(*b); });
    QSignalSpy finished(&loader, &JournalLoader::finished);
    JournalFilter range;
    range.applyDateRange(Combination::And, parseDateTime("2024-06-01 00:00:00"), parseDateTime("2024-06-10 23:59:59"));
    const JournalStatement st = buildJournalStatement(range, {}, m_ledger, false);
    const QList<qint64> expected = read(st, {JournalReadOptions::Access::Scan, 0, 1, false});
    auto modelIds = [&] {
        QList<qint64> ids;
        for (int i = 0; i < model.rowCount(); ++i)
            ids << model.recordId(i);
        return ids;
    };

    // Free connection: the rows and the totals are there when start() returns.
    QVERIFY(loader.start(state.mainDb, st));
    QVERIFY(!loader.isRunning());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(modelIds(), expected);
    QCOMPARE(finished.last().at(2).toLongLong(), expected.size());
    // And such a load is the whole result: a header click sorts it in memory.
    QVERIFY(loader.sortLoaded(state.mainDb, model.store(), buildJournalStatement(range, {8, true}, m_ledger, false)));
    QVERIFY(finished.wait());

    // The loader reads through a connection of its own: another thread inside SQLite on the
    // window's connection does not hold it up.
    {
        ConnectionHolder holder(state.mainDb);
        model.clearRows();
        finished.clear();
        QVERIFY(loader.start(state.mainDb, st));
        QVERIFY(!loader.isRunning());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(modelIds(), expected);
    }

    // Another program's lock on the file: the window does not wait for it; the worker does, and
    // reads the same rows.

    Database other;
    QVERIFY(other.open(state.mainDb.path()));
    QVERIFY(other.exec("BEGIN EXCLUSIVE"));
    model.clearRows();
    QVERIFY(loader.start(state.mainDb, st));
    QVERIFY(loader.isRunning());
    QVERIFY(other.exec("COMMIT"));
    QVERIFY(finished.wait());
    QCOMPARE(modelIds(), expected);
}

QTEST_GUILESS_MAIN(TestJournalRead)
#include "TestJournalRead.moc"
