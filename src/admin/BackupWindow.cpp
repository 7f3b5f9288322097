/*
 * Shows a modal dialog that lists backups and starts a backup or a restore, with the slow parts on
 * other threads. reload() fills the table through the loader, whose signals bring the rows, then
 * each check, then the end. An action goes through startWork, which stops the loader and locks the
 * buttons, then a pool task that fills a Work value, then workFinished, which logs the outcome and
 * either reloads the list or accepts the dialog. The running state of m_work is what blocks a
 * second action and closing.
 */
#include "admin/BackupWindow.h"

#include "admin/BackupLoader.h"
#include "admin/BackupModel.h"
#include "storage/AppState.h"
#include "storage/Database.h"
#include "storage/DateTimeText.h"
#include "storage/OperationLog.h"
#include "storage/Settings.h"
#include "storage/WorkerPool.h"
#include "widgets/Messages.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

// One width per model column, in enum order. The constructor indexes this array up to ColumnCount,
// so a new column needs an entry here; the last width gives way to the stretched last section.
constexpr int kColumnWidths[] = {160, 90, 330, 90};

QString removedText(const QStringList& names) {
    return QStringLiteral("删除旧备份：") + names.join(QStringLiteral("、"));
}

} // namespace

// The folder is read from the settings once, so the label, the listing and the work of this window
// agree on it. The first reload() comes last because it uses the model, the loader, the status
// label and the buttons.
BackupWindow::BackupWindow(AppState& state, Mode mode, QWidget* parent)
    : QDialog(parent), m_state(state), m_mode(mode), m_dir(Settings::backupDir(state)) {
    setObjectName(QStringLiteral("backupWindow"));
    setWindowTitle(kTitle);
    setModal(true);

    m_model = new BackupModel(this);
    m_loader = new BackupLoader(this);
    connect(m_loader, &BackupLoader::listed, this, &BackupWindow::listed);
    connect(m_loader, &BackupLoader::inspected, this, &BackupWindow::inspected);
    connect(m_loader, &BackupLoader::finished, this, &BackupWindow::listingDone);
    connect(&m_work, &QFutureWatcher<Work>::finished, this, &BackupWindow::workFinished);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    if (m_mode == Mode::StartUp) {
        auto* note = new QLabel(kStartUpNote, this);
        note->setObjectName(QStringLiteral("startUpNote"));
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    auto* folder = new QLabel(QStringLiteral("备份位置：") + QDir::toNativeSeparators(m_dir), this);
    folder->setObjectName(QStringLiteral("folderLabel"));
    // Plain text keeps a path with markup characters from being shown as rich text.
    folder->setTextFormat(Qt::PlainText);
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(folder);

    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("backupList"));
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height follows the font: a font height of 16 gives rows of 24 pixels.
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 8);
    QHeaderView* header = m_list->horizontalHeader();
    header->setHighlightSections(false);
    for (int column = 0; column < BackupModel::ColumnCount; ++column)
        header->resizeSection(column, kColumnWidths[column]);
    header->setStretchLastSection(true);
    layout->addWidget(m_list, 1);
    // This has to come after setModel, which gives the view a new selection model; a connection
    // made earlier would watch the old one.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &BackupWindow::updateButtons);

    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_backUpButton = new QPushButton(QStringLiteral("立即备份"), this);
    m_backUpButton->setObjectName(QStringLiteral("backUpButton"));
    // The live database cannot be opened: there is nothing to back up.
    m_backUpButton->setVisible(m_mode == Mode::SignedIn);
    m_restoreButton = new QPushButton(QStringLiteral("还原"), this);
    m_restoreButton->setObjectName(QStringLiteral("restoreButton"));
    m_closeButton = new QPushButton(QStringLiteral("关闭"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_statusLabel, 1);
    buttons->addWidget(m_backUpButton);
    buttons->addWidget(m_restoreButton);
    buttons->addWidget(m_closeButton);
    layout->addLayout(buttons);
    connect(m_backUpButton, &QPushButton::clicked, this, &BackupWindow::backUpNow);
    connect(m_restoreButton, &QPushButton::clicked, this, &BackupWindow::restoreSelected);
    // Closing by this button ends in done(), so the check for running work applies here too.
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);

    resize(800, 440);
    reload();
}

// A listing is told to stop, but a backup or restore is waited for to its end, so destroying the
// window can block for as long as that work takes.
BackupWindow::~BackupWindow() {
    m_loader->cancelAndWait();
    m_work.waitForFinished();
}

bool BackupWindow::isListing() const {
    return m_loader->isRunning();
}

