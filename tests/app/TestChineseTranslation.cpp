/*
 * Checks that questions and calendars show Chinese texts once the translation is installed. The
 * slots depend on their order: Qt Test runs them as declared, the first needs a process without
 * the translation, and the calendar slot installs nothing itself.
 */
#include "app/ChineseTranslation.h"
#include "support/OnModal.h"
#include "widgets/Messages.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QLocale>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Asks the question through the real message box and returns the texts of its two buttons.
QStringList buttonTexts(bool yesNo) {
    QStringList texts;
    bool seen = false;
    // Set up before the question is asked, since the ask call returns only after a button has
    // closed the box.
    onModal<QMessageBox>(
        [&texts, yesNo](QMessageBox* box) {
            const auto first = yesNo ? QMessageBox::Yes : QMessageBox::Ok;
            const auto second = yesNo ? QMessageBox::No : QMessageBox::Cancel;
            texts << box->button(first)->text() << box->button(second)->text();
            box->button(second)->click();
        },
        &seen);
    const bool answer = yesNo ? Messages::askYesNo(nullptr, QStringLiteral("是否继续添加新收支记录？"))
                              : Messages::askOkCancel(nullptr, QStringLiteral("您确定要删除选择好的这2个记录吗？"));
    // An empty list fails the caller's comparison, both when no box came up and when the second
    // button counted as yes.
    if (!seen || answer)
        return {};
    return texts;
}

} // namespace

class TestChineseTranslation : public QObject {
    Q_OBJECT
private slots:
    // The button texts exist only on real message boxes.
    void init() { Messages::setTestMode(false); }

    // Runs first: the translation is not installed yet.
    void missingFileKeepsQtTexts() {
        QTemporaryDir empty;
        QVERIFY(!ChineseTranslation::install(empty.path()));
        // The locale is Chinese even though the installation reported failure.
        QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
        QCOMPARE(buttonTexts(true), (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No")}));
    }

    void questionsHaveChineseButtons() {
        QVERIFY(ChineseTranslation::install());
        QCOMPARE(buttonTexts(true), (QStringList{QStringLiteral("是(&Y)"), QStringLiteral("否(&N)")}));
        QCOMPARE(buttonTexts(false), (QStringList{QStringLiteral("确定"), QStringLiteral("取消")}));
    }

    void calendarsAreChinese() {
        QCalendarWidget calendar;
        // Qt counts weekdays from 1 for Monday.
        QCOMPARE(calendar.locale().dayName(1, QLocale::ShortFormat), QStringLiteral("周一"));
        QCOMPARE(calendar.locale().monthName(3), QStringLiteral("三月"));
    }
};

QTEST_MAIN(TestChineseTranslation)
#include "TestChineseTranslation.moc"
