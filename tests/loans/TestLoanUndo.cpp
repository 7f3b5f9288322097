/*
 * Checks that taking back changes to loans leaves the money right, at two levels. The table-driven
 * test plays short scripts of steps against the loan store, puts the undoable changes on a
 * history, and compares the ledger, written as one line of text, with the expected line after each
 * step. A second ledger with its own loan must read the same throughout. The window test then
 * drives the register itself: a save from the entry window, Ctrl+Z, the reloaded list, the log,
 * and a history handed on from one window to the next.
 */
#include "loans/LoanEntryWindow.h"
#include "loans/LoanListModel.h"
#include "loans/LoanRegisterWindow.h"
#include "loans/LoanStore.h"
#include "loans/LoanUndo.h"
#include "recycle/RecycleBin.h"
#include "recycle/UndoHistory.h"
#include "storage/NumberText.h"
#include "support/LoanFixtures.h"
#include "support/TestApp.h"
#include "widgets/EditableGrid.h"
#include "widgets/Messages.h"

#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <cmath>

namespace {

const QString kTime = QStringLiteral("2024-05-06 14:30:00");

// Every loan of the ledger as "name=amount/outstanding(repaid)", sorted by name, then the names in
// the bin after "|". Also says "UNBALANCED" for any loan, in the register or in the bin, whose
// outstanding amount is not its amount less its repayments.
QString moneyState(Database& db, qint64 ledger) {
    QStringList loans;
    // SQLite's total() gives 0.0 for a loan without repayments, where sum() would give NULL, so
    // the balance check needs no special case.
    Query q = db.query(QStringLiteral("SELECT name, qqqq1, qqqq2, (SELECT total(hkqqqq) FROM hk_list h WHERE h.jkid = "
                                      "j.id AND h.userid = j.userid) FROM jk_main j WHERE userid = ? ORDER BY name"),
                       {ledger});
    while (q.next()) {
        QString loan = QStringLiteral("%1=%2/%3(%4)")
                           .arg(q.text(0), amountText(q.real(1)), amountText(q.real(2)), amountText(q.real(3)));
        // The amounts are doubles, hence the small tolerance. For 1000/700(300) the difference is
        // 700 - (1000 - 300) = 0; an outstanding amount left at 1000 would be off by 300 and get
        // marked.
        if (std::abs(q.real(2) - (q.real(1) - q.real(3))) > 0.0000001)
            loan += QStringLiteral(" UNBALANCED");
        loans << loan;
    }
    QStringList binned;
    // In the bin a repayment belongs to its loan through loanbin and binid, not through the loan's
    // id and ledger as in the register.
    Query bin = db.query(QStringLiteral("SELECT name, qqqq1, qqqq2, (SELECT total(hkqqqq) FROM recycle_hk_list h WHERE "
                                        "h.loanbin = j.binid) FROM recycle_jk_main j WHERE userid = ? ORDER BY name"),
                         {ledger});
    while (bin.next())
        binned << bin.text(0) + (std::abs(bin.real(2) - (bin.real(1) - bin.real(3))) > 0.0000001
                                     ? QStringLiteral(" UNBALANCED")
                                     : QString());
    // Trimming fixes how the empty sides look: "A=1000/1000(0) |" with nothing in the bin, "| A"
    // with nothing in the register. The expected texts rely on this.
    return (loans.join(QLatin1Char(' ')) + QStringLiteral(" | ") + binned.join(QLatin1Char(' '))).trimmed();
}

QString outcomeName(ChangeOutcome outcome) {
    // Indexed by the enumerator's number, so the names must stay in the order of ChangeOutcome and
    // cover its values.
    static const char* const names[] = {"Done", "Changed", "LedgerGone", "Busy", "Failed"};
    return QString::fromLatin1(names[int(outcome)]);
}

// The register's part: its history and the loan store; "other-" steps come from elsewhere.
class Session {
public:
    Session(Database& db, qint64 ledger) : m_db(db), m_ledger(ledger), m_store(db, ledger) {}

