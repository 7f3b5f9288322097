#pragma once

#include "journal/TextArena.h"

#include <QList>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class Database;
struct LogStatement;

// One entry of the log list, kept small for a million of them: time and details live in the
// load's TextArena as UTF-8, the action name is an index into the load's distinct names.
struct LogRow {
    qint64 id;
    const char* time;
    const char* nl;
    quint32 nlBytes;
    quint32 name; // 0 is the empty text
    qint32 number;
    quint8 timeBytes;
};

// Rows handed from the reading thread to the list, with the names they use for the first time.
struct LogBatch {
    std::vector<LogRow> rows;
    quint32 firstNameIndex = 1;
    QList<QString> newNames;
    std::shared_ptr<TextArena> arena;
};

struct LogReadResult {
    qint64 rowCount = 0;
    bool cancelled = false;
};

// Steps the statement on the calling thread and hands the rows over in batches: the first after
// about batchMs milliseconds, then at growing intervals, and one at the end (also when empty).
// Rows are numbered from 1. Stops without a last batch once cancel is set.
LogReadResult readLogRows(Database& db, const LogStatement& statement, const std::atomic<bool>& cancel,
                          const std::function<void(LogBatch&&)>& deliver, int batchMs = 25);
