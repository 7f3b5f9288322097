#pragma once

#include "loans/LoanRecord.h"

#include <QString>
#include <QStringList>

class Database;

// Loans and repayments written straight into the database, and the money read back, for the loan tests.

// Inserts the loan (its id is ignored) for the ledger; returns the new id, 0 on failure.
qint64 addLoan(Database& db, qint64 ledger, const LoanRecord& loan);
// A loan with only the fields that the money tests need; outstanding = amount.
qint64 addLoan(Database& db, qint64 ledger, const QString& name, const QString& type, double amount,
               const QString& time = QStringLiteral("2024-05-06 14:30:00"));
qint64 addRepayment(Database& db, qint64 ledger, qint64 loanId, double amount,
                    const QString& time = QStringLiteral("2024-06-01 09:00:00"),
                    const QString& account = QStringLiteral("现金"));

struct StoredMoney {
    bool exists = false;
    double amount = 0.0;      // qqqq1
    double outstanding = 0.0; // qqqq2
    double repaid = 0.0;      // sum of the loan's hkqqqq
    int repayments = 0;
    // outstanding = amount − repaid, within the tolerance.
    bool balanced() const;
};
StoredMoney storedMoney(Database& db, qint64 loanId);

// The details of the log entries of one action, oldest first.
QStringList logDetails(Database& logDb, const QString& name);
