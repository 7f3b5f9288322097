#pragma once

#include "storage/Database.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// Columns of one stored row exactly as the engine holds them: kind and value. Bound back, each
// value is stored again as it was (NULL, a text in a number column, a real to the last bit), and two
// rows compare equal only when every column has the same class and value. A plain value: safe to
// hand from a worker to the window's thread.
class StoredRow {
public:
    StoredRow() = default;
    // count columns of the query's current row, from firstColumn (0-based).
    static StoredRow fromRow(const Query& query, int firstColumn, int count);

    bool isEmpty() const { return m_values.isEmpty(); }
    int size() const { return int(m_values.size()); }
    // Binds every value, to the parameters from firstParameter (1-based) on. The row must stay
    // until the statement has run.
    bool bind(Query& statement, int firstParameter) const;

    bool isNull(int column) const;
    // A text as stored, a number as the lists show an amount.
    QString text(int column) const;
    // A number as stored, a text read as the evaluators read numbers (readNumber).
    double number(int column) const;

    bool operator==(const StoredRow& other) const;
    bool operator!=(const StoredRow& other) const { return !(*this == other); }

private:
    struct Value {
        Cell::Kind kind = Cell::Kind::Null;
        qint64 integer = 0;
        double real = 0.0;
        QByteArray bytes; // UTF-8 of a text, the bytes of a blob
        bool operator==(const Value& other) const;
    };
    QVector<Value> m_values;
};
