/*
 * Checks which actions ask for the ledger password and how the window that asks for it behaves.
 * gate() tests the decision alone on a bare AppState. The window tests sign in a ledger, type
 * passwords through the real widgets and read the outcome from the dialog result, the recorded
 * messages and wrongPasswordCount. That counter lives in AppState and not in the window, so it
 * carries over from one opening to the next.
 */
#include "ledger/IdentityCheckWindow.h"
#include "ledger/LedgerCheck.h"
#include "support/TestApp.h"
#include "widgets/Messages.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Shown for each wrong password. From the sixth one on, kThinkFirst follows it and the window
// closes.
const QString kWrong = QStringLiteral("密码输入错误！");
const QString kThinkFirst = QStringLiteral("请想好密码后再重新输入！");

// The messages recorded since the last clearShown(), in order. One with the expected title gives
// just its text; otherwise the title is put in front, which makes the comparison fail.
QStringList shownTexts() {
    QStringList texts;
    // A wrong title shows up in the comparison.
    for (const Messages::Shown& s : Messages::shown())
        texts << (s.title == Messages::kNoticeTitle ? s.text : s.title + s.text);
    return texts;
}

// click() runs the window's handler before it returns, so callers can check the result on the next
// line. The object names have to match those set in the window, because findChild returns null for
// an unknown name.
void type(IdentityCheckWindow& window, const QString& password) {
    window.findChild<QLineEdit*>(QStringLiteral("passwordBox"))->setText(password);
    window.findChild<QPushButton*>(QStringLiteral("unlockButton"))->click();
}

} // namespace

class TestIdentityCheckWindow : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, while init() runs before each test and each data row, so no
    // row sees the messages of another.
    void initTestCase() { Messages::setTestMode(true); }
    void init() { Messages::clearShown(); }

    void gate_data();
    void gate();
    void rightPasswordAccepts();
    void fiveWrongThenRight();
    void sixthWrongClosesAndCounterOutlivesTheWindow();
    void looksUpTheLedgerByItsCurrentName();
};

// The action travels as an int, which needs no metatype of its own, and gate() casts it back. Rows
// with the wrong switch on prove that an action listens to its own switch and not to just any of
// them.
void TestIdentityCheckWindow::gate_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("switchOn"); // the field turned on, or empty for all off
    QTest::addColumn<bool>("expected");

    QTest::newRow("none") << int(ProtectedAction::None) << QString() << false;
    // Expected to ask although all switches are off.
    QTest::newRow("admin always") << int(ProtectedAction::OpenAdmin) << QString() << true;
    QTest::newRow("modify off") << int(ProtectedAction::ModifyRecord) << QString() << false;
    QTest::newRow("modify on") << int(ProtectedAction::ModifyRecord) << "m1" << true;
    QTest::newRow("modify, other switch") << int(ProtectedAction::ModifyRecord) << "m2" << false;
    QTest::newRow("delete on") << int(ProtectedAction::DeleteRecords) << "m2" << true;
    QTest::newRow("delete off") << int(ProtectedAction::DeleteRecords) << QString() << false;
    QTest::newRow("comparison chart on") << int(ProtectedAction::ComparisonChart) << "m3" << true;
    QTest::newRow("item chart on") << int(ProtectedAction::ItemChart) << "m4" << true;
    QTest::newRow("export on") << int(ProtectedAction::ExportJournal) << "m5" << true;
    QTest::newRow("export, print switch") << int(ProtectedAction::ExportJournal) << "m8" << false;
    QTest::newRow("print on") << int(ProtectedAction::PrintJournal) << "m8" << true;
    // Locking the entry time is a setting of its own and must not bring up the password for
    // printing.
    QTest::newRow("print, lock-time switch") << int(ProtectedAction::PrintJournal) << "m7" << false;
}

void TestIdentityCheckWindow::gate() {
    QFETCH(int, action);
    QFETCH(QString, switchOn);
    QFETCH(bool, expected);

    // A default AppState has all the switches off, and at most one is turned on below. The stored
    // value for on is the text in the constant, not a bool.
    AppState state;
    const QString on = QStringLiteral("是");
    if (switchOn == QLatin1String("m1"))
        state.protectModify = on;
    else if (switchOn == QLatin1String("m2"))
        state.protectDelete = on;
    else if (switchOn == QLatin1String("m3"))
        state.protectComparisonChart = on;
    else if (switchOn == QLatin1String("m4"))
        state.protectItemChart = on;
    else if (switchOn == QLatin1String("m5"))
        state.protectExport = on;
    else if (switchOn == QLatin1String("m7"))
        state.lockEntryTime = on;
    else if (switchOn == QLatin1String("m8"))
        state.protectPrint = on;
    QCOMPARE(needsIdentityCheck(state, ProtectedAction(action)), expected);
}

