#pragma once

#include "recycle/RecycleBatch.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QObject>
#include <QVector>

struct AppState;
class QWidget;

// Deletes the selected journal records after a confirmation: the records move into the recycle bin
// on a worker thread in one transaction; the outcome comes back on the user-interface thread as
// status texts and the list rows to remove. The main window disables and enables its own controls
// around it.
class JournalDeleter : public QObject {
    Q_OBJECT
public:
    JournalDeleter(AppState& state, QWidget* parentWindow);

    // rows: the selected list rows in selection order; ids: their record ids. False when nothing
    // was started (no selection, the question cancelled, or a deletion still running).
    bool start(const QVector<int>& rows, const QVector<qint64>& ids);
    bool isRunning() const { return m_watcher.isRunning(); }

signals:
    // Text for a part of the main window's status bar.
    void statusText(int part, const QString& text);
    // The bin entries the deletion made, before finished(); not sent when it moved nothing.
    void movedToBin(const BinBatch& batch);
    // The list rows whose records were deleted, in ascending order; rows whose delete failed stay.
    void finished(const QVector<int>& removedRows);

private:
    void deletionDone();

    AppState& m_state;
    QWidget* m_window;
    QVector<int> m_rows;
    QElapsedTimer m_timer;
    struct Deletion {
        QVector<bool> done; // RecordStore::deleteRecords
        bool busy = false;
        BinBatch moved;
    };
    QFutureWatcher<Deletion> m_watcher;
};
