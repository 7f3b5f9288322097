// Import at scale: a 1,000,000-row CSV of our own export and a 100,000-row XLSX, each read,
// checked and written through the import window (its workers; this thread answering a 5 ms timer
// meanwhile), against its floor: the bare inserts of the same records in one transaction.
// Targets: CSV 2×, XLSX 5×; memory above the start (once Qt has made its first window, as the
// program has when an import begins) at most 2× the file; longest stall 50 ms.
//
//     import_bench [records [CSV|XLSX]]    (default 1000000 and both, each in a process of its own so
//                                           that one's memory is not counted in the other's; the
//                                           XLSX takes a tenth of the records)

#include "BenchSupport.h"
#include "import/ImportRows.h"
#include "import/ImportValues.h"
#include "import/ImportWindow.h"
#include "storage/Database.h"
#include "storage/Gbk.h"
#include "storage/NumberText.h"
#include "widgets/Messages.h"

#include <sqlite3.h>
#include <xlsxwriter.h>

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// One synthetic journal row. Both file writers and bareInserts take their rows from the same
// vector, so the import window and the floor it is measured against handle identical values.
struct Record {
    QString time, category, account, handler, remark;
    // One of the two stays 0. makeRecords puts 0.01 to 999.99 into income for about one record in
    // five, and into expense otherwise.
    double income = 0, expense = 0;
};

// The records depend on the state of the generator passed in, so main's fixed seed repeats the
// same data for a given count. Adding, removing or reordering draws changes the records that
// follow.
std::vector<Record> makeRecords(int count, QRandomGenerator& rng) {
    std::vector<Record> records;
    records.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Record r;
        // Offsets run from 0 to 3649, so the dates span 2016-01-01 to 2025-12-28.
        const qint64 day = rng.bounded(3650);
        const QDateTime t = QDateTime(QDate(2016, 1, 1).addDays(day), QTime(rng.bounded(24), rng.bounded(60), rng.bounded(60)));
        r.time = t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        r.category = QString::fromUtf8(bench::kCategories[rng.bounded(bench::kCategoryCount)]);
        r.account = QString::fromUtf8(bench::kAccounts[rng.bounded(bench::kAccountCount)]);
        r.handler = QString::fromUtf8(bench::kHandlers[rng.bounded(bench::kHandlerCount)]);
        r.remark = bench::randomRemark(rng, 40);
        (rng.bounded(5) == 0 ? r.income : r.expense) = double(rng.bounded(1, 100000)) / 100.0;
        records.push_back(std::move(r));
    }
    return records;
}

// As our export writes it: GBK, a title row, "," in texts as "，".
QByteArray csvOf(const std::vector<Record>& records) {
    QByteArray out = Gbk::encode(QStringLiteral("序号,时间,类别,收入,支出,收支账户,经手人,备注\r\n"));
    QString line;
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        // Fields are joined without quotes, so a row keeps its eight columns only while no text
        // holds an ASCII comma or a line break.
        line = QString::number(i + 1) + u',' + r.time + u',' + r.category + u',' + amountText(r.income) + u',' +
               amountText(r.expense) + u',' + r.account + u',' + r.handler + u',' + r.remark + QStringLiteral("\r\n");
        // Encoding line by line means that the UTF-16 text of the whole file never sits in memory
        // beside the GBK bytes.
        out += Gbk::encode(line);
    }
    return out;
}

