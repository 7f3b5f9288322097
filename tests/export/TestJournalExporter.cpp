/*
 * Drives the journal export through a MainWindow and checks the file against the list on screen,
 * and compares the stream writers with csvFromRows and xlsFromRows on tables built straight from a
 * JournalRowStore. Window tests insert rows first, then openWindow waits for the load, exportTo
 * presets the dialog answers and triggers the action, and the checks read the file, the recorded
 * messages and the log table. Store tests have no window: loadAll fills a JournalModel, storeTexts
 * gives the expected texts and streamOf the bytes. Recorded messages are static, so init clears
 * them before each test.
 */
#include "app/MainWindow.h"
#include "export/JournalTable.h"
#include "export/TableFile.h"
#include "export/XlsWriter.h"
#include "journal/JournalFilter.h"
#include "journal/JournalLoader.h"
#include "journal/JournalModel.h"
#include "journal/JournalQuery.h"
#include "storage/Database.h"
#include "storage/Gbk.h"
#include "storage/WorkerPool.h"
#include "support/SpreadsheetReaders.h"
#include "support/TestApp.h"
#include "support/TestFiles.h"
#include "widgets/Dialogs.h"
#include "widgets/Launcher.h"
#include "widgets/Messages.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTableView>
#include <QThreadPool>
#include <QtTest>
#include <memory>

namespace {

QString today(const char* time) {
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + QLatin1String(time);
}

// One transaction spans the rows, so the 65,536 rows of tooLongForXls are not committed one by
// one. Call it before a window or loader reads the journal.
void insert(AppState& state, int count, const QString& remark) {
    Transaction t(state.mainDb);
    for (int i = 0; i < count; ++i) {
        state.mainDb.exec(
            QStringLiteral("INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, bs, userid, ljr) VALUES (?,?,?,?,?,?,?,?)"),
            {today("08:30:00"), QStringLiteral("工资"), 1234.5, 0.0, QStringLiteral("现金"), remark, state.ledgerId,
             QStringLiteral("张三")});
    }
    t.commit();
}

QStringList logEntries(AppState& state) {
    QStringList entries;
    Query q = state.logDb.query(QStringLiteral("SELECT name, nl FROM log_orvinta WHERE name = '导出表格' ORDER BY id"));
    while (q.next())
        entries.append(q.text(0) + QLatin1Char('|') + q.text(1));
    return entries;
}

// The list as it shows itself, without the id column, title row first.
QList<QStringList> shownRows(const JournalModel& model) {
    QList<QStringList> rows;
    QStringList titles;
    for (int c = 1; c < model.columnCount(); ++c)
        titles.append(model.headerData(c, Qt::Horizontal).toString());
    rows.append(titles);
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 1; c < model.columnCount(); ++c)
            cells.append(model.data(model.index(r, c)).toString());
        rows.append(cells);
    }
    return rows;
}

// Loads the whole journal of the ledger into the model, as the main window does.
bool loadAll(AppState& state, JournalModel& model) {
    JournalLoader loader;
    QObject::connect(&loader, &JournalLoader::batchReady, &model, [&model](JournalBatch* b) { model.appendBatch(*b); });
    QSignalSpy finished(&loader, &JournalLoader::finished);
    JournalFilter all;
    // If start fails there is no wait. Otherwise wait() runs the event loop until finished comes
    // or its default five seconds are over, so false can also mean a slow load. The loader is
    // local and has to live until then.
    return loader.start(state.mainDb, buildJournalStatement(all, {}, state.ledgerId, false)) && finished.wait();
}

// The list's cell texts without the id column, title row first, as the plain writers take them.
QList<QStringList> storeTexts(const JournalRowStore& store, const QStringList& titles, const QString& mode) {
    QList<QStringList> texts{titles.mid(1)};
    for (int r = 0; r < store.size(); ++r) {
        QStringList row;
        for (int c = 1; c <= JournalRowStore::BalanceColumn; ++c)
            row.append(store.text(r, c, mode));
        texts.append(row);
    }
    return texts;
}

// A failed write gives the text "not written", which matches no expected file, so the bytes
// written up to then are not compared. Formats other than Csv go to writeXls; Xlsx must not be
// passed.
QByteArray streamOf(const ExportTable& table, TableFormat format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const bool written = format == TableFormat::Csv ? writeCsv(table, buffer) : writeXls(table, buffer);
    return written ? bytes : QByteArray("not written");
}

} // namespace

