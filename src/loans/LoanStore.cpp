/*
 * Reads and writes the loans of one ledger in jk_main, their repayments in hk_list and the recycle
 * tables that deleted loans move to. A list read is built by listStatement and delivered in
 * batches by readLoans, which either follows SQLite's order or scans the table and sorts here, and
 * which can carry on a walk that beginRead started. Rows pass through RowReader, single loans
 * through loanFromRow; both depend on the column order of the SELECT. The changes to loans and
 * repayments report success only after their transaction has committed. restoreFromBin is the
 * exception: it opens no transaction and leaves that to its caller.
 */
#include "loans/LoanStore.h"

#include "loans/LoanAmount.h"
#include "recycle/RecycleBin.h"
#include "storage/Database.h"
#include "storage/DateTimeText.h"
#include "storage/NumberText.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStringEncoder>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// loanFromRow and RowReader::read pick these columns by position, so a change of order here must
// be made in both. The statements of LoanBinWriter, readStoredLoan and restoreFromBin spell out
// the same order themselves.
const QString kLoanColumns = QStringLiteral("id, name, jktime, ddh, lc, qqqq1, qqqq2, fl, bs");
const QString kRepaymentColumns = QStringLiteral("id, name, jkid, hktime, hkqqqq, fl, bs");

// Outstanding amounts within the tolerance of zero count as repaid, so that the register and the
// repayment window agree on a loan whose repayments leave a rounding rest. The amount is taken as
// the list shows it: NULL (a row of another program) as 0, a text by its leading number.
const QString kStillOwed = QStringLiteral(" AND ifnull(CAST(qqqq2 AS REAL), 0) > 0.0000001");
// Exact complement of kStillOwed, with the same cast and limit, so that a loan is in one of the
// two lists and not in both. An outstanding amount of 0.00000005 counts as repaid, and so does a
// negative one.
const QString kFullyRepaid = QStringLiteral(" AND ifnull(CAST(qqqq2 AS REAL), 0) <= 0.0000001");

// The texts of a load that repeat from row to row (names, types, accounts), made once each and
// shared, so that a long load makes few strings.
class TextCache {
public:
    // Looks the cell's UTF-8 bytes up first and decodes them only when they are new. Empty cells
    // return a null string and do not enter the table.
    QString text(const Cell& cell) {
        int n = 0;
        const char* p = cell.toText(&n);
        if (n <= 0)
            return {};
        // The lookup key only borrows the cell's bytes, so a hit costs no allocation.
        const auto found = m_texts.constFind(QByteArray::fromRawData(p, n));
        if (found != m_texts.cend())
            return *found;
        const QString text = QString::fromUtf8(p, n);
        // The stored key owns a copy of the bytes: a borrowed one would point into a row that the
        // statement has since left.
        m_texts.insert(QByteArray(p, n), text);
        return text;
    }

private:
    // Keyed by the UTF-8 bytes. Nothing is removed, so it grows with the number of different texts
    // during the life of the reader.
    QHash<QByteArray, QString> m_texts;
};

// Columns in the order of kLoanColumns.
LoanRecord loanFromRow(const Query& q) {
    LoanRecord loan;
    loan.id = q.integer(0);
    loan.name = q.text(1);
    loan.time = q.text(2);
    loan.orderNo = q.text(3);
    loan.type = q.text(4);
    loan.amount = q.real(5);
    loan.outstanding = q.real(6);
    loan.account = q.text(7);
    loan.remark = q.text(8);
    return loan;
}

// The same columns into register rows: the repeating texts made once each, one buffer for the
// texts that do not repeat. Under the connection's mutex only (ConnectionHold, ImmediateAccess).
class RowReader {
public:
    // True when jktime is stored as text.
    bool read(const Query& q, LoanRow* row) {
        // Fills a row from the query's current row. The names, types and accounts go through the
        // cache; the time, order number and remark are packed one after another into row->utf8.
        row->id = q.integer(0);
        // Columns 1 to 8 land at the same index in m_cells, so m_cells[5] is qqqq1, column 5 of
        // kLoanColumns. Entry 0 stays unused.
        q.cells(1, kCells - 1, m_cells + 1);
        row->name = m_names.text(m_cells[1]);
        row->type = m_names.text(m_cells[4]);
        row->amount = m_cells[5].toReal();
        row->outstanding = m_cells[6].toReal();
        row->account = m_names.text(m_cells[7]);
        // Time, order number, remark.
        const Cell* parts[3] = {&m_cells[2], &m_cells[3], &m_cells[8]};
        // The lengths are collected in a first pass so that the buffer is sized once; the second
        // pass copies. The pointers have to stay valid between the two, so the query must not step
        // in between.
        const char* texts[3];
        int bytes[3];
        int total = 0;
        for (int i = 0; i < 3; ++i) {
            texts[i] = parts[i]->toText(&bytes[i]);
            total += bytes[i];
        }
        // Only two lengths are kept; the remark is whatever follows. With 19 bytes of time, 4 of
        // order number and 30 in total, the remark is the last 7 bytes.
        row->timeBytes = bytes[0];
        row->orderNoBytes = bytes[1];
        row->utf8.resize(total);
        char* out = row->utf8.data();
        for (int i = 0; i < 3; ++i) {
            // An empty part may come without a usable pointer, and memcpy must not be given one
            // even for zero bytes.
            if (bytes[i] > 0)
                std::memcpy(out, texts[i], size_t(bytes[i]));
            out += bytes[i];
        }
        // The caller that sorts in memory needs this: its byte comparison matches SQLite's order
        // only for times stored as text.
        return m_cells[2].kind == Cell::Kind::Text;
    }

private:
    static constexpr int kCells = 9;
    TextCache m_names;
    Cell m_cells[kCells]; // one row at a time; the id is read on its own
};

// Columns in the order of kRepaymentColumns.
RepaymentRecord repaymentFromRow(const Query& q) {
    RepaymentRecord repayment;
    repayment.id = q.integer(0);
    repayment.name = q.text(1);
    repayment.loanId = q.integer(2);
    repayment.time = q.text(3);
    repayment.amount = q.real(4);
    repayment.account = q.text(5);
    repayment.remark = q.text(6);
    return repayment;
}

// LIKE pattern that finds the word as typed: its own "%", "_" and "\" are escaped.
QString containsPattern(const QString& word) {
    // The word "5%_a" becomes "%5\%\_a%". SQLite's LIKE has no escape character by default, so the
    // pattern works only in a condition that names the backslash as one.
    QString escaped;
    escaped.reserve(word.size() + 2);
    escaped += QLatin1Char('%');
    for (QChar c : word) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    escaped += QLatin1Char('%');
    return escaped;
}

