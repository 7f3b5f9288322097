#pragma once

#include <QDateTime>
#include <QString>

// The date part of dateTime in the Chinese lunisolar calendar. In pattern "%Y" stands for the year's
// sexagenary name (甲辰), "%S" for its animal (龙), "%M" for the month (正月 … 冬月, 腊月; 闰二月 for a leap
// month) and "%D" for the day (初一 … 三十); every other character is copied. Empty for a date outside the
// calendar's table (before 1900-01-31 or after 2101-01-28) and for an invalid dateTime.
QString formatLunarDate(const QDateTime& dateTime, const QString& pattern);

// formatLunarDate, one blank and the weekday ("星期天", "星期一" … "星期六"). When there is no lunar text
// the line is the weekday alone, without the blank; empty for an invalid dateTime.
QString lunarDateLine(const QDateTime& dateTime, const QString& pattern);
