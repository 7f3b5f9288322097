/*
 * Writes a list snapshot to a file, by one of three routes. XLS is filled cell by cell into an
 * XlsWriter, CSV without the id column is built as one text and saved in GBK, and everything else
 * goes to writeTableFile(). SnapshotTable applies firstColumn in each route, so the loops here
 * count columns from 0.
 */
#include "export/ListExport.h"

#include "export/CsvText.h"
#include "export/GbkTable.h"
#include "export/XlsWriter.h"

#include <QSaveFile>

namespace {

TableWriteResult listToXls(const ListSnapshot& list, int firstColumn, const QString& path) {
    const SnapshotTable table(list, firstColumn);
    if (table.rowCount() + 1 > XlsRecords::kMaxRows)
        return {TableWrite::TooManyRows, {}};
    XlsWriter writer;
    const int columns = table.columnCount();
    writer.SetRowCount(int(table.rowCount()) + 1, false);
    writer.SetColumnCount(columns, false);
    for (int c = 0; c < columns; ++c)
        writer.SetCell(1, c + 1, table.title(c));
    // XlsWriter cells count from 1 and row 1 holds the titles, so snapshot row 0 lands in sheet
    // row 2.
    for (qint64 r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < columns; ++c)
            writer.SetCell(int(r) + 2, c + 1, table.cell(r, c));
    }
    if (!writer.SaveToFile(path))
        return {TableWrite::Failed, writer.errorString()};
    return {TableWrite::Written, {}};
}

TableWriteResult saveBytes(const QByteArray& bytes, const QString& path) {
    QSaveFile file(path);
    // A short write counts as a failure. The target keeps its old content until commit() succeeds.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        // Copied before cancelWriting(), which sets an error of its own.
        const QString error = file.errorString();
        file.cancelWriting();
        return {TableWrite::Failed, error};
    }
    return {TableWrite::Written, {}};
}

} // namespace

TableWriteResult ListToXls(const ListSnapshot& list, const QString& path) {
    return listToXls(list, 1, path);
}

TableWriteResult ListToXlsAllColumns(const ListSnapshot& list, const QString& path) {
    return listToXls(list, 0, path);
}

QString ListToCsvText(const ListSnapshot& list) {
    const SnapshotTable table(list, 1);
    const int columns = table.columnCount();
    if (columns == 0 || table.rowCount() == 0)
        return {};
    QString out;
    for (int c = 0; c < columns; ++c) {
        if (c > 0)
            out.append(QLatin1Char(','));
        // Titles go in as they are; only the cells below pass through cleanCsvField().
        out.append(table.title(c));
    }
    out.append(QLatin1String("\r\n"));
    for (qint64 r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                out.append(QLatin1Char(','));
            out.append(cleanCsvField(table.cell(r, c)));
        }
        out.append(QLatin1String("\r\n"));
    }
    return out;
}

TableWriteResult writeListFile(const ListSnapshot& list, int firstColumn, TableFormat format, const QString& path) {
    if (format == TableFormat::Xls)
        return listToXls(list, firstColumn, path);
    // ListToCsvText() always leaves out the first column, so it serves only firstColumn 1; a CSV
    // with every column takes the general writer below.
    if (format == TableFormat::Csv && firstColumn == 1)
        return saveBytes(GbkTable::encode(ListToCsvText(list)), path);
    return writeTableFile(SnapshotTable(list, firstColumn), format, path);
}
