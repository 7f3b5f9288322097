#pragma once

#include <QWidget>

struct AppState;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

// The first window: signs in to a ledger, adds ledgers and recovers passwords. Its creation
// prepares the data directory and the databases; when that fails (dataReady() is false) the
// window must not be shown.
//
// Create it with new: it deletes itself when closed. After a sign-in it emits signedIn() and closes;
// whoever listens opens the ledger's main window.
class SignInWindow : public QWidget {
    Q_OBJECT
public:
    explicit SignInWindow(AppState& state, QWidget* parent = nullptr);

    bool dataReady() const { return m_dataReady; }

    // Where the link "软件使用教程" leads.
    static const QString kGuideAddress;

signals:
    // The ledger in AppState (ledgerId, ledgerName) is signed in; the sign-in window closes next.
    void signedIn();

private:
    QWidget* buildSignInTab();
    QWidget* buildAddTab();
    QWidget* buildRecoverTab();

    // Refills the ledger list from the database and picks the entry to show.
    void fillLedgerList();
    // Fills the password box from login.ini for the ledger shown in the list.
    void loadRememberedPassword();

    void signIn();
    void addLedger();
    void recoverPassword();
    void handOver();
    void showLedger(const QString& name);

    AppState& m_state;
    bool m_dataReady = false;
    // Set once a ledger was added: the list then selects the name typed on the add tab.
    bool m_selectNewLedger = false;

    QTabWidget* m_tabs = nullptr;
    QComboBox* m_ledgerList = nullptr;
    QLineEdit* m_passwordBox = nullptr;
    QCheckBox* m_rememberBox = nullptr;
    QPushButton* m_signInButton = nullptr;

    QLineEdit* m_newNameBox = nullptr;
    QLineEdit* m_newPasswordBox = nullptr;
    QLineEdit* m_confirmBox = nullptr;
    QComboBox* m_questionBox = nullptr;
    QLineEdit* m_answerBox = nullptr;
    QPushButton* m_addButton = nullptr;

    QLineEdit* m_recoverNameBox = nullptr;
    QLineEdit* m_recoverQuestionBox = nullptr;
    QLineEdit* m_recoverAnswerBox = nullptr;
    QPushButton* m_recoverButton = nullptr;
};
