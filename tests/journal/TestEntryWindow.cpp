/*
 * Tests the window in which several new records are typed into a grid and stored in one save. The
 * tests fill cells directly or through a real cell editor, click the save button, wait for the
 * message that ends the save, and then compare the table, the log, the grid and the number of
 * reload requests. Row 0 of the grid holds the headers, so data starts at row 1. The answer to the
 * question after a save must be preset before the click, and settings and lists must be in place
 * before the window is built.
 */
#include "journal/EntryWindow.h"
#include "storage/ChoiceList.h"
#include "storage/DateTimeText.h"
#include "support/TestApp.h"
#include "widgets/EditableGrid.h"
#include "widgets/Launcher.h"
#include "widgets/Messages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

namespace {

// One stored record. storedRows fills it by position, so the members must keep the order of the
// columns in its SELECT.
struct Stored {
    QString addtime, lb, fl, ljr, bs;
    double q1 = 0, q2 = 0;
};

// Reads the whole table in order of id, that is in the order of insertion, which lets the tests
// compare it with the grid from top to bottom.
QList<Stored> storedRows(Database& db) {
    QList<Stored> rows;
    Query q = db.query(QStringLiteral("SELECT addtime, lb, fl, ljr, bs, q1, q2 FROM main_zvrk ORDER BY id"));
    while (q.next())
        rows.append({q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), q.real(5), q.real(6)});
    return rows;
}

// Returns the details of every log entry with this name, oldest first. Comparing the whole list
// also catches an entry written twice.
QStringList logDetails(Database& logDb, const QString& name) {
    QStringList details;
    Query q = logDb.query(QStringLiteral("SELECT nl FROM log_orvinta WHERE name = ? ORDER BY id"), {name});
    while (q.next())
        details.append(q.text(0));
    return details;
}

// A failed QVERIFY leaves only this helper; the test function runs on but is recorded as failed.
// The same holds for the checks in saveIsRefused and saveAndWait.
void writeList(AppState& state, const QString& name, const QString& text) {
    QVERIFY(ChoiceList::writeText(state, name, text));
}

} // namespace

// Qt Test runs the private slots as tests, in the order of their declaration. The helpers above
// that section are plain member functions and are not run by themselves.
class TestEntryWindow : public QObject {
    Q_OBJECT

    EditableGrid* grid(EntryWindow& w) { return w.findChild<EditableGrid*>(QStringLiteral("entryGrid")); }
    QPushButton* saveButton(EntryWindow& w) { return w.findChild<QPushButton*>(QStringLiteral("saveButton")); }

    // Opens the editor of a data cell, as a double click does.
    QLineEdit* openCellEditor(EditableGrid* g, int row, int column) {
        g->editCell(row, column);
        // The editor is the widget sitting on the current cell once editing has begun. If no
        // editor opened, or it is not a line edit, the result is null, so callers check it before
        // use.
        return qobject_cast<QLineEdit*>(g->table()->indexWidget(g->table()->currentIndex()));
    }

    // Clicks "确定添加" expecting the one notice that refuses the save: nothing stored, the window still open.
    void saveIsRefused(EntryWindow& w, Database& db, const QString& notice) {
        QTest::mouseClick(saveButton(w), Qt::LeftButton);
        // Expects exactly one message in all, so no earlier step of the calling test may have
        // shown one.
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().at(0).kind, Messages::Kind::Notice);
        QCOMPARE(Messages::shown().at(0).text, notice);
        QVERIFY(saveButton(w)->isEnabled());
        // Gives a save that was wrongly started time to reach the database before the table is
        // found empty.
        QTest::qWait(50);
        QCOMPARE(storedRows(db).size(), 0);
        QVERIFY(w.isVisible());
    }

    // Clicks "确定添加" and waits for the message that ends the save (the question or the error).
    void saveAndWait(EntryWindow& w) {
        // A hidden window would mean that an earlier save had already closed it.
        QVERIFY(w.isVisible());
        // The count is taken before the click, so messages from earlier saves cannot end the wait.
        // A save in continuous mode shows no message and cannot be waited for this way.
        const qsizetype before = Messages::shown().size();
        QTest::mouseClick(saveButton(w), Qt::LeftButton);
        QTRY_VERIFY(Messages::shown().size() > before);
    }

