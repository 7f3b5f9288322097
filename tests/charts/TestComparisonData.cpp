/*
 * Checks the figures behind the comparison charts: how a period splits into labelled buckets, how
 * a ledger's income and expense are summed per bucket and category, how those sums become a table,
 * and which of its columns count as empty. The aggregation tests each build a TestApp, sign in,
 * and only then insert and query records, since the ledger id comes from the signed-in state. The
 * table tests need no database: they hand ready-made groups to buildComparisonTable and pass its
 * result on to emptyDataColumns. The last tests cover the chart's maximum scale, first as parsed
 * text, then as the exact bytes of its settings file.
 */
#include "charts/ComparisonData.h"
#include "storage/Gbk.h"
#include "storage/IniFile.h"
#include "support/TestApp.h"
#include "support/TestFiles.h"

#include <QtTest>

namespace {

// Stores one record; lb is a QVariant so that a test can pass QVariant() for a record without a
// category. QVERIFY returns only from this helper, so after a failed insert the test is marked
// failed but its body runs on.
void insert(AppState& state, qint64 ledger, const QString& addtime, const QVariant& lb, double q1, double q2) {
    QVERIFY(state.mainDb.exec(
        QStringLiteral("INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, userid) VALUES (?,?,?,?,?,?)"),
        {addtime, lb, q1, q2, QStringLiteral("现金"), ledger}));
}

// Sets lastYear to the same value as year, so a yearly request for 2024 with a count of 5 covers
// 2020 to 2024. The defaults let the views that do not depend on a month or a year count leave
// them out.
ComparisonRequest request(ComparisonView view, int year, int month = 1, int yearCount = 5) {
    ComparisonRequest r;
    r.view = view;
    r.year = year;
    r.month = month;
    r.yearCount = yearCount;
    r.lastYear = year;
    return r;
}

ComparisonGroup group(int bucket, const QString& category, double income, double expense) {
    return {bucket, category, income, expense};
}

} // namespace

// QtTest runs the private slots in the order they are declared. A slot ending in _data is not a
// test itself: it fills the table whose rows the slot of the same name is run with, once per row.
class TestComparisonData : public QObject {
    Q_OBJECT
private slots:
    void buckets_data();
    void buckets();
    void categoryFilterAndOtherLedger();
    void quartersSumTheirMonths();
    void table_data();
    void table();
    void emptyColumns();
    void maxScale_data();
    void maxScale();
    void maxScaleFile();
};

