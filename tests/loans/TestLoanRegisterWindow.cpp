/*
 * Drives the loan register, and the edit and repayment windows it opens, through their real
 * widgets and compares lists, status texts, messages, log entries and stored money. A test adds
 * its rows first, builds the window, waits until loading has ended and then reads the model,
 * because a load may outlast the constructor or click that began it. Message boxes are recorded in
 * shared state, which init() empties so that counts start from zero. A modal window is served by a
 * callback that onModal must receive before the click that opens it, and a seen flag proves that
 * the callback ran. Where the list could be stale, the database is read too.
 */
#include "app/MainWindow.h"
#include "export/TableFile.h"
#include "loans/LoanEditWindow.h"
#include "loans/LoanListModel.h"
#include "loans/LoanRegisterWindow.h"
#include "loans/LoanStore.h"
#include "loans/RepaymentWindow.h"
#include "storage/DateTimeText.h"
#include "storage/Gbk.h"
#include "support/LoanFixtures.h"
#include "support/OnModal.h"
#include "support/Shots.h"
#include "support/ShownText.h"
#include "support/TestApp.h"
#include "widgets/Dialogs.h"
#include "widgets/Messages.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

class TestLoanRegisterWindow : public QObject {
    Q_OBJECT

    QTableView* list(LoanRegisterWindow& w) { return w.findChild<QTableView*>(QStringLiteral("loanList")); }
    // Finds a button by its object name, so renaming a button in the window breaks the tests here.
    // The click is delivered before this returns, but a load begun by it may still be running;
    // call waitForLoad before reading the list.
    void click(LoanRegisterWindow& w, const char* name) {
        QTest::mouseClick(w.findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
    }
    // Polls while the event loop keeps turning, which a load that ends on another thread needs to
    // deliver its rows. A plain check of isLoading() would see the old list or an empty one.
    void waitForLoad(LoanRegisterWindow& w) { QTRY_VERIFY(!w.isLoading()); }
    // Reads the model from the first row to the last, so comparing the result checks the number of
    // rows, their names and their order at once.
    QStringList names(LoanRegisterWindow& w) {
        QStringList shown;
        for (int r = 0; r < w.model()->rowCount(); ++r)
            shown.append(w.model()->text(r, NameColumn));
        return shown;
    }

private slots:
    // Qt Test runs this before each test function and each data row. The recorded messages outlive
    // a test, so without the clearing a check such as "one message was shown" would count those of
    // the test before.
    void init() {
        Messages::setTestMode(true);
        Messages::clearShown();
    }

    void mainWindowOpensOneRegister() {
        TestApp app;
        app.signIn();
        MainWindow main(app.state());
        main.show();
        // The main window does work of its own after show(); the action is looked at once that has
        // ended.
        QTRY_VERIFY(!main.isBusy());
        QAction* action = main.findChild<QAction*>(QStringLiteral("loansAction"));
        QVERIFY(action->isEnabled());
        action->trigger();
        // The second trigger must come back to the register the first one opened; a new window for
        // each trigger would make the count below 2.
        action->trigger();
        const QList<LoanRegisterWindow*> registers = main.findChildren<LoanRegisterWindow*>();
        QCOMPARE(registers.size(), 1);
        // findChildren proves the register is owned by the main window, and isWindow() that it
        // still stands as a window of its own instead of being drawn inside its parent.
        QVERIFY(registers[0]->isWindow());
        QVERIFY(registers[0]->isVisible());
        QVERIFY(!registers[0]->isModal());
    }

    void opensOnTodaysLoans() {
        TestApp app;
        app.signIn();
        Database& db = app.state().mainDb;
        const QString now = formatDateTime(QDateTime::currentDateTime());
        addLoan(db, app.state().ledgerId, QStringLiteral("张三"), QStringLiteral("借出"), 1000, now);
        // This loan lies outside the range from today to today that the register opens with. If it
        // slipped through, the borrowed totals below would read 50.00 and not 0.00.
        addLoan(db, app.state().ledgerId, QStringLiteral("李四"), QStringLiteral("借入"), 50, QStringLiteral("2020-01-01 00:00:00"));
        LoanRegisterWindow w(app.state(), nullptr);
        QCOMPARE(w.windowTitle(), QStringLiteral("【Orvinta记账本】 借还款管理"));
        waitForLoad(w);
        const QString today = formatDate(QDate::currentDate());
        QCOMPARE(w.statusText(0), QStringLiteral("根据借款时间从 ") + today + QStringLiteral(" 到 ") + today +
                                      QStringLiteral(" 的筛选"));
        // The totals cover the filtered rows, not the whole ledger: 1000 lent and nothing
        // borrowed, with two decimals even for zero.
        QCOMPARE(w.statusText(1), QStringLiteral("当前记录总借出：1000.00 元，总未还入：1000.00 元，总借入：0.00 元，"
                                                 "总未还出：0.00 元"));
        QCOMPARE(names(w), QStringList{QStringLiteral("张三")});
        QCOMPARE(w.model()->text(0, DateColumn), today);
        // The number is the row's position in the list, counted from 1, not the loan's id.
        QCOMPARE(w.model()->text(0, NumberColumn), QStringLiteral("1"));
        QCOMPARE(w.model()->headerData(AmountColumn, Qt::Horizontal).toString(), QStringLiteral("借款金额"));
        QVERIFY(list(w)->isColumnHidden(IdColumn));
    }

    // The list menu's export writes the list as shown, without its id column.
    void exportWritesTheShownList() {
        TestApp app;
        app.signIn();
        Database& db = app.state().mainDb;
        addLoan(db, app.state().ledgerId, QStringLiteral("张三"), QStringLiteral("借出"), 1000, QStringLiteral("2024-01-01 00:00:00"));
        LoanRegisterWindow w(app.state(), nullptr);
        waitForLoad(w);
        // The loan dates from 2024 and the register opens on today, so without this click the list
        // to export would be empty.
        click(w, "allButton");
        waitForLoad(w);
        QCOMPARE(names(w), QStringList{QStringLiteral("张三")});
        // In test mode the file dialog is answered from the presets, so path and filter have to be
        // set before the action is triggered.
        Dialogs::setTestMode(true);
        const QString path = app.runDir() + QStringLiteral("/loans.csv");
        Dialogs::presetPath(path);
        Dialogs::presetFilter(kCsvFilter);
        w.findChild<QAction*>(QStringLiteral("exportAction"))->trigger();
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().at(0).text, QStringLiteral("导出表格成功！"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file is GBK text with CRLF line ends. Skipping empty parts drops the piece after a
        // final line end, which leaves the heading and one loan: 2 lines.
        const QStringList lines = Gbk::decode(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        // The id column is hidden in the list and left out of the file, hence one cell fewer than
        // the model has columns.
        QCOMPARE(lines.at(0).split(QLatin1Char(',')).size(), LoanColumnCount - 1);
        QVERIFY(lines.at(0).contains(QStringLiteral("借款金额")));
        QVERIFY(lines.at(1).startsWith(QStringLiteral("1,")));
        QVERIFY(lines.at(1).contains(QStringLiteral("张三")));
    }

    // Neither direction box checked shows both directions and checks both boxes again.
    void noDirectionMeansBoth() {
        TestApp app;
        app.signIn();
        Database& db = app.state().mainDb;
        addLoan(db, app.state().ledgerId, QStringLiteral("张三"), QStringLiteral("借出"), 1000, QStringLiteral("2024-01-01 00:00:00"));
        addLoan(db, app.state().ledgerId, QStringLiteral("李四"), QStringLiteral("借入"), 50, QStringLiteral("2024-01-02 00:00:00"));
        LoanRegisterWindow w(app.state(), nullptr);
        waitForLoad(w);
        auto* lent = w.findChild<QCheckBox*>(QStringLiteral("lentBox"));
        auto* borrowed = w.findChild<QCheckBox*>(QStringLiteral("borrowedBox"));
        // With the lent box off, the button for viewing all narrows the list to the borrowed loan
        // and the status text says so.
        lent->setChecked(false);
        click(w, "allButton");
        waitForLoad(w);
        QCOMPARE(names(w), QStringList{QStringLiteral("李四")});
        QCOMPARE(w.statusText(0), QStringLiteral("查看所有借入"));
        // Now both boxes are off. The next click must treat that as both on and tick them again,
        // so that the boxes agree with the rows shown.
        borrowed->setChecked(false);
        click(w, "allButton");
        waitForLoad(w);
        QVERIFY(lent->isChecked());
        QVERIFY(borrowed->isChecked());
        // The newer loan comes first: January 2 before January 1. The outer parentheses keep the
        // commas of the braced list from splitting the macro's arguments.
        QCOMPARE(names(w), (QStringList{QStringLiteral("李四"), QStringLiteral("张三")}));
        QCOMPARE(w.statusText(0), QStringLiteral("查看所有记录"));
        saveShot(&w, QStringLiteral("loan-register.png"));
    }

    void keywordSearchAndLatestReloadWins() {
        TestApp app;
        app.signIn();
        Database& db = app.state().mainDb;
        // None of these 300 names contains an underscore. Taken as a LIKE wildcard, "_" would
        // match all of them, so finding a_b alone proves a literal search.
        for (int i = 0; i < 300; ++i)
            addLoan(db, app.state().ledgerId, QStringLiteral("名字%1").arg(i), QStringLiteral("借出"), i + 1,
                    QStringLiteral("2024-01-01 00:00:00"));
        addLoan(db, app.state().ledgerId, QStringLiteral("a_b"), QStringLiteral("借出"), 1, QStringLiteral("2024-01-01 00:00:00"));
        LoanRegisterWindow w(app.state(), nullptr);
        waitForLoad(w);
        // search() takes its mode from the radio button and its text from the box, so both are set
        // before it is called.
        w.findChild<QRadioButton*>(QStringLiteral("keywordRadio"))->setChecked(true);
        w.findChild<QLineEdit*>(QStringLiteral("keywordBox"))->setText(QStringLiteral("_"));
        // Three requests at once: only the last one fills the list, once.
        w.showState(LoanFilter::Mode::All);
        w.showState(LoanFilter::Mode::All);
        w.search();
        // Checked before the event loop turns again: the button stays disabled from the request
        // until the load has ended.
        QVERIFY(!w.findChild<QPushButton*>(QStringLiteral("searchButton"))->isEnabled());
        waitForLoad(w);
        QVERIFY(w.findChild<QPushButton*>(QStringLiteral("searchButton"))->isEnabled());
        // Had either earlier request still delivered its rows, the list would hold the 301 loans
        // as well as, or instead of, this one.
        QCOMPARE(names(w), QStringList{QStringLiteral("a_b")});
        QCOMPARE(w.statusText(0), QStringLiteral("根据关键字搜索： _"));
        w.showState(LoanFilter::Mode::All);
        w.reload();
        waitForLoad(w);
        // Two requests in a row again: 301 rows and not 602 show that a replaced load adds nothing
        // to the list.
        QCOMPARE(w.model()->rowCount(), 301);
    }

    // The first click sorts descending, the next ascending, whatever the column; the selection stays.
    void headerClicksFlipTheDirection() {
        TestApp app;
        app.signIn();
        Database& db = app.state().mainDb;
        // n0 and n3 share 100.2 to show what happens to equal amounts, while 100.9 differs from
        // them in the decimals alone.
        const double amounts[] = {100.2, 100.9, 5, 100.2};
        QVector<qint64> ids;
        for (int i = 0; i < 4; ++i)
            ids.append(addLoan(db, app.state().ledgerId, QStringLiteral("n%1").arg(i), QStringLiteral("借出"), amounts[i],
                               QStringLiteral("2024-01-0%1 00:00:00").arg(i + 1)));
        LoanRegisterWindow w(app.state(), nullptr);
        w.showState(LoanFilter::Mode::All);
        waitForLoad(w);
        // A load lists the newest date first, and n3 has the latest day.
        QCOMPARE(names(w), (QStringList{"n3", "n2", "n1", "n0"}));
        w.selectLoan(ids[1]);
        QHeaderView* header = list(w)->horizontalHeader();
        // A header receives its mouse events on its viewport. The section position is the left
        // edge of the amount column there, and 5 pixels further in is inside it.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(AmountColumn) + 5, 5));
        // Descending by amount: 100.9, 100.2, 100.2, 5. The two equal ones stay in load order, n3
        // before n0.
        QCOMPARE(names(w), (QStringList{"n1", "n3", "n0", "n2"}));
        // The selection follows the loan, not the row: n1 moved from row 2 to row 0 and is still
        // the selected one.
        QCOMPARE(w.model()->loanAt(w.selectedRow()).id, ids[1]);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(AmountColumn) + 5, 5));
        // Ascending is not the mirror image of the list above, since n3 still stands before n0.
        QCOMPARE(names(w), (QStringList{"n2", "n3", "n0", "n1"}));
        // The direction is kept in the shared application state, not in the window. After this
        // ascending sort the flag is false, so it does not name the order now shown.
        QVERIFY(!app.state().loanSortAscending);
        // A reload returns to date order and keeps the selected loan selected.
        w.reload();
        waitForLoad(w);
        QCOMPARE(names(w), (QStringList{"n3", "n2", "n1", "n0"}));
        QCOMPARE(w.model()->loanAt(w.selectedRow()).id, ids[1]);
    }

    void deleteChecksTheDatabase() {
        TestApp app;
        app.signIn();
        // The log entries are compared further down, so logging has to be on before the first
        // deletion.
        app.enableLog();
        Database& db = app.state().mainDb;
        const qint64 repaid = addLoan(db, app.state().ledgerId, QStringLiteral("张三"), QStringLiteral("借出"), 1000,
                                      QStringLiteral("2024-01-02 00:00:00"));
        const qint64 plain = addLoan(db, app.state().ledgerId, QStringLiteral("李四"), QStringLiteral("借入"), 50,
                                     QStringLiteral("2024-01-01 10:00:00"));
        LoanRegisterWindow w(app.state(), nullptr);
        w.showState(LoanFilter::Mode::All);
        waitForLoad(w);
        // A repayment registered after the load: the list still shows nothing repaid.
        const qint64 repayment = addRepayment(db, app.state().ledgerId, repaid, 0);
        // The repayment just added has the amount 0, so the loan's amount and outstanding amount
        // are still equal in the database too. A check of the amounts would let the deletion pass;
        // looking for repayment rows refuses it.
        w.selectLoan(repaid);
        w.deleteSelected();
        // One message, the refusal: the user is not asked to confirm a deletion that cannot be
        // done.
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().at(0).text,
                 QStringLiteral("该借款记录有还款信息，无法删除，请取消所有还款后再删除。"));
        QVERIFY(storedMoney(db, repaid).exists);

        // Cancelled through a separate store, behind the window's back, so the window again learns
        // of the change from the database and not from its own list.
        QCOMPARE(LoanStore(db, app.state().ledgerId).cancelRepayment(repaid, repayment).outcome,
                 LoanStore::Outcome::Done);
        w.selectLoan(plain);
        Messages::clearShown();
        w.deleteSelected();
        QCOMPARE(Messages::shown().size(), 1);
        // The question is recorded and, in test mode, taken as answered with yes, since the row is
        // gone right after it.
        QCOMPARE(Messages::shown().at(0).kind, Messages::Kind::YesNo);
        QCOMPARE(Messages::shown().at(0).text, QStringLiteral("是否要删除[李四]的这笔借款记录？删除后无法恢复哦。"));
        QVERIFY(!storedMoney(db, plain).exists);
        // The entry names the day without its time and the amount without trailing zeros: 50, not
        // 50.00.
        QCOMPARE(logDetails(app.state().logDb, QStringLiteral("删除借款")),
                 QStringList{QStringLiteral("2024-01-01从 李四 那借入的 50 元")});
        // The database is checked directly above, but the list may catch up later through a
        // reload, so this comparison retries.
        QTRY_COMPARE(names(w), QStringList{QStringLiteral("张三")});

        // Now without repayments the other one goes too, and a second delete of the same row does no harm.
        w.selectLoan(repaid);
        w.deleteSelected();
        w.deleteSelected();
        QVERIFY(!storedMoney(db, repaid).exists);
        // Two entries in total, one for each deleted loan; the repeated deletion must not log a
        // third.
        QCOMPARE(logDetails(app.state().logDb, QStringLiteral("删除借款")).size(), 2);
        QCOMPARE(logDetails(app.state().logDb, QStringLiteral("删除借款")).at(1),
                 QStringLiteral("2024-01-02借出给 张三 的 1000 元"));
        QTRY_COMPARE(w.model()->rowCount(), 0);
    }

