/*
 * Runs the journal's main window: searches, periods and header clicks change a filter or a sort
 * order, loadJournal turns both into a statement for a background loader, and loadDone shows the
 * totals and starts postLoadPass for balances and colours. Loads, deletions, exports, print
 * snapshots and undos exclude each other through isBusy(). What is asked for meanwhile is kept in
 * m_reloadPending, m_passWaiting and m_closePending, and workEnded takes it up, so the end of each
 * such job has to call it. Closing goes through closingSequence, which saves and closes first and
 * then exits, hides or asks.
 */
#include "app/MainWindow.h"

#include "admin/SettingsWindow.h"
#include "app/CloseBackup.h"
#include "app/ClosePromptWindow.h"
#include "app/ProductInfo.h"
#include "app/ProgramIcon.h"
#include "app/Startup.h"
#include "app/StatusPopup.h"
#include "charts/ComparisonChartWindow.h"
#include "charts/ItemChartWindow.h"
#include "export/JournalExporter.h"
#include "import/ImportWindow.h"
#include "journal/EditRecordWindow.h"
#include "journal/EntryWindow.h"
#include "journal/JournalDeleter.h"
#include "journal/JournalLoader.h"
#include "journal/JournalModel.h"
#include "journal/JournalQuery.h"
#include "journal/JournalTotals.h"
#include "ledger/IdentityCheckWindow.h"
#include "ledger/LedgerCheck.h"
#include "loans/LoanRegisterWindow.h"
#include "print/FreePrintWindow.h"
#include "print/JournalPrintSource.h"
#include "print/ReportSettingsWindow.h"
#include "recycle/RecycleBinWindow.h"
#include "storage/Backups.h"
#include "storage/ChoiceListEditor.h"
#include "storage/DateTimeText.h"
#include "storage/OperationLog.h"
#include "storage/Settings.h"
#include "storage/WorkerPool.h"
#include "widgets/Launcher.h"
#include "widgets/Messages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaMethod>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace {

const QString kNotContains = QStringLiteral("不包含");
const QString kAnd = QStringLiteral("并且");

// Widths of columns 0 to 7 (the id column is hidden); the remark column takes the rest.
constexpr int kColumnWidths[] = {0, 60, 150, 150, 100, 100, 150, 125};
constexpr int kBalanceWidth = 60;
// The list is this much narrower than the window; the remark column gets the list's width
// minus the fixed columns (and the balance column while it is shown).
constexpr int kListMargin = 16;
// This is 31 pixels more than the sum of kColumnWidths (835), so with the initial widths the
// columns end 31 pixels before the list's right edge, as long as the remark column is above its
// minimum.
constexpr int kFixedColumnsWidth = 866;
constexpr int kMinimumRemarkWidth = 40;

} // namespace

MainWindow::MainWindow(AppState& state, QWidget* parent) : QMainWindow(parent), m_state(state) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowIcon(programIcon());

    // The model and the workers come before the widgets: buildToolBar already calls
    // updateUndoAction, which asks isBusy() and so needs the loader, the deleter and the exporter,
    // and buildList hands the model to the view.
    m_model = new JournalModel(m_state, this);
    m_loader = new JournalLoader(this);
    m_deleter = new JournalDeleter(m_state, this);
    connect(m_loader, &JournalLoader::batchReady, this, [this](JournalBatch* batch) { m_model->appendBatch(*batch); });
    connect(m_loader, &JournalLoader::finished, this,
            [this](double income, double expense, qint64) { loadDone(income, expense); });
    connect(m_deleter, &JournalDeleter::statusText, this, &MainWindow::setStatusText);
    connect(m_deleter, &JournalDeleter::finished, this, &MainWindow::deletionDone);
    connect(m_deleter, &JournalDeleter::movedToBin, this, [this](const BinBatch& batch) {
        m_history.push(RecordsDeleted{batch});
        updateUndoAction();
    });
    connect(&m_undoWatcher, &QFutureWatcher<UndoResult>::finished, this, &MainWindow::undoDone);
    connect(&m_purge, &QFutureWatcher<RecycleBin::Result>::finished, this, &MainWindow::purgeDone);
    m_exporter = new JournalExporter(m_state, this);
    connect(m_exporter, &JournalExporter::statusText, this, &MainWindow::setStatusText);
    connect(m_exporter, &JournalExporter::finished, this, [this] {
        setBusy(false);
        workEnded();
    });
    connect(&m_printSnapshot, &QFutureWatcher<std::shared_ptr<PrintSourceGrid>>::finished, this, [this] {
        // Also emitted for the empty future set below, which has no result.
        if (m_printSnapshot.future().resultCount() == 0)
            return;
        // The callback leaves the member before it is called, because it may lead to another
        // takePrintSnapshot, which stores a new one there. The explicit reset is needed since a
        // moved-from object need not be empty.
        PrintSourceReady ready = std::move(m_printReady);
        m_printReady = {};
        std::shared_ptr<PrintSourceGrid> grid = m_printSnapshot.result();
        // The texts belong to whoever prints them now, not to the finished future.
        m_printSnapshot.setFuture(QFuture<std::shared_ptr<PrintSourceGrid>>());
        // Busy ends before the callback runs, so that a window it opens finds the list usable.
        // workEnded comes last because it may close the databases or start a load.
        setBusy(false);
        if (ready)
            ready(std::move(grid));
        workEnded();
    });

    for (QTimer* timer : {&m_resumeTimer, &m_postLoadTimer, &m_afterAddTimer})
        timer->setSingleShot(true);
    m_resumeTimer.setInterval(10);
    m_postLoadTimer.setInterval(1);
    m_afterAddTimer.setInterval(10);
    // A short detour through the event loop: runProtected can return and destroy the identity
    // window before the action it unlocked starts. The action is read from pendingAction only when
    // the timer fires.
    connect(&m_resumeTimer, &QTimer::timeout, this, [this] { runAction(m_state.pendingAction); });
    connect(&m_postLoadTimer, &QTimer::timeout, this, &MainWindow::postLoadPass);
    connect(&m_afterAddTimer, &QTimer::timeout, this, &MainWindow::reloadAfterAdd);

    buildToolBar();
    auto* central = new QWidget(this);
    auto* strip = new QWidget(central);
    buildSearchStrip(strip);
    buildList();
    auto* layout = new QVBoxLayout(central);
    // The two side margins add up to the 16 pixels that fitRemarkColumn subtracts; changing one
    // without the other makes the remark column too wide or too narrow.
    layout->setContentsMargins(kListMargin / 2, 4, kListMargin / 2, 2);
    layout->setSpacing(4);
    layout->addWidget(strip);
    layout->addWidget(m_list, 1);
    setCentralWidget(central);
    buildStatusBar();

    // Creation: date boxes, settings, title, tray icon, first load, log entry.
    const auto [from, to] = initialDateRange(m_clock());
    m_fromBox->setDateTime(from);
    m_toBox->setDateTime(to);
    // The settings are read before the purge and the first load, which go by recycleKeepDays and
    // loadMode. The first load also needs the status parts and the tool bar built above, since it
    // writes into the one and disables the entries of the other.
    Settings::restoreSettingsFromLedger(m_state);
    Settings::readAllSettings(m_state);
    purgeRecycleBin();
    setWindowTitle(QStringLiteral("Orvinta记账本    [ ") + m_state.ledgerName + QStringLiteral(" ]的账本"));
    buildTray();
    resize(1200, 720);
    // A load mode that stands for no period gives no value here, and nothing is loaded at the
    // start.
    if (const auto period = periodForLoadMode(m_state.loadMode))
        runPeriod(*period);
    appendLogEntry(m_state, QStringLiteral("登录账本"));
}

