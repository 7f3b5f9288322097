#include "export/JournalTable.h"

#include "export/BufferPool.h"
#include "export/GbkTable.h"
#include "export/XlsWriter.h"
#include "storage/NumberText.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Remarks are encoded this many rows at a time; the same as the writers' runs of rows
// (TableFile.cpp), so that a block serves one run.
constexpr qint64 kRemarkBlockRows = 4096;
// Remarks asked from memory ahead of their copy.
constexpr size_t kPrefetchAhead = 16;

inline void prefetch(const char* address) {
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// A remark up to this long is copied in one fixed-size piece where the bytes after it lie in the
// same page of memory; the copy's target has that many bytes to spare, which also lets the
// copies be encoded with padding (GbkTable.h).
constexpr quint32 kRemarkCopyBytes = 128;
static_assert(kRemarkCopyBytes >= GbkTable::kUtf8Padding);

#if defined(__SANITIZE_ADDRESS__)
// The address checker would report the bytes read past a remark.
constexpr bool kReadPastRemarks = false;
#else
constexpr bool kReadPastRemarks = true;
#endif

inline char* copyRemark(char* p, const char* text, quint32 bytes) {
    constexpr quintptr kPage = 4096;
    if (kReadPastRemarks && bytes <= kRemarkCopyBytes && (quintptr(text) & (kPage - 1)) <= kPage - kRemarkCopyBytes)
        std::memcpy(p, text, kRemarkCopyBytes);
    else
        std::memcpy(p, text, bytes);
    return p + bytes;
}

// Room for n items, its pages mapped at once (ByteOut.h).
template <typename T> void reserveMapped(std::vector<T>& items, size_t n) {
    if (items.capacity() >= n)
        return;
    items.reserve(n);
    prefault(items.data(), n * sizeof(T));
}

struct RemarkPlace {
    const char* text;
    qint32 row; // in the block
    quint32 bytes;
};

// The text of the date last written: a list in time order has many rows a day.
struct DateText {
    quint32 date = ~quint32(0); // yyyyMMdd; none yet
    char text[16] = {};         // "yyyy-MM-dd " and room
};

// A time packed as yyyyMMddHHmmss, as "yyyy-MM-dd HH:mm:ss" cut to length (19 or 10); 19 bytes
// of room at p.
char* putPackedTime(char* p, qint64 packed, int length, DateText& last) {
    const auto date = quint32(packed / 1000000);
    const auto clock = quint32(packed % 1000000);
    if (date != last.date) {
        char* text = last.text;
        putDigitPair(text, date / 1000000 % 100);
        putDigitPair(text + 2, date / 10000 % 100);
        text[4] = '-';
        putDigitPair(text + 5, date / 100 % 100);
        text[7] = '-';
        putDigitPair(text + 8, date % 100);
        text[10] = ' ';
        last.date = date;
    }
    std::memcpy(p, last.text, 16);
    putDigitPair(p + 11, clock / 10000);
    p[13] = ':';
    putDigitPair(p + 14, clock / 100 % 100);
    p[16] = ':';
    putDigitPair(p + 17, clock % 100);
    return p + length;
}

// Bytes that may be read past a text's end and written past a cell's end when copying it: the
// encoded texts and the rows' room are followed by that many bytes to spare.
constexpr qsizetype kCopySlack = 64;

// memcpy for the pieces of a row: a text up to kCopySlack bytes in one fixed-size copy, so that
// the length of a text costs no branch, which random lengths would mostly mispredict.
inline char* putBytes(char* p, const char* s, qsizetype n) {
    static_assert(kCopySlack == 64);
    if (n <= 16) {
        std::memcpy(p, s, 16);
    } else if (n <= 64) {
        std::memcpy(p, s, 32);
        std::memcpy(p + 32, s + 32, 32);
    } else {
        std::memcpy(p, s, size_t(n));
    }
    return p + n;
}

struct Piece {
    const char* data;
    qsizetype size;
};

// The cells of a row whose cells all have their bytes at hand, from p on, the balance with
// balance; cell(p, column, put) writes a cell around the bytes that put(p) writes.
template <typename Cell>
char* putRow(char* p, const JournalRow& r, int timeLength, DateText& date, const Piece (&texts)[4], bool balance,
             const Cell& cell) {
    p = cell(p, 0, [&](char* q) { return putInteger(q, r.number); });
    p = cell(p, 1, [&](char* q) { return putPackedTime(q, r.time, timeLength, date); });
    p = cell(p, 2, [&](char* q) { return putBytes(q, texts[0].data, texts[0].size); });
    p = cell(p, 3, [&](char* q) { return putAmountText(q, r.income); });
    p = cell(p, 4, [&](char* q) { return putAmountText(q, r.expense); });
    p = cell(p, 5, [&](char* q) { return putBytes(q, texts[1].data, texts[1].size); });
    p = cell(p, 6, [&](char* q) { return putBytes(q, texts[2].data, texts[2].size); });
    p = cell(p, 7, [&](char* q) { return putBytes(q, texts[3].data, texts[3].size); });
    if (balance)
        p = cell(p, 8, [&](char* q) { return putAmountText(q, r.income - r.expense); });
    return p;
}

// The most bytes putRow writes besides the texts' own: number, time, amounts, 12 per cell and
// the slack of a copy.
constexpr qsizetype kRowBytesBesideTexts = 24 + 19 + 3 * kMaxAmountTextBytes + 9 * 12 + 2 + kCopySlack;

} // namespace

