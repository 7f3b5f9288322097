#include "storage/OperationLog.h"

#include "app/AppState.h"
#include "storage/Templates.h"

void appendLogEntry(AppState& state, const QString& name, const QString& nl) {
    if (!isOn(state.logEnabled) || !state.logDb.isOpen())
        return;
    state.logDb.exec(QStringLiteral("INSERT INTO log_orvinta (name, nl, userid) VALUES (?, ?, ?)"),
                     {name, nl, state.ledgerId});
}

void switchLogOn(AppState& state) {
    writeLogTemplate(state.logDbPath());
    if (!state.logDb.isOpen())
        state.logDb.open(state.logDbPath());
    state.logEnabled = QStringLiteral("是");
}

void switchLogOff(AppState& state) {
    state.logDb.close();
    state.logEnabled = QStringLiteral("否");
}