// Writes the text as QString::toUtf8 makes it, which turns a lone surrogate into "?" where the
// encoder would write a replacement character.
char* appendUtf8(QStringEncoder& encoder, char* out, QStringView text) {
    // Returns the position behind the last byte written. The caller must have made room
    // beforehand, at most three bytes for each UTF-16 unit. A valid surrogate pair also takes the
    // slower way below, with the same result.
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); }))
        return encoder.appendToBuffer(out, text);
    const QByteArray bytes = text.toUtf8();
    std::memcpy(out, bytes.constData(), size_t(bytes.size()));
    return out + bytes.size();
}

} // namespace

// Every type other than kLent is summed as borrowed, an empty or unknown one too, so each row
// enters exactly one pair of sums.
void LoanTotals::add(const QString& type, double amount, double outstanding) {
    if (type == kLent) {
        lent += amount;
        lentOutstanding += outstanding;
    } else {
        borrowed += amount;
        borrowedOutstanding += outstanding;
    }
}

QString LoanTotals::text() const {
    return QStringLiteral("当前记录总借出：") + totalsNumberText(lent) + QStringLiteral(" 元，总未还入：") +
           totalsNumberText(lentOutstanding) + QStringLiteral(" 元，总借入：") + totalsNumberText(borrowed) +
           QStringLiteral(" 元，总未还出：") + totalsNumberText(borrowedOutstanding) + QStringLiteral(" 元");
}

// Unpacks the register row into a record with separate strings; LoanRow::of is the way back,
// except that the record has no place for the row number.
LoanRecord LoanRow::loan() const {
    LoanRecord loan;
    loan.id = id;
    loan.name = name;
    loan.time = time();
    loan.orderNo = orderNo();
    loan.type = type;
    loan.amount = amount;
    loan.outstanding = outstanding;
    loan.account = account;
    loan.remark = remark();
    return loan;
}

// Must pack utf8 exactly as RowReader::read does: time, order number, remark, with no separators.
// A time of 19 bytes and the order number "A7" put the start of the remark at byte 21.
LoanRow LoanRow::of(const LoanRecord& loan, int number) {
    LoanRow row;
    row.id = loan.id;
    row.amount = loan.amount;
    row.outstanding = loan.outstanding;
    row.number = number;
    row.name = loan.name;
    row.type = loan.type;
    row.account = loan.account;
    const QByteArray time = loan.time.toUtf8();
    const QByteArray orderNo = loan.orderNo.toUtf8();
    row.utf8 = time + orderNo + loan.remark.toUtf8();
    row.timeBytes = int(time.size());
    row.orderNoBytes = int(orderNo.size());
    return row;
}

// Builds the SQL and its parameters side by side. The placeholders are positional, so each
// condition has to append its values in the same step as its text. With scanTable the rows come in
// no promised order, and the caller has to sort them.
LoanStatement LoanStore::listStatement(const LoanFilter& filter, bool scanTable) const {
    LoanStatement st;
    const QString table = QStringLiteral("jk_main");
    st.sql = QStringLiteral("SELECT ") + kLoanColumns + QStringLiteral(" FROM ") +
             (scanTable ? m_db.dialect().unindexed(table) : table) + QStringLiteral(" WHERE userid = ?");
    st.params = {m_ledgerId};
    // The direction counts only in these three modes; a time or keyword search lists loans of both
    // directions whatever filter.direction holds.
    const bool stateMode = filter.mode == LoanFilter::Mode::All || filter.mode == LoanFilter::Mode::Outstanding ||
                           filter.mode == LoanFilter::Mode::Repaid;
    switch (filter.mode) {
    case LoanFilter::Mode::Time:
        st.sql += QStringLiteral(" AND jktime >= ? AND jktime <= ?");
        // Both ends are inclusive, so a loan at the very start of the first day or at the end of
        // the last day is listed.
        st.params << dayStart(filter.from) << dayEnd(filter.to);
        break;
    case LoanFilter::Mode::Keyword:
        // An empty keyword adds no condition, and the search then lists the whole ledger.
        if (!filter.keyword.isEmpty()) {
            const SqlDialect dialect = m_db.dialect();
            st.sql += QStringLiteral(" AND (") + dialect.wordSearch(u"name") + QStringLiteral(" OR ") +
                      dialect.wordSearch(u"ddh") + QStringLiteral(" OR ") + dialect.wordSearch(u"fl") +
                      QStringLiteral(" OR ") + dialect.wordSearch(u"bs") + QLatin1Char(')');
            const QString pattern = containsPattern(filter.keyword);
            // The same pattern is given once for each of the four searched columns: name, ddh, fl
            // and bs.
            st.params << pattern << pattern << pattern << pattern;
        }
        break;
    case LoanFilter::Mode::Outstanding:
        st.sql += kStillOwed;
        break;
    case LoanFilter::Mode::Repaid:
        st.sql += kFullyRepaid;
        break;
    // Neither mode adds a condition, so a filter of mode None also selects every loan of the
    // ledger here.
    case LoanFilter::Mode::All:
    case LoanFilter::Mode::None:
        break;
    }
    if (stateMode && filter.direction != LoanFilter::Direction::Both) {
        st.sql += QStringLiteral(" AND lc = ?");
        st.params << (filter.direction == LoanFilter::Direction::Lent ? kLent : kBorrowed);
    }
    // The id settles the order of loans with the same time. sortNewestFirst repeats this order in
    // memory, and the two must stay the same, or a list would change its order with the way it was
    // read.
    if (!scanTable)
        st.sql += QStringLiteral(" ORDER BY jktime DESC, id DESC");
    return st;
}

// Decides between an ordered read and a full scan. With a highest id of 16000 the bound is 1001:
// the inner SELECT stops after 1001 rows, and reaching that number means a scan. An empty table
// gives a bound of 1 and a count of 0, so no scan. A failed query also answers false, which leaves
// the ordered read.
bool LoanStore::scanIsFaster(const LoanFilter& filter) {
    // Past about a sixteenth of the table, fetching rows one by one costs more than reading them
    // all. The ids bound the table's size, and the count stops at that share: both take no time,
    // asked in one statement.
    const QString bound = QStringLiteral("(SELECT coalesce(max(id), 0) FROM jk_main) / 16 + 1");
    // Only the ledger and the time range are counted. Keyword, state and direction are left out,
    // so the count can be higher than the number of rows the list will show.
    const QString range =
        filter.mode == LoanFilter::Mode::Time ? QStringLiteral(" AND jktime >= ? AND jktime <= ?") : QString();
    QVariantList params{m_ledgerId};
    if (filter.mode == LoanFilter::Mode::Time)
        params << dayStart(filter.from) << dayEnd(filter.to);
    Query visited = m_db.cachedQuery(QStringLiteral("SELECT count(*) >= ") + bound +
                                         QStringLiteral(" FROM (SELECT 1 FROM jk_main WHERE userid = ?") + range +
                                         QStringLiteral(" LIMIT ") + bound + QStringLiteral(") AS visited"),
                                     params);
    return visited.next() && visited.integer(0) == 1;
}

