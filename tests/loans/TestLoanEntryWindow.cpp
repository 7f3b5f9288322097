/*
 * Fills the loan entry grid as a user would, saves, and compares what reaches the jk_main table,
 * the log, the messages and the grid itself. Grid row 0 holds the headings, so entries start at
 * row 1. The first row is checked during the click and can refuse the whole save; a save that
 * starts ends later, with a message or, in continuous mode, silently. Each test signs in on a
 * TestApp of its own before building the window, and several count refreshRequested, which tells
 * the opener to reload.
 */
#include "loans/LoanEntryWindow.h"
#include "storage/ChoiceList.h"
#include "support/LoanFixtures.h"
#include "support/TestApp.h"
#include "widgets/EditableGrid.h"
#include "widgets/Launcher.h"
#include "widgets/Messages.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// One saved loan. The fields stand in the order of the columns selected by storedLoans(), which
// fills them by position, so the two must be changed together.
struct Stored {
    QString time, name, orderNo, type, account, remark;
    double amount = 0, outstanding = 0;
};

QList<Stored> storedLoans(Database& db) {
    QList<Stored> rows;
    // Ordered by id, so the rows come back in the order they were inserted and the tests can
    // address them by index.
    Query q = db.query(QStringLiteral("SELECT jktime, name, ddh, lc, fl, bs, qqqq1, qqqq2 FROM jk_main ORDER BY id"));
    while (q.next())
        rows.append({q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), q.text(5), q.real(6), q.real(7)});
    return rows;
}

const QString kRequired = QStringLiteral("名字、类型、借款金额及收支账户为必填项，填好才能保存！");
const QString kNotNumber = QStringLiteral("借款金额只能填写数字（例如 1000 或 12.5），不能带逗号、单位或算式！");

} // namespace

class TestLoanEntryWindow : public QObject {
    Q_OBJECT

    EditableGrid* grid(LoanEntryWindow& w) { return w.findChild<EditableGrid*>(QStringLiteral("entryGrid")); }
    QPushButton* saveButton(LoanEntryWindow& w) { return w.findChild<QPushButton*>(QStringLiteral("saveButton")); }

    // Writes cells from the first column on; columns beyond the list stay as they are, and an
    // empty list writes nothing. Row 0 would overwrite the headings.
    void fillRow(LoanEntryWindow& w, int row, const QStringList& cells) {
        for (int c = 0; c < cells.size(); ++c)
            grid(w)->setCellText(row, c, cells[c]);
    }

    // Clicks "确定添加" and waits for the message that ends the save.
    void saveAndWait(LoanEntryWindow& w) {
        // Counted before the click, so that a message shown during the click itself is noticed
        // too. A continuous save shows no message on success and would run into the timeout here.
        const qsizetype before = Messages::shown().size();
        QTest::mouseClick(saveButton(w), Qt::LeftButton);
        QTRY_VERIFY(Messages::shown().size() > before);
        // The message can appear while the save is still winding up; the button and the window are
        // only checked after that.
        QTRY_VERIFY(!w.isSaving());
    }

private slots:
    void init() {
        Messages::setTestMode(true);
        Messages::clearShown();
        Launcher::setTestMode(true);
    }

