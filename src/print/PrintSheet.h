#pragma once

#include "print/PackedTexts.h"

#include <QSize>
#include <QString>
#include <QVector>
#include <vector>

// The printable sheet: rows × columns of texts with their fonts, colours, alignment, lines and
// merged regions, plus the page settings it prints with. Plain values only (no widgets, no
// painter), so a list of 100,000 rows is built off-screen and paginated in the core.
//
// Rows and columns count from 0. Lengths are tenths of a millimetre; a text size is the
// character height in the same unit.

// Line masks of addLines / removeLines, over a region.
enum SheetLineMask : int {
    kLineLeft = 1,   // left edge of the region
    kLineTop = 2,    // top edge
    kLineRight = 4,  // right edge
    kLineBottom = 8, // bottom edge
    kLineBetweenRows = 16,
    kLineBetweenColumns = 32,
    kLineFrame = 15,
    kLineGrid = 63,
};

// Colours are 0xRRGGBB; kNoColour means "none" (no background fill).
constexpr quint32 kNoColour = 0xFFFFFFFFu;

// Paper sizes by their names; the values are the indexes of the report's paper list and, less
// one, of the free print's paper list.
enum class SheetPaper : int {
    PrinterDefault = 0,
    A3 = 1,
    A4 = 2,
    A5 = 3,
    B4 = 4,     // 250 × 354
    B5 = 5,     // 182 × 257
    Quarto = 6, // 四开 215 × 275
    Prc16K = 7, // 十六开 146 × 215
    Prc32K = 8, // 三十二开 97 × 151
};

// Portrait size of a paper in tenths of a millimetre; A4 for PrinterDefault and unknown values
// (the window side asks the printer for its default instead).
QSize paperSize(SheetPaper paper);
// A paper from an integer as stored in settings; out of range gives PrinterDefault.
SheetPaper paperFromValue(int value);

// Where page numbers print: 0 none, 1 top-left, 2 top-centre, 3 top-right, 4 bottom-left,
// 5 bottom-centre, 6 bottom-right.
struct PageSettings {
    SheetPaper paper = SheetPaper::A4;
    bool landscape = false;
    int marginLeft = 100;
    int marginTop = 100;
    int marginRight = 100;
    int marginBottom = 100;
    int pageNumberPosition = 0;
    // Body rows per page; 0 (or less) paginates by the paper's height alone. A page never holds
    // more than fits, so a count too large for the paper also breaks by height.
    int rowsPerPage = 0;
    // Scales the whole sheet down to the printable width when it is wider.
    bool fitToWidth = false;
};

// The look of a cell. Cells share styles by index; a sheet rarely holds more than a few dozen.
struct CellStyle {
    QString face = QStringLiteral("宋体"); // as chosen; the painter substitutes an installed face
    int textSize = 40;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    quint32 textColour = 0x000000;
    quint32 background = kNoColour;
    // 1 … 9: top-left, top-centre, top-right, middle-left, middle-centre, middle-right,
    // bottom-left, bottom-centre, bottom-right.
    int alignment = 4;

    bool operator==(const CellStyle& o) const = default;
};

// An inclusive block of cells. Out-of-range parts are cut off by every operation.
struct SheetRange {
    int top = 0;
    int left = 0;
    int bottom = -1;
    int right = -1;

    static SheetRange cell(int row, int column) { return {row, column, row, column}; }
    bool isEmpty() const { return bottom < top || right < left; }
    bool contains(int row, int column) const {
        return row >= top && row <= bottom && column >= left && column <= right;
    }
    bool operator==(const SheetRange& o) const = default;
};

class PrintSheet {
public:
    // Per-cell edge bits, as the painter reads them.
    enum Edge : quint8 { EdgeLeft = 1, EdgeTop = 2, EdgeRight = 4, EdgeBottom = 8 };

    PrintSheet(int rows = 0, int columns = 0);

    int rowCount() const { return m_rows; }
    int columnCount() const { return m_columns; }

