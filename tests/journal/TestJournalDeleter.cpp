/*
 * Runs JournalDeleter against a real database and checks what it reports. A Fixture prepares the
 * ledger, its records and two signal spies; a test then hands start() the selected rows together
 * with their record ids. start() returns before the deletion is done, so a test that begins one
 * waits for finished and only then reads the table, the log, the status texts and the recorded
 * messages. The message list and the commit counter outlive a single test and have to be reset
 * before they are used.
 */
#include "journal/JournalDeleter.h"
#include "journal/RecordStore.h"
#include "support/TestApp.h"
#include "widgets/Messages.h"

#include <sqlite3.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

namespace {

// Commits of every connection opened while counting: the deletion runs on a worker's own.
std::atomic<int> g_commits{0};

int countCommit(void*) {
    ++g_commits;
    // A non-zero result would make SQLite turn the commit into a rollback.
    return 0;
}

// SQLite runs this for connections opened after its registration, so the hook reaches the worker's
// connection but not one that is already open. A result other than SQLITE_OK would make the
// opening fail.
int hookCommits(sqlite3* db, char**, const sqlite3_api_routines*) {
    sqlite3_commit_hook(db, countCommit, nullptr);
    return SQLITE_OK;
}

// n records with the ids 1 … n.
void addRecords(AppState& state, int n) {
    RecordTexts record;
    record.category = QStringLiteral("餐饮");
    RecordStore(state.mainDb, state.ledgerId)
        .insertRecords(QStringLiteral("2024-06-01 08:30:00"), QVector<RecordTexts>(n, record));
}

QList<qint64> remainingIds(Database& db) {
    QList<qint64> ids;
    Query q = db.query(QStringLiteral("SELECT id FROM main_zvrk ORDER BY id"));
    while (q.next())
        ids.append(q.integer(0));
    return ids;
}

QStringList logDetails(Database& logDb) {
    QStringList details;
    Query q = logDb.query(QStringLiteral("SELECT nl FROM log_orvinta WHERE name = '删除记录' ORDER BY id"));
    while (q.next())
        details.append(q.text(0));
    return details;
}

// A signed-in ledger with the log on and n records, and a deleter whose signals are recorded.
struct Fixture {
    // Declaration order matters: state refers into app, deleter takes state and window, and the
    // spies connect to deleter. Members are built in this order and destroyed in reverse.
    TestApp app;
    AppState& state = app.state();
    QWidget window;
    JournalDeleter deleter{state, &window};
    QSignalSpy status{&deleter, &JournalDeleter::statusText};
    QSignalSpy finished{&deleter, &JournalDeleter::finished};

    explicit Fixture(int records) {
        app.signIn();
        app.enableLog();
        addRecords(state, records);
    }
};

} // namespace

class TestJournalDeleter : public QObject {
    Q_OBJECT
private slots:
    void init() {
        Messages::setTestMode(true);
        // The tests compare absolute message counts, which hold only if the list starts empty.
        Messages::clearShown();
    }

    void wholeSelectionInOneTransaction() {
        Fixture f(6);
        g_commits = 0;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(hookCommits));
        // Selection order is not row order; every row of the list is selected.
        QVERIFY(f.deleter.start({3, 0, 5, 1, 4, 2}, {4, 1, 6, 2, 5, 3}));
        // No event loop has run since start(), so start() itself must have emitted the progress
        // text.
        QCOMPARE(f.status.size(), 1);
        QCOMPARE(f.status.at(0).at(0).toInt(), 0);
        QCOMPARE(f.status.at(0).at(1).toString(), QStringLiteral("正在删除中，请稍等……"));
        QTRY_COMPARE(f.finished.size(), 1);
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(hookCommits));
        // Six records give one commit; a transaction for each record would give six.
        QCOMPARE(g_commits.load(), 1);
        QVERIFY(remainingIds(f.state.mainDb).isEmpty());
        // The rows come back in ascending order, although the selection began with 3, 0, 5.
        QCOMPARE(f.finished.at(0).at(0).value<QVector<int>>(), (QVector<int>{0, 1, 2, 3, 4, 5}));

        QCOMPARE(f.status.size(), 3);
        QCOMPARE(f.status.at(1).at(0).toInt(), 0);
        QVERIFY2(QRegularExpression(QStringLiteral("^选择的 6 个记录已删除完毕！共耗时：\\d+\\.\\d\\d秒$"))
                     .match(f.status.at(1).at(1).toString())
                     .hasMatch(),
                 qPrintable(f.status.at(1).at(1).toString()));
        QCOMPARE(f.status.at(2).at(0).toInt(), 1);
        QCOMPARE(f.status.at(2).at(1).toString(), QStringLiteral("删除成功！"));
        QCOMPARE(logDetails(f.state.logDb), QStringList{QStringLiteral("共删除了6个记录")});
        const QList<Messages::Shown> shown = Messages::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Messages::Kind::OkCancel);
        QCOMPARE(shown[0].text, QStringLiteral("您确定要删除选择好的这6个记录吗？删除后无法恢复的！"));
    }

    void nothingSelectedOrCancelledDeletesNothing() {
        Fixture f(2);
        QVERIFY(!f.deleter.start({}, {}));
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().at(0).kind, Messages::Kind::Notice);
        QCOMPARE(Messages::shown().at(0).text, QStringLiteral("至少选择一个记录才能删除！"));

        Messages::presetAnswer(false);
        QVERIFY(!f.deleter.start({1}, {2}));
        QCOMPARE(Messages::shown().size(), 2);
        QCOMPARE(Messages::shown().at(1).text, QStringLiteral("您确定要删除选择好的这1个记录吗？删除后无法恢复的！"));
        // Gives a deletion started by mistake time to send its signals; without the wait the zero
        // counts below would prove little.
        QTest::qWait(50);
        QCOMPARE(f.status.size(), 0);
        QCOMPARE(f.finished.size(), 0);
        QCOMPARE(remainingIds(f.state.mainDb), (QList<qint64>{1, 2}));
    }

    void failedDeleteKeepsItsRow() {
        Fixture f(4);
        // ABORT undoes only the failing statement and leaves the transaction open, so the other
        // deletions can still be committed. The trigger is stored in the database and not TEMP, so
        // it also acts on the worker's connection.
        QVERIFY(f.state.mainDb.exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON main_zvrk WHEN old.id = 2 "
                                                   "BEGIN SELECT RAISE(ABORT, 'kept'); END")));
        // Rows and ids pair up by position: row 3 holds id 1, row 2 holds id 2, row 1 holds id 3.
        // Id 2 is refused, so rows 1 and 3 are reported, and id 4 was never selected.
        QVERIFY(f.deleter.start({3, 2, 1}, {1, 2, 3}));
        QTRY_COMPARE(f.finished.size(), 1);
        QCOMPARE(f.finished.at(0).at(0).value<QVector<int>>(), (QVector<int>{1, 3}));
        QCOMPARE(remainingIds(f.state.mainDb), (QList<qint64>{2, 4}));
        // The summary and the log count the two records deleted, not the three selected.
        QVERIFY(f.status.at(1).at(1).toString().startsWith(QStringLiteral("选择的 2 个记录已删除完毕！")));
        QCOMPARE(logDetails(f.state.logDb), QStringList{QStringLiteral("共删除了2个记录")});
        const QList<Messages::Shown> shown = Messages::shown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[1].kind, Messages::Kind::Error);
        QVERIFY2(shown[1].text.contains(QStringLiteral("1 个记录删除失败")), qPrintable(shown[1].text));
    }
};

QTEST_MAIN(TestJournalDeleter)
#include "TestJournalDeleter.moc"
