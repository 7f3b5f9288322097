#include "journal/RecordStore.h"
#include "loans/LoanStore.h"
#include "storage/Database.h"
#include "storage/EngineAccess.h"
#include "support/TestApp.h"

#include <sqlite3.h>

#include <QtTest>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr int kJournalRows = 40;

// A point where a thread stops inside its transaction until the test lets it go on: reached by a
// trigger calling gate() on that thread's connection, or by its commit or rollback hook.
class Gate {
public:
    explicit Gate(int stopAt = 1) : m_stopAt(stopAt) {}

    void reached() {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (++m_calls != m_stopAt)
            return;
        m_stopped = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    bool waitStopped() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_stopped; });
    }
    void open() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

    static void function(sqlite3_context* context, int, sqlite3_value**) {
        static_cast<Gate*>(sqlite3_user_data(context))->reached();
        sqlite3_result_null(context);
    }
    static int hook(void* gate) {
        static_cast<Gate*>(gate)->reached();
        return 0;
    }
    static void rollbackHook(void* gate) { static_cast<Gate*>(gate)->reached(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_stopAt;
    int m_calls = 0;
    bool m_stopped = false;
    bool m_open = false;
};

enum class Moment { BeforeBegin, BetweenInserts, AtCommit, AtRollback };

// Makes the connection stop at the moment: a temporary trigger is this connection's alone.
bool place(Database& db, Gate& gate, Moment moment, const char* table) {
    switch (moment) {
    case Moment::BeforeBegin:
        return true;
    case Moment::BetweenInserts:
        return sqlite3_create_function(EngineAccess::connection(db), "gate", 0, SQLITE_UTF8, &gate, Gate::function,
                                       nullptr, nullptr) == SQLITE_OK &&
               db.exec(QStringLiteral("CREATE TEMP TRIGGER gate_%1 AFTER INSERT ON %1 BEGIN SELECT gate(); END")
                           .arg(QLatin1String(table)));
    case Moment::AtCommit:
        sqlite3_commit_hook(EngineAccess::connection(db), Gate::hook, &gate);
        return true;
    case Moment::AtRollback:
        sqlite3_rollback_hook(EngineAccess::connection(db), Gate::rollbackHook, &gate);
        return true;
    }
    return false;
}

QVector<RecordTexts> journalRows() {
    QVector<RecordTexts> rows;
    for (int i = 0; i < kJournalRows; ++i) {
        RecordTexts row;
        row.category = QStringLiteral("餐饮");
        row.expense = QString::number(i + 1);
        row.remark = QStringLiteral("第%1笔").arg(i);
        rows.append(row);
    }
    return rows;
}

// Three loans, the last refused by a trigger: the loan transaction rolls back.
void feedLoans(LoanFeed& feed) {
    QVector<NewLoan> loans;
    for (const char* name : {"张三", "李四", "坏"})
        loans.append({QString::fromUtf8(name), QString(), kLent, 100.0, QStringLiteral("现金"), QString()});
    feed.push(std::move(loans));
    feed.close();
}

} // namespace

Q_DECLARE_METATYPE(Moment)

