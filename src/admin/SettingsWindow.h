#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>

struct AppState;
class AdminWindow;
class ColourPickerWindow;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The advanced settings of set.ini that need no password. "保存设置" writes them into set.ini,
// the ledger's copy and the running program together; until then nothing changes, picked
// colours included. Leads on to the ledger's details and, after the password, super management.
class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxGridRows = 20000;
    static constexpr int kDefaultGridRows = 50;
    static constexpr int kMaxKeepBackups = 9999;
    inline static const QString kGridRowsCapped =
        QStringLiteral("表格行数上限为20000行！系统将自动帮您设置为20000行。");
    inline static const QString kFolderMissing = QStringLiteral("该文件夹不存在：");
    inline static const QString kFolderNotWritable =
        QStringLiteral("自动备份的保存位置无法写入，关闭软件时将不能备份数据：");

    explicit SettingsWindow(AppState& state, QWidget* parent = nullptr);

    void save();
    void chooseBackupFolder();
    void openBackupFolder();
    void pickColour(int target);
    void openAdmin();
    void openLedgerInfo();
    // "备份与还原", after the password. A restore closes this window: databaseRestored() is then true.
    void openBackups();
    bool databaseRestored() const { return m_databaseRestored; }

    // The colours the window would save (COLORREF, -1 = none).
    int textColour() const { return m_textColour; }
    int backColour() const { return m_backColour; }
    ColourPickerWindow* colourPicker() const;
    AdminWindow* adminWindow() const;

signals:
    // After a save: the list applies the new colouring.
    void saved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintColourButtons();
    void colourPicked(int target, const QColor& colour);

    AppState& m_state;
    int m_textColour = -1;
    int m_backColour = -1;

    QButtonGroup* m_loadModeGroup = nullptr;
    QButtonGroup* m_afterAddGroup = nullptr;
    QButtonGroup* m_closeGroup = nullptr;
    QButtonGroup* m_printGroup = nullptr;
    QButtonGroup* m_timeGroup = nullptr;
    QComboBox* m_gridRowsBox = nullptr;
    QSpinBox* m_recycleDaysBox = nullptr;
    QCheckBox* m_backupBox = nullptr;
    QLineEdit* m_backupFolderBox = nullptr;
    QPushButton* m_chooseFolderButton = nullptr;
    QSpinBox* m_keepBackupsBox = nullptr;
    bool m_databaseRestored = false;
    QComboBox* m_colouringBox = nullptr;
    QPushButton* m_textColourButton = nullptr;
    QPushButton* m_backColourButton = nullptr;
    QPointer<ColourPickerWindow> m_picker;
    QPointer<AdminWindow> m_admin;
};
