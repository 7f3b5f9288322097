/*
 * Drives the recycle bin window as a user would, by clicking its buttons and setting its filter
 * boxes, and checks the list, the status bar, the messages, the log and the tables behind it. The
 * window loads and changes data in the background, so a click is followed by waiting, first for
 * the work to end and then for the list to reload. Message boxes are put in test mode, where they
 * are recorded and answered without being shown. Fixture supplies a bin with a known order, and
 * the row numbers in the tests rely on it.
 */
#include "app/MainWindow.h"
#include "journal/JournalModel.h"
#include "journal/RecordStore.h"
#include "ledger/IdentityCheckWindow.h"
#include "loans/LoanStore.h"
#include "recycle/RecycleBinWindow.h"
#include "recycle/RecycleModel.h"
#include "storage/DateTimeText.h"
#include "storage/Settings.h"
#include "support/LoanFixtures.h"
#include "support/OnModal.h"
#include "support/TestApp.h"
#include "widgets/Launcher.h"
#include "widgets/Messages.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {

// An expense record. The income stays unset, and the account and handler are the same for all, so
// tests can tell records apart by category.
RecordTexts record(const QString& category, const QString& expense, const QString& remark = {}) {
    RecordTexts r;
    r.category = category;
    r.expense = expense;
    r.account = QStringLiteral("现金");
    r.handler = QStringLiteral("小王");
    r.remark = remark;
    return r;
}

// The texts of one column from top to bottom, so a comparison checks the order of the rows as well
// as their content.
QStringList column(RecycleBinWindow& w, int column) {
    QStringList texts;
    for (int r = 0; r < w.model()->rowCount(); ++r)
        texts << w.model()->text(r, column);
    return texts;
}

