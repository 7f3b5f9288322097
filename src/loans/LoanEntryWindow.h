#pragma once

#include "loans/LoanStore.h"
#include "loans/LoanUndo.h"

#include <QDialog>
#include <QFutureWatcher>

struct AppState;
class EditableGrid;
class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QToolBar;

// "添加新借款记录": several loans typed into a grid, all of one save getting the loan time of the
// date box, saved in one transaction on a worker thread.
class LoanEntryWindow : public QDialog {
    Q_OBJECT
public:
    LoanEntryWindow(AppState& state, QWidget* parent);

    // Grid columns.
    enum Column { NameColumn, OrderNoColumn, TypeColumn, AmountColumn, AccountColumn, RemarkColumn };

    bool refreshOnClose() const { return m_refreshOnClose; }
    bool isSaving() const { return m_saveWatcher.isRunning(); }

signals:
    // The register should reload its list.
    void refreshRequested();
    // After every save that stored loans: what it stored, for taking it back.
    void loansSaved(const LoansAdded& added);

public slots:
    void done(int result) override;

private:
    void buildGrid();
    void reloadDropDownLists();
    void updateLunarLine();
    void openListEditor(const QString& listName);
    void askClearGrid();
    void save();
    void saveFinished();
    void setControlsEnabled(bool enabled);
    // The grid again with only these rows' texts, from the first data row on.
    void keepRows(const QVector<QStringList>& rows);

    AppState& m_state;
    QToolBar* m_toolBar = nullptr;
    EditableGrid* m_grid = nullptr;
    QDateTimeEdit* m_dateBox = nullptr;
    QLabel* m_lunarLine = nullptr;
    QCheckBox* m_continuousBox = nullptr;
    QPushButton* m_saveButton = nullptr;
    QFutureWatcher<LoanStore::InsertResult> m_saveWatcher;
    // Rows left out of the running save: their texts, put back into the grid afterwards.
    QVector<QStringList> m_skippedRows;
    QString m_savingTime; // the loan time of the save under way
    bool m_refreshOnClose = false;
};
