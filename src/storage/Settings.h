#pragma once

#include <QString>

struct AppState;

// set.ini: the program's settings, shared by every ledger of the installation.
namespace Settings {

inline const QString kSection = QStringLiteral("Orvinta记账本");

// Keys of set.ini.
inline const QString kLogSwitch = QStringLiteral("m6");
inline const QString kGridRows = QStringLiteral("表格行数");
inline const QString kLoadMode = QStringLiteral("加载方式");
inline const QString kLoadModeAfterAdd = QStringLiteral("加载方式2");
inline const QString kProtectModify = QStringLiteral("m1");
inline const QString kProtectDelete = QStringLiteral("m2");
inline const QString kProtectComparisonChart = QStringLiteral("m3");
inline const QString kProtectItemChart = QStringLiteral("m4");
inline const QString kProtectExport = QStringLiteral("m5");
inline const QString kLockEntryTime = QStringLiteral("m7");
inline const QString kProtectPrint = QStringLiteral("m8");
inline const QString kCloseMode = QStringLiteral("关闭方式");
inline const QString kBackupOnClose = QStringLiteral("是否备份");
inline const QString kBackupDir = QStringLiteral("备份位置");
// How many backups to keep; 0 keeps all.
inline const QString kKeepBackups = QStringLiteral("保留备份份数");
inline const QString kPrintMode = QStringLiteral("打印方式");
inline const QString kTimeMode = QStringLiteral("时间模式");
inline const QString kRowTextColour = QStringLiteral("前景色");
inline const QString kRowBackColour = QStringLiteral("背景色");
inline const QString kColouringMode = QStringLiteral("着色方式");
inline const QString kRecycleKeepDays = QStringLiteral("回收站保留天数");

// login.ini: remembered passwords, one key per ledger name.
inline const QString kLoginSection = QStringLiteral("账本账户");

QString setIniPath(const AppState& state);
QString loginIniPath(const AppState& state);

QString readSetting(const AppState& state, const QString& key, const QString& defaultValue);
bool writeSetting(const AppState& state, const QString& key, const QString& value);

// Reads "m6" into logEnabled (start-up only).
void readLogSwitch(AppState& state);
// Reads every other key into AppState (main window creation).
void readAllSettings(AppState& state);
// The backup folder of "备份位置"; its default, and an empty value, is runDir + "/data_bak".
QString backupDir(const AppState& state);
// The folder a "备份位置" text stands for, by the same rules.
QString backupDirFromText(const AppState& state, const QString& text);
// Whether the close backup can write into the folder: a writable folder, or a missing one whose
// parent is a writable folder. With create, makes that one missing level: a folder on a missing
// drive or mount gives no backup rather than a new tree. The settings window warns by the same rule.
bool backupDirWritable(const QString& dir, bool create = false);

// Leading decimal integer of a text, as the profile functions read numbers ("abc" → 0).
int readInteger(const QString& text);

// Recreates a missing set.ini from the ledger's "zvrk_set" copy.
void restoreSettingsFromLedger(AppState& state);
// Stores the whole text of set.ini as the ledger's "zvrk_set" copy.
void saveSettingsToLedger(AppState& state);

} // namespace Settings
