/*
 * Registers and cancels repayments of one loan and lists those already made. Both actions write on
 * the calling thread through the main connection, take over the loan the store read back, emit
 * loanChanged, write a log entry and start a timer for the list. The timer leads to reload, which
 * reads on a worker, and reloadFinished puts the rows and the outstanding amount into the window.
 * setOutstanding decides from m_loan and m_loanGone whether more can be registered, so m_loanGone
 * has to be set before it is called.
 */
#include "loans/RepaymentWindow.h"

#include "calendar/LunarDateLine.h"
#include "loans/LoanAmount.h"
#include "loans/LoanListView.h"
#include "loans/LoanSort.h"
#include "loans/RepaymentListModel.h"
#include "storage/AppState.h"
#include "storage/ChoiceList.h"
#include "storage/ChoiceListEditor.h"
#include "storage/DateTimeText.h"
#include "storage/Gbk.h"
#include "storage/NumberText.h"
#include "storage/OperationLog.h"
#include "widgets/Messages.h"
#include "storage/WorkerPool.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

const QString kLunarPattern = QStringLiteral("%Y（%S）年 %M %D");
const QString kNoAmount = QStringLiteral("还款金额还未输入呢？！");
const QString kLoanGone = QStringLiteral("这笔借款已经被删除了，无法再登记或取消还款。");
// A remark longer than this many bytes opens whole on a click.
constexpr int kShortRemarkBytes = 20;

// Continues the line begun by the amount box, hence the unit at the start.
QString owedText(double remainder) {
    return QStringLiteral("元，还款后还剩余 ") + amountText(remainder) + QStringLiteral(" 元未还。");
}

} // namespace

