/*
 * Checks IniFile at two levels: the bytes it leaves on disk and the values it reads back, then the
 * typed settings that Settings builds on such a file. Most tests write through the static
 * IniFile::write, or put raw bytes in place with writeFileBytes, and read through the static
 * IniFile::read, so what they compare has passed through the file. init() gives each run a path of
 * its own in a shared temporary folder. The two settings tests leave that path alone and use the
 * state of a TestApp.
 */
#include "storage/Gbk.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"
#include "support/TestApp.h"
#include "support/TestFiles.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

class TestIniFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void writesGbkWithCrLf();
    void roundTrip_data();
    void roundTrip();
    void emptyValueIsNotMissing();
    void namesMatchWithoutCase();
    void chineseNamesKeptApart();
    void handWrittenFile_data();
    void handWrittenFile();
    void updateKeepsOtherLines();
    void garbageFiles_data();
    void garbageFiles();
    void longValueCutToBuffer();
    void manyLines();
    void settingsDefaults();
    void settingsValues();

private:
    // One folder serves all tests and is removed with the test object; the tests are kept apart by
    // file name only.
    QTemporaryDir m_dir;
    QString m_path;
};

// Qt calls this before each test and each data row. The new name means that a test starts without
// a file, so its first write has to create one.
void TestIniFile::init() {
    m_path = m_dir.filePath(QStringLiteral("%1.ini").arg(QRandomGenerator::global()->generate()));
}

void TestIniFile::writesGbkWithCrLf() {
    QVERIFY(IniFile::write(m_path, QStringLiteral("Orvinta记账本"), QStringLiteral("表格行数"), QStringLiteral("50")));
    QVERIFY(IniFile::write(m_path, QStringLiteral("Orvinta记账本"), QStringLiteral("m6"), QStringLiteral("是")));
    QVERIFY(IniFile::write(m_path, QStringLiteral("账本账户"), QStringLiteral("家庭"), QStringLiteral("abc")));
    // A new key goes to the end of its section, and a new section is set off by one blank line. No
    // blank line follows the last section.
    const QByteArray expected = Gbk::encode(QStringLiteral("[Orvinta记账本]\r\n表格行数=50\r\nm6=是\r\n\r\n"
                                                           "[账本账户]\r\n家庭=abc\r\n"));
    QCOMPARE(readFileBytes(m_path), expected);
    // Changing a key rewrites its line only.
    QVERIFY(IniFile::write(m_path, QStringLiteral("Orvinta记账本"), QStringLiteral("m6"), QStringLiteral("否")));
    QCOMPARE(readFileBytes(m_path), Gbk::encode(QStringLiteral("[Orvinta记账本]\r\n表格行数=50\r\nm6=否\r\n\r\n"
                                                               "[账本账户]\r\n家庭=abc\r\n")));
}

// Each value holds something that a parser could take for syntax. For a=b=c only the first equals
// sign of the line k=a=b=c may split name from value, and a bracket opens a section only at the
// start of a line, not after k=.
void TestIniFile::roundTrip_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("chinese") << QStringLiteral("中文值");
    QTest::newRow("path") << QStringLiteral("D:\\备份\\data_bak");
    QTest::newRow("equals sign") << QStringLiteral("a=b=c");
    QTest::newRow("inner spaces") << QStringLiteral("a  b");
    QTest::newRow("apostrophe") << QStringLiteral("it's");
    QTest::newRow("brackets") << QStringLiteral("[not a section]");
    QTest::newRow("scrambled password") << QStringLiteral("Smv2Vf3u9ZGL");
}

void TestIniFile::roundTrip() {
    QFETCH(QString, value);
    QVERIFY(IniFile::write(m_path, QStringLiteral("s"), QStringLiteral("k"), value));
    // The second write has to carry the first key over, and reading both shows that the value
    // neither changed on the way nor spilled into the next line.
    QVERIFY(IniFile::write(m_path, QStringLiteral("s"), QStringLiteral("after"), QStringLiteral("x")));
    QCOMPARE(IniFile::read(m_path, QStringLiteral("s"), QStringLiteral("k")), value);
    QCOMPARE(IniFile::read(m_path, QStringLiteral("s"), QStringLiteral("after")), QStringLiteral("x"));
}

