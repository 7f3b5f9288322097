#pragma once

#include "loans/LoanStore.h"

#include <QAbstractTableModel>
#include <QVector>

// The register's list: id (hidden), number, name, date, order number, type, amount, outstanding,
// account, remark.
class LoanListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LoanListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void clearRows();
    void appendRows(QVector<LoanRow>& rows);

    const QVector<LoanRow>& rows() const { return m_rows; }
    LoanRecord loanAt(int row) const { return m_rows.at(row).loan(); }
    // The row of the loan; -1 when the list does not show it.
    int rowOfLoan(qint64 id) const;
    // Rewrites the row of that loan (its number stays); false when the list does not show it.
    bool updateLoan(const LoanRecord& loan);
    // Puts the rows in the order given by loanSortOrder.
    void reorder(const QVector<int>& order);

    // Cell text as the list shows it.
    QString text(int row, int column) const;

    static QString columnTitle(int column);

private:
    QVector<LoanRow> m_rows;
};
