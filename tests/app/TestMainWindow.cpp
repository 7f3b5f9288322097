/*
 * Exercises the main window on a prepared installation: loading, searching, sorting, colours,
 * column widths, sums, deletion, closing with backups, and the tray. Before each slot init signs
 * in to a fresh TestApp; the slot then usually inserts rows straight into the database, calls
 * openWindow, which waits for the first load, and works the widgets by object name. Loads end
 * through the event loop, so checks wait with waitIdle, a QTRY macro or a count of loadFinished.
 * Modal windows are answered by handlers registered through onModal before the action that opens
 * them.
 */
#include "app/CloseBackup.h"
#include "app/ClosePromptWindow.h"
#include "app/MainWindow.h"
#include "app/StatusPopup.h"
#include "journal/EditRecordWindow.h"
#include "journal/EntryWindow.h"
#include "journal/JournalModel.h"
#include "journal/JournalTotals.h"
#include "ledger/IdentityCheckWindow.h"
#include "storage/Backups.h"
#include "storage/DateTimeText.h"
#include "storage/Gbk.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"
#include "support/OnModal.h"
#include "support/TestApp.h"
#include "support/TestFiles.h"
#include "widgets/EditableGrid.h"
#include "widgets/Launcher.h"
#include "widgets/Messages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <functional>
#include <memory>

