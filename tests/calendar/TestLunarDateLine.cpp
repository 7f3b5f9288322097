/*
 * Pins the conversion from Gregorian to lunar dates and the text built from it. Data-driven rows
 * fix single days, pattern codes and finished lines, and each row passes through formatLunarDate
 * or lunarDateLine. A last test then walks toLunar through the whole supported range, 1900-01-31
 * to 2101-01-28, and compares the year starts and leap months it finds with a built-in list.
 * Outside that range there is no lunar date, so formatted text is empty and a line keeps only its
 * weekday.
 */
#include "calendar/LunarCalendar.h"
#include "calendar/LunarDateLine.h"

#include <QMap>
#include <QtTest>

namespace {

// Uses all four codes: %Y the year name, %S its animal, %M the month and %D the day. The brackets
// and 年 are plain text that is copied through.
const QString kLongPattern = QStringLiteral("%Y（%S）年 %M %D");

// Spring Festival and leap month (0: none) of every lunar year from 1901 to 2100, as the official calendar
// has them.
const char kYearFacts[] = R"(
1901-02-19/0 1902-02-08/0 1903-01-29/5 1904-02-16/0 1905-02-04/0 1906-01-25/4 1907-02-13/0 1908-02-02/0
1909-01-22/2 1910-02-10/0 1911-01-30/6 1912-02-18/0 1913-02-06/0 1914-01-26/5 1915-02-14/0 1916-02-03/0
1917-01-23/2 1918-02-11/0 1919-02-01/7 1920-02-20/0 1921-02-08/0 1922-01-28/5 1923-02-16/0 1924-02-05/0
1925-01-24/4 1926-02-13/0 1927-02-02/0 1928-01-23/2 1929-02-10/0 1930-01-30/6 1931-02-17/0 1932-02-06/0
1933-01-26/5 1934-02-14/0 1935-02-04/0 1936-01-24/3 1937-02-11/0 1938-01-31/7 1939-02-19/0 1940-02-08/0
1941-01-27/6 1942-02-15/0 1943-02-05/0 1944-01-25/4 1945-02-13/0 1946-02-02/0 1947-01-22/2 1948-02-10/0
1949-01-29/7 1950-02-17/0 1951-02-06/0 1952-01-27/5 1953-02-14/0 1954-02-03/0 1955-01-24/3 1956-02-12/0
1957-01-31/8 1958-02-18/0 1959-02-08/0 1960-01-28/6 1961-02-15/0 1962-02-05/0 1963-01-25/4 1964-02-13/0
1965-02-02/0 1966-01-21/3 1967-02-09/0 1968-01-30/7 1969-02-17/0 1970-02-06/0 1971-01-27/5 1972-02-15/0
1973-02-03/0 1974-01-23/4 1975-02-11/0 1976-01-31/8 1977-02-18/0 1978-02-07/0 1979-01-28/6 1980-02-16/0
1981-02-05/0 1982-01-25/4 1983-02-13/0 1984-02-02/10 1985-02-20/0 1986-02-09/0 1987-01-29/6 1988-02-17/0
1989-02-06/0 1990-01-27/5 1991-02-15/0 1992-02-04/0 1993-01-23/3 1994-02-10/0 1995-01-31/8 1996-02-19/0
1997-02-07/0 1998-01-28/5 1999-02-16/0 2000-02-05/0 2001-01-24/4 2002-02-12/0 2003-02-01/0 2004-01-22/2
2005-02-09/0 2006-01-29/7 2007-02-18/0 2008-02-07/0 2009-01-26/5 2010-02-14/0 2011-02-03/0 2012-01-23/4
2013-02-10/0 2014-01-31/9 2015-02-19/0 2016-02-08/0 2017-01-28/6 2018-02-16/0 2019-02-05/0 2020-01-25/4
2021-02-12/0 2022-02-01/0 2023-01-22/2 2024-02-10/0 2025-01-29/6 2026-02-17/0 2027-02-06/0 2028-01-26/5
2029-02-13/0 2030-02-03/0 2031-01-23/3 2032-02-11/0 2033-01-31/11 2034-02-19/0 2035-02-08/0 2036-01-28/6
2037-02-15/0 2038-02-04/0 2039-01-24/5 2040-02-12/0 2041-02-01/0 2042-01-22/2 2043-02-10/0 2044-01-30/7
2045-02-17/0 2046-02-06/0 2047-01-26/5 2048-02-14/0 2049-02-02/0 2050-01-23/3 2051-02-11/0 2052-02-01/8
2053-02-19/0 2054-02-08/0 2055-01-28/6 2056-02-15/0 2057-02-04/0 2058-01-24/4 2059-02-12/0 2060-02-02/0
2061-01-21/3 2062-02-09/0 2063-01-29/7 2064-02-17/0 2065-02-05/0 2066-01-26/5 2067-02-14/0 2068-02-03/0
2069-01-23/4 2070-02-11/0 2071-01-31/8 2072-02-19/0 2073-02-07/0 2074-01-27/6 2075-02-15/0 2076-02-05/0
2077-01-24/4 2078-02-12/0 2079-02-02/0 2080-01-22/3 2081-02-09/0 2082-01-29/7 2083-02-17/0 2084-02-06/0
2085-01-26/5 2086-02-14/0 2087-02-03/0 2088-01-24/4 2089-02-10/0 2090-01-30/8 2091-02-18/0 2092-02-07/0
2093-01-27/6 2094-02-15/0 2095-02-05/0 2096-01-25/4 2097-02-12/0 2098-02-01/0 2099-01-21/2 2100-02-09/0
)";