// Finds the button by its object name, which must be that of a QPushButton inside the window.
void click(RecycleBinWindow& w, const char* name) {
    QTest::mouseClick(w.findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
}

// Replaces the selection with whole rows. The numbers are positions in the list as it stands now,
// so they have to be worked out anew after a reload.
void selectRows(RecycleBinWindow& w, std::initializer_list<int> rows) {
    QItemSelection selection;
    for (int r : rows)
        selection.select(w.model()->index(r, 0), w.model()->index(r, RecycleModel::ColumnCount - 1));
    w.list()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// Serves the journal and the bin alike, as both tables keep the category in lb and the ledger in
// userid. The order is by record id, not by time of deletion.
QStringList categories(Database& db, const QString& table, qint64 ledger) {
    QStringList names;
    Query q = db.query(QStringLiteral("SELECT lb FROM %1 WHERE userid = ? ORDER BY id").arg(table), {ledger});
    while (q.next())
        names << q.text(0);
    return names;
}

// Records and a loan of the signed-in ledger in the bin, deleted one after the other (the loan last),
// and a record of another ledger.
struct Fixture {
    TestApp app;
    // Members are initialised in the order declared, so the ledger is signed in before the second
    // one is added, and both need app to exist first.
    qint64 ledger = app.signIn();
    qint64 other = app.addLedger(QStringLiteral("别人的账本"));
    AppState& state = app.state();

    Fixture() {
        // Turned on before the tests act, as some of them read the log entries the window writes.
        app.enableLog();
        Database& db = state.mainDb;
        RecordStore(db, ledger)
            .insertRecords(QStringLiteral("2024-03-01 12:00:00"),
                           {record(QStringLiteral("餐饮"), QStringLiteral("25"), QStringLiteral("午饭")),
                            record(QStringLiteral("交通"), QStringLiteral("4"), QStringLiteral("<b>地铁</b>")),
                            record(QStringLiteral("购物"), QStringLiteral("199"))});
        RecordStore(db, other).insertRecords(QStringLiteral("2024-03-01 12:00:00"),
                                             {record(QStringLiteral("别人的"), QStringLiteral("1"))});
        // The ids are literal because the database is new: this ledger's records get 1 to 3 and
        // the other's gets 4.
        RecordStore(db, ledger).deleteRecords({1, 2, 3});
        RecordStore(db, other).deleteRecords({4});
        const qint64 loan = addLoan(db, ledger, QStringLiteral("老王"), kBorrowed, 300);
        LoanStore(db, ledger).deleteLoan(loan);
        // Fixed times give a fixed list. The loan, deleted last, is row 0, and the records, which
        // share one time, follow with the latest entry first: rows 1, 2 and 3 are 购物, 交通 and 餐饮.
        db.exec(QStringLiteral("UPDATE recycle_main_zvrk SET deltime = '2024-06-01 08:00:00'"));
        db.exec(QStringLiteral("UPDATE recycle_jk_main SET deltime = '2024-06-02 09:30:00'"));
    }
};

} // namespace

class TestRecycleBinWindow : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function. Messages are cleared so that the counts in a test start from
    // zero.
    void init() {
        Messages::setTestMode(true);
        Messages::clearShown();
        Launcher::setTestMode(true);
    }

    void listsTheLedgersEntries() {
        Fixture f;
        RecycleBinWindow w(f.state);
        QCOMPARE(w.windowTitle(), QStringLiteral("回收站"));
        // The window starts loading by itself. QTRY_VERIFY keeps the event loop running while it
        // waits, without which the loaded rows could not arrive.
        QTRY_VERIFY(!w.isLoading());
        QCOMPARE(column(w, RecycleModel::NameColumn), (QStringList{QStringLiteral("老王"), QStringLiteral("购物"),
                                                                   QStringLiteral("交通"), QStringLiteral("餐饮")}));
        QCOMPARE(column(w, RecycleModel::KindColumn).first(), QStringLiteral("借款（借入）"));
        // A borrowed loan is money coming in, so its amount stands under income and the expense
        // cell is empty.
        QCOMPARE(column(w, RecycleModel::IncomeColumn).first(), QStringLiteral("300"));
        QCOMPARE(column(w, RecycleModel::ExpenseColumn).first(), QString());
        QCOMPARE(column(w, RecycleModel::DeletedAtColumn).at(1), QStringLiteral("2024-06-01 08:00:00"));
        QCOMPARE(column(w, RecycleModel::TimeColumn).at(1), QStringLiteral("2024-03-01 12:00:00"));
        QCOMPARE(column(w, RecycleModel::ExpenseColumn).at(1), QStringLiteral("199"));
        QCOMPARE(column(w, RecycleModel::HandlerColumn).at(1), QStringLiteral("小王"));
        QCOMPARE(w.statusText(0), QStringLiteral("回收站中的所有项目"));
        // The bin table holds five entries with the loan and the other ledger's record counted in,
        // but the total is that of the signed-in ledger.
        QCOMPARE(w.statusText(1), QStringLiteral("共 4 项。删除超过 30 天的项目会在登录时自动清除。"));

        // A keyword as typed, on the records' remarks; then a range of deletion times.
        w.findChild<QLineEdit*>(QStringLiteral("keywordBox"))->setText(QStringLiteral("<b>"));
        w.findChild<QDateTimeEdit*>(QStringLiteral("fromDateBox"))
            ->setDateTime(QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
        click(w, "searchButton");
        QTRY_VERIFY(!w.isLoading());
        QCOMPARE(column(w, RecycleModel::NameColumn), QStringList{QStringLiteral("交通")});
        QVERIFY(w.statusText(0).endsWith(QStringLiteral("，关键字：<b>")));
        // The keyword is shown in the status bar. A label that detects rich text by itself would
        // take "<b>" for markup and not show it.
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("statusPart0"))->textFormat(), Qt::PlainText);
        w.findChild<QLineEdit*>(QStringLiteral("keywordBox"))->clear();
        // The loan was deleted on 2024-06-02 09:30:00, after the end of this range, so only the
        // three records remain.
        w.findChild<QDateTimeEdit*>(QStringLiteral("toDateBox"))
            ->setDateTime(QDateTime(QDate(2024, 6, 1), QTime(23, 59, 59)));
        click(w, "searchButton");
        QTRY_VERIFY(!w.isLoading());
        QCOMPARE(column(w, RecycleModel::NameColumn),
                 (QStringList{QStringLiteral("购物"), QStringLiteral("交通"), QStringLiteral("餐饮")}));
        // The same range on the records' own times: none were made in 2024-01 … 2024-06-01 but all.
        w.findChild<QComboBox*>(QStringLiteral("timeKindBox"))->setCurrentIndex(1);
        w.findChild<QDateTimeEdit*>(QStringLiteral("toDateBox"))
            ->setDateTime(QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
        click(w, "searchButton");
        QTRY_VERIFY(!w.isLoading());
        QCOMPARE(w.model()->rowCount(), 0);
        // The boxes still hold the narrow range. This button goes past them and brings back all 4
        // entries.
        click(w, "allButton");
        QTRY_VERIFY(!w.isLoading());
        QCOMPARE(w.model()->rowCount(), 4);
    }

    // Takes one window through a restore, an erasure and a clearing in turn. Each step leaves
    // fewer rows for the next, so the steps cannot be reordered without changing the row numbers.
    void restoreEraseAndClear() {
        Fixture f;
        Database& db = f.state.mainDb;
        RecycleBinWindow w(f.state);
        QTRY_VERIFY(!w.isLoading());

        // Nothing chosen: told so, nothing happens.
        click(w, "restoreButton");
        click(w, "eraseButton");
        QCOMPARE(Messages::shown().size(), 2);
        QCOMPARE(Messages::shown().at(0).text, QStringLiteral("请先选择要还原的项目！"));
        QCOMPARE(Messages::shown().at(1).text, QStringLiteral("请先选择要彻底删除的项目！"));

        // The loan and a record go back.
        selectRows(w, {0, 2});
        click(w, "restoreButton");
        // The click returns while the restore is still under way. Meanwhile the other actions are
        // disabled, so that a second change cannot start.
        QVERIFY(w.isWorking());
        QVERIFY(!w.findChild<QPushButton*>(QStringLiteral("clearButton"))->isEnabled());
        // Shown first because a window that was never visible could not prove that reject() was
        // refused.
        w.show();
        w.reject(); // refused while the restore runs
        QVERIFY(w.isVisible());
        // Two waits in this order: the list is read again only once the work is finished.
        QTRY_VERIFY(!w.isWorking());
        QTRY_VERIFY(!w.isLoading());
        QCOMPARE(w.statusText(0), QStringLiteral("已还原 1 个收支记录、1 笔借款"));
        QCOMPARE(categories(db, QStringLiteral("main_zvrk"), f.ledger), QStringList{QStringLiteral("交通")});
        // No other loan took the id 1 meanwhile, so the loan is back under it.
        QVERIFY(storedMoney(db, 1).exists);
        // These flags tell the opener of the window what it has to reload.
        QVERIFY(w.restoredRecords());
        QVERIFY(w.restoredLoans());
        QCOMPARE(column(w, RecycleModel::NameColumn), (QStringList{QStringLiteral("购物"), QStringLiteral("餐饮")}));
        QCOMPARE(logDetails(f.state.logDb, QStringLiteral("还原回收站")),
                 QStringList{QStringLiteral("1 个收支记录、1 笔借款")});

        // Erasing asks first; No keeps the entry.
        selectRows(w, {1});
        Messages::clearShown();
        // The preset answer serves one question. The second click below is asked again and gets
        // the default answer of the test mode, which lets the erasure go ahead.
        Messages::presetAnswer(false);
        click(w, "eraseButton");
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().at(0).kind, Messages::Kind::YesNo);
        QCOMPARE(Messages::shown().at(0).text, QStringLiteral("确定要彻底删除选择的 1 项吗？彻底删除后将无法恢复！"));
        // No waiting is needed here, since after a No nothing was started. The selection stands,
        // so the next click acts on the same entry.
        QCOMPARE(categories(db, QStringLiteral("recycle_main_zvrk"), f.ledger).size(), 2);
        click(w, "eraseButton");
        QTRY_VERIFY(!w.isWorking());
        QTRY_VERIFY(!w.isLoading());
        QCOMPARE(categories(db, QStringLiteral("recycle_main_zvrk"), f.ledger), QStringList{QStringLiteral("购物")});
        QCOMPARE(w.statusText(0), QStringLiteral("已彻底删除 1 个收支记录"));

        // Emptying the bin leaves the other ledger's entries.
        Messages::presetAnswer(false);
        click(w, "clearButton");
        QCOMPARE(categories(db, QStringLiteral("recycle_main_zvrk"), f.ledger).size(), 1);
        click(w, "clearButton");
        QTRY_VERIFY(!w.isWorking());
        QTRY_VERIFY(!w.isLoading());
        QCOMPARE(Messages::shown().last().text,
                 QStringLiteral("确定要清空回收站吗？回收站中的所有项目都将被彻底删除，无法恢复！"));
        QCOMPARE(w.model()->rowCount(), 0);
        QVERIFY(categories(db, QStringLiteral("recycle_main_zvrk"), f.ledger).isEmpty());
        // Both ledgers share the table, so the clearing must be limited to the signed-in one.
        QCOMPARE(categories(db, QStringLiteral("recycle_main_zvrk"), f.other), QStringList{QStringLiteral("别人的")});
        // Two entries for four clicks: the two that were answered with No left no trace in the
        // log.
        QCOMPARE(logDetails(f.state.logDb, QStringLiteral("清理回收站")),
                 (QStringList{QStringLiteral("彻底删除了 1 个收支记录"),
                              QStringLiteral("清空回收站，彻底删除了 1 个收支记录")}));
    }

    // The ledger's row is removed after the window has loaded, so the refusal has to come from a
    // check made at the time of the restore. The user gets a single error and the three records
    // stay in the bin.
    void restoreRefusedWithoutTheLedger() {
        Fixture f;
        RecycleBinWindow w(f.state);
        QTRY_VERIFY(!w.isLoading());
        f.state.mainDb.exec(QStringLiteral("DELETE FROM admin_zvrk WHERE id = ?"), {f.ledger});
        selectRows(w, {1});
        click(w, "restoreButton");
        QTRY_VERIFY(!w.isWorking());
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().at(0).kind, Messages::Kind::Error);
        QCOMPARE(Messages::shown().at(0).text, QStringLiteral("当前账本已不存在，无法还原。"));
        QVERIFY(!w.restoredRecords());
        QCOMPARE(categories(f.state.mainDb, QStringLiteral("recycle_main_zvrk"), f.ledger).size(), 3);
    }

    // Opened from the main window, behind the identity check of deletion; what comes back shows in
    // the list.
    void openedFromTheMainWindow() {
        Fixture f;
        Settings::writeSetting(f.state, Settings::kLoadMode, QStringLiteral("a"));
        // The fixture's entries were deleted long ago: kept, not purged at sign-in.
        Settings::writeSetting(f.state, Settings::kRecycleKeepDays, QStringLiteral("0"));
        MainWindow main(f.state);
        main.show();
        // The main window also loads and purges in the background on opening. Both must be over
        // before the action is triggered.
        QTRY_VERIFY(!main.isBusy() && !main.isPurging());
        f.state.protectDelete = QStringLiteral("是");
        bool asked = false;
        // The handler is set up before the action is triggered, because trigger() does not return
        // until the modal window is closed. The flag shows that the window really appeared.
        onModal<IdentityCheckWindow>([](IdentityCheckWindow* check) { check->reject(); }, &asked);
        main.findChild<QAction*>(QStringLiteral("recycleBinAction"))->trigger();
        QVERIFY(asked);
        QVERIFY(!main.findChild<RecycleBinWindow*>());

        f.state.protectDelete = QStringLiteral("否");
        bool seen = false;
        onModal<RecycleBinWindow>(
            [](RecycleBinWindow* bin) {
                QTRY_VERIFY(!bin->isLoading());
                // Row 3 is 餐饮, the last in the fixture's list, and is what the main window must
                // show in the end.
                selectRows(*bin, {3});
                click(*bin, "restoreButton");
                QTRY_VERIFY(!bin->isWorking());
                // Closing the bin lets trigger() return. The restore is waited for first, as the
                // window refuses to close while it is working.
                bin->accept();
            },
            &seen);
        main.findChild<QAction*>(QStringLiteral("recycleBinAction"))->trigger();
        QVERIFY(seen);
        QTRY_VERIFY(!main.isBusy());
        // The journal was empty before, so the single row proves that the main window reloaded
        // after the bin was closed.
        QCOMPARE(main.journalModel()->rowCount(), 1);
        QCOMPARE(main.journalModel()->rowTexts(0).category, QStringLiteral("餐饮"));
    }

    // A few hundred entries, as the window shows them.
    void screenshot() {
        TestApp app;
        const qint64 ledger = app.signIn(QStringLiteral("家庭账本"));
        Database& db = app.state().mainDb;
        const QString categoriesList[] = {QStringLiteral("餐饮"), QStringLiteral("交通"), QStringLiteral("购物"),
                                          QStringLiteral("工资"), QStringLiteral("水电"), QStringLiteral("医疗")};
        const QString remarks[] = {QStringLiteral("午饭"),     QStringLiteral("地铁月票"), QString(),
                                   QStringLiteral("六月工资"), QStringLiteral("电费"),     QStringLiteral("感冒药")};
        QVector<RecordTexts> rows;
        // Varied but repeatable rows: the amounts run through 5 + (i * 37) % 300, so i = 1 gives
        // 42 and i = 2 gives 79. Every sixth row, starting with i = 3, has an income and no
        // expense.
        for (int i = 0; i < 300; ++i) {
            const int k = i % 6;
            RecordTexts r =
                record(categoriesList[k], k == 3 ? QString() : QString::number(5 + (i * 37) % 300), remarks[k]);
            if (k == 3)
                r.income = QStringLiteral("8500");
            rows << r;
        }
        const RecordStore::InsertResult saved =
            RecordStore(db, ledger).insertRecords(QStringLiteral("2024-06-18 12:30:00"), rows);
        for (int part = 0; part < 3; ++part) {
            RecordStore(db, ledger).deleteRecords(saved.ids.mid(part * 100, 100));
            // Times are compared as text. The 100 entries just deleted carry the present time and
            // sort after '2025', while the earlier parts already have their 2024 time and are left
            // alone. Part 1, for example, gets 2024-06-21 12:15:00.
            db.exec(QStringLiteral("UPDATE recycle_main_zvrk SET deltime = ? WHERE deltime > '2025'"),
                    {QStringLiteral("2024-06-%1 %2:15:00").arg(20 + part).arg(9 + part * 3)});
        }
        for (const QString& name : {QStringLiteral("老王"), QStringLiteral("小李")}) {
            const qint64 loan = addLoan(db, ledger, name, name == QStringLiteral("老王") ? kLent : kBorrowed, 2000);
            LoanStore(db, ledger).deleteLoan(loan);
        }
        // Later than the three parts, so the two loans head the list as rows 0 and 1.
        db.exec(QStringLiteral("UPDATE recycle_jk_main SET deltime = '2024-06-23 10:05:00'"));
        RecycleBinWindow w(app.state());
        w.show();
        QTRY_VERIFY(!w.isLoading());
        QCOMPARE(w.model()->rowCount(), 302);
        // Selects one loan and one record, so that the picture shows both kinds highlighted.
        selectRows(w, {0, 3});
        const QString shots = QStringLiteral("/work/shots");
        // The picture is saved only where the folder exists. Elsewhere the test still checks that
        // 300 records and 2 loans are listed.
        if (QDir(shots).exists())
            QVERIFY(w.grab().save(shots + QStringLiteral("/bin-window.png")));
    }
};

// Widgets need a full QApplication, so this test needs a display or a platform plugin that stands
// in for one.
QTEST_MAIN(TestRecycleBinWindow)
#include "TestRecycleBinWindow.moc"
