/*
 * Drives the window that asks whether closing hides the program in the tray or ends it. The slots
 * set closeMode, build the window, work its controls by object name and then compare the choice,
 * the dialog result, the state and set.ini. Confirming stores "a" or "b" only with the don't-ask
 * box ticked and the empty text otherwise, while cancelling writes nothing.
 */
#include "app/ClosePromptWindow.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"
#include "support/TestApp.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {

// Finds by object name, so a control renamed in the window has to be renamed in these tests too.
QRadioButton* radio(QWidget& window, const char* name) {
    return window.findChild<QRadioButton*>(QString::fromLatin1(name));
}

void click(QWidget& window, const char* name) {
    window.findChild<QPushButton*>(QString::fromLatin1(name))->click();
}

} // namespace

class TestClosePromptWindow : public QObject {
    Q_OBJECT
private slots:
    void preselection_data();
    void preselection();
    void confirm_data();
    void confirm();
    void cancelWritesNothing_data();
    void cancelWritesNothing();
};

void TestClosePromptWindow::preselection_data() {
    QTest::addColumn<QString>("closeMode");
    QTest::addColumn<bool>("tray");
    // Only the exact "a" selects the tray. The capital "A" falls back to exit like any other text,
    // so case matters.
    QTest::newRow("a") << "a" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("b") << "b" << false;
    QTest::newRow("other") << "A" << false;
}

void TestClosePromptWindow::preselection() {
    QFETCH(QString, closeMode);
    QFETCH(bool, tray);
    TestApp app;
    // Set before the window is built, because the preselection is checked right after
    // construction.
    app.state().closeMode = closeMode;
    ClosePromptWindow window(app.state());
    QCOMPARE(radio(window, "trayChoice")->isChecked(), tray);
    QCOMPARE(radio(window, "exitChoice")->isChecked(), !tray);
    QVERIFY(!window.findChild<QCheckBox*>(QStringLiteral("dontAskBox"))->isChecked());
}

void TestClosePromptWindow::confirm_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("tray");
    QTest::addColumn<bool>("dontAsk");
    QTest::addColumn<QString>("closeMode");
    QTest::addColumn<int>("choice");

    // The choices go into the table as int, which needs no meta-type declaration for the enum.
    const int trayChoice = int(ClosePromptWindow::Choice::Tray);
    const int exitChoice = int(ClosePromptWindow::Choice::Exit);
    QTest::newRow("tray, don't ask") << "" << true << true << "a" << trayChoice;
    QTest::newRow("exit, don't ask") << "" << false << true << "b" << exitChoice;
    QTest::newRow("tray, ask again") << "" << true << false << "" << trayChoice;
    QTest::newRow("exit, ask again") << "" << false << false << "" << exitChoice;
    // An earlier mode in set.ini is replaced by the empty text.
    QTest::newRow("old mode cleared") << "x" << true << false << "" << trayChoice;
}

void TestClosePromptWindow::confirm() {
    QFETCH(QString, before);
    QFETCH(bool, tray);
    QFETCH(bool, dontAsk);
    QFETCH(QString, closeMode);
    QFETCH(int, choice);

    TestApp app;
    AppState& state = app.state();
    // Without an earlier mode the key stays out of set.ini, so confirming has to create it.
    if (!before.isEmpty())
        QVERIFY(Settings::writeSetting(state, Settings::kCloseMode, before));
    state.closeMode = before;
    ClosePromptWindow window(state);
    window.show();
    radio(window, tray ? "trayChoice" : "exitChoice")->setChecked(true);
    window.findChild<QCheckBox*>(QStringLiteral("dontAskBox"))->setChecked(dontAsk);
    click(window, "okButton");

    QCOMPARE(int(window.choice()), choice);
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QCOMPARE(state.closeMode, closeMode);
    const IniFile ini(Settings::setIniPath(state));
    // The key must exist even when the stored text is empty; "<default>" below would show up for
    // an absent key.
    QVERIFY(ini.contains(Settings::kSection, Settings::kCloseMode));
    QCOMPARE(ini.value(Settings::kSection, Settings::kCloseMode, QStringLiteral("<default>")), closeMode);
}

void TestClosePromptWindow::cancelWritesNothing_data() {
    QTest::addColumn<bool>("byButton");
    QTest::newRow("取消") << true;
    QTest::newRow("title bar") << false;
}

void TestClosePromptWindow::cancelWritesNothing() {
    QFETCH(bool, byButton);
    TestApp app;
    AppState& state = app.state();
    ClosePromptWindow window(state);
    window.show();
    // Both controls leave their initial state, so a cancel that stored them would show in the
    // checks.
    radio(window, "trayChoice")->setChecked(true);
    window.findChild<QCheckBox*>(QStringLiteral("dontAskBox"))->setChecked(true);
    if (byButton)
        click(window, "cancelButton");
    else
        window.close();

    QCOMPARE(window.choice(), ClosePromptWindow::Choice::Cancelled);
    QCOMPARE(window.result(), int(QDialog::Rejected));
    QVERIFY(!window.isVisible());
    QCOMPARE(state.closeMode, QString());
    // The key has to be absent, not just empty, since an empty text is what confirming without the
    // box stores.
    QVERIFY(!IniFile(Settings::setIniPath(state)).contains(Settings::kSection, Settings::kCloseMode));
}

QTEST_MAIN(TestClosePromptWindow)
#include "TestClosePromptWindow.moc"
