/*
 * Checks how the program prepares its data folder at start: the template files it writes, the
 * upgrade of an older main database, the refusal of broken files and the choice of the folder to
 * run in. The start tests lay out files under an empty TestApp, call prepare() and then look at
 * both AppState and the files on disk. A refused file must come out byte for byte as it went in.
 * The template and folder tests call their functions directly on temporary folders, without a
 * TestApp.
 */
#include "app/Startup.h"
#include "storage/OperationLog.h"
#include "storage/Settings.h"
#include "storage/Templates.h"
#include "support/TestApp.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

namespace {

// The bytes are read into memory before the temporary folder is deleted on return. The result of
// the write is not looked at here; the caller's size check catches a template that was not
// written.
QByteArray mainTemplateBytes() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zb.zvrk"));
    writeMainTemplate(path);
    return readFileBytes(path);
}

QString pragma(Database& db, const QString& name) {
    Query q = db.query(QStringLiteral("PRAGMA ") + name);
    return q.next() ? q.text(0) : QString();
}

QStringList tables(Database& db) {
    QStringList names;
    Query q = db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    while (q.next())
        names.append(q.text(0));
    return names;
}

// "table(sql)" of every table and "table: columns" of every index, sorted; index names do not matter.
QStringList schema(Database& db) {
    QStringList items;
    Query tablesQuery = db.query(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table'"));
    while (tablesQuery.next()) {
        const QString table = tablesQuery.text(0);
        items.append(table + QStringLiteral("(") + tablesQuery.text(1) + QStringLiteral(")"));
        Query indexes = db.query(QStringLiteral("SELECT name FROM pragma_index_list(?)"), {table});
        while (indexes.next()) {
            QStringList columns;
            Query info =
                db.query(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {indexes.text(0)});
            while (info.next())
                columns.append(info.text(0));
            items.append(table + QStringLiteral(": ") + columns.join(QLatin1Char(',')));
        }
    }
    // "(" sorts before ":", so a table's CREATE text comes ahead of its indexes. The expected
    // lists in templates_data() have to keep this order.
    items.sort();
    return items;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void templates_data();
    void templates();
    void firstStartInEmptyDirectory();
    void upgradesOlderDatabase();
    void brokenMainFileIsLeftAlone_data();
    void brokenMainFileIsLeftAlone();
    void logWrittenAgainWhenMissing();
    void brokenLogFails();
    void runDirChoice_data();
    void runDirChoice();
    void dataFolderThatCannotBeWritten();
};

// The CREATE texts are compared literally, so spacing and letter case count: "VARCHAR (30)" and
// "varchar(30)" differ. The sizes are whole pages of 4096 bytes: 45056 is 11 pages and 24576 is 6,
// which for the log means one page each for the schema, the table and its four indexes.
void TestStartup::templates_data() {
    QTest::addColumn<bool>("main");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("zb.zvrk") << true << qint64(45056)
                             << QStringList{
                                    QStringLiteral("admin_zvrk(CREATE TABLE admin_zvrk (id INTEGER PRIMARY KEY UNIQUE, "
                                                   "name VARCHAR (20), pass VARCHAR (35), wt VARCHAR (30), da VARCHAR "
                                                   "(30)))"),
                                    QStringLiteral("admin_zvrk: id"),
                                    QStringLiteral("admin_zvrk: name,pass"),
                                    QStringLiteral(
                                        "main_zvrk(CREATE TABLE main_zvrk (id INTEGER PRIMARY KEY UNIQUE, "
                                        "addtime DATETIME, lb VARCHAR (30), q1 DOUBLE, q2 DOUBLE, fl VARCHAR "
                                        "(50), bs TEXT, userid INT, ljr varchar(30)))"),
                                    QStringLiteral("main_zvrk: addtime,lb,q1,q2,fl,userid"),
                                    QStringLiteral("main_zvrk: id"),
                                    QStringLiteral("orvinta_set(CREATE TABLE orvinta_set (id INTEGER PRIMARY "
                                                   "KEY,userid INT,name VARCHAR(30),nl TEXT))"),
                                };
    QTest::newRow("log") << false << qint64(24576)
                         << QStringList{
                                QStringLiteral("log_orvinta(CREATE TABLE log_orvinta (id INTEGER PRIMARY KEY UNIQUE, "
                                               "addtime DATETIME DEFAULT (datetime('now', 'localtime')), name VARCHAR "
                                               "(20), nl VARCHAR (100), userid INT))"),
                                QStringLiteral("log_orvinta: addtime"),
                                QStringLiteral("log_orvinta: id"),
                                QStringLiteral("log_orvinta: id,name,nl"),
                                QStringLiteral("log_orvinta: userid"),
                            };
}

void TestStartup::templates() {
    QFETCH(bool, main);
    QFETCH(qint64, size);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("template"));
    QVERIFY(main ? writeMainTemplate(path) : writeLogTemplate(path));
    QCOMPARE(QFileInfo(path).size(), size);
    Database db;
    QVERIFY(db.open(path));
    QCOMPARE(schema(db), expected);
    QCOMPARE(pragma(db, QStringLiteral("page_size")), QStringLiteral("4096"));
    QCOMPARE(pragma(db, QStringLiteral("encoding")), QStringLiteral("UTF-8"));
    QCOMPARE(pragma(db, QStringLiteral("user_version")), QStringLiteral("0"));
    QCOMPARE(pragma(db, QStringLiteral("auto_vacuum")), QStringLiteral("0"));
    QCOMPARE(pragma(db, QStringLiteral("integrity_check")), QStringLiteral("ok"));
    // The templates must carry structure without rows: no ledger in the main file, no entry in the
    // log.
    QVERIFY(!db.exists(QStringLiteral("SELECT * FROM ") +
                       (main ? QStringLiteral("admin_zvrk") : QStringLiteral("log_orvinta"))));
}

