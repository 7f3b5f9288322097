/*
 * Turns a list of backup entries into a read-only table whose rows are filled in two steps.
 * setEntries replaces the whole list and marks each row as being checked; setContents later
 * settles one row by its index, so both calls must mean the same row order. Cell text is made in
 * text(), which the view reaches through data() and other code can call directly.
 */
#include "admin/BackupModel.h"

#include "storage/DateTimeText.h"

#include <QBrush>
#include <QColor>
#include <QStringList>
#include <algorithm>

BackupModel::BackupModel(QObject* parent) : QAbstractTableModel(parent) {}

int BackupModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int BackupModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// The unit is chosen by exact powers of 1024 before rounding: 1536 gives "1.5 KB", while 1048575,
// one byte short of a megabyte, still shows as "1024.0 KB".
QString BackupModel::sizeText(qint64 bytes) {
    if (bytes < 1024)
        return QStringLiteral("%1 字节").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024.0, 0, 'f', 1);
    if (bytes < qint64(1024) * 1024 * 1024)
        return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(double(bytes) / (1024.0 * 1024.0 * 1024.0), 0, 'f', 2);
}

QString BackupModel::ledgersText(const QVector<Backups::LedgerCount>& ledgers) {
    if (ledgers.isEmpty())
        return QStringLiteral("没有账本");
    QStringList parts;
    for (const Backups::LedgerCount& l : ledgers)
        parts << QStringLiteral("%1：%2 笔").arg(l.name, QString::number(l.records));
    return parts.join(QStringLiteral("；"));
}

// A row or column outside the table gives an empty string, so callers need no check of their own.
QString BackupModel::text(int row, int column) const {
    if (row < 0 || row >= m_rows.size())
        return {};
    const Row& r = m_rows[row];
    switch (column) {
    case TimeColumn:
        return formatDateTime(r.entry.time);
    case SizeColumn:
        return sizeText(r.entry.size);
    case LedgersColumn:
        return r.ledgers;
    case StateColumn:
        return r.state == State::Checking ? kCheckingText : r.state == State::Sound ? kSoundText : kDamagedText;
    default:
        return {};
    }
}

QVariant BackupModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return text(index.row(), index.column());
    if (role == Qt::ToolTipRole && index.column() == LedgersColumn)
        return text(index.row(), index.column());
    // This reads m_rows directly, without the range check of text(), so the index must belong to
    // the current rows.
    if (role == Qt::ForegroundRole && m_rows[index.row()].state == State::Damaged)
        return QBrush(QColor(200, 0, 0));
    if (role == Qt::TextAlignmentRole && index.column() == SizeColumn)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

QVariant BackupModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The titles stand in the order of the Column enum; a new column needs its title at the same
    // position.
    static const QStringList titles{QStringLiteral("备份时间"), QStringLiteral("大小"), QStringLiteral("账本和记录数"),
                                    QStringLiteral("状态")};
    return section >= 0 && section < titles.size() ? QVariant(titles.at(section)) : QVariant();
}

// The reset also clears the selection of an attached view. An empty list is valid and empties the
// table.
void BackupModel::setEntries(const QVector<Backups::Entry>& entries) {
    beginResetModel();
    m_rows.clear();
    for (const Backups::Entry& e : entries)
        m_rows.append({e, State::Checking, QString()});
    endResetModel();
}

void BackupModel::setContents(int row, const Backups::Contents& contents) {
    if (row < 0 || row >= m_rows.size())
        return;
    Row& r = m_rows[row];
    r.state = contents.sound ? State::Sound : State::Damaged;
    // What a damaged copy seems to hold is not to be trusted.
    r.ledgers = contents.sound ? ledgersText(contents.ledgers) : QString();
    // The whole row is announced because the verdict changes the ledgers, the state text and the
    // text colour together.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

// Rows still being checked are not counted, so the number is final only after the last check.
int BackupModel::damagedCount() const {
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.state == State::Damaged; }));
}
