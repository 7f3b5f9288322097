// Backups of a database of a million records. The copy (SQLite's backup API into a temporary file,
// flushed to disk and renamed) against `cp` of the same file followed by fsync, and against a
// plain copy in large blocks followed by fsync, whichever is faster; the check of the copy
// (PRAGMA quick_check), which the copy also runs, is shown apart. Then the backup window over 30
// backups of that size: the time to the first rows, to the first row checked and to the last, and
// the longest stall of the user-interface thread.
//
//     backup_bench [records]     (default 1000000; a second ledger gets a tenth of that)
//
// Needs room for 32 copies of the database in the temporary folder (about 7 GB at a million).

#include "BenchSupport.h"
#include "admin/BackupModel.h"
#include "admin/BackupWindow.h"
#include "app/Startup.h"
#include "storage/AppState.h"
#include "storage/Backups.h"
#include "storage/Database.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr int kRounds = 3;
constexpr int kListedBackups = 30;

// Flushes a written file to disk, as the copy does before it takes its name.
bool syncFile(const QString& path) {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#else
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.flush();
#endif
}

double cpAndSync(const QString& from, const QString& to) {
    QFile::remove(to);
    QElapsedTimer timer;
    timer.start();
    if (QProcess::execute(QStringLiteral("cp"), {from, to}) != 0 || !syncFile(to))
        return 1e9;
    return bench::seconds(timer);
}

double blockCopyAndSync(const QString& from, const QString& to) {
    QFile::remove(to);
    QElapsedTimer timer;
    timer.start();
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return 1e9;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 n; (n = in.read(block.data(), block.size())) > 0;) {
        if (out.write(block.constData(), n) != n)
            return 1e9;
    }
    out.close();
    if (!syncFile(to))
        return 1e9;
    return bench::seconds(timer);
}

struct Listing {
    double firstRows = -1;
    double firstChecked = -1;
    double allChecked = -1;
    double longestStall = 0;
    int rows = 0;
    int sound = 0;
};

// What the window does when it opens: the list from the folder, then each copy opened and checked.
Listing openWindow(AppState& state) {
    Listing l;
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        l.longestStall = std::max(l.longestStall, double(now - lastTick) / 1e9);
        lastTick = now;
    });
    ticker.start();
    BackupWindow window(state, BackupWindow::Mode::SignedIn);
    BackupModel* model = window.model();
    QEventLoop loop;
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] {
        if (l.firstRows < 0 && model->rowCount() > 0)
            l.firstRows = double(clock.nsecsElapsed()) / 1e9;
    });
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&] {
        if (l.firstChecked < 0)
            l.firstChecked = double(clock.nsecsElapsed()) / 1e9;
    });
    QObject::connect(&window, &BackupWindow::listingFinished, &loop, &QEventLoop::quit);
    window.show();
    loop.exec();
    l.allChecked = double(clock.nsecsElapsed()) / 1e9;
    ticker.stop();
    l.rows = model->rowCount();
    for (int row = 0; row < l.rows; ++row)
        l.sound += model->state(row) == BackupModel::State::Sound ? 1 : 0;
    return l;
}

} // namespace

int main(int argc, char** argv) {
    bench::Run run(argc, argv);
    if (!run.installation.ok) {
        std::puts("cannot create the database");
        return 1;
    }
    bench::fillTwoLedgers(run);
    AppState& state = run.installation.state;
    const QString dir = run.installation.dir.path() + QStringLiteral("/data_bak");
    const QString live = state.mainDbPath();
    QDir().mkpath(dir);
    std::printf("database %.1f MB\n", double(QFileInfo(live).size()) / (1024.0 * 1024.0));

    double worstRatio = 0;
    double ours = 1e9;
    double check = 1e9;
    double whole = 1e9;
    double floorCp = 1e9;
    double floorBlocks = 1e9;
    QString firstCopy;
    for (int round = 0; round < kRounds; ++round) {
        floorCp = std::min(floorCp, cpAndSync(live, dir + QStringLiteral("/floor.cp")));
        floorBlocks = std::min(floorBlocks, blockCopyAndSync(live, dir + QStringLiteral("/floor.blocks")));
        QElapsedTimer timer;
        timer.start();
        const QDateTime stamp(QDate(2024, 1, 1), QTime(0, 0, round));
        const Backups::Made made = Backups::make(state.mainDb, dir, stamp, {0, false, {}});
        const double seconds = bench::seconds(timer);
        if (made.outcome != Backups::Made::Outcome::Made) {
            std::printf("  !! the copy failed: %s\n", qPrintable(made.error));
            return 1;
        }
        if (firstCopy.isEmpty())
            firstCopy = made.path;
        whole = std::min(whole, seconds);
        check = std::min(check, double(made.checkNsecs) / 1e9);
        ours = std::min(ours, seconds - double(made.checkNsecs) / 1e9);
    }
    QFile::remove(dir + QStringLiteral("/floor.cp"));
    QFile::remove(dir + QStringLiteral("/floor.blocks"));
    const double best = std::min(floorCp, floorBlocks);
    const double ratio = ours / best;
    worstRatio = std::max(worstRatio, ratio);
    std::printf("copy: ours %.3f s, best %.3f s, ratio %.2f   (target 1.5; cp + fsync %.3f s, 1 MB blocks + fsync "
                "%.3f s)\n",
                ours, best, ratio, floorCp, floorBlocks);
    std::printf("  check of the copy (quick_check): %.3f s; the whole backup %.3f s\n", check, whole);

    // A close without changes only compares the fingerprint.
    {
        QElapsedTimer timer;
        timer.start();
        const Backups::Made again =
            Backups::make(state.mainDb, dir, QDateTime(QDate(2024, 1, 2), QTime(0, 0)), {0, true, {}});
        std::printf("unchanged close: %.4f s (%s)\n", bench::seconds(timer),
                    again.outcome == Backups::Made::Outcome::Unchanged ? "no copy" : "!! copied");
    }

    // The copies the window lists: one backup under the names of 30 different days.
    const QString seed = dir + QStringLiteral("/seed");
    QFile::rename(firstCopy, seed);
    for (const Backups::Entry& e : Backups::list(dir))
        QFile::remove(e.path);
    for (int i = 0; i < kListedBackups; ++i)
        QFile::copy(seed,
                    dir + QLatin1Char('/') + Backups::fileName(QDateTime(QDate(2024, 2, 1), QTime(0, 0)).addDays(i)));
    QFile::remove(seed);
    Listing listing;
    for (int round = 0; round < 2; ++round) {
        const Listing l = openWindow(state);
        if (round == 0 || l.firstRows < listing.firstRows)
            listing = l;
        listing.longestStall = std::max(listing.longestStall, l.longestStall);
    }
    if (listing.rows != kListedBackups || listing.sound != kListedBackups)
        std::printf("  !! %d rows listed, %d sound (expected %d)\n", listing.rows, listing.sound, kListedBackups);
    std::printf("listing %d backups: first rows %.3f s (target 1), first row checked %.3f s, all checked %.3f s, "
                "longest UI stall %.0f ms (target 50)\n",
                listing.rows, listing.firstRows, listing.firstChecked, listing.allChecked, listing.longestStall * 1000);
    std::printf("worst ratio %.2f\n", worstRatio);
    Startup::endOfRun(state);
    return 0;
}
