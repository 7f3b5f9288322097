/*
 * Holds the loan rows for Qt table views and makes their cell and header texts. Rows arrive in
 * batches through appendRows after clearRows has emptied the list; updateLoan replaces one row and
 * reorder rearranges them all. These methods tell the views about the change with the matching
 * model signals, so rows should not be altered in other ways.
 */
#include "loans/LoanListModel.h"

#include "loans/LoanSort.h"

namespace {

// One title for each column, in column order: columnTitle checks its index against
// LoanColumnCount, not against this array.
const char16_t* const kTitles[] = {u"id",   u"序号",     u"名字",     u"借款日期", u"订单号",
                                   u"类型", u"借款金额", u"未还金额", u"收支账户", u"备注"};

} // namespace

LoanListModel::LoanListModel(QObject* parent) : QAbstractTableModel(parent) {}

int LoanListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int LoanListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : LoanColumnCount;
}

QString LoanListModel::columnTitle(int column) {
    return column >= 0 && column < LoanColumnCount ? QString::fromUtf16(kTitles[column]) : QString();
}

QString LoanListModel::text(int row, int column) const {
    return loanCellText(m_rows.at(row), column);
}

QVariant LoanListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= LoanColumnCount)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(index.column() == IdColumn || index.column() == RemarkColumn
                                       ? Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter)
                                       : Qt::Alignment(Qt::AlignCenter));
    default:
        return {};
    }
}

QVariant LoanListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return columnTitle(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void LoanListModel::clearRows() {
    beginResetModel();
    // The memory stays for the next load: taking fresh pages costs more than filling them.
    m_rows.clear();
    endResetModel();
}

// Takes the contents of the caller's vector, which should not be relied on afterwards. The
// announced range includes its last row: 3 rows added to 5 are rows 5 to 7.
void LoanListModel::appendRows(QVector<LoanRow>& rows) {
    if (rows.isEmpty())
        return;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
    // An empty list with too little memory of its own takes over the whole batch; otherwise the
    // rows move into the memory that clearRows kept.
    if (m_rows.isEmpty() && m_rows.capacity() < rows.size())
        m_rows = std::move(rows);
    else
        m_rows.append(std::move(rows));
    endInsertRows();
}

int LoanListModel::rowOfLoan(qint64 id) const {
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).id == id)
            return int(i);
    }
    return -1;
}

bool LoanListModel::updateLoan(const LoanRecord& loan) {
    const int row = rowOfLoan(loan.id);
    if (row < 0)
        return false;
    m_rows[row] = LoanRow::of(loan, m_rows[row].number);
    emit dataChanged(index(row, 0), index(row, LoanColumnCount - 1));
    return true;
}

// order[i] is the old row that goes to place i, and each old row must occur once because its
// contents are moved out. For {2, 0, 1} old row 2 comes first and newRowOf becomes {1, 2, 0}. An
// order of another length leaves the list as it is.
void LoanListModel::reorder(const QVector<int>& order) {
    if (order.size() != m_rows.size())
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Fetched after the first signal, since views save their selection as persistent indexes when
    // they receive it. Mapping these to the new rows keeps the same loan selected.
    const QModelIndexList before = persistentIndexList();
    QVector<int> newRowOf(m_rows.size());
    QVector<LoanRow> sorted;
    sorted.reserve(m_rows.size());
    for (qsizetype i = 0; i < order.size(); ++i) {
        sorted.append(std::move(m_rows[order.at(i)]));
        newRowOf[order.at(i)] = int(i);
    }
    m_rows = std::move(sorted);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after.append(this->index(newRowOf.at(index.row()), index.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
