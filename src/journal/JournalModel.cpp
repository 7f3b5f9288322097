/*
 * Presents the rows of a row store to a Qt view, reading the time mode and the colour table from
 * the shared application state at each call. Rows come in through appendBatch(), which chooses
 * between a reset and an insertion by the batch's replace mode, and leave through clearRows() or
 * removeRowsSorted(). Changes to the number of rows or columns happen between the matching begin
 * and end calls, since views keep their own bookkeeping by them. applyColouring() and
 * refreshBalances() work on the rows already held, so they follow the loading.
 */
#include "journal/JournalModel.h"

#include "journal/JournalQuery.h"
#include "journal/JournalSort.h"
#include "storage/AppState.h"

#include <QBrush>
#include <algorithm>

namespace {

Qt::Alignment columnAlignment(int column) {
    switch (column) {
    case JournalRowStore::IdColumn:
    case JournalRowStore::RemarkColumn:
        return Qt::AlignLeft | Qt::AlignVCenter;
    case JournalRowStore::IncomeColumn:
    case JournalRowStore::ExpenseColumn:
    case JournalRowStore::BalanceColumn:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignCenter;
    }
}

const QColor kDefaultText(0, 0, 0);
const QColor kDefaultBack(255, 255, 255);

} // namespace

JournalModel::JournalModel(const AppState& state, QObject* parent)
    : QAbstractTableModel(parent), m_state(state), m_titles(journalColumnTitles(JournalSort())) {}

int JournalModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent gets zero.
    return parent.isValid() ? 0 : m_store.size();
}

int JournalModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return m_balanceShown ? kBaseColumns + 1 : kBaseColumns;
}

QColor JournalModel::colourFromColorRef(int colorRef) {
    if (colorRef < 0)
        return {};
    // Red is in the lowest byte: 0x000080FF gives red 255, green 128, blue 0.
    return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

QVariant JournalModel::data(const QModelIndex& index, int role) const {
    // Asking columnCount() rather than a constant also turns away the balance column while it is
    // hidden.
    if (!index.isValid() || index.row() >= m_store.size() || index.column() >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_store.text(index.row(), index.column(), m_state.timeMode);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(columnAlignment(index.column()));
    case Qt::ForegroundRole:
    case Qt::BackgroundRole: {
        // Rows outside the table (before the first pass) keep the list's own colours; a colour
        // of the table that was never chosen (-1) is drawn like the default entry.
        const int entry = m_store.row(index.row()).colour;
        // Colour indexes count from 1, so index 1 reads entry 0 of the table, and index 0 means no
        // entry.
        if (entry < 1 || entry > m_state.colourTable.size())
            return {};
        const RowColours& colours = m_state.colourTable.at(entry - 1);
        const bool text = role == Qt::ForegroundRole;
        const QColor chosen = colourFromColorRef(text ? colours.text : colours.back);
        return QBrush(chosen.isValid() ? chosen : (text ? kDefaultText : kDefaultBack));
    }
    default:
        return {};
    }
}

QVariant JournalModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) {
        // The balance title is not part of m_titles, whose last index is 8, so it has to be
        // answered before the lookup.
        if (section == kBalanceColumn && m_balanceShown)
            return QStringLiteral("结余");
        return section >= 0 && section < m_titles.size() ? QVariant(m_titles.at(section)) : QVariant();
    }
    // A title stands over its column's texts, as in a report list.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(columnAlignment(section));
    return {};
}

void JournalModel::setTitles(const QStringList& titles) {
    if (titles == m_titles)
        return;
    m_titles = titles;
    // The balance title is fixed, so only the base columns are announced.
    emit headerDataChanged(Qt::Horizontal, 0, kBaseColumns - 1);
}

void JournalModel::clearRows() {
    beginResetModel();
    m_store.clear();
    endResetModel();
}

void JournalModel::appendBatch(JournalBatch& batch) {
    // Read before the batch is moved into the store; the branches below still need the number
    // afterwards.
    const int count = batch.rowCount;
    // A full replacement may change the order and the number of rows at once, which no single
    // insertion can describe.
    if (batch.replace == JournalBatch::Replace::All) {
        beginResetModel();
        m_store.append(std::move(batch));
        endResetModel();
        return;
    }
    if (batch.replace == JournalBatch::Replace::Head) {
        // The rows shown stay as they are; only those after them are new.
        const int shown = m_store.size();
        // The batch counts from the top of the list: with 25 rows shown and 100 in the batch, rows
        // 25 to 99 are announced as new. When it brings no more than are shown, nothing is
        // inserted and the begin and end calls are both left out.
        if (count > shown)
            beginInsertRows({}, shown, count - 1);
        m_store.append(std::move(batch));
        if (count > shown)
            endInsertRows();
        return;
    }
    if (count == 0) {
        // Texts still arrive with an empty last batch.
        m_store.append(std::move(batch));
        return;
    }
    // The new rows go behind the present ones: 100 held and 50 arriving make rows 100 to 149. The
    // size must be taken before the append.
    const int first = m_store.size();
    beginInsertRows({}, first, first + count - 1);
    m_store.append(std::move(batch));
    endInsertRows();
}

