/*
 * Shows the program's settings in one dialog and writes them back together. The constructor fills
 * the controls from AppState, and what the user changes stays in the controls and in two colour
 * members until save() copies it to AppState, the settings store and the ledger. Closing the
 * dialog any other way leaves the stored settings as they were. Further windows open from here:
 * super management and backups only after an identity check, and a restore closes this dialog
 * without saving.
 */
#include "admin/SettingsWindow.h"

#include "admin/AdminWindow.h"
#include "admin/BackupWindow.h"
#include "admin/ColourPickerWindow.h"
#include "ledger/IdentityCheckWindow.h"
#include "ledger/LedgerInfoWindow.h"
#include "storage/AppState.h"
#include "storage/OperationLog.h"
#include "storage/Settings.h"
#include "widgets/Dialogs.h"
#include "widgets/Launcher.h"
#include "widgets/Messages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kWhite = 0xFFFFFF;
// Colours are held as COLORREF numbers with red in the lowest byte, so 0x0000FF is red here,
// whereas in the usual RRGGBB notation it would be blue.
constexpr int kRed = 0x0000FF;
// The position in this list is the stored colouring mode, with 0 for no colouring. Reordering the
// names would change the meaning of settings already saved.
const QStringList kColouringNames{QStringLiteral("不着色"), QStringLiteral("隔行着色"), QStringLiteral("隔日着色"),
                                  QStringLiteral("支出着色")};

// One radio button: its object name, its caption, and the text stored in the settings when it is
// checked. Changing a value makes settings saved with the old one fall back to the default button.
struct Choice {
    const char* objectName;
    const char* caption;
    const char* value;
};

// Radio buttons in a group box; the button group's ids index the values.
QButtonGroup* radioGroup(QWidget* owner, QGroupBox* box, QBoxLayout* layout, std::initializer_list<Choice> choices) {
    auto* group = new QButtonGroup(owner);
    QStringList values;
    int id = 0;
    for (const Choice& choice : choices) {
        auto* radio = new QRadioButton(QString::fromUtf8(choice.caption), box);
        radio->setObjectName(QString::fromLatin1(choice.objectName));
        // Ids are given explicitly from 0 upwards, so a button's id is also the index of its value
        // in the list built alongside.
        group->addButton(radio, id++);
        layout->addWidget(radio);
        values << QString::fromUtf8(choice.value);
    }
    // The values travel with the group as a dynamic property, so select() and selected() need
    // nothing but the group. The property name must match the one read in values().
    group->setProperty("values", values);
    return group;
}

QStringList values(const QButtonGroup* group) {
    return group->property("values").toStringList();
}

// Checks the button of the value; values not offered check the fallback's button.
void select(QButtonGroup* group, const QString& value, const QString& fallback) {
    // With the load modes, "d" is at index 3 and checks the fourth button; an unknown "x" gives -1
    // and checks the button of the fallback "e". If the fallback is not offered either, button(-1)
    // is null and nothing gets checked.
    qsizetype id = values(group).indexOf(value);
    if (id < 0)
        id = values(group).indexOf(fallback);
    if (QAbstractButton* button = group->button(int(id)))
        button->setChecked(true);
}

// The checked button's value; the fallback when none is checked.
QString selected(const QButtonGroup* group, const QString& fallback) {
    // checkedId() is -1 when no button is checked, and that must not reach at().
    const int id = group->checkedId();
    const QStringList all = values(group);
    return id >= 0 && id < all.size() ? all.at(id) : fallback;
}

// A colour value of set.ini outside the COLORREF range counts as not chosen.
int validColour(int colorRef) {
    // -1 stands for "not chosen" throughout this dialog. 0 is a real colour, black, so tests for a
    // missing colour have to use < 0.
    return colorRef >= 0 && colorRef <= kWhite ? colorRef : -1;
}