// Each row stores a single record at or near the edge of a period and gives the index of the
// bucket it must land in. The labels are those of the whole axis, so a wrong number of buckets
// fails as well.
void TestComparisonData::buckets_data() {
    QTest::addColumn<int>("view");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("yearCount");
    QTest::addColumn<QString>("addtime");
    QTest::addColumn<int>("bucket"); // -1: outside the period
    QTest::addColumn<QStringList>("labels");

    // Day labels for the longest February; the row for a common year takes the first 28 of them.
    const QStringList leapFebruary = [] {
        QStringList l;
        for (int d = 1; d <= 29; ++d)
            l << QStringLiteral("%1日").arg(d);
        return l;
    }();
    // The view travels through the table as an int, the type of its column, and buckets() casts it
    // back to the enum.
    const int daily = int(ComparisonView::Daily);
    QTest::newRow("leap February, first second")
        << daily << 2024 << 2 << 0 << "2024-02-01 00:00:00" << 0 << leapFebruary;
    // Buckets count from 0, so day 29 is bucket 28.
    QTest::newRow("leap February, 29th last second")
        << daily << 2024 << 2 << 0 << "2024-02-29 23:59:59" << 28 << leapFebruary;
    QTest::newRow("leap February, next day out")
        << daily << 2024 << 2 << 0 << "2024-03-01 00:00:00" << -1 << leapFebruary;
    QTest::newRow("leap February, day before out")
        << daily << 2024 << 2 << 0 << "2024-01-31 23:59:59" << -1 << leapFebruary;
    QTest::newRow("common February has 28 days")
        << daily << 2023 << 2 << 0 << "2023-02-28 23:59:59" << 27 << leapFebruary.mid(0, 28);

    const QStringList months = {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"};
    const int monthly = int(ComparisonView::Monthly);
    QTest::newRow("month: last second of the year")
        << monthly << 2023 << 1 << 0 << "2023-12-31 23:59:59" << 11 << months;
    QTest::newRow("month: next year out") << monthly << 2023 << 1 << 0 << "2024-01-01 00:00:00" << -1 << months;
    QTest::newRow("month: previous year out") << monthly << 2023 << 1 << 0 << "2022-12-31 23:59:59" << -1 << months;

    const QStringList quarters = {"第1季度", "第2季度", "第3季度", "第4季度"};
    const int quarterly = int(ComparisonView::Quarterly);
    // Month m belongs to bucket (m - 1) / 3 in whole numbers: March gives 0, April 1, September 2
    // and October 3. The rows sit on both sides of such borders.
    QTest::newRow("quarter 1 ends with March") << quarterly << 2023 << 1 << 0 << "2023-03-31 23:59:59" << 0 << quarters;
    QTest::newRow("quarter 2 starts with April")
        << quarterly << 2023 << 1 << 0 << "2023-04-01 00:00:00" << 1 << quarters;
    QTest::newRow("quarter 3 ends with September")
        << quarterly << 2023 << 1 << 0 << "2023-09-30 23:59:59" << 2 << quarters;
    QTest::newRow("quarter 4 starts with October")
        << quarterly << 2023 << 1 << 0 << "2023-10-01 00:00:00" << 3 << quarters;
    // Within the year's text range, but not of the usual form: the month counts by its leading
    // digits, and without any it is in no quarter.
    QTest::newRow("quarter of a month written short")
        << quarterly << 2023 << 1 << 0 << "2023-1-05 10:00:00" << 0 << quarters;
    // As text, 2023-0x-01 sorts after 2023-01-01 and before 2024, so the year's range alone does
    // not keep this record out; the month has to be looked at too.
    QTest::newRow("quarter of a month without digits: none")
        << quarterly << 2023 << 1 << 0 << "2023-0x-01 00:00:00" << -1 << quarters;

    const QStringList fiveYears = {"2020年", "2021年", "2022年", "2023年", "2024年"};
    const int yearly = int(ComparisonView::Yearly);
    // The axis ends at the requested year, so the first bucket is 2024 - 5 + 1 = 2020 and a record
    // of 2024 falls into bucket 4.
    QTest::newRow("years end at the current year")
        << yearly << 2024 << 1 << 5 << "2024-12-31 23:59:59" << 4 << fiveYears;
    QTest::newRow("years: first year's first second")
        << yearly << 2024 << 1 << 5 << "2020-01-01 00:00:00" << 0 << fiveYears;
    QTest::newRow("years: one before out") << yearly << 2024 << 1 << 5 << "2019-12-31 23:59:59" << -1 << fiveYears;
    QTest::newRow("years: next year out") << yearly << 2024 << 1 << 5 << "2025-01-01 00:00:00" << -1 << fiveYears;
    QTest::newRow("one year") << yearly << 2024 << 1 << 1 << "2024-06-01 12:00:00" << 0 << QStringList{"2024年"};
}

void TestComparisonData::buckets() {
    QFETCH(int, view);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, yearCount);
    QFETCH(QString, addtime);
    QFETCH(int, bucket);
    QFETCH(QStringList, labels);

    TestApp app;
    AppState& state = app.state();
    app.signIn();
    insert(state, state.ledgerId, addtime, QStringLiteral("工资"), 10, 4);
    const ComparisonRequest r = request(ComparisonView(view), year, month, yearCount);
    // Comes before the sums on purpose: the expected vectors below take their size from labels,
    // and a mismatch ends the test here.
    QCOMPARE(comparisonBuckets(r).labels, labels);

    // The aggregation takes the flag by reference and can be stopped through it; left false, it
    // runs to its end.
    std::atomic<bool> cancel{false};
    const ComparisonResult result = aggregateComparison(state.mainDb, state.ledgerId, r, cancel);
    QVector<double> income(labels.size(), 0.0);
    QVector<double> expense(labels.size(), 0.0);
    // Bucket -1 leaves both expected vectors at zero, so a record outside the period must not show
    // up in any bucket. Otherwise 10 and 4 stand in one bucket and the rest stay 0.
    if (bucket >= 0) {
        income[bucket] = 10;
        expense[bucket] = 4;
    }
    QCOMPARE(result.income, income);
    QCOMPARE(result.expense, expense);
    // One record makes one group, or none if it lies outside the period. The size is checked first
    // because first() must not be called on an empty list.
    QCOMPARE(result.groups.size(), bucket >= 0 ? 1 : 0);
    if (bucket >= 0)
        QCOMPARE(result.groups.first().bucket, bucket);
}

