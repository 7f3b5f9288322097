#pragma once

#include "loans/LoanFilter.h"
#include "loans/LoanRecord.h"
#include "loans/LoanUndo.h"
#include "recycle/UndoHistory.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QWidget>

struct AppState;
class LoanListModel;
class LoanLoader;
class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTableView;

// "【Orvinta记账本】 借还款管理": the ledger's loans, filtered, sorted and totalled, and the start of
// adding, changing, repaying, deleting and exporting them, and of taking the latest of those changes
// back ("撤销", Ctrl+Z). Loads run on a worker thread; the latest request wins, and the selected loan
// stays selected across reloads.
class LoanRegisterWindow : public QWidget {
    Q_OBJECT
public:
    // history: where the changes of this session are kept (the window's own when none is given).
    LoanRegisterWindow(AppState& state, QWidget* parent, UndoHistory<LoanChange>* history = nullptr);
    ~LoanRegisterWindow() override;

    // The commands of the buttons.
    void search();
    void showState(LoanFilter::Mode mode);
    // Reloads with the current filter after the given delay (the refresh timer).
    void requestRefresh(int milliseconds);
    void reload();
    bool isLoading() const;
    void sortByColumn(int column);
    void deleteSelected();
    void openEntryWindow();
    void openEditWindow();
    void openRepaymentWindow();
    // Takes back the latest change of the session on a worker; the status bar says what it took back.
    void undoLatest();
    bool isUndoing() const { return m_undoRunning; }

    const LoanFilter& filter() const { return m_filter; }
    LoanListModel* model() const { return m_model; }
    QString statusText(int part) const;
    // The row of the current selection; -1 when none.
    int selectedRow() const;
    void selectLoan(qint64 id);

signals:
    // At the end of every load, after the totals are shown.
    void loadFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setStatusText(int part, const QString& text);
    void loadDone(bool ok);
    void showListMenu(const QPoint& position);
    void loanChanged(const LoanRecord& loan);
    void remember(LoanChange change);
    void undoDone();
    void updateUndoButton();
    // The selected loan put into selectedRecordId; id 0 with the message when nothing is selected.
    LoanRecord takeSelectedLoan(const QString& noSelection);

    AppState& m_state;
    LoanFilter m_filter;
    LoanListModel* m_model = nullptr;
    LoanLoader* m_loader = nullptr;
    qint64 m_keepSelected = 0;
    UndoHistory<LoanChange> m_ownHistory;
    UndoHistory<LoanChange>* m_history = nullptr;
    LoanChange m_undoing;
    QFutureWatcher<UndoResult> m_undoWatcher;
    bool m_undoRunning = false; // until the outcome is applied
    // Said in status part 0 once the reload after an undo has ended.
    QString m_afterLoadText;

    QRadioButton* m_dateRadio = nullptr;
    QRadioButton* m_keywordRadio = nullptr;
    QDateTimeEdit* m_fromBox = nullptr;
    QDateTimeEdit* m_toBox = nullptr;
    QLineEdit* m_keywordBox = nullptr;
    QPushButton* m_searchButton = nullptr;
    QPushButton* m_undoButton = nullptr;
    QCheckBox* m_lentBox = nullptr;
    QCheckBox* m_borrowedBox = nullptr;
    QTableView* m_list = nullptr;
    QMenu* m_listMenu = nullptr;
    QLabel* m_statusParts[2] = {nullptr, nullptr};
    QTimer m_refreshTimer;
};
