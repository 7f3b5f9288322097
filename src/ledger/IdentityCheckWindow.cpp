/*
 * Builds a modal password dialog whose button leads to unlock(), where ledgerPasswordMatches
 * decides between accept() and another try. The count of wrong passwords is kept in AppState, so
 * it carries over from one window to the next.
 */
#include "ledger/IdentityCheckWindow.h"

#include "ledger/LedgerCheck.h"
#include "storage/AppState.h"
#include "widgets/Messages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

IdentityCheckWindow::IdentityCheckWindow(AppState& state, QWidget* parent) : QDialog(parent), m_state(state) {
    setWindowTitle(QStringLiteral("账本身份验证"));
    setModal(true);

    auto* label = new QLabel(QStringLiteral("请输入账本密码："), this);
    m_passwordBox = new QLineEdit(this);
    m_passwordBox->setObjectName(QStringLiteral("passwordBox"));
    m_passwordBox->setEchoMode(QLineEdit::Password);
    m_passwordBox->setMinimumWidth(200);
    auto* unlockButton = new QPushButton(QStringLiteral("解 锁"), this);
    unlockButton->setObjectName(QStringLiteral("unlockButton"));
    // As the default button it also answers the Enter key in the password box.
    unlockButton->setDefault(true);

    auto* row = new QHBoxLayout;
    row->addWidget(m_passwordBox, 1);
    row->addWidget(unlockButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->addWidget(label);
    layout->addLayout(row);
    setFixedSize(sizeHint());

    connect(unlockButton, &QPushButton::clicked, this, &IdentityCheckWindow::unlock);
    m_passwordBox->setFocus();
}

void IdentityCheckWindow::unlock() {
    if (ledgerPasswordMatches(m_state, m_passwordBox->text())) {
        accept();
        return;
    }
    Messages::notice(this, QStringLiteral("密码输入错误！"));
    ++m_state.wrongPasswordCount;
    m_passwordBox->clear();
    // With a limit of 5, the first five wrong passwords leave the window open and the sixth closes
    // it. A window opened after that closes at its first wrong one, since nothing here resets the
    // count.
    if (m_state.wrongPasswordCount > kAllowedWrongPasswords) {
        Messages::notice(this, QStringLiteral("请想好密码后再重新输入！"));
        reject();
        return;
    }
    m_passwordBox->setFocus();
}