    // The first row is checked field by field, in order; a refusal stores nothing.
    void firstRowChecks_data() {
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QString>("message");
        const QString lent = QStringLiteral("借出");
        // Cells are name, order number, type, amount and account. The four rows after this one
        // each leave out one required cell; the order number is empty throughout and is not
        // missed.
        QTest::newRow("empty first row") << QStringList{} << kRequired;
        QTest::newRow("no name") << QStringList{"", "", lent, "100", "现金"} << kRequired;
        QTest::newRow("no type") << QStringList{"张三", "", "", "100", "现金"} << kRequired;
        QTest::newRow("no amount") << QStringList{"张三", "", lent, "", "现金"} << kRequired;
        QTest::newRow("no account") << QStringList{"张三", "", lent, "100", ""} << kRequired;
        QTest::newRow("grouping comma") << QStringList{"张三", "", lent, "1,000", "现金"} << kNotNumber;
        QTest::newRow("letters") << QStringList{"张三", "", lent, "abc", "现金"} << kNotNumber;
        // 1e309 is beyond the range of a double and is refused as not being a number.
        QTest::newRow("exponent") << QStringList{"张三", "", lent, "1e309", "现金"} << kNotNumber;
        // A readable amount that is not above zero counts as not filled in, hence the other
        // message. The next row shows that 0.00000001 is treated as zero as well.
        QTest::newRow("negative") << QStringList{"张三", "", lent, "-5", "现金"} << kRequired;
        QTest::newRow("zero") << QStringList{"张三", "", lent, "0.00000001", "现金"} << kRequired;
        QTest::newRow("other type") << QStringList{"张三", "", "借给", "100", "现金"}
                                    << QStringLiteral("类型只能用[借出]或[借入]");
    }

