/*
 * Drives the window that changes a ledger's name, password, question and answer, and compares the
 * admin_zvrk rows before and after. Each test opens the window through Fixture, fills the boxes by
 * object name and clicks save. A refusal must leave the row, ledgerName and the open window as
 * they were; a success must change all of them together and leave the other ledger alone. The data
 * tables also fix the order in which the checks run, since the first one to fail decides the
 * message.
 */
#include "ledger/LedgerInfoWindow.h"
#include "storage/PasswordDigest.h"
#include "support/TestApp.h"
#include "widgets/Messages.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

const QString kOwnName = QStringLiteral("家庭账本");
const QString kOtherName = QStringLiteral("生意账本");
const QString kPassword = QStringLiteral("old123");
const QString kQuestion = QStringLiteral("我的出生地是哪里");
const QString kAnswer = QStringLiteral("杭州");

// The columns of one ledger that the window can change. The defaulted comparison covers all four,
// so one == tells whether anything changed. pass holds the digest, not the password as typed.
struct Row {
    QString name, pass, wt, da;
    bool operator==(const Row&) const = default;
};

// An id without a row gives a Row of empty texts.
Row readRow(AppState& state, qint64 id) {
    Query q = state.mainDb.query(QStringLiteral("SELECT name, pass, wt, da FROM admin_zvrk WHERE id = ?"), {id});
    if (!q.next())
        return {};
    return {q.text(0), q.text(1), q.text(2), q.text(3)};
}

QLineEdit* box(QWidget& window, const char* name) {
    return window.findChild<QLineEdit*>(QString::fromLatin1(name));
}
QComboBox* questionBox(QWidget& window) {
    return window.findChild<QComboBox*>(QStringLiteral("questionBox"));
}

// Sends the focus-out event straight to the widget, so the test does not depend on whether the
// desktop gave the window the focus. sendEvent delivers before it returns, which is why the event
// can live on the stack.
void leave(QWidget* widget) {
    QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(widget, &event);
}

// A signed-in ledger next to another one, with its details window open.
struct Fixture {
    // Declared first and so destroyed last. The window works on the state inside it and has to go
    // before it, which the destructor sees to.
    TestApp app;
    qint64 id = 0;
    qint64 otherId = 0;
    LedgerInfoWindow* window = nullptr;

    Fixture() {
        // The other ledger provides the taken name for the refusals and a row that must stay
        // untouched.
        otherId = app.addLedger(kOtherName, QStringLiteral("other"));
        id = app.addLedger(kOwnName, kPassword, kQuestion, kAnswer);
        // Set before the window is created, because the window shows the ledger's name as soon as
        // it opens. These two fields stand in for a sign-in.
        app.state().ledgerId = id;
        app.state().ledgerName = kOwnName;
        window = new LedgerInfoWindow(app.state());
        window->show();
    }
    ~Fixture() { delete window; }

    // setText moves no focus, so putting in the old password here does not set off the lookup that
    // leave() triggers. A test that wants the question filled in by the window has to call leave()
    // itself.
    void fill(const QString& oldPassword, const QString& name, const QString& newPassword, const QString& confirmation,
              const QString& question, const QString& answer) {
        box(*window, "oldPasswordBox")->setText(oldPassword);
        box(*window, "nameBox")->setText(name);
        box(*window, "newPasswordBox")->setText(newPassword);
        box(*window, "confirmBox")->setText(confirmation);
        // The box is editable, so a question that is not in its list can be set this way too; a
        // fixed list would ignore it.
        questionBox(*window)->setCurrentText(question);
        box(*window, "answerBox")->setText(answer);
    }
    void save() { window->findChild<QPushButton*>(QStringLiteral("saveButton"))->click(); }
};

} // namespace

class TestLedgerInfoWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Messages::setTestMode(true); }
    void init() { Messages::clearShown(); }

    void opensWithNameOnly();
    void oldPasswordFocusOutFillsQuestion_data();
    void oldPasswordFocusOutFillsQuestion();
    void refusals_data();
    void refusals();
    void changes_data();
    void changes();
    void successWritesTheLogEntry();
};

