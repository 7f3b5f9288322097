/*
 * Collects new records in a grid and inserts them on a worker thread, so that the window stays
 * responsive. Row 0 of the grid holds the headers and the data starts at row 1. save() checks and
 * copies the rows, keeps them in m_saving and starts the insert; m_saveWatcher then calls
 * saveFinished() on the window's own thread. While the watcher runs, a second save and closing the
 * window are both refused. After a successful save the window either starts over with an empty
 * grid or closes, and the request to reload the main list is sent once, at closing.
 */
#include "journal/EntryWindow.h"

#include "calendar/LunarDateLine.h"
#include "expr/AmountExpression.h"
#include "storage/AppState.h"
#include "storage/ChoiceList.h"
#include "storage/ChoiceListEditor.h"
#include "storage/DateTimeText.h"
#include "storage/NumberText.h"
#include "storage/OperationLog.h"
#include "widgets/EditableGrid.h"
#include "widgets/Launcher.h"
#include "widgets/Messages.h"
#include "storage/WorkerPool.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

const QString kLunarPattern = QStringLiteral("%Y（%S）年 %M %D");

struct ColumnLayout {
    const char16_t* header;
    int width;
    bool dropDown;
};

// The position here is the grid column, so the order must match EntryWindow::Column: buildGrid()
// sets columns up by position, while save() reads them by the enum. A column marked as a drop-down
// also needs its case in listOfColumn().
const ColumnLayout kColumns[] = {
    {u"收支类别", 150, true}, {u"收入", 100, false},  {u"支出", 100, false},
    {u"收支账户", 130, true}, {u"经手人", 100, true}, {u"备注", 180, true},
};

// The list behind each drop-down column.
QString listOfColumn(int column) {
    // The amount columns end in the default case with an empty name. reloadDropDownLists() skips
    // them by their dropDown flag and never asks for it.
    switch (column) {
    case EntryWindow::CategoryColumn:
        return ChoiceList::kCategories;
    case EntryWindow::AccountColumn:
        return ChoiceList::kAccounts;
    case EntryWindow::HandlerColumn:
        return ChoiceList::kHandlers;
    case EntryWindow::RemarkColumn:
        return ChoiceList::kRemarks;
    default:
        return {};
    }
}

} // namespace

