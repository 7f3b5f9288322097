/*
 * Turns a table of texts into a BIFF5 worksheet stream, in memory or on disk. Cells collect in
 * m_cells; saving or building the stream copies them into a ListSnapshot whose first row becomes
 * the titles, wraps that in a ListTable and hands it to the shared table writers. The XlsRecords
 * functions append single records to a byte array or finish one in place. The single-record Write
 * calls append to m_out at m_row and m_column, which stay at zero until WriteRecords moves them.
 */
#include "export/XlsWriter.h"

#include "export/ExportTable.h"
#include "export/GbkTable.h"
#include "export/TableFile.h"

#include <QBuffer>
#include <QtEndian>
#include <algorithm>

namespace {

// Returns the position after the word, so calls can be chained; the byte order is little-endian
// whatever the host's.
char* putWord(char* p, quint16 word) {
    qToLittleEndian(word, p);
    return p + 2;
}

void appendWords(QByteArray& out, std::initializer_list<quint16> words) {
    for (quint16 word : words) {
        char bytes[2];
        putWord(bytes, word);
        out.append(bytes, 2);
    }
}

// A table given as rows of texts, the first row its titles; every row as wide as the widest.
ListSnapshot snapshotOf(const QList<QStringList>& rows) {
    ListSnapshot list;
    if (rows.isEmpty())
        return list;
    qsizetype widest = 0;
    for (const QStringList& row : rows)
        widest = std::max(widest, row.size());
    // The titles are padded to the widest row, while data rows keep their own lengths: rows of 1
    // and 3 cells give three titles.
    list.titles = rows.first();
    while (list.titles.size() < widest)
        list.titles.append(QString());
    list.rows = rows.mid(1);
    return list;
}

} // namespace

namespace XlsRecords {

void appendBof(QByteArray& out) {
    // A record starts with its id and the byte count of its body, here 8 for the four words that
    // follow; the two must change together.
    appendWords(out, {0x0809, 8, 0, 0x0010, 0, 0});
}

void appendCodePage(QByteArray& out) {
    appendWords(out, {0x0042, 2, kCodePage});
}

// Walks from the start because a trail byte can look like a lead byte, so a boundary can't be
// found by looking back from the limit. Two double-byte characters with limit 3 give 2.
qsizetype gbkPrefixLength(const char* gbk, qsizetype bytes, qsizetype limit) {
    if (bytes <= limit)
        return bytes;
    qsizetype at = 0;
    while (at < bytes) {
        // A lead byte 0x81-0xFE starts a two-byte character.
        const quint8 b = quint8(gbk[at]);
        // A lead byte that is the very last byte counts as one, which keeps the walk inside the
        // text.
        const qsizetype step = (b >= 0x81 && b <= 0xFE && at + 1 < bytes) ? 2 : 1;
        if (at + step > limit)
            break;
        at += step;
    }
    return at;
}

// Callers must continue from the returned pointer: a BLANK takes 10 bytes, two fewer than the
// space reserved for a LABEL header.
char* finishCell(char* header, const char* end, quint16 row, quint16 column) {
    const qsizetype bytes = end - header - kLabelHeaderBytes;
    if (bytes == 0) {
        for (quint16 word : {quint16(0x0201), quint16(6), row, column, quint16(0x0017)})
            header = putWord(header, word);
        return header;
    }
    const qsizetype n = gbkPrefixLength(header + kLabelHeaderBytes, bytes, kMaxLabelBytes);
    // The body length covers four words plus the text, so 4 text bytes give 12. The loop leaves
    // header at the text's first byte, hence the return value below.
    for (quint16 word : {quint16(0x0204), quint16(n + 8), row, column, quint16(0), quint16(n)})
        header = putWord(header, word);
    return header + n;
}

void appendLabel(QByteArray& out, quint16 row, quint16 column, const char* gbk, qsizetype bytes) {
    if (bytes == 0)
        return appendBlank(out, row, column);
    const qsizetype at = out.size();
    out.resize(at + kLabelHeaderBytes);
    out.append(gbk, bytes);
    // The pointers are taken only after the append, which may move the buffer; truncating drops
    // text bytes beyond the cut.
    out.truncate(finishCell(out.data() + at, out.constData() + out.size(), row, column) - out.constData());
}

void appendBlank(QByteArray& out, quint16 row, quint16 column) {
    appendWords(out, {0x0201, 6, row, column, 0x0017});
}

void appendEof(QByteArray& out) {
    appendWords(out, {0x000A, 0});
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
    const ListSnapshot list = snapshotOf(QList<QStringList>(m_cells.cbegin(), m_cells.cend()));
    QBuffer buffer(&m_out);
    buffer.open(QIODevice::WriteOnly);
    writeXls(ListTable(list, 0), buffer);
    // Later WriteBlank or WriteLabel calls address the row below the table, as record rows count
    // from 0.
    m_row = quint16(m_cells.size());
    m_column = 0;
}

bool XlsWriter::SaveTableToFile(const QList<QStringList>& table, const QString& path) {
    m_cells = QVector<QStringList>(table.cbegin(), table.cend());
    return SaveToFile(path);
}

void XlsWriter::SetRowCount(int count, bool keep) {
    // A negative count empties the table, whereas SetColumnCount ignores one.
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
    // Kept even when there are no rows yet, since AddRow takes its width from it.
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
    const ListSnapshot list = snapshotOf(QList<QStringList>(m_cells.cbegin(), m_cells.cend()));
    const TableWriteResult result = writeTableFile(ListTable(list, 0), TableFormat::Xls, path);
    m_error = result.status == TableWrite::TooManyRows ? QStringLiteral("XLS表格最多%1行").arg(XlsRecords::kMaxRows)
                                                       : result.error;
    return result.status == TableWrite::Written;
}

QString XlsWriter::GetCell(int row, int column) const {
    if (row < 1 || row > m_cells.size() || column < 1 || column > m_columnCount)
        return {};
    // A row can be shorter than the column count; value() then gives an empty text instead of
    // reading past its end.
    return m_cells.at(row - 1).value(column - 1);
}

int XlsWriter::AddRow() {
    QStringList row;
    for (int i = 0; i < m_columnCount; ++i)
        row.append(QString());
    m_cells.append(row);
    // The new count is also the new row's number for SetCell.
    return int(m_cells.size());
}

namespace {

// The bytes a stream writer gives for the rows, the first row the titles.
QByteArray streamOf(const QList<QStringList>& rows, bool (*write)(const ExportTable&, QIODevice&, ExportProgress*)) {
    const ListSnapshot list = snapshotOf(rows);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    write(ListTable(list, 0), buffer, nullptr);
    return out;
}

} // namespace

QByteArray xlsFromRows(const QList<QStringList>& rows) {
    // Checked here because writeXls leaves the row limit to its caller; 65536 rows pass, 65537 do
    // not.
    if (rows.isEmpty() || rows.size() > XlsRecords::kMaxRows)
        return {};
    return streamOf(rows, writeXls);
}

QByteArray csvFromRows(const QList<QStringList>& rows) {
    return streamOf(rows, writeCsv);
}
