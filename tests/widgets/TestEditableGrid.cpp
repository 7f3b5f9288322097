/*
 * Checks EditableGrid through its own calls and through the QTableWidget that table() returns. The
 * grid counts its header as row 0, so grid row r is table row r - 1, and the tests move between
 * both counts. Tests that open an editor show the grid first and wait until it is exposed. They
 * then edit through editCell() or a key press and read the outcome from cellText() and, in most
 * cases, from the editingEnded signal, whose arguments are the row and column in grid counting.
 */
#include "widgets/EditableGrid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

// The editor open on the current cell.
template <typename Editor> Editor* openEditor(const EditableGrid& grid) {
    // Qt returns the open editor of a cell as its index widget. The result is null when no editor
    // is open or when it is of another type, so the callers check it before use.
    return qobject_cast<Editor*>(grid.table()->indexWidget(grid.table()->currentIndex()));
}

class TestEditableGrid : public QObject {
    Q_OBJECT
private slots:
    void rowZeroIsTheHeaderAndCellsReadEmpty() {
        EditableGrid grid;
        grid.setColumnCount(3);
        grid.setRowCount(6);
        QCOMPARE(grid.rowCount(), 6);
        QCOMPARE(grid.table()->rowCount(), 5); // data rows only; row 0 is the fixed header
        grid.setCellText(0, 1, QStringLiteral("收入"));
        grid.setCellText(5, 2, QStringLiteral("末行"));
        QCOMPARE(grid.cellText(0, 1), QStringLiteral("收入"));
        QCOMPARE(grid.table()->horizontalHeaderItem(1)->text(), QStringLiteral("收入"));
        QCOMPARE(grid.cellText(5, 2), QStringLiteral("末行"));
        // Grid row 5 is table row 4, the last of the five data rows.
        QCOMPARE(grid.table()->item(4, 2)->text(), QStringLiteral("末行"));
        // An empty row reads as empty text in every column; so do rows and headers never written.
        for (int c = 0; c < 3; ++c)
            QCOMPARE(grid.cellText(3, c), QString());
        QCOMPARE(grid.cellText(0, 0), QString());
        QCOMPARE(grid.table()->horizontalHeaderItem(0)->text(), QString()); // not the column number
        // Rows beyond the count do not exist.
        grid.setCellText(6, 0, QStringLiteral("x"));
        // With six rows the last valid index is 5, so the write to row 6 must be dropped instead
        // of adding a row.
        QCOMPARE(grid.cellText(6, 0), QString());

        // Clearing empties the header and data texts but must keep the size of the grid.
        grid.clear();
        QCOMPARE(grid.cellText(0, 1), QString());
        QCOMPARE(grid.cellText(5, 2), QString());
        QCOMPARE(grid.rowCount(), 6);
    }

    void centreBlockCentresLaterTypedText() {
        EditableGrid grid;
        grid.setColumnCount(2);
        grid.setRowCount(4);
        grid.setCellText(0, 0, QStringLiteral("h"));
        // The block runs from grid row 0 to 3 and column 0 to 1, which takes in the header and all
        // three data rows.
        grid.centreBlock(0, 0, 3, 1);
        // The text goes in through the model, past setCellText(), into a cell that has had no text
        // so far. The alignment must therefore also hold for cells filled after centreBlock().
        // Table row 2 is grid row 3.
        grid.table()->model()->setData(grid.table()->model()->index(2, 1), QStringLiteral("typed"));
        QTableWidgetItem* typed = grid.table()->item(2, 1);
        QVERIFY(typed);
        QCOMPARE(Qt::Alignment(typed->textAlignment()), Qt::Alignment(Qt::AlignCenter));
        QCOMPARE(grid.cellText(3, 1), QStringLiteral("typed"));
        QCOMPARE(Qt::Alignment(grid.table()->horizontalHeaderItem(0)->textAlignment()), Qt::Alignment(Qt::AlignCenter));
    }

