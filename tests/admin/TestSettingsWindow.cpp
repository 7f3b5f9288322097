/*
 * Drives the settings window as a user would, through controls found by object name, and checks
 * what a save leaves behind. A save has to agree in several places: set.ini, the ledger's copy of
 * it in the database, the AppState in memory, the log, and the messages shown. Every test gets its
 * own signed-in application, and AppState is usually changed before a window is built, because the
 * window takes its first values from it. Modal windows are answered by handlers registered before
 * the click that opens them, while the colour picker is not modal and is driven directly. The last
 * test goes through the main window to show that a save reaches an open journal and the next entry
 * window.
 */
#include "admin/AdminWindow.h"
#include "admin/BackupWindow.h"
#include "admin/ColourPickerWindow.h"
#include "admin/SettingsWindow.h"
#include "app/MainWindow.h"
#include "journal/EntryWindow.h"
#include "journal/JournalModel.h"
#include "ledger/IdentityCheckWindow.h"
#include "ledger/LedgerInfoWindow.h"
#include "storage/DateTimeText.h"
#include "storage/Gbk.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"
#include "support/OnModal.h"
#include "support/TestApp.h"
#include "support/TestFiles.h"
#include "widgets/Dialogs.h"
#include "widgets/EditableGrid.h"
#include "widgets/Launcher.h"
#include "widgets/Messages.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

namespace {

// The default text differs from an empty one, so a key that was never written can be told from a
// key saved empty. Both 关闭方式 and 备份位置 are saved empty by some rows.
QString ini(AppState& state, const QString& key) {
    return IniFile::read(Settings::setIniPath(state), Settings::kSection, key, QStringLiteral("<missing>"));
}

// The ledger's copy of set.ini.
QString ledgerCopy(AppState& state) {
    Query q = state.mainDb.query(QStringLiteral("SELECT nl FROM orvinta_set WHERE name = 'zvrk_set' AND userid = ?"),
                                 {state.ledgerId});
    return q.next() ? q.text(0) : QStringLiteral("<none>");
}

// Turns a name from the data table into the matching AppState value. Numbers become decimal text,
// so one text column serves text and number settings alike, for example gridRows 50 as "50".
QString field(const AppState& s, const QString& name) {
    if (name == "loadMode")
        return s.loadMode;
    if (name == "loadModeAfterAdd")
        return s.loadModeAfterAdd;
    if (name == "gridRows")
        return QString::number(s.gridRows);
    if (name == "closeMode")
        return s.closeMode;
    if (name == "backupOnClose")
        return s.backupOnClose;
    if (name == "printMode")
        return s.printMode;
    if (name == "timeMode")
        return s.timeMode;
    if (name == "colouringMode")
        return QString::number(s.colouringMode);
    if (name == "keepBackups")
        return QString::number(s.keepBackups);
    // A misspelt name in a data row ends here and fails the comparison, since no row expects this
    // text.
    return QStringLiteral("<no field>");
}

// Reads the log oldest first, so last() on the result is the newest entry. An entry is the two
// columns joined by a slash, as in "修改设置/修改高级设置".
QStringList logEntries(AppState& state) {
    QStringList entries;
    Query q = state.logDb.query(QStringLiteral("SELECT name, nl FROM log_orvinta ORDER BY id"));
    while (q.next())
        entries << q.text(0) + QLatin1Char('/') + q.text(1);
    return entries;
}

// Searches the whole widget tree below w by type and object name. Many callers use the result
// without a check, so the warning is what names the control when a lookup gives null and the test
// stops there.
template <typename T> T* child(QWidget& w, const char* name) {
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qWarning("no control %s", name);
    return found;
}

// Presses a button the way the program sees it: a disabled button ignores click(). If the press
// opens a modal window, this call returns only after that window is closed.
void click(QWidget& w, const char* name) {
    QPushButton* button = child<QPushButton>(w, name);
    // The check leaves only this helper. The failure is recorded, but the calling test goes on to
    // its next statement.
    QVERIFY(button);
    button->click();
}

// The swatches share one object name, so the one wanted is found by its "colour" property. Gives
// null when the picker offers no such colour.
QPushButton* swatch(QWidget& picker, const QColor& colour) {
    for (QPushButton* button : picker.findChildren<QPushButton*>(QStringLiteral("swatchButton"))) {
        if (button->property("colour").value<QColor>() == colour)
            return button;
    }
    return nullptr;
}

} // namespace

