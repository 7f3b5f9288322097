#pragma once

#include "export/ExportTable.h"
#include "export/TableFile.h"

#include <QString>

// The drivers from a list's snapshot to a file. The journal and loan lists leave out their first
// column (record ids); the chart table keeps every column.

// XLS through XlsWriter: title row, then the rows, without the first column.
TableWriteResult ListToXls(const ListSnapshot& list, const QString& path);
// The same with every column.
TableWriteResult ListToXlsAllColumns(const ListSnapshot& list, const QString& path);
// The CSV text of the list without its first column; the empty text without columns or rows.
QString ListToCsvText(const ListSnapshot& list);

// The list in the format, firstColumn 1 leaving out the id column; the writer the format asks for.
TableWriteResult writeListFile(const ListSnapshot& list, int firstColumn, TableFormat format, const QString& path);
