#pragma once

#include "import/ImportRows.h"

class Database;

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
    };
    // Writes every New row, with the numbers of its bill, in one transaction: all or nothing.
    WriteResult writeNew(const ImportRows& rows);

private:
    bool ensureNumbersTable();

    Database& m_db;
    qint64 m_ledgerId;
};