// The private slots are the tests, run by Qt Test in the order declared. A slot ending in _data
// fills the table for the test of the same name, which then runs once per row.
class TestSettingsWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void saveRoundTrip_data();
    void saveRoundTrip();
    void opensWithCurrentValues_data();
    void opensWithCurrentValues();
    void garbageSettingsSaveInRange();
    void coloursStayInTheWindowUntilSaved();
    void backupFolder();
    void ledgerWindowsBehindTheirButtons();
    void backupsBehindThePassword();
    void mainWindowAppliesASaveAtOnce();

private:
    // Owned by the fixture and set only between init() and cleanup(). Qt Test calls a _data slot
    // before init(), so the tables cannot use it.
    TestApp* m_app = nullptr;
};

// Runs before each test and each data row. The test modes are switched on before the application
// is made, and the list of shown messages is emptied because tests compare its exact size.
void TestSettingsWindow::init() {
    Messages::setTestMode(true);
    Messages::clearShown();
    Dialogs::setTestMode(true);
    Launcher::setTestMode(true);
    m_app = new TestApp;
    // The password given here is the one the identity check must accept in the later tests.
    m_app->signIn(QStringLiteral("家庭账本"), QStringLiteral("123456"));
}

// Runs after each test and each row, failed ones included. The windows are locals of the test
// functions, so they are gone before the state they refer to is deleted.
void TestSettingsWindow::cleanup() {
    delete m_app;
    m_app = nullptr;
}

