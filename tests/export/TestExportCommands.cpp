/*
 * Runs the two table exports, loan list and chart table, from the file dialog to the finished
 * file, with dialogs, messages and the launcher in test mode. A test presets the path the dialog
 * is to return, calls the export, then checks the bytes on disk, the messages shown, the log
 * entries and the files asked to be opened. The two differ in how they end: a loan export reports
 * success and logs it, while a chart export opens its file and does neither. Cancelled and failed
 * exports are checked for leaving no such traces.
 */
#include "export/ExportCommands.h"
#include "export/XlsWriter.h"
#include "storage/Gbk.h"
#include "support/TestApp.h"
#include "support/TestFiles.h"
#include "widgets/Dialogs.h"
#include "widgets/Launcher.h"
#include "widgets/Messages.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <QtTest>

namespace {

// The id column has width 0 and must not reach the file; the expected contents hold only the other
// two. The comma in 1,000 is there to test the CSV form.
ListSnapshot loanList() {
    ListSnapshot list;
    list.titles = {QStringLiteral("id"), QStringLiteral("借款人"), QStringLiteral("金额")};
    list.widths = {0, 100, 80};
    list.rows = {{QStringLiteral("3"), QStringLiteral("张三"), QStringLiteral("1,000")}};
    return list;
}

// Joins name, text and ledger id of each entry with a bar, oldest first, so a whole log compares
// as one list.
QStringList logEntries(AppState& state) {
    QStringList entries;
    Query q = state.logDb.query(QStringLiteral("SELECT name, nl, userid FROM log_orvinta ORDER BY id"));
    while (q.next())
        entries.append(q.text(0) + QLatin1Char('|') + q.text(1) + QLatin1Char('|') + q.text(2));
    return entries;
}

} // namespace

class TestExportCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void loanExport_data();
    void loanExport();
    void loanExportCancelledOrRefused();
    void chartExport();
    void chartExportFailure();
};

// Runs before every test and every data row. Messages pile up in a shared list, so it is emptied
// here for the counts to hold.
void TestExportCommands::init() {
    Messages::setTestMode(true);
    Messages::clearShown();
    Dialogs::setTestMode(true);
    Launcher::setTestMode(true);
}

void TestExportCommands::loanExport_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("head");

    // The suffix in the name decides the format, whatever its case and whatever the filter; the
    // filter matters only for a name without one. An XLSX file is a ZIP archive, hence the PK.
    QTest::newRow("xls") << "a.xls" << kXlsFilter << "a.xls" << QByteArray::fromHex("0908");
    QTest::newRow("XLS suffix wins over the CSV filter")
        << "a.XLS" << kCsvFilter << "a.XLS" << QByteArray::fromHex("0908");
    QTest::newRow("csv") << "a.csv" << kXlsFilter << "a.csv" << Gbk::encode(QStringLiteral("借款人,金额\r\n"));
    QTest::newRow("bare name takes the filter's suffix") << "a" << kXlsxFilter << "a.xlsx" << QByteArray("PK");
}

void TestExportCommands::loanExport() {
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    QFETCH(QByteArray, head);
    TestApp app;
    app.signIn();
    app.enableLog();
    QWidget window;
    // The path and filter must be set before the export, which takes them as the dialog's answer.
    Dialogs::presetPath(app.runDir() + QLatin1Char('/') + name);
    Dialogs::presetFilter(filter);
    exportLoanList(&window, app.state(), loanList());

    const QString path = app.runDir() + QLatin1Char('/') + written;
    QVERIFY(readFileBytes(path).startsWith(head));
    // The comma inside the amount becomes a full-width one, so 1,000 stays in one field without
    // quotes. XLS has no separator and keeps the text as it is; XLSX is checked by its first bytes
    // only.
    if (written.endsWith(QLatin1String("csv")))
        QCOMPARE(readFileBytes(path), Gbk::encode(QStringLiteral("借款人,金额\r\n张三,1，000\r\n")));
    if (written.endsWith(QLatin1String("xls"), Qt::CaseInsensitive))
        QCOMPARE(readFileBytes(path), xlsFromRows({{QStringLiteral("借款人"), QStringLiteral("金额")},
                                                   {QStringLiteral("张三"), QStringLiteral("1,000")}}));
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().at(0).kind, Messages::Kind::Success);
    QCOMPARE(Messages::shown().at(0).title, QStringLiteral("Orvinta恭喜您："));
    QCOMPARE(Messages::shown().at(0).text, QStringLiteral("导出表格成功！"));
    QCOMPARE(logEntries(app.state()),
             QStringList{QStringLiteral("导出表格|导出借款表格：%1|%2").arg(path).arg(app.state().ledgerId)});
}

