// Printing the journal list from the main window, end to end, at 100,000 and 1,000,000 records:
// "打印本页" → the report's settings window ready, "打印预览" → the first preview page shown; the
// longest stall of the user-interface thread meanwhile; the list's texts taken for printing (on
// a worker) against a bare loop on another thread that copies the same texts; the free print sheet
// and its pagination against copying its texts.
//
//     print_bench [records]        (default both 100000 and 1000000)

#include "BenchSupport.h"
#include "app/MainWindow.h"
#include "journal/JournalModel.h"
#include "journal/JournalRowStore.h"
#include "print/FreePrintSheet.h"
#include "print/ReleaseOnWorker.h"
#include "print/ReportSettingsWindow.h"
#include "print/SheetLayout.h"
#include "print/SheetPreviewDialog.h"
#include "storage/Database.h"
#include "widgets/Messages.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

constexpr int kRounds = 3;
double g_worstRatio = 0;

void line(const char* name, double ours, double best, const char* target) {
    const double ratio = ours / std::max(best, 1e-9);
    g_worstRatio = std::max(g_worstRatio, ratio);
    std::printf("%s: ours %.3f s, best %.3f s, ratio %.2f   (target %s)\n", name, ours, best, ratio, target);
    std::fflush(stdout);
}

// The longest gap between the ticks of a 5 ms timer on the user-interface thread.
class StallWatch {
public:
    StallWatch() {
        m_ticker.setInterval(5);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_ticker.start();
    }
    double stop() {
        tick();
        m_ticker.stop();
        return double(m_longest) / 1000.0;
    }

private:
    void tick() {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Lets the event loop run until done() or ten minutes.
template <typename Done> bool waitFor(Done done) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 600000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents);
        // Rests between rounds of events, as the program's own loop does, instead of taking a
        // core from the workers.
        QThread::msleep(1);
    }
    return true;
}

SheetPreviewDialog* openPreview() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* preview = qobject_cast<SheetPreviewDialog*>(w); preview && preview->isVisible())
            return preview;
    }
    return nullptr;
}

// The same texts as the snapshot, copied one after another into one text in a plain loop, on a
// thread of its own as the snapshot runs on a worker.
double bareTexts(const JournalRowStore& rows, int columns, const QString& timeMode, size_t* cells) {
    double seconds = 0;
    std::thread worker([&] {
        QElapsedTimer timer;
        timer.start();
        QString copy;
        size_t n = 0;
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < columns; ++c, ++n)
                copy += rows.text(r, c, timeMode);
        }
        *cells = n;
        seconds = bench::seconds(timer);
    });
    worker.join();
    return seconds;
}

