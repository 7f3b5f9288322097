/*
 * Keeps a printable table as one row-major array of cells, each holding a reference to a packed
 * text, the index of a shared style and its edge bits. Inserting and removing rows or columns
 * keeps the cells, the heights or widths and the merged regions in step. The style setters go
 * through restyle, which gives cells new style indexes, and line masks become edge bits through
 * setEdge. Styles and lines reach only cells that exist at the time of the call, so rows and
 * columns have to be added first.
 */
#include "print/PrintSheet.h"

#include <algorithm>

namespace {

constexpr int kDefaultRowHeight = 59;
constexpr int kDefaultColumnWidth = 265;

// style() returns a reference, so positions outside the sheet need a default that outlives the
// call.
const CellStyle kDefaultStyle;

// Moves the edge of a merged region for an insertion of count lines at position at.
void shiftForInsert(int& first, int& last, int at, int count) {
    // An insertion at the first line pushes the whole region on; one after it, up to the last
    // line, widens it. For a region 2 to 4, two lines at 2 give 4 to 6, two at 3 give 2 to 6, and
    // two at 5 change nothing.
    if (at <= first) {
        first += count;
        last += count;
    } else if (at <= last) {
        last += count;
    }
}

} // namespace

QSize paperSize(SheetPaper paper) {
    switch (paper) {
    case SheetPaper::A3:
        return {2970, 4200};
    case SheetPaper::A5:
        return {1480, 2100};
    case SheetPaper::B4:
        return {2500, 3540};
    case SheetPaper::B5:
        return {1820, 2570};
    case SheetPaper::Quarto:
        return {2150, 2750};
    case SheetPaper::Prc16K:
        return {1460, 2150};
    case SheetPaper::Prc32K:
        return {970, 1510};
    case SheetPaper::A4:
    case SheetPaper::PrinterDefault:
        break;
    }
    return {2100, 2970};
}

SheetPaper paperFromValue(int value) {
    // The check leans on the first and last enumerators, so a paper added after Prc32K needs the
    // upper bound moved too.
    if (value < int(SheetPaper::PrinterDefault) || value > int(SheetPaper::Prc32K))
        return SheetPaper::PrinterDefault;
    return SheetPaper(value);
}

PrintSheet::PrintSheet(int rows, int columns) {
    // Style 0 has to exist before any cell does, because new cells refer to it.
    m_styles.append(CellStyle());
    // Columns come first so that insertRows creates cells of full width; the other way round,
    // insertColumns would have to rebuild the array.
    insertColumns(0, std::max(0, columns));
    insertRows(0, std::max(0, rows));
}

SheetRange PrintSheet::clipped(const SheetRange& range) const {
    // A range wholly outside comes out inverted, which isEmpty() reports: rows 12 to 15 on a sheet
    // of 10 rows become 12 to 9.
    return {std::max(range.top, 0), std::max(range.left, 0), std::min(range.bottom, m_rows - 1),
            std::min(range.right, m_columns - 1)};
}

void PrintSheet::reserveRows(int rows) {
    if (rows <= 0)
        return;
    // The room is worked out from the present column count, and insertColumns replaces the array,
    // so reserve after the columns are in place.
    m_cells.reserve(size_t(rows) * size_t(m_columns));
    m_rowHeights.reserve(size_t(rows));
}

void PrintSheet::insertRows(int at, int count) {
    if (count <= 0)
        return;
    // A position outside the sheet is pulled to the nearest end, whereas removeRows ignores a
    // start outside it.
    at = std::clamp(at, 0, m_rows);
    const auto position = m_cells.begin() + ptrdiff_t(size_t(at) * size_t(m_columns));
    // Without columns this adds no cells, but the heights and the row count still grow, and
    // insertColumns later creates the cells for those rows.
    m_cells.insert(position, size_t(count) * size_t(m_columns), Cell());
    m_rowHeights.insert(m_rowHeights.begin() + at, size_t(count), kDefaultRowHeight);
    m_rows += count;
    for (SheetRange& m : m_merges)
        shiftForInsert(m.top, m.bottom, at, count);
}

