/*
 * Turns a Gregorian day into a lunar date by counting days from the first day of lunar 1900. Small
 * helpers decode a year's entry into month lengths, which are summed at compile time into a table
 * of year starts. toLunar finds the year by searching that table for the day offset, then
 * subtracts month lengths in calendar order until the remainder falls inside a month.
 */
#include "LunarCalendar.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// One entry per lunar year from 1900 to 2100, as published by the official calendar:
// bits 15…4 tell months 1…12 long (30 days) or short (29), bits 3…0 name the month a leap month follows
// (0: none), bit 16 tells whether that leap month is long.
// 2057 follows the observatory's reading of the new moon at 23:59 on 2057-09-28 (九月初一 that day).
constexpr std::array<std::uint32_t, 201> kYearInfo = {
    0x04bd8, 0x04ae0, 0x0a570, 0x054d5, 0x0d260, 0x0d950, 0x16554, 0x056a0, 0x09ad0, 0x055d2, // 1900
    0x04ae0, 0x0a5b6, 0x0a4d0, 0x0d250, 0x1d255, 0x0b540, 0x0d6a0, 0x0ada2, 0x095b0, 0x14977, // 1910
    0x04970, 0x0a4b0, 0x0b4b5, 0x06a50, 0x06d40, 0x1ab54, 0x02b60, 0x09570, 0x052f2, 0x04970, // 1920
    0x06566, 0x0d4a0, 0x0ea50, 0x16a95, 0x05ad0, 0x02b60, 0x186e3, 0x092e0, 0x1c8d7, 0x0c950, // 1930
    0x0d4a0, 0x1d8a6, 0x0b550, 0x056a0, 0x1a5b4, 0x025d0, 0x092d0, 0x0d2b2, 0x0a950, 0x0b557, // 1940
    0x06ca0, 0x0b550, 0x15355, 0x04da0, 0x0a5b0, 0x14573, 0x052b0, 0x0a9a8, 0x0e950, 0x06aa0, // 1950
    0x0aea6, 0x0ab50, 0x04b60, 0x0aae4, 0x0a570, 0x05260, 0x0f263, 0x0d950, 0x05b57, 0x056a0, // 1960
    0x096d0, 0x04dd5, 0x04ad0, 0x0a4d0, 0x0d4d4, 0x0d250, 0x0d558, 0x0b540, 0x0b6a0, 0x195a6, // 1970
    0x095b0, 0x049b0, 0x0a974, 0x0a4b0, 0x0b27a, 0x06a50, 0x06d40, 0x0af46, 0x0ab60, 0x09570, // 1980
    0x04af5, 0x04970, 0x064b0, 0x074a3, 0x0ea50, 0x06b58, 0x05ac0, 0x0ab60, 0x096d5, 0x092e0, // 1990
    0x0c960, 0x0d954, 0x0d4a0, 0x0da50, 0x07552, 0x056a0, 0x0abb7, 0x025d0, 0x092d0, 0x0cab5, // 2000
    0x0a950, 0x0b4a0, 0x0baa4, 0x0ad50, 0x055d9, 0x04ba0, 0x0a5b0, 0x15176, 0x052b0, 0x0a930, // 2010
    0x07954, 0x06aa0, 0x0ad50, 0x05b52, 0x04b60, 0x0a6e6, 0x0a4e0, 0x0d260, 0x0ea65, 0x0d530, // 2020
    0x05aa0, 0x076a3, 0x096d0, 0x04afb, 0x04ad0, 0x0a4d0, 0x1d0b6, 0x0d250, 0x0d520, 0x0dd45, // 2030
    0x0b5a0, 0x056d0, 0x055b2, 0x049b0, 0x0a577, 0x0a4b0, 0x0aa50, 0x1b255, 0x06d20, 0x0ada0, // 2040
    0x14b63, 0x09370, 0x049f8, 0x04970, 0x064b0, 0x168a6, 0x0ea50, 0x06aa0, 0x1a6c4, 0x0aae0, // 2050
    0x092e0, 0x0d2e3, 0x0c960, 0x0d557, 0x0d4a0, 0x0da50, 0x05d55, 0x056a0, 0x0a6d0, 0x055d4, // 2060
    0x052d0, 0x0a9b8, 0x0a950, 0x0b4a0, 0x0b6a6, 0x0ad50, 0x055a0, 0x0aba4, 0x0a5b0, 0x052b0, // 2070
    0x0b273, 0x06930, 0x07337, 0x06aa0, 0x0ad50, 0x14b55, 0x04b60, 0x0a570, 0x054e4, 0x0d160, // 2080
    0x0e968, 0x0d520, 0x0daa0, 0x16aa6, 0x056d0, 0x04ae0, 0x0a9d4, 0x0a2d0, 0x0d150, 0x0f252, // 2090
    0x0d520,                                                                                  // 2100
};

