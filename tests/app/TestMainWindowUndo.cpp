/*
 * Drives a real MainWindow over a test database to check two things: undoing deletions, edits and
 * additions, and clearing old entries from the recycle bin when the window opens. Each test signs
 * in through TestApp, puts rows straight into the tables, then opens the window and acts through
 * its list, actions and dialogs. Results are read back from the tables, the list model, the status
 * texts and, in some tests, the log. The window works asynchronously, so a test waits for it to go
 * idle before reading. Rows and settings must be written before the window opens, since its
 * loading and purging work on what is already stored.
 */
#include "admin/SettingsWindow.h"
#include "app/MainWindow.h"
#include "journal/EditRecordWindow.h"
#include "journal/EntryWindow.h"
#include "journal/JournalModel.h"
#include "journal/RecordStore.h"
#include "recycle/RecycleBin.h"
#include "storage/DateTimeText.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"
#include "support/LoanFixtures.h"
#include "support/OnModal.h"
#include "support/TestApp.h"
#include "widgets/EditableGrid.h"
#include "widgets/Launcher.h"
#include "widgets/Messages.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QtTest>
#include <memory>

namespace {

QString today(const char* time) {
    return formatDate(QDate::currentDate()) + QLatin1Char(' ') + QLatin1String(time);
}

// Writes the row directly, not through the window, so it adds nothing to the undo list. The owner
// is state.ledgerId, so sign in first. The handler ljr starts as NULL, which editAndSaveTakenBack
// later expects to get back.
qint64 insert(AppState& state, const QString& addtime, const QString& lb, double q2) {
    return state.mainDb
        .run(QStringLiteral("INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, bs, userid, ljr) VALUES (?, ?, 0, "
                            "?, '现金', '', ?, NULL) RETURNING id"),
             {addtime, lb, q2, state.ledgerId})
        .id;
}

// Serves both the live and the bin table, since each has lb, userid and id. A table name cannot be
// a bound parameter, so it is spliced into the SQL, while the ledger is bound. The query ends with
// the function, leaving no read open.
QStringList categories(Database& db, const QString& table, qint64 ledger) {
    QStringList names;
    Query q = db.query(QStringLiteral("SELECT lb FROM %1 WHERE userid = ? ORDER BY id").arg(table), {ledger});
    while (q.next())
        names << q.text(0);
    return names;
}

// Reads what the list model holds rather than the table. Sorting makes the result independent of
// the display order.
QStringList shownCategories(MainWindow& w) {
    QStringList names;
    for (int r = 0; r < w.journalModel()->rowCount(); ++r)
        names << w.journalModel()->rowTexts(r).category;
    names.sort();
    return names;
}

} // namespace

class TestMainWindowUndo : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and each data row, so the messages counted in a
    // test are its own.
    void init() {
        Messages::setTestMode(true);
        Messages::clearShown();
        Launcher::setTestMode(true);
    }

    void deletionTakenBackWithCtrlZ();
    void editAndSaveTakenBack();
    void refusedWhenTheRecordsChangedElsewhere();
    void purgeAtSignIn_data();
    void purgeAtSignIn();
    void keepDaysSetting();

private:
    // Pumps events until loading and purging have both ended, or ten seconds have passed; a
    // timeout is not reported here. A QTRY macro would not compile in this function, as it returns
    // without a value on failure. Callers declare their TestApp before the window, so the window
    // is destroyed first.
    std::unique_ptr<MainWindow> openWindow(TestApp& app) {
        auto w = std::make_unique<MainWindow>(app.state());
        w->resize(1200, 720);
        w->show();
        QElapsedTimer waited;
        waited.start();
        while ((w->isBusy() || w->isPurging()) && waited.elapsed() < 10000)
            QTest::qWait(5);
        return w;
    }
    // On a timeout the macro records the failure and returns from this helper only; the calling
    // test carries on with its next line.
    void waitIdle(MainWindow& w) { QTRY_VERIFY_WITH_TIMEOUT(!w.isBusy(), 10000); }
};

