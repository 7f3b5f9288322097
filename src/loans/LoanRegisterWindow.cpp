/*
 * Builds the window for a ledger's loans and ties its controls to the loader, the list model and
 * the database. The search and state buttons change one shared filter and call reload(), which
 * stops the running load, empties the model and starts the next; batches then fill the model and
 * loadDone() settles the status bar and the selection. Additions, edits and deletions reach the
 * undo history through remember(). undoLatest() takes the newest one off and reverts it on a
 * worker, and undoDone() applies the outcome on the window's thread. A loan is followed by its id,
 * since row numbers change with a load or a sort.
 */
#include "loans/LoanRegisterWindow.h"

#include "export/ExportCommands.h"
#include "export/ExportTable.h"
#include "loans/LoanEditWindow.h"
#include "loans/LoanEntryWindow.h"
#include "loans/LoanListModel.h"
#include "loans/LoanListView.h"
#include "loans/LoanLoader.h"
#include "loans/LoanSort.h"
#include "loans/LoanStore.h"
#include "loans/RepaymentWindow.h"
#include "recycle/RecycleBin.h"
#include "storage/AppState.h"
#include "storage/DateTimeText.h"
#include "storage/NumberText.h"
#include "storage/OperationLog.h"
#include "storage/WorkerPool.h"
#include "widgets/Messages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

