#pragma once

#include "storage/SqlDialect.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <atomic>
#include <memory>

class SqliteEngine;
class StatementCache;
// The engine's own objects: opaque outside it.
struct EngineConnection;
struct EngineStatement;
struct EngineValue;

// One value of a query's current row as the engine holds it, read in one call (Query::cell).
// Small and filled in place: row loops read every cell of every row through it.
class Cell {
public:
    enum class Kind : quint8 { Null, Integer, Real, Text, Blob };
    Kind kind = Kind::Null;
    int bytes = 0; // a text's or a blob's
    // By kind: a text's UTF-8 or a blob's bytes (null for an empty blob), valid until the query
    // steps on; an integer's value; a real's value.
    union {
        const char* data = nullptr;
        qint64 integer;
        double real;
    };

    bool isNull() const { return kind == Kind::Null; }
    // As the engine reads a number: a text or blob by its leading number, 0 without one.
    double toReal() const {
        return kind == Kind::Real ? real : kind == Kind::Integer ? double(integer) : convertedReal();
    }
    qint64 toInteger() const { return kind == Kind::Integer ? integer : convertedInteger(); }
    // As the engine writes a value as text (a number in its own form); null for NULL. Valid until
    // the query steps on.
    const char* toText(int* length) const {
        if (kind == Kind::Text) {
            *length = bytes;
            return data;
        }
        return convertedText(length);
    }
    QString text() const;

private:
    friend class SqliteEngine;
    friend class Query;
    double convertedReal() const;
    qint64 convertedInteger() const;
    const char* convertedText(int* length) const;
    EngineValue* m_value = nullptr;
};

// What a statement did, run to its end.
struct RunResult {
    bool ok = false; // it completed
    qint64 rows = 0; // an INSERT's, UPDATE's or DELETE's rows
    qint64 id = 0;   // an INSERT's: the id of the last row it inserted (see SqlDialect::returningId)
};

// One stepping query over a prepared statement. A query that failed to prepare or bind
// behaves like a query without rows (ok() tells the difference). Made by Database::batch, it is
// bound and run again and again, one row of a batch at a time.
class Query {
public:
    Query() = default;
    Query(Query&& other) noexcept;
    Query& operator=(Query&& other) noexcept;
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    ~Query();

    bool ok() const { return m_ok; }
    // Steps to the next row; false at the end or on an error.
    bool next();

    int columnCount() const;
    int columnIndex(const char* name) const;
    // The column of the current row in one call; for the row loops.
    Cell cell(int column) const;
    // Cells first … first + count - 1 of the row into out, in one call: for row loops, which keep
    // one array for every row.
    void cells(int first, int count, Cell* out) const;
    bool isNull(int column) const;
    bool isNull(const char* name) const { return isNull(columnIndex(name)); }
    QString text(int column) const;
    QString text(const char* name) const { return text(columnIndex(name)); }
    qint64 integer(int column) const;
    qint64 integer(const char* name) const { return integer(columnIndex(name)); }
    double real(int column) const;
    double real(const char* name) const { return real(columnIndex(name)); }

    // Parameters from 1; a binding stays until it is replaced. Texts and blobs given as bytes are
    // read in place: they must stay unchanged until the statement has run.
    bool bind(int index, const QVariant& value);
    bool bindNull(int index);
    bool bindInteger(int index, qint64 value);
    bool bindReal(int index, double value);
    bool bindText(int index, const char* utf8, int bytes);
    bool bindText(int index, const QByteArray& utf8) { return bindText(index, utf8.constData(), int(utf8.size())); }
    // An empty blob stays a blob, never NULL.
    bool bindBlob(int index, const char* data, int bytes);
    // A cell of another query's current row, as it is stored (a copy).
    bool bind(int index, const Cell& cell);
    // Steps the statement to its end and makes it ready to run again with the bindings it has.
    RunResult run();
    // Makes a statement stepped part of the way ready to run again, bindings kept.
    void reset();

private:
    friend class Database;
    friend class ConnectionHold;
    friend class SqliteEngine;
    Query(EngineStatement* stmt, bool bound) : m_stmt(stmt), m_ok(stmt && bound), m_bound(bound) {}
    // Finalizes the statement, or hands it back to the cache it came from.
    void release();
    EngineStatement* m_stmt = nullptr;
    bool m_ok = false;
    bool m_bound = false;                    // the values given with it were bound
    std::shared_ptr<StatementCache> m_cache; // set for Database::cachedQuery
    QByteArray m_sql;                        // its key there
};

// What a connection has seen change: its own writes and the file's version. Equal marks taken on
// one connection: nothing was written to the file in between, by it or by anyone else.
struct ChangeMark {
    qint64 writes = -1;
    qint64 version = -1;
    bool operator==(const ChangeMark& other) const { return writes == other.writes && version == other.version; }
    bool operator!=(const ChangeMark& other) const { return !(*this == other); }
};

// Said when a write gave up waiting for another connection's transaction.
inline const QString kDatabaseBusyText = QStringLiteral("账本文件正被其他操作或程序占用，请稍后再试。");

// Where a connection's file is and how it was opened: what another thread needs to open a
// connection of its own to the same file.
struct DatabaseFile {
    QString path;
    bool readOnly = false;
};