// Qt Test runs init and cleanup around each test and each data row, so each one gets a TestApp of
// its own. Windows and models are locals of a test and are gone before cleanup deletes the TestApp
// whose state they use.
class TestJournalExporter : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void exportsWhatTheListShows_data();
    void exportsWhatTheListShows();
    void failureKeepsTheOldFile();
    void tooLongForXls();
    void cellValuesGiveTheCellTexts();
    void sharedTextsAndRemarkBytes();
    void postLoadPassWaitsForTheExport();

private:
    std::unique_ptr<MainWindow> openWindow();
    void exportTo(MainWindow& w, const QString& path, const QString& filter);

    TestApp* m_app = nullptr;
};

void TestJournalExporter::init() {
    Messages::setTestMode(true);
    Messages::clearShown();
    Dialogs::setTestMode(true);
    Launcher::setTestMode(true);
    m_app = new TestApp;
    m_app->signIn();
    m_app->enableLog();
}

void TestJournalExporter::cleanup() {
    delete m_app;
    m_app = nullptr;
}

// Spins the event loop until the load is over, for 20 seconds at most. On a timeout the window is
// returned still busy, so a rowCount check after the call also shows that the load got through.
std::unique_ptr<MainWindow> TestJournalExporter::openWindow() {
    auto w = std::make_unique<MainWindow>(m_app->state());
    w->show();
    QElapsedTimer waited;
    waited.start();
    while (w->isBusy() && waited.elapsed() < 20000)
        QTest::qWait(5);
    return w;
}

// An empty path stands for a cancelled file dialog. QVERIFY in a helper returns from the helper
// alone: the test is marked failed, but the caller goes on with its next line.
void TestJournalExporter::exportTo(MainWindow& w, const QString& path, const QString& filter) {
    Dialogs::presetPath(path);
    Dialogs::presetFilter(filter);
    QAction* action = w.findChild<QAction*>(QStringLiteral("exportAction"));
    QVERIFY(action && action->isEnabled());
    action->trigger();
    // The window is already busy when trigger() returns from a started export, as
    // postLoadPassWaitsForTheExport checks, so this wait cannot pass before the export has run.
    QTRY_VERIFY_WITH_TIMEOUT(!w.isBusy(), 20000);
}

void TestJournalExporter::exportsWhatTheListShows_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::newRow("xls") << "账目.xls" << kXlsFilter;
    QTest::newRow("csv") << "账目.csv" << kCsvFilter;
    QTest::newRow("xlsx") << "账目" << kXlsxFilter;
}

void TestJournalExporter::exportsWhatTheListShows() {
    QFETCH(QString, name);
    QFETCH(QString, filter);
    AppState& state = m_app->state();
    // The remark holds a comma, a line break and quotes, which the CSV writer changes and the XLS
    // and XLSX writers keep.
    insert(state, 3, QStringLiteral("早餐,豆浆\r\n\"油条\""));
    auto w = openWindow();
    QCOMPARE(w->journalModel()->rowCount(), 3);
    const QList<QStringList> shown = shownRows(*w->journalModel());

    const QString path = m_app->runDir() + QLatin1Char('/') + name;
    exportTo(*w, path, filter);

    const QString written = path.endsWith(QLatin1String(".xls")) || path.endsWith(QLatin1String(".csv"))
                                ? path
                                : path + QStringLiteral(".xlsx");
    if (filter == kXlsFilter) {
        // Equal bytes show that the streaming writer agrees with xlsFromRows; reading the file
        // back with xlrd shows that a reader outside this program understands it as well.
        QCOMPARE(readFileBytes(written), xlsFromRows(shown));
        const SheetContents read = readXlsWithXlrd(written);
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(read.rows, shown);
    } else if (filter == kCsvFilter) {
        QCOMPARE(readFileBytes(written), csvFromRows(shown));
    } else {
        const SheetContents read = readXlsx(written);
        QVERIFY2(read.ok, qPrintable(read.error));
        QVERIFY(read.titleRowBold);
        // Empty cells are not written; the rows end at their last text.
        QList<QStringList> expected = shown;
        for (QStringList& row : expected) {
            while (!row.isEmpty() && row.last().isEmpty())
                row.removeLast();
        }
        QCOMPARE(read.rows, expected);
        // 序号 a number, the time a date-time, amounts numbers shown with two decimals.
        QCOMPARE(read.typed.at(1).mid(0, 5), (QStringList{"n:1", "d:" + today("08:30:00") + "|yyyy-mm-dd hh:mm:ss",
                                                          "s:工资", "n:1234.5|0.00", "n:0|0.00"}));
        QCOMPARE(read.frozenAt, QStringLiteral("A2"));
        // The list's widths: 时间 is wider than 序号.
        QVERIFY(read.widths.value(1) > read.widths.value(0));
    }
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().at(0).kind, Messages::Kind::Success);
    QCOMPARE(Messages::shown().at(0).text, QStringLiteral("导出表格成功！"));
    // The log names the file that was written, with the suffix the export added, and not the path
    // that came from the dialog.
    QCOMPARE(logEntries(state), QStringList{QStringLiteral("导出表格|") + written});
    QVERIFY(w->statusText(1).startsWith(QStringLiteral("导出表格成功！")));
    // The tool bar is back once the file is written.
    QVERIFY(w->findChild<QAction*>(QStringLiteral("exportAction"))->isEnabled());
}

