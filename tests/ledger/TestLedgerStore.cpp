/*
 * Checks the rules for a new ledger and the store that adds ledgers, signs in and recovers
 * passwords. validate() cleans the form in place and returns the first complaint, or an empty text
 * when the form is good. The store tests work on the admin_zvrk table of a TestApp and use sign-in
 * as proof of which password a ledger really has. signIn takes the digest of a password, while
 * forms and recovery results carry it as typed.
 */
#include "ledger/LedgerStore.h"
#include "storage/PasswordDigest.h"
#include "support/TestApp.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// A form that passes all the checks. Tests change one or two fields of a copy, so a complaint can
// come only from those. The order is name, password, confirmation, question, answer.
NewLedgerForm validForm() {
    return {QStringLiteral("家庭账本"), QStringLiteral("secret"), QStringLiteral("secret"),
            QStringLiteral("我的出生地是哪里"), QStringLiteral("北京")};
}

} // namespace

class TestLedgerStore : public QObject {
    Q_OBJECT
private slots:
    void validation_data();
    void validation();
    void validationCleansSpaces();
    void namesOrderedAndSignIn();
    void namesStoredExactly_data();
    void namesStoredExactly();
    void duplicateNames();
    void recovery();
    void recoveryUpdatesEveryLedgerOfTheName();
    void writeFailures();
    void randomPasswords();
};

// The variable f is reused from row to row: a change stays in force until f is set to validForm()
// again, so the order of these statements matters.
void TestLedgerStore::validation_data() {
    QTest::addColumn<NewLedgerForm>("form");
    QTest::addColumn<QString>("message");
    const QString nameMsg = QStringLiteral("账户名长度要求1到20个字符！");
    const QString passMsg = QStringLiteral("密码的长度要求1到16个字符！");
    const QString confirmMsg = QStringLiteral("两次输入的密码不一样！");
    const QString questionMsg = QStringLiteral("密保问题的长度要求1到30个字符！");
    const QString answerMsg = QStringLiteral("密保答案的长度要求1到30个字符！");

    QTest::newRow("valid") << validForm() << QString();
    NewLedgerForm f = validForm();
    // Lengths count bytes, two for a Chinese character: 10 x 2 = 20 just fits, and 11 x 2 = 22
    // does not.
    f.name = QStringLiteral("账").repeated(10);
    QTest::newRow("name 10 chinese = 20 bytes") << f << QString();
    f.name = QStringLiteral("账").repeated(11);
    QTest::newRow("name 11 chinese") << f << nameMsg;
    f.name = QStringLiteral("a").repeated(21);
    QTest::newRow("name 21 letters") << f << nameMsg;
    f.name = QStringLiteral(" \u3000 ");
    QTest::newRow("name only spaces") << f << nameMsg;

    f = validForm();
    f.password = f.confirmation = QStringLiteral("x").repeated(16);
    QTest::newRow("password 16 bytes") << f << QString();
    // 9 x 2 = 18 bytes is over the limit of 16, although there are fewer than 16 characters.
    f.password = f.confirmation = QStringLiteral("密").repeated(9);
    QTest::newRow("password 9 chinese = 18 bytes") << f << passMsg;
    f.password = f.confirmation = QString();
    QTest::newRow("password empty") << f << passMsg;

    f = validForm();
    // Differs in the last letter's case alone.
    f.confirmation = QStringLiteral("secreT");
    QTest::newRow("confirmation differs") << f << confirmMsg;
    f = validForm();
    // Both fields are typed alike, but cleaning turns the password into "secret" and leaves the
    // confirmation as "sec ret", so they no longer match.
    f.password = f.confirmation = QStringLiteral("sec ret");
    QTest::newRow("confirmation keeps its space") << f << confirmMsg;

    f = validForm();
    f.question = QStringLiteral("问").repeated(15);
    QTest::newRow("question 30 bytes") << f << QString();
    // 15 x 2 + 1 = 31 bytes, one over the limit.
    f.question = QStringLiteral("问").repeated(15) + QStringLiteral("?");
    QTest::newRow("question 31 bytes") << f << questionMsg;
    f.question = QString();
    QTest::newRow("question empty") << f << questionMsg;

    f = validForm();
    f.answer = QStringLiteral("答").repeated(16);
    QTest::newRow("answer 32 bytes") << f << answerMsg;
    f.answer = QStringLiteral("  ");
    QTest::newRow("answer only spaces") << f << answerMsg;

    // The first failing check wins.
    f = {QString(), QString(), QStringLiteral("x"), QString(), QString()};
    // Each following row repairs one field and leaves the later ones wrong, so the message moves
    // on through name, password, confirmation, question and answer.
    QTest::newRow("all wrong: name first") << f << nameMsg;
    f.name = QStringLiteral("n");
    QTest::newRow("then password") << f << passMsg;
    f.password = QStringLiteral("p");
    QTest::newRow("then confirmation") << f << confirmMsg;
    f.confirmation = QStringLiteral("p");
    QTest::newRow("then question") << f << questionMsg;
    f.question = QStringLiteral("q");
    QTest::newRow("then answer") << f << answerMsg;
}

