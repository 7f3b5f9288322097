#pragma once

#include "print/FreePrintSettings.h"
#include "print/PrintSheet.h"
#include "print/PrintSourceGrid.h"

#include <QString>
#include <QVector>

// The free print sheet: two empty rows, the title merged over the printed columns, an empty
// row, the column titles and one row per list row; a margin column of width 1 first. The first
// five rows repeat on every page.
namespace FreePrintSheet {

constexpr int kTitleRow = 2;
constexpr int kHeaderRow = 4;
constexpr int kFirstDataRow = 5;
constexpr int kDefaultRowHeight = 100;
constexpr int kTemplateTextSize = 40;

// Title face and size from the font text "face,size": "黑体,22" when the text has no ",", an
// empty face or a size that is not a positive number.
struct TitleFont {
    QString face;
    int size = 22;
};
TitleFont titleFont(const QString& fontText);

// Width of a printed column by its title: 120 for "序号", 150 for "经手人", else 265.
int columnWidth(const QString& title);

// A positive whole number from an option text, or 0 when it is empty, not a number, zero or
// negative (the caller's default then applies).
int positiveNumber(const QString& text);

// The sheet of the chosen source columns (in print order) with the options; the title is the
// options' title trimmed.
PrintSheet build(const PrintSourceGrid& grid, const QVector<int>& columns, const FreePrintOptions& options);

} // namespace FreePrintSheet
