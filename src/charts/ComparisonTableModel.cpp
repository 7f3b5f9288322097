/*
 * Hands a ComparisonTable to Qt item views for display. The table is replaced as a whole, and
 * sizes, cell texts, header texts and alignment are then all read from that one stored table.
 */
#include "charts/ComparisonTableModel.h"

void ComparisonTableModel::setTable(ComparisonTable table) {
    // The assignment must stay inside the reset pair: row and column counts may both change, and
    // views discard their old indexes on a reset.
    beginResetModel();
    m_table = std::move(table);
    endResetModel();
}

int ComparisonTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_table.rows.size());
}

int ComparisonTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_table.titles.size());
}

Qt::Alignment ComparisonTableModel::alignment(int column) const {
    if (column == 0)
        return Qt::AlignLeft | Qt::AlignVCenter;
    // With 12 buckets this is column 14; the blank separator, column 13, is centred like the data.
    if (column == m_table.totalColumn())
        return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignCenter;
}

QVariant ComparisonTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_table.rows.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_table.rows.at(index.row()).value(index.column());
    if (role == Qt::TextAlignmentRole)
        return int(alignment(index.column()));
    return {};
}

QVariant ComparisonTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_table.titles.value(section);
    if (role == Qt::TextAlignmentRole)
        return int(alignment(section));
    return {};
}
