#include "ledger/LedgerInfoWindow.h"

#include "ledger/LedgerStore.h"
#include "storage/AppState.h"
#include "storage/Gbk.h"
#include "storage/OperationLog.h"
#include "storage/PasswordDigest.h"
#include "widgets/Messages.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QLineEdit* makeBox(QWidget* parent, const char* name, bool password) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    if (password)
        box->setEchoMode(QLineEdit::Password);
    return box;
}

} // namespace

LedgerInfoWindow::LedgerInfoWindow(AppState& state, QWidget* parent) : QDialog(parent), m_state(state) {
    setWindowTitle(QStringLiteral("修改账本信息"));
    setModal(true);

    m_nameBox = makeBox(this, "nameBox", false);
    m_oldPasswordBox = makeBox(this, "oldPasswordBox", true);
    m_newPasswordBox = makeBox(this, "newPasswordBox", true);
    m_confirmBox = makeBox(this, "confirmBox", true);
    m_questionBox = new QComboBox(this);
    m_questionBox->setObjectName(QStringLiteral("questionBox"));
    // The offered questions are suggestions; the user may type a question of their own.
    m_questionBox->setEditable(true);
    m_questionBox->setInsertPolicy(QComboBox::NoInsert);
    m_questionBox->addItems(LedgerStore::suggestedQuestions());
    m_questionBox->setCurrentIndex(-1);
    m_questionBox->setCurrentText(QString());
    m_answerBox = makeBox(this, "answerBox", false);
    auto* saveButton = new QPushButton(QStringLiteral("确定修改"), this);
    saveButton->setObjectName(QStringLiteral("saveButton"));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(24, 20, 24, 20);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    const QList<QPair<QString, QWidget*>> rows{
        {QStringLiteral("账 户 名："), m_nameBox},        {QStringLiteral("原 密 码："), m_oldPasswordBox},
        {QStringLiteral("新的密码："), m_newPasswordBox}, {QStringLiteral("确认密码："), m_confirmBox},
        {QStringLiteral("密保问题："), m_questionBox},    {QStringLiteral("密保答案："), m_answerBox},
    };
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(new QLabel(rows[i].first, this), i, 0);
        grid->addWidget(rows[i].second, i, 1);
    }
    grid->addWidget(saveButton, int(rows.size()), 1, Qt::AlignRight);
    grid->setColumnMinimumWidth(1, 240);
    setFixedSize(sizeHint());

    m_nameBox->setText(m_state.ledgerName);
    m_kept = readLedgerSecrets(m_state);

    m_oldPasswordBox->installEventFilter(this);
    connect(saveButton, &QPushButton::clicked, this, &LedgerInfoWindow::save);
}

bool LedgerInfoWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_oldPasswordBox && event->type() == QEvent::FocusOut)
        fillSecurityQuestion();
    return QDialog::eventFilter(watched, event);
}

bool LedgerInfoWindow::oldPasswordMatches() const {
    return !m_kept.pass.isEmpty() && m_kept.pass == passwordDigest(m_oldPasswordBox->text());
}

void LedgerInfoWindow::fillSecurityQuestion() {
    if (!oldPasswordMatches())
        return;
    m_questionBox->setCurrentText(m_kept.question);
    m_answerBox->setText(m_kept.answer);
}

void LedgerInfoWindow::save() {
    const QString name = m_nameBox->text();
    const QString newPassword = m_newPasswordBox->text();
    const QString confirmation = m_confirmBox->text();
    const QString question = m_questionBox->currentText();
    const QString answer = m_answerBox->text();

    if (!oldPasswordMatches()) {
        Messages::notice(this, QStringLiteral("请输入正确的原密码！"));
        return;
    }
    if (name.isEmpty() || newPassword.isEmpty() || confirmation.isEmpty() || answer.isEmpty() || question.isEmpty()) {
        Messages::notice(this, QStringLiteral("请填写完整再保存！"));
        return;
    }
    if (confirmation != newPassword || Gbk::byteLength(newPassword) > LedgerStore::kMaxPasswordBytes) {
        Messages::notice(this, QStringLiteral("新密码长度为1-16个字符！"));
        return;
    }
    if (ledgerNameUsedByOther(m_state, name)) {
        Messages::notice(this, QStringLiteral("该账本名称已存在，请更改个名称！"));
        return;
    }
    if (!updateLedgerDetails(m_state, name, newPassword, question, answer)) {
        Messages::notice(this, QStringLiteral("修改信息失败，请检查看看是否输入正确？"));
        return;
    }
    m_state.ledgerName = name;
    appendLogEntry(m_state, QStringLiteral("修改设置"), QStringLiteral("修改账本信息"));
    Messages::success(this, QStringLiteral("修改信息成功！"));
    accept();
}
