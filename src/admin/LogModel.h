#pragma once

#include "admin/LogRead.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <deque>

// The log browser's list: entry id (hidden), number, time, action and details. Rows arrive in
// batches; texts are made only when a cell is shown.
class LogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { IdColumn, NumberColumn, TimeColumn, NameColumn, DetailsColumn, ColumnCount };

    explicit LogModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void clearRows();
    void appendBatch(LogBatch& batch);

    QString text(int row, int column) const;

private:
    std::deque<LogRow> m_rows;
    QStringList m_names{QString()};
    // Every arena of the rows shown; one per load.
    std::vector<std::shared_ptr<TextArena>> m_arenas;
};
