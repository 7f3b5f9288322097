/*
 * Drives the backup code against real database files and checks what ends up on disk: which names
 * exist, what the copies contain and what the calls report. Tests that need a database build their
 * own Live, the rotation rows each build a temporary folder, and so no row depends on what another
 * left behind. The clock is passed in as an argument, so one fixed time and offsets from it decide
 * the backup names, and the expected names can stand as literals. Content is compared as the text
 * that databaseContent gives for a path, and folders as sorted lists of file names.
 */
#include "app/Startup.h"
#include "storage/Backups.h"
#include "storage/Database.h"
#include "support/BackupFixtures.h"
#include "support/DatabaseContent.h"
#include "support/TestApp.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

namespace {

// Month, day, hour, minute and second all have one digit here, so the name made from it,
// zb_20240305_080709.zvrk, also shows the padding with zeros. Other times are offsets from it: 60
// seconds later gives 080809, one day later 20240306.
const QDateTime kFirst(QDate(2024, 3, 5), QTime(8, 7, 9));

// An installation with a ledger of a few hundred records and a backup folder beside it.
struct Live {
    TestApp app;
    qint64 ledger = 0;
    QString dir;
    // Signing in comes first because the records need the ledger id it returns. The backup folder
    // is only named here; nothing in this constructor creates it.
    Live() {
        ledger = app.signIn();
        addJournalRows(app.state().mainDb, ledger, 300, QStringLiteral("原有"));
        dir = app.runDir() + QStringLiteral("/data_bak");
    }
    // The program's own open connection, not a second one, so a test can see whether that
    // connection survives a restore.
    Database& db() { return app.state().mainDb; }
    // Goes by the file's path and not through db(), so that it shows what the file holds and can
    // be compared with the content of a backup.
    QString content() { return databaseContent(app.state().mainDbPath()); }
    // By default a copy is made even if nothing changed, and keep 0 means that no earlier backup
    // is deleted. Tests of skipping must ask for it.
    Backups::Made make(const QDateTime& now, bool skipUnchanged = false, int keep = 0) {
        return Backups::make(db(), dir, now, {keep, skipUnchanged, {}});
    }
};

// Sorted by name, so the result can be compared with a literal list; the zb_ names come before
// 最近备份.ini. Subfolders are left out.
QStringList fileNames(const QString& dir) {
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

// Opened for reading and writing because the time is set on an open file and write-only mode would
// empty it. False if either step fails.
bool setModified(const QString& path, const QDateTime& time) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

} // namespace

// Qt Test runs a slot ending in _data first, then the slot of the same name once for each row
// added. Column names and types must therefore agree between addColumn and QFETCH.
class TestBackups : public QObject {
    Q_OBJECT
private slots:
    void names_data();
    void names();
    void rotation_data();
    void rotation();
    void copyIsWholeAndChecked();
    void unchangedMakesNoCopy_data();
    void unchangedMakesNoCopy();
    void folderFaults_data();
    void folderFaults();
    void twoCopiesAtOnce();
    void restoreRoundTrip();
    void corruptCopyRefused_data();
    void corruptCopyRefused();
    void brokenLiveReplaced();
};

// An invalid time in the second column means that the name must be refused. The refused names are
// near misses, since whatever passes as a backup's name can later be deleted by rotation.
void TestBackups::names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDateTime>("time");
    QTest::newRow("backup") << "zb_20240305_080709.zvrk" << kFirst;
    QTest::newRow("leap day") << "zb_20240229_235959.zvrk" << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59));
    // 2023 has no 29 February, so matching the digits is not enough: the date itself must exist.
    QTest::newRow("no leap day") << "zb_20230229_120000.zvrk" << QDateTime();
    QTest::newRow("month 13, hour 25") << "zb_20261301_250000.zvrk" << QDateTime();
    QTest::newRow("second 60") << "zb_20240305_080760.zvrk" << QDateTime();
    QTest::newRow("capitals") << "ZB_20240305_080709.zvrk" << QDateTime();
    QTest::newRow("suffix in capitals") << "zb_20240305_080709.ZVRK" << QDateTime();
    QTest::newRow("temporary copy") << "zb_20240305_080709.zvrk.0badf00d.part" << QDateTime();
    QTest::newRow("a digit short") << "zb_2024030_080709.zvrk" << QDateTime();
    // These characters count as digits in Unicode, so a test with QChar::isDigit would let them
    // through; only 0 to 9 may pass.
    QTest::newRow("full-width digits") << "zb_２０２４0305_080709.zvrk" << QDateTime();
    QTest::newRow("set aside") << "已损坏_zb_20240305_080709.zvrk" << QDateTime();
    QTest::newRow("space before") << " zb_20240305_080709.zvrk" << QDateTime();
}

