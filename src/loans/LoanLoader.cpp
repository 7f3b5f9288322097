#include "loans/LoanLoader.h"

#include "storage/LoadHandOver.h"
#include "storage/WorkerPool.h"

#include <QtConcurrent/QtConcurrentRun>
#include <memory>

LoanLoader::LoanLoader(QObject* parent) : QObject(parent) {}

LoanLoader::~LoanLoader() {
    cancelAndWait();
    // A worker past its hand-over may still be using the connection.
    m_future.waitForFinished();
}

void LoanLoader::start(Database& given, qint64 ledgerId, const LoanFilter& filter) {
    cancelAndWait();
    // The last worker may still be returning after it handed its result over.
    m_future.waitForFinished();
    m_db.keepOpen(given.file());
    Database& db = m_db;
    m_running = true;
    m_cancel = false;
    const quint64 generation = ++m_generation;
    emit started();
    // A day or a week is read here and now: waking a worker would take longer than the reading.
    std::unique_ptr<LoanWalk> walk = LoanStore(db, ledgerId).beginRead(filter, kRowsAtOnce);
    if (walk && walk->ended()) {
        QVector<LoanRow> rows = walk->takeRows();
        const LoanTotals totals = walk->totals();
        walk.reset();
        emit batchReady(&rows);
        m_running = false;
        emit finished(totals, true);
        return;
    }
    m_future = QtConcurrent::run(workerPool(), [this, &db, ledgerId, filter, generation, walk = std::move(walk)]() mutable {
        auto post = [this, generation](std::shared_ptr<QVector<LoanRow>> batch) {
            postToCurrentLoad(this, generation, [this, batch] { emit batchReady(batch.get()); });
        };
        // The last rows travel with the end of the load: no layout and repaint in between.
        std::shared_ptr<QVector<LoanRow>> last;
        const LoanStore::ReadResult result =
            LoanStore(db, ledgerId)
                .readLoans(
                    filter, m_cancel,
                    [&post](QVector<LoanRow>&& rows) { post(std::make_shared<QVector<LoanRow>>(std::move(rows))); }, 25,
                    [&last](QVector<LoanRow>&& rows) { last = std::make_shared<QVector<LoanRow>>(std::move(rows)); },
                    std::move(walk));
        if (result.cancelled)
            return;
        postToCurrentLoad(this, generation, [this, result, last] {
            if (last)
                emit batchReady(last.get());
            m_running = false;
            emit finished(result.totals, result.ok);
        });
    });
}

void LoanLoader::cancelAndWait() {
    if (!m_running)
        return;
    m_cancel = true;
    m_future.waitForFinished();
    m_running = false;
    ++m_generation;
}
