/*
 * Runs the exports from save dialog to final message. Each one asks for a path, derives the format
 * from it, wraps the snapshot in a ListTable, has writeTableFile() write it and then acts on the
 * status. The loan list goes through chooseExportPath() and reportExport(), which logs and
 * confirms; the chart table has its own dialog and opens the written file instead.
 */
#include "export/ExportCommands.h"

#include "storage/AppState.h"
#include "storage/OperationLog.h"
#include "widgets/Dialogs.h"
#include "widgets/Launcher.h"
#include "widgets/Messages.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

QString formatName(TableFormat format) {
    switch (format) {
    case TableFormat::Xls:
        return QStringLiteral("XLS表格");
    case TableFormat::Csv:
        return QStringLiteral("CSV表格");
    case TableFormat::Xlsx:
        return QStringLiteral("XLSX表格");
    }
    return {};
}

void reportFailure(QWidget* window, const TableWriteResult& result, const QString& path) {
    QString text = QStringLiteral("导出表格失败：%1").arg(result.error);
    // This sentence holds only while writeTableFile() leaves an existing target untouched when it
    // fails.
    if (QFileInfo::exists(path))
        text += QStringLiteral("\n原有的文件“%1”没有改动。").arg(path);
    Messages::error(window, text);
}

} // namespace

QString chooseExportPath(QWidget* window, TableFormat* format) {
    QString filter;
    const QString path = Dialogs::savePath(
        window, kExportDialogTitle, QString(),
        kXlsFilter + QStringLiteral(";;") + kCsvFilter + QStringLiteral(";;") + kXlsxFilter, &filter, true);
    // On cancel the caller's format keeps its value; the empty path is the only sign.
    if (path.isEmpty())
        return {};
    *format = formatForPath(path, filter, TableFormat::Xls);
    return path;
}

void refuseTooManyRows(QWidget* window, TableFormat format, qint64 rows, const QList<TableFormat>& offered) {
    QStringList fitting;
    for (TableFormat other : offered) {
        // The title row takes a row of the sheet as well, so a list with exactly as many data rows
        // as the format's limit is already too long.
        if (other != format && rows + 1 <= maxTableRows(other))
            fitting.append(formatName(other));
    }
    QString text = QStringLiteral("列表连同标题行共有%1行，%2最多只能容纳%3行，无法导出。")
                       .arg(rows + 1)
                       .arg(formatName(format))
                       .arg(maxTableRows(format));
    if (!fitting.isEmpty())
        text += QStringLiteral("\n请改为导出%1。").arg(fitting.join(QStringLiteral("或")));
    Messages::notice(window, text);
}

bool reportExport(QWidget* window, AppState& state, const TableWriteResult& result, TableFormat format, qint64 rows,
                  const QString& path, const QString& logText) {
    switch (result.status) {
    case TableWrite::Written:
        // Only a written file is logged; refusals and failures just show a message.
        appendLogEntry(state, kExportLogName, logText);
        Messages::success(window, kExportSucceeded);
        return true;
    case TableWrite::TooManyRows:
        refuseTooManyRows(window, format, rows, kListFormats);
        return false;
    case TableWrite::Failed:
        reportFailure(window, result, path);
        return false;
    // The user's own cancelling needs no message.
    case TableWrite::Cancelled:
        return false;
    }
    return false;
}

void exportLoanList(QWidget* window, AppState& state, const ListSnapshot& list) {
    TableFormat format = TableFormat::Xls;
    const QString path = chooseExportPath(window, &format);
    if (path.isEmpty())
        return;
    // Column 0, the record ids, is left out. The temporary ListTable refers to the list and lasts
    // until the call returns.
    const TableWriteResult result = writeTableFile(ListTable(list, 1), format, path);
    reportExport(window, state, result, format, list.rows.size(), path, kLoanExportLogPrefix + path);
}

void exportChartTable(QWidget* window, const AppState& state, const ListSnapshot& table) {
    const QString folder = state.runDir + QStringLiteral("/XLS/");
    // The folder is made before the dialog opens, so that the dialog can start in it.
    QDir().mkpath(folder);
    QString filter;
    const QString path = Dialogs::savePath(window, kChartExportDialogTitle, folder,
                                           kXlsFilter + QStringLiteral(";;") + kXlsxFilter, &filter, true);
    if (path.isEmpty())
        return;
    const TableFormat format = formatForPath(path, filter, TableFormat::Xls);
    const TableWriteResult result = writeTableFile(ListTable(table, 0), format, path);
    if (result.status == TableWrite::Written)
        Launcher::openFile(path);
    else if (result.status == TableWrite::TooManyRows)
        refuseTooManyRows(window, format, table.rows.size(), {TableFormat::Xls, TableFormat::Xlsx});
    else if (result.status == TableWrite::Failed)
        reportFailure(window, result, path);
}
