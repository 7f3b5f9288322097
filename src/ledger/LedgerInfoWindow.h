#pragma once

#include "ledger/LedgerDetails.h"

#include <QDialog>

struct AppState;
class QComboBox;
class QLineEdit;

// Changes the signed-in ledger's name, password and security question after the old password.
// Accepted after a successful change.
class LedgerInfoWindow : public QDialog {
    Q_OBJECT
public:
    explicit LedgerInfoWindow(AppState& state, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool oldPasswordMatches() const;
    void fillSecurityQuestion();
    void save();

    AppState& m_state;
    // The row as it was when the window opened.
    LedgerSecrets m_kept;
    QLineEdit* m_nameBox = nullptr;
    QLineEdit* m_oldPasswordBox = nullptr;
    QLineEdit* m_newPasswordBox = nullptr;
    QLineEdit* m_confirmBox = nullptr;
    QComboBox* m_questionBox = nullptr;
    QLineEdit* m_answerBox = nullptr;
};
