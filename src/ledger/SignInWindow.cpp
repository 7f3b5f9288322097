#include "ledger/SignInWindow.h"

#include "app/Startup.h"
#include "ledger/LedgerStore.h"
#include "ledger/PasswordScrambler.h"
#include "storage/AppState.h"
#include "storage/IniFile.h"
#include "storage/PasswordDigest.h"
#include "storage/Settings.h"
#include "widgets/Launcher.h"
#include "widgets/Messages.h"
#include "storage/WorkerPool.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

const QString SignInWindow::kGuideAddress = QStringLiteral("https://orvinta.example/guide/");

namespace {

// Runs work on a worker thread and hands its result to apply() on the window's thread;
// nothing is applied once the window is gone.
template <typename Work, typename Apply> void runInBackground(QWidget* window, Work work, Apply apply) {
    using Result = decltype(work());
    auto* watcher = new QFutureWatcher<Result>(window);
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, window, [watcher, apply] {
        watcher->deleteLater();
        apply(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(workerPool(), work));
}

QLabel* hintLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: gray;"));
    return label;
}

QLineEdit* passwordEdit(const QString& objectName) {
    auto* box = new QLineEdit;
    box->setObjectName(objectName);
    box->setEchoMode(QLineEdit::Password);
    return box;
}

QLineEdit* lineEdit(const QString& objectName) {
    auto* box = new QLineEdit;
    box->setObjectName(objectName);
    return box;
}

QPushButton* button(const QString& text, const QString& objectName) {
    auto* b = new QPushButton(text);
    b->setObjectName(objectName);
    b->setMinimumWidth(120);
    return b;
}

} // namespace

SignInWindow::SignInWindow(AppState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Orvinta记账本"));

    auto* slogan = new QLabel(QStringLiteral("最简易的流水账记录软件"));
    slogan->setObjectName(QStringLiteral("sloganLabel"));
    QFont sloganFont = slogan->font();
    sloganFont.setPointSizeF(sloganFont.pointSizeF() * 1.4);
    sloganFont.setBold(true);
    slogan->setFont(sloganFont);
    auto* unlimited = new QLabel(QStringLiteral("可以添加无限个账户（账本）"));
    unlimited->setObjectName(QStringLiteral("unlimitedLabel"));

    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("tabs"));
    m_tabs->addTab(buildSignInTab(), QStringLiteral("登录账本"));
    m_tabs->addTab(buildAddTab(), QStringLiteral("添加账户"));
    m_tabs->addTab(buildRecoverTab(), QStringLiteral("取回密码"));

    auto* guide = new QLabel(QStringLiteral("<a href=\"guide\">软件使用教程</a>"));
    guide->setObjectName(QStringLiteral("guideLink"));
    guide->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(guide, &QLabel::linkActivated, this, [] { Launcher::openUrl(kGuideAddress); });

    auto* footer = new QHBoxLayout;
    footer->addWidget(unlimited);
    footer->addStretch();
    footer->addWidget(guide);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(slogan);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(footer);
    resize(440, 340);

    m_dataReady = Startup::prepareData(m_state);
    if (m_dataReady)
        fillLedgerList();
}

QWidget* SignInWindow::buildSignInTab() {
    m_ledgerList = new QComboBox;
    m_ledgerList->setObjectName(QStringLiteral("ledgerList"));
    connect(m_ledgerList, &QComboBox::currentIndexChanged, this, [this] { loadRememberedPassword(); });
    m_passwordBox = passwordEdit(QStringLiteral("passwordBox"));
    connect(m_passwordBox, &QLineEdit::returnPressed, this, &SignInWindow::signIn);
    m_rememberBox = new QCheckBox(QStringLiteral("记住密码"));
    m_rememberBox->setObjectName(QStringLiteral("rememberBox"));
    m_signInButton = button(QStringLiteral("登录账本"), QStringLiteral("signInButton"));
    m_signInButton->setDefault(true);
    connect(m_signInButton, &QPushButton::clicked, this, &SignInWindow::signIn);

    auto* tab = new QWidget;
    auto* grid = new QGridLayout(tab);
    grid->setContentsMargins(40, 24, 40, 16);
    grid->setVerticalSpacing(14);
    grid->addWidget(new QLabel(QStringLiteral("账户名：")), 0, 0);
    grid->addWidget(m_ledgerList, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("密  码：")), 1, 0);
    grid->addWidget(m_passwordBox, 1, 1);
    grid->addWidget(m_rememberBox, 2, 1);
    grid->addWidget(m_signInButton, 3, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    return tab;
}

