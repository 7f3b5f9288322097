#pragma once

#include "storage/Backups.h"

#include <QDialog>
#include <QFutureWatcher>

struct AppState;
class BackupLoader;
class BackupModel;
class QLabel;
class QPushButton;
class QTableView;

// The backups of the backup folder, newest first, with what each holds and whether it passes its
// check; "立即备份" makes one now, "还原" puts the chosen one in place of the live database after
// a question. Signed in, the live database is backed up first and the copy comes in through the
// backup API; at start-up, over a database that cannot be opened, the broken file is renamed and
// kept instead. The list and the work run on worker threads; while work runs the window cannot
// close. After a restore the window is accepted and restored() is true: the caller goes back to
// the sign-in window.
class BackupWindow : public QDialog {
    Q_OBJECT
public:
    enum class Mode { SignedIn, StartUp };

    inline static const QString kTitle = QStringLiteral("Orvinta记账本 - 备份与还原");
    inline static const QString kStartUpNote =
        QStringLiteral("数据库无法打开或已损坏。可以从下面的备份中选一个完好的还原，还原后再登录账本：");
    inline static const QString kReadingText = QStringLiteral("正在读取备份……");
    inline static const QString kNoBackupsText = QStringLiteral("备份文件夹中还没有备份。");
    inline static const QString kCheckingText = QStringLiteral("共 %1 个备份，正在检查……");
    inline static const QString kListedText = QStringLiteral("共 %1 个备份。");
    inline static const QString kListedDamagedText = QStringLiteral("共 %1 个备份，其中 %2 个已损坏。");
    inline static const QString kBackingUpText = QStringLiteral("正在备份……");
    inline static const QString kRestoringText = QStringLiteral("正在还原……");
    inline static const QString kSelectFirstText = QStringLiteral("请先选择要还原的备份！");
    inline static const QString kRestoreQuestion =
        QStringLiteral("确定要用 %1 的备份还原数据吗？\n\n还原前会先把当前的数据备份一份，还原后需要重新登录账本。");
    inline static const QString kReplaceQuestion =
        QStringLiteral("确定要用 %1 的备份还原数据吗？\n\n损坏的数据库会改名为“已损坏_”开头的文件，留在data文件夹中。");
    inline static const QString kBackedUpText = QStringLiteral("备份成功：");
    inline static const QString kBackupFailedText = QStringLiteral("备份失败：");
    inline static const QString kRestoredText = QStringLiteral("已用 %1 的备份还原数据，请重新登录账本。");
    inline static const QString kRestoreFailedText = QStringLiteral("还原失败：");

    BackupWindow(AppState& state, Mode mode, QWidget* parent = nullptr);
    ~BackupWindow() override;

    void backUpNow();
    void restoreSelected();
    void reload();

    bool isListing() const;
    bool isWorking() const { return m_work.isRunning(); }
    bool restored() const { return m_restored; }
    BackupModel* model() const { return m_model; }
    QString statusText() const;

    void done(int result) override;

signals:
    // Every backup of the list has been opened and checked.
    void listingFinished();

private:
    struct Work {
        enum class Kind { BackUp, Restore, ReplaceBroken };
        Kind kind = Kind::BackUp;
        Backups::Made made;
        Backups::Restored restored;
        QString backupName;
        QDateTime backupTime;
    };

    void listed(const QVector<Backups::Entry>& entries);
    void inspected(int row, const Backups::Contents& contents);
    void listingDone();
    void startWork(const QString& status);
    void workFinished();
    void backUpFinished(const Work& work);
    void restoreFinished(const Work& work);
    void setStatus(const QString& text);
    void updateButtons();
    int selectedRow() const;

    AppState& m_state;
    const Mode m_mode;
    const QString m_dir;
    bool m_restored = false;

    BackupModel* m_model = nullptr;
    BackupLoader* m_loader = nullptr;
    QFutureWatcher<Work> m_work;
    QTableView* m_list = nullptr;
    QLabel* m_statusLabel = nullptr;
    QPushButton* m_backUpButton = nullptr;
    QPushButton* m_restoreButton = nullptr;
    QPushButton* m_closeButton = nullptr;
};
