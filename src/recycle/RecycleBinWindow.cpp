/*
 * Shows the bin of one ledger and runs restore, erase and clear from it. A load starts from the
 * search boxes or the button for all entries, goes through load() to the loader, whose batches
 * fill the model, and ends in loadDone. An action first stops a running load, goes through
 * startAction to a pool thread and ends in actionDone, which loads the list again with the last
 * filter. While an action runs, m_working holds off a second one and the closing of the window.
 */
#include "recycle/RecycleBinWindow.h"

#include "recycle/RecycleLoader.h"
#include "recycle/RecycleModel.h"
#include "storage/AppState.h"
#include "storage/DateTimeText.h"
#include "storage/OperationLog.h"
#include "storage/WorkerPool.h"
#include "widgets/Messages.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace {

// In pixels, in the order of the model's columns. The constructor reads an entry for each of
// RecycleModel::ColumnCount, so a new column needs a width here. The last column stretches, so its
// 200 gives way to the room left.
constexpr int kColumnWidths[] = {150, 130, 150, 110, 80, 80, 100, 100, 200};
// The range the time boxes start with: the last month.
constexpr int kDaysShown = 30;

// Of the window's three actions only a restore can end in LedgerGone, as erase and clear do not
// look for the ledger's row; hence its wording.
QString failureText(ChangeOutcome outcome) {
    switch (outcome) {
    case ChangeOutcome::LedgerGone:
        return QStringLiteral("当前账本已不存在，无法还原。");
    case ChangeOutcome::Busy:
        return QStringLiteral("操作失败，回收站没有改动。") + kDatabaseBusyText;
    default:
        return QStringLiteral("操作失败，回收站没有改动，请检查数据库是否可写。");
    }
}

} // namespace

RecycleBinWindow::RecycleBinWindow(AppState& state, QWidget* parent) : QDialog(parent), m_state(state) {
    setObjectName(QStringLiteral("recycleBinWindow"));
    setWindowTitle(kTitle);
    setModal(true);

    m_model = new RecycleModel(this);
    m_loader = new RecycleLoader(this);
    // Connected before the showAll at the end starts the first load, so that none of its signals
    // is missed.
    connect(m_loader, &RecycleLoader::batchReady, this,
            [this](RecycleBatchRows* batch) { m_model->appendBatch(*batch); });
    connect(m_loader, &RecycleLoader::finished, this, &RecycleBinWindow::loadDone);
    connect(&m_action, &QFutureWatcher<RecycleBin::Result>::finished, this, &RecycleBinWindow::actionDone);

    auto button = [this](const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // A push button in a dialog is an auto-default button otherwise, and Enter in the keyword
        // box would press one of them besides the search it is wired to.
        b->setAutoDefault(false);
        return b;
    };
    m_keywordBox = new QLineEdit(this);
    m_keywordBox->setObjectName(QStringLiteral("keywordBox"));
    m_keywordBox->setMinimumWidth(140);
    m_keywordBox->setPlaceholderText(QStringLiteral("类别、名字、账户、经手人、订单号或备注"));
    m_timeKindBox = new QComboBox(this);
    m_timeKindBox->setObjectName(QStringLiteral("timeKindBox"));
    m_timeKindBox->addItems({QStringLiteral("删除时间"), QStringLiteral("记录时间")});
    auto dateBox = [this](const char* name) {
        auto* box = new QDateTimeEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setDisplayFormat(kDateTimeDisplayFormat);
        box->setCalendarPopup(true);
        return box;
    };
    m_fromBox = dateBox("fromDateBox");
    m_toBox = dateBox("toDateBox");
    const QDate today = QDate::currentDate();
    // Whole days at both ends: on the 31st of a month the range opens at 00:00:00 on the 1st and
    // closes at 23:59:59 on the 31st.
    m_fromBox->setDateTime(QDateTime(today.addDays(-kDaysShown), QTime(0, 0, 0)));
    m_toBox->setDateTime(QDateTime(today, QTime(23, 59, 59)));
    m_searchButton = button(QStringLiteral("搜索"), "searchButton");
    m_allButton = button(QStringLiteral("全部"), "allButton");
    connect(m_searchButton, &QPushButton::clicked, this, &RecycleBinWindow::search);
    connect(m_allButton, &QPushButton::clicked, this, &RecycleBinWindow::showAll);
    // Enter goes through the button's click(), which does nothing while the button is disabled.
    // The keyword box itself stays enabled during an action, so a direct call of search would
    // start a load then.
    connect(m_keywordBox, &QLineEdit::returnPressed, m_searchButton, &QPushButton::click);

    m_restoreButton = button(QStringLiteral("还原"), "restoreButton");
    m_eraseButton = button(QStringLiteral("彻底删除"), "eraseButton");
    m_clearButton = button(QStringLiteral("清空回收站"), "clearButton");
    connect(m_restoreButton, &QPushButton::clicked, this, &RecycleBinWindow::restoreSelected);
    connect(m_eraseButton, &QPushButton::clicked, this, &RecycleBinWindow::eraseSelected);
    connect(m_clearButton, &QPushButton::clicked, this, &RecycleBinWindow::clearBin);

    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("binList"));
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
    header->setHighlightSections(false);
    for (int column = 0; column < RecycleModel::ColumnCount; ++column)
        header->resizeSection(column, kColumnWidths[column]);
    header->setStretchLastSection(true);

    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("statusBar"));
    bar->setSizeGripEnabled(true);
    for (int part = 0; part < 2; ++part) {
        m_statusParts[part] = new QLabel(bar);
        m_statusParts[part]->setObjectName(part == 0 ? QStringLiteral("statusPart0") : QStringLiteral("statusPart1"));
        // The keyword is shown as typed.
        m_statusParts[part]->setTextFormat(Qt::PlainText);
        bar->addWidget(m_statusParts[part], part == 0 ? 1 : 2);
    }

    auto* strip = new QHBoxLayout;
    strip->setSpacing(6);
    strip->addWidget(new QLabel(QStringLiteral("关键字："), this));
    strip->addWidget(m_keywordBox, 1);
    strip->addSpacing(8);
    strip->addWidget(m_timeKindBox);
    strip->addWidget(new QLabel(QStringLiteral("从"), this));
    strip->addWidget(m_fromBox);
    strip->addWidget(new QLabel(QStringLiteral("到"), this));
    strip->addWidget(m_toBox);
    strip->addWidget(m_searchButton);
    strip->addWidget(m_allButton);
    auto* actions = new QHBoxLayout;
    actions->addWidget(m_restoreButton);
    actions->addWidget(m_eraseButton);
    actions->addStretch(1);
    actions->addWidget(m_clearButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->setSpacing(6);
    layout->addLayout(strip);
    layout->addWidget(m_list, 1);
    layout->addLayout(actions);
    layout->addWidget(bar);
    resize(1120, 620);

    showAll();
}

