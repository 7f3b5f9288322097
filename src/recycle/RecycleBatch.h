#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

// What lies in the recycle bin: journal records (recycle_main_zvrk) and loans (recycle_jk_main),
// a loan with the repayments that went with it (recycle_hk_list).
enum class BinKind : quint8 { Record = 0, Loan = 1 };

// One entry of the bin: its table and its binid there.
struct BinEntry {
    BinKind kind = BinKind::Record;
    qint64 binId = 0;
    bool operator==(const BinEntry& other) const { return kind == other.kind && binId == other.binId; }
};

// The entries one action moved into the bin: binids first to last of one table, all of one ledger
// and one deletion time. Binids are never used twice (AUTOINCREMENT), so the range names these
// entries for good; count tells whether they are all still there.
struct BinBatch {
    BinKind kind = BinKind::Record;
    qint64 first = 0;
    qint64 last = 0;
    int count = 0;
    int repayments = 0; // loans: the repayments that went with them
    QString deletedAt;  // deltime
    bool isEmpty() const { return count == 0; }
};

// How a change that checks the stored rows first ended. Anything but Done changed nothing.
enum class ChangeOutcome {
    Done,
    Changed,    // the rows are no longer as the change left them: edited, deleted, restored or erased since
    LedgerGone, // the ledger itself is no longer in the file
    Busy,       // another connection held the file too long
    Failed,     // a statement or the commit failed
};

// What a move out of the bin put back.
struct RestoreCounts {
    int records = 0;
    int loans = 0;
    int repayments = 0;
    int newIds = 0; // entries whose old id was taken meanwhile: they came back under a new one
    RestoreCounts& operator+=(const RestoreCounts& other) {
        records += other.records;
        loans += other.loans;
        repayments += other.repayments;
        newIds += other.newIds;
        return *this;
    }
};

// How taking a change back ended: what it moved into the bin or put back from there.
struct UndoResult {
    ChangeOutcome outcome = ChangeOutcome::Failed;
    BinBatch moved;
    RestoreCounts restored;
};
