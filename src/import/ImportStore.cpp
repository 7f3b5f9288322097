/*
 * Writes the new rows of an import into the ledger, after marking those already there, and can
 * take a finished import back. Marking compares bill numbers and record contents, and only rows
 * still New are written. Writing runs in one transaction and returns the id runs, count and digest
 * of what was stored. Taking back recomputes count and digest over the same runs, and moves the
 * records to the recycle bin only if both still agree. All queries are limited to the ledger's id.
 */
#include "import/ImportStore.h"

#include "import/ImportValues.h"
#include "recycle/RecycleBin.h"
#include "storage/Database.h"
#include "storage/DateTimeText.h"
#include "storage/NumberText.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QSet>
#include <limits>

const char* const ImportStore::kCreateNumbers =
    "CREATE TABLE IF NOT EXISTS import_bills (id INTEGER PRIMARY KEY, userid INT, txn TEXT)";
const char* const ImportStore::kCreateNumbersIndex =
    "CREATE INDEX IF NOT EXISTS import_bills_txn ON import_bills (userid, txn)";

namespace {

// What makes two records the same for an import: time, amounts as the list shows them, category
// and remark.
QString recordKey(const QString& time, double income, double expense, QStringView category, QStringView remark) {
    // The separator keeps neighbouring fields apart: without it, category "ab" with remark "c"
    // would equal "a" with "bc". Stored and imported records must both go through here, so that
    // amounts are compared in the same text form.
    QString key;
    key.reserve(time.size() + category.size() + remark.size() + 32);
    key += time;
    key += QChar(0x1F);
    key += amountText(income);
    key += QChar(0x1F);
    key += amountText(expense);
    key += QChar(0x1F);
    key += category;
    key += QChar(0x1F);
    key += remark;
    return key;
}

} // namespace

bool ImportStore::ensureNumbersTable() {
    return m_db.exec(QString::fromLatin1(kCreateNumbers)) && m_db.exec(QString::fromLatin1(kCreateNumbersIndex));
}

// Statuses change only in the last loop, after both queries have succeeded, so a false result
// leaves the rows as they were.
bool ImportStore::markDuplicates(ImportRows& rows) {
    // The time span of the New rows limits which stored records have to be read.
    qint64 first = std::numeric_limits<qint64>::max();
    qint64 last = 0;
    bool numbers = false;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ImportRow& r = rows.row(i);
        if (r.status != ImportStatus::New)
            continue;
        first = std::min(first, r.time);
        last = std::max(last, r.time);
        numbers = numbers || r.hasNumber();
    }
    // A New row has a time other than 0, so 0 here means that there is nothing to compare.
    if (last == 0)
        return true;

    // Starts with the numbers imported before and grows with those of this file, so a number
    // repeated within the file is found as well.
    QSet<QString> seenNumbers;
    if (numbers) {
        if (!ensureNumbersTable())
            return false;
        Query q = m_db.query(QStringLiteral("SELECT txn FROM import_bills WHERE userid = ?"), {m_ledgerId});
        while (q.next())
            seenNumbers.insert(q.text(0));
        // The loop ends on a failure as well as on the last row; without this check a partial set
        // would let duplicates through.
        if (!q.ok())
            return false;
    }
    QSet<QString> records;
    {
        Query q = m_db.query(QStringLiteral("SELECT addtime, ifnull(q1, 0), ifnull(q2, 0), ifnull(lb, ''), ifnull(bs, '') "
                                            "FROM main_zvrk WHERE userid = ? AND addtime BETWEEN ? AND ?"),
                             {m_ledgerId, ImportValues::timeText(first), ImportValues::timeText(last)});
        while (q.next())
            records.insert(recordKey(q.text(0), q.real(1), q.real(2), q.text(3), q.text(4)));
        if (!q.ok())
            return false;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        ImportRow& r = rows.row(i);
        if (r.status != ImportStatus::New)
            continue;
        const QStringView number = rows.text(i, ImportRow::Number);
        // The number is tested first and settles the matter if known. An unknown number does not
        // prove the row new: the same payment may have been entered by hand, so the contents are
        // compared too.
        if (!number.isEmpty()) {
            const QString text = number.toString();
            if (seenNumbers.contains(text)) {
                r.status = ImportStatus::Duplicate;
                continue;
            }
            seenNumbers.insert(text);
        }
        // Rows of this file are not added to the set: two identical rows without numbers, such as
        // two equal fares in one minute, both stay New.
        if (!records.isEmpty() &&
            records.contains(recordKey(ImportValues::timeText(r.time), r.income, r.expense,
                                       rows.text(i, ImportRow::Category), rows.text(i, ImportRow::Remark))))
            r.status = ImportStatus::Duplicate;
    }
    return true;
}

