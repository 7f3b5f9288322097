/*
 * Runs the backup made at closing on a prepared installation and compares the files on disk with
 * what the result reports. Closed signs in and ends the run first, so makeCloseBackup finds the
 * databases as it would at a real close. The fixed stamp makes the file names predictable, which
 * lets slots put files or folders under the final name beforehand. The data-driven slots vary the
 * target folder, and checkAndBackupAgree ties the outcome to Settings::backupDirWritable.
 */
#include "app/CloseBackup.h"
#include "app/ProductInfo.h"
#include "app/Startup.h"
#include "storage/Gbk.h"
#include "storage/Settings.h"
#include "support/DatabaseContent.h"
#include "support/TestApp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Month, day, hour, minute and second all have one digit, so a name built without zero padding
// would not match zb_20240305_080709.zvrk.
const QDateTime kStamp(QDate(2024, 3, 5), QTime(8, 7, 9));

// A file that cannot be opened reads as empty. The callers compare with text that is not empty, so
// such a file fails their checks.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write counts as a failure, because write returns the number of bytes taken, or -1 on an
// error.
bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A prepared installation whose databases are closed, as they are when the backup runs.
struct Closed {
    TestApp app;
    Closed() {
        app.signIn();
        // The state outlives the run: the slots go on passing it to makeCloseBackup and
        // Settings::writeSetting.
        Startup::endOfRun(app.state());
    }
    // Copies hold the same content; their headers differ from the live file's.
    QString database() const { return databaseContent(app.dataDir() + QStringLiteral("zb.zvrk")); }
};

} // namespace

// Each slot that touches the disk builds its own Closed, so no file or setting passes from one to
// the next.
class TestCloseBackup : public QObject {
    Q_OBJECT
private slots:
    void fileName();
    void instructionsText();
    void folder_data();
    void folder();
    void sameStampReplacesBothFiles();
    void missingDatabaseKeepsTheEarlierCopy();
    void folderThatCannotBeCreated();
    void checkAndBackupAgree_data();
    void checkAndBackupAgree();
    void failedRenameKeepsTheFinishedCopy();
};

void TestCloseBackup::fileName() {
    QCOMPARE(closeBackupFileName(kStamp), QStringLiteral("zb_20240305_080709.zvrk"));
    // The other end of the range: month, day and time are at their highest values and need no
    // padding.
    QCOMPARE(closeBackupFileName(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59))),
             QStringLiteral("zb_20231231_235959.zvrk"));
}

void TestCloseBackup::instructionsText() {
    const QString text = restoreInstructionsText();
    QVERIFY(text.startsWith(QStringLiteral(
        "如果当前记录的数据丢失或损坏了，可以用如下方法还原数据库：\r\n1、关闭Orvinta记账本软件。\r\n")));
    QVERIFY(text.contains(
        QStringLiteral(
            "以免硬盘坏了，导致数据完全丢失。\r\n\r\n\r\n如有疑问，可以联系我们在线客服处理，我们的官网是：") +
        ProductInfo::kHomePage + QStringLiteral("（") + ProductInfo::kSupportName + QStringLiteral("）")));
    QVERIFY(text.endsWith(QStringLiteral("）")));
    // Every line ends in CR LF.
    QCOMPARE(text.count(QLatin1Char('\n')), text.count(QStringLiteral("\r\n")));
    // With the comparison above, equal counts rule out both a lone LF and a lone CR.
    QCOMPARE(text.count(QLatin1Char('\r')), text.count(QStringLiteral("\r\n")));
    // The text ends without a break, so 11 breaks make 12 lines, blank ones included.
    QCOMPARE(text.count(QStringLiteral("\r\n")), 11);
    // Representable in GBK without loss.
    QCOMPARE(Gbk::decode(Gbk::encode(text)), text);
}

void TestCloseBackup::folder_data() {
    QTest::addColumn<bool>("writeKey");
    QTest::addColumn<QString>("setting"); // "<tmp>" stands for a fresh temporary folder
    QTest::addColumn<bool>("custom");

    // An absent key and an empty value lead to the same place, data_bak in the run folder.
    QTest::newRow("no key") << false << QString() << false;
    QTest::newRow("empty value") << true << QString() << false;
    QTest::newRow("custom folder") << true << QStringLiteral("<tmp>") << true;
    QTest::newRow("custom folder, trailing slash") << true << QStringLiteral("<tmp>/") << true;
    // Only the last level is absent here, and the backup creates it.
    QTest::newRow("custom folder, new last level") << true << QStringLiteral("<tmp>/备份") << true;
}

