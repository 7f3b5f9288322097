#pragma once

#include "journal/JournalQuery.h"
#include "journal/JournalRead.h"

#include <QFuture>
#include <QObject>
#include <atomic>

class Database;

// Runs one load of the journal list on a worker thread and hands its rows, in batches, to the
// thread of this object. Only one load runs at a time.
class JournalLoader : public QObject {
    Q_OBJECT
public:
    explicit JournalLoader(QObject* parent = nullptr);
    ~JournalLoader() override;

    bool isRunning() const { return m_running; }
    // False when a load is still running.
    bool start(Database& db, const JournalStatement& statement);
    // Stops a running load and waits for its thread; batches still queued are dropped.
    void cancelAndWait();

signals:
    // On this object's thread; the receiver may take the rows out of the batch.
    void batchReady(JournalBatch* batch);
    // After the last batch, with the sums of the loaded rows.
    void finished(double income, double expense, qint64 rowCount);

private:
    std::atomic<bool> m_cancel{false};
    bool m_running = false;
    quint64 m_generation = 0;
    QFuture<void> m_future;
};
