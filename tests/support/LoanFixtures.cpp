/*
 * Writes loan and repayment rows with plain SQL and reads the stored sums back, so that a test can
 * compare what the database holds with what the rows add up to. A repayment touches two tables: it
 * adds a row to hk_list and lowers qqqq2 of its jk_main row. storedMoney() later reads both sides
 * on their own, and balanced() compares them.
 */
#include "support/LoanFixtures.h"

#include "storage/Database.h"

#include <cmath>

qint64 addLoan(Database& db, qint64 ledger, const LoanRecord& loan) {
    return db
        .run(QStringLiteral("INSERT INTO jk_main (userid, name, jktime, ddh, lc, qqqq1, qqqq2, fl, bs) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"),
             {ledger, loan.name, loan.time, loan.orderNo, loan.type, loan.amount, loan.outstanding, loan.account,
              loan.remark})
        .id;
}

qint64 addLoan(Database& db, qint64 ledger, const QString& name, const QString& type, double amount,
               const QString& time) {
    LoanRecord loan;
    loan.name = name;
    loan.time = time;
    loan.type = type;
    loan.amount = amount;
    loan.outstanding = amount;
    loan.account = QStringLiteral("现金");
    return addLoan(db, ledger, loan);
}

qint64 addRepayment(Database& db, qint64 ledger, qint64 loanId, double amount, const QString& time,
                    const QString& account) {
    const RunResult added = db.run(QStringLiteral("INSERT INTO hk_list (userid, name, jkid, hktime, hkqqqq, fl, bs) "
                                                  "VALUES (?, '', ?, ?, ?, ?, '') RETURNING id"),
                                   {ledger, loanId, time, amount, account});
    // A failed insert leaves the loan as it was, so qqqq2 does not drop without a matching hk_list
    // row.
    if (!added.ok)
        return 0;
    const qint64 id = added.id;
    db.exec(QStringLiteral("UPDATE jk_main SET qqqq2 = qqqq2 - ? WHERE id = ?"), {amount, loanId});
    return id;
}

bool StoredMoney::balanced() const {
    // With 100 lent and 30 repaid, 70 must be outstanding. Repeated subtraction of fractions such
    // as 0.1 leaves tiny binary rounding errors, so an exact comparison could fail.
    return std::abs(outstanding - (amount - repaid)) <= 0.0000001;
}

StoredMoney storedMoney(Database& db, qint64 loanId) {
    StoredMoney money;
    Query loan = db.query(QStringLiteral("SELECT qqqq1, qqqq2 FROM jk_main WHERE id = ?"), {loanId});
    if (loan.next()) {
        money.exists = true;
        money.amount = loan.real(0);
        money.outstanding = loan.real(1);
    }
    // SQLite's total() gives 0.0 for a loan without repayments, where sum() would give NULL.
    Query repaid = db.query(QStringLiteral("SELECT count(*), total(hkqqqq) FROM hk_list WHERE jkid = ?"), {loanId});
    if (repaid.next()) {
        money.repayments = int(repaid.integer(0));
        money.repaid = repaid.real(1);
    }
    return money;
}

QStringList logDetails(Database& logDb, const QString& name) {
    QStringList details;
    Query q = logDb.query(QStringLiteral("SELECT nl FROM log_orvinta WHERE name = ? ORDER BY id"), {name});
    while (q.next())
        details.append(q.text(0));
    return details;
}