void TestCloseBackup::folder() {
    QFETCH(bool, writeKey);
    QFETCH(QString, setting);
    QFETCH(bool, custom);

    Closed c;
    QTemporaryDir elsewhere;
    // The temporary path is known only at run time, so it replaces the placeholder here. A setting
    // without the placeholder stays as it is.
    setting.replace(QStringLiteral("<tmp>"), elsewhere.path());
    if (writeKey)
        QVERIFY(Settings::writeSetting(c.app.state(), Settings::kBackupDir, setting));
    QString expectedDir = custom ? setting : c.app.runDir() + QStringLiteral("/data_bak");
    // For the setting "<tmp>/" the result has to report "<tmp>", so that the paths built from it
    // hold a single separator.
    if (expectedDir.endsWith(QLatin1Char('/')))
        expectedDir.chop(1);

    const BackupResult result = makeCloseBackup(c.app.state(), kStamp);

    QVERIFY(result.dirOk && result.instructionsOk && result.copyOk);
    QCOMPARE(result.dir, expectedDir);
    QCOMPARE(result.copyPath, expectedDir + QStringLiteral("/zb_20240305_080709.zvrk"));
    QCOMPARE(result.instructionsPath, expectedDir + QStringLiteral("/还原数据说明.txt"));
    QCOMPARE(databaseContent(result.copyPath), c.database());
    // Guards the comparison above, which two empty texts would pass as well.
    QVERIFY(!c.database().isEmpty());

    // The notes are GBK bytes: "如果" is C8 E7 B9 FB, not UTF-8; no final line break.
    const QByteArray notes = readAll(result.instructionsPath);
    QVERIFY(notes.startsWith(QByteArray("\xC8\xE7\xB9\xFB")));
    QCOMPARE(notes, Gbk::encode(restoreInstructionsText()));
    QVERIFY(!notes.endsWith('\n'));

    // Nothing else lands in the folder (no leftovers of the copy), but what tells an unchanged
    // database at the next close.
    QCOMPARE(QDir(expectedDir).entryList(QDir::Files, QDir::Name),
             QStringList({QStringLiteral("zb_20240305_080709.zvrk"), QStringLiteral("最近备份.ini"),
                          QStringLiteral("还原数据说明.txt")}));
    // A custom folder is used instead of the default one, not in addition to it.
    if (custom)
        QVERIFY(!QDir(c.app.runDir() + QStringLiteral("/data_bak")).exists());
}

void TestCloseBackup::sameStampReplacesBothFiles() {
    Closed c;
    const QString dir = c.app.runDir() + QStringLiteral("/data_bak");
    QVERIFY(QDir().mkdir(dir));
    // Junk under both final names, so the comparisons below pass only if the backup has really
    // replaced the files.
    QVERIFY(writeAll(dir + QStringLiteral("/zb_20240305_080709.zvrk"), QByteArray(100000, 'x')));
    QVERIFY(writeAll(dir + QStringLiteral("/还原数据说明.txt"), QByteArray(5000, 'y')));
    // One second before kStamp, so its name does not clash with the new copy.
    QVERIFY(writeAll(dir + QStringLiteral("/zb_20240305_080708.zvrk"), "older"));

    const BackupResult result = makeCloseBackup(c.app.state(), kStamp);

    QVERIFY(result.copyOk && result.instructionsOk);
    QCOMPARE(databaseContent(result.copyPath), c.database());
    QCOMPARE(readAll(result.instructionsPath), Gbk::encode(restoreInstructionsText()));
    // Older copies are never touched.
    QCOMPARE(readAll(dir + QStringLiteral("/zb_20240305_080708.zvrk")), QByteArray("older"));
}

void TestCloseBackup::missingDatabaseKeepsTheEarlierCopy() {
    Closed c;
    const QString dir = c.app.runDir() + QStringLiteral("/data_bak");
    QVERIFY(QDir().mkdir(dir));
    QVERIFY(writeAll(dir + QStringLiteral("/zb_20240305_080709.zvrk"), "earlier"));
    // Leaves the backup without a source, while the target name is already taken by a file from
    // before.
    QVERIFY(QFile::remove(c.app.dataDir() + QStringLiteral("zb.zvrk")));

    const BackupResult result = makeCloseBackup(c.app.state(), kStamp);

    QVERIFY(!result.copyOk);
    // copyPath names the target even after a failed copy, so the earlier file can be read through
    // it.
    QCOMPARE(readAll(result.copyPath), QByteArray("earlier"));
}

