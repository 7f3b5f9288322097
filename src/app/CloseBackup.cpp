#include "app/CloseBackup.h"

#include "app/ProductInfo.h"
#include "storage/AppState.h"
#include "storage/DateTimeText.h"
#include "storage/Gbk.h"
#include "storage/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <filesystem>
#include <system_error>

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
    return QStringLiteral("zb_") + formatBackupStamp(now) + QStringLiteral(".zvrk");
}

BackupResult makeCloseBackup(const AppState& state, const QDateTime& now) {
    BackupResult result;
    result.dir = Settings::backupDir(state);
    result.instructionsPath = result.dir + QStringLiteral("/还原数据说明.txt");
    result.copyPath = result.dir + QLatin1Char('/') + closeBackupFileName(now);

    result.dirOk = Settings::backupDirWritable(result.dir, true);
    if (!result.dirOk)
        return result;

    QSaveFile notes(result.instructionsPath);
    if (notes.open(QIODevice::WriteOnly)) {
        notes.write(Gbk::encode(restoreInstructionsText()));
        result.instructionsOk = notes.commit();
    }

    // Copy beside the target first, so that a failed copy never costs the backup of the same second.
    const QString source = state.mainDbPath();
    const QString partial = result.copyPath + QStringLiteral(".part");
    QFile::remove(partial);
    if (QFile::copy(source, partial)) {
        // Replaces an earlier copy in one step; when that fails, both the earlier copy and the
        // finished new one stay, so that a failure never leaves less than before.
        std::error_code error;
        std::filesystem::rename(QFileInfo(partial).filesystemAbsoluteFilePath(),
                                QFileInfo(result.copyPath).filesystemAbsoluteFilePath(), error);
        result.copyOk = !error;
        if (!result.copyOk)
            result.keptCopyPath = partial;
    } else {
        QFile::remove(partial);
    }
    return result;
}
