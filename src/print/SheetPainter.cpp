/*
 * Paints one page of a laid-out sheet per call: cell fills and texts first, then the grid lines in
 * one batch, and last the page number. The cells and lines are drawn in sheet units under a
 * painter transform that places them in the body area, while the page number is drawn in device
 * pixels once that transform is undone. Wrapped text passes through the same line-breaking helper
 * twice, first to find how much of it fits and then to place what is left, so measuring and
 * painting agree on the breaks.
 */
#include "print/SheetPainter.h"

#include <QColor>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QLineF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <limits>
#include <vector>

namespace {

// Space between a cell's text and its left or right edge.
constexpr double kTextPadding = 8.0;
// Line width on paper (tenths of a millimetre); at least one device pixel.
constexpr double kLineWidth = 1.5;

// The order is the preference: fontFamily takes the first of these that is installed.
const QStringList kChineseFamilies = {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("WenQuanYi Zen Hei"),
                                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC"),
                                      QStringLiteral("AR PL UMing CN")};

// Reads 0xRRGGBB and ignores the top byte: 0xFF8000 gives red 255, green 128, blue 0.
QColor colourOf(quint32 rgb) {
    return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

// Codes run from 1 to 9, left to right and then top to bottom. Code 6 has index 5, and 5 % 3 = 2
// is right while 5 / 3 = 1 is the vertical centre. Codes outside the range are clamped, so 0
// counts as 1, top left.
Qt::Alignment alignmentOf(int code) {
    const int index = std::clamp(code, 1, 9) - 1;
    static const Qt::Alignment horizontal[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    static const Qt::Alignment vertical[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    return horizontal[index % 3] | vertical[index / 3];
}

// Lays out the text wrapped as drawText wraps with Qt::TextWordWrap, its own line breaks given as
// line separators; lines beyond maxHeight are not made (but the first always is). Their height;
// end: where the text of the last of them ends.
double layoutLines(QTextLayout& layout, Qt::Alignment horizontal, const QSizeF& box, double maxHeight, int* end) {
    QTextOption option(horizontal);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double height = 0;
    *end = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(box.width());
        line.setPosition(QPointF(0, height));
        // Testing height > 0 lets the first line through even when it is taller than the box. With
        // lines of 15 and a maxHeight of 40, two lines fit (30) and the third would reach 45. That
        // third line already exists in the layout when the loop stops, so a layout cut short
        // serves for measuring only.
        if (height > 0 && height + line.height() > maxHeight)
            break;
        height += line.height();
        *end = line.textStart() + line.textLength();
    }
    layout.endLayout();
    return height;
}

// The part of the text that fits the box in whole lines, laid out as painted.
QString fittingText(const QString& text, const QFont& font, const QSizeF& box, QPaintDevice* device) {
    // QTextLayout breaks at line separators, not at '\n'. The swap is one character for one, so
    // positions found in the layout are also valid in the original text.
    QTextLayout measure(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator), font, device);
    int end = 0;
    layoutLines(measure, Qt::AlignLeft, box, box.height(), &end);
    if (end >= text.size())
        return text;
    // The break that ended the last line shown goes with the lines left out.
    QString shown = text.left(end);
    if (shown.endsWith(QLatin1Char('\n')))
        shown.chop(1);
    return shown;
}

} // namespace

SheetPainter::SheetPainter(const PrintSheet& sheet, const SheetLayout& layout) : m_sheet(sheet), m_layout(layout) {}

// Looks the face up once and keeps the answer for the life of the process, so a font installed
// later is not noticed for a face already asked for. The table has no lock: calls must not run in
// parallel.
QString SheetPainter::fontFamily(const QString& face) {
    static QHash<QString, QString> resolved;
    const auto known = resolved.constFind(face);
    if (known != resolved.constEnd())
        return *known;
    const QStringList installed = QFontDatabase::families();
    QString family = face;
    // An empty face goes straight to the fallback list. The comparison ignores case, and a face
    // that is found is returned in the caller's spelling.
    if (face.isEmpty() || !installed.contains(face, Qt::CaseInsensitive)) {
        family.clear();
        for (const QString& candidate : kChineseFamilies) {
            if (installed.contains(candidate, Qt::CaseInsensitive)) {
                family = candidate;
                break;
            }
        }
        if (family.isEmpty())
            family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }
    resolved.insert(face, family);
    return family;
}

QFont SheetPainter::font(const CellStyle& style, double pixelSize) {
    QFont f(fontFamily(style.face));
    // Rounds to the nearest whole pixel and keeps at least 1, because setPixelSize needs a
    // positive number: 34.6 becomes 35, and 0.3 becomes 1 rather than 0.
    f.setPixelSize(std::max(1, int(pixelSize + 0.5)));
    f.setBold(style.bold);
    f.setItalic(style.italic);
    f.setUnderline(style.underline);
    return f;
}

void SheetPainter::paintPage(QPainter& painter, int page, double unitsToDevice) const {
    // A page outside the layout paints nothing and leaves the painter untouched.
    if (page < 0 || page >= m_layout.pageCount())
        return;
    const SheetPage& range = m_layout.pages.at(page);
    const int columns = m_sheet.columnCount();

    // The rows of the page in order: the repeated header rows, then the page's body rows.
    std::vector<int> rows;
    rows.reserve(size_t(m_layout.headerRows + range.endRow - range.firstRow));
    for (int r = 0; r < m_layout.headerRows; ++r)
        rows.push_back(r);
    for (int r = range.firstRow; r < range.endRow; ++r)
        rows.push_back(r);
    // Indexed by position in rows, not by sheet row: ys[i] is the top of the i-th painted row and
    // ys[i + 1] its bottom. A header row of height 80 followed by two body rows of 60 gives 0, 80,
    // 140, 200, wherever in the sheet the body rows lie.
    std::vector<double> ys(rows.size() + 1, 0.0);
    for (size_t i = 0; i < rows.size(); ++i)
        ys[i + 1] = ys[i] + m_sheet.rowHeight(rows[i]);
    std::vector<double> xs(size_t(columns) + 1, 0.0);
    for (int c = 0; c < columns; ++c)
        xs[size_t(c) + 1] = xs[size_t(c)] + m_sheet.columnWidth(c);

    // Merged blocks that reach into the page's rows.
    std::vector<SheetRange> merges;
    if (!rows.empty()) {
        for (const SheetRange& m : m_sheet.mergedRegions()) {
            const bool inHeader = m.top < m_layout.headerRows;
            // An overlap test between the block's inclusive rows and the page's half-open range.
            // Narrowing the list here keeps mergeAt short, since it searches the list from the
            // start for each cell.
            const bool inBody = m.bottom >= range.firstRow && m.top < range.endRow;
            if (inHeader || inBody)
                merges.push_back(m);
        }
    }
    auto mergeAt = [&](int row, int column) -> const SheetRange* {
        for (const SheetRange& m : merges) {
            if (m.contains(row, column))
                return &m;
        }
        return nullptr;
    };
    // Index of the first and last painted row of a block.
    auto paintedSpan = [&](const SheetRange& m, size_t* first, size_t* last) {
        // The binary searches rely on rows ascending, which holds because body rows follow the
        // header rows. For painted rows 0, 20, 21, 22 and a block over rows 18 to 21, first is 1
        // and last is 2. At least one row of the block must be painted, which is so for a block
        // found through mergeAt.
        const auto begin = std::lower_bound(rows.begin(), rows.end(), m.top);
        const auto end = std::upper_bound(rows.begin(), rows.end(), m.bottom);
        *first = size_t(begin - rows.begin());
        *last = size_t(end - rows.begin()) - 1;
    };

    const double scale = m_layout.scale;
    painter.save();
    // The offset is in device pixels, so it must come before the scaling, or it would be scaled
    // too.
    painter.translate(m_layout.body.left() * unitsToDevice, m_layout.body.top() * unitsToDevice);
    painter.scale(unitsToDevice * scale, unitsToDevice * scale);
    // The clip is given in sheet units, hence the division: a body 1900 wide at scale 0.5 shows
    // 3800 units of sheet.
    painter.setClipRect(QRectF(0, 0, m_layout.body.width() / scale, m_layout.body.height() / scale));
    // One device pixel in sheet units. At 0.5 pixels per unit and scale 1 it is 2.0, which then
    // replaces the line width of 1.5 so that lines stay visible in a small preview.
    const double onePixel = 1.0 / (unitsToDevice * scale);

    // The rectangle is passed apart from the cell because a merged block takes its style and text
    // from its top-left cell but covers a larger area.
    auto paintCell = [&](const QRectF& rect, int row, int column) {
        const CellStyle& style = m_sheet.style(row, column);
        if (style.background != kNoColour)
            painter.fillRect(rect, colourOf(style.background));
        if (m_sheet.textView(row, column).isEmpty())
            return;
        const QString text = m_sheet.text(row, column);
        // The text size is a sheet length used as a pixel size: the painter's transform turns it
        // into device pixels.
        painter.setFont(font(style, style.textSize));
        painter.setPen(colourOf(style.textColour));
        const QRectF inner = rect.adjusted(kTextPadding, 0, -kTextPadding, 0);
        const int flags = int(alignmentOf(style.alignment));
        // Wrap only where the cell has room for more than one line (a remark block).
        const bool wrap =
            text.contains(QLatin1Char('\n')) || rect.height() >= 2 * QFontMetricsF(painter.font()).lineSpacing();
        painter.save();
        // Intersecting keeps the page's own clip in force while text wider than the cell is cut at
        // the cell's edge.
        painter.setClipRect(rect, Qt::IntersectClip);
        if (wrap) {
            // Whole lines only: those past the cell's height are left out, not cut at its edge.
            const QString shown = fittingText(text, painter.font(), inner.size(), painter.device());
            QTextLayout layout(QString(shown).replace(QLatin1Char('\n'), QChar::LineSeparator), painter.font(),
                               painter.device());
            const Qt::Alignment alignment = alignmentOf(style.alignment);
            int end = 0;
            // No height limit is needed this time, since the text was already cut to fit. The
            // layout handles only the horizontal alignment; the height returned here is used to
            // place the lines vertically.
            const double height = layoutLines(layout, alignment & Qt::AlignHorizontal_Mask, inner.size(),
                                              std::numeric_limits<double>::max(), &end);
            // With 60 of text in a height of 100, centring moves the text down by 20 and bottom
            // alignment by 40.
            double top = inner.top();
            if (alignment & Qt::AlignVCenter)
                top += (inner.height() - height) / 2;
            else if (alignment & Qt::AlignBottom)
                top += inner.height() - height;
            layout.draw(&painter, QPointF(inner.left(), top));
        } else {
            painter.drawText(inner, flags, text);
        }
        painter.restore();
    };

    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = rows[i];
        for (int column = 0; column < columns; ++column) {
            if (const SheetRange* m = mergeAt(row, column)) {
                size_t first = 0, last = 0;
                paintedSpan(*m, &first, &last);
                // A block is painted once, from its first painted row and its left column. On a
                // later page that row may lie below the block's top, so a block split by a page
                // break shows its fill and text again, in the part of it on that page.
                if (i != first || column != m->left)
                    continue;
                const QRectF rect(xs[size_t(m->left)], ys[first], xs[size_t(m->right) + 1] - xs[size_t(m->left)],
                                  ys[last + 1] - ys[first]);
                paintCell(rect, m->top, m->left);
                continue;
            }
            paintCell(QRectF(xs[size_t(column)], ys[i], m_sheet.columnWidth(column), ys[i + 1] - ys[i]), row, column);
        }
    }

