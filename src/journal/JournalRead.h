#pragma once

#include "journal/JournalRow.h"

#include <atomic>
#include <functional>
#include <memory>

class Database;
struct JournalStatement;

struct JournalReadResult {
    double income = 0.0;
    double expense = 0.0;
    qint64 rowCount = 0;
    bool cancelled = false;
};

// How a load reads its rows. The defaults are what the list uses; tests pin each plan.
struct JournalReadOptions {
    enum class Access {
        Chosen, // a time range small enough for the index goes through it, anything else scans the table
        Index,  // the planner's choice (the index on addtime for a range)
        Scan    // the table, whole
    };
    Access access = Access::Chosen;
    // Rows shown first, read in order by the index or the table (time or number order only); 0: none.
    int pageRows = 200;
    // Newest records the first rows are picked from when a condition may pass over many of them,
    // so that a rare match cannot make the first rows slow.
    int pageWindow = 1000;
    // Rows read in table order and sorted here; false, or a column that only SQLite can put in
    // order: SQLite sorts.
    bool sortHere = true;
    // Rows a time range in time order reads through the index before it counts its records;
    // a range that ends sooner is read by that one statement. In a table of fewer than 96 ×
    // this many records, the walk on the worker stops sooner (at a 96th of the table, 1000 rows at
    // least), so that a range read whole from the table has not cost much walking first. What
    // beginJournalWalk reads on the window's thread is bounded by its own rows and time only:
    // those rows are the list's first rows whichever way the rest is read.
    int walkRows = 2500;
};

// A load's first rows, read on the calling thread (beginJournalWalk) and, unless they are the whole
// result, handed with the statement still open to readJournalRows on a worker.
class JournalWalk {
public:
    struct State;
    explicit JournalWalk(Database& db);
    ~JournalWalk();
    JournalWalk(const JournalWalk&) = delete;
    JournalWalk& operator=(const JournalWalk&) = delete;

    // The range ended within the rows read: they are the whole result.
    bool ended() const;
    // The rows read, with their sums; once ended, as the load's one and last batch.
    const JournalReadResult& result() const;
    JournalBatch takeBatch();

    State& state() { return *m_state; }

private:
    std::unique_ptr<State> m_state;
};

// A range holding more than this share of the table scans the table: past it, looking up each
// row from the index costs more than reading every row (measured at a million records).
inline constexpr int kIndexRangeShare = 24;

// Reads the statement's rows on the calling thread and hands them over in batches. With first
// rows, they come in a batch of their own; the rest follows in one batch that replaces them
// (JournalBatch::Replace), or in batches at growing intervals from about batchMs milliseconds up to
// 8 × batchMs when SQLite sorts. Sums q1 and q2 in row order. Rows are numbered from 1. Stops
// early, without a last batch, once cancel is set.
// With begun, the load goes on from the rows that walk has read.
JournalReadResult readJournalRows(Database& db, const JournalStatement& statement, const std::atomic<bool>& cancel,
                                  const std::function<void(JournalBatch&&)>& deliver, int batchMs = 25,
                                  const JournalReadOptions& options = {}, std::unique_ptr<JournalWalk> begun = nullptr);

// Begins a load on the calling thread when that costs little: a bare time range in time
// order walks the index for up to rows rows or about 12 milliseconds, whichever comes first,
// and only when the connection is free at once (ImmediateAccess). Null for any other load, or
// when the connection is busy; the load then starts on its worker as usual.
std::unique_ptr<JournalWalk> beginJournalWalk(Database& db, const JournalStatement& statement, int rows,
                                              const JournalReadOptions& options = {});
