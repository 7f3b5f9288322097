/*
 * Checks the popup that shows a title and a line of totals: its text, the position worked out for
 * it, and its deletion after closing.
 */
#include "app/StatusPopup.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QtTest>

class TestStatusPopup : public QObject {
    Q_OBJECT
private slots:
    void textAndTitle();
    void placement();
    void deletesItselfOnClose();
};

void TestStatusPopup::textAndTitle() {
    QMainWindow main;
    auto* popup =
        new StatusPopup(&main, QStringLiteral("今天的账目"), QStringLiteral("收入：10.00，支出：5.00，结余：5.00"));
    QCOMPARE(popup->windowTitle(), QStringLiteral("今天的账目"));
    QVERIFY(!popup->isModal());
    // Each full-width comma in the totals turns into a line break followed by a blank line.
    QCOMPARE(popup->findChild<QLabel*>(QStringLiteral("totalsLabel"))->text(),
             QStringLiteral("收入：10.00\r\n\r\n支出：5.00\r\n\r\n结余：5.00"));
    QCOMPARE(popup->parentWidget(), &main);
}

void TestStatusPopup::placement() {
    // Centred across: 100 + (1000 - 300) / 2 = 450. Down: 50 + 700 - 200 = 550, less a gap of 50
    // to the lower edge, gives 500.
    QCOMPARE(StatusPopup::placement(QRect(100, 50, 1000, 700), QSize(300, 200)), QPoint(450, 500));
    // A popup wider than the window still centres, starting left of it.
    QCOMPARE(StatusPopup::placement(QRect(0, 0, 200, 300), QSize(400, 100)), QPoint(-100, 150));
}

void TestStatusPopup::deletesItselfOnClose() {
    QMainWindow main;
    QPointer<StatusPopup> popup = new StatusPopup(&main, QStringLiteral("所有记录"), QString());
    popup->show();
    popup->close();
    QTRY_VERIFY(popup.isNull());
}

QTEST_MAIN(TestStatusPopup)
#include "TestStatusPopup.moc"
