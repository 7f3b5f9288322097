/*
 * Puts deleted journal records and loans back, removes them for good, and supplies the bin's
 * tables and log texts. The actions share one path: open a transaction, stop if it is not active,
 * work on rows of m_ledgerId, commit through commitOutcome, and drop the counts if the commit
 * fails. The restores also check through beginChange that the ledger exists and leave the moving
 * of rows to RecordStore and LoanStore, while the removals run their own DELETE statements.
 */
#include "recycle/RecycleBin.h"

#include "journal/RecordStore.h"
#include "loans/LoanStore.h"
#include "storage/Database.h"

#include <algorithm>

namespace {

// The table that holds entries of the kind.
QString binTable(BinKind kind) {
    return kind == BinKind::Loan ? QStringLiteral("recycle_jk_main") : QStringLiteral("recycle_main_zvrk");
}

// A commit can still fail after every statement has succeeded, so callers keep their counts only
// on Done.
ChangeOutcome commitOutcome(Database& db, Transaction& transaction) {
    if (transaction.commit())
        return ChangeOutcome::Done;
    return db.isBusy() ? ChangeOutcome::Busy : ChangeOutcome::Failed;
}

} // namespace

// Tables come before their indexes, so the statements must run in list order. loanbin in
// recycle_hk_list holds the binid of the loan's entry in recycle_jk_main, not the loan's own id;
// erase and purge find a loan's repayments by it.
QStringList recycleBinSchema() {
    // AUTOINCREMENT: a binid is never given again, so that an undo's range of entries cannot come
    // to name entries of a later deletion.
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS recycle_main_zvrk (binid INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "deltime DATETIME, userid INT, id, addtime, lb, q1, q2, fl, bs, ljr)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS recycle_main_zvrk_time ON recycle_main_zvrk (userid, deltime)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS recycle_jk_main (binid INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "deltime DATETIME, userid INT, id, name, jktime, ddh, lc, qqqq1, qqqq2, fl, bs)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS recycle_jk_main_time ON recycle_jk_main (userid, deltime)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS recycle_hk_list (binid INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "loanbin INT, userid INT, id, name, jkid, hktime, hkqqqq, fl, bs)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS recycle_hk_list_loan ON recycle_hk_list (loanbin)"),
    };
}

// Zero counts leave their part out. Repayments are named only inside the loan part, so 0, 0, 2
// gives "0 项", and 0, 2, 0 gives "2 笔借款" without the bracket.
QString binContentText(int records, int loans, int repayments) {
    QStringList parts;
    if (records > 0)
        parts << QStringLiteral("%1 个收支记录").arg(records);
    if (loans > 0)
        parts << QStringLiteral("%1 笔借款").arg(loans) +
                     (repayments > 0 ? QStringLiteral("（含 %1 笔还款）").arg(repayments) : QString());
    return parts.isEmpty() ? QStringLiteral("0 项") : parts.join(QStringLiteral("、"));
}

QString movedToBinLogText(const BinBatch& batch) {
    return batch.kind == BinKind::Loan ? binContentText(0, batch.count, batch.repayments)
                                       : binContentText(batch.count, 0, 0);
}

QString restoredLogText(const RestoreCounts& counts) {
    QString text = binContentText(counts);
    if (counts.newIds > 0)
        text += QStringLiteral("，其中 %1 项的原编号已被占用，使用了新编号").arg(counts.newIds);
    return text;
}

ChangeOutcome beginChange(Database& db, const Transaction& transaction, qint64 ledgerId) {
    if (!transaction.active())
        return db.isBusy() ? ChangeOutcome::Busy : ChangeOutcome::Failed;
    Query ledger = db.query(QStringLiteral("SELECT 1 FROM admin_zvrk WHERE id = ?"), {ledgerId});
    const bool found = ledger.next();
    // next() gives false both for no row and for a failed read, so ok() is asked before a missing
    // row is taken to mean that the ledger is gone.
    if (!ledger.ok())
        return ChangeOutcome::Failed;
    return found ? ChangeOutcome::Done : ChangeOutcome::LedgerGone;
}

