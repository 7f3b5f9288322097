/*
 * Starts a second process that saves a large batch, kills it after a chosen delay and examines the
 * database file it leaves. The parent creates the ledger, ends its own run and passes the path and
 * ledger id on the command line. The child reports progress on its standard output, and the parent
 * times the kill from the first report.
 */
#include "app/Startup.h"
#include "journal/RecordStore.h"
#include "storage/Database.h"
#include "support/TestApp.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>
#include <cstdio>
#include <cstring>

// A save of a full entry grid killed at some moment: the ledger holds all of its rows or none,
// and the database stays sound. The test program runs itself as the saving child.

namespace {

// Shared by both processes: the child saves this many rows and the parent accepts this count or 0.
constexpr int kGridRows = 20000;
const char kChildSwitch[] = "--save-child";

QVector<RecordTexts> gridRows() {
    QVector<RecordTexts> rows;
    rows.reserve(kGridRows);
    // The values repeat in cycles: row 1234 gets category number 4 and income 234, while its note
    // holds the full row number.
    for (int i = 0; i < kGridRows; ++i)
        rows.append({QStringLiteral("类别%1").arg(i % 30), QString::number(i % 1000), QStringLiteral("0"),
                     QStringLiteral("现金"), QStringLiteral("小王"), QStringLiteral("第%1行的备注").arg(i)});
    return rows;
}

// The child: opens the database, says "saving" just before the save, "saved N" after it.
int saveChild(const char* path, const char* ledger) {
    Database db;
    if (!db.open(QString::fromLocal8Bit(path)))
        return 3;
    // Built before "saving" is printed, so that the parent's delay runs against the save and not
    // against the building of the rows.
    const QVector<RecordTexts> rows = gridRows();
    std::printf("saving\n");
    // Output to a pipe is buffered in full; without the flush the parent would not see the line
    // until the child exits.
    std::fflush(stdout);
    const RecordStore::InsertResult result =
        RecordStore(db, QByteArray(ledger).toLongLong()).insertRecords(QStringLiteral("2024-06-01 08:30:00"), rows);
    std::printf("saved %d\n", result.saved);
    std::fflush(stdout);
    return 0;
}

} // namespace

class TestSaveCrash : public QObject {
    Q_OBJECT
private slots:
    void killedSaveLeavesAllOrNothing_data() {
        QTest::addColumn<int>("killAfterMs"); // -1: after the child reported the save
        for (int ms : {0, 1, 3, 6, 10, 20, 35, 60, 100, 200})
            QTest::addRow("%d ms into the save", ms) << ms;
        QTest::newRow("after the save") << -1;
    }

    void killedSaveLeavesAllOrNothing() {
        QFETCH(int, killAfterMs);
        TestApp app;
        const qint64 ledger = app.signIn();
        const QString path = app.state().mainDbPath();
        Startup::endOfRun(app.state());

        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kChildSwitch), path, QString::number(ledger)});
        QVERIFY(child.waitForStarted(10000));
        QByteArray said;
        // Output can arrive in pieces, so it is collected until the line is complete. The wait
        // returns false on a timeout or when the child ends, for example with code 3 because the
        // database did not open.
        while (!said.contains("saving\n") && child.waitForReadyRead(10000))
            said += child.readAllStandardOutput();
        QVERIFY2(said.contains("saving\n"), said.constData());
        if (killAfterMs >= 0) {
            QTest::qSleep(killAfterMs);
        } else {
            while (!said.contains("saved") && child.waitForReadyRead(30000))
                said += child.readAllStandardOutput();
            QVERIFY2(said.contains(QByteArray("saved ") + QByteArray::number(kGridRows)), said.constData());
        }
        child.kill(); // SIGKILL
        // The child must be gone before the file is opened here, since its locks on the database
        // last as long as the process.
        QVERIFY(child.waitForFinished(10000));

        Database db;
        QVERIFY(db.open(path));
        Query check = db.query(QStringLiteral("PRAGMA integrity_check"));
        QVERIFY(check.next());
        QCOMPARE(check.text(0), QStringLiteral("ok"));
        Query count = db.query(QStringLiteral("SELECT count(*) FROM main_zvrk WHERE userid = ?"), {ledger});
        QVERIFY(count.next());
        const qint64 rows = count.integer(0);
        QVERIFY2(rows == 0 || rows == kGridRows, qPrintable(QStringLiteral("%1 rows").arg(rows)));
        // Once the child has reported the save, an empty ledger is no longer acceptable.
        if (killAfterMs < 0)
            QCOMPARE(rows, qint64(kGridRows));
        // The database takes the next save as usual.
        QCOMPARE(
            RecordStore(db, ledger).insertRecords(QStringLiteral("2024-06-02 09:00:00"), gridRows().mid(0, 3)).saved,
            3);
    }
};

// The child is recognised first, before Qt Test could take its arguments for test names or
// options. The count of 4 is the program name plus the three arguments the parent passes.
int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], kChildSwitch) == 0)
        return saveChild(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    TestSaveCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestSaveCrash.moc"
