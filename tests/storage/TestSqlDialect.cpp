/*
 * Puts SQL fragments from the dialect into whole statements, runs them on a SQLite file in a
 * temporary directory and compares rows, query plans and ids with literal expectations. init()
 * builds the words table with its index before a test runs and cleanup() closes and deletes the
 * file, so a test may add tables or rows without touching the next one. The data functions run
 * before init(), while the database is not open, and hand over fragments as text that found() or
 * the test later completes with a bound value.
 */
#include "admin/LogQuery.h"
#include "storage/Database.h"
#include "storage/SqlDialect.h"

#include <QTemporaryDir>
#include <QtTest>

// Each piece of the dialect run against a real file: the rows a condition finds, the plan a hint
// makes, the tables the probe lists, the id an INSERT gives.
class TestSqlDialect : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void conditions_data();
    void conditions();
    void unindexedReadsTheTable_data();
    void unindexedReadsTheTable();
    void tableNames();
    void returningId();

private:
    // The words of the rows the condition finds, in id order.
    QStringList found(const QString& condition, const QVariant& value);

    // Shared by the whole run. Declared before m_db, so the directory is removed only after the
    // database object is destroyed.
    QTemporaryDir m_dir;
    Database m_db;
};

namespace {

// One row each; NULL finds nothing, and nothing finds NULL.
const QVariantList kWords = {QStringLiteral("50%off"),
                             QStringLiteral("50 off"),
                             QStringLiteral("a_b"),
                             QStringLiteral("axb"),
                             QStringLiteral("C:\\dir"),
                             QStringLiteral("ABC"),
                             QStringLiteral("abc"),
                             QStringLiteral("Ａ"),
                             QStringLiteral("ａ"),
                             QStringLiteral("It's"),
                             QVariant()};

} // namespace

// Qt Test calls this again for each data row, too. The table starts empty, so the ids follow the
// order of kWords, 1 for "50%off" up to 11 for the NULL; later tests count on these numbers.
void TestSqlDialect::init() {
    QVERIFY(m_dir.isValid());
    QVERIFY(m_db.openOrCreate(m_dir.filePath(QStringLiteral("dialect.db"))));
    QVERIFY(m_db.exec(QStringLiteral("CREATE TABLE words (id INTEGER PRIMARY KEY, word TEXT)")));
    // unindexedReadsTheTable() looks for this index by its name in the plan.
    QVERIFY(m_db.exec(QStringLiteral("CREATE INDEX words_word ON words (word)")));
    Transaction transaction(m_db);
    for (const QVariant& word : kWords)
        QVERIFY(m_db.exec(QStringLiteral("INSERT INTO words (word) VALUES (?)"), {word}));
    QVERIFY(transaction.commit());
}

// Closes first, since some systems refuse to delete an open file. A file left behind would make
// the next CREATE TABLE words fail.
void TestSqlDialect::cleanup() {
    m_db.close();
    QFile::remove(m_dir.filePath(QStringLiteral("dialect.db")));
}

// The condition goes into the statement as text and must hold one placeholder for the value. A
// failed read also ends the loop, so ok() is asked afterwards; the lone word "failed" is not among
// the stored words and cannot pass for an empty result.
QStringList TestSqlDialect::found(const QString& condition, const QVariant& value) {
    QStringList words;
    Query q = m_db.query(QStringLiteral("SELECT word FROM words WHERE ") + condition + QStringLiteral(" ORDER BY id"),
                         {value});
    while (q.next())
        words << q.text(0);
    return q.ok() ? words : QStringList{QStringLiteral("failed")};
}