void TestStartup::firstStartInEmptyDirectory() {
    TestApp app(TestApp::Start::Empty);
    // Start::Empty leaves even the data folder missing, so prepare() has to create it along with
    // the main database. Tests that place files there first must provide the folder themselves.
    QVERIFY(!QFileInfo::exists(app.dataDir()));
    QVERIFY(app.prepare());
    AppState& state = app.state();
    QVERIFY(state.mainDb.isOpen());
    QVERIFY(!state.logDb.isOpen());
    QVERIFY(!QFileInfo::exists(app.dataDir() + QStringLiteral("log")));

    // A second connection is used so that the checks read what has reached the file, not just what
    // the program's own connection sees.
    Database check;
    QVERIFY(check.open(app.dataDir() + QStringLiteral("zb.zvrk")));
    QCOMPARE(pragma(check, QStringLiteral("page_size")), QStringLiteral("4096"));
    QCOMPARE(pragma(check, QStringLiteral("encoding")), QStringLiteral("UTF-8"));
    QCOMPARE(pragma(check, QStringLiteral("integrity_check")), QStringLiteral("ok"));
    // The template brings three of these tables; the others are added during start.
    // sqlite_sequence is SQLite's own and appears once a table with AUTOINCREMENT has been
    // created.
    QCOMPARE(tables(check),
             (QStringList{QStringLiteral("admin_zvrk"), QStringLiteral("hk_list"), QStringLiteral("import_bills"),
                          QStringLiteral("jk_main"), QStringLiteral("main_zvrk"), QStringLiteral("orvinta_set"),
                          QStringLiteral("recycle_hk_list"), QStringLiteral("recycle_jk_main"),
                          QStringLiteral("recycle_main_zvrk"), QStringLiteral("sqlite_sequence")}));
    QVERIFY(!check.exists(QStringLiteral("SELECT id FROM admin_zvrk")));
}