private slots:
    // Messages and Launcher keep static state, so test mode is set again and old messages are
    // dropped before every test.
    void init() {
        Messages::setTestMode(true);
        Messages::clearShown();
        Launcher::setTestMode(true);
    }

    void oneRecordThenNoReloadsAndCloses() {
        TestApp app;
        app.signIn();
        app.enableLog();
        AppState& state = app.state();
        EntryWindow w(state, nullptr);
        w.show();
        // The spy must be connected before the save, since the signal is sent while the window is
        // closing.
        QSignalSpy reload(&w, &EntryWindow::reloadRequested);
        w.findChild<QDateTimeEdit*>(QStringLiteral("dateBox"))
            ->setDateTime(QDateTime(QDate(2024, 6, 1), QTime(8, 30, 5)));
        grid(w)->setCellText(1, EntryWindow::CategoryColumn, QStringLiteral("工资"));
        grid(w)->setCellText(1, EntryWindow::IncomeColumn, QStringLiteral("120"));
        // Answering no to "go on?" is what makes the window close after the save.
        Messages::presetAnswer(false);
        saveAndWait(w);

        const QList<Stored> rows = storedRows(state.mainDb);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].addtime, QStringLiteral("2024-06-01 08:30:05"));
        QCOMPARE(rows[0].lb, QStringLiteral("工资"));
        QCOMPARE(rows[0].q1, 120.0);
        QCOMPARE(rows[0].q2, 0.0);
        const QList<Messages::Shown> shown = Messages::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Messages::Kind::YesNo);
        QCOMPARE(shown[0].text, QStringLiteral("已保存成功 1 个记录，是否继续添加新收支记录？"));
        // Saving and closing must ask for one reload together, not one each.
        QCOMPARE(reload.size(), 1);
        QVERIFY(!w.isVisible());
        QCOMPARE(logDetails(state.logDb, QStringLiteral("添加收支")),
                 QStringList{QStringLiteral("共 1 笔，+120元，-0元")});
    }

    void rowsAreStoredAsTyped() {
        TestApp app;
        app.signIn();
        app.enableLog();
        AppState& state = app.state();
        EntryWindow w(state, nullptr);
        w.show();
        EditableGrid* g = grid(w);
        g->setCellText(1, EntryWindow::CategoryColumn, QStringLiteral("餐饮"));
        g->setCellText(1, EntryWindow::ExpenseColumn, QStringLiteral("45.5"));
        // A quote, a tab, a line break and double quotes in one cell: all of them must come back
        // from the database unchanged.
        g->setCellText(1, EntryWindow::RemarkColumn, QStringLiteral("O'Neil\t说：\r\n\"好\""));
        // Below row 1 a row without a category is still a record; a handler alone is not.
        g->setCellText(2, EntryWindow::HandlerColumn, QStringLiteral("小王"));
        g->setCellText(4, EntryWindow::IncomeColumn, QStringLiteral("20"));
        g->setCellText(4, EntryWindow::AccountColumn, QStringLiteral("现金"));
        g->setCellText(4, EntryWindow::HandlerColumn, QStringLiteral("小李"));
        // gridRows counts the data rows; with the header at row 0 it is also the index of the last
        // row, which must not be left out.
        g->setCellText(state.gridRows, EntryWindow::RemarkColumn, QStringLiteral("末行"));
        Messages::presetAnswer(false);
        saveAndWait(w);

        const QList<Stored> rows = storedRows(state.mainDb);
        // Four rows were touched but only 1, 4 and the last are stored; row 2 holds nothing but a
        // handler and is skipped, as are the empty rows between.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].lb, QStringLiteral("餐饮"));
        QCOMPARE(rows[0].q2, 45.5);
        QCOMPARE(rows[0].bs, QStringLiteral("O'Neil\t说：\r\n\"好\""));
        // QString treats null and empty as equal, so this holds whether the missing category was
        // stored as NULL or as an empty text.
        QCOMPARE(rows[1].lb, QString());
        QCOMPARE(rows[1].q1, 20.0);
        QCOMPARE(rows[1].fl, QStringLiteral("现金"));
        QCOMPARE(rows[1].ljr, QStringLiteral("小李"));
        QCOMPARE(rows[2].bs, QStringLiteral("末行"));
        // All records of one save carry the same time, the one shown in the window.
        QCOMPARE(rows[2].addtime, rows[0].addtime);
        QCOMPARE(Messages::shown().at(0).text, QStringLiteral("已保存成功 3 个记录，是否继续添加新收支记录？"));
        // One log entry for the whole batch: income 20 from row 4, expense 45.5 from row 1, and
        // the remark-only row adds nothing.
        QCOMPARE(logDetails(state.logDb, QStringLiteral("添加收支")),
                 QStringList{QStringLiteral("共 3 笔，+20元，-45.5元")});
    }

    void firstRowWithoutCategoryIsRefused() {
        TestApp app;
        app.signIn();
        EntryWindow w(app.state(), nullptr);
        w.show();
        grid(w)->setCellText(1, EntryWindow::IncomeColumn, QStringLiteral("5"));
        // A category further down does not make up for the missing one in row 1; the refusal
        // covers the valid row as well.
        grid(w)->setCellText(2, EntryWindow::CategoryColumn, QStringLiteral("餐饮"));
        saveIsRefused(w, app.state().mainDb, QStringLiteral("请先输入收支的项目再保存！"));
    }

    void amountIsEvaluatedWhenTheCellIsLeft() {
        TestApp app;
        app.signIn();
        EntryWindow w(app.state(), nullptr);
        w.show();
        // The cell editor gets real key events, so the window has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        EditableGrid* g = grid(w);
        g->setCellText(1, EntryWindow::CategoryColumn, QStringLiteral("利息"));
        QLineEdit* editor = openCellEditor(g, 1, EntryWindow::IncomeColumn);
        QVERIFY(editor);
        editor->setText(QStringLiteral("100/3"));
        QTest::keyClick(editor, Qt::Key_Return);
        // 100/3 is cut to eleven decimals in the cell. The key press is handled over several
        // events, hence the retrying comparison.
        QTRY_COMPARE(g->cellText(1, EntryWindow::IncomeColumn), QStringLiteral("33.33333333333"));

        // An expression still being edited when saving is committed and evaluated first.
        editor = openCellEditor(g, 1, EntryWindow::ExpenseColumn);
        QVERIFY(editor);
        // No Return is pressed here: the editor is still open when the save button is clicked, and
        // 12*3 must still arrive as 36.
        editor->setText(QStringLiteral("12*3"));
        Messages::presetAnswer(false);
        saveAndWait(w);
        const QList<Stored> rows = storedRows(app.state().mainDb);
        QCOMPARE(rows.size(), 1);
        // The rounded cell text is what gets stored. Its digits are pinned by the text comparison
        // above, as QCOMPARE allows doubles a small relative difference.
        QCOMPARE(rows[0].q1, 33.33333333333);
        QCOMPARE(rows[0].q2, 36.0);
    }

    void amountThatIsNoNumberIsRefused() {
        TestApp app;
        app.signIn();
        EntryWindow w(app.state(), nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        EditableGrid* g = grid(w);
        g->setCellText(1, EntryWindow::CategoryColumn, QStringLiteral("餐饮"));
        g->setCellText(1, EntryWindow::ExpenseColumn, QStringLiteral("5"));
        // The bad amount sits in row 3, below a valid row 1 and an empty row 2, so the notice must
        // give the grid's row number and not count filled rows.
        QLineEdit* editor = openCellEditor(g, 3, EntryWindow::ExpenseColumn);
        QVERIFY(editor);
        editor->setText(QStringLiteral("1+2.3.4"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(g->cellText(3, EntryWindow::ExpenseColumn), QStringLiteral("3.3.4")); // shown as evaluated
        // The valid first row must not be stored either: amounts are checked for the whole grid
        // before anything is written.
        saveIsRefused(w, app.state().mainDb, QStringLiteral("第 3 行的支出金额无法计算，请检查输入的金额！"));
    }

    void continuousEntryAsksNothingAndReloadsOnClose() {
        TestApp app;
        app.signIn();
        EntryWindow w(app.state(), nullptr);
        w.show();
        QSignalSpy reload(&w, &EntryWindow::reloadRequested);
        auto* dateBox = w.findChild<QDateTimeEdit*>(QStringLiteral("dateBox"));
        // An old time on purpose, so that the jump to the present after the save can be seen.
        dateBox->setDateTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
        w.findChild<QCheckBox*>(QStringLiteral("continuousBox"))->setChecked(true);
        grid(w)->setCellText(1, EntryWindow::CategoryColumn, QStringLiteral("餐饮"));
        QTest::mouseClick(saveButton(w), Qt::LeftButton);
        QTRY_COMPARE(storedRows(app.state().mainDb).size(), 1);
        // The record can be in the table before the window has finished its own follow-up; the
        // button being enabled again marks the end of the save.
        QTRY_VERIFY(saveButton(w)->isEnabled());
        QVERIFY(Messages::shown().isEmpty());
        QVERIFY(w.isVisible());
        // The list is now out of date, but the reload is put off until the window closes, so
        // entering many records does not reload it each time.
        QVERIFY(w.reloadOnClose());
        QCOMPARE(reload.size(), 0);
        QCOMPARE(grid(w)->cellText(1, EntryWindow::CategoryColumn), QString());
        // Emptying the grid for the next entry must spare the header in row 0.
        QCOMPARE(grid(w)->cellText(0, EntryWindow::CategoryColumn), QStringLiteral("收支类别"));
        // Five seconds of tolerance cover the time that passes between the reset and this check.
        QVERIFY(qAbs(dateBox->dateTime().secsTo(QDateTime::currentDateTime())) < 5);

        w.close();
        QCOMPARE(reload.size(), 1);
    }

    void yesAfterSaveGoesOnAndMarksReload() {
        TestApp app;
        app.signIn();
        EntryWindow w(app.state(), nullptr);
        w.show();
        QSignalSpy reload(&w, &EntryWindow::reloadRequested);
        grid(w)->setCellText(1, EntryWindow::CategoryColumn, QStringLiteral("餐饮"));
        Messages::presetAnswer(true);
        saveAndWait(w);
        QVERIFY(w.isVisible());
        // Going on leaves a reload owed, just as in continuous mode.
        QVERIFY(w.reloadOnClose());
        QCOMPARE(grid(w)->cellText(1, EntryWindow::CategoryColumn), QString());
        // Declining after the next save reloads once, at once.
        grid(w)->setCellText(1, EntryWindow::CategoryColumn, QStringLiteral("交通"));
        Messages::presetAnswer(false);
        saveAndWait(w);
        QVERIFY(!w.isVisible());
        // The reload owed from the first save and the one due for the second are sent as one.
        QCOMPARE(reload.size(), 1);
        QCOMPARE(storedRows(app.state().mainDb).size(), 2);
    }

    void closingWithoutSavingAsksForNoReload() {
        TestApp app;
        app.signIn();
        EntryWindow w(app.state(), nullptr);
        w.show();
        QSignalSpy reload(&w, &EntryWindow::reloadRequested);
        // Typed but never saved, so closing must neither store the row nor ask for a reload.
        grid(w)->setCellText(1, EntryWindow::CategoryColumn, QStringLiteral("餐饮"));
        w.close();
        QCOMPARE(reload.size(), 0);
        QCOMPARE(storedRows(app.state().mainDb).size(), 0);
    }

    void lockedTimeShowsTheTimeOfOpening() {
        TestApp app;
        app.signIn();
        // Set before the window is built, which then shows a fixed label in place of the date box.
        app.state().lockEntryTime = QStringLiteral("是");
        EntryWindow w(app.state(), nullptr);
        w.show();
        auto* label = w.findChild<QLabel*>(QStringLiteral("timeLabel"));
        QVERIFY(label->isVisible());
        QVERIFY(!w.findChild<QDateTimeEdit*>(QStringLiteral("dateBox"))->isVisible());
        // The label must hold a text that can be read back as a time, because that same time goes
        // into the record.
        const QDateTime shown = parseDateTime(label->text());
        QVERIFY(shown.isValid());
        QVERIFY(qAbs(shown.secsTo(QDateTime::currentDateTime())) < 5);
        QTest::qWait(1100); // the record takes the time of opening, not of saving
        grid(w)->setCellText(1, EntryWindow::CategoryColumn, QStringLiteral("餐饮"));
        Messages::presetAnswer(false);
        saveAndWait(w);
        // Times are stored to the second, so after waiting 1.1 seconds a record stamped on saving
        // would differ from the label.
        QCOMPARE(storedRows(app.state().mainDb).at(0).addtime, label->text());
    }

    void gridHasTheConfiguredRowsAndLayout() {
        TestApp app;
        app.signIn();
        // A row count of 5 gives a grid of 6 rows, as the header takes row 0.
        app.state().gridRows = 5;
        writeList(app.state(), ChoiceList::kCategories, QStringLiteral("餐饮\r\n交通"));
        writeList(app.state(), ChoiceList::kRemarks, QStringLiteral("午餐"));
        EntryWindow w(app.state(), nullptr);
        QCOMPARE(w.windowTitle(), QStringLiteral("添加新收支记录"));
        EditableGrid* g = grid(w);
        QCOMPARE(g->rowCount(), 6);
        QCOMPARE(g->columnCount(), 6);
        const QStringList headers{QStringLiteral("收支类别"), QStringLiteral("收入"),   QStringLiteral("支出"),
                                  QStringLiteral("收支账户"), QStringLiteral("经手人"), QStringLiteral("备注")};
        const int widths[] = {150, 100, 100, 130, 100, 180};
        for (int c = 0; c < 6; ++c) {
            // Ties each position to its header and width, so a change in the column order fails
            // here even if the other tests use the column constants throughout.
            QCOMPARE(g->cellText(0, c), headers[c]);
            QCOMPARE(g->columnWidth(c), widths[c]);
        }
        QCOMPARE(g->columnKind(EntryWindow::IncomeColumn), EditableGrid::CellKind::Text);
        QCOMPARE(g->columnKind(EntryWindow::HandlerColumn), EditableGrid::CellKind::DropDown);
        QCOMPARE(g->dropDownItems(EntryWindow::CategoryColumn),
                 (QStringList{QStringLiteral("餐饮"), QStringLiteral("交通")}));
        QCOMPARE(g->dropDownItems(EntryWindow::RemarkColumn), QStringList{QStringLiteral("午餐")});
        QVERIFY(g->dropDownItems(EntryWindow::AccountColumn).isEmpty()); // no list file
        const QStringList actions{QStringLiteral("计算器"),
                                  QString(),
                                  QStringLiteral("收支类别管理"),
                                  QStringLiteral("收支账户管理"),
                                  QStringLiteral("经手人管理"),
                                  QStringLiteral("常用备注管理"),
                                  QString(),
                                  QStringLiteral("清空表格")};
        QStringList texts;
        // A separator is recorded as an empty text, so the two groups of the tool bar and their
        // order are checked along with the names.
        for (QAction* a : w.findChild<QToolBar*>()->actions())
            texts.append(a->isSeparator() ? QString() : a->text());
        QCOMPARE(texts, actions);
    }

    void lunarLineFollowsTheDateBox() {
        TestApp app;
        app.signIn();
        EntryWindow w(app.state(), nullptr);
        auto* dateBox = w.findChild<QDateTimeEdit*>(QStringLiteral("dateBox"));
        QCOMPARE(dateBox->displayFormat(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // 10 February 2024 is Chinese New Year's Day, so the line must show the first day of the
        // first month and already the new year's name; a day earlier would still belong to the old
        // year.
        dateBox->setDateTime(QDateTime(QDate(2024, 2, 10), QTime(9, 0)));
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("lunarLine"))->text(),
                 QStringLiteral("甲辰（龙）年 正月 初一 星期六"));
    }

    void everyInsertFailingIsReported() {
        TestApp app;
        app.signIn();
        AppState& state = app.state();
        // ABORT undoes only the failing INSERT and leaves an open transaction in place, unlike the
        // ROLLBACK used in the next test. No insert can succeed while this trigger exists.
        QVERIFY(state.mainDb.exec(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON main_zvrk BEGIN SELECT RAISE(ABORT, 'read only'); END")));
        EntryWindow w(state, nullptr);
        w.show();
        QSignalSpy reload(&w, &EntryWindow::reloadRequested);
        grid(w)->setCellText(1, EntryWindow::CategoryColumn, QStringLiteral("餐饮"));
        // No answer is preset, because this save must end with an error and not with the question.
        saveAndWait(w);
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().at(0).kind, Messages::Kind::Error);
        // The controls locked during a save must be released after a failure too, or the user
        // could not try again.
        QVERIFY(saveButton(w)->isEnabled());
        QVERIFY(w.findChild<QToolBar*>()->isEnabled());
        QVERIFY(w.findChild<QDateTimeEdit*>(QStringLiteral("dateBox"))->isEnabled());
        QCOMPARE(grid(w)->cellText(1, EntryWindow::CategoryColumn), QStringLiteral("餐饮")); // kept for a retry
        QVERIFY(w.isVisible());
        // Nothing was stored, so the list is still right and closing must not reload it.
        QVERIFY(!w.reloadOnClose());
        w.close();
        QCOMPARE(reload.size(), 0);
    }

    // The disk fills up in the middle of the batch: SQLite rolls it all back. The grid stays,
    // and saving it again once there is room stores every row exactly once.
    void rolledBackSaveKeepsTheGridAndRetriesOnce() {
        TestApp app;
        app.signIn();
        AppState& state = app.state();
        // Lets the first row in and fails on the second. ROLLBACK ends the whole transaction, so
        // the first row is lost as well, and any later INSERT would be committed by itself.
        QVERIFY(state.mainDb.exec(QStringLiteral("CREATE TRIGGER full BEFORE INSERT ON main_zvrk WHEN new.lb = '房租' "
                                                 "BEGIN SELECT RAISE(ROLLBACK, 'database or disk is full'); END")));
        EntryWindow w(state, nullptr);
        w.show();
        const QStringList categories = {QStringLiteral("餐饮"), QStringLiteral("房租"), QStringLiteral("交通")};
        for (int row = 0; row < categories.size(); ++row)
            grid(w)->setCellText(row + 1, EntryWindow::CategoryColumn, categories.at(row));
        saveAndWait(w);
        QCOMPARE(Messages::shown().last().kind, Messages::Kind::Error);
        // Zero also proves that the third row was not written after the rollback; if it had been,
        // the retry would store it twice.
        QCOMPARE(storedRows(state.mainDb).size(), 0);
        QCOMPARE(grid(w)->cellText(3, EntryWindow::CategoryColumn), QStringLiteral("交通"));

        // Removing the trigger stands for the disk having room again; the grid is not touched in
        // between.
        QVERIFY(state.mainDb.exec(QStringLiteral("DROP TRIGGER full")));
        Messages::presetAnswer(false); // no further records
        saveAndWait(w);
        QCOMPARE(Messages::shown().last().kind, Messages::Kind::YesNo);
        QCOMPARE(Messages::shown().last().text, QStringLiteral("已保存成功 3 个记录，是否继续添加新收支记录？"));
        QStringList stored;
        for (const auto& row : storedRows(state.mainDb))
            stored << row.lb;
        // Each category once and in grid order: nothing is left over from the first try and
        // nothing is missing.
        QCOMPARE(stored, categories);
    }

    void clearGridAsksFirst() {
        TestApp app;
        app.signIn();
        EntryWindow w(app.state(), nullptr);
        auto* clear = w.findChild<QAction*>(QStringLiteral("clearGridAction"));
        grid(w)->setCellText(3, EntryWindow::RemarkColumn, QStringLiteral("备忘"));
        Messages::presetAnswer(false);
        // The first click is declined and must change nothing; the same action, agreed to below,
        // then empties the cell.
        clear->trigger();
        QCOMPARE(grid(w)->cellText(3, EntryWindow::RemarkColumn), QStringLiteral("备忘"));
        Messages::presetAnswer(true);
        clear->trigger();
        QCOMPARE(grid(w)->cellText(3, EntryWindow::RemarkColumn), QString());
        QCOMPARE(grid(w)->cellText(0, EntryWindow::RemarkColumn), QStringLiteral("备注"));
        // Both clicks must have asked, the declined one and the accepted one.
        QCOMPARE(Messages::shown().size(), 2);
        QCOMPARE(Messages::shown().at(0).text,
                 QStringLiteral("清空表格后无法恢复当前已录入的数据，确定要清空当前表格吗？"));
    }

    void listEditorReloadsTheListsAndKeepsTheCells() {
        TestApp app;
        app.signIn();
        AppState& state = app.state();
        writeList(state, ChoiceList::kAccounts, QStringLiteral("现金"));
        EntryWindow w(state, nullptr);
        w.show();
        grid(w)->setCellText(1, EntryWindow::AccountColumn, QStringLiteral("信用卡"));
        // Stands in for the user: changes the list while the editor is open, then closes it.
        QTimer::singleShot(0, this, [&state] {
            ChoiceList::writeText(state, ChoiceList::kAccounts, QStringLiteral("现金\r\n银行卡"));
            if (QWidget* editor = QApplication::activeModalWidget())
                editor->close();
        });
        w.findChild<QAction*>(QStringLiteral("accountListAction"))->trigger();
        QCOMPARE(state.choiceListName, ChoiceList::kAccounts);
        QCOMPARE(grid(w)->dropDownItems(EntryWindow::AccountColumn),
                 (QStringList{QStringLiteral("现金"), QStringLiteral("银行卡")}));
        // The cell's text is in neither the old nor the new list; reloading the choices must not
        // touch what has been entered.
        QCOMPARE(grid(w)->cellText(1, EntryWindow::AccountColumn), QStringLiteral("信用卡"));

        w.findChild<QAction*>(QStringLiteral("calculatorAction"))->trigger();
        // In test mode the request is only read back here; the exact list also shows that nothing
        // else was launched.
        QCOMPARE(Launcher::requests(), QStringList{QStringLiteral("calculator")});
    }
};

QTEST_MAIN(TestEntryWindow)
#include "TestEntryWindow.moc"