void PrintSheet::removeRows(int at, int count) {
    if (at < 0 || at >= m_rows || count <= 0)
        return;
    count = std::min(count, m_rows - at);
    const auto first = m_cells.begin() + ptrdiff_t(size_t(at) * size_t(m_columns));
    m_cells.erase(first, first + ptrdiff_t(size_t(count) * size_t(m_columns)));
    m_rowHeights.erase(m_rowHeights.begin() + at, m_rowHeights.begin() + at + count);
    m_rows -= count;
    const int end = at + count; // first row after the removed ones
    QVector<SheetRange> kept;
    for (SheetRange m : m_merges) {
        auto moved = [&](int row) { return row < at ? row : (row >= end ? row - count : at); };
        const bool topGone = m.top >= at && m.top < end;
        // An edge inside the removed rows closes up to the gap: the top goes to the first row
        // after it, the bottom to the last row before it. Removing rows 3 and 4 turns a region 2
        // to 6 into 2 to 4, 4 to 7 into 3 to 5, and 1 to 3 into 1 to 2.
        m.top = topGone ? at : moved(m.top);
        m.bottom = (m.bottom >= at && m.bottom < end) ? at - 1 : moved(m.bottom);
        // A region removed entirely ends with its bottom one above its top and is dropped; so is
        // one shrunk to a single cell, since a merged region covers at least two.
        if (m.bottom >= m.top && (m.bottom > m.top || m.right > m.left))
            kept.append(m);
    }
    m_merges = kept;
}

void PrintSheet::insertColumns(int at, int count) {
    if (count <= 0)
        return;
    at = std::clamp(at, 0, m_columns);
    const int newColumns = m_columns + count;
    // A wider row changes where each later row starts, so the cells move to a new array, and the
    // gap keeps its default cells. With 3 columns and 2 inserted at 1, the cells of row 1 go from
    // indexes 3, 4, 5 to 5, 8, 9.
    std::vector<Cell> cells(size_t(m_rows) * size_t(newColumns));
    for (int r = 0; r < m_rows; ++r) {
        Cell* from = m_cells.data() + size_t(r) * size_t(m_columns);
        Cell* to = cells.data() + size_t(r) * size_t(newColumns);
        std::move(from, from + at, to);
        std::move(from + at, from + m_columns, to + at + count);
    }
    m_cells = std::move(cells);
    m_columnWidths.insert(m_columnWidths.begin() + at, size_t(count), kDefaultColumnWidth);
    m_columns = newColumns;
    for (SheetRange& m : m_merges)
        shiftForInsert(m.left, m.right, at, count);
}

void PrintSheet::setText(int row, int column, QStringView text) {
    // An empty text yields an empty reference, so it clears the cell without taking up room in the
    // blocks.
    if (valid(row, column))
        cell(row, column).text = m_texts.append(text);
}

QStringView PrintSheet::textView(int row, int column) const {
    return valid(row, column) ? m_texts.view(cell(row, column).text) : QStringView();
}

quint32 PrintSheet::styleIndex(const CellStyle& style) {
    // Equal styles share one index. Entries are never removed or reordered, so the indexes held by
    // cells stay valid.
    const auto found = std::find(m_styles.cbegin(), m_styles.cend(), style);
    if (found != m_styles.cend())
        return quint32(found - m_styles.cbegin());
    m_styles.append(style);
    return quint32(m_styles.size() - 1);
}

template <typename Change> void PrintSheet::restyle(const SheetRange& range, Change change) {
    const SheetRange r = clipped(range);
    if (r.isEmpty())
        return;
    // Cells of one region share few styles: each old style is changed and looked up once.
    QVector<QPair<quint32, quint32>> remap;
    for (int row = r.top; row <= r.bottom; ++row) {
        for (int column = r.left; column <= r.right; ++column) {
            Cell& c = cell(row, column);
            // No real index reaches this value, so it marks an old style not met yet in this call.
            quint32 target = quint32(-1);
            for (const auto& pair : remap) {
                if (pair.first == c.style) {
                    target = pair.second;
                    break;
                }
            }
            if (target == quint32(-1)) {
                // Works on a copy: changing the entry itself would alter cells outside the range,
                // and styleIndex may move the table when it appends.
                CellStyle s = m_styles.at(int(c.style));
                change(s);
                target = styleIndex(s);
                remap.append({c.style, target});
            }
            c.style = target;
        }
    }
}

void PrintSheet::setFace(const SheetRange& range, const QString& face) {
    restyle(range, [&](CellStyle& s) { s.face = face; });
}

