/*
 * Checks the small conversions under the storage layer against literal results: date and time
 * texts, day numbers, GBK bytes, password digests, number texts and the cleaning of choice lists.
 * Most tests are a table of rows and a short function that feeds one row to the function under
 * test; inverse functions are also run there and back. The fast amount writer is compared with the
 * text function on many generated values. The last test follows prepared statements through reuse,
 * a schema change and the closing of their database.
 */
#include "storage/ChoiceList.h"
#include "storage/Database.h"
#include "storage/DateTimeText.h"
#include "storage/EngineAccess.h"
#include "storage/Gbk.h"
#include "storage/NumberText.h"
#include "storage/PasswordDigest.h"
#include "support/TestApp.h"
#include "support/TestFiles.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>

// Several tests bear the name of the function they check. Inside the class the plain name finds
// the test method, hence the leading :: in those calls.
class TestStorageHelpers : public QObject {
    Q_OBJECT
private slots:
    void dateTimeText();
    void weekdayNames_data();
    void weekdayNames();
    void textBefore_data();
    void textBefore();
    void clampDateTime_data();
    void clampDateTime();
    void oleDays_data();
    void oleDays();
    void passwordDigest_data();
    void passwordDigest();
    void gbk_data();
    void gbk();
    void gbkInvalidBytes();
    void amountText_data();
    void amountText();
    void putAmountTextMatchesAmountText();
    void putIntegerDigits();
    void totalsNumberText_data();
    void totalsNumberText();
    void firstCleaning_data();
    void firstCleaning();
    void secondCleaning_data();
    void secondCleaning();
    void readChoiceList();
    void cachedQueries();
};

void TestStorageHelpers::dateTimeText() {
    const QDateTime t(QDate(2024, 3, 5), QTime(8, 7, 9));
    QCOMPARE(formatDateTime(t), QStringLiteral("2024-03-05 08:07:09"));
    QCOMPARE(formatDate(t), QStringLiteral("2024-03-05"));
    QCOMPARE(formatBackupStamp(t), QStringLiteral("20240305_080709"));
    // The two bounds are texts of full length with both ends inside the day, fit for a comparison
    // of strings.
    QCOMPARE(dayStart(t.date()), QStringLiteral("2024-03-05 00:00:00"));
    QCOMPARE(dayEnd(t.date()), QStringLiteral("2024-03-05 23:59:59"));
    QCOMPARE(parseDateTime(QStringLiteral("2024-03-05 08:07:09")), t);
    // A date alone is read as midnight.
    QCOMPARE(parseDateTime(QStringLiteral("2024-03-05")), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    QVERIFY(!parseDateTime(QStringLiteral("2024-13-05")).isValid());
    QVERIFY(!parseDateTime(QStringLiteral("yesterday")).isValid());
    // Text order is time order, also around the day boundary.
    QVERIFY(dayEnd(QDate(2024, 3, 5)) < QStringLiteral("2024-03-06 00:00:00"));
    // The leading zero matters here: "9:59:59" would sort after "10:00:00", while "09:59:59" sorts
    // before it.
    QVERIFY(formatDateTime(QDateTime(QDate(2024, 3, 5), QTime(9, 59, 59))) <
            formatDateTime(QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0))));
}

// Sunday the 3rd and Saturday the 9th are the two ends of one week, where a shifted start of the
// week would show.
void TestStorageHelpers::weekdayNames_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("name");
    QTest::newRow("sunday") << QDate(2024, 3, 3) << QStringLiteral("星期日");
    QTest::newRow("monday") << QDate(2024, 3, 4) << QStringLiteral("星期一");
    QTest::newRow("saturday") << QDate(2024, 3, 9) << QStringLiteral("星期六");
    QTest::newRow("leap day") << QDate(2024, 2, 29) << QStringLiteral("星期四");
}

void TestStorageHelpers::weekdayNames() {
    QFETCH(QDate, date);
    QFETCH(QString, name);
    QCOMPARE(weekdayName(date), name);
    // The overload for a date with time must still name the same day in its last second.
    QCOMPARE(weekdayName(QDateTime(date, QTime(23, 59, 59))), name);
}

void TestStorageHelpers::textBefore_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("result");
    QTest::newRow("date part") << QStringLiteral("2024-03-05 08:07:09") << QStringLiteral(" ")
                               << QStringLiteral("2024-03-05");
    QTest::newRow("first occurrence") << QStringLiteral("a b c") << QStringLiteral(" ") << QStringLiteral("a");
    // A missing separator gives empty text, not the whole text, so the result looks the same as
    // for a separator at the start.
    QTest::newRow("missing") << QStringLiteral("2024-03-05") << QStringLiteral(" ") << QString();
    QTest::newRow("at the start") << QStringLiteral(" x") << QStringLiteral(" ") << QString();
    QTest::newRow("case-sensitive") << QStringLiteral("aXb") << QStringLiteral("x") << QString();
    QTest::newRow("longer separator") << QStringLiteral("元，改成") << QStringLiteral("，改") << QStringLiteral("元");
}

