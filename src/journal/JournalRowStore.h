#pragma once

#include "journal/JournalRow.h"
#include "journal/JournalRowTexts.h"
#include "journal/JournalSort.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

// The rows of the journal list and the texts of their cells. Lives on the user-interface
// thread; rows arrive in batches from the reading thread.
class JournalRowStore {
public:
    // Cell columns, as in the list.
    enum Column {
        IdColumn,
        NumberColumn,
        TimeColumn,
        CategoryColumn,
        IncomeColumn,
        ExpenseColumn,
        AccountColumn,
        HandlerColumn,
        RemarkColumn,
        BalanceColumn
    };

    JournalRowStore();

    void clear();
    // Adds the batch's rows; a replacing batch puts its rows in place of all rows (the distinct
    // texts stay: the batch continues the same load).
    void append(JournalBatch&& batch);
    int size() const { return m_size; }
    const JournalRow& row(int i) const { return m_chunks[size_t(i) >> kChunkBits].rows[size_t(i) & kChunkMask]; }

    // The text of a cell; timeMode is the time display mode ("b", "c", else date and time).
    QString text(int i, int column, const QString& timeMode) const;
    qint64 recordId(int i) const { return row(i).id; }
    JournalRowTexts rowTexts(int i, const QString& timeMode) const;
    // An edit in place: new texts for columns 2 to 8; number, colour and balance stay.
    void updateRowTexts(int i, const JournalRowTexts& texts);

    // The amounts as the cells show them now (edits included), read as numbers.
    double income(int i) const;
    double expense(int i) const;

    // Post-load pass: the balance takes the amounts as they are now.
    void refreshBalances();
    // Post-load pass: every row gets colour entry 1, the rows that the mode picks entry 2.
    void applyColouring(int mode);

    // Removes the rows at these positions (ascending, no repeats) in one pass.
    void removeRows(const std::vector<int>& sortedRows);

    // Whether sorting the rows here by this list column gives the statement's order: no row
    // edited in place, no value of the column that only SQLite orders (JournalSort.h).
    bool canSortInMemory(int column) const;
    JournalRowsView view() const { return {&m_chunks, m_size}; }
    const QList<QString>& texts() const { return m_texts; }
    quint16 unsortableColumns() const { return m_unsortable; }

    // Memory held for the rows, their texts and remarks (for the benchmark).
    size_t memoryBytes() const;

private:
    struct EditedRow {
        QString time, category, income, expense, account, handler, remark;
        double incomeValue = 0.0;
        double expenseValue = 0.0;
    };

    static constexpr size_t kChunkBits = 13;
    static constexpr size_t kChunkRows = size_t(1) << kChunkBits;
    static_assert(kChunkRows == size_t(kJournalChunkRows));
    static constexpr size_t kChunkMask = kChunkRows - 1;

    JournalRow& mutableRow(int i) { return m_chunks[size_t(i) >> kChunkBits].rows[size_t(i) & kChunkMask]; }
    const EditedRow* edited(const JournalRow& r) const;
    // Date of a row for colouring by days: yyyyMMdd, 0 when the date cannot be read.
    qint64 dateKey(int i) const;
    QString poolText(quint32 index) const { return index < quint32(m_texts.size()) ? m_texts.at(index) : QString(); }
    QString timeText(const JournalRow& r, const QString& timeMode) const;

    std::vector<JournalChunk> m_chunks;
    JournalChunkSource m_chunkSource; // for rows that cannot take over a chunk as it is
    int m_size = 0;
    QList<QString> m_texts; // distinct texts of the load; 0 is the empty text
    std::vector<std::shared_ptr<TextArena>> m_arenas;
    QHash<qint64, EditedRow> m_edited; // by record id
    quint16 m_unsortable = 0;
};
