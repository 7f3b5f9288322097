/*
 * Sums income and expense per category and period from the database and shapes the sums into the
 * rows of a text table. comparisonBuckets fixes the periods and the time span of a request;
 * aggregateComparison runs one grouped statement over that span and returns totals and groups by
 * zero-based bucket; buildComparisonTable places those groups in rows and columns. The bucket
 * index links the three, so labels, sums and groups must come from the same request. The remaining
 * functions find empty columns and read, check and store the maximum scale of each view.
 */
#include "charts/ComparisonData.h"

#include "storage/AppState.h"
#include "storage/Database.h"
#include "storage/DateTimeText.h"
#include "storage/IniFile.h"
#include "storage/NumberText.h"
#include "storage/Settings.h"

#include <QDate>
#include <QHash>
#include <cmath>

namespace {

constexpr double kTolerance = 0.0000001;

QString iniPath(const AppState& state) {
    return state.dataDir + QStringLiteral("qvzb.ini");
}

// The bucket of a record, from 1, by the fixed text positions of its time. Groups are made on
// the digits as text, which costs less per record than a number; the integer is read per group.
// Quarters are made here from the months.
const char* bucketExpression(ComparisonView view) {
    switch (view) {
    case ComparisonView::Daily:
        // For a time that begins 2024-03-15 this gives "15", the monthly expression "03" and the
        // yearly one "2024".
        return "substr(addtime, 9, 2)";
    case ComparisonView::Monthly:
    case ComparisonView::Quarterly:
        return "substr(addtime, 6, 2)";
    case ComparisonView::Yearly:
        return "substr(addtime, 1, 4)";
    }
    return "0";
}

// The quarter of a month read as a number (a malformed one by its leading digits, or 0), from 1;
// outside 1 to 4 for a month outside 1 to 12.
qint64 quarterOf(qint64 month) {
    // Months 1 to 3 give 1, month 4 gives 2 and month 12 gives 4. Month 0 gives 0 and month 13
    // gives 5, which the bucket check in aggregateComparison drops.
    return (month + 2) / 3;
}

// Sums of one category's quarters, made from its months.
struct CategoryQuarters {
    QString category;
    double income[4] = {};
    double expense[4] = {};
    // Tells a quarter with records that sum to zero from one without records; only the former
    // becomes a group.
    bool reached[4] = {};
};

int firstYear(const ComparisonRequest& request) {
    // Both ends count: five years up to 2024 begin with 2020.
    return request.lastYear - qBound(1, request.yearCount, 10) + 1;
}

} // namespace

ComparisonBuckets comparisonBuckets(const ComparisonRequest& request) {
    ComparisonBuckets buckets;
    switch (request.view) {
    case ComparisonView::Daily: {
        const QDate first(request.year, request.month, 1);
        for (int d = 1; d <= first.daysInMonth(); ++d)
            buckets.labels.append(QString::number(d) + QStringLiteral("日"));
        buckets.from = dayStart(first);
        buckets.to = dayEnd(QDate(request.year, request.month, first.daysInMonth()));
        break;
    }
    case ComparisonView::Monthly:
        for (int m = 1; m <= 12; ++m)
            buckets.labels.append(QString::number(m) + QStringLiteral("月"));
        break;
    case ComparisonView::Quarterly:
        for (int q = 1; q <= 4; ++q)
            buckets.labels.append(QStringLiteral("第%1季度").arg(q));
        break;
    case ComparisonView::Yearly:
        for (int y = firstYear(request); y <= request.lastYear; ++y)
            buckets.labels.append(QString::number(y) + QStringLiteral("年"));
        buckets.from = dayStart(QDate(firstYear(request), 1, 1));
        buckets.to = dayEnd(QDate(request.lastYear, 12, 31));
        break;
    }
    // Both views cover one whole calendar year and differ only in how it is divided.
    if (request.view == ComparisonView::Monthly || request.view == ComparisonView::Quarterly) {
        buckets.from = dayStart(QDate(request.year, 1, 1));
        buckets.to = dayEnd(QDate(request.year, 12, 31));
    }
    return buckets;
}

int dataColumnWidth(ComparisonView view, int bucketCount) {
    switch (view) {
    case ComparisonView::Daily:
        return 60;
    case ComparisonView::Monthly:
        return 100;
    case ComparisonView::Quarterly:
        return 170;
    case ComparisonView::Yearly:
        return 700 / qMax(1, bucketCount);
    }
    return 60;
}