EntryWindow::EntryWindow(AppState& state, QWidget* parent) : QDialog(parent), m_state(state) {
    setWindowTitle(QStringLiteral("添加新收支记录"));
    setModal(true);
    resize(830, 600);

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("entryToolBar"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto addAction = [this](const QString& text, const char* name) {
        QAction* action = m_toolBar->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    connect(addAction(QStringLiteral("计算器"), "calculatorAction"), &QAction::triggered, this,
            [this] { Launcher::startCalculator(this); });
    m_toolBar->addSeparator();
    connect(addAction(QStringLiteral("收支类别管理"), "categoryListAction"), &QAction::triggered, this,
            [this] { openListEditor(ChoiceList::kCategories); });
    connect(addAction(QStringLiteral("收支账户管理"), "accountListAction"), &QAction::triggered, this,
            [this] { openListEditor(ChoiceList::kAccounts); });
    connect(addAction(QStringLiteral("经手人管理"), "handlerListAction"), &QAction::triggered, this,
            [this] { openListEditor(ChoiceList::kHandlers); });
    connect(addAction(QStringLiteral("常用备注管理"), "remarkListAction"), &QAction::triggered, this,
            [this] { openListEditor(ChoiceList::kRemarks); });
    m_toolBar->addSeparator();
    connect(addAction(QStringLiteral("清空表格"), "clearGridAction"), &QAction::triggered, this,
            &EntryWindow::askClearGrid);

    m_grid = new EditableGrid(this);
    m_grid->setObjectName(QStringLiteral("entryGrid"));
    // Amounts are worked out as soon as a cell is left, so the user sees the result before saving
    // and save() only has to check it.
    connect(m_grid, &EditableGrid::editingEnded, this, &EntryWindow::evaluateAmountCell);

    // Made even when the time is locked, because save() takes the time of the records from this
    // box in both cases.
    m_dateBox = new QDateTimeEdit(QDateTime::currentDateTime(), this);
    m_dateBox->setObjectName(QStringLiteral("dateBox"));
    m_dateBox->setDisplayFormat(kDateTimeDisplayFormat);
    m_dateBox->setCalendarPopup(true);
    m_timeLabel = new QLabel(this);
    m_timeLabel->setObjectName(QStringLiteral("timeLabel"));
    m_lunarLine = new QLabel(this);
    m_lunarLine->setObjectName(QStringLiteral("lunarLine"));
    m_continuousBox = new QCheckBox(QStringLiteral("连续记账"), this);
    m_continuousBox->setObjectName(QStringLiteral("continuousBox"));
    m_saveButton = new QPushButton(QStringLiteral("确定添加"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    // Enter in the grid must not save the window.
    m_saveButton->setAutoDefault(false);
    m_saveButton->setMinimumWidth(100);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_dateBox);
    bottom->addWidget(m_timeLabel);
    bottom->addSpacing(12);
    bottom->addWidget(m_lunarLine);
    bottom->addStretch(1);
    bottom->addWidget(m_continuousBox);
    bottom->addSpacing(12);
    bottom->addWidget(m_saveButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 6);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_grid, 1);
    layout->addLayout(bottom);

    // With the time locked the records take the time of opening (or of the last save).
    const bool locked = isOn(m_state.lockEntryTime);
    // Exactly one of the two is visible. The hidden box keeps its value and still supplies the
    // time.
    m_dateBox->setVisible(!locked);
    m_timeLabel->setVisible(locked);

    buildGrid();
    connect(m_dateBox, &QDateTimeEdit::dateTimeChanged, this, &EntryWindow::updateLunarLine);
    // The box got its time before the signal was connected, so the first texts have to be set by
    // hand.
    updateLunarLine();

    connect(m_saveButton, &QPushButton::clicked, this, &EntryWindow::save);
    // Connected before any future is set, so no finished signal can be missed.
    connect(&m_saveWatcher, &QFutureWatcher<RecordStore::InsertResult>::finished, this, &EntryWindow::saveFinished);
}

// Throws the typed cells away and sets up an empty grid. Used at opening, after a save that goes
// on, and for clearing. The row count is read from the state each time, so a changed setting takes
// effect at the next rebuild.
void EntryWindow::buildGrid() {
    // An edit still open is ended before the cells it belongs to are cleared.
    m_grid->commitEdit();
    // A hand-edited "表格行数" that is not a number reads as 0: the grid then has no data rows.
    const int rows = qMax(0, m_state.gridRows);
    m_grid->clear();
    m_grid->setColumnCount(int(std::size(kColumns)));
    // One row more for the headers: a setting of 20 gives 21 grid rows with data in 1 to 20, and a
    // negative one gives the header row alone.
    m_grid->setRowCount(rows + 1);
    for (int c = 0; c < int(std::size(kColumns)); ++c) {
        m_grid->setColumnWidth(c, kColumns[c].width);
        m_grid->setCellText(0, c, QString::fromUtf16(kColumns[c].header));
    }
    m_grid->centreBlock(0, 0, rows, int(std::size(kColumns)) - 1);
    m_grid->setColumnKind(IncomeColumn, EditableGrid::CellKind::Text);
    m_grid->setColumnKind(ExpenseColumn, EditableGrid::CellKind::Text);
    reloadDropDownLists();
}

// Also runs alone after a list was edited, so the new choices appear without a rebuild of the
// grid.
void EntryWindow::reloadDropDownLists() {
    for (int c = 0; c < int(std::size(kColumns)); ++c) {
        if (!kColumns[c].dropDown)
            continue;
        m_grid->setColumnKind(c, EditableGrid::CellKind::DropDown);
        for (const QString& item : readChoiceList(m_state, listOfColumn(c)))
            m_grid->addDropDownItem(c, item);
    }
}

// Reads the box instead of taking the signal's value, so the constructor can call it directly as
// well.
void EntryWindow::updateLunarLine() {
    // The time label stands for the date box when the time is locked, so it follows the box too.
    m_timeLabel->setText(formatDateTime(m_dateBox->dateTime()));
    m_lunarLine->setText(lunarDateLine(m_dateBox->dateTime(), kLunarPattern));
}

void EntryWindow::evaluateAmountCell(int row, int column) {
    // Every ended edit arrives here, those of the header row and of the text columns too; only
    // amounts are evaluated.
    if (row < 1 || (column != IncomeColumn && column != ExpenseColumn))
        return;
    const QString text = m_grid->cellText(row, column);
    const QString result = EvaluateAmount(text);
    // Written back only when the evaluation changed something, so a plain number is left alone.
    if (result != text)
        m_grid->setCellText(row, column, result);
}

void EntryWindow::openListEditor(const QString& listName) {
    // The name reaches the editor through the shared state and must be set before the editor is
    // built.
    m_state.choiceListName = listName;
    ChoiceListEditor editor(m_state, this);
    editor.exec();
    reloadDropDownLists();
}

void EntryWindow::askClearGrid() {
    if (Messages::askYesNo(this, QStringLiteral("清空表格后无法恢复当前已录入的数据，确定要清空当前表格吗？")))
        buildGrid();
}

void EntryWindow::save() {
    // m_saving and the watcher have room for one save at a time.
    if (m_saveWatcher.isRunning())
        return;
    // A cell still being edited counts with its text, its amount already evaluated.
    m_saveButton->setFocus();
    m_grid->commitEdit();
    // Only the first row must have a category; a later row may lack it as long as another cell
    // besides the handler is filled. This check also ensures that at least one row goes to the
    // worker, which saveFinished() relies on.
    if (m_grid->cellText(1, CategoryColumn).isEmpty()) {
        Messages::notice(this, QStringLiteral("请先输入收支的项目再保存！"));
        return;
    }

    QVector<RecordTexts> rows;
    rows.reserve(m_grid->rowCount());
    for (int r = 1; r < m_grid->rowCount(); ++r) {
        RecordTexts row{m_grid->cellText(r, CategoryColumn), m_grid->cellText(r, IncomeColumn),
                        m_grid->cellText(r, ExpenseColumn),  m_grid->cellText(r, AccountColumn),
                        m_grid->cellText(r, HandlerColumn),  m_grid->cellText(r, RemarkColumn)};
        // The handler alone does not make a record.
        if (row.category.isEmpty() && row.income.isEmpty() && row.expense.isEmpty() && row.account.isEmpty() &&
            row.remark.isEmpty())
            continue;
        // A cell the evaluation left as typed ("1.2.3") would be stored as text in a number column.
        const bool incomeBad = !row.income.isEmpty() && !isAmountNumber(row.income);
        // Empty amounts are let through. One bad cell stops the whole save before anything is
        // stored: "1.2.3" as the expense of data row 3 is reported as 第 3 行 with 支出. When both
        // amounts of a row are bad, the income is named.
        if (incomeBad || (!row.expense.isEmpty() && !isAmountNumber(row.expense))) {
            Messages::notice(this, QStringLiteral("第 %1 行的%2金额无法计算，请检查输入的金额！")
                                       .arg(r)
                                       .arg(incomeBad ? QStringLiteral("收入") : QStringLiteral("支出")));
            return;
        }
        rows.append(row);
    }
    setControlsEnabled(false);

    const QString addtime = formatDateTime(m_dateBox->dateTime());
    // The ids and the count are not known yet; saveFinished() fills them in from the worker's
    // result.
    m_saving = RecordsAdded{addtime, rows, {}, 0};
    // The worker gets copies only and opens its own Database from the file, so it shares neither
    // the window nor the connection of m_state.mainDb with this thread.
    const DatabaseFile file = m_state.mainDb.file();
    const qint64 ledgerId = m_state.ledgerId;
    m_saveWatcher.setFuture(QtConcurrent::run(workerPool(), [file, ledgerId, addtime, rows] {
        Database db(file);
        return RecordStore(db, ledgerId).insertRecords(addtime, rows);
    }));
}

void EntryWindow::saveFinished() {
    const RecordStore::InsertResult result = m_saveWatcher.result();
    // Sent before the question further down, so a listener knows of the stored records even while
    // that question is open.
    if (result.saved > 0) {
        m_saving.ids = result.ids;
        m_saving.count = result.saved;
        emit recordsSaved(m_saving);
    }
    m_saving = RecordsAdded();
    appendLogEntry(m_state, QStringLiteral("添加收支"),
                   QStringLiteral("共 %1 笔，+%2元，-%3元")
                       .arg(result.saved)
                       .arg(amountText(result.incomeSum), amountText(result.expenseSum)));
    if (result.saved == 0) {
        // The first row always holds a record, so every insert failed: the typed rows stay for another try.
        setControlsEnabled(true);
        Messages::error(this, result.busy ? QStringLiteral("保存失败，没有记录被保存。") + kDatabaseBusyText
                                          : QStringLiteral("保存失败，没有记录被保存，请检查数据库是否可写。"));
        return;
    }
    // With 连续记账 ticked the question is skipped and the window goes on at once.
    const bool goOn =
        m_continuousBox->isChecked() ||
        Messages::askYesNo(this, QStringLiteral("已保存成功 %1 个记录，是否继续添加新收支记录？").arg(result.saved));
    if (goOn) {
        setControlsEnabled(true);
        buildGrid();
        // The next batch gets a fresh time. This also moves the label shown with a locked time,
        // through updateLunarLine().
        m_dateBox->setDateTime(QDateTime::currentDateTime());
        // The main list is not reloaded after each batch; done() asks for it once when the window
        // closes.
        m_reloadOnClose = true;
        return;
    }
    // Cleared before accept(), which runs through done(): a flag left from an earlier batch would
    // ask for a second reload.
    m_reloadOnClose = false;
    emit reloadRequested();
    accept();
}

// Off from the start of a save until its result is in. The toolbar is included because it can
// clear the grid and open the list editors.
void EntryWindow::setControlsEnabled(bool enabled) {
    m_saveButton->setEnabled(enabled);
    m_toolBar->setEnabled(enabled);
    m_dateBox->setEnabled(enabled);
}

// Accepting, Esc and the close button all end up here, so this one place can hold the window open
// and send the delayed reload.
void EntryWindow::done(int result) {
    // The rows being saved would otherwise be stored without the list ever reloading.
    if (m_saveWatcher.isRunning())
        return;
    if (m_reloadOnClose) {
        m_reloadOnClose = false;
        emit reloadRequested();
    }
    QDialog::done(result);
}