namespace {

// The id a statement with "RETURNING id" gave, once it ran to its end; 0 when it failed.
qint64 returnedId(Query& q) {
    const qint64 id = q.next() ? q.integer(0) : 0;
    return id > 0 && !q.next() && q.ok() ? id : 0;
}

// digestRow relies on this order and number of columns: the id at 0 and seven more up to index 7.
const char* const kDigestColumns = "SELECT id, addtime, lb, q1, q2, fl, bs, ljr FROM main_zvrk ";

// Folds the row the query stands on (kDigestColumns) into the digest.
size_t digestRow(const Query& q, size_t hash) {
    // Each row's hash is the seed for the next, so the digest depends on the row order and both
    // sides must read by id. Qt's hash values may differ between Qt versions, so this is no
    // lasting checksum.
    hash = qHash(q.integer(0), hash);
    for (int c = 1; c < 8; ++c) {
        // A null and an empty text differ; so do 8 and 8.0, whose texts differ.
        int length = 0;
        const char* text = q.cell(c).toText(&length);
        hash = text ? qHashBits(text, size_t(length), hash ^ size_t(length)) : qHash(-1, hash);
    }
    return hash;
}

} // namespace

// Every failure returns before the commit, and ok is set only after it.
ImportStore::WriteResult ImportStore::writeNew(const ImportRows& rows) {
    WriteResult result;
    if (!ensureNumbersTable()) {
        result.busy = m_db.isBusy();
        return result;
    }
    Transaction transaction(m_db);
    if (!transaction.active()) {
        result.busy = m_db.isBusy();
        return result;
    }
    const QString insertRecord = QStringLiteral(
        "INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, bs, userid, ljr) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    const QString insertNumber = QStringLiteral("INSERT INTO import_bills (userid, txn) VALUES (?, ?)");
    // Only the first insert of each table asks for its id: the file is ours alone inside the
    // transaction, so the later rows follow it (read back below), and a million RETURNING clauses
    // would cost seconds.
    const QString returning = QStringLiteral(" RETURNING id");
    // A fresh result with zero totals, so that counts and sums gathered before the failure are not
    // reported as saved.
    const auto failed = [&] { return WriteResult{0, 0, 0, m_db.isBusy(), false, {}}; };
    ImportedRecords& stored = result.records;
    // Stays 0 until the first record is in, and so also tells whether the next insert has to ask
    // for its id.
    qint64 firstRecord = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ImportRow& r = rows.row(i);
        if (r.status != ImportStatus::New)
            continue;
        // Amounts as text, as the entry grid stores them: the column's affinity makes them numbers.
        Query q = m_db.cachedQuery(
            firstRecord == 0 ? insertRecord + returning : insertRecord,
            {ImportValues::timeText(r.time), rows.text(i, ImportRow::Category).toString(), amountText(r.income),
             amountText(r.expense), rows.text(i, ImportRow::Account).toString(),
             rows.text(i, ImportRow::Remark).toString(), m_ledgerId, rows.text(i, ImportRow::Handler).toString()});
        // For later rows next() is called only to run the insert, which gives no row; ok() then
        // tells whether it worked.
        if (firstRecord == 0) {
            if ((firstRecord = returnedId(q)) == 0)
                return failed();
        } else if (q.next(), !q.ok()) {
            return failed();
        }
        if (r.hasNumber()) {
            // Numbers have their own first insert, since the first row with a number may come
            // after many without one.
            const bool first = stored.numbers.first == 0;
            Query n = m_db.cachedQuery(first ? insertNumber + returning : insertNumber,
                                       {m_ledgerId, rows.text(i, ImportRow::Number).toString()});
            if (first) {
                if ((stored.numbers.first = returnedId(n)) == 0)
                    return failed();
            } else if (n.next(), !n.ok()) {
                return failed();
            }
        }
        ++result.saved;
        result.incomeSum += r.income;
        result.expenseSum += r.expense;
    }
    if (firstRecord > 0) {
        // The records as stored, in id order: their runs of ids and the digest the undo compares.
        size_t hash = 0;
        // Reading back is needed because the columns may convert what was sent: the digest must
        // cover the values as stored, which are what the undo will read.
        Query q =
            m_db.query(QString::fromLatin1(kDigestColumns) + QStringLiteral("WHERE userid = ? AND id >= ? ORDER BY id"),
                       {m_ledgerId, firstRecord});
        while (q.next()) {
            const qint64 id = q.integer(0);
            // Consecutive ids extend the last run: 101, 102, 103, 107 become {101, 103} and {107,
            // 107}. The undo can then work on a few ranges instead of single ids.
            if (!stored.runs.isEmpty() && stored.runs.last().second + 1 == id)
                stored.runs.last().second = id;
            else
                stored.runs.append({id, id});
            hash = digestRow(q, hash);
            ++stored.count;
        }
        stored.digest = quint64(hash);
        // A count that differs from the inserts means that the range does not hold exactly this
        // import, and an undo based on it would touch the wrong records.
        if (!q.ok() || stored.count != result.saved)
            return failed();
    }
    if (stored.numbers.first > 0) {
        // The numbers were inserted last, so the ledger's largest id closes their range; an end
        // before the start counts as a failure.
        Query q = m_db.query(QStringLiteral("SELECT max(id) FROM import_bills WHERE userid = ?"), {m_ledgerId});
        if (!q.next() || (stored.numbers.second = q.integer(0)) < stored.numbers.first)
            return failed();
    }
    if (!transaction.commit())
        return failed();
    result.ok = true;
    return result;
}