    // New rows and columns take the default style, the default size (59 high, 265 wide) and
    // no lines. Merged regions move with the cells; a region the insertion falls inside grows.
    void insertRows(int at, int count);
    void appendRows(int count) { insertRows(m_rows, count); }
    void insertColumns(int at, int count);
    void appendColumns(int count) { insertColumns(m_columns, count); }
    void removeRows(int at, int count);
    // Room for this many rows in all, before a long run of appendRows.
    void reserveRows(int rows);

    void setText(int row, int column, QStringView text);
    // The text, empty outside the sheet.
    QString text(int row, int column) const { return textView(row, column).toString(); }
    // The same without a copy; valid until the next setText.
    QStringView textView(int row, int column) const;

    // Styles of regions.
    void setFace(const SheetRange& range, const QString& face);
    void setTextSize(const SheetRange& range, int size);
    void setBold(const SheetRange& range, bool on);
    void setItalic(const SheetRange& range, bool on);
    void setUnderline(const SheetRange& range, bool on);
    void setTextColour(const SheetRange& range, quint32 rgb);
    void setBackground(const SheetRange& range, quint32 rgb);
    // Codes outside 1 … 9 are ignored.
    void setAlignment(const SheetRange& range, int code);
    // The style of a cell; the default style outside the sheet.
    const CellStyle& style(int row, int column) const;
    int textSize(int row, int column) const { return style(row, column).textSize; }

    // Negative lengths count as 0.
    void setRowHeight(int row, int height);
    void setRowHeights(int first, int last, int height);
    int rowHeight(int row) const;
    void setColumnWidth(int column, int width);
    int columnWidth(int column) const;
    // Sum of all column widths.
    int totalWidth() const;
    int totalHeight() const;

    // Merges a block; texts and styles of the block's first cell show. A block that overlaps an
    // existing region replaces it. A single cell merges nothing.
    void merge(const SheetRange& range);
    void unmerge(const SheetRange& range);
    // The merged region holding the cell, or an empty range.
    SheetRange mergedRegion(int row, int column) const;
    const QVector<SheetRange>& mergedRegions() const { return m_merges; }

    // Lines by mask (SheetLineMask) over a region.
    void addLines(const SheetRange& range, int mask);
    void removeLines(const SheetRange& range, int mask);
    // Edge bits of a cell (Edge); a line between two cells is drawn when either side has it.
    quint8 edges(int row, int column) const;

    // The first rows repeat at the top of every page (counted up to the sheet's rows).
    void setHeaderRows(int count);
    int headerRows() const { return m_headerRows; }

    const PageSettings& pageSettings() const { return m_page; }
    void setPageSettings(const PageSettings& settings) { m_page = settings; }

    // Memory held by cells, texts and styles (for the benchmark).
    size_t memoryBytes() const;

private:
    struct Cell {
        PackedTexts::Ref text;
        quint32 style = 0;
        quint8 edges = 0;
    };

    bool valid(int row, int column) const { return row >= 0 && row < m_rows && column >= 0 && column < m_columns; }
    SheetRange clipped(const SheetRange& range) const;
    Cell& cell(int row, int column) { return m_cells[size_t(row) * size_t(m_columns) + size_t(column)]; }
    const Cell& cell(int row, int column) const { return m_cells[size_t(row) * size_t(m_columns) + size_t(column)]; }
    quint32 styleIndex(const CellStyle& style);
    // Changes the style of every cell of the region through change(CellStyle&).
    template <typename Change> void restyle(const SheetRange& range, Change change);
    void setEdge(int row, int column, quint8 bits, bool on);

    int m_rows = 0;
    int m_columns = 0;
    std::vector<Cell> m_cells; // row-major
    PackedTexts m_texts;       // of the cells; a text set again leaves its old one unused
    std::vector<int> m_rowHeights;
    std::vector<int> m_columnWidths;
    QVector<CellStyle> m_styles; // index 0 is the default style
    QVector<SheetRange> m_merges;
    int m_headerRows = 0;
    PageSettings m_page;
};
