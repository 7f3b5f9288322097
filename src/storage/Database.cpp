#include "storage/Database.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <utility>

namespace {

// False while this thread holds ImmediateAccess: a locked file is not waited for.
thread_local bool t_waitForLocks = true;

// Reads of this process under way (ConnectionHold). They end by themselves, so a writer that
// finds the file held waits for them rather than fail a save behind a long load.
std::atomic<int> g_readsUnderWay{0};

// SQLite's own busy timeout of five seconds, with the same steps, unless this thread may not
// wait; up to a minute while a read of this process is still under way.
int waitForLock(void*, int count) {
    if (!t_waitForLocks)
        return 0;
    static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    static constexpr int kSteps = int(std::size(kDelays));
    static constexpr int kTimeoutMs = 5000;
    static constexpr int kReadsTimeoutMs = 60000;
    int waited = 0;
    for (int i = 0; i < std::min(count, kSteps); ++i)
        waited += kDelays[i];
    if (count >= kSteps)
        waited += (count - kSteps) * kDelays[kSteps - 1];
    const int timeout = g_readsUnderWay.load(std::memory_order_relaxed) > 0 ? kReadsTimeoutMs : kTimeoutMs;
    const int delay = std::min(count < kSteps ? kDelays[count] : kDelays[kSteps - 1], timeout - waited);
    if (delay <= 0)
        return 0;
    sqlite3_sleep(delay);
    return 1;
}

} // namespace

// Prepared statements between their uses, by SQL text, for one connection; shared with the queries
// that have them out, which may end on any thread and after the connection closed.
class StatementCache {
public:
    sqlite3_stmt* take(const QByteArray& sql) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_idle.find(sql);
        if (found == m_idle.end())
            return nullptr;
        sqlite3_stmt* stmt = found.value();
        m_idle.erase(found);
        return stmt;
    }
    void put(const QByteArray& sql, sqlite3_stmt* stmt) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_closed && m_idle.size() < kMaxStatements && !m_idle.contains(sql)) {
                m_idle.insert(sql, stmt);
                return;
            }
        }
        sqlite3_finalize(stmt);
    }
    // Before the connection closes: the statements kept are finalized, those out are when they
    // come back.
    void close() {
        QHash<QByteArray, sqlite3_stmt*> idle;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
            idle.swap(m_idle);
        }
        for (sqlite3_stmt* stmt : std::as_const(idle))
            sqlite3_finalize(stmt);
    }

private:
    // Only a few kinds of statement are asked for again and again.
    static constexpr qsizetype kMaxStatements = 64;
    std::mutex m_mutex;
    QHash<QByteArray, sqlite3_stmt*> m_idle;
    bool m_closed = false;
};

ImmediateAccess::ImmediateAccess(Database& db) {
    sqlite3_mutex* mutex = db.handle() ? sqlite3_db_mutex(db.handle()) : nullptr;
    if (mutex && sqlite3_mutex_try(mutex) == SQLITE_OK) {
        m_mutex = mutex;
        m_waited = t_waitForLocks;
        t_waitForLocks = false;
    }
}

ImmediateAccess::~ImmediateAccess() {
    if (m_mutex) {
        t_waitForLocks = m_waited;
        sqlite3_mutex_leave(m_mutex);
    }
}

Query::Query(Query&& other) noexcept
    : m_stmt(std::exchange(other.m_stmt, nullptr)), m_ok(std::exchange(other.m_ok, false)),
      m_cache(std::move(other.m_cache)), m_sql(std::move(other.m_sql)) {}

Query& Query::operator=(Query&& other) noexcept {
    if (this != &other) {
        release();
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_ok = std::exchange(other.m_ok, false);
        m_cache = std::move(other.m_cache);
        m_sql = std::move(other.m_sql);
    }
    return *this;
}

Query::~Query() {
    release();
}

void Query::release() {
    if (m_stmt && m_cache)
        m_cache->put(m_sql, m_stmt);
    else if (m_stmt)
        sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_cache.reset();
}

bool Query::next() {
    if (!m_stmt || !m_ok)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        m_ok = false;
    return false;
}

int Query::columnCount() const {
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

int Query::columnIndex(const char* name) const {
    if (!m_stmt)
        return -1;
    const int n = sqlite3_column_count(m_stmt);
    for (int i = 0; i < n; ++i) {
        if (sqlite3_stricmp(sqlite3_column_name(m_stmt, i), name) == 0)
            return i;
    }
    return -1;
}

bool Query::isNull(int column) const {
    return !m_stmt || column < 0 || sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

QString Query::text(int column) const {
    if (!m_stmt || column < 0)
        return {};
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!p)
        return {};
    return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, column));
}

qint64 Query::integer(int column) const {
    if (!m_stmt || column < 0)
        return 0;
    return sqlite3_column_int64(m_stmt, column);
}

double Query::real(int column) const {
    if (!m_stmt || column < 0)
        return 0.0;
    return sqlite3_column_double(m_stmt, column);
}

const char* Query::rawText(int column, int* length) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    *length = p ? sqlite3_column_bytes(m_stmt, column) : 0;
    return p;
}

