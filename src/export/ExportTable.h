#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

// What the values of a list's column are; a spreadsheet file keeps numbers and times as such.
enum class ColumnKind : quint8 { Text, Integer, Amount, DateTime, Date };

struct ExportColumn {
    QString title; // as the list shows it, sort marker included
    int width = 0; // the list's, in pixels; 0 when hidden or unknown
    ColumnKind kind = ColumnKind::Text;
};

// One cell as the list shows it: its text, or a value whose text (amountText, the time's text)
// is the one the list shows.
struct ExportCell {
    // Utf8Text: a text the table holds as UTF-8 bytes, read as QString::fromUtf8 reads them.
    enum class Type : quint8 { Text, Integer, Amount, DateTime, Date, Utf8Text };
    Type type = Type::Text;
    QString text;
    // Text: > 0 when every cell of the table with this key holds this same text, so that a writer
    // may encode it once.
    quint32 key = 0;
    QByteArrayView utf8; // Utf8Text; valid while the table's rows are
    qint64 integer = 0;  // Integer; DateTime and Date: packed as yyyyMMddHHmmss
    double amount = 0;

    void setText(const QString& t, quint32 textKey = 0) {
        type = Type::Text;
        text = t;
        key = textKey;
    }
    void setUtf8(QByteArrayView bytes) {
        type = Type::Utf8Text;
        utf8 = bytes;
    }
    // Text and Utf8Text: the text.
    QString textValue() const { return type == Type::Utf8Text ? QString::fromUtf8(utf8) : text; }
};

// A list to export: titles, kinds and rows, read by a writer on a worker thread. Made on the
// user-interface thread; the list must not change the rows it shares with it until the writer is
// done. Columns and rows are numbered from 0; the title row is not one of the rows.
class ExportTable {
public:
    virtual ~ExportTable() = default;
    const QList<ExportColumn>& columns() const { return m_columns; }
    int columnCount() const { return int(m_columns.size()); }
    virtual qint64 rowCount() const = 0;
    virtual void cell(qint64 row, int column, ExportCell& out) const = 0;
    // A row that a writer reads soon: a table whose cells lie scattered in memory may ask for them
    // now, so that their wait overlaps the work on the rows before. Only a hint; reads nothing.
    virtual void readAhead(qint64 row) const { Q_UNUSED(row); }

protected:
    QList<ExportColumn> m_columns;
};

// The texts of a list as it shows them, every column, the record id column included.
struct ListSnapshot {
    QStringList titles;
    QList<int> widths; // pixels, per column
    QList<QStringList> rows;
    QList<ColumnKind> kinds; // per column; missing ones are Text
};

// A snapshot seen from one of its columns on: 1 leaves out a first column of record ids.
// Short rows read as empty cells.
class ListTable : public ExportTable {
public:
    ListTable(const ListSnapshot& list, int firstColumn);
    qint64 rowCount() const override { return m_list.rows.size(); }
    void cell(qint64 row, int column, ExportCell& out) const override;

private:
    const ListSnapshot& m_list;
    int m_first;
};