void TestStartup::upgradesOlderDatabase() {
    TestApp app(TestApp::Start::Empty);
    const QString path = app.dataDir() + QStringLiteral("zb.zvrk");
    QVERIFY(QDir().mkpath(app.dataDir()));
    {
        // The older layout has no ljr column in main_zvrk and no orvinta_set table. The block
        // closes this connection before prepare() opens the same file.
        Database old;
        QVERIFY(old.openOrCreate(path));
        QVERIFY(old.exec(QStringLiteral("CREATE TABLE main_zvrk (id INTEGER PRIMARY KEY UNIQUE, addtime DATETIME, lb "
                                        "VARCHAR (30), q1 DOUBLE, q2 DOUBLE, fl VARCHAR (50), bs TEXT, userid INT)")));
        QVERIFY(old.exec(QStringLiteral("CREATE TABLE admin_zvrk (id INTEGER PRIMARY KEY UNIQUE, name VARCHAR (20), "
                                        "pass VARCHAR (35), wt VARCHAR (30), da VARCHAR (30))")));
        QVERIFY(old.exec(QStringLiteral("INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, bs, userid) "
                                        "VALUES ('2024-03-05 08:07:09', '餐饮', 0, 12.5, '现金', 'it''s', 7)")));
        QVERIFY(
            old.exec(QStringLiteral("INSERT INTO admin_zvrk (name, pass, wt, da) VALUES ('老账本', 'x', 'q', 'a')")));
    }

    // Two starts: the upgrade runs on every start and must stay harmless.
    for (int start = 0; start < 2; ++start) {
        QVERIFY(app.prepare());
        Database& db = app.state().mainDb;
        QVERIFY(tables(db).contains(QStringLiteral("jk_main")));
        QVERIFY(tables(db).contains(QStringLiteral("hk_list")));
        QVERIFY(tables(db).contains(QStringLiteral("orvinta_set")));
        // Naming ljr in the SELECT makes the query fail unless the upgrade has added the column.
        // For the old row it must be NULL, with the other values untouched, and the single row
        // must not be doubled by the second start.
        Query q = db.query(QStringLiteral("SELECT addtime, lb, q1, q2, fl, bs, userid, ljr FROM main_zvrk"));
        QVERIFY(q.next());
        QCOMPARE(q.text("addtime"), QStringLiteral("2024-03-05 08:07:09"));
        QCOMPARE(q.text("lb"), QStringLiteral("餐饮"));
        QCOMPARE(q.real("q2"), 12.5);
        QCOMPARE(q.text("bs"), QStringLiteral("it's"));
        QCOMPARE(q.integer("userid"), 7);
        QVERIFY(q.isNull("ljr"));
        QVERIFY(!q.next());
        QVERIFY(db.exists(QStringLiteral("SELECT id FROM admin_zvrk WHERE name = ?"), {QStringLiteral("老账本")}));
        // Closes the database so that the next pass is a real start from the file. The reference
        // db stays valid, since it names a member of the state that outlives the loop.
        Startup::endOfRun(app.state());
        QVERIFY(!db.isOpen());
    }
}

// The rows range from bytes that are no database at all to files SQLite itself would accept. A
// file of zero bytes counts as an empty database for SQLite, and notes.db is a sound one, so
// opening without an error is not enough to pass as a main database.
void TestStartup::brokenMainFileIsLeftAlone_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray valid = mainTemplateBytes();
    // Guards the cuts below: left() returns the whole array when asked for more than it holds, and
    // a short template would then enter as a valid file. Cutting at 10000 leaves two full pages
    // and 1808 bytes of the third.
    QVERIFY(valid.size() > 10000);
    QByteArray random(45056, '\0');
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    QRandomGenerator generator(42);
    for (char& c : random)
        c = char(generator.bounded(256));
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("truncated to one page") << valid.left(4096);
    QTest::newRow("truncated mid-page") << valid.left(10000);
    QTest::newRow("header only") << valid.left(100);
    QTest::newRow("random bytes") << random;
    QTest::newRow("text file") << QStringLiteral("这不是数据库\r\nnot a database\r\n").toUtf8();
    QTemporaryDir dir;
    const QString foreign = dir.filePath(QStringLiteral("notes.db"));
    {
        // The block closes the database before its file is read back as bytes for the last row.
        Database db;
        QVERIFY(db.openOrCreate(foreign));
        QVERIFY(db.exec(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)")));
    }
    QTest::newRow("another program's database") << readFileBytes(foreign);
}

void TestStartup::brokenMainFileIsLeftAlone() {
    QFETCH(QByteArray, bytes);
    TestApp app(TestApp::Start::Empty);
    const QString path = app.dataDir() + QStringLiteral("zb.zvrk");
    QVERIFY(writeFileBytes(path, bytes));
    QVERIFY(!app.prepare());
    QVERIFY(!app.state().mainDb.isOpen());
    QCOMPARE(readFileBytes(path), bytes);
    // The folder must hold nothing but the original file: no journal, no log, no renamed copy and
    // no fresh database beside it.
    QCOMPARE(QDir(app.dataDir()).entryList(QDir::Files), QStringList{QStringLiteral("zb.zvrk")});
}