void PrintSheet::setTextSize(const SheetRange& range, int size) {
    // Sizes of 0 or less become 1, so the character height stays positive.
    restyle(range, [&](CellStyle& s) { s.textSize = std::max(size, 1); });
}

void PrintSheet::setBold(const SheetRange& range, bool on) {
    restyle(range, [&](CellStyle& s) { s.bold = on; });
}

void PrintSheet::setItalic(const SheetRange& range, bool on) {
    restyle(range, [&](CellStyle& s) { s.italic = on; });
}

void PrintSheet::setUnderline(const SheetRange& range, bool on) {
    restyle(range, [&](CellStyle& s) { s.underline = on; });
}

void PrintSheet::setTextColour(const SheetRange& range, quint32 rgb) {
    // Dropping the top byte lets 0xFF102030 and 0x102030 count as the same style.
    restyle(range, [&](CellStyle& s) { s.textColour = rgb & 0xFFFFFFu; });
}

void PrintSheet::setBackground(const SheetRange& range, quint32 rgb) {
    // kNoColour is tested before masking, which would otherwise turn it into 0xFFFFFF, a white
    // fill.
    restyle(range, [&](CellStyle& s) { s.background = rgb == kNoColour ? kNoColour : (rgb & 0xFFFFFFu); });
}

void PrintSheet::setAlignment(const SheetRange& range, int code) {
    if (code < 1 || code > 9)
        return;
    restyle(range, [&](CellStyle& s) { s.alignment = code; });
}

const CellStyle& PrintSheet::style(int row, int column) const {
    return valid(row, column) ? m_styles.at(int(cell(row, column).style)) : kDefaultStyle;
}

void PrintSheet::setRowHeight(int row, int height) {
    if (row >= 0 && row < m_rows)
        m_rowHeights[size_t(row)] = std::max(height, 0);
}

void PrintSheet::setRowHeights(int first, int last, int height) {
    // Both ends are cut to the sheet; if that leaves last before first, the loop does nothing.
    first = std::max(first, 0);
    last = std::min(last, m_rows - 1);
    for (int row = first; row <= last; ++row)
        m_rowHeights[size_t(row)] = std::max(height, 0);
}

int PrintSheet::rowHeight(int row) const {
    return row >= 0 && row < m_rows ? m_rowHeights[size_t(row)] : 0;
}

void PrintSheet::setColumnWidth(int column, int width) {
    if (column >= 0 && column < m_columns)
        m_columnWidths[size_t(column)] = std::max(width, 0);
}

int PrintSheet::columnWidth(int column) const {
    return column >= 0 && column < m_columns ? m_columnWidths[size_t(column)] : 0;
}

int PrintSheet::totalWidth() const {
    long long sum = 0;
    for (int w : m_columnWidths)
        sum += w;
    return int(std::min<long long>(sum, INT_MAX));
}

int PrintSheet::totalHeight() const {
    // Summed in 64 bits and capped, because 40 million rows of 59 make 2,360,000,000, more than an
    // int holds.
    long long sum = 0;
    for (int h : m_rowHeights)
        sum += h;
    return int(std::min<long long>(sum, INT_MAX));
}

void PrintSheet::merge(const SheetRange& range) {
    const SheetRange r = clipped(range);
    if (r.isEmpty() || (r.top == r.bottom && r.left == r.right))
        return;
    // Clearing overlaps first keeps the regions disjoint, which is why mergedRegion can return the
    // first one that holds the cell.
    unmerge(r);
    m_merges.append(r);
}

void PrintSheet::unmerge(const SheetRange& range) {
    // One shared cell is enough for a match, and the whole region then goes, not just the shared
    // part.
    auto overlaps = [&](const SheetRange& m) {
        return m.left <= range.right && m.right >= range.left && m.top <= range.bottom && m.bottom >= range.top;
    };
    m_merges.erase(std::remove_if(m_merges.begin(), m_merges.end(), overlaps), m_merges.end());
}

SheetRange PrintSheet::mergedRegion(int row, int column) const {
    for (const SheetRange& m : m_merges) {
        if (m.contains(row, column))
            return m;
    }
    return {};
}

void PrintSheet::setEdge(int row, int column, quint8 bits, bool on) {
    // Positions off the sheet are skipped, which lets removeLines name the neighbours of a region
    // that touches the sheet's border.
    if (!valid(row, column))
        return;
    quint8& e = cell(row, column).edges;
    // Only the named bits change: edges 5 (left and right) with EdgeRight switched off leave 1.
    e = on ? quint8(e | bits) : quint8(e & ~bits);
}

