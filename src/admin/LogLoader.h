#pragma once

#include "admin/LogQuery.h"
#include "admin/LogRead.h"

#include <QFuture>
#include <QObject>
#include <atomic>

struct AppState;

// Reads the signed-in ledger's log on a worker thread and hands the rows, in batches, to the
// thread of this object. Reads through the program's log connection while logging is on, and
// through a read-only connection of its own while it is off, so older entries stay browsable.
// Only one load runs at a time.
class LogLoader : public QObject {
    Q_OBJECT
public:
    explicit LogLoader(AppState& state, QObject* parent = nullptr);
    ~LogLoader() override;

    bool isRunning() const { return m_running; }
    // Whether the load of this generation is still running and not replaced (LoadHandOver.h).
    bool isCurrentLoad(quint64 generation) const { return generation == m_generation && m_running; }
    // False when a load is still running.
    bool start(const LogStatement& statement);
    // Stops a running load and waits for its thread; batches still queued are dropped.
    void cancelAndWait();

signals:
    // On this object's thread; the receiver may take the rows out of the batch.
    void batchReady(LogBatch* batch);
    // After the last batch.
    void finished(qint64 rowCount);

private:
    AppState& m_state;
    std::atomic<bool> m_cancel{false};
    bool m_running = false;
    quint64 m_generation = 0;
    QFuture<void> m_future;
};
