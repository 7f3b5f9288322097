// The free print window: what it opens with, saving its options, the font dialog, refusing an
// empty column choice, and the preview it opens and closes with; the main window's entry.

#include "app/MainWindow.h"
#include "journal/JournalModel.h"
#include "print/FreePrintSettings.h"
#include "print/FreePrintWindow.h"
#include "print/SheetPreviewDialog.h"
#include "print/SheetPrinting.h"
#include "storage/Gbk.h"
#include "support/Shots.h"
#include "support/TestApp.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include "widgets/Dialogs.h"
#include "widgets/Messages.h"

namespace {

// Tests pick columns by position in this list: item 1 is 时间 and item 2 is 收支类别. Reordering it
// changes what they uncheck.
const QStringList kTitles = {QStringLiteral("序号"), QStringLiteral("时间"), QStringLiteral("收支类别"),
                             QStringLiteral("收入")};

// The first column holds the row number and the others texts such as "1行2", row 1 and column 2
// counted from 0, so a printed text shows its column. The settings path comes from the caller,
// which keeps each test on its own file.
FreePrintRequest request(const QString& settingsPath, int rows = 3, const QStringList& titles = kTitles) {
    auto grid = std::make_shared<PrintSourceGrid>();
    grid->titles = titles;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < titles.size(); ++c)
            grid->append(c == 0 ? QString::number(r + 1) : QStringLiteral("%1行%2").arg(r + 1).arg(c));
    FreePrintRequest req;
    req.grid = grid;
    req.title = QStringLiteral("Orvinta记账本");
    req.settingsPath = settingsPath;
    return req;
}

// Finds a control by its object name. A wrong name or type gives null, and the warning puts the
// name in the log before the caller uses the pointer.
template <typename T> T* child(QWidget* w, const char* name) {
    T* found = w->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qWarning("no control %s", name);
    return found;
}

// Reads the check marks from the list itself, in column order, so the result can be compared with
// the flags a test expects.
QVector<bool> checkedColumns(FreePrintWindow* w) {
    auto* list = child<QListWidget>(w, "columnList");
    QVector<bool> checked;
    for (int i = 0; i < list->count(); ++i)
        checked.append(list->item(i)->checkState() == Qt::Checked);
    return checked;
}

} // namespace

// The tests create windows with new and never delete them: closing a window, or the preview it
// opened, deletes it. Where that matters a QPointer watches for it.
class TestFreePrintWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void opensWithDefaults();
    void savedOptionsComeBack();
    void uncheckedSaveKeepsOtherKeys();
    void fontDialog();
    void noColumnIsRefusedBeforeWriting();
    void previewOpensAndClosesTheWindow();
    void mainWindowPrintsTheList();
    void closedWhileBuildingRestoresTheCursor();
};

// Qt Test calls this before every test function. Clearing the messages lets a test count from
// zero, and test mode must be on before a window can open a message or a dialog.
void TestFreePrintWindow::init() {
    Messages::setTestMode(true);
    Messages::clearShown();
    Dialogs::setTestMode(true);
}

void TestFreePrintWindow::opensWithDefaults() {
    QTemporaryDir dir;
    auto* w = new FreePrintWindow(request(dir.filePath(QStringLiteral("print.ini"))));
    QCOMPARE(w->windowTitle(), QStringLiteral("打印本页设置"));
    // The title comes from the request, not from the default title that reading a missing file
    // gives.
    QCOMPARE(child<QLineEdit>(w, "titleBox")->text(), QStringLiteral("Orvinta记账本"));
    QCOMPARE(child<QLineEdit>(w, "fontBox")->text(), QStringLiteral("黑体,22"));
    QCOMPARE(child<QComboBox>(w, "paperBox")->currentText(), QStringLiteral("#A4纸"));
    QCOMPARE(child<QComboBox>(w, "paperBox")->count(), 8);
    QCOMPARE(child<QComboBox>(w, "orientationBox")->currentText(), QStringLiteral("#横向"));
    QCOMPARE(child<QLineEdit>(w, "rowHeightBox")->text(), QStringLiteral("100"));
    QVERIFY(child<QLineEdit>(w, "rowsPerPageBox")->text().isEmpty());
    QVERIFY(child<QLineEdit>(w, "textSizeBox")->text().isEmpty());
    QVERIFY(child<QRadioButton>(w, "lineStyle1Button")->isChecked());
    QVERIFY(!child<QCheckBox>(w, "saveSettingsBox")->isChecked());
    QVERIFY(!child<QCheckBox>(w, "selectAllBox")->isChecked());
    QCOMPARE(checkedColumns(w), (QVector<bool>{true, true, true, true}));
    // The window has not been shown, so isVisible would be false for any label. isVisibleTo asks
    // whether the label would appear once the window does.
    QVERIFY(!child<QLabel>(w, "waitLabel")->isVisibleTo(w));
    // 全选 clicked off and on.
    child<QCheckBox>(w, "selectAllBox")->click();
    QCOMPARE(checkedColumns(w), (QVector<bool>{true, true, true, true}));
    // The box starts unchecked although all columns are checked. The first click therefore checks
    // it and changes nothing in the list; only the second one clears the columns.
    child<QCheckBox>(w, "selectAllBox")->click();
    QCOMPARE(checkedColumns(w), (QVector<bool>{false, false, false, false}));
    w->close();
}

