// Loads, searches and header sorts of the journal list at a million records, each against the
// fastest bare SQLite plan for the same rows in the same order (planner's choice, table scan and
// sort, or the index on addtime; the winner's SQL is printed once), in the same process and on
// the same connection; for loads, the floor runs again after each round of ours, and the fastest
// round of each counts. Also: how soon the first rows of "所有记录" show, the model's memory, the
// post-load passes and the longest stall of the user-interface thread.
//
//     journal_bench [records] [name]   (default 1000000; a second ledger gets a tenth of that;
//                                      with a name, only the loads whose name holds it, after 所有记录;
//                                      several names separated by "|")
//
// The filled database is kept in /tmp, named by seed and record count, and copied for later runs.

#include "BenchSupport.h"
#include "app/Startup.h"
#include "journal/JournalFilter.h"
#include "journal/JournalLoader.h"
#include "journal/JournalModel.h"
#include "journal/JournalPeriods.h"
#include "journal/JournalQuery.h"
#include "journal/JournalSort.h"
#include "journal/JournalTotals.h"
#include "storage/AppState.h"
#include "storage/Database.h"
#include "storage/EngineAccess.h"

#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr quint32 kSeed = 20240601;
constexpr double kTargetRatio = 1.3;

// Resident memory of the process: heap and the large blocks mapped outside it.
size_t residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? size_t(fields[1].toULongLong()) * size_t(sysconf(_SC_PAGESIZE)) : 0;
}

// One bare plan stepped to the end with every column read; the ids in order.
double bareSqlite(Database& db, const QString& sqlText, const QVariantList& params, QVector<qint64>* ids) {
    QElapsedTimer timer;
    timer.start();
    const QByteArray sql = sqlText.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(EngineAccess::connection(db), sql.constData(), int(sql.size()), &stmt, nullptr);
    for (int i = 0; i < params.size(); ++i)
        EngineAccess::bind(stmt, i + 1, params.at(i));
    ids->clear();
    double sum = 0;
    size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ids->append(sqlite3_column_int64(stmt, 0));
        for (int c : {1, 2, 5, 6, 7}) {
            if (sqlite3_column_text(stmt, c))
                bytes += size_t(sqlite3_column_bytes(stmt, c));
        }
        sum += sqlite3_column_double(stmt, 3) + sqlite3_column_double(stmt, 4);
    }
    sqlite3_finalize(stmt);
    const double s = bench::seconds(timer);
    if (sum < 0 && bytes == 0)
        std::puts(""); // keep the reads
    return s;
}

// The plans SQLite has for the statement's rows in the statement's order.
QStringList barePlans(const JournalStatement& st) {
    QString indexed = st.select();
    indexed.replace(QStringLiteral("FROM main_zvrk"), QStringLiteral("FROM main_zvrk INDEXED BY admin3"));
    return {st.sql(), st.select(true) + st.orderBy(), indexed + st.orderBy()};
}

struct Best {
    double seconds = 1e9;
    QString sql;
    QVector<qint64> ids;
};

// Best of at least three rounds; short work gets more rounds, up to half a second in all, so
// that a load of a few hundred microseconds is not judged by one disturbed round.
template <typename Round>
double bestOfRounds(Round round) {
    double best = 1e9;
    double spent = 0;
    for (int n = 0; n < 3 || (spent < 0.5 && n < 200); ++n) {
        const double s = round();
        best = std::min(best, s);
        spent += s;
    }
    return best;
}

