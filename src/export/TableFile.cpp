#include "export/TableFile.h"

#include "export/BufferPool.h"
#include "export/ByteOut.h"
#include "export/ExportTable.h"
#include "export/GbkTable.h"
#include "export/XlsWriter.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QtConcurrent>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Rows are made into bytes this many at a time, two such runs at once.
constexpr qint64 kSegmentRows = 4096;
// Runs made and waiting for their turn to be written, at most.
constexpr qint64 kRunsHeld = 8;
// Rows made first to learn how many bytes a run takes.
constexpr qint64 kSampleRows = 64;
// XLSX keeps at most this many characters in a cell.
constexpr qsizetype kMaxXlsxCellUnits = 32767;

// Bytes written and not yet synced to the disk when a thread of its own syncs them.
constexpr qint64 kFlushBytes = qint64(4) << 20;
// Bytes written and not yet on their way to the disk when the writing thread starts them off.
constexpr qint64 kStartBytes = qint64(1) << 20;

class Sink {
public:
    explicit Sink(QIODevice& device) : m_device(device), m_out(m_buffer) {
#ifdef Q_OS_LINUX
        // The file's bytes go to the disk, and through the disk's cache, while the rest are made,
        // so that the sync that closes the file has little left to wait for. The calls wait for
        // the disk, so a thread of its own makes them. They go through a descriptor of their own:
        // a write error a sync sees is reported once per descriptor, and the file's own sync at the
        // commit must still report it.
        m_file = qobject_cast<QFileDevice*>(&device);
        if (m_file && m_file->handle() >= 0) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_file->handle());
            m_syncHandle = ::open(self.constData(), O_RDONLY | O_CLOEXEC);
            if (m_syncHandle >= 0)
                m_flusher = std::thread([this] { syncWhileWriting(); });
        }
#endif
    }
    ~Sink() {
        finish();
        if (m_flusher.joinable())
            m_flusher.join();
#ifdef Q_OS_LINUX
        if (m_syncHandle >= 0)
            ::close(m_syncHandle);
#endif
    }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    ByteOut& out() {
        return m_out;
    }
    // No more writes: no sync starts after this. One already running goes on beside the file's
    // own closing sync, and is waited for when the sink goes.
    void finish() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_flushable.notify_all();
    }
    bool flush() {
        return write(m_out.data(), m_out.size()) && (m_out.truncate(0), true);
    }
    bool write(const char* data, qsizetype n) {
        if (n == 0)
            return true;
        if (m_device.write(data, n) != n)
            return false;
        if (m_flusher.joinable() && m_file->flush()) {
            bool wake = false;
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_written = m_file->pos();
                wake = m_written - m_synced >= kFlushBytes;
            }
            if (wake)
                m_flushable.notify_one();
#ifdef Q_OS_LINUX
            // Started here, without waiting for them: the thread's next sync then finds them sent.
            if (m_written - m_started >= kStartBytes) {
                sync_file_range(m_syncHandle, m_started, m_written - m_started, SYNC_FILE_RANGE_WRITE);
                m_started = m_written;
            }
#endif
        }
        return true;
    }

private:
    void syncWhileWriting() {
#ifdef Q_OS_LINUX
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            if (m_written - m_synced < kFlushBytes) {
                m_flushable.wait(lock);
                continue;
            }
            const qint64 to = m_written;
            lock.unlock();
            ::fdatasync(m_syncHandle);
            lock.lock();
            m_synced = to;
        }
#endif
    }

    QIODevice& m_device;
    QByteArray m_buffer;
    ByteOut m_out;
    QFileDevice* m_file = nullptr;
    std::thread m_flusher;
    std::mutex m_mutex;
    std::condition_variable m_flushable;
    int m_syncHandle = -1;
    qint64 m_written = 0; // file position after the last write
    qint64 m_synced = 0;  // bytes before this are on the disk
    qint64 m_started = 0; // bytes before this are on their way; the writing thread's own
    bool m_stop = false;
};

bool cancelled(const ExportProgress* progress) {
    return progress && progress->cancel.load(std::memory_order_relaxed);
}