namespace {

// Rows stamped this way fall into the period that the window loads by default.
QString today(const char* time) {
    return formatDate(QDate::currentDate()) + QLatin1Char(' ') + QLatin1String(time);
}

// Writes the row directly, without the entry window, and gets its id through RETURNING. The ledger
// is a parameter, so rows of a ledger that is not signed in can be made too. A null QVariant as
// ljr stores NULL, which the search test needs.
qint64 insert(AppState& state, qint64 ledger, const QString& addtime, const QString& lb, double q1, double q2,
              const QVariant& ljr = QStringLiteral("张三"), const QString& bs = QStringLiteral("备注")) {
    return state.mainDb
        .run(QStringLiteral("INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, bs, userid, ljr) VALUES (?,?,?,?,?,?,?,?) "
                            "RETURNING id"),
             {addtime, lb, q1, q2, QStringLiteral("现金"), bs, ledger, ljr})
        .id;
}

// Counts the rows of the signed-in ledger only. The -1 for a query without a result matches no
// expected count.
int recordCount(AppState& state) {
    Query q = state.mainDb.query(QStringLiteral("SELECT count(*) FROM main_zvrk WHERE userid = ?"), {state.ledgerId});
    return q.next() ? int(q.integer(0)) : -1;
}

// Ordered by id, which the slots take as the order of events.
QStringList logNames(AppState& state) {
    QStringList names;
    Query q = state.logDb.query(QStringLiteral("SELECT name FROM log_orvinta ORDER BY id"));
    while (q.next())
        names << q.text(0);
    return names;
}

// Same order as logNames, so equal positions in both lists belong to the same entry.
QStringList logDetails(AppState& state) {
    QStringList details;
    Query q = state.logDb.query(QStringLiteral("SELECT nl FROM log_orvinta ORDER BY id"));
    while (q.next())
        details << q.text(0);
    return details;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void creationLoadsTodayByDefault();
    void loadModeAndGarbageSettings_data();
    void loadModeAndGarbageSettings();
    void searchStrip();
    void headerClicksWaitForARunningLoad();
    void rowColoursFromTheTable();
    void balanceColumnAndRemarkWidth();
    void selectionSums();
    void deleteBehindTheIdentityCheck();
    void doubleClicks();
    void closeWithThePrompt();
    void closeModes_data();
    void closeModes();
    void closeBackups();
    void closeGoesOnWithoutALogThatCannotOpen_data();
    void closeGoesOnWithoutALogThatCannotOpen();
    void recordsAfterHideAndShowAreStored();
    void trayExitEndsAtOnce();
    void trayKeepsTheWindowState_data();
    void trayKeepsTheWindowState();
    void busyWindowRefusesEditsAndCloseWaits();
    void statusPopupAndSearchBoxKeys();

private:
    std::unique_ptr<MainWindow> openWindow();
    // On a timeout the macro returns from this helper only: the slot is marked as failed but runs
    // on.
    void waitIdle(MainWindow& w) { QTRY_VERIFY_WITH_TIMEOUT(!w.isBusy(), 10000); }

    // Built by init and deleted by cleanup, so each slot starts with its own databases and
    // settings.
    TestApp* m_app = nullptr;
    // The ledger that init signed in to. Rows inserted for it are the ones the window lists.
    qint64 m_ledger = 0;
};

void TestMainWindow::init() {
    // In test mode messages are collected in Messages::shown() and opened links in
    // Launcher::requests(), so the slots can read them and no real box holds up a run. The lists
    // do not belong to a slot's objects, hence the clearing.
    Messages::setTestMode(true);
    Messages::clearShown();
    Launcher::setTestMode(true);
    m_app = new TestApp;
    // The password is typed again in the deletion test, so both places have to change together.
    m_ledger = m_app->signIn(QStringLiteral("家庭账本"), QStringLiteral("123456"));
}

void TestMainWindow::cleanup() {
    // The windows are local to the slots and thus already destroyed when the state they were given
    // goes away.
    delete m_app;
    m_app = nullptr;
}

std::unique_ptr<MainWindow> TestMainWindow::openWindow() {
    auto w = std::make_unique<MainWindow>(m_app->state());
    w->show();
    // A loop of its own, because the QTRY macros contain a plain return, which does not compile in
    // a function returning a value. After 10 seconds the window is handed out even if it is still
    // busy, and the slot's checks decide.
    QElapsedTimer waited;
    waited.start();
    while (w->isBusy() && waited.elapsed() < 10000)
        QTest::qWait(5);
    return w;
}

void TestMainWindow::creationLoadsTodayByDefault() {
    AppState& state = m_app->state();
    const qint64 other = m_app->addLedger(QStringLiteral("别人的账本"));
    // Switched on before the window opens, as the log is later expected to hold the login entry.
    m_app->enableLog();
    // Of the four rows, two count: the one at 23:59:59 is still today, while yesterday's row and
    // the other ledger's row fall out. That leaves an income of 100 and an expense of 35.5.
    insert(state, m_ledger, today("08:00:00"), QStringLiteral("工资"), 100, 0);
    insert(state, m_ledger, today("23:59:59"), QStringLiteral("餐饮"), 0, 35.5);
    insert(state, m_ledger, formatDate(QDate::currentDate().addDays(-1)) + QStringLiteral(" 12:00:00"),
           QStringLiteral("交通"), 0, 5);
    insert(state, other, today("09:00:00"), QStringLiteral("餐饮"), 0, 99);

    auto w = openWindow();
    QCOMPARE(w->windowTitle(), QStringLiteral("Orvinta记账本    [ 家庭账本 ]的账本"));
    // The program's icon, the same in the window and the tray.
    auto* tray = w->findChild<QSystemTrayIcon*>(QStringLiteral("trayIcon"));
    QVERIFY(!w->windowIcon().pixmap(48).isNull());
    // Copies of one QIcon share their cacheKey, so equal keys show that both places use the same
    // icon, not just a similar one.
    QCOMPARE(tray->icon().cacheKey(), w->windowIcon().cacheKey());
    QCOMPARE(w->findChild<QObject*>(QStringLiteral("trayIcon"))->property("toolTip").toString(),
             QStringLiteral("[ 家庭账本 ]的账本 Orvinta记账本V8"));
    QCOMPARE(w->journalModel()->rowCount(), 2);
    QCOMPARE(w->statusText(0), QStringLiteral("今天的账目"));
    // The width follows the kind of label: 80 for a period, 300 for a single search condition and
    // 650 for two joined ones, as the search test checks.
    QCOMPARE(w->findChild<QLabel*>(QStringLiteral("statusPart0"))->width(), 80);
    // The last argument is the day count. It is 0 for today and for all records, 1 for a search
    // over one day and 7 for the last seven days.
    QCOMPARE(w->statusText(1), totalsText(100, 35.5, 0));
    QCOMPARE(logNames(state), QStringList{QStringLiteral("登录账本")});

    // Newest first, the ledger's own rows only, nine columns with the id hidden.
    JournalModel* model = w->journalModel();
    QCOMPARE(model->rowTexts(0).category, QStringLiteral("餐饮"));
    QCOMPARE(model->rowTexts(1).category, QStringLiteral("工资"));
    QCOMPARE(model->columnCount(), 9);
    QVERIFY(w->journalList()->isColumnHidden(0));
    QCOMPARE(model->headerData(4, Qt::Horizontal).toString(), QStringLiteral("收入"));
    // The mask leaves out the vertical part of the alignment. Income stands to the right, the
    // remark to the left and column 3 in the centre.
    QCOMPARE(model->data(model->index(0, 4), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
             Qt::AlignRight);
    QCOMPARE(model->data(model->index(0, 8), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
             Qt::AlignLeft);
    QCOMPARE(model->data(model->index(0, 3), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
             Qt::AlignHCenter);
    QVERIFY(w->findChild<QAction*>(QStringLiteral("settingsAction"))->isEnabled());
    QVERIFY(w->findChild<QAction*>(QStringLiteral("loansAction"))->isEnabled());
    QVERIFY(w->findChild<QAction*>(QStringLiteral("addRecordAction"))->isEnabled());
    QVERIFY(w->findChild<QAction*>(QStringLiteral("importAction"))->isEnabled());
    // actions() counts separators and embedded widgets too, so adding one of these also changes
    // the number.
    QCOMPARE(w->findChild<QToolBar*>(QStringLiteral("mainToolBar"))->actions().size(), 20);
}

void TestMainWindow::loadModeAndGarbageSettings_data() {
    QTest::addColumn<QString>("loadMode");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("label");
    // The slot inserts two rows for today and one for yesterday, hence 3, 1 and 0. Mode "e" and an
    // unknown mode start with an empty list and an empty label.
    QTest::newRow("a: all") << "a" << 3 << "所有记录";
    QTest::newRow("c: yesterday") << "c" << 1 << "昨天的账目";
    QTest::newRow("e: nothing") << "e" << 0 << "";
    QTest::newRow("garbage: nothing") << "zz" << 0 << "";
}

void TestMainWindow::loadModeAndGarbageSettings() {
    QFETCH(QString, loadMode);
    AppState& state = m_app->state();
    insert(state, m_ledger, today("08:00:00"), QStringLiteral("工资"), 100, 0);
    insert(state, m_ledger, today("09:00:00"), QStringLiteral("餐饮"), 0, 5);
    insert(state, m_ledger, formatDate(QDate::currentDate().addDays(-1)) + QStringLiteral(" 12:00:00"),
           QStringLiteral("交通"), 0, 5);
    // Written before the window opens, since its first load already goes by this mode.
    Settings::writeSetting(state, Settings::kLoadMode, loadMode);
    // Values that are not numbers read as 0; an unknown mode colours nothing.
    Settings::writeSetting(state, Settings::kColouringMode, QStringLiteral("zz"));
    Settings::writeSetting(state, Settings::kRowTextColour, QStringLiteral("abc"));
    Settings::writeSetting(state, Settings::kTimeMode, QStringLiteral("??"));

    auto w = openWindow();
    // QTEST compares with the table column of the given name, so "rows" and "label" need no
    // QFETCH.
    QTEST(w->journalModel()->rowCount(), "rows");
    QTEST(w->statusText(0), "label");
    QCOMPARE(state.colouringMode, 0);
    QCOMPARE(state.rowTextColour, 0);
    // Only "a" and "c" give rows to look at.
    if (w->journalModel()->rowCount() > 0) {
        // Colours come from a pass after the load, so they may arrive later than the rows. Index 1
        // is the entry for plain black on white.
        QTRY_COMPARE(w->journalModel()->colourIndex(0), 1);
        // A full date and time such as "2024-06-01 08:00:00" has 19 characters.
        QCOMPARE(w->journalModel()->rowTexts(0).time.size(), 19); // shown as for mode "a"
    }
}

// Goes from one condition on the handler to a joined date range and then to a plain period. Each
// step builds on the boxes as the one before left them, so the steps cannot be reordered freely.
void TestMainWindow::searchStrip() {
    AppState& state = m_app->state();
    insert(state, m_ledger, QStringLiteral("2024-06-01 08:00:00"), QStringLiteral("餐饮"), 0, 10,
           QStringLiteral("张三"));
    // The NULL handler matches neither 包含 nor 不包含, because text tests on NULL give NULL in SQL,
    // not true. The row comes back only when all records are shown.
    insert(state, m_ledger, QStringLiteral("2024-06-02 08:00:00"), QStringLiteral("工资"), 50, 0, QVariant());
    insert(state, m_ledger, QStringLiteral("2024-06-20 08:00:00"), QStringLiteral("交通"), 0, 3,
           QStringLiteral("李四"));
    auto w = openWindow();

    w->findChild<QComboBox*>(QStringLiteral("fieldBox"))->setCurrentText(QStringLiteral("经手人"));
    w->findChild<QComboBox*>(QStringLiteral("operatorBox"))->setCurrentText(QStringLiteral("不包含"));
    w->findChild<QLineEdit*>(QStringLiteral("searchBox"))->setText(QStringLiteral("张"));
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("fieldSearchButton")), Qt::LeftButton);
    // Checked right after the click, before the slot waits. While a load runs, the view mode,
    // adding and the date search are disabled, and they come back once the window is idle.
    QVERIFY(w->isLoading());
    QVERIFY(!w->findChild<QAction*>(QStringLiteral("viewModeAction"))->isEnabled());
    QVERIFY(!w->findChild<QAction*>(QStringLiteral("addRecordAction"))->isEnabled());
    QVERIFY(!w->findChild<QPushButton*>(QStringLiteral("dateSearchButton"))->isEnabled());
    waitIdle(*w);
    QVERIFY(w->findChild<QPushButton*>(QStringLiteral("dateSearchButton"))->isEnabled());
    QCOMPARE(w->statusText(0), QStringLiteral("根据经手人不包含：张 的筛选"));
    QCOMPARE(w->findChild<QLabel*>(QStringLiteral("statusPart0"))->width(), 300);
    QCOMPARE(w->journalModel()->rowCount(), 1); // the NULL handler is not listed
    QCOMPARE(w->journalModel()->rowTexts(0).category, QStringLiteral("交通"));

    // The operator box turned since the load: a header click loads with the box's condition, which
    // becomes the remembered one.
    QComboBox* operatorBox = w->findChild<QComboBox*>(QStringLiteral("operatorBox"));
    operatorBox->setCurrentText(QStringLiteral("包含"));
    // Emitting the header's signal directly spares working out the pixels of the section. Section
    // 4 is the income column.
    w->journalList()->horizontalHeader()->sectionClicked(4);
    waitIdle(*w);
    QCOMPARE(w->journalModel()->rowCount(), 1);
    QCOMPARE(w->journalModel()->rowTexts(0).category, QStringLiteral("餐饮"));
    operatorBox->setCurrentText(QStringLiteral("不包含"));
    w->journalList()->horizontalHeader()->sectionClicked(4);
    waitIdle(*w);
    QCOMPARE(w->journalModel()->rowCount(), 1);
    QCOMPARE(w->journalModel()->rowTexts(0).category, QStringLiteral("交通"));

    // Combined with a date range by "或者".
    w->findChild<QComboBox*>(QStringLiteral("combinationBox"))->setCurrentText(QStringLiteral("或者"));
    w->findChild<QDateTimeEdit*>(QStringLiteral("fromDateBox"))
        ->setDateTime(QDateTime(QDate(2024, 6, 1), QTime(0, 0, 0)));
    w->findChild<QDateTimeEdit*>(QStringLiteral("toDateBox"))
        ->setDateTime(QDateTime(QDate(2024, 6, 1), QTime(23, 59, 59)));
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("dateSearchButton")), Qt::LeftButton);
    waitIdle(*w);
    QCOMPARE(w->statusText(0),
             QStringLiteral("根据经手人不包含：张 或者 记账时间从 2024-06-01 00:00:00 到 2024-06-01 23:59:59 的筛选"));
    QCOMPARE(w->findChild<QLabel*>(QStringLiteral("statusPart0"))->width(), 650);
    // Either condition is enough. 交通 has the handler 李四 and passes the first, 餐饮 of June 1 passes
    // the date range, and 工资 of June 2 with its NULL handler passes neither. The expenses are 10 +
    // 3 = 13, over one day.
    QCOMPARE(w->journalModel()->rowCount(), 2);
    QCOMPARE(w->statusText(1), totalsText(0, 13, 1));