class JournalEncoder : public ExportTable::Encoder {
public:
    explicit JournalEncoder(const JournalTable& table) : m_table(table), m_rows(table.m_rows), m_text(table) {
        m_bytes.reserve(kCopySlack);
    }
    void appendGbk(ByteOut& out, qint64 row, int column, bool csv) override;
    void appendCsvLine(ByteOut& out, qint64 row, int columns) override;
    void appendXlsRow(ByteOut& out, qint64 row, int columns) override;

private:
    // The bytes of the row's four texts (category, account, handler, remark) for a row that
    // putRow can write: not edited, a standard time, every list column; false otherwise.
    bool rowTexts(const JournalRow& r, qint64 row, int columns, bool csv, Piece (&texts)[4]);
    // Encodes the distinct text once; its start and length in m_bytes.
    const std::pair<qint64, qint32>& poolSpan(quint32 index, bool csv) {
        if (csv == m_bytesCsv && index < m_spans.size() && m_spans[index].first >= 0)
            return m_spans[index];
        return encodePoolText(index, csv);
    }
    const std::pair<qint64, qint32>& encodePoolText(quint32 index, bool csv);
    void remarksFor(qint64 row, bool csv);
    void appendCell(ByteOut& out, const JournalRow& r, qint64 row, int column, bool csv);
    void appendPoolText(ByteOut& out, quint32 index, bool csv);
    void encodeRemarks(qint64 first, bool csv);

    const JournalTable& m_table;
    const JournalRowStore& m_rows;
    TextEncoder m_text; // for the cells that need their text made
    // GBK of the distinct texts as far as met, cleaned for CSV with m_bytesCsv: start and length
    // in m_bytes; start -1 while not encoded.
    QByteArray m_bytes;
    std::vector<std::pair<qint64, qint32>> m_spans;
    bool m_bytesCsv = false;
    // GBK of the remarks of a block of rows: start and length in m_remarkBytes by row from
    // m_remarkFirst on; start -1 for the rows whose remark needs its text made.
    qint64 m_remarkFirst = 0;
    bool m_remarkCsv = false;
    BufferPool::Lease m_remarkBytes;
    std::vector<std::pair<qint64, qint32>> m_remarkSpans;
    std::vector<RemarkPlace> m_remarkPlaces;
    DateText m_date;
    BufferPool::Lease m_remarkUtf8; // the block's remarks copied together
};

JournalTable::JournalTable(const JournalRowStore& rows, const QStringList& titles, const QList<int>& widths,
                           const QString& timeMode)
    : m_rows(rows), m_titles(titles), m_widths(widths), m_timeMode(timeMode),
      m_timeLength(timeMode == QLatin1String("b")   ? 0
                   : timeMode == QLatin1String("c") ? 10
                                                    : 19) {}

std::unique_ptr<ExportTable::Encoder> JournalTable::encoder() const {
    return std::make_unique<JournalEncoder>(*this);
}

const std::pair<qint64, qint32>& JournalEncoder::encodePoolText(quint32 index, bool csv) {
    const QList<QString>& texts = m_rows.texts();
    if (m_spans.empty() || csv != m_bytesCsv) {
        m_bytes.clear();
        m_bytes.reserve(kCopySlack);
        m_spans.assign(size_t(texts.size()), {qint64(-1), 0});
        m_bytesCsv = csv;
    }
    auto& span = m_spans[index];
    if (span.first < 0) {
        span.first = m_bytes.size();
        GbkTable::append(m_bytes, texts.at(index), csv);
        m_bytes.reserve(m_bytes.size() + kCopySlack);
        span.second = qint32(m_bytes.size() - span.first);
    }
    return span;
}