void TestStorageHelpers::textBefore() {
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(QString, result);
    QCOMPARE(::textBefore(text, separator), result);
}

// The limits are the day numbers of 0100-01-01 and 9999-12-31, as the rows of oleDays_data() show.
void TestStorageHelpers::clampDateTime_data() {
    QTest::addColumn<double>("days");
    QTest::addColumn<double>("clamped");
    QTest::newRow("inside") << 45356.5 << 45356.5;
    QTest::newRow("lowest") << -657434.0 << -657434.0;
    QTest::newRow("below") << -1e9 << -657434.0;
    QTest::newRow("highest") << 2958465.0 << 2958465.0;
    // Half a day past the upper limit is noon of the last day; it falls back to that day's
    // midnight.
    QTest::newRow("above") << 2958465.5 << 2958465.0;
    QTest::newRow("infinity") << HUGE_VAL << 2958465.0;
}

void TestStorageHelpers::clampDateTime() {
    QFETCH(double, days);
    QFETCH(double, clamped);
    QCOMPARE(::clampDateTime(days), clamped);
}

// Day 0 is 1899-12-30, and the fraction is the time of day.
void TestStorageHelpers::oleDays_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<double>("days");
    QTest::newRow("epoch") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 0.0;
    QTest::newRow("noon") << QDateTime(QDate(2024, 3, 5), QTime(12, 0)) << 45356.5;
    // Before the epoch only the whole part is negative, and the fraction still counts forward from
    // midnight: 06:00 on day -1 is -1.25, where plain subtraction would give -0.75.
    QTest::newRow("before the epoch") << QDateTime(QDate(1899, 12, 29), QTime(6, 0)) << -1.25;
    QTest::newRow("first day") << QDateTime(QDate(100, 1, 1), QTime(0, 0)) << -657434.0;
    QTest::newRow("last day") << QDateTime(QDate(9999, 12, 31), QTime(0, 0)) << 2958465.0;
    // The fraction is just below 1; careless rounding on the way back would land on another second
    // or on the next day.
    QTest::newRow("last second") << QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59)) << 45356.0 + 86399.0 / 86400.0;
}

void TestStorageHelpers::oleDays() {
    QFETCH(QDateTime, time);
    QFETCH(double, days);
    // The tolerance of 1e-9 days is less than a tenth of a millisecond. The way back to a date is
    // compared exactly.
    QVERIFY(qAbs(toOleDays(time) - days) < 1e-9);
    QCOMPARE(fromOleDays(days), time);
    QCOMPARE(fromOleDays(toOleDays(time)), time);
}

void TestStorageHelpers::passwordDigest_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("digest");
    QTest::newRow("abc") << QStringLiteral("abc") << QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
    // An empty password has a digest as well, the MD5 of no bytes, and not an empty text.
    QTest::newRow("empty") << QString() << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
    // MD5 of the GBK bytes D6 D0 CE C4, not of the UTF-8 bytes.
    QTest::newRow("chinese") << QStringLiteral("中文") << QStringLiteral("bcce109775e8e1972e9f5fcda3e12895");
    QTest::newRow("mixed") << QStringLiteral("密码123") << QStringLiteral("023b1f07f0a78fc82f15fc1cebe93524");
}

void TestStorageHelpers::passwordDigest() {
    QFETCH(QString, password);
    QFETCH(QString, digest);
    QCOMPARE(::passwordDigest(password), digest);
}

void TestStorageHelpers::gbk_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << QStringLiteral("abc") << QByteArray("abc");
    QTest::newRow("chinese") << QStringLiteral("中文") << QByteArray("\xD6\xD0\xCE\xC4");
    QTest::newRow("mixed") << QStringLiteral("a中") << QByteArray("a\xD6\xD0");
    QTest::newRow("full-width space") << QStringLiteral("\u3000") << QByteArray("\xA1\xA1");
    QTest::newRow("full-width letters") << QStringLiteral("ＡＢ") << QByteArray("\xA3\xC1\xA3\xC2");
    // The second byte, 0x40, is an @ in ASCII. Decoding must take it together with the byte before
    // it.
    QTest::newRow("GBK extension") << QStringLiteral("丂") << QByteArray("\x81\x40");
    // The emoji is two UTF-16 units but becomes a single question mark, so the length is 3 bytes.
    QTest::newRow("outside GBK") << QStringLiteral("a😀b") << QByteArray("a?b");
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestStorageHelpers::gbk() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Gbk::encode(text), bytes);
    QCOMPARE(Gbk::byteLength(text), bytes.size());
    // A question mark here stands for a character GBK lacks, which cannot be brought back, so the
    // return trip is left out for that row.
    if (!bytes.contains('?'))
        QCOMPARE(Gbk::decode(bytes), text);
}