    // A period from the "查看方式" menu clears the combination.
    QMenu* periods = w->findChild<QMenu*>(QStringLiteral("periodMenu"));
    // The first of the seven entries shows all records, so the three rows are back and the label
    // names no condition.
    QCOMPARE(periods->actions().size(), 7);
    periods->actions().at(0)->trigger();
    waitIdle(*w);
    QCOMPARE(w->statusText(0), QStringLiteral("所有记录"));
    QCOMPARE(w->journalModel()->rowCount(), 3);
}

// Checks that requests made during a load are neither lost nor mixed with it: a second period or a
// header click waits, then gets a load of its own. That is why loadFinished has to come twice each
// time.
void TestMainWindow::headerClicksWaitForARunningLoad() {
    AppState& state = m_app->state();
    {
        // One transaction around all inserts saves a commit for each of the 20000 rows. The block
        // ends it before the window reads the table.
        Transaction t(state.mainDb);
        for (int i = 0; i < 20000; ++i)
            insert(state, m_ledger, today("10:00:00"), QStringLiteral("类别%1").arg(i % 30), i % 1000, 0);
        QVERIFY(t.commit());
    }
    auto w = openWindow();
    QHeaderView* header = w->journalList()->horizontalHeader();
    QSignalSpy loads(w.get(), &MainWindow::loadFinished);
    // A period chosen while a load runs (as after "添加收支") does not lend that load its day count.
    QStringList totalsShown;
    // Taken at the end of each load, since a look after both would show only the totals of the
    // second.
    connect(w.get(), &MainWindow::loadFinished, this, [&] { totalsShown << w->statusText(1); });
    // The fixed hour, later than the rows' 10:00:00, keeps the seven-day period independent of the
    // hour at which the test runs.
    w->setClock([] { return QDateTime(QDate::currentDate(), QTime(23, 0)); });
    w->runPeriod(JournalPeriod::All);
    QVERIFY(w->isLoading());
    w->runPeriod(JournalPeriod::Last7Days);
    QTRY_COMPARE_WITH_TIMEOUT(loads.size(), 2, 10000);
    // The 20000 rows go 20 times through 0 to 999, which sums to 20 * 499500 = 9990000. Both
    // periods hold all rows, so the two totals differ in the day count only, 0 and then 7.
    double income = 0;
    for (int i = 0; i < 20000; ++i)
        income += i % 1000;
    QCOMPARE(totalsShown.value(0), totalsText(income, 0, 0));
    QCOMPARE(totalsShown.value(1), totalsText(income, 0, 7));
    // Starts the count afresh, so the 2 awaited below covers the new period and the header click
    // alone.
    loads.clear();
    w->runPeriod(JournalPeriod::All);
    QVERIFY(w->isLoading());
    header->sectionClicked(4); // while the load runs: it waits and follows
    QTRY_COMPARE_WITH_TIMEOUT(loads.size(), 2, 10000);
    waitIdle(*w);
    JournalModel* model = w->journalModel();
    QCOMPARE(model->rowCount(), 20000);
    QCOMPARE(model->headerData(4, Qt::Horizontal).toString(), QStringLiteral("收入 ↓"));
    // The first click on a column sorts downwards, so the largest amount, 999, is on top and 0 at
    // the end. The next click on the same column turns the order.
    QCOMPARE(model->rowTexts(0).income, QStringLiteral("999"));
    QCOMPARE(model->rowTexts(19999).income, QStringLiteral("0"));

    header->sectionClicked(4);
    waitIdle(*w);
    QCOMPARE(model->headerData(4, Qt::Horizontal).toString(), QStringLiteral("收入 ↑"));
    QCOMPARE(model->rowTexts(0).income, QStringLiteral("0"));
    // Another column starts downwards again, and the arrow leaves the income heading.
    header->sectionClicked(2);
    waitIdle(*w);
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("时间 ↓"));
    QCOMPARE(model->headerData(4, Qt::Horizontal).toString(), QStringLiteral("收入"));
    // Row numbers always run from the top.
    QCOMPARE(model->data(model->index(0, 1)).toString(), QStringLiteral("1"));
}