// Works on its own copy of the loan. The widgets are filled before their signals are connected, so
// the dependent texts are set by hand at the end.
RepaymentWindow::RepaymentWindow(AppState& state, const LoanRecord& loan, QWidget* parent)
    : QDialog(parent), m_state(state), m_loan(loan) {
    setWindowTitle(QStringLiteral("登记还款信息"));
    setModal(true);

    // 基本信息
    auto* basics = new QGroupBox(QStringLiteral("基本信息"), this);
    auto* basicsLayout = new QGridLayout(basics);
    auto addInfo = [&](int row, int column, const QString& caption, const QString& value, const char* name) {
        auto* label = new QLabel(caption + value, basics);
        label->setObjectName(QString::fromLatin1(name));
        // Names and remarks are typed by users; plain text shows a "<b>" in them as it stands
        // instead of formatting it.
        label->setTextFormat(Qt::PlainText);
        basicsLayout->addWidget(label, row, column);
        return label;
    };
    addInfo(0, 0, QStringLiteral("名 字："), loan.name, "nameLabel");
    addInfo(0, 1, QStringLiteral("订单号："), loan.orderNo, "orderNoLabel");
    addInfo(0, 2, QStringLiteral("借款日期："), loanDateText(loan.time), "dateLabel");
    addInfo(1, 0, loan.type + QStringLiteral("金额："), amountText(loan.amount), "amountLabel");
    addInfo(1, 1, QStringLiteral("收支账户："), loan.account, "accountLabel");
    m_remarkLabel = addInfo(1, 2, QStringLiteral("备注："), loan.remark, "remarkLabel");
    m_remarkLabel->setMaximumWidth(320);
    // A tooltip would take a remark such as "<b>x</b>" for markup.
    if (!loan.remark.isEmpty())
        m_remarkLabel->setToolTip(Qt::convertFromPlainText(loan.remark, Qt::WhiteSpaceNormal));
    // A QLabel has no clicked signal, so the window watches the label's events in eventFilter.
    m_remarkLabel->installEventFilter(this);
    // The same test as in eventFilter, so that the hand appears just where a click opens
    // something.
    if (Gbk::byteLength(loan.remark) > kShortRemarkBytes)
        m_remarkLabel->setCursor(Qt::PointingHandCursor);
    for (int c = 0; c < 3; ++c)
        basicsLayout->setColumnStretch(c, 1);

    // 还款登记
    m_registerGroup = new QGroupBox(QStringLiteral("还款登记"), this);
    m_registerGroup->setObjectName(QStringLiteral("registerGroup"));
    auto* form = new QGridLayout(m_registerGroup);
    form->addWidget(new QLabel(QStringLiteral("还款日期："), m_registerGroup), 0, 0, Qt::AlignRight);
    m_dateBox = new QDateTimeEdit(QDateTime::currentDateTime(), m_registerGroup);
    m_dateBox->setObjectName(QStringLiteral("dateBox"));
    m_dateBox->setDisplayFormat(kDateTimeDisplayFormat);
    m_dateBox->setCalendarPopup(true);
    m_lunarLine = new QLabel(m_registerGroup);
    m_lunarLine->setObjectName(QStringLiteral("lunarLine"));
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(m_dateBox);
    dateRow->addSpacing(10);
    dateRow->addWidget(m_lunarLine, 1);
    form->addLayout(dateRow, 0, 1);

    form->addWidget(new QLabel(QStringLiteral("还款金额："), m_registerGroup), 1, 0, Qt::AlignRight);
    m_amountBox = new QLineEdit(m_registerGroup);
    m_amountBox->setObjectName(QStringLiteral("amountBox"));
    m_amountBox->setMaximumWidth(160);
    m_remainderLabel = new QLabel(m_registerGroup);
    m_remainderLabel->setObjectName(QStringLiteral("remainderLabel"));
    auto* amountRow = new QHBoxLayout;
    amountRow->addWidget(m_amountBox);
    amountRow->addWidget(m_remainderLabel, 1);
    form->addLayout(amountRow, 1, 1);

    form->addWidget(new QLabel(QStringLiteral("收支账户："), m_registerGroup), 2, 0, Qt::AlignRight);
    m_accountBox = new QComboBox(m_registerGroup);
    m_accountBox->setObjectName(QStringLiteral("accountBox"));
    m_accountBox->setEditable(true);
    // An account typed by hand is used for this repayment without being added to the box's items.
    m_accountBox->setInsertPolicy(QComboBox::NoInsert);
    m_accountBox->setMaxVisibleItems(15);
    m_accountBox->setMinimumWidth(160);
    auto* plus = new QToolButton(m_registerGroup);
    plus->setObjectName(QStringLiteral("accountListButton"));
    plus->setText(QStringLiteral("+"));
    plus->setToolTip(QStringLiteral("管理收支账户"));
    auto* accountRow = new QHBoxLayout;
    accountRow->addWidget(m_accountBox);
    accountRow->addWidget(plus);
    accountRow->addStretch(1);
    form->addLayout(accountRow, 2, 1);
    connect(plus, &QToolButton::clicked, this, [this] {
        // Kept before the editor opens, because fillAccounts rebuilds the items and would
        // otherwise lose the choice. The list's name goes into the shared state before the editor
        // is built from that state.
        const QString chosen = m_accountBox->currentText();
        m_state.choiceListName = ChoiceList::kAccounts;
        ChoiceListEditor editor(m_state, this);
        editor.exec();
        fillAccounts(chosen);
    });

    form->addWidget(new QLabel(QStringLiteral("还款备注："), m_registerGroup), 3, 0, Qt::AlignRight | Qt::AlignTop);
    m_remarkBox = new QPlainTextEdit(m_registerGroup);
    m_remarkBox->setObjectName(QStringLiteral("remarkBox"));
    // Tab leaves the remark for the next field instead of typing a tab character.
    m_remarkBox->setTabChangesFocus(true);
    m_remarkBox->setMaximumHeight(60);
    form->addWidget(m_remarkBox, 3, 1);
    auto* registerButton = new QPushButton(QStringLiteral("确定还款"), m_registerGroup);
    registerButton->setObjectName(QStringLiteral("registerButton"));
    // Push buttons in a dialog are auto-default, so Enter in the amount box would otherwise
    // register the repayment at once.
    registerButton->setAutoDefault(false);
    registerButton->setMinimumWidth(110);
    form->addWidget(registerButton, 4, 1, Qt::AlignLeft);
    form->setColumnStretch(1, 1);
    connect(registerButton, &QPushButton::clicked, this, &RepaymentWindow::registerRepayment);

    // 还款记录
    m_listGroup = new QGroupBox(QStringLiteral("还款记录"), this);
    m_listGroup->setObjectName(QStringLiteral("listGroup"));
    m_model = new RepaymentListModel(this);
    m_list = new QTableView(m_listGroup);
    m_list->setObjectName(QStringLiteral("repaymentList"));
    m_list->setModel(m_model);
    // One width per model column, in the order of RepaymentListModel::Column; the 0 belongs to the
    // id.
    setUpLoanListView(m_list, {0, 55, 110, 100, 150, 390});
    auto* listLayout = new QVBoxLayout(m_listGroup);
    listLayout->addWidget(m_list);
    connect(m_list, &QTableView::customContextMenuRequested, this, &RepaymentWindow::showListMenu);
    m_listMenu = new QMenu(this);
    m_listMenu->setObjectName(QStringLiteral("listMenu"));
    // Acts on the selected row, not on the mouse position; showListMenu selects the row under the
    // mouse before the menu opens.
    QAction* cancelAction = m_listMenu->addAction(QStringLiteral("取消还款"), this, [this] {
        const QModelIndexList rows = m_list->selectionModel()->selectedRows();
        if (!rows.isEmpty())
            cancelRepayment(rows.first().row());
    });
    cancelAction->setObjectName(QStringLiteral("cancelAction"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(basics);
    layout->addWidget(m_registerGroup);
    layout->addWidget(m_listGroup, 1);

    connect(m_dateBox, &QDateTimeEdit::dateTimeChanged, this, &RepaymentWindow::updateLunarLine);
    connect(m_amountBox, &QLineEdit::textChanged, this, &RepaymentWindow::updateRemainder);
    connect(&m_loadWatcher, &QFutureWatcher<LoanStore::RepaymentList>::finished, this,
            &RepaymentWindow::reloadFinished);
    // Starting a running single-shot timer begins its wait anew, so requests less than 100 ms
    // apart end in one reading.
    m_reloadTimer.setSingleShot(true);
    connect(&m_reloadTimer, &QTimer::timeout, this, &RepaymentWindow::reload);

    // The date was set before updateLunarLine was connected, so the first line has to be asked
    // for.
    updateLunarLine();
    fillAccounts(loan.account);
    setOutstanding(loan.outstanding);
    // The first reading waits for the event loop, so the window need not wait for the list; until
    // then it shows the outstanding amount it was given.
    m_reloadTimer.start(100);
    resize(873, 579);
}

// A worker may still be reading; waiting here keeps its database connection from outliving the
// window.
RepaymentWindow::~RepaymentWindow() {
    m_loadWatcher.waitForFinished();
}

bool RepaymentWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_remarkLabel && event->type() == QEvent::MouseButtonRelease &&
        Gbk::byteLength(m_loan.remark) > kShortRemarkBytes)
        Messages::informationTitled(this, QStringLiteral("备注"), m_loan.remark);
    // The event goes on to the label even when the remark was opened.
    return QDialog::eventFilter(watched, event);
}

