#pragma once

#include "recycle/RecycleRead.h"

#include <QAbstractTableModel>
#include <deque>

// The bin window's list: one row per entry, newest deletion first. Rows arrive in batches; texts
// are made only when a cell is shown.
class RecycleModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        DeletedAtColumn,
        KindColumn,
        TimeColumn,
        NameColumn,
        IncomeColumn,
        ExpenseColumn,
        AccountColumn,
        HandlerColumn,
        RemarkColumn,
        ColumnCount
    };

    explicit RecycleModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void clearRows();
    void appendBatch(RecycleBatchRows& batch);

    QString text(int row, int column) const;
    BinEntry entry(int row) const;

private:
    std::deque<RecycleRow> m_rows;
    QList<QString> m_texts{QString()}; // the load's distinct texts
    std::vector<std::shared_ptr<TextArena>> m_arenas;
};
