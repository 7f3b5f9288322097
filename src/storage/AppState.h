#pragma once

#include "storage/Database.h"

#include <QReadWriteLock>
#include <QString>
#include <QVector>
#include <memory>

// Actions that may wait behind the identity check, resumed after the right password.
enum class ProtectedAction : int {
    None = 0,
    OpenAdmin = 1,
    OpenBackups = 2,
    ModifyRecord = 11,
    DeleteRecords = 12,
    ComparisonChart = 13,
    ItemChart = 14,
    ExportJournal = 15,
    PrintJournal = 16,
    RecycleBin = 17,
};

// One entry of the row colour table: COLORREF layout 0x00BBGGRR, -1 = not chosen.
struct RowColours {
    int text = 0x000000;
    int back = 0xFFFFFF;
};

// A switch from set.ini is on exactly when its text is "是".
inline bool isOn(const QString& switchText) {
    return switchText == QStringLiteral("是");
}

// The process-wide state. Created once in main() (or by a test over its own run directory)
// and passed by reference; there is no global instance.
struct AppState {
    QString runDir;  // the folder that holds the executable, without a trailing slash
    QString dataDir; // runDir + "/data/"

    Database mainDb;
    Database logDb;
    // Held for reading by log work on any thread, for writing while logDb opens or closes.
    QReadWriteLock logLock;

    QString logEnabled = QStringLiteral("否");
    qint64 ledgerId = 0;
    QString ledgerName;

    int gridRows = 50;
    QString loadMode = QStringLiteral("b");
    QString loadModeAfterAdd = QStringLiteral("bb");
    QString protectModify = QStringLiteral("否");
    QString protectDelete = QStringLiteral("否");
    QString protectComparisonChart = QStringLiteral("否");
    QString protectItemChart = QStringLiteral("否");
    QString protectExport = QStringLiteral("否");
    QString lockEntryTime = QStringLiteral("否");
    QString protectPrint = QStringLiteral("否");
    QString closeMode;
    QString backupOnClose = QStringLiteral("是");
    int keepBackups = 20; // set.ini "保留备份份数"; 0 keeps every backup
    QString printMode = QStringLiteral("a");
    QString timeMode = QStringLiteral("a");
    int rowTextColour = -1;
    int rowBackColour = -1;
    int colouringMode = 0;
    // Days a deleted entry stays in the recycle bin before the purge at sign-in; 0 keeps it.
    int recycleKeepDays = 30;

    ProtectedAction pendingAction = ProtectedAction::None;
    QString choiceListName;
    QString selectedRecordId;
    // Direction of the loan register's next header-click sort; flips on every click.
    bool loanSortAscending = false;

    // Wrong passwords typed into the identity check during this run; never reset.
    int wrongPasswordCount = 0;
    // Row colour table of the journal list; entry n is colourTable[n - 1].
    QVector<RowColours> colourTable;

    // Sets runDir and dataDir from a run directory.
    void setRunDir(const QString& dir) {
        runDir = dir;
        while (runDir.size() > 1 && runDir.endsWith(QLatin1Char('/')))
            runDir.chop(1);
        dataDir = runDir + QStringLiteral("/data/");
    }

    QString mainDbPath() const { return dataDir + QStringLiteral("zb.zvrk"); }
    QString logDbPath() const { return dataDir + QStringLiteral("log"); }
};