void TestFreePrintWindow::savedOptionsComeBack() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("print.ini"));
    auto* w = new FreePrintWindow(request(path));
    child<QLineEdit>(w, "titleBox")->setText(QStringLiteral("  三月账目 "));
    child<QComboBox>(w, "paperBox")->setCurrentIndex(4);
    child<QComboBox>(w, "orientationBox")->setCurrentIndex(0);
    child<QLineEdit>(w, "rowsPerPageBox")->setText(QStringLiteral("20"));
    child<QRadioButton>(w, "lineStyle3Button")->setChecked(true);
    child<QListWidget>(w, "columnList")->item(1)->setCheckState(Qt::Unchecked);
    // Without this the preview would not store the other options, and the reopened window below
    // would show the defaults.
    child<QCheckBox>(w, "saveSettingsBox")->setChecked(true);
    QPointer<FreePrintWindow> guard(w);
    QTest::mouseClick(child<QPushButton>(w, "previewButton"), Qt::LeftButton);
    // The preview is built after the click returns, so the test has to wait for the dialog to
    // exist.
    QTRY_VERIFY(w->previewDialog());
    // The window takes the entered title as its own, without the outer spaces.
    QCOMPARE(w->windowTitle(), QStringLiteral("三月账目"));
    w->previewDialog()->close();
    // Closing the preview also deletes the options window, which happens through the event loop
    // and so needs the wait.
    QTRY_VERIFY(guard.isNull());

    // The request's title replaces the saved one; the rest comes back.
    FreePrintRequest again = request(path);
    auto* reopened = new FreePrintWindow(again);
    QCOMPARE(child<QLineEdit>(reopened, "titleBox")->text(), QStringLiteral("Orvinta记账本"));
    QCOMPARE(child<QComboBox>(reopened, "paperBox")->currentIndex(), 4);
    QCOMPARE(child<QComboBox>(reopened, "orientationBox")->currentIndex(), 0);
    QCOMPARE(child<QLineEdit>(reopened, "rowsPerPageBox")->text(), QStringLiteral("20"));
    QVERIFY(child<QRadioButton>(reopened, "lineStyle3Button")->isChecked());
    QVERIFY(child<QCheckBox>(reopened, "saveSettingsBox")->isChecked());
    // Only item 1 was unchecked before saving, so only its flag comes back as off.
    QCOMPARE(checkedColumns(reopened), (QVector<bool>{true, false, true, true}));
    reopened->close();
    // Without a title in the request, the saved title is offered.
    again.title.clear();
    auto* untitled = new FreePrintWindow(again);
    QCOMPARE(child<QLineEdit>(untitled, "titleBox")->text(), QStringLiteral("三月账目"));
    untitled->close();
    // Saved flags for another number of columns are ignored.
    auto* wider = new FreePrintWindow(request(path, 3, kTitles + QStringList{QStringLiteral("备注")}));
    // The file holds four flags and this list has five columns, so all five start checked,
    // including the one unchecked earlier.
    QCOMPARE(checkedColumns(wider), (QVector<bool>{true, true, true, true, true}));
    wider->close();
}

