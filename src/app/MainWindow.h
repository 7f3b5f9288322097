#pragma once

#include "journal/JournalFilter.h"
#include "journal/JournalPeriods.h"
#include "journal/JournalQuery.h"
#include "journal/JournalSort.h"
#include "journal/JournalUndo.h"
#include "loans/LoanUndo.h"
#include "print/PrintSourceGrid.h"
#include "recycle/RecycleBin.h"
#include "recycle/UndoHistory.h"
#include "storage/AppState.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <memory>

class JournalDeleter;
class JournalExporter;
class JournalLoader;
class JournalModel;
class QAction;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTableView;
class QToolBar;

// The home of a signed-in ledger: the journal list with its search strip, toolbar and status
// bar, the tray icon, and what a close request does.
//
// Loads run on a worker thread; while one runs (or a deletion) the toolbar and both search
// buttons are disabled. A load asked for meanwhile (a header click, the reload after adding)
// waits and runs once the current work has ended; so does a close request.
// Status texts while a load or deletion runs: a close request waits for it, and modify or
// delete are refused.
inline const QString kCloseWaitsText = QStringLiteral("正在等待当前的加载或删除完成，完成后再关闭……");
inline const QString kBusyRefusalText = QStringLiteral("正在加载或删除数据，请完成后再修改或删除记录。");
inline const QString kPrintBusyText = QStringLiteral("正在加载或处理数据，请完成后再打印。");
// The close backup: under way, made, not needed, failed (followed by the reason).
inline const QString kCloseBackupText = QStringLiteral("正在备份数据……");
inline const QString kCloseBackupDoneText = QStringLiteral("已自动备份：");
inline const QString kCloseBackupUnchangedText = QStringLiteral("数据没有变化，没有再备份。");
inline const QString kCloseBackupFailedText = QStringLiteral("自动备份失败：");
// Undo with nothing left to take back.
inline const QString kNothingToUndoText = QStringLiteral("没有可以撤销的操作。");
// A close that goes on running could not open the log again.
inline const QString kLogLostText = QStringLiteral("操作日志文件无法打开，本次运行的操作将不会记入日志！");

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(AppState& state, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The clock of the period commands and the backup stamp; a test may fix it.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The commands that choose what the list shows.
    void runPeriod(JournalPeriod period);
    void fieldSearch();
    void dateRangeSearch();
    void headerClicked(int column);
    // Fills the list from the current filter and sort (on a worker thread).
    void loadJournal();
    bool isLoading() const;
    bool isBusy() const;
    // The statement a load would run now: the filter, the sort and the operator box as they are.
    // Makes a field condition the remembered one.
    JournalStatement journalStatement();
    // The list as it is now, for printing: the titles as shown and the texts of the columns from
    // firstColumn on, read from the rows on a worker while the window stays busy; ready gets them
    // on this thread. False, with a note in the status bar, while the list is loading or another
    // action runs.
    using PrintSourceReady = std::function<void(std::shared_ptr<PrintSourceGrid>)>;
    bool takePrintSnapshot(int firstColumn, PrintSourceReady ready);

    // Colour indexes and the balance column of the rows shown, after a load or new settings.
    void postLoadPass();
    void schedulePostLoadPass(int milliseconds);

    // Runs the action, after the identity check when its switch asks for it.
    void runProtected(ProtectedAction action);

    // Takes back the latest change of this session (a saved grid, an edit, a deletion) on a worker;
    // the status bar says what it took back, a message why it could not.
    void undoLatest();
    bool isUndoing() const { return m_undoRunning; }
    int undoCount() const { return m_history.size(); }
    // The purge of old bin entries started at sign-in, still running.
    bool isPurging() const { return m_purging; }

    // Every close request: log entry, databases closed, backup, then hide, end or ask.
    void closingSequence();

    JournalModel* journalModel() const { return m_model; }
    QTableView* journalList() const { return m_list; }
    QString statusText(int part) const;
    // Rows of the list that are selected, ascending.
    QVector<int> selectedRows() const;

signals:
    // Emitted at the end of every load, after the totals are shown.
    void loadFinished();
    // The program should end now. Connected by the program's entry; when nothing is connected
    // the window ends the event loop itself.
    void exitRequested();
    // The database was restored from a backup: the program goes back to the sign-in window, and
    // this window is to be deleted without a closing sequence.
    void signInRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolBar();
    void buildSearchStrip(QWidget* strip);
    void buildList();
    void buildStatusBar();
    void buildTray();
    void setInitialColumnWidths();
    // On every size change the remark column takes what the other columns leave.
    void fitRemarkColumn();
    void showBalanceColumn(bool shown);
    void setBusy(bool busy);
    void setStatusLabel(const StatusLabel& label);
    void setStatusText(int part, const QString& text);
    void loadDone(double income, double expense);
    void workEnded();
    void reloadAfterAdd();

    void runAction(ProtectedAction action);
    void openEntryWindow();
    void openPrint();
    void openImportWindow();
    void openFreePrint();
    void openReportSettings();
    void modifySelected();
    void deleteSelected();
    void exportJournal();
    void deletionDone(const QVector<int>& removedRows);
    void undoDone();
    void updateUndoAction();
    void openRecycleBin();
    void purgeRecycleBin();
    void purgeDone();
    void sumSelection();
    void openChoiceListEditor(const QString& listName);
    void openSettingsWindow();
    void showStatusPopup();
    void trayActivated(int reason);
    void showFromTray();
    void hideToTray();
    void backUpOnClose();
    void reopenDatabases();
    void requestExit();

    AppState& m_state;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTime(); };
    JournalFilter m_filter;
    JournalSort m_sort;
    JournalModel* m_model = nullptr;
    JournalLoader* m_loader = nullptr;
    JournalDeleter* m_deleter = nullptr;
    JournalExporter* m_exporter = nullptr;
    bool m_reloadPending = false;
    // The day count of the period that the running or last load reads: a later period's must not
    // divide its totals.
    int m_loadDayCount = 0;
    bool m_closePending = false;
    // The post-load pass changes rows in place: it waits while a worker reads them.
    bool m_passWaiting = false;
    QFutureWatcher<std::shared_ptr<PrintSourceGrid>> m_printSnapshot;
    // This session's changes of the journal, and of the loan register (kept here, so that they
    // outlive a register closed and opened again).
    UndoHistory<JournalChange> m_history;
    UndoHistory<LoanChange> m_loanHistory;
    JournalChange m_undoing;
    QFutureWatcher<UndoResult> m_undoWatcher;
    // Set from the start of an undo until its outcome is applied (the watcher stops running before).
    bool m_undoRunning = false;
    QFutureWatcher<RecycleBin::Result> m_purge;
    bool m_purging = false; // until its outcome is logged
    PrintSourceReady m_printReady;

    QToolBar* m_toolBar = nullptr;
    QAction* m_undoAction = nullptr;
    QMenu* m_listMenu = nullptr;
    QMenu* m_trayMenu = nullptr;
    QComboBox* m_fieldBox = nullptr;
    QComboBox* m_operatorBox = nullptr;
    QLineEdit* m_searchBox = nullptr;
    QPushButton* m_fieldSearchButton = nullptr;
    QComboBox* m_combinationBox = nullptr;
    QDateTimeEdit* m_fromBox = nullptr;
    QDateTimeEdit* m_toBox = nullptr;
    QPushButton* m_dateSearchButton = nullptr;
    QTableView* m_list = nullptr;
    QLabel* m_statusParts[2] = {nullptr, nullptr};
    QSystemTrayIcon* m_tray = nullptr;

    QTimer m_resumeTimer;   // resumes the action that waited for the identity check
    QTimer m_postLoadTimer; // the post-load pass, a moment after a load
    QTimer m_afterAddTimer; // the reload after records were added
};