    void settingTheKindEmptiesTheItemList() {
        EditableGrid grid;
        grid.setColumnCount(2);
        grid.setColumnKind(1, EditableGrid::CellKind::DropDown);
        grid.addDropDownItem(1, QStringLiteral("餐饮"));
        grid.addDropDownItem(1, QStringLiteral("交通"));
        QCOMPARE(grid.dropDownItems(1), (QStringList{QStringLiteral("餐饮"), QStringLiteral("交通")}));
        // Setting the same kind again must still drop the list; otherwise the new item would come
        // third, after the two old ones.
        grid.setColumnKind(1, EditableGrid::CellKind::DropDown);
        grid.addDropDownItem(1, QStringLiteral("工资"));
        QCOMPARE(grid.dropDownItems(1), QStringList{QStringLiteral("工资")});
        // A column whose kind was never set counts as text.
        QCOMPARE(grid.columnKind(0), EditableGrid::CellKind::Text);
    }

    void dropDownCellOffersItsListAndKeepsTypedText() {
        EditableGrid grid;
        grid.setColumnCount(2);
        grid.setRowCount(3);
        grid.setColumnKind(0, EditableGrid::CellKind::DropDown);
        grid.addDropDownItem(0, QStringLiteral("餐饮"));
        grid.addDropDownItem(0, QStringLiteral("交通"));
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QSignalSpy ended(&grid, &EditableGrid::editingEnded);

        grid.editCell(2, 0);
        auto* box = openEditor<QComboBox>(grid);
        QVERIFY(box);
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->itemText(1), QStringLiteral("交通"));
        // Picking from the list finishes the edit at once.
        box->setCurrentIndex(1);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so the test emits it itself.
        emit box->activated(1);
        // QTRY_COMPARE keeps processing events while it waits, so the edit may also end in a later
        // event.
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(grid.cellText(2, 0), QStringLiteral("交通"));
        // The signal reports grid row 2, although the cell is in table row 1.
        QCOMPARE(ended.at(0).at(0).toInt(), 2);
        QCOMPARE(ended.at(0).at(1).toInt(), 0);
        QCOMPARE(grid.currentRow(), 2);
        QCOMPARE(grid.currentColumn(), 0);

        // Text that is not in the list is kept as typed; committing from outside ends the edit once.
        grid.editCell(1, 0);
        box = openEditor<QComboBox>(grid);
        QVERIFY(box);
        box->setEditText(QStringLiteral("红包"));
        grid.commitEdit();
        QCOMPARE(grid.cellText(1, 0), QStringLiteral("红包"));
        // One event from the pick above and exactly one from this commit.
        QCOMPARE(ended.size(), 2);
        QCOMPARE(ended.at(1).at(0).toInt(), 1);
        grid.commitEdit(); // nothing open: no further event
        QCOMPARE(ended.size(), 2);
    }

    void typingReplacesTheCellText_data() {
        // Column 0 is made a drop-down in the test and column 1 stays text, so both kinds of
        // editor run through the same steps.
        QTest::addColumn<int>("column");
        QTest::newRow("drop-down") << 0;
        QTest::newRow("text") << 1;
    }
    void typingReplacesTheCellText() {
        QFETCH(int, column);
        EditableGrid grid;
        grid.setColumnCount(2);
        grid.setRowCount(3);
        grid.setColumnKind(0, EditableGrid::CellKind::DropDown);
        grid.addDropDownItem(0, QStringLiteral("餐饮"));
        grid.setCellText(1, column, QStringLiteral("abc"));
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.table()->setFocus();
        // Table row 0 is grid row 1, the cell that holds "abc".
        grid.table()->setCurrentCell(0, column);
        // The key goes to the table, not to an editor, so the key press itself has to open one. An
        // editor that kept the old text would leave something like "abcx" instead of "x".
        QTest::keyClick(grid.table(), Qt::Key_X);
        QVERIFY(grid.table()->indexWidget(grid.table()->currentIndex()));
        grid.commitEdit();
        QCOMPARE(grid.cellText(1, column), QStringLiteral("x"));
    }

    void textCellEndsEditOnceOnEnter() {
        EditableGrid grid;
        grid.setColumnCount(2);
        grid.setRowCount(3);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QSignalSpy ended(&grid, &EditableGrid::editingEnded);
        grid.editCell(1, 1);
        auto* edit = openEditor<QLineEdit>(grid);
        QVERIFY(edit);
        // The expression must be stored as typed, not worked out to 36.
        edit->setText(QStringLiteral("12*3"));
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(grid.cellText(1, 1), QStringLiteral("12*3"));
        QCOMPARE(ended.at(0).at(0).toInt(), 1);
        QCOMPARE(ended.at(0).at(1).toInt(), 1);
    }
};

QTEST_MAIN(TestEditableGrid)
#include "TestEditableGrid.moc"
