/*
 * Checks that undo of journal saves, edits and deletions puts the database file back as it was, or
 * refuses when the records have changed in the meantime. Session plays short scripts of steps
 * against one ledger and keeps the undo history, while steps marked as foreign change the same
 * file behind its back. After each step sequences() reads the journal and the recycle bin through
 * a second connection and compares them with a compact text, and also checks that another ledger
 * is unaltered. A further test lets two threads undo one deletion at the same time, and the last
 * one checks the messages shown to the user.
 */
#include "journal/JournalUndo.h"
#include "journal/RecordStore.h"
#include "recycle/RecycleBin.h"
#include "recycle/UndoHistory.h"
#include "support/TestApp.h"

#include <QtTest>
#include <thread>

namespace {

// The steps save and edit with this one time, so an edit changes only the category and income as
// far as fileState() shows.
const QString kTime = QStringLiteral("2024-06-01 08:30:00");

// One ledger's journal and bin as the file holds them: "1:a=1.0 2:b='x' | 3:c=1.0", each record as
// id, category and the stored income (quote(): a text shows its quotes).
QString fileState(Database& db, qint64 ledger) {
    auto list = [&](const QString& table) {
        QStringList rows;
        // quote() keeps the storage class visible: a real 1 reads as 1.0 and a text as 'abc',
        // which plain text output could not tell apart.
        Query q = db.query(QStringLiteral("SELECT id, lb, quote(q1) FROM %1 WHERE userid = ? ORDER BY id").arg(table),
                           {ledger});
        while (q.next())
            rows << QStringLiteral("%1:%2=%3").arg(q.text(0), q.text(1), q.text(2));
        return rows.join(QLatin1Char(' '));
    };
    // Trimming removes the blank next to an empty side, so an empty journal gives "| 1:a=1.0", an
    // empty bin "1:a=1.0 |", and both empty just "|".
    return (list(QStringLiteral("main_zvrk")) + QStringLiteral(" | ") + list(QStringLiteral("recycle_main_zvrk")))
        .trimmed();
}

// Everything of the other ledger, to tell that no step touches it.
QString otherLedgerState(Database& db, qint64 ledger) {
    QStringList rows;
    for (const QString& table : {QStringLiteral("main_zvrk"), QStringLiteral("recycle_main_zvrk")}) {
        Query q = db.query(QStringLiteral("SELECT * FROM %1 WHERE userid = ? ORDER BY id").arg(table), {ledger});
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < q.columnCount(); ++c)
                cells << q.text(c);
            rows << cells.join(QLatin1Char(','));
        }
    }
    return rows.join(QLatin1Char(';'));
}

QString outcomeName(ChangeOutcome outcome) {
    switch (outcome) {
    case ChangeOutcome::Done:
        return QStringLiteral("Done");
    case ChangeOutcome::Changed:
        return QStringLiteral("Changed");
    case ChangeOutcome::LedgerGone:
        return QStringLiteral("LedgerGone");
    case ChangeOutcome::Busy:
        return QStringLiteral("Busy");
    case ChangeOutcome::Failed:
        return QStringLiteral("Failed");
    }
    // Reached only by a value without a case above. sequences() takes an empty answer for a step
    // that has no outcome, so a new outcome needs its case here.
    return {};
}

// The main window's part: its history and the stores it saves, edits and deletes through; and
// other windows or programs that change the same file without telling it.
class Session {
public:
    // Keeps a reference to the database, which therefore has to outlive the session.
    Session(Database& db, qint64 ledger) : m_db(db), m_ledger(ledger), m_store(db, ledger) {}

