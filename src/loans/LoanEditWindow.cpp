/*
 * Shows one loan in a form and writes the changes back through LoanStore. The constructor fills
 * the boxes from the record it is given, then fillAccounts and updateLunarLine add what depends on
 * the stored account list and on the date box. save checks the required fields and the amount
 * before it touches the database, and a refusal or failure leaves the dialog open with the typed
 * text. Only a stored change goes on to the two signals, the log entry and accept, in that order.
 */
#include "loans/LoanEditWindow.h"

#include "calendar/LunarDateLine.h"
#include "loans/LoanAmount.h"
#include "loans/LoanStore.h"
#include "storage/AppState.h"
#include "storage/ChoiceList.h"
#include "storage/ChoiceListEditor.h"
#include "storage/DateTimeText.h"
#include "storage/NumberText.h"
#include "storage/OperationLog.h"
#include "widgets/Messages.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace {

const QString kRequired = QStringLiteral("名字、借款金额、收支账户为必填项！");

} // namespace

LoanEditWindow::LoanEditWindow(AppState& state, const LoanRecord& loan, QWidget* parent)
    : QDialog(parent), m_state(state), m_loan(loan) {
    setWindowTitle(QStringLiteral("修改借款信息"));
    setModal(true);

    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(10);
    grid->setContentsMargins(16, 16, 16, 14);
    // The next free grid row. addLabel uses it without moving it on, and the field added
    // afterwards does line++, so a label and its field share a row.
    int line = 0;
    auto addLabel = [&](const QString& text) {
        grid->addWidget(new QLabel(text, this), line, 0, Qt::AlignRight | Qt::AlignTop);
    };

    addLabel(QStringLiteral("名字："));
    m_nameBox = new QLineEdit(loan.name, this);
    m_nameBox->setObjectName(QStringLiteral("nameBox"));
    grid->addWidget(m_nameBox, line++, 1);

    addLabel(QStringLiteral("借款日期："));
    m_dateBox = new QDateTimeEdit(this);
    m_dateBox->setObjectName(QStringLiteral("dateBox"));
    m_dateBox->setDisplayFormat(kDateTimeDisplayFormat);
    m_dateBox->setCalendarPopup(true);
    // The stored time with its time of day, so that an unchanged date keeps it.
    QDateTime opened = parseDateTime(loan.time);
    // Text that does not parse whole is tried again with its first ten characters, the length of a
    // date such as 2024-03-05. If that fails too, the box opens on today at midnight.
    if (!opened.isValid())
        opened = parseDateTime(loan.time.left(10));
    if (!opened.isValid())
        opened = QDateTime(QDate::currentDate(), QTime(0, 0));
    m_dateBox->setDateTime(opened);
    // Read back from the box instead of copied from opened, because the box may adjust what it is
    // given, for example to its allowed range. save compares against this value to tell whether
    // the date was touched.
    m_openedTime = m_dateBox->dateTime();
    grid->addWidget(m_dateBox, line++, 1);
    m_lunarLine = new QLabel(this);
    m_lunarLine->setObjectName(QStringLiteral("lunarLine"));
    grid->addWidget(m_lunarLine, line++, 1);

    addLabel(QStringLiteral("订单号："));
    m_orderNoBox = new QLineEdit(loan.orderNo, this);
    m_orderNoBox->setObjectName(QStringLiteral("orderNoBox"));
    grid->addWidget(m_orderNoBox, line++, 1);

    addLabel(QStringLiteral("类型："));
    // The radio buttons share this parent, which is what makes Qt treat them as exclusive. A
    // stored type other than kLent opens as borrowed.
    auto* types = new QWidget(this);
    auto* typeLayout = new QHBoxLayout(types);
    typeLayout->setContentsMargins(0, 0, 0, 0);
    m_lentRadio = new QRadioButton(kLent, types);
    m_lentRadio->setObjectName(QStringLiteral("lentRadio"));
    m_borrowedRadio = new QRadioButton(kBorrowed, types);
    m_borrowedRadio->setObjectName(QStringLiteral("borrowedRadio"));
    typeLayout->addWidget(m_lentRadio);
    typeLayout->addWidget(m_borrowedRadio);
    typeLayout->addStretch(1);
    (loan.type == kLent ? m_lentRadio : m_borrowedRadio)->setChecked(true);
    grid->addWidget(types, line++, 1);

    addLabel(QStringLiteral("借款金额："));
    m_amountBox = new QLineEdit(amountText(loan.amount), this);
    m_amountBox->setObjectName(QStringLiteral("amountBox"));
    grid->addWidget(m_amountBox, line++, 1);

    addLabel(QStringLiteral("收支账户："));
    auto* accounts = new QWidget(this);
    auto* accountLayout = new QHBoxLayout(accounts);
    accountLayout->setContentsMargins(0, 0, 0, 0);
    m_accountBox = new QComboBox(accounts);
    m_accountBox->setObjectName(QStringLiteral("accountBox"));
    // An account missing from the list can still be typed. NoInsert keeps Enter from adding that
    // text to the drop-down.
    m_accountBox->setEditable(true);
    m_accountBox->setInsertPolicy(QComboBox::NoInsert);
    m_accountBox->setMaxVisibleItems(15);
    auto* plus = new QToolButton(accounts);
    plus->setObjectName(QStringLiteral("accountListButton"));
    plus->setText(QStringLiteral("+"));
    plus->setToolTip(QStringLiteral("管理收支账户"));
    accountLayout->addWidget(m_accountBox, 1);
    accountLayout->addWidget(plus);
    grid->addWidget(accounts, line++, 1);
    connect(plus, &QToolButton::clicked, this, [this] {
        // The list to edit is named in the shared state before the editor is built. exec returns
        // when the editor closes, so the refill that follows reads the list as edited.
        m_state.choiceListName = ChoiceList::kAccounts;
        ChoiceListEditor editor(m_state, this);
        editor.exec();
        fillAccounts();
    });

    addLabel(QStringLiteral("备注："));
    m_remarkBox = new QPlainTextEdit(loan.remark, this);
    m_remarkBox->setObjectName(QStringLiteral("remarkBox"));
    // Tab moves on to the next control instead of typing a tab into the remark.
    m_remarkBox->setTabChangesFocus(true);
    grid->addWidget(m_remarkBox, line++, 1);
    // line already points past the remark row, hence the minus one: spare height goes to the
    // remark.
    grid->setRowStretch(line - 1, 1);

    auto* saveButton = new QPushButton(QStringLiteral("保存修改"), this);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    // With auto-default on, Enter in one of the line edits would press this button and save.
    saveButton->setAutoDefault(false);
    saveButton->setMinimumWidth(110);
    grid->addWidget(saveButton, line++, 0, 1, 2, Qt::AlignCenter);
    grid->setColumnStretch(1, 1);
    connect(saveButton, &QPushButton::clicked, this, &LoanEditWindow::save);

    fillAccounts();
    // The date was set before this connection existed, so the first lunar text needs the direct
    // call below.
    connect(m_dateBox, &QDateTimeEdit::dateTimeChanged, this, &LoanEditWindow::updateLunarLine);
    updateLunarLine();
    resize(342, 528);
}

