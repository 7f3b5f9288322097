// The loan register at 100,000 loans and 300,000 repayments in one ledger (a second ledger beside it
// holds a tenth of that): each filter mode's reload against the fastest bare SQLite plan of the same
// rows, the header sort in memory, saving a full entry grid against the bare inserts in one
// transaction, and registering and cancelling a repayment of a loan that has 1,000 of them.
//
//     loan_bench [loans [name]]  (default 100000, at least 1000; three repayments per loan; with a
//                                name, only the loads whose names start with it)

#include "BenchSupport.h"
#include "app/Startup.h"
#include "loans/LoanEntryWindow.h"
#include "loans/LoanFilter.h"
#include "loans/LoanListModel.h"
#include "loans/LoanLoader.h"
#include "loans/LoanSort.h"
#include "loans/LoanStore.h"
#include "storage/AppState.h"
#include "storage/Database.h"
#include "storage/DateTimeText.h"
#include "storage/EngineAccess.h"
#include "widgets/EditableGrid.h"
#include "widgets/Messages.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableView>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

// The save's result line spells out 20000 in its name, so a change here needs the same change
// there.
constexpr int kGridRows = 20000;
// Least number of rounds for loads, and the exact number for sorts and repayments. The fastest
// round is what gets reported, because a disturbed round can only be slower.
constexpr int kRounds = 5;

const char* const kNames[] = {"张三", "李四", "王五", "赵六", "孙七", "周八", "吴九", "郑十", "陈大伟", "刘晓明",
                              "黄小红", "杨丽", "何军", "高峰", "林静", "罗平", "梁伟", "宋佳", "唐杰", "韩梅"};
// fillLoans plants this in about one remark in twenty, so at 100,000 loans the keyword load has
// roughly 5,000 planted matches to find.
const QString kKeyword = QStringLiteral("午餐");

// Raised by report() alone; the lines of reportTime() have no floor to divide by and leave it as
// it is.
double g_worstRatio = 0;
QByteArray g_only; // loads whose names start with it; empty for every line

// Both times are in seconds and floor must be above zero. 0.030 s against a floor of 0.020 s
// prints ratio 1.50. The target is only printed beside the ratio; nothing here compares the two.
void report(const char* name, double ours, double floor, double target, const char* note = "") {
    const double ratio = ours / floor;
    g_worstRatio = std::max(g_worstRatio, ratio);
    // Sub-millisecond figures get two more digits.
    const int digits = floor < 0.01 ? 5 : 3;
    std::printf("%s: ours %.*f s, best %.*f s, ratio %.2f   (target %.1f)%s\n", name, digits, ours, digits, floor, ratio,
                target, note);
    // Flushed line by line, so progress shows during a long run even when the output goes to a
    // pipe or file.
    std::fflush(stdout);
}

// For steps without a bare counterpart: the target is an absolute time, and a result above it is
// marked in the line itself.
void reportTime(const char* name, double seconds, double target) {
    std::printf("%s: ours %.4f s   (target %.3f s)%s\n", name, seconds, target, seconds > target ? "  !! over" : "");
    std::fflush(stdout);
}

