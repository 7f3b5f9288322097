#include "app/Startup.h"
#include "storage/Backups.h"
#include "storage/Database.h"
#include "support/BackupFixtures.h"
#include "support/DatabaseContent.h"
#include "support/TestApp.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QProcess>
#include <QtTest>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

// Backups and restores killed at some moment, and a backup that runs out of room: the live
// database and the earlier backups stay as they were, and no half file carries a backup's name.
// The test program runs itself as the child that copies.

namespace {

constexpr int kRows = 20000;
const char kChildSwitch[] = "--backup-child";
// The child's copies all take this name, one replacing the other.
const QDateTime kChildTime(QDate(2030, 1, 1), QTime(0, 0));
const QString kChildName = QStringLiteral("zb_20300101_000000.zvrk");

void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// backup: copies the live database again and again. restore: puts the two backups back in turn.
// full: one copy with files limited to limit bytes.
int backupChild(int argc, char** argv) {
    const QString op = QString::fromLocal8Bit(argv[2]);
    const QString live = QString::fromLocal8Bit(argv[3]);
    const QString dir = QString::fromLocal8Bit(argv[4]);
    Database db;
    if (!db.open(live))
        return 3;
    if (op == QLatin1String("backup")) {
        say("ready");
        for (;;)
            Backups::make(db, dir, kChildTime, {0, false, {}});
    }
    if (op == QLatin1String("restore") && argc == 7) {
        const QString first = QString::fromLocal8Bit(argv[5]);
        const QString second = QString::fromLocal8Bit(argv[6]);
        db.close();
        say("ready");
        for (;;) {
            Backups::restore({live, false}, first, dir, kChildTime, 0);
            Backups::restore({live, false}, second, dir, kChildTime, 0);
        }
    }
#ifdef Q_OS_UNIX
    if (op == QLatin1String("full") && argc == 6) {
        // Writing past the limit fails as on a full disk, instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = rlim_t(QByteArray(argv[5]).toLongLong());
        const rlimit files{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &files) != 0)
            return 4;
        const Backups::Made made = Backups::make(db, dir, kChildTime, {0, false, {}});
        std::printf("%s %s\n", made.outcome == Backups::Made::Outcome::Failed ? "failed" : "made",
                    made.error.toUtf8().constData());
        std::fflush(stdout);
        return 0;
    }
#endif
    return 2;
}

struct Scene {
    TestApp app;
    QString dir;
    QString live;
    QString original; // the live content, also in the backup "earlier"
    QString other;    // the content of the backup "another"
    QString earlier;
    QString another;
    QHash<QString, QByteArray> bytes; // every file of the folder as it was before the child

    Scene() {
        const qint64 ledger = app.signIn();
        AppState& state = app.state();
        live = state.mainDbPath();
        dir = app.runDir() + QStringLiteral("/data_bak");
        addJournalRows(state.mainDb, ledger, kRows, QStringLiteral("原有"));
        original = databaseContent(live);
        earlier = Backups::make(state.mainDb, dir, QDateTime(QDate(2024, 1, 1), QTime(0, 0)), {}).path;
        addJournalRows(state.mainDb, ledger, 500, QStringLiteral("另外"));
        other = databaseContent(live);
        another = Backups::make(state.mainDb, dir, QDateTime(QDate(2024, 1, 2), QTime(0, 0)), {}).path;
        state.mainDb.exec(QStringLiteral("DELETE FROM main_zvrk WHERE id > ?"), {kRows});
        Startup::endOfRun(state);
        for (const QString& name : QDir(dir).entryList(QDir::Files))
            bytes.insert(name, readFileBytes(dir + QLatin1Char('/') + name));
    }

    QStringList backupNames() const {
        QStringList names;
        for (const Backups::Entry& e : Backups::list(dir))
            names << e.name;
        return names;
    }
};