namespace {

// The statement's current row as the next of the list, numbered and summed.
void appendRow(const Query& query, RowReader* reader, QVector<LoanRow>* rows, LoanStore::ReadResult* result) {
    // Filled in place at the end of the vector; the reference holds only until the vector grows
    // again.
    LoanRow& row = rows->emplace_back();
    reader->read(query, &row);
    // Numbers start at 1 and follow rowCount, which goes on across batches, so the rows have to
    // arrive in the order of the list.
    row.number = ++result->rowCount;
    result->totals.add(row.type, row.amount, row.outstanding);
}

// Reads every row of the query into rows, unnumbered; false when cancelled.
// timesAreText turns false on a row whose jktime is not stored as text.
bool readTable(Query& query, const std::atomic<bool>& cancel, QVector<LoanRow>* rows, bool* timesAreText) {
    // False means cancelled and nothing else. A query that fails ends the loop like the end of the
    // table and returns true, so the caller has to ask the query's ok() afterwards.
    RowReader reader;
    ConnectionHold hold(query);
    while (query.next()) {
        if (cancel.load(std::memory_order_relaxed))
            return false;
        // One such row is enough, and later rows do not set the flag back.
        if (!reader.read(query, &rows->emplace_back()))
            *timesAreText = false;
        // Counts the rows read so far, as the vector starts empty. The pause falls between two
        // rows, when the cells of the last one are already copied.
        if (rows->size() % ConnectionHold::kRows == 0)
            hold.pause();
    }
    return true;
}

// Puts rows into the register's order, newest first: jktime descending as SQLite orders texts
// (by their bytes, a shorter text before its longer form), then id descending.
void sortNewestFirst(QVector<LoanRow>& rows) {
    // Sorting these small keys and moving the rows once at the end avoids swapping whole LoanRow
    // objects during the sort.
    struct Key {
        qint64 time; // packed, 0 when the text is not of the usual form
        qint64 id;
        int row;
    };
    std::vector<Key> keys(size_t(rows.size()));
    bool allPacked = true;
    for (int i = 0; i < rows.size(); ++i) {
        const LoanRow& r = rows.at(i);
        keys[size_t(i)] = {packDateTimeText(r.utf8.constData(), r.timeBytes), r.id, i};
        // A single time that could not be packed sends the whole list to the byte comparison: its
        // key of 0 would otherwise place it behind all others, whatever its text.
        allPacked = allPacked && keys[size_t(i)].time != 0;
    }
    if (allPacked) {
        // No two rows share both time and id, as ids are the table's, so the unstable std::sort
        // still gives one definite order.
        std::sort(keys.begin(), keys.end(),
                  [](const Key& a, const Key& b) { return a.time != b.time ? a.time > b.time : a.id > b.id; });
    } else {
        std::sort(keys.begin(), keys.end(), [&rows](const Key& a, const Key& b) {
            const LoanRow& x = rows.at(a.row);
            const LoanRow& y = rows.at(b.row);
            // utf8 begins with the time, so comparing its first timeBytes bytes compares the
            // times. "2024-01-05" and "2024-01-05 08:00:00" agree in ten bytes; the length
            // difference of -9 then makes the longer one the greater, and it comes first in the
            // descending order.
            int c = std::memcmp(x.utf8.constData(), y.utf8.constData(), size_t(std::min(x.timeBytes, y.timeBytes)));
            if (c == 0)
                c = x.timeBytes - y.timeBytes;
            return c != 0 ? c > 0 : a.id > b.id;
        });
    }
    QVector<LoanRow> sorted;
    sorted.reserve(rows.size());
    // Each key carries a different row index, so no row is moved from twice.
    for (const Key& k : keys)
        sorted.append(std::move(rows[k.row]));
    rows = std::move(sorted);
}

// Takes loans out of jk_main and puts each, as it was stored, into recycle_jk_main under one
// deletion time; the loan's repayments go with it into recycle_hk_list. With expected values, only a
// loan that still holds them is taken.
class LoanBinWriter {
public:
    // Both forms of m_take use ?1 for the id and ?2 for the ledger, so move() works with either.
    // The expected values are compared with IS because "=" does not match NULL with NULL. The
    // returned columns are in the order in which the INSERT takes them from parameter 3 on.
    LoanBinWriter(Database& db, qint64 ledgerId, bool compare)
        : m_take(db.batch(compare ? QStringLiteral("DELETE FROM jk_main WHERE id = ?1 AND userid = ?2 AND jktime IS ?3 "
                                                   "AND name IS ?4 AND ddh IS ?5 AND lc IS ?6 AND qqqq1 IS ?7 AND "
                                                   "qqqq2 IS ?8 AND fl IS ?9 AND bs IS ?10 RETURNING id, name, jktime, "
                                                   "ddh, lc, qqqq1, qqqq2, fl, bs")
                                  : QStringLiteral("DELETE FROM jk_main WHERE id = ?1 AND userid = ?2 RETURNING id, "
                                                   "name, jktime, ddh, lc, qqqq1, qqqq2, fl, bs"))),
          m_put(db.batch(QStringLiteral("INSERT INTO recycle_jk_main (deltime, userid, id, name, jktime, ddh, lc, "
                                        "qqqq1, qqqq2, fl, bs) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)") +
                         db.dialect().returningId(u"binid"))),
          m_takeRepayments(db.batch(QStringLiteral("DELETE FROM hk_list WHERE jkid = ? AND userid = ? RETURNING id, "
                                                   "name, jkid, hktime, hkqqqq, fl, bs"))),
          m_putRepayment(db.batch(QStringLiteral("INSERT INTO recycle_hk_list (loanbin, userid, id, name, jkid, "
                                                 "hktime, hkqqqq, fl, bs) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"))) {
        m_batch.kind = BinKind::Loan;
        // Taken once for the writer, so all loans moved by it carry the same deletion time.
        m_batch.deletedAt = formatDateTime(QDateTime::currentDateTime());
        m_time = m_batch.deletedAt.toUtf8();
        // The ledger and the time are bound once and keep their values from run to run; move()
        // binds only what differs from loan to loan.
        if (ok()) {
            m_take.bindInteger(2, ledgerId);
            m_put.bindText(1, m_time);
            m_put.bindInteger(2, ledgerId);
            m_takeRepayments.bindInteger(2, ledgerId);
            m_putRepayment.bindInteger(2, ledgerId);
        }
    }

