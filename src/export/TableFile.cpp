#include "export/TableFile.h"

#include "export/ExportTable.h"
#include "export/GbkTable.h"
#include "export/XlsWriter.h"
#include "storage/DateTimeText.h"
#include "storage/NumberText.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// The bytes gathered before they go to the file in one write.
constexpr qsizetype kBufferBytes = qsizetype(1) << 20;
// The longest text of a value: an amount (kMaxAmountTextBytes), an integer (20) or a time (19).
constexpr qsizetype kMaxValueBytes = 32;
static_assert(kMaxValueBytes >= kMaxAmountTextBytes);
// How many rows ahead of the one being written a table may ask for its cells (ExportTable::readAhead).
constexpr qint64 kReadAheadRows = 32;
// XLSX keeps at most this many characters in a cell.
constexpr qsizetype kMaxXlsxCellUnits = 32767;

bool cancelled(const ExportProgress* progress) {
    return progress && progress->cancel.load(std::memory_order_relaxed);
}

void rowDone(ExportProgress* progress) {
    if (progress)
        progress->rowsDone.fetch_add(1, std::memory_order_relaxed);
}

// Bytes gathered in a buffer of fixed size and written to the device whenever it fills.
class ByteSink {
public:
    explicit ByteSink(QIODevice& device) : m_device(device), m_buffer(kBufferBytes, Qt::Uninitialized) {}

    // Room for n bytes (at most kBufferBytes); advance() says how many were written.
    char* room(qsizetype n) {
        if (kBufferBytes - m_used < n)
            flush();
        return m_buffer.data() + m_used;
    }
    void advance(const char* end) { m_used = end - m_buffer.constData(); }
    void append(const char* data, qsizetype n) {
        if (n > kBufferBytes) {
            flush();
            m_ok = m_ok && m_device.write(data, n) == n;
            return;
        }
        std::memcpy(room(n), data, size_t(n));
        m_used += n;
    }
    // The text's GBK bytes; csv: cleaned as a CSV field.
    void appendGbk(QStringView text, bool csv) {
        const qsizetype most = GbkTable::maxBytes(text);
        if (most <= kBufferBytes) {
            advance(GbkTable::put(room(most), text, csv));
            return;
        }
        QByteArray bytes;
        GbkTable::append(bytes, text, csv);
        append(bytes.constData(), bytes.size());
    }
    // The GBK bytes of a text given as UTF-8; csv: cleaned as a CSV field.
    void appendGbkOfUtf8(QByteArrayView utf8, bool csv) {
        const qsizetype most = GbkTable::maxBytesOfUtf8(utf8);
        if (most <= kBufferBytes)
            advance(GbkTable::putUtf8(room(most), utf8, csv));
        else
            appendGbk(QString::fromUtf8(utf8), csv);
    }
    bool flush() {
        if (m_ok && m_used > 0)
            m_ok = m_device.write(m_buffer.constData(), m_used) == m_used;
        m_used = 0;
        return m_ok;
    }

private:
    QIODevice& m_device;
    QByteArray m_buffer;
    qsizetype m_used = 0;
    bool m_ok = true;
};

// The bytes of each keyed text of a table, encoded at its first cell; lives for one export.
// Bounded so that a list of very many or very long distinct texts cannot make it large: what
// does not fit is encoded cell by cell as before.
class KeyedTexts {
public:
    explicit KeyedTexts(bool csv) : m_csv(csv) {}

    // The cell's bytes (cleaned for CSV); false when the cell is not to be taken from here.
    bool find(const ExportCell& cell, QByteArrayView& bytes) {
        if (cell.type != ExportCell::Type::Text || cell.key == 0 || cell.key >= kMaxKeys)
            return false;
        if (cell.key >= m_spans.size())
            m_spans.resize(size_t(cell.key) + 1);
        Span& span = m_spans[cell.key];
        if (span.size == kUnknown) {
            const qsizetype most = GbkTable::maxBytes(cell.text);
            if (most > kMaxTextBytes || m_bytes.size() + most > kMaxTotalBytes)
                return false;
            span.start = quint32(m_bytes.size());
            GbkTable::append(m_bytes, cell.text, m_csv);
            span.size = quint32(m_bytes.size() - span.start);
        }
        bytes = QByteArrayView(m_bytes.constData() + span.start, span.size);
        return true;
    }

private:
    static constexpr quint32 kMaxKeys = quint32(1) << 20;
    static constexpr qsizetype kMaxTextBytes = 64 * 1024;
    static constexpr qsizetype kMaxTotalBytes = 8 * 1024 * 1024;
    static constexpr quint32 kUnknown = 0xFFFFFFFF;
    struct Span {
        quint32 start = 0;
        quint32 size = kUnknown;
    };
    std::vector<Span> m_spans; // by key
    QByteArray m_bytes;
    bool m_csv;
};

