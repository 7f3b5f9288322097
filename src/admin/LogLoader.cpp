/*
 * Runs one log read at a time on the worker pool and posts its results back under a generation
 * number. start() numbers the load, and each batch and the final row count travel with that
 * number. cancelAndWait() sets the flag given to the read, waits, then raises the number so that
 * posts still queued no longer match.
 */
#include "admin/LogLoader.h"

#include "storage/AppState.h"
#include "storage/Database.h"
#include "storage/LoadHandOver.h"
#include "storage/WorkerPool.h"

#include <QtConcurrent/QtConcurrentRun>
#include <memory>

LogLoader::LogLoader(AppState& state, QObject* parent) : QObject(parent), m_state(state) {}

LogLoader::~LogLoader() {
    cancelAndWait();
}

bool LogLoader::start(const LogStatement& statement) {
    if (m_running)
        return false;
    m_running = true;
    // An earlier cancel leaves the flag set, which would stop this load at once.
    m_cancel = false;
    const quint64 generation = ++m_generation;
    m_future = QtConcurrent::run(workerPool(), [this, statement, generation] {
        auto deliver = [this, generation](LogBatch&& b) {
            // Shared ownership keeps the batch alive until the posted call has run; receivers must
            // not keep the pointer.
            auto batch = std::make_shared<LogBatch>(std::move(b));
            postToCurrentLoad(this, generation, [this, batch] { emit batchReady(batch.get()); });
        };
        LogReadResult result;
        {
            // Logging cannot be switched off under a running read.
            QReadLocker lock(&m_state.logLock);
            Database readOnly;
            Database* db = &m_state.logDb;
            if (!db->isOpen())
                db = readOnly.openReadOnly(m_state.logDbPath()) ? &readOnly : nullptr;
            if (db)
                result = readLogRows(*db, statement, m_cancel, deliver);
            else
                deliver(LogBatch{}); // no log file, or not a database: an empty list
        }
        if (result.cancelled)
            return;
        postToCurrentLoad(this, generation, [this, result] {
            m_running = false;
            emit finished(result.rowCount);
        });
    });
    return true;
}

void LogLoader::cancelAndWait() {
    if (!m_running)
        return;
    m_cancel = true;
    m_future.waitForFinished();
    m_running = false;
    ++m_generation;
}
