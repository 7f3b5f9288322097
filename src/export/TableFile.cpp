#include "export/TableFile.h"

#include "export/CsvText.h"
#include "export/ExportTable.h"
#include "export/GbkTable.h"
#include "export/XlsWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <xlsxwriter.h>

#include <cstdio>

namespace {

// Output is gathered and handed to the device in pieces of about this size.
constexpr qsizetype kFlushBytes = qsizetype(1) << 20;
// XLSX keeps at most this many characters in a cell.
constexpr qsizetype kMaxXlsxCellUnits = 32767;

class Sink {
public:
    explicit Sink(QIODevice& device) : m_device(device) { m_buffer.reserve(kFlushBytes + 4096); }
    QByteArray& buffer() { return m_buffer; }
    bool flushIfFull() { return m_buffer.size() < kFlushBytes || flush(); }
    bool flush() {
        const bool ok = m_buffer.isEmpty() || m_device.write(m_buffer) == m_buffer.size();
        m_buffer.resize(0);
        return ok;
    }

private:
    QIODevice& m_device;
    QByteArray m_buffer;
};

bool cancelled(const ExportProgress* progress) {
    return progress && progress->cancel.load(std::memory_order_relaxed);
}

void rowDone(ExportProgress* progress) {
    if (progress)
        progress->rowsDone.fetch_add(1, std::memory_order_relaxed);
}

void appendXlsCell(QByteArray& out, quint16 row, quint16 column, const QString& text, QByteArray& scratch) {
    if (text.isEmpty()) {
        XlsRecords::appendBlank(out, row, column);
        return;
    }
    scratch.resize(0);
    GbkTable::append(scratch, text);
    XlsRecords::appendLabel(out, row, column, scratch.constData(), scratch.size());
}

TableWriteResult failed(const QString& error) {
    return {TableWrite::Failed, error};
}

QString suffixOf(TableFormat format) {
    switch (format) {
    case TableFormat::Xls:
        return QStringLiteral("xls");
    case TableFormat::Csv:
        return QStringLiteral("csv");
    case TableFormat::Xlsx:
        return QStringLiteral("xlsx");
    }
    return {};
}

QByteArray xlsxCellText(QString text) {
    if (text.size() > kMaxXlsxCellUnits) {
        qsizetype keep = kMaxXlsxCellUnits;
        if (text.at(keep - 1).isHighSurrogate())
            --keep;
        text.truncate(keep);
    }
    return text.toUtf8();
}

TableWriteResult writeXlsx(const ExportTable& table, const QString& path, ExportProgress* progress) {
    const QFileInfo target(path);
    if (target.exists() && (target.isDir() || !target.isWritable()))
        return failed(QStringLiteral("文件“%1”不可写").arg(path));

    // Written beside the target under a passing name, then moved over it in one step.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        return failed(temp.errorString());
    const QString tempPath = temp.fileName();
    temp.close();
    const QByteArray nativeTemp = QFile::encodeName(tempPath);

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(nativeTemp.constData(), &options);
    if (!book)
        return failed(QStringLiteral("无法创建XLSX表格"));
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);

    const int columns = table.columnCount();
    for (int c = 0; c < columns; ++c) {
        // Pixels of the list to the spreadsheet's width in characters of its default font.
        const int pixels = table.width(c);
        if (pixels > 0)
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), pixels > 12 ? (pixels - 5) / 7.0 : pixels / 12.0,
                                 nullptr);
    }
    for (int c = 0; c < columns; ++c) {
        const QString title = table.title(c);
        if (!title.isEmpty())
            worksheet_write_string(sheet, 0, lxw_col_t(c), xlsxCellText(title).constData(), bold);
    }
    bool stopped = false;
    const qint64 rows = table.rowCount();
    for (qint64 r = 0; r < rows && !stopped; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QString text = table.cell(r, c);
            if (!text.isEmpty())
                worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), xlsxCellText(text).constData(), nullptr);
        }
        rowDone(progress);
        stopped = cancelled(progress);
    }
    const lxw_error closed = workbook_close(book);
    if (stopped)
        return {TableWrite::Cancelled, {}};
    if (closed != LXW_NO_ERROR)
        return failed(QString::fromUtf8(lxw_strerror(closed)));

    QFile written(tempPath);
    written.setPermissions(target.exists()
                               ? QFile::permissions(path)
                               : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (std::rename(nativeTemp.constData(), QFile::encodeName(path).constData()) != 0)
        return failed(QStringLiteral("无法替换文件“%1”").arg(path));
    temp.setAutoRemove(false);
    return {TableWrite::Written, {}};
}

} // namespace

