/*
 * Puts journal rows in order without moving them during the sort. Each row is reduced to a small
 * entry of unsigned keys, the entries are sorted, and the rows are then copied into new chunks in
 * that order. Pool texts are compared by a rank worked out beforehand, and remarks by their first
 * bytes with a full comparison when those are equal. Descending order inverts the keys, while ties
 * put the highest record id first in both directions.
 */
#include "journal/JournalSort.h"

#include "journal/LargeBlock.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// The values are the list's column numbers; 0 is left out because it means no chosen column.
enum ListColumn { Number = 1, Time, Category, Income, Expense, Account, Handler, Remark };

// A row's place in the order: key and key2 as unsigned numbers, then the record id, newest first.
struct Entry {
    quint64 key;
    quint64 key2;
    quint64 newestFirst;
    // Position in the source view, used to reach the remark during comparison and to copy the row
    // afterwards.
    quint32 row;
};

// Doubles as unsigned integers of the same order; -0 equals 0 as in SQLite.
quint64 orderedBits(double value) {
    // Looks idle, but -0 also passes the test and loses its sign bit, which would otherwise place
    // it below 0.
    if (value == 0.0)
        value = 0.0;
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Negative numbers are inverted so that a larger magnitude sorts lower; the others get the top
    // bit and land above them. 1.0 becomes 0xBFF0000000000000 and -1.0 becomes 0x400FFFFFFFFFFFFF.
    return (bits >> 63) ? ~bits : bits | (quint64(1) << 63);
}

// Bytes from..from+count-1 of the text as a big-endian number, past its end zero bytes.
quint64 bytesKey(const char* text, quint32 length, quint32 from, quint32 count) {
    // The first byte ends up most significant, so the numbers compare as the bytes do: "AB" with a
    // count of 4 gives 0x41420000.
    quint64 key = 0;
    for (quint32 i = from; i < from + count; ++i)
        key = (key << 8) | (i < length ? quint8(text[i]) : 0);
    return key;
}

int compareBytes(const JournalRow& a, const JournalRow& b) {
    // When one remark begins with the other, the shorter comes first. With no common bytes memcmp
    // is skipped and neither pointer is read.
    const quint32 common = std::min(a.remarkBytes, b.remarkBytes);
    const int c = common ? std::memcmp(a.remark, b.remark, common) : 0;
    if (c != 0)
        return c;
    return a.remarkBytes < b.remarkBytes ? -1 : (a.remarkBytes > b.remarkBytes ? 1 : 0);
}

// Rank of every distinct text in the order of its UTF-8 bytes.
std::vector<quint32> textRanks(const QList<QString>& texts) {
    // Converted once, not in each comparison. UTF-16 order would differ: U+1F600 sorts below
    // U+FF01 there, but above it in UTF-8.
    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(texts.size()));
    for (const QString& t : texts)
        bytes.push_back(t.toUtf8());
    std::vector<quint32> byOrder(bytes.size());
    std::iota(byOrder.begin(), byOrder.end(), 0u);
    std::sort(byOrder.begin(), byOrder.end(), [&](quint32 a, quint32 b) {
        const QByteArray& x = bytes[a];
        const QByteArray& y = bytes[b];
        const int c = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
        return c != 0 ? c < 0 : x.size() < y.size();
    });
    // Turns the sorted list of indexes around: the texts "", "b", "a" get ranks 0, 2, 1. The texts
    // must be distinct, since equal ones would still get different ranks.
    std::vector<quint32> rank(bytes.size());
    for (quint32 r = 0; r < byOrder.size(); ++r)
        rank[byOrder[r]] = r;
    return rank;
}

quint32 textRank(const std::vector<quint32>& ranks, quint32 index) {
    return index < ranks.size() ? ranks[index] : 0;
}

} // namespace

// Clicks on 4, 4 and 2 give column 4 descending, column 4 ascending, then column 2 descending.
bool JournalSort::click(int n) {
    ascending = n == column ? !ascending : false;
    column = n;
    return n > 0;
}