void JournalEncoder::appendPoolText(ByteOut& out, quint32 index, bool csv) {
    if (index >= quint32(m_rows.texts().size()))
        return;
    const auto [start, length] = poolSpan(index, csv);
    out.append(m_bytes.constData() + start, length);
}

void JournalEncoder::remarksFor(qint64 row, bool csv) {
    if (row < m_remarkFirst || row >= m_remarkFirst + qint64(m_remarkSpans.size()) || csv != m_remarkCsv)
        encodeRemarks(row - row % kRemarkBlockRows, csv);
}

bool JournalEncoder::rowTexts(const JournalRow& r, qint64 row, int columns, bool csv, Piece (&texts)[4]) {
    if ((r.flags & JournalRowFlag::Edited) ||
        (columns != JournalRowStore::RemarkColumn && columns != JournalRowStore::BalanceColumn) || r.time <= 0 ||
        m_table.m_timeLength == 0)
        return false;
    remarksFor(row, csv);
    const auto [remarkStart, remarkLength] = m_remarkSpans[size_t(row - m_remarkFirst)];
    if (remarkStart < 0)
        return false;
    const quint32 pool[3] = {r.category, r.account, r.handler};
    const auto poolSize = quint32(m_rows.texts().size());
    qint64 starts[3];
    qint32 lengths[3];
    for (int i = 0; i < 3; ++i) {
        const bool known = pool[i] < poolSize;
        const auto span = known ? poolSpan(pool[i], csv) : std::pair<qint64, qint32>{0, 0};
        starts[i] = span.first;
        lengths[i] = span.second;
    }
    // Pointers only once every text is encoded: encoding may move m_bytes.
    for (int i = 0; i < 3; ++i)
        texts[i] = {m_bytes.constData() + starts[i], lengths[i]};
    texts[3] = {m_remarkBytes.bytes().constData() + remarkStart, remarkLength};
    return true;
}

void JournalEncoder::encodeRemarks(qint64 first, bool csv) {
    const qint64 end = std::min<qint64>(first + kRemarkBlockRows, m_rows.size());
    m_remarkFirst = first;
    m_remarkCsv = csv;
    reserveMapped(m_remarkSpans, size_t(kRemarkBlockRows));
    reserveMapped(m_remarkPlaces, size_t(kRemarkBlockRows));
    m_remarkSpans.assign(size_t(end - first), {qint64(0), 0});
    m_remarkPlaces.clear();
    qsizetype total = 0;
    for (qint64 row = first; row < end; ++row) {
        const JournalRow& r = m_rows.row(int(row));
        if (r.flags & JournalRowFlag::Edited) {
            m_remarkSpans[size_t(row - first)].first = -1;
        } else if (r.remarkBytes > 0) {
            m_remarkPlaces.push_back({r.remark, qint32(row - first), r.remarkBytes});
            total += r.remarkBytes;
        }
    }
    // The remarks lie in the order they were read from the database, seldom the order of the list,
    // so nearly each one is a miss. Plain copies wait on no earlier one and keep many misses in
    // flight; encoding them where they lie would wait for each in turn.
    {
        ByteOut utf8(m_remarkUtf8.bytes());
        utf8.truncate(0);
        utf8.reserve(total + kRemarkCopyBytes);
        char* p = utf8.room(total + kRemarkCopyBytes);
        const size_t count = m_remarkPlaces.size();
        for (size_t k = 0; k < count; ++k) {
            if (k + kPrefetchAhead < count) {
                const RemarkPlace& ahead = m_remarkPlaces[k + kPrefetchAhead];
                prefetch(ahead.text);
                prefetch(ahead.text + ahead.bytes - 1);
            }
            const RemarkPlace& place = m_remarkPlaces[k];
            p = copyRemark(p, place.text, place.bytes);
        }
        utf8.advance(p);
    }
    ByteOut bytes(m_remarkBytes.bytes());
    bytes.truncate(0);
    bytes.reserve(GbkTable::maxUtf8Bytes(total) + kCopySlack);
    const char* text = m_remarkUtf8.bytes().constData();
    for (const RemarkPlace& place : m_remarkPlaces) {
        const qsizetype start = bytes.size();
        if (char* written =
                GbkTable::putPaddedUtf8(bytes.room(GbkTable::maxUtf8Bytes(place.bytes)), text, place.bytes, csv)) {
            bytes.advance(written);
            m_remarkSpans[size_t(place.row)] = {start, qint32(bytes.size() - start)};
        } else {
            m_remarkSpans[size_t(place.row)].first = -1;
        }
        text += place.bytes;
    }
}

