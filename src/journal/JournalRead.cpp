#include "journal/JournalRead.h"

#include "journal/JournalQuery.h"
#include "journal/JournalSort.h"
#include "storage/Database.h"
#include "storage/DateTimeText.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace {

enum Column { Id, AddTime, Category, Income, Expense, Account, Remark, Handler, kColumns };
enum ListColumn { TimeList = 2, CategoryList = 3, IncomeList = 4, ExpenseList = 5, AccountList = 6, HandlerList = 7,
                  RemarkList = 8 };

// Distinct texts of one load, looked up by their UTF-8 bytes so that repeated categories cost
// neither a conversion nor an allocation.
class TextInterner {
public:
    explicit TextInterner(TextArena& arena) : m_arena(arena) {
        m_index.reserve(1024);
        m_all.append(QString());
    }

    // lossy: set when the bytes do not come back from the text (not UTF-8), so that the text
    // cannot be ordered by them here.
    quint32 intern(const char* text, int length, bool* lossy) {
        if (!text || length <= 0)
            return 0;
        const auto found = m_index.find(std::string_view(text, size_t(length)));
        if (found != m_index.end()) {
            if (found->second.lossy)
                *lossy = true;
            return found->second.index;
        }
        const char* kept = m_arena.add(text, size_t(length));
        const quint32 index = quint32(m_all.size());
        const QString decoded = QString::fromUtf8(text, length);
        const QByteArray back = decoded.toUtf8();
        const bool notUtf8 = back.size() != length || std::memcmp(back.constData(), text, size_t(length)) != 0;
        m_index.emplace(std::string_view(kept, size_t(length)), Entry{index, notUtf8});
        m_all.append(decoded);
        if (notUtf8)
            *lossy = true;
        return index;
    }
    quint32 next() const { return quint32(m_all.size()); }
    const QList<QString>& all() const { return m_all; }

private:
    struct Entry {
        quint32 index;
        bool lossy;
    };
    TextArena& m_arena;
    std::unordered_map<std::string_view, Entry> m_index;
    QList<QString> m_all; // by index; 0 is the empty text
};

// Rows read in the order of one statement, in chunks.
struct ReadRows {
    std::vector<JournalChunk> chunks;
    int size = 0;
    JournalRowsView view() const { return {&chunks, size}; }
};

class Reader {
public:
    explicit Reader(Database& db) : m_arena(std::make_shared<TextArena>()), m_texts(*m_arena) {
        // BINARY order is that of the stored bytes: UTF-16 bytes order differently.
        if (!db.textIsUtf8())
            m_unsortable |= journalColumnBit(CategoryList) | journalColumnBit(AccountList) |
                            journalColumnBit(HandlerList) | journalColumnBit(RemarkList);
    }

    // Where the rows go and what stops the read; a walk begun elsewhere gets them when it goes on.
    void attach(const std::atomic<bool>* cancel, const std::function<void(JournalBatch&&)>* deliver) {
        m_cancel = cancel;
        m_deliver = deliver;
    }
    bool cancelled() const { return m_cancel->load(std::memory_order_relaxed); }
    quint16 unsortable() const { return m_unsortable; }
    const QList<QString>& texts() const { return m_texts.all(); }

    JournalBatch newBatch() {
        JournalBatch batch;
        batch.arena = m_arena;
        batch.firstTextIndex = m_handedOver;
        return batch;
    }
    // Every text not handed over yet, and the columns met so far that only SQLite orders. A read
    // whose rows were dropped (SQLite sorts instead) leaves its texts to the next batch.
    void complete(JournalBatch& batch) {
        batch.firstTextIndex = m_handedOver;
        batch.newTexts = m_texts.all().mid(batch.firstTextIndex);
        m_handedOver = m_texts.next();
        batch.unsortableColumns = m_unsortable;
    }
    void deliver(JournalBatch&& batch) {
        complete(batch);
        (*m_deliver)(std::move(batch));
    }

