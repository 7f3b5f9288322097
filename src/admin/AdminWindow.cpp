/*
 * Shows the ledger's protection switches, the log switch and the entry time lock as check boxes,
 * and stores them when the user saves. The boxes are filled from the shared AppState once, on
 * construction, and ticking them changes nothing until save() runs. Saving copies each choice into
 * the state and writes it as a setting, switches the log on or off on the way, and then saves the
 * settings to the ledger. Closing the window without saving leaves the state as it was. The log
 * browser opens from here as a modal window over the same state.
 */
#include "admin/AdminWindow.h"

#include "admin/LogWindow.h"
#include "storage/AppState.h"
#include "storage/OperationLog.h"
#include "storage/Settings.h"
#include "widgets/Messages.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Gives the text form in which a switch is kept in the state and the settings; the constructor
// reads it back through isOn.
QString switchText(const QCheckBox* box) {
    return box->isChecked() ? QStringLiteral("是") : QStringLiteral("否");
}

} // namespace

AdminWindow::AdminWindow(AppState& state, QWidget* parent) : QDialog(parent), m_state(state) {
    setObjectName(QStringLiteral("adminWindow"));
    setWindowTitle(QStringLiteral("账本超级管理"));

    auto* group = new QGroupBox(QStringLiteral("高级权限（操作时需要输入账本登录密码）"), this);
    // The parent passed in decides where a box belongs: the group for the protected actions, the
    // window itself for the log and the time lock.
    auto box = [this](QWidget* parent, const QString& name, const QString& caption, const QString& value) {
        auto* check = new QCheckBox(caption, parent);
        check->setObjectName(name);
        check->setChecked(isOn(value));
        return check;
    };
    m_modifyBox = box(group, QStringLiteral("modifyBox"), QStringLiteral("修改收支"), m_state.protectModify);
    m_deleteBox = box(group, QStringLiteral("deleteBox"), QStringLiteral("删除收支"), m_state.protectDelete);
    m_comparisonChartBox =
        box(group, QStringLiteral("comparisonChartBox"), QStringLiteral("收支图表"), m_state.protectComparisonChart);
    m_itemChartBox = box(group, QStringLiteral("itemChartBox"), QStringLiteral("项目图表"), m_state.protectItemChart);
    m_exportBox = box(group, QStringLiteral("exportBox"), QStringLiteral("导出表格"), m_state.protectExport);
    m_printBox = box(group, QStringLiteral("printBox"), QStringLiteral("打印本页"), m_state.protectPrint);
    m_logBox = box(this, QStringLiteral("logBox"), QStringLiteral("开启操作日志"), m_state.logEnabled);
    m_lockTimeBox =
        box(this, QStringLiteral("lockTimeBox"), QStringLiteral("锁定添加收支的时间"), m_state.lockEntryTime);

    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(24);
    QCheckBox* const order[] = {m_modifyBox,    m_deleteBox, m_comparisonChartBox,
                                m_itemChartBox, m_exportBox, m_printBox};
    // Three boxes to a row: index 3, the item chart box, lands in row 1, column 0.
    for (int i = 0; i < 6; ++i)
        grid->addWidget(order[i], i / 3, i % 3);

    auto* logButton = new QPushButton(QStringLiteral("管理操作日志"), this);
    logButton->setObjectName(QStringLiteral("logButton"));
    auto* saveButton = new QPushButton(QStringLiteral("保存设置"), this);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    // Enter saves, unless another button has the focus.
    saveButton->setDefault(true);
    connect(logButton, &QPushButton::clicked, this, &AdminWindow::openLog);
    connect(saveButton, &QPushButton::clicked, this, &AdminWindow::save);

    auto* logRow = new QHBoxLayout;
    logRow->addWidget(m_logBox);
    logRow->addStretch(1);
    logRow->addWidget(logButton);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(saveButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    layout->addWidget(group);
    layout->addLayout(logRow);
    layout->addWidget(m_lockTimeBox);
    layout->addLayout(buttons);
    // Must follow the filling of the layouts, because the size hint comes from them. The width is
    // at least 420, the height whatever the contents need.
    setFixedSize(sizeHint().expandedTo(QSize(420, 0)));
}

// Blocks until the log window is closed, so the local object outlives its use.
void AdminWindow::openLog() {
    LogWindow log(m_state, this);
    log.exec();
}

void AdminWindow::save() {
    using namespace Settings;
    // Ties each state field to its setting key and box. The print switch is not in the table; it
    // is stored further down, after the log entry.
    const std::pair<QString*, std::pair<const QString*, QCheckBox*>> first[] = {
        {&m_state.protectModify, {&kProtectModify, m_modifyBox}},
        {&m_state.protectDelete, {&kProtectDelete, m_deleteBox}},
        {&m_state.protectComparisonChart, {&kProtectComparisonChart, m_comparisonChartBox}},
        {&m_state.protectItemChart, {&kProtectItemChart, m_itemChartBox}},
        {&m_state.protectExport, {&kProtectExport, m_exportBox}},
    };
    for (const auto& [field, keyAndBox] : first) {
        *field = switchText(keyAndBox.second);
        writeSetting(m_state, *keyAndBox.first, *field);
    }
    if (m_logBox->isChecked()) {
        // A log that cannot be opened does not stop the save: the box is cleared, the user is told
        // the path, and the remaining settings are still stored.
        if (!switchLogOn(m_state)) {
            m_logBox->setChecked(false);
            Messages::error(this, kLogNotOpened + QDir::toNativeSeparators(m_state.logDbPath()));
        }
    } else {
        switchLogOff(m_state);
    }
    // Written from the state and not from the box, after the switching above.
    writeSetting(m_state, kLogSwitch, m_state.logEnabled);
    m_state.lockEntryTime = switchText(m_lockTimeBox);
    writeSetting(m_state, kLockEntryTime, m_state.lockEntryTime);
    // Comes after the log was switched, so the entry meets the log in its new state.
    appendLogEntry(m_state, QStringLiteral("修改设置"), QStringLiteral("修改超级设置"));
    m_state.protectPrint = switchText(m_printBox);
    writeSetting(m_state, kProtectPrint, m_state.protectPrint);
    // Needs all fields in their final form, so it stays behind the last assignment.
    saveSettingsToLedger(m_state);
    accept();
}