void TestIdentityCheckWindow::rightPasswordAccepts() {
    TestApp app;
    app.signIn(QStringLiteral("家庭账本"), QStringLiteral("秘密pw"));
    IdentityCheckWindow window(app.state());
    window.show();
    type(window, QStringLiteral("秘密pw"));
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QVERIFY(!window.isVisible());
    QVERIFY(Messages::shown().isEmpty());
    QCOMPARE(app.state().wrongPasswordCount, 0);
}

void TestIdentityCheckWindow::fiveWrongThenRight() {
    TestApp app;
    app.signIn(QStringLiteral("家庭账本"), QStringLiteral("123456"));
    IdentityCheckWindow window(app.state());
    window.show();
    auto* box = window.findChild<QLineEdit*>(QStringLiteral("passwordBox"));
    // The passwords tried are 123457, 123458, 123459, 1234510 and 1234511, so none of them is the
    // right one.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        type(window, QStringLiteral("12345") + QString::number(attempt + 6));
        QVERIFY2(window.isVisible(), qPrintable(QString::number(attempt)));
        // A wrong password empties the box but leaves the window open for the next try.
        QCOMPARE(box->text(), QString());
        QCOMPARE(app.state().wrongPasswordCount, attempt);
    }
    QCOMPARE(shownTexts(), QStringList(5, kWrong));
    type(window, QStringLiteral("123456"));
    QCOMPARE(window.result(), int(QDialog::Accepted));
    // Success does not reset the counter; it stays at 5 for the next opening.
    QCOMPARE(app.state().wrongPasswordCount, 5);
}

void TestIdentityCheckWindow::sixthWrongClosesAndCounterOutlivesTheWindow() {
    TestApp app;
    app.signIn(QStringLiteral("家庭账本"), QStringLiteral("123456"));
    {
        // The inner block destroys this window after five wrong tries, so the count of 5 survives
        // only in the AppState.
        IdentityCheckWindow first(app.state());
        first.show();
        for (int attempt = 0; attempt < 5; ++attempt)
            type(first, QStringLiteral("wrong"));
        QVERIFY(first.isVisible());
    }
    Messages::clearShown();

    // The sixth wrong password of the run, in a new opening.
    IdentityCheckWindow second(app.state());
    second.show();
    // The count goes from 5 to 6 here. This window has seen a single wrong try, yet it closes at
    // once.
    type(second, QStringLiteral("wrong"));
    QCOMPARE(shownTexts(), (QStringList{kWrong, kThinkFirst}));
    QCOMPARE(second.result(), int(QDialog::Rejected));
    QVERIFY(!second.isVisible());
    QCOMPARE(app.state().wrongPasswordCount, 6);

    // From now on one try per opening; the right password still works.
    Messages::clearShown();
    IdentityCheckWindow third(app.state());
    third.show();
    // An empty password is counted as a wrong one too and brings the count to 7.
    type(third, QString());
    QCOMPARE(shownTexts(), (QStringList{kWrong, kThinkFirst}));
    QVERIFY(!third.isVisible());
    IdentityCheckWindow fourth(app.state());
    fourth.show();
    type(fourth, QStringLiteral("123456"));
    QCOMPARE(fourth.result(), int(QDialog::Accepted));
    // Five in the first window, one in the second and one in the third; the right password in the
    // fourth adds nothing.
    QCOMPARE(app.state().wrongPasswordCount, 7);
}

void TestIdentityCheckWindow::looksUpTheLedgerByItsCurrentName() {
    TestApp app;
    // The second ledger has a password of its own, so a lookup that ignored the name would accept
    // "other" below.
    app.addLedger(QStringLiteral("另一本"), QStringLiteral("other"));
    const qint64 id = app.signIn(QStringLiteral("家庭账本"), QStringLiteral("mine"));
    AppState& state = app.state();

    // Another ledger's password does not open this one.
    QVERIFY(!ledgerPasswordMatches(state, QStringLiteral("other")));
    QVERIFY(ledgerPasswordMatches(state, QStringLiteral("mine")));

    // Renamed in this run: found under the new name.
    QVERIFY(state.mainDb.exec(QStringLiteral("UPDATE admin_zvrk SET name = ? WHERE id = ?"),
                              {QStringLiteral("新名字"), id}));
    // The row already has the new name while the state still holds the old one, so no ledger is
    // found and even the right password fails. Whoever renames a ledger therefore has to update
    // ledgerName as well.
    QVERIFY(!ledgerPasswordMatches(state, QStringLiteral("mine")));
    state.ledgerName = QStringLiteral("新名字");
    QVERIFY(ledgerPasswordMatches(state, QStringLiteral("mine")));
}

// This variant creates the application object that widgets need; the store tests make do without a
// GUI.
QTEST_MAIN(TestIdentityCheckWindow)
#include "TestIdentityCheckWindow.moc"