// The window deletes itself on close, so it has to be created with new. A history passed in is
// only pointed to and must outlive the window. The constructor ends by starting a load, so the
// widgets, the model and the loader's connections all have to exist before its last line.
LoanRegisterWindow::LoanRegisterWindow(AppState& state, QWidget* parent, UndoHistory<LoanChange>* history)
    : QWidget(parent, Qt::Window), m_state(state), m_history(history ? history : &m_ownHistory) {
    setWindowTitle(QStringLiteral("【Orvinta记账本】 借还款管理"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1005, 650);

    auto button = [this](const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* addButton = button(QStringLiteral("添加新借款"), "addButton");
    QPushButton* editButton = button(QStringLiteral("修改借款信息"), "editButton");
    QPushButton* repayButton = button(QStringLiteral("还款信息登记"), "repayButton");
    connect(addButton, &QPushButton::clicked, this, &LoanRegisterWindow::openEntryWindow);
    connect(editButton, &QPushButton::clicked, this, &LoanRegisterWindow::openEditWindow);
    connect(repayButton, &QPushButton::clicked, this, &LoanRegisterWindow::openRepaymentWindow);
    m_undoButton = button(QStringLiteral("撤销"), "undoButton");
    connect(m_undoButton, &QPushButton::clicked, this, &LoanRegisterWindow::undoLatest);
    // The action stays enabled while the button is grey, so undoLatest() itself has to handle a
    // running undo and an empty history.
    auto* undoKey = new QAction(this);
    undoKey->setShortcut(QKeySequence::Undo);
    connect(undoKey, &QAction::triggered, this, &LoanRegisterWindow::undoLatest);
    addAction(undoKey);
    // Connected before a future is ever set, so no end of an undo can be missed. The watcher
    // reports on this thread, which lets undoDone() touch widgets.
    connect(&m_undoWatcher, &QFutureWatcher<UndoResult>::finished, this, &LoanRegisterWindow::undoDone);

    // Both radio buttons have this window as parent, so Qt keeps them exclusive. search() relies
    // on that: when the date radio is off, the keyword applies.
    m_dateRadio = new QRadioButton(QStringLiteral("根据借款日期从"), this);
    m_dateRadio->setObjectName(QStringLiteral("dateRadio"));
    m_dateRadio->setChecked(true);
    auto dateBox = [this](const char* name) {
        auto* box = new QDateTimeEdit(QDateTime::currentDateTime(), this);
        box->setObjectName(QString::fromLatin1(name));
        box->setDisplayFormat(kDateTimeDisplayFormat);
        box->setCalendarPopup(true);
        return box;
    };
    m_fromBox = dateBox("fromBox");
    m_toBox = dateBox("toBox");
    m_keywordRadio = new QRadioButton(QStringLiteral("名字、订单号、收支账户、备注的关键字："), this);
    m_keywordRadio->setObjectName(QStringLiteral("keywordRadio"));
    m_keywordBox = new QLineEdit(this);
    m_keywordBox->setObjectName(QStringLiteral("keywordBox"));
    m_keywordBox->setMinimumWidth(120);
    m_searchButton = button(QStringLiteral("搜索"), "searchButton");
    connect(m_searchButton, &QPushButton::clicked, this, &LoanRegisterWindow::search);
    // Return follows the button's state: reload() disables the button until loadDone(), so the key
    // does nothing while a load runs.
    connect(m_keywordBox, &QLineEdit::returnPressed, this, [this] {
        if (m_searchButton->isEnabled())
            search();
    });
    // Giving the focus to a box chooses its search.
    for (QWidget* box : {static_cast<QWidget*>(m_fromBox), static_cast<QWidget*>(m_toBox),
                         static_cast<QWidget*>(m_keywordBox)})
        box->installEventFilter(this);

    // Ticking these two boxes starts nothing by itself; showState() reads them when one of the
    // three state buttons is pressed.
    m_lentBox = new QCheckBox(kLent, this);
    m_lentBox->setObjectName(QStringLiteral("lentBox"));
    m_lentBox->setChecked(true);
    m_borrowedBox = new QCheckBox(kBorrowed, this);
    m_borrowedBox->setObjectName(QStringLiteral("borrowedBox"));
    m_borrowedBox->setChecked(true);
    QPushButton* allButton = button(QStringLiteral("所有"), "allButton");
    QPushButton* outstandingButton = button(QStringLiteral("未还清"), "outstandingButton");
    QPushButton* repaidButton = button(QStringLiteral("已还清"), "repaidButton");
    connect(allButton, &QPushButton::clicked, this, [this] { showState(LoanFilter::Mode::All); });
    connect(outstandingButton, &QPushButton::clicked, this, [this] { showState(LoanFilter::Mode::Outstanding); });
    connect(repaidButton, &QPushButton::clicked, this, [this] { showState(LoanFilter::Mode::Repaid); });

    auto* top = new QHBoxLayout;
    top->addWidget(addButton);
    top->addWidget(editButton);
    top->addWidget(repayButton);
    top->addWidget(m_undoButton);
    top->addStretch(1);
    top->addWidget(m_lentBox);
    top->addWidget(m_borrowedBox);
    top->addWidget(allButton);
    top->addWidget(outstandingButton);
    top->addWidget(repaidButton);

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(m_dateRadio);
    searchRow->addWidget(m_fromBox);
    searchRow->addWidget(new QLabel(QStringLiteral("到"), this));
    searchRow->addWidget(m_toBox);
    searchRow->addSpacing(16);
    searchRow->addWidget(m_keywordRadio);
    searchRow->addWidget(m_keywordBox, 1);
    searchRow->addWidget(m_searchButton);

    m_model = new LoanListModel(this);
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("loanList"));
    m_list->setModel(m_model);
    setUpLoanListView(m_list, {0, 60, 90, 120, 120, 55, 100, 100, 120, 200});
    m_list->horizontalHeader()->setSectionsClickable(true);
    m_list->horizontalHeader()->setHighlightSections(false);
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, &LoanRegisterWindow::sortByColumn);
    connect(m_list, &QTableView::doubleClicked, this, &LoanRegisterWindow::openRepaymentWindow);
    connect(m_list, &QTableView::customContextMenuRequested, this, &LoanRegisterWindow::showListMenu);

    m_listMenu = new QMenu(this);
    m_listMenu->setObjectName(QStringLiteral("listMenu"));
    QAction* deleteAction = m_listMenu->addAction(QStringLiteral("删除记录"), this, &LoanRegisterWindow::deleteSelected);
    deleteAction->setObjectName(QStringLiteral("deleteAction"));
    m_listMenu->addSeparator();
    QAction* exportAction = m_listMenu->addAction(QStringLiteral("导出表格"));
    exportAction->setObjectName(QStringLiteral("exportAction"));
    connect(exportAction, &QAction::triggered, this, [this] {
        // The list as it shows, its id column first (the export leaves it out).
        ListSnapshot list;
        // Titles, widths, kinds and the cells of a row are filled in the same column order, so
        // index c means the same column in all of them. A new column has to appear in each.
        for (int c = 0; c < m_model->columnCount(); ++c) {
            list.titles.append(m_model->headerData(c, Qt::Horizontal).toString());
            list.widths.append(m_list->isColumnHidden(c) ? 0 : m_list->columnWidth(c));
        }
        for (int c = 0; c < m_model->columnCount(); ++c) {
            // The kind follows the model's column, not the cell's content. A column without a case
            // here, the id among them, is exported as text.
            switch (c) {
            case NumberColumn:
                list.kinds.append(ColumnKind::Integer);
                break;
            case DateColumn:
                list.kinds.append(ColumnKind::Date);
                break;
            case AmountColumn:
            case OutstandingColumn:
                list.kinds.append(ColumnKind::Amount);
                break;
            default:
                list.kinds.append(ColumnKind::Text);
            }
        }
        list.rows.reserve(m_model->rowCount());
        // Rows are copied as text in the order now shown, sorted or not. During a load these are
        // the rows appended so far.
        for (int r = 0; r < m_model->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < m_model->columnCount(); ++c)
                row.append(m_model->text(r, c));
            list.rows.append(row);
        }
        exportLoanList(this, m_state, list);
    });

    auto* statusBar = new QStatusBar(this);
    statusBar->setSizeGripEnabled(true);
    for (int part = 0; part < 2; ++part) {
        m_statusParts[part] = new QLabel(this);
        m_statusParts[part]->setObjectName(part == 0 ? QStringLiteral("statusPart0") : QStringLiteral("statusPart1"));
        // Part 0 quotes the search keyword as typed.
        m_statusParts[part]->setTextFormat(Qt::PlainText);
        statusBar->addWidget(m_statusParts[part], part == 0 ? 1 : 3);
    }
    m_statusParts[0]->setText(QStringLiteral("欢迎使用《Orvinta记账本》的借还款管理功能"));
    m_statusParts[1]->setText(kLoanWelcomeTotals);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->setSpacing(4);
    layout->addLayout(top);
    layout->addLayout(searchRow);
    layout->addWidget(m_list, 1);
    layout->addWidget(statusBar);

    // Both connections have to be made before search() below: a small result is delivered inside
    // start(), before it returns.
    m_loader = new LoanLoader(this);
    connect(m_loader, &LoanLoader::batchReady, this, [this](QVector<LoanRow>* rows) {
        m_model->appendRows(*rows);
        // Tried after each batch while nothing is selected, so the kept loan is selected as soon
        // as its row arrives instead of at the end of a long load.
        if (m_keepSelected > 0 && m_list->selectionModel()->selectedRows().isEmpty())
            selectLoan(m_keepSelected);
    });
    // The totals are set first because loadDone() emits loadFinished(), and a listener may read
    // them from part 1. They are set for a failed load too.
    connect(m_loader, &LoanLoader::finished, this, [this](const LoanTotals& totals, bool ok) {
        setStatusText(1, totals.text());
        loadDone(ok);
    });

    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, &LoanRegisterWindow::reload);

    // A history handed in may already hold changes, so the button can be enabled from the start.
    updateUndoButton();
    // Opening runs the date-range search for the current day.
    search();
}

