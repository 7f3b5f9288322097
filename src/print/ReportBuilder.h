#pragma once

#include "print/PrintSheet.h"
#include "print/PrintSourceGrid.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <Qt>

#include <memory>

// The report: a print sheet built from a snapshot of the journal list and the choices of the
// report settings window. Title, print date, a black bar, the header row, one row per list item,
// an optional record-count or statistics row, a black bar, an optional remark; computed columns
// by formula; colours by rows or columns; line styles; page settings.

// The list as the report reads it, copied once; the report never reads a widget.
struct ReportSource {
    // Every column of the list, the record id included; titles as shown, with the sort marker.
    std::shared_ptr<const PrintSourceGrid> grid = std::make_shared<PrintSourceGrid>();
    QVector<int> widths;                // in the list, pixels, per column
    QVector<Qt::Alignment> alignments;  // of the list's cells, per column
    double fontPointSize = 9.0;
};

struct ReportCustomColumn {
    QString name;
    QString formula;
};

struct ReportStatistics {
    enum class Mode { None, Count, Sum }; // "零", "一", "二"
    Mode mode = Mode::None;
    QStringList titles; // the columns summed in Sum mode
};

struct ReportColours {
    // 0 none, 1 the built-in pair, 2 by rows, 3 by columns.
    int mode = 0;
    quint32 header = kNoColour;
    quint32 odd = kNoColour;  // data colour in mode 1
    quint32 even = kNoColour;
};

struct ReportRequest {
    QString title;
    QString titleFace = QStringLiteral("宋体");
    quint32 titleColour = 0x000000;
    bool titleBold = false;
    int titleSize = 40;
    QString dateText;
    QVector<int> columns; // list column numbers, in list order
    bool serial = false;
    int rowsPerPage = 0;  // 0: by the paper's height
    int lineStyle = 0;    // 0 … 4
    int paper = 0;        // index of the paper list
    bool landscape = true;
    int dataTextSize = 30;
    ReportStatistics statistics;
    int pageNumberPosition = 0;
    ReportColours colours;
    QString remark;
    QVector<ReportCustomColumn> customColumns;
};

namespace Report {

inline const QString kSerialTitle = QStringLiteral("序号");
inline const QString kStatisticsLabel = QStringLiteral("统 计");
// Header and data colours of "自带配色", 0xRRGGBB.
constexpr quint32 kOwnHeaderColour = 0xDEDFCE;
constexpr quint32 kOwnDataColour = 0xEFEFDE;

// The title without the sort marker (" ↑" / " ↓") the list adds to the sorted column.
QString plainTitle(const QString& title);
// " 合计共 n 条记录".
QString recordCountText(int count);
// "打印日期:2024年3月5日".
QString printDateText(const QDate& date);

// A cell's text as it goes into a formula: a number as plain decimals ("1e+15" would read as
// 1 × e + 15), any other text as it is.
QString spliceText(const QString& cellText);

// A formula cut at its "[title]" references (letter case ignored, with or without the sort
// marker), so that each row only joins texts. A reference to a column that is not printed stays.
class FormulaReferences {
public:
    FormulaReferences(const QString& formula, const QStringList& titles);
    // The formula with the row's spliceText of each titled column in place.
    QString splice(const QStringList& splicedTexts) const;

private:
    QStringList m_literals; // one more than the references
    QVector<int> m_columns;
};

// The formula with the row's texts in place, and the computed cell's amount text (empty when the
// formula fails); for single cells.
QString spliceFormula(const QString& formula, const QStringList& titles, const QStringList& texts);
QString computedCellText(const QString& formula, const QStringList& titles, const QStringList& texts);

// Builds the whole sheet with its page settings.
PrintSheet build(const ReportSource& source, const ReportRequest& request);

} // namespace Report
