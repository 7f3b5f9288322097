#pragma once

#include "loans/LoanRecord.h"
#include "loans/LoanStore.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QTimer>

struct AppState;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTableView;
class RepaymentListModel;

// "登记还款信息": registers and cancels the repayments of one loan, the loan captured at opening.
// The outstanding amount it shows is always the one read back from the database.
class RepaymentWindow : public QDialog {
    Q_OBJECT
public:
    RepaymentWindow(AppState& state, const LoanRecord& loan, QWidget* parent);
    ~RepaymentWindow() override;

    qint64 loanId() const { return m_loan.id; }
    double outstanding() const { return m_loan.outstanding; }
    RepaymentListModel* model() const { return m_model; }
    bool isLoading() const { return m_loading || m_reloadTimer.isActive(); }

    void registerRepayment();
    // Cancels the repayment of that list row.
    void cancelRepayment(int row);

signals:
    // The loan with its new outstanding amount, after every registration and cancellation.
    void loanChanged(const LoanRecord& loan);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillAccounts(const QString& chosen);
    void updateLunarLine();
    void updateRemainder();
    void reload();
    void reloadFinished();
    void showListMenu(const QPoint& position);
    void setOutstanding(double outstanding);

    AppState& m_state;
    LoanRecord m_loan;
    bool m_loanGone = false;
    RepaymentListModel* m_model = nullptr;
    QGroupBox* m_registerGroup = nullptr;
    QGroupBox* m_listGroup = nullptr;
    QLabel* m_remarkLabel = nullptr;
    QDateTimeEdit* m_dateBox = nullptr;
    QLabel* m_lunarLine = nullptr;
    QLineEdit* m_amountBox = nullptr;
    QLabel* m_remainderLabel = nullptr;
    QComboBox* m_accountBox = nullptr;
    QPlainTextEdit* m_remarkBox = nullptr;
    QTableView* m_list = nullptr;
    QMenu* m_listMenu = nullptr;
    QTimer m_reloadTimer;
    QFutureWatcher<LoanStore::RepaymentList> m_loadWatcher;
    bool m_reloadPending = false;
    // From the start of a read until its rows are in the list (the future ends before that).
    bool m_loading = false;
};
