#pragma once

#include <QDialog>

struct AppState;
class QCheckBox;

// Super management of the signed-in ledger: which actions ask for the password, the operation
// log, and the lock of the entry time. Reached only through the identity check.
class AdminWindow : public QDialog {
    Q_OBJECT
public:
    explicit AdminWindow(AppState& state, QWidget* parent = nullptr);

    // Followed by the log file's path.
    inline static const QString kLogNotOpened = QStringLiteral("操作日志文件无法打开，操作日志没有开启：");

    void save();
    void openLog();

private:
    AppState& m_state;
    QCheckBox* m_modifyBox = nullptr;
    QCheckBox* m_deleteBox = nullptr;
    QCheckBox* m_comparisonChartBox = nullptr;
    QCheckBox* m_itemChartBox = nullptr;
    QCheckBox* m_exportBox = nullptr;
    QCheckBox* m_printBox = nullptr;
    QCheckBox* m_logBox = nullptr;
    QCheckBox* m_lockTimeBox = nullptr;
};
