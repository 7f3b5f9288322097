/*
 * Drives the AdminWindow through its check boxes and buttons and checks where a save ends up: the
 * ini file, the AppState, the signed-in ledger's copy in the main database, and the log database.
 * Each test starts from a new TestApp with one ledger signed in and message boxes in test mode, so
 * that a box is recorded and does not block. Box names, ini keys and the characters of the test
 * strings belong together by position.
 */
#include "admin/AdminWindow.h"
#include "admin/LogLoader.h"
#include "admin/LogModel.h"
#include "admin/LogWindow.h"
#include "ledger/LedgerCheck.h"
#include "storage/Gbk.h"
#include "storage/IniFile.h"
#include "storage/OperationLog.h"
#include "storage/Settings.h"
#include "support/OnModal.h"
#include "support/TestApp.h"
#include "support/TestFiles.h"
#include "widgets/Messages.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The fallback text keeps an absent key from passing for a stored "否" or an empty value.
QString ini(AppState& state, const QString& key) {
    return IniFile::read(Settings::setIniPath(state), Settings::kSection, key, QStringLiteral("<missing>"));
}

QString ledgerCopy(AppState& state, qint64 ledger) {
    Query q = state.mainDb.query(QStringLiteral("SELECT nl FROM orvinta_set WHERE name = 'zvrk_set' AND userid = ?"),
                                 {ledger});
    return q.next() ? q.text(0) : QStringLiteral("<none>");
}

// Every entry of the log file, read through a connection of its own.
QStringList logFileEntries(AppState& state) {
    // A separate read-only connection works whether or not state.logDb is open, and sees what has
    // really reached the file. A log that cannot be opened gives one marker entry, so it is not
    // mistaken for an empty log.
    Database db;
    QStringList entries;
    if (!db.openReadOnly(state.logDbPath()))
        return {QStringLiteral("<no log>")};
    Query q = db.query(QStringLiteral("SELECT name, nl FROM log_orvinta ORDER BY id"));
    while (q.next())
        entries << q.text(0) + QLatin1Char('/') + q.text(1);
    return entries;
}

// Returns a pointer so that the round trip can both set a switch and read it back. A key outside
// "m1" to "m7" ends at protectPrint, which is how "m8" gets there.
QString* switchField(AppState& s, const QString& key) {
    if (key == "m1")
        return &s.protectModify;
    if (key == "m2")
        return &s.protectDelete;
    if (key == "m3")
        return &s.protectComparisonChart;
    if (key == "m4")
        return &s.protectItemChart;
    if (key == "m5")
        return &s.protectExport;
    if (key == "m6")
        return &s.logEnabled;
    if (key == "m7")
        return &s.lockEntryTime;
    return &s.protectPrint;
}

// Entry i here, entry i of kKeys and character i of a test string mean the same switch, so a new
// switch has to go into all three at the same place. The log switch is at index 5, which the tests
// use directly.
const QStringList kBoxes{"modifyBox", "deleteBox", "comparisonChartBox", "itemChartBox",
                         "exportBox", "logBox",    "lockTimeBox",        "printBox"};
const QStringList kKeys{"m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8"};

} // namespace

class TestAdminWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void switchesRoundTrip_data();
    void switchesRoundTrip();
    void closingWithoutSavingChangesNothing();
    void logOnCreatesTheLogAndRecordsTheSave();
    void logOffWritesNothingAndKeepsOldEntriesBrowsable();
    void logThatCannotOpenStaysOff_data();
    void logThatCannotOpenStaysOff();
    void logBrowserOpensFromHere();

private:
    TestApp* m_app = nullptr;
    qint64 m_ledger = 0;
};

void TestAdminWindow::init() {
    // Has to be on before a window is used: a real message box would wait for a click and hang the
    // run.
    Messages::setTestMode(true);
    Messages::clearShown();
    m_app = new TestApp;
    m_ledger = m_app->signIn(QStringLiteral("家庭账本"), QStringLiteral("123456"));
}

void TestAdminWindow::cleanup() {
    // QtTest calls init() and cleanup() around each data row as well, so no row sees files or
    // settings of the one before.
    delete m_app;
    m_app = nullptr;
}

void TestAdminWindow::switchesRoundTrip_data() {
    QTest::addColumn<QString>("checked"); // one character per box: 1 checked
    QTest::newRow("all off") << "00000000";
    QTest::newRow("all on") << "11111111";
    QTest::newRow("modify, chart, export, print") << "10101001";
    QTest::newRow("delete, item chart, log, lock") << "01010110";
}