    // Under a ConnectionHold only: each cell is read in one call that takes the connection.
    void readRow(const Query& query, JournalRow& row) {
        row.flags = 0;
        row.colour = 0;
        // The id column is an integer primary key: no kind to ask.
        row.id = query.integer(Id);
        const Cell* cells = m_cells;
        query.cells(AddTime, kColumns - AddTime, m_cells + AddTime);

        const Cell* cell = &cells[AddTime];
        int length = 0;
        const char* text = cell->toText(&length);
        if (cell->kind == Cell::Kind::Null)
            row.flags |= JournalRowFlag::NullTime;
        row.time = cell->kind == Cell::Kind::Text ? packDateTimeText(text, length) : 0;
        if (row.time <= 0) {
            bool lossy = false;
            row.time = -qint64(m_texts.intern(text, length, &lossy));
            if (row.time != 0 || (cell->kind != Cell::Kind::Text && cell->kind != Cell::Kind::Null))
                m_unsortable |= journalColumnBit(TimeList);
        }
        row.income = amount(cells[Income], row, JournalRowFlag::NullIncome, IncomeList);
        row.expense = amount(cells[Expense], row, JournalRowFlag::NullExpense, ExpenseList);
        row.category = text_(cells[Category], row, JournalRowFlag::NullCategory, CategoryList);
        row.account = text_(cells[Account], row, JournalRowFlag::NullAccount, AccountList);
        row.handler = text_(cells[Handler], row, JournalRowFlag::NullHandler, HandlerList);

        cell = &cells[Remark];
        text = cell->toText(&length);
        if (cell->kind == Cell::Kind::Null)
            row.flags |= JournalRowFlag::NullRemark;
        else if (cell->kind != Cell::Kind::Text)
            m_unsortable |= journalColumnBit(RemarkList);
        row.remark = m_arena->add(text, size_t(length));
        row.remarkBytes = quint32(length);
    }

    // The row as the next of the result: numbered from 1 and summed.
    void readNumbered(const Query& query, JournalRow& row, JournalReadResult* result) {
        readRow(query, row);
        row.number = qint32(++result->rowCount);
        result->income += row.income;
        result->expense += row.expense;
    }

    // Every row of the query, in its order, into chunks; false when cancelled.
    bool readAll(Query& query, ReadRows& rows) {
        JournalChunkSource source;
        ConnectionHold hold(query);
        while (query.next()) {
            if (cancelled())
                return false;
            if (rows.size % ConnectionHold::kRows == 0)
                hold.pause();
            if (rows.size % kJournalChunkRows == 0)
                rows.chunks.push_back(source.next());
            readRow(query, rows.chunks.back().rows[rows.size % kJournalChunkRows]);
            ++rows.size;
        }
        return !cancelled();
    }

private:
    double amount(const Cell& cell, JournalRow& row, quint8 nullFlag, int listColumn) {
        if (cell.kind == Cell::Kind::Null) {
            row.flags |= nullFlag;
            return 0.0;
        }
        // Text and blobs sort after numbers, big integers exactly: SQLite orders them.
        if (cell.kind == Cell::Kind::Text || cell.kind == Cell::Kind::Blob ||
            (cell.kind == Cell::Kind::Integer && std::llabs(cell.integer) > (qint64(1) << 53)))
            m_unsortable |= journalColumnBit(listColumn);
        return cell.toReal();
    }

    quint32 text_(const Cell& cell, JournalRow& row, quint8 nullFlag, int listColumn) {
        if (cell.kind == Cell::Kind::Null)
            row.flags |= nullFlag;
        else if (cell.kind != Cell::Kind::Text)
            m_unsortable |= journalColumnBit(listColumn);
        int length = 0;
        const char* text = cell.toText(&length);
        bool lossy = false;
        const quint32 index = m_texts.intern(text, length, &lossy);
        if (lossy)
            m_unsortable |= journalColumnBit(listColumn);
        return index;
    }

    Cell m_cells[kColumns]; // the current row's, refilled row after row
    static inline const std::atomic<bool> kGoOn{false};
    const std::atomic<bool>* m_cancel = &kGoOn;
    const std::function<void(JournalBatch&&)>* m_deliver = nullptr;
    std::shared_ptr<TextArena> m_arena;
    TextInterner m_texts;
    quint32 m_handedOver = 1; // texts below this index went out with a batch; 0 is the empty text
    quint16 m_unsortable = 0;
};

struct Page {
    QString sql;
    QVariantList params;
    bool shortMeansAll = false; // fewer rows than asked for: there are no more
};

