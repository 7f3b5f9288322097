#pragma once

#include "storage/Backups.h"

#include <QFuture>
#include <QObject>
#include <QVector>
#include <atomic>

// Lists the backups of a folder on a worker thread, hands the list over at once, then opens each
// copy read-only, newest first, and hands over its ledgers and its check one by one. Only one
// listing runs at a time; cancelling stops a check within a moment.
class BackupLoader : public QObject {
    Q_OBJECT
public:
    explicit BackupLoader(QObject* parent = nullptr);
    ~BackupLoader() override;

    bool isRunning() const { return m_running; }
    // Whether the listing of this generation is still running and not replaced (LoadHandOver.h).
    bool isCurrentLoad(quint64 generation) const { return generation == m_generation && m_running; }
    // False when a listing is still running.
    bool start(const QString& dir);
    // Stops a running listing and waits for its thread; what it had not handed over is dropped.
    void cancelAndWait();

signals:
    // On this object's thread: the backups, newest first.
    void listed(const QVector<Backups::Entry>& entries);
    // What the copy of row index of the list holds.
    void inspected(int row, const Backups::Contents& contents);
    // After the last copy.
    void finished();

private:
    std::atomic<bool> m_cancel{false};
    bool m_running = false;
    quint64 m_generation = 0;
    QFuture<void> m_future;
};
