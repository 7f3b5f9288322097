/*
 * Drives the print settings window as a user would and checks what comes out: messages, the dy.dat
 * file, the ReportRequest and the preview. A test opens the window on a fresh TestApp, finds
 * controls by object name, changes them, then either reads the request directly or presses the
 * preview button. That button checks the choices, saves or deletes dy.dat, builds the report on a
 * worker, opens the preview and closes the window. Because of the worker, tests wait with
 * QTRY_VERIFY for the later steps.
 */
#include "ReportSamples.h"
#include "app/MainWindow.h"
#include "journal/JournalModel.h"
#include "print/FormulaWindow.h"
#include "print/ReportSettingsStore.h"
#include "print/ReportSettingsWindow.h"
#include "print/SheetPreviewDialog.h"
#include "support/Shots.h"
#include "support/TestApp.h"
#include "support/TestFiles.h"
#include "widgets/Dialogs.h"
#include "widgets/Messages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {

ReportSource sampleSource() {
    return reportSource({{QStringLiteral("id"), 0, Qt::AlignLeft},
                         {QStringLiteral("时间"), 120, Qt::AlignLeft},
                         {QStringLiteral("收入 ↓"), 80, Qt::AlignRight},
                         {QStringLiteral("支出"), 80, Qt::AlignRight}},
                        {{QStringLiteral("1"), QStringLiteral("2024-03-05 08:00:00"), QStringLiteral("10"), QString()},
                         {QStringLiteral("2"), QStringLiteral("2024-03-05 09:00:00"), QStringLiteral("20.5"),
                          QStringLiteral("3")}});
}

// Finds a control by type and object name. A missing one ends the whole run through qFatal, so
// callers can use the pointer without a check; QVERIFY would not compile here, because it returns
// without a value.
template <typename T> T* child(QWidget* window, const char* name) {
    T* found = window->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

QStringList itemTexts(QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Previews are recognised by their window title. One that is closed but not yet deleted is passed
// over, because it is no longer visible.
QWidget* findPreview() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == QStringLiteral("打印预览"))
            return w;
    }
    return nullptr;
}

// The loop ends because a closed preview is hidden and findPreview then no longer returns it. A
// preview that refused to close would keep it running for ever.
void closePreviews() {
    while (QWidget* preview = findPreview())
        preview->close();
}

} // namespace

class TestReportSettingsWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensWithItsInitialValues();
    void previewWritesAndDeletesDyDat();
    void foreignDyDatIsReportedAndMovedAside();
    void refusalsComeBeforeAnyWrite();
    void columnAndStatisticsLists();
    void colourBoxesExcludeEachOther();
    void customColumns();
    void formulaWindow();
    void requestFromControls();
    void printsTheListAsItIsAtPreview();
    void closedWhileBuildingRestoresTheCursor();

private:
    std::unique_ptr<TestApp> m_app;
    // The window deletes itself after closing, and QPointer then turns null. Tests use isNull both
    // to wait for that and to check that a refused window is still there.
    QPointer<ReportSettingsWindow> m_window;
    QString dyDat() const { return ReportSettingsStore::pathIn(m_app->runDir()); }
    ReportSettingsWindow* open() {
        m_window = new ReportSettingsWindow(m_app->state(), sampleSource(), nullptr);
        m_window->show();
        return m_window;
    }
};

// In test mode the messages are collected in Messages::shown() and the colour choice can be
// preset, so no modal box stops a test.
void TestReportSettingsWindow::init() {
    Messages::setTestMode(true);
    Dialogs::setTestMode(true);
    m_app = std::make_unique<TestApp>();
}

// The window was built on m_app's state, so it has to go before m_app. Deleting is harmless when
// the window has already closed, since the pointer is then null.
void TestReportSettingsWindow::cleanup() {
    closePreviews();
    delete m_window.data();
    m_app.reset();
}

