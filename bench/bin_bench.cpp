// The recycle bin and undo at size: deleting a tenth of the journal into the bin against the bare
// delete, restoring those records (the undo of that deletion) against inserting the same rows under
// their ids, taking back a saved grid of 20,000 rows against the save itself, and how soon the bin
// window shows its first rows when the bin holds as many entries as the journal.
//
//     bin_bench [records]      (default 1000000 in the journal, and as many entries in the bin)

#include "BenchSupport.h"
#include "app/Startup.h"
#include "journal/JournalUndo.h"
#include "journal/RecordStore.h"
#include "recycle/RecycleBin.h"
#include "recycle/RecycleBinWindow.h"
#include "recycle/RecycleModel.h"
#include "storage/AppState.h"
#include "storage/Database.h"
#include "storage/DateTimeText.h"
#include "storage/EngineAccess.h"
#include "widgets/Messages.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int kGridRows = 20000;
constexpr int kRounds = 3;

double g_worstRatio = 0;

void report(const char* name, double ours, double floor, double target) {
    const double ratio = ours / floor;
    g_worstRatio = std::max(g_worstRatio, ratio);
    std::printf("%s: ours %.3f s, best %.3f s, ratio %.2f   (target %.1f)\n", name, ours, floor, ratio, target);
    std::fflush(stdout);
}

qint64 scalar(Database& db, const QString& sql) {
    Query q = db.query(sql);
    return q.next() ? q.integer(0) : -1;
}

// The floor of a deletion: the same ids deleted in one transaction.
const char* const kBareDelete = "DELETE FROM main_zvrk WHERE id = ?";
// The floor of a restore: the same rows, values already prepared, inserted under their ids.
const char* const kBareInsert =
    "INSERT INTO main_zvrk (id, addtime, lb, q1, q2, fl, bs, userid, ljr) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";

