#pragma once

#include "loans/LoanFilter.h"
#include "loans/LoanStore.h"
#include "storage/Database.h"

#include <QFuture>
#include <QObject>
#include <atomic>

// Runs one load of the loan register on a worker thread and hands its rows, in batches, to the
// thread of this object. A new load stops the one still running: the latest request wins and two
// loads never fill the list at once. The loads read through a connection of the loader's own to the
// file of the connection they are given: read here or on the worker, never beside another
// thread's statements.
class LoanLoader : public QObject {
    Q_OBJECT
public:
    explicit LoanLoader(QObject* parent = nullptr);
    ~LoanLoader() override;

    bool isRunning() const { return m_running; }
    // Whether the load of this generation is still running and not replaced (LoadHandOver.h).
    bool isCurrentLoad(quint64 generation) const { return generation == m_generation && m_running; }
    // A small result may be read at once: its batch and finished() then come before start() returns.
    void start(Database& db, qint64 ledgerId, const LoanFilter& filter);
    // Stops a running load and waits for its thread; batches still queued are dropped.
    void cancelAndWait();

signals:
    // Emitted first, on this object's thread, before the first batch of a load.
    void started();
    void batchReady(QVector<LoanRow>* rows);
    // After the last batch; ok is false when the query failed.
    void finished(const LoanTotals& totals, bool ok);

private:
    // Rows a load may read on this thread before a worker takes over (LoanStore::beginRead).
    static constexpr int kRowsAtOnce = 500;

    std::atomic<bool> m_cancel{false};
    bool m_running = false;
    quint64 m_generation = 0;
    QFuture<void> m_future;
    // The loads' connection: this thread's while no worker runs, the worker's meanwhile.
    Database m_db;
};
