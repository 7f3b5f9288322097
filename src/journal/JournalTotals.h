#pragma once

#include <QString>

// The status texts made of sums.

// The totals after a load; with a day count of 2 or more it adds the per-day averages.
QString totalsText(double income, double expense, int dayCount);

inline const QString kSelectTwoRowsText = QStringLiteral("最少要选择两行账目才能统计的");
// "统计已选" over rowCount rows (the caller refuses fewer than two).
QString selectionSumsText(int rowCount, double income, double expense);