void TestLedgerInfoWindow::opensWithNameOnly() {
    Fixture f;
    QCOMPARE(box(*f.window, "nameBox")->text(), kOwnName);
    // The stored question and answer exist at this point but stay hidden until the old password
    // has been entered correctly.
    QCOMPARE(questionBox(*f.window)->currentText(), QString());
    QCOMPARE(box(*f.window, "answerBox")->text(), QString());
    QVERIFY(questionBox(*f.window)->isEditable());
    QCOMPARE(questionBox(*f.window)->count(), 4);
    QCOMPARE(questionBox(*f.window)->itemText(1), QStringLiteral("Orvinta记账本的官网是多少"));
}

void TestLedgerInfoWindow::oldPasswordFocusOutFillsQuestion_data() {
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<bool>("filled");
    QTest::newRow("right") << kPassword << true;
    // A beginning of the right password, which must not count as a match.
    QTest::newRow("wrong") << QStringLiteral("old12") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestLedgerInfoWindow::oldPasswordFocusOutFillsQuestion() {
    QFETCH(QString, oldPassword);
    QFETCH(bool, filled);
    Fixture f;
    QLineEdit* old = box(*f.window, "oldPasswordBox");
    old->setText(oldPassword);
    leave(old);
    // A wrong or empty old password leaves both fields blank and, as checked below, brings up no
    // message; the complaint comes on saving.
    QCOMPARE(questionBox(*f.window)->currentText(), filled ? kQuestion : QString());
    QCOMPARE(box(*f.window, "answerBox")->text(), filled ? kAnswer : QString());
    QVERIFY(Messages::shown().isEmpty());
}

// The checks run in this order: old password, empty fields, the new password's length and
// confirmation, and last the name. Rows with two mistakes at once pin down which one is reported.
void TestLedgerInfoWindow::refusals_data() {
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");

    const QString wrongOld = QStringLiteral("请输入正确的原密码！");
    const QString incomplete = QStringLiteral("请填写完整再保存！");
    // Also the answer when the two new passwords differ, so the "mismatch" rows expect it as well.
    const QString length = QStringLiteral("新密码长度为1-16个字符！");
    const QString taken = QStringLiteral("该账本名称已存在，请更改个名称！");
    const QString q = kQuestion;
    const QString a = kAnswer;

    // The old password is checked before anything else, even with every other field empty.
    QTest::newRow("wrong old, rest empty") << "x"
                                           << ""
                                           << ""
                                           << ""
                                           << ""
                                           << "" << wrongOld;
    // Differs from the right password in case alone.
    QTest::newRow("wrong old, rest fine") << "OLD123"
                                          << "新"
                                          << "n"
                                          << "n" << q << a << wrongOld;
    QTest::newRow("empty old") << ""
                               << "新"
                               << "n"
                               << "n" << q << a << wrongOld;
    QTest::newRow("empty name") << kPassword << ""
                                << "n"
                                << "n" << q << a << incomplete;
    QTest::newRow("empty new") << kPassword << "新"
                               << ""
                               << "n" << q << a << incomplete;
    QTest::newRow("empty confirmation") << kPassword << "新"
                                        << "n"
                                        << "" << q << a << incomplete;
    QTest::newRow("empty question") << kPassword << "新"
                                    << "n"
                                    << "n"
                                    << "" << a << incomplete;
    QTest::newRow("empty answer") << kPassword << "新"
                                  << "n"
                                  << "n" << q << "" << incomplete;
    // Emptiness comes before the comparison of the two passwords.
    QTest::newRow("empty answer, mismatch") << kPassword << "新"
                                            << "n"
                                            << "m" << q << "" << incomplete;
    QTest::newRow("mismatch") << kPassword << "新"
                              << "abc"
                              << "abd" << q << a << length;
    QTest::newRow("17 bytes") << kPassword << "新" << QString(17, QLatin1Char('x')) << QString(17, QLatin1Char('x'))
                              << q << a << length;
    // The limit of 16 counts bytes, with two for a Chinese character: 9 x 2 = 18 is too long,
    // while the eight characters in changes_data make exactly 16 and pass.
    QTest::newRow("9 Chinese = 18 bytes") << kPassword << "新"
                                          << "一二三四五六七八九"
                                          << "一二三四五六七八九" << q << a << length;
    // The length comes before the name lookup.
    QTest::newRow("taken name, mismatch") << kPassword << kOtherName << "n"
                                          << "m" << q << a << length;
    // Everything else is right here, so this row alone gets as far as the name lookup.
    QTest::newRow("taken name") << kPassword << kOtherName << "n"
                                << "n" << q << a << taken;
}

void TestLedgerInfoWindow::refusals() {
    QFETCH(QString, oldPassword);
    QFETCH(QString, name);
    QFETCH(QString, newPassword);
    QFETCH(QString, confirmation);
    QFETCH(QString, question);
    QFETCH(QString, answer);
    QFETCH(QString, message);

    Fixture f;
    // Read before anything is typed, so that the comparison at the end covers the whole attempt.
    const Row before = readRow(f.app.state(), f.id);
    f.fill(oldPassword, name, newPassword, confirmation, question, answer);
    f.save();

    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().first().title, Messages::kNoticeTitle);
    QCOMPARE(Messages::shown().first().text, message);
    // The window stays open, so the user can correct the input and save again.
    QVERIFY(f.window->isVisible());
    QVERIFY(readRow(f.app.state(), f.id) == before);
    QCOMPARE(f.app.state().ledgerName, kOwnName);
}

