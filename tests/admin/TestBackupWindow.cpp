/*
 * Runs BackupWindow over a folder of prepared copies and checks the listing, the refusal of a
 * damaged copy, a restore, a new backup and closing during work. The list is newest first: row 0
 * is the damaged copy of 2024-03-03, row 1 holds two ledgers and row 2 one. The window works in
 * the background, so each test first waits for the listing through openAndList() and later steps
 * poll with a time limit. Databases are compared by content.
 */
#include "admin/BackupModel.h"
#include "admin/BackupWindow.h"
#include "storage/Backups.h"
#include "storage/Database.h"
#include "storage/DateTimeText.h"
#include "support/BackupFixtures.h"
#include "support/DatabaseContent.h"
#include "support/TestApp.h"
#include "support/TestFiles.h"
#include "widgets/Messages.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

namespace {

// Fixed times make names and texts predictable: day(1) gives the file zb_20240301_080000.zvrk and
// the list text "2024-03-01 08:00:00".
QDateTime day(int d) {
    return QDateTime(QDate(2024, 3, d), QTime(8, 0, 0));
}

// Reads through the state's own log connection, which is why init() switches the log on. The order
// by id lets the tests compare the steps of one operation in sequence.
QStringList logEntries(AppState& state) {
    QStringList entries;
    Query q = state.logDb.query(QStringLiteral("SELECT name, nl FROM log_orvinta ORDER BY id"));
    while (q.next())
        entries << q.text(0) + QLatin1Char('/') + q.text(1);
    return entries;
}

QPushButton* button(BackupWindow& w, const char* name) {
    return w.findChild<QPushButton*>(QString::fromLatin1(name));
}

} // namespace

class TestBackupWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void listsNewestFirstWithWhatEachHolds();
    void damagedBackupIsNotRestored();
    void restoreAfterTheQuestion();
    void backUpNow();
    void closeWaitsForTheWork();

private:
    // Opens the window and waits until every copy was checked.
    void openAndList(BackupWindow& w);

    TestApp* m_app = nullptr;
    QString m_dir;
    QString m_first;  // 2024-03-01: one ledger
    QString m_second; // 2024-03-02: two ledgers
};

// The order of the steps matters, as each copy holds what the database held at that moment: 300
// rows of one ledger in the first, the second ledger's 20 rows added in the later two.
void TestBackupWindow::init() {
    Messages::setTestMode(true);
    Messages::clearShown();
    m_app = new TestApp;
    AppState& state = m_app->state();
    const qint64 ledger = m_app->signIn(QStringLiteral("家庭账本"));
    m_app->enableLog();
    m_dir = m_app->runDir() + QStringLiteral("/data_bak");
    QVERIFY(addJournalRows(state.mainDb, ledger, 300, QStringLiteral("原有")));
    m_first = Backups::make(state.mainDb, m_dir, day(1), {}).path;
    const qint64 second = m_app->addLedger(QStringLiteral("第二账本"));
    QVERIFY(addJournalRows(state.mainDb, second, 20, QStringLiteral("第二")));
    m_second = Backups::make(state.mainDb, m_dir, day(2), {}).path;
    const QString third = Backups::make(state.mainDb, m_dir, day(3), {}).path;
    // Half the number of 4096-byte blocks aims at the middle of the file: 45056 bytes would be 11
    // blocks and give 5.
    QVERIFY(damagePage(third, int(QFileInfo(third).size() / 4096 / 2)));
    // Not backups: never listed.
    QVERIFY(writeFileBytes(m_dir + QStringLiteral("/zb_20261301_250000.zvrk"), "x"));
    // The name before this one has month 13 and hour 25; this one has a possible time but goes on
    // after ".zvrk".
    QVERIFY(writeFileBytes(m_dir + QStringLiteral("/zb_20240304_080000.zvrk.1234abcd.part"), "x"));
    // Added after the last copy, so the live database differs from every backup and a restore
    // shows in its content.
    QVERIFY(addJournalRows(state.mainDb, ledger, 5, QStringLiteral("今天")));
}

void TestBackupWindow::cleanup() {
    delete m_app;
    m_app = nullptr;
}

void TestBackupWindow::openAndList(BackupWindow& w) {
    // The spy exists before the window is shown, so the signal cannot be missed.
    QSignalSpy listed(&w, &BackupWindow::listingFinished);
    w.show();
    QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 1, 10000);
}

