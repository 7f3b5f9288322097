/*
 * Splits a sheet into pages for a given paper size. The margins and the optional page number strip
 * fix the body rectangle first, since the scale comes from its width and the row capacity from its
 * height and that scale. Rows are then taken greedily, and a break is moved up when it would cut a
 * merged block.
 */
#include "print/SheetLayout.h"

#include <algorithm>
#include <vector>

QSize orientedPaperSize(const PageSettings& settings) {
    const QSize portrait = paperSize(settings.paper);
    return settings.landscape ? portrait.transposed() : portrait;
}

QString pageNumberText(int page, int pageCount) {
    return QStringLiteral("第 %1 页，共 %2 页").arg(page).arg(pageCount);
}

SheetLayout layoutSheet(const PrintSheet& sheet, const PageSettings& settings, QSize paper) {
    SheetLayout layout;
    layout.paper = paper;

    int top = std::max(settings.marginTop, 0);
    int bottom = paper.height() - std::max(settings.marginBottom, 0);
    const int left = std::max(settings.marginLeft, 0);
    const int right = paper.width() - std::max(settings.marginRight, 0);
    const int position = settings.pageNumberPosition;
    // Any other position reserves no strip and leaves the number's area and alignment at their
    // defaults.
    if (position >= 1 && position <= 6) {
        const bool atTop = position <= 3;
        if (atTop) {
            top = std::max(top, kPageNumberBand);
            layout.pageNumberArea =
                QRect(left, (top - kPageNumberBand) / 2, std::max(right - left, 1), kPageNumberBand);
        } else {
            bottom = std::min(bottom, paper.height() - kPageNumberBand);
            layout.pageNumberArea = QRect(left, bottom + (paper.height() - bottom - kPageNumberBand) / 2,
                                          std::max(right - left, 1), kPageNumberBand);
        }
        // Positions 1 and 4 give 4, 2 and 5 give 5, 3 and 6 give 6.
        layout.pageNumberAlignment = 4 + (position - 1) % 3;
    }
    layout.body = QRect(left, top, std::max(right - left, 1), std::max(bottom - top, 1));

    const int width = sheet.totalWidth();
    if (settings.fitToWidth && width > layout.body.width())
        layout.scale = double(layout.body.width()) / double(width);

    const int rows = sheet.rowCount();
    layout.headerRows = std::min(sheet.headerRows(), rows);
    double headerHeight = 0;
    for (int r = 0; r < layout.headerRows; ++r)
        headerHeight += sheet.rowHeight(r);
    // In unscaled sheet units, with the header's height deducted from every page: body 1000, scale
    // 0.5, header 100 leaves 1900.
    const double available = double(layout.body.height()) / layout.scale - headerHeight;

    // A break before row b is avoided when a merged block holds rows b - 1 and b.
    std::vector<char> inside(size_t(rows) + 1, 0);
    for (const SheetRange& m : sheet.mergedRegions()) {
        for (int b = std::max(m.top + 1, layout.headerRows + 1); b <= m.bottom && b < rows; ++b)
            inside[size_t(b)] = 1;
    }

    const int perPage = settings.rowsPerPage;
    int r = layout.headerRows;
    while (r < rows) {
        const int start = r;
        double used = 0;
        while (r < rows) {
            if (perPage > 0 && r - start >= perPage)
                break;
            const int h = sheet.rowHeight(r);
            // A page's first row is accepted whatever its height, so the loop always advances.
            if (r > start && used + h > available + 1e-6)
                break;
            used += h;
            ++r;
        }
        // With start 10, r 15 and rows 13 to 16 merged, the break moves to 13. A block reaching
        // back to start is split at r instead.
        if (r < rows && inside[size_t(r)]) {
            int b = r - 1;
            while (b > start && inside[size_t(b)])
                --b;
            if (b > start)
                r = b;
        }
        layout.pages.append({start, r});
    }
    // A sheet without body rows still gets one page, with an empty range.
    if (layout.pages.isEmpty())
        layout.pages.append({layout.headerRows, layout.headerRows});
    return layout;
}
