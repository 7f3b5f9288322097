#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

struct sqlite3_stmt;

// Columns of one stored row exactly as SQLite holds them: storage class and value. Bound back, each
// value is stored again as it was (NULL, a text in a number column, a real to the last bit), and two
// rows compare equal only when every column has the same class and value. A plain value: safe to
// hand from a worker to the window's thread.
class StoredRow {
public:
    StoredRow() = default;
    // count columns of the statement's current row, from firstColumn (0-based).
    static StoredRow fromStatement(sqlite3_stmt* stmt, int firstColumn, int count);

    bool isEmpty() const { return m_values.isEmpty(); }
    int size() const { return int(m_values.size()); }
    // Binds every value, to the parameters from firstParameter (1-based) on.
    bool bind(sqlite3_stmt* stmt, int firstParameter) const;

    bool isNull(int column) const;
    // A text as stored, a number as the lists show an amount.
    QString text(int column) const;
    // A number as stored, a text read as the evaluators read numbers (readNumber).
    double number(int column) const;

    bool operator==(const StoredRow& other) const;
    bool operator!=(const StoredRow& other) const { return !(*this == other); }

private:
    struct Value {
        int type = 5; // SQLITE_NULL
        qint64 integer = 0;
        double real = 0.0;
        QByteArray bytes; // UTF-8 of a text, the bytes of a blob
        bool operator==(const Value& other) const;
    };
    QVector<Value> m_values;
};
