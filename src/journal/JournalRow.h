#pragma once

#include "journal/LargeBlock.h"
#include "journal/TextArena.h"

#include <QList>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

// One record of the journal list, kept small: a million of them must fit in little memory.
// Category, account and handler are indexes into the load's list of distinct texts, the remark
// lives in the load's TextArena, and texts are only made when a cell is drawn.
struct JournalRow {
    qint64 id;
    // > 0: a standard DateTimeText packed as the number yyyyMMddHHmmss;
    // <= 0: minus the index of the stored text among the distinct texts (0: NULL or empty).
    qint64 time;
    // At load: q1 and q2. The balance column reads them; an edit in place reaches them only at
    // the next post-load pass, as the balance is a picture of the rows at that pass.
    double income;
    double expense;
    const char* remark; // UTF-8, not terminated
    quint32 remarkBytes;
    quint32 category;
    quint32 account;
    quint32 handler;
    qint32 number; // row number at load; gaps stay after deletions
    quint8 colour; // entry of the colour table; 0 before the first post-load pass
    quint8 flags;
};

namespace JournalRowFlag {
constexpr quint8 Edited = 1;
// The value is NULL in the database: it shows like an empty text or 0 but sorts before them.
constexpr quint8 NullTime = 2;
constexpr quint8 NullCategory = 4;
constexpr quint8 NullIncome = 8;
constexpr quint8 NullExpense = 16;
constexpr quint8 NullAccount = 32;
constexpr quint8 NullHandler = 64;
constexpr quint8 NullRemark = 128;
} // namespace JournalRowFlag

// Rows are kept in chunks of this many; the reading thread fills chunks and hands them over
// whole, so a row is written once.
inline constexpr int kJournalChunkRows = 8192;

// Chunks are carved from large blocks, a few to a block; a block goes when its last chunk goes.
struct JournalChunk {
    JournalRow* rows = nullptr;
    std::shared_ptr<LargeBlock> block;
};

class JournalChunkSource {
public:
    JournalChunk next() {
        if (!m_block || m_used == m_blockChunks) {
            // The first block holds one chunk, so that a small load takes no 2 MB page.
            m_blockChunks = m_block ? kChunksPerBlock : 1;
            m_block = std::make_shared<LargeBlock>(kChunkBytes * size_t(m_blockChunks));
            m_used = 0;
        }
        auto* rows = reinterpret_cast<JournalRow*>(m_block->data() + kChunkBytes * size_t(m_used++));
        return {rows, m_block};
    }

private:
    static constexpr size_t kChunkBytes = sizeof(JournalRow) * kJournalChunkRows;
    static constexpr int kChunksPerBlock = int(LargeBlock::kPageBytes / kChunkBytes);
    static_assert(kChunksPerBlock >= 1);
    std::shared_ptr<LargeBlock> m_block;
    int m_used = 0;
    int m_blockChunks = 0;
};

// Rows handed from the reading thread to the list, with the distinct texts that they refer to
// for the first time.
struct JournalBatch {
    enum class Replace : quint8 {
        None, // the rows follow the list's rows
        Head, // the rows take the place of the list's rows, which are the same as the first of them
        All   // the rows take the place of the list's rows, in another order or another selection
    };
    Replace replace = Replace::None;
    // Nothing follows in this load: the batch is handed over together with the load's end, so that
    // the list does not lay itself out and repaint in between.
    bool last = false;
    // Bit n set: list column n holds a value that only SQLite can put in order (see JournalSort.h).
    quint16 unsortableColumns = 0;
    // Full chunks; only the last chunk of a load may be partly filled.
    std::vector<JournalChunk> chunks;
    int rowCount = 0;
    // Distinct texts with indexes from firstTextIndex on, in index order.
    quint32 firstTextIndex = 1;
    QList<QString> newTexts;
    std::shared_ptr<TextArena> arena;
};

// Packs "yyyy-MM-dd HH:mm:ss" into yyyyMMddHHmmss; 0 when the bytes are not of that form.
qint64 packDateTimeText(const char* text, int length);
