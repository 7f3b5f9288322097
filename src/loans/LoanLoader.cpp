#include "loans/LoanLoader.h"

#include "storage/LoadHandOver.h"

#include <QtConcurrent/QtConcurrentRun>
#include <memory>

LoanLoader::LoanLoader(QObject* parent) : QObject(parent) {}

LoanLoader::~LoanLoader() {
    cancelAndWait();
}

void LoanLoader::start(Database& db, qint64 ledgerId, const LoanFilter& filter) {
    cancelAndWait();
    m_running = true;
    m_cancel = false;
    const quint64 generation = ++m_generation;
    emit started();
    m_future = QtConcurrent::run([this, &db, ledgerId, filter, generation] {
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
                    [&last](QVector<LoanRow>&& rows) { last = std::make_shared<QVector<LoanRow>>(std::move(rows)); });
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