// A load can be cancelled. The undo and the purge, started with QtConcurrent::run, cannot be
// stopped once they run, and their watchers are members of this window, so both are waited for.
MainWindow::~MainWindow() {
    m_loader->cancelAndWait();
    m_undoWatcher.waitForFinished();
    m_purge.waitForFinished();
    if (m_tray)
        m_tray->hide();
}

// ---- building ---------------------------------------------------------------------------------

void MainWindow::buildToolBar() {
    m_toolBar = addToolBar(QStringLiteral("工具栏"));
    m_toolBar->setObjectName(QStringLiteral("mainToolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setIconSize(QSize(24, 24));
    m_toolBar->toggleViewAction()->setVisible(false);

    auto add = [this](const QString& name, const QString& caption, QStyle::StandardPixmap icon) {
        QAction* action = m_toolBar->addAction(style()->standardIcon(icon), caption);
        action->setObjectName(name);
        return action;
    };
    connect(add(QStringLiteral("addRecordAction"), QStringLiteral("添加收支"), QStyle::SP_FileIcon),
            &QAction::triggered, this, &MainWindow::openEntryWindow);
    connect(add(QStringLiteral("modifyRecordAction"), QStringLiteral("修改记录"), QStyle::SP_FileDialogDetailedView),
            &QAction::triggered, this, [this] { runProtected(ProtectedAction::ModifyRecord); });
    m_toolBar->addSeparator();
    connect(add(QStringLiteral("deleteRecordsAction"), QStringLiteral("删除记录"), QStyle::SP_TrashIcon),
            &QAction::triggered, this, [this] { runProtected(ProtectedAction::DeleteRecords); });
    m_undoAction = add(QStringLiteral("undoAction"), QStringLiteral("撤销"), QStyle::SP_ArrowBack);
    // A disabled action ignores its shortcut too, so updateUndoAction governs the button and
    // Ctrl+Z together. While a text box has the focus, Ctrl+Z is the box's own undo.
    m_undoAction->setShortcut(QKeySequence::Undo);
    connect(m_undoAction, &QAction::triggered, this, &MainWindow::undoLatest);
    connect(add(QStringLiteral("recycleBinAction"), QStringLiteral("回收站"), QStyle::SP_DialogDiscardButton),
            &QAction::triggered, this, [this] { runProtected(ProtectedAction::RecycleBin); });
    updateUndoAction();
    m_toolBar->addSeparator();

    auto* periodMenu = new QMenu(this);
    periodMenu->setObjectName(QStringLiteral("periodMenu"));
    for (JournalPeriod period : journalPeriods()) {
        QAction* item = periodMenu->addAction(periodMenuText(period));
        connect(item, &QAction::triggered, this, [this, period] { runPeriod(period); });
    }
    // The entry has no triggered connection of its own and exists for its menu. InstantPopup opens
    // that menu on a click anywhere on the button; otherwise a plain click would only trigger the
    // action, which does nothing.
    QAction* viewAction =
        add(QStringLiteral("viewModeAction"), QStringLiteral("查看方式"), QStyle::SP_FileDialogListView);
    viewAction->setMenu(periodMenu);
    if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(viewAction)))
        button->setPopupMode(QToolButton::InstantPopup);

    connect(add(QStringLiteral("comparisonChartAction"), QStringLiteral("收支图表"), QStyle::SP_FileDialogInfoView),
            &QAction::triggered, this, [this] { runProtected(ProtectedAction::ComparisonChart); });
    connect(add(QStringLiteral("itemChartAction"), QStringLiteral("项目图表"), QStyle::SP_FileDialogContentsView),
            &QAction::triggered, this, [this] { runProtected(ProtectedAction::ItemChart); });
    connect(add(QStringLiteral("exportAction"), QStringLiteral("导出表格"), QStyle::SP_DialogSaveButton),
            &QAction::triggered, this, [this] { runProtected(ProtectedAction::ExportJournal); });
    // Adding records asks for no identity check; importing them neither.
    connect(add(QStringLiteral("importAction"), QStringLiteral("导入账目"), QStyle::SP_DialogOpenButton),
            &QAction::triggered, this, &MainWindow::openImportWindow);
    m_toolBar->addSeparator();
    connect(add(QStringLiteral("categoriesAction"), QStringLiteral("收支类别"), QStyle::SP_DirIcon),
            &QAction::triggered, this, [this] { openChoiceListEditor(QStringLiteral("收支类别")); });
    connect(add(QStringLiteral("accountsAction"), QStringLiteral("收支账户"), QStyle::SP_DriveHDIcon),
            &QAction::triggered, this, [this] { openChoiceListEditor(QStringLiteral("收支账户")); });
    m_toolBar->addSeparator();
    connect(add(QStringLiteral("settingsAction"), QStringLiteral("高级设置"), QStyle::SP_ComputerIcon),
            &QAction::triggered, this, &MainWindow::openSettingsWindow);
    m_toolBar->addSeparator();
    connect(add(QStringLiteral("printAction"), QStringLiteral("打印本页"), QStyle::SP_DesktopIcon), &QAction::triggered,
            this, [this] { runProtected(ProtectedAction::PrintJournal); });
    connect(add(QStringLiteral("loansAction"), QStringLiteral("借款管理"), QStyle::SP_DirHomeIcon), &QAction::triggered,
            this, [this] {
                // One register at a time; asking again brings it to the front.
                auto* loans = findChild<LoanRegisterWindow*>();
                if (!loans)
                    loans = new LoanRegisterWindow(m_state, this, &m_loanHistory);
                loans->show();
                loans->raise();
                loans->activateWindow();
            });
}

