// Printing the journal list: the free print sheet and its pagination for a list of 100,000
// records against a bare loop that copies the same texts, the first page of the preview, a jump
// to the last page, and the memory the sheet takes above the list.
//
//     print_bench [records]        (default 100000)

#include "BenchSupport.h"
#include "journal/JournalFilter.h"
#include "journal/JournalLoader.h"
#include "journal/JournalModel.h"
#include "journal/JournalPeriods.h"
#include "journal/JournalQuery.h"
#include "journal/JournalSort.h"
#include "print/FreePrintSheet.h"
#include "print/ModelPrintSource.h"
#include "print/SheetLayout.h"
#include "print/SheetPreviewDialog.h"
#include "storage/Database.h"

#include <QEventLoop>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>

namespace {

constexpr int kRounds = 5;

size_t heapInUse() {
    return mallinfo2().uordblks + mallinfo2().hblkhd;
}

// The floor: the texts of the chosen columns copied into one flat array.
double bareCopy(const PrintSourceGrid& grid, const QVector<int>& columns, size_t* cells) {
    QElapsedTimer timer;
    timer.start();
    std::vector<QString> copy;
    copy.reserve(size_t(grid.rowCount()) * size_t(columns.size()));
    for (int r = 0; r < grid.rowCount(); ++r)
        for (int c : columns)
            copy.push_back(grid.text(r, c));
    *cells = copy.size();
    return bench::seconds(timer);
}

double g_worstRatio = 0;

void line(const char* name, double ours, double best, const char* target) {
    const double ratio = ours / std::max(best, 1e-9);
    g_worstRatio = std::max(g_worstRatio, ratio);
    std::printf("%s: ours %.3f s, best %.3f s, ratio %.2f   (target %s)\n", name, ours, best, ratio, target);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    // A hundred thousand records unless told otherwise.
    int records = 100000;
    if (argc > 1)
        records = std::max(1000, atoi(argv[1]));
    char arg0[] = "print_bench";
    char* args[] = {arg0, nullptr};
    int count = 1;
    bench::Run run(count, args);
    if (!run.installation.ok) {
        std::puts("cannot create the database");
        return 1;
    }
    AppState& state = run.installation.state;
    state.ledgerId = run.installation.addLedger(QStringLiteral("家庭账本"));
    QRandomGenerator rng(20240601);
    {
        Transaction t(state.mainDb);
        bench::fillJournal(state.mainDb, state.ledgerId, records, rng);
        t.commit();
    }

    JournalModel model(state);
    bench::loadWholeJournal(state, model);
    const size_t heapBefore = heapInUse();
    QElapsedTimer timer;
    timer.start();
    const std::shared_ptr<const PrintSourceGrid> grid = printSourceFromModel(model, 1);
    const double snapshot = bench::seconds(timer);
    QVector<int> columns;
    for (int c = 0; c < grid->columnCount(); ++c)
        columns.append(c);
    std::printf("list: %d rows × %d columns; snapshot of the list's texts %.3f s\n", grid->rowCount(),
                int(columns.size()), snapshot);

    // Sheet and pagination (what "打印预览" builds on its worker) against copying the texts.
    FreePrintOptions options;
    options.title = QStringLiteral("Orvinta记账本");
    double ours = 1e9, bare = 1e9;
    size_t cells = 0;
    int pages = 0;
    std::shared_ptr<PrintSheet> sheet;
    for (int round = 0; round < kRounds; ++round) {
        bare = std::min(bare, bareCopy(*grid, columns, &cells));
        sheet.reset();
        timer.restart();
        sheet = std::make_shared<PrintSheet>(FreePrintSheet::build(*grid, columns, options));
        pages = layoutSheet(*sheet).pageCount();
        ours = std::min(ours, bench::seconds(timer));
    }
    if (size_t(sheet->rowCount() - FreePrintSheet::kFirstDataRow) * size_t(columns.size()) != cells)
        std::printf("  !! cells differ: sheet %d rows, copy %zu cells\n", sheet->rowCount(), cells);
    line("sheet model + pagination", ours, bare, "≤ 1.5 s");
    std::printf("  %d pages; %.3f s against the 1.5 s target\n", pages, ours);

    // Memory of snapshot and sheet above the list.
    const size_t heapAfter = heapInUse();
    const double perCell = double(heapAfter - heapBefore) / double(cells);
    std::printf("memory above the list: %.0f bytes per cell (snapshot + sheet; sheet's own count %.0f)   "
                "(target ≤ 200)\n",
                perCell, double(sheet->memoryBytes()) / double(cells));
    if (perCell > 200)
        std::printf("  !! memory above target\n");

    // First preview page: layout, window and the first paint.
    double first = 1e9, last = 1e9;
    int painted = 0;
    for (int round = 0; round < kRounds; ++round) {
        timer.restart();
        auto preview = std::make_unique<SheetPreviewDialog>(sheet);
        preview->show();
        const QPixmap shot = preview->grab();
        first = std::min(first, bench::seconds(timer));
        painted = preview->paintedPageCount();
        timer.restart();
        preview->showPage(preview->pageCount() - 1);
        const QPixmap end = preview->grab();
        last = std::min(last, bench::seconds(timer));
        if (shot.isNull() || end.isNull())
            std::printf("  !! preview not painted\n");
    }
    std::printf("first preview page: %.3f s, %d page(s) painted of %d   (target ≤ 0.5 s)\n", first, painted, pages);
    std::printf("jump to the last page: %.3f s\n", last);
    if (first > 0.5)
        std::printf("  !! first page above target\n");
    std::printf("worst ratio %.2f\n", g_worstRatio);
    return 0;
}
