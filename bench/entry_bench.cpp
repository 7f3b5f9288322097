// Saving a full entry grid and deleting a large selection (into the recycle bin), each against the
// bare SQLite work of the same rows in one transaction: the bare delete is the delete without a bin.
//
//     entry_bench [records]      (default 1000000 shown in the list; a tenth of them is deleted)

#include "BenchSupport.h"
#include "app/Startup.h"
#include "journal/EntryWindow.h"
#include "journal/JournalDeleter.h"
#include "journal/JournalFilter.h"
#include "journal/JournalModel.h"
#include "journal/JournalQuery.h"
#include "journal/JournalRead.h"
#include "journal/JournalSort.h"
#include "storage/AppState.h"
#include "storage/Database.h"
#include "storage/EngineAccess.h"
#include "widgets/EditableGrid.h"
#include "widgets/Messages.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <cstdio>
#include <numeric>
#include <random>

namespace {

// Every measurement pairs one application path with raw SQLite calls on the same database and
// keeps the fastest round of each side. main first lets bareInsert and windowSave append the same
// generated rows in turn, then empties and refills the table, loads the model and alternates
// bareDelete with listDelete. Selected row numbers index the loaded model and the ids are read
// from it, so loading comes before selecting, and Saved must copy the rows before the first
// delete. A wrong row count is printed but does not stop the run.
constexpr int kGridRows = 20000;

// Raised by report and printed by main at the very end.
double g_worstRatio = 0;

void report(const char* name, double ours, double bare, double target) {
    // Above 1 the application path is the slower one: 0.30 s against 0.20 s gives 1.50. The target
    // is only printed beside it, not enforced.
    const double ratio = ours / bare;
    g_worstRatio = std::max(g_worstRatio, ratio);
    std::printf("%s: ours %.3f s, sqlite %.3f s, ratio %.2f   (target %.1f)\n", name, ours, bare, ratio, target);
    // Piped output is buffered in blocks, so without the flush a finished result could stay unseen
    // during the next long phase.
    std::fflush(stdout);
}

// The typed texts of one grid row: category, income, expense, account, handler, remark.
QStringList randomRow(QRandomGenerator& rng) {
    // bounded(10) gives 0 to 9, so 0, 1 and 2 make about three rows in ten an income.
    const bool income = rng.bounded(10) < 3;
    // The upper bound is exclusive: 1 to 49999 become 0.01 to 499.99, and 12345 becomes "123.45".
    const QString amount = QString::number(double(rng.bounded(1, 50000)) / 100.0, 'f', 2);
    const QString remark = bench::randomRemark(rng, 40);
    return {QString::fromUtf8(bench::kCategories[rng.bounded(bench::kCategoryCount)]),
            income ? amount : QString(),
            income ? QString() : amount,
            QString::fromUtf8(bench::kAccounts[rng.bounded(bench::kAccountCount)]),
            QString::fromUtf8(bench::kHandlers[rng.bounded(bench::kHandlerCount)]),
            remark};
}

// The floor of a save: the same rows, already UTF-8, inserted in one transaction.
double bareInsert(Database& db, qint64 ledger, const QList<QStringList>& rows) {
    std::vector<std::array<QByteArray, 6>> utf8;
    utf8.reserve(size_t(rows.size()));
    for (const QStringList& row : rows) {
        std::array<QByteArray, 6> cells;
        // Just the unused amount becomes "0": an expense of 12.50 has "0" in cell 1 and "12.50" in
        // cell 2. Other empty cells stay empty text.
        for (int c = 0; c < 6; ++c)
            cells[size_t(c)] = (c == 1 || c == 2) && row[c].isEmpty() ? QByteArray("0") : row[c].toUtf8();
        utf8.push_back(cells);
    }
    const QByteArray time("2024-06-01 08:30:00");
    // Started after the conversion, so encoding is not charged to the floor, while preparing the
    // statement and committing are.
    QElapsedTimer timer;
    timer.start();
    sqlite3* h = EngineAccess::connection(db);
    // Without an explicit transaction each insert would commit on its own, and the floor would
    // mostly measure commits.
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(h, "INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, bs, userid, ljr) VALUES (?,?,?,?,?,?,?,?)",
                       -1, &stmt, nullptr);
    for (const auto& cells : utf8) {
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying, so time and utf8 must
        // stay alive and unchanged until the statement is finalized.
        sqlite3_bind_text(stmt, 1, time.constData(), int(time.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, cells[0].constData(), int(cells[0].size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 3, cells[1].constData(), int(cells[1].size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 4, cells[2].constData(), int(cells[2].size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 5, cells[3].constData(), int(cells[3].size()), SQLITE_STATIC);
        // Parameters do not follow the cell order here: bs takes cell 5 (remark) as the sixth, and
        // ljr takes cell 4 (handler) as the eighth.
        sqlite3_bind_text(stmt, 6, cells[5].constData(), int(cells[5].size()), SQLITE_STATIC);
        sqlite3_bind_int64(stmt, 7, ledger);
        sqlite3_bind_text(stmt, 8, cells[4].constData(), int(cells[4].size()), SQLITE_STATIC);
        sqlite3_step(stmt);
        // A statement that has run must be reset before new values can be bound for the next row.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    return bench::seconds(timer);
}

// Counts the rows of all ledgers, or gives -1 if the query yields no row. windowSave uses the
// difference of two counts, so rows from earlier rounds do not matter.
qint64 recordCount(Database& db) {
    Query q = db.query(QStringLiteral("SELECT count(*) FROM main_zvrk"));
    return q.next() ? q.integer(0) : -1;
}

// A save through the entry window itself: "确定添加" pressed, the worker's inserts, the
// question answered No and the window closed.
double windowSave(AppState& state, const QList<QStringList>& rows, qint64* saved) {
    state.gridRows = int(rows.size());
    EntryWindow window(state, nullptr);
    auto* grid = window.findChild<EditableGrid*>(QStringLiteral("entryGrid"));
    for (int r = 0; r < rows.size(); ++r) {
        // List row 0 goes to grid row 1; grid row 0 is left untouched. Filling happens before the
        // timer starts.
        for (int c = 0; c < 6; ++c)
            grid->setCellText(r + 1, c, rows[r][c]);
    }
    Messages::clearShown();
    // The answer has to be in place before the click, since nobody is there to press No.
    Messages::presetAnswer(false);
    const qint64 before = recordCount(state.mainDb);
    QEventLoop loop;
    // The dialog's finished signal ends the loop, so the measured span runs from the click until
    // the window has closed.
    QObject::connect(&window, &QDialog::finished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    window.findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    loop.exec();
    const double s = bench::seconds(timer);
    *saved = recordCount(state.mainDb) - before;
    return s;
}

// The list as the main window shows it after "所有记录".
void loadModel(AppState& state, JournalModel& model) {
    JournalFilter filter;
    filter.applyPeriod(periodSelection(JournalPeriod::All, QDateTime::currentDateTime()));
    JournalSort sort;
    // Batches are appended, so a reload without clearing would list the remaining rows twice.
    model.clearRows();
    const JournalStatement st = buildJournalStatement(filter, sort, state.ledgerId, false);
    // Nothing sets this flag, so the read is not cancelled midway.
    std::atomic<bool> cancel = false;
    readJournalRows(state.mainDb, st, cancel, [&model](JournalBatch&& batch) { model.appendBatch(batch); });
}

// Copies of the rows about to be deleted, so that every round starts from the same table.
class Saved {
public:
    Saved(Database& db, const QVector<qint64>& ids) : m_db(db) {
        m_db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.saved"));
        // WHERE 0 matches nothing: the table gets the columns of main_zvrk but no rows. Being
        // temporary, it is visible only to this connection.
        m_db.exec(QStringLiteral("CREATE TEMP TABLE saved AS SELECT * FROM main_zvrk WHERE 0"));
        Transaction t(m_db);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(EngineAccess::connection(m_db),
                           "INSERT INTO temp.saved SELECT * FROM main.main_zvrk WHERE id = ?", -1, &stmt, nullptr);
        // An id without a record selects nothing and so adds nothing.
        for (qint64 id : ids) {
            sqlite3_bind_int64(stmt, 1, id);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        t.commit();
    }
    void restore() {
        // SELECT * brings the id column back too, so the caller's list of ids stays valid for the
        // next round.
        m_db.exec(QStringLiteral("INSERT OR REPLACE INTO main.main_zvrk SELECT * FROM temp.saved"));
        // Each timed deletion thus starts with an empty bin.
        m_db.exec(QStringLiteral("DELETE FROM main.recycle_main_zvrk"));
    }

private:
    // Not owned; the database must outlive this object.
    Database& m_db;
};

// Deletes in the order of ids, which main has shuffled, so both sides get the same random order.
// The rows stay gone until Saved::restore is called.
double bareDelete(Database& db, const QVector<qint64>& ids) {
    QElapsedTimer timer;
    timer.start();
    sqlite3* h = EngineAccess::connection(db);
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(h, "DELETE FROM main_zvrk WHERE id = ?", -1, &stmt, nullptr);
    for (qint64 id : ids) {
        sqlite3_bind_int64(stmt, 1, id);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    return bench::seconds(timer);
}

// A deletion as the main window runs it: the deleter's worker, then the rows out of the model.
double listDelete(AppState& state, JournalModel& model, const QVector<int>& rows, const QVector<qint64>& ids,
                  int* removed) {
    JournalDeleter deleter(state, nullptr);
    QEventLoop loop;
    QObject::connect(&deleter, &JournalDeleter::finished, &loop, [&](const QVector<int>& done) {
        // Uses the rows the deleter reports as done, not those requested. Updating the model
        // happens before the loop quits and so counts in the time.
        model.removeRowsSorted(done);
        *removed = int(done.size());
        loop.quit();
    });
    QElapsedTimer timer;
    timer.start();
    // If the deleter does not start, no finished signal is awaited and *removed keeps the caller's
    // value.
    if (!deleter.start(rows, ids))
        return 0;
    loop.exec();
    return bench::seconds(timer);
}

} // namespace

int main(int argc, char** argv) {
    bench::Run run(argc, argv);
    if (!run.installation.ok) {
        std::puts("cannot create the database");
        return 1;
    }
    Messages::setTestMode(true);
    const int records = run.records;
    AppState& state = run.installation.state;
    state.ledgerId = run.installation.addLedger(QStringLiteral("家庭账本"));
    // A fixed seed gives the same sequence of random values in each run, which keeps runs
    // comparable.
    QRandomGenerator rng(20240601);

    // A full grid, saved five times each way; the best round counts.
    QList<QStringList> gridRows;
    for (int i = 0; i < kGridRows; ++i)
        gridRows.append(randomRow(rng));
    // Far above any real time, so the first round always replaces it.
    double ours = 1e9;
    double bare = 1e9;
    // Nothing is cleared between rounds: each adds 20000 rows twice, so the table has grown by
    // 200000 after five complete rounds.
    for (int round = 0; round < 5; ++round) {
        bare = std::min(bare, bareInsert(state.mainDb, state.ledgerId, gridRows));
        qint64 saved = 0;
        ours = std::min(ours, windowSave(state, gridRows, &saved));
        if (saved != kGridRows)
            std::printf("  !! saved %lld of %d rows\n", static_cast<long long>(saved), kGridRows);
    }
    report("save a grid of 20000 rows", ours, bare, 1.5);

    // A million records shown, a tenth of them selected at random.
    state.mainDb.exec(QStringLiteral("DELETE FROM main_zvrk"));
    QElapsedTimer timer;
    timer.start();
    {
        // One transaction around the whole fill avoids a commit per record; the block ends it
        // before the model reads the table.
        Transaction fillTransaction(state.mainDb);
        bench::fillJournal(state.mainDb, state.ledgerId, records, rng);
        fillTransaction.commit();
    }
    std::printf("filled %d records in %.1f s\n", records, bench::seconds(timer));
    JournalModel model(state);
    loadModel(state, model);
    // Integer division rounds down: 1234 records give 123 selected.
    const int selected = records / 10;
    std::vector<int> all(size_t(model.rowCount()));
    std::iota(all.begin(), all.end(), 0);
    // Shuffling all row numbers and taking the front gives a random selection without duplicates,
    // and the fixed seed repeats it for the same record count.
    std::shuffle(all.begin(), all.end(), std::mt19937(7));
    QVector<int> rows(all.begin(), all.begin() + selected);
    QVector<qint64> ids;
    ids.reserve(selected);
    // Keeps ids[i] paired with rows[i], as the deleter receives both lists.
    for (int r : rows)
        ids.append(model.recordId(r));
    Saved saved(state.mainDb, ids);

    ours = 1e9;
    bare = 1e9;
    for (int round = 0; round < 2; ++round) {
        bare = std::min(bare, bareDelete(state.mainDb, ids));
        // Puts back what the bare delete took, so that listDelete finds the same records in the
        // table.
        saved.restore();
        // The first round uses the model loaded above. Later the previous listDelete has shortened
        // it, and the row numbers need the full list again.
        if (round > 0)
            loadModel(state, model);
        int removed = 0;
        ours = std::min(ours, listDelete(state, model, rows, ids, &removed));
        // With 1000000 records, 100000 must be reported removed and 900000 must remain in the
        // list.
        if (removed != selected || model.rowCount() != records - selected)
            std::printf("  !! removed %d rows, %d left in the list\n", removed, model.rowCount());
        saved.restore();
    }
    char name[96];
    std::snprintf(name, sizeof name, "delete %d of %d shown records into the bin", selected, records);
    report(name, ours, bare, 2.0);

    std::printf("worst ratio %.2f\n", g_worstRatio);
    Startup::endOfRun(state);
    return 0;
}
