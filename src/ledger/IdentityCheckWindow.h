#pragma once

#include <QDialog>

struct AppState;
class QLineEdit;

// Asks for the ledger password before a protected action. Accepted after the right password;
// rejected when closed or after too many wrong passwords in this run. The caller resumes the
// waiting action (state.pendingAction) when exec() returns Accepted.
class IdentityCheckWindow : public QDialog {
    Q_OBJECT
public:
    // Wrong passwords of a run after which every further wrong one closes the window.
    static constexpr int kAllowedWrongPasswords = 5;

    explicit IdentityCheckWindow(AppState& state, QWidget* parent = nullptr);

private:
    void unlock();

    AppState& m_state;
    QLineEdit* m_passwordBox = nullptr;
};
