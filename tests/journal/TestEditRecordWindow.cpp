/*
 * Tests the window that edits one stored record: it is filled from the texts of a list row,
 * changed through its child widgets and saved by a click. Each test builds a Fixture, which stores
 * one record and keeps the matching row texts, then compares the main table, the texts returned by
 * saved(), the messages and the log. The window's clock is fixed for the whole run of a test,
 * because a row shown without a time of day is saved with the clock's time. Changes to the
 * fixture's row or to the choice lists must be made before the window is constructed.
 */
#include "journal/EditRecordWindow.h"
#include "journal/RecordStore.h"
#include "storage/ChoiceList.h"
#include "storage/NumberText.h"
#include "support/TestApp.h"
#include "widgets/Messages.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// The columns of main_zvrk that the tests compare. storedRecord fills it by position, so the order
// of the members must match the order in its SELECT.
struct Stored {
    QString addtime, lb, fl, ljr, bs;
    double q1 = 0, q2 = 0;
};

Stored storedRecord(Database& db, qint64 id) {
    Query q = db.query(QStringLiteral("SELECT addtime, lb, fl, ljr, bs, q1, q2 FROM main_zvrk WHERE id = ?"), {id});
    // A missing record gives empty texts and zero amounts, so a comparison with a real value fails
    // instead of crashing.
    if (!q.next())
        return {};
    return {q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), q.real(5), q.real(6)};
}

// One stored record and the texts of its list row.
struct Fixture {
    // Declared first and so destroyed last among the members; the database it holds must be open
    // before the constructor body inserts the record.
    TestApp app;
    qint64 id = 0;
    JournalRowTexts row;

    Fixture() {
        app.signIn();
        // The log has to be on for the tests that read log_orvinta; a count of 0 after a failed
        // save would prove nothing without it.
        app.enableLog();
        RecordTexts record;
        record.category = QStringLiteral("餐饮");
        record.income = QStringLiteral("0");
        record.expense = QStringLiteral("12.5");
        record.account = QStringLiteral("现金");
        record.handler = QStringLiteral("小王");
        record.remark = QStringLiteral("同事");
        // value(0) gives 0 if the insert returned no id; storedRecord would then find nothing and
        // the comparisons would fail.
        id = RecordStore(app.state().mainDb, app.state().ledgerId)
                 .insertRecords(QStringLiteral("2024-06-01 08:30:00"), {record})
                 .ids.value(0);
        // Filled by position in the order id, time, category, income, expense, account, handler,
        // remark. The window sees the amounts as the list's texts, here "0" and "12.5", not as
        // numbers.
        row = {QString::number(id),    QStringLiteral("2024-06-01 08:30:00"),
               record.category,        QStringLiteral("0"),
               QStringLiteral("12.5"), record.account,
               record.handler,         record.remark};
    }
};

// Finds a descendant by type and object name. The result is null if either differs, and callers
// use it unchecked, so renaming a widget in the window means changing the name here.
template <typename T> T* child(QWidget& w, const char* name) {
    return w.findChild<T*>(QString::fromLatin1(name));
}

} // namespace

class TestEditRecordWindow : public QObject {
    Q_OBJECT
private slots:
    void init() {
        Messages::setTestMode(true);
        Messages::clearShown();
        // Fixes the time at 15:42:10 on a day other than the record's, so a time or date taken
        // from the clock can be told from one taken from the row.
        EditRecordWindow::setClock([] { return QDateTime(QDate(2025, 1, 2), QTime(15, 42, 10)); });
    }
    // Runs after every test function, failed ones included, so the fixed clock never outlives its
    // test.
    void cleanup() { EditRecordWindow::setClock(nullptr); }

