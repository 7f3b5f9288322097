/*
 * Carries out the engine calls of connections, statements and transactions through SQLite's C
 * interface. EngineConnection and EngineStatement pointers are the sqlite3 and sqlite3_stmt
 * handles under another type, so the casts here change nothing. A statement is prepared, bound,
 * run and cleared for its next use, then finalized. open installs waitForLock on each connection;
 * it decides how long a locked file is waited for from a flag of the calling thread and a count of
 * reads shared by the whole process.
 */
#include "storage/SqliteEngine.h"

#include "storage/EngineAccess.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// False while this thread holds ImmediateAccess: a locked file is not waited for.
thread_local bool t_waitForLocks = true;

// Reads of this process under way (ConnectionHold). They end by themselves, so a writer that
// finds the file held waits for them rather than fail a save behind a long load.
std::atomic<int> g_readsUnderWay{0};

// SQLite's own busy timeout of five seconds, with the same steps, unless this thread may not
// wait; up to a minute while a read of this process is still under way.
int waitForLock(void*, int count) {
    // Returning 0 ends the waiting, and the blocked call then fails with SQLITE_BUSY.
    if (!t_waitForLocks)
        return 0;
    static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    static constexpr int kSteps = int(std::size(kDelays));
    static constexpr int kTimeoutMs = 5000;
    static constexpr int kReadsTimeoutMs = 60000;
    // The time already slept is worked out from the number of earlier calls: count 3 means 1 + 2 +
    // 5 = 8 ms, and the next delay is 10. All twelve steps make 328 ms, and each later call adds
    // 100.
    int waited = 0;
    for (int i = 0; i < std::min(count, kSteps); ++i)
        waited += kDelays[i];
    if (count >= kSteps)
        waited += (count - kSteps) * kDelays[kSteps - 1];
    // Read anew at each call: once the last read has ended, a writer that has already waited over
    // five seconds gives up at its next call.
    const int timeout = g_readsUnderWay.load(std::memory_order_relaxed) > 0 ? kReadsTimeoutMs : kTimeoutMs;
    // The last delay is cut to fit the limit: at count 58, 4928 ms have passed, so 72 remain of
    // 5000.
    const int delay = std::min(count < kSteps ? kDelays[count] : kDelays[kSteps - 1], timeout - waited);
    if (delay <= 0)
        return 0;
    sqlite3_sleep(delay);
    return 1;
}

// Runs one statement without parameters as Database::exec does; true when it completed.
bool execute(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    // Text without a statement prepares without error but leaves stmt null, which counts as
    // failure. Finalizing null does nothing.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        return false;
    }
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

// Whether the statement inserts rows: an UPDATE or a DELETE leaves the connection's id of an earlier
// INSERT behind.
bool inserts(sqlite3_stmt* stmt) {
    // Only the first word is compared, after white space and in either letter case, so an INSERT
    // has to open the text for its id to be picked up.
    const char* sql = sqlite3_sql(stmt);
    if (!sql)
        return false;
    while (*sql == ' ' || *sql == '\n' || *sql == '\t' || *sql == '\r')
        ++sql;
    return sqlite3_strnicmp(sql, "INSERT", 6) == 0 || sqlite3_strnicmp(sql, "REPLACE", 7) == 0;
}

} // namespace

