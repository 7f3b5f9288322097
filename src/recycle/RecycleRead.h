#pragma once

#include "journal/TextArena.h"
#include "recycle/RecycleBatch.h"

#include <QList>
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

// Texts of an entry.
enum RecycleText { DeletedAtText, TimeText, NameText, AccountText, HandlerText, RemarkText, TypeText };

// One entry of the bin list, kept small for a million of them: the two times packed, the texts that
// repeat (names, accounts, handlers, directions) as indexes into the load's distinct texts, the
// remark as UTF-8 in the load's TextArena.
struct RecycleRow {
    qint64 binId = 0;
    qint64 deletedAt = 0; // yyyyMMddHHmmss of deltime, or minus the index of its text when not of that form
    qint64 time = 0;      // the same for addtime or jktime
    double first = 0.0;   // q1, or a loan's amount
    double second = 0.0;  // q2, or a loan's outstanding amount
    const char* remark = nullptr;
    quint32 remarkBytes = 0;
    quint32 name = 0; // 0 is the empty text
    quint32 account = 0;
    quint32 handler = 0;   // a loan's order number
    quint32 type = 0;      // a loan's direction
    qint16 repayments = 0; // a loan's, up to 32767
    BinKind kind = BinKind::Record;

    BinEntry entry() const { return {kind, binId}; }
    // The text as stored; texts are the load's distinct texts, index 0 the empty one.
    QString text(RecycleText which, const QList<QString>& texts) const;
};

// Rows handed from the reading thread to the list, with the distinct texts they use for the first time.
struct RecycleBatchRows {
    std::vector<RecycleRow> rows;
    quint32 firstTextIndex = 1;
    QList<QString> newTexts;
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