QString maxScaleKey(ComparisonView view) {
    // The keys are "a" to "d" for view values 0 to 3, so reordering the enum would attach stored
    // scales to other views.
    return QString(QChar(u'a' + int(view)));
}

int chartYear(int clockYear) {
    return clockYear < 2000 ? 2018 : clockYear;
}

ComparisonResult aggregateComparison(Database& db, qint64 ledgerId, const ComparisonRequest& request,
                                     const std::atomic<bool>& cancel) {
    const ComparisonBuckets buckets = comparisonBuckets(request);
    const int count = int(buckets.labels.size());
    ComparisonResult result;
    result.income.fill(0.0, count);
    result.expense.fill(0.0, count);

    // The category first: of the two orders, its sort takes a little less.
    QString sql = QStringLiteral("SELECT lb, %1, coalesce(sum(q1), 0), coalesce(sum(q2), 0) FROM main_zvrk "
                                 "WHERE userid = ? AND addtime BETWEEN ? AND ?")
                      .arg(QLatin1String(bucketExpression(request.view)));
    // The values follow the order of the question marks; the optional category comes last,
    // matching the condition appended below. Only the fixed bucket expression is put into the SQL
    // text itself.
    QVariantList params{ledgerId, buckets.from, buckets.to};
    if (!request.category.isEmpty()) {
        sql += QStringLiteral(" AND lb = ?");
        params.append(request.category);
    }
    sql += QStringLiteral(" GROUP BY 1, 2");
    // Turns the number from the statement into an index from 0: March is 3 - 1 = 2, and 2022 in a
    // span from 2020 is also 2.
    const int bucketBase = request.view == ComparisonView::Yearly ? firstYear(request) : 1;
    const bool quarterly = request.view == ComparisonView::Quarterly;
    // Categories in the statement's order; a NULL category is a group of its own, apart from "".
    QVector<CategoryQuarters> quarters;
    QHash<QString, int> quartersOf;
    int nullQuarters = -1;

    Query q = db.cachedQuery(sql, params);
    while (q.next()) {
        // Relaxed order is enough, because the flag guards no other data. The sums returned here
        // are partial and must not be used.
        if (cancel.load(std::memory_order_relaxed)) {
            result.cancelled = true;
            return result;
        }
        const qint64 number = q.integer(1);
        const int bucket = int(quarterly ? quarterOf(number) : number) - bucketBase;
        // A malformed time can land outside the period's buckets.
        if (bucket < 0 || bucket >= count)
            continue;
        ComparisonGroup group{bucket, q.text(0), q.real(2), q.real(3)};
        if (quarterly) {
            // QHash treats a null and an empty QString as the same key, so the NULL category needs
            // an index outside the hash.
            int index = group.category.isNull() ? nullQuarters : quartersOf.value(group.category, -1);
            if (index < 0) {
                index = int(quarters.size());
                quarters.append({group.category});
                if (group.category.isNull())
                    nullQuarters = index;
                else
                    quartersOf.insert(group.category, index);
            }
            CategoryQuarters& sums = quarters[index];
            sums.income[bucket] += group.income;
            sums.expense[bucket] += group.expense;
            sums.reached[bucket] = true;
            continue;
        }
        result.income[bucket] += group.income;
        result.expense[bucket] += group.expense;
        result.groups.append(std::move(group));
    }
    // The statement groups by month, so up to three rows feed one quarter. Groups are made only
    // now, when each quarter is complete, giving one per category and quarter.
    for (const CategoryQuarters& sums : std::as_const(quarters)) {
        for (int bucket = 0; bucket < 4; ++bucket) {
            if (!sums.reached[bucket])
                continue;
            result.income[bucket] += sums.income[bucket];
            result.expense[bucket] += sums.expense[bucket];
            result.groups.append({bucket, sums.category, sums.income[bucket], sums.expense[bucket]});
        }
    }
    // Also catches a cancel that came after the last row was read.
    result.cancelled = cancel.load();
    return result;
}