    // Supplies the rows for timeModes, which runs once for each of them. With a time of day the
    // shown text is stored unchanged; without one the row's date is joined with the clock's time,
    // so "2024-06-01 星期六" becomes "2024-06-01 15:42:10".
    void timeModes_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        QTest::newRow("a: date and time") << "2024-06-01 08:30:00"
                                          << "2024-06-01 08:30:00";
        QTest::newRow("b: date and weekday") << "2024-06-01 星期六"
                                             << "2024-06-01 15:42:10";
        QTest::newRow("c: date only") << "2024-06-01"
                                      << "2024-06-01 15:42:10";
    }
    void timeModes() {
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        Fixture f;
        f.row.time = shown;
        EditRecordWindow w(f.app.state(), f.row, nullptr);
        QCOMPARE(child<QDateTimeEdit>(w, "dateBox")->displayFormat(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QTest::mouseClick(child<QPushButton>(w, "saveButton"), Qt::LeftButton);
        // The window was never shown, so visibility would say nothing; the dialog's result tells
        // whether the save was accepted.
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(storedRecord(f.app.state().mainDb, f.id).addtime, stored);
        // The list row is refreshed from saved(), so it has to carry the full stored time even
        // where the row had shown only a date.
        QCOMPARE(w.saved().time, stored);
    }

    void savesEveryFieldAndTheEvaluatedAmounts() {
        Fixture f;
        AppState& state = f.app.state();
        EditRecordWindow w(state, f.row, nullptr);
        QCOMPARE(w.windowTitle(), QStringLiteral("修改收支"));
        QCOMPARE(child<QComboBox>(w, "categoryBox")->currentText(), QStringLiteral("餐饮"));
        QCOMPARE(child<QLineEdit>(w, "expenseBox")->text(), QStringLiteral("12.5"));
        QCOMPARE(child<QLineEdit>(w, "remarkBox")->text(), QStringLiteral("同事"));
        child<QComboBox>(w, "categoryBox")->setEditText(QStringLiteral("交通"));
        child<QLineEdit>(w, "incomeBox")->setText(QString()); // an empty box stores 0
        // The sum is evaluated on saving: 45+5 is stored as 50.0 and handed back as the text "50".
        child<QLineEdit>(w, "expenseBox")->setText(QStringLiteral("45+5"));
        child<QComboBox>(w, "accountBox")->setEditText(QStringLiteral("银行卡"));
        child<QComboBox>(w, "handlerBox")->setEditText(QStringLiteral("老李"));
        // The apostrophe would end a quoted SQL literal, so this also checks that the text reaches
        // the database as a value.
        child<QLineEdit>(w, "remarkBox")->setText(QStringLiteral("It's"));
        QTest::mouseClick(child<QPushButton>(w, "saveButton"), Qt::LeftButton);
        QCOMPARE(w.result(), int(QDialog::Accepted));

        const Stored s = storedRecord(state.mainDb, f.id);
        QCOMPARE(s.lb, QStringLiteral("交通"));
        QCOMPARE(s.q1, 0.0);
        QCOMPARE(s.q2, 50.0);
        QCOMPARE(s.fl, QStringLiteral("银行卡"));
        QCOMPARE(s.ljr, QStringLiteral("老李"));
        QCOMPARE(s.bs, QStringLiteral("It's"));
        const JournalRowTexts saved = w.saved();
        QCOMPARE(saved.id, f.row.id);
        QCOMPARE(saved.expense, QStringLiteral("50"));
        QCOMPARE(saved.income, QStringLiteral("0"));
        QCOMPARE(saved.category, QStringLiteral("交通"));
        QCOMPARE(saved.handler, QStringLiteral("老李"));
        QCOMPARE(saved.remark, QStringLiteral("It's"));
        Query log = state.logDb.query(QStringLiteral("SELECT nl FROM log_orvinta WHERE name = '修改收支'"));
        QVERIFY(log.next());
        // The log names the old and new amounts of both kinds, even the income that stayed 0. The
        // comparison is exact, including the last amount, which has no unit after it.
        QCOMPARE(log.text(0), QStringLiteral("原收入：0元，改成收入：0元；原支出：12.5元，改成支出：50"));
        QVERIFY(Messages::shown().isEmpty());
    }

    // The list shows these in exponent form; editing another field must keep them.
    void exponentAmountsSurviveAnEdit_data() {
        // A very large, a very small and a negative amount; each is put into both the income and
        // the expense.
        QTest::addColumn<double>("amount");
        QTest::newRow("1e+15") << 1e15;
        QTest::newRow("1e-11") << 1e-11;
        QTest::newRow("-2.5e+20") << -2.5e20;
    }
    void exponentAmountsSurviveAnEdit() {
        QFETCH(double, amount);
        Fixture f;
        AppState& state = f.app.state();
        QVERIFY(state.mainDb.exec(QStringLiteral("UPDATE main_zvrk SET q1 = ?, q2 = ? WHERE id = ?"),
                                  {amount, amount, f.id}));
        // The row gets the text the list would show, so the boxes start with the exponent form and
        // are saved without being touched.
        f.row.income = f.row.expense = amountText(amount);
        // Guards the test itself: if amountText wrote these amounts out in full, the case would no
        // longer be covered.
        QVERIFY(f.row.income.contains(QLatin1Char('e')));
        EditRecordWindow w(state, f.row, nullptr);
        child<QLineEdit>(w, "remarkBox")->setText(QStringLiteral("只改备注"));
        QTest::mouseClick(child<QPushButton>(w, "saveButton"), Qt::LeftButton);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        const Stored s = storedRecord(state.mainDb, f.id);
        QCOMPARE(s.bs, QStringLiteral("只改备注"));
        // QCOMPARE allows doubles only a tiny relative difference, so even 1e-11 saved as 0 would
        // fail.
        QCOMPARE(s.q1, amount);
        QCOMPARE(s.q2, amount);
        QCOMPARE(w.saved().income, f.row.income);
        QCOMPARE(w.saved().expense, f.row.expense);
    }

    void unevaluableAmountIsNotStored_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("income 5/0") << "incomeBox"
                                    << "5/0"
                                    << "收入金额无法计算，请检查输入的金额！";
        QTest::newRow("expense letters") << "expenseBox"
                                         << "abc"
                                         << "支出金额无法计算，请检查输入的金额！";
        // Evaluates to "3.3.4", which is no number.
        QTest::newRow("income two points") << "incomeBox"
                                           << "1+2.3.4"
                                           << "收入金额无法计算，请检查输入的金额！";
    }
    void unevaluableAmountIsNotStored() {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        Fixture f;
        EditRecordWindow w(f.app.state(), f.row, nullptr);
        w.show();
        w.findChild<QLineEdit*>(box)->setText(typed);
        // A valid change made next to the bad amount. Finding the old category in the table
        // afterwards shows that the whole save was refused, not just the amount.
        child<QComboBox>(w, "categoryBox")->setEditText(QStringLiteral("交通"));
        QTest::mouseClick(child<QPushButton>(w, "saveButton"), Qt::LeftButton);
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().at(0).kind, Messages::Kind::Notice);
        QCOMPARE(Messages::shown().at(0).text, message);
        // Means something only because the window was shown above: it must stay open so that the
        // amount can be corrected.
        QVERIFY(w.isVisible());
        const Stored s = storedRecord(f.app.state().mainDb, f.id);
        QCOMPARE(s.lb, QStringLiteral("餐饮"));
        QCOMPARE(s.q2, 12.5);
    }

    void failedUpdateKeepsTheWindowOpen() {
        Fixture f;
        // Removes the record behind the window's back. An UPDATE that matches no row is no error
        // in SQL, yet the user must be told that nothing was saved.
        f.app.state().mainDb.exec(QStringLiteral("DELETE FROM main_zvrk"));
        EditRecordWindow w(f.app.state(), f.row, nullptr);
        w.show();
        QTest::mouseClick(child<QPushButton>(w, "saveButton"), Qt::LeftButton);
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().at(0).text, QStringLiteral("保存修改失败，请检查输入的信息是否有误？"));
        QVERIFY(w.isVisible());
        // A save that failed must not leave a log entry claiming a change.
        Query log =
            f.app.state().logDb.query(QStringLiteral("SELECT count(*) FROM log_orvinta WHERE name = '修改收支'"));
        QVERIFY(log.next());
        QCOMPARE(log.integer(0), 0);
    }

    void remarkChoiceIsAppended() {
        Fixture f;
        // Written before the window is built, since the lists are read when it opens. Entries are
        // separated by line breaks, which makes two of them here.
        QVERIFY(ChoiceList::writeText(f.app.state(), ChoiceList::kRemarks, QStringLiteral("同事\r\n午餐")));
        EditRecordWindow w(f.app.state(), f.row, nullptr);
        auto* list = child<QComboBox>(w, "remarkList");
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->currentText(), QStringLiteral("同事")); // the remark is one of the entries
        list->setCurrentIndex(1);
        // Setting the index from code does not emit activated, which Qt keeps for choices made by
        // the user, so the test emits it itself.
        emit list->activated(1);
        // The choice is added behind the existing text, not put in its place: "同事" and "午餐" give
        // "同事午餐".
        QCOMPARE(child<QLineEdit>(w, "remarkBox")->text(), QStringLiteral("同事午餐"));
    }

    void labelsAndListButtons() {
        Fixture f;
        QVERIFY(ChoiceList::writeText(f.app.state(), ChoiceList::kCategories, QStringLiteral("工资\r\n餐饮")));
        EditRecordWindow w(f.app.state(), f.row, nullptr);
        QStringList labels;
        // Collects every label's text, so the check below depends on the exact wording and inner
        // spaces but not on the labels' order.
        for (QLabel* label : w.findChildren<QLabel*>())
            labels.append(label->text());
        for (const char* text :
             {"记录时间：", "收支类别：", "收入金额：", "支出金额：", "收支账户：", "经 手 人：", "备    注：", "元"})
            QVERIFY2(labels.contains(QString::fromUtf8(text)), text);
        QCOMPARE(child<QPushButton>(w, "saveButton")->text(), QStringLiteral("保存修改"));
        QCOMPARE(child<QToolButton>(w, "categoryListButton")->toolTip(), QStringLiteral("管理收支类别"));
        QCOMPARE(child<QToolButton>(w, "accountListButton")->toolTip(), QStringLiteral("管理收支账户"));

        auto* category = child<QComboBox>(w, "categoryBox");
        QCOMPARE(category->count(), 2);
        category->setEditText(QStringLiteral("临时"));
        // The "+" editor changes the list; afterwards the box shows the list anew and the record's value.
        AppState& state = f.app.state();
        // The click below blocks in the editor's own event loop, so the timer must be started
        // first; it fires inside that loop, rewrites the list and closes the editor.
        QTimer::singleShot(0, this, [&state] {
            ChoiceList::writeText(state, ChoiceList::kCategories, QStringLiteral("工资\r\n餐饮\r\n交通"));
            if (QWidget* editor = QApplication::activeModalWidget())
                editor->close();
        });
        QTest::mouseClick(child<QToolButton>(w, "categoryListButton"), Qt::LeftButton);
        QCOMPARE(state.choiceListName, ChoiceList::kCategories);
        QCOMPARE(category->count(), 3);
        QCOMPARE(category->itemText(2), QStringLiteral("交通"));
        // The unsaved "临时" is gone: reloading the list puts the record's own category back, not
        // what was typed last.
        QCOMPARE(category->currentText(), QStringLiteral("餐饮"));
    }
};

QTEST_MAIN(TestEditRecordWindow)
#include "TestEditRecordWindow.moc"
