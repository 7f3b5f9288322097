#pragma once

#include "loans/LoanRecord.h"

#include <QAbstractTableModel>
#include <QVector>

// The repayments of one loan: id (hidden), number, date, amount, account, remark.
class RepaymentListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { IdColumn, NumberColumn, DateColumn, AmountColumn, AccountColumn, RemarkColumn, ColumnCount };

    explicit RepaymentListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setRows(const QVector<RepaymentRecord>& rows);
    const RepaymentRecord& repaymentAt(int row) const { return m_rows.at(row); }
    // The row of the repayment; -1 when the list does not show it.
    int rowOfRepayment(qint64 id) const;
    QString text(int row, int column) const;

private:
    QVector<RepaymentRecord> m_rows;
};