// A row names a control, what to enter, the key in set.ini and the value expected there. An empty
// field skips the AppState check, and an empty message means that the save must show nothing.
void TestSettingsWindow::saveRoundTrip_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("input"); // a box's text, a check box's 是/否, a drop-down's index
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");
    // Radio rows leave the input empty, since clicking the button is the whole choice. The
    // expected letter is the code stored for that button.
    QTest::newRow("登录后 所有") << "loadAllRadio"
                                 << ""
                                 << "加载方式"
                                 << "a"
                                 << "loadMode"
                                 << "";
    QTest::newRow("登录后 昨天") << "loadYesterdayRadio"
                                 << ""
                                 << "加载方式"
                                 << "c"
                                 << "loadMode"
                                 << "";
    QTest::newRow("登录后 本月") << "loadMonthRadio"
                                 << ""
                                 << "加载方式"
                                 << "d"
                                 << "loadMode"
                                 << "";
    QTest::newRow("登录后 不加载") << "loadNoneRadio"
                                   << ""
                                   << "加载方式"
                                   << "e"
                                   << "loadMode"
                                   << "";
    QTest::newRow("添加后 所有") << "afterAddAllRadio"
                                 << ""
                                 << "加载方式2"
                                 << "aa"
                                 << "loadModeAfterAdd"
                                 << "";
    QTest::newRow("添加后 今天") << "afterAddTodayRadio"
                                 << ""
                                 << "加载方式2"
                                 << "bb"
                                 << "loadModeAfterAdd"
                                 << "";
    QTest::newRow("添加后 本月") << "afterAddMonthRadio"
                                 << ""
                                 << "加载方式2"
                                 << "dd"
                                 << "loadModeAfterAdd"
                                 << "";
    QTest::newRow("添加后 不加载") << "afterAddNoneRadio"
                                   << ""
                                   << "加载方式2"
                                   << "ee"
                                   << "loadModeAfterAdd"
                                   << "";
    QTest::newRow("行数 10") << "gridRowsBox"
                             << "10"
                             << "表格行数"
                             << "10"
                             << "gridRows"
                             << "";
    QTest::newRow("行数 20000") << "gridRowsBox"
                                << "20000"
                                << "表格行数"
                                << "20000"
                                << "gridRows"
                                << "";
    // Zero, a negative number and text that is no number are all saved as 50, without a message.
    // The limit at the other end behaves differently: 30000 is cut to 20000 and the user is told.
    QTest::newRow("行数 0") << "gridRowsBox"
                            << "0"
                            << "表格行数"
                            << "50"
                            << "gridRows"
                            << "";
    QTest::newRow("行数 -3") << "gridRowsBox"
                             << "-3"
                             << "表格行数"
                             << "50"
                             << "gridRows"
                             << "";
    QTest::newRow("行数 abc") << "gridRowsBox"
                              << "abc"
                              << "表格行数"
                              << "50"
                              << "gridRows"
                              << "";
    QTest::newRow("行数 30000") << "gridRowsBox"
                                << "30000"
                                << "表格行数"
                                << "20000"
                                << "gridRows" << SettingsWindow::kGridRowsCapped;
    QTest::newRow("关闭 托盘") << "closeToTrayRadio"
                               << ""
                               << "关闭方式"
                               << "a"
                               << "closeMode"
                               << "";
    QTest::newRow("关闭 退出") << "closeExitRadio"
                               << ""
                               << "关闭方式"
                               << "b"
                               << "closeMode"
                               << "";
    // Asking on close is stored as an empty value, not as a letter. The test starts closeMode at
    // "x", so a save that left the old value in place would still be noticed.
    QTest::newRow("关闭 提示") << "closeAskRadio"
                               << ""
                               << "关闭方式"
                               << ""
                               << "closeMode"
                               << "";
    QTest::newRow("备份 否") << "backupBox"
                             << "否"
                             << "是否备份"
                             << "否"
                             << "backupOnClose"
                             << "";
    QTest::newRow("备份 是") << "backupBox"
                             << "是"
                             << "是否备份"
                             << "是"
                             << "backupOnClose"
                             << "";
    // "<run>" stands for the test's run directory.
    QTest::newRow("备份位置") << "backupFolderBox"
                              << "<run>/备份"
                              << "备份位置"
                              << "<run>/备份"
                              << ""
                              << "";
    // The close backup makes one level only: a folder two levels down is warned of.
    QTest::newRow("备份位置 两层") << "backupFolderBox"
                                   << "<run>/新/备份"
                                   << "备份位置"
                                   << "<run>/新/备份"
                                   << ""
                                   << SettingsWindow::kFolderNotWritable + "<run>/新/备份";
    // An empty folder is saved empty. The default folder is not written in its place.
    QTest::newRow("备份位置 空") << "backupFolderBox"
                                 << ""
                                 << "备份位置"
                                 << ""
                                 << ""
                                 << "";
    QTest::newRow("打印 精简") << "printSimpleRadio"
                               << ""
                               << "打印方式"
                               << "a"
                               << "printMode"
                               << "";
    QTest::newRow("打印 多功能") << "printReportRadio"
                                 << ""
                                 << "打印方式"
                                 << "b"
                                 << "printMode"
                                 << "";
    QTest::newRow("时间 日期+时间") << "timeFullRadio"
                                    << ""
                                    << "时间模式"
                                    << "a"
                                    << "timeMode"
                                    << "";
    QTest::newRow("时间 星期") << "timeWeekdayRadio"
                               << ""
                               << "时间模式"
                               << "b"
                               << "timeMode"
                               << "";
    QTest::newRow("时间 日期") << "timeDateRadio"
                               << ""
                               << "时间模式"
                               << "c"
                               << "timeMode"
                               << "";
    // For the colouring box the input is an index in the list, and the same number is what gets
    // stored.
    QTest::newRow("着色 隔日") << "colouringBox"
                               << "2"
                               << "着色方式"
                               << "2"
                               << "colouringMode"
                               << "";
    QTest::newRow("着色 支出") << "colouringBox"
                               << "3"
                               << "着色方式"
                               << "3"
                               << "colouringMode"
                               << "";
    QTest::newRow("着色 不着色") << "colouringBox"
                                 << "0"
                                 << "着色方式"
                                 << "0"
                                 << "colouringMode"
                                 << "";
    QTest::newRow("保留 5 份") << "keepBackupsBox"
                               << "5"
                               << "保留备份份数"
                               << "5"
                               << "keepBackups"
                               << "";
    // Zero is a real choice here, keeping all backups, and must not be replaced by a default as it
    // is for the grid rows.
    QTest::newRow("保留全部") << "keepBackupsBox"
                              << "0"
                              << "保留备份份数"
                              << "0"
                              << "keepBackups"
                              << "";
    // QSpinBox limits setValue() to its own range, so 100000 is already 9999 before the save and
    // no message is due.
    QTest::newRow("保留 太多") << "keepBackupsBox"
                               << "100000"
                               << "保留备份份数"
                               << "9999"
                               << "keepBackups"
                               << "";
}