// Checks both directions: the name gives the time, and a valid time gives back exactly the same
// name. Refused names have no time to turn back into a name.
void TestBackups::names() {
    QFETCH(QString, name);
    QFETCH(QDateTime, time);
    QCOMPARE(Backups::timeOfName(name), time);
    if (time.isValid())
        QCOMPARE(Backups::fileName(time), name);
}

// The removed column is compared in order, and that order is newest first among the files deleted.
// An empty spare means that no file is exempt.
void TestBackups::rotation_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("keep");
    QTest::addColumn<QString>("spare");
    QTest::addColumn<QString>("times"); // modification times: "same", "reversed" (oldest name newest) or "names"
    QTest::addColumn<QStringList>("removed");

    // From oldest to newest, with two that differ by a single second and two on either side of a
    // new year.
    const QStringList five{"zb_20240101_000000.zvrk", "zb_20240101_000001.zvrk", "zb_20240102_000000.zvrk",
                           "zb_20241231_235959.zvrk", "zb_20250101_000000.zvrk"};
    // The three newest, 20250101, 20241231 and 20240102, stay. The two from 20240101 go, the one
    // at second 01 before the one at 00.
    QTest::newRow("keep 3 of 5") << five << 3 << ""
                                 << "names" << QStringList{"zb_20240101_000001.zvrk", "zb_20240101_000000.zvrk"};
    QTest::newRow("keep 1") << five << 1 << ""
                            << "names"
                            << QStringList{"zb_20241231_235959.zvrk", "zb_20240102_000000.zvrk",
                                           "zb_20240101_000001.zvrk", "zb_20240101_000000.zvrk"};
    QTest::newRow("keep as many as there are") << five << 5 << ""
                                               << "names" << QStringList{};
    QTest::newRow("keep more") << five << 20 << ""
                               << "names" << QStringList{};
    // Zero is no limit, not an order to delete everything.
    QTest::newRow("0 keeps all") << five << 0 << ""
                                 << "names" << QStringList{};
    QTest::newRow("equal times: by name")
        << five << 2 << ""
        << "same" << QStringList{"zb_20240102_000000.zvrk", "zb_20240101_000001.zvrk", "zb_20240101_000000.zvrk"};
    // By modification time the two oldest names would be the newest files and would stay. The
    // expected result keeps the two newest names instead, so copying a folder about, which can
    // change file times, does not alter what is deleted.
    QTest::newRow("times against the names: by name")
        << five << 2 << ""
        << "reversed" << QStringList{"zb_20240102_000000.zvrk", "zb_20240101_000001.zvrk", "zb_20240101_000000.zvrk"};
    // The spared file does not use up one of the two places: 20250101 and 20241231 stay as the
    // newest two and 20240101_000000 stays besides, which leaves three.
    QTest::newRow("spared oldest") << five << 2 << "zb_20240101_000000.zvrk"
                                   << "names" << QStringList{"zb_20240102_000000.zvrk", "zb_20240101_000001.zvrk"};
    // None of these is a valid backup name. Most carry a date in 2000, older than all of the five,
    // so a loose match would pick them for deletion first.
    const QStringList foreign{"zb_20261301_250000.zvrk",
                              "ZB_20000101_000000.zvrk",
                              "zb_20000101_000000.zvrk.0badf00d.part",
                              "zb_20000101_000000.zvrk-journal",
                              "zb_20000101_000000.bak",
                              "old zb_20000101_000000.zvrk",
                              "已损坏_zb_20000101_000000.zvrk",
                              "还原数据说明.txt",
                              "最近备份.ini",
                              "zb.zvrk"};
    // Foreign files must not be counted either. If the one with month 13 took the single place as
    // the newest, 20250101 would be deleted too.
    QTest::newRow("foreign names stay") << (foreign + five) << 1 << ""
                                        << "names"
                                        << QStringList{"zb_20241231_235959.zvrk", "zb_20240102_000000.zvrk",
                                                       "zb_20240101_000001.zvrk", "zb_20240101_000000.zvrk"};
    QTest::newRow("only foreign names") << foreign << 1 << ""
                                        << "names" << QStringList{};
}