QWidget* SignInWindow::buildAddTab() {
    m_newNameBox = lineEdit(QStringLiteral("newNameBox"));
    m_newPasswordBox = passwordEdit(QStringLiteral("newPasswordBox"));
    m_confirmBox = passwordEdit(QStringLiteral("confirmBox"));
    m_questionBox = new QComboBox;
    m_questionBox->setObjectName(QStringLiteral("questionBox"));
    // Editable: the owner may also type a question of their own.
    m_questionBox->setEditable(true);
    m_questionBox->addItems(LedgerStore::suggestedQuestions());
    m_answerBox = lineEdit(QStringLiteral("answerBox"));
    m_addButton = button(QStringLiteral("确定添加"), QStringLiteral("addButton"));
    connect(m_addButton, &QPushButton::clicked, this, &SignInWindow::addLedger);

    auto* tab = new QWidget;
    auto* grid = new QGridLayout(tab);
    grid->setContentsMargins(20, 14, 20, 10);
    grid->addWidget(new QLabel(QStringLiteral("账 户 名：")), 0, 0);
    grid->addWidget(m_newNameBox, 0, 1);
    grid->addWidget(hintLabel(QStringLiteral("20个字符以内")), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("登录密码：")), 1, 0);
    grid->addWidget(m_newPasswordBox, 1, 1);
    grid->addWidget(hintLabel(QStringLiteral("不超过16个字符")), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("确认密码：")), 2, 0);
    grid->addWidget(m_confirmBox, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("密保问题：")), 3, 0);
    grid->addWidget(m_questionBox, 3, 1);
    grid->addWidget(hintLabel(QStringLiteral("不超过30个字符")), 3, 2);
    grid->addWidget(new QLabel(QStringLiteral("密保答案：")), 4, 0);
    grid->addWidget(m_answerBox, 4, 1);
    grid->addWidget(hintLabel(QStringLiteral("不超过30个字符")), 4, 2);
    grid->addWidget(m_addButton, 5, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(6, 1);
    return tab;
}

QWidget* SignInWindow::buildRecoverTab() {
    m_recoverNameBox = lineEdit(QStringLiteral("recoverNameBox"));
    m_recoverQuestionBox = lineEdit(QStringLiteral("recoverQuestionBox"));
    m_recoverAnswerBox = lineEdit(QStringLiteral("recoverAnswerBox"));
    m_recoverButton = button(QStringLiteral("确定取回"), QStringLiteral("recoverButton"));
    connect(m_recoverButton, &QPushButton::clicked, this, &SignInWindow::recoverPassword);

    auto* tab = new QWidget;
    auto* grid = new QGridLayout(tab);
    grid->setContentsMargins(40, 24, 40, 16);
    grid->setVerticalSpacing(14);
    grid->addWidget(new QLabel(QStringLiteral("账 户 名：")), 0, 0);
    grid->addWidget(m_recoverNameBox, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("密保问题：")), 1, 0);
    grid->addWidget(m_recoverQuestionBox, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("密保答案：")), 2, 0);
    grid->addWidget(m_recoverAnswerBox, 2, 1);
    grid->addWidget(m_recoverButton, 3, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    return tab;
}

