/*
 * Writes one ledger's rows in main_zvrk and moves them to and from recycle_main_zvrk. The
 * inserting, changing, deleting and take-back methods each open their own Transaction and reach
 * commit() only when their rules are met, while restoreFromBin works inside the caller's. The ids
 * and stored values that insertRecords and changeRecord return are what takeBackInsert and
 * takeBackUpdate later compare with the table. Deletes go through BinWriter row by row and may
 * skip a row; the take-backs change everything or nothing.
 */
#include "journal/RecordStore.h"

#include "recycle/RecycleBin.h"
#include "storage/Database.h"
#include "storage/DateTimeText.h"
#include "storage/NumberText.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringEncoder>
#include <algorithm>
#include <vector>

namespace {

// readRecord puts id in front of these, so they are columns 1 to 7 of its result. takeBackUpdate
// binds the same seven in the same order, so a change here must be made there too.
const char* const kStoredColumns = "addtime, lb, q1, q2, fl, bs, ljr";

// Moves journal rows into recycle_main_zvrk, each as it was stored, all under one deletion time: a
// copy into the bin, then the delete.
class BinWriter {
public:
    // The three statements are prepared once for the whole batch. Deletion time and ledger id are
    // the same for every row and are bound here, which leaves move() to bind just the row's id.
    BinWriter(Database& db, qint64 ledgerId)
        : m_copy(
              db.batch(QStringLiteral("INSERT INTO recycle_main_zvrk (deltime, userid, id, addtime, lb, q1, q2, fl, "
                                      "bs, ljr) SELECT ?1, userid, id, addtime, lb, q1, q2, fl, bs, ljr FROM main_zvrk "
                                      "WHERE id = ?2 AND userid = ?3") +
                       db.dialect().returningId(u"binid"))),
          m_remove(db.batch(QStringLiteral("DELETE FROM main_zvrk WHERE id = ? AND userid = ?"))),
          m_uncopy(db.batch(QStringLiteral("DELETE FROM recycle_main_zvrk WHERE binid = ?"))) {
        m_batch.kind = BinKind::Record;
        m_batch.deletedAt = formatDateTime(QDateTime::currentDateTime());
        // The encoded time is a member, so its bytes are still there for every move() that runs
        // the statement bound to it.
        m_time = m_batch.deletedAt.toUtf8();
        if (ok()) {
            m_copy.bindText(1, m_time);
            m_copy.bindInteger(3, ledgerId);
            m_remove.bindInteger(2, ledgerId);
        }
    }

    bool ok() const { return m_copy.ok() && m_remove.ok() && m_uncopy.ok(); }

    enum class Step {
        Moved,
        Missing, // no such row of the ledger
        Kept,    // a statement failed; the row is still in the journal and not in the bin
        Broken,  // the row could neither move nor stay whole: the caller rolls back
    };
    // The copy has to run first because it reads the row out of main_zvrk. A failure after it is
    // undone by hand, so one bad row need not cost the caller the rest of the batch.
    Step move(qint64 id) {
        m_copy.bindInteger(2, id);
        const RunResult copied = m_copy.run();
        if (!copied.ok)
            return Step::Kept;
        // Nothing was copied, so there is no bin entry to undo and no reason to try the delete.
        if (copied.rows == 0)
            return Step::Missing;
        const qint64 binId = copied.id;
        m_remove.bindInteger(1, id);
        const RunResult removed = m_remove.run();
        if (!removed.ok || removed.rows != 1) {
            // The row stays where it was; its copy goes.
            m_uncopy.bindInteger(1, binId);
            const RunResult uncopied = m_uncopy.run();
            // Kept is true to its meaning only if exactly the one copy went away. Otherwise the
            // record would stand in both the journal and the bin.
            return uncopied.ok && uncopied.rows == 1 ? Step::Kept : Step::Broken;
        }
        // The old count is tested, so only the first moved row sets first. Bin ids 41, 42 and 43
        // give first 41, last 43 and count 3.
        if (m_batch.count++ == 0)
            m_batch.first = binId;
        m_batch.last = binId;
        return Step::Moved;
    }

    const BinBatch& batch() const { return m_batch; }

private:
    Query m_copy;
    Query m_remove;
    Query m_uncopy;
    BinBatch m_batch;
    QByteArray m_time;
};

} // namespace

