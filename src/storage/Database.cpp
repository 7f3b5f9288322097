/*
 * Wraps an SQLite connection, its queries and its transactions over SqliteEngine, which makes the
 * actual library calls. Database prepares a statement and binds its parameters, and the Query it
 * returns owns that statement until it is released. Cached statements travel between the
 * connection's StatementCache and the queries through a shared pointer, so a query can outlive the
 * connection. Failures come back as false, empty results or a query that is not ok. The small
 * guard types pair locks, wait settings and transactions with their undoing in the destructor.
 */
#include "storage/Database.h"

#include "storage/SqliteEngine.h"

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <mutex>
#include <utility>

// Prepared statements between their uses, by SQL text, for one connection; shared with the queries
// that have them out, which may end on any thread and after the connection closed.
class StatementCache {
public:
    // Removes the statement from the idle ones, so two queries never step the same one. A second
    // request for the same SQL meanwhile gets null and prepares its own.
    EngineStatement* take(const QByteArray& sql) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_idle.find(sql);
        if (found == m_idle.end())
            return nullptr;
        EngineStatement* stmt = found.value();
        m_idle.erase(found);
        return stmt;
    }
    // Takes ownership in either case. The statement is finalized instead of kept when the
    // connection has closed, 64 are already idle, or one with the same SQL came back earlier.
    void put(const QByteArray& sql, EngineStatement* stmt) {
        SqliteEngine::clear(stmt);
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_closed && m_idle.size() < kMaxStatements && !m_idle.contains(sql)) {
                m_idle.insert(sql, stmt);
                return;
            }
        }
        SqliteEngine::finalize(stmt);
    }
    // Before the connection closes: the statements kept are finalized, those out are when they
    // come back.
    void close() {
        QHash<QByteArray, EngineStatement*> idle;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // Set under the same lock as the swap, so no statement can slip into the map after it
            // was emptied. The finalizing then runs outside the lock.
            m_closed = true;
            idle.swap(m_idle);
        }
        for (EngineStatement* stmt : std::as_const(idle))
            SqliteEngine::finalize(stmt);
    }

private:
    // Only a few kinds of statement are asked for again and again.
    static constexpr qsizetype kMaxStatements = 64;
    std::mutex m_mutex;
    QHash<QByteArray, EngineStatement*> m_idle;
    bool m_closed = false;
};

QString Cell::text() const {
    int length = 0;
    const char* p = toText(&length);
    return p ? QString::fromUtf8(p, length) : QString();
}

double Cell::convertedReal() const {
    return m_value ? SqliteEngine::convertedReal(*this) : 0.0;
}

qint64 Cell::convertedInteger() const {
    return m_value ? SqliteEngine::convertedInteger(*this) : 0;
}

const char* Cell::convertedText(int* length) const {
    if (!m_value) {
        *length = 0;
        return nullptr;
    }
    return SqliteEngine::convertedText(*this, length);
}

ImmediateAccess::ImmediateAccess(Database& db) {
    // If the lock is not free at once, m_connection stays null, which marks the access as not
    // obtained and makes the destructor do nothing.
    if (db.m_connection && SqliteEngine::tryLock(db.m_connection)) {
        m_connection = db.m_connection;
        // The earlier setting is remembered rather than assumed, so that nested uses restore what
        // they found.
        m_waited = SqliteEngine::waitsForLocks();
        SqliteEngine::setWaitForLocks(false);
    }
}

ImmediateAccess::~ImmediateAccess() {
    if (m_connection) {
        SqliteEngine::setWaitForLocks(m_waited);
        SqliteEngine::unlock(m_connection);
    }
}

Query::Query(Query&& other) noexcept
    : m_stmt(std::exchange(other.m_stmt, nullptr)), m_ok(std::exchange(other.m_ok, false)),
      m_bound(std::exchange(other.m_bound, false)), m_cache(std::move(other.m_cache)), m_sql(std::move(other.m_sql)) {}

Query& Query::operator=(Query&& other) noexcept {
    if (this != &other) {
        // The statement held so far must go back or be finalized before its pointer is
        // overwritten; the check above keeps a self-move from releasing it.
        release();
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_ok = std::exchange(other.m_ok, false);
        m_bound = std::exchange(other.m_bound, false);
        m_cache = std::move(other.m_cache);
        m_sql = std::move(other.m_sql);
    }
    return *this;
}

Query::~Query() {
    release();
}

// Ends ownership in one of two ways: a cached statement returns to its cache, any other is
// finalized. Clearing the pointer makes a second call harmless, and dropping the cache reference
// lets the cache die once its connection has closed too.
void Query::release() {
    if (m_stmt && m_cache)
        m_cache->put(m_sql, m_stmt);
    else if (m_stmt)
        SqliteEngine::finalize(m_stmt);
    m_stmt = nullptr;
    m_cache.reset();
}