// Runs one row of the table: set a different starting state, operate the one control, save, then
// compare the file, the state, the ledger's copy, the log, the signal and the messages.
void TestSettingsWindow::saveRoundTrip() {
    QFETCH(QString, control);
    QFETCH(QString, input);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, field);
    QFETCH(QString, message);
    // The run directory belongs to the application made in init(), which does not exist yet while
    // the table is filled. The rows therefore carry "<run>", and it is replaced here in the input
    // and in both expected texts.
    for (QString* text : {&input, &value, &message})
        text->replace(QStringLiteral("<run>"), m_app->runDir());
    AppState& state = m_app->state();
    // Needed before the save, because the log entry it writes is checked below.
    m_app->enableLog();
    // Start from values that differ from every row's.
    state.loadMode = "b";
    state.loadModeAfterAdd = "cc";
    state.closeMode = "x";
    // Only the row that saves 是 starts from 否. If start and expected value were equal, a save that
    // never updated the state would pass.
    state.backupOnClose = control == "backupBox" && input == "是" ? "否" : "是";
    state.printMode = control == "printSimpleRadio" ? "b" : "a";
    state.timeMode = control == "timeFullRadio" ? "b" : "a";
    // Index 0 is both the usual start and one of the saved values, so the row that chooses 0
    // starts from 1.
    state.colouringMode = control == "colouringBox" && input == "0" ? 1 : 0;

    // Built after the state is prepared, since the window fills its controls from the state when
    // it opens.
    SettingsWindow window(state);
    QSignalSpy saved(&window, &SettingsWindow::saved);
    window.show();
    QWidget* widget = window.findChild<QWidget*>(control);
    QVERIFY(widget);
    // The type of the control decides how the input is used. A combo declared in one condition
    // stays in scope for the branches after it, so an editable box takes the input as typed text
    // and the plain one falls through and takes it as an index. Typing is what lets "abc" or
    // "30000" into the rows box.
    if (auto* radio = qobject_cast<QRadioButton*>(widget))
        radio->click();
    else if (auto* box = qobject_cast<QCheckBox*>(widget))
        box->setChecked(input == "是");
    else if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->isEditable())
        combo->setEditText(input);
    else if (combo)
        combo->setCurrentIndex(input.toInt());
    else if (auto* line = qobject_cast<QLineEdit*>(widget))
        line->setText(input);
    else if (auto* spin = qobject_cast<QSpinBox*>(widget))
        spin->setValue(input.toInt());
    click(window, "saveButton");

    QCOMPARE(ini(state, key), value);
    // The local variable from the table hides the helper of the same name, so the helper is called
    // with a leading "::". The backup folder rows have no field and are checked in set.ini alone.
    if (!field.isEmpty())
        QCOMPARE(::field(state, field), value);
    // Every key of the window went to set.ini; the ledger's copy is the file, byte for byte.
    for (const QString& k :
         {Settings::kLoadMode, Settings::kLoadModeAfterAdd, Settings::kGridRows, Settings::kCloseMode,
          Settings::kBackupOnClose, Settings::kBackupDir, Settings::kKeepBackups, Settings::kPrintMode,
          Settings::kTimeMode, Settings::kRowTextColour, Settings::kRowBackColour, Settings::kColouringMode})
        QVERIFY2(ini(state, k) != "<missing>", qPrintable(k));
    // The database gives the copy as Unicode text while the file holds GBK bytes, so the copy is
    // encoded before comparing. Line ends and order of keys must match too.
    QCOMPARE(Gbk::encode(ledgerCopy(state)), readFileBytes(Settings::setIniPath(state)));
    QCOMPARE(logEntries(state).last(), QStringLiteral("修改设置/修改高级设置"));
    // One click gives one signal and closes the window as accepted. This also holds for rows with
    // a message: a capped row count or a folder that cannot be written is reported but does not
    // stop the save.
    QCOMPARE(saved.count(), 1);
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QList<Messages::Shown> shown = Messages::shown();
    if (message.isEmpty()) {
        QVERIFY(shown.isEmpty());
    } else {
        // Exactly one notice, so a save that warned twice would fail as well.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, message);
        QCOMPARE(shown.first().title, Messages::kNoticeTitle);
    }
}

// The checked column lists one radio button for each of the five groups, in group order.
void TestSettingsWindow::opensWithCurrentValues_data() {
    QTest::addColumn<QString>("loadMode");
    QTest::addColumn<QString>("afterAdd");
    QTest::addColumn<QString>("closeMode");
    QTest::addColumn<QString>("printMode");
    QTest::addColumn<QString>("timeMode");
    QTest::addColumn<QStringList>("checked");
    QTest::newRow("known values") << "d"
                                  << "aa"
                                  << "b"
                                  << "a"
                                  << "b"
                                  << QStringList{"loadMonthRadio", "afterAddAllRadio", "closeExitRadio",
                                                 "printSimpleRadio", "timeWeekdayRadio"};
    // Codes that are not known, the empty one included, still select a button in every group: no
    // loading, no loading after adding, ask on close, the report printout and the date alone.
    QTest::newRow("unknown values") << "zz"
                                    << ""
                                    << "q"
                                    << ""
                                    << "x"
                                    << QStringList{"loadNoneRadio", "afterAddNoneRadio", "closeAskRadio",
                                                   "printReportRadio", "timeDateRadio"};
}

