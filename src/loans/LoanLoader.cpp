#include "loans/LoanLoader.h"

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
        const LoanStore::ReadResult result =
            LoanStore(db, ledgerId).readLoans(filter, m_cancel, [this, generation](QVector<LoanRow>&& rows) {
                auto batch = std::make_shared<QVector<LoanRow>>(std::move(rows));
                QMetaObject::invokeMethod(
                    this,
                    [this, batch, generation] {
                        if (generation == m_generation && m_running)
                            emit batchReady(batch.get());
                    },
                    Qt::QueuedConnection);
            });
        if (result.cancelled)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, result, generation] {
                if (generation != m_generation || !m_running)
                    return;
                m_running = false;
                emit finished(result.totals, result.ok);
            },
            Qt::QueuedConnection);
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
