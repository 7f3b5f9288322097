#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What an export reads: a picture of a list taken on the user-interface thread, read on any thread
// afterwards. Columns and rows are numbered from 0; the title row is not one of the rows.
class ExportTable {
public:
    virtual ~ExportTable() = default;
    virtual int columnCount() const = 0;
    virtual QString title(int column) const = 0;
    // The list's column width in pixels; 0 when the list has none.
    virtual int width(int column) const = 0;
    virtual qint64 rowCount() const = 0;
    virtual QString cell(qint64 row, int column) const = 0;
};

// The texts of a list as it shows them: every column, the record id column included.
struct ListSnapshot {
    QStringList titles;
    QList<int> widths; // pixels, per column
    QList<QStringList> rows;
};

// A snapshot seen from one of its columns on: 1 leaves out a first column of record ids.
// Short rows read as empty cells.
class SnapshotTable : public ExportTable {
public:
    SnapshotTable(const ListSnapshot& list, int firstColumn);

    int columnCount() const override;
    QString title(int column) const override;
    int width(int column) const override;
    qint64 rowCount() const override { return m_list.rows.size(); }
    QString cell(qint64 row, int column) const override;

private:
    const ListSnapshot& m_list;
    int m_first;
};