void TestMainWindow::rowColoursFromTheTable() {
    AppState& state = m_app->state();
    // Newest first, so the expense row of 10:00 is row 0 and the income row of 09:00 is row 1.
    insert(state, m_ledger, today("10:00:00"), QStringLiteral("餐饮"), 0, 35.5);
    insert(state, m_ledger, today("09:00:00"), QStringLiteral("工资"), 100, 0);
    auto w = openWindow();
    JournalModel* model = w->journalModel();
    // The colour roles hold brushes, from which the colour is taken. Column 3 serves as the sample
    // for its row.
    auto back = [model](int row) {
        return model->data(model->index(row, 3), Qt::BackgroundRole).value<QBrush>().color();
    };
    auto text = [model](int row) {
        return model->data(model->index(row, 3), Qt::ForegroundRole).value<QBrush>().color();
    };

    // Mode 0: black on white whatever the palette.
    QTRY_COMPARE(model->colourIndex(0), 1);
    QCOMPARE(back(0), QColor(Qt::white));
    QCOMPARE(text(1), QColor(Qt::black));

    // Mode 3 with COLORREF values (0x00BBGGRR): the expense row gets them.
    state.colouringMode = 3;
    state.rowTextColour = 0x0000FF; // red
    state.rowBackColour = 0xFFCC00; // blue-ish: R 0x00, G 0xCC, B 0xFF
    // The direct call colours the rows before it returns, so the checks need no waiting.
    // schedulePostLoadPass further down works through the event loop and therefore needs QTRY.
    w->postLoadPass();
    QCOMPARE(text(0), QColor(255, 0, 0));
    QCOMPARE(back(0), QColor(0x00, 0xCC, 0xFF));
    // The income row has no expense, so mode 3 leaves it at the default colours.
    QCOMPARE(back(1), QColor(Qt::white));

    // A colour never chosen (-1) draws like the default entry.
    state.rowBackColour = -1;
    w->schedulePostLoadPass(0);
    QTRY_COMPARE(back(0), QColor(Qt::white));
    // The two colours are handled separately: the background falls back to white while the chosen
    // red text stays.
    QCOMPARE(text(0), QColor(255, 0, 0));
}