void TestAdminWindow::switchesRoundTrip() {
    QFETCH(QString, checked);
    AppState& state = m_app->state();
    // A second ledger that is not signed in, to show below that the save leaves it without a copy.
    const qint64 other = m_app->addLedger(QStringLiteral("别人的账本"));
    // The switches start opposite to what is saved, so every box is changed.
    for (int i = 0; i < kKeys.size(); ++i)
        *switchField(state, kKeys[i]) = checked[i] == '1' ? "否" : "是";
    // A row that ends with the log off must start with it really open, not just with the field
    // set, so that the save has something to close. In "all off" the log is open here and must be
    // closed after the click.
    if (checked[5] == '0')
        switchLogOn(state);
    AdminWindow window(state);
    for (int i = 0; i < kBoxes.size(); ++i) {
        auto* box = window.findChild<QCheckBox*>(kBoxes[i]);
        QVERIFY2(box, qPrintable(kBoxes[i]));
        // The box has to show the starting state, the opposite of the row. For "10101001"
        // modifyBox starts clear and is then ticked, while deleteBox starts ticked and is then
        // cleared.
        QCOMPARE(box->isChecked(), checked[i] == '0');
        box->setChecked(checked[i] == '1');
    }
    window.show();
    window.findChild<QPushButton*>("saveButton")->click();
    QCOMPARE(window.result(), int(QDialog::Accepted));

    for (int i = 0; i < kKeys.size(); ++i) {
        const QString expected = checked[i] == '1' ? "是" : "否";
        QCOMPARE(ini(state, kKeys[i]), expected);
        QCOMPARE(*switchField(state, kKeys[i]), expected);
    }
    QCOMPARE(state.logDb.isOpen(), checked[5] == '1');
    // The ledger's copy is the whole ini file as text: encoded as GBK it must give the file's
    // exact bytes.
    QCOMPARE(Gbk::encode(ledgerCopy(state, m_ledger)), readFileBytes(Settings::setIniPath(state)));
    QCOMPARE(ledgerCopy(state, other), QStringLiteral("<none>"));
    // The switches work at once: the gate reads them from the state.
    QCOMPARE(needsIdentityCheck(state, ProtectedAction::ModifyRecord), checked[0] == '1');
    QCOMPARE(needsIdentityCheck(state, ProtectedAction::DeleteRecords), checked[1] == '1');
    QCOMPARE(needsIdentityCheck(state, ProtectedAction::PrintJournal), checked[7] == '1');
    // "修改超级设置" is written exactly when logging is on after the save.
    const bool logged = logFileEntries(state).contains(QStringLiteral("修改设置/修改超级设置"));
    QCOMPARE(logged, checked[5] == '1');
}

void TestAdminWindow::closingWithoutSavingChangesNothing() {
    AppState& state = m_app->state();
    {
        // The inner block destroys the window before the checks, so a write during its destruction
        // would be caught too.
        AdminWindow window(state);
        window.show();
        for (const QString& name : kBoxes)
            window.findChild<QCheckBox*>(name)->setChecked(true);
        window.close();
    }
    QVERIFY(!QFile::exists(Settings::setIniPath(state)));
    QCOMPARE(state.protectDelete, QStringLiteral("否"));
    QCOMPARE(state.logEnabled, QStringLiteral("否"));
    QVERIFY(!state.logDb.isOpen());
    QCOMPARE(ledgerCopy(state, m_ledger), QStringLiteral("<none>"));
}

void TestAdminWindow::logOnCreatesTheLogAndRecordsTheSave() {
    AppState& state = m_app->state();
    QVERIFY(!QFile::exists(state.logDbPath()));
    AdminWindow window(state);
    // There is no log file yet, so this one save has to create the log, open it and write its own
    // entry into it.
    window.findChild<QCheckBox*>("logBox")->setChecked(true);
    window.findChild<QPushButton*>("saveButton")->click();
    QVERIFY(state.logDb.isOpen());
    QCOMPARE(logFileEntries(state), QStringList{"修改设置/修改超级设置"});
    // Goes through the connection the save has just opened, which shows that logging works without
    // a restart.
    appendLogEntry(state, QStringLiteral("添加收支"), QStringLiteral("共 1 笔"));
    QCOMPARE(logFileEntries(state).size(), 2);
    QVERIFY(Messages::shown().isEmpty());
}