void measure(int records) {
    bench::Installation installation;
    if (!installation.ok) {
        std::puts("cannot create the database");
        return;
    }
    AppState& state = installation.state;
    state.ledgerId = installation.addLedger(QStringLiteral("家庭账本"));
    QRandomGenerator rng(20240601);
    {
        Transaction t(state.mainDb);
        bench::fillJournal(state.mainDb, state.ledgerId, records, rng);
        t.commit();
    }

    MainWindow main(state);
    main.resize(1100, 700);
    main.show();
    waitFor([&] { return !main.isBusy(); });
    main.runPeriod(JournalPeriod::All);
    waitFor([&] { return !main.isBusy(); });
    const JournalRowStore& rows = main.journalModel()->store();
    std::printf("%d records listed\n", rows.size());
    QAction* printAction = main.findChild<QAction*>(QStringLiteral("printAction"));

    // The snapshot on its worker, end to end, against the same texts copied in a plain loop.
    double ours = 1e9, bare = 1e9, stall = 0;
    size_t cells = 0;
    StallWatch watch;
    for (int round = 0; round < kRounds; ++round) {
        bare = std::min(bare, bareTexts(rows, main.journalModel()->columnCount(), state.timeMode, &cells));
        std::shared_ptr<PrintSourceGrid> grid;
        QElapsedTimer timer;
        watch.start();
        timer.start();
        main.takePrintSnapshot(0, [&grid](std::shared_ptr<PrintSourceGrid> g) { grid = std::move(g); });
        waitFor([&] { return grid != nullptr; });
        ours = std::min(ours, bench::seconds(timer));
        stall = std::max(stall, watch.stop());
        if (grid->cells.size() != cells)
            std::printf("  !! cells differ: snapshot %zu, bare %zu\n", grid->cells.size(), cells);
        // As the printing windows do.
        releaseOnWorker(grid);
    }
    const QByteArray name = QByteArray::number(records) + " rows, the list's texts for printing";
    line(name.constData(), ours, bare, "1.5");
    std::printf("  longest UI stall %.0f ms   (target 50)\n", stall * 1000);

    // The report: "打印本页" → settings window, "打印预览" → first preview page.
    state.printMode = QStringLiteral("b");
    double ready = 1e9, firstPage = 1e9;
    stall = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        watch.start();
        timer.start();
        printAction->trigger();
        ReportSettingsWindow* settings = nullptr;
        waitFor([&] {
            for (ReportSettingsWindow* w : main.findChildren<ReportSettingsWindow*>()) {
                if (w->isVisible())
                    settings = w;
            }
            return settings != nullptr;
        });
        ready = std::min(ready, bench::seconds(timer));
        timer.restart();
        settings->findChild<QPushButton*>(QStringLiteral("previewButton"))->click();
        SheetPreviewDialog* preview = nullptr;
        // Offscreen nothing is shown on a screen: the first page counts as shown once painted, which
        // one grab does.
        waitFor([&] { return (preview = openPreview()) != nullptr; });
        if (preview->grab().isNull() || preview->paintedPageCount() == 0)
            std::printf("  !! preview not painted\n");
        firstPage = std::min(firstPage, bench::seconds(timer));
        stall = std::max(stall, watch.stop());
        preview->close();
        waitFor([&] { return openPreview() == nullptr && !main.isBusy(); });
    }
    std::printf("%d rows, report settings window ready: %.3f s   (target: answers within 0.05 s)\n", records, ready);
    std::printf("%d rows, first preview page after 打印预览: %.3f s   (target 0.5 s at 100,000 rows)\n", records,
                firstPage);
    std::printf("  longest UI stall %.0f ms   (target 50)\n", stall * 1000);
    if (ready > 0.05 || stall > 0.05 || (records <= 100000 && firstPage > 0.5))
        std::printf("  !! above target\n");

    // The free print sheet and its pagination (its worker's part) against copying its texts.
    std::shared_ptr<PrintSourceGrid> grid;
    main.takePrintSnapshot(1, [&grid](std::shared_ptr<PrintSourceGrid> g) { grid = std::move(g); });
    waitFor([&] { return grid != nullptr; });
    QVector<int> columns;
    for (int c = 0; c < grid->columnCount(); ++c)
        columns.append(c);
    FreePrintOptions options;
    options.title = QStringLiteral("Orvinta记账本");
    double sheetTime = 1e9, copyTime = 1e9;
    int pages = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        PackedTexts copy;
        for (int r = 0; r < grid->rowCount(); ++r) {
            for (int c = 0; c < grid->columnCount(); ++c)
                copy.append(grid->text(r, c));
        }
        copyTime = std::min(copyTime, bench::seconds(timer));
        timer.restart();
        const PrintSheet sheet = FreePrintSheet::build(*grid, columns, options);
        pages = layoutSheet(sheet).pageCount();
        sheetTime = std::min(sheetTime, bench::seconds(timer));
    }
    std::printf("%d rows, free print sheet + pagination: %.3f s for %d pages (copying its texts %.3f s)\n", records,
                sheetTime, pages, copyTime);
}

} // namespace

int main(int argc, char** argv) {
    QList<int> counts{100000, 1000000};
    if (argc > 1)
        counts = {std::max(1000, atoi(argv[1]))};
    char arg0[] = "print_bench";
    char arg1[] = "1000";
    char* args[] = {arg0, arg1, nullptr};
    int count = 2;
    // Only the application and the platform of the run; each count makes its own installation.
    bench::Run run(count, args);
    Messages::setTestMode(true);
    for (int records : counts)
        measure(records);
    std::printf("worst ratio %.2f\n", g_worstRatio);
    return 0;
}