struct TimeFields {
    int year, month, day, hour, minute, second;
};

TimeFields unpackTime(qint64 packed) {
    return {int(packed / 10000000000LL), int(packed / 100000000 % 100), int(packed / 1000000 % 100),
            int(packed / 10000 % 100),   int(packed / 100 % 100),       int(packed % 100)};
}

// A time packed as yyyyMMddHHmmss, as "yyyy-MM-dd HH:mm:ss" or its date alone: as the list shows it.
char* putTime(char* p, qint64 packed, bool dateOnly) {
    const TimeFields t = unpackTime(packed);
    putDigitPair(p, unsigned(t.year / 100 % 100));
    putDigitPair(p + 2, unsigned(t.year % 100));
    p[4] = '-';
    putDigitPair(p + 5, unsigned(t.month));
    p[7] = '-';
    putDigitPair(p + 8, unsigned(t.day));
    if (dateOnly)
        return p + 10;
    p[10] = ' ';
    putDigitPair(p + 11, unsigned(t.hour));
    p[13] = ':';
    putDigitPair(p + 14, unsigned(t.minute));
    p[16] = ':';
    putDigitPair(p + 17, unsigned(t.second));
    return p + 19;
}

// The text of a cell that holds a value, in ASCII (kMaxValueBytes of room); its end.
char* putValue(char* p, const ExportCell& cell) {
    switch (cell.type) {
    case ExportCell::Type::Integer:
        return putInteger(p, cell.integer);
    case ExportCell::Type::Amount:
        return putAmountText(p, cell.amount);
    case ExportCell::Type::DateTime:
    case ExportCell::Type::Date:
        return putTime(p, cell.integer, cell.type == ExportCell::Type::Date);
    case ExportCell::Type::Text:
    case ExportCell::Type::Utf8Text:
        break;
    }
    return p;
}

// A cell's bytes as a CSV field.
void appendCsvCell(ByteSink& out, const ExportCell& cell, KeyedTexts& keyed) {
    QByteArrayView bytes;
    if (keyed.find(cell, bytes))
        out.append(bytes.data(), bytes.size());
    else if (cell.type == ExportCell::Type::Text)
        out.appendGbk(cell.text, true);
    else if (cell.type == ExportCell::Type::Utf8Text)
        out.appendGbkOfUtf8(cell.utf8, true);
    else
        out.advance(putValue(out.room(kMaxValueBytes), cell));
}

void appendXlsCell(ByteSink& out, quint16 row, quint16 column, const ExportCell& cell, KeyedTexts& keyed) {
    QByteArrayView bytes;
    if (keyed.find(cell, bytes)) {
        char* header = out.room(XlsRecords::kLabelHeaderBytes + bytes.size());
        char* text = header + XlsRecords::kLabelHeaderBytes;
        std::memcpy(text, bytes.data(), size_t(bytes.size()));
        out.advance(XlsRecords::finishCell(header, text + bytes.size(), row, column));
        return;
    }
    const bool utf8 = cell.type == ExportCell::Type::Utf8Text;
    const qsizetype most =
        XlsRecords::kLabelHeaderBytes + (cell.type == ExportCell::Type::Text ? GbkTable::maxBytes(cell.text)
                                         : utf8                              ? GbkTable::maxBytesOfUtf8(cell.utf8)
                                                                             : kMaxValueBytes);
    if (most > kBufferBytes) {
        const QByteArray gbk = GbkTable::encode(cell.textValue());
        QByteArray record;
        XlsRecords::appendLabel(record, row, column, gbk.constData(), gbk.size());
        out.append(record.constData(), record.size());
        return;
    }
    char* header = out.room(most);
    char* text = header + XlsRecords::kLabelHeaderBytes;
    const char* end = cell.type == ExportCell::Type::Text ? GbkTable::put(text, cell.text, false)
                      : utf8                              ? GbkTable::putUtf8(text, cell.utf8, false)
                                                          : putValue(text, cell);
    out.advance(XlsRecords::finishCell(header, end, row, column));
}

