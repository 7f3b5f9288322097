/*
 * Declares the log dialog, in which search() and showAll() both go through load() and loadDone()
 * ends the round. Loading continues after these calls return, so the model holds the complete
 * result only once loadFinished() is emitted.
 */
#pragma once

#include "admin/LogQuery.h"

#include <QDialog>

struct AppState;
class LogLoader;
class LogModel;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// Browses the signed-in ledger's operation log by time range, action and keyword.
class LogWindow : public QDialog {
    Q_OBJECT
public:
    explicit LogWindow(AppState& state, QWidget* parent = nullptr);
    ~LogWindow() override;

    void search();
    void showAll();
    bool isLoading() const;

    LogModel* model() const { return m_model; }
    // Part 0 describes the filter and part 1 the progress; other numbers give an empty text.
    QString statusText(int part) const;

signals:
    void loadFinished();

private:
    void load(const LogFilter& filter);
    void loadDone();

    AppState& m_state;
    LogModel* m_model = nullptr;
    LogLoader* m_loader = nullptr;
    QComboBox* m_projectBox = nullptr;
    QLineEdit* m_keywordBox = nullptr;
    QDateTimeEdit* m_fromBox = nullptr;
    QDateTimeEdit* m_toBox = nullptr;
    QPushButton* m_searchButton = nullptr;
    QPushButton* m_allButton = nullptr;
    QTableView* m_list = nullptr;
    QLabel* m_statusParts[2] = {nullptr, nullptr};
};
