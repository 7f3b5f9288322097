#include "recycle/RecycleRead.h"

#include "admin/LogQuery.h"
#include "storage/Database.h"
#include "storage/DateTimeText.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

enum Column { Kind, BinId, DeletedAt, Time, Name, First, Second, Account, Handler, Remark, Type, Repayments };

// A batch longer than this makes the list stall while it takes the rows in.
constexpr size_t kBatchRows = 65536;

const char* columnText(sqlite3_stmt* stmt, int column, int* length) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    *length = p ? sqlite3_column_bytes(stmt, column) : 0;
    return p;
}

QString packedText(qint64 packed) {
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", int(packed / 10000000000), int(packed / 100000000 % 100),
                             int(packed / 1000000 % 100), int(packed / 10000 % 100), int(packed / 100 % 100),
                             int(packed % 100));
}

} // namespace

QString RecycleRow::text(RecycleText which, const QList<QString>& texts) const {
    auto distinct = [&texts](quint32 index) { return index < quint32(texts.size()) ? texts.at(index) : QString(); };
    switch (which) {
    case DeletedAtText:
        return deletedAt > 0 ? packedText(deletedAt) : distinct(quint32(-deletedAt));
    case TimeText:
        return time > 0 ? packedText(time) : distinct(quint32(-time));
    case NameText:
        return distinct(name);
    case AccountText:
        return distinct(account);
    case HandlerText:
        return distinct(handler);
    case RemarkText:
        return QString::fromUtf8(remark, qsizetype(remarkBytes));
    case TypeText:
        return distinct(type);
    }
    return {};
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
    // The few names, accounts and times of deletion of a bin, looked up by their bytes.
    std::unordered_map<std::string_view, quint32> distinct;
    quint32 nextText = 1;
    auto newBatch = [&] {
        RecycleBatchRows batch;
        batch.arena = arena;
        batch.firstTextIndex = nextText;
        batch.rows.reserve(4096);
        return batch;
    };
    RecycleBatchRows batch = newBatch();
    auto intern = [&](sqlite3_stmt* stmt, int column) -> quint32 {
        int length = 0;
        const char* text = columnText(stmt, column, &length);
        if (length <= 0)
            return 0;
        const auto found = distinct.find(std::string_view(text, size_t(length)));
        if (found != distinct.end())
            return found->second;
        const char* kept = arena->add(text, size_t(length));
        distinct.emplace(std::string_view(kept, size_t(length)), nextText);
        batch.newTexts.append(QString::fromUtf8(text, length));
        return nextText++;
    };
    auto time = [&](sqlite3_stmt* stmt, int column) -> qint64 {
        int length = 0;
        const char* text = columnText(stmt, column, &length);
        const qint64 packed = sqlite3_column_type(stmt, column) == SQLITE_TEXT ? packDateTimeText(text, length) : 0;
        return packed > 0 ? packed : -qint64(intern(stmt, column));
    };
    QElapsedTimer sinceDelivery;
    sinceDelivery.start();
    int interval = batchMs;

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
        row.deletedAt = time(stmt, DeletedAt);
        row.time = time(stmt, Time);
        row.first = sqlite3_column_double(stmt, First);
        row.second = sqlite3_column_double(stmt, Second);
        row.name = intern(stmt, Name);
        row.account = intern(stmt, Account);
        row.handler = intern(stmt, Handler);
        row.type = intern(stmt, Type);
        row.repayments = qint16(std::min(sqlite3_column_int(stmt, Repayments), 32767));
        int length = 0;
        const char* remark = columnText(stmt, Remark, &length);
        row.remark = arena->add(remark, size_t(length));
        row.remarkBytes = quint32(length);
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
