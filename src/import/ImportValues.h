#pragma once

#include <QString>
#include <optional>

// The values of a table to import, read in the forms people and other programs write them.
namespace ImportValues {
// A time packed as yyyyMMddHHmmss: "2026-12-16 08:30:00", "2026/12/16 8:30", "2026年12月16日",
// "2026-12-16 星期三" (a date with anything after it), and Excel's day numbers. 0 when the text
// is none of these or names a day that does not exist (2026-02-30).
qint64 parseTime(QStringView text);
// The time from a number of days since 1899-12-30 (Excel's dates); 0 outside 1900-9999.
qint64 timeFromExcelDays(double days);
// "yyyy-MM-dd HH:mm:ss" of a packed time.
QString timeText(qint64 packed);
// An amount: "¥25.00", "￥1,234.50", "12元", "-3.5"; spaces, tabs and thousands separators go.
std::optional<double> parseAmount(QStringView text);
// A cell's text without the blanks, tabs and line ends around it.
QString cleaned(QStringView text);
} // namespace ImportValues