void TestReportSettingsWindow::opensWithItsInitialValues() {
    ReportSettingsWindow* w = open();
    QCOMPARE(w->windowTitle(), QStringLiteral("打印预览设置"));
    QVERIFY(child<QCheckBox>(w, "saveSettingsBox")->isChecked());
    QVERIFY(child<QRadioButton>(w, "noTotalsButton")->isChecked());
    // The list is already filled with the ticked columns, but it stays disabled while no totals
    // are chosen.
    QVERIFY(!child<QListWidget>(w, "statisticsList")->isEnabled());
    auto* columns = child<QListWidget>(w, "columnList");
    QCOMPARE(itemTexts(columns), (QStringList{QStringLiteral("id"), QStringLiteral("时间"), QStringLiteral("收入 ↓"),
                                              QStringLiteral("支出")}));
    for (int i = 0; i < columns->count(); ++i)
        QCOMPARE(columns->item(i)->checkState(), Qt::Checked);
    auto* statistics = child<QListWidget>(w, "statisticsList");
    QCOMPARE(itemTexts(statistics), itemTexts(columns));
    QCOMPARE(statistics->item(0)->checkState(), Qt::Unchecked);
    const QDate today = QDate::currentDate();
    QCOMPARE(child<QLineEdit>(w, "dateBox")->text(),
             QStringLiteral("打印日期:%1年%2月%3日").arg(today.year()).arg(today.month()).arg(today.day()));
    QCOMPARE(child<QLineEdit>(w, "fontSizeBox")->text(), QStringLiteral("30"));
    QVERIFY(Messages::shown().isEmpty());
}

void TestReportSettingsWindow::previewWritesAndDeletesDyDat() {
    ReportSettingsWindow* w = open();
    child<QLineEdit>(w, "titleBox")->setText(QStringLiteral("三月收支"));
    child<QComboBox>(w, "paperBox")->setCurrentIndex(2);
    child<QRadioButton>(w, "portraitButton")->setChecked(true);
    child<QCheckBox>(w, "serialBox")->setChecked(true);
    child<QPlainTextEdit>(w, "remarkBox")->setPlainText(QStringLiteral("备注"));
    QTest::mouseClick(child<QPushButton>(w, "previewButton"), Qt::LeftButton);
    // The click returns before the report is built, so the end of the window has to be waited for.
    // By then the preview is open and dy.dat is written.
    QTRY_VERIFY(m_window.isNull()); // closed after the preview opened
    QVERIFY(findPreview());
    saveShot(findPreview(), QStringLiteral("report-preview.png"));
    QVERIFY(QFile::exists(dyDat()));
    closePreviews();

    // The next window starts from dy.dat.
    w = open();
    QCOMPARE(child<QLineEdit>(w, "titleBox")->text(), QStringLiteral("三月收支"));
    QCOMPARE(child<QComboBox>(w, "paperBox")->currentIndex(), 2);
    QVERIFY(child<QRadioButton>(w, "portraitButton")->isChecked());
    QVERIFY(child<QCheckBox>(w, "serialBox")->isChecked());
    QCOMPARE(child<QPlainTextEdit>(w, "remarkBox")->toPlainText(), QStringLiteral("备注"));

    // With the box cleared, the preview deletes the dy.dat left by the first round as well as
    // saving nothing new.
    child<QCheckBox>(w, "saveSettingsBox")->setChecked(false);
    QTest::mouseClick(child<QPushButton>(w, "previewButton"), Qt::LeftButton);
    QTRY_VERIFY(m_window.isNull());
    QVERIFY(!QFile::exists(dyDat()));
    QVERIFY(Messages::shown().isEmpty());
}

// A dy.dat that cannot be read is reported once, when the window opens, and renamed to the first
// free backup name: .bak, then .bak2.
void TestReportSettingsWindow::foreignDyDatIsReportedAndMovedAside() {
    const QByteArray garbage("not a settings file\r\n");
    QVERIFY(writeFileBytes(dyDat(), garbage));
    ReportSettingsWindow* w = open();
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown()[0].kind, Messages::Kind::Error);
    QCOMPARE(Messages::shown()[0].title, QStringLiteral("提示"));
    QCOMPARE(Messages::shown()[0].text, QStringLiteral("重要文件丢失！"));
    QVERIFY(child<QCheckBox>(w, "saveSettingsBox")->isChecked());
    // Moved aside whole, never deleted; a second one does not replace the first.
    QVERIFY(!QFile::exists(dyDat()));
    QCOMPARE(readFileBytes(dyDat() + QStringLiteral(".bak")), garbage);

    // The next save starts a fresh file, and the message does not come back.
    QTest::mouseClick(child<QPushButton>(w, "previewButton"), Qt::LeftButton);
    QTRY_VERIFY(m_window.isNull());
    QVERIFY(ReportSettingsStore(dyDat()).isOurs());
    closePreviews();
    open();
    // The count covers the whole test. It is still 1 after the second opening, which found a
    // proper file, and becomes 2 with the next foreign one.
    QCOMPARE(Messages::shown().size(), 1);
    m_window->close();
    QTRY_VERIFY(m_window.isNull());

    const QByteArray other("another stranger");
    QVERIFY(writeFileBytes(dyDat(), other));
    open();
    QCOMPARE(Messages::shown().size(), 2);
    QCOMPARE(readFileBytes(dyDat() + QStringLiteral(".bak")), garbage);
    QCOMPARE(readFileBytes(dyDat() + QStringLiteral(".bak2")), other);
}

