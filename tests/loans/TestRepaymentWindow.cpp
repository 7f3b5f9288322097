/*
 * Checks the window that registers and cancels the repayments of one loan, both in what it shows
 * and in what ends up in the database. Each test signs in to a new TestApp, has prepareLoan store
 * a loan of 1000 with 500 repaid, and opens the window on the record read back from the store. The
 * list loads asynchronously, so tests that use its rows wait for it first, and again after a
 * change. Messages run in test mode, where their texts are recorded for comparison and an answer
 * can be preset.
 */
#include "loans/LoanStore.h"
#include "loans/RepaymentListModel.h"
#include "loans/RepaymentWindow.h"
#include "support/LoanFixtures.h"
#include "support/ShownText.h"
#include "support/TestApp.h"
#include "widgets/Messages.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Expected for an empty box, for zero and for a negative amount alike.
const QString kNoAmount = QStringLiteral("还款金额还未输入呢？！");

} // namespace

class TestRepaymentWindow : public QObject {
    Q_OBJECT

    // A loan of 1000 with repayments of 300 (2024-06-01) and 200 (2024-06-02).
    qint64 m_loanId = 0;

    // Needs a signed-in app, since the rows go under the current ledgerId. It also sets m_loanId,
    // which storedLoan and the database checks use, so it has to run before them.
    void prepareLoan(TestApp& app, const QString& remark = QStringLiteral("短")) {
        Database& db = app.state().mainDb;
        LoanRecord loan;
        loan.name = QStringLiteral("张三");
        loan.time = QStringLiteral("2024-05-06 14:30:00");
        loan.orderNo = QStringLiteral("A-1");
        loan.type = QStringLiteral("借出");
        loan.amount = 1000;
        // Starts at the full amount; the two repayments below bring it down to 1000 - 300 - 200 =
        // 500, the figure the tests start from.
        loan.outstanding = 1000;
        loan.account = QStringLiteral("现金");
        loan.remark = remark;
        m_loanId = addLoan(db, app.state().ledgerId, loan);
        addRepayment(db, app.state().ledgerId, m_loanId, 300, QStringLiteral("2024-06-01 09:00:00"));
        addRepayment(db, app.state().ledgerId, m_loanId, 200, QStringLiteral("2024-06-02 09:00:00"));
    }

    // Reads the loan from the database on each call, so a comparison shows what was stored and not
    // what the window remembers.
    LoanRecord storedLoan(TestApp& app) { return LoanStore(app.state().mainDb, app.state().ledgerId).loan(m_loanId); }

    QGroupBox* group(RepaymentWindow& w, const char* name) { return w.findChild<QGroupBox*>(QString::fromLatin1(name)); }
    QLabel* remainder(RepaymentWindow& w) { return w.findChild<QLabel*>(QStringLiteral("remainderLabel")); }
    QLineEdit* amountBox(RepaymentWindow& w) { return w.findChild<QLineEdit*>(QStringLiteral("amountBox")); }

    // Keeps the event loop running until the load is done; without that the rows would not arrive.
    void waitForList(RepaymentWindow& w) { QTRY_VERIFY(!w.isLoading()); }

    // Finds a row by its amount, so that tests do not depend on the sort order. Comparing doubles
    // exactly works here because 200, 300 and 500 have exact binary forms. Gives -1 when no row
    // matches.
    int rowOfAmount(RepaymentWindow& w, double amount) {
        for (int r = 0; r < w.model()->rowCount(); ++r) {
            if (w.model()->repaymentAt(r).amount == amount)
                return r;
        }
        return -1;
    }

private slots:
    void init() {
        Messages::setTestMode(true);
        Messages::clearShown();
    }