void MainWindow::buildSearchStrip(QWidget* strip) {
    m_fieldBox = new QComboBox(strip);
    m_fieldBox->setObjectName(QStringLiteral("fieldBox"));
    m_fieldBox->addItems(searchFieldNames());
    m_operatorBox = new QComboBox(strip);
    m_operatorBox->setObjectName(QStringLiteral("operatorBox"));
    m_operatorBox->addItems({QStringLiteral("包含"), kNotContains});
    m_searchBox = new QLineEdit(strip);
    m_searchBox->setObjectName(QStringLiteral("searchBox"));
    m_searchBox->setMinimumWidth(140);
    m_searchBox->installEventFilter(this);
    m_fieldSearchButton = new QPushButton(QStringLiteral("搜索"), strip);
    m_fieldSearchButton->setObjectName(QStringLiteral("fieldSearchButton"));
    connect(m_fieldSearchButton, &QPushButton::clicked, this, &MainWindow::fieldSearch);
    // click() does nothing on a disabled button, so Enter respects the lock that setBusy puts on
    // it.
    connect(m_searchBox, &QLineEdit::returnPressed, m_fieldSearchButton, &QPushButton::click);

    m_combinationBox = new QComboBox(strip);
    m_combinationBox->setObjectName(QStringLiteral("combinationBox"));
    m_combinationBox->addItems({kAnd, QStringLiteral("或者")});
    auto dateBox = [strip](const QString& name) {
        auto* box = new QDateTimeEdit(strip);
        box->setObjectName(name);
        box->setDisplayFormat(kDateTimeDisplayFormat);
        box->setCalendarPopup(true);
        return box;
    };
    m_fromBox = dateBox(QStringLiteral("fromDateBox"));
    m_toBox = dateBox(QStringLiteral("toDateBox"));
    m_dateSearchButton = new QPushButton(QStringLiteral("搜索"), strip);
    m_dateSearchButton->setObjectName(QStringLiteral("dateSearchButton"));
    connect(m_dateSearchButton, &QPushButton::clicked, this, &MainWindow::dateRangeSearch);

    auto* balanceBox = new QCheckBox(QStringLiteral("统计单笔结余"), strip);
    balanceBox->setObjectName(QStringLiteral("balanceBox"));
    connect(balanceBox, &QCheckBox::toggled, this, &MainWindow::showBalanceColumn);

    auto* row = new QHBoxLayout(strip);
    // The strip does not hold the window wide: in a narrow window its right end is cut off.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    strip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_fieldBox);
    row->addWidget(m_operatorBox);
    row->addWidget(m_searchBox);
    row->addWidget(m_fieldSearchButton);
    row->addSpacing(12);
    row->addWidget(m_combinationBox);
    row->addWidget(new QLabel(QStringLiteral("时间从："), strip));
    row->addWidget(m_fromBox);
    row->addWidget(new QLabel(QStringLiteral("到"), strip));
    row->addWidget(m_toBox);
    row->addWidget(m_dateSearchButton);
    row->addSpacing(12);
    row->addWidget(balanceBox);
    row->addStretch(1);
    strip->setFixedHeight(row->sizeHint().height());
}

void MainWindow::buildList() {
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("journalList"));
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setWordWrap(false);
    m_list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView* rows = m_list->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(m_list->fontMetrics().height() + 8);
    QHeaderView* header = m_list->horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    // Stretching is off because fitRemarkColumn and showBalanceColumn work out the widths
    // themselves, and the header would resize its last section against them.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    connect(header, &QHeaderView::sectionClicked, this, &MainWindow::headerClicked);
    setInitialColumnWidths();

    // Key presses arrive at the view but mouse events at its viewport; eventFilter needs both.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_listMenu = new QMenu(this);
    m_listMenu->setObjectName(QStringLiteral("listMenu"));
    m_listMenu->addAction(QStringLiteral("添加收支"), this, &MainWindow::openEntryWindow);
    m_listMenu->addAction(QStringLiteral("修改记录"), this, [this] { runProtected(ProtectedAction::ModifyRecord); });
    m_listMenu->addSeparator();
    m_listMenu->addAction(QStringLiteral("删除记录"), this, [this] { runProtected(ProtectedAction::DeleteRecords); });
    m_listMenu->addSeparator();
    m_listMenu->addAction(QStringLiteral("统计已选"), this, &MainWindow::sumSelection);
    // An item view reports this position in viewport coordinates, hence the mapping through the
    // viewport. Mapped from the view itself, the menu would open too high by the height of the
    // header.
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_listMenu->popup(m_list->viewport()->mapToGlobal(at)); });
}

void MainWindow::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    bar->setSizeGripEnabled(true);
    for (int part = 0; part < 2; ++part) {
        m_statusParts[part] = new QLabel(bar);
        m_statusParts[part]->setObjectName(part == 0 ? QStringLiteral("statusPart0") : QStringLiteral("statusPart1"));
        // By default a label guesses whether its text is markup. The parts also show text from
        // outside, such as error messages, and a "<" in one must appear as it is.
        m_statusParts[part]->setTextFormat(Qt::PlainText);
    }
    m_statusParts[0]->setFixedWidth(80);
    bar->addWidget(m_statusParts[0]);
    bar->addWidget(m_statusParts[1], 1);
    bar->installEventFilter(this);
}

