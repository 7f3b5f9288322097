#pragma once

#include "charts/ComparisonData.h"

#include <QAbstractTableModel>

// The comparison table as the window shows it: the texts of a ComparisonTable, the category
// column to the left, the total column to the right, the others centred.
class ComparisonTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setTable(ComparisonTable table);
    const ComparisonTable& table() const { return m_table; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    Qt::Alignment alignment(int column) const;

    ComparisonTable m_table;
};
