#include "export/ExportTable.h"

#include "export/GbkTable.h"
#include "export/XlsWriter.h"

#include <algorithm>

std::unique_ptr<ExportTable::Encoder> ExportTable::encoder() const {
    return std::make_unique<TextEncoder>(*this);
}

void ExportTable::Encoder::appendCsvLine(ByteOut& out, qint64 row, int columns) {
    for (int c = 0; c < columns; ++c) {
        if (c > 0)
            out.append(',');
        appendGbk(out, row, c, true);
    }
    out.append("\r\n", 2);
}

void ExportTable::Encoder::appendXlsRow(ByteOut& out, qint64 row, int columns) {
    const auto fileRow = quint16(row + 1);
    for (int c = 0; c < columns; ++c) {
        const qsizetype at = out.size();
        out.advance(out.room(XlsRecords::kLabelHeaderBytes) + XlsRecords::kLabelHeaderBytes);
        appendGbk(out, row, c, false);
        XlsRecords::finishCell(out, at, fileRow, quint16(c));
    }
}

void TextEncoder::appendGbk(ByteOut& out, qint64 row, int column, bool csv) {
    const QString text = m_table.cell(row, column);
    out.advance(GbkTable::put(out.room(GbkTable::maxBytes(text)), text, csv));
}

SnapshotTable::SnapshotTable(const ListSnapshot& list, int firstColumn) : m_list(list), m_first(firstColumn) {}

int SnapshotTable::columnCount() const {
    return std::max(0, int(m_list.titles.size()) - m_first);
}

QString SnapshotTable::title(int column) const {
    return m_list.titles.value(column + m_first);
}

int SnapshotTable::width(int column) const {
    return m_list.widths.value(column + m_first);
}

QString SnapshotTable::cell(qint64 row, int column) const {
    return m_list.rows.at(row).value(column + m_first);
}
