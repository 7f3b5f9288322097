/*
 * Checks the date arithmetic, status labels and filter state behind the journal's period choices,
 * without a database or a window. periodSelection() turns a period and a given moment into a
 * range, a label and a day count, and JournalFilter::applyPeriod() takes that result over. Label
 * texts build on each other in the same way, since dateRangeLabel() can continue the text of an
 * earlier search. The current time is passed in as a fixed value, so the results do not depend on
 * the day the tests run.
 */
#include "journal/JournalFilter.h"
#include "journal/JournalPeriods.h"
#include "storage/DateTimeText.h"

#include <QTest>

class TestJournalPeriods : public QObject {
    Q_OBJECT
private slots:
    void periodRanges_data();
    void periodRanges();
    void menuOrder();
    void loadModes_data();
    void loadModes();
    void dateRangeDayCount_data();
    void dateRangeDayCount();
    void labels();
    void filterCommands();
    void initialDateBoxes();
};

void TestJournalPeriods::periodRanges_data() {
    // The period travels as an int, so QFETCH needs no registered meta type for the enum.
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("days");

    // Single-day periods run from midnight to 23:59:59 and report a day count of 0, not 1.
    QTest::newRow("today") << int(JournalPeriod::Today) << "2024-06-08 14:30:00"
                           << "2024-06-08 00:00:00"
                           << "2024-06-08 23:59:59"
                           << "今天的账目" << 80 << 0;
    // 2024 is a leap year, so the day before 1 March is 29 February.
    QTest::newRow("yesterday across leap day") << int(JournalPeriod::Yesterday) << "2024-03-01 09:00:00"
                                               << "2024-02-29 00:00:00"
                                               << "2024-02-29 23:59:59"
                                               << "昨天的账目" << 80 << 0;
    // Midnight already belongs to the new day, so yesterday is the last day of the old year.
    QTest::newRow("yesterday across year") << int(JournalPeriod::Yesterday) << "2024-01-01 00:00:00"
                                           << "2023-12-31 00:00:00"
                                           << "2023-12-31 23:59:59"
                                           << "昨天的账目" << 80 << 0;
    // Unlike the day and month periods, this one goes back exactly seven days from the given
    // moment and is not widened to whole days.
    QTest::newRow("last 7 days keeps the clock") << int(JournalPeriod::Last7Days) << "2024-06-08 14:30:00"
                                                 << "2024-06-01 14:30:00"
                                                 << "2024-06-08 14:30:00"
                                                 << "最近7天的账目" << 110 << 7;
    // Ten days back from 10 March is 29 February, and twenty more is 9 February.
    QTest::newRow("last 30 days across months") << int(JournalPeriod::Last30Days) << "2024-03-10 08:07:09"
                                                << "2024-02-09 08:07:09"
                                                << "2024-03-10 08:07:09"
                                                << "最近30天的账目" << 120 << 30;
    // The range ends with the current day, not with the month, so on the 10th it counts 10 days.
    QTest::newRow("this month") << int(JournalPeriod::ThisMonth) << "2024-06-10 11:00:00"
                                << "2024-06-01 00:00:00"
                                << "2024-06-10 23:59:59"
                                << "本月的账目" << 80 << 10;
    // February has no 31st. The range must still cover the whole month, the 1st to the 29th, and
    // not slip back into March.
    QTest::newRow("last month from the 31st") << int(JournalPeriod::LastMonth) << "2024-03-31 12:00:00"
                                              << "2024-02-01 00:00:00"
                                              << "2024-02-29 23:59:59"
                                              << "上月的账目" << 80 << 29;
    // The year has to step back along with the month.
    QTest::newRow("last month in january") << int(JournalPeriod::LastMonth) << "2024-01-15 12:00:00"
                                           << "2023-12-01 00:00:00"
                                           << "2023-12-31 23:59:59"
                                           << "上月的账目" << 80 << 31;
    QTest::newRow("last month, common february") << int(JournalPeriod::LastMonth) << "2023-03-30 12:00:00"
                                                 << "2023-02-01 00:00:00"
                                                 << "2023-02-28 23:59:59"
                                                 << "上月的账目" << 80 << 28;
}

void TestJournalPeriods::periodRanges() {
    QFETCH(int, period);
    QFETCH(QString, now);
    const PeriodSelection s = periodSelection(JournalPeriod(period), parseDateTime(now));
    QVERIFY(s.hasRange);
    // QTEST compares with the column of that name in the current data row.
    QTEST(s.range.from, "from");
    QTEST(s.range.to, "to");
    QTEST(s.label.text, "label");
    QTEST(s.label.width, "width");
    QTEST(s.dayCount, "days");
}

