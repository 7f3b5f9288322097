#pragma once

#include <QString>

struct AppState;

// Start-up steps that need no window. The caller shows the fatal message when they fail.
namespace Startup {
// The one fatal message: a database that cannot be opened ends the program.
inline const QString kOpenFailedMessage = QStringLiteral("数据库打开失败！请检查是否已被杀毒软件误杀了？");

// Creates data/ and writes the main template when zb.zvrk is missing, reads the log switch,
// writes the log template when logging is on, then opens and upgrades. False: a database
// could not be opened.
bool prepareData(AppState& state);
// Opens mainDb (and logDb when logging is on) and runs the four upgrade statements. A main
// database without the ledger tables counts as one that could not be opened.
bool openAndUpgrade(AppState& state);
// Closes whatever connection is still open.
void endOfRun(AppState& state);
} // namespace Startup