void TestStorageHelpers::gbkInvalidBytes() {
    // 0xFF starts no GBK character, and 0x81 starts one whose second byte is missing at the end.
    // The letter between them must survive. The literal is split because "\xFFb" would be read as
    // one longer hex escape.
    const QString decoded = Gbk::decode(QByteArray("a\xFF"
                                                   "b\x81",
                                                   4));
    QVERIFY(decoded.startsWith(QLatin1Char('a')));
    QVERIFY(decoded.contains(QLatin1Char('b')));
    QVERIFY(decoded.contains(QChar(0xFFFD)));
    // One two-byte character 100000 times, so that a limit or a block border inside the conversion
    // would show.
    const QString long_ = QString(100000, QChar(0x4E2D));
    QCOMPARE(Gbk::byteLength(long_), 200000);
    QCOMPARE(Gbk::decode(Gbk::encode(long_)), long_);
}

void TestStorageHelpers::amountText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("100") << 100.0 << QStringLiteral("100");
    QTest::newRow("12.5") << 12.5 << QStringLiteral("12.5");
    QTest::newRow("0") << 0.0 << QStringLiteral("0");
    QTest::newRow("negative") << -35.2 << QStringLiteral("-35.2");
    // 0.1 + 0.2 is slightly more than 0.3 in binary; cutting to 13 significant digits removes the
    // tail.
    QTest::newRow("binary tail") << 0.1 + 0.2 << QStringLiteral("0.3");
    QTest::newRow("13 digits") << 1.0 / 3.0 << QStringLiteral("0.3333333333333");
    QTest::newRow("large") << 123456789012.5 << QStringLiteral("123456789012.5");
    QTest::newRow("one cent") << 0.01 << QStringLiteral("0.01");
    QTest::newRow("five cents") << -0.05 << QStringLiteral("-0.05");
    // Eleven digits before the point and two after it use up the 13 digits. From 10^11 on, cents
    // no longer fit.
    QTest::newRow("largest whole cents") << 99999999999.99 << QStringLiteral("99999999999.99");
    QTest::newRow("10^11") << 1e11 << QStringLiteral("100000000000");
    QTest::newRow("tiny") << 1e-11 << QStringLiteral("1e-11");
    QTest::newRow("huge") << 2e15 << QStringLiteral("2e+15");
}

// Checks both forms, the one that returns a text and the one that writes into a buffer of the
// caller.
void TestStorageHelpers::amountText() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(::amountText(value), text);
    char bytes[kMaxAmountTextBytes];
    // The marks make stray writes visible. They also show that no terminating zero is added: the
    // returned end is the only sign of the length.
    std::fill(std::begin(bytes), std::end(bytes), '#');
    const char* end = ::putAmountText(bytes, value);
    QCOMPARE(QByteArray(bytes, end - bytes), text.toLatin1());
    // Nothing is written past the text: "12.5" leaves no "0" behind it.
    QCOMPARE(QByteArray(end, std::end(bytes) - end), QByteArray(std::end(bytes) - end, '#'));
}

void TestStorageHelpers::putAmountTextMatchesAmountText() {
    // A fixed seed gives the same values in each run, so a failure can be repeated.
    QRandomGenerator rng(7);
    for (int i = 0; i < 200000; ++i) {
        double value = 0;
        switch (i % 4) {
        case 0: // whole cents of every size
            // i is a multiple of 4 here, so the shift runs 0, 4, up to 40 and the amounts stay
            // below 2^40 cents, about 1.1e10.
            value = double(qint64(rng.bounded(quint64(1) << (i % 44)))) / 100.0;
            break;
        case 1: // a sum of cents with its binary tail
            value = double(rng.bounded(100000)) / 100.0 + double(rng.bounded(100000)) / 100.0 - 0.07;
            break;
        case 2:
            // Powers from 10^-12 to 10^15, the upper bound being excluded, reach the texts with an
            // exponent at both ends.
            value = rng.generateDouble() * std::pow(10.0, double(rng.bounded(-12, 16)));
            break;
        default: // near the bound of the direct way
            // Goes from 5.00 below 10^11 to 4.99 above it, so both sides of the bound are met.
            value = 1e11 + double(rng.bounded(-500, 500)) / 100.0;
            break;
        }
        // 3 and 4 share no factor, so the four kinds of value all get both signs. At i = 0 the
        // value is negative zero, on which the two functions must agree as well.
        if (i % 3 == 0)
            value = -value;
        char buffer[kMaxAmountTextBytes];
        const QByteArray bytes(buffer, ::putAmountText(buffer, value) - buffer);
        // Compared by hand so that the message can give the value with 17 digits, enough to
        // identify the double exactly.
        if (bytes != ::amountText(value).toLatin1())
            QFAIL(qPrintable(QStringLiteral("%1: %2 against %3")
                                 .arg(value, 0, 'g', 17)
                                 .arg(QString::fromLatin1(bytes), ::amountText(value))));
    }
}