// Saving is ticked by default, so a missing dy.dat after each click shows that the choices are
// checked before the file is written. The refusals come within the click itself, so no waiting is
// needed.
void TestReportSettingsWindow::refusalsComeBeforeAnyWrite() {
    ReportSettingsWindow* w = open();
    auto* columns = child<QListWidget>(w, "columnList");
    for (int i = 0; i < columns->count(); ++i)
        columns->item(i)->setCheckState(Qt::Unchecked);
    QTest::mouseClick(child<QPushButton>(w, "previewButton"), Qt::LeftButton);
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown()[0].title, QStringLiteral("错误"));
    QCOMPARE(Messages::shown()[0].text, QStringLiteral("没有选择要进行打印的列！"));
    QCOMPARE(Messages::shown()[0].kind, Messages::Kind::Error);
    QVERIFY(!m_window.isNull());
    QVERIFY(!QFile::exists(dyDat()));

    Messages::clearShown();
    // One column gets past the first check. Its entry in the statistics list is still unticked, so
    // sum mode now fails on the second check.
    columns->item(1)->setCheckState(Qt::Checked);
    child<QRadioButton>(w, "sumButton")->setChecked(true);
    QTest::mouseClick(child<QPushButton>(w, "previewButton"), Qt::LeftButton);
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown()[0].title, QStringLiteral("错误"));
    QCOMPARE(Messages::shown()[0].text, QStringLiteral("没有选择要进行统计的列！"));
    QVERIFY(!m_window.isNull());
    QVERIFY(!QFile::exists(dyDat()));
    QVERIFY(!findPreview());
}

void TestReportSettingsWindow::columnAndStatisticsLists() {
    ReportSettingsWindow* w = open();
    auto* columns = child<QListWidget>(w, "columnList");
    auto* statistics = child<QListWidget>(w, "statisticsList");
    columns->item(0)->setCheckState(Qt::Unchecked);
    QCOMPARE(itemTexts(statistics), (QStringList{QStringLiteral("时间"), QStringLiteral("收入 ↓"), QStringLiteral("支出")}));
    // Ticking a column again adds it to the end of the statistics list, so id moves from first to
    // last place.
    columns->item(0)->setCheckState(Qt::Checked);
    QCOMPARE(itemTexts(statistics), (QStringList{QStringLiteral("时间"), QStringLiteral("收入 ↓"), QStringLiteral("支出"),
                                                 QStringLiteral("id")}));

    columns->item(3)->setCheckState(Qt::Unchecked);
    w->appendCustomColumn(QStringLiteral("净额"), QStringLiteral("[收入]-[支出]"));
    // Choosing sums builds the statistics list anew in the order of the columns: id is first
    // again, the unticked 支出 is missing and the custom column comes last. The new entries start
    // unticked.
    child<QRadioButton>(w, "sumButton")->setChecked(true);
    QVERIFY(statistics->isEnabled());
    QCOMPARE(itemTexts(statistics), (QStringList{QStringLiteral("id"), QStringLiteral("时间"), QStringLiteral("收入 ↓"),
                                                 QStringLiteral("净额")}));
    for (int i = 0; i < statistics->count(); ++i)
        QCOMPARE(statistics->item(i)->checkState(), Qt::Unchecked);
    child<QRadioButton>(w, "countButton")->setChecked(true);
    QVERIFY(!statistics->isEnabled());
}

