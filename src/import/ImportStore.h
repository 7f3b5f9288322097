#pragma once

#include "import/ImportRows.h"
#include "recycle/RecycleBatch.h"

#include <QVector>
#include <utility>

class Database;

// The records one import stored, enough to take it back: their ids as runs first..last, and a
// digest of the rows as stored, which tells whether any of them changed since.
struct ImportedRecords {
    QVector<std::pair<qint64, qint64>> runs;
    qint64 count = 0;
    quint64 digest = 0;
    std::pair<qint64, qint64> numbers{0, 0}; // the import_bills rows it added, first..last; 0: none
};

// Where imported rows meet the ledger: which of them it holds already, and writing the new ones.
// Safe on a worker with a connection of its own.
class ImportStore {
public:
    ImportStore(Database& db, qint64 ledgerId) : m_db(db), m_ledgerId(ledgerId) {}

    // The table of bills' transaction numbers imported before; made by the start-up upgrade too.
    static const char* const kCreateNumbers;
    static const char* const kCreateNumbersIndex;

    // Marks as Duplicate the new rows whose bill was imported before (or earlier in the same
    // file), or whose time, amounts, category and remark a record of the ledger has already.
    // False when the ledger could not be read.
    bool markDuplicates(ImportRows& rows);

    struct WriteResult {
        int saved = 0;
        double incomeSum = 0;
        double expenseSum = 0;
        bool busy = false; // nothing written: another connection held the file too long
        bool ok = false;   // committed
        ImportedRecords records;
    };
    // Writes every New row, with the numbers of its bill, in one transaction: all or nothing.
    WriteResult writeNew(const ImportRows& rows);

    // Takes an import back in one transaction: its records go into the recycle bin and its bills'
    // numbers are forgotten (so that the bill can be imported again), when every record is still
    // as the import stored it. moved: the bin entries made.
    ChangeOutcome takeBack(const ImportedRecords& records, BinBatch* moved = nullptr);

private:
    bool ensureNumbersTable();
    // Count and digest of the ledger's records in the runs, read in id order; false when they
    // could not be read.
    bool digestRecords(const QVector<std::pair<qint64, qint64>>& runs, qint64* count, quint64* digest);

    Database& m_db;
    qint64 m_ledgerId;
};