// Refills the drop-down and then shows the loan's own account, even when the list does not contain
// it. The text is set last because clearing and adding items change what an editable combo box
// shows.
void LoanEditWindow::fillAccounts() {
    m_accountBox->clear();
    m_accountBox->addItems(readChoiceList(m_state, ChoiceList::kAccounts));
    m_accountBox->setEditText(m_loan.account);
}

void LoanEditWindow::updateLunarLine() {
    m_lunarLine->setText(lunarDateLine(m_dateBox->dateTime(), QStringLiteral("%M %D")));
}

void LoanEditWindow::save() {
    // Trimmed before the check, so an amount of nothing but blanks counts as missing.
    const QString amountTyped = m_amountBox->text().trimmed();
    if (m_nameBox->text().isEmpty() || amountTyped.isEmpty() || m_accountBox->currentText().isEmpty()) {
        Messages::notice(this, kRequired);
        return;
    }
    const std::optional<double> amount = readLoanAmount(amountTyped);
    // Text that is not a number, such as "abc", gets its own message and the focus. A readable
    // number that is not positive, such as 0, passes here and is refused below with the same
    // notice as an empty field.
    if (!amount) {
        Messages::notice(this, QStringLiteral("借款金额只能填写数字（例如 1000 或 12.5），不能带逗号、单位或算式！"));
        m_amountBox->setFocus();
        return;
    }
    if (!isPositiveAmount(*amount)) {
        Messages::notice(this, kRequired);
        return;
    }
    // Filled by position: name, order number, type, amount, account, remark. Swapping two of the
    // texts would still compile and store them in each other's place.
    const NewLoan fields{m_nameBox->text(),       m_orderNoBox->text(),
                         m_lentRadio->isChecked() ? kLent : kBorrowed,
                         *amount,                 m_accountBox->currentText(),
                         m_remarkBox->toPlainText()};
    // An untouched date box keeps the stored time as it is.
    const QString time = m_dateBox->dateTime() == m_openedTime ? QString() : formatDateTime(m_dateBox->dateTime());
    // The loan is addressed by the id captured at opening. The result carries the loan before and
    // after the change, which the signals and the log entry need.
    const LoanStore::UpdateResult result = LoanStore(m_state.mainDb, m_state.ledgerId).updateLoan(m_loan.id, fields, time);
    // The loan can disappear while the dialog is open; this case is told apart from a failed write
    // because trying again would not help.
    if (result.outcome == LoanStore::Outcome::LoanGone) {
        Messages::notice(this, QStringLiteral("这笔借款已经被删除了，无法保存修改。"));
        return;
    }
    if (result.outcome != LoanStore::Outcome::Done) {
        Messages::error(this, QStringLiteral("保存修改失败，借款信息没有改动，请重新打开软件试试。"));
        return;
    }
    emit loanChanged(result.after);
    emit loanEdited(LoanEdited{result.storedBefore, result.storedAfter});
    // The new amount is logged as typed, so "12.50" stays "12.50", while the other three amounts
    // go through amountText.
    appendLogEntry(m_state, QStringLiteral("修改借款"),
                   QStringLiteral("原") + result.before.type + QStringLiteral("：") + amountText(result.before.amount) +
                       QStringLiteral("元，改成") + result.after.type + QStringLiteral("：") + amountTyped +
                       QStringLiteral("元；原未还：") + amountText(result.before.outstanding) +
                       QStringLiteral("元，改成未还：") + amountText(result.after.outstanding) + QStringLiteral(" 元"));
    accept();
}
