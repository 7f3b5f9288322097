#pragma once

#include "loans/LoanStore.h"
#include "recycle/RecycleBatch.h"

#include <QString>
#include <QVector>
#include <variant>

class Database;

// The changes of the loan register that it can take back.

// Loans saved from the entry grid, as saved, and their ids.
struct LoansAdded {
    QString time;
    QVector<NewLoan> loans;
    QVector<qint64> ids;
};
// A loan changed in the edit window.
struct LoanEdited {
    StoredLoan before;
    StoredLoan after;
};
// A loan deleted: its entry in the recycle bin.
struct LoanDeleted {
    BinBatch batch;
    QString name;
};
using LoanChange = std::variant<LoansAdded, LoanEdited, LoanDeleted>;

// Takes the change back in one transaction when its loans are still as the change left them; the
// repayments stay with their loans, so outstanding = amount - repayments holds throughout.
UndoResult undoLoanChange(Database& db, qint64 ledgerId, const LoanChange& change);

// The change in a few words, for the undo button's tip.
QString loanChangeText(const LoanChange& change);
// The register's status text after the change was taken back.
QString loanUndoneText(const LoanChange& change, const UndoResult& result);
// The message when it was not.
QString loanUndoRefusal(const LoanChange& change, ChangeOutcome outcome);
