/*
 * Drives the item chart window through its own controls and checks the pie it draws from the
 * ledger's records. Drawing finishes through the event loop, so each test waits for the drawn
 * signal before it reads the slices. The chart clock is fixed for each test, because the span the
 * window opens with depends on today's date. Between them the tests cover the opening state,
 * grouping by category or account, the chosen span, and the switch to 3-D, which must not read the
 * records again.
 */
#include "charts/ChartClock.h"
#include "charts/ItemChartWindow.h"
#include "charts/PieChart.h"
#include "support/TestApp.h"
#include "widgets/Messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Like the category, the account fl is a QVariant, so either can be stored as NULL.
void insert(AppState& state, qint64 ledger, const QString& addtime, const QVariant& lb, const QVariant& fl, double q1,
            double q2) {
    QVERIFY(state.mainDb.exec(
        QStringLiteral("INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, userid) VALUES (?,?,?,?,?,?)"),
        {addtime, lb, q1, q2, fl, ledger}));
}

// findChild returns null unless both the object name and the type fit, so the names used here must
// stay the same as those the window sets.
template <typename T> T* child(QWidget& w, const char* name) {
    return w.findChild<T*>(QString::fromLatin1(name));
}

using Slices = QList<QPair<QString, double>>;

// Leaves out the colours, so slices can be compared by label, value and order alone.
Slices slicesOf(const PieChart* pie) {
    Slices result;
    for (const PieChart::Slice& slice : pie->slices())
        result.append({slice.label, slice.value});
    return result;
}

// wait() counts only signals that arrive after it has started, so drawn has to come from the event
// loop, not from within the click.
void view(ItemChartWindow& w) {
    QSignalSpy drawn(&w, &ItemChartWindow::drawn);
    QTest::mouseClick(child<QPushButton>(w, "viewButton"), Qt::LeftButton);
    QVERIFY(drawn.wait(5000));
}

} // namespace

class TestItemChartWindow : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test. With the clock at 15 June 2024, 9:30, the window opens with the span
    // from 1 June 00:00:00 to 15 June 23:59:59, which the records' dates are chosen around.
    void init() {
        Messages::setTestMode(true);
        setChartClock([] { return QDateTime(QDate(2024, 6, 15), QTime(9, 30)); });
    }
    // Also runs after a failed test, so the fixed time does not reach the next one.
    void cleanup() { setChartClock(nullptr); }

    void openingShowsThisMonthsIncomeByCategory();
    void groupingsAndSpan();
    void threeDWithoutReading();
};

