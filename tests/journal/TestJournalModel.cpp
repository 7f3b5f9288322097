/*
 * Checks JournalModel on rows that arrive by way of the database: load() inserts records, builds a
 * statement from a filter and a sort, and has readJournalRows pass its batches to appendBatch. The
 * tests then look at the model through its roles, signals and row accessors, covering colours,
 * header alignment, removal and editing in place. init() and cleanup() give each test, and each
 * data row of removeRows, an application and a model of its own, so load() starts from a new
 * state.
 */
#include "journal/JournalFilter.h"
#include "journal/JournalModel.h"
#include "journal/JournalQuery.h"
#include "journal/JournalRead.h"
#include "journal/JournalSort.h"
#include "support/TestApp.h"

#include <QBrush>
#include <QSignalSpy>
#include <QTest>

class TestJournalModel : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void colourRoles();
    void removeRows_data();
    void removeRows();
    void editInPlaceNotifies();
    void headerTitlesTakeTheColumnAlignment();

private:
    void load(int rows);
    TestApp* m_app = nullptr;
    JournalModel* m_model = nullptr;
};

void TestJournalModel::init() {
    m_app = new TestApp;
    m_app->signIn();
    m_model = new JournalModel(m_app->state());
}

void TestJournalModel::cleanup() {
    // The model was built on the state held by m_app, so it has to go first.
    delete m_model;
    delete m_app;
}

void TestJournalModel::load(int rows) {
    AppState& state = m_app->state();
    {
        // The inner block ends the transaction before the rows are read back.
        Transaction t(state.mainDb);
        for (int i = 0; i < rows; ++i)
            state.mainDb.exec(
                "INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, bs, userid, ljr) VALUES (?,?,?,?,?,?,?,?)",
                {"2024-06-01 10:00:00", "餐饮", i, i % 2 ? 5.0 : 0.0, "现金", "", state.ledgerId, "张三"});
        QVERIFY(t.commit());
    }
    JournalFilter all;
    JournalSort byNumber;
    // Sorts by column 1, the row number. removeRows relies on the resulting order: it expects the
    // number shown in the first remaining row to equal that record's id.
    byNumber.click(1);
    byNumber.click(1);
    // Stays false, so the read runs to its end.
    std::atomic<bool> cancel{false};
    readJournalRows(state.mainDb, buildJournalStatement(all, byNumber, state.ledgerId, false), cancel,
                    [this](JournalBatch&& b) { m_model->appendBatch(b); });
    QCOMPARE(m_model->rowCount(), rows);
}

void TestJournalModel::colourRoles() {
    load(3);
    AppState& state = m_app->state();
    const QModelIndex cell = m_model->index(1, 2);
    // Before the first pass, and for indexes outside the table, the list keeps its own colours.
    QVERIFY(!m_model->data(cell, Qt::BackgroundRole).isValid());
    // After the pass row 0 uses entry 1 and row 1 uses entry 0. The low byte of a colour is red,
    // so 0x123456 becomes red 0x56, green 0x34, blue 0x12; the background of -1 shows as white.
    state.colourTable = {RowColours{0x000000, 0xFFFFFF}, RowColours{0x123456, -1}};
    m_model->applyColouring(1);
    QCOMPARE(m_model->data(m_model->index(0, 2), Qt::ForegroundRole).value<QBrush>().color(), QColor(0x56, 0x34, 0x12));
    QCOMPARE(m_model->data(m_model->index(0, 2), Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::white));
    QCOMPARE(m_model->data(cell, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));
    // Entry 1 is now gone while row 0 still refers to it. The table is consulted when data() is
    // called, and a missing entry has to give no colour.
    state.colourTable.resize(1);
    QVERIFY(!m_model->data(m_model->index(0, 2), Qt::BackgroundRole).isValid());
    QCOMPARE(JournalModel::colourFromColorRef(0x00FF8000), QColor(0x00, 0x80, 0xFF));
}

