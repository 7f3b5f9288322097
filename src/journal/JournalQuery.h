#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

class JournalFilter;
class JournalSort;

// The statement of one load. Its columns are, in this order: id, addtime, lb, q1, q2, fl, bs, ljr.
struct JournalStatement {
    QString sql;
    QVariantList params;
};

// Builds the statement from the filter and the sort. A load with a field kind makes its
// condition the filter's remembered one; notContains is the operator box at this moment.
JournalStatement buildJournalStatement(JournalFilter& filter, const JournalSort& sort, qint64 ledgerId,
                                       bool notContains);

// The nine column titles; the sorted column carries " ↓" or " ↑".
QStringList journalColumnTitles(const JournalSort& sort);
