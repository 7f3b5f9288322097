#pragma once

#include "print/PackedTexts.h"

#include <QString>
#include <QStringList>
#include <vector>

// A plain snapshot of a list to print: the column titles (row 0 of the grid) and the texts of
// rows 1 … n, row by row, packed.
struct PrintSourceGrid {
    QStringList titles;
    PackedTexts texts;
    std::vector<PackedTexts::Ref> cells; // rowCount() × columnCount(), row-major

    // The next cell, row by row.
    void append(QStringView text) { cells.push_back(texts.append(text)); }
    int columnCount() const { return int(titles.size()); }
    int rowCount() const { return titles.isEmpty() ? 0 : int(cells.size() / size_t(titles.size())); }
    // The text of data row (from 0) and column; empty outside the grid.
    QStringView text(int row, int column) const {
        if (row < 0 || column < 0 || column >= columnCount() || row >= rowCount())
            return {};
        return texts.view(cells[size_t(row) * size_t(titles.size()) + size_t(column)]);
    }
};
