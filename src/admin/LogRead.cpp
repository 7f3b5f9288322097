#include "admin/LogRead.h"

#include "admin/LogQuery.h"
#include "storage/Database.h"

#include <QElapsedTimer>
#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

enum Column { Id, AddTime, Name, Nl };

// Longer stored times are cut; the list shows the standard 19 characters.
constexpr int kMaxTimeBytes = 255;

// Past this share of the log in the range, a keyword search scans the table (at a million
// entries: 0.34 s by the scan against 0.44 s through the time index for 90 % of the log; the index
// wins at 9 %).
constexpr qint64 kScanShare = 4;
// Newest entries of the range searched through the index first, so that a scan's rows do not
// wait for the whole table: the first rows show at once.
constexpr qint64 kFirstWindow = 2000;
// A batch longer than this makes the list stall while it takes the rows in.
constexpr size_t kBatchRows = 65536;

qint64 firstNumber(Database& db, const QString& sql, const QVariantList& params) {
    Query q = db.query(sql, params);
    return q.next() ? q.integer(0) : 0;
}

bool scanIsFaster(Database& db, const LogStatement& st) {
    if (st.scanSql.isEmpty())
        return false;
    const qint64 bound = firstNumber(db, QStringLiteral("SELECT max(id) FROM log_orvinta"), {}) / kScanShare + 1;
    QVariantList params = st.rangeParams;
    params << bound;
    return firstNumber(db,
                       QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM log_orvinta WHERE userid = ? AND addtime "
                                      "BETWEEN ? AND ? LIMIT ?) AS inRange"),
                       params) >= bound;
}

// The statement with one more condition on the order's keys (addtime, id).
QString withKeys(QString sql, const char* condition) {
    sql.insert(sql.lastIndexOf(QStringLiteral(" ORDER BY ")), QLatin1String(condition));
    return sql;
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

    // Steps one statement; its rows follow the ones read before.
    auto readAll = [&](const QString& sql, const QVariantList& params) {
        Query query = db.query(sql, params);
        while (query.next()) {
            if (cancel.load(std::memory_order_relaxed))
                return false;
            LogRow row;
            row.id = query.cell(Id).toInteger();
            int length = 0;
            const char* text = query.cell(AddTime).toText(&length);
            length = std::min(length, kMaxTimeBytes);
            row.time = arena->add(text, size_t(length));
            row.timeBytes = quint8(length);
            text = query.cell(Name).toText(&length);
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
            text = query.cell(Nl).toText(&length);
            row.nl = arena->add(text, size_t(length));
            row.nlBytes = quint32(length);
            row.number = qint32(++result.rowCount);
            batch.rows.push_back(row);

            if ((result.rowCount & 1023) == 0 &&
                (sinceDelivery.elapsed() >= interval || batch.rows.size() >= kBatchRows)) {
                deliver(std::move(batch));
                batch = newBatch();
                sinceDelivery.restart();
                interval = std::min(interval * 2, longestInterval);
            }
        }
        return true;
    };

    bool read = true;
    QString windowTime;
    qint64 windowId = 0;
    if (scanIsFaster(db, statement)) {
        QVariantList params = statement.rangeParams;
        params << kFirstWindow - 1;
        Query q = db.query(QStringLiteral("SELECT addtime, id FROM log_orvinta WHERE userid = ? AND addtime BETWEEN ? "
                                          "AND ? ORDER BY addtime DESC, id DESC LIMIT 1 OFFSET ?"),
                           params);
        if (q.next()) {
            windowTime = q.text(0);
            windowId = q.integer(1);
        }
    }
    if (windowTime.isEmpty()) {
        read = readAll(statement.sql, statement.params);
    } else {
        // The newest entries of the range through the index, then the older ones by the scan; the
        // range (parameters 2 and 3) is cut at the last of those newest entries.
        QVariantList newest = statement.params;
        newest[1] = windowTime;
        newest << windowTime << windowId;
        read = readAll(withKeys(statement.sql, " AND (addtime > ? OR id >= ?)"), newest);
        if (read && !batch.rows.empty()) {
            deliver(std::move(batch));
            batch = newBatch();
        }
        QVariantList older = statement.params;
        older[2] = windowTime;
        older << windowTime << windowId;
        read = read && readAll(withKeys(statement.scanSql, " AND (addtime < ? OR id < ?)"), older);
    }
    if (!read || cancel.load(std::memory_order_relaxed)) {
        result.cancelled = true;
        return result;
    }
    deliver(std::move(batch));
    return result;
}
