/*
 * Drives the main window's two chart actions as a user would. An unprotected entry opens its
 * window directly; a protected one first shows a password check, which the test answers through a
 * handler set up before the action is triggered.
 */
#include "app/MainWindow.h"
#include "charts/ComparisonChartWindow.h"
#include "charts/ItemChartWindow.h"
#include "ledger/IdentityCheckWindow.h"
#include "support/OnModal.h"
#include "support/TestApp.h"
#include "widgets/Launcher.h"
#include "widgets/Messages.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

// The main window's two chart entries, behind their protection switches.
class TestChartEntries : public QObject {
    Q_OBJECT
private slots:
    void init() {
        Messages::setTestMode(true);
        Launcher::setTestMode(true);
    }
    void chartsBehindTheIdentityCheck();
};

void TestChartEntries::chartsBehindTheIdentityCheck() {
    TestApp app;
    // The password given here is the one the identity check must accept further down.
    app.signIn(QStringLiteral("家庭账本"), QStringLiteral("123456"));
    auto w = std::make_unique<MainWindow>(app.state());
    w->show();
    // The window is busy at first, and the actions are looked at only once that is over.
    QTRY_VERIFY_WITH_TIMEOUT(!w->isBusy(), 10000);
    auto* comparison = w->findChild<QAction*>(QStringLiteral("comparisonChartAction"));
    auto* items = w->findChild<QAction*>(QStringLiteral("itemChartAction"));
    QVERIFY(comparison->isEnabled() && items->isEnabled());
    items->trigger();
    QTRY_VERIFY(w->findChild<ItemChartWindow*>());
    QVERIFY(w->findChild<ItemChartWindow*>()->isVisible());

    // Protected: a cancelled check opens nothing, the right password opens the window.
    app.state().protectComparisonChart = QStringLiteral("是");
    // Set by the handler, so the test can tell a check that appeared from one that was skipped.
    bool seen = false;
    onModal<IdentityCheckWindow>([](IdentityCheckWindow* check) { check->reject(); }, &seen);
    comparison->trigger();
    QVERIFY(seen);
    // Gives a window that opens late the time to appear; without the wait its absence would prove
    // little.
    QTest::qWait(50);
    QVERIFY(!w->findChild<ComparisonChartWindow*>());
    onModal<IdentityCheckWindow>(
        [](IdentityCheckWindow* check) {
            check->findChild<QLineEdit*>(QStringLiteral("passwordBox"))->setText(QStringLiteral("123456"));
            QTest::mouseClick(check->findChild<QPushButton*>(QStringLiteral("unlockButton")), Qt::LeftButton);
        },
        &seen);
    comparison->trigger();
    QVERIFY(seen);
    QTRY_VERIFY(w->findChild<ComparisonChartWindow*>());
    QCOMPARE(w->findChild<ComparisonChartWindow*>()->windowTitle(), QStringLiteral("收入、支出的图表"));
}

QTEST_MAIN(TestChartEntries)
#include "TestChartEntries.moc"