EngineConnection* SqliteEngine::open(const QString& path, bool readOnly, bool create) {
    // create belongs with a writable open; SQLite has no read-only mode that creates.
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | (create ? SQLITE_OPEN_CREATE : 0);
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    // FULLMUTEX gives the connection the mutex that run, tryLock, lock and unlock depend on.
    if (sqlite3_open_v2(file.constData(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        // A failed open usually still hands out a handle, which has to be released.
        sqlite3_close_v2(db);
        return nullptr;
    }
    // Set before the first read below, so that a file locked at that moment is waited for too.
    sqlite3_busy_handler(db, waitForLock, nullptr);
    // SQLite opens any file lazily; reading the schema tells a database from anything else.
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return reinterpret_cast<EngineConnection*>(db);
}

void SqliteEngine::close(EngineConnection* connection) {
    // With statements still unfinalized, close_v2 puts off the real closing until the last one is
    // gone, so the order of close and finalize is free.
    sqlite3_close_v2(SqliteEngine::connection(connection));
}

EngineStatement* SqliteEngine::prepare(EngineConnection* connection, const QByteArray& sql, bool persistent) {
    sqlite3_stmt* stmt = nullptr;
    // The persistent form tells SQLite that the statement will be kept and reused for long.
    const int rc = persistent ? sqlite3_prepare_v3(SqliteEngine::connection(connection), sql.constData(),
                                                   int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr)
                              : sqlite3_prepare_v2(SqliteEngine::connection(connection), sql.constData(),
                                                   int(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    return reinterpret_cast<EngineStatement*>(stmt);
}

void SqliteEngine::finalize(EngineStatement* stmt) {
    sqlite3_finalize(statement(stmt));
}

// A reset alone would keep the old values bound, and a parameter left unset in the next run would
// silently reuse them.
void SqliteEngine::clear(EngineStatement* stmt) {
    sqlite3_reset(statement(stmt));
    sqlite3_clear_bindings(statement(stmt));
}

RunResult SqliteEngine::run(EngineStatement* s) {
    sqlite3_stmt* stmt = statement(s);
    sqlite3* db = sqlite3_db_handle(stmt);
    RunResult result;
    // The counts are the connection's: no statement of another thread may end in between.
    sqlite3_mutex* mutex = sqlite3_db_mutex(db);
    // The mutex is recursive, so the SQLite calls below can enter it again on this thread.
    sqlite3_mutex_enter(mutex);
    bool returned = false;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // With several rows, the first column of the last one remains as the id.
        result.id = sqlite3_column_int64(stmt, 0);
        returned = true;
    }
    result.ok = rc == SQLITE_DONE;
    // A read-only statement leaves the connection's change count as an earlier write set it, so
    // that count must not be reported here.
    if (result.ok && !sqlite3_stmt_readonly(stmt)) {
        result.rows = sqlite3_changes64(db);
        // An INSERT OR IGNORE that adds nothing has 0 rows, and the connection would still give
        // the id of an earlier insert.
        if (!returned && result.rows > 0 && inserts(stmt))
            result.id = sqlite3_last_insert_rowid(db);
    }
    // Makes the statement ready to run again; its bound values stay until clear.
    sqlite3_reset(stmt);
    sqlite3_mutex_leave(mutex);
    return result;
}

// Parameter indexes start at 1, as in SQLite. Types without a case of their own are bound as their
// text.
bool SqliteEngine::bind(EngineStatement* stmt, int index, const QVariant& value) {
    sqlite3_stmt* s = statement(stmt);
    if (value.isNull() || !value.isValid())
        return sqlite3_bind_null(s, index) == SQLITE_OK;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return sqlite3_bind_int64(s, index, value.toLongLong()) == SQLITE_OK;
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(s, index, value.toDouble()) == SQLITE_OK;
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is gone when this block ends.
        return sqlite3_bind_text(s, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    }
    }
}

// Letter case is ignored for ASCII, the first of several equal names wins, and -1 means no such
// column.
int SqliteEngine::columnIndex(EngineStatement* stmt, const char* name) {
    sqlite3_stmt* s = statement(stmt);
    const int n = sqlite3_column_count(s);
    for (int i = 0; i < n; ++i) {
        if (sqlite3_stricmp(sqlite3_column_name(s, i), name) == 0)
            return i;
    }
    return -1;
}

// The message belongs to the latest call on the connection, so it has to be fetched before another
// one replaces it.
QString SqliteEngine::lastError(EngineConnection* connection) {
    return QString::fromUtf8(sqlite3_errmsg(SqliteEngine::connection(connection)));
}

bool SqliteEngine::isBusy(EngineConnection* connection) {
    // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT, 517, also reduces to SQLITE_BUSY, 5.
    return (sqlite3_errcode(SqliteEngine::connection(connection)) & 0xff) == SQLITE_BUSY;
}

// False between BEGIN and the end of the transaction. SQLite may roll back by itself after some
// errors, which turns this true again.
bool SqliteEngine::autocommit(EngineConnection* connection) {
    return sqlite3_get_autocommit(SqliteEngine::connection(connection)) != 0;
}

// Two counters complement each other: writes counts the rows changed through this connection, and
// version also moves when another connection commits to the file.
ChangeMark SqliteEngine::changeMark(EngineConnection* connection) {
    sqlite3* db = SqliteEngine::connection(connection);
    // The data version is that of this connection's last read; a read brings it up to date.
    execute(db, "PRAGMA data_version");
    ChangeMark mark;
    mark.writes = sqlite3_total_changes64(db);
    unsigned int version = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &version) == SQLITE_OK)
        mark.version = version;
    return mark;
}