// Four records of the signed-in ledger and one of another are read three times, without a filter,
// with a category and with a category that does not exist, and then once with the cancel flag set.
void TestComparisonData::categoryFilterAndOtherLedger() {
    TestApp app;
    AppState& state = app.state();
    const qint64 other = app.addLedger(QStringLiteral("别人的账本"));
    app.signIn();
    insert(state, state.ledgerId, QStringLiteral("2024-03-05 08:00:00"), QStringLiteral("餐饮"), 0, 12.5);
    insert(state, state.ledgerId, QStringLiteral("2024-03-05 09:00:00"), QStringLiteral("餐饮"), 1, 2);
    insert(state, state.ledgerId, QStringLiteral("2024-03-05 10:00:00"), QStringLiteral("工资"), 100, 0);
    insert(state, state.ledgerId, QStringLiteral("2024-03-07 10:00:00"), QVariant(), 3, 0);
    insert(state, other, QStringLiteral("2024-03-05 10:00:00"), QStringLiteral("餐饮"), 500, 500);
    std::atomic<bool> cancel{false};

    ComparisonRequest r = request(ComparisonView::Daily, 2024, 3);
    ComparisonResult all = aggregateComparison(state.mainDb, state.ledgerId, r, cancel);
    // Index 4 is 5 March. Income is 0 + 1 + 100 = 101 and expense 12.5 + 2 + 0 = 14.5; the other
    // ledger's record of the same day would add 500 to both.
    QCOMPARE(all.income[4], 101.0);
    QCOMPARE(all.expense[4], 14.5);
    // A record without a category still counts in the chart.
    QCOMPARE(all.income[6], 3.0);
    // The two 餐饮 records of 5 March share a group; 工资 on that day and the record without a
    // category on 7 March make the other two.
    QCOMPARE(all.groups.size(), 3);

    r.category = QStringLiteral("餐饮");
    ComparisonResult one = aggregateComparison(state.mainDb, state.ledgerId, r, cancel);
    // The filter drops the 100 of 工资 and, on 7 March, the record without a category, which belongs
    // to no named one.
    QCOMPARE(one.income[4], 1.0);
    QCOMPARE(one.expense[4], 14.5);
    QCOMPARE(one.income[6], 0.0);
    // A category text that looks like SQL is only a value.
    r.category = QStringLiteral("x' OR '1'='1");
    // No record carries this text as its category, so nothing matches. Read as part of the
    // statement, its OR would be true for every record.
    QCOMPARE(aggregateComparison(state.mainDb, state.ledgerId, r, cancel).groups.size(), 0);

    // Set before the call, so the run is asked to stop from the start. Only the cancelled mark is
    // checked; the sums of such a run are not relied on.
    cancel = true;
    QVERIFY(
        aggregateComparison(state.mainDb, state.ledgerId, request(ComparisonView::Daily, 2024, 3), cancel).cancelled);
}

