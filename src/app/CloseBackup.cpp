/*
 * Produces what a close leaves in the backup folder: a GBK text file with restore steps and a copy
 * of the database. makeCloseBackup fixes the paths and tests the folder, writes the text, picks a
 * connection and then leaves copying and pruning to Backups::make, whose outcome it carries over
 * into a BackupResult. Nothing is shown to the user here; the caller learns everything from the
 * result.
 */
#include "app/CloseBackup.h"

#include "app/ProductInfo.h"
#include "storage/AppState.h"
#include "storage/Backups.h"
#include "storage/Database.h"
#include "storage/DateTimeText.h"
#include "storage/Gbk.h"
#include "storage/Settings.h"

#include <QDir>
#include <QSaveFile>

namespace {

const char kRestoreSteps[] = "如果当前记录的数据丢失或损坏了，可以用如下方法还原数据库：\r\n"
                             "1、关闭Orvinta记账本软件。\r\n"
                             "2、把data文件夹中的zb.zvrk文件删除或改名。\r\n"
                             "3、把data_bak文件夹或自定义备份位置中最近备份的数据库复制一个到data文件夹中，"
                             "改名为zb.zvrk。\r\n"
                             "4、重新打开软件就可以恢复数据。\r\n"
                             "\r\n"
                             "设置关闭软件后自动备份数据库，每次关闭软件都会自动备份，如果时间长了，会产生很多的文件，"
                             "需要手动在data_bak文件夹或自定义备份的文件夹中，把历史的数据删除掉，"
                             "比如只保留最近3天备份的，3天前的都删除掉，这样可以释放磁盘空间。\r\n"
                             "\r\n"
                             "注意：data文件夹中的zb.zvrk是当前记录的数据，如果没有丢失或损坏，"
                             "不能随便删除或改名，否则数据会丢失。备份数据库的目的是以防万一，能不用就不要用。"
                             "最好定期把数据发送到自己的网盘或邮箱中备份，以免硬盘坏了，导致数据完全丢失。";

} // namespace

QString restoreInstructionsText() {
    return QString::fromUtf8(kRestoreSteps) +
           QStringLiteral("\r\n\r\n\r\n如有疑问，可以联系我们在线客服处理，我们的官网是：") + ProductInfo::kHomePage +
           QStringLiteral("（") + ProductInfo::kSupportName + QStringLiteral("）");
}

QString closeBackupFileName(const QDateTime& now) {
    return Backups::fileName(now);
}

BackupResult makeCloseBackup(AppState& state, const QDateTime& now) {
    BackupResult result;
    result.dir = Settings::backupDir(state);
    result.instructionsPath = result.dir + QLatin1Char('/') + Backups::kNotesFileName;
    result.copyPath = result.dir + QLatin1Char('/') + closeBackupFileName(now);

    // An unusable folder ends the run here, so the result then carries only the paths and the
    // error.
    result.dirOk = Settings::backupDirWritable(result.dir, true);
    if (!result.dirOk) {
        result.error = Backups::kFolderNotWritableText + QDir::toNativeSeparators(result.dir);
        return result;
    }

    // QSaveFile replaces the old notes only at commit(), so a failed write leaves them as they
    // were. It does not stop the copy either; instructionsOk just stays false.
    QSaveFile notes(result.instructionsPath);
    if (notes.open(QIODevice::WriteOnly)) {
        notes.write(Gbk::encode(restoreInstructionsText()));
        result.instructionsOk = notes.commit();
    }

    // Declared at this level because source may point to it until Backups::make has returned.
    Database own;
    Database* source = &state.mainDb;
    if (!source->isOpen())
        source = own.open(state.mainDbPath()) ? &own : nullptr;
    if (!source) {
        result.error = Backups::kDatabaseNotOpenText;
        return result;
    }
    const Backups::Made made = Backups::make(*source, result.dir, now, {state.keepBackups, true, {}});
    result.copyOk = made.outcome == Backups::Made::Outcome::Made;
    result.unchanged = made.outcome == Backups::Made::Outcome::Unchanged;
    // copyPath was built from now and names no new file in this case; the newest existing backup
    // takes its place.
    if (result.unchanged)
        result.copyPath = made.path;
    result.keptCopyPath = made.keptPath;
    result.error = made.error;
    result.removed = made.removed;
    return result;
}