    // "add a b=2.5E+3" (category, optionally an income text; "1" when none), "edit a x", "delete a b",
    // "undo"; "other-add", "other-edit", "other-delete" change the file without the history;
    // "bin-restore a" and "bin-erase a" act on bin entries from the bin window. Undo answers with its
    // outcome ("nothing" with an empty history).
    QString run(const QString& step) {
        const QStringList words = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString verb = words.value(0);
        const QStringList args = words.mid(1);
        const bool mine = !verb.startsWith(QLatin1String("other-"));
        // Cuts off the six characters of "other-", so "other-edit" runs the same branch as "edit"
        // and differs only in not being pushed to the history.
        const QString action = mine ? verb : verb.mid(6);
        if (verb == QLatin1String("undo")) {
            if (m_history.isEmpty())
                return QStringLiteral("nothing");
            const JournalChange change = m_history.takeLatest();
            const UndoResult result = undoJournalChange(m_db, m_ledger, change);
            // takeLatest() has already removed the change, so it is pushed back when the undo may
            // succeed on another try. After Changed or LedgerGone it stays out, and the next undo
            // reaches the change before it.
            if (result.outcome == ChangeOutcome::Busy || result.outcome == ChangeOutcome::Failed)
                m_history.push(change);
            return outcomeName(result.outcome);
        }
        if (action == QLatin1String("add")) {
            QVector<RecordTexts> rows;
            for (const QString& arg : args) {
                RecordTexts row;
                row.category = arg.section(QLatin1Char('='), 0, 0);
                // Takes everything after the first equals sign: "a=2.5E+3" gives "2.5E+3", and
                // "d=" gives an empty income rather than the default "1".
                row.income = arg.contains(QLatin1Char('=')) ? arg.section(QLatin1Char('='), 1) : QStringLiteral("1");
                rows << row;
            }
            const RecordStore::InsertResult saved = m_store.insertRecords(kTime, rows);
            // The change holds the texts as typed along with the new ids.
            if (mine)
                m_history.push(RecordsAdded{kTime, rows, saved.ids, saved.saved});
        } else if (action == QLatin1String("edit")) {
            RecordTexts row;
            row.category = args.value(1);
            // Each edit sets the same income, so "edit a x" on record 1 always reads "1:x=7.0"
            // afterwards.
            row.income = QStringLiteral("7");
            const RecordStore::UpdateResult edited = m_store.changeRecord(idOf(args.value(0)), kTime, row);
            // The answer becomes part of the compared text, so a step that could not be carried
            // out fails the test at that step.
            if (!edited.ok)
                return QStringLiteral("edit failed");
            if (mine)
                m_history.push(RecordEdited{edited.before, edited.after});
        } else if (action == QLatin1String("delete")) {
            QVector<qint64> ids;
            for (const QString& arg : args)
                ids << idOf(arg);
            BinBatch moved;
            // The batch receives what was moved to the bin, which the undo of the deletion needs
            // to find the entries again. For a foreign deletion it is dropped.
            m_store.deleteRecords(ids, nullptr, &moved);
            if (mine)
                m_history.push(RecordsDeleted{moved});
        } else if (verb == QLatin1String("bin-restore") || verb == QLatin1String("bin-erase")) {
            // Bin entries are addressed by binid, not by the record's id, since two entries can
            // hold the same record id. A category without an entry gives 0.
            Query q = m_db.query(QStringLiteral("SELECT binid FROM recycle_main_zvrk WHERE lb = ? AND userid = ?"),
                                 {args.value(0), m_ledger});
            const QVector<BinEntry> entries{{BinKind::Record, q.next() ? q.integer(0) : 0}};
            RecycleBin bin(m_db, m_ledger);
            if ((verb == QLatin1String("bin-restore") ? bin.restore(entries) : bin.erase(entries)).outcome !=
                ChangeOutcome::Done)
                return QStringLiteral("bin failed");
        } else {
            // Catches a mistyped step, as no expected state contains this text.
            return QStringLiteral("unknown step");
        }
        return {};
    }

private:
    // Gives 0 when the ledger has no such record. With several records of one category it takes
    // whichever comes first, so a script should keep its categories distinct.
    qint64 idOf(const QString& category) {
        Query q =
            m_db.query(QStringLiteral("SELECT id FROM main_zvrk WHERE lb = ? AND userid = ?"), {category, m_ledger});
        return q.next() ? q.integer(0) : 0;
    }

    Database& m_db;
    qint64 m_ledger;
    RecordStore m_store;
    UndoHistory<JournalChange> m_history;
};

} // namespace

