#include "journal/RecordStore.h"

#include "recycle/RecycleBin.h"
#include "storage/Database.h"
#include "storage/DateTimeText.h"
#include "storage/NumberText.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QStringEncoder>
#include <vector>

namespace {

// One prepared statement, reused for every row of a batch.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (db && sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_stmt != nullptr; }
    sqlite3_stmt* get() const { return m_stmt; }

    // Steps the statement once and makes it ready for the next bindings; true when it completed.
    bool run() {
        const int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        return rc == SQLITE_DONE;
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// After a failed step: SQLite ends the whole transaction by itself on some errors (disk full,
// I/O error, a ROLLBACK raised by a trigger); then nothing of the batch is stored.
bool batchRolledBack(Database& db, const Transaction& transaction) {
    return transaction.active() && sqlite3_get_autocommit(db.handle()) != 0;
}

const char* const kStoredColumns = "addtime, lb, q1, q2, fl, bs, ljr";

// Takes journal rows out of main_zvrk and puts each, as it was stored, into recycle_main_zvrk, all
// under one deletion time. With expected texts, only a row that still holds them is taken.
class BinWriter {
public:
    BinWriter(Database& db, qint64 ledgerId, bool compare)
        : m_take(db.handle(), compare ? "DELETE FROM main_zvrk WHERE id = ?1 AND userid = ?2 AND addtime IS ?3 AND "
                                        "lb IS ?4 AND q1 IS ?5 AND q2 IS ?6 AND fl IS ?7 AND bs IS ?8 AND ljr IS ?9 "
                                        "RETURNING id, addtime, lb, q1, q2, fl, bs, ljr"
                                      : "DELETE FROM main_zvrk WHERE id = ?1 AND userid = ?2 "
                                        "RETURNING id, addtime, lb, q1, q2, fl, bs, ljr"),
          m_put(db.handle(), "INSERT INTO recycle_main_zvrk (deltime, userid, id, addtime, lb, q1, q2, fl, bs, ljr) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          m_db(db) {
        m_batch.kind = BinKind::Record;
        m_batch.deletedAt = formatDateTime(QDateTime::currentDateTime());
        m_time = m_batch.deletedAt.toUtf8();
        if (ok()) {
            sqlite3_bind_int64(m_take.get(), 2, ledgerId);
            sqlite3_bind_text(m_put.get(), 1, m_time.constData(), int(m_time.size()), SQLITE_STATIC);
            sqlite3_bind_int64(m_put.get(), 2, ledgerId);
        }
    }

    bool ok() const { return m_take.ok() && m_put.ok(); }
    // For the comparing writer: parameters 3 to 9 are the expected addtime and fields.
    sqlite3_stmt* take() const { return m_take.get(); }

    enum class Step { Moved, Missing, Failed, NotKept };
    // Missing: no such row (or, comparing, not as expected). NotKept: the row is out of the journal
    // but not in the bin; the caller must roll back.
    Step move(qint64 id) {
        sqlite3_stmt* take = m_take.get();
        sqlite3_bind_int64(take, 1, id);
        const int rc = sqlite3_step(take);
        if (rc == SQLITE_DONE) {
            sqlite3_reset(take);
            return Step::Missing;
        }
        if (rc != SQLITE_ROW) {
            sqlite3_reset(take);
            return Step::Failed;
        }
        sqlite3_stmt* put = m_put.get();
        bool bound = true;
        for (int c = 0; c < 8 && bound; ++c)
            bound = sqlite3_bind_value(put, 3 + c, sqlite3_column_value(take, c)) == SQLITE_OK;
        // The delete is done by the first step; this one ends the statement.
        const bool taken = sqlite3_step(take) == SQLITE_DONE;
        sqlite3_reset(take);
        if (!taken)
            return Step::Failed;
        if (!bound || !m_put.run())
            return Step::NotKept;
        const qint64 binId = sqlite3_last_insert_rowid(m_db.handle());
        if (m_batch.count++ == 0)
            m_batch.first = binId;
        m_batch.last = binId;
        return Step::Moved;
    }

    const BinBatch& batch() const { return m_batch; }

private:
    Statement m_take;
    Statement m_put;
    Database& m_db;
    BinBatch m_batch;
    QByteArray m_time;
};

} // namespace

RecordStore::InsertResult RecordStore::insertRecords(const QString& addtime, const QVector<RecordTexts>& rows) {
    InsertResult result;
    if (rows.isEmpty())
        return result;
    result.ids.fill(0, rows.size());
    Transaction transaction(m_db);
    if (!transaction.active()) {
        // Each insert would commit on its own: counted rows could not be taken back together.
        result.busy = m_db.isBusy();
        return result;
    }
    Statement insert(m_db.handle(), "INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, bs, userid, ljr) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    if (!insert.ok())
        return result;
    sqlite3_stmt* stmt = insert.get();
    const QByteArray time = addtime.toUtf8();
    sqlite3_bind_text(stmt, 1, time.constData(), int(time.size()), SQLITE_STATIC);
    sqlite3_bind_int64(stmt, 7, m_ledgerId);
    // The six texts of a row are encoded one after the other into one reused buffer.
    QStringEncoder encoder(QStringConverter::Utf8);
    std::vector<char> buffer;
    const QString zero = QStringLiteral("0");
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const RecordTexts& row = rows.at(r);
        const QString& income = row.income.isEmpty() ? zero : row.income;
        const QString& expense = row.expense.isEmpty() ? zero : row.expense;
        const QStringView fields[] = {row.category, income, expense, row.account, row.remark, row.handler};
        qsizetype space = 0;
        for (QStringView field : fields)
            space += encoder.requiredSpace(field.size());
        if (buffer.size() < size_t(space))
            buffer.resize(size_t(space) * 2);
        const char* starts[std::size(fields) + 1];
        char* out = buffer.data();
        for (size_t f = 0; f < std::size(fields); ++f) {
            starts[f] = out;
            out = encoder.appendToBuffer(out, fields[f]);
        }
        starts[std::size(fields)] = out;
        static constexpr int kParameter[] = {2, 3, 4, 5, 6, 8};
        bool bound = true;
        for (size_t f = 0; f < std::size(fields) && bound; ++f)
            bound = sqlite3_bind_text(stmt, kParameter[f], starts[f], int(starts[f + 1] - starts[f]), SQLITE_STATIC) ==
                    SQLITE_OK;
        if (bound && insert.run()) {
            result.ids[r] = sqlite3_last_insert_rowid(m_db.handle());
            ++result.saved;
            result.incomeSum += readNumber(income);
            result.expenseSum += readNumber(expense);
        } else if (batchRolledBack(m_db, transaction)) {
            // The rows before are gone, and the next ones would each commit on their own.
            return InsertResult();
        }
    }
    if (!transaction.commit()) {
        result = InsertResult();
        result.busy = m_db.isBusy();
    }
    return result;
}

RecordStore::UpdateResult RecordStore::changeRecord(qint64 id, const QString& addtime, const RecordTexts& record) {
    UpdateResult result;
    Transaction transaction(m_db);
    if (!transaction.active()) {
        result.busy = m_db.isBusy();
        return result;
    }
    if (!readRecord(id, &result.before) || result.before.id == 0)
        return result;
    if (!m_db.exec(QStringLiteral("UPDATE main_zvrk SET addtime = ?, lb = ?, q1 = ?, q2 = ?, fl = ?, bs = ?, "
                                  "ljr = ? WHERE id = ? AND userid = ?"),
                   {addtime, record.category, record.income, record.expense, record.account, record.remark,
                    record.handler, id, m_ledgerId}) ||
        m_db.changes() == 0)
        return result;
    if (!readRecord(id, &result.after) || result.after.id == 0)
        return result;
    if (!transaction.commit()) {
        result.busy = m_db.isBusy();
        return result;
    }
    result.ok = true;
    return result;
}

bool RecordStore::readRecord(qint64 id, StoredRecord* found) {
    *found = StoredRecord();
    Query q = m_db.query(
        QStringLiteral("SELECT id, %1 FROM main_zvrk WHERE id = ? AND userid = ?").arg(QLatin1String(kStoredColumns)),
        {id, m_ledgerId});
    if (q.next()) {
        found->id = q.integer(0);
        found->values = StoredRow::fromStatement(q.statement(), 1, 7);
    }
    return q.ok();
}

QVector<bool> RecordStore::deleteRecords(const QVector<qint64>& ids, bool* busy, BinBatch* moved) {
    QVector<bool> done(ids.size(), false);
    if (busy)
        *busy = false;
    if (moved)
        *moved = BinBatch();
    if (ids.isEmpty())
        return done;
    Transaction transaction(m_db);
    if (!transaction.active()) {
        if (busy)
            *busy = m_db.isBusy();
        return done;
    }
    BinWriter bin(m_db, m_ledgerId, false);
    if (!bin.ok())
        return done;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        switch (bin.move(ids.at(i))) {
        case BinWriter::Step::Moved:
        case BinWriter::Step::Missing:
            done[i] = true;
            break;
        case BinWriter::Step::NotKept:
            // Nothing leaves the journal that the bin could not take.
            done.fill(false);
            return done;
        case BinWriter::Step::Failed:
            if (batchRolledBack(m_db, transaction)) {
                done.fill(false);
                return done;
            }
            break;
        }
    }
    if (!transaction.commit()) {
        done.fill(false);
        if (busy)
            *busy = m_db.isBusy();
        return done;
    }
    if (moved)
        *moved = bin.batch();
    return done;
}