// The first rows in the statement's order, found by walking the index on addtime or the table
// from the right end. A condition that the walk cannot use is tried on the newest pageWindow
// records only, which keeps the cost bounded and still gives the first rows of the result.
Page firstPage(const JournalStatement& st, int pageRows, int pageWindow) {
    const bool byTime = st.sortColumn != 1;
    QString inner = QStringLiteral("SELECT id, addtime, lb, q1, q2, fl, bs, ljr FROM main_zvrk WHERE userid = ?");
    Page page;
    page.params << st.ledgerId;
    QStringList outer;
    QVariantList outerParams;
    if (!st.range.isEmpty()) {
        if (byTime) {
            inner += QStringLiteral(" AND ") + st.range;
            page.params += st.rangeParams;
        } else {
            outer << st.range;
            outerParams += st.rangeParams;
        }
    }
    if (!st.filter.isEmpty()) {
        outer << QLatin1Char('(') + st.filter + QLatin1Char(')');
        outerParams += st.filterParams;
    }
    inner += st.orderBy();
    if (outer.isEmpty()) {
        page.sql = inner + QStringLiteral(" LIMIT %1").arg(pageRows);
        page.shortMeansAll = true;
    } else {
        page.sql = QStringLiteral("SELECT * FROM (%1 LIMIT %2) AS newest WHERE %3 LIMIT %4")
                       .arg(inner)
                       .arg(std::max(pageWindow, pageRows))
                       .arg(outer.join(QStringLiteral(" AND ")))
                       .arg(pageRows);
        page.params += outerParams;
    }
    return page;
}

// Whether the range is small enough for the index on addtime: counts its records up to the
// share of the table where a scan gets cheaper (the ids bound the table's size), in one statement.
bool rangeFitsIndex(Database& db, const JournalStatement& st) {
    const QString limit = QStringLiteral("(SELECT coalesce(max(id), 0) FROM main_zvrk) / %1 + 1").arg(kIndexRangeShare);
    QVariantList params{st.ledgerId};
    params += st.rangeParams;
    Query fits = db.cachedQuery(QStringLiteral("SELECT count(*) < ") + limit +
                                    QStringLiteral(" FROM (SELECT 1 FROM main_zvrk WHERE userid = ? AND ") + st.range +
                                    QStringLiteral(" LIMIT ") + limit + QStringLiteral(") AS inRange"),
                                params);
    return fits.next() && fits.integer(0) == 1;
}

// Rows the walk reads before the range is counted: options.walkRows, less in a smaller table.
int walkLimit(Database& db, const JournalReadOptions& options) {
    constexpr int kLeast = 1000;
    int limit = std::min(options.walkRows, kJournalChunkRows);
    if (limit > kLeast) {
        Query last = db.cachedQuery(QStringLiteral("SELECT coalesce(max(id), 0) FROM main_zvrk"));
        const qint64 records = last.next() ? last.integer(0) : 0;
        limit = int(std::clamp<qint64>(records / (kIndexRangeShare * 4), kLeast, limit));
    }
    return limit;
}

bool walksFirst(const JournalStatement& st, const JournalReadOptions& options) {
    const bool timeOrder = st.sortColumn == 0 || st.sortColumn == 2;
    return options.access == JournalReadOptions::Access::Chosen && !st.range.isEmpty() && st.filter.isEmpty() &&
           timeOrder && options.pageRows > 0 && options.walkRows > 0;
}

} // namespace

struct JournalWalk::State {
    explicit State(Database& db) : reader(db), batch(reader.newBatch()), walked(chunks.next()) {}

    // Steps until upTo rows are read or the range ends; false when cancelled. With a deadline,
    // stops after about that many milliseconds too.
    bool walkOn(int upTo, qint64 deadlineMs = -1) {
        QElapsedTimer clock;
        if (deadlineMs >= 0)
            clock.start();
        ConnectionHold hold(query);
        while (rows < upTo) {
            if (rows % ConnectionHold::kRows == 0)
                hold.pause();
            if (!query.next()) {
                ended = true;
                break;
            }
            if (reader.cancelled())
                return false;
            reader.readNumbered(query, walked.rows[rows], &result);
            ++rows;
            if (deadlineMs >= 0 && rows % 64 == 0 && clock.elapsed() >= deadlineMs)
                break;
        }
        result.rowCount = rows;
        return !reader.cancelled();
    }
    // The rows read so far, as the batch.
    void closeBatch() {
        batch.chunks.push_back(std::move(walked));
        batch.rowCount = rows;
    }