    void noSelectionMessages() {
        TestApp app;
        app.signIn();
        LoanRegisterWindow w(app.state(), nullptr);
        waitForLoad(w);
        // The ledger is empty, so nothing can be selected. Both buttons have to stop at a message;
        // a modal window opened here would have no callback to close it.
        click(w, "editButton");
        click(w, "repayButton");
        QCOMPARE(Messages::shown().size(), 2);
        QCOMPARE(Messages::shown().at(0).text, QStringLiteral("请先选择要修改的记录！"));
        QCOMPARE(Messages::shown().at(1).text, QStringLiteral("请先选择要还款的记录！"));
    }

    // The edit window keeps the time of day, moves the outstanding amount by the change and rewrites
    // the row of its own loan, whatever is selected when it saves.
    void editKeepsTimeAndRepaid_data() {
        QTest::addColumn<QDate>("date"); // invalid: the date box is left alone
        QTest::addColumn<QString>("time");
        QTest::newRow("date unchanged") << QDate() << QStringLiteral("2024-05-06 14:30:00");
        // The day moves from the 6th to the 8th while 14:30:00 stays, although the date alone was
        // set.
        QTest::newRow("date changed") << QDate(2024, 5, 8) << QStringLiteral("2024-05-08 14:30:00");
    }

    void editKeepsTimeAndRepaid() {
        QFETCH(QDate, date);
        QFETCH(QString, time);
        TestApp app;
        app.signIn();
        app.enableLog();
        Database& db = app.state().mainDb;
        const qint64 id = addLoan(db, app.state().ledgerId, QStringLiteral("张三"), QStringLiteral("借出"), 1000,
                                  QStringLiteral("2024-05-06 14:30:00"));
        // 1000 − 700 leaves 300 outstanding. The edit to 1200 below raises both amounts by 200, so
        // 500 is expected and the 700 repaid stay as they are.
        addRepayment(db, app.state().ledgerId, id, 700);
        const qint64 other = addLoan(db, app.state().ledgerId, QStringLiteral("李四"), QStringLiteral("借入"), 5,
                                     QStringLiteral("2024-05-07 00:00:00"));
        LoanRegisterWindow w(app.state(), nullptr);
        w.showState(LoanFilter::Mode::All);
        waitForLoad(w);
        w.selectLoan(id);
        bool seen = false;
        // Registered before the click, because the click does not return until the modal window
        // has closed. The callback may therefore use this function's locals by reference.
        onModal<LoanEditWindow>([&](LoanEditWindow* edit) {
            QCOMPARE(edit->windowTitle(), QStringLiteral("修改借款信息"));
            QCOMPARE(edit->loanId(), id);
            auto* dateBox = edit->findChild<QDateTimeEdit*>(QStringLiteral("dateBox"));
            QCOMPARE(formatDateTime(dateBox->dateTime()), QStringLiteral("2024-05-06 14:30:00"));
            // An invalid date stands for the case in which the user does not touch the date box.
            if (date.isValid())
                dateBox->setDate(date);
            edit->findChild<QLineEdit*>(QStringLiteral("nameBox"))->setText(QStringLiteral("张三丰"));
            edit->findChild<QLineEdit*>(QStringLiteral("amountBox"))->setText(QStringLiteral("1200"));
            // The register's selection moves while the window is open.
            w.selectLoan(other);
            QTest::mouseClick(edit->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
        }, &seen);
        // Blocks while the edit window is open; the callback's click on save is what closes it.
        click(w, "editButton");
        QVERIFY(seen);
        QVERIFY(Messages::shown().isEmpty());
        // Read with a new store, so the values come from the database and not from the window.
        const LoanRecord stored = LoanStore(db, app.state().ledgerId).loan(id);
        QCOMPARE(stored.time, time);
        QCOMPARE(stored.name, QStringLiteral("张三丰"));
        QCOMPARE(stored.amount, 1200.0);
        QCOMPARE(stored.outstanding, 500.0);
        QVERIFY(storedMoney(db, id).balanced());
        // Rows are looked up by loan id, since the selection now points at the other loan.
        const int row = w.model()->rowOfLoan(id);
        QCOMPARE(w.model()->text(row, NameColumn), QStringLiteral("张三丰"));
        QCOMPARE(w.model()->text(row, OutstandingColumn), QStringLiteral("500"));
        // The loan selected at the time of saving keeps its own name; writing to the selected row
        // would have put 张三丰 here.
        QCOMPARE(w.model()->text(w.model()->rowOfLoan(other), NameColumn), QStringLiteral("李四"));
        QCOMPARE(w.statusText(1), QStringLiteral("修改成功"));
        QCOMPARE(logDetails(app.state().logDb, QStringLiteral("修改借款")),
                 QStringList{QStringLiteral("原借出：1000元，改成借出：1200元；原未还：300元，改成未还：500 元")});
    }

    // Registered from the register, a repayment rewrites the loan's row at once; a rest of whole
    // cents reads 0, and the next load files the loan as repaid.
    void repaymentRewritesTheRow() {
        TestApp app;
        const qint64 ledger = app.signIn();
        Database& db = app.state().mainDb;
        const qint64 id = addLoan(db, ledger, QStringLiteral("张三"), QStringLiteral("借出"), 1490.13,
                                  QStringLiteral("2024-05-06 14:30:00"));
        const qint64 other = addLoan(db, ledger, QStringLiteral("李四"), QStringLiteral("借入"), 50,
                                     QStringLiteral("2024-05-07 00:00:00"));
        LoanRegisterWindow w(app.state(), nullptr);
        w.show();
        // The list of outstanding loans is used because a loan repaid in full must drop out of it
        // at the next load.
        click(w, "outstandingButton");
        waitForLoad(w);
        w.selectLoan(id);
        bool seen = false;
        QString afterFirst;
        onModal<RepaymentWindow>(
            [&](RepaymentWindow* repay) {
                QCOMPARE(repay->loanId(), id);
                auto* amount = repay->findChild<QLineEdit*>(QStringLiteral("amountBox"));
                auto* registerButton = repay->findChild<QPushButton*>(QStringLiteral("registerButton"));
                amount->setText(QStringLiteral("776.79"));
                QTest::mouseClick(registerButton, Qt::LeftButton);
                // Read while the repayment window is still open, which proves that the row follows
                // each registration: 1490.13 − 776.79 = 713.34.
                afterFirst = w.model()->text(w.model()->rowOfLoan(id), OutstandingColumn);
                amount->setText(QStringLiteral("713.34"));
                QTest::mouseClick(registerButton, Qt::LeftButton);
                // Registering leaves the window open for further repayments, so it has to be
                // closed here for the click on repayButton to return.
                repay->accept();
            },
            &seen);
        click(w, "repayButton");
        QVERIFY(seen);
        QVERIFY(Messages::shown().isEmpty());
        QCOMPARE(afterFirst, QStringLiteral("713.34"));
        // The loan is paid off but still listed, as its row was rewritten in place and no load has
        // run since.
        QCOMPARE(w.model()->text(w.model()->rowOfLoan(id), OutstandingColumn), QStringLiteral("0"));
        QCOMPARE(w.model()->text(w.model()->rowOfLoan(other), OutstandingColumn), QStringLiteral("50"));
        QCOMPARE(storedMoney(db, id).outstanding, 0.0);
        click(w, "outstandingButton");
        waitForLoad(w);
        // -1 means that the loan is not in the list.
        QCOMPARE(w.model()->rowOfLoan(id), -1);
        click(w, "repaidButton");
        waitForLoad(w);
        QCOMPARE(w.model()->text(w.model()->rowOfLoan(id), OutstandingColumn), QStringLiteral("0"));
    }

    // A keyword or a total is shown as typed, never read as markup.
    void statusShowsTheKeywordAsTyped() {
        TestApp app;
        const qint64 ledger = app.signIn();
        // The text is both the loan's name and the keyword, so the search finds the loan and the
        // status line has to repeat the tags.
        const QString typed = QStringLiteral("<b>x</b>");
        addLoan(app.state().mainDb, ledger, typed, QStringLiteral("借出"), 10, QStringLiteral("2024-01-01 00:00:00"));
        LoanRegisterWindow w(app.state(), nullptr);
        w.show();
        waitForLoad(w);
        w.findChild<QRadioButton*>(QStringLiteral("keywordRadio"))->setChecked(true);
        w.findChild<QLineEdit*>(QStringLiteral("keywordBox"))->setText(typed);
        click(w, "searchButton");
        waitForLoad(w);
        QCOMPARE(names(w), QStringList{typed});
        // Compares what the label displays: one that read the text as rich text would show a bold
        // x without the tags.
        QCOMPARE(shownText(w.findChild<QLabel*>(QStringLiteral("statusPart0"))),
                 QStringLiteral("根据关键字搜索： <b>x</b>"));
        QCOMPARE(shownText(w.findChild<QLabel*>(QStringLiteral("statusPart1"))), w.statusText(1));
    }

    void editRefusals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("message");
        const QString required = QStringLiteral("名字、借款金额、收支账户为必填项！");
        QTest::newRow("no name") << QString() << QStringLiteral("10") << QStringLiteral("现金") << required;
        // "0" is a readable number, yet it gets the message for a missing field and not the one
        // about number format.
        QTest::newRow("zero") << QStringLiteral("张三") << QStringLiteral("0") << QStringLiteral("现金") << required;
        QTest::newRow("no account") << QStringLiteral("张三") << QStringLiteral("10") << QString() << required;
        // With a comma the text is no number at all, and the message names the allowed forms.
        QTest::newRow("grouping comma") << QStringLiteral("张三") << QStringLiteral("1,000") << QStringLiteral("现金")
                                        << QStringLiteral("借款金额只能填写数字（例如 1000 或 12.5），不能带逗号、单位或算式！");
    }