// Noon is the default because most rows are about a date alone; rows about the edges of a day pass
// their own time.
QDateTime at(int y, int m, int d, int h = 12, int min = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

} // namespace

// Qt Test runs the private slots as tests and pairs each one with the slot of the same name ending
// in _data, whose rows it repeats the test for. Renaming one of a pair without the other cuts the
// test off from its rows.
class TestLunarDateLine : public QObject {
    Q_OBJECT

private slots:
    void knownDays_data();
    void knownDays();
    void patterns_data();
    void patterns();
    void lines_data();
    void lines();
    void outsideTheTable();
    void everyDayOfTheTable();
};

// The expected text holds year name, animal, month and day with a blank between them, in the order
// of the pattern used by knownDays().
void TestLunarDateLine::knownDays_data() {
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("expected");

    // Spring Festivals and their eves: the year name changes on 正月初一.
    QTest::newRow("1901 eve") << at(1901, 2, 18) << "庚子 鼠 腊月 三十";
    // One day after the eve all four parts change at once: year name, animal, month and day.
    QTest::newRow("1901 new year") << at(1901, 2, 19) << "辛丑 牛 正月 初一";
    QTest::newRow("1949 eve") << at(1949, 1, 28) << "戊子 鼠 腊月 三十";
    QTest::newRow("1949 new year") << at(1949, 1, 29) << "己丑 牛 正月 初一";
    // The last month of a year may have 29 or 30 days, so the eve is 廿九 here but 三十 in 1949. Both
    // lengths are covered.
    QTest::newRow("1987 eve") << at(1987, 1, 28) << "丙寅 虎 腊月 廿九";
    QTest::newRow("1987 new year") << at(1987, 1, 29) << "丁卯 兔 正月 初一";
    QTest::newRow("2000 eve") << at(2000, 2, 4) << "己卯 兔 腊月 廿九";
    QTest::newRow("2000 new year") << at(2000, 2, 5) << "庚辰 龙 正月 初一";
    QTest::newRow("2012 eve") << at(2012, 1, 22) << "辛卯 兔 腊月 廿九";
    QTest::newRow("2012 new year") << at(2012, 1, 23) << "壬辰 龙 正月 初一";
    QTest::newRow("2020 new year") << at(2020, 1, 25) << "庚子 鼠 正月 初一";
    QTest::newRow("2023 new year") << at(2023, 1, 22) << "癸卯 兔 正月 初一";
    QTest::newRow("2024 eve") << at(2024, 2, 9) << "癸卯 兔 腊月 三十";
    QTest::newRow("2024 new year") << at(2024, 2, 10) << "甲辰 龙 正月 初一";
    QTest::newRow("2025 eve") << at(2025, 1, 28) << "甲辰 龙 腊月 廿九";
    QTest::newRow("2025 new year") << at(2025, 1, 29) << "乙巳 蛇 正月 初一";
    QTest::newRow("2027 eve") << at(2027, 2, 5) << "丙午 马 腊月 廿九";
    QTest::newRow("2027 new year") << at(2027, 2, 6) << "丁未 羊 正月 初一";
    QTest::newRow("2033 new year") << at(2033, 1, 31) << "癸丑 牛 正月 初一";
    QTest::newRow("2057 eve") << at(2057, 2, 3) << "丙子 鼠 腊月 三十";
    QTest::newRow("2057 new year") << at(2057, 2, 4) << "丁丑 牛 正月 初一";
    QTest::newRow("2099 eve") << at(2099, 1, 20) << "戊午 马 腊月 三十";
    QTest::newRow("2099 new year") << at(2099, 1, 21) << "己未 羊 正月 初一";

    // 1 January still belongs to the year that began at the previous Spring Festival.
    QTest::newRow("2024-01-01") << at(2024, 1, 1) << "癸卯 兔 冬月 二十";

    // Leap months: named after the month they follow, which ends first.
    QTest::newRow("2023 before leap") << at(2023, 3, 21) << "癸卯 兔 二月 三十";
    // The leap month repeats the number of the month before it with 闰 in front. It runs from 22
    // March to 19 April, 10 + 19 = 29 days, so 20 April opens 三月.
    QTest::newRow("2023 leap first") << at(2023, 3, 22) << "癸卯 兔 闰二月 初一";
    QTest::newRow("2023 leap last") << at(2023, 4, 19) << "癸卯 兔 闰二月 廿九";
    QTest::newRow("2023 after leap") << at(2023, 4, 20) << "癸卯 兔 三月 初一";
    QTest::newRow("2020 leap") << at(2020, 5, 23) << "庚子 鼠 闰四月 初一";
    QTest::newRow("2020 after leap") << at(2020, 6, 21) << "庚子 鼠 五月 初一";
    QTest::newRow("2025 leap") << at(2025, 7, 25) << "乙巳 蛇 闰六月 初一";
    // A leap month after the eleventh takes the special name 冬月 as well, giving 闰冬月. The year list
    // below the tests' pattern has the same case as 2033-01-31/11.
    QTest::newRow("2033 leap") << at(2033, 12, 22) << "癸丑 牛 闰冬月 初一";
    QTest::newRow("2017 leap") << at(2017, 7, 23) << "丁酉 鸡 闰六月 初一";
    // The month before the leap month has 30 days here, and the leap month itself has 29: 26 July
    // to 23 August is 6 + 23 days.
    QTest::newRow("1987 before leap") << at(1987, 7, 25) << "丁卯 兔 六月 三十";
    QTest::newRow("1987 leap") << at(1987, 7, 26) << "丁卯 兔 闰六月 初一";
    QTest::newRow("1987 after leap") << at(1987, 8, 24) << "丁卯 兔 七月 初一";

    // Every form of day name within one month, across 29 February.
    QTest::newRow("day 2") << at(2024, 2, 11) << "甲辰 龙 正月 初二";
    // The tenth is 初十 and still takes the prefix of the first nine days; the prefix is dropped
    // from the eleventh on.
    QTest::newRow("day 10") << at(2024, 2, 19) << "甲辰 龙 正月 初十";
    QTest::newRow("day 11") << at(2024, 2, 20) << "甲辰 龙 正月 十一";
    QTest::newRow("day 19") << at(2024, 2, 28) << "甲辰 龙 正月 十九";
    // Day 1 is 10 February, so 29 February is day 20. The twentieth is written 二十, while the days
    // after it start with 廿. Leaving out the leap day would shift every later row of this group.
    QTest::newRow("day 20") << at(2024, 2, 29) << "甲辰 龙 正月 二十";
    QTest::newRow("day 21") << at(2024, 3, 1) << "甲辰 龙 正月 廿一";
    // 20 days in February and 9 in March make 29, so this month has no 三十 and 10 March is already
    // the first of the next one.
    QTest::newRow("day 29, short month") << at(2024, 3, 9) << "甲辰 龙 正月 廿九";
    QTest::newRow("next month") << at(2024, 3, 10) << "甲辰 龙 二月 初一";
    QTest::newRow("month 10") << at(2024, 11, 1) << "甲辰 龙 十月 初一";
    // Months 11 and 12 are expected as 冬月 and 腊月, not as numbers; month 10 in the row before is
    // still a plain number.
    QTest::newRow("month 11") << at(2024, 12, 1) << "甲辰 龙 冬月 初一";
    QTest::newRow("month 12") << at(2024, 12, 31) << "甲辰 龙 腊月 初一";

    // Days on which calendars computed from a coarser astronomical model go wrong.
    QTest::newRow("1954 new year") << at(1954, 2, 3) << "甲午 马 正月 初一";
    QTest::newRow("1999 month start") << at(1999, 1, 17) << "戊寅 虎 腊月 初一";
    QTest::newRow("2012 month start") << at(2012, 8, 17) << "壬辰 龙 七月 初一";
    QTest::newRow("2018 month end") << at(2018, 11, 7) << "戊戌 狗 九月 三十";
    QTest::newRow("2018 month start") << at(2018, 11, 8) << "戊戌 狗 十月 初一";
    QTest::newRow("2030 eve") << at(2030, 2, 2) << "己酉 鸡 腊月 三十";
    QTest::newRow("2057 new moon at midnight") << at(2057, 9, 28) << "丁丑 牛 九月 初一";

    // Only the date counts, not the time of day.
    QTest::newRow("last second of the eve") << at(2024, 2, 9, 23, 59, 59) << "癸卯 兔 腊月 三十";
    QTest::newRow("first second of the year") << at(2024, 2, 10, 0, 0, 0) << "甲辰 龙 正月 初一";

    // The first and last day of the table.
    QTest::newRow("first day") << at(1900, 1, 31) << "庚子 鼠 正月 初一";
    // Lunar year 2100 begins on 2100-02-09 and runs into January 2101, which is why the range ends
    // here and not on 31 December 2100.
    QTest::newRow("last day") << at(2101, 1, 28) << "庚申 猴 腊月 廿九";
}

