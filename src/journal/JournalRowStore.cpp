/*
 * Keeps the list's rows in fixed-size chunks and makes cell texts from them on demand. Rows hold
 * packed times, amounts and indexes into a shared pool of texts, so a repeated text is stored
 * once. append takes batches in, and removeRows closes gaps in place. An edit goes into a side
 * table by record id and sets a flag on the row; cell texts, amounts and dates look there first.
 * The balance instead reads the row's own amounts, which follow an edit only when refreshBalances
 * copies them over.
 */
#include "journal/JournalRowStore.h"

#include "storage/DateTimeText.h"
#include "storage/NumberText.h"

#include <QDate>
#include <cmath>
#include <cstring>

namespace {

// Amounts this close to zero count as zero in colouring modes 3 and 4, so a tiny floating-point
// remainder does not highlight a row.
constexpr double kTolerance = 1e-7;

struct Packed {
    int year, month, day, hour, minute, second;
};

// Splits a time stored as the decimal number yyyyMMddHHmmss: 20240305140709 gives 2024, 3, 5, 14,
// 7, 9.
Packed unpack(qint64 p) {
    return {int(p / 10000000000LL), int(p / 100000000 % 100), int(p / 1000000 % 100),
            int(p / 10000 % 100),   int(p / 100 % 100),       int(p % 100)};
}

// Fills the field from its last digit backwards, padding with zeros, then moves out past it: 7 in
// width 2 gives "07". The value must not be negative, and digits beyond the width are dropped.
void putDigits(char16_t*& out, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    out += width;
}

// "yyyy-MM-dd", also with one-digit month or day or "/" between; 0 when it is no date.
qint64 readDateKey(const QString& text) {
    // Everything before the first blank, or the whole text when it has none.
    const QString datePart = text.section(QLatin1Char(' '), 0, 0);
    int fields[3] = {0, 0, 0};
    int field = 0;
    int digits = 0;
    for (const QChar c : datePart) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            // The digit limit also keeps the numbers small enough for int.
            if (++digits > (field == 0 ? 4 : 2))
                return 0;
            fields[field] = fields[field] * 10 + (c.unicode() - u'0');
        } else if ((c == QLatin1Char('-') || c == QLatin1Char('/')) && field < 2 && digits > 0) {
            ++field;
            digits = 0;
        } else {
            return 0;
        }
    }
    // A text that ends in a separator, such as "2024-3-", has digits at 0 here; the calendar check
    // refuses dates such as 2023-02-30.
    if (field != 2 || digits == 0 || !QDate::isValid(fields[0], fields[1], fields[2]))
        return 0;
    // "2024/3/5" gives 20240305, the same form that dateKey cuts from a packed time, so both kinds
    // of row can share a run.
    return qint64(fields[0]) * 10000 + fields[1] * 100 + fields[2];
}

} // namespace

JournalRowStore::JournalRowStore() {
    clear();
}

void JournalRowStore::clear() {
    m_chunks.clear();
    m_chunkSource = {};
    m_size = 0;
    // Index 0 must exist from the start: a row whose time is 0 reads its text there.
    m_texts = {QString()};
    m_arenas.clear();
    m_edited.clear();
    m_unsortable = 0;
}

void JournalRowStore::append(JournalBatch&& batch) {
    // Texts and arenas stay, because replacing rows can still use earlier text indexes and remark
    // pointers.
    if (batch.replace != JournalBatch::Replace::None) {
        m_chunks.clear();
        m_chunkSource = {};
        m_size = 0;
        m_edited.clear();
        m_unsortable = 0;
    }
    // One batch with an unsortable value blocks the column until the rows are replaced or cleared.
    m_unsortable |= batch.unsortableColumns;
    // Consecutive batches may carry the same arena; comparing with the last one keeps it from
    // being listed and counted twice.
    if (batch.arena && (m_arenas.empty() || m_arenas.back() != batch.arena))
        m_arenas.push_back(std::move(batch.arena));
    // Batches carry their new texts in order; a gap (a lost batch) is filled with empty texts.
    m_texts.resize(batch.firstTextIndex);
    // After the resize the new texts land exactly at firstTextIndex. With 5 texts held and a first
    // index of 7, indexes 5 and 6 become empty texts.
    m_texts.append(batch.newTexts);

    int left = batch.rowCount;
    for (JournalChunk& chunk : batch.chunks) {
        // Only the batch's last chunk may be partly filled: 10000 rows come as 8192 and 1808.
        const int inChunk = std::min(left, kJournalChunkRows);
        left -= inChunk;
        // row() finds a row by shift and mask alone, so every chunk before the last must be full.
        // A chunk can be taken over only when the row count stands on a chunk boundary.
        if ((size_t(m_size) & kChunkMask) == 0) {
            // The usual case: the chunk becomes part of the list as it is.
            m_chunks.push_back(std::move(chunk));
            m_size += inChunk;
            continue;
        }
        // Otherwise the rows are copied one by one. With 8000 rows held, the first 192 fill the
        // open chunk and the next one starts a new chunk.
        for (int i = 0; i < inChunk; ++i) {
            if ((size_t(m_size) & kChunkMask) == 0)
                m_chunks.push_back(m_chunkSource.next());
            mutableRow(m_size++) = chunk.rows[i];
        }
    }
}

