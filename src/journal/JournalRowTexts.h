#pragma once

#include <QString>

// The displayed texts of one journal list row (columns 0 and 2 to 8): what editing starts from
// and what it writes back into the list.
struct JournalRowTexts {
    QString id;        // column 0, the record id as text
    QString time;      // column 2, as shown by the time display mode
    QString category;  // column 3, lb
    QString income;    // column 4, q1 as amount text
    QString expense;   // column 5, q2 as amount text
    QString account;   // column 6, fl
    QString handler;   // column 7, ljr
    QString remark;    // column 8, bs
};