// Sets the state directly, opens the window and reads the controls back. Nothing is saved here.
void TestSettingsWindow::opensWithCurrentValues() {
    QFETCH(QString, loadMode);
    QFETCH(QString, afterAdd);
    QFETCH(QString, closeMode);
    QFETCH(QString, printMode);
    QFETCH(QString, timeMode);
    QFETCH(QStringList, checked);
    AppState& state = m_app->state();
    state.loadMode = loadMode;
    state.loadModeAfterAdd = afterAdd;
    state.closeMode = closeMode;
    state.printMode = printMode;
    state.timeMode = timeMode;
    state.gridRows = 30;
    state.backupOnClose = "否";
    state.keepBackups = 7;
    SettingsWindow window(state);
    QStringList on;
    // Gathers all checked radio buttons of the window, so a group with none checked fails just
    // like a wrong choice.
    for (QRadioButton* radio : window.findChildren<QRadioButton*>()) {
        if (radio->isChecked())
            on << radio->objectName();
    }
    // findChildren() follows the widget tree and not the order in the table, so both lists are
    // sorted before comparing.
    std::sort(on.begin(), on.end());
    std::sort(checked.begin(), checked.end());
    QCOMPARE(on, checked);
    QCOMPARE(child<QComboBox>(window, "gridRowsBox")->currentText(), QStringLiteral("30"));
    QCOMPARE(child<QSpinBox>(window, "keepBackupsBox")->value(), 7);
    QVERIFY(!child<QCheckBox>(window, "backupBox")->isChecked());
    // Choosing a folder is possible only while backup on close is ticked, and the state said 否.
    QVERIFY(!child<QPushButton>(window, "chooseFolderButton")->isEnabled());
    // The default folder when set.ini names none.
    QCOMPARE(child<QLineEdit>(window, "backupFolderBox")->text(),
             QDir::toNativeSeparators(m_app->runDir() + "/data_bak"));
}

// Puts values no control can hold into set.ini, loads them, and saves the window untouched. The
// save itself must bring every one of them back into range.
void TestSettingsWindow::garbageSettingsSaveInRange() {
    AppState& state = m_app->state();
    QVERIFY(
        writeFileBytes(Settings::setIniPath(state),
                       Gbk::encode(QStringLiteral("[Orvinta记账本]\r\n表格行数=abc\r\n着色方式=9\r\n前景色=99999999\r\n"
                                                  "背景色=-2\r\n时间模式=zz\r\n"))));
    // The state was set up before this file was written, so the settings have to be read again for
    // the bad values to reach the window.
    Settings::readAllSettings(state);
    {
        SettingsWindow window(state);
        // 9 is no entry of the list, so nothing is selected. The save turns this -1 into 0, no
        // colouring.
        QCOMPARE(child<QComboBox>(window, "colouringBox")->currentIndex(), -1);
        // No colouring chosen: black on white.
        QVERIFY(child<QPushButton>(window, "textColourButton")->styleSheet().contains("color: #000000"));
        QVERIFY(child<QPushButton>(window, "backColourButton")->styleSheet().contains("background-color: #ffffff"));
        click(window, "saveButton");
    }
    // What was read and what is saved: abc becomes 50, 9 becomes 0, and zz becomes c. The colours
    // 99999999, above the largest 24-bit value 16777215, and -2 both become -1, the value for no
    // colour.
    QCOMPARE(ini(state, Settings::kGridRows), QStringLiteral("50"));
    QCOMPARE(ini(state, Settings::kColouringMode), QStringLiteral("0"));
    QCOMPARE(ini(state, Settings::kRowTextColour), QStringLiteral("-1"));
    QCOMPARE(ini(state, Settings::kRowBackColour), QStringLiteral("-1"));
    QCOMPARE(ini(state, Settings::kTimeMode), QStringLiteral("c"));
    QCOMPARE(state.rowTextColour, -1);
    QCOMPARE(state.colouringMode, 0);
}