    void editRefusals() {
        QFETCH(QString, name);
        QFETCH(QString, amount);
        QFETCH(QString, account);
        QFETCH(QString, message);
        TestApp app;
        app.signIn();
        Database& db = app.state().mainDb;
        const qint64 id = addLoan(db, app.state().ledgerId, QStringLiteral("张三"), QStringLiteral("借出"), 1000);
        const LoanRecord before = LoanStore(db, app.state().ledgerId).loan(id);
        LoanEditWindow edit(app.state(), before, nullptr);
        edit.show();
        edit.findChild<QLineEdit*>(QStringLiteral("nameBox"))->setText(name);
        edit.findChild<QLineEdit*>(QStringLiteral("amountBox"))->setText(amount);
        // The account box is editable, so the text is typed in instead of picked from its entries;
        // an empty account can be entered this way.
        edit.findChild<QComboBox*>(QStringLiteral("accountBox"))->setEditText(account);
        QTest::mouseClick(edit.findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().at(0).text, message);
        // After a refusal the window stays open with the input in it, so the user can correct it
        // and save again.
        QVERIFY(edit.isVisible());
        const LoanRecord after = LoanStore(db, app.state().ledgerId).loan(id);
        QCOMPARE(after.name, before.name);
        QCOMPARE(after.amount, before.amount);
    }
};

// QTEST_MAIN creates the QApplication that widgets need. The .moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestLoanRegisterWindow)
#include "TestLoanRegisterWindow.moc"