void TestJournalPeriods::menuOrder() {
    QStringList texts;
    for (JournalPeriod p : journalPeriods())
        texts << periodMenuText(p);
    QCOMPARE(texts, QStringList({"所有记录", "今天", "昨天", "最近7天", "最近30天", "本月", "上月"}));
    const PeriodSelection all = periodSelection(JournalPeriod::All, parseDateTime("2024-06-08 14:30:00"));
    // With hasRange false there are no bounds to apply; the label and a day count of 0 are still
    // set.
    QVERIFY(!all.hasRange);
    QCOMPARE(all.label.text, QStringLiteral("所有记录"));
    QCOMPARE(all.label.width, 70);
    QCOMPARE(all.dayCount, 0);
}

// One letter selects the period for the first load, the same letter doubled the one for the reload
// after adding a record. Each row expects the same period from both.
void TestJournalPeriods::loadModes_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("afterAdd");
    QTest::addColumn<int>("period"); // -1: nothing loads
    QTest::newRow("a") << "a"
                       << "aa" << int(JournalPeriod::All);
    QTest::newRow("b") << "b"
                       << "bb" << int(JournalPeriod::Today);
    QTest::newRow("c") << "c"
                       << "cc" << int(JournalPeriod::Yesterday);
    QTest::newRow("d") << "d"
                       << "dd" << int(JournalPeriod::ThisMonth);
    // A recognised letter that loads nothing gives the same result as an unknown one.
    QTest::newRow("e") << "e"
                       << "ee" << -1;
    // Neither is accepted: zz is no single-letter mode, and ab has two letters but not the same
    // one twice.
    QTest::newRow("garbage") << "zz"
                             << "ab" << -1;
    QTest::newRow("empty") << ""
                           << "" << -1;
}

void TestJournalPeriods::loadModes() {
    QFETCH(QString, mode);
    QFETCH(QString, afterAdd);
    QFETCH(int, period);
    const auto first = periodForLoadMode(mode);
    const auto reload = periodForLoadModeAfterAdd(afterAdd);
    // An empty optional is mapped to -1 so that both outcomes fit one int column; it is
    // dereferenced only when it holds a period.
    QCOMPARE(first ? int(*first) : -1, period);
    QCOMPARE(reload ? int(*reload) : -1, period);
    // The two settings are not interchangeable.
    QVERIFY(!periodForLoadMode(afterAdd));
}

// The expected counts are the difference between the two dates plus one, so both end days are
// included: 1 to 15 June is 14 + 1 = 15.
void TestJournalPeriods::dateRangeDayCount_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("days");
    QTest::newRow("half a month") << "2024-06-01 00:00:00"
                                  << "2024-06-15 23:59:59" << 15;
    QTest::newRow("one day") << "2024-06-01 00:00:00"
                             << "2024-06-01 23:59:59" << 1;
    QTest::newRow("same moment") << "2024-06-01 12:00:00"
                                 << "2024-06-01 12:00:00" << 1;
    // One day back gives -1 + 1 = 0.
    QTest::newRow("just reversed") << "2024-06-02 00:00:01"
                                   << "2024-06-01 00:00:00" << 0;
    // Fourteen days back gives -14 + 1 = -13; a reversed range is not clamped to zero.
    QTest::newRow("reversed") << "2024-06-15 23:59:59"
                              << "2024-06-01 00:00:00" << -13;
    // 28 February, 29 February and 1 March make three days; a common year would give two.
    QTest::newRow("across leap day") << "2024-02-28 00:00:00"
                                     << "2024-03-01 00:00:00" << 3;
}

void TestJournalPeriods::dateRangeDayCount() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    // The leading :: is needed, because inside the class the plain name finds this test method and
    // not the function under test.
    QTEST(::dateRangeDayCount(parseDateTime(from), parseDateTime(to)), "days");
}