// Every file named as a backup is whole, sound and holds one of the two contents; the earlier
// backups are byte for byte as they were.
void checkFolder(const Scene& s) {
    for (const Backups::Entry& e : Backups::list(s.dir)) {
        Database db;
        QVERIFY2(db.openReadOnly(e.path) && Backups::isSound(db), qPrintable(e.name));
        const QString content = databaseContent(e.path);
        QVERIFY2(content == s.original || content == s.other, qPrintable(e.name));
    }
    QCOMPARE(readFileBytes(s.earlier), s.bytes.value(QStringLiteral("zb_20240101_000000.zvrk")));
    QCOMPARE(readFileBytes(s.another), s.bytes.value(QStringLiteral("zb_20240102_000000.zvrk")));
    QVERIFY(!s.bytes.value(QStringLiteral("zb_20240101_000000.zvrk")).isEmpty());
}

} // namespace

class TestBackupCrash : public QObject {
    Q_OBJECT
private slots:
    void killedCopyLeavesEverythingWhole_data();
    void killedCopyLeavesEverythingWhole();
    void fullDiskLeavesNoBackup();
};

void TestBackupCrash::killedCopyLeavesEverythingWhole_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("killAfterMs");
    for (const char* op : {"backup", "restore"}) {
        for (int ms : {0, 2, 5, 10, 20, 35, 60, 100, 160})
            QTest::addRow("%s, killed after %d ms", op, ms) << QString::fromLatin1(op) << ms;
    }
}

void TestBackupCrash::killedCopyLeavesEverythingWhole() {
    QFETCH(QString, op);
    QFETCH(int, killAfterMs);
    Scene s;
    const QByteArray liveBytes = readFileBytes(s.live);

    QProcess child;
    QStringList args{QString::fromLatin1(kChildSwitch), op, s.live, s.dir};
    if (op == QLatin1String("restore"))
        args << s.another << s.earlier;
    child.start(QCoreApplication::applicationFilePath(), args);
    QVERIFY(child.waitForStarted(10000));
    QByteArray said;
    while (!said.contains("ready\n") && child.waitForReadyRead(10000))
        said += child.readAllStandardOutput();
    QVERIFY2(said.contains("ready\n"), said.constData());
    QTest::qSleep(killAfterMs);
    child.kill(); // SIGKILL
    QVERIFY(child.waitForFinished(10000));

    checkFolder(s);
    if (op == QLatin1String("backup")) {
        // Only read: not a byte of it changed.
        QCOMPARE(readFileBytes(s.live), liveBytes);
    } else {
        // A journal left by the kill is rolled back at the next open.
        Database db;
        QVERIFY(db.open(s.live));
        Query check = db.query(QStringLiteral("PRAGMA integrity_check"));
        QVERIFY(check.next());
        QCOMPARE(check.text(0), QStringLiteral("ok"));
        check = Query();
        const QString content = databaseContent(s.live);
        QVERIFY(content == s.original || content == s.other);
        QVERIFY(addJournalRows(db, 1, 3, QStringLiteral("之后")));
    }
    // What the kill cut short has a temporary name, never a backup's.
    for (const QString& name : QDir(s.dir).entryList(QDir::Files)) {
        QVERIFY2(Backups::timeOfName(name).isValid() || name.endsWith(QLatin1String(".part")) ||
                     name == Backups::kFingerprintFileName,
                 qPrintable(name));
    }
    const QStringList expected =
        QStringList{QStringLiteral("zb_20240102_000000.zvrk"), QStringLiteral("zb_20240101_000000.zvrk")};
    QVERIFY(s.backupNames() == expected || s.backupNames() == QStringList{kChildName} + expected);
}

void TestBackupCrash::fullDiskLeavesNoBackup() {
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit");
#endif
    Scene s;
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kChildSwitch), QStringLiteral("full"), s.live, s.dir,
                 QString::number(QFileInfo(s.live).size() / 2)});
    QVERIFY(child.waitForFinished(30000));
    const QByteArray said = child.readAllStandardOutput();
    QCOMPARE(child.exitCode(), 0);
    QVERIFY2(said.startsWith("failed "), said.constData());
    QVERIFY2(said.contains(Backups::kFileErrorText.toUtf8()) || said.contains(Backups::kDiskFullText.toUtf8()),
             said.constData());

    checkFolder(s);
    // Nothing new, not even the copy in the making.
    QStringList before = s.bytes.keys();
    before.sort();
    QStringList after = QDir(s.dir).entryList(QDir::Files);
    after.sort();
    QCOMPARE(after, before);
}

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], kChildSwitch) == 0)
        return backupChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestBackupCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestBackupCrash.moc"