ComparisonTable buildComparisonTable(const QStringList& categories, const QString& chosenCategory,
                                     const QStringList& bucketLabels, const QVector<ComparisonGroup>& groups) {
    ComparisonTable table;
    table.bucketCount = int(bucketLabels.size());
    table.titles << kCategoryTitle << bucketLabels << QString() << kTotalCaption;
    const int columns = int(table.titles.size());
    auto blankRow = [columns](const QString& caption) {
        QStringList row(columns);
        row[0] = caption;
        return row;
    };

    const bool all = chosenCategory.isEmpty() || chosenCategory == kAllCategories;
    // The single row "全部" takes every record; otherwise a record goes to the first row of its category.
    const bool takesEverything = all && categories.isEmpty();
    if (!all)
        table.rows.append(blankRow(chosenCategory));
    else if (takesEverything)
        table.rows.append(blankRow(kAllCategories));
    else
        for (const QString& category : categories)
            table.rows.append(blankRow(category));
    // Taken before the blank line and the totals row are added, so later loops over categoryRows
    // see category rows only.
    table.categoryRows = int(table.rows.size());

    QHash<QString, int> rowOf;
    // Runs backwards because insert replaces an existing entry: for a name listed twice, the upper
    // row remains.
    for (int r = table.categoryRows - 1; r >= 0; --r)
        rowOf.insert(table.rows[r][0], r);

    // Sums per cell; NaN marks a cell that no record reached.
    const int cells = table.bucketCount + 1;
    // Slot 0 of each row stays unused, so slots match table columns. With 12 periods, bucket 2 of
    // row 2 is at 2 * 13 + 2 + 1 = 29.
    QVector<double> sums(qsizetype(table.categoryRows) * cells, std::nan(""));
    for (const ComparisonGroup& group : groups) {
        int row = 0;
        if (!takesEverything) {
            const auto found = rowOf.constFind(group.category);
            // The null check is needed besides the lookup, which would otherwise put a NULL
            // category into the row of an empty name.
            if (group.category.isNull() || found == rowOf.constEnd())
                continue;
            row = found.value();
        }
        double& cell = sums[qsizetype(row) * cells + group.bucket + 1];
        // Cells hold income minus expense. The first group turns NaN into a number, so a net of
        // zero is still written, unlike a cell without records.
        cell = (std::isnan(cell) ? 0.0 : cell) + group.income - group.expense;
    }

    QVector<double> columnSums(columns, 0.0);
    for (int r = 0; r < table.categoryRows; ++r) {
        double rowSum = 0.0;
        for (int c = 1; c <= table.bucketCount; ++c) {
            const double cell = sums[qsizetype(r) * cells + c];
            if (std::isnan(cell))
                continue;
            table.rows[r][c] = amountText(cell);
            rowSum += cell;
            columnSums[c] += cell;
        }
        // Negative totals too: an expense-only category shows what it cost.
        if (std::fabs(rowSum) > kTolerance && !takesEverything) {
            table.rows[r][table.totalColumn()] = amountText(rowSum);
            columnSums[table.totalColumn()] += rowSum;
        }
    }
    if (all && !takesEverything) {
        table.rows.append(blankRow(QString()));
        QStringList totals = blankRow(kTotalCaption);
        for (int c = 1; c < columns; ++c) {
            // Columns that balance out stay blank in the totals row, as does the separator.
            if (c != table.separatorColumn() && std::fabs(columnSums[c]) > kTolerance)
                totals[c] = amountText(columnSums[c]);
        }
        table.rows.append(totals);
    }
    return table;
}

// Looks at category rows only, so a column whose amounts cancel out to a blank total still counts
// as filled.
QVector<int> emptyDataColumns(const ComparisonTable& table) {
    QVector<int> empty;
    for (int c = 1; c <= table.bucketCount; ++c) {
        bool allEmpty = true;
        for (int r = 0; r < table.categoryRows && allEmpty; ++r)
            allEmpty = table.rows[r][c].isEmpty();
        if (allEmpty)
            empty.append(c);
    }
    return empty;
}

qint64 maxScaleFromText(const QString& text) {
    const double value = std::trunc(readNumber(text));
    // Beyond what an integer holds counts as no number.
    if (!(value >= 10.0) || value >= 9.0e18)
        return kFallbackMaxScale;
    return qint64(value);
}

QString readMaxScaleText(const AppState& state, ComparisonView view) {
    return IniFile::read(iniPath(state), Settings::kSection, maxScaleKey(view), QStringLiteral("5000"));
}

bool writeMaxScale(const AppState& state, ComparisonView view, qint64 scale) {
    // Returns true when nothing had to be written, so false means a failed write.
    const QString text = QString::number(scale);
    // Every "确定" saves; the file is rewritten only when the stored text differs.
    if (IniFile::read(iniPath(state), Settings::kSection, maxScaleKey(view)) == text)
        return true;
    return IniFile::write(iniPath(state), Settings::kSection, maxScaleKey(view), text);
}