void TestJournalPeriods::labels() {
    const StatusLabel field = fieldSearchLabel("收支类别", "包含", "餐");
    QCOMPARE(field.text, QStringLiteral("根据收支类别包含：餐 的筛选"));
    QCOMPARE(field.width, 300);
    QCOMPARE(fieldSearchLabel("经手人", "不包含", "张").text, QStringLiteral("根据经手人不包含：张 的筛选"));

    const QDateTime from = parseDateTime("2024-06-01 00:00:00");
    const QDateTime to = parseDateTime("2024-06-30 23:59:59");
    // The earlier text loses its closing 的筛选 but keeps the space before it; then come the joining
    // word, the time range and a new closing 的筛选. A period label has no such space, so the joining
    // word follows it directly.
    const StatusLabel combined = dateRangeLabel(true, field.text, "并且", from, to);
    QCOMPARE(combined.text,
             QStringLiteral("根据收支类别包含：餐 并且 记账时间从 2024-06-01 00:00:00 到 2024-06-30 23:59:59 的筛选"));
    QCOMPARE(combined.width, 650);
    // Part 0 may show a period label by then; it is continued as it is.
    QCOMPARE(dateRangeLabel(true, "今天的账目", "或者", from, to).text,
             QStringLiteral("今天的账目或者 记账时间从 2024-06-01 00:00:00 到 2024-06-30 23:59:59 的筛选"));
    // A second combined search removes every earlier "的筛选".
    QCOMPARE(dateRangeLabel(true, combined.text, "或者", from, to).text.count("的筛选"), 1);

    // With false as first argument the earlier text and the joining word are ignored and the label
    // starts afresh.
    const StatusLabel alone = dateRangeLabel(false, field.text, "并且", from, to);
    QCOMPARE(alone.text, QStringLiteral("根据记账时间从 2024-06-01 00:00:00 到 2024-06-30 23:59:59 的筛选"));
    QCOMPARE(alone.width, 400);
}

void TestJournalPeriods::filterCommands() {
    // One filter goes through the whole sequence, so each check depends on the state left by the
    // steps before it.
    JournalFilter f;
    QVERIFY(f.applyFieldSearch("收支类别", "餐"));
    QCOMPARE(f.kind, QStringLiteral("收支类别"));
    QVERIFY(f.fieldSearchActive);

    // A period keeps the field-search flag and clears the combination.
    f.applyDateRange(Combination::Or, parseDateTime("2024-06-01 00:00:00"), parseDateTime("2024-06-15 23:59:59"));
    // The date range replaces the kind set by the field search.
    QCOMPARE(f.kind, JournalFilter::kTimeKind);
    QCOMPARE(f.combination, Combination::Or);
    QCOMPARE(f.dayCount, 15);
    // Milliseconds, which the date boxes do not show, do not count.
    f.applyDateRange(Combination::Or, parseDateTime("2024-06-01 10:00:00").addMSecs(500),
                     parseDateTime("2024-06-02 10:00:00"));
    // The span is half a second short of 24 hours but still counts as one full day, plus one.
    QCOMPARE(f.dayCount, 2);
    f.applyPeriod(periodSelection(JournalPeriod::Last7Days, parseDateTime("2024-06-08 14:30:00")));
    QCOMPARE(f.combination, Combination::None);
    // Taken from the selection, where the last seven days count as 7, replacing the 2 of the date
    // range.
    QCOMPARE(f.dayCount, 7);
    QVERIFY(f.fieldSearchActive);
    f.applyPeriod(periodSelection(JournalPeriod::Today, parseDateTime("2024-06-08 14:30:00")));
    // Today carries a count of 0, which must overwrite the 7 and not leave it standing.
    QCOMPARE(f.dayCount, 0);

    // An empty search text changes nothing but the flag.
    const JournalFilter before = f;
    // The rejected search must not store its field name either: kind and range are compared with
    // the copy taken before.
    QVERIFY(!f.applyFieldSearch("备注", ""));
    QVERIFY(!f.fieldSearchActive);
    QCOMPARE(f.kind, before.kind);
    QCOMPARE(f.range, before.range);

    f.applyPeriod(periodSelection(JournalPeriod::All, parseDateTime("2024-06-08 14:30:00")));
    // Choosing all records is expressed by an empty kind.
    QVERIFY(f.kind.isEmpty());
}

void TestJournalPeriods::initialDateBoxes() {
    // The range starts at midnight on the first of the month. 29 February 2024 is both the given
    // day and the last of its month, and the range ends with its last second.
    const auto [from, to] = initialDateRange(parseDateTime("2024-02-29 10:11:12"));
    QCOMPARE(from, parseDateTime("2024-02-01 00:00:00"));
    QCOMPARE(to, parseDateTime("2024-02-29 23:59:59"));
}

// Nothing here creates a widget, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestJournalPeriods)
#include "TestJournalPeriods.moc"