void TestComparisonData::quartersSumTheirMonths() {
    TestApp app;
    AppState& state = app.state();
    const qint64 other = app.addLedger(QStringLiteral("别人的账本"));
    app.signIn();
    insert(state, state.ledgerId, QStringLiteral("2024-01-05 08:00:00"), QStringLiteral("工资"), 100, 0);
    insert(state, state.ledgerId, QStringLiteral("2024-03-31 23:59:59"), QStringLiteral("工资"), 50, 0);
    insert(state, state.ledgerId, QStringLiteral("2024-04-01 00:00:00"), QStringLiteral("工资"), 10, 0);
    insert(state, state.ledgerId, QStringLiteral("2024-02-10 12:00:00"), QStringLiteral("餐饮"), 0, 12.5);
    insert(state, state.ledgerId, QStringLiteral("2024-01-07 10:00:00"), QVariant(), 3, 0);
    // QString("") is empty but not null, unlike the QVariant() above. The expected groups depend
    // on the two being stored differently.
    insert(state, state.ledgerId, QStringLiteral("2024-03-07 10:00:00"), QString(""), 4, 0);
    insert(state, other, QStringLiteral("2024-01-05 08:00:00"), QStringLiteral("工资"), 500, 500);
    std::atomic<bool> cancel{false};
    const ComparisonResult result =
        aggregateComparison(state.mainDb, state.ledgerId, request(ComparisonView::Quarterly, 2024), cancel);
    // Quarter 1 takes in 100 + 50 + 3 + 4 = 157, with the last second of March still in it; the
    // first second of April opens quarter 2 with 10. The other ledger's 500 is in neither.
    QCOMPARE(result.income, (QVector<double>{157, 10, 0, 0}));
    QCOMPARE(result.expense, (QVector<double>{12.5, 0, 0, 0}));
    // One group per category and quarter, in the order of the categories' bytes (no category first)
    // and then of the quarters; no category and an empty one stay apart.
    const QVector<ComparisonGroup> expected = {
        group(0, QString(), 3, 0), group(0, QStringLiteral(""), 4, 0), group(0, QStringLiteral("工资"), 150, 0),
        group(1, QStringLiteral("工资"), 10, 0), group(0, QStringLiteral("餐饮"), 0, 12.5)};
    // Equal sizes keep at(i) in range below. In UTF-8, 工 starts with byte E5 and 餐 with E9, which
    // puts 工资 before 餐饮, and both its quarters before the next category.
    QCOMPARE(result.groups.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const ComparisonGroup& got = result.groups.at(i);
        QCOMPARE(got.bucket, expected.at(i).bucket);
        QCOMPARE(got.category, expected.at(i).category);
        // QString compares a null and an empty string as equal, so the line above cannot tell
        // these two groups apart; isNull() can.
        QCOMPARE(got.category.isNull(), expected.at(i).category.isNull());
        QCOMPARE(got.income, expected.at(i).income);
        QCOMPARE(got.expense, expected.at(i).expense);
    }
}

// A row holds the category, one cell per bucket, a blank cell and the row's total. Cells are
// income minus expense: a bucket without records is blank and one that nets to 0 shows "0", while
// a total of 0 is left blank.
void TestComparisonData::table_data() {
    QTest::addColumn<QStringList>("categories");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QList<QStringList>>("rows");

    // Buckets 1-4; records: 餐饮 expense only, 工资 income, a category named 合计, an empty and a
    // missing category, one outside the list, and a net that comes to 0 exactly.
    const QString all = QStringLiteral("全部");
    // Only listed categories count: 107 is 100 + 7, without the 50 of 其他, and the 5 of the empty
    // category is missing from -30. The grand total is -30 + 107 = 77. 合计 appears twice, as a
    // category and as the total row after the blank one.
    QTest::newRow("all categories") << QStringList{"餐饮", "工资", "合计", "零和"} << all
                                    << QList<QStringList>{{"餐饮", "-30", "", "", "", "", "-30"},
                                                          {"工资", "", "100", "", "", "", "100"},
                                                          {"合计", "", "7", "", "", "", "7"},
                                                          {"零和", "", "", "0", "", "", ""},
                                                          {"", "", "", "", "", "", ""},
                                                          {"合计", "-30", "107", "", "", "", "77"}};
    // Without a list nothing is filtered out, so the single row takes all groups: 5 - 30 = -25 and
    // 100 + 7 + 50 = 157. Its total cell stays blank.
    QTest::newRow("empty list: one row, no totals")
        << QStringList{} << all << QList<QStringList>{{"全部", "-25", "157", "0", "", "", ""}};
    QTest::newRow("one category: its row total, no total row")
        << QStringList{"餐饮", "工资"} << QStringLiteral("餐饮")
        << QList<QStringList>{{"餐饮", "-30", "", "", "", "", "-30"}};
}