    bool ok() const { return m_take.ok() && m_put.ok() && m_takeRepayments.ok() && m_putRepayment.ok(); }
    // For the comparing writer: parameters 3 to 10 are the expected columns.
    Query& take() { return m_take; }

    // Missing says that the DELETE matched no row: the loan is not in this ledger or, for the
    // comparing writer, no longer holds the expected values.
    enum class Step { Moved, Missing, Failed };
    // Failed may leave the loan half moved: the caller rolls back.
    Step move(qint64 id) {
        // Deletes the loan, writes the returned row into the bin, then does the same for its
        // repayments under the new bin id. The old rows exist only in the returned cells during
        // this time, so the surrounding transaction is what keeps a failure from losing them.
        m_take.bindInteger(1, id);
        if (!m_take.next()) {
            // The error state is read before reset() makes the statement ready for the next loan.
            const bool failed = !m_take.ok();
            m_take.reset();
            return failed ? Step::Failed : Step::Missing;
        }
        bool bound = true;
        // Copied while the deleted row is still the current one. Columns 0 to 8 go to parameters 3
        // to 11, the id to 3 and bs to 11.
        for (int c = 0; c < 9 && bound; ++c)
            bound = m_put.bind(3 + c, m_take.cell(c));
        // The further step runs the DELETE to its end and makes sure that there was exactly one
        // row and no late error. Only then is the loan written to the bin.
        const bool taken = !m_take.next() && m_take.ok();
        m_take.reset();
        // A default RunResult stands for failure here, so a bad bind or an unfinished DELETE ends
        // in Failed without running the INSERT.
        const RunResult put = bound && taken ? m_put.run() : RunResult();
        if (!put.ok)
            return Step::Failed;
        const qint64 binId = put.id;
        // The first loan moved sets the start of the range, each one its end: bin ids 7, 8 and 9
        // give first 7, last 9 and count 3.
        if (m_batch.count++ == 0)
            m_batch.first = binId;
        m_batch.last = binId;

        m_takeRepayments.bindInteger(1, id);
        // The repayments refer to the loan's row in the bin, not to its old id. restoreFromBin
        // finds them again by this number.
        m_putRepayment.bindInteger(1, binId);
        bool read = false;
        while ((read = m_takeRepayments.next())) {
            // Seven columns go to parameters 3 to 9; jkid is among them and is kept as it was
            // stored.
            for (int c = 0; c < 7 && bound; ++c)
                bound = m_putRepayment.bind(3 + c, m_takeRepayments.cell(c));
            if (!bound || !m_putRepayment.run().ok)
                break;
            ++m_batch.repayments;
        }
        // read is still true when the loop was left by break, and false when the rows ran out or
        // the statement failed; ok() tells these last two apart.
        const bool ended = !read && m_takeRepayments.ok();
        m_takeRepayments.reset();
        return ended ? Step::Moved : Step::Failed;
    }

    // Counts what was moved so far, committed or not, so callers take it only after their commit.
    const BinBatch& batch() const { return m_batch; }

private:
    Query m_take;
    Query m_put;
    Query m_takeRepayments;
    Query m_putRepayment;
    BinBatch m_batch;
    // Kept as a member because m_put is bound to these bytes once and uses them for every loan it
    // writes.
    QByteArray m_time;
};

} // namespace

// An ordered read that stopped part of the way. The query's position, the text cache, the
// undelivered rows and the sums belong together: readLoans takes all of them over to go on without
// a gap or a repeated row.
struct LoanWalk::State {
    Query query;
    RowReader reader;
    QVector<LoanRow> rows;
    LoanStore::ReadResult result;
    // Set when the query gave no further row; nothing is then left for readLoans to fetch.
    bool ended = false;
};

LoanWalk::LoanWalk() : m_state(std::make_unique<State>()) {}

// Defined here, where State is complete, as unique_ptr needs the full type to delete it.
LoanWalk::~LoanWalk() = default;

bool LoanWalk::ended() const {
    return m_state->ended;
}

const LoanTotals& LoanWalk::totals() const {
    return m_state->result.totals;
}

// Moves the rows out, so a second call has none to give. The totals stay and still cover the rows
// taken.
QVector<LoanRow> LoanWalk::takeRows() {
    return std::move(m_state->rows);
}

// Reads the first rows of a time list at once. Null means that there is no head start: another
// mode, no rows wanted, access not granted or a failed query. readLoans accepts a null walk and
// then reads from the beginning.
std::unique_ptr<LoanWalk> LoanStore::beginRead(const LoanFilter& filter, int rows) {
    if (filter.mode != LoanFilter::Mode::Time || rows <= 0)
        return nullptr;
    ImmediateAccess access(m_db);
    if (!access.granted())
        return nullptr;
    auto walk = std::make_unique<LoanWalk>();
    LoanWalk::State& w = walk->state();
    // Has to be the ordered form, as these rows are numbered at once and are the top of the list.
    const LoanStatement st = listStatement(filter, false);
    w.query = m_db.cachedQuery(st.sql, st.params);
    w.rows.reserve(rows);
    // A few milliseconds at most, so that a file not yet in memory cannot hold the window up.
    constexpr qint64 kAtOnceMs = 4;
    QElapsedTimer clock;
    clock.start();
    while (w.rows.size() < rows) {
        // A failed step also ends up here; the ok() test after the loop then drops the walk, so a
        // walk that is returned with ended() set really reached the end.
        if (!w.query.next()) {
            w.ended = true;
            break;
        }
        appendRow(w.query, &w.reader, &w.rows, &w.result);
        // The clock is asked only when the number of rows is a multiple of 64, which keeps its
        // cost out of the single row.
        if ((w.rows.size() & 63) == 0 && clock.elapsed() >= kAtOnceMs)
            break;
    }
    if (!w.query.ok())
        return nullptr;
    return walk;
}