// With saving switched off, a preview writes only that switch. The new title and line style serve
// this one preview and must not replace what the file holds.
void TestFreePrintWindow::uncheckedSaveKeepsOtherKeys() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("print.ini"));
    FreePrintOptions saved;
    saved.title = QStringLiteral("旧标题");
    saved.saveSettings = true;
    saved.lineStyle = 2;
    // The file is prepared with saving on, so the window opens with the box checked and the test
    // can uncheck it as a user would.
    QVERIFY(FreePrintSettings::writeAll(path, saved));
    auto* w = new FreePrintWindow(request(path));
    QVERIFY(child<QCheckBox>(w, "saveSettingsBox")->isChecked());
    child<QCheckBox>(w, "saveSettingsBox")->setChecked(false);
    child<QLineEdit>(w, "titleBox")->setText(QStringLiteral("新标题"));
    child<QRadioButton>(w, "lineStyle4Button")->setChecked(true);
    w->preview();
    QTRY_VERIFY(w->previewDialog());
    // Still the old title and line style 2, although the window now has 新标题 and style 4.
    FreePrintOptions expected = saved;
    expected.saveSettings = false;
    QCOMPARE(FreePrintSettings::read(path), expected);
    w->previewDialog()->close();
}

// In test mode the font dialog is answered by a preset, which must be set before the click that
// asks for the font. The box then shows family and point size joined by a comma, the form
// titleFont reads.
void TestFreePrintWindow::fontDialog() {
    QTemporaryDir dir;
    auto* w = new FreePrintWindow(request(dir.filePath(QStringLiteral("print.ini"))));
    auto* fontBox = child<QLineEdit>(w, "fontBox");
    Dialogs::presetFont(std::nullopt); // cancelled: the box stays
    child<QPushButton>(w, "fontButton")->click();
    QCOMPARE(fontBox->text(), QStringLiteral("黑体,22"));
    QFont chosen(QStringLiteral("WenQuanYi Micro Hei"));
    chosen.setPointSize(18);
    Dialogs::presetFont(chosen);
    child<QPushButton>(w, "fontButton")->click();
    QCOMPARE(fontBox->text(), QStringLiteral("WenQuanYi Micro Hei,18"));
    w->close();
}

void TestFreePrintWindow::noColumnIsRefusedBeforeWriting() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("print.ini"));
    auto* w = new FreePrintWindow(request(path));
    w->show();
    child<QCheckBox>(w, "saveSettingsBox")->setChecked(true);
    // Two clicks are needed to clear the list, as the box starts unchecked while every column is
    // checked.
    child<QCheckBox>(w, "selectAllBox")->click();
    child<QCheckBox>(w, "selectAllBox")->click();
    QTest::mouseClick(child<QPushButton>(w, "previewButton"), Qt::LeftButton);
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().first().title, QStringLiteral("Orvinta提醒您："));
    QCOMPARE(Messages::shown().first().text, QStringLiteral("当前没有可打印的内容，请选择要打印的列。"));
    // Saving was switched on, yet no file exists: the column check comes before the options are
    // written.
    QVERIFY(!QFile::exists(path));
    QVERIFY(w->isVisible());
    QVERIFY(!w->previewDialog());
    QVERIFY(!child<QLabel>(w, "waitLabel")->isVisible());
    // After the refusal the window must be usable again, with neither the wait label nor a wait
    // cursor left behind.
    QVERIFY(!QApplication::overrideCursor());
    w->close();
}

