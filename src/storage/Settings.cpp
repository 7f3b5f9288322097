/*
 * Moves settings between set.ini, AppState and the ledger database. Single keys go through
 * readSetting and writeSetting, while readAllSettings fills AppState in one pass, turning number
 * texts into integers with readInteger. The backup folder is worked out from its text on request
 * and not kept in AppState. The ledger's copy is the whole file as one text: saveSettingsToLedger
 * stores it, and restoreSettingsFromLedger writes it back only where set.ini is missing.
 */
#include "storage/Settings.h"

#include "storage/AppState.h"
#include "storage/Backups.h"
#include "storage/Gbk.h"
#include "storage/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <climits>

namespace Settings {

// The name is appended without a separator, so dataDir must end with one.
QString setIniPath(const AppState& state) {
    return state.dataDir + QStringLiteral("set.ini");
}

QString loginIniPath(const AppState& state) {
    return state.dataDir + QStringLiteral("login.ini");
}

QString readSetting(const AppState& state, const QString& key, const QString& defaultValue) {
    return IniFile::read(setIniPath(state), kSection, key, defaultValue);
}

bool writeSetting(const AppState& state, const QString& key, const QString& value) {
    return IniFile::write(setIniPath(state), kSection, key, value);
}

// Surrounding spaces and one sign are accepted, and reading stops at the first other character: "
// -12px" gives -12.
int readInteger(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        negative = t[i++] == QLatin1Char('-');
    qint64 value = 0;
    // isDigit also accepts digits of other scripts, for which subtracting '0' would give a wrong
    // value; hence the ASCII limit.
    for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i) {
        value = value * 10 + (t[i].unicode() - '0');
        // Clamping after each digit keeps the next multiplication far inside qint64, however long
        // the text is. Negative numbers therefore end at -2147483647.
        if (value > INT_MAX)
            value = INT_MAX;
    }
    return int(negative ? -value : value);
}

void readLogSwitch(AppState& state) {
    state.logEnabled = readSetting(state, kLogSwitch, QStringLiteral("否"));
}

// Each key carries its own default, so a missing set.ini still yields a full set of values. The
// backup folder is left out: backupDir reads it at each call.
void readAllSettings(AppState& state) {
    const IniFile ini(setIniPath(state));
    auto get = [&](const QString& key, const QString& def) { return ini.value(kSection, key, def); };
    const QString no = QStringLiteral("否");
    state.gridRows = readInteger(get(kGridRows, QStringLiteral("50")));
    state.loadMode = get(kLoadMode, QStringLiteral("b"));
    state.loadModeAfterAdd = get(kLoadModeAfterAdd, QStringLiteral("bb"));
    state.protectModify = get(kProtectModify, no);
    state.protectDelete = get(kProtectDelete, no);
    state.protectComparisonChart = get(kProtectComparisonChart, no);
    state.protectItemChart = get(kProtectItemChart, no);
    state.protectExport = get(kProtectExport, no);
    state.lockEntryTime = get(kLockEntryTime, no);
    state.protectPrint = get(kProtectPrint, no);
    state.closeMode = get(kCloseMode, QString());
    state.backupOnClose = get(kBackupOnClose, QStringLiteral("是"));
    // A count below 0 deletes nothing rather than guess.
    state.keepBackups = std::max(0, readInteger(get(kKeepBackups, QString::number(Backups::kDefaultKeep))));
    state.printMode = get(kPrintMode, QStringLiteral("a"));
    state.timeMode = get(kTimeMode, QStringLiteral("a"));
    state.rowTextColour = readInteger(get(kRowTextColour, QStringLiteral("-1")));
    state.rowBackColour = readInteger(get(kRowBackColour, QStringLiteral("-1")));
    state.colouringMode = readInteger(get(kColouringMode, QStringLiteral("0")));
    state.recycleKeepDays = readInteger(get(kRecycleKeepDays, QStringLiteral("30")));
}

QString backupDir(const AppState& state) {
    // The default passes through backupDirFromText as well, so both get the same slashes and
    // ending.
    return backupDirFromText(state, readSetting(state, kBackupDir, state.runDir + QStringLiteral("/data_bak")));
}

QString backupDirFromText(const AppState& state, const QString& text) {
    const QString fallback = state.runDir + QStringLiteral("/data_bak");
    // Trimming only decides whether the text is blank; a folder name keeps its own spaces.
    QString dir = text;
    // An empty value would put the backups in the filesystem root; use the default instead.
    if (dir.trimmed().isEmpty())
        dir = fallback;
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "D:\bak\" ends as "D:/bak"; the size check keeps a lone "/" from becoming empty.
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

bool backupDirWritable(const QString& dir, bool create) {
    const QFileInfo info(dir);
    // A link that leads nowhere is in the way of the folder as much as a file is.
    if (info.exists() || info.isSymLink())
        return info.isDir() && info.isWritable();
    // Only the direct parent counts: for "/mnt/disk/bak" a missing "/mnt/disk" means false, and
    // nothing is created.
    const QFileInfo parent(info.absolutePath());
    if (!parent.isDir() || !parent.isWritable())
        return false;
    // Without create the answer rests on the parent alone and the disk stays unchanged.
    if (!create || QDir(parent.absoluteFilePath()).mkdir(info.fileName()))
        return true;
    // Made meanwhile by another backup of this program, or by another program: as good.
    const QFileInfo made(dir);
    // A new QFileInfo is needed, as info may still hold what it found before the folder appeared.
    return made.isDir() && made.isWritable();
}

void restoreSettingsFromLedger(AppState& state) {
    const QString path = setIniPath(state);
    // An existing set.ini wins over the ledger's copy, whatever it contains.
    if (QFileInfo::exists(path))
        return;
    Query q = state.mainDb.query(QStringLiteral("SELECT nl FROM orvinta_set WHERE name = ? AND userid = ?"),
                                 {QStringLiteral("zvrk_set"), state.ledgerId});
    if (!q.next())
        return;
    const QString text = q.text(0);
    if (text.isEmpty())
        return;
    // NewOnly makes the open fail if the file has appeared since the check above, so it is not
    // overwritten.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        file.write(Gbk::encode(text));
}

void saveSettingsToLedger(AppState& state) {
    QFile file(setIniPath(state));
    QString text;
    if (file.open(QIODevice::ReadOnly))
        text = Gbk::decode(file.readAll());
    const QVariantList key{QStringLiteral("zvrk_set"), state.ledgerId};
    // Updating an existing row keeps one copy per ledger, which the restoring query relies on when
    // it takes the first row it gets.
    if (state.mainDb.exists(QStringLiteral("SELECT id FROM orvinta_set WHERE name = ? AND userid = ?"), key)) {
        state.mainDb.exec(QStringLiteral("UPDATE orvinta_set SET nl = ? WHERE name = ? AND userid = ?"),
                          {text, QStringLiteral("zvrk_set"), state.ledgerId});
    } else {
        state.mainDb.exec(QStringLiteral("INSERT INTO orvinta_set (userid, name, nl) VALUES (?, ?, ?)"),
                          {state.ledgerId, QStringLiteral("zvrk_set"), text});
    }
}

} // namespace Settings
