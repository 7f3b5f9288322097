/*
 * Shows a list of repayments as a flat, read-only table. setRows replaces the whole list, and data
 * takes its cell texts from text(), which callers can also use directly for messages. Rows keep
 * the order they were given in; ids find a repayment again after a replacement.
 */
#include "loans/RepaymentListModel.h"

#include "loans/LoanSort.h"
#include "storage/NumberText.h"

namespace {

// In the order of the Column enum, which headerData uses as the index; a new column needs its
// title at the same place.
const char16_t* const kTitles[] = {u"id", u"序号", u"还款日期", u"还款金额", u"收支账户", u"备注"};

} // namespace

RepaymentListModel::RepaymentListModel(QObject* parent) : QAbstractTableModel(parent) {}

int RepaymentListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RepaymentListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString RepaymentListModel::text(int row, int column) const {
    const RepaymentRecord& r = m_rows.at(row);
    switch (column) {
    case IdColumn:
        return QString::number(r.id);
    case NumberColumn:
        // The number is the position, not stored: row 0 shows 1, and the numbers close up after a
        // cancellation.
        return QString::number(row + 1);
    case DateColumn:
        return loanDateText(r.time);
    case AmountColumn:
        return amountText(r.amount);
    case AccountColumn:
        return r.account;
    case RemarkColumn:
        return r.remark;
    default:
        return {};
    }
}

QVariant RepaymentListModel::data(const QModelIndex& index, int role) const {
    // Checked here because text() reads the row with at(), which needs one that exists.
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= ColumnCount)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::TextAlignmentRole:
        switch (index.column()) {
        case IdColumn:
        case RemarkColumn:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        case AmountColumn:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        default:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        }
    default:
        return {};
    }
}

QVariant RepaymentListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromUtf16(kTitles[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void RepaymentListModel::setRows(const QVector<RepaymentRecord>& rows) {
    // A reset makes attached views drop their selection, so a caller that wants to keep it notes
    // the id first and looks it up with rowOfRepayment.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int RepaymentListModel::rowOfRepayment(qint64 id) const {
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).id == id)
            return int(i);
    }
    return -1;
}
