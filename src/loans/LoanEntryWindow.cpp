/*
 * Collects several loans in a grid and stores them with one worker run. save checks the first data
 * row, starts the worker and passes it the complete rows in blocks while it is still reading the
 * grid. saveFinished then runs on the window's thread and keeps the rows after a failure, puts
 * incomplete rows back, starts an empty round or closes the window. Between the two the grid, date
 * box, tool bar and save button are disabled and done refuses to close. m_refreshOnClose remembers
 * stored loans that the register has not been told to reload yet.
 */
#include "loans/LoanEntryWindow.h"

#include "calendar/LunarDateLine.h"
#include "loans/LoanAmount.h"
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
const QString kRequired = QStringLiteral("名字、类型、借款金额及收支账户为必填项，填好才能保存！");

struct ColumnLayout {
    const char16_t* header;
    int width;
    EditableGrid::CellKind kind;
};

// In the order of the Column enum, whose values index the cell texts and name the drop-down
// columns. A column added or moved here has to change there too.
const ColumnLayout kColumns[] = {
    {u"名字", 150, EditableGrid::CellKind::Text},       {u"订单号", 100, EditableGrid::CellKind::Text},
    {u"类型", 100, EditableGrid::CellKind::DropDown},   {u"借款金额", 130, EditableGrid::CellKind::Number},
    {u"收支账户", 100, EditableGrid::CellKind::DropDown}, {u"备注", 180, EditableGrid::CellKind::DropDown},
};
constexpr int kColumnCount = int(std::size(kColumns));

} // namespace

LoanEntryWindow::LoanEntryWindow(AppState& state, QWidget* parent) : QDialog(parent), m_state(state) {
    setWindowTitle(QStringLiteral("添加新借款记录"));
    // Not modal, so the other windows stay usable while loans are typed in.
    setModal(false);
    resize(800, 500);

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
    connect(addAction(QStringLiteral("收支账户管理"), "accountListAction"), &QAction::triggered, this,
            [this] { openListEditor(ChoiceList::kAccounts); });
    connect(addAction(QStringLiteral("常用备注管理"), "remarkListAction"), &QAction::triggered, this,
            [this] { openListEditor(ChoiceList::kRemarks); });
    m_toolBar->addSeparator();
    connect(addAction(QStringLiteral("清空表格"), "clearGridAction"), &QAction::triggered, this,
            &LoanEntryWindow::askClearGrid);

    m_grid = new EditableGrid(this);
    m_grid->setObjectName(QStringLiteral("entryGrid"));

    m_dateBox = new QDateTimeEdit(QDateTime::currentDateTime(), this);
    m_dateBox->setObjectName(QStringLiteral("dateBox"));
    m_dateBox->setDisplayFormat(kDateTimeDisplayFormat);
    m_dateBox->setCalendarPopup(true);
    m_lunarLine = new QLabel(this);
    m_lunarLine->setObjectName(QStringLiteral("lunarLine"));
    m_continuousBox = new QCheckBox(QStringLiteral("连续记录"), this);
    m_continuousBox->setObjectName(QStringLiteral("continuousBox"));
    m_saveButton = new QPushButton(QStringLiteral("确定添加"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    // Enter in the grid must not save the window.
    m_saveButton->setAutoDefault(false);
    m_saveButton->setMinimumWidth(100);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("借款日期："), this));
    bottom->addWidget(m_dateBox);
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

    buildGrid();
    // The date was passed to the box's constructor, before this connection, so the first lunar
    // text is set by the direct call below.
    connect(m_dateBox, &QDateTimeEdit::dateTimeChanged, this, &LoanEntryWindow::updateLunarLine);
    updateLunarLine();

    connect(m_saveButton, &QPushButton::clicked, this, &LoanEntryWindow::save);
    // The watcher delivers finished through the event loop of this thread. A worker that ends
    // early therefore does not cut into save while it is still collecting the skipped rows.
    connect(&m_saveWatcher, &QFutureWatcher<LoanStore::InsertResult>::finished, this, &LoanEntryWindow::saveFinished);
}

// Returns the grid to a header and empty data rows. An open cell editor is committed first, so its
// text cannot land in the fresh grid. With gridRows at 20 the grid gets 21 rows: the header in row
// 0 and data in rows 1 to 20.
void LoanEntryWindow::buildGrid() {
    m_grid->commitEdit();
    // A hand-edited "表格行数" that is not a number reads as 0: the grid then has no data rows.
    const int rows = qMax(0, m_state.gridRows);
    m_grid->clear();
    m_grid->setColumnCount(kColumnCount);
    m_grid->setRowCount(rows + 1);
    for (int c = 0; c < kColumnCount; ++c) {
        m_grid->setColumnWidth(c, kColumns[c].width);
        m_grid->setCellText(0, c, QString::fromUtf16(kColumns[c].header));
    }
    // The last two arguments are the last row and column, not counts.
    m_grid->centreBlock(0, 0, rows, kColumnCount - 1);
    reloadDropDownLists();
}