void TestItemChartWindow::openingShowsThisMonthsIncomeByCategory() {
    TestApp app;
    app.signIn();
    // Must come before the window is made, since opening it is what writes the log entry checked
    // at the end.
    app.enableLog();
    AppState& s = app.state();
    const qint64 other = app.addLedger(QStringLiteral("别人的账本"));
    insert(s, s.ledgerId, "2024-06-01 00:00:00", "餐饮", "现金", 10, 1);
    insert(s, s.ledgerId, "2024-06-15 23:59:59", "餐饮", "现金", 5, 0);
    insert(s, s.ledgerId, "2024-06-16 00:00:00", "餐饮", "现金", 1000, 0); // after today's end
    insert(s, s.ledgerId, "2024-05-31 23:59:59", "工资", "现金", 1000, 0); // before the month
    insert(s, s.ledgerId, "2024-06-03 10:00:00", QVariant(), "现金", 7, 0);
    insert(s, s.ledgerId, "2024-06-04 10:00:00", "", "现金", 8, 0);
    insert(s, s.ledgerId, "2024-06-05 10:00:00", "交通", "微信", 0, 20); // no income: a slice of 0
    insert(s, other, "2024-06-05 10:00:00", "餐饮", "现金", 99, 0);

    ItemChartWindow w(s, nullptr);
    // The window lives on the stack; deleting itself on close would free memory that was never
    // allocated on the heap.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    QSignalSpy drawn(&w, &ItemChartWindow::drawn);
    w.show();
    QVERIFY(drawn.wait(5000));
    QCOMPARE(w.windowTitle(), QStringLiteral("Orvinta记账本 - 项目图表"));
    QCOMPARE(w.size(), QSize(843, 595));
    QCOMPARE(child<QDateTimeEdit>(w, "fromBox")->dateTime(), QDateTime(QDate(2024, 6, 1), QTime(0, 0, 0)));
    QCOMPARE(child<QDateTimeEdit>(w, "toBox")->dateTime(), QDateTime(QDate(2024, 6, 15), QTime(23, 59, 59)));
    QCOMPARE(child<QDateTimeEdit>(w, "toBox")->displayFormat(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QVERIFY(child<QRadioButton>(w, "categoryButton")->isChecked());
    QCOMPARE(child<QComboBox>(w, "amountBox")->currentText(), QStringLiteral("收入"));
    QVERIFY(!child<QCheckBox>(w, "threeDBox")->isChecked());

    // NULL and empty categories make one slice; ordered by the group's text.
    auto* pie = child<PieChart>(w, "pieChart");
    // The unknown slice is 7 + 8 = 15, and 餐饮 is 10 + 5 = 15: its expense of 1, the records just
    // outside the span and the other ledger's 99 are left out.
    QCOMPARE(slicesOf(pie), (Slices{{"Orvinta未知", 15}, {"交通", 0}, {"餐饮", 15}}));
    QVERIFY(!pie->is3D());
    // Slice n (from 1) takes a Windows colour value from n up to 0xFFFFFF.
    for (int i = 0; i < pie->slices().size(); ++i) {
        const QColor c = pie->slices()[i].colour;
        QVERIFY(c.isValid());
        // Red is the lowest byte of such a value, then green, then blue. The first slice needs at
        // least 1, which rules out pure black.
        QVERIFY(c.red() + c.green() * 256 + c.blue() * 65536 >= i + 1);
    }

    Query q = s.logDb.query(QStringLiteral("SELECT name, nl FROM log_orvinta"));
    QVERIFY(q.next());
    QCOMPARE(q.text(0), QStringLiteral("查看项目图表"));
    QCOMPARE(q.text(1), QString());
    QVERIFY(!q.next());
}

void TestItemChartWindow::groupingsAndSpan() {
    TestApp app;
    app.signIn();
    AppState& s = app.state();
    insert(s, s.ledgerId, "2024-06-02 10:00:00", "餐饮", QVariant(), 0, 12.5);
    insert(s, s.ledgerId, "2024-06-03 10:00:00", "餐饮", "", 0, 7.5);
    insert(s, s.ledgerId, "2024-06-04 10:00:00", "交通", "支付宝", 3, 2);
    ItemChartWindow w(s, nullptr);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    QSignalSpy drawn(&w, &ItemChartWindow::drawn);
    // The first drawing comes without show().
    QVERIFY(drawn.wait(5000));
    auto* pie = child<PieChart>(w, "pieChart");

    child<QRadioButton>(w, "accountButton")->setChecked(true);
    child<QComboBox>(w, "amountBox")->setCurrentIndex(1);
    view(w);
    // Expenses by account: the NULL and the empty account join to 12.5 + 7.5 = 20, and 支付宝 counts
    // its expense of 2, not its income of 3.
    QCOMPARE(slicesOf(pie), (Slices{{"Orvinta未知", 20}, {"支付宝", 2}}));

    // A span that starts after it ends reads nothing.
    child<QDateTimeEdit>(w, "fromBox")->setDateTime(QDateTime(QDate(2024, 6, 10), QTime(0, 0)));
    child<QDateTimeEdit>(w, "toBox")->setDateTime(QDateTime(QDate(2024, 6, 1), QTime(0, 0)));
    view(w);
    QVERIFY(pie->slices().isEmpty());
}

void TestItemChartWindow::threeDWithoutReading() {
    TestApp app;
    app.signIn();
    AppState& s = app.state();
    insert(s, s.ledgerId, "2024-06-02 10:00:00", "餐饮", "现金", 40, 0);
    insert(s, s.ledgerId, "2024-06-02 11:00:00", "工资", "现金", 60, 0);
    ItemChartWindow w(s, nullptr);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    QSignalSpy drawn(&w, &ItemChartWindow::drawn);
    QVERIFY(drawn.wait(5000));
    const QVector<PieChart::Slice> before = child<PieChart>(w, "pieChart")->slices();
    // With the records gone, a redraw that read the database again would come out empty, so the
    // slices below can only be those already held.
    s.mainDb.exec(QStringLiteral("DELETE FROM main_zvrk"));

    child<QCheckBox>(w, "threeDBox")->click();
    auto* pie = child<PieChart>(w, "pieChart");
    QVERIFY(pie->is3D());
    QCOMPARE(slicesOf(pie), (Slices{{"工资", 60}, {"餐饮", 40}}));
    QCOMPARE(pie->slices().first().colour, before.first().colour);
    // Gives a drawing that was wrongly started time to finish; the count must stay at the one from
    // opening.
    QTest::qWait(50);
    QCOMPARE(drawn.size(), 1);

    // The drawing after it starts empty and keeps the 3-D look.
    view(w);
    QVERIFY(pie->slices().isEmpty());
    QVERIFY(pie->is3D());
}

QTEST_MAIN(TestItemChartWindow)
#include "TestItemChartWindow.moc"