LoanStore::ReadResult LoanStore::readLoans(const LoanFilter& filter, const std::atomic<bool>& cancel,
                                           const std::function<void(QVector<LoanRow>&&)>& deliver, int batchMs,
                                           const std::function<void(QVector<LoanRow>&&)>& deliverLast,
                                           std::unique_ptr<LoanWalk> begun) {
    // There are three ways through: hand over a walk that has already ended, scan the table and
    // sort here, or step through the ordered query in batches. The scan falls through to the
    // ordered query when its times cannot be sorted here.
    ReadResult result;
    RowReader reader;
    Query query;
    QVector<LoanRow> batch;
    if (begun && begun->ended()) {
        // No further query is needed. As at the other ends of this method, the last rows go to
        // deliverLast when it is set, else to deliver.
        result = begun->state().result;
        (deliverLast ? deliverLast : deliver)(begun->takeRows());
        return result;
    }
    if (scanIsFaster(filter)) {
        // The table in its own order, sorted here: SQLite's sorter takes longer than the read.
        begun.reset();
        QVector<LoanRow> rows;
        bool timesAreText = true;
        {
            // The inner scope ends this query before the ordered read below may ask for one of its
            // own.
            const LoanStatement st = listStatement(filter, true);
            Query table = m_db.cachedQuery(st.sql, st.params);
            // Nothing has been delivered at this point, so a cancelled scan leaves the receiver
            // without rows.
            if (!readTable(table, cancel, &rows, &timesAreText)) {
                result.cancelled = true;
                return result;
            }
            result.ok = table.ok();
        }
        // SQLite puts times stored as numbers or NULL in an order of their own: it reads again.
        if (timesAreText) {
            // Numbers and totals wait until after the sort because a row's number is its place in
            // the list. After a failed scan the rows read so far are still delivered, with
            // result.ok false.
            sortNewestFirst(rows);
            for (LoanRow& row : rows) {
                row.number = ++result.rowCount;
                result.totals.add(row.type, row.amount, row.outstanding);
            }
            // Sorting a long list takes time in which a cancel may have come; its rows are then no
            // longer handed over.
            if (cancel.load(std::memory_order_relaxed)) {
                result.cancelled = true;
                return result;
            }
            (deliverLast ? deliverLast : deliver)(std::move(rows));
            return result;
        }
        // Drops what the scan recorded, so that the ordered read counts its rows from the
        // beginning.
        result = ReadResult();
    }
    if (begun) {
        // The walk goes on where it stopped.
        LoanWalk::State& w = begun->state();
        // The rows already read become the start of the first batch. As result comes along too, a
        // walk of 200 rows goes on with number 201 and its sums.
        query = std::move(w.query);
        reader = std::move(w.reader);
        batch = std::move(w.rows);
        result = w.result;
    } else {
        const LoanStatement st = listStatement(filter, false);
        query = m_db.cachedQuery(st.sql, st.params);
        batch.reserve(1024);
    }
    QElapsedTimer sinceDelivery;
    sinceDelivery.start();
    // Early batches come quickly so that the first rows show at once; later ones less often, as
    // every batch makes the list lay itself out again.
    int interval = batchMs;
    ConnectionHold hold(query);
    while (query.next()) {
        if (cancel.load(std::memory_order_relaxed)) {
            result.cancelled = true;
            return result;
        }
        appendRow(query, &reader, &batch, &result);
        // Pausing, and with it the question whether a batch is due, comes only at every kRows-th
        // row of the list.
        if (result.rowCount % ConnectionHold::kRows != 0)
            continue;
        hold.pause();
        if (sinceDelivery.elapsed() >= interval) {
            // deliver runs the caller's code, so the connection is not held during the call; it is
            // taken again before the next step.
            hold.release();
            deliver(std::move(batch));
            // The vector was moved from, so it is replaced before rows are added again.
            batch = QVector<LoanRow>();
            batch.reserve(4096);
            sinceDelivery.restart();
            // Doubles up to eight times the first interval: 50 ms gives 100, 200 and 400, and
            // stays at 400.
            interval = std::min(interval * 2, batchMs * 8);
            hold.hold();
        }
    }
    hold.release();
    // next() returns false at the end and on an error alike; ok() keeps the two apart for the
    // caller.
    result.ok = query.ok();
    // Without a cancel the last call is made even when its batch is empty, so the receiver does
    // get a final call.
    if (cancel.load(std::memory_order_relaxed)) {
        result.cancelled = true;
        return result;
    }
    (deliverLast ? deliverLast : deliver)(std::move(batch));
    return result;
}

// Gives a record with id 0 both when the loan is not there and when the read failed. Where the
// difference matters, readLoan is used.
LoanRecord LoanStore::loan(qint64 id) {
    LoanRecord found;
    readLoan(id, &found);
    return found;
}

// The return value tells only whether the query worked: true with found->id 0 means that this
// ledger has no such loan.
bool LoanStore::readLoan(qint64 id, LoanRecord* found) {
    Query q = m_db.query(QStringLiteral("SELECT ") + kLoanColumns +
                             QStringLiteral(" FROM jk_main WHERE id = ? AND userid = ?"),
                         {id, m_ledgerId});
    *found = q.next() ? loanFromRow(q) : LoanRecord();
    return q.ok();
}

// Keeps the columns as they are stored, where a LoanRecord holds converted values, so that
// takeBackUpdate can compare and write them back unchanged. True with id 0 means no such loan.
bool LoanStore::readStoredLoan(qint64 id, StoredLoan* found) {
    *found = StoredLoan();
    Query q = m_db.query(QStringLiteral("SELECT id, name, jktime, ddh, lc, qqqq1, qqqq2, fl, bs FROM jk_main "
                                        "WHERE id = ? AND userid = ?"),
                         {id, m_ledgerId});
    if (!q.next())
        return q.ok();
    found->id = q.integer(0);
    // The eight columns from name to bs; takeBackUpdate binds them in this order to its parameters
    // ?1 to ?8.
    found->values = StoredRow::fromRow(q, 1, 8);
    // Count and sum are both kept, since a repayment of 0 changes only the count. coalesce makes
    // the sum 0 instead of NULL when there are no repayments.
    Query repaid = m_db.query(
        QStringLiteral("SELECT count(*), coalesce(sum(hkqqqq), 0) FROM hk_list WHERE jkid = ? AND userid = ?"),
        {id, m_ledgerId});
    if (!repaid.next())
        return false;
    found->repaid = StoredRow::fromRow(repaid, 0, 2);
    return true;
}

// Hands a block to the thread that takes them. Waking one waiter is enough, as a block can be
// taken only once.
void LoanFeed::push(QVector<NewLoan>&& block) {
    QMutexLocker lock(&m_mutex);
    m_blocks.push_back(std::move(block));
    m_changed.wakeOne();
}

// Blocks that are still queued can be taken after this; take() reports the end only when they are
// gone.
void LoanFeed::close() {
    QMutexLocker lock(&m_mutex);
    m_closed = true;
    m_changed.wakeOne();
}

// Waits for a block and returns them in the order they were pushed. False comes only when the feed
// is closed and empty.
bool LoanFeed::take(QVector<NewLoan>* block) {
    QMutexLocker lock(&m_mutex);
    // A loop, because a wait may return without a block being there.
    while (m_blocks.empty() && !m_closed)
        m_changed.wait(&m_mutex);
    if (m_blocks.empty())
        return false;
    *block = std::move(m_blocks.front());
    m_blocks.pop_front();
    return true;
}