RecordStore::InsertResult RecordStore::insertRecords(const QString& addtime, const QVector<RecordTexts>& rows) {
    InsertResult result;
    if (rows.isEmpty())
        return result;
    // One entry per given row, starting at 0: a row that fails keeps its 0, and takeBackInsert
    // passes over it.
    result.ids.fill(0, rows.size());
    Transaction transaction(m_db);
    if (!transaction.active()) {
        // Each insert would commit on its own: counted rows could not be taken back together.
        result.busy = m_db.isBusy();
        return result;
    }
    Query insert = m_db.batch(QStringLiteral("INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, bs, userid, ljr) "
                                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?)") +
                              m_db.dialect().returningId(u"id"));
    if (!insert.ok())
        return result;
    // Time and ledger are shared by all rows, so parameters 1 and 7 are bound once and the loop
    // binds the other six.
    const QByteArray time = addtime.toUtf8();
    insert.bindText(1, time);
    insert.bindInteger(7, m_ledgerId);
    // The six texts of a row are encoded one after the other into one reused buffer.
    QStringEncoder encoder(QStringConverter::Utf8);
    std::vector<char> buffer;
    const QString zero = QStringLiteral("0");
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const RecordTexts& row = rows.at(r);
        // These are references to the row's own text or to zero, which outlives the loop, so the
        // views in fields stay valid.
        const QString& income = row.income.isEmpty() ? zero : row.income;
        const QString& expense = row.expense.isEmpty() ? zero : row.expense;
        const QStringView fields[] = {row.category, income, expense, row.account, row.remark, row.handler};
        qsizetype space = 0;
        for (QStringView field : fields)
            space += encoder.requiredSpace(field.size());
        // The buffer must reach its size before encoding starts, since growing it later would move
        // the bytes that starts points to. A row needing 300 bytes in a buffer of 200 grows it to
        // 600, which spares many small steps.
        if (buffer.size() < size_t(space))
            buffer.resize(size_t(space) * 2);
        // One more start than there are texts, so each length is the distance to the next start.
        // "food", "12.5", "0" begin at offsets 0, 4 and 8, and the next text begins at 9.
        const char* starts[std::size(fields) + 1];
        char* out = buffer.data();
        for (size_t f = 0; f < std::size(fields); ++f) {
            starts[f] = out;
            out = encoder.appendToBuffer(out, fields[f]);
        }
        starts[std::size(fields)] = out;
        // Parameter 7 is the ledger id, so the sixth text, the handler, goes to 8.
        static constexpr int kParameter[] = {2, 3, 4, 5, 6, 8};
        bool bound = true;
        for (size_t f = 0; f < std::size(fields) && bound; ++f)
            bound = insert.bindText(kParameter[f], starts[f], int(starts[f + 1] - starts[f]));
        const RunResult inserted = bound ? insert.run() : RunResult();
        if (inserted.ok) {
            result.ids[r] = inserted.id;
            ++result.saved;
            // The sums take only stored rows, and from the texts with "0" already put in for an
            // empty amount.
            result.incomeSum += readNumber(income);
            result.expenseSum += readNumber(expense);
        } else if (transaction.rolledBack()) {
            // The rows before are gone, and the next ones would each commit on their own.
            return InsertResult();
        }
    }
    // Ids and sums gathered so far describe rows that were not kept, so the whole result is
    // replaced; ids is then empty rather than filled with zeros.
    if (!transaction.commit()) {
        result = InsertResult();
        result.busy = m_db.isBusy();
    }
    return result;
}

