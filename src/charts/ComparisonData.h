#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <atomic>

struct AppState;
class Database;

// Income against expense per period bucket: the four views, their buckets, the one aggregation
// statement per view and the table of net amounts per category.

enum class ComparisonView { Daily, Monthly, Quarterly, Yearly };

inline const QString kAllCategories = QStringLiteral("全部");
inline const QString kTotalCaption = QStringLiteral("合计");
inline const QString kCategoryTitle = QStringLiteral("类别");
// Used when the stored or typed maximum scale is below 10 or no number.
constexpr qint64 kFallbackMaxScale = 50000;

struct ComparisonRequest {
    ComparisonView view = ComparisonView::Daily;
    int year = 0;      // daily, monthly and quarterly views
    int month = 1;     // daily view
    int yearCount = 5; // yearly view: how many years, ending at lastYear
    int lastYear = 0;  // yearly view: the current year
    QString category;  // empty: every category
};

// The buckets of a request and the span they cover, both ends included.
struct ComparisonBuckets {
    QStringList labels; // chart labels and column titles, bucket 1 first
    QString from;       // "yyyy-MM-dd 00:00:00"
    QString to;         // "yyyy-MM-dd 23:59:59"
};
ComparisonBuckets comparisonBuckets(const ComparisonRequest& request);

// Width of a data column: 60, 100, 170, or 700 / n in the yearly view.
int dataColumnWidth(ComparisonView view, int bucketCount);
// The key of the view's maximum scale in qvzb.ini: "a" … "d".
QString maxScaleKey(ComparisonView view);
// The current year of the chart windows' clock; a clock before 2000 counts as 2018.
int chartYear(int clockYear);

// Sums of one category in one bucket.
struct ComparisonGroup {
    int bucket = 0; // from 0
    QString category;
    double income = 0.0;
    double expense = 0.0;
};

struct ComparisonResult {
    QVector<ComparisonGroup> groups;
    QVector<double> income;  // per bucket, every category of the filter
    QVector<double> expense; // per bucket
    bool cancelled = false;
};

// One GROUP BY statement over bucket and category, every value bound. Safe on a worker; stops
// between result rows once cancel is set.
ComparisonResult aggregateComparison(Database& db, qint64 ledgerId, const ComparisonRequest& request,
                                     const std::atomic<bool>& cancel);

// The texts of the table below the chart: column 0 holds the row captions, then one column per
// bucket, a blank separator column and "合计".
struct ComparisonTable {
    QStringList titles;
    QList<QStringList> rows;
    int categoryRows = 0; // the leading rows that records reach
    int bucketCount = 0;
    int separatorColumn() const { return bucketCount + 1; }
    int totalColumn() const { return bucketCount + 2; }
};

// Rows: with every category chosen, one row per category, a blank row and "合计" (or the single
// row "全部" when the list is empty); with one category chosen, that category's row.
// A group reaches the first category row of its caption only, never the blank or the total row.
ComparisonTable buildComparisonTable(const QStringList& categories, const QString& chosenCategory,
                                     const QStringList& bucketLabels, const QVector<ComparisonGroup>& groups);
// Data columns (1 … bucketCount) whose category cells are all empty.
QVector<int> emptyDataColumns(const ComparisonTable& table);

// The maximum scale typed or stored: cut to an integer; below 10, or no number, gives 50000.
qint64 maxScaleFromText(const QString& text);
// qvzb.ini in the data folder, section "Orvinta记账本"; the default is "5000".
QString readMaxScaleText(const AppState& state, ComparisonView view);
bool writeMaxScale(const AppState& state, ComparisonView view, qint64 scale);
