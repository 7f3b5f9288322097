#pragma once

#include "journal/JournalRowTexts.h"
#include "journal/JournalUndo.h"

#include <QDateTime>
#include <QDialog>
#include <functional>

struct AppState;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;

// "修改收支": one record of the list changed and written back with one update.
class EditRecordWindow : public QDialog {
    Q_OBJECT
public:
    EditRecordWindow(AppState& state, const JournalRowTexts& row, QWidget* parent);

    // The texts for the list row after a successful save: the full time, the evaluated amounts.
    JournalRowTexts saved() const { return m_saved; }
    // The record as stored before and after a successful save, for taking the edit back.
    const RecordEdited& change() const { return m_change; }

    // The clock that completes a time shown without its clock time; the current time unless a test sets one.
    static void setClock(std::function<QDateTime()> clock);

private:
    QComboBox* addListRow(const QString& listName, const QString& value, const QString& hint, QWidget** row);
    void fillList(QComboBox* box, const QString& listName, const QString& value);
    void save();

    AppState& m_state;
    JournalRowTexts m_row;
    JournalRowTexts m_saved;
    RecordEdited m_change;
    QDateTimeEdit* m_dateBox = nullptr;
    QComboBox* m_categoryBox = nullptr;
    QLineEdit* m_incomeBox = nullptr;
    QLineEdit* m_expenseBox = nullptr;
    QComboBox* m_accountBox = nullptr;
    QComboBox* m_handlerBox = nullptr;
    QLineEdit* m_remarkBox = nullptr;
    QComboBox* m_remarkList = nullptr;
    QPushButton* m_saveButton = nullptr;
};