qint64 maxTableRows(TableFormat format) {
    switch (format) {
    case TableFormat::Xls:
        return XlsRecords::kMaxRows;
    case TableFormat::Xlsx:
        return 1048576;
    case TableFormat::Csv:
        break;
    }
    return std::numeric_limits<qint64>::max();
}

TableFormat formatForPath(const QString& path, const QString& selectedFilter, TableFormat fallback) {
    const QString suffix = QFileInfo(path).suffix();
    for (TableFormat format : {TableFormat::Xls, TableFormat::Csv, TableFormat::Xlsx}) {
        if (suffix.compare(suffixOf(format), Qt::CaseInsensitive) == 0)
            return format;
    }
    if (selectedFilter == kXlsFilter)
        return TableFormat::Xls;
    if (selectedFilter == kCsvFilter)
        return TableFormat::Csv;
    if (selectedFilter == kXlsxFilter)
        return TableFormat::Xlsx;
    return fallback;
}

QString pathWithSuffix(const QString& path, TableFormat format) {
    if (!QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QLatin1Char('.') + suffixOf(format);
}

bool writeXls(const ExportTable& table, QIODevice& device, ExportProgress* progress) {
    Sink sink(device);
    QByteArray& out = sink.buffer();
    QByteArray scratch;
    XlsRecords::appendBof(out);
    XlsRecords::appendCodePage(out);
    const int columns = table.columnCount();
    for (int c = 0; c < columns; ++c)
        appendXlsCell(out, 0, quint16(c), table.title(c), scratch);
    const qint64 rows = table.rowCount();
    for (qint64 r = 0; r < rows; ++r) {
        const quint16 fileRow = quint16(r + 1);
        for (int c = 0; c < columns; ++c)
            appendXlsCell(out, fileRow, quint16(c), table.cell(r, c), scratch);
        rowDone(progress);
        if (!sink.flushIfFull() || cancelled(progress))
            return false;
    }
    XlsRecords::appendEof(out);
    return sink.flush();
}

bool writeCsv(const ExportTable& table, QIODevice& device, ExportProgress* progress) {
    const int columns = table.columnCount();
    const qint64 rows = table.rowCount();
    if (columns == 0 || rows == 0)
        return true;
    Sink sink(device);
    QByteArray& out = sink.buffer();
    for (int c = 0; c < columns; ++c) {
        if (c > 0)
            out.append(',');
        GbkTable::append(out, table.title(c));
    }
    out.append("\r\n", 2);
    for (qint64 r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                out.append(',');
            appendCsvField(out, table.cell(r, c));
        }
        out.append("\r\n", 2);
        rowDone(progress);
        if (!sink.flushIfFull() || cancelled(progress))
            return false;
    }
    return sink.flush();
}

TableWriteResult writeTableFile(const ExportTable& table, TableFormat format, const QString& path,
                                ExportProgress* progress) {
    if (table.rowCount() + 1 > maxTableRows(format) ||
        (format == TableFormat::Xls && table.columnCount() > XlsRecords::kMaxColumns))
        return {TableWrite::TooManyRows, {}};
    if (format == TableFormat::Xlsx)
        return writeXlsx(table, path, progress);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    const bool written = format == TableFormat::Xls ? writeXls(table, file, progress) : writeCsv(table, file, progress);
    if (cancelled(progress)) {
        file.cancelWriting();
        return {TableWrite::Cancelled, {}};
    }
    if (!written) {
        const QString error = file.errorString();
        file.cancelWriting();
        return failed(error);
    }
    if (!file.commit())
        return failed(file.errorString());
    return {TableWrite::Written, {}};
}