void RepaymentWindow::fillAccounts(const QString& chosen) {
    const QStringList accounts = readChoiceList(m_state, ChoiceList::kAccounts);
    // An empty list leaves the present items in place rather than emptying the box.
    if (!accounts.isEmpty()) {
        m_accountBox->clear();
        m_accountBox->addItems(accounts);
    }
    // Comes last, as adding items to an empty box selects the first one and overwrites the text.
    // The chosen account is set even when it is no longer in the list.
    m_accountBox->setEditText(chosen);
}

void RepaymentWindow::updateLunarLine() {
    m_lunarLine->setText(lunarDateLine(m_dateBox->dateTime(), kLunarPattern));
}

void RepaymentWindow::updateRemainder() {
    // Empty or unreadable input counts as 0, so the label shows the full debt while typing;
    // registerRepayment is where such input is refused.
    const double typed = readLoanAmount(m_amountBox->text()).value_or(0.0);
    const double remainder = m_loan.outstanding - typed;
    // With 500 outstanding, typing 200 shows 300 left; 500 leaves 0 and 600 leaves -100, and both
    // show the text for a cleared loan.
    m_remainderLabel->setText(isPositiveAmount(remainder) ? owedText(remainder)
                                                          : QStringLiteral("元，还款后就全部清了。"));
}

// Brings the form into one of three states: owed (enabled), repaid (disabled, said in the title)
// or loan gone (disabled, said in the label). m_loanGone outweighs the amount, so callers pass the
// old amount along just to refresh the form.
void RepaymentWindow::setOutstanding(double outstanding) {
    m_loan.outstanding = outstanding;
    const bool owed = isPositiveAmount(outstanding) && !m_loanGone;
    m_registerGroup->setEnabled(owed);
    m_registerGroup->setTitle(owed || m_loanGone ? QStringLiteral("还款登记")
                                                 : QStringLiteral("还款登记（已全部还清，无须再还款）"));
    m_remainderLabel->setText(m_loanGone ? kLoanGone
                              : owed     ? owedText(outstanding)
                                         : QStringLiteral("元，已全部还清。"));
}

