#pragma once

#include "recycle/RecycleBatch.h"

#include <QString>
#include <QStringList>
#include <QVector>

class Database;
class Transaction;

// The recycle bin's tables, for the start-up upgrade: copies of the columns of main_zvrk, jk_main
// and hk_list, declared without a type so that every value keeps its storage class, with the
// deletion time and the ledger. The tables they copy stay as they are.
QStringList recycleBinSchema();

// What entries hold, for status texts and the log: "3 个收支记录、1 笔借款（含 2 笔还款）".
QString binContentText(int records, int loans, int repayments);
inline QString binContentText(const RestoreCounts& counts) {
    return binContentText(counts.records, counts.loans, counts.repayments);
}
// The details of the log entry "移入回收站" of the batch.
QString movedToBinLogText(const BinBatch& batch);
// The details of the log entry "还原回收站": what came back, and how much under new ids.
QString restoredLogText(const RestoreCounts& counts);

// At the start of a change in a transaction just begun: Done when it is active and the ledger is
// still in the file, else why not.
ChangeOutcome beginChange(Database& db, const Transaction& transaction, qint64 ledgerId);

// The bin of one ledger: restoring its entries, removing them for good, and the purge by age.
// Another ledger's entries are never read or touched. Every action runs in one transaction and
// changes all it names or nothing. Safe on a worker thread.
class RecycleBin {
public:
    RecycleBin(Database& db, qint64 ledgerId) : m_db(db), m_ledgerId(ledgerId) {}

    struct Result {
        ChangeOutcome outcome = ChangeOutcome::Failed;
        RestoreCounts counts; // what was put back or removed
    };

    // Puts the entries back where they came from: records into the journal, loans with their
    // repayments into the register, under their old ids where these are free. Entries no longer in
    // the bin are passed over.
    Result restore(const QVector<BinEntry>& entries);
    // Takes an action's deletion back: all its entries, or Changed when any of them has left the bin.
    Result restoreBatch(const BinBatch& batch);
    // Removes the entries for good.
    Result erase(const QVector<BinEntry>& entries);
    // Removes every entry of the ledger for good.
    Result clear();
    // Removes the ledger's entries deleted before the time (a DateTimeText).
    Result purge(const QString& deletedBefore);

private:
    bool restoreEntries(BinKind kind, const QVector<qint64>& binIds, RestoreCounts* counts);

    Database& m_db;
    qint64 m_ledgerId;
};