void TestSqlDialect::conditions_data() {
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QStringList>("words");

    // Called once for the whole table of rows, before the first init(). The fragments must
    // therefore not depend on an open connection.
    const SqlDialect d = m_db.dialect();
    const QString word = d.wordSearch(u"word");
    // wordSearch() takes its value from containsPattern(), and the two must agree on the escaping.
    // A % that kept its wildcard meaning would find the ten words that are not NULL instead of
    // one.
    QTest::newRow("word search: % is a percent sign")
        << word << QVariant(containsPattern(QStringLiteral("%"))) << QStringList{"50%off"};
    QTest::newRow("word search: _ is an underscore")
        << word << QVariant(containsPattern(QStringLiteral("_"))) << QStringList{"a_b"};
    QTest::newRow("word search: \\ is a backslash")
        << word << QVariant(containsPattern(QStringLiteral("\\d"))) << QStringList{"C:\\dir"};
    QTest::newRow("word search: ASCII letters in either case")
        << word << QVariant(containsPattern(QStringLiteral("aBc"))) << QStringList{"ABC", "abc"};
    // The wide capital is stored one row before the small one. Finding both would mean that case
    // is folded beyond ASCII.
    QTest::newRow("word search: wide letters only as they are")
        << word << QVariant(containsPattern(QStringLiteral("ａ"))) << QStringList{"ａ"};
    QTest::newRow("word search: an apostrophe is a value")
        << word << QVariant(containsPattern(QStringLiteral("'s"))) << QStringList{"It's"};
    // With a parameter of its own number, as a statement that binds one word to several columns.
    QTest::newRow("word search: numbered parameter")
        << d.wordSearch(u"word", u"?1") << QVariant(containsPattern(QStringLiteral("off")))
        << QStringList{"50%off", "50 off"};

    // Here the value is bound as typed, without containsPattern(), so % and _ keep their wildcard
    // meaning. The match may still lie anywhere in the word: \d finds C:\dir.
    const QString wildcard = d.wildcardSearch(u"word", false);
    QTest::newRow("wildcard search: _ stands for any letter")
        << wildcard << QVariant(QStringLiteral("a_b")) << QStringList{"a_b", "axb"};
    QTest::newRow("wildcard search: % stands for any text")
        << wildcard << QVariant(QStringLiteral("50%f")) << QStringList{"50%off", "50 off"};
    QTest::newRow("wildcard search: \\ is a backslash")
        << wildcard << QVariant(QStringLiteral("\\d")) << QStringList{"C:\\dir"};
    QTest::newRow("wildcard search: ASCII letters in either case")
        << wildcard << QVariant(QStringLiteral("abc")) << QStringList{"ABC", "abc"};
    // Four words hold a b in either case: a_b, axb, ABC and abc. Of the eleven rows six remain,
    // because the NULL row is not found by the negated condition either.
    QTest::newRow("wildcard search negated: the others, never NULL")
        << d.wildcardSearch(u"word", true) << QVariant(QStringLiteral("b"))
        << QStringList{"50%off", "50 off", "C:\\dir", "Ａ", "ａ", "It's"};

    // Takes the plain value like the wildcard search, but knows no wildcards and tells "bc" from
    // "BC", so ABC stays out.
    const QString contains = d.containsText(u"word");
    QTest::newRow("contains: letter case counts") << contains << QVariant(QStringLiteral("bc")) << QStringList{"abc"};
    QTest::newRow("contains: % is a percent sign")
        << contains << QVariant(QStringLiteral("%")) << QStringList{"50%off"};
    QTest::newRow("contains: _ is an underscore") << contains << QVariant(QStringLiteral("_")) << QStringList{"a_b"};
    QTest::newRow("contains: wide letters only as they are")
        << contains << QVariant(QStringLiteral("Ａ")) << QStringList{"Ａ"};
}

void TestSqlDialect::conditions() {
    QFETCH(QString, condition);
    QFETCH(QVariant, value);
    QFETCH(QStringList, words);
    QCOMPARE(found(condition, value), words);
}

void TestSqlDialect::unindexedReadsTheTable_data() {
    QTest::addColumn<bool>("tableHint");
    QTest::newRow("table") << true;
    QTest::newRow("column") << false;
}

// Tries both ways to keep the index out, one applied to the table name and one to the column, on
// the same lookup.
void TestSqlDialect::unindexedReadsTheTable() {
    QFETCH(bool, tableHint);
    const SqlDialect d = m_db.dialect();
    const QString sql =
        tableHint
            ? QStringLiteral("SELECT word FROM ") + d.unindexed(u"words") + QStringLiteral(" WHERE word = ?")
            : QStringLiteral("SELECT word FROM words WHERE ") + d.unindexedColumn(u"word") + QStringLiteral(" = ?");
    // SQLite describes the plan in the detail column, one row per step; the steps are joined so
    // that one search covers the whole plan.
    auto plan = [this](const QString& select) {
        Query q = m_db.query(QStringLiteral("EXPLAIN QUERY PLAN ") + select, {QStringLiteral("abc")});
        QString detail;
        while (q.next())
            detail += q.text(q.columnIndex("detail"));
        return detail;
    };
    // The same rows either way; only the plan differs.
    QVERIFY(plan(QStringLiteral("SELECT word FROM words WHERE word = ?")).contains(QStringLiteral("words_word")));
    // A step that uses an index says so with the word INDEX in capitals. The check before this one
    // shows that the plain statement does take the index; without it a missing INDEX would prove
    // nothing about the hint.
    QVERIFY2(!plan(sql).contains(QStringLiteral("INDEX")), qPrintable(plan(sql)));
    Query q = m_db.query(sql, {QStringLiteral("abc")});
    QVERIFY(q.next());
    QCOMPARE(q.text(0), QStringLiteral("abc"));
    // The equality tells abc from ABC, so one row is the whole result. ok() makes sure that the
    // reading ended there and did not fail.
    QVERIFY(!q.next() && q.ok());
}

