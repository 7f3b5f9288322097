#include "recycle/RecycleRead.h"

#include "admin/LogQuery.h"
#include "storage/Database.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cstring>

namespace {

enum Column { Kind, BinId, DeletedAt, Time, Name, First, Second, Account, Handler, Remark, Type, Repayments };

// The columns of each text, in the order of RecycleText.
constexpr int kTextColumns[kRecycleTexts] = {DeletedAt, Time, Name, Account, Handler, Remark, Type};

// A batch longer than this makes the list stall while it takes the rows in.
constexpr size_t kBatchRows = 65536;

} // namespace

QString RecycleRow::text(RecycleText which) const {
    quint32 offset = 0;
    for (int i = 0; i < which; ++i)
        offset += bytes[i];
    return QString::fromUtf8(texts + offset, qsizetype(bytes[which]));
}

RecycleStatement buildRecycleStatement(qint64 ledgerId, const RecycleFilter& filter) {
    QString records;
    QString loans;
    if (!filter.all) {
        if (filter.byRecordTime) {
            records += QStringLiteral(" AND addtime BETWEEN ?2 AND ?3");
            loans += QStringLiteral(" AND jktime BETWEEN ?2 AND ?3");
        } else {
            records += QStringLiteral(" AND deltime BETWEEN ?2 AND ?3");
            loans += QStringLiteral(" AND deltime BETWEEN ?2 AND ?3");
        }
        if (!filter.keyword.isEmpty()) {
            records += QStringLiteral(" AND (lb LIKE ?4 ESCAPE '\\' OR fl LIKE ?4 ESCAPE '\\' OR ljr LIKE ?4 ESCAPE "
                                      "'\\' OR bs LIKE ?4 ESCAPE '\\')");
            loans += QStringLiteral(" AND (name LIKE ?4 ESCAPE '\\' OR fl LIKE ?4 ESCAPE '\\' OR ddh LIKE ?4 ESCAPE "
                                    "'\\' OR bs LIKE ?4 ESCAPE '\\')");
        }
    }
    RecycleStatement st;
    st.sql = QStringLiteral("SELECT 0, binid, deltime, addtime, lb, q1, q2, fl, ljr, bs, NULL, 0 FROM "
                            "recycle_main_zvrk WHERE userid = ?1") +
             records +
             QStringLiteral(" UNION ALL SELECT 1, binid, deltime, jktime, name, qqqq1, qqqq2, fl, ddh, bs, lc, "
                            "(SELECT count(*) FROM recycle_hk_list h WHERE h.loanbin = j.binid) FROM recycle_jk_main j "
                            "WHERE userid = ?1") +
             loans + QStringLiteral(" ORDER BY 3 DESC, 2 DESC, 1 DESC");
    // As many values as the statement has parameters: binding past them fails.
    st.params = {ledgerId};
    if (!filter.all)
        st.params << filter.from << filter.to;
    if (!filter.all && !filter.keyword.isEmpty())
        st.params << containsPattern(filter.keyword);
    return st;
}

RecycleReadResult readRecycleRows(Database& db, const RecycleStatement& statement, const std::atomic<bool>& cancel,
                                  const std::function<void(RecycleBatchRows&&)>& deliver, int batchMs) {
    RecycleReadResult result;
    auto arena = std::make_shared<TextArena>();
    auto newBatch = [&] {
        RecycleBatchRows batch;
        batch.arena = arena;
        batch.rows.reserve(4096);
        return batch;
    };
    RecycleBatchRows batch = newBatch();
    QElapsedTimer sinceDelivery;
    sinceDelivery.start();
    int interval = batchMs;
    std::vector<char> buffer;

    Query query = db.query(statement.sql, statement.params);
    sqlite3_stmt* stmt = query.statement();
    ConnectionHold hold(query);
    while (query.next()) {
        if (cancel.load(std::memory_order_relaxed)) {
            result.cancelled = true;
            return result;
        }
        RecycleRow row;
        row.kind = sqlite3_column_int(stmt, Kind) == 1 ? BinKind::Loan : BinKind::Record;
        row.binId = sqlite3_column_int64(stmt, BinId);
        row.first = sqlite3_column_double(stmt, First);
        row.second = sqlite3_column_double(stmt, Second);
        row.repayments = sqlite3_column_int(stmt, Repayments);
        // The texts go into the arena as one piece.
        const char* texts[kRecycleTexts];
        size_t total = 0;
        for (int i = 0; i < kRecycleTexts; ++i) {
            texts[i] = reinterpret_cast<const char*>(sqlite3_column_text(stmt, kTextColumns[i]));
            row.bytes[i] = texts[i] ? quint32(sqlite3_column_bytes(stmt, kTextColumns[i])) : 0;
            total += row.bytes[i];
        }
        buffer.resize(std::max<size_t>(total, 1));
        size_t at = 0;
        for (int i = 0; i < kRecycleTexts; ++i) {
            if (row.bytes[i] > 0)
                std::memcpy(buffer.data() + at, texts[i], row.bytes[i]);
            at += row.bytes[i];
        }
        row.texts = total > 0 ? arena->add(buffer.data(), total) : "";
        batch.rows.push_back(row);
        ++result.rowCount;

        if ((result.rowCount % ConnectionHold::kRows) == 0) {
            hold.pause();
            if (sinceDelivery.elapsed() >= interval || batch.rows.size() >= kBatchRows) {
                hold.release();
                deliver(std::move(batch));
                batch = newBatch();
                sinceDelivery.restart();
                interval = std::min(interval * 2, batchMs * 8);
                hold.hold();
            }
        }
    }
    hold.release();
    result.ok = query.ok();
    if (cancel.load(std::memory_order_relaxed)) {
        result.cancelled = true;
        return result;
    }
    deliver(std::move(batch));
    return result;
}