bool SqliteEngine::textIsUtf8(EngineConnection* connection) {
    sqlite3_stmt* stmt = nullptr;
    bool utf8 = false;
    if (sqlite3_prepare_v2(SqliteEngine::connection(connection), "PRAGMA encoding", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        // The text belongs to the statement, so it is compared before finalize frees it.
        utf8 = text && std::strcmp(text, "UTF-8") == 0;
    }
    sqlite3_finalize(stmt);
    return utf8;
}

bool SqliteEngine::begin(EngineConnection* connection) {
    // IMMEDIATE takes the write lock at once, so any waiting happens here and not at the first
    // write, when work has already been done.
    return execute(SqliteEngine::connection(connection), "BEGIN IMMEDIATE");
}

bool SqliteEngine::commit(EngineConnection* connection) {
    // A COMMIT that fails because the file is busy leaves the transaction open; the caller can try
    // again or roll back.
    return execute(SqliteEngine::connection(connection), "COMMIT");
}

void SqliteEngine::rollback(EngineConnection* connection) {
    // The result is dropped: the statement merely fails if SQLite has already ended the
    // transaction.
    execute(SqliteEngine::connection(connection), "ROLLBACK");
}

// Does not wait. After true the caller holds the mutex and owes one unlock; after false it owes
// none.
bool SqliteEngine::tryLock(EngineConnection* connection) {
    sqlite3_mutex* mutex = sqlite3_db_mutex(SqliteEngine::connection(connection));
    return mutex && sqlite3_mutex_try(mutex) == SQLITE_OK;
}

void SqliteEngine::lock(EngineConnection* connection) {
    sqlite3_mutex_enter(sqlite3_db_mutex(SqliteEngine::connection(connection)));
}

void SqliteEngine::unlock(EngineConnection* connection) {
    sqlite3_mutex_leave(sqlite3_db_mutex(SqliteEngine::connection(connection)));
}

bool SqliteEngine::waitsForLocks() {
    return t_waitForLocks;
}

// Affects the calling thread alone, on all its connections.
void SqliteEngine::setWaitForLocks(bool wait) {
    t_waitForLocks = wait;
}

// Needs exactly one readEnds: a count left above zero would stretch the lock timeout of the whole
// process to a minute.
void SqliteEngine::readBegins() {
    g_readsUnderWay.fetch_add(1, std::memory_order_relaxed);
}

void SqliteEngine::readEnds() {
    g_readsUnderWay.fetch_sub(1, std::memory_order_relaxed);
}

sqlite3* EngineAccess::connection(const Database& db) {
    return SqliteEngine::connection(db);
}

sqlite3_stmt* EngineAccess::statement(const Query& query) {
    return SqliteEngine::statement(query);
}

// Values bound to a raw statement follow the same type rules as those bound through SqliteEngine.
bool EngineAccess::bind(sqlite3_stmt* stmt, int index, const QVariant& value) {
    return SqliteEngine::bind(reinterpret_cast<EngineStatement*>(stmt), index, value);
}