    Reader reader;
    Query query;
    JournalBatch batch;
    JournalChunkSource chunks;
    JournalChunk walked;
    int rows = 0;
    bool ended = false;
    bool batchTaken = false;
    JournalReadResult result;
};

JournalWalk::JournalWalk(Database& db) : m_state(std::make_unique<State>(db)) {}

JournalWalk::~JournalWalk() = default;

bool JournalWalk::ended() const {
    return m_state->ended;
}

const JournalReadResult& JournalWalk::result() const {
    return m_state->result;
}

JournalBatch JournalWalk::takeBatch() {
    State& w = *m_state;
    if (!w.batchTaken) {
        w.batchTaken = true;
        w.closeBatch();
        w.batch.last = w.ended;
        w.reader.complete(w.batch);
    }
    return std::move(w.batch);
}

std::unique_ptr<JournalWalk> beginJournalWalk(Database& db, const JournalStatement& st, int rows,
                                              const JournalReadOptions& options) {
    if (!walksFirst(st, options) || rows <= 0)
        return nullptr;
    ImmediateAccess access(db);
    if (!access.granted())
        return nullptr;
    auto walk = std::make_unique<JournalWalk>(db);
    JournalWalk::State& w = walk->state();
    w.query = db.cachedQuery(st.select() + st.orderBy(), st.params());
    // Less than a frame at most, so that a file not yet in memory cannot hold the window up.
    constexpr qint64 kAtOnceMs = 12;
    w.walkOn(std::min({rows, options.walkRows, kJournalChunkRows}), kAtOnceMs);
    if (!w.query.ok())
        return nullptr;
    return walk;
}

