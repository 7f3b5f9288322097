/*
 * Drives the sign-in window through its real controls: signing in, adding a ledger, recovering a
 * password and remembering one. Each test builds its own TestApp and then, except for the broken
 * database, a Window fixture that clicks and types by control name. Results are read from the
 * recorded messages, the signedIn spy, the main database and the login ini file. Work started by a
 * click may finish later in the event loop, so outcomes are awaited with QTRY macros, and "nothing
 * happened" is checked after a short wait.
 */
#include "app/MainWindow.h"
#include "ledger/PasswordScrambler.h"
#include "ledger/SignInWindow.h"
#include "storage/IniFile.h"
#include "storage/PasswordDigest.h"
#include "storage/Settings.h"
#include "support/TestApp.h"
#include "support/TestFiles.h"
#include "widgets/Launcher.h"
#include "widgets/Messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

namespace {

const QString kWrongPassword = QStringLiteral("登录账本失败，请检查密码是否正确！？");

// The sign-in window of a test, with its controls by name. The window deletes itself when it
// closes; whatever is left is deleted with the fixture.
struct Window {
    // The spy is built from the window, so the window member has to stay declared before it. The
    // lambda below captures this, which ties the fixture to one address: it must not be copied or
    // moved.
    explicit Window(AppState& state) : window(new SignInWindow(state)), spy(window, &SignInWindow::signedIn) {
        // As the program's entry does: a sign-in opens the ledger's main window.
        QObject::connect(window, &SignInWindow::signedIn, [this, &state] {
            mainWindow = new MainWindow(state);
            mainWindow->show();
        });
        window->show();
    }
    // The QPointer is null once the window has deleted itself, and deleting null does nothing. The
    // sign-in window goes first, so its signal can no longer reach the lambda that writes to
    // mainWindow.
    ~Window() {
        delete window.data();
        delete mainWindow;
    }
    // Stops the whole run when a control is missing, so callers can use the result without a
    // check. It goes through the window pointer and may only be called while the sign-in window
    // still exists, not after a sign-in has closed it.
    template <typename T> T* get(const char* name) {
        T* child = window->findChild<T*>(QLatin1String(name));
        if (!child)
            qFatal("no control %s", name);
        return child;
    }
    QComboBox* ledgerList() { return get<QComboBox>("ledgerList"); }
    QLineEdit* passwordBox() { return get<QLineEdit>("passwordBox"); }
    QCheckBox* rememberBox() { return get<QCheckBox>("rememberBox"); }
    QTabWidget* tabs() { return get<QTabWidget>("tabs"); }
    void click(const char* name) { QTest::mouseClick(get<QPushButton>(name), Qt::LeftButton); }
    void type(const char* name, const QString& text) { get<QLineEdit>(name)->setText(text); }
    // findText() matches the whole name and its case. An unknown name gives -1, which leaves the
    // list with no selection.
    void pick(const QString& ledger) { ledgerList()->setCurrentIndex(ledgerList()->findText(ledger)); }

    // Uses the AppState it was given until it is destroyed, so the tests declare their TestApp
    // before the fixture.
    QPointer<SignInWindow> window;
    QSignalSpy spy;
    MainWindow* mainWindow = nullptr;
};

QStringList shownTexts() {
    QStringList texts;
    for (const Messages::Shown& s : Messages::shown())
        texts.append(s.text);
    return texts;
}

// Returns the entry as stored, still scrambled; the ledger's name is the key. The tests take an
// empty result as nothing remembered.
QString remembered(TestApp& app, const QString& ledger) {
    return IniFile::read(Settings::loginIniPath(app.state()), Settings::kLoginSection, ledger);
}

} // namespace

class TestSignInWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void emptyInstallation();
    void firstLedgerAddedAndSignedIn();
    void addRefusals();
    void ledgersOrderedByName();
    void wrongPassword();
    void secondClickIgnored();
    void rememberedPassword();
    void recovery();
    void guideLink();
    void brokenDatabase();
};