    // "add A 1000" (lent), "repay A 300", "cancel A" (its latest repayment), "edit A 1200",
    // "delete A", "undo", "other-edit A 900", "bin-restore A".
    QString run(const QString& step) {
        // Returns an empty text when a step simply went through, otherwise the word that the test
        // puts before the ledger's state, such as "Changed" or "HasRepayments".
        const QStringList w = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString verb = w.value(0);
        const bool mine = !verb.startsWith(QLatin1String("other-"));
        // Is 0 for "undo", which has no name, and for an "add" whose loan is not stored yet;
        // neither branch uses it.
        const qint64 id = idOf(w.value(1));
        if (verb == QLatin1String("undo")) {
            if (m_history.isEmpty())
                return QStringLiteral("nothing");
            // The change leaves the history before the undo is tried, so a refused one is spent as
            // well and the next "undo" reaches the change before it.
            const LoanChange change = m_history.takeLatest();
            return outcomeName(undoLoanChange(m_db, m_ledger, change).outcome);
        }
        if (verb == QLatin1String("add")) {
            const QVector<NewLoan> loans{
                NewLoan{w.value(1), QString(), kLent, w.value(2).toDouble(), QStringLiteral("现金"), QString()}};
            const LoanStore::InsertResult saved = m_store.insertLoans(kTime, loans);
            // One entry stands for the whole save, built from the loans and ids that insertLoans
            // returned.
            m_history.push(LoansAdded{kTime, saved.loans, saved.ids});
        } else if (verb == QLatin1String("repay")) {
            // Neither a repayment nor its cancellation goes on the history. An "undo" after
            // "repay" therefore aims at the edit or the save before it.
            RepaymentRecord repayment;
            repayment.loanId = id;
            repayment.name = w.value(1);
            repayment.time = QStringLiteral("2024-06-01 09:00:00");
            repayment.amount = w.value(2).toDouble();
            repayment.account = QStringLiteral("现金");
            if (m_store.registerRepayment(repayment).outcome != LoanStore::Outcome::Done)
                return QStringLiteral("repay failed");
        } else if (verb == QLatin1String("cancel")) {
            // Repayments made by these scripts share one fixed time, so the highest id tells which
            // is the latest.
            Query q = m_db.query(QStringLiteral("SELECT max(id) FROM hk_list WHERE jkid = ?"), {id});
            if (!q.next() || m_store.cancelRepayment(id, q.integer(0)).outcome != LoanStore::Outcome::Done)
                return QStringLiteral("cancel failed");
        } else if (verb.endsWith(QLatin1String("edit"))) {
            // Serves "edit" and "other-edit" alike. The stored loan is read first and its other
            // fields passed on, so that the amount is the only thing changed.
            const LoanRecord loan = m_store.loan(id);
            const LoanStore::UpdateResult edited = m_store.updateLoan(
                id, NewLoan{loan.name, loan.orderNo, loan.type, w.value(2).toDouble(), loan.account, loan.remark}, {});
            if (edited.outcome != LoanStore::Outcome::Done)
                return QStringLiteral("edit failed");
            // An "other-edit" is stored but not recorded. The latest entry on the history then no
            // longer matches the stored loan, which is the case the undo has to notice.
            if (mine)
                m_history.push(LoanEdited{edited.storedBefore, edited.storedAfter});
        } else if (verb == QLatin1String("delete")) {
            BinBatch moved;
            const LoanStore::Outcome outcome = m_store.deleteLoan(id, &moved);
            if (outcome == LoanStore::Outcome::HasRepayments)
                return QStringLiteral("HasRepayments");
            // A delete refused for its repayments has returned above without an entry, so a later
            // "undo" does not meet it.
            m_history.push(LoanDeleted{moved, w.value(1)});
        } else if (verb == QLatin1String("bin-restore")) {
            // Restores through the bin itself and leaves the history alone, so the entry for the
            // deletion is still there when its loan is already back.
            Query q = m_db.query(QStringLiteral("SELECT binid FROM recycle_jk_main WHERE name = ?"), {w.value(1)});
            if (!q.next() ||
                RecycleBin(m_db, m_ledger).restore({{BinKind::Loan, q.integer(0)}}).outcome != ChangeOutcome::Done)
                return QStringLiteral("bin failed");
        } else {
            return QStringLiteral("unknown step");
        }
        return {};
    }

private:
    // Lets the scripts speak of loans by name. Gives 0 when the ledger has no such loan, and a
    // script must not use one name for two loans.
    qint64 idOf(const QString& name) {
        Query q = m_db.query(QStringLiteral("SELECT id FROM jk_main WHERE name = ? AND userid = ?"), {name, m_ledger});
        return q.next() ? q.integer(0) : 0;
    }

    // Held by reference: the database has to outlive the session.
    Database& m_db;
    qint64 m_ledger;
    LoanStore m_store;
    UndoHistory<LoanChange> m_history;
};

} // namespace

