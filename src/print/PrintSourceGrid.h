#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// A plain snapshot of a list to print: the column titles (row 0 of the grid) and the texts of
// rows 1 … n, row by row. Texts are shared with the list they were copied from.
struct PrintSourceGrid {
    QStringList titles;
    std::vector<QString> cells; // rowCount() × columnCount(), row-major

    int columnCount() const { return int(titles.size()); }
    int rowCount() const { return titles.isEmpty() ? 0 : int(cells.size() / size_t(titles.size())); }
    // The text of data row (from 0) and column; empty outside the grid.
    const QString& text(int row, int column) const {
        static const QString empty;
        if (row < 0 || column < 0 || column >= columnCount() || row >= rowCount())
            return empty;
        return cells[size_t(row) * size_t(titles.size()) + size_t(column)];
    }
};