JournalReadResult readJournalRows(Database& db, const JournalStatement& st, const std::atomic<bool>& cancel,
                                  const std::function<void(JournalBatch&&)>& deliver, int batchMs,
                                  const JournalReadOptions& options, std::unique_ptr<JournalWalk> begun) {
    JournalReadResult result;
    const bool timeOrder = st.sortColumn == 0 || st.sortColumn == 2;
    const int pageRows = std::min(options.pageRows, kJournalChunkRows);

    // A bare time range in time order walks the index at once. Most such ranges (a day, a week)
    // end within the first stretch and need nothing else; a longer one counts its records only
    // then, and what the walk has read so far are its first rows whichever way the rest is read.
    std::unique_ptr<JournalWalk> walkHolder = std::move(begun);
    if (!walkHolder && walksFirst(st, options)) {
        walkHolder = std::make_unique<JournalWalk>(db);
        walkHolder->state().query = db.cachedQuery(st.select() + st.orderBy(), st.params());
    }
    JournalWalk::State* walk = walkHolder ? &walkHolder->state() : nullptr;
    std::optional<Reader> ownReader;
    Reader& reader = walk ? walk->reader : ownReader.emplace(db);
    reader.attach(&cancel, &deliver);
    if (walk) {
        if (!walk->ended && !walk->walkOn(walkLimit(db, options))) {
            result.cancelled = true;
            return result;
        }
        result = walk->result;
        if (walk->ended) {
            // Complete already: it carries the texts not handed over yet.
            deliver(walkHolder->takeBatch());
            return result;
        }
    }

    bool viaIndex = options.access == JournalReadOptions::Access::Index;
    if (options.access == JournalReadOptions::Access::Chosen && !st.range.isEmpty())
        viaIndex = rangeFitsIndex(db, st);
    // A range small enough for the index, in time order: the index walk gives the rows in order
    // and soon enough, without a first page (a second batch and a repaint) or a sort here.
    const bool walkIndex = viaIndex && !st.range.isEmpty() && timeOrder;

    // First rows: shown at once, then replaced by the same rows at the head of the whole result.
    std::vector<qint64> pageIds;
    bool pageDelivered = false;
    if (walk && !walkIndex) {
        // The walk's rows are the first rows; the table is read for the rest.
        walk->query = Query();
        for (int i = 0; i < walk->rows; ++i)
            pageIds.push_back(walk->walked.rows[i].id);
        walk->closeBatch();
        reader.deliver(std::move(walk->batch));
        pageDelivered = true;
    } else if (pageRows > 0 && st.keptInOrder() && !walkIndex) {
        const Page page = firstPage(st, pageRows, options.pageWindow);
        Query query = db.cachedQuery(page.sql, page.params);
        ReadRows rows;
        JournalBatch batch = reader.newBatch();
        if (!reader.readAll(query, rows)) {
            result.cancelled = true;
            return result;
        }
        for (int i = 0; i < rows.size; ++i) {
            JournalRow& row = rows.chunks.front().rows[i];
            row.number = qint32(i + 1);
            pageIds.push_back(row.id);
            result.income += row.income;
            result.expense += row.expense;
        }
        result.rowCount = rows.size;
        batch.rowCount = rows.size;
        batch.chunks = std::move(rows.chunks);
        batch.last = page.shortMeansAll && int(pageIds.size()) < pageRows;
        const bool whole = batch.last;
        reader.deliver(std::move(batch));
        pageDelivered = true;
        if (whole)
            return result;
    }
    result = {};

    const QString select = st.select(!viaIndex);

    auto replaceFor = [&](const JournalRowsView& rows) {
        if (!pageDelivered)
            return JournalBatch::Replace::None;
        if (rows.size < int(pageIds.size()))
            return JournalBatch::Replace::All;
        for (size_t i = 0; i < pageIds.size(); ++i) {
            if (rows.at(int(i)).id != pageIds[i])
                return JournalBatch::Replace::All;
        }
        return JournalBatch::Replace::Head;
    };

    const int sortColumn = st.sortColumn == 0 ? 2 : st.sortColumn;
    if (options.sortHere && !walkIndex) {
        // Table order, then sorted here: SQLite's sorter takes longer than the read itself.
        Query query = db.cachedQuery(select, st.params());
        JournalBatch batch = reader.newBatch();
        ReadRows rows;
        if (!reader.readAll(query, rows)) {
            result.cancelled = true;
            return result;
        }
        if (!(reader.unsortable() & journalColumnBit(sortColumn))) {
            batch.chunks = sortedJournalRows(rows.view(), reader.texts(), st.sortColumn, st.ascending, &result.income,
                                             &result.expense);
            batch.rowCount = rows.size;
            result.rowCount = rows.size;
            rows = {};
            batch.replace = replaceFor({&batch.chunks, batch.rowCount});
            if (reader.cancelled()) {
                result.cancelled = true;
                return result;
            }
            batch.last = true;
            reader.deliver(std::move(batch));
            return result;
        }
    }

    // SQLite sorts, or the index walk goes on; rows are handed over as they come.
    const bool goOn = walk && walkIndex;
    if (goOn)
        result = walk->result;
    Query query = goOn ? std::move(walk->query) : db.cachedQuery(select + st.orderBy(), st.params());
    JournalBatch batch = goOn ? std::move(walk->batch) : reader.newBatch();
    JournalChunkSource chunks = goOn ? std::move(walk->chunks) : JournalChunkSource();
    JournalChunk chunk = goOn ? std::move(walk->walked) : chunks.next();
    int filled = goOn ? walk->rows : 0;
    bool first = true;
    QElapsedTimer sinceDelivery;
    sinceDelivery.start();
    // Early batches come quickly so that the first rows show at once; later ones less often, as
    // every batch makes the list lay itself out and repaint.
    int interval = batchMs;
    const int longestInterval = batchMs * 8;
    auto handOver = [&] {
        if (first) {
            batch.replace = replaceFor({&batch.chunks, batch.rowCount});
            first = false;
        }
        reader.deliver(std::move(batch));
        batch = reader.newBatch();
    };
    ConnectionHold hold(query);
    while (query.next()) {
        if (reader.cancelled()) {
            result.cancelled = true;
            return result;
        }
        if (filled % ConnectionHold::kRows == 0)
            hold.pause();
        reader.readNumbered(query, chunk.rows[filled], &result);
        if (++filled == kJournalChunkRows) {
            batch.chunks.push_back(std::move(chunk));
            batch.rowCount += filled;
            chunk = chunks.next();
            filled = 0;
            if (sinceDelivery.elapsed() >= interval) {
                hold.release();
                handOver();
                sinceDelivery.restart();
                interval = std::min(interval * 2, longestInterval);
            }
        }
    }
    hold.release();
    if (reader.cancelled()) {
        result.cancelled = true;
        return result;
    }
    if (filled > 0) {
        batch.chunks.push_back(std::move(chunk));
        batch.rowCount += filled;
    }
    batch.last = true;
    handOver();
    return result;
}