void MainWindow::buildTray() {
    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("trayMenu"));
    const std::pair<QString, QString> pages[] = {
        {ProductInfo::kMakerName + QStringLiteral("官网"), ProductInfo::kHomePage},
        {ProductInfo::kShopName, ProductInfo::kShopPage},
        {QStringLiteral("软件使用教程"), ProductInfo::kUserGuidePage},
        {QStringLiteral("下载最新版本"), ProductInfo::kDownloadPage},
    };
    for (const auto& [caption, address] : pages)
        m_trayMenu->addAction(caption, this, [address] { Launcher::openUrl(address); });
    m_trayMenu->addSeparator();
    QAction* exit = m_trayMenu->addAction(QStringLiteral("退出Orvinta记账本"));
    exit->setObjectName(QStringLiteral("exitAction"));
    connect(exit, &QAction::triggered, this, [this] {
        // At once: no log entry, no backup; the end of the run closes the databases.
        m_tray->hide();
        requestExit();
    });

    m_tray = new QSystemTrayIcon(windowIcon(), this);
    m_tray->setObjectName(QStringLiteral("trayIcon"));
    m_tray->setToolTip(QStringLiteral("[ ") + m_state.ledgerName + QStringLiteral(" ]的账本 Orvinta记账本V8"));
    m_tray->setContextMenu(m_trayMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { trayActivated(int(reason)); });
    m_tray->show();
}

void MainWindow::setInitialColumnWidths() {
    // Only here: widths the user drags stay through loads (a reset keeps the header's sections).
    QHeaderView* header = m_list->horizontalHeader();
    m_list->setColumnHidden(0, true);
    for (int column = 1; column < 8; ++column)
        header->resizeSection(column, kColumnWidths[column]);
    fitRemarkColumn();
}

// At a window width of 1200 the remark column gets 1200 - 16 - 866 = 318 pixels, or 258 beside the
// balance column; in windows narrower than 922 without that column, the minimum of 40 holds. Each
// resize comes through here, so a remark width the user dragged lasts until the next one.
void MainWindow::fitRemarkColumn() {
    const int balance = m_model->balanceShown() ? kBalanceWidth : 0;
    const int remark = width() - kListMargin - kFixedColumnsWidth - balance;
    m_list->horizontalHeader()->resizeSection(8, std::max(remark, kMinimumRemarkWidth));
}

// Takes the 60 pixels for the balance from the remark column and gives them back. It starts from
// the column's present size and not from fitRemarkColumn, so that a dragged width is respected:
// 300 becomes 240 and then 300 again.
void MainWindow::showBalanceColumn(bool shown) {
    if (shown == m_model->balanceShown())
        return;
    QHeaderView* header = m_list->horizontalHeader();
    const int remark = header->sectionSize(8);
    m_model->setBalanceShown(shown);
    if (shown) {
        header->resizeSection(JournalModel::kBalanceColumn, kBalanceWidth);
        header->resizeSection(8, std::max(remark - kBalanceWidth, kMinimumRemarkWidth));
        // An export or a print reads the rows: the balances are refreshed when it is done.
        if (m_exporter->isRunning() || m_printSnapshot.isRunning())
            m_passWaiting = true;
        else
            m_model->refreshBalances();
    } else {
        header->resizeSection(8, remark + kBalanceWidth);
    }
}

// ---- loading ----------------------------------------------------------------------------------

void MainWindow::runPeriod(JournalPeriod period) {
    const PeriodSelection selection = periodSelection(period, m_clock());
    m_filter.applyPeriod(selection);
    // The filter and the label change at once even while other work runs; only the load waits, and
    // it then uses the filter as it stands at that time.
    setStatusLabel(selection.label);
    loadJournal();
}

void MainWindow::fieldSearch() {
    const QString field = m_fieldBox->currentText();
    const QString text = m_searchBox->text();
    if (!m_filter.applyFieldSearch(field, text))
        return;
    setStatusLabel(fieldSearchLabel(field, m_operatorBox->currentText(), text));
    loadJournal();
}

void MainWindow::dateRangeSearch() {
    const QDateTime from = m_fromBox->dateTime();
    const QDateTime to = m_toBox->dateTime();
    const QString combination = m_combinationBox->currentText();
    m_filter.applyDateRange(combination == kAnd ? Combination::And : Combination::Or, from, to);
    setStatusLabel(dateRangeLabel(m_filter.fieldSearchActive, m_statusParts[0]->text(), combination, from, to));
    loadJournal();
}

// When click() returns true, m_sort already holds the new order, and both ways below use it. The
// sort in memory is tried only while nothing else runs, and it can decline; then the rows are
// loaded again from the database.
void MainWindow::headerClicked(int column) {
    if (!m_sort.click(column))
        return;
    // A list holding the whole result is sorted as it is, on a worker; the colours follow after.
    // The statement is the click's own: an operator box turned since the load asks for other rows.
    if (!isBusy() && m_loader->sortLoaded(m_state.mainDb, m_model->store(), journalStatement())) {
        // A pass still due from the last load would reach rows that the worker is sorting.
        // loadDone starts a new one after the sort and reads m_loadDayCount for the totals, so
        // that is set here as for a load.
        m_postLoadTimer.stop();
        setBusy(true);
        m_loadDayCount = m_filter.dayCount;
        m_model->setTitles(journalColumnTitles(m_sort));
        return;
    }
    loadJournal();
}

// The filter does not hold the operator: the box is read each time a statement is built. A reload
// that had to wait therefore takes 包含 or 不包含 as the box stands when it starts.
JournalStatement MainWindow::journalStatement() {
    return buildJournalStatement(m_filter, m_sort, m_state.ledgerId, m_operatorBox->currentText() == kNotContains);
}

bool MainWindow::isLoading() const {
    return m_loader->isRunning();
}

// The undo goes by a flag and not by its watcher: the future is finished before undoDone has run,
// and until then m_undoing is still needed. The purge is left out because it runs beside normal
// work; closingSequence checks it through m_purging.
bool MainWindow::isBusy() const {
    return m_loader->isRunning() || m_deleter->isRunning() || m_exporter->isRunning() || m_printSnapshot.isRunning() ||
           m_undoRunning;
}

// Requests made during other work share one flag, so three filter changes during one load cause a
// single reload, with the latest filter.
void MainWindow::loadJournal() {
    if (isBusy()) {
        // Two fills of the list never interleave: this one follows when the current work ends.
        m_reloadPending = true;
        return;
    }
    setBusy(true);
    m_model->setTitles(journalColumnTitles(m_sort));
    const JournalStatement statement = journalStatement();
    m_model->clearRows();
    setStatusText(1, QStringLiteral("正在加载数据中，请稍等……"));
    // Kept apart from m_filter, which a new search may change while this load runs; the totals
    // must count the days that were loaded.
    m_loadDayCount = m_filter.dayCount;
    m_loader->start(m_state.mainDb, statement);
}

