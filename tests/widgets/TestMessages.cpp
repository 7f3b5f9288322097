/*
 * Opens the message boxes for real and checks that title and text reach the screen unchanged.
 * onModal() has to be set up before the call, because the box blocks in its own event loop. A
 * timer running inside that loop finds the box, notes what it shows and clicks an answer, which
 * lets the call return. The checks follow on the variables that the handler filled.
 */
#include "support/OnModal.h"
#include "support/ShownText.h"
#include "widgets/Messages.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QtTest>

// The boxes as a user sees them: the service runs outside test mode here.
class TestMessages : public QObject {
    Q_OBJECT

    enum Call { Notice, Success, Error, Fatal, ErrorTitled, InformationTitled, AskYesNo, AskOkCancel };

private slots:
    // Qt Test calls init() before each test function and each data row, so no run depends on the
    // mode another one left behind.
    void init() { Messages::setTestMode(false); }

    // A text that quotes what the user typed ("<b>", "&", a line break) is shown as it stands,
    // in every kind of box.
    void textIsShownAsTyped_data() {
        QTest::addColumn<int>("call");
        QTest::addColumn<QString>("title");
        QTest::newRow("notice") << int(Notice) << Messages::kNoticeTitle;
        QTest::newRow("success") << int(Success) << Messages::kSuccessTitle;
        QTest::newRow("error") << int(Error) << Messages::kNoticeTitle;
        QTest::newRow("fatal") << int(Fatal) << Messages::kFatalTitle;
        QTest::newRow("error, own title") << int(ErrorTitled) << QStringLiteral("错误");
        QTest::newRow("information, own title") << int(InformationTitled) << QStringLiteral("备注");
        QTest::newRow("yes or no") << int(AskYesNo) << Messages::kNoticeTitle;
        QTest::newRow("ok or cancel") << int(AskOkCancel) << Messages::kNoticeTitle;
    }

    void textIsShownAsTyped() {
        QFETCH(int, call);
        QFETCH(QString, title);
        // Read as HTML, "<b>x</b>" would show as "x" and the line break as a space, so the
        // comparison would fail.
        const QString text = QStringLiteral("是否要删除[<b>x</b> & <i>y</i>]的这笔借款记录？\n删除后无法恢复哦。");
        QString shownTitle;
        QString shown;
        bool seen = false;
        onModal<QMessageBox>(
            [&](QMessageBox* box) {
                // The handler only notes the values. A failed QCOMPARE in here would return from
                // the handler before the click and leave the box open, with the test blocked
                // behind it.
                shownTitle = box->windowTitle();
                shown = shownText(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
                // The answer that is not the default: No, Cancel, or the only button.
                QAbstractButton* answer = box->button(QMessageBox::No);
                // button() gives null for a button that the box does not have, so the search falls
                // through from No to Cancel to Ok.
                if (!answer)
                    answer = box->button(QMessageBox::Cancel);
                if (!answer)
                    answer = box->button(QMessageBox::Ok);
                answer->click();
            },
            &seen);
        // Starts as true, so the last check passes only if the question itself returned false.
        bool answer = true;
        switch (Call(call)) {
        case Notice:
            Messages::notice(nullptr, text);
            break;
        case Success:
            Messages::success(nullptr, text);
            break;
        case Error:
            Messages::error(nullptr, text);
            break;
        case Fatal:
            Messages::fatal(nullptr, text);
            break;
        case ErrorTitled:
            Messages::errorTitled(nullptr, title, text);
            break;
        case InformationTitled:
            Messages::informationTitled(nullptr, title, text);
            break;
        case AskYesNo:
            answer = Messages::askYesNo(nullptr, text);
            break;
        case AskOkCancel:
            answer = Messages::askOkCancel(nullptr, text);
            break;
        }
        QVERIFY(seen);
        QCOMPARE(shownTitle, title);
        QCOMPARE(shown, text);
        if (call == AskYesNo || call == AskOkCancel)
            QVERIFY(!answer);
    }
};

QTEST_MAIN(TestMessages)
#include "TestMessages.moc"
