#include "app/Startup.h"

#include "import/ImportStore.h"
#include "recycle/RecycleBin.h"
#include "storage/AppState.h"
#include "storage/Backups.h"
#include "storage/OperationLog.h"
#include "storage/Settings.h"
#include "storage/Templates.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Every version of the ledger database has these two tables; a database without them belongs to
// another program, and the upgrade must not add tables to it.
bool isLedgerDatabase(Database& db) {
    Query q = db.query(QStringLiteral("SELECT count(*) FROM (") + db.dialect().tableNames() +
                           QStringLiteral(") AS tables WHERE name IN (?, ?)"),
                       {QStringLiteral("main_zvrk"), QStringLiteral("admin_zvrk")});
    return q.next() && q.integer(0) == 2;
}

} // namespace

namespace Startup {

bool prepareData(AppState& state) {
    writeMainTemplate(state.mainDbPath());
    Settings::readLogSwitch(state);
    if (isOn(state.logEnabled))
        writeLogTemplate(state.logDbPath());
    // A damaged file is found now, while its backups can still replace it, not at the next save.
    if (!state.mainDb.isOpen() && state.mainDb.open(state.mainDbPath()) && !Backups::isSound(state.mainDb)) {
        state.mainDb.close();
        return false;
    }
    return openAndUpgrade(state);
}

bool openAndUpgrade(AppState& state) {
    if (!state.mainDb.isOpen()) {
        if (!state.mainDb.open(state.mainDbPath()))
            return false;
        if (!isLedgerDatabase(state.mainDb)) {
            state.mainDb.close();
            return false;
        }
    }
    // No schema version: every statement is tried and fails harmlessly once applied.
    static const char* const upgrades[] = {
        "alter table main_zvrk add ljr varchar(30)",
        "CREATE TABLE orvinta_set (id INTEGER PRIMARY KEY,userid INT,name VARCHAR(30),nl TEXT)",
        "CREATE TABLE jk_main (id INTEGER PRIMARY KEY,userid INT,name VARCHAR(30),jktime DATETIME,ddh "
        "VARCHAR(50),lc VARCHAR(10),qqqq1 DOUBLE,qqqq2 DOUBLE,fl VARCHAR(50),bs TEXT)",
        "CREATE TABLE hk_list (id INTEGER PRIMARY KEY,userid INT,name VARCHAR(30),jkid INT,hktime DATETIME,hkqqqq "
        "DOUBLE,fl VARCHAR(50),bs TEXT)",
        // The loan register reads a ledger's loans newest first, the repayment window a loan's repayments.
        "CREATE INDEX IF NOT EXISTS jk_main_userid ON jk_main (userid, jktime, id)",
        "CREATE INDEX IF NOT EXISTS hk_list_jkid ON hk_list (userid, jkid, hktime, id)",
        // Bills' transaction numbers imported before: an import skips them.
        ImportStore::kCreateNumbers,
        ImportStore::kCreateNumbersIndex,
    };
    for (const char* statement : upgrades)
        state.mainDb.exec(QString::fromLatin1(statement));
    for (const QString& statement : recycleBinSchema())
        state.mainDb.exec(statement);
    if (isOn(state.logEnabled) && !state.logDb.isOpen()) {
        if (!state.logDb.open(state.logDbPath()))
            return false;
        upgradeLogSchema(state.logDb);
    }
    return true;
}

void endOfRun(AppState& state) {
    state.mainDb.close();
    state.logDb.close();
}

QString chooseRunDir(const QString& programDir, const QString& userDir) {
    if (QFileInfo(programDir + QStringLiteral("/data")).isDir())
        return programDir;
    const bool installed = QFileInfo(programDir + QStringLiteral("/../share/applications/orvinta.desktop")).isFile();
    if (!installed && QFileInfo(programDir).isWritable())
        return programDir;
    QDir().mkpath(userDir);
    return userDir;
}

bool dataWritable(const QString& runDir) {
    const QFileInfo data(runDir + QStringLiteral("/data"));
    if (!data.exists())
        return QFileInfo(runDir).isWritable();
    const QFileInfo database(data.filePath() + QStringLiteral("/zb.zvrk"));
    return data.isDir() && data.isWritable() && (!database.exists() || database.isWritable());
}

} // namespace Startup
