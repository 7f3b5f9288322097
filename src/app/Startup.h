#pragma once

#include <QString>

struct AppState;

// Start-up steps that need no window. The caller shows the fatal message when they fail.
namespace Startup {
// The one fatal message: a database that cannot be opened ends the program.
inline const QString kOpenFailedMessage = QStringLiteral("数据库打开失败！请检查是否已被杀毒软件误杀了？");

// Creates data/ and writes the main template when zb.zvrk is missing, reads the log switch,
// writes the log template when logging is on, checks the main database (PRAGMA quick_check),
// then opens and upgrades. False: a database could not be opened, or the main one failed its
// check; mainDb is then closed when the main database is the one at fault.
bool prepareData(AppState& state);
// Opens mainDb (and logDb when logging is on) and runs the four upgrade statements. A main
// database without the ledger tables counts as one that could not be opened.
bool openAndUpgrade(AppState& state);
// Closes whatever connection is still open.
void endOfRun(AppState& state);

// The folder that holds data/ and data_bak/. Beside the program, as always, when data/ is there
// already or when the program is not an installed copy (one with share/applications/orvinta.desktop
// beside its bin folder, as `cmake --install` lays it out) and its folder can be written;
// otherwise, as for a copy installed under /usr, the user's data folder (created).
QString chooseRunDir(const QString& programDir, const QString& userDir);
// False when data/ of the run directory (or the run directory itself before data/ exists) or
// its main database cannot be written: the program says so at start instead of failing later.
bool dataWritable(const QString& runDir);
inline const QString kDataNotWritableMessage =
    QStringLiteral("数据文件夹无法写入：%1\n请检查该文件夹的权限，或把软件放到可以写入的文件夹中再运行。");
} // namespace Startup