void rowDone(ExportProgress* progress) {
    if (progress)
        progress->rowsDone.fetch_add(1, std::memory_order_relaxed);
}

// Makes the rows into bytes in runs of kSegmentRows on two threads, this one and a pooled one,
// each with an encoder of its own, each taking the next run when free; between its runs this
// thread hands the finished runs to the sink in order, so that making and writing overlap.
// At most kRunsHeld runs wait at once. encodeRow(encoder, out, row) appends one row's bytes.
template <typename EncodeRow>
bool writeRows(const ExportTable& table, Sink& sink, ExportProgress* progress, const EncodeRow& encodeRow) {
    const qint64 rows = table.rowCount();
    const qint64 runs = (rows + kSegmentRows - 1) / kSegmentRows;
    if (!sink.flush())
        return false;
    const std::unique_ptr<ExportTable::Encoder> encoders[2] = {table.encoder(), table.encoder()};
    struct Run {
        BufferPool::Lease buffer;
        bool ready = false;
    };
    Run held[kRunsHeld];
    std::mutex mutex;
    std::condition_variable changed;
    qint64 nextRun = 0;
    qint64 writtenRuns = 0;
    bool stop = false;
    // A run's buffer is made its full size at once, a quarter more than the first rows foretell.
    const qint64 sampleRows = std::min(rows, kSampleRows);
    qsizetype sampleBytes = -1; // under the lock until known

    // Under the lock: the run to make next, -1 when none may start now.
    const auto claim = [&]() -> qint64 {
        if (stop || sampleBytes < 0 || nextRun >= runs || nextRun >= writtenRuns + kRunsHeld)
            return -1;
        return nextRun++;
    };
    const auto make = [&](ExportTable::Encoder& encoder, qint64 run) {
        Run& slot = held[run % kRunsHeld];
        {
            ByteOut out(slot.buffer.bytes());
            out.truncate(0);
            const qint64 end = std::min(rows, (run + 1) * kSegmentRows);
            out.reserve(qsizetype(sampleBytes * (end - run * kSegmentRows) / sampleRows * 5 / 4 + 65536));
            for (qint64 r = run * kSegmentRows; r < end; ++r)
                encodeRow(encoder, out, r);
        }
        {
            const std::lock_guard<std::mutex> lock(mutex);
            slot.ready = true;
        }
        changed.notify_all();
    };

    // The helper uses this frame: it ends before anything returns. It starts before the sample is
    // made, so that it is awake when the sample is done.
    QFuture<void> helper = QtConcurrent::run([&] {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stop && nextRun < runs) {
            const qint64 run = claim();
            if (run < 0) {
                changed.wait(lock);
                continue;
            }
            lock.unlock();
            make(*encoders[1], run);
            lock.lock();
        }
    });
    {
        QByteArray sample;
        ByteOut out(sample);
        for (qint64 r = 0; r < sampleRows; ++r)
            encodeRow(*encoders[0], out, r);
        const std::lock_guard<std::mutex> lock(mutex);
        sampleBytes = out.size();
    }
    changed.notify_all();
    bool written = true;
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (writtenRuns < runs) {
            Run& next = held[writtenRuns % kRunsHeld];
            if (next.ready) {
                lock.unlock();
                written = sink.write(next.buffer.bytes().constData(), next.buffer.bytes().size());
                if (progress)
                    progress->rowsDone.fetch_add(std::min(rows - writtenRuns * kSegmentRows, kSegmentRows),
                                                 std::memory_order_relaxed);
                lock.lock();
                next.ready = false;
                if (!written || cancelled(progress))
                    break;
                ++writtenRuns;
                changed.notify_all();
                continue;
            }
            if (const qint64 run = claim(); run >= 0) {
                lock.unlock();
                make(*encoders[0], run);
                lock.lock();
                continue;
            }
            changed.wait(lock);
        }
        stop = true;
    }
    changed.notify_all();
    helper.waitForFinished();
    return written && !cancelled(progress);
}

void appendTitle(ByteOut& out, const QString& title) {
    out.advance(GbkTable::put(out.room(GbkTable::maxBytes(title)), title, false));
}