void TestStorageHelpers::putIntegerDigits() {
    // The values lie around changes in the number of digits. The smallest qint64 is a case of its
    // own, since its magnitude does not fit into a qint64 and cannot simply be negated.
    const QList<qint64> values = {0,
                                  7,
                                  9,
                                  10,
                                  99,
                                  100,
                                  101,
                                  999,
                                  1000,
                                  12345,
                                  -1,
                                  -10,
                                  -100,
                                  1000000,
                                  999999999,
                                  1000000000,
                                  1234567890123456789,
                                  std::numeric_limits<qint64>::max(),
                                  std::numeric_limits<qint64>::min()};
    for (const qint64 value : values) {
        // The longest text, that of the smallest value, has 20 characters with its sign.
        char buffer[24];
        QCOMPARE(QByteArray(buffer, ::putInteger(buffer, value) - buffer), QByteArray::number(value));
    }
}

void TestStorageHelpers::totalsNumberText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("1234.5") << 1234.5 << QStringLiteral("1234.50");
    QTest::newRow("-35.2") << -35.2 << QStringLiteral("-35.20");
    QTest::newRow("0") << 0.0 << QStringLiteral("0.00");
    // Rounds to zero and must then lose its minus sign.
    QTest::newRow("tiny negative") << -0.001 << QStringLiteral("0.00");
    QTest::newRow("no grouping") << 1234567.891 << QStringLiteral("1234567.89");
    // 2.675 is stored slightly below the half and could round down to 2.67; the small addition
    // lifts it clearly above.
    QTest::newRow("rounds") << 2.675 + 1e-9 << QStringLiteral("2.68");
}

void TestStorageHelpers::totalsNumberText() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(::totalsNumberText(value), text);
}

// Works on the text as a whole: tabs go, runs of one line-break character shrink to one, and
// blanks at both ends go, the full-width space included.
void TestStorageHelpers::firstCleaning_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("tab removed") << QStringLiteral("早\t餐") << QStringLiteral("早餐");
    QTest::newRow("LF runs") << QStringLiteral("a\n\n\n\nb") << QStringLiteral("a\nb");
    QTest::newRow("CR runs") << QStringLiteral("a\r\r\rb") << QStringLiteral("a\rb");
    // No two equal characters stand side by side in CR LF CR LF, so the blank line stays;
    // secondCleaning() is the one that removes it.
    QTest::newRow("CR LF blank line kept") << QStringLiteral("a\r\n\r\nb") << QStringLiteral("a\r\n\r\nb");
    QTest::newRow("outer blanks") << QStringLiteral(" \u3000a b\u3000 ") << QStringLiteral("a b");
    // Replacing pairs in a single pass would leave 512 line feeds; the run has to shrink down to
    // one.
    QTest::newRow("1024 LFs") << QStringLiteral("a") + QString(1024, QLatin1Char('\n')) + QStringLiteral("b")
                              << QStringLiteral("a\nb");
}

void TestStorageHelpers::firstCleaning() {
    QFETCH(QString, text);
    QFETCH(QString, cleaned);
    QCOMPARE(ChoiceList::firstCleaning(text), cleaned);
}

// Works line by line: empty lines and later repeats go, and the first occurrence keeps its place.
void TestStorageHelpers::secondCleaning_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("empty and repeated") << QStringLiteral("餐饮\r\n\r\n交通\r\n餐饮") << QStringLiteral("餐饮\r\n交通");
    // The second line is contained in the first without being equal to it. A search for the text
    // instead of the line would drop it.
    QTest::newRow("only equal lines") << QStringLiteral("餐饮费\r\n餐饮") << QStringLiteral("餐饮费\r\n餐饮");
    // Only the ends of the whole text are trimmed: " b " keeps its spaces, the last line loses its
    // own.
    QTest::newRow("inner line spaces kept") << QStringLiteral("a\r\n b \r\nc ") << QStringLiteral("a\r\n b \r\nc");
    QTest::newRow("empty") << QString() << QString();
}