class TestJournalUndo : public QObject {
    Q_OBJECT
private slots:
    void sequences_data();
    void sequences();
    void twoWindowsUndoingAtOnce();
    void texts();
};

void TestJournalUndo::sequences_data() {
    QTest::addColumn<QStringList>("steps");
    // Per step: the undo's outcome (if any), ": ", then the file as fileState reads it.
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("save taken back into the bin")
        << QStringList{"add a b", "undo", "undo"}
        << QStringList{"1:a=1.0 2:b=1.0 |", "Done: | 1:a=1.0 2:b=1.0", "nothing: | 1:a=1.0 2:b=1.0"};
    QTest::newRow("edit taken back, then the save")
        << QStringList{"add a", "edit a x", "undo", "undo"}
        << QStringList{"1:a=1.0 |", "1:x=7.0 |", "Done: 1:a=1.0 |", "Done: | 1:a=1.0"};
    QTest::newRow("two edits, one after the other")
        << QStringList{"add a", "edit a x", "edit x y", "undo", "undo", "undo"}
        << QStringList{"1:a=1.0 |", "1:x=7.0 |", "1:y=7.0 |", "Done: 1:x=7.0 |", "Done: 1:a=1.0 |", "Done: | 1:a=1.0"};
    QTest::newRow("deletion comes back under its ids")
        << QStringList{"add a b c", "delete a c", "undo"}
        << QStringList{"1:a=1.0 2:b=1.0 3:c=1.0 |", "2:b=1.0 | 1:a=1.0 3:c=1.0", "Done: 1:a=1.0 2:b=1.0 3:c=1.0 |"};
    QTest::newRow("edit of a record deleted and brought back")
        << QStringList{"add a", "edit a x", "delete x", "undo", "undo", "undo"}
        << QStringList{"1:a=1.0 |", "1:x=7.0 |", "| 1:x=7.0", "Done: 1:x=7.0 |", "Done: 1:a=1.0 |", "Done: | 1:a=1.0"};
    // "2.5E+3" is stored as 2500.0, "abc" stays a text and an empty income becomes 0.0. Both undos
    // must still recognise these records, although the stored values differ from the typed texts.
    QTest::newRow("amounts as typed: exponents, text, empty")
        << QStringList{"add a=2.5E+3 b=1e-7 c=abc d=", "edit b x", "undo", "undo"}
        << QStringList{"1:a=2500.0 2:b=1.0e-07 3:c='abc' 4:d=0.0 |", "1:a=2500.0 2:x=7.0 3:c='abc' 4:d=0.0 |",
                       "Done: 1:a=2500.0 2:b=1.0e-07 3:c='abc' 4:d=0.0 |",
                       "Done: | 1:a=2500.0 2:b=1.0e-07 3:c='abc' 4:d=0.0"};
    QTest::newRow("saved record edited elsewhere")
        << QStringList{"add a b", "other-edit b z", "undo", "undo"}
        << QStringList{"1:a=1.0 2:b=1.0 |", "1:a=1.0 2:z=7.0 |", "Changed: 1:a=1.0 2:z=7.0 |",
                       "nothing: 1:a=1.0 2:z=7.0 |"};
    // The refused undo of b is dropped from the history, so the second undo takes back the save of
    // a and leaves the foreign edit of b alone.
    QTest::newRow("a refused change lets the one before it go")
        << QStringList{"add a", "add b", "other-edit b z", "undo", "undo"}
        << QStringList{"1:a=1.0 |", "1:a=1.0 2:b=1.0 |", "1:a=1.0 2:z=7.0 |", "Changed: 1:a=1.0 2:z=7.0 |",
                       "Done: 2:z=7.0 | 1:a=1.0"};
    QTest::newRow("edited record changed again elsewhere")
        << QStringList{"add a", "edit a x", "other-edit x y", "undo"}
        << QStringList{"1:a=1.0 |", "1:x=7.0 |", "1:y=7.0 |", "Changed: 1:y=7.0 |"};
    QTest::newRow("saved record deleted elsewhere") << QStringList{"add a", "other-delete a", "undo"}
                                                    << QStringList{"1:a=1.0 |", "| 1:a=1.0", "Changed: | 1:a=1.0"};
    // With a back in the journal and b still in the bin, neither the deletion nor the save before
    // it can be undone whole. Both are refused and nothing is moved, not even the half that would
    // fit.
    QTest::newRow("deletion partly restored from the bin")
        << QStringList{"add a b", "delete a b", "bin-restore a", "undo", "undo"}
        << QStringList{"1:a=1.0 2:b=1.0 |", "| 1:a=1.0 2:b=1.0", "1:a=1.0 | 2:b=1.0", "Changed: 1:a=1.0 | 2:b=1.0",
                       "Changed: 1:a=1.0 | 2:b=1.0"};
    QTest::newRow("deletion erased from the bin") << QStringList{"add a", "delete a", "bin-erase a", "undo"}
                                                  << QStringList{"1:a=1.0 |", "| 1:a=1.0", "|", "Changed: |"};
    // Deleting b frees id 2, and c, added elsewhere, gets it. Undo must not overwrite c, so b
    // comes back under the next id, 3.
    QTest::newRow("id taken meanwhile") << QStringList{"add a b", "delete b", "other-add c", "undo"}
                                        << QStringList{"1:a=1.0 2:b=1.0 |", "1:a=1.0 | 2:b=1.0",
                                                       "1:a=1.0 2:c=1.0 | 2:b=1.0", "Done: 1:a=1.0 2:c=1.0 3:b=1.0 |"};
    // After the first undo the bin holds two entries with record id 1, a and c. The second undo
    // has to bring back a, so the record id alone cannot pick the entry.
    QTest::newRow("own later save took the id and is taken back first")
        << QStringList{"add a", "delete a", "add c", "undo", "undo"}
        << QStringList{"1:a=1.0 |", "| 1:a=1.0", "1:c=1.0 | 1:a=1.0", "Done: | 1:a=1.0 1:c=1.0",
                       "Done: 1:a=1.0 | 1:c=1.0"};
}

