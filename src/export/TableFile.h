#pragma once

#include <QString>
#include <atomic>

class ExportTable;
class QIODevice;

enum class TableFormat { Xls, Csv, Xlsx };

// Shared between the writing thread and the window that shows how far it got.
struct ExportProgress {
    std::atomic<qint64> rowsDone{0};
    std::atomic<bool> cancel{false};
};

enum class TableWrite { Written, Cancelled, TooManyRows, Failed };

struct TableWriteResult {
    TableWrite status = TableWrite::Failed;
    QString error; // why the file could not be written
};

// The save dialogs' filters, one per format.
inline const QString kXlsFilter = QStringLiteral("XLS表格 (*.xls)");
inline const QString kCsvFilter = QStringLiteral("CSV表格 (*.csv)");
inline const QString kXlsxFilter = QStringLiteral("XLSX表格 (*.xlsx)");

// Rows a file of the format can hold, the title row included.
qint64 maxTableRows(TableFormat format);
// The format for a chosen path: its suffix when that names one (in any case), else the filter
// the user selected, else fallback.
TableFormat formatForPath(const QString& path, const QString& selectedFilter, TableFormat fallback);

// The streams behind the files; false when the device refused a write or the export was cancelled.
// XLS: BOF, CODEPAGE, title row and rows as LABEL/BLANK records, EOF (the caller checks the rows fit).
bool writeXls(const ExportTable& table, QIODevice& device, ExportProgress* progress = nullptr);
// CSV: titles as they are, cells cleaned; nothing at all for a table without columns or rows.
bool writeCsv(const ExportTable& table, QIODevice& device, ExportProgress* progress = nullptr);

// Writes the table (title row first) to the path. The path is replaced only by a complete file
// that is on the disk: after a failure or a cancel the old file is as it was and nothing is left
// beside it. A new file gets the permissions the user's umask gives, a replaced one keeps its own.
// XLSX: numbers, amounts and times typed, other cells texts; the title row bold and frozen, an
// autofilter over the table, column widths from the list's.
TableWriteResult writeTableFile(const ExportTable& table, TableFormat format, const QString& path,
                                ExportProgress* progress = nullptr);