ChangeOutcome RecordStore::takeBackInsert(const QString& addtime, const QVector<RecordTexts>& rows,
                                          const QVector<qint64>& ids, BinBatch* moved) {
    if (moved)
        *moved = BinBatch();
    Transaction transaction(m_db);
    const ChangeOutcome begun = beginChange(m_db, transaction, m_ledgerId);
    if (begun != ChangeOutcome::Done)
        return begun;
    BinWriter bin(m_db, m_ledgerId, true);
    if (!bin.ok())
        return ChangeOutcome::Failed;
    sqlite3_stmt* take = bin.take();
    const QByteArray time = addtime.toUtf8();
    sqlite3_bind_text(take, 3, time.constData(), int(time.size()), SQLITE_STATIC);
    const QString zero = QStringLiteral("0");
    for (qsizetype i = 0; i < rows.size() && i < ids.size(); ++i) {
        if (ids.at(i) <= 0)
            continue;
        const RecordTexts& row = rows.at(i);
        // As insertRecords bound them: the comparison applies the columns' affinity to both alike.
        const QByteArray fields[] = {row.category.toUtf8(),
                                     (row.income.isEmpty() ? zero : row.income).toUtf8(),
                                     (row.expense.isEmpty() ? zero : row.expense).toUtf8(),
                                     row.account.toUtf8(),
                                     row.remark.toUtf8(),
                                     row.handler.toUtf8()};
        for (int f = 0; f < 6; ++f)
            sqlite3_bind_text(take, 4 + f, fields[f].constData(), int(fields[f].size()), SQLITE_TRANSIENT);
        switch (bin.move(ids.at(i))) {
        case BinWriter::Step::Moved:
            break;
        case BinWriter::Step::Missing:
            return ChangeOutcome::Changed;
        default:
            return ChangeOutcome::Failed;
        }
    }
    if (!transaction.commit())
        return m_db.isBusy() ? ChangeOutcome::Busy : ChangeOutcome::Failed;
    if (moved)
        *moved = bin.batch();
    return ChangeOutcome::Done;
}