// The hash runs on from one run to the next, so with runs in ascending order it equals the digest
// writeNew made in a single pass. The results are written only on success.
bool ImportStore::digestRecords(const QVector<std::pair<qint64, qint64>>& runs, qint64* count, quint64* digest) {
    size_t hash = 0;
    qint64 rows = 0;
    const QString sql =
        QString::fromLatin1(kDigestColumns) + QStringLiteral("WHERE userid = ? AND id BETWEEN ? AND ? ORDER BY id");
    for (const auto& [first, last] : runs) {
        Query q = m_db.cachedQuery(sql, {m_ledgerId, first, last});
        while (q.next()) {
            hash = digestRow(q, hash);
            ++rows;
        }
        if (!q.ok())
            return false;
    }
    *count = rows;
    *digest = quint64(hash);
    return true;
}

ChangeOutcome ImportStore::takeBack(const ImportedRecords& records, BinBatch* moved) {
    // Cleared first, so that after any early return the caller sees an empty batch.
    if (moved)
        *moved = BinBatch();
    // The comparison and the deletion share one transaction, so no other change can come between
    // them.
    Transaction transaction(m_db);
    const ChangeOutcome begun = beginChange(m_db, transaction, m_ledgerId);
    if (begun != ChangeOutcome::Done)
        return begun;
    qint64 count = 0;
    quint64 digest = 0;
    if (!digestRecords(records.runs, &count, &digest))
        return m_db.isBusy() ? ChangeOutcome::Busy : ChangeOutcome::Failed;
    // One edited or deleted record is enough to refuse the whole undo; nothing has been moved at
    // this point.
    if (count != records.count || digest != records.digest)
        return ChangeOutcome::Changed;

    BinBatch batch;
    batch.kind = BinKind::Record;
    batch.deletedAt = formatDateTime(QDateTime::currentDateTime());
    const QString copy =
        QStringLiteral("INSERT INTO recycle_main_zvrk (deltime, userid, id, addtime, lb, q1, q2, fl, bs, ljr) "
                       "SELECT ?, userid, id, addtime, lb, q1, q2, fl, bs, ljr FROM main_zvrk WHERE userid = ? AND id "
                       "BETWEEN ? AND ? "
                       "ORDER BY id") +
        m_db.dialect().returningId(u"binid");
    const QString remove = QStringLiteral("DELETE FROM main_zvrk WHERE userid = ? AND id BETWEEN ? AND ?");
    for (const auto& [first, last] : records.runs) {
        const RunResult copied = m_db.run(copy, {batch.deletedAt, m_ledgerId, first, last});
        if (!copied.ok)
            return ChangeOutcome::Failed;
        // Binids of one statement follow each other: the bin's ids are AUTOINCREMENT and the file
        // is ours alone inside the transaction.
        const int n = int(copied.rows);
        if (n > 0) {
            // The statement gives its last binid: three rows ending at 57 started at 57 - 3 + 1 =
            // 55. The first id is set once, while the last moves on with every run.
            if (batch.count == 0)
                batch.first = copied.id - n + 1;
            batch.last = copied.id;
            batch.count += n;
        }
        const RunResult removed = m_db.run(remove, {m_ledgerId, first, last});
        // As many records must go as were copied, otherwise one could vanish without a copy in the
        // bin or remain in both places.
        if (!removed.ok || removed.rows != n)
            return ChangeOutcome::Failed;
    }
    // The bill numbers go too, or a later import of the same bill would mark its rows as
    // duplicates. A first id of 0 means that the import had none.
    if (records.numbers.first > 0 &&
        !m_db.exec(QStringLiteral("DELETE FROM import_bills WHERE userid = ? AND id BETWEEN ? AND ?"),
                   {m_ledgerId, records.numbers.first, records.numbers.second}))
        return ChangeOutcome::Failed;
    if (!transaction.commit())
        return m_db.isBusy() ? ChangeOutcome::Busy : ChangeOutcome::Failed;
    // The batch is handed out only after the commit, when its binids really exist.
    if (moved)
        *moved = batch;
    return ChangeOutcome::Done;
}
