/*
 * Shows a snapshot from a given column on, by reference, so the snapshot must outlive the table.
 */
#include "export/ExportTable.h"

ListTable::ListTable(const ListSnapshot& list, int firstColumn) : m_list(list), m_first(firstColumn) {
    for (qsizetype c = firstColumn; c < list.titles.size(); ++c)
        m_columns.append({list.titles.at(c), list.widths.value(c), list.kinds.value(c, ColumnKind::Text)});
}

void ListTable::cell(qint64 row, int column, ExportCell& out) const {
    // With a first column of 1, column 0 reads the row's second text.
    out.setText(m_list.rows.at(row).value(column + m_first));
}