// Expects a colour that validColour() let through: 0xFF8040 gives red 0x40, green 0x80 and blue
// 0xFF. A -1 would come out as white.
QColor toColour(int colorRef) {
    return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

// The reverse of toColour(); red 0x40, green 0x80, blue 0xFF packs to 0xFF8040. Transparency is
// dropped.
int toColorRef(const QColor& c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// Hover and focus get the same rule as the normal state, so the colours being previewed do not
// change under the mouse.
QString buttonStyle(const QColor& text, const QColor& back) {
    return QStringLiteral("QPushButton, QPushButton:hover, QPushButton:focus { color: %1; background-color: %2;"
                          " border: 1px solid #808080; padding: 3px 10px; }")
        .arg(text.name(), back.name());
}

} // namespace

SettingsWindow::SettingsWindow(AppState& state, QWidget* parent) : QDialog(parent), m_state(state) {
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Orvinta记账本 - 高级设置"));
    setModal(true);

    auto* loadBox = new QGroupBox(QStringLiteral("登录账本后"), this);
    auto* loadLayout = new QVBoxLayout(loadBox);
    m_loadModeGroup = radioGroup(this, loadBox, loadLayout,
                                 {{"loadAllRadio", "加载所有记录", "a"},
                                  {"loadTodayRadio", "加载今天的账目", "b"},
                                  {"loadYesterdayRadio", "加载昨天的账目", "c"},
                                  {"loadMonthRadio", "加载本月的账目", "d"},
                                  {"loadNoneRadio", "不自动加载记录", "e"}});
    auto* afterAddBox = new QGroupBox(QStringLiteral("添加新收支后"), this);
    auto* afterAddLayout = new QVBoxLayout(afterAddBox);
    m_afterAddGroup = radioGroup(this, afterAddBox, afterAddLayout,
                                 {{"afterAddAllRadio", "加载所有记录", "aa"},
                                  {"afterAddTodayRadio", "加载今天的账目", "bb"},
                                  {"afterAddYesterdayRadio", "加载昨天的账目", "cc"},
                                  {"afterAddMonthRadio", "加载本月的账目", "dd"},
                                  {"afterAddNoneRadio", "不自动加载记录", "ee"}});

    m_gridRowsBox = new QComboBox(this);
    m_gridRowsBox->setObjectName(QStringLiteral("gridRowsBox"));
    // Numbers other than the four offered may be typed; the text is checked only in save().
    m_gridRowsBox->setEditable(true);
    m_gridRowsBox->addItems({QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("30"), QStringLiteral("50")});
    m_gridRowsBox->setMinimumWidth(80);

    auto* closeBox = new QGroupBox(QStringLiteral("关闭软件后"), this);
    auto* closeLayout = new QVBoxLayout(closeBox);
    auto* closeRadios = new QHBoxLayout;
    m_closeGroup = radioGroup(this, closeBox, closeRadios,
                              {{"closeToTrayRadio", "最小化到托盘图标", "a"},
                               {"closeExitRadio", "退出程序", "b"},
                               {"closeAskRadio", "提示选择项", ""}});
    closeLayout->addLayout(closeRadios);
    m_backupBox = new QCheckBox(QStringLiteral("自动备份数据"), closeBox);
    m_backupBox->setObjectName(QStringLiteral("backupBox"));
    m_backupFolderBox = new QLineEdit(closeBox);
    m_backupFolderBox->setObjectName(QStringLiteral("backupFolderBox"));
    m_backupFolderBox->setPlaceholderText(QStringLiteral("留空：备份到程序目录下的 data_bak 文件夹"));
    m_backupFolderBox->setToolTip(QStringLiteral("双击打开这个文件夹；留空则备份到程序目录下的 data_bak 文件夹"));
    m_backupFolderBox->setMinimumWidth(260);
    // QLineEdit has no signal for a double-click, so eventFilter() watches the box for it.
    m_backupFolderBox->installEventFilter(this);
    m_chooseFolderButton = new QPushButton(QStringLiteral("选择"), closeBox);
    m_chooseFolderButton->setObjectName(QStringLiteral("chooseFolderButton"));
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_backupBox);
    folderRow->addWidget(m_backupFolderBox, 1);
    folderRow->addWidget(m_chooseFolderButton);
    closeLayout->addLayout(folderRow);
    m_keepBackupsBox = new QSpinBox(closeBox);
    m_keepBackupsBox->setObjectName(QStringLiteral("keepBackupsBox"));
    m_keepBackupsBox->setRange(0, kMaxKeepBackups);
    // A spin box shows this text in place of its minimum, here 0, which stands for keeping all
    // backups.
    m_keepBackupsBox->setSpecialValueText(QStringLiteral("全部"));
    m_keepBackupsBox->setMinimumWidth(80);
    auto* keepRow = new QHBoxLayout;
    keepRow->addWidget(new QLabel(QStringLiteral("保留备份份数："), closeBox));
    keepRow->addWidget(m_keepBackupsBox);
    keepRow->addWidget(new QLabel(QStringLiteral("份（0 为全部保留，超出的最早的备份自动删除）"), closeBox));
    keepRow->addStretch(1);
    closeLayout->addLayout(keepRow);

    auto* printBox = new QGroupBox(QStringLiteral("打印模式"), this);
    auto* printLayout = new QHBoxLayout(printBox);
    m_printGroup = radioGroup(this, printBox, printLayout,
                              {{"printSimpleRadio", "精简版", "a"}, {"printReportRadio", "多功能版", "b"}});
    auto* timeBox = new QGroupBox(QStringLiteral("时间显示模式"), this);
    auto* timeLayout = new QHBoxLayout(timeBox);
    m_timeGroup = radioGroup(this, timeBox, timeLayout,
                             {{"timeFullRadio", "日期+时间", "a"},
                              {"timeWeekdayRadio", "日期+星期几", "b"},
                              {"timeDateRadio", "只显示日期", "c"}});

    auto* colourBox = new QGroupBox(QStringLiteral("着色"), this);
    auto* colourLayout = new QHBoxLayout(colourBox);
    m_colouringBox = new QComboBox(colourBox);
    m_colouringBox->setObjectName(QStringLiteral("colouringBox"));
    m_colouringBox->addItems(kColouringNames);
    m_textColourButton = new QPushButton(QStringLiteral("文字"), colourBox);
    m_textColourButton->setObjectName(QStringLiteral("textColourButton"));
    m_backColourButton = new QPushButton(QStringLiteral("背景"), colourBox);
    m_backColourButton->setObjectName(QStringLiteral("backColourButton"));
    colourLayout->addWidget(new QLabel(QStringLiteral("方式："), colourBox));
    colourLayout->addWidget(m_colouringBox);
    colourLayout->addSpacing(16);
    colourLayout->addWidget(new QLabel(QStringLiteral("颜色："), colourBox));
    colourLayout->addWidget(m_textColourButton);
    colourLayout->addWidget(m_backColourButton);
    colourLayout->addStretch(1);

    auto* adminButton = new QPushButton(QStringLiteral("账本超级管理"), this);
    adminButton->setObjectName(QStringLiteral("adminButton"));
    auto* ledgerInfoButton = new QPushButton(QStringLiteral("账本信息修改"), this);
    ledgerInfoButton->setObjectName(QStringLiteral("ledgerInfoButton"));
    auto* backupsButton = new QPushButton(QStringLiteral("备份与还原"), this);
    backupsButton->setObjectName(QStringLiteral("backupsButton"));
    auto* saveButton = new QPushButton(QStringLiteral("保存设置"), this);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    // Enter in one of the input boxes triggers saving instead of one of the other buttons.
    saveButton->setDefault(true);

    auto* loadRow = new QHBoxLayout;
    loadRow->addWidget(loadBox);
    loadRow->addWidget(afterAddBox);
    auto* rowsRow = new QHBoxLayout;
    rowsRow->addWidget(new QLabel(QStringLiteral("添加收支默认表格行数："), this));
    rowsRow->addWidget(m_gridRowsBox);
    rowsRow->addWidget(new QLabel(QStringLiteral("行"), this));
    rowsRow->addStretch(1);
    // Deleted entries older than this leave the recycle bin at sign-in; 0 keeps them.
    m_recycleDaysBox = new QSpinBox(this);
    m_recycleDaysBox->setObjectName(QStringLiteral("recycleDaysBox"));
    m_recycleDaysBox->setRange(0, 36500);
    m_recycleDaysBox->setSuffix(QStringLiteral(" 天"));
    m_recycleDaysBox->setSpecialValueText(QStringLiteral("一直保留"));
    m_recycleDaysBox->setToolTip(QStringLiteral("删除超过这个天数的记录和借款在登录时从回收站中清除；0 为一直保留"));
    // A negative stored number is shown as 0, which means keeping entries, and save() then stores
    // that 0.
    m_recycleDaysBox->setValue(std::max(m_state.recycleKeepDays, 0));
    rowsRow->addWidget(new QLabel(QStringLiteral("回收站保留："), this));
    rowsRow->addWidget(m_recycleDaysBox);
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(printBox);
    modeRow->addWidget(timeBox, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(adminButton);
    buttons->addWidget(ledgerInfoButton);
    buttons->addWidget(backupsButton);
    buttons->addStretch(1);
    buttons->addWidget(saveButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    layout->addLayout(loadRow);
    layout->addLayout(rowsRow);
    layout->addWidget(closeBox);
    layout->addLayout(modeRow);
    layout->addWidget(colourBox);
    layout->addLayout(buttons);

    // Each control shows the current value.
    select(m_loadModeGroup, m_state.loadMode, QStringLiteral("e"));
    // Set as text because the stored number need not be among the four offered.
    m_gridRowsBox->setEditText(QString::number(m_state.gridRows));
    select(m_afterAddGroup, m_state.loadModeAfterAdd, QStringLiteral("ee"));
    select(m_closeGroup, m_state.closeMode, QString());
    m_backupBox->setChecked(isOn(m_state.backupOnClose));
    m_backupFolderBox->setText(Settings::readSetting(
        m_state, Settings::kBackupDir, QDir::toNativeSeparators(m_state.runDir + QStringLiteral("/data_bak"))));
    select(m_printGroup, m_state.printMode, QStringLiteral("b"));
    select(m_timeGroup, m_state.timeMode, QStringLiteral("c"));
    // The colours and the mode below must be in place before paintColourButtons(), which reads all
    // three.
    m_textColour = validColour(m_state.rowTextColour);
    m_backColour = validColour(m_state.rowBackColour);
    // A mode outside the list leaves nothing selected. The index -1 is then painted like no
    // colouring, and save() stores it as 0.
    m_colouringBox->setCurrentIndex(
        m_state.colouringMode >= 0 && m_state.colouringMode < kColouringNames.size() ? m_state.colouringMode : -1);
    paintColourButtons();
    // The signals are connected only further down, so setting the values above has triggered no
    // slot. The button's state, like the colours before it, is therefore set once by hand.
    m_chooseFolderButton->setEnabled(m_backupBox->isChecked());
    m_keepBackupsBox->setValue(std::clamp(m_state.keepBackups, 0, kMaxKeepBackups));

    connect(m_backupBox, &QCheckBox::toggled, m_chooseFolderButton, &QWidget::setEnabled);
    connect(m_chooseFolderButton, &QPushButton::clicked, this, &SettingsWindow::chooseBackupFolder);
    connect(m_colouringBox, &QComboBox::currentIndexChanged, this, &SettingsWindow::paintColourButtons);
    connect(m_textColourButton, &QPushButton::clicked, this, [this] { pickColour(ColourPickerWindow::TextColour); });
    connect(m_backColourButton, &QPushButton::clicked, this, [this] { pickColour(ColourPickerWindow::BackColour); });
    connect(adminButton, &QPushButton::clicked, this, &SettingsWindow::openAdmin);
    connect(ledgerInfoButton, &QPushButton::clicked, this, &SettingsWindow::openLedgerInfo);
    connect(backupsButton, &QPushButton::clicked, this, &SettingsWindow::openBackups);
    connect(saveButton, &QPushButton::clicked, this, &SettingsWindow::save);
    // The size is fixed only after all layouts are filled, since sizeHint() is computed from their
    // contents.
    setFixedSize(sizeHint());
}

ColourPickerWindow* SettingsWindow::colourPicker() const {
    return m_picker;
}

AdminWindow* SettingsWindow::adminWindow() const {
    return m_admin;
}

// Changes state as well as painting: once a colouring mode is selected, missing colours are filled
// in and save() stores them, even if the picker was never opened. Without colouring, the buttons
// turn black on white, but colours already chosen are kept and reappear when a mode is selected
// again.
void SettingsWindow::paintColourButtons() {
    QString style;
    if (m_colouringBox->currentIndex() <= 0) {
        style = buttonStyle(Qt::black, Qt::white);
    } else {
        // Colouring without chosen colours starts from white text on red.
        if (m_textColour < 0)
            m_textColour = kWhite;
        if (m_backColour < 0)
            m_backColour = kRed;
        style = buttonStyle(toColour(m_textColour), toColour(m_backColour));
    }
    m_textColourButton->setStyleSheet(style);
    m_backColourButton->setStyleSheet(style);
}

void SettingsWindow::pickColour(int target) {
    // A picker is tied to the target it was created with, so an open one is closed before another
    // is made for the text or the background.
    if (m_picker)
        m_picker->close();
    // A colour not chosen yet is passed on as an invalid QColor, so that -1 is not turned into
    // white.
    const int current = target == ColourPickerWindow::TextColour ? m_textColour : m_backColour;
    m_picker =
        new ColourPickerWindow(ColourPickerWindow::Target(target), current < 0 ? QColor() : toColour(current), this);
    connect(m_picker, &ColourPickerWindow::colourPicked, this, &SettingsWindow::colourPicked);
    m_picker->show();
}

// An invalid colour leaves the earlier choice alone. A valid one is only remembered and previewed
// here; it reaches AppState in save(). With colouring off, it is kept although the buttons stay
// black on white.
void SettingsWindow::colourPicked(int target, const QColor& colour) {
    if (!colour.isValid())
        return;
    if (target == ColourPickerWindow::TextColour)
        m_textColour = toColorRef(colour);
    else
        m_backColour = toColorRef(colour);
    paintColourButtons();
}

void SettingsWindow::chooseBackupFolder() {
    const QString start = Settings::backupDirFromText(m_state, m_backupFolderBox->text());
    const QString picked = Dialogs::folder(this, QStringLiteral("Orvinta记账本 - 自动备份保存位置"), start);
    // An empty answer leaves the box as it was. A picked folder only changes the text, which is
    // stored when save() runs.
    if (!picked.isEmpty())
        m_backupFolderBox->setText(QDir::toNativeSeparators(picked.trimmed()));
}

void SettingsWindow::openBackupFolder() {
    // Only a folder is opened: a file named in the box is never run.
    const QString dir = Settings::backupDirFromText(m_state, m_backupFolderBox->text());
    // isDir() is false for a missing path as well as for a file, so both end in the notice.
    if (QFileInfo(dir).isDir())
        Launcher::openFolder(dir);
    else
        Messages::notice(this, kFolderMissing + QDir::toNativeSeparators(dir));
}

void SettingsWindow::openAdmin() {
    // An open window is brought to the front without a second identity check.
    if (m_admin) {
        m_admin->raise();
        m_admin->activateWindow();
        return;
    }
    // The check dialog is given nothing but the state and its parent, so the action has to be set
    // there before the dialog is created.
    m_state.pendingAction = ProtectedAction::OpenAdmin;
    IdentityCheckWindow check(m_state, this);
    if (check.exec() != QDialog::Accepted)
        return;
    m_admin = new AdminWindow(m_state, this);
    // show() returns at once, so the window lives on the heap and outlasts this call. The
    // attribute frees it on closing; otherwise it would stay in memory until this dialog is
    // destroyed.
    m_admin->setAttribute(Qt::WA_DeleteOnClose);
    m_admin->show();
}

void SettingsWindow::openLedgerInfo() {
    LedgerInfoWindow info(m_state, this);
    info.exec();
}

void SettingsWindow::openBackups() {
    // Always asked for, as super management is: a restore replaces every ledger's data.
    m_state.pendingAction = ProtectedAction::OpenBackups;
    IdentityCheckWindow check(m_state, this);
    if (check.exec() != QDialog::Accepted)
        return;
    BackupWindow backups(m_state, BackupWindow::Mode::SignedIn, this);
    backups.exec();
    if (!backups.restored())
        return;
    // The settings shown belong to the ledger as it was; the program goes back to the sign-in.
    m_databaseRestored = true;
    // The flag is set first because reject() closes the dialog and emits its signals straight
    // away. Rejecting also bypasses save(), so the old values on screen are not written over the
    // restored data.
    reject();
}

// A value goes into AppState for the running program and through writeSetting() into the store,
// and the ledger's copy follows in one step at the end. A new setting needs both writes here and a
// line in the constructor that shows it again.
void SettingsWindow::save() {
    using namespace Settings;
    m_state.loadMode = selected(m_loadModeGroup, QStringLiteral("e"));
    writeSetting(m_state, kLoadMode, m_state.loadMode);
    m_state.loadModeAfterAdd = selected(m_afterAddGroup, QStringLiteral("ee"));
    writeSetting(m_state, kLoadModeAfterAdd, m_state.loadModeAfterAdd);
    // The folder is stored as typed, even when left blank; backupDirFromText() turns it into a
    // path where one is needed.
    const QString folder = m_backupFolderBox->text();
    writeSetting(m_state, kBackupDir, folder);

    // A result of zero or less becomes the default without a message, while one above kMaxGridRows
    // is cut to that limit with a notice. Neither stops the saving.
    int rows = readInteger(m_gridRowsBox->currentText());
    if (rows <= 0) {
        rows = kDefaultGridRows;
    } else if (rows > kMaxGridRows) {
        Messages::notice(this, kGridRowsCapped);
        rows = kMaxGridRows;
    }
    m_state.gridRows = rows;
    writeSetting(m_state, kGridRows, QString::number(rows));
    // The box is set to the number actually stored, which may differ from what was typed.
    m_gridRowsBox->setEditText(QString::number(rows));

    m_state.closeMode = selected(m_closeGroup, QString());
    writeSetting(m_state, kCloseMode, m_state.closeMode);
    m_state.backupOnClose = m_backupBox->isChecked() ? QStringLiteral("是") : QStringLiteral("否");
    writeSetting(m_state, kBackupOnClose, m_state.backupOnClose);
    m_state.keepBackups = m_keepBackupsBox->value();
    writeSetting(m_state, kKeepBackups, QString::number(m_state.keepBackups));
    m_state.printMode = selected(m_printGroup, QStringLiteral("b"));
    writeSetting(m_state, kPrintMode, m_state.printMode);
    m_state.timeMode = selected(m_timeGroup, QStringLiteral("c"));
    writeSetting(m_state, kTimeMode, m_state.timeMode);
    // A colour never chosen is stored as -1, which validColour() reads back as not chosen the next
    // time the dialog opens.
    m_state.rowTextColour = m_textColour;
    m_state.rowBackColour = m_backColour;
    writeSetting(m_state, kRowTextColour, QString::number(m_textColour));
    writeSetting(m_state, kRowBackColour, QString::number(m_backColour));
    // With nothing selected the index is -1 and is stored as 0, no colouring; a selected third
    // entry is stored as 2.
    m_state.colouringMode = std::max(m_colouringBox->currentIndex(), 0);
    writeSetting(m_state, kColouringMode, QString::number(m_state.colouringMode));
    m_state.recycleKeepDays = m_recycleDaysBox->value();
    writeSetting(m_state, kRecycleKeepDays, QString::number(m_state.recycleKeepDays));
    // Takes its values from AppState alone, so it must follow the last assignment above; a field
    // set later would be left out of the ledger's copy.
    saveSettingsToLedger(m_state);
    // The first text is the action name and must stay equal to the entry in logProjectNames(), or
    // the log browser's filter would no longer find these entries.
    appendLogEntry(m_state, QStringLiteral("修改设置"), QStringLiteral("修改高级设置"));

    // Only a warning: the settings are stored by now and the dialog closes either way. With
    // automatic backup off, the folder is not checked.
    if (isOn(m_state.backupOnClose) && !backupDirWritable(backupDirFromText(m_state, folder)))
        Messages::notice(this, kFolderNotWritable + QDir::toNativeSeparators(backupDirFromText(m_state, folder)));
    // Listeners of saved() run before the dialog closes and already find the new values in
    // AppState.
    emit saved();
    accept();
}

bool SettingsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_backupFolderBox && event->type() == QEvent::MouseButtonDblClick) {
        openBackupFolder();
        // Returning true keeps the double-click from the line edit, which would otherwise select a
        // word. Other events go on to the base class.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