LoanStore::InsertResult LoanStore::insertLoans(const QString& time, const QVector<NewLoan>& loans) {
    LoanFeed feed;
    // The feed is filled and closed before it is read, so the other overload does not wait.
    feed.push(QVector<NewLoan>(loans));
    feed.close();
    return insertLoans(time, feed);
}

// Stores the blocks of the feed as they arrive, all in one transaction: after a failure the caller
// gets an empty result, whatever was counted before.
LoanStore::InsertResult LoanStore::insertLoans(const QString& time, LoanFeed& feed) {
    InsertResult result;
    // Whatever happens here, the feed is drained: the reader never waits on it.
    struct Drain {
        LoanFeed& feed;
        // take() returns false only once the feed is closed, so the producer has to call close()
        // even after a failure here, or this destructor keeps waiting.
        ~Drain() {
            QVector<NewLoan> rest;
            while (feed.take(&rest)) {
            }
        }
    } drain{feed};
    // Declared after drain and therefore destroyed before it: the transaction is over by the time
    // the rest of the feed is waited for.
    Transaction transaction(m_db);
    if (!transaction.active())
        return result;
    Query insert =
        m_db.batch(QStringLiteral("INSERT INTO jk_main (jktime, name, ddh, lc, qqqq1, qqqq2, fl, bs, userid) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)") +
                   m_db.dialect().returningId(u"id"));
    if (!insert.ok())
        return result;
    const QByteArray timeBytes = time.toUtf8();
    // The time and the ledger are the same for every row and are bound once, outside the loop.
    insert.bindText(1, timeBytes);
    insert.bindInteger(9, m_ledgerId);
    bool allStored = true;
    // The texts of a row are made into UTF-8 in one buffer that every row reuses; the statement reads
    // them in place, as they stay put until the row is stored.
    QStringEncoder toUtf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    QByteArray utf8;
    QVector<NewLoan> loans;
    while (allStored && feed.take(&loans)) {
        for (const NewLoan& loan : loans) {
            // In the order of kParameter below; the two lists have to change together.
            const QStringView texts[] = {loan.name, loan.orderNo, loan.type, loan.account, loan.remark};
            qsizetype units = 0;
            for (QStringView text : texts)
                units += text.size();
            // Room for all five texts is made before the first is written. Growing in between
            // would move the buffer and leave the pointers in ends behind. The doubling and the
            // minimum of 256 keep it from growing at every slightly longer row.
            if (utf8.size() < toUtf8.requiredSpace(units))
                utf8.resize(std::max<qsizetype>(toUtf8.requiredSpace(units) * 2, 256));
            char* ends[5];
            char* end = utf8.data();
            for (int i = 0; i < 5; ++i)
                ends[i] = end = appendUtf8(toUtf8, end, texts[i]);
            // The texts lie end to end, each starting where the one before it ended. "Li" and "A7"
            // give ends at 2 and 4, so parameter 2 gets bytes 0 and 1 and parameter 3 gets bytes 2
            // and 3.
            static constexpr int kParameter[] = {2, 3, 4, 7, 8};
            const char* start = utf8.constData();
            for (int i = 0; i < 5; ++i) {
                insert.bindText(kParameter[i], start, int(ends[i] - start));
                start = ends[i];
            }
            insert.bindReal(5, loan.amount);
            // A new loan has no repayments, so its outstanding amount is the whole amount.
            insert.bindReal(6, loan.amount);
            const RunResult inserted = insert.run();
            if (!inserted.ok) {
                allStored = false;
                break;
            }
            ++result.saved;
            (loan.type == kLent ? result.lent : result.borrowed) += loan.amount;
            // The ids are kept in the order of the loans, so ids and loans of a successful result
            // match by index, as takeBackInsert expects.
            result.ids.append(inserted.id);
        }
        if (allStored)
            result.loans.append(loans);
    }
    // Returns a new result so that ids and sums of rows that were not committed do not get out.
    if (!allStored || !transaction.commit())
        return InsertResult();
    result.ok = true;
    return result;
}

// Changes a loan and returns its state before and after, which takeBackUpdate later needs. With an
// amount of 1000, 400 of it outstanding, and a new amount of 1200, the outstanding amount becomes
// 600: the 600 repaid are kept.
LoanStore::UpdateResult LoanStore::updateLoan(qint64 id, const NewLoan& fields, const QString& time) {
    UpdateResult result;
    Transaction transaction(m_db);
    if (!transaction.active())
        return result;
    result.before = loan(id);
    if (result.before.id == 0) {
        result.outcome = Outcome::LoanGone;
        return result;
    }
    if (!readStoredLoan(id, &result.storedBefore))
        return result;
    // The outstanding amount moves by the difference of the amounts, so what was repaid stays repaid.
    const double outstanding = storedOutstanding(result.before.outstanding + (fields.amount - result.before.amount));
    // An empty time leaves the loan's time as it was. Anything but exactly one changed row ends
    // the method before the commit.
    const bool updated =
        m_db.run(QStringLiteral("UPDATE jk_main SET jktime = ?, fl = ?, name = ?, ddh = ?, lc = ?, "
                                "qqqq2 = ?, qqqq1 = ?, bs = ? WHERE id = ? AND userid = ?"),
                 {time.isEmpty() ? result.before.time : time, fields.account, fields.name, fields.orderNo, fields.type,
                  outstanding, fields.amount, fields.remark, id, m_ledgerId})
            .rows == 1;
    if (!updated)
        return result;
    result.after = loan(id);
    // The state after the change is read inside the transaction, before the commit, so no other
    // change can be mistaken for part of this one.
    if (result.after.id == 0 || !readStoredLoan(id, &result.storedAfter) || !transaction.commit())
        return result;
    result.outcome = Outcome::Done;
    return result;
}

bool LoanStore::hasRepayments(qint64 loanId) {
    return m_db.exists(QStringLiteral("SELECT 1 FROM hk_list WHERE jkid = ? AND userid = ? LIMIT 1"),
                       {loanId, m_ledgerId});
}

// Moves a loan to the recycle bin, but only one without repayments. moved is emptied at once and
// filled after the commit, so it describes a deletion only when the outcome is Done.
LoanStore::Outcome LoanStore::deleteLoan(qint64 id, BinBatch* moved) {
    if (moved)
        *moved = BinBatch();
    Transaction transaction(m_db);
    if (!transaction.active())
        return Outcome::Failed;
    Query repaid =
        m_db.query(QStringLiteral("SELECT 1 FROM hk_list WHERE jkid = ? AND userid = ? LIMIT 1"), {id, m_ledgerId});
    // The answer is kept until ok() has been asked: a failed look-up must not pass for a loan
    // without repayments, which would then be deleted.
    const bool repaymentFound = repaid.next();
    if (!repaid.ok())
        return Outcome::Failed;
    if (repaymentFound)
        return Outcome::HasRepayments;
    LoanBinWriter bin(m_db, m_ledgerId, false);
    if (!bin.ok())
        return Outcome::Failed;
    switch (bin.move(id)) {
    case LoanBinWriter::Step::Moved:
        break;
    case LoanBinWriter::Step::Missing:
        return Outcome::LoanGone;
    case LoanBinWriter::Step::Failed:
        return Outcome::Failed;
    }
    if (!transaction.commit())
        return Outcome::Failed;
    if (moved)
        *moved = bin.batch();
    return Outcome::Done;
}