// With a reload waiting, the pass for balances and colours is skipped, as these rows are about to
// be cleared. loadFinished goes out after the totals, so that a listener can replace their text,
// and before workEnded, which may start the next load.
void MainWindow::loadDone(double income, double expense) {
    setStatusText(1, totalsText(income, expense, m_loadDayCount));
    setBusy(false);
    if (!m_reloadPending)
        m_postLoadTimer.start();
    emit loadFinished();
    workEnded();
}

// Takes up what was put off, and the order matters: the close goes before the reload, which would
// occupy the loader and put the close off once more. Each flag is cleared before its action,
// because the action can set it again, as closingSequence does while other work still runs.
void MainWindow::workEnded() {
    if (m_passWaiting && !isBusy()) {
        m_passWaiting = false;
        m_postLoadTimer.start();
    }
    if (m_closePending) {
        m_closePending = false;
        closingSequence();
    }
    if (m_reloadPending && !isBusy()) {
        m_reloadPending = false;
        loadJournal();
    }
}

void MainWindow::reloadAfterAdd() {
    if (const auto period = periodForLoadModeAfterAdd(m_state.loadModeAfterAdd))
        runPeriod(*period);
}

void MainWindow::postLoadPass() {
    m_postLoadTimer.stop();
    // A sort in memory reads the rows on a worker; the pass follows it. An export, a print or a
    // deletion works on them too, and the pass would write balances and colours into them: it
    // waits for their end (workEnded).
    if (isLoading())
        return;
    if (isBusy()) {
        // A load needs no flag in the test above, since loadDone starts the timer itself. The
        // other jobs do not, so workEnded does it for them.
        m_passWaiting = true;
        return;
    }
    // Entry 0 is the plain row, black on white; entry 1 holds the colours chosen in the settings.
    // Entry 1 is written anew in each pass with colouring on, so newly saved colours take effect
    // without a reload.
    if (m_state.colourTable.isEmpty())
        m_state.colourTable.append(RowColours{0x000000, 0xFFFFFF});
    if (m_model->balanceShown())
        m_model->refreshBalances();
    if (m_state.colouringMode > 0) {
        if (m_state.colourTable.size() < 2)
            m_state.colourTable.resize(2);
        m_state.colourTable[1] = RowColours{m_state.rowTextColour, m_state.rowBackColour};
    }
    // Called for mode 0 as well, so that switching the colouring off reaches the list too.
    m_model->applyColouring(m_state.colouringMode);
}

// Starting a running timer again puts the pass off, so several requests within the delay lead to
// one pass.
void MainWindow::schedulePostLoadPass(int milliseconds) {
    m_postLoadTimer.start(milliseconds);
}

// This only locks entries and buttons and keeps no state. The handlers ask isBusy() themselves,
// because the list's menu, its keys and the double click stay active. updateUndoAction must follow
// the loop, which would otherwise enable the undo with an empty history.
void MainWindow::setBusy(bool busy) {
    // The entries, not the whole bar: a disabled tool bar still draws its entries as if they were enabled.
    for (QAction* action : m_toolBar->actions()) {
        if (!action->isSeparator())
            action->setEnabled(!busy);
    }
    m_fieldSearchButton->setEnabled(!busy);
    m_dateSearchButton->setEnabled(!busy);
    updateUndoAction();
}

// ---- status bar -------------------------------------------------------------------------------

QString MainWindow::statusText(int part) const {
    return part == 0 || part == 1 ? m_statusParts[part]->text() : QString();
}

void MainWindow::setStatusText(int part, const QString& text) {
    if (part != 0 && part != 1)
        return;
    m_statusParts[part]->setText(text);
    if (part == 0) {
        // Progress texts of single actions may be longer than the part: widen it to fit.
        const int needed = m_statusParts[0]->fontMetrics().horizontalAdvance(text) + 8;
        if (needed > m_statusParts[0]->width())
            m_statusParts[0]->setFixedWidth(needed);
    }
}

// Also ends any widening done by setStatusText: the label brings its own width, so the part can
// become narrower again.
void MainWindow::setStatusLabel(const StatusLabel& label) {
    m_statusParts[0]->setFixedWidth(label.width);
    m_statusParts[0]->setText(label.text);
}

void MainWindow::showStatusPopup() {
    auto* popup = new StatusPopup(this, m_statusParts[0]->text(), m_statusParts[1]->text());
    popup->setObjectName(QStringLiteral("statusPopup"));
    popup->show();
}

// ---- actions ----------------------------------------------------------------------------------

void MainWindow::runProtected(ProtectedAction action) {
    // Refused before the password is asked for, not silently after it.
    if (isBusy() && (action == ProtectedAction::ModifyRecord || action == ProtectedAction::DeleteRecords)) {
        setStatusText(1, kBusyRefusalText);
        return;
    }
    if (!needsIdentityCheck(m_state, action)) {
        runAction(action);
        return;
    }
    // Stored before the window opens. When the check is cancelled no timer is started, so the
    // stored action has no effect.
    m_state.pendingAction = action;
    IdentityCheckWindow check(m_state, this);
    if (check.exec() == QDialog::Accepted)
        m_resumeTimer.start();
}

void MainWindow::runAction(ProtectedAction action) {
    m_resumeTimer.stop();
    switch (action) {
    case ProtectedAction::ModifyRecord:
        modifySelected();
        break;
    case ProtectedAction::DeleteRecords:
        deleteSelected();
        break;
    case ProtectedAction::ComparisonChart:
        (new ComparisonChartWindow(m_state, this))->show();
        break;
    case ProtectedAction::ItemChart:
        (new ItemChartWindow(m_state, this))->show();
        break;
    case ProtectedAction::ExportJournal:
        exportJournal();
        break;
    case ProtectedAction::PrintJournal:
        openPrint();
        break;
    case ProtectedAction::RecycleBin:
        openRecycleBin();
        break;
    default:
        // The export comes with its own window.
        break;
    }
}

