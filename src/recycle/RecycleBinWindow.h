#pragma once

#include "recycle/RecycleBin.h"
#include "recycle/RecycleRead.h"

#include <QDialog>
#include <QFutureWatcher>

struct AppState;
class RecycleLoader;
class RecycleModel;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// "回收站": what the signed-in ledger deleted, newest first, searched by keyword and time. Chosen
// entries go back where they came from or are removed for good; the bin can be emptied. The list
// loads on a worker; each action runs on a worker too, with the controls disabled meanwhile.
class RecycleBinWindow : public QDialog {
    Q_OBJECT
public:
    inline static const QString kTitle = QStringLiteral("回收站");

    RecycleBinWindow(AppState& state, QWidget* parent = nullptr);
    ~RecycleBinWindow() override;

    // The commands of the buttons.
    void search();
    void showAll();
    void restoreSelected();
    void eraseSelected();
    void clearBin();

    bool isLoading() const;
    bool isWorking() const { return m_working; }
    RecycleModel* model() const { return m_model; }
    QTableView* list() const { return m_list; }
    QString statusText(int part) const;
    // Whether records or loans came back while the window was open: their lists are out of date.
    bool restoredRecords() const { return m_restoredRecords; }
    bool restoredLoans() const { return m_restoredLoans; }

signals:
    void loadFinished();
    void actionFinished();

public slots:
    // Refused while an action runs: its outcome would go unreported.
    void done(int result) override;

private:
    enum class Action { Restore, Erase, Clear };
    void load(const RecycleFilter& filter);
    void loadDone(qint64 rowCount, bool ok);
    void startAction(Action action, const QVector<BinEntry>& entries);
    void actionDone();
    QVector<BinEntry> selectedEntries() const;
    void setControlsEnabled(bool enabled);

    AppState& m_state;
    RecycleFilter m_filter;
    RecycleModel* m_model = nullptr;
    RecycleLoader* m_loader = nullptr;
    QFutureWatcher<RecycleBin::Result> m_action;
    Action m_running = Action::Restore;
    // From the start of an action until its outcome is applied (the watcher stops running before).
    bool m_working = false;
    bool m_restoredRecords = false;
    bool m_restoredLoans = false;

    QLineEdit* m_keywordBox = nullptr;
    QComboBox* m_timeKindBox = nullptr;
    QDateTimeEdit* m_fromBox = nullptr;
    QDateTimeEdit* m_toBox = nullptr;
    QPushButton* m_searchButton = nullptr;
    QPushButton* m_allButton = nullptr;
    QPushButton* m_restoreButton = nullptr;
    QPushButton* m_eraseButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QTableView* m_list = nullptr;
    QLabel* m_statusParts[2] = {nullptr, nullptr};
};
