// Export of the journal list at a million records: CSV and XLSX of the whole list and XLS of its
// first 65,535 rows, written on a worker from the picture the main window takes of its list; then
// the same with ten remarks of 70,000 characters among the first rows.
// Each against its floor in the same run:
//   CSV, XLS: the same bytes, encoded beforehand, written the same safe way (a temporary file,
//             synced to disk, moved over the target) in one piece;            target 3
//   XLSX:     libxlsxwriter called directly in constant-memory mode with the same typed cells
//             (numbers, date-times, UTF-8 strings), prepared beforehand;        target 1.3
// Also: memory the export takes above the loaded list (target 64 MB), the time the picture takes
// on the user-interface thread and the longest stall of that thread while the worker writes
// (target 50 ms).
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
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRounds = 3;

// The first rows of a table only.
class FirstRows : public ExportTable {
public:
    FirstRows(const ExportTable& table, qint64 rows) : m_table(table), m_rows(std::min(rows, table.rowCount())) {
        m_columns = table.columns();
    }
    qint64 rowCount() const override { return m_rows; }
    void cell(qint64 row, int column, ExportCell& out) const override { m_table.cell(row, column, out); }
    void readAhead(qint64 row) const override { m_table.readAhead(row); }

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
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        ::fsync(file.handle()) != 0 || !file.commit())
        std::puts("  !! floor could not write");
    return bench::seconds(t);
}

// All cells as libxlsxwriter takes them, the title row first: strings NUL-ended one after another.
struct TypedCells {
    enum Type : quint8 { Empty, String, Number, Amount, DateTime, Date };
    struct Cell {
        Type type;
        double number;     // Number, Amount
        lxw_datetime time; // DateTime, Date
        qsizetype text;    // String: start in texts
    };
    std::vector<Cell> cells; // row by row
    QByteArray texts;
    int columns = 0;
};

TypedCells prepareCells(const ExportTable& table) {
    TypedCells s;
    s.columns = table.columnCount();
    const auto addText = [&s](const QString& text) {
        if (text.isEmpty()) {
            s.cells.push_back({TypedCells::Empty, 0, {}, 0});
            return;
        }
        s.cells.push_back({TypedCells::String, 0, {}, s.texts.size()});
        s.texts.append(text.left(32767).toUtf8());
        s.texts.append('\0');
    };
    for (const ExportColumn& column : table.columns())
        addText(column.title);
    ExportCell cell;
    for (qint64 r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < s.columns; ++c) {
            table.cell(r, c, cell);
            const qint64 p = cell.integer;
            const lxw_datetime time{int(p / 10000000000LL), int(p / 100000000 % 100), int(p / 1000000 % 100),
                                    int(p / 10000 % 100),   int(p / 100 % 100),       double(p % 100)};
            switch (cell.type) {
            case ExportCell::Type::Integer:
                s.cells.push_back({TypedCells::Number, double(cell.integer), {}, 0});
                break;
            case ExportCell::Type::Amount:
                s.cells.push_back({TypedCells::Amount, cell.amount, {}, 0});
                break;
            case ExportCell::Type::DateTime:
                s.cells.push_back({TypedCells::DateTime, 0, time, 0});
                break;
            case ExportCell::Type::Date:
                s.cells.push_back({TypedCells::Date, 0, time, 0});
                break;
            case ExportCell::Type::Text:
            case ExportCell::Type::Utf8Text:
                addText(cell.textValue());
                break;
            }
        }
    }
    return s;
}

