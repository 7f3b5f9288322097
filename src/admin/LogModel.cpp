/*
 * Holds log rows that arrive in batches and turns them into text only when a cell is asked for. A
 * load begins with clearRows, followed by appendBatch for each batch in order. Names are stored
 * once in a shared list that rows refer to by index, and the arenas of the batches are kept until
 * the next clear.
 */
#include "admin/LogModel.h"

LogModel::LogModel(QObject* parent) : QAbstractTableModel(parent) {}

int LogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int LogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString LogModel::text(int row, int column) const {
    if (row < 0 || row >= int(m_rows.size()))
        return {};
    const LogRow& r = m_rows[size_t(row)];
    switch (column) {
    case IdColumn:
        return QString::number(r.id);
    case NumberColumn:
        return QString::number(r.number);
    case TimeColumn:
        return QString::fromUtf8(r.time, r.timeBytes);
    case NameColumn:
        // An index beyond the names received so far gives an empty cell.
        return r.name < quint32(m_names.size()) ? m_names.at(r.name) : QString();
    case DetailsColumn:
        return QString::fromUtf8(r.nl, qsizetype(r.nlBytes));
    default:
        return {};
    }
}

QVariant LogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole && (index.column() == NumberColumn || index.column() == TimeColumn))
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

QVariant LogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const QStringList titles{QStringLiteral("ID"), QStringLiteral("序号"), QStringLiteral("操作时间"),
                                    QStringLiteral("操作项目"), QStringLiteral("操作内容")};
    return section >= 0 && section < titles.size() ? QVariant(titles.at(section)) : QVariant();
}

void LogModel::clearRows() {
    beginResetModel();
    m_rows.clear();
    // The list starts with one empty name, so index 0 reads as blank and the names of a load begin
    // at 1.
    m_names = QStringList{QString()};
    m_arenas.clear();
    endResetModel();
}

void LogModel::appendBatch(LogBatch& batch) {
    // Consecutive batches may share an arena; comparing with the last one kept avoids storing it
    // twice.
    if (batch.arena && (m_arenas.empty() || m_arenas.back() != batch.arena))
        m_arenas.push_back(batch.arena);
    // Names are numbered per load; a new load starts from a cleared list.
    if (batch.firstNameIndex == quint32(m_names.size()))
        m_names.append(batch.newNames);
    // beginInsertRows needs at least one row, so a batch without rows ends here, after its names
    // and arena were taken.
    if (batch.rows.empty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(batch.rows.size()) - 1);
    m_rows.insert(m_rows.end(), batch.rows.begin(), batch.rows.end());
    endInsertRows();
    // The rows are taken out of the caller's batch, so passing it again adds none twice.
    batch.rows.clear();
}