void JournalEncoder::appendGbk(ByteOut& out, qint64 row, int column, bool csv) {
    const JournalRow& r = m_rows.row(int(row));
    if (r.flags & JournalRowFlag::Edited)
        m_text.appendGbk(out, row, column, csv);
    else
        appendCell(out, r, row, column, csv);
}

void JournalEncoder::appendCsvLine(ByteOut& out, qint64 row, int columns) {
    const JournalRow& r = m_rows.row(int(row));
    Piece texts[4];
    if (!rowTexts(r, row, columns, true, texts)) {
        if (r.flags & JournalRowFlag::Edited) {
            Encoder::appendCsvLine(out, row, columns);
            return;
        }
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                out.append(',');
            appendCell(out, r, row, c, true);
        }
        out.append("\r\n", 2);
        return;
    }
    char* p = out.room(kRowBytesBesideTexts + texts[0].size + texts[1].size + texts[2].size + texts[3].size);
    p = putRow(p, r, m_table.m_timeLength, m_date, texts, columns == JournalRowStore::BalanceColumn,
               [](char* q, int column, const auto& put) {
                   if (column > 0)
                       *q++ = ',';
                   return put(q);
               });
    p[0] = '\r';
    p[1] = '\n';
    out.advance(p + 2);
}

void JournalEncoder::appendXlsRow(ByteOut& out, qint64 row, int columns) {
    const JournalRow& r = m_rows.row(int(row));
    Piece texts[4];
    if (!rowTexts(r, row, columns, false, texts)) {
        Encoder::appendXlsRow(out, row, columns);
        return;
    }
    const auto fileRow = quint16(row + 1);
    char* p = out.room(kRowBytesBesideTexts + texts[0].size + texts[1].size + texts[2].size + texts[3].size);
    out.advance(putRow(p, r, m_table.m_timeLength, m_date, texts, columns == JournalRowStore::BalanceColumn,
                       [fileRow](char* q, int column, const auto& put) {
                           return XlsRecords::finishCellAt(q, put(q + XlsRecords::kLabelHeaderBytes), fileRow,
                                                           quint16(column));
                       }));
}

void JournalEncoder::appendCell(ByteOut& out, const JournalRow& r, qint64 row, int column, bool csv) {
    switch (column + 1) {
    case JournalRowStore::NumberColumn:
        out.advance(putInteger(out.room(24), r.number));
        return;
    case JournalRowStore::TimeColumn:
        if (r.time > 0 && m_table.m_timeLength > 0)
            out.advance(putPackedTime(out.room(19), r.time, m_table.m_timeLength, m_date));
        else
            m_text.appendGbk(out, row, column, csv);
        return;
    case JournalRowStore::CategoryColumn:
        appendPoolText(out, r.category, csv);
        return;
    case JournalRowStore::IncomeColumn:
        out.advance(putAmountText(out.room(kMaxAmountTextBytes), r.income));
        return;
    case JournalRowStore::ExpenseColumn:
        out.advance(putAmountText(out.room(kMaxAmountTextBytes), r.expense));
        return;
    case JournalRowStore::BalanceColumn:
        out.advance(putAmountText(out.room(kMaxAmountTextBytes), r.income - r.expense));
        return;
    case JournalRowStore::AccountColumn:
        appendPoolText(out, r.account, csv);
        return;
    case JournalRowStore::HandlerColumn:
        appendPoolText(out, r.handler, csv);
        return;
    case JournalRowStore::RemarkColumn: {
        remarksFor(row, csv);
        const auto [start, length] = m_remarkSpans[size_t(row - m_remarkFirst)];
        if (start < 0)
            m_text.appendGbk(out, row, column, csv);
        else
            out.append(m_remarkBytes.bytes().constData() + start, length);
        return;
    }
    default:
        m_text.appendGbk(out, row, column, csv);
        return;
    }
}