// Follows the two row colours from the picker to the window and from there to the save. Until the
// save they live only in the window; neither the state nor set.ini may change.
void TestSettingsWindow::coloursStayInTheWindowUntilSaved() {
    AppState& state = m_app->state();
    {
        SettingsWindow window(state);
        window.show();
        child<QComboBox>(window, "colouringBox")->setCurrentIndex(1);
        // Colouring without colours: white text on red.
        QCOMPARE(window.textColour(), 0xFFFFFF);
        // Colours are kept as numbers with red in the lowest byte, the reverse of the style
        // sheet's order. Red is 0x0000FF here and #ff0000 in the sheet.
        QCOMPARE(window.backColour(), 0x0000FF);
        for (const char* name : {"textColourButton", "backColourButton"}) {
            const QString style = child<QPushButton>(window, name)->styleSheet();
            QVERIFY(style.contains("color: #ffffff") && style.contains("background-color: #ff0000"));
            QVERIFY(style.contains(":hover") && style.contains(":focus"));
        }
        click(window, "textColourButton");
        // The picker is not modal, so the click returns at once and the test can work it directly
        // without a handler.
        ColourPickerWindow* picker = window.colourPicker();
        QVERIFY(picker);
        QVERIFY(!picker->isModal());
        QCOMPARE(picker->windowTitle(), QStringLiteral("选择颜色"));
        QCOMPARE(picker->target(), ColourPickerWindow::TextColour);
        QCOMPARE(picker->colour(), QColor(Qt::white));
        QPushButton* blue = swatch(*picker, QColor(0, 0, 255));
        QVERIFY(blue);
        blue->click();
        click(*picker, "okButton");
        // The picker need not be gone when the click returns, so events are processed until the
        // window no longer reports one. Opening the next picker waits for this.
        QTRY_VERIFY(!window.colourPicker());
        // The swatch was blue, QColor(0, 0, 255), which is 0xFF0000 with blue in the highest byte.
        QCOMPARE(window.textColour(), 0xFF0000);
        QVERIFY(child<QPushButton>(window, "textColourButton")->styleSheet().contains("color: #0000ff"));
        QCOMPARE(state.rowTextColour, -1);

        // Cancelling the picker keeps the colour; so does a cancelled colour dialog.
        click(window, "backColourButton");
        QCOMPARE(window.colourPicker()->colour(), QColor(255, 0, 0));
        // Green is chosen first, so that cancelling has something to discard. The window must
        // still hold red.
        swatch(*window.colourPicker(), QColor(0, 255, 0))->click();
        click(*window.colourPicker(), "cancelButton");
        QTRY_VERIFY(!window.colourPicker());
        QCOMPARE(window.backColour(), 0x0000FF);
        click(window, "backColourButton");
        // An invalid QColor is what a colour dialog gives when it is cancelled. The picker has to
        // ignore it and stay on red.
        Dialogs::presetColour(QColor());
        click(*window.colourPicker(), "otherColourButton");
        QCOMPARE(window.colourPicker()->colour(), QColor(255, 0, 0));
        // Closed without saving: nothing reached set.ini or the program.
        window.reject();
    }
    // The file must be absent altogether: signing in and opening the window do not create it, only
    // a save does.
    QVERIFY(!QFile::exists(Settings::setIniPath(state)));
    QCOMPARE(state.rowTextColour, -1);
    QCOMPARE(state.rowBackColour, -1);
    QCOMPARE(state.colouringMode, 0);

    // A second window on the same state starts without colours again, and this time the choices
    // are saved.
    SettingsWindow window(state);
    window.show();
    child<QComboBox>(window, "colouringBox")->setCurrentIndex(1);
    click(window, "backColourButton");
    // Set before the button is pressed, because the press asks for the dialog's answer straight
    // away.
    Dialogs::presetColour(QColor(1, 2, 3));
    click(*window.colourPicker(), "otherColourButton");
    click(*window.colourPicker(), "okButton");
    click(window, "saveButton");
    // The text colour was never picked, yet the white that came with choosing a colouring is saved
    // as 16777215, not as -1.
    QCOMPARE(ini(state, Settings::kRowTextColour), QStringLiteral("16777215"));
    // Red 1, green 2 and blue 3 give 1 + 512 + 196608 = 197121, the same number as 0x030201 in the
    // state below.
    QCOMPARE(ini(state, Settings::kRowBackColour), QString::number(1 | 2 << 8 | 3 << 16));
    QCOMPARE(state.rowTextColour, 0xFFFFFF);
    QCOMPARE(state.rowBackColour, 0x030201);
    QCOMPARE(state.colouringMode, 1);
}