bool putXls(const ExportTable& table, ByteSink& out, ExportProgress* progress) {
    QByteArray head;
    XlsRecords::appendBof(head);
    XlsRecords::appendCodePage(head);
    out.append(head.constData(), head.size());
    const int columns = table.columnCount();
    KeyedTexts keyed(false);
    ExportCell cell;
    for (int c = 0; c < columns; ++c) {
        cell.setText(table.columns().at(c).title);
        appendXlsCell(out, 0, quint16(c), cell, keyed);
    }
    const qint64 rows = table.rowCount();
    for (qint64 r = 0; r < rows && !cancelled(progress); ++r) {
        table.readAhead(r + kReadAheadRows);
        for (int c = 0; c < columns; ++c) {
            table.cell(r, c, cell);
            appendXlsCell(out, quint16(r + 1), quint16(c), cell, keyed);
        }
        rowDone(progress);
    }
    QByteArray eof;
    XlsRecords::appendEof(eof);
    out.append(eof.constData(), eof.size());
    return out.flush() && !cancelled(progress);
}

bool putCsv(const ExportTable& table, ByteSink& out, ExportProgress* progress) {
    const int columns = table.columnCount();
    const qint64 rows = table.rowCount();
    if (columns == 0 || rows == 0)
        return out.flush();
    for (int c = 0; c < columns; ++c) {
        if (c > 0)
            out.append(",", 1);
        out.appendGbk(table.columns().at(c).title, false);
    }
    out.append("\r\n", 2);
    KeyedTexts keyed(true);
    ExportCell cell;
    for (qint64 r = 0; r < rows && !cancelled(progress); ++r) {
        table.readAhead(r + kReadAheadRows);
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                out.append(",", 1);
            table.cell(r, c, cell);
            appendCsvCell(out, cell, keyed);
        }
        out.append("\r\n", 2);
        rowDone(progress);
    }
    return out.flush() && !cancelled(progress);
}

TableWriteResult failed(const QString& error) {
    return {TableWrite::Failed, error};
}

// Written and flushed bytes reach the disk; QSaveFile::commit syncs too but ignores the result.
bool syncToDisk(QFileDevice& file, QString* error) {
    if (!file.flush()) {
        *error = file.errorString();
        return false;
    }
#ifdef Q_OS_WIN
    const int synced = _commit(file.handle());
#else
    const int synced = ::fsync(file.handle());
#endif
    if (synced != 0) {
        *error = qt_error_string(errno);
        return false;
    }
    return true;
}

// CSV and XLS: streamed into a QSaveFile, which renames its temporary file over the path.
template <typename Put> TableWriteResult saveStream(const QString& path, ExportProgress* progress, const Put& put) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed(file.errorString());
    bool written = false;
    {
        ByteSink out(file);
        written = put(out);
    }
    if (cancelled(progress)) {
        file.cancelWriting();
        return {TableWrite::Cancelled, {}};
    }
    QString error;
    if (!written || !syncToDisk(file, &error)) {
        if (error.isEmpty())
            error = file.errorString();
        file.cancelWriting();
        return failed(error);
    }
    if (!file.commit())
        return failed(file.errorString());
    return {TableWrite::Written, {}};
}

// A typed column's text read back as the value it shows; false for any other text.
bool valueFromText(ColumnKind kind, const QString& text, ExportCell& cell) {
    bool ok = false;
    switch (kind) {
    case ColumnKind::Integer:
        cell.integer = text.toLongLong(&ok);
        cell.type = ExportCell::Type::Integer;
        return ok;
    case ColumnKind::Amount:
        cell.amount = text.toDouble(&ok);
        cell.type = ExportCell::Type::Amount;
        return ok && std::isfinite(cell.amount);
    case ColumnKind::DateTime:
        cell.integer = text.size() == 19 ? packDateTimeText(text.toLatin1().constData(), 19) : 0;
        cell.type = ExportCell::Type::DateTime;
        return cell.integer > 0;
    case ColumnKind::Date: {
        // The date, and after a blank what the list adds to it (the weekday).
        if (text.size() < 10 || (text.size() > 10 && text.at(10) != QLatin1Char(' ')))
            return false;
        const QByteArray time = text.left(10).toLatin1() + " 00:00:00";
        cell.integer = packDateTimeText(time.constData(), 19);
        cell.type = ExportCell::Type::Date;
        return cell.integer > 0;
    }
    case ColumnKind::Text:
        break;
    }
    return false;
}