// Writes the first count records, which must not exceed records.size(). Success is known only from
// workbook_close, because the file is put together there.
bool writeXlsx(const std::vector<Record>& records, size_t count, const QString& path) {
    lxw_workbook_options options{};
    // In this mode libxlsxwriter flushes a row once a later one begins and keeps just the current
    // row in memory. Rows must therefore be written from top to bottom, titles first.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    const char* titles[] = {"序号", "时间", "类别", "收入", "支出", "收支账户", "经手人", "备注"};
    for (int c = 0; c < 8; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), titles[c], nullptr);
    for (size_t i = 0; i < count; ++i) {
        const Record& r = records[i];
        // Row 0 holds the titles, so record 0 goes to row 1 and carries the number 1 in its first
        // column.
        const auto row = lxw_row_t(i + 1);
        worksheet_write_number(sheet, row, 0, double(i + 1), nullptr);
        worksheet_write_string(sheet, row, 1, r.time.toUtf8().constData(), nullptr);
        worksheet_write_string(sheet, row, 2, r.category.toUtf8().constData(), nullptr);
        worksheet_write_number(sheet, row, 3, r.income, nullptr);
        worksheet_write_number(sheet, row, 4, r.expense, nullptr);
        worksheet_write_string(sheet, row, 5, r.account.toUtf8().constData(), nullptr);
        worksheet_write_string(sheet, row, 6, r.handler.toUtf8().constData(), nullptr);
        // An empty remark leaves the cell out of the sheet, whereas a zero amount is still written
        // as the number 0.
        if (!r.remark.isEmpty())
            worksheet_write_string(sheet, row, 7, r.remark.toUtf8().constData(), nullptr);
    }
    // Closing also frees the workbook, whether or not it succeeds, so book and sheet must not be
    // used afterwards.
    return workbook_close(book) == LXW_NO_ERROR;
}

// The same records inserted with one prepared statement in one transaction.
double bareInserts(const std::vector<Record>& records, size_t count) {
    // A separate installation gives the floor its own database, so rows imported through the
    // window cannot affect these inserts.
    bench::Installation installation;
    const qint64 ledger = installation.addLedger(QStringLiteral("家庭账本"));
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(installation.state.mainDbPath()).constData(), &db);
    QElapsedTimer t;
    // Timing starts after the ledger exists and the connection is open. It covers preparing the
    // statement, converting the texts to UTF-8, the inserts and the commit.
    t.start();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, bs, userid, ljr) VALUES (?,?,?,?,?,?,?,?)", -1,
                       &stmt, nullptr);
    for (size_t i = 0; i < count; ++i) {
        const Record& r = records[i];
        // The order must match the first six columns of the INSERT: addtime, lb, q1, q2, fl, bs.
        // Amounts are bound as text.
        const QByteArray fields[] = {r.time.toUtf8(),     r.category.toUtf8(), amountText(r.income).toUtf8(),
                                     amountText(r.expense).toUtf8(), r.account.toUtf8(),  r.remark.toUtf8()};
        // SQLite numbers parameters from 1, so fields[5], the remark, goes to the sixth.
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the arrays die at
        // the end of each pass.
        for (int f = 0; f < 6; ++f)
            sqlite3_bind_text(stmt, f + 1, fields[f].constData(), int(fields[f].size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 7, ledger);
        const QByteArray handler = r.handler.toUtf8();
        sqlite3_bind_text(stmt, 8, handler.constData(), int(handler.size()), SQLITE_TRANSIENT);
        sqlite3_step(stmt);
        // A stepped statement must be reset before its parameters can be bound again for the next
        // record.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double seconds = bench::seconds(t);
    sqlite3_close(db);
    return seconds;
}

struct Measured {
    double seconds = 0;
    // In seconds, like the field above; throughWindow converts it from milliseconds.
    double longestStall = 0;
    size_t extraBytes = 0;
    size_t firstWindowBytes = 0; // Qt's own start-up, not counted
    // Set by the window's imported signal, and stays 0 if that signal never comes.
    int imported = 0;
};

// The window reads, checks and writes; this thread answers a 5 ms timer meanwhile.
Measured throughWindow(const QString& path) {
    Measured m;
    bench::Installation installation;
    installation.state.ledgerId = installation.addLedger(QStringLiteral("家庭账本"));
    // In the program the main window is open before any import, so Qt's fonts and style are
    // loaded; the first window of this process would count them as the file's memory.
    const size_t start = bench::residentBytes();
    { ImportWindow warm(installation.state); }
    // The baseline is taken once the warm-up window is destroyed. The records vector is already
    // resident by then, so it does not count as import memory.
    const size_t before = bench::residentBytes();
    // The sizes are unsigned: without the comparison, a process that shrank would wrap round to a
    // huge figure.
    m.firstWindowBytes = before > start ? before - start : 0;
    size_t peak = before;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        // The gap includes the timer's own interval, so an idle thread shows about 5 ms. Ticks at
        // 100 and 130 ms give a stall of 30 ms.
        longest = std::max(longest, now - last);
        last = now;
        peak = std::max(peak, bench::residentBytes());
    });
    ticker.start();
    // Built while the ticker runs, so a slow constructor counts towards the longest stall, though
    // not towards the seconds, which start at openFile.
    ImportWindow window(installation.state);
    QObject::connect(&window, &ImportWindow::imported,
                     [&m](const ImportWindow::Outcome& outcome) { m.imported = outcome.imported; });
    QElapsedTimer total;
    total.start();
    window.openFile(path);
    // WaitForMoreEvents sleeps until something arrives; the running ticker wakes it regularly, so
    // isWorking() is asked again even when the window posts nothing.
    while (window.isWorking())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Stands in for the user's click, once the work begun by openFile has ended. The second loop
    // then waits for the import itself, and the seconds cover both phases.
    window.findChild<QPushButton*>(QStringLiteral("importButton"))->click();
    while (window.isWorking())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    m.seconds = bench::seconds(total);
    ticker.stop();
    m.longestStall = double(longest) / 1000.0;
    m.extraBytes = peak > before ? peak - before : 0;
    return m;
}