void TestSignInWindow::initTestCase() {
    Messages::setTestMode(true);
    Launcher::setTestMode(true);
}

void TestSignInWindow::init() {
    // Runs before every test function. The tests compare the complete list of messages, so one
    // left from an earlier test would make them fail.
    Messages::clearShown();
}

void TestSignInWindow::emptyInstallation() {
    TestApp app;
    Window w(app.state());
    QVERIFY(w.window->dataReady());
    QCOMPARE(w.window->windowTitle(), QStringLiteral("Orvinta记账本"));
    QCOMPARE(w.ledgerList()->count(), 0);
    // With no ledger to sign in to, the window opens on the add tab; ledgersOrderedByName() covers
    // the other case, where it opens on tab 0.
    QCOMPARE(w.tabs()->currentIndex(), 1);
    QCOMPARE(w.tabs()->tabText(0), QStringLiteral("登录账本"));
    QCOMPARE(w.tabs()->tabText(1), QStringLiteral("添加账户"));
    QCOMPARE(w.tabs()->tabText(2), QStringLiteral("取回密码"));

    w.tabs()->setCurrentIndex(0);
    w.passwordBox()->setText(QStringLiteral("123456"));
    w.click("signInButton");
    // A password without a ledger is ignored silently. The wait gives a late message or signal
    // time to turn up before its absence is checked.
    QTest::qWait(100);
    QVERIFY(Messages::shown().isEmpty());
    QCOMPARE(w.spy.size(), 0);
    QVERIFY(w.window);
}

void TestSignInWindow::firstLedgerAddedAndSignedIn() {
    TestApp app;
    Window w(app.state());
    // Spaces are dropped from the name and the new password, inside as well as at the ends: "pass
    // 1" becomes "pass1" and so equals the confirmation typed below.
    w.type("newNameBox", QStringLiteral(" 家庭 账本"));
    w.type("newPasswordBox", QStringLiteral("pass 1"));
    w.type("confirmBox", QStringLiteral("pass1"));
    w.get<QComboBox>("questionBox")->setCurrentIndex(2);
    w.type("answerBox", QStringLiteral("北京"));
    w.click("addButton");
    QTRY_COMPARE(shownTexts(), QStringList{QStringLiteral("添加账户成功！")});
    QCOMPARE(Messages::shown().first().title, QStringLiteral("Orvinta恭喜您："));
    QCOMPARE(w.get<QLineEdit>("newNameBox")->text(), QStringLiteral("家庭账本"));

    // A successful add leads straight to signing in: the first tab is shown with the new ledger
    // selected and its password filled in.
    QCOMPARE(w.tabs()->currentIndex(), 0);
    QCOMPARE(w.ledgerList()->count(), 1);
    QCOMPARE(w.ledgerList()->currentText(), QStringLiteral("家庭账本"));
    QCOMPARE(w.passwordBox()->text(), QStringLiteral("pass1"));
    QVERIFY(!w.rememberBox()->isChecked());
    Query row = app.state().mainDb.query(QStringLiteral("SELECT pass, wt, da FROM admin_zvrk WHERE name = ?"),
                                         {QStringLiteral("家庭账本")});
    QVERIFY(row.next());
    // The pass column holds the digest of the password after its spaces were removed.
    QCOMPARE(row.text(0), passwordDigest(QStringLiteral("pass1")));
    QCOMPARE(row.text(1), QStringLiteral("我的出生地是哪里"));
    QCOMPARE(row.text(2), QStringLiteral("北京"));

    w.click("signInButton");
    QTRY_COMPARE(w.spy.size(), 1);
    // The spy and the lambda are both called directly during the same emission, so mainWindow is
    // set by the time the awaited count is seen here.
    MainWindow* mainWindow = w.mainWindow;
    QVERIFY(mainWindow->isVisible());
    QCOMPARE(mainWindow->windowTitle(), QStringLiteral("Orvinta记账本    [ 家庭账本 ]的账本"));
    QCOMPARE(app.state().ledgerName, QStringLiteral("家庭账本"));
    QVERIFY(app.state().mainDb.exists(QStringLiteral("SELECT id FROM admin_zvrk WHERE id = ? AND name = ?"),
                                      {app.state().ledgerId, QStringLiteral("家庭账本")}));
    // The window's deletion is awaited, as the QPointer turns null only when the window is really
    // gone.
    QTRY_VERIFY(!w.window);
    QVERIFY(remembered(app, QStringLiteral("家庭账本")).isEmpty());
}