RecycleBinWindow::~RecycleBinWindow() {
    // Both waits block until the workers are through. The loader is a child object, deleted only
    // after this body, so it can still be called here. An action is not cancelled but runs to its
    // end.
    m_loader->cancelAndWait();
    m_action.waitForFinished();
}

bool RecycleBinWindow::isLoading() const {
    return m_loader->isRunning();
}

QString RecycleBinWindow::statusText(int part) const {
    return part == 0 || part == 1 ? m_statusParts[part]->text() : QString();
}

void RecycleBinWindow::search() {
    RecycleFilter filter;
    filter.all = false;
    filter.keyword = m_keywordBox->text();
    // Index 1 is the second item added in the constructor, the record time; the order of the two
    // items there must stay.
    filter.byRecordTime = m_timeKindBox->currentIndex() == 1;
    filter.from = formatDateTime(m_fromBox->dateTime());
    filter.to = formatDateTime(m_toBox->dateTime());
    load(filter);
}

void RecycleBinWindow::showAll() {
    // The search boxes are neither read nor reset, so the next search still uses what they hold.
    load(RecycleFilter{});
}

void RecycleBinWindow::load(const RecycleFilter& filter) {
    // The latest request wins; the rows of a load still running go with it.
    m_loader->cancelAndWait();
    // Kept for loadDone, which words its count by it, and for actionDone, which loads the same
    // view again.
    m_filter = filter;
    if (filter.all)
        m_statusParts[0]->setText(QStringLiteral("回收站中的所有项目"));
    else
        m_statusParts[0]->setText(
            m_timeKindBox->currentText() + QStringLiteral("从 ") + filter.from + QStringLiteral(" 到 ") + filter.to +
            (filter.keyword.isEmpty() ? QString() : QStringLiteral("，关键字：") + filter.keyword));
    m_statusParts[1]->setText(QStringLiteral("正在加载数据中，请稍等……"));
    m_model->clearRows();
    m_loader->start(m_state.mainDb.file(), buildRecycleStatement(m_state.ledgerId, filter));
}

void RecycleBinWindow::loadDone(qint64 rowCount, bool ok) {
    if (!ok) {
        m_statusParts[1]->setText(QStringLiteral("回收站读取失败。"));
        // Sent on failure as well, so that whoever waits for the load is not left waiting.
        emit loadFinished();
        return;
    }
    QString text = (m_filter.all ? QStringLiteral("共 %1 项") : QStringLiteral("找到 %1 项")).arg(rowCount);
    text += m_state.recycleKeepDays > 0
                ? QStringLiteral("。删除超过 %1 天的项目会在登录时自动清除。").arg(m_state.recycleKeepDays)
                : QStringLiteral("。回收站中的项目会一直保留。");
    m_statusParts[1]->setText(text);
    emit loadFinished();
}

