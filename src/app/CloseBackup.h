#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

struct AppState;

// What one close-time backup wrote.
struct BackupResult {
    QString dir;              // the backup folder, without trailing slash
    bool dirOk = false;       // the folder can be written (Settings::backupDirWritable; created when missing)
    QString instructionsPath; // 还原数据说明.txt
    bool instructionsOk = false;
    QString copyPath; // zb_yyyyMMdd_HHmmss.zvrk; when unchanged, the newest backup, which holds the same
    bool copyOk = false;
    // No copy was needed: the database is unchanged since the newest backup.
    bool unchanged = false;
    // The finished copy under its temporary name (copyPath + ".<random>.part"), kept when it could
    // not take its final name; empty otherwise.
    QString keptCopyPath;
    QString error;       // why the copy failed
    QStringList removed; // older backups deleted beyond "保留备份份数"
};

// The text of 还原数据说明.txt: how to put a backup back, and where to ask for help.
QString restoreInstructionsText();
// "zb_" + backup stamp + ".zvrk".
QString closeBackupFileName(const QDateTime& now);
// Writes the restore notes and a checked copy of data/zb.zvrk into the backup folder of set.ini,
// unless the database is unchanged since the newest backup; then deletes the backups beyond
// state.keepBackups. Copies through the open main connection, or one of its own when it is closed.
// The caller decides by state.backupOnClose whether to run it.
BackupResult makeCloseBackup(AppState& state, const QDateTime& now = QDateTime::currentDateTime());
