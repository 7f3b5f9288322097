#pragma once

#include <QDateTime>
#include <QString>

struct AppState;

// What one close-time backup wrote.
struct BackupResult {
    QString dir;              // the backup folder, without trailing slash
    bool dirOk = false;       // the folder can be written (Settings::backupDirWritable; created when missing)
    QString instructionsPath; // 还原数据说明.txt
    bool instructionsOk = false;
    QString copyPath; // zb_yyyyMMdd_HHmmss.zvrk
    bool copyOk = false;
    // The finished copy under its temporary name (copyPath + ".part"), kept when it could not
    // take its final name; empty otherwise.
    QString keptCopyPath;
};

// The text of 还原数据说明.txt: how to put a backup back, and where to ask for help.
QString restoreInstructionsText();
// "zb_" + backup stamp + ".zvrk".
QString closeBackupFileName(const QDateTime& now);
// Writes the restore notes and a copy of data/zb.zvrk into the backup folder of set.ini.
// Runs after the databases are closed; the caller decides by state.backupOnClose whether to run it.
BackupResult makeCloseBackup(const AppState& state, const QDateTime& now = QDateTime::currentDateTime());