class TestConnections : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_app = std::make_unique<TestApp>();
        m_ledger = m_app->signIn();
        QVERIFY(m_app->state().mainDb.exec(
            QStringLiteral("CREATE TRIGGER refuse_bad BEFORE INSERT ON jk_main WHEN NEW.name = '坏' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    }
    void cleanup() { m_app.reset(); }

    // A journal save and a loan transaction that rolls back run on two threads, one of them
    // stopped at a moment of its transaction while the other starts: each transaction holds only
    // its own statements, and the file holds exactly the rows the save reported.
    void transactionsOfTwoThreadsStayApart_data() {
        QTest::addColumn<bool>("journalStops");
        QTest::addColumn<Moment>("moment");
        QTest::newRow("journal before BEGIN") << true << Moment::BeforeBegin;
        QTest::newRow("journal between inserts") << true << Moment::BetweenInserts;
        QTest::newRow("journal at COMMIT") << true << Moment::AtCommit;
        QTest::newRow("loan before BEGIN") << false << Moment::BeforeBegin;
        QTest::newRow("loan between inserts") << false << Moment::BetweenInserts;
        QTest::newRow("loan at ROLLBACK") << false << Moment::AtRollback;
    }
    void transactionsOfTwoThreadsStayApart() {
        QFETCH(bool, journalStops);
        QFETCH(Moment, moment);
        const DatabaseFile file = m_app->state().mainDb.file();
        Database journalDb(file);
        Database loanDb(file);
        QVERIFY(journalDb.isOpen() && loanDb.isOpen());
        // Between inserts: after the second row of the stopping side.
        Gate gate(moment == Moment::BetweenInserts ? 2 : 1);
        QVERIFY(place(journalStops ? journalDb : loanDb, gate, moment, journalStops ? "main_zvrk" : "jk_main"));

        RecordStore::InsertResult saved;
        LoanStore::InsertResult loans;
        auto runJournal = [&] {
            if (journalStops && moment == Moment::BeforeBegin)
                gate.reached();
            saved =
                RecordStore(journalDb, m_ledger).insertRecords(QStringLiteral("2024-06-01 08:30:00"), journalRows());
        };
        auto runLoans = [&] {
            if (!journalStops && moment == Moment::BeforeBegin)
                gate.reached();
            LoanFeed feed;
            feedLoans(feed);
            loans = LoanStore(loanDb, m_ledger).insertLoans(QStringLiteral("2024-06-01 09:00:00"), feed);
        };

        std::thread first(journalStops ? std::function<void()>(runJournal) : std::function<void()>(runLoans));
        QVERIFY(gate.waitStopped());
        std::thread second(journalStops ? std::function<void()>(runLoans) : std::function<void()>(runJournal));
        // The second thread gets into its statements, or into its wait for the first's transaction.
        QThread::msleep(20);
        gate.open();
        first.join();
        second.join();
        sqlite3_commit_hook(EngineAccess::connection(journalDb), nullptr, nullptr);
        sqlite3_rollback_hook(EngineAccess::connection(loanDb), nullptr, nullptr);

        QVERIFY(!loans.ok);
        QCOMPARE(loans.saved, 0);
        QCOMPARE(saved.saved, kJournalRows);
        QCOMPARE(saved.expenseSum, kJournalRows * (kJournalRows + 1) / 2.0);
        Database& db = m_app->state().mainDb;
        Query stored = db.query(QStringLiteral("SELECT count(*), count(DISTINCT bs), sum(q2) FROM main_zvrk "
                                               "WHERE userid = ?"),
                                {m_ledger});
        QVERIFY(stored.next());
        QCOMPARE(stored.integer(0), qint64(kJournalRows));
        QCOMPARE(stored.integer(1), qint64(kJournalRows));
        QCOMPARE(stored.real(2), saved.expenseSum);
        QVERIFY(!db.exists(QStringLiteral("SELECT 1 FROM jk_main")));
    }

    // A save while a read of another thread is under way waits for the read instead of failing,
    // also past the usual five seconds, and the reader sees none of it.
    void aSaveWaitsForARunningRead_data() {
        QTest::addColumn<int>("readMs");
        QTest::newRow("short read") << 50;
        QTest::newRow("read longer than the usual wait") << 6000;
    }
    void aSaveWaitsForARunningRead() {
        QFETCH(int, readMs);
        Database& db = m_app->state().mainDb;
        RecordStore(db, m_ledger).insertRecords(QStringLiteral("2024-05-01 08:00:00"), journalRows());
        const DatabaseFile file = db.file();
        Gate gate;
        int seen = 0;
        std::thread reader([&] {
            Database readDb(file);
            Query rows = readDb.query(QStringLiteral("SELECT id FROM main_zvrk WHERE userid = ?"), {m_ledger});
            ConnectionHold hold(rows);
            while (rows.next()) {
                if (++seen == 1) {
                    hold.release();
                    gate.reached();
                    hold.hold();
                }
            }
        });
        QVERIFY(gate.waitStopped());
        RecordStore::InsertResult saved;
        std::thread writer([&] {
            Database writeDb(file);
            saved = RecordStore(writeDb, m_ledger).insertRecords(QStringLiteral("2024-06-01 08:30:00"), journalRows());
        });
        QThread::msleep(readMs);
        gate.open();
        reader.join();
        writer.join();
        QCOMPARE(seen, kJournalRows);
        QCOMPARE(saved.saved, kJournalRows);
        Query count = db.query(QStringLiteral("SELECT count(*) FROM main_zvrk WHERE userid = ?"), {m_ledger});
        QVERIFY(count.next());
        QCOMPARE(count.integer(0), qint64(2 * kJournalRows));
    }

    // Another program holds the file past the wait: nothing is written and the save says busy.
    void aFileHeldTooLongFailsAsBusy() {
        Database other(m_app->state().mainDb.file());
        QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
        Database db(m_app->state().mainDb.file());
        const RecordStore::InsertResult saved =
            RecordStore(db, m_ledger).insertRecords(QStringLiteral("2024-06-01 08:30:00"), journalRows());
        bool busy = false;
        const QVector<bool> deleted = RecordStore(db, m_ledger).deleteRecords({1, 2}, &busy);
        QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
        QCOMPARE(saved.saved, 0);
        QVERIFY(saved.busy);
        QCOMPARE(deleted, (QVector<bool>{false, false}));
        QVERIFY(busy);
        QVERIFY(!m_app->state().mainDb.exists(QStringLiteral("SELECT 1 FROM main_zvrk")));
    }

private:
    std::unique_ptr<TestApp> m_app;
    qint64 m_ledger = 0;
};

QTEST_GUILESS_MAIN(TestConnections)
#include "TestConnections.moc"
