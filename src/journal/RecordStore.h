#pragma once

#include "recycle/RecycleBatch.h"
#include "storage/StoredRow.h"

#include <QString>
#include <QVector>

class Database;

// The texts of one journal record as typed; amounts are bound as text so that the column affinity
// stores numeric text as a real number.
struct RecordTexts {
    QString category; // lb
    QString income;   // q1
    QString expense;  // q2
    QString account;  // fl
    QString handler;  // ljr
    QString remark;   // bs
};

// A record as stored: its id and the columns addtime, lb, q1, q2, fl, bs, ljr in that order.
struct StoredRecord {
    qint64 id = 0;
    StoredRow values;
};

// Writes journal records of one ledger. Every value is bound; the batch operations run in one
// transaction each and report the outcome of every statement. A deleted record is not lost: it
// moves into the recycle bin in the same transaction. Taking a change back first checks that its
// records are still as the change left them, and then changes all of them or none.
class RecordStore {
public:
    RecordStore(Database& db, qint64 ledgerId) : m_db(db), m_ledgerId(ledgerId) {}

    struct InsertResult {
        int saved = 0;           // rows actually stored
        double incomeSum = 0.0;  // readNumber of the income texts of the stored rows
        double expenseSum = 0.0; // the same for the expense texts
        bool busy = false;       // nothing stored: another connection held the file too long
        QVector<qint64> ids;     // per row given: the new record's id, 0 for a row not stored
    };

    // Inserts every row with the one addtime, in one transaction; an empty amount is stored as "0".
    // A row whose insert fails is not counted and does not undo the others; a failed commit
    // stores nothing, and then nothing is counted. Nothing is written without the transaction.
    InsertResult insertRecords(const QString& addtime, const QVector<RecordTexts>& rows);

    struct UpdateResult {
        bool ok = false;
        bool busy = false;
        StoredRecord before; // as stored before the change
        StoredRecord after;  // as stored after it
    };
    // Sets every field of the record in one transaction; not ok when a statement failed or no
    // record of this ledger has that id.
    UpdateResult changeRecord(qint64 id, const QString& addtime, const RecordTexts& record);
    bool updateRecord(qint64 id, const QString& addtime, const RecordTexts& record) {
        return changeRecord(id, addtime, record).ok;
    }

    // Moves the records into the recycle bin in one transaction. Entry i tells whether the delete of
    // ids[i] ran; all false when the transaction could not be begun or committed (busy: the file was
    // held by another connection too long), or when a record could not be put into the bin. moved:
    // the bin entries made.
    QVector<bool> deleteRecords(const QVector<qint64>& ids, bool* busy = nullptr, BinBatch* moved = nullptr);

    // Takes a save back: moves its records into the bin, when every one of them is still stored as the
    // save left it (rows as insertRecords got them, ids as it gave them; a 0 id is skipped).
    ChangeOutcome takeBackInsert(const QString& addtime, const QVector<RecordTexts>& rows, const QVector<qint64>& ids,
                                 BinBatch* moved = nullptr);
    // Takes an edit back: puts before's values back, when the record is still as after.
    ChangeOutcome takeBackUpdate(const StoredRecord& before, const StoredRecord& after);

    // Inside the caller's transaction: moves the bin entries of this ledger back into the journal,
    // under their old ids where these are free. Entries not in the bin are passed over. False when
    // a statement failed (the caller rolls back).
    bool restoreFromBin(const QVector<qint64>& binIds, RestoreCounts* counts);

private:
    bool readRecord(qint64 id, StoredRecord* found);

    Database& m_db;
    qint64 m_ledgerId;
};
