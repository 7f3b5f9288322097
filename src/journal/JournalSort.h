#pragma once

#include "journal/JournalRow.h"

#include <QList>
#include <QString>
#include <vector>

// The list's sort state, changed by clicks on the column headers.
class JournalSort {
public:
    // 0: no column, the default order (newest first); 1 to 8: the sorted column.
    int column = 0;
    bool ascending = false;

    // A click on header n: a new column starts descending, the same column flips.
    // True when the click should reload the list (n above 0).
    bool click(int n);
};

// The rows of a load, in chunks as the reading thread and the list keep them.
struct JournalRowsView {
    const std::vector<JournalChunk>* chunks = nullptr;
    int size = 0;
    const JournalRow& at(int i) const {
        return (*chunks)[size_t(i) / kJournalChunkRows].rows[size_t(i) % kJournalChunkRows];
    }
};

// Sorting rows here gives the order SQLite gives to "ORDER BY key, id DESC" (JournalStatement::orderBy)
// as long as every value of the column is one of: NULL, a number in an amount column, a standard
// DateTimeText or empty text in the time column, a text that reads back as the same UTF-8 bytes in
// the other columns (a UTF-8 database). NULL comes first ascending, texts compare by their bytes.
// The reading thread marks every column that holds anything else as unsortable.

// Bit of a list column in JournalBatch::unsortableColumns.
constexpr quint16 journalColumnBit(int column) {
    return quint16(1u << column);
}

// Copies the rows into new chunks in the order of the sort column (0: time, newest first),
// numbered from 1 and not yet coloured, and sums their amounts in that order; texts are the
// load's distinct texts by index.
std::vector<JournalChunk> sortedJournalRows(const JournalRowsView& rows, const QList<QString>& texts, int column,
                                            bool ascending, double* income, double* expense);