void TestJournalModel::headerTitlesTakeTheColumnAlignment() {
    // One row is enough, but it is needed: the loop at the end compares each header with the cell
    // in row 0.
    load(1);
    m_model->setBalanceShown(true);
    auto header = [this](int column) {
        return m_model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
    };
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    QCOMPARE(header(JournalRowStore::IncomeColumn), right);
    QCOMPARE(header(JournalRowStore::ExpenseColumn), right);
    QCOMPARE(header(JournalModel::kBalanceColumn), right);
    QCOMPARE(header(JournalRowStore::RemarkColumn), Qt::AlignLeft | Qt::AlignVCenter);
    // The explicit conversion gives QCOMPARE the same type on both sides.
    QCOMPARE(header(JournalRowStore::CategoryColumn), Qt::Alignment(Qt::AlignCenter));
    for (int column = 0; column < m_model->columnCount(); ++column)
        QCOMPARE(header(column),
                 m_model->data(m_model->index(0, column), Qt::TextAlignmentRole).value<Qt::Alignment>());
}

void TestJournalModel::removeRows_data() {
    QTest::addColumn<QVector<int>>("rows");
    // True where the model is expected to reset instead of announcing the removed rows.
    QTest::addColumn<bool>("reset");
    QTest::newRow("one row") << QVector<int>{5} << false;
    QTest::newRow("a block, out of order, repeated") << QVector<int>{12, 10, 11, 11} << false;
    // Sorted, these form four blocks: 0 to 1, 40, 50 and 99.
    QTest::newRow("few blocks") << QVector<int>{0, 1, 40, 99, 50} << false;
    QVector<int> scattered;
    // Rows 0, 3, 6 up to 99 are 34 blocks of one row, enough for a reset.
    for (int r = 0; r < 100; r += 3)
        scattered << r;
    QTest::newRow("scattered") << scattered << true;
    QVector<int> all;
    for (int r = 0; r < 100; ++r)
        all << r;
    // A hundred rows but a single block, so no reset: the number of blocks decides, not the number
    // of rows.
    QTest::newRow("everything") << all << false;
    QTest::newRow("out of range only") << QVector<int>{-1, 100, 5000} << false;
}

void TestJournalModel::removeRows() {
    QFETCH(QVector<int>, rows);
    QFETCH(bool, reset);
    load(100);
    QSignalSpy resets(m_model, &QAbstractItemModel::modelReset);
    QSignalSpy removals(m_model, &QAbstractItemModel::rowsRemoved);
    // Collected before the removal, because row positions shift afterwards while record ids do
    // not.
    QList<qint64> expected;
    for (int r = 0; r < 100; ++r) {
        if (!rows.contains(r))
            expected << m_model->recordId(r);
    }
    m_model->removeRowsSorted(rows);
    QList<qint64> remaining;
    for (int r = 0; r < m_model->rowCount(); ++r)
        remaining << m_model->recordId(r);
    QCOMPARE(remaining, expected);
    QCOMPARE(resets.size(), reset ? 1 : 0);
    // No removal signal may come with a reset, nor when all 100 rows are still there, as in the
    // out of range case.
    QCOMPARE(removals.isEmpty(), reset || expected.size() == 100);
    // Row numbers stay those of the load.
    if (!remaining.isEmpty())
        QCOMPARE(m_model->data(m_model->index(0, 1)).toString(), QString::number(remaining.first()));
}

void TestJournalModel::editInPlaceNotifies() {
    load(2);
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
    // A separate copy: the model does not change until updateRowTexts() receives it.
    JournalRowTexts t = m_model->rowTexts(1);
    t.time = "2024-06-02 15:42:10";
    t.expense = "50";
    m_model->updateRowTexts(1, t);
    // Two texts of the row changed, yet one signal covers both.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(m_model->data(m_model->index(1, 2)).toString(), QStringLiteral("2024-06-02 15:42:10"));
    QCOMPARE(m_model->data(m_model->index(1, 5)).toString(), QStringLiteral("50"));
    // The new text must also reach the numeric value, not just the displayed cell.
    QCOMPARE(m_model->expenseAt(1), 50.0);
    // Out of range: ignored.
    m_model->updateRowTexts(7, t);
    QCOMPARE(m_model->rowTexts(7).id, QString());
}

QTEST_MAIN(TestJournalModel)
#include "TestJournalModel.moc"