// Both reads share the transaction with the update, so before and after enclose just this change.
// The second read is needed because a column may store a typed text differently: "12.50" can
// become the number 12.5, and takeBackUpdate compares with what is stored.
RecordStore::UpdateResult RecordStore::changeRecord(qint64 id, const QString& addtime, const RecordTexts& record) {
    UpdateResult result;
    Transaction transaction(m_db);
    if (!transaction.active()) {
        result.busy = m_db.isBusy();
        return result;
    }
    if (!readRecord(id, &result.before) || result.before.id == 0)
        return result;
    if (m_db.run(QStringLiteral("UPDATE main_zvrk SET addtime = ?, lb = ?, q1 = ?, q2 = ?, fl = ?, bs = ?, "
                                "ljr = ? WHERE id = ? AND userid = ?"),
                 {addtime, record.category, record.income, record.expense, record.account, record.remark,
                  record.handler, id, m_ledgerId})
            .rows == 0)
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

// Returns whether the query ran, not whether a row was found. A missing record gives true with id
// 0, which is why changeRecord tests both.
bool RecordStore::readRecord(qint64 id, StoredRecord* found) {
    *found = StoredRecord();
    Query q = m_db.query(
        QStringLiteral("SELECT id, %1 FROM main_zvrk WHERE id = ? AND userid = ?").arg(QLatin1String(kStoredColumns)),
        {id, m_ledgerId});
    if (q.next()) {
        found->id = q.integer(0);
        found->values = StoredRow::fromRow(q, 1, 7);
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
    BinWriter bin(m_db, m_ledgerId);
    if (!bin.ok())
        return done;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        switch (bin.move(ids.at(i))) {
        // A missing row counts as done because it is already out of the journal. With the same id
        // given twice, the first moves and the second is Missing: both entries are true, but the
        // batch counts one.
        case BinWriter::Step::Moved:
        case BinWriter::Step::Missing:
            done[i] = true;
            break;
        case BinWriter::Step::Kept:
            // Nothing leaves the journal that the bin could not take; the others go on.
            if (transaction.rolledBack()) {
                // Rows moved earlier in the loop went back with the transaction, so their true
                // entries no longer hold.
                done.fill(false);
                return done;
            }
            break;
        case BinWriter::Step::Broken:
            done.fill(false);
            return done;
        }
    }
    if (!transaction.commit()) {
        done.fill(false);
        if (busy)
            *busy = m_db.isBusy();
        return done;
    }
    // Handed out only after the commit; on the earlier returns the caller sees the empty batch set
    // at the start.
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
    BinBatch batch;
    batch.kind = BinKind::Record;
    batch.deletedAt = formatDateTime(QDateTime::currentDateTime());
    const QByteArray deletedAt = batch.deletedAt.toUtf8();
    const QByteArray time = addtime.toUtf8();
    // Holds positions in rows, not record ids, so that texts and id can both be looked up later.
    // Ids 7, 0, 9 give positions 0 and 2.
    QVector<qsizetype> stored;
    stored.reserve(ids.size());
    for (qsizetype i = 0; i < rows.size() && i < ids.size(); ++i) {
        if (ids.at(i) > 0)
            stored.append(i);
    }
    // All or nothing, so the records go in blocks: one statement copies a block into the bin where
    // every record is as the save left it, one deletes it. A block that does not move whole was changed.
    constexpr qsizetype kBlock = 128;
    // Builds the copy for n records. ?1 is the deletion time, ?2 the ledger and ?3 the shared
    // addtime; then each record takes seven numbers, its id and six texts. The first uses ?4 to
    // ?10, the second ?11 to ?17, and a full block of 128 ends at ?899.
    auto copySql = [](qsizetype n) {
        // Numbered: a bare "?" would follow the ?1 before it and take the number of ?2.
        QByteArray values;
        for (qsizetype r = 0; r < n; ++r) {
            values += r == 0 ? "(" : ",(";
            for (int f = 0; f < 7; ++f)
                values += (f == 0 ? "?" : ",?") + QByteArray::number(4 + r * 7 + f);
            values += ')';
        }
        // The join drops a record that is gone or differs in any column, so the number of rows
        // copied tells whether the block is unchanged. IS is used because it also matches null
        // with null, where = would not.
        return "INSERT INTO recycle_main_zvrk (deltime, userid, id, addtime, lb, q1, q2, fl, bs, ljr) SELECT ?1, "
               "m.userid, m.id, m.addtime, m.lb, m.q1, m.q2, m.fl, m.bs, m.ljr FROM (VALUES " +
               values +
               ") AS e JOIN main_zvrk m ON m.id = e.column1 WHERE m.userid = ?2 AND m.addtime IS ?3 AND "
               "m.lb IS e.column2 AND m.q1 IS e.column3 AND m.q2 IS e.column4 AND m.fl IS e.column5 AND "
               "m.bs IS e.column6 AND m.ljr IS e.column7";
    };
    auto deleteSql = [](qsizetype n) {
        QByteArray list;
        for (qsizetype r = 0; r < n; ++r)
            list += r == 0 ? "?" : ",?";
        return "DELETE FROM main_zvrk WHERE userid = ? AND id IN (" + list + ")";
    };
    QStringEncoder encoder(QStringConverter::Utf8);
    QByteArray texts;
    const QString zero = QStringLiteral("0");
    // Statements for whole blocks, made once; the last block, if shorter, gets its own.
    Query blockCopy;
    Query blockRemove;
    Query restCopy;
    Query restRemove;
    for (qsizetype from = 0; from < stored.size(); from += kBlock) {
        // 300 records make blocks of 128, 128 and 44. The statement text depends on n, so the
        // short block cannot use the full block's statements.
        const qsizetype n = std::min(kBlock, stored.size() - from);
        Query& copy = n == kBlock ? blockCopy : restCopy;
        Query& remove = n == kBlock ? blockRemove : restRemove;
        // A Query not yet prepared is not ok, so this runs for the first block of each size. The
        // values bound inside are the same for later blocks.
        if (!copy.ok()) {
            copy = m_db.batch(QString::fromUtf8(copySql(n)) + m_db.dialect().returningId(u"binid"));
            remove = m_db.batch(QString::fromUtf8(deleteSql(n)));
            if (!copy.ok() || !remove.ok())
                return ChangeOutcome::Failed;
            copy.bindText(1, deletedAt);
            copy.bindInteger(2, m_ledgerId);
            copy.bindText(3, time);
            remove.bindInteger(1, m_ledgerId);
        }
        // The texts of the block, one after the other, as insertRecords bound them: the comparison
        // applies the columns' affinity to both alike.
        qsizetype space = 0;
        // An empty amount is counted as one character, the room its "0" will need.
        for (qsizetype r = 0; r < n; ++r) {
            const RecordTexts& row = rows.at(stored.at(from + r));
            space += encoder.requiredSpace(row.category.size() + std::max<qsizetype>(row.income.size(), 1) +
                                           std::max<qsizetype>(row.expense.size(), 1) + row.account.size() +
                                           row.remark.size() + row.handler.size());
        }
        // Sized before data() is taken, because the bound pointers lead into this buffer and it
        // must not move until the block's statements have run.
        texts.resize(std::max<qsizetype>(space, 1));
        char* out = texts.data();
        for (qsizetype r = 0; r < n; ++r) {
            const qsizetype i = stored.at(from + r);
            const RecordTexts& row = rows.at(i);
            const QStringView fields[] = {row.category,
                                          row.income.isEmpty() ? zero : row.income,
                                          row.expense.isEmpty() ? zero : row.expense,
                                          row.account,
                                          row.remark,
                                          row.handler};
            // The record's first parameter, its id; the six texts follow. For r = 1 that is 11,
            // with texts at 12 to 17, matching the numbers copySql wrote.
            const int first = 4 + int(r) * 7;
            copy.bindInteger(first, ids.at(i));
            remove.bindInteger(2 + int(r), ids.at(i));
            for (int f = 0; f < 6; ++f) {
                char* start = out;
                out = encoder.appendToBuffer(out, fields[f]);
                copy.bindText(first + 1 + f, start, int(out - start));
            }
        }
        const RunResult copied = copy.run();
        if (!copied.ok)
            return ChangeOutcome::Failed;
        // At least one record was edited or removed since the save. Returning before commit() also
        // gives up the blocks already moved.
        if (copied.rows != n)
            return ChangeOutcome::Changed;
        const qint64 last = copied.id;
        // The copy reports the last bin id, and the block's ids are taken as consecutive: last 140
        // with n 128 gives first 13.
        if (batch.count == 0)
            batch.first = last - n + 1;
        batch.last = last;
        batch.count += int(n);
        const RunResult removed = remove.run();
        // The delete must remove exactly the rows just copied, or a record would be in both
        // tables.
        if (!removed.ok || removed.rows != n)
            return ChangeOutcome::Failed;
    }
    if (!transaction.commit())
        return m_db.isBusy() ? ChangeOutcome::Busy : ChangeOutcome::Failed;
    if (moved)
        *moved = batch;
    return ChangeOutcome::Done;
}

ChangeOutcome RecordStore::takeBackUpdate(const StoredRecord& before, const StoredRecord& after) {
    // Each side fills seven parameters of the statement, so any other number of values would leave
    // some unbound or shift them.
    if (before.values.size() != 7 || after.values.size() != 7 || before.id != after.id)
        return ChangeOutcome::Failed;
    Transaction transaction(m_db);
    const ChangeOutcome begun = beginChange(m_db, transaction, m_ledgerId);
    if (begun != ChangeOutcome::Done)
        return begun;
    // Test and write are one statement: ?1 to ?7 are the values to put back, ?10 to ?16 those the
    // row must still hold. No row updated therefore means the record was changed or deleted
    // meanwhile.
    Query update =
        m_db.batch(QStringLiteral("UPDATE main_zvrk SET addtime = ?1, lb = ?2, q1 = ?3, q2 = ?4, fl = ?5, "
                                  "bs = ?6, ljr = ?7 WHERE id = ?8 AND userid = ?9 AND addtime IS ?10 AND lb "
                                  "IS ?11 AND q1 IS ?12 AND q2 IS ?13 AND fl IS ?14 AND bs IS ?15 AND ljr IS "
                                  "?16"));
    if (!update.ok() || !before.values.bind(update, 1) || !after.values.bind(update, 10))
        return ChangeOutcome::Failed;
    update.bindInteger(8, before.id);
    update.bindInteger(9, m_ledgerId);
    const RunResult updated = update.run();
    if (!updated.ok)
        return ChangeOutcome::Failed;
    if (updated.rows != 1)
        return ChangeOutcome::Changed;
    if (!transaction.commit())
        return m_db.isBusy() ? ChangeOutcome::Busy : ChangeOutcome::Failed;
    return ChangeOutcome::Done;
}

bool RecordStore::restoreFromBin(const QVector<qint64>& binIds, RestoreCounts* counts) {
    // One statement both removes the entry and returns its values, so they need no separate read.
    Query take = m_db.batch(QStringLiteral("DELETE FROM recycle_main_zvrk WHERE binid = ? AND userid = ? "
                                           "RETURNING id, addtime, lb, q1, q2, fl, bs, ljr"));
    Query taken = m_db.batch(QStringLiteral("SELECT 1 FROM main_zvrk WHERE id = ?"));
    Query put = m_db.batch(QStringLiteral("INSERT INTO main_zvrk (id, addtime, lb, q1, q2, fl, bs, userid, ljr) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    if (!take.ok() || !taken.ok() || !put.ok())
        return false;
    take.bindInteger(2, m_ledgerId);
    put.bindInteger(8, m_ledgerId);
    for (qint64 binId : binIds) {
        take.bindInteger(1, binId);
        if (!take.next()) {
            // No row can mean an absent entry or a failed statement, and ok() tells which. It is
            // read before reset() prepares the statement for the next id.
            const bool failed = !take.ok();
            take.reset();
            if (failed)
                return false;
            continue;
        }
        // The old id when no record holds it now (in any ledger: ids are the whole table's).
        const Cell id = take.cell(0);
        bool keepId = id.kind == Cell::Kind::Integer;
        if (keepId) {
            taken.bindInteger(1, id.integer);
            const bool found = taken.next();
            const bool failed = !taken.ok();
            taken.reset();
            if (failed) {
                take.reset();
                return false;
            }
            keepId = !found;
        }
        // With a null id the table assigns a new one, which is counted in newIds below.
        bool bound = keepId ? put.bind(1, id) : put.bindNull(1);
        // Cells 1 to 6 go one parameter higher, to 2 to 7. Parameter 8 is the ledger, so the last
        // cell, ljr, goes to 9.
        for (int c = 1; c <= 6 && bound; ++c)
            bound = put.bind(1 + c, take.cell(c));
        bound = bound && put.bind(9, take.cell(7));
        // Stepping once more runs the delete to its end and confirms that it gave a single row.
        // The cells must be bound before this step, which leaves their row.
        const bool takenOut = !take.next() && take.ok();
        take.reset();
        if (!bound || !takenOut || !put.run().ok)
            return false;
        ++counts->records;
        if (!keepId)
            ++counts->newIds;
    }
    return true;
}
