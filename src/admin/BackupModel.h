#pragma once

#include "storage/Backups.h"

#include <QAbstractTableModel>
#include <QVector>

// The backups of the backup window, newest first: time, size, ledgers with their record counts
// and the outcome of the check, which arrive after the list.
class BackupModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TimeColumn, SizeColumn, LedgersColumn, StateColumn, ColumnCount };
    enum class State { Checking, Sound, Damaged };

    inline static const QString kCheckingText = QStringLiteral("正在检查……");
    inline static const QString kSoundText = QStringLiteral("完好");
    inline static const QString kDamagedText = QStringLiteral("已损坏");

    explicit BackupModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setEntries(const QVector<Backups::Entry>& entries);
    void setContents(int row, const Backups::Contents& contents);

    const Backups::Entry& entry(int row) const { return m_rows.at(row).entry; }
    State state(int row) const { return m_rows.at(row).state; }
    int damagedCount() const;
    QString text(int row, int column) const;

    // "12.3 MB", "44.0 KB", "512 字节".
    static QString sizeText(qint64 bytes);
    // "家庭账本：1000 笔；第二账本：12 笔".
    static QString ledgersText(const QVector<Backups::LedgerCount>& ledgers);

private:
    struct Row {
        Backups::Entry entry;
        State state = State::Checking;
        QString ledgers;
    };
    QVector<Row> m_rows;
};