void TestMainWindow::balanceColumnAndRemarkWidth() {
    AppState& state = m_app->state();
    insert(state, m_ledger, today("10:00:00"), QStringLiteral("餐饮"), 100, 35.5);
    auto w = openWindow();
    w->resize(1000, 700);
    QTRY_COMPARE(w->width(), 1000);
    QHeaderView* header = w->journalList()->horizontalHeader();
    // The remark column takes what is left of the window's width, here 1000 - 16 - 866 = 118. The
    // balance column adds its 60 to the 866, which leaves 58, and at a width of 1100 without that
    // column 218 remain.
    QTRY_COMPARE(header->sectionSize(8), 1000 - 16 - 866);

    auto* box = w->findChild<QCheckBox*>(QStringLiteral("balanceBox"));
    QCOMPARE(box->text(), QStringLiteral("统计单笔结余"));
    box->click();
    JournalModel* model = w->journalModel();
    QCOMPARE(model->columnCount(), 10);
    QCOMPARE(model->headerData(9, Qt::Horizontal).toString(), QStringLiteral("结余"));
    // Income less expense of the single row: 100 - 35.5 = 64.5.
    QCOMPARE(model->data(model->index(0, 9)).toString(), QStringLiteral("64.5"));
    QCOMPARE(header->sectionSize(9), 60);
    QCOMPARE(header->sectionSize(8), 1000 - 16 - 926);
    QCOMPARE(model->data(model->index(0, 9), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
             Qt::AlignRight);

    // The column stays through reloads, then goes with the box. A width the user dragged stays
    // through reloads and resizing; only the remark column follows the window.
    header->resizeSection(3, 200);
    w->runPeriod(JournalPeriod::All);
    waitIdle(*w);
    QCOMPARE(model->columnCount(), 10);
    QCOMPARE(header->sectionSize(3), 200);
    QVERIFY(w->journalList()->isColumnHidden(0));
    box->click();
    QCOMPARE(model->columnCount(), 9);
    // The width of 200 given to column 3 does not enter the calculation, so the remark column
    // returns to 118.
    QCOMPARE(header->sectionSize(8), 1000 - 16 - 866);
    w->resize(1100, 700);
    QTRY_COMPARE(header->sectionSize(8), 1100 - 16 - 866);
    QCOMPARE(header->sectionSize(3), 200);
}

void TestMainWindow::selectionSums() {
    AppState& state = m_app->state();
    insert(state, m_ledger, today("10:00:00"), QStringLiteral("工资"), 10, 0);
    insert(state, m_ledger, today("09:00:00"), QStringLiteral("奖金"), 20, 0);
    insert(state, m_ledger, today("08:00:00"), QStringLiteral("餐饮"), 0, 5);
    auto w = openWindow();
    QMenu* menu = w->findChild<QMenu*>(QStringLiteral("listMenu"));
    QStringList captions;
    // Separators have no text, so each is written as a bar; the comparison then covers the
    // grouping of the entries as well as their order.
    for (QAction* a : menu->actions())
        captions << (a->isSeparator() ? QStringLiteral("|") : a->text());
    QCOMPARE(captions, QStringList({"添加收支", "修改记录", "|", "删除记录", "|", "统计已选"}));
    QAction* sum = menu->actions().last();

    // One row is below the minimum of two, so the status shows a hint in place of sums.
    w->journalList()->selectRow(0);
    sum->trigger();
    QCOMPARE(w->statusText(1), QStringLiteral("最少要选择两行账目才能统计的"));

    // Ctrl+A in the list selects every row and focuses it.
    w->activateWindow();
    QTest::keyClick(w->journalList(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(w->selectedRows(), QVector<int>({0, 1, 2}));
    sum->trigger();
    // Incomes of 10 + 20 = 30 less the expense of 5 leave 25. Amounts are given with two decimals.
    QCOMPARE(w->statusText(1), QStringLiteral("选择的 3 行账目中，总收入：30.00元，总支出：5.00元，结余：25.00元"));
}

// Runs the Delete key twice under protection: once with a wrong password, where both rows must
// survive, and once with the right one, where the selected row goes.
void TestMainWindow::deleteBehindTheIdentityCheck() {
    AppState& state = m_app->state();
    insert(state, m_ledger, today("10:00:00"), QStringLiteral("工资"), 10, 0);
    insert(state, m_ledger, today("09:00:00"), QStringLiteral("奖金"), 20, 0);
    auto w = openWindow();
    // Set in the state after the window has opened, which is enough because the protection is
    // looked up when the action runs.
    state.protectDelete = QStringLiteral("是");
    // Row 1 is the older 奖金 row, so 工资 is what remains after the deletion.
    w->journalList()->selectRow(1);

    // A wrong password, then the window closed: nothing is deleted.
    bool seen = false;
    onModal<IdentityCheckWindow>(
        [](IdentityCheckWindow* check) {
            check->findChild<QLineEdit*>(QStringLiteral("passwordBox"))->setText(QStringLiteral("wrong"));
            QTest::mouseClick(check->findChild<QPushButton*>(QStringLiteral("unlockButton")), Qt::LeftButton);
            // A wrong password leaves the window open, so the handler has to close it. Otherwise
            // the key click that opened it would not return.
            check->reject();
        },
        &seen);
    QTest::keyClick(w->journalList(), Qt::Key_Delete);
    QVERIFY(seen);
    // Gives a deletion started in spite of the refusal time to reach the table before the rows are
    // counted.
    QTest::qWait(50);
    QCOMPARE(recordCount(state), 2);
    QCOMPARE(w->journalModel()->rowCount(), 2);

    // The right password: the deletion runs as without protection, its question included.
    Messages::clearShown();
    onModal<IdentityCheckWindow>(
        [](IdentityCheckWindow* check) {
            check->findChild<QLineEdit*>(QStringLiteral("passwordBox"))->setText(QStringLiteral("123456"));
            QTest::mouseClick(check->findChild<QPushButton*>(QStringLiteral("unlockButton")), Qt::LeftButton);
        },
        &seen);
    QTest::keyClick(w->journalList(), Qt::Key_Delete);
    QVERIFY(seen);
    // The deletion goes on after the key click has returned, so first the table, then the list and
    // then the idle window are waited for.
    QTRY_COMPARE(recordCount(state), 1);
    QTRY_COMPARE(w->journalModel()->rowCount(), 1);
    waitIdle(*w);
    QVERIFY(w->findChild<QAction*>(QStringLiteral("deleteRecordsAction"))->isEnabled());
    QVERIFY(w->findChild<QAction*>(QStringLiteral("settingsAction"))->isEnabled());
    // The list was cleared before this second attempt, so its first entry is the deletion's own
    // question. No answer was preset, and the row is gone, so test mode agreed to it.
    QCOMPARE(Messages::shown().first().kind, Messages::Kind::OkCancel);
    QCOMPARE(w->journalModel()->rowTexts(0).category, QStringLiteral("工资"));
    QCOMPARE(w->statusText(1), QStringLiteral("删除成功！"));
}

void TestMainWindow::doubleClicks() {
    AppState& state = m_app->state();
    insert(state, m_ledger, today("10:00:00"), QStringLiteral("工资"), 10, 0);
    auto w = openWindow();
    QWidget* viewport = w->journalList()->viewport();

    // Below the last row: the entry window.
    bool seen = false;
    onModal<EntryWindow>([](EntryWindow* entry) { entry->reject(); }, &seen);
    // Five pixels above the lower edge is empty space, because the only row sits at the top.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(50, viewport->height() - 5));
    QVERIFY(seen);

    // On a row: the edit window, whose save updates the row in place.
    const QRect cell = w->journalList()->visualRect(w->journalModel()->index(0, 3));
    onModal<EditRecordWindow>(
        [](EditRecordWindow* edit) {
            // The box accepts a sum: 45+5 is stored and shown as 50.
            edit->findChild<QLineEdit*>(QStringLiteral("incomeBox"))->setText(QStringLiteral("45+5"));
            edit->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        },
        &seen);
    // The single click makes this cell the view's pressed index. Without it an item view takes the
    // double click as a plain press and reports no double click.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, cell.center());
    QVERIFY(seen);
    QCOMPARE(w->journalModel()->rowTexts(0).income, QStringLiteral("50"));
    QCOMPARE(w->statusText(1), QStringLiteral("修改成功"));
}

// Follows one full close from the prompt to the hidden window, then closes once more to show that
// the stored answer is used.
void TestMainWindow::closeWithThePrompt() {
    AppState& state = m_app->state();
    m_app->enableLog();
    auto w = openWindow();
    // The clock supplies the stamp for the backup, which therefore gets the name
    // zb_20240305_080709.zvrk.
    w->setClock([] { return QDateTime(QDate(2024, 3, 5), QTime(8, 7, 9)); });
    // An empty mode is what brings up the prompt.
    QVERIFY(state.closeMode.isEmpty());

    bool seen = false;
    onModal<ClosePromptWindow>(
        [](ClosePromptWindow* prompt) {
            // Exit is preselected for an empty mode. The handler switches to the tray and ticks
            // the box, which is why "a" is found in set.ini afterwards.
            QVERIFY(prompt->findChild<QRadioButton*>(QStringLiteral("exitChoice"))->isChecked());
            prompt->findChild<QRadioButton*>(QStringLiteral("trayChoice"))->setChecked(true);
            prompt->findChild<QCheckBox*>(QStringLiteral("dontAskBox"))->setChecked(true);
            prompt->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        },
        &seen);
    QSignalSpy exits(w.get(), &MainWindow::exitRequested);
    w->close();
    QVERIFY(seen);
    QCOMPARE(exits.size(), 0);
    // Hidden (minimised where the desktop has no tray); the databases are open again.
    QVERIFY(!w->isVisible() || w->isMinimized());
    QVERIFY(state.mainDb.isOpen());
    QVERIFY(state.logDb.isOpen());
    // The copy is made while the databases are closed, so its entry can be written only after the
    // log has been opened again. This puts it behind the entry for closing.
    QCOMPARE(logNames(state), QStringList({"登录账本", "关闭账本", "备份数据"}));
    QCOMPARE(logDetails(state).last(), QStringLiteral("关闭时自动备份：zb_20240305_080709.zvrk"));
    QCOMPARE(IniFile::read(Settings::setIniPath(state), Settings::kSection, Settings::kCloseMode), QStringLiteral("a"));

    const QString backups = m_app->runDir() + QStringLiteral("/data_bak/");
    QVERIFY(QFile::exists(backups + QStringLiteral("zb_20240305_080709.zvrk")));
    QFile notes(backups + QStringLiteral("还原数据说明.txt"));
    QVERIFY(notes.open(QIODevice::ReadOnly));
    QCOMPARE(notes.readAll(), Gbk::encode(restoreInstructionsText()));

    // The next close hides without asking.
    w->showNormal();
    w->close();
    QVERIFY(!w->isVisible() || w->isMinimized());
    // Counted instead of compared as a whole list, as the second close adds entries for its backup
    // step too.
    QCOMPARE(logNames(state).count(QStringLiteral("关闭账本")), 2);
}

void TestMainWindow::closeModes_data() {
    QTest::addColumn<QString>("closeMode");
    QTest::addColumn<QString>("backup");
    QTest::addColumn<bool>("exits");
    QTest::addColumn<bool>("shown"); // visible and not minimised
    QTest::newRow("b: exit") << "b"
                             << "是" << true << true; // visible until the program has ended
    QTest::newRow("a: hide, no backup") << "a"
                                        << "否" << false << false;
    QTest::newRow("prompt cancelled") << ""
                                      << "是" << false << true;
}

void TestMainWindow::closeModes() {
    QFETCH(QString, closeMode);
    QFETCH(QString, backup);
    QFETCH(bool, exits);
    AppState& state = m_app->state();
    auto w = openWindow();
    // Both values are set after the window has opened; the close reads them from the state when it
    // runs.
    state.closeMode = closeMode;
    state.backupOnClose = backup;
    bool seen = false;
    if (closeMode.isEmpty())
        onModal<ClosePromptWindow>([](ClosePromptWindow* prompt) { prompt->reject(); }, &seen);
    // Only the spy listens to exitRequested here, so the test program goes on and the window can
    // still be examined.
    QSignalSpy exitSpy(w.get(), &MainWindow::exitRequested);
    w->close();
    // The prompt may appear for an empty mode only.
    QCOMPARE(seen, closeMode.isEmpty());
    QCOMPARE(exitSpy.size(), exits ? 1 : 0);
    QTEST(w->isVisible() && !w->isMinimized(), "shown");
    // Ending leaves the databases closed; staying opens them again.
    QCOMPARE(state.mainDb.isOpen(), !exits);
    // The folder depends on backupOnClose alone: even a cancelled prompt leaves a backup behind.
    QCOMPARE(QDir(m_app->runDir() + QStringLiteral("/data_bak")).exists(), backup == u"是");
}

// Each close copies the database unless it is unchanged since the newest backup; a copy that
// cannot be made is said, and the close goes on.
void TestMainWindow::closeBackups() {
    AppState& state = m_app->state();
    m_app->enableLog();
    auto w = openWindow();
    state.closeMode = QStringLiteral("a");
    state.keepBackups = 2;
    QDateTime now(QDate(2024, 3, 5), QTime(8, 7, 9));
    // The clock reads now through a reference, so assigning to now is enough to move the time of
    // the next close.
    w->setClock([&now] { return now; });
    const QString backups = m_app->runDir() + QStringLiteral("/data_bak");
    // Moves the clock, brings the window back from the close before and closes it again. Mode "a"
    // keeps the program running, so the main database has to be open afterwards.
    auto closeAt = [&](const QDateTime& time) {
        now = time;
        w->showNormal();
        w->close();
        QVERIFY(state.mainDb.isOpen());
    };
    auto copies = [&] { return QDir(backups).entryList({QStringLiteral("zb_*.zvrk")}, QDir::Files, QDir::Name); };

    closeAt(now);
    QCOMPARE(copies(), QStringList({"zb_20240305_080709.zvrk"}));
    QCOMPARE(w->statusText(1), kCloseBackupDoneText + QStringLiteral("zb_20240305_080709.zvrk"));

    // Closed again without a change: no copy.
    closeAt(now.addSecs(60));
    QCOMPARE(copies(), QStringList({"zb_20240305_080709.zvrk"}));
    QCOMPARE(w->statusText(1), kCloseBackupUnchangedText);
    QCOMPARE(logDetails(state).last(), QStringLiteral("数据没有变化，不再备份（最近的备份：zb_20240305_080709.zvrk）"));

    // A record later: a copy, and keeping two, the oldest goes at the third.
    insert(state, m_ledger, today("08:00:00"), QStringLiteral("工资"), 100, 0);
    // The steps count on from the last close, including the one without a copy at 08:08:09. This
    // close is therefore at 08:09:09 and the next at 08:10:09, as the names below show.
    closeAt(now.addSecs(60));
    insert(state, m_ledger, today("09:00:00"), QStringLiteral("工资"), 100, 0);
    closeAt(now.addSecs(60));
    QCOMPARE(copies(), QStringList({"zb_20240305_080909.zvrk", "zb_20240305_081009.zvrk"}));
    // The entry for the new copy comes before the one for the removed old copy.
    QCOMPARE(logDetails(state).mid(logDetails(state).size() - 2),
             QStringList({"关闭时自动备份：zb_20240305_081009.zvrk", "删除旧备份：zb_20240305_080709.zvrk"}));
    QVERIFY(Messages::shown().isEmpty());

    // A folder that cannot be written: said, logged, and the close goes on.
    insert(state, m_ledger, today("10:00:00"), QStringLiteral("工资"), 100, 0);
    // A plain file in the folder's place makes the target unwritable without depending on access
    // rights.
    QVERIFY(writeFileBytes(m_app->runDir() + QStringLiteral("/file"), "x"));
    QVERIFY(Settings::writeSetting(state, Settings::kBackupDir, m_app->runDir() + QStringLiteral("/file")));
    closeAt(now.addSecs(60));
    QVERIFY(!w->isVisible() || w->isMinimized());
    // The message and the log entry carry the same text, so it is put together once, with the path
    // in the platform's own separators.
    const QString failed = kCloseBackupFailedText + Backups::kFolderNotWritableText +
                           QDir::toNativeSeparators(m_app->runDir() + QStringLiteral("/file"));
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().first().kind, Messages::Kind::Error);
    QCOMPARE(Messages::shown().first().text, failed);
    QCOMPARE(logDetails(state).last(), failed);
    // The failed attempt must not cost any of the copies already made.
    QCOMPARE(copies(), QStringList({"zb_20240305_080909.zvrk", "zb_20240305_081009.zvrk"}));
}

void TestMainWindow::closeGoesOnWithoutALogThatCannotOpen_data() {
    QTest::addColumn<bool>("removed"); // otherwise replaced by a text file
    QTest::newRow("log removed") << true;
    QTest::newRow("log not a database") << false;
}

// A close that keeps the program running opens the databases again; a log that cannot be opened
// then costs the log of the rest of the run, never the program.
void TestMainWindow::closeGoesOnWithoutALogThatCannotOpen() {
    QFETCH(bool, removed);
    AppState& state = m_app->state();
    m_app->enableLog();
    auto w = openWindow();
    state.closeMode = QStringLiteral("a");
    // With the backup off, the log is the only thing in this close that can fail.
    state.backupOnClose = QStringLiteral("否");
    // Replaced under the open connection, which keeps writing to the file it has.
    QVERIFY(QFile::remove(state.logDbPath()));
    const QByteArray text("this is not a database at all, just some text");
    if (!removed)
        QVERIFY(writeFileBytes(state.logDbPath(), text));
    QSignalSpy exits(w.get(), &MainWindow::exitRequested);
    w->close();
    QCOMPARE(exits.size(), 0);
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().first().kind, Messages::Kind::Error);
    QCOMPARE(Messages::shown().first().text, kLogLostText);
    QVERIFY(state.mainDb.isOpen());
    QVERIFY(!state.logDb.isOpen());
    // From here on the log counts as switched off, and the second close below brings no further
    // message.
    QCOMPARE(state.logEnabled, QStringLiteral("否"));
    // A removed log is not created anew, and a file that is no database keeps its bytes.
    QCOMPARE(QFile::exists(state.logDbPath()), !removed);
    if (!removed)
        QCOMPARE(readFileBytes(state.logDbPath()), text);
    // The next close runs as any other.
    Messages::clearShown();
    w->showNormal();
    w->close();
    QCOMPARE(exits.size(), 0);
    QVERIFY(Messages::shown().isEmpty());
    QVERIFY(state.mainDb.isOpen());
}

void TestMainWindow::recordsAfterHideAndShowAreStored() {
    AppState& state = m_app->state();
    auto w = openWindow();
    state.closeMode = QStringLiteral("a");
    w->close();
    QVERIFY(!w->isVisible() || w->isMinimized());
    w->showNormal();

    // A record typed into the entry window after the window came back.
    bool seen = false;
    onModal<EntryWindow>(
        [](EntryWindow* entry) {
            auto* grid = entry->findChild<EditableGrid*>(QStringLiteral("entryGrid"));
            grid->setCellText(1, EntryWindow::CategoryColumn, QStringLiteral("餐饮"));
            grid->setCellText(1, EntryWindow::ExpenseColumn, QStringLiteral("12"));
            // The answer has to be ready before the click, because saving asks the question at
            // once.
            Messages::presetAnswer(false); // do not go on adding: closes and reloads
            entry->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        },
        &seen);
    w->findChild<QAction*>(QStringLiteral("addRecordAction"))->trigger();
    QVERIFY(seen);
    // Read from the table itself, which shows that the database reopened after hiding took the
    // record.
    QCOMPARE(recordCount(state), 1);
    // The reload after adding ("bb": today) shows it.
    QTRY_COMPARE(w->journalModel()->rowCount(), 1);
    QCOMPARE(w->journalModel()->rowTexts(0).expense, QStringLiteral("12"));
}

void TestMainWindow::trayKeepsTheWindowState_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("maximised");
    const int click = QSystemTrayIcon::Trigger;
    const int doubleClick = QSystemTrayIcon::DoubleClick;
    // A click toggles: a window in view is hidden, a hidden or minimised one comes back. A double
    // click only shows, so a window already in view stays. The maximised state survives in every
    // row that starts with it.
    QTest::newRow("click hides a normal window") << "normal" << click << false << false;
    QTest::newRow("click hides a maximised window") << "maximised" << click << false << true;
    QTest::newRow("click shows a hidden maximised window maximised") << "hidden maximised" << click << true << true;
    QTest::newRow("click restores a minimised window") << "minimised" << click << true << false;
    QTest::newRow("click restores a minimised maximised window") << "minimised maximised" << click << true << true;
    QTest::newRow("double click keeps a maximised window") << "maximised" << doubleClick << true << true;
    QTest::newRow("double click restores a minimised maximised window")
        << "minimised maximised" << doubleClick << true << true;
    QTest::newRow("double click shows a hidden window") << "hidden" << doubleClick << true << false;
}