void RepaymentWindow::reload() {
    // A direct call, as from reloadFinished, also covers a reading still waiting in the timer.
    m_reloadTimer.stop();
    // One reading runs at a time, as the watcher follows a single future. Requests meanwhile only
    // set a flag, so however many come, one more reading follows.
    if (m_loading) {
        m_reloadPending = true;
        return;
    }
    m_loading = true;
    // The worker gets copies and opens its own Database, so it touches neither the window nor the
    // main connection, which belongs to this thread.
    const DatabaseFile file = m_state.mainDb.file();
    const qint64 ledgerId = m_state.ledgerId;
    const qint64 loanId = m_loan.id;
    m_loadWatcher.setFuture(QtConcurrent::run(workerPool(), [file, ledgerId, loanId] {
        Database db(file);
        return LoanStore(db, ledgerId).readRepayments(loanId);
    }));
}

void RepaymentWindow::reloadFinished() {
    m_loading = false;
    // A change came after this reading began, so its result may be outdated: it is dropped unseen
    // and the list is read again.
    if (m_reloadPending) {
        m_reloadPending = false;
        reload();
        return;
    }
    const LoanStore::RepaymentList list = m_loadWatcher.result();
    // Taken before setRows, whose reset clears the selection. The id is kept rather than the row,
    // as a new repayment at the top moves the others down; 0 means nothing was selected.
    const qint64 selected = [this] {
        const QModelIndexList rows = m_list->selectionModel()->selectedRows();
        return rows.isEmpty() ? qint64(0) : m_model->repaymentAt(rows.first().row()).id;
    }();
    m_model->setRows(list.rows);
    // The selected repayment may have been cancelled meanwhile; rowOfRepayment then gives -1 and
    // nothing is selected.
    if (selected > 0 && m_model->rowOfRepayment(selected) >= 0)
        m_list->selectRow(m_model->rowOfRepayment(selected));
    m_listGroup->setTitle(isPositiveAmount(list.sum)
                              ? QStringLiteral("还款记录 （已还款：") + amountText(list.sum) + QStringLiteral(" 元）")
                              : QStringLiteral("还款记录"));
    // The flag makes the message appear once, not again after later readings.
    if (list.loan.id == 0 && !m_loanGone) {
        m_loanGone = true;
        setOutstanding(m_loan.outstanding);
        Messages::notice(this, kLoanGone);
        return;
    }
    // The stored amount replaces the one shown, so changes made elsewhere arrive here too.
    if (list.loan.id != 0)
        setOutstanding(list.loan.outstanding);
}