class TestLoanUndo : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row, so messages counted by one
    // do not carry over to the next.
    void init() {
        Messages::setTestMode(true);
        Messages::clearShown();
    }
    void moneyThroughUndos_data();
    void moneyThroughUndos();
    void registerUndoButton();
};

void TestLoanUndo::moneyThroughUndos_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");

    // The first undo sets the amount back to 1000 but leaves the repayment, so 1000 - 300 = 700 is
    // outstanding. The second aims at the save and is refused, as the loan now has a repayment.
    QTest::newRow("edit taken back keeps what was repaid")
        << QStringList{"add A 1000", "repay A 300", "edit A 1200", "undo", "undo"}
        << QStringList{"A=1000/1000(0) |", "A=1000/700(300) |", "A=1200/900(300) |", "Done: A=1000/700(300) |",
                       "Changed: A=1000/700(300) |"};
    // An edit may go below what was repaid: 200 - 300 = -100, and taking it back gives 700 again.
    QTest::newRow("over-repaid by the edit, taken back")
        << QStringList{"add A 1000", "repay A 300", "edit A 200", "undo"}
        << QStringList{"A=1000/1000(0) |", "A=1000/700(300) |", "A=200/-100(300) |", "Done: A=1000/700(300) |"};
    QTest::newRow("repayment after the edit: refused")
        << QStringList{"add A 1000", "edit A 1200", "repay A 200", "undo", "undo"}
        << QStringList{"A=1000/1000(0) |", "A=1200/1200(0) |", "A=1200/1000(200) |", "Changed: A=1200/1000(200) |",
                       "Changed: A=1200/1000(200) |"};
    // Cancelling the repayment brings the outstanding amount back to 800, just as the edit left
    // it, so the undo goes through: what counts is the state now, not what happened in between.
    QTest::newRow("repayment cancelled again: the edit comes back")
        << QStringList{"add A 1000", "edit A 800", "repay A 100", "cancel A", "undo", "undo"}
        << QStringList{"A=1000/1000(0) |", "A=800/800(0) |",         "A=800/700(100) |",
                       "A=800/800(0) |",   "Done: A=1000/1000(0) |", "Done: | A"};
    QTest::newRow("deletion taken back, then the saves")
        << QStringList{"add A 1000", "add B 50", "delete A", "undo", "undo", "undo"}
        << QStringList{"A=1000/1000(0) |",         "A=1000/1000(0) B=50/50(0) |",
                       "B=50/50(0) | A",           "Done: A=1000/1000(0) B=50/50(0) |",
                       "Done: A=1000/1000(0) | B", "Done: | A B"};
    QTest::newRow("repayments cancelled, deleted, taken back")
        << QStringList{"add A 100", "repay A 40", "delete A", "cancel A", "delete A", "undo"}
        << QStringList{
               "A=100/100(0) |",      "A=100/60(40) |", "HasRepayments: A=100/60(40) |", "A=100/100(0) |", "| A",
               "Done: A=100/100(0) |"};
    QTest::newRow("edited elsewhere") << QStringList{"add A 1000", "other-edit A 900", "undo"}
                                      << QStringList{"A=1000/1000(0) |", "A=900/900(0) |", "Changed: A=900/900(0) |"};
    // The undo of the deletion finds the loan already restored and is refused. That entry is
    // spent, so the second undo takes back the save and moves A to the bin.
    QTest::newRow("restored from the bin first")
        << QStringList{"add A 1000", "delete A", "bin-restore A", "undo", "undo"}
        << QStringList{"A=1000/1000(0) |", "| A", "A=1000/1000(0) |", "Changed: A=1000/1000(0) |", "Done: | A"};
}

void TestLoanUndo::moneyThroughUndos() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    QCOMPARE(steps.size(), expected.size());
    TestApp app;
    const qint64 ledger = app.signIn();
    const qint64 other = app.addLedger(QStringLiteral("别人的账本"));
    Database& db = app.state().mainDb;
    // A loan of another ledger with 7 of 77 repaid, there to show up any statement that forgets to
    // filter by ledger.
    const qint64 theirs = addLoan(db, other, QStringLiteral("他们的"), kBorrowed, 77);
    addRepayment(db, other, theirs, 7);
    const QString otherBefore = moneyState(db, other);
    Session session(db, ledger);
    // A second Database object on the same file, so the state is read apart from the one the
    // session writes through.
    Database check(db.file());
    for (int i = 0; i < steps.size(); ++i) {
        const QString outcome = session.run(steps.at(i));
        const QString state = moneyState(check, ledger);
        const QString actual = outcome.isEmpty() ? state : outcome + QStringLiteral(": ") + state;
        // Passing the three texts to one arg() call fills them in together, so a percent sign in
        // one cannot be taken for a place marker.
        QVERIFY2(
            actual == expected.at(i),
            qPrintable(
                QStringLiteral("step %1 (%2): %3, expected %4").arg(i + 1).arg(steps.at(i), actual, expected.at(i))));
        QCOMPARE(moneyState(check, other), otherBefore);
    }
}