// The flag spares unedited rows the hash look-up. The pointer leads into m_edited, so it must not
// be kept across a change of that table.
const JournalRowStore::EditedRow* JournalRowStore::edited(const JournalRow& r) const {
    if (!(r.flags & JournalRowFlag::Edited))
        return nullptr;
    const auto it = m_edited.constFind(r.id);
    return it == m_edited.cend() ? nullptr : &*it;
}

QString JournalRowStore::timeText(const JournalRow& r, const QString& timeMode) const {
    const bool dateOnly = timeMode == QLatin1String("c");
    const bool withWeekday = timeMode == QLatin1String("b");
    // A time that is not packed is stored as a negated pool index: -5 means m_texts[5], and 0 the
    // empty text.
    if (r.time <= 0) {
        const QString stored = poolText(quint32(-r.time));
        if (dateOnly)
            return textBefore(stored, QStringLiteral(" "));
        if (withWeekday)
            return textBefore(stored, QStringLiteral(" ")) + QLatin1Char(' ') + weekdayName(parseDateTime(stored));
        return stored;
    }
    const Packed p = unpack(r.time);
    // Exactly the length of "yyyy-MM-dd HH:mm:ss"; the first 10 characters are the date.
    char16_t buffer[19];
    char16_t* out = buffer;
    putDigits(out, p.year, 4);
    *out++ = u'-';
    putDigits(out, p.month, 2);
    *out++ = u'-';
    putDigits(out, p.day, 2);
    if (dateOnly)
        return QString::fromUtf16(buffer, 10);
    if (withWeekday)
        return QString::fromUtf16(buffer, 10) + QLatin1Char(' ') + weekdayName(QDate(p.year, p.month, p.day));
    *out++ = u' ';
    putDigits(out, p.hour, 2);
    *out++ = u':';
    putDigits(out, p.minute, 2);
    *out++ = u':';
    putDigits(out, p.second, 2);
    return QString::fromUtf16(buffer, 19);
}

QString JournalRowStore::text(int i, int column, const QString& timeMode) const {
    const JournalRow& r = row(i);
    // These three columns are answered before the edit look-up, so an edit leaves them as they
    // were.
    if (column == IdColumn)
        return QString::number(r.id);
    if (column == NumberColumn)
        return QString::number(r.number);
    if (column == BalanceColumn)
        return amountText(r.income - r.expense);
    // An edited time is returned as it was entered; timeMode has no effect on it.
    if (const EditedRow* e = edited(r)) {
        switch (column) {
        case TimeColumn:
            return e->time;
        case CategoryColumn:
            return e->category;
        case IncomeColumn:
            return e->income;
        case ExpenseColumn:
            return e->expense;
        case AccountColumn:
            return e->account;
        case HandlerColumn:
            return e->handler;
        case RemarkColumn:
            return e->remark;
        default:
            return {};
        }
    }
    switch (column) {
    case TimeColumn:
        return timeText(r, timeMode);
    case CategoryColumn:
        return poolText(r.category);
    case IncomeColumn:
        return amountText(r.income);
    case ExpenseColumn:
        return amountText(r.expense);
    case AccountColumn:
        return poolText(r.account);
    case HandlerColumn:
        return poolText(r.handler);
    case RemarkColumn:
        // The length is passed along, so the remark bytes need no terminating zero.
        return QString::fromUtf8(r.remark, qsizetype(r.remarkBytes));
    default:
        return {};
    }
}

JournalRowTexts JournalRowStore::rowTexts(int i, const QString& timeMode) const {
    JournalRowTexts t;
    t.id = text(i, IdColumn, timeMode);
    t.time = text(i, TimeColumn, timeMode);
    t.category = text(i, CategoryColumn, timeMode);
    t.income = text(i, IncomeColumn, timeMode);
    t.expense = text(i, ExpenseColumn, timeMode);
    t.account = text(i, AccountColumn, timeMode);
    t.handler = text(i, HandlerColumn, timeMode);
    t.remark = text(i, RemarkColumn, timeMode);
    return t;
}

// Keeps the amounts both as texts for the cells and as numbers for sums and colouring. The row's
// own amounts are left alone, which is why the balance does not move yet.
void JournalRowStore::updateRowTexts(int i, const JournalRowTexts& t) {
    JournalRow& r = mutableRow(i);
    EditedRow e{t.time,
                t.category,
                t.income,
                t.expense,
                t.account,
                t.handler,
                t.remark,
                readNumber(t.income),
                readNumber(t.expense)};
    // A second edit of the same record replaces the first. The key is the record id, not the
    // position, so the edit stays with its row when removeRows shifts it.
    m_edited.insert(r.id, std::move(e));
    r.flags |= JournalRowFlag::Edited;
}

