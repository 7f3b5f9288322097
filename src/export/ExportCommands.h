#pragma once

#include "export/ExportTable.h"
#include "export/TableFile.h"

#include <QList>
#include <QString>

struct AppState;
class QWidget;

inline const QString kExportDialogTitle = QStringLiteral("Orvinta记账本导出表格");
inline const QString kChartExportDialogTitle = QStringLiteral("保存为XLS表格");
inline const QString kExportSucceeded = QStringLiteral("导出表格成功！");
inline const QString kExportLogName = QStringLiteral("导出表格");
inline const QString kLoanExportLogPrefix = QStringLiteral("导出借款表格：");

// The formats the journal and loan exports offer.
inline const QList<TableFormat> kListFormats{TableFormat::Xls, TableFormat::Csv, TableFormat::Xlsx};

// The save dialog of the journal and loan exports (XLS, CSV, XLSX); a name typed without a suffix
// gets the chosen format's before the dialog asks about replacing a file. Empty when cancelled.
QString chooseExportPath(QWidget* window, TableFormat* format);
// The refusal of a list too long for the format, naming the offered formats that can hold it;
// rows: data rows (the title row comes on top).
void refuseTooManyRows(QWidget* window, TableFormat format, qint64 rows, const QList<TableFormat>& offered);
// After the journal or loan export: the log entry and the success message, or the failure.
// True when the file was written.
bool reportExport(QWidget* window, AppState& state, const TableWriteResult& result, TableFormat format, qint64 rows,
                  const QString& path, const QString& logText);

// The loan register's "导出表格": its list (id column first) as XLS, CSV or XLSX. The snapshot is
// taken on the user-interface thread by the caller.
void exportLoanList(QWidget* window, AppState& state, const ListSnapshot& list);
// The comparison chart's "导出表格": its table, every column, saved under the run directory's
// "XLS" folder and then opened with the system's program for it. No message on success, no log.
void exportChartTable(QWidget* window, const AppState& state, const ListSnapshot& table);
