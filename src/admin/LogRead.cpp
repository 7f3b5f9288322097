#include "admin/LogRead.h"

#include "admin/LogQuery.h"
#include "storage/Database.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

enum Column { Id, AddTime, Name, Nl };

// Longer stored times are cut; the list shows the standard 19 characters.
constexpr int kMaxTimeBytes = 255;

const char* columnText(sqlite3_stmt* stmt, int column, int* length) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    *length = p ? sqlite3_column_bytes(stmt, column) : 0;
    return p;
}

} // namespace

LogReadResult readLogRows(Database& db, const LogStatement& statement, const std::atomic<bool>& cancel,
                          const std::function<void(LogBatch&&)>& deliver, int batchMs) {
    LogReadResult result;
    auto arena = std::make_shared<TextArena>();
    // The few action names of a log, looked up by their bytes: no conversion per row.
    std::unordered_map<std::string_view, quint32> names;
    quint32 nextName = 1;

    auto newBatch = [&] {
        LogBatch batch;
        batch.arena = arena;
        batch.firstNameIndex = nextName;
        batch.rows.reserve(4096);
        return batch;
    };
    LogBatch batch = newBatch();
    QElapsedTimer sinceDelivery;
    sinceDelivery.start();
    int interval = batchMs;
    const int longestInterval = batchMs * 8;

    Query query = db.query(statement.sql, statement.params);
    sqlite3_stmt* stmt = query.statement();
    while (query.next()) {
        if (cancel.load(std::memory_order_relaxed)) {
            result.cancelled = true;
            return result;
        }
        LogRow row;
        row.id = sqlite3_column_int64(stmt, Id);
        int length = 0;
        const char* text = columnText(stmt, AddTime, &length);
        length = std::min(length, kMaxTimeBytes);
        row.time = arena->add(text, size_t(length));
        row.timeBytes = quint8(length);
        text = columnText(stmt, Name, &length);
        row.name = 0;
        if (length > 0) {
            const auto found = names.find(std::string_view(text, size_t(length)));
            if (found != names.end()) {
                row.name = found->second;
            } else {
                const char* kept = arena->add(text, size_t(length));
                row.name = nextName++;
                names.emplace(std::string_view(kept, size_t(length)), row.name);
                batch.newNames.append(QString::fromUtf8(text, length));
            }
        }
        text = columnText(stmt, Nl, &length);
        row.nl = arena->add(text, size_t(length));
        row.nlBytes = quint32(length);
        row.number = qint32(++result.rowCount);
        batch.rows.push_back(row);

        if ((result.rowCount & 1023) == 0 && sinceDelivery.elapsed() >= interval) {
            deliver(std::move(batch));
            batch = newBatch();
            sinceDelivery.restart();
            interval = std::min(interval * 2, longestInterval);
        }
    }
    if (cancel.load(std::memory_order_relaxed)) {
        result.cancelled = true;
        return result;
    }
    deliver(std::move(batch));
    return result;
}