void TestFreePrintWindow::previewOpensAndClosesTheWindow() {
    QTemporaryDir dir;
    // A thousand rows do not fit on one portrait page, so the page count and the page numbers in
    // the PDF have something to show.
    auto* w = new FreePrintWindow(request(dir.filePath(QStringLiteral("print.ini")), 1000));
    QPointer<FreePrintWindow> guard(w);
    w->show();
    child<QLineEdit>(w, "titleBox")->setText(QStringLiteral("千行明细"));
    child<QComboBox>(w, "orientationBox")->setCurrentIndex(0);
    child<QListWidget>(w, "columnList")->item(2)->setCheckState(Qt::Unchecked);
    // The spy must be connected before preview() is called, or it could miss the signal.
    QSignalSpy opened(w, &FreePrintWindow::previewOpened);
    w->preview();
    QTRY_COMPARE(opened.size(), 1);
    SheetPreviewDialog* preview = w->previewDialog();
    QVERIFY(preview->isVisible());
    // The options window is hidden but still alive, as it goes on handing out the preview until
    // that is closed.
    QVERIFY(!w->isVisible());
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(preview->windowTitle(), QStringLiteral("打印预览"));
    QVERIFY(!preview->pageSettings().landscape);
    QVERIFY(preview->pageCount() > 1);
    saveShot(preview, QStringLiteral("free-print-preview.png"));

    // The preview's PDF: paginated, titled, numbered, only the chosen columns.
    const QString pdf = dir.filePath(QStringLiteral("千行.pdf"));
    // The path answers the file dialog that savePdf opens, so it must be set first.
    Dialogs::presetPath(pdf);
    preview->savePdf();
    // pdfinfo and pdftotext have to be installed on the machine. If one cannot start,
    // waitForFinished returns false and the test fails there.
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY(info.waitForFinished(30000));
    QVERIFY(QString::fromUtf8(info.readAllStandardOutput())
                .contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(preview->pageCount()))));
    QProcess text;
    // Only page 1 is extracted, with its layout kept, and the final dash sends the text to
    // standard output.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                             QStringLiteral("1"), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString first = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(first.contains(QStringLiteral("千行明细")), qPrintable(first));
    QVERIFY(first.contains(QStringLiteral("第 1 页，共 %1 页").arg(preview->pageCount())));
    QVERIFY(first.contains(QStringLiteral("1行1")));
    // Column 2 was unchecked, so both its title and its first cell must be absent, while "1行1"
    // from column 1 is there.
    QVERIFY(!first.contains(QStringLiteral("收支类别")));
    QVERIFY(!first.contains(QStringLiteral("1行2")));

    preview->close();
    QTRY_VERIFY(guard.isNull());
}

void TestFreePrintWindow::mainWindowPrintsTheList() {
    TestApp app;
    AppState& state = app.state();
    app.signIn();
    state.protectPrint = QStringLiteral("否");
    MainWindow main(state);
    // The main window loads its list in the background, and the print action is looked at only
    // after that has finished.
    QTRY_VERIFY(!main.isLoading());
    auto* printAction = main.findChild<QAction*>(QStringLiteral("printAction"));
    QVERIFY(printAction && printAction->isEnabled());
    printAction->trigger();
    // The window opens once the list's texts are read on a worker.
    QTRY_VERIFY(main.findChild<FreePrintWindow*>());
    auto* w = main.findChild<FreePrintWindow*>();
    QVERIFY(w->isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("打印本页设置"));
    QCOMPARE(child<QLineEdit>(w, "titleBox")->text(), QStringLiteral("Orvinta记账本"));
    // The list's columns but the record id, titled as shown.
    auto* list = child<QListWidget>(w, "columnList");
    // Column 0 of the model, the record id, is left out, so item 0 of the list is column 1 of the
    // model.
    QCOMPARE(list->count(), main.journalModel()->columnCount() - 1);
    QCOMPARE(list->item(0)->text(), main.journalModel()->headerData(1, Qt::Horizontal).toString());
    // Makes the preview write print.ini, which shows that the main window passed a path in its own
    // data folder.
    child<QCheckBox>(w, "saveSettingsBox")->setChecked(true);
    w->preview();
    QTRY_VERIFY(w->previewDialog());
    QVERIFY(QFile::exists(state.dataDir + QStringLiteral("print.ini")));
    w->previewDialog()->close();
}

void TestFreePrintWindow::closedWhileBuildingRestoresTheCursor() {
    QTemporaryDir dir;
    // With 200000 rows the build is still running when the window is closed below. A small grid
    // could be finished too soon to test this.
    auto* w = new FreePrintWindow(request(dir.filePath(QStringLiteral("print.ini")), 200000));
    QPointer<FreePrintWindow> guard(w);
    w->show();
    w->preview();
    // preview() returns while the build goes on. No events are handled between these lines, so the
    // window cannot receive the result before close() is called.
    QVERIFY(w->isBuilding());
    QVERIFY(QApplication::overrideCursor());
    w->close();
    QTRY_VERIFY(guard.isNull());
    // The wait cursor belongs to the whole application, so a window that goes away during a build
    // has to take it back.
    QVERIFY(!QApplication::overrideCursor());
    // Lets the event loop run a little longer, so that a result arriving late would have the
    // chance to open a preview before the check below.
    QTest::qWait(20);
    for (QWidget* top : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<SheetPreviewDialog*>(top));
}

// These tests use real widgets, so this creates a full QApplication and needs a display or an
// offscreen platform.
QTEST_MAIN(TestFreePrintWindow)
#include "TestFreePrintWindow.moc"