void TestLunarDateLine::knownDays() {
    QFETCH(QDateTime, when);
    QFETCH(QString, expected);
    // One pattern with all four codes lets a single comparison check year, animal, month and day
    // together.
    QCOMPARE(formatLunarDate(when, QStringLiteral("%Y %S %M %D")), expected);
}

void TestLunarDateLine::patterns_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");

    // 2023-03-22: 癸卯 (兔) year, 闰二月初一.
    QTest::newRow("long") << kLongPattern << "癸卯（兔）年 闰二月 初一";
    // The day chosen for these rows lies in a leap month, so %M has to bring its 闰 along without a
    // code of its own.
    QTest::newRow("month and day") << "%M %D"
                                   << "闰二月 初一";
    QTest::newRow("no codes") << "农历"
                              << "农历";
    QTest::newRow("empty") << ""
                           << "";
    // Each occurrence of a code is replaced, in any order and with nothing put between them.
    QTest::newRow("repeated codes") << "%D%D%Y"
                                    << "初一初一癸卯";
    // Codes are case-sensitive: %y and %d are not %Y and %D, and they stay in the text with their
    // percent sign.
    QTest::newRow("unknown code copied") << "%y %x %d"
                                         << "%y %x %d";
    // A doubled percent sign is no escape. The first one is followed by no code letter and is
    // copied; the second one then forms %D with the letter after it.
    QTest::newRow("percent before a code") << "%%D"
                                           << "%初一";
    // A percent sign at the very end has no letter after it and must be copied without reading
    // past the pattern.
    QTest::newRow("trailing percent") << "%S%"
                                      << "兔%";
}

