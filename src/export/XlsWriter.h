#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

// The records of a bare BIFF5 worksheet stream: every cell a text, GBK bytes.
namespace XlsRecords {
// Row and column numbers are 16-bit words: a table may have this many rows, titles included.
inline constexpr qint64 kMaxRows = 65536;
inline constexpr qint64 kMaxColumns = 65536;
// The longest text whose LABEL length word (text bytes + 8) still fits in 16 bits.
inline constexpr int kMaxLabelBytes = 65535 - 8;
// The code page the texts are written in: readers outside a Chinese locale need to be told.
inline constexpr quint16 kCodePage = 936;
inline constexpr qsizetype kLabelHeaderBytes = 12;

void appendBof(QByteArray& out);
void appendCodePage(QByteArray& out);
// gbk: the text's GBK bytes; longer than kMaxLabelBytes they are cut at a character boundary.
void appendLabel(QByteArray& out, quint16 row, quint16 column, const char* gbk, qsizetype bytes);
void appendBlank(QByteArray& out, quint16 row, quint16 column);
void appendEof(QByteArray& out);
// A cell written in place: the text's GBK bytes lie from header + kLabelHeaderBytes to end.
// Makes them a LABEL record (cut as appendLabel cuts), or a BLANK without bytes; the record's end.
char* finishCell(char* header, const char* end, quint16 row, quint16 column);
// The longest start of the GBK bytes, at most limit bytes, that ends on a character boundary.
qsizetype gbkPrefixLength(const char* gbk, qsizetype bytes, qsizetype limit);
} // namespace XlsRecords

// A table of texts written as a BIFF5 worksheet stream. Rows and cells are numbered from 1.
// One writer per export; the output file is open only while SaveToFile runs.
class XlsWriter {
public:
    XlsWriter() = default;

    // Writes the BLANK record of the current row and column.
    void WriteBlank();
    // Writes the LABEL record of the text for the current row and column.
    void WriteLabel(const QString& text);
    // Writes the BOF record, followed by the CODEPAGE record.
    void WriteBof();
    void WriteEof();
    // The whole stream: BOF, one record per cell row by row, EOF.
    void WriteRecords();
    // Replaces the table by the given rows, then saves as SaveToFile does.
    bool SaveTableToFile(const QList<QStringList>& table, const QString& path);
    // The table gets exactly count rows; with keep the first rows stay, else all are new.
    // A new row holds one empty cell until SetColumnCount gives it its width.
    void SetRowCount(int count, bool keep);
    // Every row gets exactly count cells (keeping its first cells with keep); count < 0 is ignored.
    void SetColumnCount(int count, bool keep);
    // False, nothing stored, outside the table.
    bool SetCell(int row, int column, const QString& text);
    // Writes the stream to the path as writeTableFile does; false (old file intact) when the file
    // cannot be written or the table has too many rows.
    bool SaveToFile(const QString& path);
    // The empty text outside the table.
    QString GetCell(int row, int column) const;
    // Appends a row of column-count empty cells; the new row count.
    int AddRow();

    int rowCount() const { return int(m_cells.size()); }
    int columnCount() const { return m_columnCount; }
    // The stream built by the last WriteRecords (or the Write… calls since).
    const QByteArray& bytes() const { return m_out; }
    // The text of the last failed SaveToFile.
    QString errorString() const { return m_error; }

private:
    QByteArray m_out;
    quint16 m_row = 0;
    quint16 m_column = 0;
    QVector<QStringList> m_cells;
    int m_columnCount = 0;
    QString m_error;
};

// The rows of a list as file bytes, title row first, every column given (callers leave out what
// is not to be exported). No rows gives empty bytes.
// XLS: BOF, CODEPAGE, one LABEL or BLANK per cell, EOF; empty bytes (a refusal) beyond
// XlsRecords::kMaxRows rows.
QByteArray xlsFromRows(const QList<QStringList>& rows);
// CSV: GBK, "," between fields, CR LF after every line; titles as they are, cells cleaned.
// A title row without data rows, or rows without columns, gives empty bytes.
QByteArray csvFromRows(const QList<QStringList>& rows);