// The selection consists of ranges in no fixed order, which may overlap. Sorting and removing
// duplicates turns 5 to 7, 2 to 3 and 7 to 8 into 2, 3, 5, 6, 7, 8, so that sums count no row
// twice and the first entry is the topmost row.
QVector<int> MainWindow::selectedRows() const {
    QVector<int> rows;
    const QItemSelection selection = m_list->selectionModel()->selection();
    for (const QItemSelectionRange& range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void MainWindow::exportJournal() {
    if (isBusy())
        return;
    QList<int> widths;
    // A hidden column goes in as width 0 and is not left out, so that the widths stay aligned with
    // the model's columns.
    for (int c = 0; c < m_model->columnCount(); ++c)
        widths.append(m_list->isColumnHidden(c) ? 0 : m_list->columnWidth(c));
    // The rows are read on a worker: nothing may change them until it has finished.
    if (m_exporter->start(*m_model, widths))
        setBusy(true);
}

// The reload is left to the timer, so it runs from the event loop after the signal has returned,
// and saves in quick succession restart the timer instead of each loading the list.
void MainWindow::openEntryWindow() {
    EntryWindow entry(m_state, this);
    connect(&entry, &EntryWindow::reloadRequested, this, [this] { m_afterAddTimer.start(); });
    connect(&entry, &EntryWindow::recordsSaved, this, [this](const RecordsAdded& added) {
        m_history.push(added);
        updateUndoAction();
    });
    entry.exec();
}

void MainWindow::openImportWindow() {
    ImportWindow window(m_state, this);
    connect(&window, &ImportWindow::imported, this, [this](const ImportWindow::Outcome& outcome) {
        QString text = QStringLiteral("已导入 %1 笔，跳过重复 %2 笔，跳过有误 %3 笔")
                           .arg(outcome.imported)
                           .arg(outcome.duplicates)
                           .arg(outcome.wrong);
        if (outcome.neither > 0)
            text += QStringLiteral("，不计收支 %1 笔").arg(outcome.neither);
        if (outcome.records.count > 0) {
            m_history.push(RecordsImported{outcome.records});
            updateUndoAction();
        }
        // Said once the reloaded list has put up its totals.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(this, &MainWindow::loadFinished, this, [this, text, once] {
            // Limits the text to one load; without this it would cover the totals after each later
            // load. The handle sits in a shared pointer because the slot has to be created before
            // connect() can return it.
            disconnect(*once);
            setStatusText(1, text);
        });
        loadJournal();
    });
    window.exec();
}

void MainWindow::openPrint() {
    // Print mode "a" is free print; the report builder takes the other modes.
    if (m_state.printMode == QStringLiteral("a"))
        openFreePrint();
    else
        openReportSettings();
}

// Collects the list from firstColumn on in a worker and passes the grid to ready when done. One
// snapshot runs at a time, since isBusy() counts it, so a single m_printReady is enough. False
// means refused: ready is then dropped, and the status bar says why.
bool MainWindow::takePrintSnapshot(int firstColumn, PrintSourceReady ready) {
    // Half a list would print as if it were the whole one.
    if (isBusy()) {
        setStatusText(1, kPrintBusyText);
        return false;
    }
    // The titles are read here because the model belongs to this thread. The worker gets them and
    // timeMode as copies and needs no access to m_state.
    QStringList titles;
    for (int c = firstColumn; c < m_model->columnCount(); ++c)
        titles << m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    m_printReady = std::move(ready);
    setBusy(true);
    m_printSnapshot.setFuture(
        QtConcurrent::run(workerPool(), [rows = m_model->store(), titles, firstColumn, timeMode = m_state.timeMode] {
            return journalPrintSource(rows, titles, firstColumn, timeMode);
        }));
    return true;
}

void MainWindow::openReportSettings() {
    // The window opens at once with the list's columns; its texts are taken when "打印预览" asks.
    auto* window = new ReportSettingsWindow(m_state, reportLayoutFromList(*m_list), this);
    window->setSourceProvider(
        [this](ReportSettingsWindow::SourceReady ready) { return takePrintSnapshot(0, std::move(ready)); });
    window->show();
}

void MainWindow::openFreePrint() {
    // Starts at column 1 and so leaves out the hidden id, while the report takes column 0 too
    // because its layout comes from the whole list. A refusal needs no handling here, as the
    // status text is already set.
    takePrintSnapshot(1, [this](std::shared_ptr<PrintSourceGrid> grid) {
        FreePrintRequest request;
        request.grid = std::move(grid);
        request.title = QStringLiteral("Orvinta记账本");
        request.settingsPath = m_state.dataDir + QStringLiteral("print.ini");
        auto* window = new FreePrintWindow(std::move(request), this);
        window->show();
    });
}

void MainWindow::modifySelected() {
    if (isBusy()) {
        // A load started while the identity check was open.
        setStatusText(1, kBusyRefusalText);
        return;
    }
    // The current row wins if it is part of the selection: with rows 3 to 6 selected and row 6
    // current, row 6 is edited. If the current row has been deselected, the topmost selected one,
    // row 3, is taken.
    const QModelIndex current = m_list->currentIndex();
    const QVector<int> rows = selectedRows();
    int row = -1;
    if (current.isValid() && m_list->selectionModel()->isRowSelected(current.row(), {}))
        row = current.row();
    else if (!rows.isEmpty())
        row = rows.first();
    if (row < 0)
        return;
    const qint64 id = m_model->recordId(row);
    if (id <= 0)
        return;
    const JournalRowTexts texts = m_model->rowTexts(row);
    m_state.selectedRecordId = texts.id;
    EditRecordWindow edit(m_state, texts, this);
    if (edit.exec() != QDialog::Accepted)
        return;
    // Recorded before the list is touched and whatever the row holds by now, so the change can be
    // undone even after a reload has moved it.
    m_history.push(edit.change());
    updateUndoAction();
    // The list may have been reloaded meanwhile; then the new rows already show the change.
    if (m_model->recordId(row) == id)
        m_model->updateRowTexts(row, edit.saved());
    setStatusText(1, QStringLiteral("修改成功"));
}

void MainWindow::deleteSelected() {
    if (isBusy()) {
        // A load started while the identity check was open.
        setStatusText(1, kBusyRefusalText);
        return;
    }
    // rows[i] and ids[i] belong together: the ids name the records, and the row numbers come back
    // through the finished signal for the list.
    const QVector<int> rows = selectedRows();
    QVector<qint64> ids;
    ids.reserve(rows.size());
    for (int row : rows)
        ids.append(m_model->recordId(row));
    setBusy(true);
    // When start() declines, the buttons are released here, since no deletionDone will come to do
    // it.
    if (!m_deleter->start(rows, ids))
        setBusy(false);
}

// The row numbers date from the start of the deletion. They still fit because isBusy() kept loads
// and sorts away, so the rows must go before workEnded lets a waiting reload in.
void MainWindow::deletionDone(const QVector<int>& removedRows) {
    m_model->removeRowsSorted(removedRows);
    setBusy(false);
    workEnded();
}

