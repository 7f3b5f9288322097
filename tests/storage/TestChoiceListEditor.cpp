/*
 * Drives ChoiceListEditor through its own widgets and checks what a save leaves in the list file,
 * in the box and among the shown messages. Each test starts a fresh TestApp and sets
 * choiceListName before it builds the editor, which gets no other hint of the list to edit. The
 * saving tests then type through box() and press the button through clickSave(). Messages outlives
 * the single test, so it is put in test mode once and emptied before each run.
 */
#include "storage/ChoiceList.h"
#include "storage/ChoiceListEditor.h"
#include "storage/Gbk.h"
#include "support/TestApp.h"
#include "support/TestFiles.h"
#include "widgets/Messages.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// The object name ties the test to the dialog: findChild returns null when name or type does not
// match, so a rename there must be made here too.
QPlainTextEdit* box(ChoiceListEditor& editor) {
    return editor.findChild<QPlainTextEdit*>(QStringLiteral("listBox"));
}

void clickSave(ChoiceListEditor& editor) {
    QTest::mouseClick(editor.findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
}

} // namespace

class TestChoiceListEditor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Messages::setTestMode(true); }
    // Runs before each data row as well, so a count of 1 in shown() means one message from this
    // save alone.
    void init() { Messages::clearShown(); }
    void opensWithFileTextUnchanged();
    void cleaning_data();
    void cleaning();
    void logEntryWhenLoggingOn();
    void failedSaveKeepsEditorOpen();
};

void TestChoiceListEditor::opensWithFileTextUnchanged() {
    TestApp app;
    app.state().choiceListName = ChoiceList::kAccounts;
    // Holds a leading space, a blank line and a tab, all of which a save would remove, to show
    // that opening does not clean.
    const QString text = QStringLiteral(" 现金\r\n\r\n银行卡\t\r\n");
    QVERIFY(ChoiceList::writeText(app.state(), ChoiceList::kAccounts, text));
    ChoiceListEditor editor(app.state(), nullptr);
    QCOMPARE(editor.windowTitle(), QStringLiteral("收支账户管理"));
    QCOMPARE(editor.findChild<QLabel*>(QStringLiteral("hintLabel"))->text(), QStringLiteral("一行一个收支账户："));
    QCOMPARE(editor.findChild<QPushButton*>(QStringLiteral("saveButton"))->text(), QStringLiteral("保存"));
    // boxText() gives CR LF as in the file, while the widget's own text below has bare LF.
    QCOMPARE(editor.boxText(), text);
    QCOMPARE(box(editor)->toPlainText(), QStringLiteral(" 现金\n\n银行卡\t\n"));

    // The test writes nothing for this list; the box must then be empty.
    app.state().choiceListName = ChoiceList::kRemarks;
    ChoiceListEditor missing(app.state(), nullptr);
    QCOMPARE(missing.boxText(), QString());
}

void TestChoiceListEditor::cleaning_data() {
    QTest::addColumn<QString>("typed"); // lines as the user sees them in the box
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty line and repeat") << QStringLiteral("餐饮\n\n交通\n餐饮") << QStringLiteral("餐饮\r\n交通");
    // 餐饮 is contained in 餐饮费 but is kept: repeats are found by whole lines, not by substring.
    QTest::newRow("only equal lines merge") << QStringLiteral("餐饮费\n餐饮") << QStringLiteral("餐饮费\r\n餐饮");
    QTest::newRow("tab joins the halves") << QStringLiteral("早\t餐\n晚餐") << QStringLiteral("早餐\r\n晚餐");
    // Trimming works on the text as a whole, so the space that starts the second line stays.
    // U+3000 counts as a space.
    QTest::newRow("outer spaces only") << QStringLiteral(" \u3000 餐饮 小吃\n 交通 \u3000 ")
                                       << QStringLiteral("餐饮 小吃\r\n 交通");
    QTest::newRow("many blank lines") << QStringLiteral("\n\n\na\n\n\n\n\nb\n\n") << QStringLiteral("a\r\nb");
    QTest::newRow("empty box") << QString() << QString();
    QTest::newRow("only blanks") << QStringLiteral(" \n\t\n\u3000") << QString();
    // A character without a GBK code is stored as a question mark.
    QTest::newRow("outside GBK") << QStringLiteral("咖啡☕") << QStringLiteral("咖啡?");
}

void TestChoiceListEditor::cleaning() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TestApp app;
    app.state().choiceListName = ChoiceList::kCategories;
    // Old content makes an untouched file differ from one saved empty.
    QVERIFY(ChoiceList::writeText(app.state(), ChoiceList::kCategories, QStringLiteral("旧内容")));
    ChoiceListEditor editor(app.state(), nullptr);
    editor.show();
    box(editor)->setPlainText(typed);
    clickSave(editor);

    const QString path = ChoiceList::filePath(app.state(), ChoiceList::kCategories);
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(readFileBytes(path), Gbk::encode(stored));
    // The box shows exactly what went into the file.
    QCOMPARE(Gbk::encode(editor.boxText()), Gbk::encode(stored));
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().first().text, QStringLiteral("保存收支类别成功！"));
    QCOMPARE(Messages::shown().first().title, QStringLiteral("Orvinta提醒您："));
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QVERIFY(!editor.isVisible());
}

void TestChoiceListEditor::logEntryWhenLoggingOn() {
    TestApp app;
    app.signIn(QStringLiteral("家庭"));
    app.enableLog();
    app.state().choiceListName = ChoiceList::kHandlers;
    ChoiceListEditor editor(app.state(), nullptr);
    box(editor)->setPlainText(QStringLiteral("爸爸\n妈妈"));
    clickSave(editor);
    Query q = app.state().logDb.query(QStringLiteral("SELECT name, nl, userid FROM log_orvinta"));
    QVERIFY(q.next());
    QCOMPARE(q.text(0), QStringLiteral("编辑经手人"));
    QCOMPARE(q.text(1), QString());
    QCOMPARE(q.integer(2), app.state().ledgerId);
    // One save makes one log entry, and the setup adds none.
    QVERIFY(!q.next());
    QCOMPARE(readChoiceList(app.state(), ChoiceList::kHandlers),
             (QStringList{QStringLiteral("爸爸"), QStringLiteral("妈妈")}));
}

void TestChoiceListEditor::failedSaveKeepsEditorOpen() {
    TestApp app;
    app.state().choiceListName = ChoiceList::kCategories;
    // A folder where the file should be: no write can replace it, even as root.
    const QString path = ChoiceList::filePath(app.state(), ChoiceList::kCategories);
    // mkpath turns the last part of the path, the file name, into a folder too.
    QVERIFY(QDir().mkpath(path));
    ChoiceListEditor editor(app.state(), nullptr);
    editor.show();
    box(editor)->setPlainText(QStringLiteral("餐饮\n餐饮"));
    clickSave(editor);
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().first().kind, Messages::Kind::Error);
    QCOMPARE(Messages::shown().first().text,
             QStringLiteral("保存失败：无法写入文件 ") + QDir::toNativeSeparators(path));
    QVERIFY(editor.isVisible());
    // A QDialog starts with this result, so it shows that the dialog was not accepted.
    QCOMPARE(editor.result(), int(QDialog::Rejected));
    QVERIFY(QFileInfo(path).isDir());
    // The cleaned text stays in the box for another try.
    QCOMPARE(editor.boxText(), QStringLiteral("餐饮"));
}

QTEST_MAIN(TestChoiceListEditor)
#include "TestChoiceListEditor.moc"
