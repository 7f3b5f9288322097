#include "export/JournalTable.h"

#include "export/GbkTable.h"
#include "storage/NumberText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Remarks are encoded this many rows at a time, in the order they lie in memory; the same as the
// writers' runs of rows (TableFile.cpp), so that a block serves one run.
constexpr qint64 kRemarkBlockRows = 16384;
// Remarks asked from memory ahead of their encoding.
constexpr size_t kPrefetchAhead = 16;

inline void prefetch(const char* address) {
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

struct RemarkPlace {
    quintptr address;
    qint32 row; // in the block
    quint32 bytes;
};

// Sorts by address, a few bits at a time from the lowest on; passes stop at the highest bit in
// which the addresses differ.
void radixSort(std::vector<RemarkPlace>& items, std::vector<RemarkPlace>& scratch) {
    if (items.size() < 2)
        return;
    const quintptr first = items.front().address;
    quintptr differ = 0;
    for (const auto& item : items)
        differ |= item.address ^ first;
    constexpr int kBits = 11;
    constexpr size_t kBuckets = size_t(1) << kBits;
    scratch.resize(items.size());
    for (int shift = 0; shift < int(sizeof(quintptr) * 8) && (differ >> shift) != 0; shift += kBits) {
        std::array<size_t, kBuckets> counts{};
        for (const auto& item : items)
            ++counts[(item.address >> shift) & (kBuckets - 1)];
        size_t start = 0;
        for (size_t& c : counts) {
            const size_t n = c;
            c = start;
            start += n;
        }
        for (const auto& item : items)
            scratch[counts[(item.address >> shift) & (kBuckets - 1)]++] = item;
        items.swap(scratch);
    }
}

// A time packed as yyyyMMddHHmmss, as "yyyy-MM-dd HH:mm:ss" cut to length.
char* putPackedTime(char* p, qint64 packed, int length) {
    char digits[14];
    for (int i = 13; i >= 0; --i) {
        digits[i] = char('0' + packed % 10);
        packed /= 10;
    }
    const char text[19] = {digits[0],  digits[1],  digits[2], digits[3],  '-',       digits[4], digits[5],
                           '-',        digits[6],  digits[7], ' ',        digits[8], digits[9], ':',
                           digits[10], digits[11], ':',       digits[12], digits[13]};
    std::memcpy(p, text, size_t(length));
    return p + length;
}

} // namespace

class JournalEncoder : public ExportTable::Encoder {
public:
    explicit JournalEncoder(const JournalTable& table) : m_table(table), m_rows(table.m_rows), m_text(table) {}
    void appendGbk(ByteOut& out, qint64 row, int column, bool csv) override;
    void appendCsvLine(ByteOut& out, qint64 row, int columns) override;

private:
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
    QByteArray m_remarkBytes;
    std::vector<std::pair<qint64, qint32>> m_remarkSpans;
    std::vector<RemarkPlace> m_remarkOrder;
    std::vector<RemarkPlace> m_sortScratch;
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

void JournalEncoder::appendPoolText(ByteOut& out, quint32 index, bool csv) {
    const QList<QString>& texts = m_rows.texts();
    if (index >= quint32(texts.size()))
        return;
    if (m_spans.empty() || csv != m_bytesCsv) {
        m_bytes.clear();
        m_spans.assign(size_t(texts.size()), {qint64(-1), 0});
        m_bytesCsv = csv;
    }
    auto& span = m_spans[index];
    if (span.first < 0) {
        span.first = m_bytes.size();
        GbkTable::append(m_bytes, texts.at(index), csv);
        span.second = qint32(m_bytes.size() - span.first);
    }
    out.append(m_bytes.constData() + span.first, span.second);
}

void JournalEncoder::encodeRemarks(qint64 first, bool csv) {
    const qint64 end = std::min<qint64>(first + kRemarkBlockRows, m_rows.size());
    m_remarkFirst = first;
    m_remarkCsv = csv;
    m_remarkSpans.assign(size_t(end - first), {qint64(0), 0});
    m_remarkOrder.clear();
    for (qint64 row = first; row < end; ++row) {
        const JournalRow& r = m_rows.row(int(row));
        if (r.flags & JournalRowFlag::Edited)
            m_remarkSpans[size_t(row - first)].first = -1;
        else if (r.remarkBytes > 0)
            m_remarkOrder.push_back({quintptr(r.remark), qint32(row - first), r.remarkBytes});
    }
    // The remarks lie in the order they were read from the database, which is seldom the order
    // of the list: read in address order, they come from memory many times faster.
    radixSort(m_remarkOrder, m_sortScratch);
    ByteOut bytes(m_remarkBytes);
    bytes.truncate(0);
    const size_t count = m_remarkOrder.size();
    for (size_t k = 0; k < count; ++k) {
        if (k + kPrefetchAhead < count) {
            const auto* ahead = reinterpret_cast<const char*>(m_remarkOrder[k + kPrefetchAhead].address);
            prefetch(ahead);
            prefetch(ahead + 64);
        }
        const RemarkPlace& place = m_remarkOrder[k];
        const qsizetype start = bytes.size();
        if (char* written = GbkTable::putUtf8(bytes.room(GbkTable::maxUtf8Bytes(place.bytes)),
                                              reinterpret_cast<const char*>(place.address), place.bytes, csv)) {
            bytes.advance(written);
            m_remarkSpans[size_t(place.row)] = {start, qint32(bytes.size() - start)};
        } else {
            m_remarkSpans[size_t(place.row)].first = -1;
        }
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
}

void JournalEncoder::appendCell(ByteOut& out, const JournalRow& r, qint64 row, int column, bool csv) {
    switch (column + 1) {
    case JournalRowStore::NumberColumn:
        out.advance(putInteger(out.room(24), r.number));
        return;
    case JournalRowStore::TimeColumn:
        if (r.time > 0 && m_table.m_timeLength > 0)
            out.advance(putPackedTime(out.room(19), r.time, m_table.m_timeLength));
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
        if (row < m_remarkFirst || row >= m_remarkFirst + qint64(m_remarkSpans.size()) || csv != m_remarkCsv)
            encodeRemarks(row - row % kRemarkBlockRows, csv);
        const auto [start, length] = m_remarkSpans[size_t(row - m_remarkFirst)];
        if (start < 0)
            m_text.appendGbk(out, row, column, csv);
        else
            out.append(m_remarkBytes.constData() + start, length);
        return;
    }
    default:
        m_text.appendGbk(out, row, column, csv);
        return;
    }
}