void JournalModel::setBalanceShown(bool shown) {
    if (shown == m_balanceShown)
        return;
    if (shown) {
        beginInsertColumns({}, kBalanceColumn, kBalanceColumn);
        // columnCount() reads this flag, so it changes only between the begin and end calls; the
        // view then sees the old count before and the new one after.
        m_balanceShown = true;
        endInsertColumns();
    } else {
        beginRemoveColumns({}, kBalanceColumn, kBalanceColumn);
        m_balanceShown = false;
        endRemoveColumns();
    }
}

void JournalModel::applyColouring(int mode) {
    m_store.applyColouring(mode);
    // An empty list has no last row to name, so nothing is announced. The roles limit the repaint
    // to colours, as the texts stay the same.
    if (m_store.size() > 0)
        emit dataChanged(index(0, 0), index(m_store.size() - 1, columnCount() - 1),
                         {Qt::ForegroundRole, Qt::BackgroundRole});
}

void JournalModel::refreshBalances() {
    // The store is brought up to date even while the column is hidden; only the signal depends on
    // its being shown.
    m_store.refreshBalances();
    if (m_balanceShown && m_store.size() > 0)
        emit dataChanged(index(0, kBalanceColumn), index(m_store.size() - 1, kBalanceColumn), {Qt::DisplayRole});
}

JournalRowTexts JournalModel::rowTexts(int row) const {
    if (row < 0 || row >= m_store.size())
        return {};
    return m_store.rowTexts(row, m_state.timeMode);
}

void JournalModel::updateRowTexts(int row, const JournalRowTexts& texts) {
    if (row < 0 || row >= m_store.size())
        return;
    m_store.updateRowTexts(row, texts);
    // The balance cells lie outside this span; refreshBalances() recomputes and announces them.
    emit dataChanged(index(row, JournalRowStore::TimeColumn), index(row, JournalRowStore::RemarkColumn),
                     {Qt::DisplayRole});
}

qint64 JournalModel::recordId(int row) const {
    // A row outside the list gives 0 instead of reaching the store.
    return row >= 0 && row < m_store.size() ? m_store.recordId(row) : 0;
}

void JournalModel::removeRowsSorted(QVector<int> rows) {
    // Sorting comes first because std::unique only drops neighbouring duplicates, and both the
    // trimming at the ends and the search for ranges rely on ascending order.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    while (!rows.isEmpty() && rows.front() < 0)
        rows.removeFirst();
    while (!rows.isEmpty() && rows.back() >= m_store.size())
        rows.removeLast();
    if (rows.isEmpty())
        return;

    // Contiguous ranges, bottom up, while there are few of them; each one costs a pass over
    // the rows below it, so many scattered rows go in one pass with a reset instead.
    constexpr int kMaxSeparateRanges = 4;
    QVector<std::pair<int, int>> ranges;
    // Rows 2, 3, 4 and 7 become the ranges 2 to 4 and 7 to 7.
    for (int r : std::as_const(rows)) {
        if (!ranges.isEmpty() && ranges.back().second + 1 == r)
            ranges.back().second = r;
        else
            ranges.append({r, r});
    }
    if (ranges.size() <= kMaxSeparateRanges) {
        // Going from the last range to the first keeps the remaining row numbers valid: removing
        // row 7 does not move rows 2 to 4, whereas the other order would turn row 7 into row 4.
        for (auto it = ranges.crbegin(); it != ranges.crend(); ++it) {
            std::vector<int> span;
            span.reserve(size_t(it->second - it->first + 1));
            for (int r = it->first; r <= it->second; ++r)
                span.push_back(r);
            beginRemoveRows({}, it->first, it->second);
            m_store.removeRows(span);
            endRemoveRows();
        }
        return;
    }
    beginResetModel();
    m_store.removeRows(std::vector<int>(rows.begin(), rows.end()));
    endResetModel();
}