// Fills a folder from the row, rotates it once, then compares the reported deletions with what is
// really left.
void TestBackups::rotation() {
    QFETCH(QStringList, files);
    QFETCH(int, keep);
    QFETCH(QString, spare);
    QFETCH(QString, times);
    QFETCH(QStringList, removed);
    QTemporaryDir dir;
    int n = 0;
    for (const QString& name : files) {
        // Each file holds its own name as content, so the check at the end can tell that a
        // survivor was not overwritten or swapped with another.
        QVERIFY(writeFileBytes(dir.filePath(name), name.toUtf8()));
        // For the five names, "names" gives day offsets 0 to 4, so the newest name is also the
        // newest file. "reversed" gives 0 to -4, which makes the oldest name the newest file.
        const QDateTime t = times == QLatin1String("same")       ? kFirst
                            : times == QLatin1String("reversed") ? kFirst.addDays(-n)
                                                                 : kFirst.addDays(n);
        QVERIFY(setModified(dir.filePath(name), t));
        ++n;
    }
    // A folder named like a backup is not one.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("zb_19990101_000000.zvrk")));

    QCOMPARE(Backups::rotate(dir.path(), keep, spare), removed);

    // What should be left is worked out from the input and not from the return value, so a file
    // reported as removed but still there, or removed without a report, fails the comparison.
    QStringList left = files;
    for (const QString& name : removed)
        left.removeOne(name);
    left.sort();
    QCOMPARE(fileNames(dir.path()), left);
    for (const QString& name : left)
        QCOMPARE(readFileBytes(dir.filePath(name)), name.toUtf8());
    // fileNames lists files only, so the folder with the oldest name of all needs a check of its
    // own.
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("zb_19990101_000000.zvrk"))).isDir());
}

void TestBackups::copyIsWholeAndChecked() {
    Live live;
    const Backups::Made made = live.make(kFirst);
    QCOMPARE(made.outcome, Backups::Made::Outcome::Made);
    QCOMPARE(made.path, live.dir + QStringLiteral("/zb_20240305_080709.zvrk"));
    QVERIFY(made.error.isEmpty());
    QCOMPARE(databaseContent(made.path), live.content());
    // Rows are numbered from 0, so 299 is the last of the 300. Without this, two empty contents
    // would also pass the comparison above.
    QVERIFY(live.content().contains(QStringLiteral("原有的第299行")));
    // Nothing but the copy and what tells the next close that it holds the current data.
    QCOMPARE(fileNames(live.dir), QStringList({"zb_20240305_080709.zvrk", "最近备份.ini"}));

    // Stays false, so the inspection is not cancelled and its result covers the whole file.
    const std::atomic<bool> cancel{false};
    const Backups::Contents contents = Backups::inspect(made.path, cancel);
    QVERIFY(contents.sound);
    QCOMPARE(contents.ledgers.size(), 1);
    QCOMPARE(contents.ledgers[0].name, QStringLiteral("测试账本"));
    QCOMPARE(contents.ledgers[0].records, 300);

    // The copy stands on its own: the live file may go.
    Startup::endOfRun(live.app.state());
    QVERIFY(QFile::remove(live.app.state().mainDbPath()));
    Database copy;
    QVERIFY(copy.openReadOnly(made.path));
    QVERIFY(Backups::isSound(copy));
}