// Both waits come before any member is destroyed. A late batch would otherwise reach a window half
// gone, as the loader is a child and outlives the members. The undo is not cancelled but runs to
// its end, so closing can block for that long.
LoanRegisterWindow::~LoanRegisterWindow() {
    m_loader->cancelAndWait();
    m_undoWatcher.waitForFinished();
}

// Installed on the two date boxes and the keyword box, so a watched object that is not the keyword
// box is a date box. The event is passed on, and the box still gets its focus.
bool LoanRegisterWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_keywordBox)
            m_keywordRadio->setChecked(true);
        else
            m_dateRadio->setChecked(true);
    }
    return QWidget::eventFilter(watched, event);
}

QString LoanRegisterWindow::statusText(int part) const {
    return part == 0 || part == 1 ? m_statusParts[part]->text() : QString();
}

// The part has to be 0 or 1; unlike statusText(), this does not check the index.
void LoanRegisterWindow::setStatusText(int part, const QString& text) {
    m_statusParts[part]->setText(text);
}

// The boxes are read here and not in reload(). A date or keyword changed without a search leaves
// later refreshes on the filter last applied.
void LoanRegisterWindow::search() {
    if (m_dateRadio->isChecked())
        m_filter.applyTimeRange(m_fromBox->date(), m_toBox->date());
    else
        m_filter.applyKeyword(m_keywordBox->text());
    reload();
}

