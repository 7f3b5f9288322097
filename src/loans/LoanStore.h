#pragma once

#include "loans/LoanFilter.h"
#include "loans/LoanRecord.h"
#include "recycle/RecycleBatch.h"
#include "storage/StoredRow.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <QWaitCondition>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>

class Database;

// Columns of the register's list.
enum LoanColumn {
    IdColumn,
    NumberColumn,
    NameColumn,
    DateColumn,
    OrderNoColumn,
    TypeColumn,
    AmountColumn,
    OutstandingColumn,
    AccountColumn,
    RemarkColumn,
    LoanColumnCount
};

// A row of the register and its running number in load order (from 1). Kept compact, as a
// register holds every loan of a ledger: the repeated texts are shared, and the time, order number
// and remark stay as their stored UTF-8 in one buffer until a cell or the record is asked for.
struct LoanRow {
    qint64 id = 0;
    double amount = 0.0;      // qqqq1
    double outstanding = 0.0; // qqqq2
    int number = 0;
    QString name;
    QString type;
    QString account;
    QByteArray utf8; // time, order number, remark, one after the other
    int timeBytes = 0;
    int orderNoBytes = 0;

    QString time() const { return QString::fromUtf8(utf8.constData(), timeBytes); }
    QString orderNo() const { return QString::fromUtf8(utf8.constData() + timeBytes, orderNoBytes); }
    QString remark() const {
        return QString::fromUtf8(utf8.constData() + timeBytes + orderNoBytes, utf8.size() - timeBytes - orderNoBytes);
    }
    LoanRecord loan() const;
    static LoanRow of(const LoanRecord& loan, int number);
};
// Moved by memory copy when a list of rows grows: a register of 100,000 loans otherwise moves
// every row one by one with each batch.
Q_DECLARE_TYPEINFO(LoanRow, Q_RELOCATABLE_TYPE);

// The register's four sums, in row order: lent is every "借出" loan, borrowed every other one.
struct LoanTotals {
    double lent = 0.0;
    double lentOutstanding = 0.0;
    double borrowed = 0.0;
    double borrowedOutstanding = 0.0;

    void add(const LoanRecord& loan) { add(loan.type, loan.amount, loan.outstanding); }
    void add(const QString& type, double amount, double outstanding);
    // Status bar part 1 of the register.
    QString text() const;
};

// A loan as stored: its id, the columns name, jktime, ddh, lc, qqqq1, qqqq2, fl, bs in that order,
// and the count and sum of its repayments.
struct StoredLoan {
    qint64 id = 0;
    StoredRow values;
    StoredRow repaid;
};

// A ready statement: fixed SQL text and its bound values.
struct LoanStatement {
    QString sql;
    QVariantList params;
};

// One new loan of the entry grid; its outstanding amount starts equal to the amount.
struct NewLoan {
    QString name;
    QString orderNo;
    QString type;
    double amount = 0.0;
    QString account;
    QString remark;
};

// New loans handed from the thread that reads them to the one that saves them, block by block, so
// that saving starts while the rest is still being read. The reader closes the feed when done
// (also when it gives up); take() waits for the next block and says false once the feed is closed
// and empty.
class LoanFeed {
public:
    void push(QVector<NewLoan>&& block);
    void close();
    bool take(QVector<NewLoan>* block);

private:
    QMutex m_mutex;
    QWaitCondition m_changed;
    std::deque<QVector<NewLoan>> m_blocks;
    bool m_closed = false;
};

// A register load begun on the calling thread (LoanStore::beginRead): the rows read so far and,
// unless they are the whole result, the statement still open for readLoans to go on with.
class LoanWalk {
public:
    struct State;
    LoanWalk();
    ~LoanWalk();
    LoanWalk(const LoanWalk&) = delete;
    LoanWalk& operator=(const LoanWalk&) = delete;

    // The range ended within the rows read: they are the whole result.
    bool ended() const;
    const LoanTotals& totals() const;
    QVector<LoanRow> takeRows();
    State& state() { return *m_state; }

private:
    std::unique_ptr<State> m_state;
};

// Every statement on the loans and repayments of one ledger. Values are bound, every WHERE has the
// ledger's userid (updates and deletes by id too). Each action that moves money reads the loan and
// writes it in one transaction whose statements are all checked, so that a loan's outstanding amount
// always equals its amount minus its repayments (as storedOutstanding keeps it); a failed action
// changes nothing. A NULL amount counts as 0. Safe on a worker thread.
class LoanStore {
public:
    LoanStore(Database& db, qint64 ledgerId) : m_db(db), m_ledgerId(ledgerId) {}

    enum class Outcome {
        Done,
        LoanGone,      // no such loan in this ledger (deleted meanwhile)
        RepaymentGone, // no such repayment of that loan (already cancelled)
        HasRepayments, // a loan with repayments cannot be deleted
        Failed,        // a statement or the commit failed; nothing changed
    };