// False means either the end of the rows or an error; m_ok tells them apart, since just a failed
// step clears it. After a failure further calls return false without stepping.
bool Query::next() {
    if (!m_stmt || !m_ok)
        return false;
    bool failed = false;
    if (SqliteEngine::step(m_stmt, &failed))
        return true;
    if (failed)
        m_ok = false;
    return false;
}

int Query::columnCount() const {
    return m_stmt ? SqliteEngine::columnCount(m_stmt) : 0;
}

int Query::columnIndex(const char* name) const {
    // The -1 for a missing statement can be passed on to cell(), which gives an empty cell for
    // negative columns.
    return m_stmt ? SqliteEngine::columnIndex(m_stmt, name) : -1;
}

Cell Query::cell(int column) const {
    Cell c;
    if (m_stmt && column >= 0)
        SqliteEngine::readCell(m_stmt, column, c);
    return c;
}

void Query::cells(int first, int count, Cell* out) const {
    if (!m_stmt || first < 0) {
        std::fill(out, out + count, Cell());
        return;
    }
    for (int c = 0; c < count; ++c)
        SqliteEngine::readCell(m_stmt, first + c, out[c]);
}

bool Query::isNull(int column) const {
    return cell(column).isNull();
}

QString Query::text(int column) const {
    return cell(column).text();
}

qint64 Query::integer(int column) const {
    return m_stmt && column >= 0 ? SqliteEngine::integer(m_stmt, column) : 0;
}

double Query::real(int column) const {
    return m_stmt && column >= 0 ? SqliteEngine::real(m_stmt, column) : 0.0;
}

bool Query::bind(int index, const QVariant& value) {
    return m_stmt && SqliteEngine::bind(m_stmt, index, value);
}

bool Query::bindNull(int index) {
    return m_stmt && SqliteEngine::bindNull(m_stmt, index);
}

bool Query::bindInteger(int index, qint64 value) {
    return m_stmt && SqliteEngine::bindInteger(m_stmt, index, value);
}

bool Query::bindReal(int index, double value) {
    return m_stmt && SqliteEngine::bindReal(m_stmt, index, value);
}

bool Query::bindText(int index, const char* utf8, int bytes) {
    return m_stmt && SqliteEngine::bindText(m_stmt, index, utf8, bytes);
}

bool Query::bindBlob(int index, const char* data, int bytes) {
    return m_stmt && SqliteEngine::bindBlob(m_stmt, index, data, bytes);
}

bool Query::bind(int index, const Cell& cell) {
    if (!m_stmt)
        return false;
    // Only a cell of no row (a default one) has no value behind it: it is NULL.
    return cell.m_value ? SqliteEngine::bind(m_stmt, index, cell) : SqliteEngine::bindNull(m_stmt, index);
}

RunResult Query::run() {
    // Refuses to execute when binding the initial parameters failed, so a statement never runs
    // with part of them. The bind methods report failure through their result and leave m_bound
    // alone.
    if (!m_stmt || !m_bound)
        return {};
    const RunResult result = SqliteEngine::run(m_stmt);
    m_ok = true;
    return result;
}

void Query::reset() {
    if (!m_stmt)
        return;
    SqliteEngine::reset(m_stmt);
    // A failed step is forgotten so the statement can be used again, but a failed initial binding
    // still blocks it.
    m_ok = m_bound;
}

Database::~Database() {
    close();
}

bool Database::openFile(const QString& path, Access access) {
    // The old connection goes first, so a failed open leaves the database closed, not on its
    // former file.
    close();
    EngineConnection* connection = SqliteEngine::open(path, access == Access::ReadOnly, access == Access::Create);
    if (!connection)
        return false;
    m_connection = connection;
    m_path = path;
    m_readOnly = access == Access::ReadOnly;
    // Statements belong to one connection, so each gets a new cache; queries from the previous one
    // still hold the old cache.
    m_statements = std::make_shared<StatementCache>();
    return true;
}

bool Database::open(const QString& path) {
    // SQLite takes an empty file for an empty database and would write its schema into it.
    if (QFileInfo(path).size() == 0)
        return false;
    return openFile(path, Access::ReadWrite);
}

bool Database::openReadOnly(const QString& path) {
    if (QFileInfo(path).size() == 0)
        return false;
    return openFile(path, Access::ReadOnly);
}

bool Database::openOrCreate(const QString& path) {
    return openFile(path, Access::Create);
}

bool Database::open(const DatabaseFile& file) {
    return file.readOnly ? openReadOnly(file.path) : open(file.path);
}

bool Database::keepOpen(const DatabaseFile& file) {
    // The path is compared as text, and a different access mode also forces a reopening.
    if (m_connection && m_path == file.path && m_readOnly == file.readOnly)
        return true;
    return open(file);
}

