// Export of the journal list at a million records: CSV and XLSX of the whole list and XLS of its
// first 65,535 rows, written on a worker from the picture the main window takes of its list.
// Each against its floor in the same run:
//   CSV, XLS: the same bytes, encoded beforehand, written the same safe way (a temporary file,
//             flushed to disk, moved over the target) in one piece;
//   XLSX:     libxlsxwriter called directly in constant-memory mode with the same UTF-8 strings,
//             prepared beforehand.
// Also: memory the export takes above the loaded list (target 64 MB), the time the picture takes
// on the user-interface thread and the longest stall of that thread while the worker writes.
//
//     export_bench [records [format]]        (default 1000000 and all three; format: CSV, XLS or XLSX)

#include "BenchSupport.h"
#include "app/Startup.h"
#include "export/JournalTable.h"
#include "export/TableFile.h"
#include "export/XlsWriter.h"
#include "journal/JournalFilter.h"
#include "journal/JournalLoader.h"
#include "journal/JournalModel.h"
#include "journal/JournalPeriods.h"
#include "journal/JournalQuery.h"
#include "journal/JournalSort.h"
#include "storage/AppState.h"
#include "storage/Database.h"

#include <xlsxwriter.h>

#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QSaveFile>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRounds = 3;

// The first rows of a table only.
class FirstRows : public ExportTable {
public:
    FirstRows(const ExportTable& table, qint64 rows) : m_table(table), m_rows(std::min(rows, table.rowCount())) {}
    int columnCount() const override { return m_table.columnCount(); }
    QString title(int column) const override { return m_table.title(column); }
    int width(int column) const override { return m_table.width(column); }
    qint64 rowCount() const override { return m_rows; }
    QString cell(qint64 row, int column) const override { return m_table.cell(row, column); }
    std::unique_ptr<Encoder> encoder() const override { return m_table.encoder(); }

private:
    const ExportTable& m_table;
    qint64 m_rows;
};

struct Measured {
    double seconds = 0;
    double pictureSeconds = 0; // on the user-interface thread
    double longestStall = 0;
    size_t peakExtraBytes = 0; // resident memory above the loaded list
    bool written = false;
};

// What the main window does: the picture on this thread, the writing on a worker, this thread
// answering a 5 ms timer meanwhile.
Measured exportOnce(const JournalModel& model, TableFormat format, qint64 rowLimit, const QString& path) {
    Measured m;
    const size_t before = bench::residentBytes();
    QElapsedTimer total;
    total.start();
    QStringList titles;
    QList<int> widths{0, 60, 150, 150, 100, 100, 150, 125, 300};
    for (int c = 0; c < model.columnCount(); ++c)
        titles.append(model.headerData(c, Qt::Horizontal).toString());
    auto table = std::make_unique<JournalTable>(model.store(), titles, widths, QStringLiteral("a"));
    m.pictureSeconds = bench::seconds(total);
    const FirstRows rows(*table, rowLimit);

    QFutureWatcher<TableWriteResult> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<TableWriteResult>::finished, &loop, &QEventLoop::quit);
    QTimer ticker;
    ticker.setInterval(5);
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longest = 0;
    size_t peak = before;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
        peak = std::max(peak, bench::residentBytes());
    });
    ticker.start();
    watcher.setFuture(QtConcurrent::run([&rows, format, path] { return writeTableFile(rows, format, path); }));
    loop.exec();
    ticker.stop();
    m.seconds = bench::seconds(total);
    m.longestStall = std::max(double(longest) / 1e9, m.pictureSeconds);
    m.peakExtraBytes = peak > before ? peak - before : 0;
    m.written = watcher.result().status == TableWrite::Written;
    return m;
}

double writeBytesFloor(const QByteArray& bytes, const QString& path) {
    QElapsedTimer t;
    t.start();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        std::puts("  !! floor could not write");
    return bench::seconds(t);
}

// All cells' UTF-8 strings, NUL-ended, one after another; the title row first.
struct Strings {
    QByteArray text;
    std::vector<qsizetype> starts; // per cell, row by row
    int columns = 0;
};

Strings prepareStrings(const ExportTable& table) {
    Strings s;
    s.columns = table.columnCount();
    auto add = [&s](const QString& cell) {
        s.starts.push_back(s.text.size());
        s.text.append(cell.toUtf8());
        s.text.append('\0');
    };
    for (int c = 0; c < s.columns; ++c)
        add(table.title(c));
    for (qint64 r = 0; r < table.rowCount(); ++r)
        for (int c = 0; c < s.columns; ++c)
            add(table.cell(r, c));
    return s;
}

