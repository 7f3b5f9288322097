/*
 * Drives ProgramFlow against real database files and checks what the user meets when the main
 * database will not open, and after a backup is restored from a signed-in session. A test prepares
 * backups and files through TestApp, resets the state to unsigned and then starts the flow. Modal
 * windows are answered by handlers registered through onModal before the call that opens them,
 * since that call waits for the window to close. The outcome is read from the recorded Messages,
 * the flow's windows, the database content and the log.
 */
#include "admin/BackupModel.h"
#include "admin/BackupWindow.h"
#include "admin/SettingsWindow.h"
#include "app/MainWindow.h"
#include "app/ProgramFlow.h"
#include "app/Startup.h"
#include "ledger/IdentityCheckWindow.h"
#include "ledger/SignInWindow.h"
#include "storage/Backups.h"
#include "storage/Database.h"
#include "support/BackupFixtures.h"
#include "support/DatabaseContent.h"
#include "support/OnModal.h"
#include "support/TestApp.h"
#include "support/TestFiles.h"
#include "widgets/Messages.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {

const QDateTime kBackupTime(QDate(2024, 3, 1), QTime(8, 0, 0));

// A missing ledgerList gives an empty list, so the caller's comparison fails instead of the test
// crashing. The window itself must not be null.
QStringList ledgerNames(SignInWindow* w) {
    QStringList names;
    auto* list = w->findChild<QComboBox*>(QStringLiteral("ledgerList"));
    for (int i = 0; list && i < list->count(); ++i)
        names << list->itemText(i);
    return names;
}

// Reads over its own read-only connection, independent of the one in AppState. A row becomes
// name/nl/userid, so an entry written with ledger 0 ends in "/0". A log that does not open gives
// an empty list.
QStringList logEntries(const QString& path) {
    QStringList entries;
    Database log;
    if (!log.openReadOnly(path))
        return entries;
    Query q = log.query(QStringLiteral("SELECT name, nl, userid FROM log_orvinta ORDER BY id"));
    while (q.next())
        entries << q.text(0) + QLatin1Char('/') + q.text(1) + QLatin1Char('/') + q.text(2);
    return entries;
}

// The state as a program has it before any sign-in.
void unsignedState(AppState& state) {
    // Ending the run closes the main database, which must happen before a test overwrites its
    // file. The ledger fields are then reset so no signed-in ledger carries over into the flow.
    Startup::endOfRun(state);
    state.ledgerId = 0;
    state.ledgerName.clear();
}

} // namespace

class TestProgramFlow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void startUpOffersTheBackups_data();
    void startUpOffersTheBackups();
    void restoreGoesBackToTheSignIn();
};

// Runs before every data row too, so the message counts of 1 and 3 checked below start from an
// empty record.
void TestProgramFlow::init() {
    Messages::setTestMode(true);
    Messages::clearShown();
}

// The restore column is both what the user does in the window and what start() must return. It can
// be true only together with backups, since without them no window appears.
void TestProgramFlow::startUpOffersTheBackups_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("backups");
    QTest::addColumn<bool>("restore");
    QTest::newRow("not a database, restored") << "garbage" << true << true;
    QTest::newRow("fails its check, restored") << "page" << true << true;
    QTest::newRow("no backups: the program ends") << "garbage" << false << false;
    QTest::newRow("offer closed: the program ends") << "page" << true << false;
}