void TestSignInWindow::addRefusals() {
    TestApp app;
    app.addLedger(QStringLiteral("Home"));
    Window w(app.state());
    w.tabs()->setCurrentIndex(1);
    w.type("newNameBox", QStringLiteral("Home"));
    w.type("newPasswordBox", QStringLiteral("a b"));
    w.type("confirmBox", QStringLiteral("a b"));
    w.type("answerBox", QStringLiteral("x"));
    w.click("addButton");
    // Only the password box loses its spaces; the confirmation is compared as typed, so "ab"
    // differs from "a b". This is reported during the click, and ahead of the name "Home" being
    // taken.
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("两次输入的密码不一样！")});
    QCOMPARE(w.get<QLineEdit>("newPasswordBox")->text(), QStringLiteral("ab"));
    QCOMPARE(w.get<QLineEdit>("confirmBox")->text(), QStringLiteral("a b"));

    Messages::clearShown();
    w.type("confirmBox", QStringLiteral("ab"));
    w.click("addButton");
    QTRY_COMPARE(shownTexts(), QStringList{QStringLiteral("该账户名已存在，请换个名称重新添加。")});
    QCOMPARE(w.tabs()->currentIndex(), 1);
    // A disabled button ignores clicks, so the next attempt has to wait until this one has
    // released it.
    QTRY_VERIFY(w.get<QPushButton>("addButton")->isEnabled());

    Messages::clearShown();
    // Names differing only in case are separate ledgers: "home" is accepted beside "Home".
    w.type("newNameBox", QStringLiteral("home"));
    w.click("addButton");
    QTRY_COMPARE(shownTexts(), QStringList{QStringLiteral("添加账户成功！")});
    QCOMPARE(w.ledgerList()->currentText(), QStringLiteral("home"));
    QCOMPARE(w.passwordBox()->text(), QStringLiteral("ab"));
}

void TestSignInWindow::ledgersOrderedByName() {
    TestApp app;
    // Added in reverse, so that the order of insertion cannot pass for the order by name.
    app.addLedger(QStringLiteral("b"));
    app.addLedger(QStringLiteral("a"));
    Window w(app.state());
    QCOMPARE(w.tabs()->currentIndex(), 0);
    QCOMPARE(w.ledgerList()->itemText(0), QStringLiteral("a"));
    QCOMPARE(w.ledgerList()->itemText(1), QStringLiteral("b"));
    QCOMPARE(w.ledgerList()->currentText(), QStringLiteral("a"));
}

void TestSignInWindow::wrongPassword() {
    TestApp app;
    app.addLedger(QStringLiteral("家庭"), QStringLiteral("right"));
    Window w(app.state());
    w.passwordBox()->setText(QStringLiteral("wrong"));
    // Ticked on purpose: a refused password must not be written to the ini file, even when
    // remembering was asked for.
    w.rememberBox()->setChecked(true);
    w.click("signInButton");
    QTRY_COMPARE(shownTexts(), QStringList{kWrongPassword});
    QCOMPARE(Messages::shown().first().kind, Messages::Kind::Notice);
    QCOMPARE(Messages::shown().first().title, QStringLiteral("Orvinta提醒您："));
    QTest::qWait(50);
    QCOMPARE(w.spy.size(), 0);
    QCOMPARE(w.passwordBox()->text(), QStringLiteral("wrong"));
    QVERIFY(w.get<QPushButton>("signInButton")->isEnabled());
    // An id of 0 means that no ledger is signed in.
    QCOMPARE(app.state().ledgerId, 0);
    QVERIFY(remembered(app, QStringLiteral("家庭")).isEmpty());
}