ChangeOutcome RecordStore::takeBackUpdate(const StoredRecord& before, const StoredRecord& after) {
    if (before.values.size() != 7 || after.values.size() != 7 || before.id != after.id)
        return ChangeOutcome::Failed;
    Transaction transaction(m_db);
    const ChangeOutcome begun = beginChange(m_db, transaction, m_ledgerId);
    if (begun != ChangeOutcome::Done)
        return begun;
    Statement update(m_db.handle(), "UPDATE main_zvrk SET addtime = ?1, lb = ?2, q1 = ?3, q2 = ?4, fl = ?5, bs = ?6, "
                                    "ljr = ?7 WHERE id = ?8 AND userid = ?9 AND addtime IS ?10 AND lb IS ?11 AND "
                                    "q1 IS ?12 AND q2 IS ?13 AND fl IS ?14 AND bs IS ?15 AND ljr IS ?16");
    if (!update.ok() || !before.values.bind(update.get(), 1) || !after.values.bind(update.get(), 10))
        return ChangeOutcome::Failed;
    sqlite3_bind_int64(update.get(), 8, before.id);
    sqlite3_bind_int64(update.get(), 9, m_ledgerId);
    if (!update.run())
        return ChangeOutcome::Failed;
    if (sqlite3_changes(m_db.handle()) != 1)
        return ChangeOutcome::Changed;
    if (!transaction.commit())
        return m_db.isBusy() ? ChangeOutcome::Busy : ChangeOutcome::Failed;
    return ChangeOutcome::Done;
}

