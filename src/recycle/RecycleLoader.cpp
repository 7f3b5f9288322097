/*
 * Runs a bin read on a pool thread with its own connection, while start() and cancelAndWait() keep
 * the running flag and generation number. The worker posts its batches and closing result under
 * that number. A cancelled read posts no result.
 */
#include "recycle/RecycleLoader.h"

#include "storage/LoadHandOver.h"
#include "storage/WorkerPool.h"

#include <QtConcurrent/QtConcurrentRun>
#include <memory>

RecycleLoader::RecycleLoader(QObject* parent) : QObject(parent) {}

RecycleLoader::~RecycleLoader() {
    cancelAndWait();
    // A worker past its hand-over may still be closing its connection.
    m_future.waitForFinished();
}

bool RecycleLoader::start(const DatabaseFile& file, const RecycleStatement& statement) {
    if (m_running)
        return false;
    m_running = true;
    m_cancel = false;
    const quint64 generation = ++m_generation;
    m_future = QtConcurrent::run(workerPool(), [this, file, statement, generation] {
        auto deliver = [this, generation](RecycleBatchRows&& b) {
            auto batch = std::make_shared<RecycleBatchRows>(std::move(b));
            postToCurrentLoad(this, generation, [this, batch] { emit batchReady(batch.get()); });
        };
        RecycleReadResult result;
        Database db(file);
        if (db.isOpen()) {
            result = readRecycleRows(db, statement, m_cancel, deliver);
        } else {
            result.ok = false;
            // The empty batch goes ahead of finished(), as with an empty bin.
            deliver(RecycleBatchRows{});
        }
        if (result.cancelled)
            return;
        postToCurrentLoad(this, generation, [this, result] {
            m_running = false;
            emit finished(result.rowCount, result.ok);
        });
    });
    return true;
}

void RecycleLoader::cancelAndWait() {
    if (!m_running)
        return;
    m_cancel = true;
    m_future.waitForFinished();
    m_running = false;
    // Hand-overs still queued carry the old number, so they stay stale even after a later start()
    // sets m_running again.
    ++m_generation;
}
