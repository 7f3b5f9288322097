#pragma once

#include "export/ByteOut.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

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

    // Gives the GBK bytes of cells, for one thread.
    class Encoder {
    public:
        virtual ~Encoder() = default;
        // Appends the cell's bytes; csv: cleaned as a CSV field (CsvText.h).
        virtual void appendGbk(ByteOut& out, qint64 row, int column, bool csv) = 0;
        // Appends a CSV line of the row's cells (columns of them): cleaned, "," between, CR LF after.
        virtual void appendCsvLine(ByteOut& out, qint64 row, int columns);
        // Appends the row's cells (columns of them) as XLS LABEL/BLANK records of file row row + 1.
        virtual void appendXlsRow(ByteOut& out, qint64 row, int columns);
    };
    // Encodes the texts of cell(). Tables that can give the bytes without making texts give their own.
    virtual std::unique_ptr<Encoder> encoder() const;
};

// The encoder that encodes the texts of a table's cells.
class TextEncoder : public ExportTable::Encoder {
public:
    explicit TextEncoder(const ExportTable& table) : m_table(table) {}
    void appendGbk(ByteOut& out, qint64 row, int column, bool csv) override;

private:
    const ExportTable& m_table;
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