void MainWindow::undoLatest() {
    if (isBusy()) {
        setStatusText(1, kBusyRefusalText);
        return;
    }
    if (m_history.isEmpty()) {
        setStatusText(1, kNothingToUndoText);
        return;
    }
    // Out of the history while it runs: a save meanwhile (the entry window opens from the list even
    // now) becomes the latest change and must not be taken for this one.
    m_undoing = m_history.takeLatest();
    m_undoRunning = true;
    setBusy(true);
    setStatusText(0, QStringLiteral("正在撤销，请稍等……"));
    // The worker opens its own Database on the same file and gets copies of the ledger id and the
    // change, so that it shares neither the connection nor m_state with the window. m_undoing
    // itself stays here for undoDone, which names it in its texts and may put it back into the
    // history.
    const DatabaseFile file = m_state.mainDb.file();
    const qint64 ledgerId = m_state.ledgerId;
    m_undoWatcher.setFuture(QtConcurrent::run(workerPool(), [file, ledgerId, change = m_undoing] {
        Database db(file);
        return undoJournalChange(db, ledgerId, change);
    }));
}

void MainWindow::undoDone() {
    const UndoResult result = m_undoWatcher.result();
    // Cleared first, or the loadJournal below would find the window busy and only note the reload.
    m_undoRunning = false;
    setBusy(false);
    switch (result.outcome) {
    case ChangeOutcome::Done: {
        const QString text = journalUndoneText(m_undoing, result);
        setStatusText(0, text);
        appendLogEntry(m_state, QStringLiteral("撤销"), text);
        if (!result.moved.isEmpty())
            appendLogEntry(m_state, QStringLiteral("移入回收站"), movedToBinLogText(result.moved));
        if (result.restored.records + result.restored.loans > 0)
            appendLogEntry(m_state, QStringLiteral("还原回收站"), restoredLogText(result.restored));
        loadJournal();
        break;
    }
    case ChangeOutcome::Changed:
    case ChangeOutcome::LedgerGone:
        // It never can be taken back now; the change before it may.
        setStatusText(0, QStringLiteral("撤销没有完成"));
        Messages::notice(this, journalUndoRefusal(m_undoing, result.outcome));
        break;
    case ChangeOutcome::Busy:
    case ChangeOutcome::Failed: {
        // Worth another try later.
        const QString text = journalUndoRefusal(m_undoing, result.outcome);
        // The text was made before this line because the move may leave m_undoing empty.
        m_history.push(std::move(m_undoing));
        setStatusText(0, QStringLiteral("撤销没有完成"));
        Messages::error(this, text);
        break;
    }
    }
    m_undoing = JournalChange();
    updateUndoAction();
    workEnded();
}

void MainWindow::updateUndoAction() {
    if (!m_undoAction)
        return;
    m_undoAction->setEnabled(!isBusy() && !m_history.isEmpty());
    m_undoAction->setToolTip(m_history.isEmpty()
                                 ? QStringLiteral("撤销 (Ctrl+Z)")
                                 : QStringLiteral("撤销%1 (Ctrl+Z)").arg(journalChangeText(m_history.latest())));
}

void MainWindow::openRecycleBin() {
    RecycleBinWindow bin(m_state, this);
    bin.exec();
    // Records that came back from the bin are missing in the open views, so these are refreshed
    // after the window has closed, the loan register only if one exists.
    if (bin.restoredRecords())
        loadJournal();
    if (bin.restoredLoans()) {
        if (auto* loans = findChild<LoanRegisterWindow*>())
            loans->requestRefresh(10);
    }
}

void MainWindow::purgeRecycleBin() {
    if (m_state.recycleKeepDays <= 0)
        return;
    // With recycleKeepDays at 30 the limit is the moment 30 days before now, passed on as text; 0
    // or less means no purge at all.
    const QString before = formatDateTime(m_clock().addDays(-m_state.recycleKeepDays));
    const DatabaseFile file = m_state.mainDb.file();
    const qint64 ledgerId = m_state.ledgerId;
    // A flag of its own, because the future can be finished while purgeDone, with its log entry,
    // is still to come.
    m_purging = true;
    m_purge.setFuture(QtConcurrent::run(workerPool(), [file, ledgerId, before] {
        Database db(file);
        return RecycleBin(db, ledgerId).purge(before);
    }));
}

// Runs from the watcher's signal or directly from closingSequence, whichever comes first. The
// emptied future makes a second call return at once, so that a purge is logged only once.
void MainWindow::purgeDone() {
    // Also emitted for the empty future set below, which has no result.
    if (m_purge.future().resultCount() == 0)
        return;
    const RecycleBin::Result result = m_purge.result();
    m_purge.setFuture(QFuture<RecycleBin::Result>());
    m_purging = false;
    const RestoreCounts& counts = result.counts;
    if (result.outcome == ChangeOutcome::Done && counts.records + counts.loans > 0)
        appendLogEntry(m_state, QStringLiteral("清理回收站"),
                       QStringLiteral("自动清除了删除超过 %1 天的 ").arg(m_state.recycleKeepDays) +
                           binContentText(counts));
}

void MainWindow::sumSelection() {
    const QVector<int> rows = selectedRows();
    if (rows.size() < 2) {
        setStatusText(1, kSelectTwoRowsText);
        return;
    }
    double income = 0.0;
    double expense = 0.0;
    for (int row : rows) {
        income += m_model->incomeAt(row);
        expense += m_model->expenseAt(row);
    }
    setStatusText(1, selectionSumsText(int(rows.size()), income, expense));
}

void MainWindow::openSettingsWindow() {
    SettingsWindow settings(m_state, this);
    // A save recolours the list in place; the time column follows with the same repaint.
    connect(&settings, &SettingsWindow::saved, this, [this] { schedulePostLoadPass(100); });
    settings.exec();
    // Emitted after exec() has returned, so that a listener does not run inside the settings
    // window's event loop.
    if (settings.databaseRestored())
        emit signInRequested();
}

void MainWindow::openChoiceListEditor(const QString& listName) {
    // The editor gets no argument for the list and can learn it only through m_state, so the name
    // is set before the editor is built.
    m_state.choiceListName = listName;
    ChoiceListEditor editor(m_state, this);
    editor.exec();
}

// ---- tray, closing ----------------------------------------------------------------------------