void TestStartup::logWrittenAgainWhenMissing() {
    TestApp app(TestApp::Start::Empty);
    QVERIFY(QDir().mkpath(app.dataDir()));
    // Must come before prepare(), which opens the log only when the switch is on;
    // firstStartInEmptyDirectory() shows the log staying absent without it. The setting can be
    // written while the main database is still closed.
    QVERIFY(Settings::writeSetting(app.state(), Settings::kLogSwitch, QStringLiteral("是")));
    QVERIFY(app.prepare());
    AppState& state = app.state();
    QVERIFY(state.logDb.isOpen());
    QCOMPARE(state.logEnabled, QStringLiteral("是"));
    // The template, with the index the log browser reads by.
    QStringList objects;
    Query schema = state.logDb.query(QStringLiteral("SELECT name FROM sqlite_master ORDER BY name"));
    while (schema.next())
        objects << schema.text(0);
    QCOMPARE(objects, (QStringList{"log1", "log2", "log3", "log4", "log_orvinta", "sqlite_autoindex_log_orvinta_1"}));
    QVERIFY(!state.logDb.exists(QStringLiteral("SELECT id FROM log_orvinta")));
    // Set by hand in place of a sign-in. The entry has to take its userid from here, which is why
    // 3 is expected below.
    state.ledgerId = 3;
    appendLogEntry(state, QStringLiteral("登录账本"));
    Query q = state.logDb.query(QStringLiteral("SELECT name, userid FROM log_orvinta"));
    QVERIFY(q.next());
    QCOMPARE(q.text(0), QStringLiteral("登录账本"));
    QCOMPARE(q.integer(1), 3);
}

// With the switch on, a log that cannot be used fails the whole start, even though nothing is
// wrong with the main database. The log file is not replaced by a fresh template.
void TestStartup::brokenLogFails() {
    TestApp app(TestApp::Start::Empty);
    QVERIFY(QDir().mkpath(app.dataDir()));
    QVERIFY(Settings::writeSetting(app.state(), Settings::kLogSwitch, QStringLiteral("是")));
    const QByteArray text("not a log");
    QVERIFY(writeFileBytes(app.dataDir() + QStringLiteral("log"), text));
    QVERIFY(!app.prepare());
    QCOMPARE(readFileBytes(app.dataDir() + QStringLiteral("log")), text);
}

// Data already beside the program outweighs the install folder: the third row differs from the
// second only in dataBeside, and the choice moves from the user's folder back to the program's.
void TestStartup::runDirChoice_data() {
    QTest::addColumn<bool>("dataBeside");
    QTest::addColumn<bool>("inInstallFolder");
    QTest::addColumn<bool>("userFolder");
    QTest::newRow("unpacked copy keeps its data beside it") << false << false << false;
    QTest::newRow("installed copy uses the user's data folder") << false << true << true;
    QTest::newRow("data already beside an installed copy stays there") << true << true << false;
}

void TestStartup::runDirChoice() {
    QFETCH(bool, dataBeside);
    QFETCH(bool, inInstallFolder);
    QFETCH(bool, userFolder);
    QTemporaryDir root;
    const QString program = root.path() + QStringLiteral("/bin");
    const QString user = root.path() + QStringLiteral("/home/.local/share/orvinta");
    QVERIFY(QDir().mkpath(program));
    if (dataBeside)
        QVERIFY(QDir().mkpath(program + QStringLiteral("/data")));
    // An installed copy is recognised by this desktop entry in share/applications next to the
    // program's bin folder. In the other case nothing but bin exists under the root.
    if (inInstallFolder)
        QVERIFY(writeFileBytes(root.path() + QStringLiteral("/share/applications/orvinta.desktop"), "[Desktop Entry]"));
    const QString chosen = Startup::chooseRunDir(program, user);
    QCOMPARE(chosen, userFolder ? user : program);
    // The test never creates the user folder, so when that one is chosen, chooseRunDir() must have
    // made it.
    QVERIFY(QFileInfo(chosen).isDir());
    QVERIFY(Startup::dataWritable(chosen));
}

void TestStartup::dataFolderThatCannotBeWritten() {
    QTemporaryDir root;
    // A file where the data folder belongs cannot take a database.
    QVERIFY(writeFileBytes(root.path() + QStringLiteral("/data"), "not a folder"));
    QVERIFY(!Startup::dataWritable(root.path()));

    // Permission bits do not stop root, so the rest would fail for the wrong reason. The
    // file-in-place-of-folder case above has already been checked by then.
    if (geteuid() == 0)
        QSKIP("root may write into a read-only folder");
    QTemporaryDir readOnly;
    const QString data = readOnly.path() + QStringLiteral("/data");
    QVERIFY(QDir().mkpath(data));
    QVERIFY(QFile::setPermissions(data, QFile::ReadOwner | QFile::ExeOwner));
    const bool writable = Startup::dataWritable(readOnly.path());
    // Write permission is given back before the result is checked, because a failed QVERIFY
    // returns at once and the folder would stay read-only while QTemporaryDir tries to clear it.
    QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!writable);
}

// No window is opened in these tests, so a QCoreApplication is enough and they run without a
// display.
QTEST_GUILESS_MAIN(TestStartup)
#include "TestStartup.moc"