void SignInWindow::fillLedgerList() {
    const QStringList names = LedgerStore(m_state.mainDb).ledgerNames();
    {
        const QSignalBlocker blocker(m_ledgerList);
        m_ledgerList->clear();
        m_ledgerList->addItems(names);
        int index = 0;
        if (m_selectNewLedger) {
            const int found = m_ledgerList->findText(m_newNameBox->text(), Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (found >= 0)
                index = found;
        }
        m_ledgerList->setCurrentIndex(names.isEmpty() ? -1 : index);
    }
    if (m_ledgerList->currentText().isEmpty())
        m_tabs->setCurrentIndex(1);
    else
        loadRememberedPassword();
}

void SignInWindow::loadRememberedPassword() {
    const QString remembered =
        IniFile::read(Settings::loginIniPath(m_state), Settings::kLoginSection, m_ledgerList->currentText());
    if (!remembered.isEmpty()) {
        m_passwordBox->setText(unscramblePassword(remembered));
        m_rememberBox->setChecked(true);
    } else {
        m_rememberBox->setChecked(false);
        m_passwordBox->clear();
    }
}

void SignInWindow::signIn() {
    const QString name = m_ledgerList->currentText();
    const QString password = m_passwordBox->text();
    if (name.isEmpty() || password.isEmpty() || !m_signInButton->isEnabled())
        return;
    const bool remember = m_rememberBox->isChecked();
    m_signInButton->setEnabled(false);
    const DatabaseFile file = m_state.mainDb.file();
    runInBackground(
        this,
        [file, name, password] {
            Database db(file);
            return LedgerStore(db).signIn(name, passwordDigest(password));
        },
        [this, name, password, remember](std::optional<qint64> id) {
            if (!id) {
                m_signInButton->setEnabled(true);
                Messages::notice(this, QStringLiteral("登录账本失败，请检查密码是否正确！？"));
                return;
            }
            m_state.ledgerName = name;
            m_state.ledgerId = *id;
            if (remember)
                IniFile::write(Settings::loginIniPath(m_state), Settings::kLoginSection, name,
                               scramblePassword(password));
            // The main window is built from the event loop, after this handler has returned.
            QTimer::singleShot(10, this, &SignInWindow::handOver);
        });
}

void SignInWindow::handOver() {
    emit signedIn();
    close();
}

void SignInWindow::addLedger() {
    NewLedgerForm form{m_newNameBox->text(), m_newPasswordBox->text(), m_confirmBox->text(),
                       m_questionBox->currentText(), m_answerBox->text()};
    const QString problem = LedgerStore::validate(form);
    m_newNameBox->setText(form.name);
    m_newPasswordBox->setText(form.password);
    m_answerBox->setText(form.answer);
    if (!problem.isEmpty()) {
        Messages::notice(this, problem);
        return;
    }
    m_addButton->setEnabled(false);
    const DatabaseFile file = m_state.mainDb.file();
    runInBackground(
        this,
        [file, form] {
            Database db(file);
            return LedgerStore(db).addLedger(form);
        },
        [this, password = form.password](AddLedgerResult result) {
            m_addButton->setEnabled(true);
            switch (result) {
            case AddLedgerResult::NameExists:
                Messages::notice(this, QStringLiteral("该账户名已存在，请换个名称重新添加。"));
                return;
            case AddLedgerResult::Failed:
                Messages::error(this, QStringLiteral("添加账户失败，请检查是否被杀毒软件误拦截了？"));
                return;
            case AddLedgerResult::Added:
                break;
            }
            Messages::success(this, QStringLiteral("添加账户成功！"));
            m_selectNewLedger = true;
            m_tabs->setCurrentIndex(0);
            fillLedgerList();
            m_passwordBox->setText(password);
        });
}

void SignInWindow::recoverPassword() {
    const QString name = LedgerStore::withoutSpaces(m_recoverNameBox->text());
    const QString question = m_recoverQuestionBox->text();
    const QString answer = LedgerStore::withoutSpaces(m_recoverAnswerBox->text());
    m_recoverNameBox->setText(name);
    m_recoverAnswerBox->setText(answer);
    if (name.isEmpty() || question.isEmpty() || answer.isEmpty() || !m_recoverButton->isEnabled())
        return;
    m_recoverButton->setEnabled(false);
    const DatabaseFile file = m_state.mainDb.file();
    runInBackground(
        this,
        [file, name, question, answer] {
            Database db(file);
            return LedgerStore(db).recoverPassword(name, question, answer);
        },
        [this, name](const RecoveryResult& result) {
            m_recoverButton->setEnabled(true);
            switch (result.status) {
            case RecoveryResult::Status::NoMatch:
                Messages::notice(this, QStringLiteral("您输入的账户名不存在或者密保问答不正确！请想好后重新输入。"));
                return;
            case RecoveryResult::Status::Failed:
                Messages::error(this, QStringLiteral("修改密码失败！请检查是否被杀毒软件误拦截了？"));
                return;
            case RecoveryResult::Status::Updated:
                break;
            }
            Messages::notice(this, QStringLiteral("输入正确！给您随机密码：") + result.password +
                                       QStringLiteral("\r\n\r\n请登录账本后及时修改个易记的新密码！"));
            m_tabs->setCurrentIndex(0);
            showLedger(name);
            m_passwordBox->setText(result.password);
        });
}

void SignInWindow::showLedger(const QString& name) {
    const QSignalBlocker blocker(m_ledgerList);
    const int index = m_ledgerList->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        m_ledgerList->setCurrentIndex(index);
}