// Replacing a file frees its blocks and cached pages within the rename, which for a large file
// takes about as long as writing the new one. While a second name keeps the old file, the rename
// only drops a name; the second name is dropped afterwards on a pooled thread. The path always
// names a whole file, the old or the new one.
class OldFileKeeper {
public:
    explicit OldFileKeeper(const QString& path) {
#ifdef Q_OS_UNIX
        constexpr qint64 kWorthKeeping = qint64(4) << 20;
        const QFileInfo old(path);
        if (!old.isFile() || old.isSymLink() || old.size() < kWorthKeeping)
            return;
        const QByteArray target = QFile::encodeName(old.absoluteFilePath());
        for (int attempt = 0; attempt < 4; ++attempt) {
            const QByteArray name = QFile::encodeName(
                old.absolutePath() + QStringLiteral("/.") + old.fileName() +
                QStringLiteral(".old.%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
            if (::link(target.constData(), name.constData()) == 0) {
                m_name = name;
                return;
            }
            if (errno != EEXIST)
                return;
        }
#else
        (void)path;
#endif
    }
    ~OldFileKeeper() {
#ifdef Q_OS_UNIX
        if (!m_name.isEmpty())
            QThreadPool::globalInstance()->start([name = m_name] { ::unlink(name.constData()); });
#endif
    }
    OldFileKeeper(const OldFileKeeper&) = delete;
    OldFileKeeper& operator=(const OldFileKeeper&) = delete;

private:
    QByteArray m_name;
};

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

namespace {

bool putXls(const ExportTable& table, Sink& sink, ExportProgress* progress) {
    ByteOut& out = sink.out();
    {
        QByteArray head;
        XlsRecords::appendBof(head);
        XlsRecords::appendCodePage(head);
        out.append(head.constData(), head.size());
    }
    const int columns = table.columnCount();
    for (int c = 0; c < columns; ++c) {
        const qsizetype at = out.size();
        out.advance(out.room(XlsRecords::kLabelHeaderBytes) + XlsRecords::kLabelHeaderBytes);
        appendTitle(out, table.title(c));
        XlsRecords::finishCell(out, at, 0, quint16(c));
    }
    const bool written =
        writeRows(table, sink, progress, [columns](ExportTable::Encoder& encoder, ByteOut& out, qint64 r) {
            encoder.appendXlsRow(out, r, columns);
        });
    if (!written)
        return false;
    QByteArray eof;
    XlsRecords::appendEof(eof);
    out.append(eof.constData(), eof.size());
    return sink.flush();
}

bool putCsv(const ExportTable& table, Sink& sink, ExportProgress* progress) {
    const int columns = table.columnCount();
    if (columns == 0 || table.rowCount() == 0)
        return true;
    ByteOut& out = sink.out();
    for (int c = 0; c < columns; ++c) {
        if (c > 0)
            out.append(',');
        appendTitle(out, table.title(c));
    }
    out.append("\r\n", 2);
    const bool written =
        writeRows(table, sink, progress, [columns](ExportTable::Encoder& encoder, ByteOut& out, qint64 r) {
            encoder.appendCsvLine(out, r, columns);
        });
    return written && sink.flush();
}

} // namespace

bool writeXls(const ExportTable& table, QIODevice& device, ExportProgress* progress) {
    Sink sink(device);
    return putXls(table, sink, progress);
}

bool writeCsv(const ExportTable& table, QIODevice& device, ExportProgress* progress) {
    Sink sink(device);
    return putCsv(table, sink, progress);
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
    // The sink goes after the commit: a sync of its own still running overlaps the commit's.
    Sink sink(file);
    const bool written = format == TableFormat::Xls ? putXls(table, sink, progress) : putCsv(table, sink, progress);
    sink.finish();
    if (cancelled(progress)) {
        file.cancelWriting();
        return {TableWrite::Cancelled, {}};
    }
    if (!written) {
        const QString error = file.errorString();
        file.cancelWriting();
        return failed(error);
    }
    const OldFileKeeper keeper(path);
    if (!file.commit())
        return failed(file.errorString());
    return {TableWrite::Written, {}};
}
