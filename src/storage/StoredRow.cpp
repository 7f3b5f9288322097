/*
 * Copies columns of a query's current row into values the row owns, and binds them to the
 * parameters of another statement. The kind recorded by fromRow() tells which member of a Value
 * counts, and the other methods go by it. text() and number() convert on the way out and leave the
 * stored value alone, so bind() still writes what was read.
 */
#include "storage/StoredRow.h"

#include "storage/NumberText.h"

// Columns are renumbered from 0: firstColumn 2 with count 3 reads query columns 2, 3 and 4 into
// values 0, 1 and 2.
StoredRow StoredRow::fromRow(const Query& query, int firstColumn, int count) {
    StoredRow row;
    row.m_values.resize(count);
    for (int i = 0; i < count; ++i) {
        const Cell cell = query.cell(firstColumn + i);
        Value& v = row.m_values[i];
        v.kind = cell.kind;
        switch (cell.kind) {
        case Cell::Kind::Integer:
            v.integer = cell.integer;
            break;
        case Cell::Kind::Real:
            v.real = cell.real;
            break;
        case Cell::Kind::Text:
        case Cell::Kind::Blob:
            // A deep copy: the cell points into SQLite's memory, which does not outlive the
            // statement's next step.
            v.bytes = QByteArray(cell.data, cell.bytes);
            break;
        case Cell::Kind::Null:
            break;
        }
    }
    return row;
}

// Stops at the first value refused, with the earlier parameters already bound. Two values from
// parameter 3 on fill 3 and 4; an empty row binds nothing and succeeds.
bool StoredRow::bind(Query& statement, int firstParameter) const {
    for (int i = 0; i < m_values.size(); ++i) {
        const Value& v = m_values.at(i);
        const int index = firstParameter + i;
        bool bound = false;
        switch (v.kind) {
        case Cell::Kind::Integer:
            bound = statement.bindInteger(index, v.integer);
            break;
        case Cell::Kind::Real:
            bound = statement.bindReal(index, v.real);
            break;
        case Cell::Kind::Text:
            bound = statement.bindText(index, v.bytes);
            break;
        case Cell::Kind::Blob:
            bound = statement.bindBlob(index, v.bytes.constData(), int(v.bytes.size()));
            break;
        case Cell::Kind::Null:
            bound = statement.bindNull(index);
            break;
        }
        if (!bound)
            return false;
    }
    return true;
}

// A column outside the row counts as NULL.
bool StoredRow::isNull(int column) const {
    return column < 0 || column >= m_values.size() || m_values.at(column).kind == Cell::Kind::Null;
}

QString StoredRow::text(int column) const {
    if (column < 0 || column >= m_values.size())
        return {};
    const Value& v = m_values.at(column);
    switch (v.kind) {
    case Cell::Kind::Integer:
        return QString::number(v.integer);
    case Cell::Kind::Real:
        return amountText(v.real);
    case Cell::Kind::Text:
    case Cell::Kind::Blob:
        return QString::fromUtf8(v.bytes);
    default:
        return {};
    }
}

// NULL, a blob and a column outside the row all give 0, though text() does decode a blob.
double StoredRow::number(int column) const {
    if (column < 0 || column >= m_values.size())
        return 0.0;
    const Value& v = m_values.at(column);
    switch (v.kind) {
    case Cell::Kind::Integer:
        return double(v.integer);
    case Cell::Kind::Real:
        return v.real;
    case Cell::Kind::Text:
        return readNumber(QString::fromUtf8(v.bytes));
    default:
        return 0.0;
    }
}

bool StoredRow::Value::operator==(const Value& other) const {
    // Integer 5 and real 5.0 therefore differ, although number() gives 5 for both.
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Cell::Kind::Integer:
        return integer == other.integer;
    case Cell::Kind::Real:
        return real == other.real;
    case Cell::Kind::Text:
    case Cell::Kind::Blob:
        return bytes == other.bytes;
    default:
        return true;
    }
}

bool StoredRow::operator==(const StoredRow& other) const {
    return m_values == other.m_values;
}