// The three colour boxes act as a group in which ticking one clears the others, and the colour
// buttons are enabled only while their own box is ticked.
void TestReportSettingsWindow::colourBoxesExcludeEachOther() {
    ReportSettingsWindow* w = open();
    auto* rowPicker = child<QPushButton>(w, "oddRowColourButton");
    auto* columnPicker = child<QPushButton>(w, "oddColumnColourButton");
    QVERIFY(!rowPicker->isEnabled());
    QVERIFY(!columnPicker->isEnabled());

    child<QCheckBox>(w, "customRowsBox")->click();
    QVERIFY(rowPicker->isEnabled());
    QVERIFY(!columnPicker->isEnabled());
    child<QCheckBox>(w, "customColumnsBox")->click();
    QVERIFY(!child<QCheckBox>(w, "customRowsBox")->isChecked());
    QVERIFY(!rowPicker->isEnabled());
    QVERIFY(columnPicker->isEnabled());
    child<QCheckBox>(w, "ownColourBox")->click();
    QVERIFY(!child<QCheckBox>(w, "customColumnsBox")->isChecked());
    QVERIFY(!columnPicker->isEnabled());

    // A picked colour reaches the request.
    child<QCheckBox>(w, "customRowsBox")->click();
    // Gives the answer that the colour dialog will return, so the click below needs no user.
    Dialogs::presetColour(QColor(0x12, 0x34, 0x56));
    QTest::mouseClick(rowPicker, Qt::LeftButton);
    ReportRequest request;
    QVERIFY(w->collectRequest(request));
    QCOMPARE(request.colours.mode, 2);
    // The request holds colours as red, green, blue, so 12 34 56 is 0x123456. The stored record
    // has the bytes the other way round, 0x563412. Mixing up the two would swap red and blue.
    QCOMPARE(request.colours.odd, 0x123456u);
    QCOMPARE(w->settingsRecord().oddRowColour, 0x563412);
}

void TestReportSettingsWindow::customColumns() {
    ReportSettingsWindow* w = open();
    w->appendCustomColumn(QStringLiteral("净额"), QStringLiteral("[收入]-[支出]"));
    w->appendCustomColumn(QStringLiteral("双倍"), QStringLiteral("[收入]*2"));
    auto* list = child<QListWidget>(w, "customColumnList");
    QCOMPARE(itemTexts(list), (QStringList{QStringLiteral("净额"), QStringLiteral("双倍")}));
    QVERIFY(itemTexts(child<QListWidget>(w, "statisticsList")).contains(QStringLiteral("双倍")));

    // No row of the list is current yet, so there is nothing to delete; the user gets a note and
    // both columns stay.
    w->deleteCustomColumn();
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown()[0].kind, Messages::Kind::Information);
    QCOMPARE(Messages::shown()[0].title, QStringLiteral("提示"));
    QCOMPARE(Messages::shown()[0].text, QStringLiteral("没有选择任何要删除的列名！"));
    QCOMPARE(w->customColumns().size(), 2);

    list->setCurrentRow(0);
    w->deleteCustomColumn();
    QCOMPARE(itemTexts(list), QStringList{QStringLiteral("双倍")});
    QCOMPARE(w->customColumns().size(), 1);
    // The formula has to leave together with its name. If the two got out of step, 双倍 would now
    // carry the formula of 净额.
    QCOMPARE(w->customColumns()[0].formula, QStringLiteral("[收入]*2"));
    QVERIFY(!itemTexts(child<QListWidget>(w, "statisticsList")).contains(QStringLiteral("净额")));
}

void TestReportSettingsWindow::formulaWindow() {
    FormulaWindow window({QStringLiteral("时间"), QStringLiteral("收入 ↓")}, nullptr);
    QCOMPARE(window.windowTitle(), QStringLiteral("公式设置"));
    auto* columns = child<QComboBox>(&window, "columnBox");
    QCOMPARE(columns->count(), 2);
    auto* formula = child<QLineEdit>(&window, "formulaBox");
    formula->setText(QStringLiteral("2*"));
    columns->setCurrentIndex(1);
    // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user, so
    // the test sends it by hand. The window then adds the column in brackets and without its sort
    // marker.
    emit columns->activated(1);
    QCOMPARE(formula->text(), QStringLiteral("2*[收入]"));
    QCOMPARE(formula->cursorPosition(), formula->text().size());

    // A refused accept leaves the result at Rejected and the window usable, so the same object can
    // be completed and accepted afterwards.
    window.accept(); // no name
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown()[0].kind, Messages::Kind::Error);
    QCOMPARE(Messages::shown()[0].title, QStringLiteral("提示"));
    QCOMPARE(Messages::shown()[0].text, QStringLiteral("自定义列标题或者公式填写错误！"));
    QCOMPARE(window.result(), int(QDialog::Rejected));
    child<QLineEdit>(&window, "nameBox")->setText(QStringLiteral("双倍"));
    window.accept();
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QCOMPARE(window.name(), QStringLiteral("双倍"));
    QCOMPARE(window.formula(), QStringLiteral("2*[收入]"));
}

