#pragma once

#include <QHash>
#include <QStringList>
#include <QWidget>

class QTableWidget;
class GridTable;

// The editable grid of the entry windows, over a QTableWidget.
//
// Rows and columns count from 0 and row 0 is the header row: its texts are shown in the table's
// fixed horizontal header, so that they stay in view while the data rows 1 … n-1 scroll. Callers
// never see that split; every operation takes grid rows.
class EditableGrid : public QWidget {
    Q_OBJECT
public:
    enum class CellKind { Text, Number, DropDown };

    explicit EditableGrid(QWidget* parent = nullptr);

    // Every cell, header included, becomes empty.
    void clear();
    // Rows 0 … n-1 exist (row 0 being the header).
    void setRowCount(int n);
    int rowCount() const;
    void setColumnCount(int n);
    int columnCount() const;
    void setColumnWidth(int column, int pixels);
    int columnWidth(int column) const;

    void setCellText(int row, int column, const QString& text);
    // The text as the user left it or as last written; empty for a cell never written.
    QString cellText(int row, int column) const;
    // Centres the text of every cell of the block, bounds included.
    void centreBlock(int firstRow, int firstColumn, int lastRow, int lastColumn);

    // Setting the kind empties the column's drop-down items, so a reload does not repeat them.
    void setColumnKind(int column, CellKind kind);
    CellKind columnKind(int column) const;
    void addDropDownItem(int column, const QString& text);
    QStringList dropDownItems(int column) const;

    // The cell whose editing ended last (the current cell before any edit); row -1 when none.
    int currentRow() const;
    int currentColumn() const;

    // Writes the text of a cell still being edited into the grid and closes its editor.
    void commitEdit();
    // Opens the editor of a data cell, as a double click does (drop-down lists open their list).
    void editCell(int row, int column);

    QTableWidget* table() const;

signals:
    // Once for every finished edit of a cell, whether committed or cancelled.
    void editingEnded(int row, int column);

private:
    friend class GridTable;
    void noteEditEnded(int tableRow, int column);

    GridTable* m_table;
    QHash<int, CellKind> m_kinds;
    QHash<int, QStringList> m_items;
    int m_lastRow = -1;
    int m_lastColumn = -1;
};