// Three exports from one window: cancelled, blocked and good. Messages are not cleared between
// them, so the counts add up: 0 after the first, 1 after the second.
void TestJournalExporter::failureKeepsTheOldFile() {
    AppState& state = m_app->state();
    insert(state, 2, QStringLiteral("x"));
    auto w = openWindow();
    // Cancelled: nothing at all.
    exportTo(*w, QString(), kXlsFilter);
    QVERIFY(Messages::shown().isEmpty());

    // A folder with something in it bears the file's name, so the finished file cannot be moved
    // there; the inner folder shows afterwards that nothing was cleared away to make room.
    const QString blocked = m_app->runDir() + QStringLiteral("/old.csv");
    QVERIFY(QDir().mkpath(blocked + QStringLiteral("/kept")));
    exportTo(*w, blocked, kCsvFilter);
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().at(0).kind, Messages::Kind::Error);
    QVERIFY(Messages::shown().at(0).text.startsWith(QStringLiteral("导出表格失败：")));
    QVERIFY(QFileInfo(blocked + QStringLiteral("/kept")).isDir());
    QVERIFY(logEntries(state).isEmpty());
    QCOMPARE(w->statusText(1), QStringLiteral("导出表格失败！"));
    // The window works on: the next export goes through.
    exportTo(*w, m_app->runDir() + QStringLiteral("/new.csv"), kCsvFilter);
    QCOMPARE(logEntries(state).size(), 1);
}

// An XLS sheet has 65,536 rows and the titles take one of them. 65,536 records therefore need
// 65,537 rows, one too many, and are refused with a notice and without a file.
void TestJournalExporter::tooLongForXls() {
    AppState& state = m_app->state();
    insert(state, 65536, QString());
    auto w = openWindow();
    QCOMPARE(w->journalModel()->rowCount(), 65536);
    const QString path = m_app->runDir() + QStringLiteral("/big.xls");
    exportTo(*w, path, kXlsFilter);
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().at(0).kind, Messages::Kind::Notice);
    QVERIFY(Messages::shown().at(0).text.contains(QStringLiteral("CSV表格或XLSX表格")));
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(logEntries(state).isEmpty());

    // 65,535 data rows and the titles fit exactly.
    w->journalModel()->removeRowsSorted({0});
    exportTo(*w, path, kXlsFilter);
    QCOMPARE(logEntries(state).size(), 1);
    const QByteArray bytes = readFileBytes(path);
    // The BIFF end-of-file record: type 0x000A and length 0, two little-endian 16-bit numbers. Its
    // presence shows that the sheet was written to its end.
    QVERIFY(bytes.endsWith(QByteArray::fromHex("0a000000")));
    QCOMPARE(bytes, xlsFromRows(shownRows(*w->journalModel())));
}