void TestMainWindowUndo::deletionTakenBackWithCtrlZ() {
    TestApp app;
    app.signIn(QStringLiteral("家庭账本"));
    app.enableLog();
    AppState& state = app.state();
    const char* times[] = {"08:00:00", "09:00:00", "10:00:00", "11:00:00"};
    const QString names[] = {QStringLiteral("早餐"), QStringLiteral("地铁"), QStringLiteral("午饭"),
                             QStringLiteral("咖啡")};
    for (int i = 0; i < 4; ++i)
        insert(state, today(times[i]), names[i], 10 + i);
    auto w = openWindow(app);
    QCOMPARE(w->journalModel()->rowCount(), 4);
    QAction* undo = w->findChild<QAction*>(QStringLiteral("undoAction"));
    QVERIFY(!undo->isEnabled());

    // Three rows deleted with the Delete key; Ctrl+Z brings them back under their ids.
    w->journalList()->selectRow(0);
    // Shift+Down extends the selection from row 0, so two presses select rows 0 to 2.
    QTest::keyClick(w->journalList(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(w->journalList(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(w->journalList(), Qt::Key_Delete);
    QTRY_COMPARE(w->journalModel()->rowCount(), 1);
    waitIdle(*w);
    // Only the number of binned rows is compared, so it does not matter which end of the day the
    // list shows first.
    QCOMPARE(categories(state.mainDb, QStringLiteral("recycle_main_zvrk"), state.ledgerId).size(), 3);
    QVERIFY(undo->isEnabled());
    QCOMPARE(undo->toolTip(), QStringLiteral("撤销删除的 3 个记录 (Ctrl+Z)"));

    QTest::keyClick(w->journalList(), Qt::Key_Z, Qt::ControlModifier);
    waitIdle(*w);
    // The names are read in id order, so they match the insertion order only if the restored rows
    // sort where they did before.
    QCOMPARE(categories(state.mainDb, QStringLiteral("main_zvrk"), state.ledgerId),
             (QStringList{names[0], names[1], names[2], names[3]}));
    QVERIFY(categories(state.mainDb, QStringLiteral("recycle_main_zvrk"), state.ledgerId).isEmpty());
    QCOMPARE(w->journalModel()->rowCount(), 4);
    QCOMPARE(w->statusText(0), QStringLiteral("已撤销删除记录：3 个记录已恢复"));
    QVERIFY(!undo->isEnabled());
    // Undoing does not erase the earlier log line: the move to the bin stays, and the undo adds
    // two lines, one with the status text and one for the restore.
    QCOMPARE(logDetails(state.logDb, QStringLiteral("移入回收站")), QStringList{QStringLiteral("3 个收支记录")});
    QCOMPARE(logDetails(state.logDb, QStringLiteral("撤销")), QStringList{w->statusText(0)});
    QCOMPARE(logDetails(state.logDb, QStringLiteral("还原回收站")), QStringList{QStringLiteral("3 个收支记录")});

    const QString shots = QStringLiteral("/work/shots");
    if (QDir(shots).exists())
        QVERIFY(w->grab().save(shots + QStringLiteral("/undo-status.png")));
}

void TestMainWindowUndo::editAndSaveTakenBack() {
    TestApp app;
    app.signIn();
    AppState& state = app.state();
    insert(state, today("08:00:00"), QStringLiteral("早餐"), 12.5);
    auto w = openWindow(app);

    // Two records saved from the entry window; the list reloads with them.
    bool seen = false;
    // Set up before the action is triggered, because seen is checked as soon as trigger() returns.
    // The window has to be filled in and saved within that call.
    onModal<EntryWindow>(
        [](EntryWindow* entry) {
            auto* grid = entry->findChild<EditableGrid*>(QStringLiteral("entryGrid"));
            grid->setCellText(1, EntryWindow::CategoryColumn, QStringLiteral("午饭"));
            grid->setCellText(1, EntryWindow::ExpenseColumn, QStringLiteral("25"));
            grid->setCellText(2, EntryWindow::CategoryColumn, QStringLiteral("晚饭"));
            grid->setCellText(2, EntryWindow::ExpenseColumn, QStringLiteral("33.33333333333"));
            Messages::presetAnswer(false);
            entry->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        },
        &seen);
    w->findChild<QAction*>(QStringLiteral("addRecordAction"))->trigger();
    QVERIFY(seen);
    QTRY_COMPARE(w->journalModel()->rowCount(), 3);
    waitIdle(*w);

    // The first record edited in the edit window.
    const int row = w->journalModel()->rowTexts(0).category == QStringLiteral("早餐") ? 0 : 2;
    // The seeded record is taken to be at one end of the three rows, 0 or 2, so either sort order
    // works; the next line confirms the choice.
    w->journalList()->selectRow(row);
    QCOMPARE(w->journalModel()->rowTexts(row).category, QStringLiteral("早餐"));
    onModal<EditRecordWindow>(
        [](EditRecordWindow* edit) {
            edit->findChild<QLineEdit*>(QStringLiteral("expenseBox"))->setText(QStringLiteral("99"));
            edit->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        },
        &seen);
    w->findChild<QAction*>(QStringLiteral("modifyRecordAction"))->trigger();
    QVERIFY(seen);
    // One step per save, not per record: the two added records share a step and the edit is the
    // other. The latest is undone first, so the edit goes before the addition.
    QCOMPARE(w->undoCount(), 2);
    {
        // Read and let go: an open read would hold the file against the undo's commit.
        Query q = state.mainDb.query(QStringLiteral("SELECT q2 FROM main_zvrk WHERE lb = '早餐'"));
        QVERIFY(q.next());
        QCOMPARE(q.real(0), 99.0);
    }

    QAction* undo = w->findChild<QAction*>(QStringLiteral("undoAction"));
    undo->trigger();
    waitIdle(*w);

    {
        // typeof() returns the word "null" for a NULL, which tells it apart from an empty text.
        Query back = state.mainDb.query(QStringLiteral("SELECT q2, typeof(ljr) FROM main_zvrk WHERE lb = '早餐'"));
        QVERIFY(back.next());
        QCOMPARE(back.real(0), 12.5);
        QCOMPARE(back.text(1), QStringLiteral("null")); // the handler was NULL before the edit, and is again
    }
    QVERIFY(w->statusText(0).startsWith(QStringLiteral("已撤销修改收支：记录（")));

    undo->trigger();
    waitIdle(*w);
    // Undoing an addition moves the records to the bin instead of erasing them, so both tables are
    // checked.
    QCOMPARE(categories(state.mainDb, QStringLiteral("main_zvrk"), state.ledgerId),
             QStringList{QStringLiteral("早餐")});
    QCOMPARE(categories(state.mainDb, QStringLiteral("recycle_main_zvrk"), state.ledgerId),
             (QStringList{QStringLiteral("午饭"), QStringLiteral("晚饭")}));
    QCOMPARE(shownCategories(*w), QStringList{QStringLiteral("早餐")});
    QCOMPARE(w->statusText(0), QStringLiteral("已撤销添加收支：2 个记录已移到回收站"));
    QCOMPARE(w->undoCount(), 0);
    undo->trigger(); // disabled: nothing happens
    QCOMPARE(w->statusText(0), QStringLiteral("已撤销添加收支：2 个记录已移到回收站"));
    // Calling the method directly gets past the disabled action and reaches the empty undo list,
    // which is answered in the second status text.
    w->undoLatest();
    QCOMPARE(w->statusText(1), kNothingToUndoText);
}

void TestMainWindowUndo::refusedWhenTheRecordsChangedElsewhere() {
    TestApp app;
    app.signIn();
    AppState& state = app.state();
    insert(state, today("08:00:00"), QStringLiteral("早餐"), 5);
    insert(state, today("09:00:00"), QStringLiteral("午饭"), 6);
    auto w = openWindow(app);
    w->journalList()->selectAll();
    w->findChild<QAction*>(QStringLiteral("deleteRecordsAction"))->trigger();
    QTRY_COMPARE(w->journalModel()->rowCount(), 0);
    waitIdle(*w);
    QCOMPARE(w->undoCount(), 1);
    // The bin window of another copy of the program put one of them back meanwhile.
    Database other(state.mainDb.file());
    Query entry = other.query(QStringLiteral("SELECT binid FROM recycle_main_zvrk WHERE lb = '早餐'"));
    QVERIFY(entry.next());
    // Restores one of the two deleted records over a second connection, so the bin no longer holds
    // everything the window's undo step needs.
    QCOMPARE(RecycleBin(other, state.ledgerId).restore({{BinKind::Record, entry.integer(0)}}).outcome,
             ChangeOutcome::Done);

    w->undoLatest();
    waitIdle(*w);
    QCOMPARE(Messages::shown().size(), 2); // the deletion's question, then the refusal
    QCOMPARE(Messages::shown().at(1).kind, Messages::Kind::Notice);
    QCOMPARE(Messages::shown().at(1).text,
             QStringLiteral("无法撤销这次删除：删除的记录已在回收站中被还原或彻底删除了。"));
    // The undo is all or nothing: 午饭 could still be restored, yet it stays in the bin because 早餐
    // has already left it.
    QCOMPARE(categories(state.mainDb, QStringLiteral("main_zvrk"), state.ledgerId),
             QStringList{QStringLiteral("早餐")});
    QCOMPARE(categories(state.mainDb, QStringLiteral("recycle_main_zvrk"), state.ledgerId),
             QStringList{QStringLiteral("午饭")});
    // A refused step is dropped, so it cannot be tried again.
    QCOMPARE(w->undoCount(), 0);
    QVERIFY(!w->findChild<QAction*>(QStringLiteral("undoAction"))->isEnabled());
}

// Qt Test pairs this with purgeAtSignIn by the _data suffix and runs that test once per row. The
// left column lists the surviving bin entries, oldest first.
void TestMainWindowUndo::purgeAtSignIn_data() {
    QTest::addColumn<QString>("keepDays"); // set.ini; empty: the key is missing
    QTest::addColumn<QStringList>("left");
    QTest::newRow("default 30 days") << QString() << QStringList{"29 天前", "今天"};
    QTest::newRow("7 days") << "7" << QStringList{"今天"};
    QTest::newRow("0 keeps everything") << "0" << QStringList{"400 天前", "31 天前", "29 天前", "今天"};
}

void TestMainWindowUndo::purgeAtSignIn() {
    QFETCH(QString, keepDays);
    QFETCH(QStringList, left);
    TestApp app;
    const qint64 ledger = app.signIn();
    const qint64 other = app.addLedger(QStringLiteral("别人的账本"));
    app.enableLog();
    AppState& state = app.state();
    // The key is written only for a non-empty value, so the first row exercises the default of 30
    // days.
    if (!keepDays.isEmpty())
        QVERIFY(Settings::writeSetting(state, Settings::kRecycleKeepDays, keepDays));
    const int ages[] = {400, 31, 29, 0};
    // Both ledgers get the same four entries, to show that the purge touches only the ledger
    // signed in.
    for (qint64 owner : {ledger, other}) {
        for (int age : ages) {
            const QString name = age == 0 ? QStringLiteral("今天") : QStringLiteral("%1 天前").arg(age);
            // Aged entries are put a minute past their full number of days, clear of the exact
            // limit. The ids 600, 969, 971 and 1000 rise as age falls, so reading by id gives the
            // oldest first.
            state.mainDb.exec(
                QStringLiteral("INSERT INTO recycle_main_zvrk (deltime, userid, id, lb) VALUES (?, ?, ?, ?)"),
                {formatDateTime(QDateTime::currentDateTime().addDays(-age).addSecs(age == 0 ? 0 : -60)), owner,
                 1000 - age, name});
        }
    }
    const qint64 loan = addLoan(state.mainDb, ledger, QStringLiteral("老王"), kLent, 10);
    LoanStore(state.mainDb, ledger).deleteLoan(loan);
    // At 500 days the loan is past both the 7 and the 30 day limit, so it survives only when the
    // setting is 0.
    state.mainDb.exec(QStringLiteral("UPDATE recycle_jk_main SET deltime = ?"),
                      {formatDateTime(QDateTime::currentDateTime().addDays(-500))});

    auto w = openWindow(app);
    QCOMPARE(categories(state.mainDb, QStringLiteral("recycle_main_zvrk"), ledger), left);
    QCOMPARE(categories(state.mainDb, QStringLiteral("recycle_main_zvrk"), other).size(), 4);
    const bool keeps = keepDays == QLatin1String("0");
    QCOMPARE(state.mainDb.exists(QStringLiteral("SELECT 1 FROM recycle_jk_main")), keeps);
    // The record count follows from the survivors: 4 - 2 = 2 for 30 days and 4 - 1 = 3 for 7 days.
    // With 0 nothing is cleared and no line is logged.
    QCOMPARE(logDetails(state.logDb, QStringLiteral("清理回收站")),
             keeps ? QStringList{}
                   : QStringList{QStringLiteral("自动清除了删除超过 %1 天的 %2 个收支记录、1 笔借款")
                                     .arg(keepDays.isEmpty() ? QStringLiteral("30") : keepDays)
                                     .arg(4 - left.size())});
}

void TestMainWindowUndo::keepDaysSetting() {
    TestApp app;
    app.signIn();
    AppState& state = app.state();
    Settings::readAllSettings(state);
    QCOMPARE(state.recycleKeepDays, 30);
    SettingsWindow settings(state);
    auto* box = settings.findChild<QSpinBox*>(QStringLiteral("recycleDaysBox"));
    QCOMPARE(box->value(), 30);
    // Zero means keep for good, so the box shows words in place of the number.
    box->setValue(0);
    QCOMPARE(box->text(), QStringLiteral("一直保留"));
    settings.save();
    QCOMPARE(state.recycleKeepDays, 0);
    // The zero must be stored explicitly, because a missing key reads as 30 days.
    QCOMPARE(Settings::readSetting(state, Settings::kRecycleKeepDays, {}), QStringLiteral("0"));
}

// The moc file is included here because the Q_OBJECT class is defined in this source file, not in
// a header.
QTEST_MAIN(TestMainWindowUndo)
#include "TestMainWindowUndo.moc"