double bareDelete(Database& db, const std::vector<qint64>& ids) {
    QElapsedTimer timer;
    timer.start();
    sqlite3* h = EngineAccess::connection(db);
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(h, kBareDelete, -1, &stmt, nullptr);
    for (qint64 id : ids) {
        sqlite3_bind_int64(stmt, 1, id);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    return bench::seconds(timer);
}

// The rows to be deleted, as stored, kept aside to put back by the floor.
struct Kept {
    std::vector<qint64> ids;
    std::vector<StoredRow> rows; // addtime, lb, q1, q2, fl, bs, userid, ljr
};

Kept keep(Database& db, const std::vector<qint64>& ids) {
    Kept kept;
    Query stored =
        db.batch(QStringLiteral("SELECT addtime, lb, q1, q2, fl, bs, userid, ljr FROM main_zvrk WHERE id = ?"));
    for (qint64 id : ids) {
        stored.bindInteger(1, id);
        if (stored.next()) {
            kept.ids.push_back(id);
            kept.rows.push_back(StoredRow::fromRow(stored, 0, 8));
        }
        stored.reset();
    }
    return kept;
}

double bareInsert(Database& db, const Kept& kept) {
    QElapsedTimer timer;
    timer.start();
    sqlite3* h = EngineAccess::connection(db);
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    {
        // The stored values are bound as they are; a statement of SQLite's own would take the same.
        Query insert = db.batch(QString::fromLatin1(kBareInsert));
        for (size_t i = 0; i < kept.ids.size(); ++i) {
            insert.bindInteger(1, kept.ids[i]);
            kept.rows[i].bind(insert, 2);
            insert.run();
        }
    }
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    return bench::seconds(timer);
}

QVector<RecordTexts> gridRows(QRandomGenerator& rng) {
    QVector<RecordTexts> rows;
    rows.reserve(kGridRows);
    for (int i = 0; i < kGridRows; ++i) {
        const bool income = rng.bounded(10) < 3;
        const QString amount = QString::number(double(rng.bounded(1, 50000)) / 100.0, 'f', 2);
        RecordTexts row;
        row.category = QString::fromUtf8(bench::kCategories[rng.bounded(bench::kCategoryCount)]);
        (income ? row.income : row.expense) = amount;
        row.account = QString::fromUtf8(bench::kAccounts[rng.bounded(bench::kAccountCount)]);
        row.handler = QString::fromUtf8(bench::kHandlers[rng.bounded(bench::kHandlerCount)]);
        row.remark = bench::randomRemark(rng, 40);
        rows.append(row);
    }
    return rows;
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
    Database& db = state.mainDb;
    QRandomGenerator rng(20240601);
    QElapsedTimer timer;
    timer.start();
    {
        Transaction fill(db);
        bench::fillJournal(db, state.ledgerId, records, rng);
        fill.commit();
    }
    std::printf("filled %d records in %.1f s\n", records, bench::seconds(timer));

    // A tenth of the journal, chosen at random.
    std::vector<qint64> all(static_cast<size_t>(records));
    std::iota(all.begin(), all.end(), 1);
    std::shuffle(all.begin(), all.end(), std::mt19937(7));
    const std::vector<qint64> chosen(all.begin(), all.begin() + records / 10);
    const QVector<qint64> chosenIds(chosen.begin(), chosen.end());
    const Kept kept = keep(db, chosen);
    std::printf("floors: %s; %s\n", kBareDelete, kBareInsert);

    double deleteOurs = 1e9, deleteBare = 1e9, restoreOurs = 1e9, restoreBare = 1e9;
    RecordStore store(db, state.ledgerId);
    for (int round = 0; round < kRounds; ++round) {
        deleteBare = std::min(deleteBare, bareDelete(db, chosen));
        restoreBare = std::min(restoreBare, bareInsert(db, kept));

        BinBatch moved;
        timer.restart();
        const QVector<bool> done = store.deleteRecords(chosenIds, nullptr, &moved);
        deleteOurs = std::min(deleteOurs, bench::seconds(timer));
        if (moved.count != int(chosen.size()) || std::count(done.begin(), done.end(), true) != done.size())
            std::printf("  !! moved %d of %zu records into the bin\n", moved.count, chosen.size());

        timer.restart();
        const RecycleBin::Result back = RecycleBin(db, state.ledgerId).restoreBatch(moved);
        restoreOurs = std::min(restoreOurs, bench::seconds(timer));
        if (back.outcome != ChangeOutcome::Done || back.counts.records != int(chosen.size()) ||
            back.counts.newIds != 0 || scalar(db, QStringLiteral("SELECT count(*) FROM main_zvrk")) != records)
            std::printf("  !! restored %d records, %d under new ids\n", back.counts.records, back.counts.newIds);
    }
    char name[128];
    std::snprintf(name, sizeof name, "delete %zu of %d records into the bin", chosen.size(), records);
    report(name, deleteOurs, deleteBare, 2.0);
    std::snprintf(name, sizeof name, "restore %zu records from the bin", chosen.size());
    report(name, restoreOurs, restoreBare, 2.0);

    // A saved grid of 20,000 rows and its undo, which moves them into the bin.
    const QVector<RecordTexts> grid = gridRows(rng);
    double saveOurs = 1e9, undoOurs = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        const QString addtime = formatDateTime(QDateTime::currentDateTime());
        timer.restart();
        const RecordStore::InsertResult saved = store.insertRecords(addtime, grid);
        saveOurs = std::min(saveOurs, bench::seconds(timer));
        timer.restart();
        const UndoResult undone =
            undoJournalChange(db, state.ledgerId, RecordsAdded{addtime, grid, saved.ids, saved.saved});
        undoOurs = std::min(undoOurs, bench::seconds(timer));
        if (undone.outcome != ChangeOutcome::Done || undone.moved.count != kGridRows)
            std::printf("  !! took back %d of %d records\n", undone.moved.count, kGridRows);
    }
    report("undo a saved grid of 20000 rows", undoOurs, saveOurs, 2.0);
    // As many entries in the bin as records in the journal, deleted over the last month.
    db.exec(QStringLiteral("DELETE FROM recycle_main_zvrk"));
    timer.restart();
    {
        Transaction fill(db);
        db.exec(QStringLiteral("INSERT INTO recycle_main_zvrk (deltime, userid, id, addtime, lb, q1, q2, fl, bs, ljr) "
                               "SELECT datetime('now', 'localtime', '-' || (id % 2592000) || ' seconds'), userid, id, "
                               "addtime, lb, q1, q2, fl, bs, ljr FROM main_zvrk"));
        fill.commit();
    }
    const qint64 entries = scalar(db, QStringLiteral("SELECT count(*) FROM recycle_main_zvrk"));
    std::printf("filled the bin with %lld entries in %.1f s\n", static_cast<long long>(entries), bench::seconds(timer));
    double firstRows = 1e9, wholeList = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        const size_t before = bench::residentBytes();
        timer.restart();
        RecycleBinWindow window(state);
        window.show();
        double first = -1;
        while (window.isLoading()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (first < 0 && window.model()->rowCount() > 0)
                first = bench::seconds(timer);
        }
        wholeList = std::min(wholeList, bench::seconds(timer));
        if (first < 0)
            first = bench::seconds(timer);
        firstRows = std::min(firstRows, first);
        if (round == 0)
            std::printf("bin list memory: %.0f bytes per entry\n",
                        double(bench::residentBytes() - before) / double(std::max<qint64>(entries, 1)));
        if (window.model()->rowCount() != entries)
            std::printf("  !! the window lists %d of %lld entries\n", window.model()->rowCount(),
                        static_cast<long long>(entries));
    }
    std::printf("first rows of %lld bin entries: %.3f s   (target 0.25)\n", static_cast<long long>(entries), firstRows);
    std::printf("whole bin list: %.3f s   (no target)\n", wholeList);
    if (firstRows > 0.25)
        std::printf("  !! first rows later than 0.25 s\n");

    std::printf("worst ratio %.2f\n", g_worstRatio);
    Startup::endOfRun(state);
    return 0;
}
