#pragma once

#include "export/TableFile.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QObject>
#include <QTimer>
#include <memory>

struct AppState;
class JournalModel;
class JournalTable;
class QWidget;

// The main window's "导出表格": the save dialog, then the journal list written on a worker thread
// from a picture of its rows, with the progress in the status bar. The main window keeps its list
// unchanged (busy) until finished.
class JournalExporter : public QObject {
    Q_OBJECT
public:
    JournalExporter(AppState& state, QWidget* parentWindow);
    // Cancels a running export (the old file stays) and waits for it.
    ~JournalExporter() override;

    // columnWidths: the list's widths by model column. False when nothing was started
    // (cancelled, refused, or an export still running).
    bool start(const JournalModel& model, const QList<int>& columnWidths);
    // From start() until finished() has been emitted.
    bool isRunning() const { return m_running; }

signals:
    // Text for a part of the main window's status bar.
    void statusText(int part, const QString& text);
    void finished();

private:
    void showProgress();
    void writingDone();

    AppState& m_state;
    QWidget* m_window;
    bool m_running = false;
    QString m_path;
    TableFormat m_format = TableFormat::Xls;
    qint64 m_rows = 0;
    std::unique_ptr<JournalTable> m_table;
    std::unique_ptr<ExportProgress> m_progress;
    QFutureWatcher<TableWriteResult> m_watcher;
    QTimer m_progressTimer;
    QElapsedTimer m_clock;
};