bool RecycleBin::restoreEntries(BinKind kind, const QVector<qint64>& binIds, RestoreCounts* counts) {
    // Nothing to do counts as success: restore calls this for both kinds even when its entries are
    // all of one.
    if (binIds.isEmpty())
        return true;
    if (kind == BinKind::Loan)
        return LoanStore(m_db, m_ledgerId).restoreFromBin(binIds, counts);
    return RecordStore(m_db, m_ledgerId).restoreFromBin(binIds, counts);
}

RecycleBin::Result RecycleBin::restore(const QVector<BinEntry>& entries) {
    Result result;
    Transaction transaction(m_db);
    result.outcome = beginChange(m_db, transaction, m_ledgerId);
    if (result.outcome != ChangeOutcome::Done)
        return result;
    QVector<qint64> records;
    QVector<qint64> loans;
    for (const BinEntry& entry : entries)
        (entry.kind == BinKind::Loan ? loans : records).append(entry.binId);
    // Older entries first: of two records that both held one id, the one deleted first gets it back.
    std::sort(records.begin(), records.end());
    std::sort(loans.begin(), loans.end());
    // Records go first, and a failure there skips the loans. Resetting the result turns the Done
    // from beginChange back into Failed and drops the counts gathered so far; the return leaves
    // the transaction uncommitted.
    if (!restoreEntries(BinKind::Record, records, &result.counts) ||
        !restoreEntries(BinKind::Loan, loans, &result.counts)) {
        result = Result();
        return result;
    }
    result.outcome = commitOutcome(m_db, transaction);
    if (result.outcome != ChangeOutcome::Done)
        result.counts = RestoreCounts();
    return result;
}

RecycleBin::Result RecycleBin::restoreBatch(const BinBatch& batch) {
    Result result;
    Transaction transaction(m_db);
    result.outcome = beginChange(m_db, transaction, m_ledgerId);
    if (result.outcome != ChangeOutcome::Done)
        return result;
    QVector<qint64> binIds;
    binIds.reserve(batch.count);
    {
        // arg() puts in the table name, which SQL cannot take as a bound value. The ids come in
        // ascending order, the same order that restore gets by sorting.
        Query q = m_db.query(QStringLiteral("SELECT binid FROM %1 WHERE binid BETWEEN ? AND ? AND userid = ? AND "
                                            "deltime = ? ORDER BY binid")
                                 .arg(binTable(batch.kind)),
                             {batch.first, batch.last, m_ledgerId, batch.deletedAt});
        while (q.next())
            binIds.append(q.integer(0));
        // A read that broke off could give too few ids; without this test it would be reported as
        // Changed instead of Failed.
        if (!q.ok()) {
            result.outcome = ChangeOutcome::Failed;
            return result;
        }
    }
    // Part of it restored or erased from the bin window: what is left is not the deletion any more.
    if (batch.count == 0 || binIds.size() != batch.count) {
        // With first 5, last 8 and count 4, an entry 6 already restored leaves three ids; 3 is not
        // 4, so nothing is put back. A batch with count 0 ends here too.
        result.outcome = ChangeOutcome::Changed;
        return result;
    }
    if (!restoreEntries(batch.kind, binIds, &result.counts)) {
        result = Result();
        return result;
    }
    result.outcome = commitOutcome(m_db, transaction);
    if (result.outcome != ChangeOutcome::Done)
        result.counts = RestoreCounts();
    return result;
}