void TestProgramFlow::startUpOffersTheBackups() {
    QFETCH(QString, damage);
    QFETCH(bool, backups);
    QFETCH(bool, restore);
    TestApp app;
    AppState& state = app.state();
    const qint64 ledger = app.signIn(QStringLiteral("家庭账本"));
    app.enableLog();
    QVERIFY(addJournalRows(state.mainDb, ledger, 2000, QStringLiteral("原有")));
    const QString dir = app.runDir() + QStringLiteral("/data_bak");
    if (backups) {
        Backups::make(state.mainDb, dir, kBackupTime, {});
        // Made a day later and then overwritten, so the newest backup is the unusable one. The
        // window lists newest first: this one is expected in row 0, the intact one in row 1.
        const QString damaged = Backups::make(state.mainDb, dir, kBackupTime.addDays(1), {}).path;
        QVERIFY(writeFileBytes(damaged, "not a database"));
    }
    const QString content = databaseContent(state.mainDbPath());
    unsignedState(state);
    const QString live = state.mainDbPath();
    QByteArray broken;
    if (damage == QLatin1String("garbage")) {
        broken = QByteArray(100000, '\x01');
        QVERIFY(writeFileBytes(live, broken));
    } else {
        // Half the page count picks a page in the middle: 409600 bytes are 100 pages of 4096,
        // giving 50. The SQLite header at the start of the file stays whole, unlike in the garbage
        // case, so the damage lies in the content.
        QVERIFY(damagePage(live, int(QFileInfo(live).size() / 4096 / 2)));
        broken = readFileBytes(live);
    }

    // Only where a window is due: a poll left waiting would answer the next test's window.
    bool offered = false;
    if (backups)
        onModal<BackupWindow>(
            [restore](BackupWindow* w) {
                // The rows and their states are compared only once listing has ended. A failed
                // check in here returns from the lambda alone, and the test body still goes on
                // after start().
                QTRY_VERIFY_WITH_TIMEOUT(!w->isListing(), 10000);
                // Nothing to back up: the database does not open.
                QVERIFY(!w->findChild<QPushButton*>(QStringLiteral("backUpButton"))->isVisible());
                QCOMPARE(w->findChild<QLabel*>(QStringLiteral("startUpNote"))->text(), BackupWindow::kStartUpNote);
                QCOMPARE(w->model()->rowCount(), 2);
                QCOMPARE(w->model()->text(0, BackupModel::StateColumn), QStringLiteral("已损坏"));
                QCOMPARE(w->model()->text(1, BackupModel::StateColumn), QStringLiteral("完好"));
                if (!restore) {
                    w->reject();
                    return;
                }
                // Row 1 is the intact backup. The click leads to the question and the confirmation
                // that are checked below as the second and third messages.
                w->findChild<QTableView*>(QStringLiteral("backupList"))->selectRow(1);
                w->findChild<QPushButton*>(QStringLiteral("restoreButton"))->click();
            },
            &offered);
    // The handler has to be in place by now, because start() itself runs the backup window. It
    // returns true after a restore, false when the offer is closed or there are no backups.
    ProgramFlow flow(state);
    QCOMPARE(flow.start(), restore);

    QCOMPARE(offered, backups);
    QVERIFY(!Messages::shown().isEmpty());
    QCOMPARE(Messages::shown().first().kind, Messages::Kind::Fatal);
    QCOMPARE(Messages::shown().first().text, Startup::kOpenFailedMessage);
    if (!restore) {
        QCOMPARE(Messages::shown().size(), 1);
        QVERIFY(!flow.signInWindow());
        QCOMPARE(readFileBytes(live), broken);
        QVERIFY(!state.mainDb.isOpen());
        return;
    }
    QCOMPARE(Messages::shown().size(), 3);
    QCOMPARE(Messages::shown().at(1).text, BackupWindow::kReplaceQuestion.arg(QStringLiteral("2024-03-01 08:00:00")));
    QCOMPARE(Messages::shown().at(2).text, BackupWindow::kRestoredText.arg(QStringLiteral("2024-03-01 08:00:00")));
    QVERIFY(flow.signInWindow());
    QVERIFY(flow.signInWindow()->isVisible());
    QCOMPARE(ledgerNames(flow.signInWindow()), QStringList({"家庭账本"}));
    QCOMPARE(databaseContent(live), content);
    // The broken file stays beside it, as it was.
    const QStringList setAside = QDir(app.dataDir()).entryList({QStringLiteral("已损坏_zb_*.zvrk")}, QDir::Files);
    QCOMPARE(setAside.size(), 1);
    QCOMPARE(readFileBytes(app.dataDir() + setAside.first()), broken);
    // Logged, though no ledger is signed in.
    const QStringList log = logEntries(state.logDbPath());
    // Only the last two entries are compared, as the log was already on before the damage and may
    // hold earlier ones. Their userid 0 is the cleared ledgerId.
    QCOMPARE(log.mid(log.size() - 2),
             QStringList({QStringLiteral("还原数据/检查备份：zb_20240301_080000.zvrk，完好/0"),
                          QStringLiteral("还原数据/已从 zb_20240301_080000.zvrk 还原，损坏的数据库改名为 ") +
                              setAside.first() + QStringLiteral("/0")}));
}

