#include "journal/JournalLoader.h"

#include <QtConcurrent/QtConcurrentRun>
#include <memory>

JournalLoader::JournalLoader(QObject* parent) : QObject(parent) {}

JournalLoader::~JournalLoader() {
    cancelAndWait();
}

bool JournalLoader::start(Database& db, const JournalStatement& statement) {
    if (m_running)
        return false;
    m_running = true;
    m_cancel = false;
    const quint64 generation = ++m_generation;
    m_future = QtConcurrent::run([this, &db, statement, generation] {
        const JournalReadResult result = readJournalRows(db, statement, m_cancel, [this, generation](JournalBatch&& b) {
            auto batch = std::make_shared<JournalBatch>(std::move(b));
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
                emit finished(result.income, result.expense, result.rowCount);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void JournalLoader::cancelAndWait() {
    if (!m_running)
        return;
    m_cancel = true;
    m_future.waitForFinished();
    m_running = false;
    ++m_generation;
}