void TestAdminWindow::logOffWritesNothingAndKeepsOldEntriesBrowsable() {
    AppState& state = m_app->state();
    m_app->enableLog();
    // Written while the log is on, this is the only entry that may be left at the end. The save
    // that switches the log off adds none, and neither does the append after it.
    appendLogEntry(state, QStringLiteral("删除记录"), QStringLiteral("共删除了3个记录"));
    AdminWindow window(state);
    window.findChild<QCheckBox*>("logBox")->setChecked(false);
    window.findChild<QPushButton*>("saveButton")->click();
    QVERIFY(!state.logDb.isOpen());
    appendLogEntry(state, QStringLiteral("添加收支"), QStringLiteral("off"));
    QCOMPARE(logFileEntries(state), QStringList{"删除记录/共删除了3个记录"});

    LogWindow log(state);
    // A load still running is waited out before the click, so that the row count below belongs to
    // the reading of all logs.
    QTRY_VERIFY(!log.isLoading());
    log.findChild<QPushButton*>("allLogsButton")->click();
    QTRY_VERIFY(!log.isLoading());
    QCOMPARE(log.model()->rowCount(), 1);
    QCOMPARE(log.model()->text(0, LogModel::DetailsColumn), QStringLiteral("共删除了3个记录"));
    // Browsing reads the old entries without switching the log back on.
    QVERIFY(!state.logDb.isOpen());
}

void TestAdminWindow::logThatCannotOpenStaysOff_data() {
    QTest::addColumn<QString>("log");
    QTest::newRow("text file") << "text";
    QTest::newRow("folder") << "folder";
}

// Switched on over a data/log that is no database, the log stays off, says so, and the next start
// (which ends on a log it cannot open) is not told to open it.
void TestAdminWindow::logThatCannotOpenStaysOff() {
    QFETCH(QString, log);
    AppState& state = m_app->state();
    const QByteArray text("this is not a database at all, just some text");
    if (log == "text")
        QVERIFY(writeFileBytes(state.logDbPath(), text));
    else
        QVERIFY(QDir().mkpath(state.logDbPath()));
    AdminWindow window(state);
    window.show();
    auto* logBox = window.findChild<QCheckBox*>("logBox");
    logBox->setChecked(true);
    // A second, unrelated switch, to show that the failing log does not hold back the rest of the
    // save.
    window.findChild<QCheckBox*>("deleteBox")->setChecked(true);
    window.findChild<QPushButton*>("saveButton")->click();

    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().first().kind, Messages::Kind::Error);
    QCOMPARE(Messages::shown().first().text, AdminWindow::kLogNotOpened + state.logDbPath());
    // The window takes the tick back, so the box agrees with the state and with the ini file.
    QVERIFY(!logBox->isChecked());
    QCOMPARE(state.logEnabled, QStringLiteral("否"));
    QCOMPARE(ini(state, "m6"), QStringLiteral("否"));
    QVERIFY(!state.logDb.isOpen());
    // The rest of the save went through, and the file is left as it was.
    QCOMPARE(ini(state, "m2"), QStringLiteral("是"));
    QCOMPARE(window.result(), int(QDialog::Accepted));
    if (log == "text")
        QCOMPARE(readFileBytes(state.logDbPath()), text);
    else
        QVERIFY(QFileInfo(state.logDbPath()).isDir());
}

void TestAdminWindow::logBrowserOpensFromHere() {
    AppState& state = m_app->state();
    AdminWindow window(state);
    window.show();
    // The click below returns only after the log window has closed, so its handler is set up first
    // and closes the window itself. The checks in the handler run only if the window appears,
    // hence the test of this flag afterwards.
    bool seen = false;
    onModal<LogWindow>(
        [](LogWindow* log) {
            QCOMPARE(log->windowTitle(), QStringLiteral("日志管理"));
            QTRY_VERIFY(!log->isLoading());
            QCOMPARE(log->statusText(1), QStringLiteral("日志读取完成！"));
            log->reject();
        },
        &seen);
    window.findChild<QPushButton*>("logButton")->click();
    QVERIFY(seen);
    QCOMPARE(window.windowTitle(), QStringLiteral("账本超级管理"));
}

QTEST_MAIN(TestAdminWindow)
#include "TestAdminWindow.moc"
