/*
 * A grid whose row 0 is the header and whose rows from 1 on are the table's, so grid row r is
 * table row r - 1 throughout. The delegate asks the grid for a column's kind and builds the
 * matching editor; the table remembers which editor is open and on which cell. When that editor
 * closes, the table calls noteEditEnded(), which stores the cell and emits editingEnded.
 * currentRow() and currentColumn() then report that cell ahead of the table's selection.
 */
#include "widgets/EditableGrid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

// The table itself: tracks the open editor so that the end of every edit is seen exactly once,
// whether the delegate closes it (Enter, Tab, focus out, Esc) or the grid commits it.
class GridTable : public QTableWidget {
public:
    explicit GridTable(EditableGrid* grid) : QTableWidget(grid), m_grid(grid) {}
    using QTableWidget::edit;

    // Read by the delegate while an editor is being created. AllEditTriggers is what Qt's
    // edit(index) passes, so a cell opened through editCell() drops its list too.
    bool opensByMouse() const {
        return m_trigger == DoubleClicked || m_trigger == SelectedClicked || m_trigger == AllEditTriggers;
    }

    // Does nothing without an open editor. The data is committed first, since closing alone would
    // drop the typed text.
    void commitOpenEditor() {
        if (!m_editor || state() != EditingState)
            return;
        // A copy, because closeEditor() clears m_editor.
        QWidget* editor = m_editor;
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
        const EditTrigger before = m_trigger;
        // Set before the base call, which runs the delegate's createEditor() and with it
        // opensByMouse(). If no editor opens, the former trigger is put back, so an editor still
        // open keeps its own.
        m_trigger = trigger;
        const bool opened = QTableWidget::edit(index, trigger, event);
        if (opened && state() == EditingState) {
            m_editor = indexWidget(index);
            m_index = index;
        } else {
            m_trigger = before;
        }
        return opened;
    }

    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        const bool tracked = editor && editor == m_editor;
        // Copied before m_index is reset. Being persistent, it follows the cell when rows move and
        // turns invalid when the cell is removed; then no end is reported.
        const QPersistentModelIndex index = m_index;
        // Cleared before the base call: clearing afterwards would forget an editor that the call
        // opens on the next cell, and a repeated close of the same widget would be reported twice.
        if (tracked) {
            m_editor = nullptr;
            m_index = QPersistentModelIndex();
        }
        // May open the editor of the next cell (Tab); that one is tracked afresh by edit().
        QTableWidget::closeEditor(editor, hint);
        if (tracked && index.isValid())
            m_grid->noteEditEnded(index.row(), index.column());
    }

private:
    EditableGrid* m_grid;
    QPointer<QWidget> m_editor;
    QPersistentModelIndex m_index;
    EditTrigger m_trigger = NoEditTriggers;
};

