#include "storage/OperationLog.h"

#include "storage/AppState.h"
#include "storage/Templates.h"

void appendLogEntry(AppState& state, const QString& name, const QString& nl) {
    QReadLocker lock(&state.logLock);
    if (!isOn(state.logEnabled) || !state.logDb.isOpen())
        return;
    state.logDb.exec(QStringLiteral("INSERT INTO log_orvinta (name, nl, userid) VALUES (?, ?, ?)"),
                     {name, nl, state.ledgerId});
}

bool switchLogOn(AppState& state) {
    writeLogTemplate(state.logDbPath());
    QWriteLocker lock(&state.logLock);
    if (!state.logDb.isOpen()) {
        // A switch left on over a closed log would end the next start, which cannot open it.
        if (!state.logDb.open(state.logDbPath())) {
            state.logEnabled = QStringLiteral("否");
            return false;
        }
        upgradeLogSchema(state.logDb);
    }
    state.logEnabled = QStringLiteral("是");
    return true;
}

void switchLogOff(AppState& state) {
    // A worker still writing or reading through the connection finishes first.
    QWriteLocker lock(&state.logLock);
    state.logDb.close();
    state.logEnabled = QStringLiteral("否");
}

void upgradeLogSchema(Database& logDb) {
    logDb.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS log4 ON log_orvinta (userid, addtime)"));
}
