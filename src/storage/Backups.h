#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <atomic>

class Database;
struct DatabaseFile;

// Copies of the main database in the backup folder, named zb_yyyyMMdd_HHmmss.zvrk. A copy is made
// by SQLite's backup API into a temporary file beside its final name, checked, flushed to disk
// and only then renamed: a file with a backup's name is always a whole copy that passed its
// check, and a failure never replaces or removes an earlier one.
namespace Backups {

inline const QString kNotesFileName = QStringLiteral("还原数据说明.txt");
// Beside the backups: what the newest one was copied from, so that an unchanged database is not
// copied again.
inline const QString kFingerprintFileName = QStringLiteral("最近备份.ini");
// A broken database that a restore at start-up replaced stays beside it under this prefix.
inline const QString kSetAsidePrefix = QStringLiteral("已损坏_");
constexpr int kDefaultKeep = 20;

// Reasons a copy or a restore failed, for the user.
inline const QString kFolderNotWritableText = QStringLiteral("备份文件夹无法写入：");
inline const QString kDatabaseNotOpenText = QStringLiteral("数据库没有打开");
inline const QString kDiskFullText = QStringLiteral("磁盘空间不足");
inline const QString kFileErrorText = QStringLiteral("读写文件出错");
inline const QString kCheckFailedText = QStringLiteral("复制出的数据库没有通过检查");
inline const QString kRenameFailedText = QStringLiteral("备份文件无法改名为 ");
inline const QString kDamagedCopyText = QStringLiteral("该备份已损坏，不能用来还原");
inline const QString kPreRestoreFailedText = QStringLiteral("还原前备份当前数据失败：");
inline const QString kSetAsideFailedText = QStringLiteral("损坏的数据库无法移开");

// Operation-log names of backups (made or deleted) and of restores.
inline const QString kBackupLogName = QStringLiteral("备份数据");
inline const QString kRestoreLogName = QStringLiteral("还原数据");

// "zb_" + backup stamp + ".zvrk".
QString fileName(const QDateTime& time);
// The local time a backup's name stands for; invalid unless the name is exactly
// zb_yyyyMMdd_HHmmss.zvrk with a real date and time.
QDateTime timeOfName(const QString& name);

struct Entry {
    QString path;
    QString name;
    QDateTime time;
    qint64 size = 0;
};
// The files of the folder named as backups, newest first.
QVector<Entry> list(const QString& dir);

// Deletes the oldest backups beyond the newest keep (0: keeps all), never a file not named as a
// backup nor the one named spare. Returns the names deleted.
QStringList rotate(const QString& dir, int keep, const QString& spare = {});

// Whether the database passes PRAGMA quick_check and holds the ledger tables. A set cancel flag
// ends the check early with false.
bool isSound(Database& db, const std::atomic<bool>* cancel = nullptr);

struct Options {
    int keep = kDefaultKeep;
    // No copy when the database is unchanged since the newest backup (the fingerprint beside it).
    bool skipUnchanged = false;
    // A backup that the deletions after the copy must spare.
    QString spare;
};

struct Made {
    enum class Outcome { Made, Unchanged, Failed };
    Outcome outcome = Outcome::Failed;
    QString path;          // the copy made; when unchanged, the newest backup that holds the same
    QString keptPath;      // a finished, checked copy that could not take its name
    QString error;         // why it failed
    QStringList removed;   // older backups deleted after the copy
    qint64 checkNsecs = 0; // how long the check of the copy took
};

// Copies the open database into dir under fileName(now), replacing a backup of the same second.
// Creates a missing last level of dir.
Made make(Database& source, const QString& dir, const QDateTime& now, const Options& options);

struct LedgerCount {
    QString name;
    qint64 records = 0;
};
struct Contents {
    bool sound = false;
    bool cancelled = false;
    QVector<LedgerCount> ledgers; // in the order they were added
};
// Opens a copy read-only: its ledgers with their record counts, and whether it passes the check.
Contents inspect(const QString& path, const std::atomic<bool>& cancel);

struct Restored {
    bool ok = false;
    bool backupSound = false; // the chosen backup passed its check
    Made before;              // the live database's own backup, made first so that the restore can be undone
    QString setAside;         // where a broken live database went (replaceBroken)
    QString error;
};
// Copies the backup over the live database with the backup API, on a connection of its own,
// after checking the backup and then backing the live database up into dir (sparing the chosen
// backup from the deletions). The live database stays as it was unless every step succeeds.
Restored restore(const DatabaseFile& live, const QString& backupPath, const QString& dir, const QDateTime& now,
                 int keep);
// For a live database that cannot be opened or fails its check: the checked backup is copied
// beside it, the broken file (and a journal of it) is renamed to kSetAsidePrefix + fileName(now)
// in the same folder, and the copy takes its name.
Restored replaceBroken(const QString& livePath, const QString& backupPath, const QDateTime& now);

} // namespace Backups