void TestMainWindow::trayKeepsTheWindowState() {
    QFETCH(QString, start);
    QFETCH(int, reason);
    QFETCH(bool, visible);
    QFETCH(bool, maximised);
    auto w = openWindow();
    // The words in start add up in this order. For "minimised maximised" the window is maximised
    // first and the minimised flag is then set in addition, so it carries both.
    if (start.contains(QStringLiteral("maximised")))
        w->showMaximized();
    if (start.contains(QStringLiteral("minimised")))
        w->setWindowState(w->windowState() | Qt::WindowMinimized);
    if (start.contains(QStringLiteral("hidden")))
        w->hide();
    auto* tray = w->findChild<QSystemTrayIcon*>(QStringLiteral("trayIcon"));
    QVERIFY(tray);
    // Emitting the signal takes the place of a click on the icon, so no desktop with a tray is
    // needed.
    emit tray->activated(QSystemTrayIcon::ActivationReason(reason));
    QCOMPARE(w->isVisible(), visible);
    // Compared for hidden windows too, because losing the state while hidden would bring the
    // window back at its normal size.
    QCOMPARE(w->isMaximized(), maximised);
    if (visible)
        QVERIFY(!w->isMinimized());
}

void TestMainWindow::busyWindowRefusesEditsAndCloseWaits() {
    AppState& state = m_app->state();
    insert(state, m_ledger, today("10:00:00"), QStringLiteral("工资"), 10, 0);
    insert(state, m_ledger, today("09:00:00"), QStringLiteral("奖金"), 20, 0);
    auto w = openWindow();
    // Both protections are on, so an identity check would come up if the busy state were looked at
    // too late.
    state.protectModify = QStringLiteral("是");
    state.protectDelete = QStringLiteral("是");
    state.closeMode = QStringLiteral("a");
    QSignalSpy loads(w.get(), &MainWindow::loadFinished);
    // The refusals below need this load still running, so nothing waits for it before the QTRY on
    // loadFinished.
    w->runPeriod(JournalPeriod::All);
    QVERIFY(w->isLoading());

    // Refused with a note before the identity check would ask for the password.
    bool asked = false;
    // Registered only to notice a check that must not appear; asked has to stay false.
    onModal<IdentityCheckWindow>([](IdentityCheckWindow* check) { check->reject(); }, &asked);
    w->runProtected(ProtectedAction::ModifyRecord);
    QCOMPARE(w->statusText(1), kBusyRefusalText);
    QTest::keyClick(w->journalList(), Qt::Key_Delete);
    QCOMPARE(w->statusText(1), kBusyRefusalText);
    QVERIFY(!asked);

    // The close request says that it waits, and goes on when the load has ended.
    w->close();
    QCOMPARE(w->statusText(1), kCloseWaitsText);
    QVERIFY(w->isVisible() && !w->isMinimized());
    // The end of the load releases the waiting close. Mode "a" then hides the window without a
    // prompt.
    QTRY_COMPARE_WITH_TIMEOUT(loads.size(), 1, 10000);
    QTRY_VERIFY(!w->isVisible() || w->isMinimized());
    // The refused deletion is not made up for later, so both rows are still there.
    QCOMPARE(recordCount(state), 2);
    QVERIFY(Messages::shown().isEmpty());
}