// Undoes insertLoans by moving its loans to the bin, as long as each still holds what was
// inserted. loans and ids are matched by index. One loan that was changed or deleted meanwhile
// ends the whole call before the commit.
ChangeOutcome LoanStore::takeBackInsert(const QString& time, const QVector<NewLoan>& loans, const QVector<qint64>& ids,
                                        BinBatch* moved) {
    if (moved)
        *moved = BinBatch();
    Transaction transaction(m_db);
    const ChangeOutcome begun = beginChange(m_db, transaction, m_ledgerId);
    if (begun != ChangeOutcome::Done)
        return begun;
    LoanBinWriter bin(m_db, m_ledgerId, true);
    if (!bin.ok())
        return ChangeOutcome::Failed;
    Query& take = bin.take();
    // Bound once for all loans, so these bytes have to outlive the loop.
    const QByteArray timeBytes = time.toUtf8();
    take.bindText(3, timeBytes);
    for (qsizetype i = 0; i < loans.size() && i < ids.size(); ++i) {
        const NewLoan& loan = loans.at(i);
        // As insertLoans bound them.
        take.bind(4, loan.name);
        take.bind(5, loan.orderNo);
        take.bind(6, loan.type);
        take.bindReal(7, loan.amount);
        // The expected outstanding amount is the full amount, so a loan whose outstanding amount a
        // repayment has moved no longer matches and the answer is Changed.
        take.bindReal(8, loan.amount);
        take.bind(9, loan.account);
        take.bind(10, loan.remark);
        switch (bin.move(ids.at(i))) {
        case LoanBinWriter::Step::Moved:
            break;
        case LoanBinWriter::Step::Missing:
            return ChangeOutcome::Changed;
        case LoanBinWriter::Step::Failed:
            return ChangeOutcome::Failed;
        }
    }
    if (!transaction.commit())
        return m_db.isBusy() ? ChangeOutcome::Busy : ChangeOutcome::Failed;
    if (moved)
        *moved = bin.batch();
    return ChangeOutcome::Done;
}

// Writes the values of before back, provided that the loan and its repayments are still as after
// recorded them.
ChangeOutcome LoanStore::takeBackUpdate(const StoredLoan& before, const StoredLoan& after) {
    // Eight is the number of columns readStoredLoan keeps. A record of a loan that was not found
    // has another size and is turned away before the transaction starts.
    if (before.values.size() != 8 || after.values.size() != 8 || before.id != after.id)
        return ChangeOutcome::Failed;
    Transaction transaction(m_db);
    const ChangeOutcome begun = beginChange(m_db, transaction, m_ledgerId);
    if (begun != ChangeOutcome::Done)
        return begun;
    // A repayment registered or cancelled since moved the outstanding amount (or would have, but for
    // rounding): the amounts of before no longer fit the repayments.
    StoredLoan now;
    if (!readStoredLoan(after.id, &now))
        return ChangeOutcome::Failed;
    // Compares the stored values themselves, so any edit since then counts, also one that the
    // register would show alike.
    if (now.id == 0 || now.values != after.values || now.repaid != after.repaid)
        return ChangeOutcome::Changed;
    Query update =
        m_db.batch(QStringLiteral("UPDATE jk_main SET name = ?1, jktime = ?2, ddh = ?3, lc = ?4, qqqq1 = ?5, "
                                  "qqqq2 = ?6, fl = ?7, bs = ?8 WHERE id = ?9 AND userid = ?10"));
    if (!update.ok() || !before.values.bind(update, 1))
        return ChangeOutcome::Failed;
    update.bindInteger(9, before.id);
    update.bindInteger(10, m_ledgerId);
    if (update.run().rows != 1)
        return ChangeOutcome::Failed;
    if (!transaction.commit())
        return m_db.isBusy() ? ChangeOutcome::Busy : ChangeOutcome::Failed;
    return ChangeOutcome::Done;
}