// Lunar year of entry 0; it has to agree with the table's first entry and with firstDay in
// toLunar.
constexpr int kFirstYear = 1900;

// Month 1 tests 0x8000 and month 12 tests 0x0010, so month must be 1 to 12: 0 would test the leap
// month's length bit instead.
constexpr int monthDays(std::uint32_t info, int month) {
    return (info & (0x10000u >> month)) ? 30 : 29;
}
constexpr int leapMonth(std::uint32_t info) {
    return static_cast<int>(info & 0xf);
}
constexpr int leapMonthDays(std::uint32_t info) {
    return leapMonth(info) == 0 ? 0 : (info & 0x10000u) ? 30 : 29;
}

// For 1900 (0x04bd8) seven months are long and the leap month is short: 12 × 29 + 7 + 29 = 384
// days.
constexpr int yearDays(std::uint32_t info) {
    int days = leapMonthDays(info);
    for (int month = 1; month <= 12; ++month)
        days += monthDays(info, month);
    return days;
}

// Day offsets of each year's 正月初一 from that of 1900; the last entry is one past the end of 2100.
constexpr std::array<int, kYearInfo.size() + 1> kYearStart = [] {
    std::array<int, kYearInfo.size() + 1> start{};
    for (std::size_t i = 0; i < kYearInfo.size(); ++i)
        start[i + 1] = start[i] + yearDays(kYearInfo[i]);
    return start;
}();

} // namespace

std::optional<LunarDate> toLunar(QDate date) {
    static const QDate firstDay(1900, 1, 31); // 正月初一 of 1900
    if (!date.isValid())
        return std::nullopt;
    const qint64 offset = firstDay.daysTo(date);
    // back() is the first offset after 2100, so it is refused as well. This also keeps index
    // within kYearInfo and lets the offset fit an int.
    if (offset < 0 || offset >= kYearStart.back())
        return std::nullopt;

    // The first start greater than the offset belongs to the following year, hence the step back
    // by one. Offset 384 equals the start of 1901 and gives index 1; 383 gives index 0, the last
    // day of 1900.
    const auto next = std::upper_bound(kYearStart.begin(), kYearStart.end(), static_cast<int>(offset));
    const auto index = static_cast<std::size_t>(next - kYearStart.begin() - 1);
    const std::uint32_t info = kYearInfo[index];
    int rest = static_cast<int>(offset) - kYearStart[index];

    LunarDate lunar;
    lunar.year = kFirstYear + static_cast<int>(index);
    for (int month = 1; month <= 12; ++month) {
        const int days = monthDays(info, month);
        if (rest < days) {
            lunar.month = month;
            lunar.day = rest + 1;
            return lunar;
        }
        rest -= days;
        // A leap month shares the number of the month it follows, so it is tried right after that
        // month and before the next. In 2023 (0x05b52) day offset 59 leaves 59 - 29 - 30 = 0 here,
        // the first day of leap month 2.
        if (month == leapMonth(info)) {
            const int leapDays = leapMonthDays(info);
            if (rest < leapDays) {
                lunar.month = month;
                lunar.day = rest + 1;
                lunar.leap = true;
                return lunar;
            }
            rest -= leapDays;
        }
    }
    return std::nullopt; // unreachable: the year's length bounds rest
}