void MainWindow::trayActivated(int reason) {
    // A click toggles between hidden and shown, with a minimised window counting as hidden. A
    // double click shows the window in any case, whatever a click reported before it has done.
    switch (QSystemTrayIcon::ActivationReason(reason)) {
    case QSystemTrayIcon::Trigger:
        if (isVisible() && !isMinimized())
            hide();
        else
            showFromTray();
        break;
    case QSystemTrayIcon::DoubleClick:
        showFromTray();
        break;
    default:
        break; // the context menu opens by itself
    }
}

void MainWindow::showFromTray() {
    // Only the minimised state goes: a maximised window comes back maximised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::hideToTray() {
    // Without a tray there would be no way back to a hidden window.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        hide();
    else
        showMinimized();
}

// Writes the log entry and the backup, where switched on, and closes the databases before the user
// is asked anything, so both are made even if the answer is the tray or cancel. Mode "b" ends the
// run with the databases closed; the tray and the prompt need them open again.
void MainWindow::closingSequence() {
    if (isBusy()) {
        // The worker still uses the databases; close once it is done.
        m_closePending = true;
        setStatusText(1, kCloseWaitsText);
        return;
    }
    // The purge writes the file that the close backup copies; it is short, and the close waits for it.
    if (m_purging) {
        // Waiting here does not deliver the finished signal, so purgeDone is called by hand. Its
        // log entry also has to be written before the log closes.
        m_purge.waitForFinished();
        purgeDone();
    }
    if (isOn(m_state.logEnabled))
        appendLogEntry(m_state, QStringLiteral("关闭账本"));
    // Through the program's own connection, before it closes, and into the log before that closes.
    if (isOn(m_state.backupOnClose))
        backUpOnClose();
    if (isOn(m_state.logEnabled))
        m_state.logDb.close();
    m_state.mainDb.close();

    if (m_state.closeMode == QLatin1String("b")) {
        requestExit();
        return;
    }
    // The program goes on running: open the databases again before anything can use them,
    // or every later action of this run would fail without a word.
    reopenDatabases();
    if (m_state.closeMode == QLatin1String("a")) {
        hideToTray();
        return;
    }
    ClosePromptWindow prompt(m_state, this);
    prompt.exec();
    switch (prompt.choice()) {
    case ClosePromptWindow::Choice::Tray:
        hideToTray();
        break;
    case ClosePromptWindow::Choice::Exit:
        requestExit();
        break;
    case ClosePromptWindow::Choice::Cancelled:
        break;
    }
}

void MainWindow::backUpOnClose() {
    setStatusText(1, kCloseBackupText);
    // repaint() draws at once. The copy that follows blocks this thread, and an ordinary update
    // would appear only after it.
    m_statusParts[1]->repaint();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const BackupResult result = makeCloseBackup(m_state, m_clock());
    QGuiApplication::restoreOverrideCursor();
    // For an unchanged database copyPath names the newest existing backup, so this name fits the
    // log text of that case too.
    const QString name = QFileInfo(result.copyPath).fileName();
    if (result.copyOk) {
        setStatusText(1, kCloseBackupDoneText + name);
        appendLogEntry(m_state, Backups::kBackupLogName, QStringLiteral("关闭时自动备份：") + name);
        if (!result.removed.isEmpty())
            appendLogEntry(m_state, Backups::kBackupLogName,
                           QStringLiteral("删除旧备份：") + result.removed.join(QStringLiteral("、")));
    } else if (result.unchanged) {
        setStatusText(1, kCloseBackupUnchangedText);
        appendLogEntry(m_state, Backups::kBackupLogName,
                       QStringLiteral("数据没有变化，不再备份（最近的备份：") + name + QStringLiteral("）"));
    } else {
        setStatusText(1, kCloseBackupFailedText + result.error);
        // Logged before the message box opens. The close goes on once the box is dismissed; a
        // failed backup does not stop it.
        appendLogEntry(m_state, Backups::kBackupLogName, kCloseBackupFailedText + result.error);
        Messages::error(this, kCloseBackupFailedText + result.error);
    }
}

void MainWindow::reopenDatabases() {
    if (Startup::openAndUpgrade(m_state))
        return;
    // The ledger is open again and only the log failed: the run goes on without the log.
    if (m_state.mainDb.isOpen()) {
        switchLogOff(m_state);
        Messages::error(this, kLogLostText);
        return;
    }
    Messages::fatal(this, Startup::kOpenFailedMessage);
    requestExit();
}

// A listener of exitRequested decides how the run ends. Only when nobody listens does the window
// end the event loop itself, with code 0.
void MainWindow::requestExit() {
    if (isSignalConnected(QMetaMethod::fromSignal(&MainWindow::exitRequested)))
        emit exitRequested();
    else
        QCoreApplication::exit(0);
}

// ---- events -----------------------------------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent* event) {
    // Ignored in every case: Qt does not close the window, and closingSequence hides it, leaves it
    // or ends the run, perhaps after waiting for a worker.
    event->ignore();
    closingSequence();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    fitRemarkColumn();
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
    // The list answers right clicks with its own menu; context menu events that no child takes end
    // up here and open the tray's menu.
    m_trayMenu->popup(event->globalPos());
}

// Serves the search box, the list, its viewport and the status bar. m_list is tested for null
// because the search box is watched before buildList creates the list. Returning true ends an
// event here; the rest goes on to the base class.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_searchBox && event->type() == QEvent::KeyPress) {
        // Ctrl+A selects the search text and goes no further.
        if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::SelectAll)) {
            m_searchBox->selectAll();
            return true;
        }
    } else if (m_list && watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::SelectAll)) {
            m_list->selectAll();
            m_list->setFocus();
            return true;
        }
        // The keypad bit is masked out so that the Del key of the number pad counts too. With
        // Shift, Ctrl or Alt held, the key is left to the list.
        if (key->key() == Qt::Key_Delete && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            runProtected(ProtectedAction::DeleteRecords);
            return true;
        }
    } else if (m_list && watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // The position suits indexAt() because the event was caught on the viewport. A double
            // click on a row leads to editing, through the identity check where one is needed; on
            // the empty area it opens a new entry.
            if (m_list->indexAt(mouse->position().toPoint()).isValid())
                runProtected(ProtectedAction::ModifyRecord);
            else
                openEntryWindow();
            return true;
        }
    } else if (watched == statusBar() && event->type() == QEvent::MouseButtonRelease) {
        // Clicks on the two labels arrive here too, as a plain label passes mouse events on to its
        // parent.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            showStatusPopup();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