std::vector<JournalChunk> sortedJournalRows(const JournalRowsView& rows, const QList<QString>& texts, int column,
                                            bool ascending, double* income, double* expense) {
    if (column < Number || column > Remark) {
        column = Time;
        ascending = false;
    }
    std::vector<quint32> ranks;
    // Ranking sorts the whole pool, so it is done only for the columns that hold pool indexes.
    if (column == Category || column == Account || column == Handler)
        ranks = textRanks(texts);
    // Keys are 0 for NULL, which SQLite puts before every value.
    auto textKey = [&](quint32 index, bool isNull) -> quint64 { return isNull ? 0 : quint64(textRank(ranks, index)) + 1; };

    const size_t count = size_t(rows.size);
    // This is raw memory, so the loop has to set every field before the sort reads it, key2
    // included.
    LargeBlock block(count * sizeof(Entry));
    Entry* const entries = reinterpret_cast<Entry*>(block.data());
    for (size_t i = 0; i < count; ++i) {
        const JournalRow& r = rows.at(int(i));
        Entry& e = entries[i];
        e.key2 = 0;
        switch (column) {
        case Number:
            // Sorts by record id, not by the number shown. Flipping the sign bit makes signed
            // order match unsigned order.
            e.key = quint64(r.id) ^ (quint64(1) << 63);
            break;
        // NULL gets 0, a time that is not packed 1, and packed times start at 3, so the three
        // groups never mix.
        case Time:
            // The empty text comes before every date.
            e.key = (r.flags & JournalRowFlag::NullTime) ? 0 : (r.time > 0 ? quint64(r.time) + 2 : 1);
            break;
        case Category:
            e.key = textKey(r.category, r.flags & JournalRowFlag::NullCategory);
            break;
        case Income:
            e.key = (r.flags & JournalRowFlag::NullIncome) ? 0 : orderedBits(r.income);
            break;
        case Expense:
            e.key = (r.flags & JournalRowFlag::NullExpense) ? 0 : orderedBits(r.expense);
            break;
        case Account:
            e.key = textKey(r.account, r.flags & JournalRowFlag::NullAccount);
            break;
        case Handler:
            e.key = textKey(r.handler, r.flags & JournalRowFlag::NullHandler);
            break;
        case Remark:
            // Fifteen bytes and a last byte that is 1 for any text; equal keys compare all bytes.
            if (!(r.flags & JournalRowFlag::NullRemark)) {
                // NULL gives the keys 0 and 0, an empty remark 0 and 1, so the two stay apart.
                e.key = bytesKey(r.remark, r.remarkBytes, 0, 8);
                e.key2 = (bytesKey(r.remark, r.remarkBytes, 8, 7) << 8) | 1;
            } else {
                e.key = 0;
            }
            break;
        }
        if (!ascending) {
            // Inverting all bits reverses unsigned order, which spares the comparison a second
            // direction.
            e.key = ~e.key;
            e.key2 = ~e.key2;
        }
        // Inverted whatever the direction: of ids 7 and 9 with equal keys, 9 comes first.
        e.newestFirst = ~(quint64(r.id) ^ (quint64(1) << 63));
        e.row = quint32(i);
    }

    const bool remark = column == Remark;
    std::sort(entries, entries + count, [&](const Entry& a, const Entry& b) {
        if (a.key != b.key)
            return a.key < b.key;
        if (a.key2 != b.key2)
            return a.key2 < b.key2;
        // Reached by remarks that agree in their first 15 bytes, counting missing bytes as zero.
        // These bytes are not inverted, so the direction is applied here.
        if (remark) {
            const JournalRow& x = rows.at(int(a.row));
            const JournalRow& y = rows.at(int(b.row));
            if (!(x.flags & JournalRowFlag::NullRemark) && !(y.flags & JournalRowFlag::NullRemark)) {
                const int c = compareBytes(x, y);
                if (c != 0)
                    return ascending ? c < 0 : c > 0;
            }
        }
        // Distinct record ids leave no ties, so the result is fixed even though std::sort is not
        // stable.
        return a.newestFirst < b.newestFirst;
    });

    std::vector<JournalChunk> chunks;
    JournalChunkSource source;
    // Floating-point sums depend on the order of addition, so the amounts are added in the sorted
    // order.
    double in = 0.0;
    double out = 0.0;
    for (size_t i = 0; i < count; ++i) {
        if (i % kJournalChunkRows == 0)
            chunks.push_back(source.next());
        JournalRow& r = chunks.back().rows[i % kJournalChunkRows];
        // The copy shares its remark bytes with the source row, so their memory must outlive both.
        r = rows.at(int(entries[i].row));
        r.number = qint32(i + 1);
        // Stays 0 until applyColouring sets entry 1 or 2.
        r.colour = 0;
        in += r.income;
        out += r.expense;
    }
    *income = in;
    *expense = out;
    return chunks;
}