// One connection to an SQLite file, used by one thread at a time. A transaction holds every
// statement of its connection, so the user-interface thread and each worker open their own
// connection to the same file (Database(file())); SQLite's file locks then keep each transaction
// whole, and the file stays one plain SQLite 3 file with a rollback journal. A writer waits for
// another connection's transaction (a few seconds, longer while a read of this process is under
// way, which ends by itself), then fails with SQLITE_BUSY (isBusy()).
class Database {
public:
    Database() = default;
    // Opens a connection of its own to the file; isOpen() tells whether it did.
    explicit Database(const DatabaseFile& file) { open(file); }
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens an existing file; never creates one. Fails for a file that is not an SQLite database.
    bool open(const QString& path);
    // Opens with the create flag; for tests and benchmarks that build their own files.
    bool openOrCreate(const QString& path);
    // Opens an existing file for reading only; never creates or changes it.
    bool openReadOnly(const QString& path);
    // Another connection to the file of file(), with the same access.
    bool open(const DatabaseFile& file);
    // As open(file), unless this connection is open to that file already: for a connection that a
    // loader keeps from one load to the next.
    bool keepOpen(const DatabaseFile& file);
    void close();
    bool isOpen() const { return m_connection != nullptr; }
    QString path() const { return m_path; }
    DatabaseFile file() const { return {m_path, m_readOnly}; }

    Engine engine() const { return Engine::Sqlite; }
    // The texts of SQL that differ between engines.
    SqlDialect dialect() const;

    // Executes one statement with bound values; true when it ran to completion.
    bool exec(const QString& sql, const QVariantList& params = {}) { return run(sql, params).ok; }
    // As exec(), with the rows it changed and, for an INSERT, the new id.
    RunResult run(const QString& sql, const QVariantList& params = {});
    Query query(const QString& sql, const QVariantList& params = {});
    // A statement prepared once for the rows of a batch: bound and run for each (Query::run).
    Query batch(const QString& sql) { return query(sql); }
    // As query(), for statements that run again and again (the loads of a list): the statement
    // stays prepared between uses.
    Query cachedQuery(const QString& sql, const QVariantList& params = {});
    // True when the query yields at least one row.
    bool exists(const QString& sql, const QVariantList& params = {});
    QString lastError() const;
    // Whether the last statement failed because another connection held the file too long.
    bool isBusy() const;

    // Whether the file keeps its texts as UTF-8 (its encoding is fixed once it holds a table).
    bool textIsUtf8();
    // Changes whenever the file's content changes, by this connection or another one; asks the
    // file (one statement).
    ChangeMark changeMark();

private:
    friend class SqliteEngine;
    friend class ImmediateAccess;
    friend class Transaction;
    enum class Access { ReadWrite, ReadOnly, Create };
    bool openFile(const QString& path, Access access);
    Query prepared(const QString& sql, const QVariantList& params, bool cached);
    EngineConnection* m_connection = nullptr;
    std::shared_ptr<StatementCache> m_statements;
    QString m_path;
    bool m_readOnly = false;
    std::atomic<int> m_textIsUtf8{-1}; // -1: not asked yet
};

// Database work the user-interface thread does at once when it cannot be kept waiting: while
// held, no other thread is inside SQLite on this connection, and a file another program has
// locked fails at once instead of waiting for it. Not granted when another thread is using the
// connection; the work then goes to a worker.
class ImmediateAccess {
public:
    explicit ImmediateAccess(Database& db);
    ~ImmediateAccess();
    ImmediateAccess(const ImmediateAccess&) = delete;
    ImmediateAccess& operator=(const ImmediateAccess&) = delete;
    bool granted() const { return m_connection != nullptr; }

private:
    EngineConnection* m_connection = nullptr; // while granted
    bool m_waited = true;                     // this thread's way with locked files before
};

// Holds the connection for a stretch of calls from this thread (stepping a statement and reading
// its columns), so that each call does not take and release it again. Other threads wait while
// it is held: release() between stretches, and before anything that may wait on another thread.
// While one exists, a read of this process is under way: writers on other connections wait for
// it past their usual time (it ends by itself) rather than fail.
class ConnectionHold {
public:
    // The connection of the query's statement.
    explicit ConnectionHold(const Query& query);
    ~ConnectionHold();
    ConnectionHold(const ConnectionHold&) = delete;
    ConnectionHold& operator=(const ConnectionHold&) = delete;
    void hold();
    void release();
    // Lets other threads in, then holds again.
    void pause() {
        release();
        hold();
    }
    // Rows of a loop that may pass between pauses: a fraction of a millisecond.
    static constexpr int kRows = 256;

private:
    EngineConnection* m_connection = nullptr;
    bool m_held = false;
};

// RAII transaction: rolls back unless commit() succeeded. Takes the file's write lock at once
// (BEGIN IMMEDIATE), waiting for another connection's transaction; active() is false when that
// wait failed, and then nothing may be written.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool active() const { return m_active; }
    // After a failed statement: whether the engine ended the transaction by itself (disk full, an
    // I/O error, a ROLLBACK raised by a trigger). Nothing written in it is kept then, and each
    // statement that follows would commit on its own.
    bool rolledBack() const;
    bool commit();

private:
    Database& m_db;
    bool m_active = false;
};
