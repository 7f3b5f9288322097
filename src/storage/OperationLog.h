#pragma once

#include <QString>

struct AppState;

// One operation-log entry for the signed-in ledger, written only while logging is on.
// The outcome is never checked or shown.
void appendLogEntry(AppState& state, const QString& name, const QString& nl = {});
// Writes the log template when missing, opens the log, and turns logging on.
void switchLogOn(AppState& state);
// Closes the log and turns logging off.
void switchLogOff(AppState& state);