// Covers the folder box in full: choosing, cancelling, opening by double click, and saving a
// folder that cannot be made.
void TestSettingsWindow::backupFolder() {
    AppState& state = m_app->state();
    const QString existing = m_app->runDir() + "/备份";
    QVERIFY(QDir().mkpath(existing));
    // An ordinary file, used below as a path that exists but is no folder, and as a parent under
    // which no folder can be made.
    QVERIFY(writeFileBytes(m_app->runDir() + "/run.sh", "#!/bin/sh\n"));
    SettingsWindow window(state);
    window.show();
    auto* folderBox = child<QLineEdit>(window, "backupFolderBox");
    auto* choose = child<QPushButton>(window, "chooseFolderButton");
    auto* backup = child<QCheckBox>(window, "backupBox");
    QVERIFY(backup->isChecked() && choose->isEnabled());
    backup->setChecked(false);
    QVERIFY(!choose->isEnabled());
    backup->setChecked(true);

    // The spaces around the path must be trimmed before it reaches the box.
    Dialogs::presetPath("  " + existing + "  ");
    choose->click();
    QCOMPARE(folderBox->text(), existing);
    // An empty path stands for a cancelled choice, which leaves the box as it was.
    Dialogs::presetPath(QString());
    choose->click();
    QCOMPARE(folderBox->text(), existing);

    // A double click opens an existing folder and nothing else.
    QTest::mouseDClick(folderBox, Qt::LeftButton);
    QCOMPARE(Launcher::requests(), QStringList{"folder:" + existing});
    folderBox->setText(m_app->runDir() + "/run.sh");
    QTest::mouseDClick(folderBox, Qt::LeftButton);
    // Still the one request from before: the file is not opened, and a message names it instead.
    QCOMPARE(Launcher::requests().size(), 1);
    QCOMPARE(Messages::shown().last().text, SettingsWindow::kFolderMissing + m_app->runDir() + "/run.sh");
    // Empty: the backups go to data_bak, which is what opens.
    QVERIFY(QDir().mkpath(m_app->runDir() + "/data_bak"));
    folderBox->clear();
    QVERIFY(!folderBox->placeholderText().isEmpty());
    QTest::mouseDClick(folderBox, Qt::LeftButton);
    QCOMPARE(Launcher::requests().last(), "folder:" + m_app->runDir() + "/data_bak");

    // A folder that cannot be made is saved as typed, with a warning.
    Messages::clearShown();
    // run.sh is a file, so creating a folder below it fails on any system. The text is saved
    // unchanged and the single message counted below comes from this save, the earlier ones having
    // been cleared.
    folderBox->setText(m_app->runDir() + "/run.sh/备份");
    click(window, "saveButton");
    QCOMPARE(ini(state, Settings::kBackupDir), m_app->runDir() + "/run.sh/备份");
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().first().text, SettingsWindow::kFolderNotWritable + m_app->runDir() + "/run.sh/备份");
}

void TestSettingsWindow::ledgerWindowsBehindTheirButtons() {
    AppState& state = m_app->state();
    SettingsWindow window(state);
    window.show();
    bool seen = false;
    // The handler comes before the click because a modal window holds the click until it is
    // closed. The handler closes it, and the flag shows that the window really appeared.
    onModal<LedgerInfoWindow>([](LedgerInfoWindow* info) { info->reject(); }, &seen);
    click(window, "ledgerInfoButton");
    QVERIFY(seen);
    QVERIFY(!window.adminWindow());

    // Super management only after the right password.
    onModal<IdentityCheckWindow>([](IdentityCheckWindow* check) { check->reject(); }, &seen);
    click(window, "adminButton");
    QVERIFY(seen);
    // The requested action is noted even though the check was cancelled; the admin window itself
    // must not exist.
    QCOMPARE(state.pendingAction, ProtectedAction::OpenAdmin);
    QVERIFY(!window.adminWindow());
    // Both attempts use the same check window: a wrong password leaves it open, and the right one
    // then unlocks it.
    onModal<IdentityCheckWindow>(
        [](IdentityCheckWindow* check) {
            check->findChild<QLineEdit*>("passwordBox")->setText("wrong");
            check->findChild<QPushButton*>("unlockButton")->click();
            check->findChild<QLineEdit*>("passwordBox")->setText("123456");
            check->findChild<QPushButton*>("unlockButton")->click();
        },
        &seen);
    click(window, "adminButton");
    QVERIFY(seen);
    QVERIFY(window.adminWindow());
    QVERIFY(window.adminWindow()->isVisible());
    // The admin window is not modal, so it is still open after the click and can be examined here.
    // It belongs to the settings window.
    QVERIFY(!window.adminWindow()->isModal());
    QCOMPARE(window.adminWindow()->parentWidget(), &window);
    // One wrong attempt gives one message; the cancelled check before it gave none.
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().first().text, QStringLiteral("密码输入错误！"));
}