// The values the journal table gives for numbers, amounts and times write the texts the list shows.
void TestJournalExporter::cellValuesGiveTheCellTexts() {
    AppState& state = m_app->state();
    {
        Transaction t(state.mainDb);
        const auto add = [&](const QVariant& time, const QVariant& lb, double q1, double q2, const QVariant& remark) {
            state.mainDb.exec(QStringLiteral("INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, bs, userid, ljr) "
                                             "VALUES (?,?,?,?,?,?,?,NULL)"),
                              {time, lb, q1, q2, QStringLiteral("招商银行,卡"), remark, state.ledgerId});
        };
        add(today("08:30:00"), QStringLiteral("工资"), 1234.5, 0, QStringLiteral("早餐,豆浆\r\n\"油条\"\t"));
        add(QStringLiteral("2024-02-29 23:59:59"), QVariant(), 0, 1.0 / 3.0, QStringLiteral("é😀\U000E0001\u00AD€"));
        add(QStringLiteral("2024-1-5 8:00"), QStringLiteral("餐饮"), -0.05, 2e15, QString(QChar(0xFEFF)) + "x");
        // 0.1 + 0.2 is 0.30000000000000004 as a double, so the value written and the text shown
        // have to be rounded alike.
        add(QVariant(), QStringLiteral("合计"), 99999999999.99, 0.1 + 0.2, QVariant());
        add(QStringLiteral("0999-01-01 00:00:00"), QString(), 1e-11, 0, QStringLiteral("ok"));
        add(QStringLiteral("2023-13-45 07:05:09"), QStringLiteral("工"), 3, 4, QString(40, QChar(u'备')));
        t.commit();
    }
    JournalModel model(state);
    QVERIFY(loadAll(state, model));
    QCOMPARE(model.rowCount(), 6);
    // One row edited in place.
    JournalRowTexts edited = model.store().rowTexts(0, QStringLiteral("a"));
    edited.remark = QStringLiteral("改,过");
    edited.income = QStringLiteral("12.30");
    model.updateRowTexts(0, edited);

    QStringList titles;
    for (int c = 0; c <= JournalRowStore::BalanceColumn; ++c)
        titles.append(QString::number(c));
    // The table and store.text get the same mode, so whatever a mode does to the texts, both ways
    // have to do it.
    for (const QString& mode : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        const JournalTable table(model.store(), titles, {}, mode);
        // Columns run from 1 to BalanceColumn with the id left out, so their count equals the
        // index of the last.
        QCOMPARE(table.columnCount(), int(JournalRowStore::BalanceColumn));
        const QList<QStringList> texts = storeTexts(model.store(), titles, mode);
        QCOMPARE(streamOf(table, TableFormat::Csv), csvFromRows(texts));
        QCOMPARE(streamOf(table, TableFormat::Xls), xlsFromRows(texts));
    }
}

// Category, account and handler texts that many rows share are encoded once per export, remarks
// straight from their UTF-8 bytes: the files stay those of the list's texts, with the texts of a
// row edited in place, malformed remarks as the list reads them, and CSV cleaning only in CSV.
void TestJournalExporter::sharedTextsAndRemarkBytes() {
    AppState& state = m_app->state();
    const QStringList categories{QStringLiteral("工资"), QStringLiteral("餐饮,外卖"), QStringLiteral("\"零食\"\t"),
                                 QString()};
    const QStringList accounts{QStringLiteral("现金"), QStringLiteral("招商银行,卡")};
    // As hex, so that the database keeps the bytes as they are.
    const QStringList remarks{QStringLiteral("E697A9E9A490"), QStringLiteral("612C62F09F9880"),
                              QStringLiteral("C0AF78"), QStringLiteral("E4B8"), QString()};
    {
        Transaction t(state.mainDb);
        // Category, account, remark and handler repeat with periods 4, 2, 5 and 3, so shared texts
        // meet in many pairings. Over 40 rows each remark comes 8 times, and the handler is NULL
        // in 14.
        for (int i = 0; i < 40; ++i) {
            // The remark is put into the statement as a literal, for a bound QString could not
            // carry malformed UTF-8. The other seven values stay bound.
            const QString remark = remarks.at(i % 5).isEmpty()
                                       ? QStringLiteral("NULL")
                                       : QStringLiteral("CAST(X'%1' AS TEXT)").arg(remarks.at(i % 5));
            state.mainDb.exec(QStringLiteral("INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, bs, userid, ljr) "
                                             "VALUES (?,?,?,?,?,%1,?,?)")
                                  .arg(remark),
                              {today("08:30:00"), categories.at(i % 4), double(i), 0.0, accounts.at(i % 2),
                               state.ledgerId, i % 3 == 0 ? QVariant() : QVariant(QStringLiteral("张三"))});
        }
        t.commit();
    }
    JournalModel model(state);
    QVERIFY(loadAll(state, model));
    QCOMPARE(model.rowCount(), 40);
    // A row in the middle edited in place: its pooled texts are no longer its cells'.
    const QString mode = QStringLiteral("a");
    JournalRowTexts edited = model.store().rowTexts(17, mode);
    // If the row had this category already, setting it would change nothing and the test would
    // miss a stale pooled text.
    QVERIFY(edited.category != QStringLiteral("餐饮,外卖"));
    edited.category = QStringLiteral("餐饮,外卖");
    edited.account = QStringLiteral("新,账户");
    edited.handler = QStringLiteral("李四");
    edited.remark = QStringLiteral("改,过");
    model.updateRowTexts(17, edited);

    QStringList titles;
    for (int c = 0; c <= JournalRowStore::BalanceColumn; ++c)
        titles.append(QStringLiteral("列%1").arg(c));
    const QList<QStringList> texts = storeTexts(model.store(), titles, mode);
    QVERIFY(texts.at(18).contains(QStringLiteral("新,账户")));
    // storeTexts leaves out the id, so a column's index in the row is one less than in the store.
    const auto malformed = [](const QStringList& row) {
        return row.value(JournalRowStore::RemarkColumn - 1).contains(QChar::ReplacementCharacter);
    };
    // C0AF78 and E4B8 are not valid UTF-8 and stand in 8 rows each. That makes 16; the edited row
    // was one of them and now has a well-formed remark, which leaves 15.
    QCOMPARE(std::count_if(texts.cbegin(), texts.cend(), malformed), 15);
    const JournalTable table(model.store(), titles, {}, mode);
    QCOMPARE(streamOf(table, TableFormat::Csv), csvFromRows(texts));
    QCOMPARE(streamOf(table, TableFormat::Xls), xlsFromRows(texts));
    // XLS first, then CSV from the same table: each export encodes for its own format.
    QCOMPARE(streamOf(table, TableFormat::Csv), csvFromRows(texts));
}