// The form fetched here is a local copy, so the cleaning done by validate() does not reach the
// data table.
void TestLedgerStore::validation() {
    QFETCH(NewLedgerForm, form);
    QFETCH(QString, message);
    QCOMPARE(LedgerStore::validate(form), message);
}

void TestLedgerStore::validationCleansSpaces() {
    // The password becomes "abc" once its two spaces are gone and then equals the confirmation.
    // Inner spaces go as well as those at the ends, as the name shows.
    NewLedgerForm form{QStringLiteral(" 家\u3000庭 "), QStringLiteral("a b\u3000c"), QStringLiteral("abc"),
                       QStringLiteral(" 我的 问题 "), QStringLiteral(" 北 京\u3000")};
    QCOMPARE(LedgerStore::validate(form), QString());
    QCOMPARE(form.name, QStringLiteral("家庭"));
    QCOMPARE(form.password, QStringLiteral("abc"));
    QCOMPARE(form.answer, QStringLiteral("北京"));
    // Question and confirmation are taken as typed.
    QCOMPARE(form.question, QStringLiteral(" 我的 问题 "));
    QCOMPARE(form.confirmation, QStringLiteral("abc"));
}

void TestLedgerStore::namesOrderedAndSignIn() {
    TestApp app;
    LedgerStore store(app.state().mainDb);
    // A table without ledgers gives an empty list.
    QCOMPARE(store.ledgerNames(), QStringList());
    NewLedgerForm b = validForm();
    // "b" is added first, so the list below is in order only if the store sorts it.
    b.name = QStringLiteral("b");
    NewLedgerForm a = validForm();
    a.name = QStringLiteral("a");
    a.password = a.confirmation = QStringLiteral("中文密码");
    QCOMPARE(store.addLedger(b), AddLedgerResult::Added);
    QCOMPARE(store.addLedger(a), AddLedgerResult::Added);
    QCOMPARE(store.ledgerNames(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    const std::optional<qint64> id = store.signIn(QStringLiteral("a"), passwordDigest(QStringLiteral("中文密码")));
    QVERIFY(id.has_value());
    Query row =
        app.state().mainDb.query(QStringLiteral("SELECT name, pass, wt, da FROM admin_zvrk WHERE id = ?"), {*id});
    QVERIFY(row.next());
    QCOMPARE(row.text(0), QStringLiteral("a"));
    QCOMPARE(row.text(1), passwordDigest(QStringLiteral("中文密码")));
    QCOMPARE(row.text(2), a.question);
    QCOMPARE(row.text(3), a.answer);

    QVERIFY(!store.signIn(QStringLiteral("a"), passwordDigest(QStringLiteral("secret"))));
    // Names are compared with case: "A" does not open ledger "a" even with its right password.
    QVERIFY(!store.signIn(QStringLiteral("A"), passwordDigest(QStringLiteral("中文密码"))));
    QVERIFY(!store.signIn(QStringLiteral("c"), passwordDigest(QStringLiteral("secret"))));
}

// Names holding characters that mean something in SQL text or in a LIKE pattern.
void TestLedgerStore::namesStoredExactly_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("apostrophe") << QStringLiteral("O'Brien");
    QTest::newRow("percent") << QStringLiteral("100%");
    QTest::newRow("underscore") << QStringLiteral("a_b");
    QTest::newRow("double quote") << QStringLiteral("\"x\"");
    QTest::newRow("sql") << QStringLiteral("x');--");
}

void TestLedgerStore::namesStoredExactly() {
    QFETCH(QString, name);
    TestApp app;
    LedgerStore store(app.state().mainDb);
    // Near-misses that a pattern or quoting fault would confuse with the name.
    NewLedgerForm other = validForm();
    // As a pattern, a_b would match this name, and 100% would match the "100" added next. A lookup
    // by pattern would then report NameExists for a name that is still free.
    other.name = QStringLiteral("axb");
    QCOMPARE(store.addLedger(other), AddLedgerResult::Added);
    other.name = QStringLiteral("100");
    QCOMPARE(store.addLedger(other), AddLedgerResult::Added);

    NewLedgerForm form = validForm();
    form.name = name;
    QCOMPARE(store.addLedger(form), AddLedgerResult::Added);
    QVERIFY(store.ledgerNames().contains(name));
    QVERIFY(store.signIn(name, passwordDigest(form.password)).has_value());
    // The same name a second time has to be found again, which proves that the lookup works for it
    // and not just the insert.
    QCOMPARE(store.addLedger(form), AddLedgerResult::NameExists);
    QCOMPARE(store.recoverPassword(name, form.question, form.answer).status, RecoveryResult::Status::Updated);
}

void TestLedgerStore::duplicateNames() {
    TestApp app;
    LedgerStore store(app.state().mainDb);
    NewLedgerForm form = validForm();
    form.name = QStringLiteral("Home");
    QCOMPARE(store.addLedger(form), AddLedgerResult::Added);
    // The second form has another password, so the sign-in below would fail if the refused attempt
    // had overwritten the row.
    form.password = form.confirmation = QStringLiteral("other");
    QCOMPARE(store.addLedger(form), AddLedgerResult::NameExists);
    QCOMPARE(store.ledgerNames().size(), 1);
    // The refused attempt changed nothing.
    QVERIFY(store.signIn(QStringLiteral("Home"), passwordDigest(QStringLiteral("secret"))).has_value());
    form.name = QStringLiteral("home");
    QCOMPARE(store.addLedger(form), AddLedgerResult::Added);
    // Capitals sort before small letters here, and names that differ in case are separate ledgers.
    QCOMPARE(store.ledgerNames(), (QStringList{QStringLiteral("Home"), QStringLiteral("home")}));
}

void TestLedgerStore::recovery() {
    TestApp app;
    LedgerStore store(app.state().mainDb);
    app.addLedger(QStringLiteral("家庭"), QStringLiteral("old"), QStringLiteral("我最喜欢听的歌"),
                  QStringLiteral("茉莉花"));
    // Same question and answer as the first ledger, so the name alone decides whose password is
    // replaced.
    app.addLedger(QStringLiteral("other"), QStringLiteral("keep"), QStringLiteral("我最喜欢听的歌"),
                  QStringLiteral("茉莉花"));

    // Three near-misses, with one field off in each: a question mark added to the question, a
    // character missing from the answer, then one missing from the name.
    QCOMPARE(store.recoverPassword(QStringLiteral("家庭"), QStringLiteral("我最喜欢听的歌？"), QStringLiteral("茉莉花"))
                 .status,
             RecoveryResult::Status::NoMatch);
    QCOMPARE(
        store.recoverPassword(QStringLiteral("家庭"), QStringLiteral("我最喜欢听的歌"), QStringLiteral("茉莉")).status,
        RecoveryResult::Status::NoMatch);
    QCOMPARE(
        store.recoverPassword(QStringLiteral("家"), QStringLiteral("我最喜欢听的歌"), QStringLiteral("茉莉花")).status,
        RecoveryResult::Status::NoMatch);
    // The failed attempts must not have touched the password.
    QVERIFY(store.signIn(QStringLiteral("家庭"), passwordDigest(QStringLiteral("old"))).has_value());

    const RecoveryResult result =
        store.recoverPassword(QStringLiteral("家庭"), QStringLiteral("我最喜欢听的歌"), QStringLiteral("茉莉花"));
    QCOMPARE(result.status, RecoveryResult::Status::Updated);
    // The new password is a fixed prefix of seven letters and three digits. At 10 bytes it stays
    // within the limit of 16 for passwords.
    QVERIFY2(QRegularExpression(QStringLiteral("^orvinta[0-9]{3}$")).match(result.password).hasMatch(),
             qPrintable(result.password));
    QVERIFY(store.signIn(QStringLiteral("家庭"), passwordDigest(result.password)).has_value());
    QVERIFY(!store.signIn(QStringLiteral("家庭"), passwordDigest(QStringLiteral("old"))).has_value());
    QVERIFY(store.signIn(QStringLiteral("other"), passwordDigest(QStringLiteral("keep"))).has_value());
}

void TestLedgerStore::recoveryUpdatesEveryLedgerOfTheName() {
    // Duplicate names only come from older data; both rows follow the name.
    TestApp app;
    LedgerStore store(app.state().mainDb);
    // TestApp puts in the second "dup" row, which the store itself would refuse with NameExists.
    const qint64 first =
        app.addLedger(QStringLiteral("dup"), QStringLiteral("one"), QStringLiteral("q"), QStringLiteral("a"));
    const qint64 second =
        app.addLedger(QStringLiteral("dup"), QStringLiteral("two"), QStringLiteral("q2"), QStringLiteral("a2"));
    // The question and answer belong to the first ledger alone, yet the second one gets the same
    // new password.
    const RecoveryResult result =
        store.recoverPassword(QStringLiteral("dup"), QStringLiteral("q"), QStringLiteral("a"));
    QCOMPARE(result.status, RecoveryResult::Status::Updated);
    Query q =
        app.state().mainDb.query(QStringLiteral("SELECT pass FROM admin_zvrk WHERE id IN (?, ?)"), {first, second});
    int rows = 0;
    while (q.next()) {
        QCOMPARE(q.text(0), passwordDigest(result.password));
        ++rows;
    }
    // Without this count the test would also pass if the query returned no rows.
    QCOMPARE(rows, 2);
}

void TestLedgerStore::writeFailures() {
    TestApp app;
    Database& db = app.state().mainDb;
    LedgerStore store(db);
    // Has to come before the triggers, which refuse every insert and update on the table from then
    // on.
    app.addLedger(QStringLiteral("locked"), QStringLiteral("old"), QStringLiteral("q"), QStringLiteral("a"));
    QVERIFY(db.exec(
        QStringLiteral("CREATE TRIGGER no_insert BEFORE INSERT ON admin_zvrk BEGIN SELECT RAISE(ABORT, 'x'); END")));
    QVERIFY(db.exec(
        QStringLiteral("CREATE TRIGGER no_update BEFORE UPDATE ON admin_zvrk BEGIN SELECT RAISE(ABORT, 'x'); END")));

    QCOMPARE(store.addLedger(validForm()), AddLedgerResult::Failed);
    // The question and answer are right, so the store finds the ledger and gets as far as the
    // update. A wrong answer would end in NoMatch and never reach the trigger.
    const RecoveryResult result =
        store.recoverPassword(QStringLiteral("locked"), QStringLiteral("q"), QStringLiteral("a"));
    QCOMPARE(result.status, RecoveryResult::Status::Failed);
    // A password that was not stored must not be handed out, since the user could not sign in with
    // it.
    QVERIFY(result.password.isEmpty());
    QVERIFY(store.signIn(QStringLiteral("locked"), passwordDigest(QStringLiteral("old"))).has_value());
    QCOMPARE(store.ledgerNames(), QStringList{QStringLiteral("locked")});
}

void TestLedgerStore::randomPasswords() {
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString password = LedgerStore::newRandomPassword();
        QVERIFY2(QRegularExpression(QStringLiteral("^orvinta[0-9]{3}$")).match(password).hasMatch(),
                 qPrintable(password));
        seen.insert(password);
    }
    // Three digits allow 1000 passwords, and 200 draws give about 180 different ones on average.
    // The bound of 50 leaves ample room for chance and still catches a generator that keeps
    // repeating itself.
    QVERIFY(seen.size() > 50);
}

QTEST_GUILESS_MAIN(TestLedgerStore)
#include "TestLedgerStore.moc"