// A spreadsheet's date-time of a packed time; false for times it cannot hold or that do not exist.
bool spreadsheetTime(qint64 packed, lxw_datetime& time) {
    const TimeFields t = unpackTime(packed);
    if (t.year < 1900 || !QDate::isValid(t.year, t.month, t.day) || !QTime::isValid(t.hour, t.minute, t.second))
        return false;
    time = {t.year, t.month, t.day, t.hour, t.minute, double(t.second)};
    return true;
}

QByteArray xlsxText(const QString& text) {
    if (text.size() <= kMaxXlsxCellUnits)
        return text.toUtf8();
    qsizetype keep = kMaxXlsxCellUnits;
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep).toUtf8();
}

struct XlsxFormats {
    lxw_format* title = nullptr;
    lxw_format* amount = nullptr;
    lxw_format* dateTime = nullptr;
    lxw_format* date = nullptr;
};

// Writes a value as a number or date-time; false, nothing written, for one a spreadsheet cannot hold.
bool writeXlsxValue(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const ExportCell& cell,
                    const XlsxFormats& formats, lxw_error& error) {
    lxw_datetime time{};
    switch (cell.type) {
    case ExportCell::Type::Integer:
        // Above 2^53 a double would show another number.
        if (std::llabs(cell.integer) > (qint64(1) << 53))
            return false;
        error = worksheet_write_number(sheet, row, column, double(cell.integer), nullptr);
        return true;
    case ExportCell::Type::Amount:
        if (!std::isfinite(cell.amount))
            return false;
        error = worksheet_write_number(sheet, row, column, cell.amount, formats.amount);
        return true;
    case ExportCell::Type::DateTime:
    case ExportCell::Type::Date:
        if (!spreadsheetTime(cell.integer, time))
            return false;
        error = worksheet_write_datetime(sheet, row, column, &time,
                                         cell.type == ExportCell::Type::Date ? formats.date : formats.dateTime);
        return true;
    case ExportCell::Type::Text:
    case ExportCell::Type::Utf8Text:
        break;
    }
    return false;
}

lxw_error writeXlsxCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, ColumnKind kind, const ExportCell& cell,
                        const XlsxFormats& formats) {
    lxw_error error = LXW_NO_ERROR;
    const bool utf8 = cell.type == ExportCell::Type::Utf8Text;
    if (cell.type != ExportCell::Type::Text && !utf8) {
        if (writeXlsxValue(sheet, row, column, cell, formats, error))
            return error;
        // The text the list shows for it.
        char value[kMaxValueBytes + 1];
        *putValue(value, cell) = '\0';
        return worksheet_write_string(sheet, row, column, value, nullptr);
    }
    // Malformed UTF-8 is read as the list reads it, so that the file gets well-formed text.
    const QString decoded = utf8 ? QString::fromUtf8(cell.utf8) : QString();
    const QString& text = utf8 ? decoded : cell.text;
    if (text.isEmpty())
        return LXW_NO_ERROR;
    // A remark such as "=1+1" is a text like any other: only typed columns hold values.
    ExportCell value;
    if (valueFromText(kind, text, value) && writeXlsxValue(sheet, row, column, value, formats, error))
        return error;
    return worksheet_write_string(sheet, row, column, xlsxText(text).constData(), nullptr);
}

QString xlsxError(lxw_error error) {
    return QStringLiteral("XLSX表格写入出错：%1").arg(QString::fromUtf8(lxw_strerror(error)));
}