void TestLunarDateLine::patterns() {
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    QCOMPARE(formatLunarDate(at(2023, 3, 22), pattern), expected);
}

// A line is the formatted lunar text, one blank, and the weekday. Together the rows cover all
// seven weekdays.
void TestLunarDateLine::lines_data() {
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");

    QTest::newRow("entry window") << at(2024, 2, 10) << kLongPattern << "甲辰（龙）年 正月 初一 星期六";
    // Sunday is written 星期天, not with a number as the other six days are.
    QTest::newRow("Sunday") << at(2024, 2, 11) << kLongPattern << "甲辰（龙）年 正月 初二 星期天";
    QTest::newRow("loan edit window") << at(2023, 3, 22) << "%M %D"
                                      << "闰二月 初一 星期三";
    QTest::newRow("Monday") << at(2024, 2, 12) << "%D"
                            << "初三 星期一";
    QTest::newRow("Tuesday") << at(2024, 2, 13) << "%D"
                             << "初四 星期二";
    QTest::newRow("Wednesday") << at(2024, 2, 14) << "%D"
                               << "初五 星期三";
    QTest::newRow("Thursday") << at(2024, 2, 15) << "%D"
                              << "初六 星期四";
    QTest::newRow("Friday") << at(2024, 2, 16) << "%D"
                            << "初七 星期五";
    // Without lunar text the line is the weekday alone, with no blank before it.
    QTest::newRow("empty pattern") << at(2024, 2, 11) << ""
                                   << "星期天";
    // The weekday comes from the Gregorian date and does not need the table, so it remains when
    // the lunar part is missing. This is the day just before the first supported one.
    QTest::newRow("before the table") << at(1900, 1, 30) << kLongPattern << "星期二";
    QTest::newRow("after the table") << at(2101, 1, 29) << kLongPattern << "星期六";
    QTest::newRow("long before") << at(1850, 6, 2) << kLongPattern << "星期天";
    // An invalid date has no weekday either, so here the whole line is empty.
    QTest::newRow("invalid") << QDateTime() << kLongPattern << "";
}