void TestMainWindow::trayExitEndsAtOnce() {
    AppState& state = m_app->state();
    m_app->enableLog();
    auto w = openWindow();
    QSignalSpy exits(w.get(), &MainWindow::exitRequested);
    QMenu* tray = w->findChild<QMenu*>(QStringLiteral("trayMenu"));
    QStringList captions;
    for (QAction* a : tray->actions())
        captions << (a->isSeparator() ? QStringLiteral("|") : a->text());
    // The first caption is left out here and checked by its ending alone.
    QCOMPARE(captions.mid(1), QStringList({"Orvinta淘宝店", "软件使用教程", "下载最新版本", "|", "退出Orvinta记账本"}));
    QVERIFY(captions.first().endsWith(QStringLiteral("官网")));
    // Entry 2 is 软件使用教程, which opens one link; test mode records the request.
    tray->actions().at(2)->trigger();
    QCOMPARE(Launcher::requests().size(), 1);

    // Leaving through the tray skips the close sequence: no prompt although no mode is set, no
    // entry for closing in the log and no backup folder.
    w->findChild<QAction*>(QStringLiteral("exitAction"))->trigger();
    QCOMPARE(exits.size(), 1);
    QCOMPARE(logNames(state), QStringList{QStringLiteral("登录账本")});
    QVERIFY(!QDir(m_app->runDir() + QStringLiteral("/data_bak")).exists());
}