void TestComparisonData::table() {
    QFETCH(QStringList, categories);
    QFETCH(QString, chosen);
    QFETCH(QList<QStringList>, rows);
    const QStringList labels = {"第1季度", "第2季度", "第3季度", "第4季度"};
    QVector<ComparisonGroup> groups = {group(0, "餐饮", 0, 30), group(1, "工资", 100, 0),  group(1, "合计", 7, 0),
                                       group(0, "", 5, 0),      group(0, QString(), 0, 0), group(1, "其他", 50, 0),
                                       group(2, "零和", 10, 10)};
    if (chosen != QStringLiteral("全部")) // the statement brings only the chosen category
        groups = {group(0, chosen, 0, 30)};
    const ComparisonTable table = buildComparisonTable(categories, chosen, labels, groups);
    // Four labels make seven titles: the category in front, then the labels, an untitled gap and
    // the total.
    QCOMPARE(table.titles, (QStringList{"类别", "第1季度", "第2季度", "第3季度", "第4季度", "", "合计"}));
    QCOMPARE(table.rows, rows);
}

void TestComparisonData::emptyColumns() {
    const QStringList labels = {"1月", "2月", "3月", "4月"};
    // Month 3 has only a net of 0, month 4 only a category outside the list: 3 stays, 4 goes.
    const ComparisonTable table =
        buildComparisonTable({"餐饮", "工资"}, QStringLiteral("全部"), labels,
                             {group(0, "餐饮", 0, 0.5), group(2, "工资", 10, 10), group(3, "其他", 1, 0)});
    // The indexes are table columns, where column 0 is the category, so month n is column n. Month
    // 3 shows "0" in the row of 工资 although its total is blank, so the total row alone cannot
    // decide. The gap and total columns are not reported.
    QCOMPARE(emptyDataColumns(table), (QVector<int>{2, 4}));
    // With a single category its row decides; a negative net keeps the column.
    const ComparisonTable one =
        buildComparisonTable({"餐饮"}, QStringLiteral("餐饮"), labels, {group(1, "餐饮", 0, 9)});
    // 0 - 9 = -9 stands in column 2, so months 1, 3 and 4 are reported.
    QCOMPARE(emptyDataColumns(one), (QVector<int>{1, 3, 4}));
}

// Text that gives no usable number, or one below 10, falls back to 50000; a usable one loses its
// fraction.
void TestComparisonData::maxScale_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("scale");
    QTest::newRow("list value") << "30000" << qint64(30000);
    QTest::newRow("cut toward zero") << "1234.9" << qint64(1234);
    QTest::newRow("10 is the least") << "10" << qint64(10);
    QTest::newRow("below 10") << "9.99" << qint64(50000);
    QTest::newRow("no number") << "abc" << qint64(50000);
    QTest::newRow("negative") << "-5" << qint64(50000);
    QTest::newRow("empty") << "" << qint64(50000);
    // More than 32 bits can hold, so the scale has to stay a qint64 all the way. The next row is
    // too large even for that and must fall back rather than wrap around.
    QTest::newRow("beyond 32 bits") << "99999999999" << qint64(99999999999);
    QTest::newRow("beyond 64 bits") << "99999999999999999999999" << qint64(50000);
}

void TestComparisonData::maxScale() {
    QFETCH(QString, text);
    QFETCH(qint64, scale);
    QCOMPARE(maxScaleFromText(text), scale);
}

// Each view keeps its own key, and a view with none reads as 5000, which is not the 50000 that
// unusable text gives. Daily is read after the other two are written to show that their values do
// not leak into it.
void TestComparisonData::maxScaleFile() {
    TestApp app;
    AppState& state = app.state();
    QCOMPARE(readMaxScaleText(state, ComparisonView::Monthly), QStringLiteral("5000"));
    QVERIFY(writeMaxScale(state, ComparisonView::Monthly, 30000));
    QVERIFY(writeMaxScale(state, ComparisonView::Yearly, 99999999999));
    QCOMPARE(readMaxScaleText(state, ComparisonView::Monthly), QStringLiteral("30000"));
    QCOMPARE(readMaxScaleText(state, ComparisonView::Daily), QStringLiteral("5000"));
    // Compares whole bytes: the section name in GBK, CRLF line ends, and only the keys of the two
    // views written, b for monthly and d for yearly.
    QCOMPARE(readFileBytes(state.dataDir + QStringLiteral("qvzb.ini")),
             Gbk::encode(QStringLiteral("[Orvinta记账本]\r\nb=30000\r\nd=99999999999\r\n")));
}

// No widget is used, so a main without a GUI application is enough. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestComparisonData)
#include "TestComparisonData.moc"
