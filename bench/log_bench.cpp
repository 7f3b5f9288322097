// The log browser at a million entries of one ledger (and a tenth of that of another): the full
// load, this month, and a keyword search, each against the fastest bare SQLite plan of the same
// result (several plans stepped to the end with every column read; the fastest is printed).
// Also the time to the first rows and the longest stall of the user-interface thread.
//
//     log_bench [entries]        (default 1000000; a second ledger gets a tenth of that)

#include "BenchSupport.h"
#include "admin/LogLoader.h"
#include "admin/LogModel.h"
#include "admin/LogQuery.h"
#include "app/Startup.h"
#include "storage/AppState.h"
#include "storage/Database.h"
#include "storage/DateTimeText.h"
#include "storage/EngineAccess.h"
#include "storage/OperationLog.h"

#include <sqlite3.h>

#include <QEventLoop>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

// Two results count as the same when both the row count and the sum of ids agree; their order is
// not compared.
struct Outcome {
    qint64 rows = 0;
    qint64 idSum = 0; // independent of the order of entries of one second
};

// Appends the entries of both ledgers in time order over two years, as a running program
// writes them; one in eleven belongs to the other ledger.
void fillLog(Database& db, qint64 ledger, qint64 other, int count, QRandomGenerator& rng) {
    // The first name of the list is left out, so no entry is written under it.
    const QStringList names = logProjectNames().mid(1);
    // Converted once before the loop; the buffers must outlive the statement, because the name is
    // bound without a copy.
    QList<QByteArray> nameBytes;
    for (const QString& n : names)
        nameBytes << n.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(EngineAccess::connection(db),
                       "INSERT INTO log_orvinta (addtime, name, nl, userid) VALUES (?,?,?,?)", -1, &stmt, nullptr);
    // For 1000000 entries this is 1100000 rows, and the draw of one in eleven then leaves about
    // 1000000 and 100000 for the two ledgers.
    const int total = count + count / 10;
    const QDateTime end = QDateTime::currentDateTime();
    const qint64 span = qint64(730) * 86400;
    QDateTime t = end.addSecs(-span);
    // The mean gap in seconds: 63072000 / 1100000 is about 57.3. Each pass adds between zero and
    // twice that, so the times never run backwards and end near the present.
    const double step = double(span) / total;
    double offset = 0;
    for (int i = 0; i < total; ++i) {
        offset += step * rng.bounded(2.0);
        // The random gaps can add up to more than the span; the cap keeps such entries at the end
        // time instead of in the future.
        const QByteArray time = formatDateTime(t.addSecs(qint64(std::min(offset, double(span))))).toLatin1();
        QString nl = bench::randomRemark(rng, 40);
        // About one remark in twenty gets the search word, at any position from the start to just
        // past the last character.
        if (rng.bounded(20) == 0)
            nl.insert(rng.bounded(int(nl.size()) + 1), bench::kSearchWord);
        const QByteArray nlUtf8 = nl.toUtf8();
        const QByteArray& name = nameBytes[rng.bounded(int(nameBytes.size()))];
        // SQLite takes a copy, since this buffer dies with the pass while the binding outlasts the
        // reset. The name needs none, as its bytes stay in nameBytes.
        sqlite3_bind_text(stmt, 1, time.constData(), int(time.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, name.constData(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 3, nlUtf8.constData(), int(nlUtf8.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 4, rng.bounded(11) == 0 ? other : ledger);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
}

// One plan stepped to the end, every column read.
double bare(Database& db, const QString& sql, const QVariantList& params, Outcome* outcome) {
    // The time covers preparing, binding, stepping and finalizing, not just the reading of rows.
    QElapsedTimer timer;
    timer.start();
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(EngineAccess::connection(db), text.constData(), int(text.size()), &stmt, nullptr) !=
        SQLITE_OK) {
        std::printf("  !! cannot prepare %s: %s\n", text.constData(), sqlite3_errmsg(EngineAccess::connection(db)));
        // A time so large that the plan cannot become the fastest while another one runs. The
        // outcome is left as the caller passed it.
        return 1e9;
    }
    // SQLite numbers parameters from 1, the list from 0.
    for (int i = 0; i < params.size(); ++i)
        EngineAccess::bind(stmt, i + 1, params.at(i));
    Outcome o;
    size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++o.rows;
        // Column 0 has to be the entry's id, because Bench::outcome sums the model's id column for
        // the comparison.
        o.idSum += sqlite3_column_int64(stmt, 0);
        for (int c = 1; c <= 3; ++c) {
            // The text is fetched before its length, so that the length is that of the UTF-8 form;
            // a NULL column adds nothing.
            if (sqlite3_column_text(stmt, c))
                bytes += size_t(sqlite3_column_bytes(stmt, c));
        }
    }
    sqlite3_finalize(stmt);
    *outcome = o;
    const double s = bench::seconds(timer);
    if (bytes == 0 && o.rows > 0)
        std::puts(""); // keep the reads
    return s;
}

// The parameters stand in the order of the question marks in the text, so a rewritten condition
// must keep its place and its one parameter.
struct Plan {
    QString sql;
    QVariantList params;
};

// The plans SQLite could run for the statement: our index, the time index walked backwards,
// the ledger index or the whole table with a sort; for a keyword, both the LIKE pattern and the
// plain substring test where they give the same rows (no ASCII letters, so no case folding).
QVector<Plan> candidatePlans(const LogStatement& st, const LogFilter& filter) {
    QVector<Plan> forms{{st.sql, st.params}};
    if (!filter.all && !filter.keyword.isEmpty()) {
        // Both texts must match the built statement character for character; a replacement that
        // finds nothing leaves the SQL as it was.
        const QString like = QStringLiteral("nl LIKE ? ESCAPE '\\'");
        const QString instr = QStringLiteral("instr(nl, ?) > 0");
        // SQLite's LIKE ignores the case of ASCII letters and instr does not: for "abc", LIKE also
        // finds "ABC". A keyword with such letters therefore gets no instr form made from LIKE.
        bool asciiLetters = false;
        for (QChar c : filter.keyword)
            asciiLetters |= c.unicode() < 128 && c.isLetter();
        Plan other = forms.first();
        if (other.sql.contains(instr)) {
            other.sql.replace(instr, like);
            // The keyword is taken to be the last parameter; here the plain word gives way to a
            // LIKE pattern, and in the branch below the reverse happens.
            other.params.last() = containsPattern(filter.keyword);
            forms << other;
        } else if (!asciiLetters) {
            other.sql.replace(like, instr);
            other.params.last() = filter.keyword;
            forms << other;
        }
    }
    const QString from = QStringLiteral("FROM log_orvinta");
    const QString own = QStringLiteral("WHERE userid = ?");
    const QString bareLedger = QStringLiteral("WHERE +userid = ?");
    QVector<Plan> plans;
    // Four plans for each form, so four without a second form and eight with one. The legend
    // printed by compare relies on this order.
    for (const Plan& form : forms) {
        // The flag asks for a unary plus before userid, which keeps SQLite from using an index for
        // that condition, so the ledger is tested row by row.
        const std::pair<const char*, bool> hints[] = {
            {"INDEXED BY log4", false}, {"INDEXED BY log1", true}, {"INDEXED BY log3", false}, {"NOT INDEXED", true}};
        for (const auto& [hint, plusUserid] : hints) {
            Plan plan = form;
            // The hint has to follow the table name directly, as in "FROM log_orvinta INDEXED BY
            // log1".
            plan.sql.replace(from, from + QLatin1Char(' ') + QLatin1String(hint));
            if (plusUserid)
                plan.sql.replace(own, bareLedger);
            plans << plan;
        }
    }
    return plans;
}

// Times the loader together with a real model and a visible table, so the cost of taking in rows
// on the user-interface thread is part of the result. One object serves all comparisons, and each
// load replaces the rows of the one before.
class Bench {
public:
    explicit Bench(AppState& state) : m_state(state), m_loader(state) {
        m_view.setModel(&m_model);
        m_view.verticalHeader()->hide();
        m_view.verticalHeader()->setDefaultSectionSize(22);
        // With a fixed height the table need not measure the contents of rows to size them.
        m_view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_view.setColumnHidden(0, true);
        m_view.resize(1000, 600);
        m_view.show();
        // The model is the context object, so the handler runs in its thread and the connection
        // ends with it.
        QObject::connect(&m_loader, &LogLoader::batchReady, &m_model, [this](LogBatch* batch) {
            m_model.appendBatch(*batch);
            // A negative value means no rows yet. Empty batches do not count, and later batches
            // leave the first time alone.
            if (m_firstRows < 0 && m_model.rowCount() > 0)
                m_firstRows = double(m_clock.nsecsElapsed()) / 1e9;
        });
        QObject::connect(&m_loader, &LogLoader::finished, &m_model, [this](qint64 rows) {
            m_rows = rows;
            m_loop.quit();
        });
        m_ticker.setInterval(5);
        // A blocked event loop delays the tick: ticks at 100 ms and 140 ms give a gap of 40 ms.
        // The normal 5 ms interval is included, so the figure does not fall to zero.
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longestStall = std::max(m_longestStall, now - m_lastTick);
            m_lastTick = now;
        });
    }

    // What a search does: empty list, load on the worker, batches into the model.
    double load(const LogStatement& st) {
        // The old rows go before the clock starts, so clearing a million of them is not charged to
        // the load.
        m_model.clearRows();
        m_clock.start();
        m_lastTick = 0;
        m_longestStall = 0;
        m_firstRows = -1;
        m_ticker.start();
        m_loader.start(st);
        // Runs until the finished handler quits the loop. A quit before exec() has no effect, so
        // the signal must arrive while the loop is running.
        m_loop.exec();
        m_ticker.stop();
        return double(m_clock.nsecsElapsed()) / 1e9;
    }

    // Reads what the model holds now, so it describes the latest load and must be called before
    // the next one.
    Outcome outcome() const {
        Outcome o;
        o.rows = m_model.rowCount();
        for (int row = 0; row < m_model.rowCount(); ++row)
            o.idSum += m_model.text(row, LogModel::IdColumn).toLongLong();
        return o;
    }
    qint64 rows() const { return m_rows; }
    double firstRows() const { return m_firstRows; }
    double longestStall() const { return double(m_longestStall) / 1e9; }

private:
    AppState& m_state;
    LogModel m_model;
    QTableView m_view;
    LogLoader m_loader;
    QEventLoop m_loop;
    QTimer m_ticker;
    QElapsedTimer m_clock;
    // Nanoseconds since m_clock was started, like m_longestStall; only the accessors turn them
    // into seconds.
    qint64 m_lastTick = 0;
    qint64 m_longestStall = 0;
    double m_firstRows = -1;
    qint64 m_rows = 0;
};