// Always behind the password, whatever the protection switches say; closed without a restore,
// the settings window stays.
void TestSettingsWindow::backupsBehindThePassword() {
    AppState& state = m_app->state();
    SettingsWindow window(state);
    window.show();
    bool seen = false;
    onModal<IdentityCheckWindow>([](IdentityCheckWindow* check) { check->reject(); }, &seen);
    click(window, "backupsButton");
    QVERIFY(seen);
    QCOMPARE(state.pendingAction, ProtectedAction::OpenBackups);

    bool listed = false;
    // One click leads through two modal windows, the password check and then the backup list, so
    // both handlers are registered beforehand.
    onModal<IdentityCheckWindow>(
        [](IdentityCheckWindow* check) {
            check->findChild<QLineEdit*>("passwordBox")->setText("123456");
            check->findChild<QPushButton*>("unlockButton")->click();
        },
        &seen);
    onModal<BackupWindow>(
        [&listed](BackupWindow* backups) {
            QCOMPARE(backups->parentWidget()->objectName(), QStringLiteral("settingsWindow"));
            // The list is filled in the background, so the handler waits for it to finish before
            // closing. If the wait fails the handler returns early and listed stays false, which
            // the test checks after the click.
            QTRY_VERIFY(!backups->isListing());
            listed = true;
            backups->reject();
        },
        &seen);
    click(window, "backupsButton");
    QVERIFY(seen && listed);
    QVERIFY(!window.databaseRestored());
    QVERIFY(window.isVisible());
}

// Opens the settings from the main window and checks that colours, time format and grid rows take
// effect without a restart.
void TestSettingsWindow::mainWindowAppliesASaveAtOnce() {
    AppState& state = m_app->state();
    const QString today = formatDate(QDate::currentDate());
    // Three entries of the same day, so the order in the journal depends on the time alone: the
    // newest, 10:00:00, must be in row 0.
    for (const char* time : {" 08:00:00", " 09:00:00", " 10:00:00"})
        QVERIFY(state.mainDb.exec(
            QStringLiteral("INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, bs, userid) VALUES (?, '工资', 1, 0, "
                           "'现金', '', ?)"),
            {today + QLatin1String(time), state.ledgerId}));
    MainWindow main(state);
    main.show();
    // The journal loads after the window is shown, so its rows can be checked only once the main
    // window is no longer busy.
    QTRY_VERIFY(!main.isBusy());
    QTRY_COMPARE(main.journalModel()->colourIndex(0), 1);
    QCOMPARE(main.journalModel()->rowTexts(0).time, today + " 10:00:00");

    bool seen = false;
    onModal<SettingsWindow>(
        [](SettingsWindow* settings) {
            // The three changes are observed in different places: the colouring in the journal's
            // row colours, the date-only mode in its time column, and the 5 rows in the next entry
            // window.
            settings->findChild<QComboBox*>("colouringBox")->setCurrentIndex(1);
            settings->findChild<QRadioButton*>("timeDateRadio")->click();
            settings->findChild<QComboBox*>("gridRowsBox")->setEditText("5");
            settings->findChild<QPushButton*>("saveButton")->click();
        },
        &seen);
    QAction* settingsAction = main.findChild<QAction*>("settingsAction");
    // trigger() does nothing on a disabled action, so this is checked first to give a clear
    // failure.
    QVERIFY(settingsAction->isEnabled());
    settingsAction->trigger();
    QVERIFY(seen);
    // Recoloured without a reload: every other row white on red.
    QTRY_COMPARE(main.journalModel()->colourIndex(0), 2);
    JournalModel* model = main.journalModel();
    QCOMPARE(model->data(model->index(0, 3), Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    QCOMPARE(model->data(model->index(0, 3), Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 255, 255));
    // Row 1 keeps the index it had before, which shows that the new colours go to alternate rows
    // and not to the whole list.
    QCOMPARE(model->colourIndex(1), 1);
    // The time column now shows the date alone, where the row's text carried the time 10:00:00
    // before the save.
    QCOMPARE(model->data(model->index(0, 2)).toString(), today);

    // The next entry window has the new number of rows.
    onModal<EntryWindow>(
        [](EntryWindow* entry) {
            // The setting is 5 and the grid reports 6, one row more than was asked for.
            QCOMPARE(entry->findChild<EditableGrid*>("entryGrid")->rowCount(), 6);
            entry->reject();
        },
        &seen);
    main.findChild<QAction*>("addRecordAction")->trigger();
    QVERIFY(seen);
}

// Supplies main() with the QApplication that widgets need. The class with Q_OBJECT is declared in
// a .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestSettingsWindow)
#include "TestSettingsWindow.moc"