// Only an untouched database together with an untouched folder and fingerprint may skip the copy.
// Any doubt about the last backup leads to a new one.
void TestBackups::unchangedMakesNoCopy_data() {
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("copies");
    QTest::newRow("nothing") << "nothing" << false;
    QTest::newRow("a record added") << "record" << true;
    // The rows end up as they were, yet a copy is expected: having been written to counts as a
    // change, whatever the content is afterwards.
    QTest::newRow("a record changed and changed back") << "changed back" << true;
    QTest::newRow("newest backup deleted") << "deleted" << true;
    QTest::newRow("newest backup replaced by another file") << "replaced" << true;
    QTest::newRow("a newer backup came") << "newer" << true;
    QTest::newRow("fingerprint garbled") << "garbled" << true;
    QTest::newRow("fingerprint gone") << "gone" << true;
}

// Three calls 60 seconds apart: the first makes a copy, the second follows the row's event, and
// the third shows that things have settled again.
void TestBackups::unchangedMakesNoCopy() {
    QFETCH(QString, meanwhile);
    QFETCH(bool, copies);
    Live live;
    const Backups::Made first = live.make(kFirst, true);
    QCOMPARE(first.outcome, Backups::Made::Outcome::Made);

    // Between the first copy and the second.
    const QString newer = live.dir + QStringLiteral("/zb_20240305_080739.zvrk");
    if (meanwhile == QLatin1String("record")) {
        QVERIFY(addJournalRows(live.db(), live.ledger, 1, QStringLiteral("新")));
    } else if (meanwhile == QLatin1String("changed back")) {
        QVERIFY(live.db().exec(QStringLiteral("UPDATE main_zvrk SET lb = 'x' WHERE id = 1")));
        QVERIFY(live.db().exec(QStringLiteral("UPDATE main_zvrk SET lb = '类别0' WHERE id = 1")));
    } else if (meanwhile == QLatin1String("deleted")) {
        QVERIFY(QFile::remove(first.path));
    } else if (meanwhile == QLatin1String("replaced")) {
        // The recorded name still exists, but with other bytes behind it, so finding a file of
        // that name must not be enough to skip.
        QVERIFY(writeFileBytes(first.path, "not the copy"));
    } else if (meanwhile == QLatin1String("newer")) {
        // Same bytes under a name 30 seconds later: the backup that the fingerprint speaks of is
        // no longer the newest in the folder.
        QVERIFY(QFile::copy(first.path, newer));
    } else if (meanwhile == QLatin1String("garbled")) {
        // The section and the backup's name are intact and the rest is absent, so the name alone
        // must not pass for a full fingerprint.
        QVERIFY(
            writeFileBytes(live.dir + QStringLiteral("/最近备份.ini"), "[最近备份]\r\n备份=zb_20240305_080709.zvrk"));
    } else if (meanwhile == QLatin1String("gone")) {
        QVERIFY(QFile::remove(live.dir + QStringLiteral("/最近备份.ini")));
    }

    // At 08:08:09 this is later than the 08:07:39 of the "newer" row, so a copy made here is the
    // newest in all rows.
    const Backups::Made second = live.make(kFirst.addSecs(60), true);
    QCOMPARE(second.outcome, copies ? Backups::Made::Outcome::Made : Backups::Made::Outcome::Unchanged);
    const QString secondPath = live.dir + QStringLiteral("/zb_20240305_080809.zvrk");
    QCOMPARE(QFileInfo::exists(secondPath), copies);
    // Without a new copy the path still points to a backup with the current data, namely the first
    // one.
    QCOMPARE(second.path, copies ? secondPath : first.path);
    if (copies)
        QCOMPARE(databaseContent(secondPath), live.content());

    // Whatever happened, a third close of the same data makes no copy.
    const Backups::Made third = live.make(kFirst.addSecs(120), true);
    // Also proves that the second call wrote a usable fingerprint after the old one was garbled,
    // gone or out of date.
    QCOMPARE(third.outcome, Backups::Made::Outcome::Unchanged);
    QVERIFY(!QFileInfo::exists(live.dir + QStringLiteral("/zb_20240305_080909.zvrk")));
}

