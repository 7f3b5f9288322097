// The comparison chart's four views and the pie, drawn in their windows over a ledger of a
// million records spread over ten years (from the click to table and chart filled), each against
// the fastest bare SQLite statement that gives the same sums: GROUP BY over the time index or over
// a table scan, with the bucket and the group in either order.
//
//     chart_bench [records]        (default 1000000; a second ledger gets a tenth of that)

#include "BenchSupport.h"
#include "app/Startup.h"
#include "charts/ComparisonChartWindow.h"
#include "charts/ItemChartWindow.h"
#include "charts/PieChart.h"
#include "storage/ChoiceList.h"
#include "storage/Database.h"
#include "storage/DateTimeText.h"
#include "storage/EngineAccess.h"

#include <sqlite3.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QEventLoop>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

double g_worstRatio = 0;
double g_worstStall = 0;

// The longest gap between ticks of a 5 ms timer while the event loop runs.
class StallMeter {
public:
    StallMeter() {
        m_ticker.setInterval(5);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start() {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_ticker.start();
    }
    double stop() {
        m_ticker.stop();
        return double(m_longest) / 1e9;
    }

private:
    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Sums of one floor candidate: total income and expense, and the number of groups.
struct Sums {
    double income = 0;
    double expense = 0;
    qint64 groups = 0;
};

// A GROUP BY statement stepped bare; its last two columns are the sums.
Sums groupBy(Database& db, const QString& sql, const QVariantList& params) {
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(EngineAccess::connection(db), text.constData(), int(text.size()), &stmt, nullptr);
    for (int i = 0; i < params.size(); ++i)
        EngineAccess::bind(stmt, i + 1, params.at(i));
    Sums sums;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++sums.groups;
        sums.income += sqlite3_column_double(stmt, columns - 2);
        sums.expense += sqlite3_column_double(stmt, columns - 1);
    }
    sqlite3_finalize(stmt);
    return sums;
}

struct Floor {
    double seconds = 1e9;
    QString sql;
    Sums sums;
};

using Candidates = QVector<std::pair<QString, std::function<Sums()>>>;

// Rounds of the floor's candidates and of ours take turns, so that both meet the machine in the
// same moods: each round times every candidate once, then ours as many times as there are
// candidates (a short drawing's best of a few depends on how soon the idle threads wake, more
// than on the work). The fastest of each side is kept.
template <typename Ours> Floor interleaved(const Candidates& candidates, int rounds, double* ours, const Ours& drawOurs) {
    Floor best;
    *ours = 1e9;
    for (int r = 0; r < rounds; ++r) {
        for (const auto& [sql, run] : candidates) {
            QElapsedTimer t;
            t.start();
            const Sums sums = run();
            const double s = bench::seconds(t);
            if (s < best.seconds) {
                best.seconds = s;
                best.sql = sql;
                best.sums = sums;
            }
        }
        for (qsizetype i = 0; i < candidates.size(); ++i)
            *ours = std::min(*ours, drawOurs());
    }
    return best;
}

bool same(double a, double b) {
    return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a));
}

void report(const char* name, double ours, const Floor& floor, double stall, bool sumsDiffer) {
    const double ratio = ours / floor.seconds;
    g_worstRatio = std::max(g_worstRatio, ratio);
    g_worstStall = std::max(g_worstStall, stall);
    std::printf("%s: ours %.3f s, floor %.3f s, ratio %.2f   (target 1.5; longest UI stall %.0f ms)\n", name, ours,
                floor.seconds, ratio, stall * 1000);
    std::printf("  floor: %s\n", qPrintable(floor.sql));
    if (sumsDiffer)
        std::printf("  !! sums differ from the floor's\n");
    std::fflush(stdout);
}

// Runs the window's drawing until its "drawn" signal; seconds from the click.
template <typename Window> double drawOnce(Window& w, QPushButton* button, StallMeter& meter, double* stall) {
    QEventLoop loop;
    QObject::connect(&w, &Window::drawn, &loop, &QEventLoop::quit);
    // The last round's painting, some of it after a timer of the table's own, is done before the
    // click, so that it does not run beside this round's statement.
    {
        QEventLoop settle;
        QTimer::singleShot(20, &settle, &QEventLoop::quit);
        settle.exec();
    }
    QElapsedTimer t;
    meter.start();
    t.start();
    button->click();
    loop.exec();
    const double s = bench::seconds(t);
    *stall = std::max(*stall, meter.stop());
    return s;
}

} // namespace

