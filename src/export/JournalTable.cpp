/*
 * Turns journal rows into typed cells for the table writers. The constructor fixes the column
 * kinds and the form of times; the writer then calls cell() for each position, with readAhead()
 * running some rows in front. Unedited rows give values, keyed texts or raw UTF-8 where they can,
 * and the rest falls back to the text the row store makes for the list.
 */
#include "export/JournalTable.h"

// Mode "b" makes times text, "c" dates alone, and any other mode full date-times.
JournalTable::JournalTable(const JournalRowStore& rows, const QStringList& titles, const QList<int>& widths,
                           const QString& timeMode)
    : m_rows(rows), m_timeMode(timeMode), m_timeType(timeMode == QLatin1String("b")   ? ExportCell::Type::Text
                                                     : timeMode == QLatin1String("c") ? ExportCell::Type::Date
                                                                                      : ExportCell::Type::DateTime) {
    const auto kindOf = [this](int column) {
        switch (column) {
        case JournalRowStore::NumberColumn:
            return ColumnKind::Integer;
        case JournalRowStore::TimeColumn:
            // In text mode the kind is still Date: the XLSX writer reads the first ten characters
            // back as a date and ignores what follows the blank.
            return m_timeType == ExportCell::Type::DateTime ? ColumnKind::DateTime : ColumnKind::Date;
        case JournalRowStore::IncomeColumn:
        case JournalRowStore::ExpenseColumn:
        case JournalRowStore::BalanceColumn:
            return ColumnKind::Amount;
        default:
            return ColumnKind::Text;
        }
    };
    // Starts at 1 to leave out the id column. A missing width becomes 0, for which the XLSX writer
    // sets no column width.
    for (int c = 1; c < titles.size(); ++c)
        m_columns.append({titles.at(c), widths.value(c), kindOf(c)});
}

void JournalTable::cell(qint64 row, int column, ExportCell& out) const {
    const int i = int(row);
    // Export columns count from 0 without the id, so export column 0 is list column 1.
    const int listColumn = column + 1;
    const JournalRow& r = m_rows.row(i);
    const bool edited = r.flags & JournalRowFlag::Edited;
    switch (listColumn) {
    case JournalRowStore::NumberColumn:
        out.type = ExportCell::Type::Integer;
        out.integer = r.number;
        return;
    case JournalRowStore::TimeColumn:
        // An edited row, a time of 0 or less and text mode all leave the switch for the text at
        // the end.
        if (!edited && r.time > 0 && m_timeType != ExportCell::Type::Text) {
            out.type = m_timeType;
            out.integer = r.time;
            return;
        }
        break;
    case JournalRowStore::IncomeColumn:
    case JournalRowStore::ExpenseColumn:
        if (!edited) {
            out.type = ExportCell::Type::Amount;
            out.amount = listColumn == JournalRowStore::IncomeColumn ? r.income : r.expense;
            return;
        }
        break;
    // The balance is worked out here for edited rows as well: income 100 and expense 30 give 70.
    case JournalRowStore::BalanceColumn:
        out.type = ExportCell::Type::Amount;
        out.amount = r.income - r.expense;
        return;
    case JournalRowStore::CategoryColumn:
    case JournalRowStore::AccountColumn:
    case JournalRowStore::HandlerColumn:
        if (!edited) {
            // The pool index keys the text: a writer encodes each distinct one once.
            const quint32 index = listColumn == JournalRowStore::CategoryColumn  ? r.category
                                  : listColumn == JournalRowStore::AccountColumn ? r.account
                                                                                 : r.handler;
            const QList<QString>& texts = m_rows.texts();
            // Key 0 means "not keyed" to the writers, so the text at index 0 is encoded at each
            // cell. An index past the pool gives an empty text, also with key 0.
            out.setText(texts.value(index), index < quint32(texts.size()) ? index : 0);
            return;
        }
        break;
    case JournalRowStore::RemarkColumn:
        if (!edited) {
            // The row's own bytes: no QString per row.
            out.setUtf8(QByteArrayView(r.remark, qsizetype(r.remarkBytes)));
            return;
        }
        break;
    default:
        break;
    }
    out.setText(m_rows.text(i, listColumn, m_timeMode));
}

// Writers ask 32 rows ahead, so near the end of the list the row lies past it and the range test
// drops the call.
void JournalTable::readAhead(qint64 row) const {
    // A list sorted in memory keeps its remarks in the order they were loaded: a million remarks
    // otherwise each wait for memory in turn.
#if defined(__GNUC__) || defined(__clang__)
    if (row >= 0 && row < m_rows.size()) {
        const JournalRow& r = m_rows.row(int(row));
        if (r.remarkBytes > 0)
            __builtin_prefetch(r.remark);
    }
#else
    Q_UNUSED(row);
#endif
}
