#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <atomic>
#include <memory>

struct sqlite3;
struct sqlite3_mutex;
struct sqlite3_stmt;
class StatementCache;

// One stepping query over a prepared statement. A query that failed to prepare or bind
// behaves like a query without rows (ok() tells the difference).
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
    bool isNull(int column) const;
    bool isNull(const char* name) const { return isNull(columnIndex(name)); }
    QString text(int column) const;
    QString text(const char* name) const { return text(columnIndex(name)); }
    qint64 integer(int column) const;
    qint64 integer(const char* name) const { return integer(columnIndex(name)); }
    double real(int column) const;
    double real(const char* name) const { return real(columnIndex(name)); }
    // Raw UTF-8 of a text column, valid until the next step; for hot loops.
    const char* rawText(int column, int* length) const;

    sqlite3_stmt* statement() const { return m_stmt; }

private:
    friend class Database;
    Query(sqlite3_stmt* stmt, bool ok) : m_stmt(stmt), m_ok(ok) {}
    // Finalizes the statement, or hands it back to the cache it came from.
    void release();
    sqlite3_stmt* m_stmt = nullptr;
    bool m_ok = false;
    std::shared_ptr<StatementCache> m_cache; // set for Database::cachedQuery
    QByteArray m_sql;                        // its key there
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
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }
    DatabaseFile file() const { return {m_path, m_readOnly}; }

    // Executes one statement with bound values; true when it ran to completion.
    bool exec(const QString& sql, const QVariantList& params = {});
    Query query(const QString& sql, const QVariantList& params = {});
    // As query(), for statements that run again and again (the loads of a list): the statement
    // stays prepared between uses.
    Query cachedQuery(const QString& sql, const QVariantList& params = {});
    // True when the query yields at least one row.
    bool exists(const QString& sql, const QVariantList& params = {});
    qint64 lastInsertId() const;
    int changes() const;
    QString lastError() const;
    // Whether the last statement failed because another connection held the file too long.
    bool isBusy() const;

    sqlite3* handle() const { return m_db; }
    // Whether the file keeps its texts as UTF-8 (its encoding is fixed once it holds a table).
    bool textIsUtf8();
    // Changes whenever the file's content changes, by this connection or another one, as of the
    // last read or write of this connection; costs no statement.
    qint64 dataVersion() const;

    // Binds a value to a prepared statement (1-based index): null, integers, doubles, text (UTF-8).
    static bool bindValue(sqlite3_stmt* stmt, int index, const QVariant& value);

private:
    bool openWithFlags(const QString& path, int flags);
    static bool bindAll(sqlite3_stmt* stmt, const QVariantList& params);
    sqlite3* m_db = nullptr;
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
    bool granted() const { return m_mutex != nullptr; }

private:
    sqlite3_mutex* m_mutex = nullptr;
    bool m_waited = true; // this thread's way with locked files before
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
    sqlite3_mutex* m_mutex = nullptr;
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
    bool commit();

private:
    Database& m_db;
    bool m_active = false;
};