void LoanRegisterWindow::showState(LoanFilter::Mode mode) {
    // A true result means that the filter covers both types, so both boxes are ticked to match.
    // Ticking them starts no load of its own; the one below is enough.
    if (m_filter.applyState(mode, m_lentBox->isChecked(), m_borrowedBox->isChecked())) {
        m_lentBox->setChecked(true);
        m_borrowedBox->setChecked(true);
    }
    reload();
}

// Starting a running timer restarts it, so requests close together end in one reload, timed by the
// last. A request for 100 ms followed 5 ms later by one for 10 ms reloads once, 15 ms after the
// first.
void LoanRegisterWindow::requestRefresh(int milliseconds) {
    m_refreshTimer.start(milliseconds);
}

bool LoanRegisterWindow::isLoading() const {
    return m_loader->isRunning();
}

void LoanRegisterWindow::reload() {
    // This load also serves a refresh still pending, which would only repeat it.
    m_refreshTimer.stop();
    // The id has to be read before the rows are cleared. With nothing selected, m_keepSelected
    // stays as it is: a reload that interrupts another still knows the loan the first one was to
    // select.
    const int row = selectedRow();
    if (row >= 0)
        m_keepSelected = m_model->loanAt(row).id;
    setStatusText(0, QStringLiteral("正在加载数据中，请稍等……"));
    setStatusText(0, m_filter.statusText());
    // Has to precede start(): a small load ends inside it, and loadDone() enables the button
    // again. Disabled afterwards, the button would stay grey.
    m_searchButton->setEnabled(false);
    // The rows of a load still running go with it.
    m_loader->cancelAndWait();
    // Cleared after the old load has stopped, so none of its batches can land among the new rows.
    m_model->clearRows();
    m_loader->start(m_state.mainDb, m_state.ledgerId, m_filter);
}

void LoanRegisterWindow::loadDone(bool ok) {
    setStatusText(0, m_filter.statusText());
    // The exchange empties the text, so the message of an undo replaces the filter's text for one
    // load and the next load shows the filter again.
    if (!m_afterLoadText.isEmpty())
        setStatusText(0, std::exchange(m_afterLoadText, QString()));
    m_searchButton->setEnabled(true);
    if (m_keepSelected > 0)
        selectLoan(m_keepSelected);
    // Forgotten whether or not the loan was found. Otherwise a later reload with nothing selected
    // would jump back to it.
    m_keepSelected = 0;
    if (!ok)
        Messages::error(this, QStringLiteral("借款记录加载失败，请重新打开软件试试。"));
    emit loadFinished();
}