// Puts the loans with these bin ids back, together with their repayments. False can come after
// some loans were already moved, and counts then includes them, so the caller has to run this in a
// transaction and roll it back. Counts are added to what the caller passes in.
bool LoanStore::restoreFromBin(const QVector<qint64>& binIds, RestoreCounts* counts) {
    Query take = m_db.batch(QStringLiteral("DELETE FROM recycle_jk_main WHERE binid = ? AND userid = ? RETURNING id, "
                                           "name, jktime, ddh, lc, qqqq1, qqqq2, fl, bs"));
    Query loanTaken = m_db.batch(QStringLiteral("SELECT 1 FROM jk_main WHERE id = ?"));
    Query put = m_db.batch(QStringLiteral("INSERT INTO jk_main (id, userid, name, jktime, ddh, lc, qqqq1, qqqq2, fl, "
                                          "bs) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)") +
                           m_db.dialect().returningId(u"id"));
    Query takeRepayments = m_db.batch(QStringLiteral("DELETE FROM recycle_hk_list WHERE loanbin = ? AND userid = ? "
                                                     "RETURNING id, name, hktime, hkqqqq, fl, bs"));
    Query repaymentTaken = m_db.batch(QStringLiteral("SELECT 1 FROM hk_list WHERE id = ?"));
    Query putRepayment = m_db.batch(QStringLiteral("INSERT INTO hk_list (id, userid, name, jkid, hktime, hkqqqq, fl, "
                                                   "bs) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    // All six statements are checked before the first one changes anything.
    for (const Query* q : {&take, &loanTaken, &put, &takeRepayments, &repaymentTaken, &putRepayment}) {
        if (!q->ok())
            return false;
    }
    take.bindInteger(2, m_ledgerId);
    put.bindInteger(2, m_ledgerId);
    takeRepayments.bindInteger(2, m_ledgerId);
    putRepayment.bindInteger(2, m_ledgerId);

    // Binds the old id when no row of the table holds it now (in any ledger: ids are the table's),
    // else NULL for a new one; false when the lookup failed.
    auto bindId = [counts](Query& insert, const Cell& id, Query& lookup) {
        // An id that is not stored as an integer cannot be kept, so the row gets a new one without
        // a look-up.
        bool keep = id.kind == Cell::Kind::Integer;
        if (keep) {
            lookup.bindInteger(1, id.integer);
            const bool found = lookup.next();
            const bool failed = !lookup.ok();
            lookup.reset();
            if (failed)
                return false;
            keep = !found;
        }
        // Loans and repayments share this counter.
        if (!keep)
            ++counts->newIds;
        return keep ? insert.bind(1, id) : insert.bindNull(1);
    };

    for (qint64 binId : binIds) {
        take.bindInteger(1, binId);
        if (!take.next()) {
            // A bin id that is not there, or belongs to another ledger, is passed over; only a
            // failed statement ends the restore.
            const bool failed = !take.ok();
            take.reset();
            if (failed)
                return false;
            continue;
        }
        bool ok = bindId(put, take.cell(0), loanTaken);
        // Parameter 2 is the ledger, so name, column 1, goes to 3 and bs, column 8, to 10.
        for (int c = 1; c < 9 && ok; ++c)
            ok = put.bind(2 + c, take.cell(c));
        ok = ok && !take.next() && take.ok();
        take.reset();
        const RunResult inserted = ok ? put.run() : RunResult();
        if (!inserted.ok)
            return false;
        ++counts->loans;
        // May differ from the id the loan had before. If loan 12 comes back as 40 because 12 is in
        // use, its repayments get jkid 40 through the binding below.
        const qint64 loanId = inserted.id;

        takeRepayments.bindInteger(1, binId);
        putRepayment.bindInteger(4, loanId);
        bool read = false;
        // After a failed bind or insert ok stops the loop before another step, and read is still
        // true from the last row, so the test below fails as well.
        while (ok && (read = takeRepayments.next())) {
            ok = bindId(putRepayment, takeRepayments.cell(0), repaymentTaken);
            // Parameter 4, jkid, is left out: it was bound to the new loan id before the loop.
            static constexpr int kParameter[] = {3, 5, 6, 7, 8}; // name, hktime, hkqqqq, fl, bs
            for (int c = 1; c < 6 && ok; ++c)
                ok = putRepayment.bind(kParameter[c - 1], takeRepayments.cell(c));
            ok = ok && putRepayment.run().ok;
            if (ok)
                ++counts->repayments;
        }
        const bool ended = !read && takeRepayments.ok();
        takeRepayments.reset();
        if (!ok || !ended)
            return false;
    }
    return true;
}

// The sum is added up from the rows that are returned, so the two agree. list.loan has id 0 when
// the loan was not found.
LoanStore::RepaymentList LoanStore::readRepayments(qint64 loanId) {
    RepaymentList list;
    list.loan = loan(loanId);
    Query q =
        m_db.query(QStringLiteral("SELECT ") + kRepaymentColumns +
                       QStringLiteral(" FROM hk_list WHERE userid = ? AND jkid = ? ORDER BY hktime DESC, id DESC"),
                   {m_ledgerId, loanId});
    while (q.next()) {
        list.rows.append(repaymentFromRow(q));
        list.sum += list.rows.constLast().amount;
    }
    return list;
}

// Lowers the loan's outstanding amount and adds the repayment in one transaction: 400 outstanding
// and a repayment of 150 leave 250. result.repayment starts as the caller's record and gets its id
// before the commit, so it counts only with the outcome Done.
LoanStore::MoneyResult LoanStore::registerRepayment(const RepaymentRecord& repayment) {
    MoneyResult result;
    result.repayment = repayment;
    Transaction transaction(m_db);
    if (!transaction.active())
        return result;
    LoanRecord before;
    // readLoan rather than loan(), so that a failed read is not reported as LoanGone.
    if (!readLoan(repayment.loanId, &before))
        return result;
    if (before.id == 0) {
        result.outcome = Outcome::LoanGone;
        return result;
    }
    if (m_db.run(QStringLiteral("UPDATE jk_main SET qqqq2 = ? WHERE id = ? AND userid = ?"),
                 {storedOutstanding(before.outstanding - repayment.amount), repayment.loanId, m_ledgerId})
            .rows != 1)
        return result;
    const RunResult inserted =
        m_db.run(QStringLiteral("INSERT INTO hk_list (userid, name, jkid, hktime, hkqqqq, fl, bs) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?)") +
                     m_db.dialect().returningId(u"id"),
                 {m_ledgerId, repayment.name, repayment.loanId, repayment.time, repayment.amount, repayment.account,
                  repayment.remark});
    if (inserted.rows != 1)
        return result;
    result.repayment.id = inserted.id;
    // Read back so that the caller gets the loan as it is now stored, rounding included.
    const LoanRecord after = loan(repayment.loanId);
    if (after.id == 0 || !transaction.commit())
        return result;
    result.loan = after;
    result.outcome = Outcome::Done;
    return result;
}

// The reverse of registerRepayment: deletes the repayment and adds its amount to the outstanding
// amount again, so 250 and a cancelled 150 give 400. The amount comes from the stored row, not
// from the caller.
LoanStore::MoneyResult LoanStore::cancelRepayment(qint64 loanId, qint64 repaymentId) {
    MoneyResult result;
    Transaction transaction(m_db);
    if (!transaction.active())
        return result;
    {
        Query q = m_db.query(QStringLiteral("SELECT ") + kRepaymentColumns +
                                 QStringLiteral(" FROM hk_list WHERE id = ? AND jkid = ? AND userid = ?"),
                             {repaymentId, loanId, m_ledgerId});
        // RepaymentGone is reported only when the query worked and found nothing; after an error
        // the outcome stays as it was.
        if (!q.next()) {
            if (q.ok())
                result.outcome = Outcome::RepaymentGone;
            return result;
        }
        result.repayment = repaymentFromRow(q);
    }
    if (m_db.run(QStringLiteral("DELETE FROM hk_list WHERE id = ? AND jkid = ? AND userid = ?"),
                 {repaymentId, loanId, m_ledgerId})
            .rows != 1)
        return result;
    LoanRecord before;
    if (!readLoan(loanId, &before))
        return result;
    // The repayment is already deleted at this point, but the return comes before the commit.
    if (before.id == 0) {
        result.outcome = Outcome::LoanGone;
        return result;
    }
    if (m_db.run(QStringLiteral("UPDATE jk_main SET qqqq2 = ? WHERE id = ? AND userid = ?"),
                 {storedOutstanding(before.outstanding + result.repayment.amount), loanId, m_ledgerId})
            .rows != 1)
        return result;
    const LoanRecord after = loan(loanId);
    if (after.id == 0 || !transaction.commit())
        return result;
    result.loan = after;
    result.outcome = Outcome::Done;
    return result;
}