void TestReportSettingsWindow::requestFromControls() {
    ReportSettingsWindow* w = open();
    child<QListWidget>(w, "columnList")->item(0)->setCheckState(Qt::Unchecked);
    child<QLineEdit>(w, "rowsPerPageBox")->setText(QStringLiteral("-5"));
    // This text is no number, so the size falls back to the list's font: 9 × 3.3 = 29.7, cut to
    // 29. A negative row count becomes 0 in the same way, without a message.
    child<QLineEdit>(w, "fontSizeBox")->setText(QStringLiteral("x"));
    child<QRadioButton>(w, "lineStyle3Button")->setChecked(true);
    child<QComboBox>(w, "pageNumberBox")->setCurrentIndex(3);
    ReportRequest request;
    QVERIFY(w->collectRequest(request));
    // These are positions in the source list, counted with the unticked id at 0, and not positions
    // among the ticked items.
    QCOMPARE(request.columns, (QVector<int>{1, 2, 3}));
    QCOMPARE(request.rowsPerPage, 0);
    QCOMPARE(request.dataTextSize, 29); // the list's 9 points × 3.3
    QCOMPARE(request.lineStyle, 3);
    QCOMPARE(request.pageNumberPosition, 3);
    QVERIFY(request.landscape); // no orientation chosen
    QCOMPARE(request.statistics.mode, ReportStatistics::Mode::None);

    child<QLineEdit>(w, "rowsPerPageBox")->setText(QStringLiteral("25"));
    child<QLineEdit>(w, "fontSizeBox")->setText(QStringLiteral("36"));
    QVERIFY(w->collectRequest(request));
    QCOMPARE(request.rowsPerPage, 25);
    QCOMPARE(request.dataTextSize, 36);
}