// Neither the view nor the index words_word may be listed as a table.
void TestSqlDialect::tableNames() {
    QVERIFY(m_db.exec(QStringLiteral("CREATE TABLE other (x)")));
    QVERIFY(m_db.exec(QStringLiteral("CREATE VIEW notATable AS SELECT 1")));
    // Adding ORDER BY works only while the fragment is a complete SELECT with a column called name
    // and no ordering of its own.
    Query q = m_db.query(m_db.dialect().tableNames() + QStringLiteral(" ORDER BY name"));
    QStringList names;
    while (q.next())
        names << q.text(0);
    QCOMPARE(names, (QStringList{"other", "words"}));
    // As a subquery with its own name, the form the ledger check uses.
    Query counted = m_db.query(QStringLiteral("SELECT count(*) FROM (") + m_db.dialect().tableNames() +
                                   QStringLiteral(") AS tables WHERE name IN (?, ?)"),
                               {QStringLiteral("words"), QStringLiteral("missing")});
    QVERIFY(counted.next());
    // Of the two names asked for only words exists.
    QCOMPARE(counted.integer(0), 1);
}

// The fragment is appended to an INSERT, and run() reports success, the number of rows and the id
// together. The steps build on each other: later ids are counted from the first one.
void TestSqlDialect::returningId() {
    const QString returning = m_db.dialect().returningId(u"id");
    const RunResult one =
        m_db.run(QStringLiteral("INSERT INTO words (word) VALUES (?)") + returning, {QStringLiteral("new")});
    QVERIFY(one.ok);
    QCOMPARE(one.rows, 1);
    // Reads the id back by a separate query. After the eleven words of init() the new row has id
    // 12.
    Query stored = m_db.query(QStringLiteral("SELECT id FROM words WHERE word = 'new'"));
    QVERIFY(stored.next());
    QCOMPARE(one.id, stored.integer(0));

    // Several rows: the id of the last; none: no id.
    const RunResult two = m_db.run(
        QStringLiteral(
            "INSERT INTO words (word) SELECT word || '2' FROM words WHERE word IN ('abc', 'ABC') ORDER BY id") +
        returning);
    QCOMPARE(two.rows, 2);
    // The two copies, ABC2 and abc2, get ids 13 and 14, and the last one counts: 12 + 2.
    QCOMPARE(two.id, one.id + 2);
    const RunResult none =
        m_db.run(QStringLiteral("INSERT INTO words (word) SELECT word FROM words WHERE 0") + returning);
    QVERIFY(none.ok);
    QCOMPARE(none.rows, 0);
    // SQLite itself still remembers 14 as the connection's last inserted id; an INSERT without
    // rows must not report it.
    QCOMPARE(none.id, 0);

    // An id given by the statement, and the same through RETURNING where the engine has it.
    QCOMPARE(m_db.run(QStringLiteral("INSERT INTO words (id, word) VALUES (1000, 'x')") + returning).id, 1000);
    QCOMPARE(m_db.run(QStringLiteral("INSERT INTO words (id, word) VALUES (2000, 'y') RETURNING id")).id, 2000);

    // Not an INSERT: rows only.
    const RunResult changed = m_db.run(QStringLiteral("UPDATE words SET word = upper(word) WHERE id < 3"));
    // Ids 1 and 2 are the first two words. The id stays 0 although rows were inserted on this
    // connection before.
    QCOMPARE(changed.rows, 2);
    QCOMPARE(changed.id, 0);
    // Id 1 belongs to the first word, so the primary key refuses the row.
    const RunResult failed = m_db.run(QStringLiteral("INSERT INTO words (id) VALUES (1)") + returning);
    QVERIFY(!failed.ok);
    QCOMPARE(failed.id, 0);
}

// Runs on a core application without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestSqlDialect)
#include "TestSqlDialect.moc"