int main(int argc, char** argv) {
    bench::Run run(argc, argv);
    if (!run.installation.ok) {
        std::puts("cannot create the database");
        return 1;
    }
    AppState& state = run.installation.state;
    bench::fillTwoLedgers(run);
    QStringList categories;
    for (int i = 0; i < bench::kCategoryCount; ++i)
        categories << QString::fromUtf8(bench::kCategories[i]);
    ChoiceList::writeText(state, ChoiceList::kCategories, categories.join(QStringLiteral("\r\n")));

    constexpr int kRounds = 5;
    StallMeter meter;
    Database& db = state.mainDb;
    const QDate today = QDate::currentDate();

    ComparisonChartWindow comparison(state, nullptr);
    comparison.setAttribute(Qt::WA_DeleteOnClose, false);
    comparison.show();
    {
        QEventLoop loop;
        QObject::connect(&comparison, &ComparisonChartWindow::drawn, &loop, &QEventLoop::quit);
        loop.exec();
    }
    auto* drawButton = comparison.findChild<QPushButton*>(QStringLiteral("drawButton"));
    auto* yearBox = comparison.findChild<QComboBox*>(QStringLiteral("yearBox"));

    struct View {
        const char* name;
        const char* button;
        QString from, to;
        const char* bucket; // SQL of the bucket
    };
    const QDate monthStart(today.year(), today.month(), 1);
    const View views[] = {
        {"每天收支 (this month)", "dailyButton", dayStart(monthStart),
         dayEnd(QDate(today.year(), today.month(), monthStart.daysInMonth())), "substr(addtime, 9, 2)"},
        {"每月收支 (this year)", "monthlyButton", dayStart(QDate(today.year(), 1, 1)),
         dayEnd(QDate(today.year(), 12, 31)), "substr(addtime, 6, 2)"},
        {"季度收支 (this year)", "quarterlyButton", dayStart(QDate(today.year(), 1, 1)),
         dayEnd(QDate(today.year(), 12, 31)), "(substr(addtime, 6, 2) + 2) / 3"},
        {"年度收支 (10 years)", "yearlyButton", dayStart(QDate(today.year() - 9, 1, 1)),
         dayEnd(QDate(today.year(), 12, 31)), "substr(addtime, 1, 4)"},
    };
    for (const View& view : views) {
        comparison.findChild<QRadioButton*>(QString::fromLatin1(view.button))->click();
        if (QLatin1String(view.button) == QLatin1String("yearlyButton"))
            yearBox->setCurrentIndex(9);
        const QVariantList params{state.ledgerId, view.from, view.to};
        const QString where = QStringLiteral(" WHERE userid = ? AND addtime BETWEEN ? AND ?");
        const QString grouped = QStringLiteral("SELECT %1, lb, total(q1), total(q2) FROM main_zvrk %2") + where +
                                QStringLiteral(" GROUP BY 1, 2");
        const QString indexed = grouped.arg(QLatin1String(view.bucket), QStringLiteral("INDEXED BY admin3"));
        const QString scanned = grouped.arg(QLatin1String(view.bucket), QStringLiteral("NOT INDEXED"));
        const QString swapped = QStringLiteral("SELECT lb, %1, total(q1), total(q2) FROM main_zvrk INDEXED BY admin3")
                                    .arg(QLatin1String(view.bucket)) +
                                where + QStringLiteral(" GROUP BY 1, 2");
        double ours = 1e9;
        double stall = 0;
        const Floor floor = interleaved({{indexed, [&] { return groupBy(db, indexed, params); }},
                                         {scanned, [&] { return groupBy(db, scanned, params); }},
                                         {swapped, [&] { return groupBy(db, swapped, params); }}},
                                        kRounds, &ours, [&] { return drawOnce(comparison, drawButton, meter, &stall); });
        // The table's bottom-right cell is the net of the listed categories; check it against the floor.
        const QList<QStringList> table = comparison.tableRows();
        const double net = table.isEmpty() ? 0 : table.last().last().toDouble();
        report(view.name, ours, floor, stall, !same(net, floor.sums.income - floor.sums.expense));
    }
    comparison.close();

    ItemChartWindow items(state, nullptr);
    items.setAttribute(Qt::WA_DeleteOnClose, false);
    items.show();
    {
        QEventLoop loop;
        QObject::connect(&items, &ItemChartWindow::drawn, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const QDateTime from(QDate(today.year() - 10, 1, 1), QTime(0, 0));
    const QDateTime to(today, QTime(23, 59, 59));
    items.findChild<QDateTimeEdit*>(QStringLiteral("fromBox"))->setDateTime(from);
    items.findChild<QDateTimeEdit*>(QStringLiteral("toBox"))->setDateTime(to);
    auto* viewButton = items.findChild<QPushButton*>(QStringLiteral("viewButton"));
    auto* pie = items.findChild<PieChart*>(QStringLiteral("pieChart"));
    for (const char* grouping : {"categoryButton", "accountButton"}) {
        items.findChild<QRadioButton*>(QString::fromLatin1(grouping))->click();
        const bool byAccount = QLatin1String(grouping) == QLatin1String("accountButton");
        const QString column = byAccount ? QStringLiteral("fl") : QStringLiteral("lb");
        const QVariantList params{state.ledgerId, formatDateTime(from), formatDateTime(to)};
        const QString where = QStringLiteral(" WHERE userid = ? AND addtime BETWEEN ? AND ?");
        const QString grouped = QStringLiteral("SELECT %1, total(q1), 0 FROM main_zvrk %2") + where +
                                QStringLiteral(" GROUP BY 1 ORDER BY 1");
        const QString indexed = grouped.arg(column, QStringLiteral("INDEXED BY admin3"));
        const QString scanned = grouped.arg(column, QStringLiteral("NOT INDEXED"));
        double ours = 1e9;
        double stall = 0;
        const Floor floor = interleaved({{indexed, [&] { return groupBy(db, indexed, params); }},
                                         {scanned, [&] { return groupBy(db, scanned, params); }}},
                                        kRounds, &ours, [&] { return drawOnce(items, viewButton, meter, &stall); });
        double sum = 0;
        for (const PieChart::Slice& slice : pie->slices())
            sum += slice.value;
        const char* name = byAccount ? "项目图表 收入 by account (10 years)" : "项目图表 收入 by category (10 years)";
        report(name, ours, floor, stall, !same(sum, floor.sums.income) || pie->slices().size() != floor.sums.groups);
    }
    items.close();

    std::printf("longest UI stall %.0f ms (target 50)\n", g_worstStall * 1000);
    std::printf("worst ratio %.2f\n", g_worstRatio);
    Startup::endOfRun(state);
    return 0;
}
