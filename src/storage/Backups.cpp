#include "storage/Backups.h"

#include "storage/BatchedWriteVfs.h"
#include "storage/Database.h"
#include "storage/DateTimeText.h"
#include "storage/Gbk.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"
#include "storage/SqliteEngine.h"

#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace Backups {

namespace {

const QString kFingerprintSection = QStringLiteral("最近备份");

// A connection of this file's own, closed when it goes.
struct Connection {
    sqlite3* db = nullptr;
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { close(); }
    int close() {
        const int rc = db ? sqlite3_close(db) : SQLITE_OK;
        db = nullptr;
        return rc;
    }
};

bool renameFile(const QString& from, const QString& to) {
    std::error_code error;
    std::filesystem::rename(QFileInfo(from).filesystemAbsoluteFilePath(), QFileInfo(to).filesystemAbsoluteFilePath(),
                            error);
    return !error;
}

QString reasonOf(int rc) {
    switch (rc & 0xff) {
    case SQLITE_FULL:
        return kDiskFullText;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return kDatabaseBusyText;
    default:
        return kFileErrorText + QStringLiteral("（") + QString::fromUtf8(sqlite3_errstr(rc)) + QStringLiteral("）");
    }
}

int stopWhenCancelled(void* cancel) {
    return static_cast<const std::atomic<bool>*>(cancel)->load(std::memory_order_relaxed) ? 1 : 0;
}

// The first column of the first row; empty when the statement fails or gives no row.
QString firstText(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    QString text;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        text = QString::fromUtf8(p ? p : "");
        // quick_check names every fault in a row of its own: a second row means more than "ok".
        if (sqlite3_step(stmt) == SQLITE_ROW)
            text.clear();
    }
    sqlite3_finalize(stmt);
    return text;
}

bool soundHandle(sqlite3* db, const std::atomic<bool>* cancel) {
    if (cancel)
        sqlite3_progress_handler(db, 1000, stopWhenCancelled, const_cast<std::atomic<bool>*>(cancel));
    const bool sound =
        firstText(db, "PRAGMA quick_check") == QLatin1String("ok") &&
        firstText(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('main_zvrk', "
                      "'admin_zvrk')") == QLatin1String("2");
    if (cancel)
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
    return sound && !(cancel && cancel->load());
}

// What the live file looked like when a backup was taken of it: a change of content changes its
// change counter (bytes 24-27 of the header) and its modification time, a restore its size or time.
struct Fingerprint {
    QString database;
    qint64 size = -1;
    qint64 counter = -1;
    qint64 modified = -1;
    bool valid() const { return size >= 0; }
    bool operator==(const Fingerprint& o) const {
        return database == o.database && size == o.size && counter == o.counter && modified == o.modified;
    }
};

Fingerprint fingerprintOf(const QString& path) {
    Fingerprint fp;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fp;
    const QByteArray head = file.read(28);
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(QFileInfo(path).filesystemAbsoluteFilePath(), error);
    if (head.size() < 28 || error)
        return fp;
    fp.database = QFileInfo(path).absoluteFilePath();
    fp.counter = qFromBigEndian<quint32>(head.constData() + 24);
    fp.modified = qint64(modified.time_since_epoch().count());
    fp.size = file.size();
    return fp;
}

void storeFingerprint(const QString& dir, const Fingerprint& fp, const Entry& backup) {
    // One pass of arg(): a path holding "%1" stays as it is.
    const QString text = QStringLiteral("[%1]\r\n备份=%2\r\n备份大小=%3\r\n数据库=%4\r\n大小=%5\r\n修改计数=%6\r\n"
                                        "修改时间=%7\r\n")
                             .arg(kFingerprintSection, backup.name, QString::number(backup.size), fp.database,
                                  QString::number(fp.size), QString::number(fp.counter), QString::number(fp.modified));
    QSaveFile file(dir + QLatin1Char('/') + kFingerprintFileName);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(Gbk::encode(text));
        file.commit();
    }
}

// The newest backup when it still holds what fp describes; empty otherwise.
QString unchangedBackup(const QString& dir, const Fingerprint& fp) {
    const IniFile ini(dir + QLatin1Char('/') + kFingerprintFileName);
    auto value = [&](const char* key) { return ini.value(kFingerprintSection, QString::fromUtf8(key)); };
    Fingerprint stored;
    stored.database = value("数据库");
    stored.size = value("大小").toLongLong();
    stored.counter = value("修改计数").toLongLong();
    stored.modified = value("修改时间").toLongLong();
    const QString name = value("备份");
    const QVector<Entry> backups = list(dir);
    // Only the newest: after it, another program may have backed up a changed database.
    if (!fp.valid() || !(stored == fp) || backups.isEmpty() || backups.first().name != name ||
        backups.first().size != value("备份大小").toLongLong())
        return {};
    return backups.first().path;
}

