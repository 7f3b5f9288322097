#include "journal/JournalLoader.h"

#include "journal/JournalRowStore.h"
#include "journal/JournalSort.h"
#include "storage/Database.h"
#include "storage/LoadHandOver.h"

#include <sqlite3.h>

#include <QtConcurrent/QtConcurrentRun>
#include <memory>

JournalLoader::JournalLoader(QObject* parent) : QObject(parent) {}

JournalLoader::~JournalLoader() {
    cancelAndWait();
}

std::pair<qint64, qint64> JournalLoader::changeMarks(Database& db) {
    Query version = db.query(QStringLiteral("PRAGMA data_version"));
    const qint64 otherCommits = version.next() ? version.integer(0) : -1;
    return {db.handle() ? qint64(sqlite3_total_changes64(db.handle())) : -1, otherCommits};
}

void JournalLoader::post(const std::shared_ptr<JournalBatch>& batch, quint64 generation) {
    postToCurrentLoad(this, generation, [this, batch] { emit batchReady(batch.get()); });
}

void JournalLoader::postFinished(const JournalReadResult& result, quint64 generation,
                                 const std::shared_ptr<JournalBatch>& last) {
    postToCurrentLoad(this, generation, [this, result, last] {
        if (last)
            emit batchReady(last.get());
        m_running = false;
        m_complete = true;
        m_loadedRows = result.rowCount;
        emit finished(result.income, result.expense, result.rowCount);
    });
}

bool JournalLoader::start(Database& db, const JournalStatement& statement, const JournalReadOptions& options) {
    if (m_running)
        return false;
    m_running = true;
    m_cancel = false;
    m_complete = false;
    m_marks = changeMarks(db);
    const quint64 generation = ++m_generation;
    m_future = QtConcurrent::run([this, &db, statement, options, generation] {
        std::shared_ptr<JournalBatch> last;
        const JournalReadResult result = readJournalRows(
            db, statement, m_cancel,
            [this, generation, &last](JournalBatch&& b) {
                auto batch = std::make_shared<JournalBatch>(std::move(b));
                if (batch->last)
                    last = std::move(batch);
                else
                    post(batch, generation);
            },
            25, options);
        if (!result.cancelled)
            postFinished(result, generation, last);
    });
    return true;
}

bool JournalLoader::sortLoaded(Database& db, const JournalRowStore& rows, const JournalSort& sort) {
    if (m_running || !m_complete || rows.size() != m_loadedRows || !rows.canSortInMemory(sort.column) ||
        changeMarks(db) != m_marks)
        return false;
    m_running = true;
    m_cancel = false;
    const quint64 generation = ++m_generation;
    // The chunks stay the list's until the sorted copy replaces them; the copy of their list
    // keeps them alive meanwhile.
    auto chunks = std::make_shared<std::vector<JournalChunk>>(*rows.view().chunks);
    const int size = rows.size();
    const QList<QString> texts = rows.texts();
    const quint16 unsortable = rows.unsortableColumns();
    const int column = sort.column;
    const bool ascending = sort.ascending;
    m_future = QtConcurrent::run([=, this] {
        const JournalRowsView view{chunks.get(), size};
        auto batch = std::make_shared<JournalBatch>();
        JournalReadResult result;
        batch->chunks = sortedJournalRows(view, texts, column, ascending, &result.income, &result.expense);
        batch->rowCount = size;
        batch->replace = JournalBatch::Replace::All;
        batch->firstTextIndex = quint32(texts.size());
        batch->unsortableColumns = unsortable;
        result.rowCount = size;
        if (m_cancel)
            return;
        postFinished(result, generation, batch);
    });
    return true;
}

void JournalLoader::cancelAndWait() {
    if (!m_running)
        return;
    m_cancel = true;
    m_future.waitForFinished();
    m_running = false;
    m_complete = false;
    ++m_generation;
}
