#pragma once

#include "print/PrintSheet.h"
#include "print/SheetLayout.h"

#include <QFont>
#include <QSizeF>
#include <QString>

class QPaintDevice;
class QPainter;

// Paints the pages of a laid-out sheet: backgrounds, texts, lines and the page number. One page
// at a time, so a preview paints only the pages it shows.
class SheetPainter {
public:
    // Both must outlive the painter.
    SheetPainter(const PrintSheet& sheet, const SheetLayout& layout);

    // Paints page (from 0) with the paper's top-left corner at the painter's origin;
    // unitsToDevice is device pixels per tenth of a millimetre.
    void paintPage(QPainter& painter, int page, double unitsToDevice) const;

    // An installed family for a face name: the face itself when installed, else the installed
    // Chinese family (黑体, 宋体 and other Windows faces are not on this system).
    static QString fontFamily(const QString& face);
    // The font of a style at a pixel size.
    static QFont font(const CellStyle& style, double pixelSize);
    // The part of a wrapped text that fits a box of that size in whole lines: the lines past the
    // box's height are left out, so that none is cut through or painted over the next row. At
    // least the first line. Laid out on the device the painter paints on (null: the screen).
    static QString wholeLines(const QString& text, const QFont& font, const QSizeF& box,
                              QPaintDevice* device = nullptr);

private:
    const PrintSheet& m_sheet;
    const SheetLayout& m_layout;
};