// The worst figures over all calls of compare, printed by main at the end.
double g_worstRatio = 0;
double g_worstFirstRows = 0;
double g_worstStall = 0;

// Times keep the minimum of the rounds, since disturbance only adds to them, while the stall keeps
// the maximum. Bare plans and our load alternate within a round, so both meet similar conditions.
void compare(Bench& bench, AppState& state, qint64 ledger, const LogFilter& filter, const char* name) {
    const LogStatement st = buildLogStatement(ledger, filter);
    const QVector<Plan> plans = candidatePlans(st, filter);
    QVector<double> bareBest(plans.size(), 1e9);
    QVector<Outcome> bareOutcome(plans.size());
    double ours = 1e9;
    double first = 1e9;
    double stall = 0;
    // Five rounds: on a small virtual machine one round in three is disturbed by the host.
    for (int round = 0; round < 5; ++round) {
        for (int p = 0; p < plans.size(); ++p)
            bareBest[p] = std::min(bareBest[p], bare(state.logDb, plans[p].sql, plans[p].params, &bareOutcome[p]));
        ours = std::min(ours, bench.load(st));
        // An empty result leaves -1 as the time of the first rows; it is taken as 0 so that no
        // negative time is reported.
        first = std::min(first, bench.firstRows() < 0 ? 0.0 : bench.firstRows());
        stall = std::max(stall, bench.longestStall());
    }
    // The position in bareBest is also the position in plans, which gives the SQL to print.
    const int fastest = int(std::min_element(bareBest.begin(), bareBest.end()) - bareBest.begin());
    const Outcome o = bench.outcome();
    for (int p = 0; p < plans.size(); ++p) {
        // The message shows only the counts; two equal numbers there mean that the ids differ.
        if (bareOutcome[p].rows != o.rows || bareOutcome[p].idSum != o.idSum)
            std::printf("  !! rows differ: ours %lld, plan %d %lld\n", static_cast<long long>(o.rows), p,
                        static_cast<long long>(bareOutcome[p].rows));
    }
    // For example, 0.9 s against 0.6 s gives 1.5, just on the target.
    const double ratio = ours / bareBest[fastest];
    g_worstRatio = std::max(g_worstRatio, ratio);
    g_worstFirstRows = std::max(g_worstFirstRows, first);
    g_worstStall = std::max(g_worstStall, stall);
    std::printf("%s: ours %.3f s, best %.3f s, ratio %.2f   (target 1.5; %lld rows, first rows %.3f s, longest UI "
                "stall %.0f ms)\n",
                name, ours, bareBest[fastest], ratio, static_cast<long long>(o.rows), first, stall * 1000);
    std::printf("  fastest plan: %s\n", qPrintable(plans[fastest].sql));
    std::printf("  every plan:");
    for (int p = 0; p < plans.size(); ++p)
        std::printf(" %.3f", bareBest[p]);
    std::printf(" s (log4, log1, log3, table; LIKE or instr first as ours)\n");
    std::fflush(stdout);
}

