#include "journal/JournalLoader.h"

#include "journal/JournalRowStore.h"
#include "journal/JournalSort.h"
#include "storage/Database.h"
#include "storage/LoadHandOver.h"
#include "storage/WorkerPool.h"

#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <optional>

JournalLoader::JournalLoader(QObject* parent) : QObject(parent) {}

JournalLoader::~JournalLoader() {
    cancelAndWait();
    // A worker past its hand-over may still be using the connection.
    m_future.waitForFinished();
}

void JournalLoader::post(const std::shared_ptr<JournalBatch>& batch, quint64 generation) {
    postToCurrentLoad(this, generation, [this, batch] { emit batchReady(batch.get()); });
}

void JournalLoader::postFinished(const JournalReadResult& result, const ChangeMark& marks, quint64 generation,
                                 const std::shared_ptr<JournalBatch>& last) {
    postToCurrentLoad(this, generation, [this, result, marks, last] { finish(result, marks, last.get()); });
}

void JournalLoader::finish(const JournalReadResult& result, const ChangeMark& marks, JournalBatch* last) {
    if (last)
        emit batchReady(last);
    m_running = false;
    m_complete = true;
    m_loadedRows = result.rowCount;
    m_marks = marks;
    emit finished(result.income, result.expense, result.rowCount);
}

bool JournalLoader::start(Database& given, const JournalStatement& statement, const JournalReadOptions& options) {
    if (m_running)
        return false;
    // The last worker may still be returning after it handed its result over.
    m_future.waitForFinished();
    m_db.keepOpen(given.file());
    Database& db = m_db;
    m_running = true;
    m_cancel = false;
    m_complete = false;
    m_loaded = statement;
    const quint64 generation = ++m_generation;
    // A day or a week is read here and now: waking a worker would take longer than the reading.
    // Nothing here waits for another connection; the marks come before the read (older marks at
    // worst make a header click query again).
    std::unique_ptr<JournalWalk> walk;
    std::optional<ChangeMark> marks;
    {
        ImmediateAccess access(db);
        if (access.granted()) {
            marks = db.changeMark();
            walk = beginJournalWalk(db, statement, kRowsAtOnce, options);
        }
    }
    if (walk && walk->ended()) {
        JournalBatch batch = walk->takeBatch();
        const JournalReadResult result = walk->result();
        walk.reset();
        finish(result, *marks, &batch);
        return true;
    }
    m_future = QtConcurrent::run(workerPool(), [this, &db, statement, options, generation, marks, walk = std::move(walk)]() mutable {
        if (!marks)
            marks = db.changeMark();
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
            25, options, std::move(walk));
        if (!result.cancelled)
            postFinished(result, *marks, generation, last);
    });
    return true;
}

bool JournalLoader::sortLoaded(Database& given, const JournalRowStore& rows, const JournalStatement& statement) {
    if (m_running || !m_complete || !statement.sameRows(m_loaded) || rows.size() != m_loadedRows ||
        !rows.canSortInMemory(statement.sortColumn))
        return false;
    m_future.waitForFinished();
    if (!m_db.keepOpen(given.file()))
        return false;
    Database& db = m_db;
    {
        // A file locked by another program: the load, on its worker, waits instead of the window.
        ImmediateAccess access(db);
        if (!access.granted() || db.changeMark() != m_marks)
            return false;
    }
    m_running = true;
    m_cancel = false;
    const quint64 generation = ++m_generation;
    // The chunks stay the list's until the sorted copy replaces them; the copy of their list
    // keeps them alive meanwhile.
    auto chunks = std::make_shared<std::vector<JournalChunk>>(*rows.view().chunks);
    const int size = rows.size();
    const QList<QString> texts = rows.texts();
    const quint16 unsortable = rows.unsortableColumns();
    const int column = statement.sortColumn;
    const bool ascending = statement.ascending;
    m_loaded = statement;
    const ChangeMark marks = m_marks;
    m_future = QtConcurrent::run(workerPool(), [=, this] {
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
        postFinished(result, marks, generation, batch);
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
