/*
 * Runs one export of the journal list in the background. start() does the questions and checks on
 * the calling thread, copies what the writer needs into m_table, and hands raw pointers to a
 * worker. The worker and this object share only the ExportProgress, polled by a timer for the
 * status bar. When the future finishes, writingDone() frees both objects, announces the outcome
 * and opens the way for the next start().
 */
#include "export/JournalExporter.h"

#include "export/ExportCommands.h"
#include "export/JournalTable.h"
#include "journal/JournalModel.h"
#include "storage/AppState.h"
#include "storage/WorkerPool.h"

#include <QWidget>
#include <QtConcurrent>

JournalExporter::JournalExporter(AppState& state, QWidget* parentWindow)
    : QObject(parentWindow), m_state(state), m_window(parentWindow) {
    connect(&m_watcher, &QFutureWatcher<TableWriteResult>::finished, this, &JournalExporter::writingDone);
    m_progressTimer.setInterval(200);
    connect(&m_progressTimer, &QTimer::timeout, this, &JournalExporter::showProgress);
}

JournalExporter::~JournalExporter() {
    // The worker holds raw pointers to m_table and m_progress, so the members may only be
    // destroyed once it has returned. Setting cancel first keeps that wait short.
    if (m_progress)
        m_progress->cancel = true;
    m_watcher.waitForFinished();
}

bool JournalExporter::start(const JournalModel& model, const QList<int>& columnWidths) {
    if (m_running)
        return false;
    TableFormat format = TableFormat::Xls;
    const QString path = chooseExportPath(m_window, &format);
    if (path.isEmpty())
        return false;
    const qint64 rows = model.rowCount();
    // The title row takes a row too: XLSX holds 1048576, so a list of 1048575 rows passes and one
    // more is refused.
    if (rows + 1 > maxTableRows(format)) {
        refuseTooManyRows(m_window, format, rows, kListFormats);
        return false;
    }

    QStringList titles;
    for (int c = 0; c < model.columnCount(); ++c)
        titles.append(model.headerData(c, Qt::Horizontal).toString());
    m_table = std::make_unique<JournalTable>(model.store(), titles, columnWidths, m_state.timeMode);
    m_progress = std::make_unique<ExportProgress>();
    m_path = path;
    m_format = format;
    m_rows = rows;
    m_running = true;
    m_clock.start();
    showProgress();
    m_progressTimer.start();
    // Raw pointers suffice because the members own both objects until writingDone(), and m_running
    // keeps a second start() from replacing them meanwhile.
    const JournalTable* table = m_table.get();
    ExportProgress* progress = m_progress.get();
    m_watcher.setFuture(
        QtConcurrent::run(workerPool(), [table, format, path, progress] { return writeTableFile(*table, format, path, progress); }));
    return true;
}

void JournalExporter::showProgress() {
    const qint64 done = m_progress ? m_progress->rowsDone.load() : 0;
    // XLSX rows are all counted before the workbook is closed and compressed, so the count would
    // stand still at its end; the text changes instead.
    if (m_format == TableFormat::Xlsx && done >= m_rows)
        emit statusText(1, QStringLiteral("正在导出表格：正在压缩XLSX表格……"));
    else
        emit statusText(1, QStringLiteral("正在导出表格：%1 / %2 行").arg(done).arg(m_rows));
}

void JournalExporter::writingDone() {
    m_progressTimer.stop();
    const TableWriteResult result = m_watcher.result();
    // The future has finished, so nothing reads the table or the progress any more.
    m_table.reset();
    m_progress.reset();
    const QString seconds = QString::number(double(m_clock.elapsed()) / 1000.0, 'f', 2);
    emit statusText(1, result.status == TableWrite::Written
                           ? QStringLiteral("导出表格成功！共%1行，耗时%2秒").arg(m_rows).arg(seconds)
                           : QStringLiteral("导出表格失败！"));
    // The list may change again before the message is answered.
    m_running = false;
    emit finished();
    reportExport(m_window, m_state, result, m_format, m_rows, m_path, m_path);
}
