/*
 * Lists a folder's backups on a worker and then inspects them one by one, posting each result back
 * as a signal. One load runs at a time, and its generation number marks what it posts. Cancelling
 * waits for the worker, so the object can be destroyed afterwards.
 */
#include "admin/BackupLoader.h"

#include "storage/LoadHandOver.h"
#include "storage/WorkerPool.h"

#include <QtConcurrent/QtConcurrentRun>

BackupLoader::BackupLoader(QObject* parent) : QObject(parent) {}

BackupLoader::~BackupLoader() {
    cancelAndWait();
}

bool BackupLoader::start(const QString& dir) {
    if (m_running)
        return false;
    m_running = true;
    m_cancel = false;
    const quint64 generation = ++m_generation;
    m_future = QtConcurrent::run(workerPool(), [this, dir, generation] {
        // A folder on a slow or vanished drive keeps even the list waiting: not on the window's thread.
        const QVector<Backups::Entry> entries = Backups::list(dir);
        postToCurrentLoad(this, generation, [this, entries] { emit listed(entries); });
        for (int row = 0; row < entries.size(); ++row) {
            const Backups::Contents contents = Backups::inspect(entries[row].path, m_cancel);
            // A cancelled inspection may be incomplete, so its contents are dropped and finished
            // is not emitted.
            if (m_cancel.load())
                return;
            postToCurrentLoad(this, generation, [this, row, contents] { emit inspected(row, contents); });
        }
        postToCurrentLoad(this, generation, [this] {
            m_running = false;
            emit finished();
        });
    });
    return true;
}

void BackupLoader::cancelAndWait() {
    if (!m_running)
        return;
    m_cancel = true;
    // The worker uses this object and its cancel flag, so it must end first.
    m_future.waitForFinished();
    m_running = false;
    // Results still queued carry the old number and no longer belong to the current load.
    ++m_generation;
}