    // Lines: a line between two cells is drawn when either holds it; not inside a merged block.
    QVector<QLineF> lines;
    auto sameBlock = [&](int r1, int c1, int r2, int c2) {
        const SheetRange* a = mergeAt(r1, c1);
        return a && a->contains(r2, c2);
    };
    const int sheetRows = m_sheet.rowCount();
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = rows[i];
        // The row painted above, which may not be the row above in the sheet: for the first body
        // row it is the last header row, if there is one.
        const int above = i > 0 ? rows[i - 1] : -1;
        const bool lastPainted = i + 1 == rows.size();
        for (int column = 0; column < columns; ++column) {
            const quint8 e = m_sheet.edges(row, column);
            const double x0 = xs[size_t(column)], x1 = xs[size_t(column) + 1];
            const double y0 = ys[i], y1 = ys[i + 1];
            bool top = e & PrintSheet::EdgeTop;
            if (above >= 0)
                top = top || (m_sheet.edges(above, column) & PrintSheet::EdgeBottom);
            // A block hides the line only between rows that are neighbours in the sheet. Where a
            // header row meets a body row from further down, the line is kept.
            if (top && !(above == row - 1 && sameBlock(above, column, row, column)))
                lines.append(QLineF(x0, y0, x1, y0));
            bool left = e & PrintSheet::EdgeLeft;
            if (column > 0)
                left = left || (m_sheet.edges(row, column - 1) & PrintSheet::EdgeRight);
            if (left && !(column > 0 && sameBlock(row, column - 1, row, column)))
                lines.append(QLineF(x0, y0, x0, y1));
            // Other right edges are drawn as the left edge of the next column, so that each shared
            // line is added once.
            if (column + 1 == columns && (e & PrintSheet::EdgeRight))
                lines.append(QLineF(x1, y0, x1, y1));
            if (lastPainted) {
                bool bottom = e & PrintSheet::EdgeBottom;
                // The next row belongs to another page, but its top edge still counts, so the page
                // closes with the line the two rows share.
                if (row + 1 < sheetRows)
                    bottom = bottom || (m_sheet.edges(row + 1, column) & PrintSheet::EdgeTop);
                if (bottom)
                    lines.append(QLineF(x0, y1, x1, y1));
            }
        }
    }
    // Drawn after all the cells, because a fill painted later would cover half of the line beside
    // it.
    if (!lines.isEmpty()) {
        QPen pen(Qt::black);
        pen.setWidthF(std::max(kLineWidth, onePixel));
        // Square caps run half a line width past the ends, which fills the corners where lines
        // meet.
        pen.setCapStyle(Qt::SquareCap);
        painter.setPen(pen);
        painter.drawLines(lines);
    }
    painter.restore();

    if (m_layout.pageNumberAlignment != 0) {
        painter.save();
        CellStyle numberStyle;
        // Outside the sheet's scale, so page numbers have the same size on paper however far the
        // sheet was shrunk. At 600 dpi, 35 × 600 / 254 is 82.7, so 83 pixels.
        painter.setFont(font(numberStyle, kPageNumberTextSize * unitsToDevice));
        painter.setPen(Qt::black);
        const QRect& area = m_layout.pageNumberArea;
        const QRectF rect(area.left() * unitsToDevice, area.top() * unitsToDevice, area.width() * unitsToDevice,
                          area.height() * unitsToDevice);
        painter.drawText(rect, int(alignmentOf(m_layout.pageNumberAlignment)),
                         pageNumberText(page + 1, m_layout.pageCount()));
        painter.restore();
    }
}

// Makes the same cut as paintPage does for wrapped cells. To match it, the box must be the cell
// without the text padding on either side.
QString SheetPainter::wholeLines(const QString& text, const QFont& font, const QSizeF& box, QPaintDevice* device) {
    return fittingText(text, font, box, device);
}