void TestSignInWindow::secondClickIgnored() {
    TestApp app;
    app.addLedger(QStringLiteral("家庭"), QStringLiteral("right"));
    Window w(app.state());
    w.passwordBox()->setText(QStringLiteral("wrong"));
    w.click("signInButton");
    // Clicked again before the outcome of the first click has been awaited. The two clicks
    // together may produce just one message, and the wait below leaves time for a second one to
    // show.
    w.click("signInButton");
    QTRY_VERIFY(w.get<QPushButton>("signInButton")->isEnabled());
    QTest::qWait(50);
    QCOMPARE(shownTexts(), QStringList{kWrongPassword});
}

void TestSignInWindow::rememberedPassword() {
    TestApp app;
    app.addLedger(QStringLiteral("a"), QStringLiteral("中文pw"));
    app.addLedger(QStringLiteral("b"), QStringLiteral("other"));
    {
        // Lives in its own block, so both of its windows are gone before the next start is played
        // through. Ledger "a" is selected because it sorts first.
        Window first(app.state());
        QVERIFY(!first.rememberBox()->isChecked());
        first.passwordBox()->setText(QStringLiteral("中文pw"));
        first.rememberBox()->setChecked(true);
        first.click("signInButton");
        QTRY_COMPARE(first.spy.size(), 1);
    }
    const QString stored = remembered(app, QStringLiteral("a"));
    // "中文pw" is 4 + 2 = 6 GBK bytes, at two characters each.
    QCOMPARE(stored.size(), 12);
    QCOMPARE(unscramblePassword(stored), QStringLiteral("中文pw"));

    // The next start fills it in again; another ledger has nothing remembered.
    Window next(app.state());
    QCOMPARE(next.ledgerList()->currentText(), QStringLiteral("a"));
    QCOMPARE(next.passwordBox()->text(), QStringLiteral("中文pw"));
    QVERIFY(next.rememberBox()->isChecked());
    next.pick(QStringLiteral("b"));
    QCOMPARE(next.passwordBox()->text(), QString());
    QVERIFY(!next.rememberBox()->isChecked());
    next.pick(QStringLiteral("a"));
    QCOMPARE(next.passwordBox()->text(), QStringLiteral("中文pw"));

    // Signing in unchecked leaves the remembered entry alone.
    next.rememberBox()->setChecked(false);
    next.click("signInButton");
    QTRY_COMPARE(next.spy.size(), 1);
    // Compares the stored text itself: scrambling is random, so even a rewrite of the same
    // password would almost certainly show up here.
    QCOMPARE(remembered(app, QStringLiteral("a")), stored);
}