// The workbook written by libxlsxwriter to the path (a new file of ours), its temporary files in
// folder.
TableWriteResult writeWorkbook(const ExportTable& table, const QByteArray& path, const QByteArray& folder,
                               ExportProgress* progress) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(folder.constData());
    lxw_workbook* book = workbook_new_opt(path.constData(), &options);
    if (!book)
        return failed(xlsxError(LXW_ERROR_MEMORY_MALLOC_FAILED));
    lxw_error error = LXW_NO_ERROR;
    const auto check = [&error](lxw_error e) {
        if (error == LXW_NO_ERROR)
            error = e;
        return error == LXW_NO_ERROR;
    };
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    XlsxFormats formats{workbook_add_format(book), workbook_add_format(book), workbook_add_format(book),
                        workbook_add_format(book)};
    if (!sheet || !formats.title || !formats.amount || !formats.dateTime || !formats.date) {
        workbook_close(book);
        return failed(xlsxError(LXW_ERROR_MEMORY_MALLOC_FAILED));
    }
    format_set_bold(formats.title);
    format_set_num_format(formats.amount, "0.00");
    format_set_num_format(formats.dateTime, "yyyy-mm-dd hh:mm:ss");
    format_set_num_format(formats.date, "yyyy-mm-dd");

    const QList<ExportColumn>& columns = table.columns();
    const auto columnCount = lxw_col_t(columns.size());
    const qint64 rows = table.rowCount();
    for (lxw_col_t c = 0; c < columnCount && error == LXW_NO_ERROR; ++c) {
        // Pixels of the list to the spreadsheet's width in characters of its default font.
        const int pixels = columns.at(c).width;
        if (pixels > 0)
            check(worksheet_set_column(sheet, c, c, pixels > 12 ? (pixels - 5) / 7.0 : pixels / 12.0, nullptr));
    }
    if (columnCount > 0) {
        worksheet_freeze_panes(sheet, 1, 0);
        check(worksheet_autofilter(sheet, 0, 0, lxw_row_t(rows), columnCount - 1));
    }
    for (lxw_col_t c = 0; c < columnCount && error == LXW_NO_ERROR; ++c) {
        if (!columns.at(c).title.isEmpty())
            check(worksheet_write_string(sheet, 0, c, xlsxText(columns.at(c).title).constData(), formats.title));
    }
    ExportCell cell;
    for (qint64 r = 0; r < rows && error == LXW_NO_ERROR && !cancelled(progress); ++r) {
        for (lxw_col_t c = 0; c < columnCount; ++c) {
            table.cell(r, int(c), cell);
            if (!check(writeXlsxCell(sheet, lxw_row_t(r + 1), c, columns.at(c).kind, cell, formats)))
                break;
        }
        rowDone(progress);
    }
    // Closing also frees the workbook, so it is closed whatever happened before.
    check(workbook_close(book));
    if (cancelled(progress))
        return {TableWrite::Cancelled, {}};
    if (error != LXW_NO_ERROR)
        return failed(xlsxError(error));
    return {TableWrite::Written, {}};
}