// Sets the column kinds before adding items to the drop-down columns. The type column offers the
// two values that save accepts; accounts and remarks are read from the stored lists on each call,
// so a list just edited shows at once.
void LoanEntryWindow::reloadDropDownLists() {
    for (int c = 0; c < kColumnCount; ++c)
        m_grid->setColumnKind(c, kColumns[c].kind);
    m_grid->addDropDownItem(TypeColumn, kLent);
    m_grid->addDropDownItem(TypeColumn, kBorrowed);
    for (const QString& item : readChoiceList(m_state, ChoiceList::kAccounts))
        m_grid->addDropDownItem(AccountColumn, item);
    for (const QString& item : readChoiceList(m_state, ChoiceList::kRemarks))
        m_grid->addDropDownItem(RemarkColumn, item);
}

void LoanEntryWindow::updateLunarLine() {
    m_lunarLine->setText(lunarDateLine(m_dateBox->dateTime(), kLunarPattern));
}

// Names the list in the shared state before the editor is built. The drop-downs are reloaded
// however the editor was closed.
void LoanEntryWindow::openListEditor(const QString& listName) {
    m_state.choiceListName = listName;
    ChoiceListEditor editor(m_state, this);
    editor.exec();
    reloadDropDownLists();
}

// Clearing goes through buildGrid, so a row count changed in the settings since the last build
// takes effect here as well.
void LoanEntryWindow::askClearGrid() {
    if (Messages::askYesNo(this, QStringLiteral("清空表格后无法恢复当前已录入的数据，确定要清空当前表格吗？")))
        buildGrid();
}

// A call during a running save returns at once, because the watcher, m_skippedRows and
// m_savingTime hold the data of one save at a time.
void LoanEntryWindow::save() {
    if (m_saveWatcher.isRunning())
        return;
    // A cell still being edited counts with its text.
    m_saveButton->setFocus();
    m_grid->commitEdit();

    // Appends the texts in column order, so the result can be indexed with the Column values.
    auto cells = [this](int r) {
        QStringList texts;
        for (int c = 0; c < kColumnCount; ++c)
            texts.append(m_grid->cellText(r, c));
        return texts;
    };
    // The first data row is checked field by field; a refusal saves nothing.
    if (m_grid->rowCount() < 2) {
        Messages::notice(this, kRequired);
        return;
    }
    // Row 0 holds the headers, so the data starts at row 1.
    const QStringList first = cells(1);
    if (first[NameColumn].isEmpty() || first[TypeColumn].isEmpty() || first[AccountColumn].isEmpty() ||
        first[AmountColumn].trimmed().isEmpty()) {
        Messages::notice(this, kRequired);
        return;
    }
    // Two different refusals: "1,000" gets the message about the number format, while a readable 0
    // goes on to the positive check and gets the notice for required fields.
    const std::optional<double> firstAmount = readLoanAmount(first[AmountColumn]);
    if (!firstAmount) {
        Messages::notice(this, QStringLiteral("借款金额只能填写数字（例如 1000 或 12.5），不能带逗号、单位或算式！"));
        return;
    }
    if (!isPositiveAmount(*firstAmount)) {
        Messages::notice(this, kRequired);
        return;
    }
    // Being filled in is not enough for the type: it must equal one of the two known values.
    if (first[TypeColumn] != kLent && first[TypeColumn] != kBorrowed) {
        Messages::notice(this, QStringLiteral("类型只能用[借出]或[借入]"));
        return;
    }

    // Disabled only after the last check, so a refusal leaves the window usable. From here on the
    // grid must stay as it is until its rows have been read.
    setControlsEnabled(false);
    const QString time = formatDateTime(m_dateBox->dateTime());
    m_savingTime = time;
    // The worker gets copies of the file, ledger and time and opens its own Database, so it uses
    // neither this window nor the connection in m_state.
    const DatabaseFile file = m_state.mainDb.file();
    const qint64 ledgerId = m_state.ledgerId;
    // The rows go to the worker in blocks while the grid is still being read, so that saving
    // starts at once; the feed is closed however the reading ends.
    auto feed = std::make_shared<LoanFeed>();
    // The lambda holds the feed through the shared pointer, so the feed outlives save, which may
    // return while the worker is still storing blocks.
    m_saveWatcher.setFuture(QtConcurrent::run(workerPool(), [file, ledgerId, time, feed] {
        Database db(file);
        return LoanStore(db, ledgerId).insertLoans(time, *feed);
    }));
    // The destructor runs when save leaves, after the last push below. The close tells a worker
    // waiting for another block that none will follow.
    struct Closer {
        LoanFeed& feed;
        ~Closer() { feed.close(); }
    } closer{*feed};

    // Further rows go in when complete; the others stay in the grid for another try.
    constexpr int kBlockRows = 1024;
    // Holds complete rows until there are 1024 of them. With 2500 complete rows the worker gets
    // blocks of 1024, 1024 and 452.
    QVector<NewLoan> block;
    block.reserve(kBlockRows);
    m_skippedRows.clear();
    // Starts again at the row already checked, which passes the same tests once more. Blank rows
    // are passed over without being counted as skipped, while a row with only a remark counts as
    // incomplete.
    for (int r = 1; r < m_grid->rowCount(); ++r) {
        const QStringList texts = cells(r);
        if (std::all_of(texts.begin(), texts.end(), [](const QString& t) { return QStringView(t).trimmed().isEmpty(); }))
            continue;
        const std::optional<double> amount = readLoanAmount(texts[AmountColumn]);
        // amount is tested before it is read with *amount; the order of these conditions matters.
        const bool complete = !texts[NameColumn].isEmpty() && !texts[AccountColumn].isEmpty() &&
                              (texts[TypeColumn] == kLent || texts[TypeColumn] == kBorrowed) && amount &&
                              isPositiveAmount(*amount);
        if (!complete) {
            // All texts are kept, empty ones included, so that keepRows can put each back into its
            // column.
            m_skippedRows.append(texts);
            continue;
        }
        block.append({texts[NameColumn], texts[OrderNoColumn], texts[TypeColumn], *amount, texts[AccountColumn],
                      texts[RemarkColumn]});
        if (block.size() == kBlockRows) {
            feed->push(std::move(block));
            // The old vector has been moved away, so the next block starts from a new one with its
            // own reserve.
            block = QVector<NewLoan>();
            block.reserve(kBlockRows);
        }
    }
    // The remaining rows, fewer than 1024.
    if (!block.isEmpty())
        feed->push(std::move(block));
}

