#pragma once

#include "recycle/RecycleRead.h"
#include "storage/Database.h"

#include <QFuture>
#include <QObject>
#include <atomic>

// Reads the bin list on a worker thread, through a connection of its own to the file, and hands the
// rows in batches to the thread of this object. Only one load runs at a time.
class RecycleLoader : public QObject {
    Q_OBJECT
public:
    explicit RecycleLoader(QObject* parent = nullptr);
    ~RecycleLoader() override;

    bool isRunning() const { return m_running; }
    // Whether the load of this generation is still running and not replaced (LoadHandOver.h).
    bool isCurrentLoad(quint64 generation) const { return generation == m_generation && m_running; }
    // False when a load is still running.
    bool start(const DatabaseFile& file, const RecycleStatement& statement);
    // Stops a running load and waits for its thread; batches still queued are dropped.
    void cancelAndWait();

signals:
    // On this object's thread; the receiver may take the rows out of the batch.
    void batchReady(RecycleBatchRows* batch);
    // After the last batch; ok is false when the bin could not be read.
    void finished(qint64 rowCount, bool ok);

private:
    std::atomic<bool> m_cancel{false};
    bool m_running = false;
    quint64 m_generation = 0;
    QFuture<void> m_future;
};
