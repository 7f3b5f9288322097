/*
 * Deletes the selected records on a worker thread and turns the outcome into status texts, log
 * entries and signals. start() keeps the list rows in m_rows and sends only the ids to the worker;
 * deletionDone() matches the results to those rows by position. One deletion runs at a time,
 * because m_rows and the timer serve just one.
 */
#include "journal/JournalDeleter.h"

#include "journal/RecordStore.h"
#include "recycle/RecycleBin.h"
#include "storage/AppState.h"
#include "storage/OperationLog.h"
#include "storage/WorkerPool.h"
#include "widgets/Messages.h"

#include <QWidget>
#include <QtConcurrent>
#include <algorithm>

JournalDeleter::JournalDeleter(AppState& state, QWidget* parentWindow)
    : QObject(parentWindow), m_state(state), m_window(parentWindow) {
    connect(&m_watcher, &QFutureWatcher<Deletion>::finished, this, &JournalDeleter::deletionDone);
}

// rows and ids must run in parallel: ids[i] is the record shown in rows[i].
bool JournalDeleter::start(const QVector<int>& rows, const QVector<qint64>& ids) {
    if (m_watcher.isRunning())
        return false;
    if (rows.isEmpty()) {
        Messages::notice(m_window, QStringLiteral("至少选择一个记录才能删除！"));
        return false;
    }
    if (!Messages::askOkCancel(m_window,
                               QStringLiteral("您确定要删除选择好的这%1个记录吗？删除后无法恢复的！").arg(rows.size())))
        return false;
    emit statusText(0, QStringLiteral("正在删除中，请稍等……"));
    // Started after the question, so the time the user takes to answer is not counted.
    m_timer.start();
    m_rows = rows;
    // The worker opens its own Database from these copies instead of using the one in the state.
    const DatabaseFile file = m_state.mainDb.file();
    const qint64 ledgerId = m_state.ledgerId;
    m_watcher.setFuture(QtConcurrent::run(workerPool(), [file, ledgerId, ids] {
        Database db(file);
        bool busy = false;
        Deletion deletion;
        deletion.done = RecordStore(db, ledgerId).deleteRecords(ids, &busy, &deletion.moved);
        deletion.busy = busy;
        return deletion;
    }));
    return true;
}

void JournalDeleter::deletionDone() {
    const Deletion deletion = m_watcher.result();
    const QVector<bool>& done = deletion.done;
    QVector<int> removed;
    removed.reserve(m_rows.size());
    // Rows {7, 2, 5} with results {true, false, true} give 7 and 5, sorted to {5, 7}, and one
    // failure. A row without a result counts as failed.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (i < done.size() && done.at(i))
            removed.append(m_rows.at(i));
    }
    std::sort(removed.begin(), removed.end());
    // Has to be worked out before m_rows is cleared below.
    const qsizetype failed = m_rows.size() - removed.size();
    const QString seconds = QString::number(double(m_timer.elapsed()) / 1000.0, 'f', 2);
    emit statusText(0, QStringLiteral("选择的 %1 个记录已删除完毕！共耗时：%2秒").arg(removed.size()).arg(seconds));
    emit statusText(1, removed.isEmpty() ? QStringLiteral("删除失败！") : QStringLiteral("删除成功！"));
    if (!removed.isEmpty())
        appendLogEntry(m_state, QStringLiteral("删除记录"), QStringLiteral("共删除了%1个记录").arg(removed.size()));
    if (!deletion.moved.isEmpty()) {
        appendLogEntry(m_state, QStringLiteral("移入回收站"), movedToBinLogText(deletion.moved));
        emit movedToBin(deletion.moved);
    }
    m_rows.clear();
    emit finished(removed);
    // Told after the list is right, so that the rows still shown are the ones named.
    if (failed > 0)
        Messages::error(m_window, QStringLiteral("有 %1 个记录删除失败，仍保留在列表中，").arg(failed) +
                                      (deletion.busy ? kDatabaseBusyText : QStringLiteral("请检查数据库是否可写。")));
}
