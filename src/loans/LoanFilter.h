#pragma once

#include <QDate>
#include <QString>

// What the loan register shows. Each search or state button replaces the previous mode; filters
// never combine. Kept by the register and reused by every reload.
class LoanFilter {
public:
    enum class Mode {
        None,        // nothing chosen yet
        Time,        // loan date in a range of days
        Keyword,     // name, order number, account or remark contains a word
        All,         // every loan of the chosen directions
        Outstanding, // only loans still owed
        Repaid,      // only loans fully repaid
    };
    // Which directions the state buttons show; the searches ignore it.
    enum class Direction { Both, Lent, Borrowed };

    Mode mode = Mode::None;
    QDate from;
    QDate to;
    QString keyword;
    Direction direction = Direction::Both;

    void applyTimeRange(const QDate& first, const QDate& last);
    void applyKeyword(const QString& word);
    // For All, Outstanding and Repaid, from the two check boxes. Neither checked counts as both;
    // the return value then says that both boxes must be checked again.
    bool applyState(Mode state, bool lentChecked, bool borrowedChecked);

    // Status bar part 0 for the mode ("加载完成" without one).
    QString statusText() const;
};