// Each plan once, then the fastest again.
Best fastestPlan(Database& db, const JournalStatement& st) {
    Best best;
    const QVariantList params = st.params();
    for (const QString& sql : barePlans(st)) {
        QVector<qint64> ids;
        const double s = bareSqlite(db, sql, params, &ids);
        if (s < best.seconds)
            best = {s, sql, ids};
    }
    QVector<qint64> ids;
    best.seconds = std::min(best.seconds, bestOfRounds([&] { return bareSqlite(db, best.sql, params, &ids); }));
    return best;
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
        QObject::connect(&m_loader, &JournalLoader::batchReady, &m_model, [this](JournalBatch* batch) {
            m_model.appendBatch(*batch);
            if (m_firstRows < 0 && m_model.rowCount() > 0)
                m_firstRows = bench::seconds(m_timer);
        });
        QObject::connect(&m_loader, &JournalLoader::finished, &m_model, [this](double in, double out, qint64 rows) {
            m_totals = totalsText(in, out, m_filter.dayCount);
            m_rows = rows;
            if (m_pending) {
                m_pending = false;
                m_model.clearRows();
                startLoad();
                return;
            }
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
    qint64 rows() const { return m_rows; }
    QString totals() const { return m_totals; }
    double longestStall() const { return double(m_longestStall) / 1e9; }
    double firstRows() const { return m_firstRows; }

    JournalStatement statement() { return buildJournalStatement(m_filter, m_sort, m_state.ledgerId, m_notContains); }
    void setNotContains(bool on) { m_notContains = on; }

    // What a command does: titles, empty list, load (at once or on the worker), batches into the
    // model, totals.
    // With another load asked for meanwhile, that one follows the first, as in the main window.
    double load(bool secondDuringFirst) {
        begin();
        m_model.setTitles(journalColumnTitles(m_sort));
        m_model.clearRows();
        startLoad();
        if (secondDuringFirst && m_loader.isRunning())
            QTimer::singleShot(1, &m_model, [this] { m_pending = true; });
        return end();
    }

    // A header click on a list holding the whole result; false when it had to load instead.
    bool sortLoaded(double* seconds) {
        begin();
        m_model.setTitles(journalColumnTitles(m_sort));
        if (!m_loader.sortLoaded(m_state.mainDb, m_model.store(), statement()))
            return false;
        *seconds = end();
        return true;
    }

    QVector<qint64> modelIds() const {
        QVector<qint64> ids;
        ids.reserve(m_model.rowCount());
        for (int i = 0; i < m_model.rowCount(); ++i)
            ids.append(m_model.recordId(i));
        return ids;
    }

private:
    void startLoad() { m_loader.start(m_state.mainDb, statement()); }
    void begin() {
        m_timer.start();
        m_firstRows = -1;
        m_clock.start();
        m_lastTick = 0;
        m_longestStall = 0;
        m_ticker.start();
    }
    double end() {
        // The command itself ran without the event loop: a stall as long as it took. A small
        // result may have been read before start() returned.
        m_longestStall = std::max(m_longestStall, m_clock.nsecsElapsed() - m_lastTick);
        if (m_loader.isRunning())
            m_loop.exec();
        m_ticker.stop();
        return bench::seconds(m_timer);
    }

    AppState& m_state;
    JournalModel m_model;
    QTableView m_view;
    JournalLoader m_loader;
    JournalFilter m_filter;
    JournalSort m_sort;
    bool m_notContains = false;
    bool m_pending = false;
    QEventLoop m_loop;
    QTimer m_ticker;
    QElapsedTimer m_clock;
    QElapsedTimer m_timer;
    qint64 m_lastTick = 0;
    qint64 m_longestStall = 0;
    qint64 m_rows = 0;
    double m_firstRows = -1;
    QString m_totals;
};

QString g_only;

bool skipped(const char* name) {
    if (g_only.isEmpty() || QByteArray(name) == "所有记录")
        return false;
    const QString text = QString::fromUtf8(name);
    const QStringList wanted = g_only.split(QLatin1Char('|'));
    return std::none_of(wanted.begin(), wanted.end(), [&text](const QString& w) { return text.contains(w); });
}

double g_worstRatio = 0;
double g_worstStall = 0;
QSet<QString> g_printedPlans;

void report(const char* name, double ours, const Best& best, double stall, qint64 rows, const QVector<qint64>& ids,
            const char* extra = "") {
    if (ids != best.ids)
        std::printf("  !! rows differ: ours %lld, best plan %lld%s\n", static_cast<long long>(ids.size()),
                    static_cast<long long>(best.ids.size()), ids.size() == best.ids.size() ? " (order)" : "");
    const double ratio = ours / best.seconds;
    g_worstRatio = std::max(g_worstRatio, ratio);
    g_worstStall = std::max(g_worstStall, stall);
    // Sub-millisecond figures get two more digits.
    const int digits = best.seconds < 0.01 ? 5 : 3;
    std::printf("%s: ours %.*f s, best %.*f s, ratio %.2f   (target %.1f%s; %lld rows, longest UI stall %.0f ms)\n",
                name, digits, ours, digits, best.seconds, ratio, kTargetRatio, extra, static_cast<long long>(rows),
                stall * 1000);
    if (!g_printedPlans.contains(best.sql)) {
        g_printedPlans.insert(best.sql);
        std::printf("  best plan: %s\n", qPrintable(best.sql));
    }
    std::fflush(stdout);
}

// A load, best of its rounds, against the fastest bare plan.
void compare(Bench& bench, AppState& state, const char* name) {
    if (skipped(name))
        return;
    Best best = fastestPlan(state.mainDb, bench.statement());
    const QVariantList params = bench.statement().params();
    QVector<qint64> bareIds;
    double stall = 0;
    double firstRows = 1e9;
    const double ours = bestOfRounds([&] {
        const double s = bench.load(false);
        stall = std::max(stall, bench.longestStall());
        if (bench.firstRows() >= 0)
            firstRows = std::min(firstRows, bench.firstRows());
        // The floor again after each of ours, so that a slow stretch of the machine meets both.
        best.seconds = std::min(best.seconds, bareSqlite(state.mainDb, best.sql, params, &bareIds));
        return s;
    });
    report(name, ours, best, stall, bench.rows(), bench.modelIds());
    if (QByteArray(name) == "所有记录")
        std::printf("first rows: %.3f s   (target 0.25)\n", firstRows);
}

double g_worstMemorySort = 0;

// A header click on the whole list, sorted in memory, best of three (each round from the default order).
void compareSort(Bench& bench, AppState& state, const char* name, int column, bool ascending) {
    if (skipped(name))
        return;
    double ours = 1e9;
    double stall = 0;
    bool inMemory = true;
    for (int round = 0; round < 3; ++round) {
        bench.sort() = {};
        bench.load(false);
        bench.sort() = {column, ascending};
        double s = 0;
        if (!bench.sortLoaded(&s)) {
            inMemory = false;
            s = bench.load(false);
        }
        ours = std::min(ours, s);
        stall = std::max(stall, bench.longestStall());
    }
    const Best best = fastestPlan(state.mainDb, bench.statement());
    if (!inMemory)
        std::printf("  !! %s was not sorted in memory\n", name);
    g_worstMemorySort = std::max(g_worstMemorySort, ours);
    report(name, ours, best, stall, bench.rows(), bench.modelIds(), "; in memory 0.4 s");
    bench.sort() = {};
}

// The filled database of this seed and size, made once and copied for later runs.
bool fillOrCopy(bench::Installation& installation, int records) {
    AppState& state = installation.state;
    const QString cached = QStringLiteral("/tmp/orvinta-journal-bench-%1-%2.zvrk").arg(kSeed).arg(records);
    const QString path = state.mainDbPath();
    if (QFile::exists(cached)) {
        state.mainDb.close();
        QFile::remove(path);
        if (!QFile::copy(cached, path) || !state.mainDb.open(path))
            return false;
        Query ledger = state.mainDb.query(QStringLiteral("SELECT id FROM admin_zvrk WHERE name = ?"),
                                          {QStringLiteral("家庭账本")});
        state.ledgerId = ledger.next() ? ledger.integer(0) : 0;
        std::printf("copied %s\n", qPrintable(cached));
        return state.ledgerId > 0;
    }
    QElapsedTimer timer;
    timer.start();
    const qint64 other = installation.addLedger(QStringLiteral("第二账本"));
    state.ledgerId = installation.addLedger(QStringLiteral("家庭账本"));
    QRandomGenerator rng(kSeed);
    {
        Transaction t(state.mainDb);
        bench::fillJournal(state.mainDb, state.ledgerId, records, rng);
        bench::fillJournal(state.mainDb, other, records / 10, rng);
        if (!t.commit())
            return false;
    }
    std::printf("filled %d + %d records in %.1f s\n", records, records / 10, bench::seconds(timer));
    QFile::remove(cached + QStringLiteral(".part"));
    if (QFile::copy(path, cached + QStringLiteral(".part")))
        QFile::rename(cached + QStringLiteral(".part"), cached);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    bench::Run run(argc, argv);
    if (argc > 2)
        g_only = QString::fromLocal8Bit(argv[2]);
    if (!run.installation.ok || !fillOrCopy(run.installation, run.records)) {
        std::puts("cannot create the database");
        return 1;
    }
    bench::Installation& installation = run.installation;
    AppState& state = installation.state;

    Bench bench(state);
    const size_t emptyWindow = residentBytes();
    const QDateTime now = QDateTime::currentDateTime();

    // 所有记录
    bench.filter().applyPeriod(periodSelection(JournalPeriod::All, now));
    compare(bench, state, "所有记录");
    std::printf("  totals: %s\n", qPrintable(bench.totals()));
    const size_t loaded = residentBytes();
    std::printf("model memory: %.0f bytes per record (store's own count %.0f; target 250)\n",
                double(loaded - emptyWindow) / double(bench.rows()),
                double(bench.model().store().memoryBytes()) / double(bench.rows()));

    // Post-load pass over all rows.
    const int modelRows = bench.model().rowCount();
    double worstPass = 0;
    QElapsedTimer timer;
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

    // Header clicks on the whole list: every column, sorted in memory.
    const char* const columnNames[] = {"", "序号", "时间", "类别", "收入", "支出", "收支账户", "经手人", "备注"};
    for (int column = 1; column <= 8; ++column) {
        const QByteArray name = QByteArray("sort ") + columnNames[column] + " ↓";
        compareSort(bench, state, name.constData(), column, false);
    }
    compareSort(bench, state, "sort 时间 ↑", 2, true);
    compareSort(bench, state, "sort 备注 ↑", 8, true);
    // Header clicks on a list that is not the whole result: the query.
    bench.sort() = {3, false};
    compare(bench, state, "sort 类别 ↓ by query");
    bench.sort() = {4, true};
    compare(bench, state, "sort 收入 ↑ by query");
    bench.sort() = {};

    // The periods.
    for (JournalPeriod period : journalPeriods()) {
        if (period == JournalPeriod::All)
            continue;
        bench.filter().applyPeriod(periodSelection(period, now));
        compare(bench, state, qPrintable(periodMenuText(period)));
    }

    // Date ranges, small to the whole span.
    for (int days : {90, 365, 1826, 3660}) {
        bench.filter().applyDateRange(Combination::And, now.addDays(-days), now);
        compare(bench, state, qPrintable(QStringLiteral("时间 最近 %1 天").arg(days)));
    }

    // Field searches, both operators.
    const QList<std::pair<QString, QString>> searches{{QStringLiteral("收支类别"), QStringLiteral("餐")},
                                                      {QStringLiteral("收支账户"), QStringLiteral("银行")},
                                                      {QStringLiteral("经手人"), QStringLiteral("张")},
                                                      {QStringLiteral("备注"), bench::kSearchWord}};
    for (const auto& [field, text] : searches) {
        for (bool notContains : {false, true}) {
            bench.filter().applyFieldSearch(field, text);
            bench.setNotContains(notContains);
            const QString name = field + (notContains ? QStringLiteral(" 不包含 ") : QStringLiteral(" 包含 ")) + text;
            compare(bench, state, qPrintable(name));
        }
    }
    bench.setNotContains(false);

    // Combined with the last field search (备注 包含 午餐).
    bench.filter().applyFieldSearch(QStringLiteral("备注"), bench::kSearchWord);
    bench.load(false);
    bench.filter().applyDateRange(Combination::And, now.addDays(-365), now);
    compare(bench, state, "备注 包含 午餐 并且 最近 365 天");
    bench.filter().applyDateRange(Combination::Or, now.addDays(-365), now);
    compare(bench, state, "备注 包含 午餐 或者 最近 365 天");

    // Awkward search texts.
    const QList<std::pair<const char*, QString>> awkward{
        {"10,000 characters", QString(10000, QChar(u'餐'))},
        {"\"%\"", QStringLiteral("%")},
        {"\"_\"", QStringLiteral("_")},
        {"\"'\"", QStringLiteral("'")},
        {"binary-looking", QString::fromLatin1("\x01\x7f\xff\xfe\x1b[0m\\x00")}};
    for (const auto& [name, text] : awkward) {
        bench.filter().applyFieldSearch(QStringLiteral("备注"), text);
        compare(bench, state, qPrintable(QStringLiteral("备注 包含 ") + QLatin1String(name)));
    }

    // A load asked for while another runs: the second follows the first, with the same rows.
    bench.filter().applyPeriod(periodSelection(JournalPeriod::All, now));
    if (!skipped("所有记录 asked for again")) {
        const Best best = fastestPlan(state.mainDb, bench.statement());
        const double both = bench.load(true);
        if (bench.modelIds() != best.ids)
            std::printf("  !! rows differ after a second load\n");
        g_worstStall = std::max(g_worstStall, bench.longestStall());
        std::printf("所有记录 asked for again while loading: %.3f s for both loads, %lld rows   (longest UI stall %.0f ms)\n",
                    both, static_cast<long long>(bench.rows()), bench.longestStall() * 1000);
    }

    // A ledger without records.
    state.ledgerId = installation.addLedger(QStringLiteral("空账本"));
    compare(bench, state, "empty ledger");

    std::printf("header sort in memory worst %.3f s (target 0.4)\n", g_worstMemorySort);
    std::printf("post-load pass worst %.3f s (target 0.2), longest UI stall %.0f ms (target 50)\n", worstPass,
                g_worstStall * 1000);
    std::printf("worst ratio %.2f\n", g_worstRatio);
    Startup::endOfRun(state);
    return 0;
}
