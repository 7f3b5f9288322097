#pragma once

#include "journal/JournalUndo.h"
#include "journal/RecordStore.h"

#include <QDialog>
#include <QFutureWatcher>

struct AppState;
class EditableGrid;
class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QToolBar;

// "添加新收支记录": new records typed into a grid, all of one save getting the time of the date box.
class EntryWindow : public QDialog {
    Q_OBJECT
public:
    EntryWindow(AppState& state, QWidget* parent);

    // Grid columns.
    enum Column { CategoryColumn, IncomeColumn, ExpenseColumn, AccountColumn, HandlerColumn, RemarkColumn };

    // True after a save at which the user went on adding: closing the window then asks for a reload.
    bool reloadOnClose() const { return m_reloadOnClose; }

signals:
    // The main list should reload by the after-add load mode.
    void reloadRequested();
    // After every save that stored records: what it stored, for taking it back.
    void recordsSaved(const RecordsAdded& added);

public slots:
    void done(int result) override;

private:
    void buildGrid();
    void reloadDropDownLists();
    void updateLunarLine();
    void evaluateAmountCell(int row, int column);
    void openListEditor(const QString& listName);
    void askClearGrid();
    void save();
    void saveFinished();
    void setControlsEnabled(bool enabled);

    AppState& m_state;
    QToolBar* m_toolBar = nullptr;
    EditableGrid* m_grid = nullptr;
    QDateTimeEdit* m_dateBox = nullptr;
    QLabel* m_timeLabel = nullptr;
    QLabel* m_lunarLine = nullptr;
    QCheckBox* m_continuousBox = nullptr;
    QPushButton* m_saveButton = nullptr;
    QFutureWatcher<RecordStore::InsertResult> m_saveWatcher;
    RecordsAdded m_saving; // the save under way: its time and rows
    bool m_reloadOnClose = false;
};