void Database::close() {
    if (m_statements) {
        // Idle statements must be finalized before the connection closes. Those still out in
        // queries are finalized on return, because the cache is now marked closed.
        m_statements->close();
        m_statements.reset();
    }
    if (m_connection) {
        SqliteEngine::close(m_connection);
        m_connection = nullptr;
    }
    // Back to unknown, since the next file may have another text encoding.
    m_textIsUtf8 = -1;
}

SqlDialect Database::dialect() const {
    return SqlDialect{engine()};
}

ConnectionHold::ConnectionHold(const Query& query)
    : m_connection(query.m_stmt ? SqliteEngine::connectionOf(query.m_stmt) : nullptr) {
    // Counted even when the query has no statement, so that the destructor's readEnds matches it
    // in each case.
    SqliteEngine::readBegins();
    hold();
}

ConnectionHold::~ConnectionHold() {
    release();
    SqliteEngine::readEnds();
}

// May alternate with release() during the life of the object; m_held keeps the connection's lock
// from being taken or given up twice.
void ConnectionHold::hold() {
    if (m_connection && !m_held) {
        SqliteEngine::lock(m_connection);
        m_held = true;
    }
}

void ConnectionHold::release() {
    if (m_held) {
        SqliteEngine::unlock(m_connection);
        m_held = false;
    }
}

ChangeMark Database::changeMark() {
    return m_connection ? SqliteEngine::changeMark(m_connection) : ChangeMark();
}

bool Database::textIsUtf8() {
    // Holds -1 for unknown, 0 for no and 1 for yes. Threads that meet -1 together work out the
    // same answer, so relaxed order is enough. A 0 stored while closed is cleared by the close()
    // at the start of openFile.
    int known = m_textIsUtf8.load(std::memory_order_relaxed);
    if (known < 0) {
        known = m_connection && SqliteEngine::textIsUtf8(m_connection) ? 1 : 0;
        m_textIsUtf8.store(known, std::memory_order_relaxed);
    }
    return known == 1;
}

Query Database::prepared(const QString& sql, const QVariantList& params, bool cached) {
    if (!m_connection)
        return {};
    QByteArray text = sql.toUtf8();
    EngineStatement* stmt = cached ? m_statements->take(text) : nullptr;
    if (!stmt)
        stmt = SqliteEngine::prepare(m_connection, text, cached);
    if (!stmt)
        return {};
    bool bound = true;
    // SQLite numbers parameters from 1, so params.at(0) goes to index 1. The first failure ends
    // the loop, and the query is still returned, carrying the failed state.
    for (int i = 0; i < params.size() && bound; ++i)
        bound = SqliteEngine::bind(stmt, i + 1, params.at(i));
    Query query(stmt, bound);
    if (cached) {
        // Both are needed for the way back: release() looks at the cache pointer and files the
        // statement under this text.
        query.m_cache = m_statements;
        query.m_sql = std::move(text);
    }
    return query;
}

Query Database::query(const QString& sql, const QVariantList& params) {
    return prepared(sql, params, false);
}

Query Database::cachedQuery(const QString& sql, const QVariantList& params) {
    return prepared(sql, params, true);
}

RunResult Database::run(const QString& sql, const QVariantList& params) {
    Query q = query(sql, params);
    if (!q.ok())
        return {};
    return q.run();
}

bool Database::exists(const QString& sql, const QVariantList& params) {
    Query q = query(sql, params);
    // A query that fails to prepare, bind or step gives false too, just like one without rows.
    return q.next();
}

QString Database::lastError() const {
    return m_connection ? SqliteEngine::lastError(m_connection) : QString();
}

bool Database::isBusy() const {
    return m_connection && SqliteEngine::isBusy(m_connection);
}

Transaction::Transaction(Database& db) : m_db(db) {
    // Stays false when the transaction could not begin; commit() then fails and the destructor has
    // nothing to roll back.
    m_active = m_db.m_connection && SqliteEngine::begin(m_db.m_connection);
}

Transaction::~Transaction() {
    if (m_active && m_db.m_connection)
        SqliteEngine::rollback(m_db.m_connection);
}

bool Transaction::rolledBack() const {
    // Autocommit is off inside a transaction. Finding it on while this object is still active
    // means SQLite ended the transaction itself, as it can after errors such as a full disk.
    return m_active && m_db.m_connection && SqliteEngine::autocommit(m_db.m_connection);
}

bool Transaction::commit() {
    if (!m_active || !m_db.m_connection)
        return false;
    // A failed commit leaves m_active set, so the caller may try again, and otherwise the
    // destructor rolls back.
    if (SqliteEngine::commit(m_db.m_connection)) {
        m_active = false;
        return true;
    }
    return false;
}
