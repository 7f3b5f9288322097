#include "loans/LoanSort.h"

#include "storage/Gbk.h"
#include "storage/NumberText.h"

#include <QDate>
#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

namespace {

// After the lead byte of a double-byte character (moved to 0x01 … 0x7E) and before any ASCII byte
// (moved to 0x80 and above): the end of a text sorts between the two.
constexpr char kEnd = 0x7F;

template <typename Key>
QVector<int> stableOrder(const std::vector<Key>& keys, bool ascending) {
    QVector<int> order(qsizetype(keys.size()));
    std::iota(order.begin(), order.end(), 0);
    if (ascending)
        std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
    else
        std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) { return keys[size_t(b)] < keys[size_t(a)]; });
    return order;
}

// The day of a time that starts "yyyy-MM-dd"; invalid for anything else. Cheap: a sort reads it
// for every row.
QDate leadingDay(const QString& time) {
    if (time.size() < 10 || (time.size() > 10 && time[10] != QLatin1Char(' ')) || time[4] != QLatin1Char('-') ||
        time[7] != QLatin1Char('-'))
        return {};
    int parts[3] = {0, 0, 0};
    static constexpr int kPart[] = {0, 0, 0, 0, -1, 1, 1, -1, 2, 2};
    for (int i = 0; i < 10; ++i) {
        if (kPart[i] < 0)
            continue;
        const QChar c = time[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {};
        parts[kPart[i]] = parts[kPart[i]] * 10 + (c.unicode() - '0');
    }
    return QDate(parts[0], parts[1], parts[2]);
}

} // namespace

namespace {

// The key of one text's GBK bytes.
QByteArray keyOfBytes(const char* bytes, qsizetype size) {
    QByteArray key;
    key.reserve(size + 1);
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = quint8(bytes[i]);
        if (b >= 0x81 && b <= 0xFE && i + 1 < size) {
            key.append(char(b - 0x80));
            key.append(bytes[++i]);
        } else {
            key.append(char(0x80 | (b & 0x7F)));
        }
    }
    key.append(kEnd);
    return key;
}

// The keys of many texts with one conversion: the texts joined by NUL, which GBK keeps as the one
// byte 0 and never uses inside a character. A text holding NUL itself is converted alone.
std::vector<QByteArray> gbkSortKeys(const QStringList& texts) {
    std::vector<QByteArray> keys;
    keys.reserve(size_t(texts.size()));
    const bool joinable = std::none_of(texts.begin(), texts.end(), [](const QString& t) { return t.contains(QChar(0)); });
    if (!joinable) {
        for (const QString& text : texts)
            keys.push_back(gbkSortKey(text));
        return keys;
    }
    const QByteArray all = Gbk::encode(texts.join(QChar(0)));
    qsizetype start = 0;
    for (qsizetype i = 0; i <= all.size(); ++i) {
        if (i == all.size() || all[i] == '\0') {
            keys.push_back(keyOfBytes(all.constData() + start, i - start));
            start = i + 1;
        }
    }
    return keys;
}

} // namespace

QByteArray gbkSortKey(const QString& text) {
    const QByteArray bytes = Gbk::encode(text);
    return keyOfBytes(bytes.constData(), bytes.size());
}

QString loanCellText(const LoanRow& row, int column) {
    switch (column) {
    case IdColumn:
        return QString::number(row.id);
    case NumberColumn:
        return QString::number(row.number);
    case NameColumn:
        return row.name;
    case DateColumn:
        return loanDateText(row.time());
    case OrderNoColumn:
        return row.orderNo();
    case TypeColumn:
        return row.type;
    case AmountColumn:
        return amountText(row.amount);
    case OutstandingColumn:
        return amountText(row.outstanding);
    case AccountColumn:
        return row.account;
    case RemarkColumn:
        return row.remark();
    default:
        return {};
    }
}

QString loanDateText(const QString& time) {
    if (leadingDay(time).isValid())
        return time.left(10);
    const qsizetype blank = time.indexOf(QLatin1Char(' '));
    return blank < 0 ? time : time.left(blank);
}

QVector<int> loanSortOrder(const QVector<LoanRow>& rows, int column, bool ascending) {
    switch (column) {
    case IdColumn:
    case NumberColumn:
    case AmountColumn:
    case OutstandingColumn: {
        std::vector<double> keys;
        keys.reserve(size_t(rows.size()));
        for (const LoanRow& row : rows)
            keys.push_back(column == IdColumn       ? double(row.id)
                           : column == NumberColumn ? double(row.number)
                           : column == AmountColumn ? row.amount
                                                    : row.outstanding);
        return stableOrder(keys, ascending);
    }
    case DateColumn: {
        // Days as shown; a text that is no date sorts before every date.
        std::vector<qint64> keys;
        keys.reserve(size_t(rows.size()));
        for (const LoanRow& row : rows) {
            const QDate day = leadingDay(row.time());
            keys.push_back(day.isValid() ? day.toJulianDay() : std::numeric_limits<qint64>::min());
        }
        return stableOrder(keys, ascending);
    }
    default: {
        QStringList texts;
        texts.reserve(rows.size());
        for (const LoanRow& row : rows)
            texts.append(loanCellText(row, column));
        std::vector<QByteArray> keys = gbkSortKeys(texts);
        if (keys.size() != size_t(rows.size()))
            return stableOrder(std::vector<int>(size_t(rows.size()), 0), ascending);
        return stableOrder(keys, ascending);
    }
    }
}