void TestLunarDateLine::lines() {
    QFETCH(QDateTime, when);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    QCOMPARE(lunarDateLine(when, pattern), expected);
}

void TestLunarDateLine::outsideTheTable() {
    // The two days that touch the table from outside catch an off-by-one at its ends; the others
    // are far-off dates and a null date.
    for (const QDate& date : {QDate(1900, 1, 30), QDate(2101, 1, 29), QDate(1, 1, 1), QDate(9999, 12, 31), QDate()}) {
        QVERIFY2(!toLunar(date).has_value(), qPrintable(date.toString(Qt::ISODate)));
        // The pattern starts with plain text on purpose. Without a lunar date the result must be
        // entirely empty; copying 农历 and dropping only the code would fail here.
        QCOMPARE(formatLunarDate(QDateTime(date, QTime(12, 0)), QStringLiteral("农历%Y")), QString());
    }
    QCOMPARE(formatLunarDate(QDateTime(), QStringLiteral("%Y")), QString());
}

// Walks the whole table day by day: the calendar must run without gaps, and every year must begin and place
// its leap month as the official calendar does.
void TestLunarDateLine::everyDayOfTheTable() {
    // Both maps are filled during the walk, keyed by lunar year, and compared with the list only
    // after it.
    QMap<int, QDate> springFestival;
    QMap<int, int> leapMonth;

    // These limits must match the table in the calendar: outsideTheTable() expects the day before
    // the first and the day after the last to have no lunar date.
    const QDate first(1900, 1, 31);
    const QDate last(2101, 1, 28);
    std::optional<LunarDate> previous;
    for (QDate date = first; date <= last; date = date.addDays(1)) {
        // The byte array has to stay alive for the whole pass, because the pointer taken from it
        // is the failure message of the checks below.
        const QByteArray whereText = date.toString(Qt::ISODate).toLatin1();
        const char* where = whereText.constData();
        const std::optional<LunarDate> lunar = toLunar(date);
        QVERIFY2(lunar.has_value(), where);
        // The first day has no predecessor and skips the comparison.
        if (previous) {
            // A day number one higher means the same month goes on, so year, month and leap flag
            // must all be unchanged.
            if (lunar->day == previous->day + 1) {
                QVERIFY2(lunar->year == previous->year && lunar->month == previous->month &&
                             lunar->leap == previous->leap,
                         where);
            } else {
                // Otherwise a new month has begun. It must start at day 1, and the one that ended
                // must have had 29 or 30 days.
                QVERIFY2(lunar->day == 1 && (previous->day == 29 || previous->day == 30), where);
                // Three kinds of month start are allowed. A leap month keeps year and number of
                // the ordinary month before it. Month 1 follows month 12 and raises the year:
                // 2024-02-09 is year 2023, month 12, day 30, and the next day is 2024, month 1,
                // day 1. Any other month is one higher than the last, which also holds after a
                // leap month: 闰二月 has number 2, and 3 follows.
                if (lunar->leap)
                    QVERIFY2(lunar->year == previous->year && lunar->month == previous->month && !previous->leap,
                             where);
                else if (lunar->month == 1)
                    QVERIFY2(lunar->year == previous->year + 1 && previous->month == 12, where);
                else
                    QVERIFY2(lunar->year == previous->year && lunar->month == previous->month + 1, where);
            }
        }
        // The leap flag is tested too, so that a leap first month could not overwrite the real
        // start of the year.
        if (lunar->month == 1 && lunar->day == 1 && !lunar->leap)
            springFestival.insert(lunar->year, date);
        if (lunar->leap) {
            // On the first leap day of a year the map has no entry, and the default makes the
            // check pass. From then on the stored number is compared, so a second leap month with
            // another number fails.
            QVERIFY2(leapMonth.value(lunar->year, lunar->month) == lunar->month, where); // one leap month a year
            leapMonth.insert(lunar->year, lunar->month);
        }
        previous = lunar;
    }

    // The raw text begins and ends with a line break and mixes blanks with line breaks; splitting
    // on runs of white space and skipping empty parts leaves just the entries.
    const QStringList facts =
        QString::fromLatin1(kYearFacts).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // Makes sure that the loop below really covers 1901 to 2100 and does not pass on a list that
    // was cut short or split wrongly.
    QCOMPARE(facts.size(), 200);
    for (const QString& fact : facts) {
        const QDate date = QDate::fromString(fact.section(u'/', 0, 0), Qt::ISODate);
        // A lunar year carries the number of the Gregorian year in which it begins, so the
        // festival's own year serves as the key.
        const int year = date.year();
        // A year whose start was never found yields a null date, which equals no entry of the
        // list.
        QCOMPARE(springFestival.value(year), date);
        // A year without a leap month is absent from the map and gives 0, the same mark the list
        // uses. For 2023-01-22/2 the walk must have stored 2.
        QCOMPARE(leapMonth.value(year, 0), fact.section(u'/', 1, 1).toInt());
    }
}

// Runs without a GUI application, which is enough because nothing here creates a widget.
QTEST_GUILESS_MAIN(TestLunarDateLine)
#include "TestLunarDateLine.moc"