// Checks the input from the cheapest refusal to the question about overpaying, and writes only
// when all of it passes. The typed values stay in the form on every early return, so they can be
// corrected.
void RepaymentWindow::registerRepayment() {
    const QString typed = m_amountBox->text().trimmed();
    if (typed.isEmpty()) {
        Messages::notice(this, kNoAmount);
        return;
    }
    // No value means unreadable text and gets a message of its own; a readable 0 or negative
    // number is treated below like a missing amount.
    const std::optional<double> amount = readLoanAmount(typed);
    if (!amount) {
        Messages::notice(this, QStringLiteral("还款金额只能填写数字（例如 1000 或 12.5），不能带逗号、单位或算式！"));
        m_amountBox->setFocus();
        return;
    }
    if (!isPositiveAmount(*amount)) {
        Messages::notice(this, kNoAmount);
        return;
    }
    // The margin absorbs rounding in doubles: 0.1 + 0.2 exceeds 0.3 by about 0.00000000000000006,
    // which must not raise the question. A real excess is allowed after a yes and makes the
    // outstanding amount negative.
    if (*amount - m_loan.outstanding > 0.0000001 &&
        !Messages::askYesNo(this, QStringLiteral("还款金额超过待还款金额了，确定输入无误吗？")))
        return;
    if (m_accountBox->currentText().isEmpty()) {
        Messages::notice(this, QStringLiteral("收支账户必须选择的。"));
        return;
    }
    RepaymentRecord repayment;
    repayment.loanId = m_loan.id;
    repayment.name = m_loan.name;
    repayment.time = formatDateTime(m_dateBox->dateTime());
    repayment.amount = *amount;
    repayment.account = m_accountBox->currentText();
    repayment.remark = m_remarkBox->toPlainText();
    const LoanStore::MoneyResult result = LoanStore(m_state.mainDb, m_state.ledgerId).registerRepayment(repayment);
    // The loan was deleted while the window was open; the form is locked, as further attempts
    // would fail the same way.
    if (result.outcome == LoanStore::Outcome::LoanGone) {
        m_loanGone = true;
        setOutstanding(m_loan.outstanding);
        Messages::notice(this, kLoanGone);
        return;
    }
    if (result.outcome != LoanStore::Outcome::Done) {
        Messages::error(this, QStringLiteral("还款登记失败，数据没有任何改动，请重新打开软件试试。"));
        return;
    }
    // Taken from the store rather than reduced here, so that the window shows what the database
    // holds. It has to come before the boxes are cleared, since clearing the amount runs
    // updateRemainder on m_loan.
    m_loan = result.loan;
    emit loanChanged(m_loan);
    appendLogEntry(m_state, QStringLiteral("还款登记"),
                   m_loan.name + QStringLiteral(" 于") + loanDateText(repayment.time) + QStringLiteral("还款") +
                       amountText(repayment.amount) + QStringLiteral("元。"));
    m_amountBox->clear();
    m_remarkBox->clear();
    // Follows the clearing on purpose: updateRemainder has just written its text for an empty
    // amount, which for a repaid loan still speaks of a coming repayment. This replaces it and
    // locks the form when nothing is owed.
    setOutstanding(m_loan.outstanding);
    m_reloadTimer.start(100);
}

void RepaymentWindow::cancelRepayment(int row) {
    if (row < 0 || row >= m_model->rowCount())
        return;
    // A copy, because a reading may finish while the question is open and replace the model's
    // rows; a reference or the row number could then mean another repayment.
    const RepaymentRecord shown = m_model->repaymentAt(row);
    if (!Messages::askYesNo(this, QStringLiteral("确定要将") + m_model->text(row, RepaymentListModel::DateColumn) +
                                      QStringLiteral("还款到") + shown.account + QStringLiteral("的") +
                                      m_model->text(row, RepaymentListModel::AmountColumn) +
                                      QStringLiteral("元取消掉吗？")))
        return;
    const LoanStore::MoneyResult result =
        LoanStore(m_state.mainDb, m_state.ledgerId).cancelRepayment(m_loan.id, shown.id);
    switch (result.outcome) {
    case LoanStore::Outcome::Done:
        break;
    // The list shown is outdated, so it is read again; the loan itself is left as it is.
    case LoanStore::Outcome::RepaymentGone:
        Messages::notice(this, QStringLiteral("这笔还款已经取消过了。"));
        m_reloadTimer.start(100);
        return;
    case LoanStore::Outcome::LoanGone:
        m_loanGone = true;
        setOutstanding(m_loan.outstanding);
        Messages::notice(this, kLoanGone);
        return;
    default:
        Messages::error(this, QStringLiteral("取消还款失败，数据没有任何改动，请重新打开软件试试。"));
        return;
    }
    m_loan = result.loan;
    emit loanChanged(m_loan);
    // The log describes the repayment as it was stored, which can differ from the row shown.
    const RepaymentRecord& cancelled = result.repayment;
    appendLogEntry(m_state, QStringLiteral("取消还款"),
                   loanDateText(cancelled.time) + QStringLiteral("还款到") + cancelled.account + QStringLiteral("的") +
                       amountText(cancelled.amount) + QStringLiteral("元"));
    // Can open the form again: a fully repaid loan whose repayment of 200 is cancelled owes 200
    // once more.
    setOutstanding(m_loan.outstanding);
    m_reloadTimer.start(100);
}

void RepaymentWindow::showListMenu(const QPoint& position) {
    const QModelIndex index = m_list->indexAt(position);
    // A click below the last row leaves the selection alone, and the menu then applies to the row
    // already selected.
    if (index.isValid())
        m_list->selectRow(index.row());
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty() || m_model->repaymentAt(rows.first().row()).id <= 0)
        return;
    // indexAt and the position both use the viewport's coordinates, so the viewport, not the table
    // with its header, maps the point to the screen.
    m_listMenu->popup(m_list->viewport()->mapToGlobal(position));
}