namespace {

// Editors by column kind: a line edit for text, a filtered line edit for numbers, and an editable
// combo box for drop-down columns (typed text that is not in the list is kept as typed).
class GridDelegate : public QStyledItemDelegate {
public:
    // The table is the QObject parent and deletes the delegate; the grid is only asked for column
    // kinds and items.
    GridDelegate(EditableGrid* grid, GridTable* table) : QStyledItemDelegate(table), m_grid(grid), m_table(table) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        switch (m_grid->columnKind(index.column())) {
        case EditableGrid::CellKind::DropDown: {
            auto* box = new QComboBox(parent);
            box->setEditable(true);
            // Typed text goes to the cell but is not added to the list.
            box->setInsertPolicy(QComboBox::NoInsert);
            box->setMaxVisibleItems(15);
            box->addItems(m_grid->dropDownItems(index.column()));
            box->lineEdit()->setAlignment(Qt::AlignCenter);
            // Picking from the list finishes the edit at once, like pressing Enter.
            QObject::connect(box, &QComboBox::activated, box, [this, box] {
                // createEditor() is const, while the signals are not.
                auto* self = const_cast<GridDelegate*>(this);
                // Commit comes before close, as closing alone does not store the picked text.
                emit self->commitData(box);
                emit self->closeEditor(box, QAbstractItemDelegate::NoHint);
            });
            // The popup waits for the event loop, because the view has not yet placed the box
            // while createEditor() runs. With the box as context, the call lapses if the editor is
            // gone by then.
            if (m_table->opensByMouse())
                QTimer::singleShot(0, box, &QComboBox::showPopup);
            return box;
        }
        case EditableGrid::CellKind::Number: {
            auto* edit = new QLineEdit(parent);
            edit->setAlignment(Qt::AlignCenter);
            // The pattern takes a sign, digits and one point, but no exponent or comma. Unfinished
            // entries such as "-", "12." or an empty text also match, so a cell of this kind need
            // not hold a complete number.
            edit->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-+]?[0-9]*\\.?[0-9]*")), edit));
            return edit;
        }
        case EditableGrid::CellKind::Text:
            break;
        }
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setAlignment(Qt::AlignCenter);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            const QString text = index.data(Qt::EditRole).toString();
            // The matching entry is selected so that the list opens on it. The edit text is set
            // afterwards: for a text not in the list, the box would otherwise show its first item.
            const int found = box->findText(text, Qt::MatchExactly);
            if (found >= 0)
                box->setCurrentIndex(found);
            box->setEditText(text);
            // A key that opens the cell replaces its text, as in a text cell.
            box->lineEdit()->selectAll();
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // The text is stored, not the list index, which keeps entries that are not in the
            // list.
            model->setData(index, box->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    EditableGrid* m_grid;
    GridTable* m_table;
};

} // namespace

EditableGrid::EditableGrid(QWidget* parent) : QWidget(parent), m_table(new GridTable(this)) {
    m_table->setObjectName(QStringLiteral("gridTable"));
    m_table->setItemDelegate(new GridDelegate(this, m_table));
    // Moving the selection alone opens no editor; it takes a double click, a click on the selected
    // cell, the edit key or typing.
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                             QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_table->setWordWrap(false);
    m_table->horizontalHeader()->setSectionsClickable(false);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_table->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_table->verticalHeader()->setDefaultSectionSize(24);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
}

QTableWidget* EditableGrid::table() const {
    return m_table;
}

// clearContents() leaves the headers, so row 0 is emptied separately. Size, column kinds and
// drop-down items stay.
void EditableGrid::clear() {
    m_table->clearContents();
    for (int c = 0; c < m_table->columnCount(); ++c)
        setCellText(0, c, QString());
}

// n includes the header: 10 gives 9 table rows. Both 0 and 1 leave only the header, and rowCount()
// then returns 1.
void EditableGrid::setRowCount(int n) {
    m_table->setRowCount(qMax(0, n - 1));
}

int EditableGrid::rowCount() const {
    return m_table->rowCount() + 1;
}

// Only added columns get an empty header: going from 3 to 5 sets columns 3 and 4 and keeps the
// texts of 0 to 2. A negative n counts as 0.
void EditableGrid::setColumnCount(int n) {
    const int before = m_table->columnCount();
    m_table->setColumnCount(qMax(0, n));
    // An unset header item would show the column number instead of an empty header cell.
    for (int c = before; c < n; ++c)
        setCellText(0, c, QString());
}

int EditableGrid::columnCount() const {
    return m_table->columnCount();
}

void EditableGrid::setColumnWidth(int column, int pixels) {
    m_table->setColumnWidth(column, pixels);
}

int EditableGrid::columnWidth(int column) const {
    return m_table->columnWidth(column);
}

// A cell outside the grid is ignored. An existing item is reused, so the alignment set by
// centreBlock() survives a new text.
void EditableGrid::setCellText(int row, int column, const QString& text) {
    if (row < 0 || column < 0 || column >= m_table->columnCount() || row >= rowCount())
        return;
    if (row == 0) {
        if (QTableWidgetItem* header = m_table->horizontalHeaderItem(column))
            header->setText(text);
        else
            m_table->setHorizontalHeaderItem(column, new QTableWidgetItem(text));
        return;
    }
    if (QTableWidgetItem* item = m_table->item(row - 1, column))
        item->setText(text);
    else
        m_table->setItem(row - 1, column, new QTableWidgetItem(text));
}