// Clears the all flag, without which candidatePlans would pass over the keyword. The limits are
// written by the same function that formats the stored times.
LogFilter range(const QDateTime& from, const QDateTime& to, const QString& keyword = {}) {
    LogFilter f;
    f.all = false;
    f.from = formatDateTime(from);
    f.to = formatDateTime(to);
    f.project = kAllProjects;
    f.keyword = keyword;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    bench::Run run(argc, argv);
    if (!run.installation.ok) {
        std::puts("cannot create the database");
        return 1;
    }
    const int entries = run.records;
    AppState& state = run.installation.state;
    const qint64 other = run.installation.addLedger(QStringLiteral("第二账本"));
    state.ledgerId = run.installation.addLedger(QStringLiteral("家庭账本"));
    switchLogOn(state);
    // The benchmark needs the open database itself, so this is tested rather than the result of
    // the switch.
    if (!state.logDb.isOpen()) {
        std::puts("cannot open the log");
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    // The fixed seed repeats the same random draws in every run; only the times move with the
    // current date.
    QRandomGenerator rng(20240601);
    {
        // One transaction for all inserts; otherwise SQLite would commit each row on its own,
        // which is far slower. The block ends it before any measuring begins.
        Transaction t(state.logDb);
        fillLog(state.logDb, state.ledgerId, other, entries, rng);
        t.commit();
    }
    std::printf("filled about %d + %d log entries in %.1f s\n", entries, entries / 10, bench::seconds(timer));

    Bench bench(state);
    const QDate today = QDate::currentDate();
    const QDateTime monthStart(QDate(today.year(), today.month(), 1), QTime(0, 0));
    const QDateTime todayEnd(today, QTime(23, 59, 59));
    // Earlier than the two years that are filled, so the keyword searches cover the whole log.
    const QDateTime longAgo(QDate(2000, 1, 1), QTime(0, 0));

    compare(bench, state, state.ledgerId, LogFilter{}, "所有日志");
    compare(bench, state, state.ledgerId, range(monthStart, todayEnd), "本月 (opening)");
    compare(bench, state, state.ledgerId, range(longAgo, todayEnd, bench::kSearchWord), "关键字 午餐");
    compare(bench, state, other, LogFilter{}, "所有日志, second ledger");
    compare(bench, state, other, range(longAgo, todayEnd, bench::kSearchWord), "关键字 午餐, second ledger");

    std::printf("first rows worst %.3f s (target 0.25), longest UI stall %.0f ms (target 50)\n", g_worstFirstRows,
                g_worstStall * 1000);
    std::printf("worst ratio %.2f\n", g_worstRatio);
    Startup::endOfRun(state);
    return 0;
}
