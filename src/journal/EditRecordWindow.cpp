/*
 * Edits one journal record in a modal dialog. The constructor fills the boxes from the texts the
 * list showed, repairing those that lost something on display, namely a missing clock time and
 * amounts in exponent form. save() checks both amounts, writes the record with one update and
 * fills m_saved and m_change before it accepts. A bad amount or a failed update returns early, so
 * the dialog stays open with what was typed and those two members stay unset. The caller should
 * therefore read saved() and change() after an accepted dialog.
 */
#include "journal/EditRecordWindow.h"

#include "expr/AmountExpression.h"
#include "journal/RecordStore.h"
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
#include <QPushButton>
#include <QToolButton>

namespace {

// Returned by reference so that setClock() can replace the one clock all windows of this class
// share.
std::function<QDateTime()>& editClock() {
    static std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    return now;
}

// The list shows the time without its clock time in the date-only and the weekday modes; the
// clock of the moment of opening fills the gap.
QDateTime startTime(const QString& shown) {
    // With a clock of 14:30:05 the shown "2024-05-01" becomes "2024-05-01 14:30:05". The weekday
    // is looked for first: such a text may have no colon either, and the second branch would put
    // the clock time after the weekday, while here the weekday has to give way to it.
    const QString clockTime = editClock()().toString(QStringLiteral("HH:mm:ss"));
    QString text = shown;
    if (shown.contains(QStringLiteral("星期")))
        text = textBefore(shown, QStringLiteral(" ")) + QLatin1Char(' ') + clockTime;
    else if (!shown.contains(QLatin1Char(':')))
        text = shown + QLatin1Char(' ') + clockTime;
    // A text that cannot be parsed opens the dialog at the current time. QDateTimeEdit ignores an
    // invalid time and would keep its own default date, which a save would then store.
    const QDateTime parsed = parseDateTime(text);
    return parsed.isValid() ? parsed : editClock()();
}

// The amount to store: the evaluated text, "0" for an empty box, empty when it is not a number.
QString storedAmount(const QString& typed) {
    // save() takes an empty return as the sign of a bad amount, so a blank box has to leave here
    // as "0" before the evaluation.
    if (typed.trimmed().isEmpty())
        return QStringLiteral("0");
    const QString amount = EvaluateAmount(typed);
    return isAmountNumber(amount) ? amount : QString();
}

// The list writes very large and very small amounts in exponent form ("1e+15", "1e-11"), which the
// evaluator would read as "1" and "15": the box gets the same value in plain decimals.
QString editableAmount(const QString& shown) {
    // A text without an "e" is passed on untouched and so never goes through a double, which could
    // change its digits.
    if (!shown.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return shown;
    // "1e+15" is read as a double and written out again as 1000000000000000. A text that has an
    // "e" but is no number is shown as it is.
    bool ok = false;
    const double value = shown.toDouble(&ok);
    return ok ? expressionNumberText(value) : shown;
}

} // namespace

// An empty function brings the real clock back; kept as it is, it would throw
// std::bad_function_call at the next call. Windows already open are not affected, since they read
// the clock only while being built.
void EditRecordWindow::setClock(std::function<QDateTime()> now) {
    editClock() = now ? std::move(now) : [] { return QDateTime::currentDateTime(); };
}

// The row is copied because save() still needs its id and its old amounts later. The state is held
// by reference and has to outlive the dialog.
EditRecordWindow::EditRecordWindow(AppState& state, const JournalRowTexts& row, QWidget* parent)
    : QDialog(parent), m_state(state), m_row(row) {
    setWindowTitle(QStringLiteral("修改收支"));
    setModal(true);

    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(10);
    grid->setContentsMargins(18, 18, 18, 14);
    int line = 0;
    // Uses the current grid line without moving on. The line++ at the field that follows does
    // that, so a label has to be added before its field.
    auto addLabel = [&](const QString& text) {
        grid->addWidget(new QLabel(text, this), line, 0, Qt::AlignRight | Qt::AlignVCenter);
    };

    addLabel(QStringLiteral("记录时间："));
    m_dateBox = new QDateTimeEdit(this);
    m_dateBox->setObjectName(QStringLiteral("dateBox"));
    m_dateBox->setDisplayFormat(kDateTimeDisplayFormat);
    m_dateBox->setCalendarPopup(true);
    m_dateBox->setDateTime(startTime(row.time));
    grid->addWidget(m_dateBox, line++, 1);

    // Receives the holder of box and button from each addListRow() call. It is overwritten by the
    // next call, so it must be put into the grid before then.
    QWidget* rowWidget = nullptr;
    addLabel(QStringLiteral("收支类别："));
    m_categoryBox = addListRow(ChoiceList::kCategories, row.category, QStringLiteral("管理收支类别"), &rowWidget);
    m_categoryBox->setObjectName(QStringLiteral("categoryBox"));
    grid->addWidget(rowWidget, line++, 1);

    auto amountRow = [&](const char* name) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        auto* holder = new QWidget(this);
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(box, 1);
        layout->addWidget(new QLabel(QStringLiteral("元"), holder));
        grid->addWidget(holder, line++, 1);
        return box;
    };
    addLabel(QStringLiteral("收入金额："));
    m_incomeBox = amountRow("incomeBox");
    addLabel(QStringLiteral("支出金额："));
    m_expenseBox = amountRow("expenseBox");

