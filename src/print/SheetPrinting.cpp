/*
 * Sends a sheet to a printer or a PDF file, and opens its preview. Both outputs share one path:
 * the page settings go onto the printer, the sheet is laid out for the paper the printer then
 * reports, and the chosen pages are painted in order. Page indices count from 0 here, while the
 * printer's page range counts from 1.
 */
#include "print/SheetPrinting.h"

#include "print/SheetPainter.h"
#include "print/SheetPreviewDialog.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

namespace SheetPrinting {

void applyPageSettings(QPrinter& printer, const PageSettings& settings) {
    if (settings.paper != SheetPaper::PrinterDefault) {
        const QSize size = paperSize(settings.paper);
        // Paper sizes are in tenths of a millimetre, so 2100 becomes 210.0 mm. The printer's
        // default keeps whatever size is already set.
        const QPageSize pageSize(QSizeF(size.width() / 10.0, size.height() / 10.0), QPageSize::Millimeter, QString(),
                                 QPageSize::ExactMatch);
        printer.setPageSize(pageSize);
    }
    printer.setPageOrientation(settings.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // With the full page and no printer margins, the origin is the paper's corner, as paintPage
    // expects; the margins are already part of the layout.
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

QSize printerPaper(const QPrinter& printer) {
    // The full rectangle follows the orientation, so landscape A4 gives 2970 × 2100.
    const QRectF mm = printer.pageLayout().fullRect(QPageLayout::Millimeter);
    return QSize(qRound(mm.width() * 10.0), qRound(mm.height() * 10.0));
}

QVector<int> chosenPages(const QPrinter& printer, int pageCount, int currentPage) {
    int first = 0;
    int last = pageCount - 1;
    if (printer.printRange() == QPrinter::CurrentPage) {
        first = last = std::clamp(currentPage, 0, pageCount - 1);
    } else if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = printer.fromPage() - 1;
        // Pages 3 to 5 of a sheet of 4 give indices 2 and 3. An end before the start prints the
        // start page alone, and a start past the last page gives an empty list.
        last = std::min(std::max(printer.toPage(), printer.fromPage()) - 1, pageCount - 1);
    }
    QVector<int> pages;
    for (int page = first; page <= last; ++page)
        pages.append(page);
    return pages;
}

bool print(const PrintSheet& sheet, const PageSettings& settings, QPrinter& printer, int currentPage) {
    printer.setFullPage(true);
    const SheetLayout layout = layoutSheet(sheet, settings, printerPaper(printer));
    const QVector<int> pages = chosenPages(printer, layout.pageCount(), currentPage);
    // Page numbers keep counting the whole sheet: "第 3 页，共 9 页" stays page 3 when printed alone.
    QPainter painter;
    if (!printer.isValid() || !painter.begin(&printer))
        return false;
    // Device pixels per tenth of a millimetre: 600 dpi gives about 2.36.
    const double unitsToDevice = printer.resolution() / 254.0;
    const SheetPainter sheetPainter(sheet, layout);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // Beginning the painter already opens the first page, so a new one is asked for only
        // between pages.
        if (i > 0 && !printer.newPage())
            return false;
        sheetPainter.paintPage(painter, pages[i], unitsToDevice);
    }
    return painter.end();
}

bool writePdf(const PrintSheet& sheet, const QString& path) {
    return writePdf(sheet, sheet.pageSettings(), path);
}

bool writePdf(const PrintSheet& sheet, const PageSettings& settings, const QString& path) {
    if (path.isEmpty())
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    applyPageSettings(printer, settings);
    return print(sheet, settings, printer);
}

SheetPreviewDialog* openPreview(std::shared_ptr<const PrintSheet> sheet, QWidget* parent) {
    auto* preview = new SheetPreviewDialog(std::move(sheet), parent);
    // The preview deletes itself when closed, so the returned pointer is valid only until then.
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->show();
    return preview;
}

} // namespace SheetPrinting