void TestStorageHelpers::secondCleaning() {
    QFETCH(QString, text);
    QFETCH(QString, cleaned);
    QCOMPARE(ChoiceList::secondCleaning(text), cleaned);
}

// Before the file is written the list is empty. Reading decodes GBK and leaves out empty lines,
// but keeps repeats and the spaces around a line, unlike the two cleanings.
void TestStorageHelpers::readChoiceList() {
    TestApp app;
    QCOMPARE(::readChoiceList(app.state(), ChoiceList::kRemarks), QStringList());
    QVERIFY(writeFileBytes(ChoiceList::filePath(app.state(), ChoiceList::kRemarks),
                           Gbk::encode(QStringLiteral("早餐\r\n\r\n 午餐 \r\n早餐\r\n"))));
    QCOMPARE(::readChoiceList(app.state(), ChoiceList::kRemarks),
             (QStringList{QStringLiteral("早餐"), QStringLiteral(" 午餐 "), QStringLiteral("早餐")}));
}

// A statement kept prepared between uses: bound anew each time, read from its first row again, and
// safe to end after its connection closed.
void TestStorageHelpers::cachedQueries() {
    QTemporaryDir dir;
    Database db;
    QVERIFY(db.openOrCreate(dir.filePath(QStringLiteral("cache.db"))));
    QVERIFY(db.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)")));
    for (int i = 1; i <= 5; ++i)
        QVERIFY(db.exec(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {QStringLiteral("v%1").arg(i)}));
    const QString sql = QStringLiteral("SELECT id, v FROM t WHERE id >= ? ORDER BY id");
    // Reads at most upTo ids and then lets the query go, possibly in the middle of its rows. The
    // next call with the same text must start over with its own value.
    const auto ids = [&db, &sql](qint64 from, int upTo) {
        QList<qint64> read;
        Query q = db.cachedQuery(sql, {from});
        while (read.size() < upTo && q.next())
            read.append(q.integer(0));
        return read;
    };
    QCOMPARE(ids(2, 10), (QList<qint64>{2, 3, 4, 5}));
    QCOMPARE(ids(4, 1), (QList<qint64>{4})); // left after one row
    QCOMPARE(ids(1, 10), (QList<qint64>{1, 2, 3, 4, 5}));
    sqlite3_stmt* kept = nullptr;
    {
        Query a = db.cachedQuery(sql, {3});
        // The same statement asked for while the first is out: a statement of its own. It ends
        // first and is kept; the other one then finds its place taken.
        Query b = db.cachedQuery(sql, {5});
        // Serves only for comparing addresses further down, to tell whether a statement was
        // reused.
        kept = EngineAccess::statement(b);
        QVERIFY(EngineAccess::statement(b) != EngineAccess::statement(a));
        // Both are stepped before either is read, so a shared position or shared values would show
        // in the ids.
        QVERIFY(a.next() && b.next());
        QCOMPARE(a.integer(0), 3);
        QCOMPARE(b.integer(0), 5);
        QVERIFY(!b.next());
    }
    {
        Query again = db.cachedQuery(sql, {1});
        QCOMPARE(EngineAccess::statement(again), kept); // not prepared anew
        QVERIFY(again.next());
    }
    {
        // The values bound before are gone: nothing is >= NULL.
        Query unbound = db.cachedQuery(sql);
        QCOMPARE(EngineAccess::statement(unbound), kept);
        // Had the 1 of the block before stayed bound, the first of five rows would come back here.
        QVERIFY(unbound.ok() && !unbound.next());
    }
    // A change of the table's schema is taken up by the kept statement.
    QVERIFY(db.exec(QStringLiteral("ALTER TABLE t ADD COLUMN w TEXT")));
    QCOMPARE(ids(5, 10), (QList<qint64>{5}));
    // A statement that cannot be prepared yields a query whose ok() is false.
    QVERIFY(!db.cachedQuery(QStringLiteral("SELECT nothing FROM nowhere")).ok());

    // Still in the middle of its rows when the database closes. It is declared after db, so it is
    // destroyed after close() but before the Database object itself.
    Query outliving = db.cachedQuery(sql, {1});
    QVERIFY(outliving.next());
    db.close();
    QVERIFY(!db.cachedQuery(sql, {1}).ok());
}

QTEST_GUILESS_MAIN(TestStorageHelpers)
#include "TestStorageHelpers.moc"