double xlsxFloor(const Strings& s, const QString& path) {
    QElapsedTimer t;
    t.start();
    const QByteArray name = QFile::encodeName(path);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(name.constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    const size_t cells = s.starts.size();
    for (size_t i = 0; i < cells; ++i) {
        const char* text = s.text.constData() + s.starts[i];
        if (*text)
            worksheet_write_string(sheet, lxw_row_t(i / size_t(s.columns)), lxw_col_t(i % size_t(s.columns)), text,
                                   i < size_t(s.columns) ? bold : nullptr);
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        std::puts("  !! floor could not write");
    return bench::seconds(t);
}

double g_worstRatio = 0;

void report(const char* name, const Measured& ours, double floor, qint64 rows) {
    const double ratio = ours.seconds / floor;
    g_worstRatio = std::max(g_worstRatio, ratio);
    std::printf("%s: ours %.3f s, floor %.3f s, ratio %.2f   (target 1.5; %lld rows, picture %.1f ms, "
                "longest UI stall %.0f ms, memory +%.1f MB)\n",
                name, ours.seconds, floor, ratio, static_cast<long long>(rows), ours.pictureSeconds * 1000,
                ours.longestStall * 1000, double(ours.peakExtraBytes) / 1048576.0);
    if (!ours.written)
        std::puts("  !! our export failed");
    std::fflush(stdout);
}

// The fastest of the rounds, with the most memory and the longest stall any of them had.
void keepBest(Measured& result, const Measured& m) {
    const size_t peak = std::max(result.peakExtraBytes, m.peakExtraBytes);
    const double stall = std::max(result.longestStall, m.longestStall);
    if (m.seconds < result.seconds)
        result = m;
    result.peakExtraBytes = peak;
    result.longestStall = stall;
}

Measured best(const JournalModel& model, TableFormat format, qint64 rows, const QString& path) {
    Measured result;
    result.seconds = 1e9;
    for (int round = 0; round < kRounds; ++round)
        keepBest(result, exportOnce(model, format, rows, path));
    return result;
}

} // namespace

int main(int argc, char** argv) {
    bench::Run run(argc, argv);
    const QByteArray only = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    const auto wanted = [&only](const char* name) { return only.isEmpty() || only == name; };
    if (!run.installation.ok) {
        std::puts("cannot create the database");
        return 1;
    }
    AppState& state = run.installation.state;
    state.ledgerId = run.installation.addLedger(QStringLiteral("家庭账本"));
    QElapsedTimer timer;
    timer.start();
    QRandomGenerator rng(20240601);
    {
        Transaction t(state.mainDb);
        bench::fillJournal(state.mainDb, state.ledgerId, run.records, rng);
        t.commit();
    }
    std::printf("filled %d records in %.1f s\n", run.records, bench::seconds(timer));

    JournalModel model(state);
    bench::loadWholeJournal(state, model);
    const qint64 rows = model.rowCount();
    std::printf("list: %lld rows, %.1f MB of rows and texts\n", static_cast<long long>(rows),
                double(model.store().memoryBytes()) / 1048576.0);

    const QString dir = run.installation.dir.path();
    const QString ours = dir + QStringLiteral("/ours");
    const QString floorPath = dir + QStringLiteral("/floor");
    size_t worstMemory = 0;
    double worstStall = 0;

    const auto fileFloor = [&](const char* name, TableFormat format, qint64 limit) {
        if (!wanted(name))
            return;
        // Rounds of ours and of the floor take turns, so that both meet the disk in the same moods.
        Measured m;
        m.seconds = 1e9;
        keepBest(m, exportOnce(model, format, limit, ours));
        QFile written(ours);
        written.open(QIODevice::ReadOnly);
        const QByteArray bytes = written.readAll();
        written.close();
        double floor = 1e9;
        for (int round = 0; round < kRounds; ++round) {
            floor = std::min(floor, writeBytesFloor(bytes, floorPath));
            if (round + 1 < kRounds)
                keepBest(m, exportOnce(model, format, limit, ours));
        }
        report(name, m, floor, std::min(rows, limit));
        std::printf("  %.1f MB written\n", double(bytes.size()) / 1048576.0);
        worstMemory = std::max(worstMemory, m.peakExtraBytes);
        worstStall = std::max(worstStall, m.longestStall);
    };
    fileFloor("CSV", TableFormat::Csv, rows);
    fileFloor("XLS", TableFormat::Xls, XlsRecords::kMaxRows - 1);

    if (wanted("XLSX")) {
        const Measured m = best(model, TableFormat::Xlsx, rows, ours + QStringLiteral(".xlsx"));
        const QStringList titles = [&] {
            QStringList t;
            for (int c = 0; c < model.columnCount(); ++c)
                t.append(model.headerData(c, Qt::Horizontal).toString());
            return t;
        }();
        const JournalTable table(model.store(), titles, {}, QStringLiteral("a"));
        const Strings strings = prepareStrings(table);
        double floor = 1e9;
        for (int round = 0; round < kRounds; ++round)
            floor = std::min(floor, xlsxFloor(strings, floorPath + QStringLiteral(".xlsx")));
        report("XLSX", m, floor, rows);
        worstMemory = std::max(worstMemory, m.peakExtraBytes);
        worstStall = std::max(worstStall, m.longestStall);
    }

    std::printf("memory above the list worst %.1f MB (target 64), longest UI stall %.0f ms (target 50)\n",
                double(worstMemory) / 1048576.0, worstStall * 1000);
    std::printf("worst ratio %.2f\n", g_worstRatio);
    Startup::endOfRun(state);
    return 0;
}
