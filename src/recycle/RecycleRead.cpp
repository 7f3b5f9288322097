/*
 * Builds the statement that lists deleted records and loans as one result, and steps it into
 * compact rows. Times become packed numbers, repeated texts become indexes and remarks go into an
 * arena shared by the batches of the load. The reader numbers new texts across batches, so the
 * receiver must append them in the order of delivery for RecycleRow::text() to find them again.
 */
#include "recycle/RecycleRead.h"

#include "admin/LogQuery.h"
#include "storage/Database.h"
#include "storage/DateTimeText.h"
#include "storage/SqlDialect.h"

#include <QElapsedTimer>
#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

// The order is that of the SELECT lists in buildRecycleStatement(); a column moved there must move
// here too.
enum Column { Kind, BinId, DeletedAt, Time, Name, First, Second, Account, Handler, Remark, Type, Repayments };

// A batch longer than this makes the list stall while it takes the rows in.
constexpr size_t kBatchRows = 65536;

// A statement is built before it meets a connection: in the forms of the one engine there is.
const SqlDialect kDialect;

// Any of the columns holds the word (parameter 4).
QString wordSearch(std::initializer_list<const char16_t*> columns) {
    QStringList any;
    for (const char16_t* column : columns)
        any << kDialect.wordSearch(column, u"?4");
    return QStringLiteral(" AND (") + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// Cuts the digits apart by division: 20240315093005 / 10000000000 gives 2024, / 100000000 % 100
// gives 03, and the whole reads "2024-03-15 09:30:05".
QString packedText(qint64 packed) {
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", int(packed / 10000000000), int(packed / 100000000 % 100),
                             int(packed / 1000000 % 100), int(packed / 10000 % 100), int(packed / 100 % 100),
                             int(packed % 100));
}

} // namespace

QString RecycleRow::text(RecycleText which, const QList<QString>& texts) const {
    // An index beyond the list gives an empty text instead of reading out of range.
    auto distinct = [&texts](quint32 index) { return index < quint32(texts.size()) ? texts.at(index) : QString(); };
    switch (which) {
    case DeletedAtText:
        // The sign tells the two forms apart: a positive value is a packed time, -7 means distinct
        // text 7, and 0 leads to the empty text at index 0.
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
            records += wordSearch({u"lb", u"fl", u"ljr", u"bs"});
            loans += wordSearch({u"name", u"fl", u"ddh", u"bs"});
        }
    }
    RecycleStatement st;
    // Both halves must give the same columns in the same order. Records fill the loan-only ones
    // with NULL and 0, and the leading 0 or 1 becomes the row's kind. The sort goes by column
    // position: deletion time, then binid, then kind to settle ties.
    st.sql = QStringLiteral("SELECT 0, binid, deltime, addtime, lb, q1, q2, fl, ljr, bs, NULL, 0 FROM "
                            "recycle_main_zvrk WHERE userid = ?1") +
             records +
             QStringLiteral(" UNION ALL SELECT 1, binid, deltime, jktime, name, qqqq1, qqqq2, fl, ddh, bs, lc, "
                            "(SELECT count(*) FROM recycle_hk_list h WHERE h.loanbin = j.binid) FROM recycle_jk_main j "
                            "WHERE userid = ?1") +
             loans + QStringLiteral(" ORDER BY 3 DESC, 2 DESC, 1 DESC");
    // As many values as the statement has parameters: binding past them fails.
    st.params = {ledgerId};
    // The order of the values follows ?1 to ?4: a range without a keyword binds three values, a
    // keyword adds the fourth, and an unfiltered list binds the ledger alone.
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
    // Runs on through the whole load, not per batch. It starts at 1 because 0 stands for the empty
    // text.
    quint32 nextText = 1;
    auto newBatch = [&] {
        RecycleBatchRows batch;
        batch.arena = arena;
        batch.firstTextIndex = nextText;
        batch.rows.reserve(4096);
        return batch;
    };
    RecycleBatchRows batch = newBatch();
    // Returns the number of the cell's text, giving out a new one at first sight. A new text joins
    // the batch being filled, so it reaches the receiver no later than the first row that uses it.
    auto intern = [&](const Cell& cell) -> quint32 {
        int length = 0;
        const char* text = cell.toText(&length);
        if (length <= 0)
            return 0;
        const auto found = distinct.find(std::string_view(text, size_t(length)));
        if (found != distinct.end())
            return found->second;
        // The map's keys are only views, so they must point at the arena's copy and not at the
        // cell's bytes.
        const char* kept = arena->add(text, size_t(length));
        distinct.emplace(std::string_view(kept, size_t(length)), nextText);
        batch.newTexts.append(QString::fromUtf8(text, length));
        return nextText++;
    };
    auto time = [&](const Cell& cell) -> qint64 {
        int length = 0;
        const char* text = cell.toText(&length);
        const qint64 packed = cell.kind == Cell::Kind::Text ? packDateTimeText(text, length) : 0;
        // A time that cannot be packed is kept as a text, its index negated; an empty cell gives
        // 0.
        return packed > 0 ? packed : -qint64(intern(cell));
    };
    QElapsedTimer sinceDelivery;
    sinceDelivery.start();
    int interval = batchMs;

    Query query = db.query(statement.sql, statement.params);
    ConnectionHold hold(query);
    while (query.next()) {
        if (cancel.load(std::memory_order_relaxed)) {
            result.cancelled = true;
            return result;
        }
        RecycleRow row;
        row.kind = int(query.cell(Kind).toInteger()) == 1 ? BinKind::Loan : BinKind::Record;
        row.binId = query.cell(BinId).toInteger();
        row.deletedAt = time(query.cell(DeletedAt));
        row.time = time(query.cell(Time));
        row.first = query.cell(First).toReal();
        row.second = query.cell(Second).toReal();
        row.name = intern(query.cell(Name));
        row.account = intern(query.cell(Account));
        row.handler = intern(query.cell(Handler));
        row.type = intern(query.cell(Type));
        // Capped before narrowing, as 40000 would not fit a qint16; it is stored as 32767.
        row.repayments = qint16(std::min(int(query.cell(Repayments).toInteger()), 32767));
        int length = 0;
        const char* remark = query.cell(Remark).toText(&length);
        row.remark = arena->add(remark, size_t(length));
        row.remarkBytes = quint32(length);
        batch.rows.push_back(row);
        ++result.rowCount;

        // The clock and the batch size are looked at only once every kRows rows, so a shorter
        // result arrives whole in the final batch.
        if ((result.rowCount % ConnectionHold::kRows) == 0) {
            hold.pause();
            if (sinceDelivery.elapsed() >= interval || batch.rows.size() >= kBatchRows) {
                // The hold is given up while the receiver's callback runs and taken again before
                // the next row is read.
                hold.release();
                deliver(std::move(batch));
                // The old batch has been moved from. The new one starts at the number reached:
                // after 12 distinct texts its firstTextIndex is 13.
                batch = newBatch();
                sinceDelivery.restart();
                // With batchMs at 25 the waits are 25, 50, 100 and then 200 milliseconds, where
                // they stay.
                interval = std::min(interval * 2, batchMs * 8);
                hold.hold();
            }
        }
    }
    hold.release();
    // The loop also ends when a step fails, so success is asked for separately. Rows read before a
    // failure are still delivered below.
    result.ok = query.ok();
    // Catches a cancel set after the last check in the loop, or when there were no rows to check
    // at.
    if (cancel.load(std::memory_order_relaxed)) {
        result.cancelled = true;
        return result;
    }
    deliver(std::move(batch));
    return result;
}
