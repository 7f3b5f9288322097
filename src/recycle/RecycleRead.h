#pragma once

#include "journal/TextArena.h"
#include "recycle/RecycleBatch.h"

#include <QString>
#include <QVariantList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class Database;

// What the bin window shows: every entry of the ledger, or those whose texts hold a keyword and
// whose deletion time (or the record's own time) lies in a range.
struct RecycleFilter {
    bool all = true;
    QString keyword;
    bool byRecordTime = false; // the range applies to addtime or jktime instead of the deletion time
    QString from;              // DateTimeText, inclusive
    QString to;                // DateTimeText, inclusive
};

struct RecycleStatement {
    QString sql;
    QVariantList params;
};

// The ledger's entries that pass the filter, newest deletion first: both tables merged through
// their indexes on (userid, deltime), so that the first rows come at once. Every value bound.
RecycleStatement buildRecycleStatement(qint64 ledgerId, const RecycleFilter& filter);

// Texts of an entry, one after the other in its load's TextArena.
enum RecycleText { DeletedAtText, TimeText, NameText, AccountText, HandlerText, RemarkText, TypeText, kRecycleTexts };

// One entry of the bin list, kept small for a million of them.
struct RecycleRow {
    qint64 binId = 0;
    double first = 0.0;  // q1, or a loan's amount
    double second = 0.0; // q2, or a loan's outstanding amount
    const char* texts = nullptr;
    quint32 bytes[kRecycleTexts] = {};
    qint32 repayments = 0;
    BinKind kind = BinKind::Record;

    QString text(RecycleText which) const;
    BinEntry entry() const { return {kind, binId}; }
};

struct RecycleBatchRows {
    std::vector<RecycleRow> rows;
    std::shared_ptr<TextArena> arena;
};

struct RecycleReadResult {
    qint64 rowCount = 0;
    bool cancelled = false;
    bool ok = true;
};

// Steps the statement on the calling thread and hands the rows over in batches: the first after
// about batchMs milliseconds, then at growing intervals, and one at the end (also when empty).
// Stops without a last batch once cancel is set.
RecycleReadResult readRecycleRows(Database& db, const RecycleStatement& statement, const std::atomic<bool>& cancel,
                                  const std::function<void(RecycleBatchRows&&)>& deliver, int batchMs = 25);