// The report prints the main window's list as it is when "打印预览" is pressed: a change made while the
// settings window is open is printed, and a list still loading is not printed at all.
void TestReportSettingsWindow::printsTheListAsItIsAtPreview() {
    AppState& state = m_app->state();
    const qint64 ledger = m_app->signIn();
    // Inserts the records for the signed-in user in one transaction, which keeps the 20000 inserts
    // further down quick. A failed QVERIFY leaves just this lambda, before the commit, and the
    // test goes on.
    auto add = [&](int count, const QString& remark) {
        Transaction t(state.mainDb);
        for (int i = 0; i < count; ++i)
            QVERIFY(state.mainDb.exec(
                QStringLiteral("INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, bs, userid, ljr) VALUES "
                               "(?, '餐饮', 0, 1, '现金', ?, ?, '张三')"),
                {QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), remark, ledger}));
        QVERIFY(t.commit());
    };
    add(2, QStringLiteral("打开时就有"));
    MainWindow main(state);
    main.show();
    QTRY_VERIFY(!main.isBusy());
    // With this print mode the print action opens the settings window, which the next lines look
    // up as a child of the main window.
    state.printMode = QStringLiteral("b");
    main.findChild<QAction*>(QStringLiteral("printAction"))->trigger();
    m_window = main.findChild<ReportSettingsWindow*>();
    QVERIFY(m_window);

    // A record added and the list sorted by remark while the window is open.
    add(1, QStringLiteral("后来加的"));
    // The new record is in the database but not yet in the list, so the list is loaded again. Each
    // step waits until the main window is idle, because printing is refused while it loads.
    main.runPeriod(JournalPeriod::All);
    QTRY_VERIFY(!main.isBusy());
    main.headerClicked(8);
    QTRY_VERIFY(!main.isBusy());
    QTest::mouseClick(child<QPushButton>(m_window, "previewButton"), Qt::LeftButton);
    QTRY_VERIFY(findPreview());
    auto* preview = qobject_cast<SheetPreviewDialog*>(findPreview());
    QVERIFY(preview);
    QStringList printed;
    // Cells are collected row by row, so the remarks keep the order of the printed rows and can be
    // compared with the list below.
    for (int row = 0; row < preview->sheet().rowCount(); ++row) {
        for (int column = 0; column < preview->sheet().columnCount(); ++column)
            printed << preview->sheet().text(row, column);
    }
    QCOMPARE(printed.count(QStringLiteral("后来加的")), 1);
    QCOMPARE(printed.count(QStringLiteral("打开时就有")), 2);
    QVERIFY(printed.contains(main.journalModel()->headerData(8, Qt::Horizontal).toString()));
    // In the list's order of the moment.
    QStringList listed;
    for (int row = 0; row < main.journalModel()->rowCount(); ++row)
        listed << main.journalModel()->rowTexts(row).remark;
    QStringList remarks;
    for (const QString& text : std::as_const(printed)) {
        if (listed.contains(text))
            remarks << text;
    }
    QCOMPARE(remarks, listed);
    // The order follows character codes: 打 is U+6253 and 后 is U+540E, so descending order puts the
    // two older records first.
    QCOMPARE(listed.first(), QStringLiteral("打开时就有")); // sorted by remark, descending
    closePreviews();
    // The old settings window must be gone before the action runs again, or findChild could return
    // it instead of the new one.
    QTRY_VERIFY(m_window.isNull());

    // "打印预览" while the list loads: refused with a note, the window stays for another try.
    add(20000, QStringLiteral("很多"));
    main.findChild<QAction*>(QStringLiteral("printAction"))->trigger();
    m_window = main.findChild<ReportSettingsWindow*>();
    QVERIFY(m_window);
    main.runPeriod(JournalPeriod::All);
    // Loading has to be still under way at this point, or the click below would print instead of
    // being refused. The 20000 new records make it last long enough.
    QVERIFY(main.isLoading());
    QTest::mouseClick(child<QPushButton>(m_window, "previewButton"), Qt::LeftButton);
    QCOMPARE(main.statusText(1), kPrintBusyText);
    QVERIFY(!m_window.isNull());
    QVERIFY(!findPreview());
    // A refused preview must not leave the wait cursor behind.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!main.isBusy(), 10000);
    QTest::mouseClick(child<QPushButton>(m_window, "previewButton"), Qt::LeftButton);
    QTRY_VERIFY(findPreview());
    preview = qobject_cast<SheetPreviewDialog*>(findPreview());
    int manyRows = 0;
    for (int row = 0; row < preview->sheet().rowCount(); ++row) {
        for (int column = 0; column < preview->sheet().columnCount(); ++column)
            manyRows += preview->sheet().text(row, column) == QStringLiteral("很多") ? 1 : 0;
    }
    // The full number shows that the second try printed the finished list and not a part of it.
    QCOMPARE(manyRows, 20000);
}

// The report is built on a worker; closing the window meanwhile opens no preview and gives the
// cursor back.
void TestReportSettingsWindow::closedWhileBuildingRestoresTheCursor() {
    // The list is this long so that the worker is still building when the window is closed a few
    // lines below.
    QVector<QStringList> rows;
    for (int i = 0; i < 200000; ++i)
        rows.append({QString::number(i), QStringLiteral("2024-03-05 08:00:00"), QStringLiteral("10"), QString()});
    m_window = new ReportSettingsWindow(m_app->state(),
                                        reportSource({{QStringLiteral("id"), 0, Qt::AlignLeft},
                                                      {QStringLiteral("时间"), 120, Qt::AlignLeft},
                                                      {QStringLiteral("收入"), 80, Qt::AlignRight},
                                                      {QStringLiteral("支出"), 80, Qt::AlignRight}},
                                                     rows),
                                        nullptr);
    m_window->show();
    QTest::mouseClick(child<QPushButton>(m_window, "previewButton"), Qt::LeftButton);
    // The wait cursor is set and the button disabled within the click, so a second build cannot be
    // started from it while the first one runs.
    QVERIFY(QApplication::overrideCursor());
    QVERIFY(!child<QPushButton>(m_window, "previewButton")->isEnabled());
    m_window->close();
    QTRY_VERIFY(m_window.isNull());
    QVERIFY(!QApplication::overrideCursor());
    // Gives the event loop a little more time, so that a late result from the worker would show
    // itself as a preview.
    QTest::qWait(20);
    QVERIFY(!findPreview());
}

// These tests show real widgets, so they need a full QApplication, unlike the tests of the builder
// and the store.
QTEST_MAIN(TestReportSettingsWindow)
#include "TestReportSettingsWindow.moc"