// Compares one import with its floor and its limits. With a floor of 1.0 s and a target of 2, an
// import of 2.4 s has ratio 2.40 and prints the warning, while exactly 2.00 passes. The warning is
// output only and does not change the exit status.
void report(const char* name, const Measured& ours, double floor, double target, qint64 fileBytes, size_t rows) {
    const double ratio = ours.seconds / floor;
    std::printf(
        "%s: ours %.3f s, floor %.3f s, ratio %.2f   (target %.0f; %zu rows, %d imported, file %.1f MB, "
        "memory +%.1f MB = %.2f× the file, longest UI stall %.0f ms; Qt's first window +%.1f MB, not counted)\n",
        name, ours.seconds, floor, ratio, target, rows, ours.imported, double(fileBytes) / 1048576.0,
        double(ours.extraBytes) / 1048576.0, double(ours.extraBytes) / double(fileBytes), ours.longestStall * 1000,
        double(ours.firstWindowBytes) / 1048576.0);
    if (ratio > target || ours.extraBytes > size_t(2 * fileBytes) || ours.longestStall > 0.05)
        std::puts("  !! above target");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    // Without a format argument the program acts as the parent: it starts itself once per format,
    // one after the other, and measures nothing itself.
    if (argc <= 2) {
        const QString records = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("1000000");
        int failed = 0;
        for (const char* format : {"CSV", "XLSX"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QString::fromLocal8Bit(argv[0]), {records, QString::fromLatin1(format)});
            // -1 lifts QProcess's default limit of 30 seconds, which a large import could exceed.
            child.waitForFinished(-1);
            // Counts the children with a non-zero exit code; the sum becomes the parent's own
            // status.
            failed += child.exitCode() != 0;
        }
        return failed;
    }
    const QByteArray only = argv[2];
    bench::Run run(argc, argv);
    Messages::setTestMode(true);
    QRandomGenerator rng(20261216);
    const std::vector<Record> records = makeRecords(run.records, rng);
    const QString dir = run.installation.dir.path();

    const QString csv = dir + QStringLiteral("/journal.csv");
    if (only == "CSV") {
        {
            // The inner block closes the file, and so flushes it, before the window opens it and
            // its size is read.
            QFile file(csv);
            if (!file.open(QIODevice::WriteOnly) || file.write(csvOf(records)) < 0)
                std::puts("cannot write the CSV");
        }
        // The window is measured before bareInserts runs, so the floor's memory cannot enter the
        // peak.
        const Measured csvOurs = throughWindow(csv);
        report("CSV", csvOurs, bareInserts(records, records.size()), 2, QFile(csv).size(), records.size());
        return 0;
    }

    // Integer division: 1,000,000 records give 100,000 rows. The floor below inserts this same
    // number, not the whole vector.
    const size_t xlsxRows = records.size() / 10;
    const QString xlsx = dir + QStringLiteral("/journal.xlsx");
    if (!writeXlsx(records, xlsxRows, xlsx))
        std::puts("cannot write the XLSX");
    const Measured xlsxOurs = throughWindow(xlsx);
    report("XLSX", xlsxOurs, bareInserts(records, xlsxRows), 5, QFile(xlsx).size(), xlsxRows);
    return 0;
}
