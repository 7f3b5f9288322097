#pragma once

#include "loans/LoanRecord.h"
#include "loans/LoanUndo.h"

#include <QDateTime>
#include <QDialog>

struct AppState;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// "修改借款信息": changes one loan, keeping what was already repaid. Works on the loan captured at
// opening, whatever the register selects meanwhile.
class LoanEditWindow : public QDialog {
    Q_OBJECT
public:
    LoanEditWindow(AppState& state, const LoanRecord& loan, QWidget* parent);

    qint64 loanId() const { return m_loan.id; }

signals:
    // The loan as stored after the change.
    void loanChanged(const LoanRecord& loan);
    // The loan as stored before and after the change, for taking it back.
    void loanEdited(const LoanEdited& change);

private:
    void fillAccounts();
    void updateLunarLine();
    void save();

    AppState& m_state;
    const LoanRecord m_loan;
    QDateTime m_openedTime; // the date box's value at opening
    QLineEdit* m_nameBox = nullptr;
    QDateTimeEdit* m_dateBox = nullptr;
    QLabel* m_lunarLine = nullptr;
    QLineEdit* m_orderNoBox = nullptr;
    QRadioButton* m_lentRadio = nullptr;
    QRadioButton* m_borrowedRadio = nullptr;
    QLineEdit* m_amountBox = nullptr;
    QComboBox* m_accountBox = nullptr;
    QPlainTextEdit* m_remarkBox = nullptr;
};