// An empty file of a name no one else uses, beside target; empty when none could be made.
QString temporaryBeside(const QString& target) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name =
            target + QStringLiteral(".%1.part").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        QFile file(name);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return name;
        if (!QFileInfo::exists(name))
            return {};
    }
    return {};
}

// Copies the source into the empty file with the backup API, checks the copy and flushes it to
// disk. checkNsecs gets the time of the check.
bool copyInto(sqlite3* source, const QString& target, QString* error, qint64* checkNsecs = nullptr) {
    Connection copy;
    int rc = sqlite3_open_v2(target.toUtf8().constData(), &copy.db, SQLITE_OPEN_READWRITE, batchedWriteVfsName());
    if (rc != SQLITE_OK) {
        *error = reasonOf(rc);
        return false;
    }
    // The file has no name of a backup until it is whole and on disk; a journal would only slow it.
    sqlite3_exec(copy.db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    sqlite3_backup* backup = sqlite3_backup_init(copy.db, "main", source, "main");
    if (!backup) {
        *error = reasonOf(sqlite3_errcode(copy.db));
        return false;
    }
    // The source's pages read through a mapping for the copy, not one read call each; SQLite reads
    // them the usual way where it cannot map. Only for the copy: the connection goes on without.
    sqlite3_exec(source, "PRAGMA mmap_size = 4294967296", nullptr, nullptr, nullptr);
    rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    sqlite3_exec(source, "PRAGMA mmap_size = 0", nullptr, nullptr, nullptr);
    if (rc != SQLITE_DONE) {
        *error = reasonOf(rc);
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    const bool sound = soundHandle(copy.db, nullptr);
    if (checkNsecs)
        *checkNsecs = timer.nsecsElapsed();
    if (!sound) {
        *error = kCheckFailedText;
        return false;
    }
    sqlite3_file* file = nullptr;
    rc = sqlite3_file_control(copy.db, "main", SQLITE_FCNTL_FILE_POINTER, &file);
    if (rc == SQLITE_OK && file && file->pMethods)
        rc = file->pMethods->xSync(file, SQLITE_SYNC_FULL);
    if (rc == SQLITE_OK)
        rc = copy.close();
    if (rc != SQLITE_OK) {
        *error = reasonOf(rc);
        return false;
    }
    return true;
}

} // namespace

QString fileName(const QDateTime& time) {
    return QStringLiteral("zb_") + formatBackupStamp(time) + QStringLiteral(".zvrk");
}

QDateTime timeOfName(const QString& name) {
    static const QRegularExpression pattern(
        QStringLiteral("^zb_([0-9]{4})([0-9]{2})([0-9]{2})_([0-9]{2})([0-9]{2})([0-9]{2})\\.zvrk$"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return {};
    auto part = [&](int i) { return m.captured(i).toInt(); };
    const QDate date(part(1), part(2), part(3));
    const QTime time(part(4), part(5), part(6));
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

QVector<Entry> list(const QString& dir) {
    QVector<Entry> entries;
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& info : files) {
        const QDateTime time = timeOfName(info.fileName());
        if (time.isValid())
            entries.append({info.absoluteFilePath(), info.fileName(), time, info.size()});
    }
    // The names order as their times do, and no two are equal.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name > b.name; });
    return entries;
}

QStringList rotate(const QString& dir, int keep, const QString& spare) {
    QStringList removed;
    if (keep <= 0)
        return removed;
    const QVector<Entry> entries = list(dir);
    for (qsizetype i = keep; i < entries.size(); ++i) {
        if (entries[i].name != spare && QFile::remove(entries[i].path))
            removed.append(entries[i].name);
    }
    return removed;
}

bool isSound(Database& db, const std::atomic<bool>* cancel) {
    return db.isOpen() && soundHandle(SqliteEngine::connection(db), cancel);
}

Made make(Database& source, const QString& dir, const QDateTime& now, const Options& options) {
    Made made;
    if (!source.isOpen()) {
        made.error = kDatabaseNotOpenText;
        return made;
    }
    if (!Settings::backupDirWritable(dir, true)) {
        made.error = kFolderNotWritableText + QDir::toNativeSeparators(dir);
        return made;
    }
    // Taken before the copy: a change made while it runs then counts as not backed up yet.
    const Fingerprint fp = fingerprintOf(source.path());
    if (options.skipUnchanged) {
        const QString same = unchangedBackup(dir, fp);
        if (!same.isEmpty()) {
            made.outcome = Made::Outcome::Unchanged;
            made.path = same;
            return made;
        }
    }
    const QString target = dir + QLatin1Char('/') + fileName(now);
    const QString partial = temporaryBeside(target);
    if (partial.isEmpty()) {
        made.error = kFolderNotWritableText + QDir::toNativeSeparators(dir);
        return made;
    }
    if (!copyInto(SqliteEngine::connection(source), partial, &made.error, &made.checkNsecs)) {
        QFile::remove(partial);
        return made;
    }
    if (!renameFile(partial, target)) {
        // Whole and checked: kept for the user, but it replaces nothing.
        made.keptPath = partial;
        made.error = kRenameFailedText + fileName(now);
        return made;
    }
    made.outcome = Made::Outcome::Made;
    made.path = target;
    if (fp.valid())
        storeFingerprint(dir, fp, {target, fileName(now), now, QFileInfo(target).size()});
    made.removed = rotate(dir, options.keep, options.spare);
    return made;
}

Contents inspect(const QString& path, const std::atomic<bool>& cancel) {
    Contents contents;
    Database db;
    if (!db.openReadOnly(path))
        return contents;
    sqlite3_progress_handler(SqliteEngine::connection(db), 1000, stopWhenCancelled,
                             const_cast<std::atomic<bool>*>(&cancel));
    QHash<qint64, qint64> counts;
    {
        Query q = db.query(QStringLiteral("SELECT userid, count(*) FROM main_zvrk GROUP BY userid"));
        while (q.next())
            counts.insert(q.integer(0), q.integer(1));
    }
    {
        Query q = db.query(QStringLiteral("SELECT id, name FROM admin_zvrk ORDER BY id"));
        while (q.next())
            contents.ledgers.append({q.text(1), counts.value(q.integer(0))});
    }
    sqlite3_progress_handler(SqliteEngine::connection(db), 0, nullptr, nullptr);
    contents.sound = soundHandle(SqliteEngine::connection(db), &cancel);
    contents.cancelled = cancel.load();
    if (contents.cancelled)
        contents.sound = false;
    return contents;
}

Restored restore(const DatabaseFile& live, const QString& backupPath, const QString& dir, const QDateTime& now,
                 int keep) {
    Restored restored;
    Database db(live);
    if (!db.isOpen()) {
        restored.error = kDatabaseNotOpenText;
        return restored;
    }
    // The backup is checked first: a refused restore leaves no backup behind that could have
    // pushed an older one out.
    Database copy;
    if (!copy.openReadOnly(backupPath) || !isSound(copy)) {
        restored.error = kDamagedCopyText;
        return restored;
    }
    restored.backupSound = true;
    restored.before = make(db, dir, now, {keep, false, QFileInfo(backupPath).fileName()});
    if (restored.before.outcome != Made::Outcome::Made) {
        restored.error = kPreRestoreFailedText + restored.before.error;
        return restored;
    }
    // One write transaction of the live connection: a failure or a kill midway leaves its journal,
    // and the live database comes back as it was.
    sqlite3_backup* backup =
        sqlite3_backup_init(SqliteEngine::connection(db), "main", SqliteEngine::connection(copy), "main");
    if (!backup) {
        restored.error = reasonOf(sqlite3_errcode(SqliteEngine::connection(db)));
        return restored;
    }
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        restored.error = reasonOf(rc);
        return restored;
    }
    restored.ok = true;
    return restored;
}

Restored replaceBroken(const QString& livePath, const QString& backupPath, const QDateTime& now) {
    Restored restored;
    Database copy;
    if (!copy.openReadOnly(backupPath) || !isSound(copy)) {
        restored.error = kDamagedCopyText;
        return restored;
    }
    restored.backupSound = true;
    const QString partial = temporaryBeside(livePath);
    if (partial.isEmpty()) {
        restored.error = kFileErrorText;
        return restored;
    }
    if (!copyInto(SqliteEngine::connection(copy), partial, &restored.error)) {
        QFile::remove(partial);
        return restored;
    }
    copy.close();

    const QString folder = QFileInfo(livePath).absolutePath() + QLatin1Char('/');
    QString aside = folder + kSetAsidePrefix + fileName(now);
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo::exists(aside + QStringLiteral("-journal")); ++n)
        aside = folder + kSetAsidePrefix + QStringLiteral("%1_%2.zvrk").arg(fileName(now).chopped(5)).arg(n);
    const QString journal = livePath + QStringLiteral("-journal");
    const bool hadFile = QFileInfo::exists(livePath);
    const bool hadJournal = QFileInfo::exists(journal);
    // A journal left beside the new file would be rolled back into it: it goes with the broken file.
    bool movedAside = (!hadFile || renameFile(livePath, aside));
    if (movedAside && hadJournal && !renameFile(journal, aside + QStringLiteral("-journal"))) {
        if (hadFile)
            renameFile(aside, livePath);
        movedAside = false;
    }
    if (!movedAside) {
        QFile::remove(partial);
        restored.error = kSetAsideFailedText;
        return restored;
    }
    if (!renameFile(partial, livePath)) {
        if (hadFile)
            renameFile(aside, livePath);
        if (hadJournal)
            renameFile(aside + QStringLiteral("-journal"), journal);
        QFile::remove(partial);
        restored.error = kFileErrorText;
        return restored;
    }
    if (hadFile)
        restored.setAside = aside;
    restored.ok = true;
    return restored;
}

} // namespace Backups
