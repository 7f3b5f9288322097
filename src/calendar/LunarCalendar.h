#pragma once

#include <QDate>
#include <optional>

// A day of the Chinese lunisolar calendar. The year is the Gregorian year in which its Spring Festival falls.
struct LunarDate {
    int year = 0;
    int month = 0; // 1 (正月) … 12 (腊月)
    int day = 0;   // 1 … 30
    bool leap = false;

    friend bool operator==(const LunarDate&, const LunarDate&) = default;
};

// The lunar date of a Gregorian day; empty outside the lunar years 1900 to 2100 (1900-01-31 to 2101-01-28)
// and for an invalid date.
std::optional<LunarDate> toLunar(QDate date);