// The default stands in for a missing key, section or file, each tried below, but not for a key
// that is present with nothing after its equals sign.
void TestIniFile::emptyValueIsNotMissing() {
    QVERIFY(IniFile::write(m_path, QStringLiteral("s"), QStringLiteral("关闭方式"), QString()));
    QCOMPARE(IniFile::read(m_path, QStringLiteral("s"), QStringLiteral("关闭方式"), QStringLiteral("default")),
             QString());
    QVERIFY(IniFile(m_path).contains(QStringLiteral("s"), QStringLiteral("关闭方式")));
    QCOMPARE(IniFile::read(m_path, QStringLiteral("s"), QStringLiteral("other"), QStringLiteral("default")),
             QStringLiteral("default"));
    QCOMPARE(IniFile::read(m_path, QStringLiteral("t"), QStringLiteral("关闭方式"), QStringLiteral("default")),
             QStringLiteral("default"));
    QCOMPARE(IniFile::read(m_dir.filePath(QStringLiteral("missing.ini")), QStringLiteral("s"),
                           QStringLiteral("关闭方式"), QStringLiteral("default")),
             QStringLiteral("default"));
}

void TestIniFile::namesMatchWithoutCase() {
    QVERIFY(IniFile::write(m_path, QStringLiteral("Section"), QStringLiteral("Key"), QStringLiteral("1")));
    QCOMPARE(IniFile::read(m_path, QStringLiteral("SECTION"), QStringLiteral("key")), QStringLiteral("1"));
    // Both names differ in case from the stored ones, yet the write must find the existing key.
    // The section line keeps its first spelling, while the key line takes the spelling of the
    // latest write, hence KEY under [Section].
    QVERIFY(IniFile::write(m_path, QStringLiteral("section"), QStringLiteral("KEY"), QStringLiteral("2")));
    QCOMPARE(IniFile::read(m_path, QStringLiteral("Section"), QStringLiteral("Key")), QStringLiteral("2"));
    // One key, not two.
    QCOMPARE(readFileBytes(m_path), QByteArray("[Section]\r\nKEY=2\r\n"));
}

// Names have to be handled as characters, not as GBK bytes. Taken as bytes, F and n would be
// letters with a case to fold, and the ] would end the section name inside its first character.
void TestIniFile::chineseNamesKeptApart() {
    // The second bytes of 癆 and 癮 are "F" and "n"; that of 癩 is "]".
    const QString section = QStringLiteral("癩账本");
    QVERIFY(IniFile::write(m_path, section, QStringLiteral("癆"), QStringLiteral("1")));
    QVERIFY(IniFile::write(m_path, section, QStringLiteral("癮"), QStringLiteral("2")));
    QCOMPARE(IniFile::read(m_path, section, QStringLiteral("癆")), QStringLiteral("1"));
    QCOMPARE(IniFile::read(m_path, section, QStringLiteral("癮")), QStringLiteral("2"));
    QCOMPARE(readFileBytes(m_path), Gbk::encode(QStringLiteral("[癩账本]\r\n癆=1\r\n癮=2\r\n")));
}

void TestIniFile::handWrittenFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    // Covers what people type by hand: a comment line, spaces around the name and the value, a
    // quoted value, and one key name used in two sections with different values.
    const QString text = QStringLiteral("; settings\r\n[Orvinta记账本]\r\n  加载方式 = d \r\n时间模式=\"b\"\r\n"
                                        "m1=是\r\n\r\n[其他]\r\n加载方式=a\r\n");
    QTest::newRow("windows style") << Gbk::encode(text);
    QTest::newRow("LF only") << Gbk::encode(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // Drops the final CR LF, two characters, so the last key ends at the end of the file and must
    // still be found.
    QTest::newRow("no final line break") << Gbk::encode(text.chopped(2));
}

void TestIniFile::handWrittenFile() {
    QFETCH(QByteArray, bytes);
    QVERIFY(writeFileBytes(m_path, bytes));
    const QString section = QStringLiteral("Orvinta记账本");
    // The spaces on both sides of the name and the value are dropped, so "  加载方式 = d " reads as d.
    QCOMPARE(IniFile::read(m_path, section, QStringLiteral("加载方式")), QStringLiteral("d"));
    // The pair of quotes around the value is not part of it.
    QCOMPARE(IniFile::read(m_path, section, QStringLiteral("时间模式")), QStringLiteral("b"));
    QCOMPARE(IniFile::read(m_path, section, QStringLiteral("m1")), QStringLiteral("是"));
    QCOMPARE(IniFile::read(m_path, QStringLiteral("其他"), QStringLiteral("加载方式")), QStringLiteral("a"));
    // m1 stands only in the first section; a search must not run on into another one.
    QCOMPARE(IniFile::read(m_path, QStringLiteral("其他"), QStringLiteral("m1"), QStringLiteral("none")),
             QStringLiteral("none"));
}