// Signed in: the settings, the password, the backup window; after the restore the sign-in window
// lists the ledgers of the backup.
void TestProgramFlow::restoreGoesBackToTheSignIn() {
    TestApp app;
    AppState& state = app.state();
    const qint64 ledger = app.signIn(QStringLiteral("家庭账本"), QStringLiteral("123456"));
    QVERIFY(addJournalRows(state.mainDb, ledger, 100, QStringLiteral("原有")));
    // The backup and its content are taken before the second ledger is added, which makes that
    // ledger the sign of a restore: two names are listed before it, one after.
    const QString backup =
        Backups::make(state.mainDb, app.runDir() + QStringLiteral("/data_bak"), kBackupTime, {}).path;
    const QString backedUp = databaseContent(state.mainDbPath());
    app.addLedger(QStringLiteral("后来的账本"));
    unsignedState(state);

    ProgramFlow flow(state);
    QVERIFY(flow.start());
    QStringList names = ledgerNames(flow.signInWindow());
    names.sort();
    QCOMPARE(names, QStringList({"后来的账本", "家庭账本"}));
    flow.signInWindow()
        ->findChild<QComboBox*>(QStringLiteral("ledgerList"))
        ->setCurrentText(QStringLiteral("家庭账本"));
    flow.signInWindow()->findChild<QLineEdit*>(QStringLiteral("passwordBox"))->setText(QStringLiteral("123456"));
    flow.signInWindow()->findChild<QPushButton*>(QStringLiteral("signInButton"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(flow.mainWindow() && flow.mainWindow()->isVisible(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!flow.mainWindow()->isBusy(), 10000);

    bool settingsSeen = false;
    bool checkSeen = false;
    bool backupsSeen = false;
    // The handlers are nested in the order the windows open. Both inner ones are registered before
    // backupsButton is clicked, because the click leads straight into the identity check and then
    // the backup window. The flags are locals that stay alive while trigger() runs, so they can be
    // checked as soon as it returns.
    onModal<SettingsWindow>(
        [&](SettingsWindow* settings) {
            onModal<IdentityCheckWindow>(
                [](IdentityCheckWindow* check) {
                    check->findChild<QLineEdit*>(QStringLiteral("passwordBox"))->setText(QStringLiteral("123456"));
                    check->findChild<QPushButton*>(QStringLiteral("unlockButton"))->click();
                },
                &checkSeen);
            onModal<BackupWindow>(
                [&](BackupWindow* w) {
                    QTRY_VERIFY_WITH_TIMEOUT(!w->isListing(), 10000);
                    QCOMPARE(w->model()->entry(0).path, backup);
                    w->findChild<QPushButton*>(QStringLiteral("restoreButton"))->click();
                },
                &backupsSeen);
            settings->findChild<QPushButton*>(QStringLiteral("backupsButton"))->click();
        },
        &settingsSeen);
    flow.mainWindow()->findChild<QAction*>(QStringLiteral("settingsAction"))->trigger();
    QVERIFY(settingsSeen && checkSeen && backupsSeen);

    // The change of windows is awaited, not expected at once, and the sign-in window is fetched
    // from the flow again instead of being kept from before.
    QTRY_VERIFY_WITH_TIMEOUT(!flow.mainWindow() && flow.signInWindow(), 10000);
    QVERIFY(flow.signInWindow()->isVisible());
    QCOMPARE(ledgerNames(flow.signInWindow()), QStringList({"家庭账本"}));
    QCOMPARE(databaseContent(state.mainDbPath()), backedUp);
    QVERIFY(state.mainDb.isOpen());
    QCOMPARE(state.ledgerId, 0);
    QCOMPARE(Messages::shown().last().kind, Messages::Kind::Success);

    // The next sign-in opens the restored ledger.
    flow.signInWindow()->findChild<QLineEdit*>(QStringLiteral("passwordBox"))->setText(QStringLiteral("123456"));
    flow.signInWindow()->findChild<QPushButton*>(QStringLiteral("signInButton"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(flow.mainWindow() && flow.mainWindow()->isVisible(), 10000);
    QCOMPARE(state.ledgerName, QStringLiteral("家庭账本"));
}

QTEST_MAIN(TestProgramFlow)
#include "TestProgramFlow.moc"
