/*
 * Turns a snapshot of a list and the chosen options into a finished print sheet. Report::build()
 * widens a small template to the printed columns plus one spare column, fills in the texts, then
 * adds computed columns, totals, lines, colours, the black frame and the page settings. The order
 * matters: later steps read texts back from the sheet, and inserting rows or columns shifts the
 * indexes used afterwards. Formulas are cut at their references once and joined with the texts of
 * each row before evaluation.
 */
#include "print/ReportBuilder.h"

#include "expr/ReportFormula.h"
#include "storage/NumberText.h"

#include <QLocale>

#include <cmath>
#include <optional>

namespace {

// The template's sizes.
constexpr int kTemplateRowHeight = 59;
constexpr int kTemplateColumnWidth = 312;
constexpr int kTemplateTextSize = 40;
constexpr int kSerialWidth = 130;
// List pixels and points to the sheet's tenths of a millimetre.
constexpr double kListScale = 3.3;
constexpr int kMargin = 180;
constexpr quint32 kBlack = 0x000000;

// Alignment codes of the sheet.
constexpr int kTopLeft = 1;
constexpr int kMiddleLeft = 4;
constexpr int kCentre = 5;
constexpr int kMiddleRight = 6;
constexpr int kBottomRight = 9;

// The value of a cell that holds a number and nothing else; "inf" and "nan" are no amounts.
std::optional<double> cellNumber(const QString& text) {
    // Spaces around the number are allowed, but anything else beside it, such as the unit in
    // "12元", makes the conversion fail, and so does an empty text. The C locale keeps the result
    // independent of the system's regional settings.
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Looks at the horizontal flags alone and returns one of the three middle codes. Centre is tested
// first, so Qt::AlignCenter gives 5; left, justified or no flag falls through to 4.
int alignmentCode(Qt::Alignment alignment) {
    if (alignment & Qt::AlignHCenter)
        return kCentre;
    if (alignment & Qt::AlignRight)
        return kMiddleRight;
    return kMiddleLeft;
}

// Takes top and bottom first, then left and right, while SheetRange is filled as top, left,
// bottom, right. Both ends are included: rows(3, 3, 0, 4) is five cells of row 3. Swapped
// arguments still compile and mark the wrong block.
SheetRange rows(int top, int bottom, int left, int right) {
    return {top, left, bottom, right};
}

} // namespace

namespace Report {

// The marker is two UTF-16 units, a space and an arrow, so "金额 ↑" becomes "金额". A title that ends
// in an arrow without the space stays whole.
QString plainTitle(const QString& title) {
    if (title.endsWith(QStringLiteral(" ↑")) || title.endsWith(QStringLiteral(" ↓")))
        return title.chopped(2);
    return title;
}

QString recordCountText(int count) {
    return QStringLiteral(" 合计共 ") + QString::number(count) + QStringLiteral(" 条记录");
}

QString printDateText(const QDate& date) {
    return QStringLiteral("打印日期:%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}

// Blank and mixed texts such as "12元" are no numbers and go in untouched; whether the formula
// still works with them is decided when it is evaluated.
QString spliceText(const QString& cellText) {
    const std::optional<double> number = cellNumber(cellText);
    return number ? expressionNumberText(*number) : cellText;
}

// Cuts the formula in one pass from left to right. "[单价]*[数量]+1" with the titles 单价 and 数量 gives
// the literals "", "*" and "+1" and the columns 0 and 1. The last append makes one literal more
// than columns, even for an empty formula, and splice() relies on that.
FormulaReferences::FormulaReferences(const QString& formula, const QStringList& titles) {
    QStringList plain;
    for (const QString& title : titles)
        plain << plainTitle(title);
    qsizetype literalStart = 0;
    qsizetype open = formula.indexOf(u'[');
    while (open >= 0) {
        // An opening bracket without a closing one ends the search, and the rest of the formula
        // becomes the last literal.
        const qsizetype close = formula.indexOf(u']', open + 1);
        if (close < 0)
            break;
        const QStringView inner = QStringView(formula).mid(open + 1, close - open - 1);
        int column = -1;
        // When titles repeat, the first matching column wins, since the loop stops once column is
        // set.
        for (int i = 0; i < titles.size() && column < 0; ++i) {
            if (inner.compare(plain[i], Qt::CaseInsensitive) == 0 || inner.compare(titles[i], Qt::CaseInsensitive) == 0)
                column = i;
        }
        // literalStart stays where it is, so the unknown reference remains part of the literal.
        // The search resumes right behind this opening bracket, not behind the closing one: in
        // "[[单价]" the first try reads "[单价" and fails, the second finds 单价.
        if (column < 0) {
            open = formula.indexOf(u'[', open + 1);
            continue;
        }
        m_literals << formula.mid(literalStart, open - literalStart);
        m_columns << column;
        literalStart = close + 1;
        open = formula.indexOf(u'[', literalStart);
    }
    m_literals << formula.mid(literalStart);
}

// The texts must be in the order of the titles given to the constructor; a column past the end of
// the list adds nothing. Because the pieces are joined and not searched again, brackets inside a
// cell's text are not taken for references.
QString FormulaReferences::splice(const QStringList& splicedTexts) const {
    QString result = m_literals[0];
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        const int column = m_columns[i];
        if (column < splicedTexts.size())
            result += splicedTexts[column];
        result += m_literals[i + 1];
    }
    return result;
}

// Cuts the formula anew on each call; build() keeps the cut formulas for all its rows instead.
QString spliceFormula(const QString& formula, const QStringList& titles, const QStringList& texts) {
    QStringList spliced;
    for (const QString& text : texts)
        spliced << spliceText(text);
    return FormulaReferences(formula, titles).splice(spliced);
}

QString computedCellText(const QString& formula, const QStringList& titles, const QStringList& texts) {
    const std::optional<double> value = tryEvaluateFormula(spliceFormula(formula, titles, texts));
    return value ? amountText(*value) : QString();
}

// source.grid must be set, as it is dereferenced at once. The rows are fixed by the layout: 0
// title, 1 date, 2 top bar, 3 header, data from 4. Until the side bars go in near the end, column
// 0 is the first printed column.
PrintSheet build(const ReportSource& source, const ReportRequest& request) {
    const PrintSourceGrid& grid = *source.grid;
    const int n = grid.rowCount();
    QVector<int> chosen;
    // Numbers outside the grid are dropped, so chosen[j] can index the titles directly below; the
    // order and any repeats are kept.
    for (const int column : request.columns) {
        if (column >= 0 && column < grid.columnCount())
            chosen.append(column);
    }
    const int k = int(chosen.size());
    const int s = request.serial ? 1 : 0;
    const int c = int(request.customColumns.size());
    const bool totalsRow = request.statistics.mode != ReportStatistics::Mode::None;
    const int dataTextSize = request.dataTextSize > 0 ? request.dataTextSize : kTemplateTextSize;

    // The template: four rows, two columns; row 3 ruled below, the cells of row 4 boxed.
    PrintSheet sheet(4, 2);
    // The template's two columns are the first printed one and the spare one. With a serial column
    // and three chosen ones s + k is 4, so three columns go in between and the sheet has five: 0
    // to 3 printed, 4 spare.
    sheet.insertColumns(1, std::max(0, s + k - 1));
    const int firstCustom = s + k;      // where the computed columns go, before the spare one
    // Counts the four template rows, the data, a totals row, the bottom bar and three remark rows:
    // the greatest height the steps below can reach.
    sheet.reserveRows(4 + n + 1 + 1 + 3);
    sheet.appendRows(n + (totalsRow ? 1 : 0));
    int lastColumn = sheet.columnCount() - 1;
    sheet.setRowHeights(0, sheet.rowCount() - 1, kTemplateRowHeight);
    for (int col = 0; col <= lastColumn; ++col)
        sheet.setColumnWidth(col, kTemplateColumnWidth);
    sheet.setTextSize(rows(0, sheet.rowCount() - 1, 0, lastColumn), kTemplateTextSize);
    sheet.addLines(rows(2, 2, 0, lastColumn), kLineBottom);
    for (int col = 0; col <= lastColumn; ++col)
        sheet.addLines(SheetRange::cell(3, col), kLineFrame);

    const int header = 3;
    const int firstData = 4;
    const int lastData = 3 + n;

    // Widths and alignment of the serial and the chosen columns.
    if (s) {
        sheet.setColumnWidth(0, kSerialWidth);
        sheet.setAlignment(rows(firstData, lastData, 0, 0), kCentre);
    }
    // A column without an entry in widths gets 0, and one without an entry in alignments goes
    // left. A list column of 100 pixels becomes 330 wide on the sheet.
    for (int j = 0; j < k; ++j) {
        const int column = chosen[j];
        const int width = column < source.widths.size() ? source.widths[column] : 0;
        const Qt::Alignment alignment =
            column < source.alignments.size() ? source.alignments[column] : Qt::Alignment(Qt::AlignLeft);
        sheet.setColumnWidth(s + j, int(width * kListScale));
        sheet.setAlignment(rows(firstData, lastData, s + j, s + j), alignmentCode(alignment));
    }

    // Title.
    sheet.merge(rows(0, 0, 0, lastColumn));
    sheet.setText(0, 0, request.title);
    sheet.setFace(SheetRange::cell(0, 0), request.titleFace);
    sheet.setTextColour(SheetRange::cell(0, 0), request.titleColour);
    sheet.setTextSize(SheetRange::cell(0, 0), request.titleSize);
    sheet.setAlignment(SheetRange::cell(0, 0), kCentre);
    if (request.titleBold)
        sheet.setBold(rows(0, 0, 0, lastColumn), true);
    sheet.setRowHeight(0, 3 * request.titleSize);

    // Header and data.
    if (s)
        sheet.setText(header, 0, Report::kSerialTitle);
    for (int j = 0; j < k; ++j)
        sheet.setText(header, s + j, grid.titles[chosen[j]]);
    for (int i = 0; i < n; ++i) {
        if (s)
            sheet.setText(firstData + i, 0, QString::number(i + 1));
        for (int j = 0; j < k; ++j)
            sheet.setText(firstData + i, s + j, grid.text(i, chosen[j]));
    }
    // The data text size is applied near the end, so the header cell still has the template's 40
    // here: the header row becomes 64 high and the data rows 60, whatever dataTextSize is.
    sheet.setRowHeight(header, int(1.6 * sheet.textSize(header, 0)));
    if (n > 0)
        sheet.setRowHeights(firstData, lastData, int(1.5 * sheet.textSize(header, 0)));

    // Computed columns: every titled column's text of the row goes into the formula.
    if (c > 0) {
        // Inserting at the spare column's place pushes it to the right, so it stays last and
        // lastColumn has to be read again.
        sheet.insertColumns(firstCustom, c);
        lastColumn = sheet.columnCount() - 1;
        QStringList titles;
        // Stops before the computed columns, so a formula can refer to the serial number and the
        // chosen columns but not to another computed column.
        for (int col = 0; col < firstCustom; ++col)
            titles << sheet.text(header, col);
        for (int m = 0; m < c; ++m)
            sheet.setText(header, firstCustom + m, request.customColumns[m].name);
        QVector<Report::FormulaReferences> formulas;
        for (const ReportCustomColumn& custom : request.customColumns)
            formulas.append(Report::FormulaReferences(custom.formula, titles));
        QStringList texts;
        for (int i = 0; i < n; ++i) {
            // The row's texts are converted once and shared by its formulas; their order has to
            // match titles.
            texts.clear();
            for (int col = 0; col < firstCustom; ++col)
                texts << Report::spliceText(sheet.text(firstData + i, col));
            for (int m = 0; m < c; ++m) {
                const std::optional<double> value = tryEvaluateFormula(formulas[m].splice(texts));
                // A failed formula prints an empty cell, told apart from a real 0.
                sheet.setText(firstData + i, firstCustom + m, value ? amountText(*value) : QString());
            }
        }
        if (n > 0)
            sheet.setAlignment(rows(firstData, lastData, firstCustom, firstCustom + c - 1), kCentre);
        sheet.addLines(rows(header, header, firstCustom, firstCustom + c - 1), kLineGrid);
    }
    // The printed columns are now 0 to spare - 1. The spare one is kept to become the right side
    // bar.
    const int spare = lastColumn;

    // Record count or statistics.
    const int totals = lastData + 1;
    if (request.statistics.mode == ReportStatistics::Mode::Count) {
        sheet.setText(totals, 0, Report::recordCountText(n));
        sheet.setBold(rows(totals, totals, 0, std::min(1, spare)), true);
        sheet.setRowHeight(totals, int(1.6 * kTemplateTextSize));
        sheet.merge(rows(totals, totals, 0, spare - 1));
    } else if (request.statistics.mode == ReportStatistics::Mode::Sum) {
        sheet.setText(totals, 0, Report::kStatisticsLabel);
        // Sums are taken from the printed texts, so computed columns can be summed too and texts
        // that are no numbers are passed over: "10", "" and "2.5" give 12.5. The sort marker is
        // removed on both sides before comparing.
        for (const QString& name : request.statistics.titles) {
            for (int col = 0; col < spare; ++col) {
                if (Report::plainTitle(sheet.text(header, col)) != Report::plainTitle(name))
                    continue;
                // Fractions are kept; a failed computed cell is empty and adds nothing.
                double sum = 0.0;
                for (int row = firstData; row <= lastData; ++row) {
                    if (const std::optional<double> value = cellNumber(sheet.text(row, col)))
                        sum += *value;
                }
                // A sum past the largest number prints as a failed cell, as a failed formula does.
                sheet.setText(totals, col, std::isfinite(sum) ? amountText(sum) : QString());
            }
        }
        sheet.setBold(rows(totals, totals, 0, spare), true);
        sheet.setAlignment(rows(totals, totals, 0, spare), kCentre);
    }
    const int lastBody = totalsRow ? totals : lastData;

    // Print date.
    sheet.merge(rows(1, 1, 0, lastColumn));
    sheet.setText(1, 0, request.dateText);
    sheet.setAlignment(SheetRange::cell(1, 0), kBottomRight);
    sheet.setBold(rows(1, 1, 0, lastColumn), true);
    sheet.setTextSize(rows(1, 1, 0, lastColumn), kTemplateTextSize);

    // Line style over the header, the data and the totals row.
    const SheetRange body = rows(header, lastBody, 0, lastColumn);
    // 0 and numbers outside 1 to 4 leave the lines as they are. Styles 2 and 3 also take lines
    // away, because the header cells were boxed one by one above.
    switch (request.lineStyle) {
    case 1:
        sheet.addLines(body, kLineBetweenRows | kLineBetweenColumns);
        break;
    case 2:
        sheet.removeLines(body, kLineBetweenColumns);
        break;
    case 3:
        sheet.addLines(body, kLineBetweenRows);
        sheet.removeLines(rows(header, header, 0, lastColumn), kLineBetweenColumns);
        break;
    case 4:
        sheet.addLines(body, kLineBetweenColumns);
        break;
    default:
        break;
    }

    // Background colours, all but the spare column.
    const ReportColours& colours = request.colours;
    if (colours.mode >= 1 && colours.mode <= 3 && spare > 0) {
        sheet.setBackground(rows(header, header, 0, spare - 1), colours.header);
        // i counts data rows from 1, so the first data row takes the odd colour. In mode 3 the
        // first printed column is the odd one, and a serial column counts as that first column.
        for (int i = 1; i <= n; ++i) {
            const int row = header + i;
            if (colours.mode == 1) {
                sheet.setBackground(rows(row, row, 0, spare - 1), colours.odd);
            } else if (colours.mode == 2) {
                sheet.setBackground(rows(row, row, 0, spare - 1), i % 2 ? colours.odd : colours.even);
            } else {
                for (int col = 0; col < spare; ++col)
                    sheet.setBackground(SheetRange::cell(row, col), (col + 1) % 2 ? colours.odd : colours.even);
            }
        }
        if (totalsRow)
            sheet.setBackground(rows(totals, totals, 0, spare - 1), colours.header);
    }

    // Frame: black bars above and below the table and at both sides.
    const int barRight = std::max(0, spare - 1);
    sheet.merge(rows(2, 2, 0, barRight));
    sheet.addLines(rows(2, 2, 0, barRight), kLineFrame);
    sheet.setBackground(rows(2, 2, 0, barRight), kBlack);
    sheet.setRowHeight(2, 1);
    // lastBody is the sheet's last row at this point, so the bar closes the whole table, totals
    // row included.
    const int bottomBar = lastBody + 1;
    sheet.insertRows(bottomBar, 1);
    sheet.merge(rows(bottomBar, bottomBar, 0, barRight));
    sheet.addLines(rows(bottomBar, bottomBar, 0, barRight), kLineFrame);
    sheet.setBackground(rows(bottomBar, bottomBar, 0, barRight), kBlack);
    sheet.setRowHeight(bottomBar, 1);
    // Moves the existing columns up by one. The new column 0 becomes the left bar and the spare
    // column, still last, the right one; firstCustom, spare and barRight no longer fit the sheet
    // after this.
    sheet.insertColumns(0, 1);
    lastColumn = sheet.columnCount() - 1;
    for (const int col : {0, lastColumn}) {
        sheet.setColumnWidth(col, 1);
        sheet.setBackground(rows(header, lastBody, col, col), kBlack);
    }

    // Remark.
    if (!request.remark.isEmpty()) {
        // Added after the left bar column, so the text sits in the new column 0 and the merged
        // block ends just before the right bar. Its rows are 59, 59 and 150 high.
        const int first = sheet.rowCount();
        sheet.appendRows(3);
        sheet.setRowHeights(first, first + 2, kTemplateRowHeight);
        sheet.setText(first, 0, request.remark);
        sheet.setAlignment(SheetRange::cell(first, 0), kTopLeft);
        sheet.merge(rows(first, first + 2, 0, lastColumn - 1));
        sheet.setRowHeight(first + 2, 150);
    }

    // Has to follow the last change in the number of rows. Without a remark the row left out is
    // the bottom bar; with one it is the remark's third row, while the text sits in the first and
    // still gets the size.
    sheet.setTextSize(rows(header, sheet.rowCount() - 2, 0, lastColumn), dataTextSize);
    sheet.setAlignment(rows(header, header, 0, lastColumn), kCentre);
    sheet.setBold(rows(header, header, 0, lastColumn), true);
    sheet.setHeaderRows(4);

    PageSettings page;
    page.paper = paperFromValue(request.paper);
    page.landscape = request.landscape;
    page.marginLeft = page.marginTop = page.marginRight = page.marginBottom = kMargin;
    // A position outside 0 to 6 counts as 0, and a negative number of rows per page becomes 0
    // below.
    page.pageNumberPosition = request.pageNumberPosition >= 0 && request.pageNumberPosition <= 6
                                  ? request.pageNumberPosition : 0;
    page.rowsPerPage = std::max(0, request.rowsPerPage);
    page.fitToWidth = true;
    sheet.setPageSettings(page);
    return sheet;
}

} // namespace Report