    addLabel(QStringLiteral("收支账户："));
    m_accountBox = addListRow(ChoiceList::kAccounts, row.account, QStringLiteral("管理收支账户"), &rowWidget);
    m_accountBox->setObjectName(QStringLiteral("accountBox"));
    grid->addWidget(rowWidget, line++, 1);

    addLabel(QStringLiteral("经 手 人："));
    m_handlerBox = addListRow(ChoiceList::kHandlers, row.handler, QString(), &rowWidget);
    m_handlerBox->setObjectName(QStringLiteral("handlerBox"));
    grid->addWidget(rowWidget, line++, 1);

    addLabel(QStringLiteral("备    注："));
    m_remarkBox = new QLineEdit(this);
    m_remarkBox->setObjectName(QStringLiteral("remarkBox"));
    m_remarkList = addListRow(ChoiceList::kRemarks, row.remark, QString(), &rowWidget);
    m_remarkList->setObjectName(QStringLiteral("remarkList"));
    // fillList() goes by this setting: a box that is not editable gets the matching item selected
    // instead of a free text.
    m_remarkList->setEditable(false);
    m_remarkList->setMinimumWidth(90);
    // The cast holds because addListRow() gives its holder a QHBoxLayout. The text box goes in
    // front of the list and, with stretch 2 against 1, gets the larger share of the width.
    static_cast<QHBoxLayout*>(rowWidget->layout())->insertWidget(0, m_remarkBox, 2);
    grid->addWidget(rowWidget, line++, 1);
    // A chosen remark is added to what is already written.
    connect(m_remarkList, &QComboBox::activated, this,
            [this](int index) { m_remarkBox->setText(m_remarkBox->text() + m_remarkList->itemText(index)); });

