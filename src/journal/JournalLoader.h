#pragma once

#include "journal/JournalQuery.h"
#include "journal/JournalRead.h"
#include "storage/Database.h"

#include <QFuture>
#include <QObject>
#include <atomic>

class JournalRowStore;

// Runs one load of the journal list on a worker thread and hands its rows, in batches, to the
// thread of this object. Only one load or sort runs at a time. The loads read through a connection
// of the loader's own to the file of the connection they are given: read here or on the worker,
// never beside another thread's statements.
class JournalLoader : public QObject {
    Q_OBJECT
public:
    explicit JournalLoader(QObject* parent = nullptr);
    ~JournalLoader() override;

    bool isRunning() const { return m_running; }
    // Whether the load of this generation is still running and not replaced (LoadHandOver.h).
    bool isCurrentLoad(quint64 generation) const { return generation == m_generation && m_running; }
    // False when a load is still running. A small result may be read at once: its batch and
    // finished() then come before start() returns.
    bool start(Database& db, const JournalStatement& statement, const JournalReadOptions& options = {});
    // Sorts the rows of the last load on a worker thread, in the order the statement would give,
    // when they are its whole result: the statement selects the rows that load selected, that
    // load ran to its end, nothing was written to the database since it started, and the
    // column's values can be ordered here. The rows come back as one batch that replaces them
    // all, then finished(). The caller leaves the rows alone until then. False (nothing
    // started): the caller loads the statement instead.
    bool sortLoaded(Database& db, const JournalRowStore& rows, const JournalStatement& statement);
    // Stops a running load and waits for its thread; batches still queued are dropped.
    void cancelAndWait();

signals:
    // On this object's thread; the receiver may take the rows out of the batch.
    void batchReady(JournalBatch* batch);
    // After the last batch, with the sums of the loaded rows.
    void finished(double income, double expense, qint64 rowCount);

private:
    // Rows a load may read on this thread before a worker takes over (beginJournalWalk).
    static constexpr int kRowsAtOnce = 2500;
    void post(const std::shared_ptr<JournalBatch>& batch, quint64 generation);
    void postFinished(const JournalReadResult& result, const ChangeMark& marks, quint64 generation,
                      const std::shared_ptr<JournalBatch>& last);
    void finish(const JournalReadResult& result, const ChangeMark& marks, JournalBatch* last);

    std::atomic<bool> m_cancel{false};
    bool m_running = false;
    quint64 m_generation = 0;
    QFuture<void> m_future;
    // The loads' connection: this thread's while no worker runs, the worker's meanwhile.
    Database m_db;
    // The last load: complete, its row count, the database's change mark taken before it read (on
    // the loader's connection, which only reads: every write comes from another one).
    bool m_complete = false;
    JournalStatement m_loaded;
    qint64 m_loadedRows = 0;
    ChangeMark m_marks;
};