void TestLoanUndo::registerUndoButton() {
    TestApp app;
    const qint64 ledger = app.signIn();
    app.enableLog();
    Database& db = app.state().mainDb;
    // Owned by the test and declared before the second window, so it outlives both windows that
    // hold its address.
    UndoHistory<LoanChange> history;
    auto* w = new LoanRegisterWindow(app.state(), nullptr, &history);
    w->showState(LoanFilter::Mode::All);
    QTRY_VERIFY(!w->isLoading());
    auto* undo = w->findChild<QPushButton*>(QStringLiteral("undoButton"));
    QVERIFY(!undo->isEnabled());

    // Two loans saved from the entry window, the way a user adds them.
    w->openEntryWindow();
    auto* entry = w->findChild<LoanEntryWindow*>();
    QVERIFY(entry);
    auto* grid = entry->findChild<EditableGrid*>(QStringLiteral("entryGrid"));
    // The cells follow the grid's columns: name, order number, type, amount, account, remark.
    const QStringList rows[] = {{"张三", "", "借出", "1000", "现金", ""}, {"李四", "", "借入", "50", "现金", ""}};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < rows[r].size(); ++c)
            grid->setCellText(r + 1, c, rows[r][c]);
    }
    // Set before the click, so that a question asked during the save is answered with No.
    Messages::presetAnswer(false);
    QTest::mouseClick(entry->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    // Two loans saved together make one entry, which is why a single Ctrl+Z below takes both back.
    QTRY_COMPARE(history.size(), 1);
    QTRY_VERIFY(undo->isEnabled());
    QCOMPARE(undo->toolTip(), QStringLiteral("撤销添加的 2 笔借款 (Ctrl+Z)"));
    QTRY_COMPARE(w->model()->rowCount(), 2);

    // Ctrl+Z in the register takes the save back; the list reloads and says what went.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTest::keyClick(w->findChild<QTableView*>(QStringLiteral("loanList")), Qt::Key_Z, Qt::ControlModifier);
    // The undo has to finish before the reload is waited for; the row count is only meaningful
    // after both.
    QTRY_VERIFY(!w->isUndoing());
    QTRY_VERIFY(!w->isLoading());
    QCOMPARE(w->model()->rowCount(), 0);
    QCOMPARE(w->statusText(0), QStringLiteral("已撤销添加借款：2 笔借款已移到回收站"));
    QCOMPARE(moneyState(db, ledger), QStringLiteral("| 张三 李四"));
    QVERIFY(!undo->isEnabled());
    QCOMPARE(logDetails(app.state().logDb, QStringLiteral("撤销")),
             QStringList{QStringLiteral("已撤销添加借款：2 笔借款已移到回收站")});
    QCOMPARE(logDetails(app.state().logDb, QStringLiteral("移入回收站")), QStringList{QStringLiteral("2 笔借款")});

    // The history outlives the window: a register opened again still has an earlier change.
    history.push(LoanDeleted{BinBatch{}, QStringLiteral("王五")});
    delete w;
    LoanRegisterWindow again(app.state(), nullptr, &history);
    again.show();
    QTRY_VERIFY(!again.isLoading());
    auto* undoAgain = again.findChild<QPushButton*>(QStringLiteral("undoButton"));
    QVERIFY(undoAgain->isEnabled());
    QTest::mouseClick(undoAgain, Qt::LeftButton);
    QTRY_VERIFY(!again.isUndoing());
    // Messages have not been cleared since init(), so the notice from this undo is the second one.
    QCOMPARE(Messages::shown().size(), 2);
    QCOMPARE(Messages::shown().at(1).kind, Messages::Kind::Notice);
    QCOMPARE(Messages::shown().at(1).text,
             QStringLiteral("无法撤销这次删除：这笔借款已在回收站中被还原或彻底删除了。"));
    // The refused change is gone from the history too and cannot be tried again.
    QVERIFY(history.isEmpty());
}

QTEST_MAIN(TestLoanUndo)
#include "TestLoanUndo.moc"