QVector<BinEntry> RecycleBinWindow::selectedEntries() const {
    QVector<BinEntry> entries;
    // selectedRows lists only rows selected in full, which SelectRows ensures. The entries are
    // copied out, as the next load clears the model.
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    entries.reserve(rows.size());
    for (const QModelIndex& index : rows)
        entries.append(m_model->entry(index.row()));
    return entries;
}

void RecycleBinWindow::restoreSelected() {
    const QVector<BinEntry> entries = selectedEntries();
    if (entries.isEmpty()) {
        Messages::notice(this, QStringLiteral("请先选择要还原的项目！"));
        return;
    }
    startAction(Action::Restore, entries);
}

void RecycleBinWindow::eraseSelected() {
    // The selection is read before the question, so the number shown is the number sent. It counts
    // bin entries: a loan with 2 repayments is 1 here, though the later report names the
    // repayments too.
    const QVector<BinEntry> entries = selectedEntries();
    if (entries.isEmpty()) {
        Messages::notice(this, QStringLiteral("请先选择要彻底删除的项目！"));
        return;
    }
    if (!Messages::askYesNo(this,
                            QStringLiteral("确定要彻底删除选择的 %1 项吗？彻底删除后将无法恢复！").arg(entries.size())))
        return;
    startAction(Action::Erase, entries);
}

void RecycleBinWindow::clearBin() {
    if (!Messages::askYesNo(this, QStringLiteral("确定要清空回收站吗？回收站中的所有项目都将被彻底删除，无法恢复！")))
        return;
    // No entries are passed: clear works by ledger, so it also removes entries that the current
    // search does not show.
    startAction(Action::Clear, {});
}

void RecycleBinWindow::startAction(Action action, const QVector<BinEntry>& entries) {
    if (m_working)
        return;
    // The list must not change under the action.
    m_loader->cancelAndWait();
    setControlsEnabled(false);
    // The result does not say which action it came from, so actionDone reads it here. One value is
    // enough because m_working lets only one action run at a time.
    m_running = action;
    m_working = true;
    m_statusParts[1]->setText(QStringLiteral("正在处理，请稍等……"));
    // The file, ledger, action and entries go in by value, so the worker touches no member of the
    // window. It opens its own Database and leaves mainDb alone.
    const DatabaseFile file = m_state.mainDb.file();
    const qint64 ledgerId = m_state.ledgerId;
    m_action.setFuture(QtConcurrent::run(workerPool(), [file, ledgerId, action, entries] {
        Database db(file);
        RecycleBin bin(db, ledgerId);
        switch (action) {
        case Action::Restore:
            return bin.restore(entries);
        case Action::Erase:
            return bin.erase(entries);
        case Action::Clear:
            return bin.clear();
        }
        return RecycleBin::Result();
    }));
}

void RecycleBinWindow::actionDone() {
    const RecycleBin::Result result = m_action.result();
    // Cleared before the message and the reload, as done() refuses to close the window while it is
    // set.
    m_working = false;
    setControlsEnabled(true);
    QString status;
    if (result.outcome == ChangeOutcome::Done) {
        const RestoreCounts& counts = result.counts;
        switch (m_running) {
        case Action::Restore:
            status = QStringLiteral("已还原 ") + restoredLogText(counts);
            // The flags only ever turn on: a later restore that brings back no records does not
            // undo an earlier one that did.
            m_restoredRecords = m_restoredRecords || counts.records > 0;
            m_restoredLoans = m_restoredLoans || counts.loans > 0;
            appendLogEntry(m_state, QStringLiteral("还原回收站"), restoredLogText(counts));
            break;
        case Action::Erase:
            status = QStringLiteral("已彻底删除 ") + binContentText(counts);
            appendLogEntry(m_state, QStringLiteral("清理回收站"),
                           QStringLiteral("彻底删除了 ") + binContentText(counts));
            break;
        case Action::Clear:
            status = QStringLiteral("回收站已清空，彻底删除了 ") + binContentText(counts);
            appendLogEntry(m_state, QStringLiteral("清理回收站"),
                           QStringLiteral("清空回收站，彻底删除了 ") + binContentText(counts));
            break;
        }
    } else {
        Messages::error(this, failureText(result.outcome));
    }
    // The list is read again after failures too, since the action stopped any load under way.
    // load() writes the filter's description into part 0, so the report must be set after it;
    // loadDone writes only part 1 and leaves the report standing.
    load(m_filter);
    if (!status.isEmpty())
        m_statusParts[0]->setText(status);
    emit actionFinished();
}

void RecycleBinWindow::setControlsEnabled(bool enabled) {
    for (QPushButton* b : {m_searchButton, m_allButton, m_restoreButton, m_eraseButton, m_clearButton})
        b->setEnabled(enabled);
}

void RecycleBinWindow::done(int result) {
    // accept(), reject() and the title bar's close button all end up here, so this one test covers
    // them.
    if (m_working)
        return;
    QDialog::done(result);
}