void LoanEntryWindow::saveFinished() {
    const LoanStore::InsertResult result = m_saveWatcher.result();
    if (!result.ok) {
        // Nothing was stored: the typed rows stay for another try.
        m_skippedRows.clear();
        setControlsEnabled(true);
        Messages::error(this, QStringLiteral("保存失败，借款记录没有保存，请检查数据库是否可写。"));
        return;
    }
    // Uses the time fixed when the save began, the same one the worker stored, and not the current
    // value of the date box.
    if (result.saved > 0)
        emit loansSaved(LoansAdded{m_savingTime, result.loans, result.ids});
    appendLogEntry(m_state, QStringLiteral("添加借款"),
                   QStringLiteral("共 %1 笔，借出%2元，借入%3元")
                       .arg(result.saved)
                       .arg(amountText(result.lent), amountText(result.borrowed)));
    setControlsEnabled(true);
    if (!m_skippedRows.isEmpty()) {
        // The saved rows leave the grid, the incomplete ones stay to be finished.
        const qsizetype skipped = m_skippedRows.size();
        // Taking the saved rows out keeps the next save from storing them twice. The number of
        // skipped rows was read beforehand, because the list is emptied before the notice shows
        // it.
        keepRows(m_skippedRows);
        m_skippedRows.clear();
        // Loans were stored but the window stays open, so the reload is left to done.
        m_refreshOnClose = true;
        Messages::notice(this, QStringLiteral("已保存成功 %1 笔借款。另有 %2 行没有填完整（名字、类型、借款金额及收支账户"
                                              "为必填项，金额只能是数字），没有保存，仍留在表格中。")
                                   .arg(result.saved)
                                   .arg(skipped));
        return;
    }
    // A ticked box answers the question in advance, and the message is then not shown at all.
    const bool goOn = m_continuousBox->isChecked() ||
                      Messages::askYesNo(this, QStringLiteral("已保存成功 %1 笔借款，是否继续添加新借款记录？")
                                                   .arg(result.saved));
    // Another round begins with an empty grid and the current time; the register is reloaded when
    // the window closes.
    if (goOn) {
        buildGrid();
        m_dateBox->setDateTime(QDateTime::currentDateTime());
        m_refreshOnClose = true;
        return;
    }
    // Cleared before accept, which ends in done: with the flag still set, refreshRequested would
    // be sent a second time.
    m_refreshOnClose = false;
    emit refreshRequested();
    accept();
}

// Packs the rows together from the top: skipped rows 3 and 7 come back as rows 1 and 2. The room
// is measured after buildGrid, which takes the row count from the state anew.
void LoanEntryWindow::keepRows(const QVector<QStringList>& rows) {
    buildGrid();
    const int room = m_grid->rowCount() - 1;
    for (int r = 0; r < rows.size() && r < room; ++r) {
        for (int c = 0; c < kColumnCount; ++c)
            m_grid->setCellText(r + 1, c, rows[r].value(c));
    }
}

// The check box for continuous entry is left out, so it can still be changed during a save and
// saveFinished uses its latest value.
void LoanEntryWindow::setControlsEnabled(bool enabled) {
    m_saveButton->setEnabled(enabled);
    m_toolBar->setEnabled(enabled);
    m_grid->setEnabled(enabled);
    m_dateBox->setEnabled(enabled);
}

// accept, reject and the window's close button all end here, so a running save blocks each of
// them. When saveFinished calls accept, the worker has already ended and the window can close.
void LoanEntryWindow::done(int result) {
    // The loans being saved would otherwise be stored without the register ever reloading.
    if (m_saveWatcher.isRunning())
        return;
    // Reset before the signal is sent, so one pending reload is asked for once.
    if (m_refreshOnClose) {
        m_refreshOnClose = false;
        emit refreshRequested();
    }
    QDialog::done(result);
}