Database::~Database() {
    close();
}

bool Database::openWithFlags(const QString& path, int flags) {
    close();
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    if (sqlite3_open_v2(file.constData(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return false;
    }
    sqlite3_busy_handler(db, waitForLock, nullptr);
    // SQLite opens any file lazily; reading the schema tells a database from anything else.
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return false;
    }
    m_db = db;
    m_path = path;
    m_readOnly = (flags & SQLITE_OPEN_READONLY) != 0;
    m_statements = std::make_shared<StatementCache>();
    return true;
}

bool Database::open(const QString& path) {
    // SQLite takes an empty file for an empty database and would write its schema into it.
    if (QFileInfo(path).size() == 0)
        return false;
    return openWithFlags(path, SQLITE_OPEN_READWRITE);
}

bool Database::openReadOnly(const QString& path) {
    if (QFileInfo(path).size() == 0)
        return false;
    return openWithFlags(path, SQLITE_OPEN_READONLY);
}

bool Database::openOrCreate(const QString& path) {
    return openWithFlags(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

bool Database::open(const DatabaseFile& file) {
    return file.readOnly ? openReadOnly(file.path) : open(file.path);
}

bool Database::keepOpen(const DatabaseFile& file) {
    if (m_db && m_path == file.path && m_readOnly == file.readOnly)
        return true;
    return open(file);
}

void Database::close() {
    if (m_statements) {
        m_statements->close();
        m_statements.reset();
    }
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_textIsUtf8 = -1;
}

ConnectionHold::ConnectionHold(const Query& query)
    : m_mutex(query.statement() ? sqlite3_db_mutex(sqlite3_db_handle(query.statement())) : nullptr) {
    g_readsUnderWay.fetch_add(1, std::memory_order_relaxed);
    hold();
}

ConnectionHold::~ConnectionHold() {
    release();
    g_readsUnderWay.fetch_sub(1, std::memory_order_relaxed);
}

void ConnectionHold::hold() {
    if (m_mutex && !m_held) {
        sqlite3_mutex_enter(m_mutex);
        m_held = true;
    }
}

void ConnectionHold::release() {
    if (m_held) {
        sqlite3_mutex_leave(m_mutex);
        m_held = false;
    }
}

qint64 Database::dataVersion() const {
    unsigned int version = 0;
    if (!m_db || sqlite3_file_control(m_db, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
        return -1;
    return version;
}

bool Database::textIsUtf8() {
    int known = m_textIsUtf8.load(std::memory_order_relaxed);
    if (known < 0) {
        Query encoding = query(QStringLiteral("PRAGMA encoding"));
        known = encoding.next() && encoding.text(0) == QLatin1String("UTF-8") ? 1 : 0;
        m_textIsUtf8.store(known, std::memory_order_relaxed);
    }
    return known == 1;
}

bool Database::bindValue(sqlite3_stmt* stmt, int index, const QVariant& value) {
    if (value.isNull() || !value.isValid())
        return sqlite3_bind_null(stmt, index) == SQLITE_OK;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return sqlite3_bind_int64(stmt, index, value.toLongLong()) == SQLITE_OK;
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, index, value.toDouble()) == SQLITE_OK;
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        return sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    }
    }
}

Query Database::query(const QString& sql, const QVariantList& params) {
    if (!m_db)
        return {};
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        return {};
    }
    return Query(stmt, bindAll(stmt, params));
}

Query Database::cachedQuery(const QString& sql, const QVariantList& params) {
    if (!m_db)
        return {};
    QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = m_statements->take(text);
    if (!stmt && (sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                     nullptr) != SQLITE_OK ||
                  !stmt)) {
        sqlite3_finalize(stmt);
        return {};
    }
    Query query(stmt, bindAll(stmt, params));
    query.m_cache = m_statements;
    query.m_sql = std::move(text);
    return query;
}

bool Database::bindAll(sqlite3_stmt* stmt, const QVariantList& params) {
    bool ok = true;
    for (int i = 0; i < params.size() && ok; ++i)
        ok = bindValue(stmt, i + 1, params.at(i));
    return ok;
}

bool Database::exec(const QString& sql, const QVariantList& params) {
    Query q = query(sql, params);
    if (!q.ok())
        return false;
    while (q.next()) {
    }
    return q.ok();
}

bool Database::exists(const QString& sql, const QVariantList& params) {
    Query q = query(sql, params);
    return q.next();
}

qint64 Database::lastInsertId() const {
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int Database::changes() const {
    return m_db ? sqlite3_changes(m_db) : 0;
}

QString Database::lastError() const {
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
}

bool Database::isBusy() const {
    return m_db && (sqlite3_errcode(m_db) & 0xff) == SQLITE_BUSY;
}

Transaction::Transaction(Database& db) : m_db(db) {
    m_active = m_db.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction() {
    if (m_active)
        m_db.exec(QStringLiteral("ROLLBACK"));
}

bool Transaction::commit() {
    if (!m_active)
        return false;
    if (m_db.exec(QStringLiteral("COMMIT"))) {
        m_active = false;
        return true;
    }
    return false;
}