QString BackupWindow::statusText() const {
    return m_statusLabel->text();
}

void BackupWindow::setStatus(const QString& text) {
    m_statusLabel->setText(text);
}

// The view allows a single selected row, so the first is the only one; -1 means none is selected.
int BackupWindow::selectedRow() const {
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Works out the button states afresh from m_work and the selection, so it must be called after
// either changes. The selection signal covers one; the code that starts or ends work has to cover
// the other.
void BackupWindow::updateButtons() {
    const bool idle = !isWorking();
    m_backUpButton->setEnabled(idle);
    m_restoreButton->setEnabled(idle && selectedRow() >= 0);
    m_closeButton->setEnabled(idle);
}

void BackupWindow::reload() {
    // The loader refuses to start while a listing runs, and results of the old listing must not
    // land on rows of the new one.
    m_loader->cancelAndWait();
    // Emptying the table also drops the selection, so the restore button stays off until listed()
    // selects a row.
    m_model->setEntries({});
    setStatus(kReadingText);
    m_loader->start(m_dir);
    updateButtons();
}

void BackupWindow::listed(const QVector<Backups::Entry>& entries) {
    m_model->setEntries(entries);
    if (entries.isEmpty()) {
        // listingDone leaves this text standing, because it writes a summary only when there are
        // rows.
        setStatus(kNoBackupsText);
        return;
    }
    setStatus(kCheckingText.arg(entries.size()));
    // Selects the newest backup; the selection signal then runs updateButtons, which enables the
    // restore button.
    m_list->selectRow(0);
}

void BackupWindow::inspected(int row, const Backups::Contents& contents) {
    m_model->setContents(row, contents);
}

// The summary is written only while no work runs, so it cannot replace a progress text. With 5
// rows of which 2 are damaged, the label names both numbers; with none damaged, only the 5. The
// signal is sent in each case, also for an empty list.
void BackupWindow::listingDone() {
    const int rows = m_model->rowCount();
    const int damaged = m_model->damagedCount();
    if (rows > 0 && !isWorking())
        setStatus(damaged > 0 ? kListedDamagedText.arg(rows).arg(damaged) : kListedText.arg(rows));
    emit listingFinished();
}

void BackupWindow::startWork(const QString& status) {
    // A check still reading a copy would hold up a restore or compete with the copy for the disk.
    m_loader->cancelAndWait();
    setStatus(status);
    updateButtons();
    // The task is not started yet, so isWorking() is still false and updateButtons has just
    // enabled buttons. They are switched off by hand until the caller has set the future and calls
    // updateButtons again.
    m_backUpButton->setEnabled(false);
    m_restoreButton->setEnabled(false);
    m_closeButton->setEnabled(false);
}

void BackupWindow::backUpNow() {
    if (isWorking() || m_mode != Mode::SignedIn)
        return;
    startWork(kBackingUpText);
    // What the task needs is copied here, on the window's thread, so the lambda touches neither
    // the window nor the shared state.
    const DatabaseFile file = m_state.mainDb.file();
    const QString dir = m_dir;
    const int keep = m_state.keepBackups;
    const QDateTime now = QDateTime::currentDateTime();
    m_work.setFuture(QtConcurrent::run(workerPool(), [file, dir, keep, now] {
        Work work;
        work.kind = Work::Kind::BackUp;
        // The worker uses a Database object of its own instead of the one in the application
        // state.
        Database db(file);
        work.made = Backups::make(db, dir, now, {keep, false, {}});
        return work;
    }));
    updateButtons();
}

void BackupWindow::restoreSelected() {
    if (isWorking())
        return;
    const int row = selectedRow();
    if (row < 0) {
        Messages::notice(this, kSelectFirstText);
        return;
    }
    // Only a copy already found damaged is refused. One still being checked may go on, because the
    // result of the restore carries its own verdict in backupSound.
    if (m_model->state(row) == BackupModel::State::Damaged) {
        Messages::notice(this, Backups::kDamagedCopyText + QStringLiteral("！"));
        return;
    }
    // A copy of the entry, since startWork and the task still need it when the model's rows may
    // have been replaced.
    const Backups::Entry entry = m_model->entry(row);
    const QString question = m_mode == Mode::SignedIn ? kRestoreQuestion : kReplaceQuestion;
    if (!Messages::askYesNo(this, question.arg(formatDateTime(entry.time))))
        return;
    startWork(kRestoringText);
    const QString dir = m_dir;
    const int keep = m_state.keepBackups;
    const QDateTime now = QDateTime::currentDateTime();
    if (m_mode == Mode::SignedIn) {
        const DatabaseFile live = m_state.mainDb.file();
        m_work.setFuture(QtConcurrent::run(workerPool(), [live, entry, dir, keep, now] {
            Work work;
            work.kind = Work::Kind::Restore;
            work.backupName = entry.name;
            work.backupTime = entry.time;
            work.restored = Backups::restore(live, entry.path, dir, now, keep);
            return work;
        }));
    } else {
        // No backup is made of a broken database first, so this task takes neither the backup
        // folder nor the number of backups to keep.
        const QString live = m_state.mainDbPath();
        m_work.setFuture(QtConcurrent::run(workerPool(), [live, entry, now] {
            Work work;
            work.kind = Work::Kind::ReplaceBroken;
            work.backupName = entry.name;
            work.backupTime = entry.time;
            work.restored = Backups::replaceBroken(live, entry.path, now);
            return work;
        }));
    }
    updateButtons();
}

// By now the task has ended and isWorking() is false again, so the buttons come back and a later
// accept() gets past the check in done().
void BackupWindow::workFinished() {
    const Work work = m_work.result();
    updateButtons();
    if (work.kind == Work::Kind::BackUp)
        backUpFinished(work);
    else
        restoreFinished(work);
}

// Both outcomes reload the list: a success adds a file and may remove old ones, and even after a
// failure the checks that startWork cut short have to run again.
void BackupWindow::backUpFinished(const Work& work) {
    const QString name = QFileInfo(work.made.path).fileName();
    if (work.made.outcome == Backups::Made::Outcome::Made) {
        appendLogEntry(m_state, Backups::kBackupLogName, QStringLiteral("立即备份：") + name);
        if (!work.made.removed.isEmpty())
            appendLogEntry(m_state, Backups::kBackupLogName, removedText(work.made.removed));
        reload();
        Messages::success(this, kBackedUpText + name);
        return;
    }
    appendLogEntry(m_state, Backups::kBackupLogName, QStringLiteral("立即备份失败：") + work.made.error);
    reload();
    Messages::error(this, kBackupFailedText + work.made.error);
}

// The log entries follow the order of the work: check of the copy, backup of the live data, then
// the restore. A damaged copy gets only the first entry, and the user sees the error.
void BackupWindow::restoreFinished(const Work& work) {
    const Backups::Restored& r = work.restored;
    appendLogEntry(m_state, Backups::kRestoreLogName,
                   QStringLiteral("检查备份：") + work.backupName +
                       (r.backupSound ? QStringLiteral("，完好") : QStringLiteral("，已损坏，没有还原")));
    // The backup made beforehand belongs only to a signed-in restore whose copy passed the check;
    // in other cases r.before holds nothing to report.
    if (work.kind == Work::Kind::Restore && r.backupSound) {
        const Backups::Made& before = r.before;
        if (before.outcome == Backups::Made::Outcome::Made) {
            appendLogEntry(m_state, Backups::kBackupLogName,
                           QStringLiteral("还原前备份：") + QFileInfo(before.path).fileName());
            if (!before.removed.isEmpty())
                appendLogEntry(m_state, Backups::kBackupLogName, removedText(before.removed));
        } else {
            appendLogEntry(m_state, Backups::kBackupLogName, QStringLiteral("还原前备份失败：") + before.error);
        }
    }
    if (r.ok) {
        QString details = QStringLiteral("已从 ") + work.backupName + QStringLiteral(" 还原");
        if (!r.setAside.isEmpty())
            details += QStringLiteral("，损坏的数据库改名为 ") + QFileInfo(r.setAside).fileName();
        appendLogEntry(m_state, Backups::kRestoreLogName, details);
        // Set before accept(), because the caller reads restored() once the dialog has ended.
        m_restored = true;
        Messages::success(this, kRestoredText.arg(formatDateTime(work.backupTime)));
        accept();
        return;
    }
    // A damaged copy is already logged as not restored above, so it gets no second entry.
    if (r.backupSound)
        appendLogEntry(m_state, Backups::kRestoreLogName, kRestoreFailedText + r.error);
    // The window stays open with a fresh list, so another backup can be chosen.
    reload();
    Messages::error(this, kRestoreFailedText + r.error);
}

// Accepting, rejecting and closing by the title bar all end here, so this one check keeps the
// window open during work. Otherwise the listing is stopped first, so that no check goes on behind
// a closed window.
void BackupWindow::done(int result) {
    // A copy half made or a restore half done must end on its own.
    if (isWorking())
        return;
    m_loader->cancelAndWait();
    QDialog::done(result);
}
