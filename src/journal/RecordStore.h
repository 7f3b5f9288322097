#pragma once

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

// Writes journal records of one ledger. Every value is bound; the batch operations run in one
// transaction each and report the outcome of every statement.
class RecordStore {
public:
    RecordStore(Database& db, qint64 ledgerId) : m_db(db), m_ledgerId(ledgerId) {}

    struct InsertResult {
        int saved = 0;           // rows actually stored
        double incomeSum = 0.0;  // readNumber of the income texts of the stored rows
        double expenseSum = 0.0; // the same for the expense texts
        bool busy = false;       // nothing stored: another connection held the file too long
    };

    // Inserts every row with the one addtime, in one transaction; an empty amount is stored as "0".
    // A row whose insert fails is not counted and does not undo the others; a failed commit
    // stores nothing, and then nothing is counted. Nothing is written without the transaction.
    InsertResult insertRecords(const QString& addtime, const QVector<RecordTexts>& rows);

    // Sets every field of the record; false when the statement failed or no record has that id.
    bool updateRecord(qint64 id, const QString& addtime, const RecordTexts& record);

    // Deletes the records in one transaction. Entry i tells whether the delete of ids[i] ran;
    // all false when the transaction could not be begun or committed (busy: the file was held
    // by another connection too long).
    QVector<bool> deleteRecords(const QVector<qint64>& ids, bool* busy = nullptr);

private:
    Database& m_db;
    qint64 m_ledgerId;
};
