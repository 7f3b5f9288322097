#pragma once

#include <QString>

struct AppState;
class Database;

// One operation-log entry for the signed-in ledger, written only while logging is on.
// The outcome is never checked or shown.
void appendLogEntry(AppState& state, const QString& name, const QString& nl = {});
// Writes the log template when missing, opens the log, and turns logging on. A log that cannot be
// opened (not a database, unreadable) leaves logging off: false.
bool switchLogOn(AppState& state);
// Waits for running log work, closes the log, and turns logging off.
void switchLogOff(AppState& state);
// Adds what the log browser needs to an opened log: one ledger's entries in time order.
void upgradeLogSchema(Database& logDb);