// Loans over ten years with repayments; outstanding = amount − repayments.
void fillLoans(Database& db, qint64 ledger, int loans, int repayments, QRandomGenerator& rng) {
    sqlite3_stmt* loan = nullptr;
    sqlite3_prepare_v2(EngineAccess::connection(db),
                       "INSERT INTO jk_main (userid, name, jktime, ddh, lc, qqqq1, qqqq2, fl, bs) "
                       "VALUES (?,?,?,?,?,?,?,?,?)",
                       -1, &loan, nullptr);
    // Taken once, so every random time is counted back from the same moment.
    const QDateTime end = QDateTime::currentDateTime();
    // 3652 days of 86,400 s make 315,532,800 s; a random offset below that puts each time within
    // the ten years before end.
    const qint64 span = qint64(3652) * 86400;
    std::vector<std::pair<qint64, double>> made; // id, amount
    made.reserve(size_t(loans));
    for (int i = 0; i < loans; ++i) {
        const QByteArray time = formatDateTime(end.addSecs(-qint64(rng.bounded(quint64(span))))).toLatin1();
        // The upper bound is exclusive, so cents run from 100 to 4,999,999 and amounts from 1.00
        // to 49,999.99.
        const double amount = double(rng.bounded(100, 5000000)) / 100.0;
        QString remark = bench::randomRemark(rng, 30);
        // The insert position may be anything from 0 to the remark's length inclusive, so the
        // keyword also lands at the very start or end, and an empty remark would still give a
        // valid position.
        if (rng.bounded(20) == 0)
            remark.insert(rng.bounded(int(remark.size()) + 1), kKeyword);
        const QByteArray remarkUtf8 = remark.toUtf8();
        // About a third of the loans get no number. The empty array is bound with length 0 as
        // empty text, not as NULL.
        const QByteArray orderNo = rng.bounded(3) == 0 ? QByteArray() : QByteArray::number(rng.bounded(1000000, 9999999));
        sqlite3_bind_int64(loan, 1, ledger);
        sqlite3_bind_text(loan, 2, kNames[rng.bounded(int(std::size(kNames)))], -1, SQLITE_STATIC);
        // SQLite has to copy this text: the array dies with the iteration, while the binding stays
        // on the statement after the reset. The name and account literals live as long as the
        // program and are bound without a copy.
        sqlite3_bind_text(loan, 3, time.constData(), int(time.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(loan, 4, orderNo.constData(), int(orderNo.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(loan, 5, rng.bounded(2) ? "借出" : "借入", -1, SQLITE_STATIC);
        sqlite3_bind_double(loan, 6, amount);
        // A new loan is wholly outstanding, so both amounts start equal; the repayments below
        // bring the second one down.
        sqlite3_bind_double(loan, 7, amount);
        sqlite3_bind_text(loan, 8, bench::kAccounts[rng.bounded(bench::kAccountCount)], -1, SQLITE_STATIC);
        sqlite3_bind_text(loan, 9, remarkUtf8.constData(), int(remarkUtf8.size()), SQLITE_TRANSIENT);
        sqlite3_step(loan);
        // A stepped statement must be reset before it takes new bindings. The old values survive
        // the reset, but every parameter is bound again in the next iteration.
        sqlite3_reset(loan);
        // The id has to be read before the connection inserts anything else. It is kept with the
        // original amount for the repayments below.
        made.emplace_back(sqlite3_last_insert_rowid(EngineAccess::connection(db)), amount);
    }
    sqlite3_finalize(loan);

    sqlite3_stmt* repay = nullptr;
    sqlite3_prepare_v2(EngineAccess::connection(db),
                       "INSERT INTO hk_list (userid, name, jkid, hktime, hkqqqq, fl, bs) VALUES (?,?,?,?,?,?,?)", -1,
                       &repay, nullptr);
    sqlite3_stmt* lower = nullptr;
    sqlite3_prepare_v2(EngineAccess::connection(db), "UPDATE jk_main SET qqqq2 = qqqq2 - ? WHERE id = ?", -1, &lower,
                       nullptr);
    for (int i = 0; i < repayments; ++i) {
        // Loans are drawn with replacement: with three repayments per loan on average, some get
        // more and some none. There must be at least one loan, or the index has no valid value.
        const auto& [id, amount] = made[size_t(rng.bounded(int(made.size())))];
        // Between 5 and 59 percent of the original amount, not of what is still owed, cut down to
        // whole cents: 17 percent of 123.45 is floor(2098.65) / 100 = 20.98. The maximum keeps a
        // repayment from being zero.
        const double part = std::max(0.01, std::floor(amount * double(rng.bounded(5, 60))) / 100.0);
        const QByteArray time = formatDateTime(end.addSecs(-qint64(rng.bounded(quint64(span))))).toLatin1();
        sqlite3_bind_int64(repay, 1, ledger);
        sqlite3_bind_text(repay, 2, "", -1, SQLITE_STATIC);
        sqlite3_bind_int64(repay, 3, id);
        sqlite3_bind_text(repay, 4, time.constData(), int(time.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(repay, 5, part);
        sqlite3_bind_text(repay, 6, bench::kAccounts[rng.bounded(bench::kAccountCount)], -1, SQLITE_STATIC);
        sqlite3_bind_text(repay, 7, "", -1, SQLITE_STATIC);
        sqlite3_step(repay);
        sqlite3_reset(repay);
        // The same part is taken off the loan at once, since the register keeps the outstanding
        // amount in the loan's own row instead of summing repayments.
        sqlite3_bind_double(lower, 1, part);
        sqlite3_bind_int64(lower, 2, id);
        sqlite3_step(lower);
        sqlite3_reset(lower);
    }
    sqlite3_finalize(repay);
    sqlite3_finalize(lower);
}

// One bare plan: the statement stepped to the end with every column read.
double bareRun(Database& db, const QString& sql, const QVariantList& params, qint64* rows) {
    QElapsedTimer timer;
    // Started before the statement is prepared, so compiling and binding count towards the floor
    // as well as stepping.
    timer.start();
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(EngineAccess::connection(db), text.constData(), int(text.size()), &stmt, nullptr);
    for (int i = 0; i < params.size(); ++i)
        EngineAccess::bind(stmt, i + 1, params.at(i));
    qint64 n = 0;
    double sum = 0;
    size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++n;
        // The column numbers follow the list statement of LoanStore: 0 is read as an integer, 5
        // and 6 as doubles, the rest as text. If the select list changes, these reads must change
        // with it.
        sum += double(sqlite3_column_int64(stmt, 0)) + sqlite3_column_double(stmt, 5) + sqlite3_column_double(stmt, 6);
        for (int c : {1, 2, 3, 4, 7, 8}) {
            // The text is asked for first, so that the byte count is that of the UTF-8 form; a
            // NULL column adds nothing.
            if (sqlite3_column_text(stmt, c))
                bytes += size_t(sqlite3_column_bytes(stmt, c));
        }
    }
    sqlite3_finalize(stmt);
    *rows = n;
    const double s = bench::seconds(timer);
    if (sum < 0 && bytes == 0)
        std::puts(""); // keep the reads
    return s;
}

// The plans SQLite can take for the same rows: our statement as planned (the ledger index),
// a table scan that sorts, and the ledger index kept out of the filter (a scan of the index in
// time order). The fastest is the floor.
QStringList plans(const QString& sql) {
    // Both variants are made by plain text replacement. If the statement no longer contains the
    // exact pattern, that variant is merely the original again, and one plan fewer is compared. No
    // placeholder is added or moved, so one parameter list fits all three.
    QString scan = sql;
    scan.replace(QStringLiteral("FROM jk_main"), QStringLiteral("FROM jk_main NOT INDEXED"));
    QString unary = sql;
    // The unary plus leaves the value alone but stops SQLite from using an index for this term.
    unary.replace(QStringLiteral("userid = ?"), QStringLiteral("+userid = ?"));
    return {sql, scan, unary};
}

// The register's list without its window: a loader feeding a model that a visible table shows. The
// caller sets the filter and then calls load(), one load at a time, from the thread that owns
// these objects.
class Bench {
public:
    explicit Bench(AppState& state) : m_state(state) {
        m_view.setModel(&m_model);
        m_view.setSelectionBehavior(QAbstractItemView::SelectRows);
        m_view.verticalHeader()->hide();
        m_view.verticalHeader()->setDefaultSectionSize(22);
        // Fixed heights spare the view from measuring row contents, which would otherwise add to
        // the load time.
        m_view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_view.setColumnHidden(IdColumn, true);
        m_view.resize(1000, 550);
        // Shown, so that the model's changes reach a visible view as they would in use.
        m_view.show();
        // With the model as context, the slot runs in the model's thread even when the signal
        // comes from another one.
        QObject::connect(&m_loader, &LoanLoader::batchReady, &m_model,
                         [this](QVector<LoanRow>* rows) { m_model.appendRows(*rows); });
        QObject::connect(&m_loader, &LoanLoader::finished, &m_model, [this](const LoanTotals& totals, bool) {
            m_totals = totals.text();
            m_loop.quit();
        });
    }

    // Read by load() and by compareLoad() when it asks for the SQL, so both sides of a comparison
    // select by the same conditions.
    LoanFilter filter;
    LoanListModel& model() { return m_model; }
    QString totals() const { return m_totals; }

    // What the register does: empty list, load (at once or on the worker), batches into the
    // model, totals.
    double load() {
        QElapsedTimer timer;
        timer.start();
        // Emptying the previous list is part of a reload and is timed with it.
        m_model.clearRows();
        m_loader.start(m_state.mainDb, m_state.ledgerId, filter);
        // A load done at once has already finished inside start(). Entering the event loop then
        // would wait for a signal that has come and gone.
        if (m_loader.isRunning())
            m_loop.exec();
        return bench::seconds(timer);
    }

private:
    AppState& m_state;
    LoanListModel m_model;
    QTableView m_view;
    LoanLoader m_loader;
    QEventLoop m_loop;
    QString m_totals;
};

void compareLoad(Bench& bench, AppState& state, const char* name) {
    // Every name starts with the empty array, so without a name on the command line nothing is
    // skipped. The comparison is by UTF-8 bytes.
    if (!QByteArray(name).startsWith(g_only))
        return;
    const LoanStatement st = LoanStore(state.mainDb, state.ledgerId).listStatement(bench.filter);
    const QStringList candidates = plans(st.sql);
    qint64 bareRows = 0;
    // Each plan once; the fastest is the floor.
    std::vector<double> plan;
    for (const QString& sql : candidates)
        plan.push_back(bareRun(state.mainDb, sql, st.params, &bareRows));
    // plan and candidates share their order, so the position of the smallest time also picks the
    // SQL text.
    const qsizetype fastest = std::min_element(plan.begin(), plan.end()) - plan.begin();
    const QString bestSql = candidates[fastest];
    // Then ours and the floor by turns, so that each finds the caches as the other left them;
    // short loads get more rounds (up to half a second in all), so one disturbed round does not judge.
    double ours = 1e9;
    // The first run of the winning plan counts as a sample too, so the floor can only get lower
    // from here.
    double best = plan[size_t(fastest)];
    double spent = 0;
    // If ours and the floor take 4 ms together, about 125 rounds fill the half second; at 1 ms the
    // limit of 200 rounds ends it after 0.2 s; at 200 ms the five compulsory rounds take a full
    // second.
    for (int round = 0; round < kRounds || (spent < 0.5 && round < 200); ++round) {
        const double s = bench.load();
        ours = std::min(ours, s);
        const double b = bareRun(state.mainDb, bestSql, st.params, &bareRows);
        best = std::min(best, b);
        spent += s + b;
    }
    // One read whose batches are thrown away. Set against our full load, it shows how much of the
    // time goes to the model and view and how much to reading.
    QElapsedTimer timer;
    timer.start();
    std::atomic<bool> cancel{false};
    LoanStore(state.mainDb, state.ledgerId).readLoans(bench.filter, cancel, [](QVector<LoanRow>&&) {});
    const double readOnly = bench::seconds(timer);
    std::printf("  plans: ours %.3f s, table scan %.3f s, no ledger index %.3f s; our read without the list %.3f s\n",
                plan[0], plan[1], plan[2], readOnly);
    // A ratio means something only when both sides handled the same rows. A difference is printed,
    // and the comparison is still reported.
    if (bareRows != bench.model().rowCount())
        std::printf("  !! row counts differ: ours %d, sqlite %lld\n", bench.model().rowCount(),
                    static_cast<long long>(bareRows));
    const QString note = QStringLiteral("   %1 rows").arg(bareRows);
    report(name, ours, best, 1.5, qPrintable(note));
    std::printf("  best plan: %s\n", qPrintable(bestSql));
}

// The bare floor of a save: the same loans, already UTF-8 and numbers, inserted in one transaction.
double bareInsert(Database& db, qint64 ledger, const QList<QStringList>& rows) {
    std::vector<std::array<QByteArray, 5>> utf8;
    std::vector<double> amounts;
    for (const QStringList& row : rows) {
        // Grid column 3, the amount, goes into its own vector, so c[3] and c[4] below are grid
        // columns 4 and 5, the account and the remark.
        utf8.push_back({row[0].toUtf8(), row[1].toUtf8(), row[2].toUtf8(), row[4].toUtf8(), row[5].toUtf8()});
        amounts.push_back(row[3].toDouble());
    }
    const QByteArray time("2024-06-01 08:30:00");
    // The conversions above are left out of the time: the floor is SQLite's work alone.
    QElapsedTimer timer;
    timer.start();
    sqlite3* h = EngineAccess::connection(db);
    // One transaction for all rows; otherwise each insert would commit by itself and the floor
    // would mostly measure commits. The COMMIT is inside the timing too.
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(h,
                       "INSERT INTO jk_main (jktime, name, ddh, lc, qqqq1, qqqq2, fl, bs, userid) "
                       "VALUES (?,?,?,?,?,?,?,?,?)",
                       -1, &stmt, nullptr);
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto& c = utf8[i];
        // No copies are needed here, since the time and the converted rows outlive the statement.
        sqlite3_bind_text(stmt, 1, time.constData(), int(time.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, c[0].constData(), int(c[0].size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 3, c[1].constData(), int(c[1].size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 4, c[2].constData(), int(c[2].size()), SQLITE_STATIC);
        sqlite3_bind_double(stmt, 5, amounts[i]);
        sqlite3_bind_double(stmt, 6, amounts[i]);
        sqlite3_bind_text(stmt, 7, c[3].constData(), int(c[3].size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 8, c[4].constData(), int(c[4].size()), SQLITE_STATIC);
        sqlite3_bind_int64(stmt, 9, ledger);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    return bench::seconds(timer);
}

// Counts the loans of all ledgers, which is enough for the difference windowSave() takes. A query
// without a result gives -1.
qint64 loanCount(Database& db) {
    Query q = db.query(QStringLiteral("SELECT count(*) FROM jk_main"));
    return q.next() ? q.integer(0) : -1;
}

// A save through the entry window: "确定添加", the worker's inserts, the question answered No.
double windowSave(AppState& state, const QList<QStringList>& rows, qint64* saved) {
    // Set before the window is built on this state.
    state.gridRows = int(rows.size());
    LoanEntryWindow window(state, nullptr);
    auto* grid = window.findChild<EditableGrid*>(QStringLiteral("entryGrid"));
    for (int r = 0; r < rows.size(); ++r) {
        // Grid rows are addressed from 1 here while the list counts from 0, hence r + 1; the
        // columns match one to one.
        for (int c = 0; c < 6; ++c)
            grid->setCellText(r + 1, c, rows[r][c]);
    }
    Messages::clearShown();
    // The answer must be in place before the click, because the question comes up during the save.
    Messages::presetAnswer(false);
    const qint64 before = loanCount(state.mainDb);
    QEventLoop loop;
    // Connected before the click, so the window's end cannot slip by unnoticed once the loop runs.
    QObject::connect(&window, &QDialog::finished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    // Building the window and filling its cells stay outside the time, which runs from this click
    // until the dialog finishes.
    window.findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    loop.exec();
    const double s = bench::seconds(timer);
    *saved = loanCount(state.mainDb) - before;
    return s;
}

} // namespace

int main(int argc, char** argv) {
    bench::Run run(argc, argv);
    if (!run.installation.ok) {
        std::puts("cannot create the database");
        return 1;
    }
    const int loans = argc > 1 ? run.records : 100000;
    g_only = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    bench::Installation& installation = run.installation;
    AppState& state = installation.state;
    // The second ledger shares the tables with the first, so every load has foreign rows to leave
    // out. The one added next becomes the current ledger for all measurements.
    const qint64 other = installation.addLedger(QStringLiteral("第二账本"));
    state.ledgerId = installation.addLedger(QStringLiteral("家庭账本"));
    Messages::setTestMode(true);

    QElapsedTimer timer;
    timer.start();
    // The fixed seed gives the same draws in each run with the same loan count; only the dates
    // move, as they are counted from now.
    QRandomGenerator rng(20240601);
    qint64 busyLoan = 0;
    {
        // The whole fill is one transaction, since hundreds of thousands of single commits would
        // take far longer than the measurements.
        Transaction t(state.mainDb);
        fillLoans(state.mainDb, state.ledgerId, loans, loans * 3, rng);
        fillLoans(state.mainDb, other, loans / 10, loans * 3 / 10, rng);
        // A loan of its own with 1,000 repayments, written here in the fill's transaction (the
        // store's calls take a transaction of their own).
        const QString loanTime = formatDateTime(QDateTime::currentDateTime().addYears(-2));
        // The outstanding amount is written ready-made: the 1,000 repayments of 100 below add up
        // to the 100,000 subtracted here.
        busyLoan = state.mainDb
                       .run(QStringLiteral("INSERT INTO jk_main (jktime, name, ddh, lc, qqqq1, qqqq2, fl, bs, userid) "
                                           "VALUES (?, '常客', '', '借出', 1e7, 1e7 - 100000, '现金', '', ?)"),
                            {loanTime, state.ledgerId})
                       .id;
        for (int i = 0; i < 1000; ++i)
            state.mainDb.exec(QStringLiteral("INSERT INTO hk_list (userid, name, jkid, hktime, hkqqqq, fl, bs) "
                                             "VALUES (?, '常客', ?, ?, 100, '现金', '')"),
                              {state.ledgerId, busyLoan, formatDateTime(QDateTime::currentDateTime().addDays(-i))});
        t.commit();
    }
    std::printf("filled %d + %d loans, %d + %d repayments in %.1f s\n", loans, loans / 10, loans * 3, loans * 3 / 10,
                bench::seconds(timer));

    Bench bench(state);
    const QDate today = QDate::currentDate();
    // The same filter object is switched from mode to mode, so each apply call must come directly
    // before the load it is meant for.
    bench.filter.applyTimeRange(today.addYears(-1), today);
    compareLoad(bench, state, "time, the last year");
    bench.filter.applyTimeRange(today.addDays(-7), today);
    compareLoad(bench, state, "time, the last week");
    bench.filter.applyKeyword(kKeyword);
    compareLoad(bench, state, "keyword 午餐");
    bench.filter.applyKeyword(QStringLiteral("张"));
    compareLoad(bench, state, "keyword 张");
    for (const auto& [mode, name] : {std::pair{LoanFilter::Mode::All, "所有"},
                                     std::pair{LoanFilter::Mode::Outstanding, "未还清"},
                                     std::pair{LoanFilter::Mode::Repaid, "已还清"}}) {
        // Each state is loaded twice, first with both loan types and then with 借出 alone.
        bench.filter.applyState(mode, true, true);
        compareLoad(bench, state, name);
        bench.filter.applyState(mode, true, false);
        // The joined name is a temporary that lives until the call returns, which is long enough
        // because compareLoad() does not keep the pointer.
        compareLoad(bench, state, (QByteArray(name) + " 借出").constData());
    }

    // A name on the command line is for looking at single loads, so the sorts, the saves and the
    // repayments are left out.
    if (!g_only.isEmpty()) {
        std::printf("worst ratio %.2f\n", g_worstRatio);
        Startup::endOfRun(state);
        return 0;
    }
    // Header sort of every row of 所有.
    bench.filter.applyState(LoanFilter::Mode::All, true, true);
    // The loop above ended on the repaid 借出 loans, so the full list has to be loaded again before
    // it can be sorted.
    bench.load();
    std::printf("  totals: %s\n", qPrintable(bench.totals()));
    double worstSort = 0;
    for (int column : {int(NameColumn), int(DateColumn), int(AmountColumn), int(RemarkColumn), int(TypeColumn)}) {
        double best = 1e9;
        for (int round = 0; round < kRounds; ++round) {
            timer.restart();
            // The direction changes with each round; otherwise later rounds would sort a list that
            // is already in order. The time covers working out the order and applying it to the
            // model.
            bench.model().reorder(loanSortOrder(bench.model().rows(), column, round % 2 == 0));
            best = std::min(best, bench::seconds(timer));
        }
        worstSort = std::max(worstSort, best);
        const QByteArray name = "sort " + LoanListModel::columnTitle(column).toUtf8() + QByteArray::number(bench.model().rowCount()) + " rows";
        reportTime(name.constData(), best, 0.3);
    }

    // Saving a full grid: the window against the bare inserts.
    QList<QStringList> rows;
    // The columns stand in the order of the entry grid: name, number, type, amount, account,
    // remark. windowSave() and bareInsert() both rely on it. Amounts are text with two decimals,
    // as they would be typed.
    for (int i = 0; i < kGridRows; ++i)
        rows.append({QString::fromUtf8(kNames[rng.bounded(int(std::size(kNames)))]),
                     QString::number(rng.bounded(1000000, 9999999)),
                     rng.bounded(2) ? QStringLiteral("借出") : QStringLiteral("借入"),
                     QString::number(double(rng.bounded(100, 5000000)) / 100.0, 'f', 2),
                     QString::fromUtf8(bench::kAccounts[rng.bounded(bench::kAccountCount)]),
                     bench::randomRemark(rng, 20)});
    double ours = 1e9;
    double bare = 1e9;
    // The saved rows stay in the table, so each full round leaves it 40,000 loans larger. Taking
    // the two by turns lets both meet nearly the same table size.
    for (int round = 0; round < 3; ++round) {
        qint64 saved = 0;
        ours = std::min(ours, windowSave(state, rows, &saved));
        // A save that dropped rows would look faster than it is, so the count is checked against
        // the grid.
        if (saved != kGridRows)
            std::printf("  !! saved %lld of %d\n", static_cast<long long>(saved), kGridRows);
        bare = std::min(bare, bareInsert(state.mainDb, state.ledgerId, rows));
    }
    report("save 20000 grid rows", ours, bare, 1.5);

    // Registering and cancelling on the loan with 1,000 repayments, the list read back after each.
    LoanStore store(state.mainDb, state.ledgerId);
    double registerBest = 1e9;
    double cancelBest = 1e9;
    double listBest = 1e9;
    // Each round cancels the repayment it registered, so the loan is back at 1,000 for the next
    // one and every round measures the same work.
    for (int round = 0; round < kRounds; ++round) {
        RepaymentRecord r;
        r.loanId = busyLoan;
        r.name = QStringLiteral("常客");
        r.time = formatDateTime(QDateTime::currentDateTime());
        r.amount = 50;
        r.account = QStringLiteral("现金");
        timer.restart();
        const LoanStore::MoneyResult registered = store.registerRepayment(r);
        registerBest = std::min(registerBest, bench::seconds(timer));
        timer.restart();
        const LoanStore::RepaymentList list = store.readRepayments(busyLoan);
        listBest = std::min(listBest, bench::seconds(timer));
        timer.restart();
        // Cancels by the id that the registration returned, so the repayments from the fill stay
        // untouched.
        const LoanStore::MoneyResult cancelled = store.cancelRepayment(busyLoan, registered.repayment.id);
        cancelBest = std::min(cancelBest, bench::seconds(timer));
        // The list was read between the two calls, so it must hold the 1,000 filled repayments and
        // the new one, 1,001 in all.
        if (registered.outcome != LoanStore::Outcome::Done || cancelled.outcome != LoanStore::Outcome::Done ||
            list.rows.size() != 1001)
            std::printf("  !! repayment round %d failed (%lld rows)\n", round, static_cast<long long>(list.rows.size()));
    }
    reportTime("register a repayment (1000 on the loan)", registerBest, 0.02);
    reportTime("cancel a repayment (1000 on the loan)", cancelBest, 0.02);
    reportTime("read the 1001 repayments back", listBest, 0.02);

    std::printf("worst ratio %.2f\n", g_worstRatio);
    Startup::endOfRun(state);
    return 0;
}
