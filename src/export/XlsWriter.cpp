#include "export/XlsWriter.h"

#include "export/ByteOut.h"
#include "export/CsvText.h"
#include "export/GbkTable.h"

#include <QSaveFile>
#include <algorithm>

namespace {

void putWord(QByteArray& out, quint16 word) {
    out.append(char(word & 0xFF));
    out.append(char(word >> 8));
}

} // namespace

namespace XlsRecords {

void appendBof(QByteArray& out) {
    static const char bof[] = {'\x09', '\x08', '\x08', '\x00', '\x00', '\x00',
                               '\x10', '\x00', '\x00', '\x00', '\x00', '\x00'};
    out.append(bof, sizeof bof);
}

void appendCodePage(QByteArray& out) {
    putWord(out, 0x0042);
    putWord(out, 2);
    putWord(out, kCodePage);
}

qsizetype gbkPrefixLength(const char* gbk, qsizetype bytes, qsizetype limit) {
    if (bytes <= limit)
        return bytes;
    qsizetype at = 0;
    while (at < bytes) {
        // A lead byte 0x81-0xFE starts a two-byte character.
        const quint8 b = quint8(gbk[at]);
        const qsizetype step = (b >= 0x81 && b <= 0xFE && at + 1 < bytes) ? 2 : 1;
        if (at + step > limit)
            break;
        at += step;
    }
    return at;
}

void appendLabel(QByteArray& out, quint16 row, quint16 column, const char* gbk, qsizetype bytes) {
    const qsizetype n = gbkPrefixLength(gbk, bytes, kMaxLabelBytes);
    putWord(out, 0x0204);
    putWord(out, quint16(n + 8));
    putWord(out, row);
    putWord(out, column);
    putWord(out, 0);
    putWord(out, quint16(n));
    out.append(gbk, n);
}

void finishCell(ByteOut& out, qsizetype headerAt, quint16 row, quint16 column) {
    out.advance(finishCellAt(out.at(headerAt), out.at(out.size()), row, column));
}

void appendBlank(QByteArray& out, quint16 row, quint16 column) {
    putWord(out, 0x0201);
    putWord(out, 6);
    putWord(out, row);
    putWord(out, column);
    putWord(out, 0x0017);
}

void appendEof(QByteArray& out) {
    out.append("\x0A\x00\x00\x00", 4);
}

} // namespace XlsRecords

void XlsWriter::WriteBlank() {
    XlsRecords::appendBlank(m_out, m_row, m_column);
}

void XlsWriter::WriteLabel(const QString& text) {
    const QByteArray gbk = GbkTable::encode(text);
    XlsRecords::appendLabel(m_out, m_row, m_column, gbk.constData(), gbk.size());
}

void XlsWriter::WriteBof() {
    XlsRecords::appendBof(m_out);
    XlsRecords::appendCodePage(m_out);
}

void XlsWriter::WriteEof() {
    XlsRecords::appendEof(m_out);
}

void XlsWriter::WriteRecords() {
    m_out.clear();
    WriteBof();
    m_row = 0;
    m_column = 0;
    for (const QStringList& row : std::as_const(m_cells)) {
        for (const QString& text : row) {
            if (text.isEmpty())
                WriteBlank();
            else
                WriteLabel(text);
            ++m_column;
        }
        ++m_row;
        m_column = 0;
    }
    WriteEof();
}

bool XlsWriter::SaveTableToFile(const QList<QStringList>& table, const QString& path) {
    m_cells = QVector<QStringList>(table.cbegin(), table.cend());
    return SaveToFile(path);
}

void XlsWriter::SetRowCount(int count, bool keep) {
    count = std::max(0, count);
    if (!keep)
        m_cells.clear();
    if (m_cells.size() > count)
        m_cells.resize(count);
    while (m_cells.size() < count)
        m_cells.append(QStringList{QString()});
}

void XlsWriter::SetColumnCount(int count, bool keep) {
    if (count < 0)
        return;
    m_columnCount = count;
    for (QStringList& row : m_cells) {
        if (!keep)
            row.clear();
        if (row.size() > count)
            row.resize(count);
        while (row.size() < count)
            row.append(QString());
    }
}

bool XlsWriter::SetCell(int row, int column, const QString& text) {
    if (row < 1 || row > m_cells.size() || column < 1 || column > m_columnCount)
        return false;
    QStringList& cells = m_cells[row - 1];
    // A row that SetRowCount added after the last SetColumnCount still has one cell.
    while (cells.size() < column)
        cells.append(QString());
    cells[column - 1] = text;
    return true;
}

bool XlsWriter::SaveToFile(const QString& path) {
    m_error.clear();
    if (m_cells.size() > XlsRecords::kMaxRows || m_columnCount > XlsRecords::kMaxColumns) {
        m_error = QStringLiteral("XLS表格最多%1行").arg(XlsRecords::kMaxRows);
        return false;
    }
    WriteRecords();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_out) != m_out.size() || !file.commit()) {
        m_error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

QString XlsWriter::GetCell(int row, int column) const {
    if (row < 1 || row > m_cells.size() || column < 1 || column > m_columnCount)
        return {};
    return m_cells.at(row - 1).value(column - 1);
}

int XlsWriter::AddRow() {
    QStringList row;
    for (int i = 0; i < m_columnCount; ++i)
        row.append(QString());
    m_cells.append(row);
    return int(m_cells.size());
}

namespace {

int widestRow(const QList<QStringList>& rows) {
    qsizetype widest = 0;
    for (const QStringList& row : rows)
        widest = std::max(widest, row.size());
    return int(widest);
}

} // namespace

QByteArray xlsFromRows(const QList<QStringList>& rows) {
    if (rows.isEmpty() || rows.size() > XlsRecords::kMaxRows)
        return {};
    XlsWriter writer;
    writer.SetRowCount(int(rows.size()), false);
    const int columns = widestRow(rows);
    writer.SetColumnCount(columns, false);
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList& row = rows.at(r);
        for (int c = 0; c < row.size(); ++c)
            writer.SetCell(r + 1, c + 1, row.at(c));
    }
    writer.WriteRecords();
    return writer.bytes();
}

QByteArray csvFromRows(const QList<QStringList>& rows) {
    const int columns = widestRow(rows);
    if (rows.size() < 2 || columns == 0)
        return {};
    QByteArray out;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        QStringList row = rows.at(r);
        while (row.size() < columns)
            row.append(QString());
        appendCsvLine(out, row, r > 0);
    }
    return out;
}