void TestIniFile::updateKeepsOtherLines() {
    QVERIFY(writeFileBytes(m_path, Gbk::encode(QStringLiteral("; note\r\n[a]\r\nx = 1\r\n\r\n[b]\r\ny=2\r\n"))));
    QVERIFY(IniFile::write(m_path, QStringLiteral("a"), QStringLiteral("z"), QStringLiteral("3")));
    // The new key lands after the last key of [a] and before the blank line, which goes on
    // separating the sections. The line x = 1 keeps its spaces, since only the line of the written
    // key may change.
    QCOMPARE(readFileBytes(m_path), QByteArray("; note\r\n[a]\r\nx = 1\r\nz=3\r\n\r\n[b]\r\ny=2\r\n"));
}

void TestIniFile::garbageFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QByteArray random(20000, '\0');
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    QRandomGenerator generator(7);
    for (char& c : random)
        c = char(generator.bounded(256));
    QTest::newRow("random bytes") << random;
    QTest::newRow("nul bytes") << QByteArray(100, '\0');
    // A section without its closing bracket, a lone bracket, an empty section name and lines with
    // no key name.
    QTest::newRow("broken section") << QByteArray("[abc\r\nk=v\r\n]\r\n=\r\n[]\r\n=x\r\n");
    // 0xFF cannot start a GBK character, and 0x81 starts one that the line break cuts off.
    QTest::newRow("invalid GBK") << QByteArray("[s]\r\nk=\xFF\xFE\x81\r\n");
}

void TestIniFile::garbageFiles() {
    QFETCH(QByteArray, bytes);
    QVERIFY(writeFileBytes(m_path, bytes));
    QCOMPARE(IniFile::read(m_path, QStringLiteral("none"), QStringLiteral("k"), QStringLiteral("d")),
             QStringLiteral("d"));
    // The result is ignored on purpose: what damaged bytes read as is not fixed, only that the
    // call returns.
    IniFile::read(m_path, QStringLiteral("s"), QStringLiteral("k"));
    // A key can still be written and read back.
    QVERIFY(IniFile::write(m_path, QStringLiteral("新"), QStringLiteral("键"), QStringLiteral("值")));
    QCOMPARE(IniFile::read(m_path, QStringLiteral("新"), QStringLiteral("键")), QStringLiteral("值"));
}

void TestIniFile::longValueCutToBuffer() {
    const QString value(100 * 1024, QLatin1Char('x'));
    QVERIFY(IniFile::write(m_path, QStringLiteral("s"), QStringLiteral("k"), value));
    QVERIFY(IniFile::write(m_path, QStringLiteral("s"), QStringLiteral("next"), QStringLiteral("1")));
    // One byte of the buffer is not available to the value, so 102400 letters come back as 10239.
    QCOMPARE(IniFile::read(m_path, QStringLiteral("s"), QStringLiteral("k")),
             QString(IniFile::kValueBufferBytes - 1, QLatin1Char('x')));
    // The cut must not make the rest of the long line look like a line of its own or hide the key
    // after it.
    QCOMPARE(IniFile::read(m_path, QStringLiteral("s"), QStringLiteral("next")), QStringLiteral("1"));
    // The buffer holds 10239 bytes: a Chinese character that does not fit whole is left out.
    QVERIFY(IniFile::write(m_path, QStringLiteral("s"), QStringLiteral("k"), QString(6000, QChar(0x4E2D))));
    // 6000 characters of two bytes need 12000 bytes. 5119 of them fill 10238, and the one byte
    // left over cannot hold half a character.
    QCOMPARE(IniFile::read(m_path, QStringLiteral("s"), QStringLiteral("k")), QString(5119, QChar(0x4E2D)));
}

void TestIniFile::manyLines() {
    QByteArray data("[s]\r\n");
    for (int i = 0; i < 100000; ++i)
        data += "key" + QByteArray::number(i) + '=' + QByteArray::number(i * 7) + "\r\n";
    // The file is built directly, because a write through IniFile for each of the 100000 keys
    // would be far slower.
    QVERIFY(writeFileBytes(m_path, data));
    IniFile ini(m_path);
    QCOMPARE(ini.value(QStringLiteral("s"), QStringLiteral("key0")), QStringLiteral("0"));
    QCOMPARE(ini.value(QStringLiteral("s"), QStringLiteral("key99999")), QStringLiteral("699993"));
    // setValue on the loaded object also updates the file: the static reads that follow see the
    // change, and the neighbour key50001 keeps 50001 * 7 = 350007.
    QVERIFY(ini.setValue(QStringLiteral("s"), QStringLiteral("key50000"), QStringLiteral("changed")));
    QCOMPARE(IniFile::read(m_path, QStringLiteral("s"), QStringLiteral("key50000")), QStringLiteral("changed"));
    QCOMPARE(IniFile::read(m_path, QStringLiteral("s"), QStringLiteral("key50001")), QStringLiteral("350007"));
    // The old value 350000 has 6 digits and "changed" has 7 letters, so the file grows by exactly
    // one byte and no other line is lost.
    QCOMPARE(readFileBytes(m_path).size(), data.size() - 6 + 7);
}

