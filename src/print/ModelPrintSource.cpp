/*
 * Reads a model's display texts into a grid, first the titles, then the cells row by row.
 */
#include "print/ModelPrintSource.h"

#include <QAbstractItemModel>

std::shared_ptr<PrintSourceGrid> printSourceFromModel(const QAbstractItemModel& model, int firstColumn) {
    auto grid = std::make_shared<PrintSourceGrid>();
    const int columns = model.columnCount();
    const int rows = model.rowCount();
    for (int c = firstColumn; c < columns; ++c)
        grid->titles.append(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    // The titles set the row width: firstColumn 2 of 5 columns gives three titles and three cells
    // a row.
    grid->cells.reserve(size_t(rows) * size_t(grid->titles.size()));
    for (int r = 0; r < rows; ++r) {
        for (int c = firstColumn; c < columns; ++c)
            grid->cells.push_back(model.data(model.index(r, c), Qt::DisplayRole).toString());
    }
    return grid;
}
