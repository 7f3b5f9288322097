/*
 * Keeps the current choice of the loan list: an apply call switches the mode and sets just the
 * values belonging to it, and statusText reads the values that the mode needs.
 */
#include "loans/LoanFilter.h"

#include "storage/DateTimeText.h"

void LoanFilter::applyTimeRange(const QDate& first, const QDate& last) {
    mode = Mode::Time;
    from = first;
    to = last;
}

void LoanFilter::applyKeyword(const QString& word) {
    mode = Mode::Keyword;
    keyword = word;
}

// Lent alone gives Lent and false. Both ticked gives Both and false; neither ticked also gives
// Both, but returns true.
bool LoanFilter::applyState(Mode state, bool lentChecked, bool borrowedChecked) {
    mode = state;
    if (lentChecked != borrowedChecked) {
        direction = lentChecked ? Direction::Lent : Direction::Borrowed;
        return false;
    }
    direction = Direction::Both;
    return !lentChecked;
}

QString LoanFilter::statusText() const {
    const QString what = direction == Direction::Lent       ? QStringLiteral("借出")
                         : direction == Direction::Borrowed ? QStringLiteral("借入")
                                                            : QStringLiteral("记录");
    switch (mode) {
    case Mode::Time:
        return QStringLiteral("根据借款时间从 ") + formatDate(from) + QStringLiteral(" 到 ") + formatDate(to) +
               QStringLiteral(" 的筛选");
    case Mode::Keyword:
        return QStringLiteral("根据关键字搜索： ") + keyword;
    case Mode::All:
        return QStringLiteral("查看所有") + what;
    case Mode::Outstanding:
        return QStringLiteral("查看所有未还清的") + what;
    case Mode::Repaid:
        return QStringLiteral("查看所有已还清的") + what;
    case Mode::None:
        break;
    }
    // Reached with Mode::None. The switch has no default, so compilers can warn about a mode added
    // without a text.
    return QStringLiteral("加载完成");
}