void PrintSheet::addLines(const SheetRange& range, int mask) {
    const SheetRange r = clipped(range);
    if (r.isEmpty())
        return;
    if (mask & kLineLeft)
        for (int row = r.top; row <= r.bottom; ++row)
            setEdge(row, r.left, EdgeLeft, true);
    if (mask & kLineRight)
        for (int row = r.top; row <= r.bottom; ++row)
            setEdge(row, r.right, EdgeRight, true);
    if (mask & kLineTop)
        for (int column = r.left; column <= r.right; ++column)
            setEdge(r.top, column, EdgeTop, true);
    if (mask & kLineBottom)
        for (int column = r.left; column <= r.right; ++column)
            setEdge(r.bottom, column, EdgeBottom, true);
    // Each inner line is stored once, on the cell above it, so the last row is left out: rows 2 to
    // 4 get lines under 2 and 3, and a single row gets none.
    if (mask & kLineBetweenRows)
        for (int row = r.top; row < r.bottom; ++row)
            for (int column = r.left; column <= r.right; ++column)
                setEdge(row, column, EdgeBottom, true);
    // Likewise an inner vertical line is stored on the cell to its left, and the region's last
    // column is left to kLineRight.
    if (mask & kLineBetweenColumns)
        for (int row = r.top; row <= r.bottom; ++row)
            for (int column = r.left; column < r.right; ++column)
                setEdge(row, column, EdgeRight, true);
}

void PrintSheet::removeLines(const SheetRange& range, int mask) {
    const SheetRange r = clipped(range);
    if (r.isEmpty())
        return;
    // A line between two cells may be held by either of them: both sides are cleared.
    if (mask & kLineLeft)
        for (int row = r.top; row <= r.bottom; ++row) {
            setEdge(row, r.left, EdgeLeft, false);
            setEdge(row, r.left - 1, EdgeRight, false);
        }
    if (mask & kLineRight)
        for (int row = r.top; row <= r.bottom; ++row) {
            setEdge(row, r.right, EdgeRight, false);
            setEdge(row, r.right + 1, EdgeLeft, false);
        }
    if (mask & kLineTop)
        for (int column = r.left; column <= r.right; ++column) {
            setEdge(r.top, column, EdgeTop, false);
            setEdge(r.top - 1, column, EdgeBottom, false);
        }
    if (mask & kLineBottom)
        for (int column = r.left; column <= r.right; ++column) {
            setEdge(r.bottom, column, EdgeBottom, false);
            setEdge(r.bottom + 1, column, EdgeTop, false);
        }
    if (mask & kLineBetweenRows)
        for (int row = r.top; row < r.bottom; ++row)
            for (int column = r.left; column <= r.right; ++column) {
                // For rows 2 to 4 this clears the bottoms of 2 and 3 and the tops of 3 and 4,
                // leaving the region's outer top and bottom lines alone.
                setEdge(row, column, EdgeBottom, false);
                setEdge(row + 1, column, EdgeTop, false);
            }
    if (mask & kLineBetweenColumns)
        for (int row = r.top; row <= r.bottom; ++row)
            for (int column = r.left; column < r.right; ++column) {
                setEdge(row, column, EdgeRight, false);
                setEdge(row, column + 1, EdgeLeft, false);
            }
}

quint8 PrintSheet::edges(int row, int column) const {
    return valid(row, column) ? cell(row, column).edges : quint8(0);
}

void PrintSheet::setHeaderRows(int count) {
    // The count isn't limited to the rows present, so it can be set before they are added, and
    // headerRows() may exceed rowCount(). Inserting or removing rows leaves it unchanged.
    m_headerRows = std::max(count, 0);
}

size_t PrintSheet::memoryBytes() const {
    // Counts capacities rather than sizes, so room set aside by reserveRows or left behind by
    // removeRows is included.
    size_t bytes = m_cells.capacity() * sizeof(Cell) + m_rowHeights.capacity() * sizeof(int) +
                   m_columnWidths.capacity() * sizeof(int) + size_t(m_styles.capacity()) * sizeof(CellStyle) +
                   size_t(m_merges.capacity()) * sizeof(SheetRange);
    return bytes + m_texts.memoryBytes();
}