bool RecordStore::restoreFromBin(const QVector<qint64>& binIds, RestoreCounts* counts) {
    Statement take(m_db.handle(), "DELETE FROM recycle_main_zvrk WHERE binid = ? AND userid = ? "
                                  "RETURNING id, addtime, lb, q1, q2, fl, bs, ljr");
    Statement taken(m_db.handle(), "SELECT 1 FROM main_zvrk WHERE id = ?");
    Statement put(m_db.handle(), "INSERT INTO main_zvrk (id, addtime, lb, q1, q2, fl, bs, userid, ljr) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (!take.ok() || !taken.ok() || !put.ok())
        return false;
    sqlite3_bind_int64(take.get(), 2, m_ledgerId);
    sqlite3_bind_int64(put.get(), 8, m_ledgerId);
    for (qint64 binId : binIds) {
        sqlite3_bind_int64(take.get(), 1, binId);
        const int rc = sqlite3_step(take.get());
        if (rc == SQLITE_DONE) {
            sqlite3_reset(take.get());
            continue;
        }
        if (rc != SQLITE_ROW) {
            sqlite3_reset(take.get());
            return false;
        }
        // The old id when no record holds it now (in any ledger: ids are the whole table's).
        sqlite3_value* id = sqlite3_column_value(take.get(), 0);
        bool keepId = sqlite3_value_type(id) == SQLITE_INTEGER;
        if (keepId) {
            sqlite3_bind_int64(taken.get(), 1, sqlite3_value_int64(id));
            const int found = sqlite3_step(taken.get());
            sqlite3_reset(taken.get());
            if (found != SQLITE_ROW && found != SQLITE_DONE) {
                sqlite3_reset(take.get());
                return false;
            }
            keepId = found == SQLITE_DONE;
        }
        bool bound =
            keepId ? sqlite3_bind_value(put.get(), 1, id) == SQLITE_OK : sqlite3_bind_null(put.get(), 1) == SQLITE_OK;
        for (int c = 1; c <= 6 && bound; ++c)
            bound = sqlite3_bind_value(put.get(), 1 + c, sqlite3_column_value(take.get(), c)) == SQLITE_OK;
        bound = bound && sqlite3_bind_value(put.get(), 9, sqlite3_column_value(take.get(), 7)) == SQLITE_OK;
        const bool takenOut = sqlite3_step(take.get()) == SQLITE_DONE;
        sqlite3_reset(take.get());
        if (!bound || !takenOut || !put.run())
            return false;
        ++counts->records;
        if (!keepId)
            ++counts->newIds;
    }
    return true;
}