    void firstRowChecks() {
        QFETCH(QStringList, first);
        QFETCH(QString, message);
        TestApp app;
        app.signIn();
        LoanEntryWindow w(app.state(), nullptr);
        w.show();
        fillRow(w, 1, first);
        // A complete second row does not make up for the first.
        fillRow(w, 2, {"李四", "", "借入", "50", "现金"});
        // The refusal is shown during the click, so there is nothing to wait for; the pause
        // further down is for a save that should not have started.
        QTest::mouseClick(saveButton(w), Qt::LeftButton);
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().at(0).kind, Messages::Kind::Notice);
        QCOMPARE(Messages::shown().at(0).text, message);
        QTest::qWait(50);
        QVERIFY(storedLoans(app.state().mainDb).isEmpty());
        QVERIFY(saveButton(w)->isEnabled());
        QVERIFY(w.isVisible());
    }

    // Complete rows are saved; incomplete ones (no account, an amount that is not a number) stay in the grid.
    void incompleteRowsStay() {
        TestApp app;
        app.signIn();
        app.enableLog();
        AppState& state = app.state();
        LoanEntryWindow w(state, nullptr);
        w.show();
        QSignalSpy refresh(&w, &LoanEntryWindow::refreshRequested);
        // A fixed time with seconds, to see that the stored time is the one in the date box, to
        // the second.
        w.findChild<QDateTimeEdit*>(QStringLiteral("dateBox"))
            ->setDateTime(QDateTime(QDate(2024, 6, 1), QTime(8, 30, 5)));
        // Rows 1 and 2 are complete, row 3 lacks the account and row 5 has a comma in its amount.
        // Row 4 is blank and is not counted, so the message speaks of 2 rows left out.
        fillRow(w, 1, {"张三", "A-1", "借出", "1000", "现金", "O'Neil"});
        fillRow(w, 2, {"李四", "", "借入", "20.5", "银行卡", ""});
        fillRow(w, 3, {"王五", "", "借出", "30", "", ""});
        fillRow(w, 5, {"赵六", "", "借出", "1,000", "现金", ""});
        saveAndWait(w);

        const QList<Stored> rows = storedLoans(state.mainDb);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].time, QStringLiteral("2024-06-01 08:30:05"));
        QCOMPARE(rows[0].name, QStringLiteral("张三"));
        QCOMPARE(rows[0].orderNo, QStringLiteral("A-1"));
        QCOMPARE(rows[0].type, QStringLiteral("借出"));
        QCOMPARE(rows[0].amount, 1000.0);
        QCOMPARE(rows[0].outstanding, 1000.0);
        // The apostrophe must arrive as plain text and not end a string in the SQL.
        QCOMPARE(rows[0].remark, QStringLiteral("O'Neil"));
        QCOMPARE(rows[1].name, QStringLiteral("李四"));
        // A new loan starts with its full amount outstanding.
        QCOMPARE(rows[1].outstanding, 20.5);
        const QList<Messages::Shown> shown = Messages::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Messages::Kind::Notice);
        QCOMPARE(shown[0].text, QStringLiteral("已保存成功 2 笔借款。另有 2 行没有填完整（名字、类型、借款金额及收支账户"
                                               "为必填项，金额只能是数字），没有保存，仍留在表格中。"));
        // One log entry covers the whole save, with separate totals for lent and borrowed; the
        // rows left out do not count.
        QCOMPARE(logDetails(state.logDb, QStringLiteral("添加借款")),
                 QStringList{QStringLiteral("共 2 笔，借出1000元，借入20.5元")});
        // The two left-out rows now lead the grid; the saved ones are gone.
        QCOMPARE(grid(w)->cellText(1, LoanEntryWindow::NameColumn), QStringLiteral("王五"));
        QCOMPARE(grid(w)->cellText(2, LoanEntryWindow::NameColumn), QStringLiteral("赵六"));
        QCOMPARE(grid(w)->cellText(2, LoanEntryWindow::AmountColumn), QStringLiteral("1,000"));
        QCOMPARE(grid(w)->cellText(3, LoanEntryWindow::NameColumn), QString());
        QVERIFY(w.isVisible());
        QVERIFY(saveButton(w)->isEnabled());
        // The opener is not told while the window is still open; closing it sends a single refresh
        // for everything saved.
        QCOMPARE(refresh.size(), 0);
        w.close();
        QCOMPARE(refresh.size(), 1);
    }

    void answerNoClosesAndRefreshes() {
        TestApp app;
        app.signIn();
        LoanEntryWindow w(app.state(), nullptr);
        w.show();
        QSignalSpy refresh(&w, &LoanEntryWindow::refreshRequested);
        fillRow(w, 1, {"张三", "", "借入", "12.5", "现金"});
        // Set before saving, because the question is put at the end of the save and needs its
        // answer ready. It is asked only when no incomplete rows are left over.
        Messages::presetAnswer(false);
        saveAndWait(w);
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().at(0).kind, Messages::Kind::YesNo);
        QCOMPARE(Messages::shown().at(0).text, QStringLiteral("已保存成功 1 笔借款，是否继续添加新借款记录？"));
        QCOMPARE(storedLoans(app.state().mainDb).size(), 1);
        QCOMPARE(refresh.size(), 1);
        QVERIFY(!w.isVisible());
    }

    void continuousKeepsTheWindowOpen() {
        TestApp app;
        app.signIn();
        LoanEntryWindow w(app.state(), nullptr);
        w.show();
        QSignalSpy refresh(&w, &LoanEntryWindow::refreshRequested);
        w.findChild<QCheckBox*>(QStringLiteral("continuousBox"))->setChecked(true);
        fillRow(w, 1, {"张三", "", "借出", "100", "现金"});
        QTest::mouseClick(saveButton(w), Qt::LeftButton);
        // No message marks the end of a continuous save, so the test waits for the flag that makes
        // closing the window send a refresh.
        QTRY_VERIFY(w.refreshOnClose());
        QCOMPARE(storedLoans(app.state().mainDb).size(), 1);
        QVERIFY(Messages::shown().isEmpty());
        QVERIFY(w.isVisible());
        // The saved row is cleared for the next entry while the headings in row 0 stay.
        QCOMPARE(grid(w)->cellText(1, LoanEntryWindow::NameColumn), QString());
        QCOMPARE(grid(w)->cellText(0, LoanEntryWindow::NameColumn), QStringLiteral("名字"));
        QCOMPARE(refresh.size(), 0);
        w.close();
        QCOMPARE(refresh.size(), 1);
    }

    void failedSaveKeepsTheGrid() {
        TestApp app;
        app.signIn();
        app.enableLog();
        AppState& state = app.state();
        // Not a temporary trigger: the save runs on a connection of its own.
        QVERIFY(state.mainDb.exec(QStringLiteral("CREATE TRIGGER injected BEFORE INSERT ON jk_main WHEN NEW.name = "
                                                 "'李四' BEGIN SELECT RAISE(ABORT, 'injected'); END")));
        LoanEntryWindow w(state, nullptr);
        w.show();
        QSignalSpy refresh(&w, &LoanEntryWindow::refreshRequested);
        // This row is inserted before the trigger stops the second one. In SQLite, ABORT undoes
        // only the failing statement, so the table ends up empty only if the save rolls back
        // everything.
        fillRow(w, 1, {"张三", "", "借出", "100", "现金"});
        fillRow(w, 2, {"李四", "", "借出", "200", "现金"});
        saveAndWait(w);
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().at(0).kind, Messages::Kind::Error);
        QCOMPARE(Messages::shown().at(0).text, QStringLiteral("保存失败，借款记录没有保存，请检查数据库是否可写。"));
        QVERIFY(storedLoans(state.mainDb).isEmpty());
        QVERIFY(logDetails(state.logDb, QStringLiteral("添加借款")).isEmpty());
        // Both rows stay in their places, so the user can try again without typing them anew.
        QCOMPARE(grid(w)->cellText(1, LoanEntryWindow::NameColumn), QStringLiteral("张三"));
        QCOMPARE(grid(w)->cellText(2, LoanEntryWindow::NameColumn), QStringLiteral("李四"));
        QVERIFY(saveButton(w)->isEnabled());
        QVERIFY(w.isVisible());
        QCOMPARE(refresh.size(), 0);
    }

    void gridColumnsAndChoices() {
        TestApp app;
        app.signIn();
        // Stored before the window is built, so that its drop-down can pick it up. The blank line
        // between the two accounts must not become an item.
        QVERIFY(ChoiceList::writeText(app.state(), ChoiceList::kAccounts, QStringLiteral("现金\r\n\r\n银行卡")));
        LoanEntryWindow w(app.state(), nullptr);
        EditableGrid* g = grid(w);
        QCOMPARE(g->rowCount(), app.state().gridRows + 1);
        QStringList headers;
        for (int c = 0; c < g->columnCount(); ++c)
            headers.append(g->cellText(0, c));
        // The extra parentheses keep the macro from splitting the list at its commas.
        QCOMPARE(headers, (QStringList{"名字", "订单号", "类型", "借款金额", "收支账户", "备注"}));
        QCOMPARE(g->dropDownItems(LoanEntryWindow::TypeColumn), (QStringList{"借出", "借入"}));
        QCOMPARE(g->dropDownItems(LoanEntryWindow::AccountColumn), (QStringList{"现金", "银行卡"}));
        QCOMPARE(g->columnKind(LoanEntryWindow::AmountColumn), EditableGrid::CellKind::Number);
    }

    void lunarLineFollowsTheDateBox() {
        TestApp app;
        app.signIn();
        LoanEntryWindow w(app.state(), nullptr);
        auto* box = w.findChild<QDateTimeEdit*>(QStringLiteral("dateBox"));
        auto* line = w.findChild<QLabel*>(QStringLiteral("lunarLine"));
        // The first day of the lunar year 2024, a Saturday. One day later both the lunar day and
        // the weekday must move on, with Sunday written as 星期天.
        box->setDateTime(QDateTime(QDate(2024, 2, 10), QTime(9, 0)));
        QCOMPARE(line->text(), QStringLiteral("甲辰（龙）年 正月 初一 星期六"));
        box->setDateTime(QDateTime(QDate(2024, 2, 11), QTime(9, 0)));
        QCOMPARE(line->text(), QStringLiteral("甲辰（龙）年 正月 初二 星期天"));
    }
};

// Starts a QApplication, which the widgets need. The moc file is included after it because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestLoanEntryWindow)
#include "TestLoanEntryWindow.moc"
