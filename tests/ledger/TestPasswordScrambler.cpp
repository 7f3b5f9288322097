/*
 * Checks that a password scrambled into letters and digits comes back unchanged, and that values
 * the scrambler did not write decode to question marks instead of failing. A password is taken as
 * its GBK bytes, each written as two characters of ScrambleAlphabet with a random draw involved,
 * so the tests compare lengths, character sets and decoded text, not fixed scrambled strings. The
 * _data functions supply the rows for roundTrip() and foreignValues().
 */
#include "ledger/PasswordScrambler.h"
#include "storage/Gbk.h"

#include <QSet>
#include <QtTest>

class TestPasswordScrambler : public QObject {
    Q_OBJECT
private slots:
    void alphabetIsAPermutation();
    void roundTrip_data();
    void roundTrip();
    void outsideGbkBecomesQuestionMark();
    void outputVaries();
    void foreignValues_data();
    void foreignValues();
};

void TestPasswordScrambler::alphabetIsAPermutation() {
    const QByteArray alphabet(ScrambleAlphabet);
    QCOMPARE(alphabet.size(), 62);
    QByteArray sorted = alphabet;
    std::sort(sorted.begin(), sorted.end());
    // Sorted by code, digits come before capitals and capitals before small letters. With 62
    // places, a repeated character would push another one out, and a character could no longer be
    // traced back to one position.
    QCOMPARE(sorted, QByteArray("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
}

void TestPasswordScrambler::roundTrip_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("digits") << QStringLiteral("123456");
    QTest::newRow("one char") << QStringLiteral("a");
    QTest::newRow("chinese") << QStringLiteral("中文密码");
    QTest::newRow("mixed") << QStringLiteral("abc记账123");
    QTest::newRow("apostrophe and quote") << QStringLiteral("it's \"x\"");
    QTest::newRow("punctuation") << QStringLiteral("~!@#$%^&*()_+-=[]{};:,./<>?\\|");
    QTest::newRow("full-width") << QStringLiteral("ＡＢ，。");
    QTest::newRow("low and high lead bytes") << QStringLiteral("丂齄"); // 81 40, F7 FE
    QTest::newRow("empty") << QString();
}

void TestPasswordScrambler::roundTrip() {
    QFETCH(QString, password);
    // r is random: repeat so that many draws go through the inverse.
    for (int i = 0; i < 50; ++i) {
        const QString scrambled = scramblePassword(password);
        // Two characters for each GBK byte: "abc记账123" has 3 + 4 + 3 = 10 bytes and gives 20
        // characters; the empty password gives none.
        QCOMPARE(scrambled.size(), 2 * Gbk::byteLength(password));
        for (const QChar c : scrambled)
            QVERIFY2(QByteArray(ScrambleAlphabet).contains(char(c.unicode())), qPrintable(scrambled));
        QCOMPARE(unscramblePassword(scrambled), password);
    }
}

void TestPasswordScrambler::outsideGbkBecomesQuestionMark() {
    // The emoji takes two UTF-16 units but becomes a single question mark, so three bytes and six
    // characters are left.
    const QString scrambled = scramblePassword(QStringLiteral("a😀b"));
    QCOMPARE(scrambled.size(), 6);
    QCOMPARE(unscramblePassword(scrambled), QStringLiteral("a?b"));
}

void TestPasswordScrambler::outputVaries() {
    QSet<QString> seen;
    for (int i = 0; i < 20; ++i)
        seen.insert(scramblePassword(QStringLiteral("password")));
    QVERIFY(seen.size() > 1);
}

void TestPasswordScrambler::foreignValues_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    // The second character of a pair holds at most position 37; beyond that the pair is no byte.
    const QChar first = QLatin1Char(ScrambleAlphabet[0]);
    const QChar last = QLatin1Char(ScrambleAlphabet[61]);
    // Four characters decode to "ab"; the fifth has no partner and becomes one question mark.
    QTest::newRow("odd length") << scramblePassword(QStringLiteral("ab")) + first << QStringLiteral("ab?");
    QTest::newRow("outside alphabet") << QStringLiteral("#$") << QStringLiteral("?");
    QTest::newRow("chinese characters") << QStringLiteral("密码") << QStringLiteral("?");
    QTest::newRow("pair beyond a byte") << QString(last) + last << QStringLiteral("?");
    QTest::newRow("single character") << QString(first) << QStringLiteral("?");
}

void TestPasswordScrambler::foreignValues() {
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(unscramblePassword(value), expected);
}

QTEST_GUILESS_MAIN(TestPasswordScrambler)
#include "TestPasswordScrambler.moc"
