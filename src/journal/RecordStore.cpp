#include "journal/RecordStore.h"

#include "storage/Database.h"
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

} // namespace

RecordStore::InsertResult RecordStore::insertRecords(const QString& addtime, const QVector<RecordTexts>& rows) {
    InsertResult result;
    if (rows.isEmpty())
        return result;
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
    for (const RecordTexts& row : rows) {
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

bool RecordStore::updateRecord(qint64 id, const QString& addtime, const RecordTexts& record) {
    return m_db.exec(QStringLiteral("UPDATE main_zvrk SET addtime = ?, lb = ?, q1 = ?, q2 = ?, fl = ?, bs = ?, "
                                    "ljr = ? WHERE id = ? AND userid = ?"),
                     {addtime, record.category, record.income, record.expense, record.account, record.remark,
                      record.handler, id, m_ledgerId}) &&
           m_db.changes() > 0;
}

QVector<bool> RecordStore::deleteRecords(const QVector<qint64>& ids, bool* busy) {
    QVector<bool> done(ids.size(), false);
    if (busy)
        *busy = false;
    if (ids.isEmpty())
        return done;
    Transaction transaction(m_db);
    if (!transaction.active()) {
        if (busy)
            *busy = m_db.isBusy();
        return done;
    }
    Statement remove(m_db.handle(), "DELETE FROM main_zvrk WHERE id = ? AND userid = ?");
    if (!remove.ok())
        return done;
    sqlite3_stmt* stmt = remove.get();
    sqlite3_bind_int64(stmt, 2, m_ledgerId);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        sqlite3_bind_int64(stmt, 1, ids.at(i));
        done[i] = remove.run();
        if (!done[i] && batchRolledBack(m_db, transaction)) {
            done.fill(false);
            return done;
        }
    }
    if (!transaction.commit()) {
        done.fill(false);
        if (busy)
            *busy = m_db.isBusy();
    }
    return done;
}
