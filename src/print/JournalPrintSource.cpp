/*
 * Fills a grid with the list's texts, row after row, each row holding as many texts as there are
 * titles.
 */
#include "print/JournalPrintSource.h"

std::shared_ptr<PrintSourceGrid> journalPrintSource(const JournalRowStore& rows, const QStringList& titles,
                                                    int firstColumn, const QString& timeMode) {
    auto grid = std::make_shared<PrintSourceGrid>();
    grid->titles = titles;
    const int columns = int(titles.size());
    const int count = rows.size();
    // Sized once up front, so a long list doesn't regrow the array.
    grid->cells.reserve(size_t(count) * size_t(columns));
    for (int r = 0; r < count; ++r) {
        for (int c = 0; c < columns; ++c)
            grid->append(rows.text(r, firstColumn + c, timeMode));
    }
    return grid;
}