void TestCloseBackup::folderThatCannotBeCreated() {
    Closed c;
    QTemporaryDir elsewhere;
    // Two levels are absent. The backup makes no more than the last one, so all three steps fail.
    const QString deep = elsewhere.path() + QStringLiteral("/missing/deeper");
    QVERIFY(Settings::writeSetting(c.app.state(), Settings::kBackupDir, deep));

    const BackupResult result = makeCloseBackup(c.app.state(), kStamp);

    QVERIFY(!result.dirOk && !result.instructionsOk && !result.copyOk);
    // Not even the upper level may be left behind.
    QVERIFY(!QDir(elsewhere.path() + QStringLiteral("/missing")).exists());
}

// The settings window warns of a folder exactly when the close backup could not write there.
void TestCloseBackup::checkAndBackupAgree_data() {
    QTest::addColumn<QString>("folder"); // under a fresh temporary folder that holds the file "file"
    QTest::addColumn<bool>("writable");
    QTest::newRow("existing folder") << "" << true;
    QTest::newRow("missing last level") << "/备份" << true;
    QTest::newRow("missing two levels") << "/缺/备份" << false;
    QTest::newRow("a file") << "/file" << false;
    QTest::newRow("under a file") << "/file/备份" << false;
    // The link's target does not exist, so the name is taken but leads to no folder.
    QTest::newRow("link to nowhere") << "/link" << false;
    QTest::newRow("link to a folder") << "/linked" << true;
}

void TestCloseBackup::checkAndBackupAgree() {
    QFETCH(QString, folder);
    QFETCH(bool, writable);
    Closed c;
    QTemporaryDir elsewhere;
    QVERIFY(writeAll(elsewhere.path() + QStringLiteral("/file"), "x"));
    // QFile::link takes the target first and the name of the link second; the target need not
    // exist.
    QVERIFY(QFile::link(elsewhere.path() + QStringLiteral("/nowhere"), elsewhere.path() + QStringLiteral("/link")));
    QVERIFY(QDir().mkpath(elsewhere.path() + QStringLiteral("/real")));
    QVERIFY(QFile::link(elsewhere.path() + QStringLiteral("/real"), elsewhere.path() + QStringLiteral("/linked")));
    const QString dir = elsewhere.path() + folder;
    QVERIFY(Settings::writeSetting(c.app.state(), Settings::kBackupDir, dir));

    // Asked before the backup runs, because a successful backup creates the last level and would
    // change what the check sees.
    QCOMPARE(Settings::backupDirWritable(dir), writable);
    const BackupResult result = makeCloseBackup(c.app.state(), kStamp);
    QCOMPARE(result.dirOk, writable);
    QCOMPARE(result.copyOk, writable);
    // For an unwritable folder no copy exists, and databaseContent has to give an empty text.
    QCOMPARE(databaseContent(dir + QStringLiteral("/zb_20240305_080709.zvrk")), writable ? c.database() : QString());
    // What failed left nothing behind.
    QCOMPARE(QFileInfo::exists(elsewhere.path() + QStringLiteral("/缺")), false);
    QCOMPARE(QFileInfo(elsewhere.path() + QStringLiteral("/file")).isFile(), true);
}

void TestCloseBackup::failedRenameKeepsTheFinishedCopy() {
    Closed c;
    const QString dir = c.app.runDir() + QStringLiteral("/data_bak");
    // A folder in the way of the final name: the copy cannot be renamed into place.
    const QString blocked = dir + QStringLiteral("/zb_20240305_080709.zvrk");
    // mkpath creates data_bak on the way, so the folder and the instructions succeed and the copy
    // alone fails.
    QVERIFY(QDir().mkpath(blocked));
    // Shows afterwards that the blocking folder was not cleared away to make room.
    QVERIFY(writeAll(blocked + QStringLiteral("/inside"), "earlier"));

    const BackupResult result = makeCloseBackup(c.app.state(), kStamp);

    QVERIFY(result.dirOk && result.instructionsOk);
    QVERIFY(!result.copyOk);
    // The finished copy stays under its working name: the final path, a dot, a part this check
    // leaves open, and ".part".
    QVERIFY2(result.keptCopyPath.startsWith(blocked + QLatin1Char('.')) && result.keptCopyPath.endsWith(".part"),
             qPrintable(result.keptCopyPath));
    QCOMPARE(databaseContent(result.keptCopyPath), c.database());
    QCOMPARE(readAll(blocked + QStringLiteral("/inside")), QByteArray("earlier"));
}

// No slot opens a window, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestCloseBackup)
#include "TestCloseBackup.moc"