void TestBackupWindow::listsNewestFirstWithWhatEachHolds() {
    BackupWindow w(m_app->state(), BackupWindow::Mode::SignedIn);
    QCOMPARE(w.windowTitle(), QStringLiteral("Orvinta记账本 - 备份与还原"));
    openAndList(w);
    BackupModel* model = w.model();
    QCOMPARE(model->rowCount(), 3);
    QStringList times, states, ledgers, sizes;
    for (int row = 0; row < 3; ++row) {
        times << model->text(row, BackupModel::TimeColumn);
        states << model->text(row, BackupModel::StateColumn);
        ledgers << model->text(row, BackupModel::LedgersColumn);
        sizes << model->text(row, BackupModel::SizeColumn);
    }
    QCOMPARE(times, QStringList({"2024-03-03 08:00:00", "2024-03-02 08:00:00", "2024-03-01 08:00:00"}));
    // The damaged copy stays in the list, with its state shown and the ledgers left blank.
    QCOMPARE(states, QStringList({"已损坏", "完好", "完好"}));
    QCOMPARE(ledgers, QStringList({"", "家庭账本：300 笔；第二账本：20 笔", "家庭账本：300 笔"}));
    QCOMPARE(sizes[2], BackupModel::sizeText(QFileInfo(m_first).size()));
    QVERIFY(sizes[2].endsWith(QLatin1String(" KB")));
    QCOMPARE(w.statusText(), QStringLiteral("共 3 个备份，其中 1 个已损坏。"));
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("folderLabel"))->text(),
             QStringLiteral("备份位置：") + QDir::toNativeSeparators(m_dir));
    // Plain text shows a folder name as it is, even one that looks like markup.
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("folderLabel"))->textFormat(), Qt::PlainText);
    // In this mode the label does not exist at all; a hidden one would still be found.
    QVERIFY(!w.findChild<QLabel*>(QStringLiteral("startUpNote")));
    QVERIFY(button(w, "backUpButton")->isVisible());
    QVERIFY(button(w, "restoreButton")->isEnabled());

    QCOMPARE(BackupModel::sizeText(512), QStringLiteral("512 字节"));
    // 45056 / 1024 is exactly 44, and 194000000 / 1048576 is about 185.01, shown with one decimal.
    // Below 1024 the bytes are given as they are.
    QCOMPARE(BackupModel::sizeText(45056), QStringLiteral("44.0 KB"));
    QCOMPARE(BackupModel::sizeText(194000000), QStringLiteral("185.0 MB"));
}

void TestBackupWindow::damagedBackupIsNotRestored() {
    AppState& state = m_app->state();
    const QString live = databaseContent(state.mainDbPath());
    BackupWindow w(state, BackupWindow::Mode::SignedIn);
    openAndList(w);
    w.findChild<QTableView*>(QStringLiteral("backupList"))->selectRow(0);
    button(w, "restoreButton")->click();
    // The refusal is the only box: the question whether to restore is never asked.
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().first().kind, Messages::Kind::Notice);
    QCOMPARE(Messages::shown().first().text, QStringLiteral("该备份已损坏，不能用来还原！"));
    QVERIFY(!w.isWorking());
    QVERIFY(w.isVisible());
    QCOMPARE(databaseContent(state.mainDbPath()), live);
}