void TestIniFile::settingsDefaults() {
    TestApp app;
    AppState& state = app.state();
    // Values that differ from the defaults come first, so a field that readAllSettings skipped
    // would show up below.
    state.gridRows = 1;
    state.loadMode = state.closeMode = state.timeMode = QStringLiteral("x");
    state.backupOnClose = QStringLiteral("否");
    state.rowTextColour = state.rowBackColour = 5;
    state.keepBackups = 3;
    Settings::readAllSettings(state);
    QCOMPARE(state.gridRows, 50);
    QCOMPARE(state.keepBackups, 20);
    QCOMPARE(state.loadMode, QStringLiteral("b"));
    QCOMPARE(state.loadModeAfterAdd, QStringLiteral("bb"));
    QCOMPARE(state.protectModify, QStringLiteral("否"));
    QCOMPARE(state.protectPrint, QStringLiteral("否"));
    QCOMPARE(state.closeMode, QString());
    QCOMPARE(state.backupOnClose, QStringLiteral("是"));
    QCOMPARE(state.printMode, QStringLiteral("a"));
    QCOMPARE(state.timeMode, QStringLiteral("a"));
    QCOMPARE(state.rowTextColour, -1);
    QCOMPARE(state.rowBackColour, -1);
    QCOMPARE(state.colouringMode, 0);
    QCOMPARE(state.logEnabled, QStringLiteral("否"));
    // With no folder configured, backups go to data_bak under the run folder.
    QCOMPARE(Settings::backupDir(state), app.runDir() + QStringLiteral("/data_bak"));
}

void TestIniFile::settingsValues() {
    TestApp app;
    AppState& state = app.state();
    // A present but unusable number does not bring back the default: abc gives 0 rows, not 50.
    // Leading digits count, so 12abc gives 12.
    QVERIFY(Settings::writeSetting(state, Settings::kGridRows, QStringLiteral("abc")));
    QVERIFY(Settings::writeSetting(state, Settings::kRowTextColour, QStringLiteral("255")));
    QVERIFY(Settings::writeSetting(state, Settings::kRowBackColour, QStringLiteral("12abc")));
    QVERIFY(Settings::writeSetting(state, Settings::kColouringMode, QStringLiteral("xyz")));
    QVERIFY(Settings::writeSetting(state, Settings::kCloseMode, QString()));
    QVERIFY(Settings::writeSetting(state, Settings::kProtectDelete, QStringLiteral("是")));
    // Here an empty text does act like a missing one: backupDir() falls back to the same folder as
    // in settingsDefaults().
    QVERIFY(Settings::writeSetting(state, Settings::kBackupDir, QString()));
    Settings::readAllSettings(state);
    QCOMPARE(state.gridRows, 0);
    QCOMPARE(state.rowTextColour, 255);
    QCOMPARE(state.rowBackColour, 12);
    QCOMPARE(state.colouringMode, 0);
    QCOMPARE(state.closeMode, QString());
    QVERIFY(isOn(state.protectDelete));
    QVERIFY(!isOn(state.protectModify));
    QCOMPARE(Settings::backupDir(state), app.runDir() + QStringLiteral("/data_bak"));
    // Leading spaces are skipped and a sign is accepted.
    QCOMPARE(Settings::readInteger(QStringLiteral(" -1")), -1);

    // A count of backups to keep below 0 or not a number keeps them all.
    for (const auto& [text, keep] : {std::pair{"7", 7}, {"0", 0}, {"-3", 0}, {"abc", 0}, {"", 0}}) {
        // Each round overwrites the same key. The empty text gives 0 and not the default of 20,
        // because an empty value is not a missing one.
        QVERIFY(Settings::writeSetting(state, Settings::kKeepBackups, QString::fromLatin1(text)));
        Settings::readAllSettings(state);
        QCOMPARE(state.keepBackups, keep);
    }
    // A number too large for int stops at the upper limit instead of wrapping round.
    QCOMPARE(Settings::readInteger(QStringLiteral("99999999999")), INT_MAX);
}

// Runs without a GUI application, as no test here creates a widget.
QTEST_GUILESS_MAIN(TestIniFile)
#include "TestIniFile.moc"
