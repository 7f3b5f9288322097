#pragma once

#include "print/PrintSheet.h"
#include "print/SheetLayout.h"

#include <QString>
#include <QVector>
#include <memory>

class QPrinter;
class QWidget;
class SheetPreviewDialog;

// Printing a sheet: onto a printer, into a PDF file, or into the print preview.
namespace SheetPrinting {

// Paper and orientation of the settings on the printer (the printer's own paper for
// PrinterDefault); the printer prints the full page, the sheet's margins place it.
void applyPageSettings(QPrinter& printer, const PageSettings& settings);
// The printer's paper as printed, in tenths of a millimetre.
QSize printerPaper(const QPrinter& printer);

// The pages to print, from 0, as the print dialog left the printer: a page range (from–to,
// counted from 1, cut to the pages there are), the current page, or every page.
QVector<int> chosenPages(const QPrinter& printer, int pageCount, int currentPage);

// Paints the chosen pages onto the printer; false when the printer cannot be started (no such
// printer, an output file that cannot be written). currentPage (from 0) is the page a preview shows.
bool print(const PrintSheet& sheet, const PageSettings& settings, QPrinter& printer, int currentPage = 0);
// A PDF of the sheet on its own paper; false when the file cannot be written.
bool writePdf(const PrintSheet& sheet, const QString& path);
bool writePdf(const PrintSheet& sheet, const PageSettings& settings, const QString& path);

// Opens the print preview (window title "打印预览") of the sheet, not modal; it deletes itself
// when closed.
SheetPreviewDialog* openPreview(std::shared_ptr<const PrintSheet> sheet, QWidget* parent);

} // namespace SheetPrinting