void TestBackups::folderFaults_data() {
    QTest::addColumn<QString>("folder"); // under the run directory
    QTest::newRow("a file in the way") << "/file";
    // The parent folder is missing as well. This must be reported as a failure and the parent must
    // not be created on the way, which is checked at the end of the test.
    QTest::newRow("two levels missing") << "/缺/备份";
    QTest::newRow("under a file") << "/file/备份";
}

void TestBackups::folderFaults() {
    QFETCH(QString, folder);
    Live live;
    QVERIFY(writeFileBytes(live.app.runDir() + QStringLiteral("/file"), "x"));
    const QString dir = live.app.runDir() + folder;
    const Backups::Made made = Backups::make(live.db(), dir, kFirst, {});
    QCOMPARE(made.outcome, Backups::Made::Outcome::Failed);
    // The message names the folder as the user's system writes it, with backslashes on Windows.
    QCOMPARE(made.error, Backups::kFolderNotWritableText + QDir::toNativeSeparators(dir));
    QCOMPARE(readFileBytes(live.app.runDir() + QStringLiteral("/file")), QByteArray("x"));
    QVERIFY(!QFileInfo::exists(live.app.runDir() + QStringLiteral("/缺")));
}

// Two programs closing in the same second: each copy is whole, one takes the name, nothing is left over.
void TestBackups::twoCopiesAtOnce() {
    Live live;
    // Only the description of the file goes to the threads. Each copy opens its own Database from
    // it, because a connection must not be shared between threads.
    const DatabaseFile file = live.db().file();
    const QString dir = live.dir;
    auto copy = [file, dir] {
        Database db(file);
        return Backups::make(db, dir, kFirst, {});
    };
    // In the first round the name is free; from the second on, both copies also have to replace
    // the file that the round before left under the same name.
    for (int round = 0; round < 5; ++round) {
        QFuture<Backups::Made> a = QtConcurrent::run(copy);
        QFuture<Backups::Made> b = QtConcurrent::run(copy);
        // The reason goes with a failure: it has been seen once under load and not understood yet.
        QVERIFY2(a.result().outcome == Backups::Made::Outcome::Made, qPrintable(a.result().error));
        QVERIFY2(b.result().outcome == Backups::Made::Outcome::Made, qPrintable(b.result().error));
        QCOMPARE(fileNames(dir), QStringList({"zb_20240305_080709.zvrk", "最近备份.ini"}));
        QCOMPARE(databaseContent(dir + QStringLiteral("/zb_20240305_080709.zvrk")), live.content());
    }
}