// The post-load pass writes balances and colours into the list's rows: it waits while an export
// reads them, and runs once the export is done.
void TestJournalExporter::postLoadPassWaitsForTheExport() {
    AppState& state = m_app->state();
    insert(state, 3, QStringLiteral("x"));
    auto w = openWindow();
    w->findChild<QCheckBox*>(QStringLiteral("balanceBox"))->setChecked(true);
    JournalModel& model = *w->journalModel();
    const QString balance = model.store().text(0, JournalRowStore::BalanceColumn, state.timeMode);
    // The balance of row 0 is its own income, 1234.5, and the edit to 100 below leaves that text
    // stale. A pass would turn it into 100, so the unchanged text shows that none has run.
    QCOMPARE(balance, QStringLiteral("1234.5"));
    JournalRowTexts edited = model.store().rowTexts(0, state.timeMode);
    edited.income = QStringLiteral("100");
    model.updateRowTexts(0, edited);

    // The export's worker waits behind a task that holds the pool's only thread.
    QThreadPool* pool = workerPool();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    // Starts at zero, so acquire() blocks until release() below.
    QSemaphore held;
    pool->start([&held] { held.acquire(); });
    const QString path = m_app->runDir() + QStringLiteral("/a.csv");
    // exportTo cannot be used here: it waits until the window is idle, which needs the thread that
    // is being held.
    Dialogs::presetPath(path);
    Dialogs::presetFilter(kCsvFilter);
    w->findChild<QAction*>(QStringLiteral("exportAction"))->trigger();
    QVERIFY(w->isBusy());
    w->postLoadPass();
    QCOMPARE(model.store().text(0, JournalRowStore::BalanceColumn, state.timeMode), balance);
    // Showing the balance column again asks for the same pass.
    w->findChild<QCheckBox*>(QStringLiteral("balanceBox"))->setChecked(false);
    w->findChild<QCheckBox*>(QStringLiteral("balanceBox"))->setChecked(true);
    QCOMPARE(model.store().text(0, JournalRowStore::BalanceColumn, state.timeMode), balance);

    held.release();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isBusy(), 20000);
    // workerPool() is shared, so later tests need the old thread count back.
    pool->setMaxThreadCount(threads);
    // The postponed pass may run after the window stops being busy, so its result is waited for.
    QTRY_COMPARE(model.store().text(0, JournalRowStore::BalanceColumn, state.timeMode), QStringLiteral("100"));
    // The file holds the balances as they were when the export began.
    const QStringList lines = Gbk::decode(readFileBytes(path)).split(QStringLiteral("\r\n"));
    QVERIFY2(lines.value(1).contains(QStringLiteral(",100,")) && lines.value(1).endsWith(QStringLiteral(",1234.5")),
             qPrintable(lines.value(1)));
}

// The moc file is included because the class with Q_OBJECT is declared in a source file.
QTEST_MAIN(TestJournalExporter)
#include "TestJournalExporter.moc"