double JournalRowStore::income(int i) const {
    const JournalRow& r = row(i);
    const EditedRow* e = edited(r);
    return e ? e->incomeValue : r.income;
}

double JournalRowStore::expense(int i) const {
    const JournalRow& r = row(i);
    const EditedRow* e = edited(r);
    return e ? e->expenseValue : r.expense;
}

// With expense 30 and income edited from 100 to 80, the balance goes from 70 to 50 here. The edit
// entries remain, so the cells keep showing the edited texts.
void JournalRowStore::refreshBalances() {
    if (m_edited.isEmpty())
        return;
    for (int i = 0; i < m_size; ++i) {
        JournalRow& r = mutableRow(i);
        if (const EditedRow* e = edited(r)) {
            r.income = e->incomeValue;
            r.expense = e->expenseValue;
        }
    }
}

qint64 JournalRowStore::dateKey(int i) const {
    const JournalRow& r = row(i);
    if (const EditedRow* e = edited(r))
        return readDateKey(e->time);
    if (r.time <= 0)
        return readDateKey(poolText(quint32(-r.time)));
    const Packed p = unpack(r.time);
    // Dropping the six time digits turns 20240305140709 into 20240305; an impossible date becomes
    // 0.
    return QDate::isValid(p.year, p.month, p.day) ? r.time / 1000000 : 0;
}

void JournalRowStore::applyColouring(int mode) {
    constexpr quint8 kDefault = 1;
    constexpr quint8 kHighlight = 2;
    // Without edits the amounts are the rows' own: no look-up per row.
    const bool anyEdited = !m_edited.isEmpty();
    // Mode 2: runs of neighbouring rows with one date; every second run, the first one not.
    // A date that cannot be read counts as "no date", so neighbouring unreadable dates form one run.
    qint64 runDate = 0;
    // Dates A, A, B, C count as 1, 1, 2, 3, so only B is highlighted.
    int runCounter = 0;
    for (int i = 0; i < m_size; ++i) {
        JournalRow& r = mutableRow(i);
        bool highlight = false;
        switch (mode) {
        case 1:
            highlight = (i & 1) == 0;
            break;
        case 2: {
            const qint64 date = dateKey(i);
            // The test for the first row matters when its date is 0, which equals the initial
            // runDate: without it the counter would stay at 0, an even number, and the first run
            // would be highlighted.
            if (i == 0 || date != runDate) {
                ++runCounter;
                runDate = date;
            }
            highlight = (runCounter & 1) == 0;
            break;
        }
        case 3:
            highlight = std::fabs(anyEdited ? expense(i) : r.expense) > kTolerance;
            break;
        case 4:
            highlight = std::fabs(anyEdited ? income(i) : r.income) > kTolerance;
            break;
        default:
            break;
        }
        r.colour = highlight ? kHighlight : kDefault;
    }
}

// Moves the kept rows down over the gaps. Removing 1 and 3 from six rows copies row 2 to 1, 4 to 2
// and 5 to 3, leaving four.
void JournalRowStore::removeRows(const std::vector<int>& sortedRows) {
    if (sortedRows.empty())
        return;
    size_t next = 0;
    int write = sortedRows.front();
    for (int read = sortedRows.front(); read < m_size; ++read) {
        // Only one pending position is compared, so a repeated or out-of-order position would stop
        // the matching of all later ones.
        if (next < sortedRows.size() && sortedRows[next] == read) {
            ++next;
            const JournalRow& gone = row(read);
            // Dropping the entry with its row lets canSortInMemory become true again once no
            // edited row is left.
            if (gone.flags & JournalRowFlag::Edited)
                m_edited.remove(gone.id);
            continue;
        }
        if (write != read)
            mutableRow(write) = row(read);
        ++write;
    }
    m_size = write;
    // Rounds up to whole chunks: 8192 rows need one, 8193 need two, none need none.
    const size_t chunksNeeded = (size_t(m_size) + kChunkMask) >> kChunkBits;
    m_chunks.resize(chunksNeeded);
}

// The sort reads the rows' own values, not the edit table, so a single edit rules it out for every
// column.
bool JournalRowStore::canSortInMemory(int column) const {
    return column >= 1 && column <= 8 && m_edited.isEmpty() && !(m_unsortable & journalColumnBit(column));
}

size_t JournalRowStore::memoryBytes() const {
    // Chunks are carved from large blocks; count the blocks once.
    size_t bytes = 0;
    const LargeBlock* lastBlock = nullptr;
    for (const JournalChunk& chunk : m_chunks) {
        if (chunk.block.get() != lastBlock)
            bytes += chunk.block->size();
        lastBlock = chunk.block.get();
    }
    for (const auto& arena : m_arenas)
        bytes += arena->bytesReserved();
    // Counts two bytes for each UTF-16 unit; spare capacity of the strings is not included.
    for (const QString& t : m_texts)
        bytes += sizeof(QString) + size_t(t.size()) * 2;
    return bytes;
}