double xlsxFloor(const TypedCells& s, qint64 rows, const QString& path) {
    QElapsedTimer t;
    t.start();
    const QByteArray name = QFile::encodeName(path);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(name.constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* amount = workbook_add_format(book);
    format_set_num_format(amount, "0.00");
    lxw_format* dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_autofilter(sheet, 0, 0, lxw_row_t(rows), lxw_col_t(s.columns - 1));
    const size_t cells = s.cells.size();
    for (size_t i = 0; i < cells; ++i) {
        const auto row = lxw_row_t(i / size_t(s.columns));
        const auto column = lxw_col_t(i % size_t(s.columns));
        const TypedCells::Cell& cell = s.cells[i];
        lxw_datetime time = cell.time;
        switch (cell.type) {
        case TypedCells::Empty:
            break;
        case TypedCells::String:
            worksheet_write_string(sheet, row, column, s.texts.constData() + cell.text, row == 0 ? bold : nullptr);
            break;
        case TypedCells::Number:
            worksheet_write_number(sheet, row, column, cell.number, nullptr);
            break;
        case TypedCells::Amount:
            worksheet_write_number(sheet, row, column, cell.number, amount);
            break;
        case TypedCells::DateTime:
            worksheet_write_datetime(sheet, row, column, &time, dateTime);
            break;
        case TypedCells::Date:
            worksheet_write_datetime(sheet, row, column, &time, date);
            break;
        }
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        std::puts("  !! floor could not write");
    return bench::seconds(t);
}

double g_worstRatio = 0;

void report(const QString& name, const Measured& ours, double floor, double target, qint64 rows) {
    const double ratio = ours.seconds / floor;
    g_worstRatio = std::max(g_worstRatio, ratio);
    std::printf("%s: ours %.3f s, floor %.3f s, ratio %.2f   (target %.1f; %lld rows, picture %.1f ms, "
                "longest UI stall %.0f ms, memory +%.1f MB)\n",
                qPrintable(name), ours.seconds, floor, ratio, target, static_cast<long long>(rows),
                ours.pictureSeconds * 1000, ours.longestStall * 1000, double(ours.peakExtraBytes) / 1048576.0);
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
    const QString dir = run.installation.dir.path();
    const QString ours = dir + QStringLiteral("/ours");
    const QString floorPath = dir + QStringLiteral("/floor");
    size_t worstMemory = 0;
    double worstStall = 0;

    const auto measureAll = [&](const QString& input) {
        const qint64 rows = model.rowCount();
        std::printf("list%s: %lld rows, %.1f MB of rows and texts\n", qPrintable(input), static_cast<long long>(rows),
                    double(model.store().memoryBytes()) / 1048576.0);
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
            report(QLatin1String(name) + input, m, floor, 3, std::min(rows, limit));
            std::printf("  %.1f MB written\n", double(bytes.size()) / 1048576.0);
            worstMemory = std::max(worstMemory, m.peakExtraBytes);
            worstStall = std::max(worstStall, m.longestStall);
        };
        fileFloor("CSV", TableFormat::Csv, rows);
        fileFloor("XLS", TableFormat::Xls, XlsRecords::kMaxRows - 1);

        if (wanted("XLSX")) {
            const Measured m = best(model, TableFormat::Xlsx, rows, ours + QStringLiteral(".xlsx"));
            double floor = 1e9;
            {
                QStringList titles;
                for (int c = 0; c < model.columnCount(); ++c)
                    titles.append(model.headerData(c, Qt::Horizontal).toString());
                const JournalTable table(model.store(), titles, {}, QStringLiteral("a"));
                const TypedCells cells = prepareCells(table);
                for (int round = 0; round < kRounds; ++round)
                    floor = std::min(floor, xlsxFloor(cells, rows, floorPath + QStringLiteral(".xlsx")));
            }
            report(QStringLiteral("XLSX") + input, m, floor, 1.3, rows);
            worstMemory = std::max(worstMemory, m.peakExtraBytes);
            worstStall = std::max(worstStall, m.longestStall);
        }
    };
    measureAll(QString());

    // Ten remarks of 70,000 characters among the first rows of the list.
    {
        Transaction t(state.mainDb);
        const QString remark = bench::randomRemark(rng, 70000).leftJustified(70000, QChar(u'长'));
        for (int row = 0; row < 100 && row < model.rowCount(); row += 10)
            state.mainDb.exec(QStringLiteral("UPDATE main_zvrk SET bs = ? WHERE id = ?"),
                              {remark, model.store().recordId(row)});
        t.commit();
    }
    model.clearRows();
    bench::loadWholeJournal(state, model);
    measureAll(QStringLiteral(", long remarks"));

    std::printf("memory above the list worst %.1f MB (target 64), longest UI stall %.0f ms (target 50)\n",
                double(worstMemory) / 1048576.0, worstStall * 1000);
    std::printf("worst ratio %.2f\n", g_worstRatio);
    Startup::endOfRun(state);
    return 0;
}