// Restore, then restore the automatic backup made before it: the content comes back as it was.
void TestBackups::restoreRoundTrip() {
    Live live;
    const QString before = live.content();
    const Backups::Made old = live.make(kFirst);
    // An addition, a deletion and a new ledger, so that a restore has to undo each kind of change
    // and not merely drop rows at the end.
    QVERIFY(addJournalRows(live.db(), live.ledger, 50, QStringLiteral("后来")));
    QVERIFY(live.db().exec(QStringLiteral("DELETE FROM main_zvrk WHERE id <= 10")));
    live.app.addLedger(QStringLiteral("第二账本"));
    const QString changed = live.content();
    // If the two contents were equal, the comparisons below would pass without any restore having
    // happened.
    QVERIFY(changed != before);
    // No database at all, but its name is a valid backup name, and that is all rotation goes by.
    QVERIFY(writeFileBytes(live.dir + QStringLiteral("/zb_20240101_000000.zvrk"), "oldest, to be deleted"));

    const QDateTime restoreTime = kFirst.addDays(1);
    const Backups::Restored first = Backups::restore(live.db().file(), old.path, live.dir, restoreTime, 2);
    QVERIFY2(first.ok, qPrintable(first.error));
    QCOMPARE(live.content(), before);
    {
        // The program's own connection sees the restored content.
        Query count = live.db().query(QStringLiteral("SELECT count(*) FROM main_zvrk"));
        QVERIFY(count.next());
        // Neither the 50 records added later nor the deletion shows any more. The query ends with
        // this block, before the next restore begins.
        QCOMPARE(count.integer(0), 300);
    }
    QCOMPARE(first.before.outcome, Backups::Made::Outcome::Made);
    QCOMPARE(first.before.path, live.dir + QLatin1Char('/') + Backups::fileName(restoreTime));
    QCOMPARE(databaseContent(first.before.path), changed);
    // Keeping two, the oldest went; the restored one is among the two anyway.
    QCOMPARE(first.before.removed, QStringList({"zb_20240101_000000.zvrk"}));

    // Keeping one this time: the backup restored from stays all the same.
    const Backups::Restored back =
        Backups::restore(live.db().file(), first.before.path, live.dir, restoreTime.addSecs(1), 1);
    QVERIFY2(back.ok, qPrintable(back.error));
    QCOMPARE(live.content(), changed);
    // The second restore backs up what was live at that moment, which is the content the first
    // restore had put back.
    QCOMPARE(databaseContent(back.before.path), before);
    // Three backups exist by now. The one just made, 080710, takes the single place, the one
    // restored from is spared, and only 20240305 is left to go.
    QCOMPARE(back.before.removed, QStringList({"zb_20240305_080709.zvrk"}));
    // The filter drops 最近备份.ini, which is not a backup.
    QCOMPARE(fileNames(live.dir).filter(QStringLiteral(".zvrk")),
             QStringList({"zb_20240306_080709.zvrk", "zb_20240306_080710.zvrk"}));
    Database check;
    QVERIFY(check.open(live.app.state().mainDbPath()));
    QVERIFY(Backups::isSound(check));
}

void TestBackups::corruptCopyRefused_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("a page overwritten") << "page";
    QTest::newRow("cut short") << "cut";
    QTest::newRow("text file named like a backup") << "text";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("another program's database") << "foreign";
}

void TestBackups::corruptCopyRefused() {
    QFETCH(QString, damage);
    Live live;
    // Enough records that the file has well over 20 pages, so that the page in the middle is far
    // from the header and the damage cannot be seen from the start of the file.
    QVERIFY(addJournalRows(live.db(), live.ledger, 2000, QStringLiteral("多")));
    const Backups::Made copy = live.make(kFirst);
    QCOMPARE(copy.outcome, Backups::Made::Outcome::Made);
    // Counts in pages of 4096 bytes. With 100 pages, for example, page 50 is overwritten or the
    // file is cut to 50 pages.
    const qint64 pages = QFileInfo(copy.path).size() / 4096;
    QVERIFY(pages > 20);
    if (damage == QLatin1String("page")) {
        QVERIFY(damagePage(copy.path, int(pages / 2)));
    } else if (damage == QLatin1String("cut")) {
        QFile file(copy.path);
        // The cut falls on a page boundary, so the size is still a whole number of pages and does
        // not give the damage away by itself.
        QVERIFY(file.resize((pages / 2) * 4096));
    } else if (damage == QLatin1String("text")) {
        QVERIFY(writeFileBytes(copy.path, "如果当前记录的数据丢失或损坏了"));
    } else if (damage == QLatin1String("empty")) {
        QVERIFY(writeFileBytes(copy.path, {}));
    } else {
        QVERIFY(QFile::remove(copy.path));
        Database other;
        // The old file was removed first, since otherwise this would open the backup. The result
        // is a healthy database with a table of the right name but only two columns, so it must be
        // refused for its structure and not for damage.
        QVERIFY(other.openOrCreate(copy.path));
        QVERIFY(other.exec(QStringLiteral("CREATE TABLE main_zvrk (id INTEGER PRIMARY KEY, lb TEXT)")));
    }
    const QByteArray damaged = readFileBytes(copy.path);
    // Makes the live data differ from what was copied, so that a restore carried out by mistake
    // would show in the content.
    QVERIFY(addJournalRows(live.db(), live.ledger, 1, QStringLiteral("最后")));
    const QString current = live.content();
    const QStringList filesBefore = fileNames(live.dir);

    const std::atomic<bool> cancel{false};
    // The inspection and the restore must agree: what is shown as unsound is also refused.
    QVERIFY(!Backups::inspect(copy.path, cancel).sound);
    const Backups::Restored restored =
        Backups::restore(live.db().file(), copy.path, live.dir, kFirst.addDays(1), Backups::kDefaultKeep);

    QVERIFY(!restored.ok);
    QCOMPARE(restored.error, Backups::kDamagedCopyText);
    QCOMPARE(live.content(), current);
    // Refused before anything was written: no backup made for it, the damaged file as it was.
    QCOMPARE(fileNames(live.dir), filesBefore);
    QCOMPARE(readFileBytes(copy.path), damaged);
}

