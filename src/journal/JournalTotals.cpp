/*
 * Builds the status sentences from sums that the callers have already worked out. The balance is
 * derived here as income less expense, and every amount goes through the same number formatting.
 */
#include "journal/JournalTotals.h"

#include "storage/NumberText.h"

QString totalsText(double income, double expense, int dayCount) {
    const double balance = income - expense;
    // Averages need at least two days; this also keeps a day count of 0 away from the divisions.
    if (dayCount >= 2) {
        const double d = dayCount;
        return QStringLiteral("当前记录总收入：") + totalsNumberText(income) + QStringLiteral(" 元（平均每天收入：") +
               totalsNumberText(income / d) + QStringLiteral("元），总支出：") + totalsNumberText(expense) +
               QStringLiteral(" 元（平均每天支出：") + totalsNumberText(expense / d) + QStringLiteral("元），结余：") +
               totalsNumberText(balance) + QStringLiteral(" 元（总平均每天收入：") + totalsNumberText(balance / d) +
               QStringLiteral("元）");
    }
    return QStringLiteral("当前记录总收入：") + totalsNumberText(income) + QStringLiteral(" 元，总支出：") +
           totalsNumberText(expense) + QStringLiteral(" 元，结余：") + totalsNumberText(balance) +
           QStringLiteral(" 元");
}

// Income 100 and expense 30 give a balance of 70, taken from the unrounded sums and not from their
// texts.
QString selectionSumsText(int rowCount, double income, double expense) {
    return QStringLiteral("选择的 ") + QString::number(rowCount) + QStringLiteral(" 行账目中，总收入：") +
           totalsNumberText(income) + QStringLiteral("元，总支出：") + totalsNumberText(expense) +
           QStringLiteral("元，结余：") + totalsNumberText(income - expense) + QStringLiteral("元");
}