int LoanRegisterWindow::selectedRow() const {
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// A loan that is not in the list, filtered out or not loaded yet, leaves the selection as it is.
void LoanRegisterWindow::selectLoan(qint64 id) {
    const int row = m_model->rowOfLoan(id);
    if (row < 0)
        return;
    m_list->selectRow(row);
    m_list->scrollTo(m_model->index(row, NumberColumn));
}

void LoanRegisterWindow::sortByColumn(int column) {
    // The rows are not all there before the load ends.
    if (isLoading() || column < 0 || column >= LoanColumnCount)
        return;
    // One direction serves all columns and flips with every sort: a click on the amount sorts
    // ascending, the next click on the name descending. A click ignored above does not flip it.
    const bool ascending = m_state.loanSortAscending;
    m_state.loanSortAscending = !ascending;
    const int row = selectedRow();
    const qint64 selected = row >= 0 ? m_model->loanAt(row).id : 0;
    // The order lists old row indexes in their new sequence: amounts 30, 10, 20 ascending give 1,
    // 2, 0. Equal keys keep their present order in both directions, so sorting by one column and
    // then another groups the rows. A reload does not repeat the sort.
    m_model->reorder(loanSortOrder(m_model->rows(), column, ascending));
    if (selected > 0)
        selectLoan(selected);
}

// Callers have to test the id: 0 or less means that no loan was taken and the user has been told.
// selectedRecordId is then emptied, so it does not keep an earlier choice.
LoanRecord LoanRegisterWindow::takeSelectedLoan(const QString& noSelection) {
    const int row = selectedRow();
    const LoanRecord loan = row >= 0 ? m_model->loanAt(row) : LoanRecord();
    m_state.selectedRecordId = loan.id > 0 ? QString::number(loan.id) : QString();
    if (loan.id <= 0)
        Messages::notice(this, noSelection);
    return loan;
}

// show() returns at once, so the entry window has to live on the heap and delete itself. The short
// delay merges refresh requests that come close together.
void LoanRegisterWindow::openEntryWindow() {
    auto* entry = new LoanEntryWindow(m_state, this);
    entry->setAttribute(Qt::WA_DeleteOnClose);
    connect(entry, &LoanEntryWindow::refreshRequested, this, [this] { requestRefresh(10); });
    connect(entry, &LoanEntryWindow::loansSaved, this, [this](const LoansAdded& added) { remember(added); });
    entry->show();
}

void LoanRegisterWindow::openEditWindow() {
    // A copy, not a reference into the model: a reload may clear the rows while the dialog is
    // open.
    const LoanRecord loan = takeSelectedLoan(QStringLiteral("请先选择要修改的记录！"));
    if (loan.id <= 0)
        return;
    LoanEditWindow edit(m_state, loan, this);
    // The call inside is this window's loanChanged(), which updates the row without a load. The
    // message takes the place of the totals in part 1 until a load ends.
    connect(&edit, &LoanEditWindow::loanChanged, this, [this](const LoanRecord& changed) {
        loanChanged(changed);
        setStatusText(1, QStringLiteral("修改成功"));
    });
    connect(&edit, &LoanEditWindow::loanEdited, this, [this](const LoanEdited& change) { remember(change); });
    edit.exec();
}

// Also reached by a double click on a row. The changed loan updates its row, but nothing is pushed
// to the undo history from here.
void LoanRegisterWindow::openRepaymentWindow() {
    const LoanRecord loan = takeSelectedLoan(QStringLiteral("请先选择要还款的记录！"));
    if (loan.id <= 0)
        return;
    RepaymentWindow repayments(m_state, loan, this);
    connect(&repayments, &RepaymentWindow::loanChanged, this, &LoanRegisterWindow::loanChanged);
    repayments.exec();
}

void LoanRegisterWindow::loanChanged(const LoanRecord& loan) {
    m_model->updateLoan(loan);
}

void LoanRegisterWindow::showListMenu(const QPoint& position) {
    const QModelIndex index = m_list->indexAt(position);
    // The row under the pointer is selected first, so the menu's command acts on it. A click below
    // the rows keeps the selection, and the menu then opens for that loan.
    if (index.isValid())
        m_list->selectRow(index.row());
    const int row = selectedRow();
    if (row < 0 || m_model->loanAt(row).id < 1)
        return;
    m_listMenu->popup(m_list->viewport()->mapToGlobal(position));
}

void LoanRegisterWindow::deleteSelected() {
    const int row = selectedRow();
    if (row < 0)
        return;
    const LoanRecord loan = m_model->loanAt(row);
    LoanStore store(m_state.mainDb, m_state.ledgerId);
    const QString hasRepayments = QStringLiteral("该借款记录有还款信息，无法删除，请取消所有还款后再删除。");
    // The database decides, not the list: the row may show an outstanding amount of an older load.
    if (store.hasRepayments(loan.id)) {
        Messages::notice(this, hasRepayments);
        return;
    }
    if (!Messages::askYesNo(this, QStringLiteral("是否要删除[") + loan.name +
                                      QStringLiteral("]的这笔借款记录？删除后无法恢复哦。")))
        return;
    // Filled by deleteLoan() with what went to the recycle bin; the log entry and the undo both
    // need it. The store looks for repayments again, as one may have been added while the question
    // was open.
    BinBatch moved;
    switch (store.deleteLoan(loan.id, &moved)) {
    case LoanStore::Outcome::Done:
        break;
    case LoanStore::Outcome::HasRepayments:
        Messages::notice(this, hasRepayments);
        return;
    case LoanStore::Outcome::LoanGone:
        // Deleted already: the list was older than the database.
        requestRefresh(100);
        return;
    default:
        Messages::error(this, QStringLiteral("删除失败，请重新打开软件试试。"));
        return;
    }
    const QString date = loanDateText(loan.time);
    const QString amount = amountText(loan.amount);
    // Any type other than kLent is worded as borrowed money.
    appendLogEntry(m_state, QStringLiteral("删除借款"),
                   loan.type == kLent ? date + QStringLiteral("借出给 ") + loan.name + QStringLiteral(" 的 ") + amount +
                                            QStringLiteral(" 元")
                                      : date + QStringLiteral("从 ") + loan.name + QStringLiteral(" 那借入的 ") +
                                            amount + QStringLiteral(" 元"));
    appendLogEntry(m_state, QStringLiteral("移入回收站"), movedToBinLogText(moved));
    // Reached after a successful delete only, since every other outcome has returned above. The
    // history therefore holds no deletion that did not happen.
    remember(LoanDeleted{moved, loan.name});
    requestRefresh(100);
}

void LoanRegisterWindow::remember(LoanChange change) {
    m_history->push(std::move(change));
    updateUndoButton();
}

// Has to be called after each change of the history or of m_undoRunning, as nothing else refreshes
// the button. latest() is asked only when the history is not empty.
void LoanRegisterWindow::updateUndoButton() {
    m_undoButton->setEnabled(!m_undoRunning && !m_history->isEmpty());
    m_undoButton->setToolTip(m_history->isEmpty()
                                 ? QStringLiteral("撤销 (Ctrl+Z)")
                                 : QStringLiteral("撤销%1 (Ctrl+Z)").arg(loanChangeText(m_history->latest())));
}

void LoanRegisterWindow::undoLatest() {
    if (m_undoRunning)
        return;
    if (m_history->isEmpty()) {
        setStatusText(1, QStringLiteral("没有可以撤销的操作。"));
        return;
    }
    // Taken off the history for the time of the undo, so changes remembered meanwhile do not mix
    // with it. m_undoing keeps it for the wording of the result and for putting it back.
    m_undoing = m_history->takeLatest();
    m_undoRunning = true;
    setStatusText(0, QStringLiteral("正在撤销，请稍等……"));
    const DatabaseFile file = m_state.mainDb.file();
    const qint64 ledgerId = m_state.ledgerId;
    // The worker gets copies of the file, the ledger id and the change, and opens its own
    // connection. It touches no member of the window, and the main connection stays with this
    // thread.
    m_undoWatcher.setFuture(QtConcurrent::run(workerPool(), [file, ledgerId, change = m_undoing] {
        Database db(file);
        return undoLoanChange(db, ledgerId, change);
    }));
    updateUndoButton();
}

void LoanRegisterWindow::undoDone() {
    const UndoResult result = m_undoWatcher.result();
    m_undoRunning = false;
    switch (result.outcome) {
    case ChangeOutcome::Done: {
        const QString text = loanUndoneText(m_undoing, result);
        appendLogEntry(m_state, QStringLiteral("撤销"), text);
        if (!result.moved.isEmpty())
            appendLogEntry(m_state, QStringLiteral("移入回收站"), movedToBinLogText(result.moved));
        if (result.restored.records + result.restored.loans > 0)
            appendLogEntry(m_state, QStringLiteral("还原回收站"), restoredLogText(result.restored));
        // Has to be set before reload(): that puts the filter's text in part 0, and a small load
        // runs loadDone() before it returns.
        m_afterLoadText = text;
        setStatusText(0, text);
        reload();
        break;
    }
    // The change is not pushed back, so it is gone from the history and the next undo takes the
    // one before it.
    case ChangeOutcome::Changed:
    case ChangeOutcome::LedgerGone:
        setStatusText(0, m_filter.statusText());
        Messages::notice(this, loanUndoRefusal(m_undoing, result.outcome));
        break;
    case ChangeOutcome::Busy:
    case ChangeOutcome::Failed: {
        // Worded before the push, which moves m_undoing away. The change returns to the history so
        // that the undo can be tried again.
        const QString text = loanUndoRefusal(m_undoing, result.outcome);
        m_history->push(std::move(m_undoing));
        setStatusText(0, m_filter.statusText());
        Messages::error(this, text);
        break;
    }
    }
    m_undoing = LoanChange();
    updateUndoButton();
}