void TestLedgerInfoWindow::changes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("answer");

    QTest::newRow("rename") << "新账本"
                            << "new456" << kQuestion << kAnswer;
    // The ledger's own name must not count as taken, and the new password may equal the old one.
    QTest::newRow("own name kept, same password") << kOwnName << kPassword << kQuestion << kAnswer;
    QTest::newRow("16 bytes, own question") << kOwnName << "一二三四五六七八"
                                            << "我家的猫叫什么"
                                            << "花花";
    // Nothing is trimmed.
    QTest::newRow("spaces kept") << " 新 "
                                 << "1234567890123456"
                                 << " 问 "
                                 << " 答 ";
}

void TestLedgerInfoWindow::changes() {
    QFETCH(QString, name);
    QFETCH(QString, newPassword);
    QFETCH(QString, question);
    QFETCH(QString, answer);

    Fixture f;
    const Row other = readRow(f.app.state(), f.otherId);
    // The same text goes into the password and its confirmation, so no row here can fail on a
    // mismatch.
    f.fill(kPassword, name, newPassword, newPassword, question, answer);
    f.save();

    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().first().title, Messages::kSuccessTitle);
    QCOMPARE(Messages::shown().first().text, QStringLiteral("修改信息成功！"));
    QCOMPARE(f.window->result(), int(QDialog::Accepted));
    QVERIFY(!f.window->isVisible());
    // All four columns are compared at once, with the password expected as its digest and the
    // other texts exactly as typed.
    QVERIFY(readRow(f.app.state(), f.id) == (Row{name, passwordDigest(newPassword), question, answer}));
    QVERIFY(readRow(f.app.state(), f.otherId) == other);
    // The running state has to follow the rename, because the password check looks the ledger up
    // by this name.
    QCOMPARE(f.app.state().ledgerName, name);
}

void TestLedgerInfoWindow::successWritesTheLogEntry() {
    Fixture f;
    AppState& state = f.app.state();
    // Switched on before the save, since the entry is written as part of it.
    f.app.enableLog();
    f.fill(kPassword, QStringLiteral("新账本"), QStringLiteral("n"), QStringLiteral("n"), kQuestion, kAnswer);
    f.save();

    Query q = state.logDb.query(QStringLiteral("SELECT name, nl, userid FROM log_orvinta"));
    QVERIFY(q.next());
    QCOMPARE(q.text(0), QStringLiteral("修改设置"));
    QCOMPARE(q.text(1), QStringLiteral("修改账本信息"));
    QCOMPARE(q.integer(2), f.id);
    // One save writes one entry, although the name and the password changed together.
    QVERIFY(!q.next());
}

QTEST_MAIN(TestLedgerInfoWindow)
#include "TestLedgerInfoWindow.moc"
