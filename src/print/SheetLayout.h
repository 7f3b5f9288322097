#pragma once

#include "print/PrintSheet.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

// The pages of a sheet on a paper: which body rows each page holds, below the repeated header
// rows, and the scale that fits the sheet to the paper's width. Lengths in tenths of a millimetre.

// Rows [firstRow, endRow) below the header rows.
struct SheetPage {
    int firstRow = 0;
    int endRow = 0;
    bool operator==(const SheetPage& o) const = default;
};

struct SheetLayout {
    QSize paper;                 // as printed, landscape already turned
    QRect body;                  // where the sheet prints: inside the margins and the page-number band
    QRect pageNumberArea;        // where the page number prints; empty without page numbers
    int pageNumberAlignment = 0; // 4 left, 5 centre, 6 right (alignment codes), 0 none
    double scale = 1.0;          // sheet lengths × scale = paper lengths
    int headerRows = 0;          // header rows that exist
    QVector<SheetPage> pages;    // at least one

    int pageCount() const { return int(pages.size()); }
};

// Height of the band that page numbers take when the margin on their side is smaller.
constexpr int kPageNumberBand = 60;
// Character height of page numbers.
constexpr int kPageNumberTextSize = 35;

// The paper of the settings as printed (landscape turns it); A4 for the printer's default.
QSize orientedPaperSize(const PageSettings& settings);

// Paginates the sheet on a paper of this size (as printed). Every page holds at least one body
// row, so pagination always ends; a page breaks inside a merged block only when the block does
// not fit on one page.
// The settings are the sheet's own unless given (the preview turns the paper without a copy).
SheetLayout layoutSheet(const PrintSheet& sheet, const PageSettings& settings, QSize paper);
inline SheetLayout layoutSheet(const PrintSheet& sheet, QSize paper) {
    return layoutSheet(sheet, sheet.pageSettings(), paper);
}
inline SheetLayout layoutSheet(const PrintSheet& sheet) {
    return layoutSheet(sheet, orientedPaperSize(sheet.pageSettings()));
}

// "第 1 页，共 3 页" (page counted from 1).
QString pageNumberText(int page, int pageCount);