void TestJournalUndo::sequences() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    QCOMPARE(steps.size(), expected.size());
    // A new app for each data row, so the ids below always start from the same point.
    TestApp app;
    const qint64 ledger = app.signIn();
    const qint64 other = app.addLedger(QStringLiteral("别人的账本"));
    Database& db = app.state().mainDb;
    // The other ledger has a record and a bin entry of its own.
    RecordStore otherStore(db, other);
    RecordTexts theirs;
    theirs.category = QStringLiteral("别人的");
    otherStore.insertRecords(kTime, {theirs, theirs});
    // Record 1 goes to the bin and record 2 stays. The highest id in the journal is thus still 2,
    // and this ledger's first record gets 3; without record 2 a freed id could be given out again.
    otherStore.deleteRecords({1});
    const QString otherBefore = otherLedgerState(db, other);
    // Their records hold ids 1 and 2; the ids of this ledger's records are counted from there.
    auto shifted = [](QString state) {
        // Matches a number followed by a colon at the start or after a blank, colon or bar.
        // Amounts follow an equals sign and are left alone: "Done: 1:a=1.0 |" becomes "Done:
        // 3:a=1.0 |".
        static const QRegularExpression id(QStringLiteral("(^|[ :|] ?)(\\d+):"));
        QString out;
        qsizetype last = 0;
        auto it = id.globalMatch(state);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            out += state.mid(last, m.capturedStart(2) - last) + QString::number(m.captured(2).toInt() + 2);
            // Continues right after the digits, so the colon is copied with the next piece or with
            // the tail.
            last = m.capturedEnd(2);
        }
        return out + state.mid(last);
    };

    Session session(db, ledger);
    // A connection of its own sees only what has been committed, so a step that left its
    // transaction open would show up here.
    Database check(db.file());
    for (int i = 0; i < steps.size(); ++i) {
        const QString outcome = session.run(steps.at(i));
        const QString state = fileState(check, ledger);
        const QString actual = outcome.isEmpty() ? state : outcome + QStringLiteral(": ") + state;
        QVERIFY2(actual == shifted(expected.at(i)), qPrintable(QStringLiteral("step %1 (%2): %3, expected %4")
                                                                   .arg(i + 1)
                                                                   .arg(steps.at(i), actual, shifted(expected.at(i)))));
        QCOMPARE(otherLedgerState(check, other), otherBefore);
    }
}