quint32 wordAt(const QByteArray& bytes, qsizetype at, int size) {
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

// Whether the worksheet in the written XLSX ends as a worksheet ends. libxlsxwriter does not check
// its writes to its own temporary files: one cut short by a full disk or a size limit would be
// packed as it is, and the file would lose its last rows without an error.
bool worksheetComplete(QFile& file) {
    constexpr qsizetype kEndRecordBytes = 22;
    const qint64 size = file.size();
    if (size < kEndRecordBytes || !file.seek(size - kEndRecordBytes))
        return false;
    // libxlsxwriter writes no archive comment: the end record is the file's last bytes.
    const QByteArray end = file.read(kEndRecordBytes);
    if (end.size() != kEndRecordBytes || wordAt(end, 0, 4) != 0x06054b50 || !file.seek(wordAt(end, 16, 4)))
        return false;
    const QByteArray directory = file.read(wordAt(end, 12, 4));
    const QByteArray name("xl/worksheets/sheet1.xml");
    qsizetype at = 0;
    while (at + 46 <= directory.size() && wordAt(directory, at, 4) == 0x02014b50 &&
           directory.mid(at + 46, wordAt(directory, at + 28, 2)) != name)
        at += 46 + wordAt(directory, at + 28, 2) + wordAt(directory, at + 30, 2) + wordAt(directory, at + 32, 2);
    if (at + 46 > directory.size() || wordAt(directory, at, 4) != 0x02014b50 || wordAt(directory, at + 10, 2) != 8)
        return false;
    const quint32 crc = wordAt(directory, at + 16, 4);
    qint64 packed = wordAt(directory, at + 20, 4);
    const quint32 unpacked = wordAt(directory, at + 24, 4);
    const QByteArray local = file.seek(wordAt(directory, at + 42, 4)) ? file.read(30) : QByteArray();
    if (local.size() != 30 || wordAt(local, 0, 4) != 0x04034b50 ||
        !file.seek(file.pos() + wordAt(local, 26, 2) + wordAt(local, 28, 2)))
        return false;

    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    QByteArray in(64 * 1024, Qt::Uninitialized);
    QByteArray out(64 * 1024, Qt::Uninitialized);
    QByteArray tail;
    uLong sum = crc32(0, nullptr, 0);
    int status = Z_OK;
    while (status == Z_OK && packed > 0) {
        const qint64 read = file.read(in.data(), std::min<qint64>(packed, in.size()));
        if (read <= 0)
            break;
        packed -= read;
        stream.next_in = reinterpret_cast<Bytef*>(in.data());
        stream.avail_in = uInt(read);
        while (status == Z_OK && stream.avail_in > 0) {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = uInt(out.size());
            status = inflate(&stream, Z_NO_FLUSH);
            const auto made = qsizetype(out.size() - stream.avail_out);
            sum = crc32(sum, reinterpret_cast<const Bytef*>(out.constData()), uInt(made));
            tail = tail.append(out.constData(), made).right(32);
        }
    }
    const bool whole = status == Z_STREAM_END && stream.total_out == unpacked && sum == crc;
    inflateEnd(&stream);
    return whole && tail.trimmed().endsWith("</worksheet>");
}

// XLSX: libxlsxwriter writes a file by its name, so the replacing is done here as QSaveFile does
// it: a new file beside the target, synced, then renamed over it.
TableWriteResult writeXlsx(const ExportTable& table, const QString& path, ExportProgress* progress) {
    const QFileInfo target(path);
    if (target.isDir())
        return failed(QStringLiteral("“%1”是一个文件夹").arg(path));
    if (target.exists() && !target.isWritable())
        return failed(QStringLiteral("文件“%1”不可写").arg(path));
    QFile temp;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp.setFileName(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                         QStringLiteral(".%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        // Created here, so that a new file gets the permissions the umask gives.
        if (temp.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !temp.exists())
            break;
    }
    if (!temp.isOpen())
        return failed(temp.errorString());
    const auto discard = [&temp](const QString& error) {
        temp.remove();
        return failed(error);
    };
    if (target.exists() && !temp.setPermissions(target.permissions()))
        return discard(temp.errorString());
    temp.close();

    const TableWriteResult written =
        writeWorkbook(table, QFile::encodeName(temp.fileName()), QFile::encodeName(target.absolutePath()), progress);
    if (written.status != TableWrite::Written) {
        temp.remove();
        return written;
    }
    QString error;
    if (!temp.open(QIODevice::ReadWrite) || !syncToDisk(temp, &error))
        return discard(error.isEmpty() ? temp.errorString() : error);
    if (!worksheetComplete(temp))
        return discard(QStringLiteral("XLSX表格没有写完整，可能是磁盘已满"));
    temp.close();
    std::error_code renamed;
    std::filesystem::rename(QFile::encodeName(temp.fileName()).toStdString(),
                            QFile::encodeName(target.absoluteFilePath()).toStdString(), renamed);
    if (renamed)
        return discard(QString::fromLocal8Bit(renamed.message()));
    return {TableWrite::Written, {}};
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

bool writeXls(const ExportTable& table, QIODevice& device, ExportProgress* progress) {
    ByteSink out(device);
    return putXls(table, out, progress);
}

bool writeCsv(const ExportTable& table, QIODevice& device, ExportProgress* progress) {
    ByteSink out(device);
    return putCsv(table, out, progress);
}

TableWriteResult writeTableFile(const ExportTable& table, TableFormat format, const QString& path,
                                ExportProgress* progress) {
    if (table.rowCount() + 1 > maxTableRows(format) ||
        (format == TableFormat::Xls && table.columnCount() > XlsRecords::kMaxColumns) ||
        (format == TableFormat::Xlsx && table.columnCount() > LXW_COL_MAX))
        return {TableWrite::TooManyRows, {}};
    switch (format) {
    case TableFormat::Xls:
        return saveStream(path, progress, [&](ByteSink& out) { return putXls(table, out, progress); });
    case TableFormat::Csv:
        return saveStream(path, progress, [&](ByteSink& out) { return putCsv(table, out, progress); });
    case TableFormat::Xlsx:
        break;
    }
    return writeXlsx(table, path, progress);
}
