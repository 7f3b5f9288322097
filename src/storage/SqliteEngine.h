#pragma once

#include "storage/Database.h"

#include <sqlite3.h>

// The SQLite engine behind Database, Query and Transaction, for storage/ only: every call of
// SQLite's C API on the program's connections is made here (the backups copy and check whole
// files with SQLite's own tools). Static and, where a row loop calls it, inline: such a call costs
// what SQLite's own calls cost.
class SqliteEngine {
public:
    static sqlite3* connection(EngineConnection* connection) { return reinterpret_cast<sqlite3*>(connection); }
    static sqlite3* connection(const Database& db) { return connection(db.m_connection); }
    static sqlite3_stmt* statement(EngineStatement* stmt) { return reinterpret_cast<sqlite3_stmt*>(stmt); }
    static sqlite3_stmt* statement(const Query& query) { return statement(query.m_stmt); }
    static sqlite3_value* value(EngineValue* value) { return reinterpret_cast<sqlite3_value*>(value); }

    // Null when the file cannot be opened or is no SQLite database.
    static EngineConnection* open(const QString& path, bool readOnly, bool create);
    static void close(EngineConnection* connection);
    // persistent: kept prepared between uses (Database::cachedQuery).
    static EngineStatement* prepare(EngineConnection* connection, const QByteArray& sql, bool persistent);
    static void finalize(EngineStatement* stmt);
    // Ready for new bindings: reset, every binding cleared.
    static void clear(EngineStatement* stmt);

    // True at a row; false at the end, with *failed set on an error.
    static bool step(EngineStatement* stmt, bool* failed) {
        const int rc = sqlite3_step(statement(stmt));
        if (rc == SQLITE_ROW)
            return true;
        *failed = rc != SQLITE_DONE;
        return false;
    }
    static void reset(EngineStatement* stmt) { sqlite3_reset(statement(stmt)); }
    static RunResult run(EngineStatement* stmt);

    // One call that takes the connection, where type, text and length would take it three times.
    static void readCell(EngineStatement* stmt, int column, Cell& c) {
        sqlite3_value* v = sqlite3_column_value(statement(stmt), column);
        c.m_value = reinterpret_cast<EngineValue*>(v);
        c.bytes = 0;
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            c.kind = Cell::Kind::Integer;
            c.integer = sqlite3_value_int64(v);
            break;
        case SQLITE_FLOAT:
            c.kind = Cell::Kind::Real;
            c.real = sqlite3_value_double(v);
            break;
        case SQLITE_TEXT:
            c.kind = Cell::Kind::Text;
            c.data = reinterpret_cast<const char*>(sqlite3_value_text(v));
            c.bytes = c.data ? sqlite3_value_bytes(v) : 0;
            break;
        case SQLITE_BLOB:
            c.kind = Cell::Kind::Blob;
            c.data = static_cast<const char*>(sqlite3_value_blob(v));
            c.bytes = c.data ? sqlite3_value_bytes(v) : 0;
            break;
        default:
            c.kind = Cell::Kind::Null;
            c.data = nullptr;
            break;
        }
    }
    static qint64 integer(EngineStatement* stmt, int column) { return sqlite3_column_int64(statement(stmt), column); }
    static double real(EngineStatement* stmt, int column) { return sqlite3_column_double(statement(stmt), column); }

    static bool bindNull(EngineStatement* stmt, int index) {
        return sqlite3_bind_null(statement(stmt), index) == SQLITE_OK;
    }
    static bool bindInteger(EngineStatement* stmt, int index, qint64 value) {
        return sqlite3_bind_int64(statement(stmt), index, value) == SQLITE_OK;
    }
    static bool bindReal(EngineStatement* stmt, int index, double value) {
        return sqlite3_bind_double(statement(stmt), index, value) == SQLITE_OK;
    }
    static bool bindText(EngineStatement* stmt, int index, const char* utf8, int bytes) {
        return sqlite3_bind_text(statement(stmt), index, utf8, bytes, SQLITE_STATIC) == SQLITE_OK;
    }
    static bool bindBlob(EngineStatement* stmt, int index, const char* data, int bytes) {
        // SQLite binds NULL for a blob without bytes.
        return sqlite3_bind_blob(statement(stmt), index, data ? data : "", bytes, SQLITE_STATIC) == SQLITE_OK;
    }
    // Copies: the value may be a temporary.
    static bool bind(EngineStatement* stmt, int index, const QVariant& value);
    static bool bind(EngineStatement* stmt, int index, const Cell& cell) {
        return sqlite3_bind_value(statement(stmt), index, value(cell.m_value)) == SQLITE_OK;
    }

    static double convertedReal(const Cell& cell) { return sqlite3_value_double(value(cell.m_value)); }
    static qint64 convertedInteger(const Cell& cell) { return sqlite3_value_int64(value(cell.m_value)); }
    static const char* convertedText(const Cell& cell, int* length) {
        sqlite3_value* v = value(cell.m_value);
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        *length = text ? sqlite3_value_bytes(v) : 0;
        return text;
    }

    static int columnCount(EngineStatement* stmt) { return sqlite3_column_count(statement(stmt)); }
    static int columnIndex(EngineStatement* stmt, const char* name);
    static EngineConnection* connectionOf(EngineStatement* stmt) {
        return reinterpret_cast<EngineConnection*>(sqlite3_db_handle(statement(stmt)));
    }

    static QString lastError(EngineConnection* connection);
    static bool isBusy(EngineConnection* connection);
    // No transaction is open on the connection.
    static bool autocommit(EngineConnection* connection);
    static ChangeMark changeMark(EngineConnection* connection);
    static bool textIsUtf8(EngineConnection* connection);
    // BEGIN IMMEDIATE: the file's write lock at once, waiting for another connection's transaction.
    static bool begin(EngineConnection* connection);
    static bool commit(EngineConnection* connection);
    static void rollback(EngineConnection* connection);

    // The connection's own lock (ImmediateAccess, ConnectionHold).
    static bool tryLock(EngineConnection* connection);
    static void lock(EngineConnection* connection);
    static void unlock(EngineConnection* connection);
    // Whether a locked file is waited for by this thread's statements.
    static bool waitsForLocks();
    static void setWaitForLocks(bool wait);
    // Reads of this process under way: a writer waits for them past its usual time.
    static void readBegins();
    static void readEnds();
};