    void opensWithTheLoanAndItsRepayments() {
        TestApp app;
        app.signIn();
        prepareLoan(app);
        RepaymentWindow w(app.state(), storedLoan(app), nullptr);
        w.show();
        waitForList(w);
        QCOMPARE(w.model()->rowCount(), 2);
        // The newest repayment comes first, so row 0 is the 200 of June 2, although it was added
        // last. The number column counts from 1 and shows "2" in row 1.
        QCOMPARE(w.model()->text(0, RepaymentListModel::DateColumn), QStringLiteral("2024-06-02"));
        QCOMPARE(w.model()->text(0, RepaymentListModel::AmountColumn), QStringLiteral("200"));
        QCOMPARE(w.model()->text(1, RepaymentListModel::NumberColumn), QStringLiteral("2"));
        QCOMPARE(group(w, "listGroup")->title(), QStringLiteral("还款记录 （已还款：500 元）"));
        QCOMPARE(group(w, "registerGroup")->title(), QStringLiteral("还款登记"));
        QVERIFY(group(w, "registerGroup")->isEnabled());
        // An empty amount box counts as nothing repaid, so the label gives the present 500.
        QCOMPARE(remainder(w)->text(), QStringLiteral("元，还款后还剩余 500 元未还。"));
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("amountLabel"))->text(), QStringLiteral("借出金额：1000"));
        // The label follows the typing, before anything is registered: 500 - 120.5 = 379.5.
        amountBox(w)->setText(QStringLiteral("120.5"));
        QCOMPARE(remainder(w)->text(), QStringLiteral("元，还款后还剩余 379.5 元未还。"));
        amountBox(w)->setText(QStringLiteral("500"));
        QCOMPARE(remainder(w)->text(), QStringLiteral("元，还款后就全部清了。"));
        // Text that is not a plain number counts as nothing typed: the label goes back to 500 and
        // takes the text neither for 1 nor for 1000.
        amountBox(w)->setText(QStringLiteral("1,000"));
        QCOMPARE(remainder(w)->text(), QStringLiteral("元，还款后还剩余 500 元未还。"));
    }

    void registerTheRestAndCancel() {
        TestApp app;
        app.signIn();
        app.enableLog();
        prepareLoan(app);
        RepaymentWindow w(app.state(), storedLoan(app), nullptr);
        // Must be connected before the click, as a spy records only what is emitted after its
        // creation.
        QSignalSpy changed(&w, &RepaymentWindow::loanChanged);
        w.show();
        waitForList(w);
        // A fixed date, because it appears in the log text compared below.
        w.findChild<QDateTimeEdit*>(QStringLiteral("dateBox"))
            ->setDateTime(QDateTime(QDate(2024, 7, 1), QTime(10, 0)));
        amountBox(w)->setText(QStringLiteral("500"));
        w.findChild<QComboBox*>(QStringLiteral("accountBox"))->setEditText(QStringLiteral("银行卡"));
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("registerButton")), Qt::LeftButton);
        // 500 is exactly what is left, so the question about paying too much must not appear.
        QVERIFY(Messages::shown().isEmpty());
        QCOMPARE(changed.size(), 1);
        // The signal carries the updated loan, so a listener sees the new outstanding amount
        // without reading the database.
        QCOMPARE(changed.at(0).at(0).value<LoanRecord>().outstanding, 0.0);
        QCOMPARE(storedLoan(app).outstanding, 0.0);
        QCOMPARE(amountBox(w)->text(), QString());
        // Registering starts a reload, and the third row is there only once it has finished.
        waitForList(w);
        QCOMPARE(w.model()->rowCount(), 3);
        QVERIFY(!group(w, "registerGroup")->isEnabled());
        QCOMPARE(group(w, "registerGroup")->title(), QStringLiteral("还款登记（已全部还清，无须再还款）"));
        QCOMPARE(remainder(w)->text(), QStringLiteral("元，已全部还清。"));
        QCOMPARE(group(w, "listGroup")->title(), QStringLiteral("还款记录 （已还款：1000 元）"));
        QCOMPARE(logDetails(app.state().logDb, QStringLiteral("还款登记")),
                 QStringList{QStringLiteral("张三 于2024-07-01还款500元。")});

        // Cancelling the 200 of a fully repaid loan opens it again.
        w.cancelRepayment(rowOfAmount(w, 200));
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().at(0).text, QStringLiteral("确定要将2024-06-02还款到现金的200元取消掉吗？"));
        // The loan stood at 0, so giving back the 200 leaves 200 outstanding, and the group for
        // registering is enabled again.
        QCOMPARE(storedLoan(app).outstanding, 200.0);
        QCOMPARE(changed.size(), 2);
        waitForList(w);
        QCOMPARE(w.model()->rowCount(), 2);
        QVERIFY(group(w, "registerGroup")->isEnabled());
        QCOMPARE(group(w, "registerGroup")->title(), QStringLiteral("还款登记"));
        QCOMPARE(remainder(w)->text(), QStringLiteral("元，还款后还剩余 200 元未还。"));
        QCOMPARE(logDetails(app.state().logDb, QStringLiteral("取消还款")),
                 QStringList{QStringLiteral("2024-06-02还款到现金的200元")});
        QVERIFY(storedMoney(app.state().mainDb, m_loanId).balanced());
    }

    // A second cancel from a list that is not reloaded yet changes nothing.
    void staleListCancelsOnce() {
        TestApp app;
        app.signIn();
        prepareLoan(app);
        RepaymentWindow w(app.state(), storedLoan(app), nullptr);
        w.show();
        waitForList(w);
        // Looked up once and used twice: with no wait between the calls, the second one still
        // works on the row of a repayment that is already gone.
        const int row = rowOfAmount(w, 300);
        w.cancelRepayment(row);
        w.cancelRepayment(row);
        // Two confirmations and then the refusal, so the missing repayment is noticed only after
        // the second question is answered.
        QCOMPARE(Messages::shown().size(), 3);
        QCOMPARE(Messages::shown().at(2).text, QStringLiteral("这笔还款已经取消过了。"));
        const StoredMoney money = storedMoney(app.state().mainDb, m_loanId);
        // 500 + 300 = 800. Crediting the repayment twice would give 1100.
        QCOMPARE(money.outstanding, 800.0);
        QCOMPARE(money.repayments, 1);
        QVERIFY(money.balanced());
    }

    void overPayment_data() {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<double>("outstanding");
        // Yes stores the 600 against the 500 still owed and leaves -100; No leaves the 500
        // untouched.
        QTest::newRow("yes") << true << -100.0;
        QTest::newRow("no") << false << 500.0;
    }

    void overPayment() {
        QFETCH(bool, answer);
        QFETCH(double, outstanding);
        TestApp app;
        app.signIn();
        prepareLoan(app);
        RepaymentWindow w(app.state(), storedLoan(app), nullptr);
        w.show();
        waitForList(w);
        amountBox(w)->setText(QStringLiteral("600"));
        // Has to come before the registration, which asks its question within the call.
        Messages::presetAnswer(answer);
        w.registerRepayment();
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().at(0).kind, Messages::Kind::YesNo);
        QCOMPARE(Messages::shown().at(0).text, QStringLiteral("还款金额超过待还款金额了，确定输入无误吗？"));
        QCOMPARE(storedLoan(app).outstanding, outstanding);
        QVERIFY(storedMoney(app.state().mainDb, m_loanId).balanced());
    }

    void refusals_data() {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("message");
        const QString notNumber = QStringLiteral("还款金额只能填写数字（例如 1000 或 12.5），不能带逗号、单位或算式！");
        QTest::newRow("empty") << QString() << QStringLiteral("现金") << kNoAmount;
        QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("现金") << kNoAmount;
        QTest::newRow("negative") << QStringLiteral("-5") << QStringLiteral("现金") << kNoAmount;
        QTest::newRow("grouping comma") << QStringLiteral("1,000") << QStringLiteral("现金") << notNumber;
        QTest::newRow("letters") << QStringLiteral("abc") << QStringLiteral("现金") << notNumber;
        // Lies beyond the range of a double, whose largest value is about 1.8e308, and gets the
        // same message as letters.
        QTest::newRow("exponent") << QStringLiteral("1e309") << QStringLiteral("现金") << notNumber;
        // The amount is valid here, so that the account is the only thing left to refuse.
        QTest::newRow("no account") << QStringLiteral("100") << QString() << QStringLiteral("收支账户必须选择的。");
    }

    void refusals() {
        QFETCH(QString, amount);
        QFETCH(QString, account);
        QFETCH(QString, message);
        TestApp app;
        app.signIn();
        prepareLoan(app);
        RepaymentWindow w(app.state(), storedLoan(app), nullptr);
        w.show();
        waitForList(w);
        amountBox(w)->setText(amount);
        w.findChild<QComboBox*>(QStringLiteral("accountBox"))->setEditText(account);
        w.registerRepayment();
        // Just one message: the first problem found ends the registration.
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().at(0).text, message);
        // A refusal must leave the database as prepareLoan made it, with two repayments and 500
        // outstanding.
        const StoredMoney money = storedMoney(app.state().mainDb, m_loanId);
        QCOMPARE(money.repayments, 2);
        QCOMPARE(money.outstanding, 500.0);
    }

    // Deleted by another window or program: the window says so and no longer offers to register,
    // whether a registration or a cancellation finds it gone.
    void loanDeletedWhileOpen_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("found by registering") << false;
        QTest::newRow("found by cancelling") << true;
    }

    void loanDeletedWhileOpen() {
        QFETCH(bool, cancel);
        TestApp app;
        app.signIn();
        Database& db = app.state().mainDb;
        prepareLoan(app);
        RepaymentWindow w(app.state(), storedLoan(app), nullptr);
        w.show();
        waitForList(w);
        const QString gone = QStringLiteral("这笔借款已经被删除了，无法再登记或取消还款。");
        // Goes straight to the table, so the open window is not told. The repayments stay behind,
        // which is why two are still counted at the end.
        QVERIFY(db.exec(QStringLiteral("DELETE FROM jk_main WHERE id = ?"), {m_loanId}));
        if (cancel) {
            w.cancelRepayment(rowOfAmount(w, 200));
        } else {
            amountBox(w)->setText(QStringLiteral("100"));
            w.registerRepayment();
        }
        // Cancelling asks for confirmation before it finds the loan gone, hence two messages;
        // registering shows only the refusal.
        QCOMPARE(Messages::shown().size(), cancel ? 2 : 1);
        QCOMPARE(Messages::shown().last().text, gone);
        QCOMPARE(storedMoney(db, m_loanId).repayments, 2);
        QVERIFY(!group(w, "registerGroup")->isEnabled());
        // The group is disabled as for a fully repaid loan, but its title must not claim that the
        // loan was paid off.
        QCOMPARE(group(w, "registerGroup")->title(), QStringLiteral("还款登记"));
        QCOMPARE(remainder(w)->text(), gone);
    }

    // Names and remarks as typed, in the labels and in the remark's tooltip.
    void typedTextShowsAsTyped() {
        TestApp app;
        app.signIn();
        // Read as rich text, the tags would vanish from the label, and a lone ampersand could be
        // taken for a shortcut mark.
        const QString remark = QStringLiteral("<b>粗体</b> & <i>x</i>");
        prepareLoan(app, remark);
        // prepareLoan has a parameter only for the remark, so the name is changed in the table
        // before the window reads the loan.
        QVERIFY(app.state().mainDb.exec(QStringLiteral("UPDATE jk_main SET name = ? WHERE id = ?"),
                                        {QStringLiteral("<b>张三</b>"), m_loanId}));
        RepaymentWindow w(app.state(), storedLoan(app), nullptr);
        w.show();
        QCOMPARE(shownText(w.findChild<QLabel*>(QStringLiteral("nameLabel"))), QStringLiteral("名 字：<b>张三</b>"));
        auto* remarkLabel = w.findChild<QLabel*>(QStringLiteral("remarkLabel"));
        QCOMPARE(shownText(remarkLabel), QStringLiteral("备注：") + remark);
        // Sent directly instead of hovering and waiting. The event needs the same point twice, in
        // the label's coordinates and in those of the screen.
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), remarkLabel->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(remarkLabel, &help);
        QLabel* tip = toolTipLabel();
        QVERIFY(tip);
        QCOMPARE(shownText(tip), remark);
    }

    void longRemarkOpensOnClick_data() {
        QTest::addColumn<QString>("remark");
        QTest::addColumn<bool>("shown");
        // Together the rows place the limit at 20 bytes, with a Chinese character counting as two:
        // 20 does not open the message, while 21 and 22 do. A limit counted in characters would
        // fail one of them.
        QTest::newRow("ten characters, 20 bytes") << QString(10, QChar(u'备')) << false;
        QTest::newRow("eleven characters, 22 bytes") << QString(11, QChar(u'备')) << true;
        QTest::newRow("21 ASCII bytes") << QString(21, QLatin1Char('x')) << true;
    }

    void longRemarkOpensOnClick() {
        QFETCH(QString, remark);
        QFETCH(bool, shown);
        TestApp app;
        app.signIn();
        prepareLoan(app, remark);
        RepaymentWindow w(app.state(), storedLoan(app), nullptr);
        w.show();
        // No wait for the list is needed, because the remark comes with the loan record given to
        // the window.
        QTest::mouseClick(w.findChild<QLabel*>(QStringLiteral("remarkLabel")), Qt::LeftButton);
        QCOMPARE(Messages::shown().size(), shown ? 1 : 0);
        if (shown) {
            QCOMPARE(Messages::shown().at(0).title, QStringLiteral("备注"));
            QCOMPARE(Messages::shown().at(0).text, remark);
        }
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included here, after its
// definition.
QTEST_MAIN(TestRepaymentWindow)
#include "TestRepaymentWindow.moc"