// At start-up, over a database that does not open: the backup takes its place, the broken file
// and its journal stay beside it.
void TestBackups::brokenLiveReplaced() {
    Live live;
    const Backups::Made copy = live.make(kFirst);
    const QString backedUp = live.content();
    const QString path = live.app.state().mainDbPath();
    Startup::endOfRun(live.app.state());
    // Eight thousand bytes of one value lack the header that an SQLite file starts with, so
    // opening it fails. The run was ended beforehand so that the file is not overwritten under an
    // open connection.
    QVERIFY(writeFileBytes(path, QByteArray(8192, '\x07')));
    // Start-up has to fail and leave the database closed, which is the state in which
    // replaceBroken is called.
    QVERIFY(!live.app.prepare());
    QVERIFY(!live.app.state().mainDb.isOpen());
    // As a crash in the middle of a save leaves it; it belongs to the broken file alone.
    QVERIFY(writeFileBytes(path + QStringLiteral("-journal"), "journal of the broken file"));

    const Backups::Restored restored = Backups::replaceBroken(path, copy.path, kFirst.addDays(1));

    QVERIFY2(restored.ok, qPrintable(restored.error));
    // The name comes from the time passed in, one day after kFirst, with a prefix that keeps it
    // from being read as a backup's name.
    const QString aside = live.app.dataDir() + QStringLiteral("已损坏_zb_20240306_080709.zvrk");
    QCOMPARE(restored.setAside, aside);
    QCOMPARE(readFileBytes(aside), QByteArray(8192, '\x07'));
    QCOMPARE(readFileBytes(aside + QStringLiteral("-journal")), QByteArray("journal of the broken file"));
    // SQLite takes a journal beside a database as belonging to it. Left under the live name, the
    // old one could be applied to the restored file.
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
    QCOMPARE(databaseContent(path), backedUp);
    QVERIFY(QDir(live.app.dataDir()).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());
    // The replaced file has to carry a full start of the program, not just have the right content.
    QVERIFY(live.app.prepare());

    // A damaged backup changes nothing.
    Startup::endOfRun(live.app.state());
    QVERIFY(writeFileBytes(path, "broken again"));
    QVERIFY(writeFileBytes(copy.path, "not a database"));
    const Backups::Restored refused = Backups::replaceBroken(path, copy.path, kFirst.addDays(2));
    QVERIFY(!refused.ok);
    QCOMPARE(refused.error, Backups::kDamagedCopyText);
    // The backup is checked before the broken file is moved, so a refusal leaves that file in
    // place under its own name.
    QCOMPARE(readFileBytes(path), QByteArray("broken again"));
}

// Supplies a main with a QCoreApplication and no GUI, so the tests need no display.
QTEST_GUILESS_MAIN(TestBackups)
#include "TestBackups.moc"
