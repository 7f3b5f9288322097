// Loads, sorts and searches of the journal list at a million records, each against the bare
// SQLite work of the same statement (prepare, step every row, read every column).
//
//     journal_bench [records]        (default 1000000; a second ledger gets a tenth of that)

#include "BenchSupport.h"
#include "app/AppState.h"
#include "app/Startup.h"
#include "journal/JournalFilter.h"
#include "journal/JournalLoader.h"
#include "journal/JournalModel.h"
#include "journal/JournalPeriods.h"
#include "journal/JournalQuery.h"
#include "journal/JournalSort.h"
#include "journal/JournalTotals.h"
#include "storage/Database.h"

#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// The floor: the same statement stepped to the end with every column read.
double bareSqlite(Database& db, const JournalStatement& st, qint64* rows) {
    QElapsedTimer timer;
    timer.start();
    const QByteArray sql = st.sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.handle(), sql.constData(), int(sql.size()), &stmt, nullptr);
    for (int i = 0; i < st.params.size(); ++i)
        Database::bindValue(stmt, i + 1, st.params.at(i));
    qint64 n = 0;
    double sum = 0;
    size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++n;
        sum += double(sqlite3_column_int64(stmt, 0));
        for (int c : {1, 2, 5, 6, 7}) {
            if (sqlite3_column_text(stmt, c))
                bytes += size_t(sqlite3_column_bytes(stmt, c));
        }
        sum += sqlite3_column_double(stmt, 3) + sqlite3_column_double(stmt, 4);
    }
    sqlite3_finalize(stmt);
    *rows = n;
    const double s = bench::seconds(timer);
    if (sum < 0 && bytes == 0)
        std::puts(""); // keep the reads
    return s;
}

class Bench {
public:
    Bench(AppState& state) : m_state(state), m_model(state) {
        m_view.setModel(&m_model);
        m_view.setSelectionBehavior(QAbstractItemView::SelectRows);
        m_view.verticalHeader()->hide();
        m_view.verticalHeader()->setDefaultSectionSize(22);
        m_view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_view.setColumnHidden(0, true);
        m_view.resize(1100, 600);
        m_view.show();
        QObject::connect(&m_loader, &JournalLoader::batchReady, &m_model,
                         [this](JournalBatch* batch) { m_model.appendBatch(*batch); });
        QObject::connect(&m_loader, &JournalLoader::finished, &m_model, [this](double in, double out, qint64 rows) {
            m_totals = totalsText(in, out, m_filter.dayCount);
            m_rows = rows;
            m_loop.quit();
        });
        m_ticker.setInterval(5);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longestStall = std::max(m_longestStall, now - m_lastTick);
            m_lastTick = now;
        });
    }

    JournalFilter& filter() { return m_filter; }
    JournalSort& sort() { return m_sort; }
    JournalModel& model() { return m_model; }
    QTableView& view() { return m_view; }
    qint64 rows() const { return m_rows; }
    QString totals() const { return m_totals; }
    double longestStall() const { return double(m_longestStall) / 1e9; }

    JournalStatement statement() { return buildJournalStatement(m_filter, m_sort, m_state.ledgerId, false); }

    // What a command does: titles, empty list, load on the worker, batches into the model, totals.
    double load() {
        QElapsedTimer timer;
        timer.start();
        m_model.setTitles(journalColumnTitles(m_sort));
        const JournalStatement st = statement();
        m_model.clearRows();
        m_clock.start();
        m_lastTick = 0;
        m_longestStall = 0;
        m_ticker.start();
        m_loader.start(m_state.mainDb, st);
        m_loop.exec();
        m_ticker.stop();
        return bench::seconds(timer);
    }

private:
    AppState& m_state;
    JournalModel m_model;
    QTableView m_view;
    JournalLoader m_loader;
    JournalFilter m_filter;
    JournalSort m_sort;
    QEventLoop m_loop;
    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_lastTick = 0;
    qint64 m_longestStall = 0;
    qint64 m_rows = 0;
    QString m_totals;
};

double g_worstRatio = 0;
double g_worstStall = 0;