void TestBackupWindow::restoreAfterTheQuestion() {
    AppState& state = m_app->state();
    const QString live = databaseContent(state.mainDbPath());
    BackupWindow w(state, BackupWindow::Mode::SignedIn);
    openAndList(w);
    // The oldest copy, m_first.
    w.findChild<QTableView*>(QStringLiteral("backupList"))->selectRow(2);

    // No: nothing happens.
    Messages::presetAnswer(false);
    button(w, "restoreButton")->click();
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().first().kind, Messages::Kind::YesNo);
    QCOMPARE(Messages::shown().first().text,
             QStringLiteral("确定要用 2024-03-01 08:00:00 的备份还原数据吗？\n\n还原前会先把当前的数据备份一份，"
                            "还原后需要重新登录账本。"));
    QVERIFY(!w.isWorking());
    QCOMPARE(databaseContent(state.mainDbPath()), live);
    // Earlier entries are counted here so that the restore's own steps can be cut out of the log
    // later.
    const int logged = int(logEntries(state).size());

    // The preset "no" has been used up, so this time the question gets the default answer, yes.
    button(w, "restoreButton")->click();
    QVERIFY(w.isWorking());
    QVERIFY(!button(w, "closeButton")->isEnabled());
    // After a successful restore the window closes by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 10000);
    QVERIFY(w.restored());
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(databaseContent(state.mainDbPath()), databaseContent(m_first));
    QCOMPARE(Messages::shown().last().kind, Messages::Kind::Success);
    QCOMPARE(Messages::shown().last().text,
             QStringLiteral("已用 2024-03-01 08:00:00 的备份还原数据，请重新登录账本。"));

    // Every step in the log; the copy made before holds what the database held.
    const QStringList steps = logEntries(state).mid(logged);
    QCOMPARE(steps.size(), 3);
    QCOMPARE(steps[0], QStringLiteral("还原数据/检查备份：zb_20240301_080000.zvrk，完好"));
    QVERIFY2(steps[1].startsWith(QStringLiteral("备份数据/还原前备份：zb_")), qPrintable(steps[1]));
    QCOMPARE(steps[2], QStringLiteral("还原数据/已从 zb_20240301_080000.zvrk 还原"));
    // The file name is what follows the full-width colon of the entry. This copy must equal the
    // content taken before the restore, so the replaced data can be brought back.
    const QString before = m_dir + QLatin1Char('/') + steps[1].section(QStringLiteral("："), 1);
    QCOMPARE(databaseContent(before), live);
}

void TestBackupWindow::backUpNow() {
    AppState& state = m_app->state();
    // The folder already holds three copies, so the new one pushes out the oldest. The damaged
    // copy counts as one of the three and stays.
    state.keepBackups = 3;
    BackupWindow w(state, BackupWindow::Mode::SignedIn);
    openAndList(w);
    // A spy of its own counts only the listing that follows the backup, not the one made on
    // opening.
    QSignalSpy listed(&w, &BackupWindow::listingFinished);
    button(w, "backUpButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 1, 10000);

    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().first().kind, Messages::Kind::Success);
    const QString text = Messages::shown().first().text;
    QVERIFY2(text.startsWith(BackupWindow::kBackedUpText + QStringLiteral("zb_")), qPrintable(text));
    // The success text is the fixed opening followed by the bare file name.
    const QString made = m_dir + QLatin1Char('/') + text.mid(BackupWindow::kBackedUpText.size());
    QCOMPARE(databaseContent(made), databaseContent(state.mainDbPath()));
    // Keeping three: the oldest went, the new one is listed first and sound.
    QVERIFY(!QFileInfo::exists(m_first));
    QCOMPARE(w.model()->rowCount(), 3);
    QCOMPARE(w.model()->entry(0).path, made);
    QCOMPARE(w.model()->text(0, BackupModel::StateColumn), QStringLiteral("完好"));
    const QStringList log = logEntries(state);
    // The old copy is deleted only after the new one has been made, and the log shows the two in
    // that order.
    QCOMPARE(log.mid(log.size() - 2), QStringList({QStringLiteral("备份数据/立即备份：") + QFileInfo(made).fileName(),
                                                   QStringLiteral("备份数据/删除旧备份：zb_20240301_080000.zvrk")}));
    QVERIFY(w.isVisible());
}

// While a copy is being made the window stays, whatever closes it.
void TestBackupWindow::closeWaitsForTheWork() {
    AppState& state = m_app->state();
    BackupWindow w(state, BackupWindow::Mode::SignedIn);
    openAndList(w);
    Database other(state.mainDb.file());
    // The exclusive lock of a second connection holds up the copying, so the window stays at work
    // until the ROLLBACK below, however fast the machine is.
    QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    button(w, "backUpButton")->click();
    QVERIFY(w.isWorking());
    QVERIFY(!button(w, "closeButton")->isEnabled());
    QVERIFY(!button(w, "restoreButton")->isEnabled());
    w.reject();
    // Events run for a moment, so that a close merely put off would show.
    QTest::qWait(50);
    QVERIFY(w.isVisible());
    QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
    QTRY_VERIFY_WITH_TIMEOUT(!w.isWorking(), 10000);
    // Waited for separately, as the button need not come back at the very moment the work ends.
    QTRY_VERIFY(button(w, "closeButton")->isEnabled());
    QCOMPARE(Messages::shown().first().kind, Messages::Kind::Success);
    // The same call that was ignored during the work now closes the window.
    w.reject();
    QVERIFY(!w.isVisible());
}

QTEST_MAIN(TestBackupWindow)
#include "TestBackupWindow.moc"