void TestExportCommands::loanExportCancelledOrRefused() {
    TestApp app;
    app.signIn();
    app.enableLog();
    // No path is preset for the first export, which stands for a cancelled dialog.
    QWidget window;
    // Cancelled: no file, message or log entry.
    exportLoanList(&window, app.state(), loanList());
    QVERIFY(Messages::shown().isEmpty());

    // A folder in the file's place: an error, no log entry, the folder as it was.
    const QString blocked = app.runDir() + QStringLiteral("/blocked.csv");
    // A folder with the file's name makes the write fail without touching permissions.
    QVERIFY(QDir().mkpath(blocked));
    Dialogs::presetPath(blocked);
    exportLoanList(&window, app.state(), loanList());
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().at(0).kind, Messages::Kind::Error);
    QVERIFY(Messages::shown().at(0).text.startsWith(QStringLiteral("导出表格失败：")));
    QVERIFY(QFileInfo(blocked).isDir());
    QVERIFY(logEntries(app.state()).isEmpty());

    // Too long for XLS: refused with a pointer to CSV and XLSX, and nothing written.
    Messages::clearShown();
    ListSnapshot big = loanList();
    // An XLS sheet holds 65536 rows. With the title row this list needs 65537, one too many, and
    // that is the number the message must name.
    big.rows = QList<QStringList>(65536, QStringList{QStringLiteral("1"), QStringLiteral("x")});
    const QString path = app.runDir() + QStringLiteral("/big.xls");
    Dialogs::presetPath(path);
    exportLoanList(&window, app.state(), big);
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().at(0).kind, Messages::Kind::Notice);
    QVERIFY(Messages::shown().at(0).text.contains(QStringLiteral("65537")));
    QVERIFY(Messages::shown().at(0).text.contains(QStringLiteral("CSV表格或XLSX表格")));
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(logEntries(app.state()).isEmpty());
}

void TestExportCommands::chartExport() {
    TestApp app;
    app.signIn();
    app.enableLog();
    QWidget window;
    // No widths are set here, and both columns are expected in the file.
    ListSnapshot table;
    table.titles = {QStringLiteral("日期"), QStringLiteral("餐饮")};
    table.rows = {{QStringLiteral("2024-01"), QStringLiteral("-35")}, {QStringLiteral("合计"), QString()}};

    // Cancelled: the folder is there, nothing is opened.
    exportChartTable(&window, app.state(), table);
    // The folder is made before the dialog's answer is known, so it exists even after a cancel.
    QVERIFY(QFileInfo(app.runDir() + QStringLiteral("/XLS")).isDir());
    QVERIFY(Launcher::requests().isEmpty());

    const QString path = app.runDir() + QStringLiteral("/XLS/对比");
    Dialogs::presetPath(path);
    exportChartTable(&window, app.state(), table);
    // The expected file has the titles as its first row; the path has no suffix and gains .xls,
    // both on disk and in the launcher's request.
    QList<QStringList> all{table.titles};
    all.append(table.rows);
    QCOMPARE(readFileBytes(path + QStringLiteral(".xls")), xlsFromRows(all));
    QCOMPARE(Launcher::requests(), QStringList{QStringLiteral("file:") + path + QStringLiteral(".xls")});
    QVERIFY(Messages::shown().isEmpty());
    // The log is switched on above, so an empty one shows that chart exports write no entry.
    QVERIFY(logEntries(app.state()).isEmpty());
}

void TestExportCommands::chartExportFailure() {
    TestApp app;
    app.signIn();
    QWidget window;
    ListSnapshot table;
    table.titles = {QStringLiteral("日期")};
    table.rows = {{QStringLiteral("2024")}};
    // An older file that cannot be replaced is neither changed nor opened.
    const QString blocked = app.runDir() + QStringLiteral("/XLS/old.xls");
    // mkpath creates the XLS folder on the way, and old.xls as a folder, which no file can
    // replace.
    QVERIFY(QDir().mkpath(blocked));
    Dialogs::presetPath(blocked);
    exportChartTable(&window, app.state(), table);
    QVERIFY(Launcher::requests().isEmpty());
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().at(0).kind, Messages::Kind::Error);
    QVERIFY(QFileInfo(blocked).isDir());
}

// The exports take a parent widget, so this needs the main with a full GUI application.
QTEST_MAIN(TestExportCommands)
#include "TestExportCommands.moc"
