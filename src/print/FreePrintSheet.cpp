/*
 * Turns the source grid, the chosen columns and the options into a finished print sheet. build()
 * starts from a template of five rows and one column, inserts the printed columns, fills in the
 * texts, then sets page, lines and fonts. Number texts are interpreted only here, through
 * positiveNumber(), whose 0 tells the caller to use its default. Sheet column 0 is the margin, so
 * chosen column c is printed in sheet column c + 1.
 */
#include "print/FreePrintSheet.h"

#include "storage/Settings.h"

namespace FreePrintSheet {

namespace {

// Heights of the rows above the data, with 153 for the title row. The last one, 59, is replaced in
// build() by the height from the options.
constexpr int kTemplateRowHeights[] = {25, 25, 153, 25, 59};
constexpr int kMarginColumnWidth = 1;

} // namespace

// Face and size are taken together or not at all: "宋体,18" gives both, while "宋体,0" and ",18" give
// 黑体 at 22.
TitleFont titleFont(const QString& fontText) {
    TitleFont font{QStringLiteral("黑体"), 22};
    const int comma = fontText.indexOf(QLatin1Char(','));
    if (comma < 0)
        return font;
    const QString face = fontText.left(comma).trimmed();
    const int size = positiveNumber(fontText.mid(comma + 1));
    if (face.isEmpty() || size <= 0)
        return font;
    return {face, size};
}

int columnWidth(const QString& title) {
    if (title == QStringLiteral("序号"))
        return 120;
    if (title == QStringLiteral("经手人"))
        return 150;
    return 265;
}

int positiveNumber(const QString& text) {
    return std::max(Settings::readInteger(text), 0);
}

// Needs at least one column: ranges are first row, first column, last row, last column, both ends
// included, so k = 0 would make them end before they begin. With k = 3 the title is merged over
// columns 1 to 3.
PrintSheet build(const PrintSourceGrid& grid, const QVector<int>& columns, const FreePrintOptions& options) {
    const int k = int(columns.size());
    const int n = grid.rowCount();
    PrintSheet sheet(5, 1);
    for (int r = 0; r < 5; ++r)
        sheet.setRowHeight(r, kTemplateRowHeights[r]);
    sheet.setColumnWidth(0, kMarginColumnWidth);
    sheet.setTextSize({0, 0, 4, 0}, kTemplateTextSize);

    sheet.insertColumns(1, k);
    sheet.setTextSize({0, 1, 4, k}, kTemplateTextSize);
    sheet.merge({kTitleRow, 1, kTitleRow, k});
    sheet.setText(kTitleRow, 1, options.title.trimmed());
    sheet.setBold({kTitleRow, 1, kTitleRow, k}, true);
    sheet.setAlignment({kTitleRow, 1, kTitleRow, k}, 5);

    for (int c = 0; c < k; ++c) {
        // value() returns a temporary that the const reference keeps alive; an index outside the
        // titles gives an empty title and so the width 265.
        const QString& title = grid.titles.value(columns.at(c));
        sheet.setText(kHeaderRow, c + 1, title);
        sheet.setColumnWidth(c + 1, columnWidth(title));
    }

    int rowHeight = positiveNumber(options.rowHeight);
    if (rowHeight <= 0)
        rowHeight = kDefaultRowHeight;
    sheet.setRowHeight(kHeaderRow, rowHeight);
    sheet.reserveRows(kFirstDataRow + n);
    sheet.appendRows(n);
    sheet.setRowHeights(kFirstDataRow, kFirstDataRow + n - 1, rowHeight);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < k; ++c)
            sheet.setText(kFirstDataRow + r, c + 1, grid.text(r, columns.at(c)));
    }
    sheet.setColumnWidth(0, kMarginColumnWidth);

    PageSettings page = sheet.pageSettings();
    // The option counts papers from 0 and paperFromValue() is given a value one higher, so index 1
    // is passed as 2.
    page.paper = paperFromValue(options.paperIndex + 1);
    if (page.paper == SheetPaper::PrinterDefault)
        page.paper = SheetPaper::A4;
    page.landscape = options.orientationIndex == 1;
    page.marginLeft = 50;
    page.marginTop = 0;
    page.marginRight = 50;
    page.marginBottom = 100;
    page.pageNumberPosition = 5;
    page.rowsPerPage = positiveNumber(options.rowsPerPage);
    // Shrunk to the width of the paper it is printed on, which the preview and the print dialog may
    // change after the sheet is built; a sheet that fits prints at full size.
    page.fitToWidth = true;
    sheet.setPageSettings(page);
    // A count, not an index: 5 makes rows 0 to 4 the repeated ones.
    sheet.setHeaderRows(kFirstDataRow);

    // Without data rows this is the header row itself, so the ranges up to last still hold one
    // row. Style 4 has to test n, because its data range would start at row 5 and end at row 4.
    const int last = sheet.rowCount() - 1;
    // Style 2 frames the header and the whole table, style 3 adds lines between rows, style 4
    // rules the header fully and the data by columns only, and all other values give the full
    // grid.
    switch (options.lineStyle) {
    case 2:
        sheet.addLines({kHeaderRow, 1, kHeaderRow, k}, kLineFrame);
        sheet.addLines({kHeaderRow, 1, last, k}, kLineFrame);
        break;
    case 3:
        sheet.addLines({kHeaderRow, 1, last, k}, kLineFrame | kLineBetweenRows);
        break;
    case 4:
        sheet.addLines({kHeaderRow, 1, kHeaderRow, k}, kLineGrid);
        if (n > 0)
            sheet.addLines({kFirstDataRow, 1, last, k}, kLineFrame | kLineBetweenColumns);
        break;
    default:
        sheet.addLines({kHeaderRow, 1, last, k}, kLineGrid);
        break;
    }

    const TitleFont font = titleFont(options.font);
    sheet.setFace({kTitleRow, 0, kTitleRow, k}, font.face);
    // Five sheet units per unit of the font text, so 22 becomes 110. This has to follow the
    // template size set above, which it overrides for the title row.
    sheet.setTextSize({kTitleRow, 0, kTitleRow, k}, font.size * 5);
    // An empty text leaves the template size in place, and an unusable one sets the same 40 again.
    // Unlike the title size, this number is used without the factor 5.
    if (!options.textSize.trimmed().isEmpty()) {
        const int size = positiveNumber(options.textSize);
        sheet.setTextSize({kHeaderRow, 1, last, k}, size > 0 ? size : kTemplateTextSize);
    }
    sheet.setAlignment({kHeaderRow, 0, last, k}, 5);
    return sheet;
}

} // namespace FreePrintSheet