void TestMainWindow::statusPopupAndSearchBoxKeys() {
    AppState& state = m_app->state();
    insert(state, m_ledger, today("10:00:00"), QStringLiteral("工资"), 10, 0);
    auto w = openWindow();
    QTest::mouseClick(w->statusBar(), Qt::LeftButton, {}, QPoint(5, 5));
    auto* popup = w->findChild<StatusPopup*>(QStringLiteral("statusPopup"));
    QVERIFY(popup);
    QCOMPARE(popup->windowTitle(), QStringLiteral("今天的账目"));
    // The same totals as in the status bar, each on its own line and with two decimals.
    QCOMPARE(popup->findChild<QLabel*>(QStringLiteral("totalsLabel"))->text(),
             QStringLiteral("当前记录总收入：10.00 元\r\n\r\n总支出：0.00 元\r\n\r\n结余：10.00 元"));
    popup->close();

    // Ctrl+A in the search box selects its text and reaches nothing else.
    auto* search = w->findChild<QLineEdit*>(QStringLiteral("searchBox"));
    search->setText(QStringLiteral("午餐"));
    search->setFocus();
    QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(search->selectedText(), QStringLiteral("午餐"));
    // The same keys select every row when the list has the focus, so an empty selection shows that
    // the search box kept them to itself.
    QVERIFY(w->selectedRows().isEmpty());
}

QTEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