// One deletion of 200 records is undone twice at once. Exactly one undo may restore them, and the
// other has to notice that the bin entries are gone.
void TestJournalUndo::twoWindowsUndoingAtOnce() {
    TestApp app;
    const qint64 ledger = app.signIn();
    Database& db = app.state().mainDb;
    RecordStore store(db, ledger);
    RecordTexts row;
    row.category = QStringLiteral("a");
    const QVector<RecordTexts> rows(200, row);
    const RecordStore::InsertResult saved = store.insertRecords(kTime, rows);
    BinBatch moved;
    store.deleteRecords(saved.ids, nullptr, &moved);
    // Two windows (or two copies of the program) take the one deletion back at the same moment,
    // each through a connection of its own.
    const JournalChange change = RecordsDeleted{moved};
    UndoResult results[2];
    {
        std::thread first([&] {
            // Opened inside the thread, so neither connection is shared. Each thread writes only
            // its own element of results, and these are read after both joins.
            Database own(db.file());
            results[0] = undoJournalChange(own, ledger, change);
        });
        std::thread second([&] {
            Database own(db.file());
            results[1] = undoJournalChange(own, ledger, change);
        });
        first.join();
        second.join();
    }
    const int done = int(results[0].outcome == ChangeOutcome::Done) + int(results[1].outcome == ChangeOutcome::Done);
    QCOMPARE(done, 1);
    const UndoResult& other = results[0].outcome == ChangeOutcome::Done ? results[1] : results[0];
    // Changed rather than Busy: the later undo has to wait for the first one and then judge the
    // state it left.
    QCOMPARE(other.outcome, ChangeOutcome::Changed);
    // 200 rows with 200 distinct ids between 1 and 200 mean that each record is back once, under
    // its old id.
    Query q = db.query(QStringLiteral("SELECT count(*), count(DISTINCT id), min(id), max(id) FROM main_zvrk"));
    QVERIFY(q.next());
    QCOMPARE(q.integer(0), 200);
    QCOMPARE(q.integer(1), 200);
    QCOMPARE(q.integer(2), 1);
    QCOMPARE(q.integer(3), 200);
    QVERIFY(!db.exists(QStringLiteral("SELECT 1 FROM recycle_main_zvrk")));
}

// Needs no app or database, because the texts are built from the change and the result alone.
void TestJournalUndo::texts() {
    StoredRecord record;
    RecordEdited edited;
    UndoResult result;
    result.moved.count = 3;
    result.restored.records = 5;
    result.restored.newIds = 2;
    QCOMPARE(journalUndoneText(RecordsAdded{kTime, {}, {}, 3}, result),
             QStringLiteral("已撤销添加收支：3 个记录已移到回收站"));
    // The change is empty here, so the 5 restored records and the 2 with new ids can only come
    // from the result.
    QCOMPARE(journalUndoneText(RecordsDeleted{}, result),
             QStringLiteral("已撤销删除记录：5 个记录已恢复，其中 2 个的原编号已被新记录占用，使用了新编号"));
    // The id list is empty, so the number has to come from the saved count in the change.
    QCOMPARE(journalChangeText(RecordsAdded{kTime, {}, {}, 3}), QStringLiteral("添加的 3 个记录"));
    QVERIFY(journalUndoRefusal(edited, ChangeOutcome::Changed).contains(QStringLiteral("无法撤销这次修改")));
    QVERIFY(journalUndoRefusal(edited, ChangeOutcome::Busy).endsWith(kDatabaseBusyText));
    QCOMPARE(journalUndoRefusal(edited, ChangeOutcome::LedgerGone), QStringLiteral("当前账本已不存在，无法撤销。"));
}

QTEST_GUILESS_MAIN(TestJournalUndo)
#include "TestJournalUndo.moc"
