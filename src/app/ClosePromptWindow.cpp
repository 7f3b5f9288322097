/*
 * Asks whether closing means hiding in the tray or ending the program, and keeps the answer for
 * the caller. The constructor builds the dialog and preselects an answer from m_state.closeMode;
 * confirm() turns the buttons into a stored close mode and a Choice. Cancelling goes through
 * reject(), which leaves the mode untouched and the choice at Cancelled.
 */
#include "app/ClosePromptWindow.h"

#include "storage/AppState.h"
#include "storage/Settings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

ClosePromptWindow::ClosePromptWindow(AppState& state, QWidget* parent) : QDialog(parent), m_state(state) {
    setWindowTitle(QStringLiteral("关闭提示："));
    setModal(true);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("picture"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(48, 48));
    picture->setAlignment(Qt::AlignTop);
    auto* label = new QLabel(QStringLiteral("您点击了关闭按钮，您是想："), this);
    m_trayChoice = new QRadioButton(QStringLiteral("最小化到系统托盘区，不退出程序"), this);
    m_trayChoice->setObjectName(QStringLiteral("trayChoice"));
    auto* exitChoice = new QRadioButton(QStringLiteral("退出程序"), this);
    exitChoice->setObjectName(QStringLiteral("exitChoice"));
    m_dontAskBox = new QCheckBox(QStringLiteral("不再提醒"), this);
    m_dontAskBox->setObjectName(QStringLiteral("dontAskBox"));
    auto* okButton = new QPushButton(QStringLiteral("确定"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    auto* cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));

    // Mode "a" preselects the tray; an empty or other mode falls to exit, so one of the two is
    // checked from the start.
    if (m_state.closeMode == QLatin1String("a"))
        m_trayChoice->setChecked(true);
    else
        exitChoice->setChecked(true);

    auto* choices = new QVBoxLayout;
    choices->setSpacing(10);
    choices->addWidget(label);
    choices->addWidget(m_trayChoice);
    choices->addWidget(exitChoice);
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(choices, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_dontAskBox);
    bottom->addStretch(1);
    bottom->addWidget(okButton);
    bottom->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(18);
    layout->addLayout(top);
    layout->addLayout(bottom);
    setFixedSize(sizeHint());

    connect(okButton, &QPushButton::clicked, this, &ClosePromptWindow::confirm);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void ClosePromptWindow::confirm() {
    const bool tray = m_trayChoice->isChecked();
    // "a" stands for the tray and "b" for exit. Without the tick the mode is emptied, which makes
    // the main window ask again at the next close.
    if (m_dontAskBox->isChecked())
        m_state.closeMode = tray ? QStringLiteral("a") : QStringLiteral("b");
    else
        m_state.closeMode.clear();
    // Written even when empty, so that an "a" or "b" stored earlier is overwritten too.
    Settings::writeSetting(m_state, Settings::kCloseMode, m_state.closeMode);
    // Set before accept() ends exec(), since the caller reads choice() right after that.
    m_choice = tray ? Choice::Tray : Choice::Exit;
    accept();
}
