#pragma once

#include "journal/JournalRow.h"

#include <atomic>
#include <functional>

class Database;
struct JournalStatement;

struct JournalReadResult {
    double income = 0.0;
    double expense = 0.0;
    qint64 rowCount = 0;
    bool cancelled = false;
};

// Steps the statement on the calling thread and hands the rows over in batches: the first after
// about batchMs milliseconds, then at growing intervals up to 8 × batchMs, and one at the end. Sums q1 and q2 in row
// order as it goes. Rows are numbered from 1. Stops early, without a last batch, once cancel is set.
JournalReadResult readJournalRows(Database& db, const JournalStatement& statement, const std::atomic<bool>& cancel,
                                  const std::function<void(JournalBatch&&)>& deliver, int batchMs = 25);
