#include "storage/StoredRow.h"

#include "storage/NumberText.h"

#include <sqlite3.h>

StoredRow StoredRow::fromStatement(sqlite3_stmt* stmt, int firstColumn, int count) {
    StoredRow row;
    row.m_values.resize(count);
    for (int i = 0; i < count; ++i) {
        sqlite3_value* value = sqlite3_column_value(stmt, firstColumn + i);
        Value& v = row.m_values[i];
        v.type = sqlite3_value_type(value);
        switch (v.type) {
        case SQLITE_INTEGER:
            v.integer = sqlite3_value_int64(value);
            break;
        case SQLITE_FLOAT:
            v.real = sqlite3_value_double(value);
            break;
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            v.bytes = QByteArray(text, text ? sqlite3_value_bytes(value) : 0);
            break;
        }
        case SQLITE_BLOB: {
            const auto* blob = static_cast<const char*>(sqlite3_value_blob(value));
            v.bytes = QByteArray(blob, blob ? sqlite3_value_bytes(value) : 0);
            break;
        }
        default:
            v.type = SQLITE_NULL;
        }
    }
    return row;
}

bool StoredRow::bind(sqlite3_stmt* stmt, int firstParameter) const {
    for (int i = 0; i < m_values.size(); ++i) {
        const Value& v = m_values.at(i);
        const int index = firstParameter + i;
        int rc = SQLITE_OK;
        switch (v.type) {
        case SQLITE_INTEGER:
            rc = sqlite3_bind_int64(stmt, index, v.integer);
            break;
        case SQLITE_FLOAT:
            rc = sqlite3_bind_double(stmt, index, v.real);
            break;
        case SQLITE_TEXT:
            rc = sqlite3_bind_text(stmt, index, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
            break;
        case SQLITE_BLOB:
            // A zero-length blob stays a blob, not NULL.
            rc = sqlite3_bind_blob(stmt, index, v.bytes.constData() ? v.bytes.constData() : "", int(v.bytes.size()),
                                   SQLITE_TRANSIENT);
            break;
        default:
            rc = sqlite3_bind_null(stmt, index);
        }
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

bool StoredRow::isNull(int column) const {
    return column < 0 || column >= m_values.size() || m_values.at(column).type == SQLITE_NULL;
}

QString StoredRow::text(int column) const {
    if (column < 0 || column >= m_values.size())
        return {};
    const Value& v = m_values.at(column);
    switch (v.type) {
    case SQLITE_INTEGER:
        return QString::number(v.integer);
    case SQLITE_FLOAT:
        return amountText(v.real);
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        return QString::fromUtf8(v.bytes);
    default:
        return {};
    }
}

double StoredRow::number(int column) const {
    if (column < 0 || column >= m_values.size())
        return 0.0;
    const Value& v = m_values.at(column);
    switch (v.type) {
    case SQLITE_INTEGER:
        return double(v.integer);
    case SQLITE_FLOAT:
        return v.real;
    case SQLITE_TEXT:
        return readNumber(QString::fromUtf8(v.bytes));
    default:
        return 0.0;
    }
}

bool StoredRow::Value::operator==(const Value& other) const {
    if (type != other.type)
        return false;
    switch (type) {
    case SQLITE_INTEGER:
        return integer == other.integer;
    case SQLITE_FLOAT:
        return real == other.real;
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        return bytes == other.bytes;
    default:
        return true;
    }
}

bool StoredRow::operator==(const StoredRow& other) const {
    return m_values == other.m_values;
}
