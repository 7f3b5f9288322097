#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

class JournalFilter;
class JournalSort;

// What one load asks for: the ledger's records under a condition, in the order of one column.
// The selected columns are, in this order: id, addtime, lb, q1, q2, fl, bs, ljr.
struct JournalStatement {
    qint64 ledgerId = 0;
    // A time range on addtime that the whole result lies in (alone or ANDed with a field
    // condition), so that the index on addtime can find it; empty when there is none.
    QString range;
    QVariantList rangeParams;
    // The rest of the condition (a field condition, or a field condition ORed with a range).
    QString filter;
    QVariantList filterParams;
    // As in JournalSort: 0 is the default order (addtime, newest first), 1 to 8 a list column.
    int sortColumn = 0;
    bool ascending = false;

    // "SELECT … FROM main_zvrk[ NOT INDEXED] WHERE userid = ?[ AND range][ AND (filter)]".
    QString select(bool notIndexed = false) const;
    QVariantList params() const;
    // "addtime DESC", "lb ASC", …: the column's sort key and direction.
    QString orderKey() const;
    // "… ORDER BY key, id DESC": rows with equal keys always come newest record first.
    QString orderBy() const;
    // The sort key is addtime or id, which an index or the table itself keeps in order.
    bool keptInOrder() const { return sortColumn <= 2; }
    // The whole statement: the select in the order of orderBy().
    QString sql() const { return select() + orderBy(); }
    // Whether the other statement selects the same rows, whatever their order.
    bool sameRows(const JournalStatement& other) const {
        return ledgerId == other.ledgerId && range == other.range && rangeParams == other.rangeParams &&
               filter == other.filter && filterParams == other.filterParams;
    }
};

// Builds the statement from the filter and the sort. A load with a field kind makes its
// condition the filter's remembered one; notContains is the operator box at this moment.
JournalStatement buildJournalStatement(JournalFilter& filter, const JournalSort& sort, qint64 ledgerId,
                                       bool notContains);

// The nine column titles; the sorted column carries " ↓" or " ↑".
QStringList journalColumnTitles(const JournalSort& sort);