    // The register's query for the filter, newest loan first. With scanTable the ledger index is
    // left out and the rows come in the table's order, for the caller to sort: reading the whole
    // table beats fetching most of its rows one by one in time order.
    LoanStatement listStatement(const LoanFilter& filter, bool scanTable = false) const;
    // True when the ledger index would visit more than a small part of the table; counts through
    // the index alone.
    bool scanIsFaster(const LoanFilter& filter);

    struct ReadResult {
        LoanTotals totals;
        int rowCount = 0;
        bool cancelled = false;
        bool ok = true;
    };
    // Steps the register's query and hands the rows over in batches: the first after about
    // batchMs, then at growing intervals, and one at the end (possibly empty). A large share of the
    // table is read in the table's order and comes sorted, in the batch at the end. Stops without a
    // last batch once cancel is set. With deliverLast, the batch at the end goes there instead.
    // With begun (beginRead of the same filter), goes on from its rows when the index stays the
    // faster way, or reads the table instead.
    ReadResult readLoans(const LoanFilter& filter, const std::atomic<bool>& cancel,
                         const std::function<void(QVector<LoanRow>&&)>& deliver, int batchMs = 25,
                         const std::function<void(QVector<LoanRow>&&)>& deliverLast = {},
                         std::unique_ptr<LoanWalk> begun = nullptr);
    // Begins a load of a date range on the calling thread when that costs next to nothing: up to
    // rows rows in time order, or a few milliseconds, and only when the connection is free at
    // once (ImmediateAccess). Null for other filters or a busy connection.
    std::unique_ptr<LoanWalk> beginRead(const LoanFilter& filter, int rows);

    // The loan as stored; id 0 when this ledger has no such loan.
    LoanRecord loan(qint64 id);

    struct InsertResult {
        bool ok = false;
        int saved = 0;
        double lent = 0.0;     // sum of the "借出" amounts saved
        double borrowed = 0.0; // sum of the others
        QVector<NewLoan> loans; // the loans saved, in order
        QVector<qint64> ids;    // their ids
    };
    // Inserts every loan with the one loan time, all in one transaction: any failed statement
    // rolls the whole batch back and nothing is saved.
    InsertResult insertLoans(const QString& time, const QVector<NewLoan>& loans);
    // The same for the loans of a feed, as they come; waits until the feed is closed (and takes
    // what is still fed after a failure, saving none of it).
    InsertResult insertLoans(const QString& time, LoanFeed& feed);

    struct UpdateResult {
        Outcome outcome = Outcome::Failed;
        LoanRecord before; // as stored before the change
        LoanRecord after;  // as stored after it
        StoredLoan storedBefore;
        StoredLoan storedAfter;
    };
    // Changes the loan's fields; the outstanding amount moves by the change of the amount, so
    // that what was repaid stays repaid. An empty time keeps the stored one.
    UpdateResult updateLoan(qint64 id, const NewLoan& fields, const QString& time);

    bool hasRepayments(qint64 loanId);
    // Moves a loan that has no repayments in the database into the recycle bin; moved: the entry made.
    Outcome deleteLoan(qint64 id, BinBatch* moved = nullptr);

    // Takes a save back: moves its loans, with any repayments they have, into the bin, when every
    // one of them is still stored as the save left it (loans and ids as insertLoans gave them).
    ChangeOutcome takeBackInsert(const QString& time, const QVector<NewLoan>& loans, const QVector<qint64>& ids,
                                 BinBatch* moved = nullptr);
    // Takes an edit back: puts before's values back, when the loan and the sum of its repayments are
    // still as after, so that outstanding = amount - repayments holds as it held before the edit.
    ChangeOutcome takeBackUpdate(const StoredLoan& before, const StoredLoan& after);
    // Inside the caller's transaction: moves the bin's loans of this ledger and their repayments back,
    // under their old ids where these are free (a repayment follows its loan's id). Entries no longer
    // in the bin are passed over. False when a statement failed (the caller rolls back).
    bool restoreFromBin(const QVector<qint64>& binIds, RestoreCounts* counts);

    struct RepaymentList {
        LoanRecord loan; // id 0 when the loan is gone
        QVector<RepaymentRecord> rows; // newest first
        double sum = 0.0;
    };
    RepaymentList readRepayments(qint64 loanId);

    struct MoneyResult {
        Outcome outcome = Outcome::Failed;
        RepaymentRecord repayment; // as inserted or as it was stored before the cancellation
        LoanRecord loan;           // the loan read back after the change
    };
    // Inserts the repayment of repayment.loanId and lowers the loan's outstanding amount by it.
    MoneyResult registerRepayment(const RepaymentRecord& repayment);
    // Deletes the repayment of that loan and raises the loan's outstanding amount by its stored amount.
    MoneyResult cancelRepayment(qint64 loanId, qint64 repaymentId);

private:
    // False when the statement failed; found->id is 0 when this ledger has no such loan.
    bool readLoan(qint64 id, LoanRecord* found);
    bool readStoredLoan(qint64 id, StoredLoan* found);

    Database& m_db;
    qint64 m_ledgerId;
};

// Status bar part 1 of the register before its first load.
inline const QString kLoanWelcomeTotals = QStringLiteral("借给别人为借出，借给自己为借入。借还款不计入流水账。");
