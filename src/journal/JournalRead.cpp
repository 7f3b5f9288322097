#include "journal/JournalRead.h"

#include "journal/JournalQuery.h"
#include "storage/Database.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

enum Column { Id, AddTime, Category, Income, Expense, Account, Remark, Handler };

inline int digit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

// Distinct texts of one load, looked up by their UTF-8 bytes so that repeated categories cost
// neither a conversion nor an allocation.
class TextInterner {
public:
    explicit TextInterner(TextArena& arena) : m_arena(arena) { m_index.reserve(1024); }

    quint32 intern(const char* text, int length, JournalBatch& batch) {
        if (!text || length <= 0)
            return 0;
        const auto found = m_index.find(std::string_view(text, size_t(length)));
        if (found != m_index.end())
            return found->second;
        const char* kept = m_arena.add(text, size_t(length));
        const quint32 index = m_next++;
        m_index.emplace(std::string_view(kept, size_t(length)), index);
        batch.newTexts.append(QString::fromUtf8(text, length));
        return index;
    }
    quint32 next() const { return m_next; }

private:
    TextArena& m_arena;
    std::unordered_map<std::string_view, quint32> m_index;
    quint32 m_next = 1; // 0 is the empty text
};

const char* columnText(sqlite3_stmt* stmt, int column, int* length) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    *length = p ? sqlite3_column_bytes(stmt, column) : 0;
    return p;
}

} // namespace

qint64 packDateTimeText(const char* t, int length) {
    if (length != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
        return 0;
    static constexpr int kDigitAt[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    qint64 packed = 0;
    for (int at : kDigitAt) {
        const int d = digit(t[at]);
        if (d < 0)
            return 0;
        packed = packed * 10 + d;
    }
    return packed;
}

JournalReadResult readJournalRows(Database& db, const JournalStatement& statement, const std::atomic<bool>& cancel,
                                  const std::function<void(JournalBatch&&)>& deliver, int batchMs) {
    JournalReadResult result;
    auto arena = std::make_shared<TextArena>();
    TextInterner texts(*arena);

    auto newBatch = [&] {
        JournalBatch batch;
        batch.arena = arena;
        batch.firstTextIndex = texts.next();
        return batch;
    };
    JournalBatch batch = newBatch();
    JournalChunkSource chunks;
    JournalChunk chunk = chunks.next();
    int filled = 0;
    QElapsedTimer sinceDelivery;
    sinceDelivery.start();
    // Early batches come quickly so that the first rows show at once; later ones less often, as
    // every batch makes the list lay itself out and repaint.
    int interval = batchMs;
    const int longestInterval = batchMs * 8;

    Query query = db.query(statement.sql, statement.params);
    sqlite3_stmt* stmt = query.statement();
    while (query.next()) {
        if (cancel.load(std::memory_order_relaxed)) {
            result.cancelled = true;
            return result;
        }
        JournalRow& row = chunk.rows[filled];
        row.id = sqlite3_column_int64(stmt, Id);
        int length = 0;
        const char* text = columnText(stmt, AddTime, &length);
        row.time = packDateTimeText(text, length); // length 0 for NULL
        if (row.time <= 0)
            row.time = -qint64(texts.intern(text, length, batch));
        row.income = sqlite3_column_double(stmt, Income);
        row.expense = sqlite3_column_double(stmt, Expense);
        text = columnText(stmt, Category, &length);
        row.category = texts.intern(text, length, batch);
        text = columnText(stmt, Account, &length);
        row.account = texts.intern(text, length, batch);
        text = columnText(stmt, Handler, &length);
        row.handler = texts.intern(text, length, batch);
        text = columnText(stmt, Remark, &length);
        row.remark = arena->add(text, size_t(length));
        row.remarkBytes = quint32(length);
        row.number = qint32(++result.rowCount);
        row.colour = 0;
        row.flags = 0;
        result.income += row.income;
        result.expense += row.expense;

        if (++filled == kJournalChunkRows) {
            batch.chunks.push_back(std::move(chunk));
            batch.rowCount += filled;
            chunk = chunks.next();
            filled = 0;
            if (sinceDelivery.elapsed() >= interval) {
                deliver(std::move(batch));
                batch = newBatch();
                sinceDelivery.restart();
                interval = std::min(interval * 2, longestInterval);
            }
        }
    }
    if (cancel.load(std::memory_order_relaxed)) {
        result.cancelled = true;
        return result;
    }
    if (filled > 0) {
        batch.chunks.push_back(std::move(chunk));
        batch.rowCount += filled;
    }
    deliver(std::move(batch));
    return result;
}