// An unset cell or one outside the grid gives an empty text, since the table has no item there.
QString EditableGrid::cellText(int row, int column) const {
    if (row == 0) {
        const QTableWidgetItem* header = m_table->horizontalHeaderItem(column);
        return header ? header->text() : QString();
    }
    const QTableWidgetItem* item = m_table->item(row - 1, column);
    return item ? item->text() : QString();
}

// Both corners are included and cut to the grid. Rows 0 to 2 cover the header and table rows 0 and
// 1; a block wholly past the last row or column changes nothing.
void EditableGrid::centreBlock(int firstRow, int firstColumn, int lastRow, int lastColumn) {
    firstRow = qMax(0, firstRow);
    firstColumn = qMax(0, firstColumn);
    lastRow = qMin(lastRow, rowCount() - 1);
    lastColumn = qMin(lastColumn, columnCount() - 1);
    for (int c = firstColumn; c <= lastColumn; ++c) {
        if (firstRow == 0) {
            if (QTableWidgetItem* header = m_table->horizontalHeaderItem(c))
                header->setTextAlignment(Qt::AlignCenter);
        }
        for (int r = qMax(1, firstRow); r <= lastRow; ++r) {
            QTableWidgetItem* item = m_table->item(r - 1, c);
            if (!item) {
                // Created now, so that text typed later into the cell is centred too.
                item = new QTableWidgetItem;
                m_table->setItem(r - 1, c, item);
            }
            item->setTextAlignment(Qt::AlignCenter);
        }
    }
}

// Drops the column's drop-down items, so the kind must be set before addDropDownItem() fills the
// list.
void EditableGrid::setColumnKind(int column, CellKind kind) {
    m_kinds.insert(column, kind);
    m_items.remove(column);
}

// A column without a set kind is Text.
EditableGrid::CellKind EditableGrid::columnKind(int column) const {
    return m_kinds.value(column, CellKind::Text);
}

// Does not change the kind, and keeps duplicates. The items are read when an editor is created, so
// one already open does not show the addition.
void EditableGrid::addDropDownItem(int column, const QString& text) {
    m_items[column].append(text);
}

QStringList EditableGrid::dropDownItems(int column) const {
    return m_items.value(column);
}

// The cell of the last ended edit wins, even if the selection has moved on since. Otherwise the
// selected table row is shifted past the header, 4 becoming 5, and -1 means no current cell.
int EditableGrid::currentRow() const {
    if (m_lastRow >= 0)
        return m_lastRow;
    return m_table->currentRow() >= 0 ? m_table->currentRow() + 1 : -1;
}

int EditableGrid::currentColumn() const {
    // Tests the row, as currentRow() does, so that both report the same cell.
    return m_lastRow >= 0 ? m_lastColumn : m_table->currentColumn();
}

// Closes the editor as well, so editingEnded is emitted before this returns.
void EditableGrid::commitEdit() {
    m_table->commitOpenEditor();
}

// The header row and cells outside the grid are ignored.
void EditableGrid::editCell(int row, int column) {
    if (row < 1 || row >= rowCount() || column < 0 || column >= columnCount())
        return;
    const QModelIndex index = m_table->model()->index(row - 1, column);
    m_table->setCurrentIndex(index);
    m_table->edit(index);
}

// Also reached when Esc discards the input, so editingEnded does not mean that the text changed.
// The position is stored before the signal, so that a slot calling currentRow() gets this cell.
// After Tab, the next cell's editor may already be open by then.
void EditableGrid::noteEditEnded(int tableRow, int column) {
    m_lastRow = tableRow + 1;
    m_lastColumn = column;
    emit editingEnded(m_lastRow, m_lastColumn);
}