    m_saveButton = new QPushButton(QStringLiteral("保存修改"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    // Keeps Enter in one of the text boxes from pressing this button.
    m_saveButton->setAutoDefault(false);
    m_saveButton->setMinimumWidth(110);
    grid->addWidget(m_saveButton, line++, 0, 1, 2, Qt::AlignCenter);
    grid->setColumnStretch(1, 1);
    connect(m_saveButton, &QPushButton::clicked, this, &EditRecordWindow::save);

    // Saving evaluates both amounts again even when they were not touched, so they must be put in
    // a form the evaluator reads back as the same value.
    m_incomeBox->setText(editableAmount(row.income));
    m_expenseBox->setText(editableAmount(row.expense));
    m_remarkBox->setText(row.remark);
    fillList(m_categoryBox, ChoiceList::kCategories, row.category);
    fillList(m_accountBox, ChoiceList::kAccounts, row.account);
    fillList(m_handlerBox, ChoiceList::kHandlers, row.handler);
    // Selecting an item by code does not emit activated(), so this does not append the remark to
    // the text box a second time.
    fillList(m_remarkList, ChoiceList::kRemarks, row.remark);

    resize(380, sizeHint().height());
}

// Builds the box with its "+" button and hands their holder out through row, which must not be
// null. The caller places the holder and fills the box.
QComboBox* EditRecordWindow::addListRow(const QString& listName, const QString& value, const QString& hint,
                                        QWidget** row) {
    auto* holder = new QWidget(this);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* box = new QComboBox(holder);
    box->setEditable(true);
    // A typed text that is not in the list can be saved with the record but is not added to the
    // items.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMaxVisibleItems(15);
    auto* plus = new QToolButton(holder);
    plus->setText(QStringLiteral("+"));
    plus->setToolTip(hint);
    plus->setObjectName(listName == ChoiceList::kCategories ? QStringLiteral("categoryListButton")
                        : listName == ChoiceList::kAccounts ? QStringLiteral("accountListButton")
                        : listName == ChoiceList::kHandlers ? QStringLiteral("handlerListButton")
                                                            : QStringLiteral("remarkListButton"));
    layout->addWidget(box, 1);
    layout->addWidget(plus);
    // Back to the list anew and the record's stored value; the remark text box keeps what was typed.
    connect(plus, &QToolButton::clicked, this, [this, box, listName, value] {
        // The editor's constructor takes no list name, so the shared state has to carry it before
        // the editor is built.
        m_state.choiceListName = listName;
        ChoiceListEditor editor(m_state, this);
        editor.exec();
        fillList(box, listName, value);
    });
    *row = holder;
    return box;
}

// Adding items to an empty box makes the first one current, so the value has to be set last. An
// editable box shows the value even when the list lacks it; in the other kind findText() then
// gives -1 and nothing is selected.
void EditRecordWindow::fillList(QComboBox* box, const QString& listName, const QString& value) {
    box->clear();
    box->addItems(readChoiceList(m_state, listName));
    if (box->isEditable())
        box->setEditText(value);
    else
        box->setCurrentIndex(box->findText(value, Qt::MatchExactly));
}

void EditRecordWindow::save() {
    const QString addtime = formatDateTime(m_dateBox->dateTime());
    // An amount that is not a number would be stored as text in a number column.
    const QString income = storedAmount(m_incomeBox->text());
    if (income.isEmpty()) {
        Messages::notice(this, QStringLiteral("收入金额无法计算，请检查输入的金额！"));
        m_incomeBox->setFocus();
        return;
    }
    const QString expense = storedAmount(m_expenseBox->text());
    if (expense.isEmpty()) {
        Messages::notice(this, QStringLiteral("支出金额无法计算，请检查输入的金额！"));
        m_expenseBox->setFocus();
        return;
    }
    const RecordTexts record{
        m_categoryBox->currentText(), income, expense, m_accountBox->currentText(), m_handlerBox->currentText(),
        m_remarkBox->text()};
    // The id comes as text. If it is not a whole number the database is not touched and a default
    // result goes on to the check below.
    bool idOk = false;
    const qint64 id = m_row.id.toLongLong(&idOk);
    const RecordStore::UpdateResult update =
        idOk ? RecordStore(m_state.mainDb, m_state.ledgerId).changeRecord(id, addtime, record)
             : RecordStore::UpdateResult();
    if (!update.ok) {
        Messages::notice(this, update.busy ? QStringLiteral("保存修改失败，") + kDatabaseBusyText
                                           : QStringLiteral("保存修改失败，请检查输入的信息是否有误？"));
        return;
    }
    // The four texts are filled in by one arg() call, so a percent sign inside one of them is not
    // taken for a marker.
    appendLogEntry(m_state, QStringLiteral("修改收支"),
                   QStringLiteral("原收入：%1元，改成收入：%2元；原支出：%3元，改成支出：%4")
                       .arg(m_row.income, income, m_row.expense, expense));
    // The stored values come from the update itself, not from m_row, whose time may lack its clock
    // part.
    m_change = RecordEdited{update.before, update.after};
    // Starting from the old row keeps the id and whatever else this dialog does not edit.
    m_saved = m_row;
    m_saved.time = addtime;
    m_saved.category = record.category;
    // As a reload would show them.
    m_saved.income = amountText(income.toDouble());
    m_saved.expense = amountText(expense.toDouble());
    m_saved.account = record.account;
    m_saved.handler = record.handler;
    m_saved.remark = record.remark;
    accept();
}