void compare(Bench& bench, AppState& state, const char* name) {
    double ours = 1e9;
    double bare = 1e9;
    qint64 bareRows = 0;
    double stall = 0;
    for (int round = 0; round < 3; ++round) {
        bare = std::min(bare, bareSqlite(state.mainDb, bench.statement(), &bareRows));
        ours = std::min(ours, bench.load());

        stall = std::max(stall, bench.longestStall());
    }
    if (bareRows != bench.rows() || bench.model().rowCount() != bareRows)
        std::printf("  !! row counts differ: ours %lld, sqlite %lld\n", static_cast<long long>(bench.rows()),
                    static_cast<long long>(bareRows));
    const double ratio = ours / bare;
    g_worstRatio = std::max(g_worstRatio, ratio);
    g_worstStall = std::max(g_worstStall, stall);
    std::printf("%s: ours %.3f s, sqlite %.3f s, ratio %.2f   (%lld rows, longest UI stall %.0f ms)\n", name, ours,
                bare, ratio, static_cast<long long>(bareRows), stall * 1000);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    bench::Run run(argc, argv);
    if (!run.installation.ok) {
        std::puts("cannot create the database");
        return 1;
    }
    const int records = run.records;
    bench::Installation& installation = run.installation;
    AppState& state = installation.state;
    const qint64 other = installation.addLedger(QStringLiteral("第二账本"));
    state.ledgerId = installation.addLedger(QStringLiteral("家庭账本"));

    QElapsedTimer timer;
    timer.start();
    QRandomGenerator rng(20240601);
    {
        Transaction t(state.mainDb);
        bench::fillJournal(state.mainDb, state.ledgerId, records, rng);
        bench::fillJournal(state.mainDb, other, records / 10, rng);
        t.commit();
    }
    std::printf("filled %d + %d records in %.1f s\n", records, records / 10, bench::seconds(timer));

    Bench bench(state);
    const size_t emptyWindow = bench::residentBytes();

    // 所有记录
    bench.filter().applyPeriod(periodSelection(JournalPeriod::All, QDateTime::currentDateTime()));
    compare(bench, state, "所有记录");
    std::printf("  totals: %s\n", qPrintable(bench.totals()));
    const size_t loaded = bench::residentBytes();
    std::printf("model memory: %.0f bytes per record (store's own count %.0f)\n",
                double(loaded - emptyWindow) / double(bench.rows()),
                double(bench.model().store().memoryBytes()) / double(bench.rows()));

    // Post-load pass over all rows.
    const int modelRows = bench.model().rowCount();
    double worstPass = 0;
    for (int mode = 0; mode <= 4; ++mode) {
        timer.restart();
        bench.model().applyColouring(mode);
        const double s = bench::seconds(timer);
        worstPass = std::max(worstPass, s);
        std::printf("post-load pass, colouring mode %d: %.3f s over %d rows\n", mode, s, modelRows);
    }
    timer.restart();
    bench.model().setBalanceShown(true);
    bench.model().refreshBalances();
    const double balance = bench::seconds(timer);
    worstPass = std::max(worstPass, balance);
    std::printf("post-load pass, balance column: %.3f s\n", balance);
    bench.model().setBalanceShown(false);

    // Deleting 100,000 scattered rows of the list: one pass, not one shift per row.
    QVector<int> scattered;
    for (int row = 0; row < modelRows; row += 10)
        scattered.append(row);
    timer.restart();
    bench.model().removeRowsSorted(scattered);
    std::printf("remove %lld scattered rows from the list: %.3f s\n", static_cast<long long>(scattered.size()),
                bench::seconds(timer));

    // Header clicks: 类别, then 收入.
    bench.sort().click(3);
    compare(bench, state, "sort 类别");
    bench.sort().click(4);
    compare(bench, state, "sort 收入");
    bench.sort().click(0); // back to the default order

    bench.filter().applyPeriod(periodSelection(JournalPeriod::ThisMonth, QDateTime::currentDateTime()));
    compare(bench, state, "本月");

    bench.filter().applyFieldSearch(QStringLiteral("备注"), bench::kSearchWord);
    compare(bench, state, "备注 包含 午餐");

    std::printf("post-load pass worst %.3f s (target 0.2), longest UI stall %.0f ms (target 50)\n", worstPass,
                g_worstStall * 1000);
    std::printf("worst ratio %.2f\n", g_worstRatio);
    Startup::endOfRun(state);
    return 0;
}