RecycleBin::Result RecycleBin::erase(const QVector<BinEntry>& entries) {
    Result result;
    Transaction transaction(m_db);
    // beginChange is not used here: removal does not look for the ledger's own row, so a missing
    // ledger does not stop it.
    if (!transaction.active()) {
        result.outcome = m_db.isBusy() ? ChangeOutcome::Busy : ChangeOutcome::Failed;
        return result;
    }
    Query record = m_db.batch(QStringLiteral("DELETE FROM recycle_main_zvrk WHERE binid = ? AND userid = ?"));
    Query repayments = m_db.batch(QStringLiteral("DELETE FROM recycle_hk_list WHERE loanbin = ? AND userid = ?"));
    Query loan = m_db.batch(QStringLiteral("DELETE FROM recycle_jk_main WHERE binid = ? AND userid = ?"));
    if (!record.ok() || !repayments.ok() || !loan.ok())
        return result;
    // Gives the number of rows deleted, or -1 on failure. 0 is no failure: the entry has already
    // left the bin or belongs to another ledger, and the loop goes on.
    auto run = [this](Query& q, qint64 binId) {
        q.bindInteger(1, binId);
        q.bindInteger(2, m_ledgerId);
        const RunResult done = q.run();
        return done.ok ? int(done.rows) : -1;
    };
    for (const BinEntry& entry : entries) {
        if (entry.kind == BinKind::Record) {
            const int n = run(record, entry.binId);
            if (n < 0)
                return result;
            result.counts.records += n;
            continue;
        }
        // Repayments go before their loan, and if they fail the loan is not tried. A loan with 2
        // repayments adds 1 to loans and 2 to repayments.
        const int paid = run(repayments, entry.binId);
        const int n = paid < 0 ? -1 : run(loan, entry.binId);
        if (n < 0)
            return result;
        result.counts.loans += n;
        result.counts.repayments += paid;
    }
    result.outcome = commitOutcome(m_db, transaction);
    if (result.outcome != ChangeOutcome::Done)
        result.counts = RestoreCounts();
    return result;
}

RecycleBin::Result RecycleBin::clear() {
    Result result;
    Transaction transaction(m_db);
    if (!transaction.active()) {
        result.outcome = m_db.isBusy() ? ChangeOutcome::Busy : ChangeOutcome::Failed;
        return result;
    }
    const QVariantList ledger{m_ledgerId};
    const RunResult repayments = m_db.run(QStringLiteral("DELETE FROM recycle_hk_list WHERE userid = ?"), ledger);
    if (!repayments.ok)
        return result;
    result.counts.repayments = int(repayments.rows);
    const RunResult loans = m_db.run(QStringLiteral("DELETE FROM recycle_jk_main WHERE userid = ?"), ledger);
    // The repayment count is already filled, so a failure from here on returns a fresh Result
    // instead of one that reports rows whose removal was not committed.
    if (!loans.ok)
        return Result();
    result.counts.loans = int(loans.rows);
    const RunResult records = m_db.run(QStringLiteral("DELETE FROM recycle_main_zvrk WHERE userid = ?"), ledger);
    if (!records.ok)
        return Result();
    result.counts.records = int(records.rows);
    result.outcome = commitOutcome(m_db, transaction);
    if (result.outcome != ChangeOutcome::Done)
        result.counts = RestoreCounts();
    return result;
}

RecycleBin::Result RecycleBin::purge(const QString& deletedBefore) {
    Result result;
    Transaction transaction(m_db);
    if (!transaction.active()) {
        result.outcome = m_db.isBusy() ? ChangeOutcome::Busy : ChangeOutcome::Failed;
        return result;
    }
    const QVariantList params{m_ledgerId, deletedBefore};
    // ?1 stands in two places, so two parameters fill three. Repayments have no deletion time of
    // their own and are found through their loan's entry; this must run before the loans are
    // deleted, or the subquery would find none.
    const RunResult repayments =
        m_db.run(QStringLiteral("DELETE FROM recycle_hk_list WHERE userid = ?1 AND loanbin IN (SELECT binid FROM "
                                "recycle_jk_main WHERE userid = ?1 AND deltime < ?2)"),
                 params);
    if (!repayments.ok)
        return result;
    result.counts.repayments = int(repayments.rows);
    // The comparison is strict: an entry deleted exactly at deletedBefore stays. The test must
    // match the one in the subquery above, or loans and their repayments would part.
    const RunResult loans =
        m_db.run(QStringLiteral("DELETE FROM recycle_jk_main WHERE userid = ? AND deltime < ?"), params);
    if (!loans.ok)
        return Result();
    result.counts.loans = int(loans.rows);
    const RunResult records =
        m_db.run(QStringLiteral("DELETE FROM recycle_main_zvrk WHERE userid = ? AND deltime < ?"), params);
    if (!records.ok)
        return Result();
    result.counts.records = int(records.rows);
    result.outcome = commitOutcome(m_db, transaction);
    if (result.outcome != ChangeOutcome::Done)
        result.counts = RestoreCounts();
    return result;
}