void TestSignInWindow::recovery() {
    TestApp app;
    app.addLedger(QStringLiteral("other"), QStringLiteral("pw"));
    app.addLedger(QStringLiteral("家庭"), QStringLiteral("old"), QStringLiteral("我最喜欢听的歌"),
                  QStringLiteral("茉莉花"));
    const QString oldRemembered = scramblePassword(QStringLiteral("old"));
    // Written before the window opens, to see later that recovery neither changes this entry nor
    // fills in the old password from it.
    QVERIFY(IniFile::write(Settings::loginIniPath(app.state()), Settings::kLoginSection, QStringLiteral("家庭"),
                           oldRemembered));
    Window w(app.state());
    QCOMPARE(w.ledgerList()->currentText(), QStringLiteral("other"));
    w.tabs()->setCurrentIndex(2);

    // Empty question: nothing happens.
    w.type("recoverNameBox", QStringLiteral("家庭"));
    w.type("recoverAnswerBox", QStringLiteral("茉莉花"));
    w.click("recoverButton");
    QTest::qWait(50);
    QVERIFY(Messages::shown().isEmpty());

    // The added question mark is enough for a refusal, as the question must match the stored one.
    // The message does not say which of the three inputs was wrong.
    w.type("recoverQuestionBox", QStringLiteral("我最喜欢听的歌？"));
    w.click("recoverButton");
    QTRY_COMPARE(shownTexts(),
                 QStringList{QStringLiteral("您输入的账户名不存在或者密保问答不正确！请想好后重新输入。")});
    QCOMPARE(w.tabs()->currentIndex(), 2);

    Messages::clearShown();
    // Name and answer match again once their spaces are removed, including the ideographic space
    // U+3000 inside the name.
    w.type("recoverNameBox", QStringLiteral(" 家\u3000庭 "));
    w.type("recoverQuestionBox", QStringLiteral("我最喜欢听的歌"));
    w.type("recoverAnswerBox", QStringLiteral("茉莉 花"));
    w.click("recoverButton");
    QTRY_COMPARE(Messages::shown().size(), 1);
    QCOMPARE(w.get<QLineEdit>("recoverNameBox")->text(), QStringLiteral("家庭"));
    const QString text = Messages::shown().first().text;
    const QString prefix = QStringLiteral("输入正确！给您随机密码：");
    const QString suffix = QStringLiteral("\r\n\r\n请登录账本后及时修改个易记的新密码！");
    QVERIFY2(text.startsWith(prefix) && text.endsWith(suffix), qPrintable(text));
    // Cuts out what stands between the fixed opening and closing texts; startsWith() and
    // endsWith() have just confirmed both.
    const QString password = text.mid(prefix.size(), text.size() - prefix.size() - suffix.size());
    QVERIFY2(QRegularExpression(QStringLiteral("^orvinta[0-9]{3}$")).match(password).hasMatch(), qPrintable(password));

    QCOMPARE(w.tabs()->currentIndex(), 0);
    QCOMPARE(w.ledgerList()->currentText(), QStringLiteral("家庭"));
    // Selecting a ledger normally fills in its remembered password; after a recovery the new one
    // has to win.
    QCOMPARE(w.passwordBox()->text(), password);
    QCOMPARE(remembered(app, QStringLiteral("家庭")), oldRemembered);

    // Signing in with the filled-in password proves that the database now holds the new one, not
    // just that the message showed it.
    w.click("signInButton");
    QTRY_COMPARE(w.spy.size(), 1);
    QCOMPARE(app.state().ledgerName, QStringLiteral("家庭"));
}

void TestSignInWindow::guideLink() {
    TestApp app;
    Window w(app.state());
    auto* link = w.get<QLabel>("guideLink");
    QCOMPARE(link->text().contains(QStringLiteral("软件使用教程")), true);
    // The signal is emitted by hand in place of a click. The link's own text, "guide", is not what
    // gets opened; the address comes from kGuideAddress.
    emit link->linkActivated(QStringLiteral("guide"));
    QCOMPARE(Launcher::requests(), QStringList{QStringLiteral("url:") + SignInWindow::kGuideAddress});
    QVERIFY(w.window->findChild<QLabel*>(QStringLiteral("sloganLabel"))->text() ==
            QStringLiteral("最简易的流水账记录软件"));
    QVERIFY(w.window->findChild<QLabel*>(QStringLiteral("unlimitedLabel"))->text() ==
            QStringLiteral("可以添加无限个账户（账本）"));
}

void TestSignInWindow::brokenDatabase() {
    TestApp app(TestApp::Start::Empty);
    // The directory must exist before the file can be written. The text put there is no database,
    // so opening it has to fail.
    QVERIFY(QDir().mkpath(app.dataDir()));
    QVERIFY(writeFileBytes(app.dataDir() + QStringLiteral("zb.zvrk"), "not a database"));
    // Made without the fixture, as it is neither shown nor closed and so has to be deleted by
    // hand. The constructor must survive the failure and report it through dataReady(), with an
    // empty list.
    auto* window = new SignInWindow(app.state());
    QVERIFY(!window->dataReady());
    QCOMPARE(window->findChild<QComboBox*>(QStringLiteral("ledgerList"))->count(), 0);
    delete window;
}

QTEST_MAIN(TestSignInWindow)
#include "TestSignInWindow.moc"
