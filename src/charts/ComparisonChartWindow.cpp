/*
 * Turns the choices in the controls into a drawing request, has a worker sum the records for it,
 * and fills a chart and a table from the result. Control passes from draw to start, then through
 * the future watcher to finished and showResult. At most one drawing runs: m_running describes it,
 * m_cancel stops it, and m_next holds the one that waits. These members are touched on the
 * window's thread only; the worker gets copies and the shared cancel flag. The border between
 * chart and table is kept in m_chartHeight and applied by layOut.
 */
#include "charts/ComparisonChartWindow.h"

#include "charts/BarChart.h"
#include "charts/ChartClock.h"
#include "charts/ComparisonTableModel.h"
#include "charts/LineChart.h"
#include "export/ExportCommands.h"
#include "export/ExportTable.h"
#include "storage/AppState.h"
#include "storage/ChoiceList.h"
#include "storage/OperationLog.h"
#include "storage/WorkerPool.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <algorithm>

namespace {

const QString kHideEmpty = QStringLiteral("隐藏空列");
const QString kShowEmpty = QStringLiteral("显示空列");

constexpr int kControlsHeight = 76;
constexpr int kSideMargin = 15;
// The chart is this much lower than the window; the table takes the rest above a bottom strip.
constexpr int kChartHeightLess = 325;
constexpr int kBottomStrip = 40;
constexpr int kCategoryWidth = 200;
constexpr int kSeparatorWidth = 5;
constexpr int kTotalWidth = 70;

const QColor kIncomeColour(0, 255, 0);  // 65280 as a Windows colour value
const QColor kExpenseColour(255, 0, 0); // 255

} // namespace

ComparisonChartWindow::ComparisonChartWindow(AppState& state, QWidget* parent)
    : QWidget(parent, Qt::Window), m_state(state) {
    // The window deletes itself when closed, so its creator must not delete it again afterwards or
    // keep a plain pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("收入、支出的图表"));

    m_controls = buildControls();
    m_controls->setParent(this);
    m_barChart = new BarChart(this);
    m_barChart->setObjectName(QStringLiteral("barChart"));
    m_lineChart = new LineChart(this);
    m_lineChart->setObjectName(QStringLiteral("lineChart"));
    m_lineChart->hide();

    m_tableModel = new ComparisonTableModel(this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("chartTable"));
    m_table->setModel(m_tableModel);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(22);
    m_table->horizontalHeader()->setMinimumSectionSize(0);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    // A table view receives its mouse events through the viewport, so the filter has to sit there
    // to see double clicks.
    m_table->viewport()->installEventFilter(this);

    m_tableMenu = new QMenu(this);
    m_tableMenu->setObjectName(QStringLiteral("tableMenu"));
    QAction* exportAction = m_tableMenu->addAction(QStringLiteral("导出表格"));
    exportAction->setObjectName(QStringLiteral("exportTableAction"));
    connect(exportAction, &QAction::triggered, this, [this] {
        ListSnapshot table{tableTitles(), {}, tableRows(), {}};
        // Category names first, then the net amounts and their totals.
        for (int c = 0; c < m_tableModel->columnCount(); ++c) {
            // A hidden column is exported with width 0 but keeps its place, so widths, kinds,
            // titles and row texts stay aligned by index.
            table.widths.append(m_table->isColumnHidden(c) ? 0 : m_table->columnWidth(c));
            table.kinds.append(c == 0 ? ColumnKind::Text : ColumnKind::Amount);
        }
        exportChartTable(this, m_state, table);
    });
    m_tableMenu->addSeparator();
    m_emptyColumnsAction = m_tableMenu->addAction(kHideEmpty);
    m_emptyColumnsAction->setObjectName(QStringLiteral("emptyColumnsAction"));
    connect(m_emptyColumnsAction, &QAction::triggered, this, &ComparisonChartWindow::toggleEmptyColumns);
    connect(m_table, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_tableMenu->popup(m_table->viewport()->mapToGlobal(pos)); });

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    // An empty range makes this a busy indicator without a percentage; the number of groups to
    // come is not known beforehand.
    m_progress->setRange(0, 0);
    m_progress->setFormat(QStringLiteral("正在统计……"));
    m_progress->setTextVisible(true);
    m_progress->hide();
    m_progressTimer.setSingleShot(true);
    m_progressTimer.setInterval(500);
    connect(&m_progressTimer, &QTimer::timeout, m_progress, &QWidget::show);

    // Connected before the first start below, so that the opening drawing is reported as well.
    connect(&m_watcher, &QFutureWatcher<ComparisonResult>::finished, this, &ComparisonChartWindow::finished);

    resize(950, 600);
    // Both fills must come before drawingFromControls, which reads the year, month, category and
    // scale back from the boxes. The opening drawing calls start directly, so opening the window
    // writes no scale to the settings.
    fillSelectors();
    fillCategories();
    // The opening drawing: this month by day, flat bars, the scale as stored.
    start(drawingFromControls(maxScaleFromText(m_maxScaleBox->currentText())));
    appendLogEntry(m_state, QStringLiteral("查看对比图表"));
}

ComparisonChartWindow::~ComparisonChartWindow() {
    cancelAndWait();
}

QWidget* ComparisonChartWindow::buildControls() {
    auto* controls = new QWidget;
    auto* viewGroup = new QGroupBox(QStringLiteral("收支对比图表"), controls);
    auto* viewLayout = new QHBoxLayout(viewGroup);
    auto* views = new QButtonGroup(this);
    const char* const viewNames[] = {"dailyButton", "monthlyButton", "quarterlyButton", "yearlyButton"};
    const char16_t* const viewCaptions[] = {u"每天收支", u"每月收支", u"季度收支", u"年度收支"};
    for (int i = 0; i < 4; ++i) {
        m_viewButtons[i] = new QRadioButton(QString::fromUtf16(viewCaptions[i]), viewGroup);
        m_viewButtons[i]->setObjectName(QString::fromLatin1(viewNames[i]));
        // The index serves as button id and, in chosenView, as the value of ComparisonView. Names,
        // captions and the enum must therefore stay in the same order.
        views->addButton(m_viewButtons[i], i);
        viewLayout->addWidget(m_viewButtons[i]);
    }
    m_viewButtons[0]->setChecked(true);
    // A new view changes the selectors only; the drawing waits for "确定".
    connect(views, &QButtonGroup::idClicked, this, [this] { fillSelectors(); });

    m_yearBox = new QComboBox(controls);
    m_yearBox->setObjectName(QStringLiteral("yearBox"));
    m_yearBox->setMinimumWidth(70);
    m_monthBox = new QComboBox(controls);
    m_monthBox->setObjectName(QStringLiteral("monthBox"));
    m_monthBox->setMinimumWidth(50);
    m_monthLabel = new QLabel(QStringLiteral("月"), controls);
    m_categoryBox = new QComboBox(controls);
    m_categoryBox->setObjectName(QStringLiteral("categoryBox"));
    m_categoryBox->setMinimumWidth(120);
    m_categoryBox->setMaxVisibleItems(20);

    auto* kinds = new QButtonGroup(this);
    const char* const kindNames[] = {"flatBarButton", "bar3DButton", "lineButton"};
    const char16_t* const kindCaptions[] = {u"平面柱形图", u"三维柱形图", u"曲线图"};
    for (int i = 0; i < 3; ++i) {
        m_kindButtons[i] = new QRadioButton(QString::fromUtf16(kindCaptions[i]), controls);
        m_kindButtons[i]->setObjectName(QString::fromLatin1(kindNames[i]));
        kinds->addButton(m_kindButtons[i], i);
    }
    m_kindButtons[0]->setChecked(true);

    m_maxScaleBox = new QComboBox(controls);
    m_maxScaleBox->setObjectName(QStringLiteral("maxScaleBox"));
    m_maxScaleBox->setEditable(true);
    // A typed scale is used for the drawing but not added to the list of suggestions.
    m_maxScaleBox->setInsertPolicy(QComboBox::NoInsert);
    m_maxScaleBox->addItems(
        {QStringLiteral("1000"), QStringLiteral("5000"), QStringLiteral("10000"), QStringLiteral("30000")});
    m_maxScaleBox->setMinimumWidth(100);
    m_drawButton = new QPushButton(QStringLiteral("确定"), controls);
    m_drawButton->setObjectName(QStringLiteral("drawButton"));
    connect(m_drawButton, &QPushButton::clicked, this, &ComparisonChartWindow::draw);

    auto* firstLine = new QHBoxLayout;
    firstLine->addWidget(new QLabel(QStringLiteral("查看："), controls));
    firstLine->addWidget(m_yearBox);
    firstLine->addWidget(new QLabel(QStringLiteral("年"), controls));
    firstLine->addWidget(m_monthBox);
    firstLine->addWidget(m_monthLabel);
    firstLine->addSpacing(16);
    firstLine->addWidget(new QLabel(QStringLiteral("类别："), controls));
    firstLine->addWidget(m_categoryBox);
    firstLine->addStretch(1);
    auto* secondLine = new QHBoxLayout;
    for (QRadioButton* button : m_kindButtons)
        secondLine->addWidget(button);
    secondLine->addSpacing(16);
    secondLine->addWidget(new QLabel(QStringLiteral("最大刻度："), controls));
    secondLine->addWidget(m_maxScaleBox);
    secondLine->addSpacing(16);
    secondLine->addWidget(m_drawButton);
    secondLine->addStretch(1);
    auto* lines = new QVBoxLayout;
    lines->addLayout(firstLine);
    lines->addLayout(secondLine);

    auto* layout = new QHBoxLayout(controls);
    layout->setContentsMargins(kSideMargin, 4, kSideMargin, 4);
    layout->addWidget(viewGroup);
    layout->addSpacing(12);
    layout->addLayout(lines, 1);
    return controls;
}

ComparisonView ComparisonChartWindow::chosenView() const {
    for (int i = 0; i < 4; ++i) {
        if (m_viewButtons[i]->isChecked())
            return ComparisonView(i);
    }
    // Reached only if no button is checked; the exclusive group starts with the daily one checked.
    return ComparisonView::Daily;
}

// Refills the boxes for the chosen view and so discards an earlier choice of year and month. The
// year box has two meanings: for the yearly view it holds how many years to show, otherwise a
// calendar year. drawingFromControls makes the same distinction when it reads the box.
void ComparisonChartWindow::fillSelectors() {
    const QDateTime now = chartNow();
    const int year = chartYear(now.date().year());
    const ComparisonView view = chosenView();
    m_yearBox->clear();
    if (view == ComparisonView::Yearly) {
        for (int n = 1; n <= 10; ++n)
            m_yearBox->addItem(QString::number(n));
        // Index 4 is the entry "5", so the yearly view starts with five years.
        m_yearBox->setCurrentIndex(4);
    } else {
        for (int y = year - 5; y <= year; ++y)
            m_yearBox->addItem(QString::number(y));
        // Index 5 is the last of the six entries, the current year: for 2024 the list runs from
        // 2019 to 2024.
        m_yearBox->setCurrentIndex(5);
    }
    const bool daily = view == ComparisonView::Daily;
    m_monthBox->setVisible(daily);
    m_monthLabel->setVisible(daily);
    if (daily) {
        m_monthBox->clear();
        for (int m = 1; m <= 12; ++m)
            m_monthBox->addItem(QString::number(m));
        // A clock year that was replaced keeps its month.
        m_monthBox->setCurrentIndex(now.date().month() - 1);
    }
    // Each view has its own stored scale, so switching the view also switches the scale text.
    m_maxScaleBox->setEditText(readMaxScaleText(m_state, view));
}

void ComparisonChartWindow::fillCategories() {
    m_categories = readChoiceList(m_state, ChoiceList::kCategories);
    m_categoryBox->clear();
    // This entry must stay first: drawingFromControls tells it from a real category by its index,
    // not its text. A stored category with the same name can thus still be chosen on its own.
    m_categoryBox->addItem(kAllCategories);
    m_categoryBox->addItems(m_categories);
    m_categoryBox->setCurrentIndex(0);
}

// Takes a complete snapshot of the controls. The result is later shown from this snapshot, so
// changes the user makes while the worker runs cannot mix with it.
ComparisonChartWindow::Drawing ComparisonChartWindow::drawingFromControls(qint64 scale) const {
    Drawing d;
    d.request.view = chosenView();
    const int year = chartYear(chartNow().date().year());
    if (d.request.view == ComparisonView::Yearly) {
        // Text that is no number reads as 0 and is raised to 1, here and for the month below.
        d.request.yearCount = qBound(1, m_yearBox->currentText().toInt(), 10);
        d.request.lastYear = year;
    } else {
        d.request.year = m_yearBox->currentText().toInt();
        d.request.month = qBound(1, m_monthBox->currentText().toInt(), 12);
    }
    // The first entry is "全部", whatever the list holds.
    if (m_categoryBox->currentIndex() > 0)
        d.request.category = m_categoryBox->currentText();
    d.chosenCategory = d.request.category.isEmpty() ? kAllCategories : d.request.category;
    d.categories = m_categories;
    // ChartKind counts from 1: flat bars give 1 + 0, the 3-D button 1 + 1 and the line button 1 +
    // 2.
    d.kind = ChartKind(1 + (m_kindButtons[1]->isChecked() ? 1 : m_kindButtons[2]->isChecked() ? 2 : 0));
    d.scale = scale;
    return d;
}

void ComparisonChartWindow::draw() {
    const ComparisonView view = chosenView();
    const qint64 scale = maxScaleFromText(m_maxScaleBox->currentText());
    writeMaxScale(m_state, view, scale);
    // Puts the number actually used back into the box, for instance the fallback scale after
    // unusable text.
    m_maxScaleBox->setEditText(QString::number(scale));
    const Drawing drawing = drawingFromControls(scale);
    if (m_watcher.isRunning()) {
        // The running drawing is dropped; this one starts when the worker is free.
        m_cancel->store(true);
        // There is one waiting place only: pressing the button three times during a long drawing
        // runs just the last request, since each press replaces the one before.
        m_next = drawing;
        return;
    }
    start(drawing);
}

// Must only be called while no drawing runs, as it replaces m_running and m_cancel. draw checks
// this first, and finished calls it after the previous future has ended.
void ComparisonChartWindow::start(const Drawing& drawing) {
    m_running = drawing;
    // Every drawing gets a new flag. Resetting the old one instead could revive a worker that was
    // told to stop; the shared pointer keeps the flag alive as long as the lambda needs it.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    const DatabaseFile file = m_state.mainDb.file();
    const qint64 ledgerId = m_state.ledgerId;
    const ComparisonRequest request = drawing.request;
    std::shared_ptr<std::atomic<bool>> cancel = m_cancel;
    // The lambda captures values and not the window. It builds its own Database from the file and
    // leaves the one in m_state to this thread.
    m_watcher.setFuture(QtConcurrent::run(workerPool(), [file, ledgerId, request, cancel] {
        Database db(file);
        return aggregateComparison(db, ledgerId, request, *cancel);
    }));
    // Starting the timer after the future is fine even for a very quick drawing: the watcher
    // reports through the event loop, so finished, which stops the timer, runs later than this
    // line.
    m_progressTimer.start();
}

void ComparisonChartWindow::finished() {
    m_progressTimer.stop();
    m_progress->hide();
    // A waiting drawing takes precedence, and the old result is not even looked at. This covers a
    // worker that completed just before it could notice the cancel flag.
    if (m_next) {
        // Copied out and cleared before the start, so that m_next is empty again and can take a
        // further request.
        const Drawing next = *m_next;
        m_next.reset();
        start(next);
        return;
    }
    const ComparisonResult result = m_watcher.result();
    // Without a waiting drawing, the flag was set because the window is closing; partial sums must
    // not be shown.
    if (result.cancelled)
        return;
    showResult(m_running, result);
}

void ComparisonChartWindow::showResult(const Drawing& drawing, const ComparisonResult& result) {
    // Made from the same request as in the worker, so label b belongs to the sums at index b.
    const ComparisonBuckets buckets = comparisonBuckets(drawing.request);
    const bool line = drawing.kind == ChartKind::Line;
    m_barChart->set3D(drawing.kind == ChartKind::Bars3D);
    m_barChart->setVisible(!line);
    m_lineChart->setVisible(line);
    SeriesChart* chart = line ? static_cast<SeriesChart*>(m_lineChart) : m_barChart;
    chart->setMaximum(double(drawing.scale));
    chart->setCategories(buckets.labels);
    chart->setSeries({QStringLiteral("收入"), QStringLiteral("支出")}, {kIncomeColour, kExpenseColour});
    for (int b = 0; b < buckets.labels.size(); ++b) {
        chart->setValue(0, b, result.income.value(b));
        chart->setValue(1, b, result.expense.value(b));
    }

    m_shownView = drawing.request.view;
    ComparisonTable table =
        buildComparisonTable(drawing.categories, drawing.chosenCategory, buckets.labels, result.groups);
    // The reset model brings the header's sections back at the default width.
    QHeaderView* header = m_table->horizontalHeader();
    // Reads bucketCount while the local table still holds its contents; the next line moves them
    // into the model, and from there on only the model's table may be used.
    header->setDefaultSectionSize(dataColumnWidth(m_shownView, table.bucketCount));
    m_tableModel->setTable(std::move(table));
    const ComparisonTable& t = m_tableModel->table();
    // A new drawing shows every column, whether or not empty ones are being hidden.
    for (int c = 0; header->hiddenSectionCount() > 0 && c < header->count(); ++c) {
        if (header->isSectionHidden(c)) {
            header->showSection(c);
            // A shown section would return with the width it had when it was hidden, which may
            // belong to another view.
            header->resizeSection(c, header->defaultSectionSize());
        }
    }
    if (!t.titles.isEmpty()) {
        // Set after the reset and after unhiding, or the default width would win. With 12 periods
        // the columns are 0 for the category, 1 to 12 for data, 13 for the separator and 14 for
        // the total.
        header->resizeSection(0, kCategoryWidth);
        header->resizeSection(t.separatorColumn(), kSeparatorWidth);
        header->resizeSection(t.totalColumn(), kTotalWidth);
    }
    emit drawn();
}

QStringList ComparisonChartWindow::tableTitles() const {
    return m_tableModel->table().titles;
}

QList<QStringList> ComparisonChartWindow::tableRows() const {
    return m_tableModel->table().rows;
}

// Works on the table as last drawn, using m_shownView rather than the checked button, since the
// user may have picked another view without drawing it.
void ComparisonChartWindow::toggleEmptyColumns() {
    m_hideEmpty = !m_hideEmpty;
    m_emptyColumnsAction->setText(m_hideEmpty ? kShowEmpty : kHideEmpty);
    const ComparisonTable& t = m_tableModel->table();
    const int width = dataColumnWidth(m_shownView, t.bucketCount);
    for (int c : emptyDataColumns(t)) {
        if (c >= t.titles.size())
            break;
        m_table->setColumnHidden(c, m_hideEmpty);
        if (!m_hideEmpty)
            m_table->setColumnWidth(c, width);
    }
}

void ComparisonChartWindow::shiftBorder() {
    // Shrinks the chart in steps of 100 until it is at most 200 high, then grows it again. From
    // 475 the heights are 375, 275, 175, 275, 175 and so on.
    m_chartHeight += m_chartHeight <= 200 ? 100 : -100;
    layOut();
}

void ComparisonChartWindow::layOut() {
    const int w = width();
    const int h = height();
    m_controls->setGeometry(0, 0, w, kControlsHeight);
    // In a window of 950 by 600 the chart is 920 by 275 and starts at y = 76. The table follows at
    // 351 with a height of 600 - 275 - 76 - 40 = 209, which leaves the bottom strip for the
    // progress bar. The lower limits keep the sizes from going negative in a tiny window.
    const QRect chart(kSideMargin, kControlsHeight, std::max(10, w - 2 * kSideMargin), std::max(10, m_chartHeight));
    m_barChart->setGeometry(chart);
    m_lineChart->setGeometry(chart);
    // QRect::bottom is the last row inside the rectangle, hence the + 1.
    m_table->setGeometry(chart.left(), chart.bottom() + 1, chart.width(),
                         std::max(0, h - chart.height() - kControlsHeight - kBottomStrip));
    m_progress->setGeometry(kSideMargin, h - kBottomStrip + 9, 240, 22);
}

void ComparisonChartWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Any resize returns the border to its standard place and drops what shiftBorder did.
    m_chartHeight = height() - kChartHeightLess;
    layOut();
}

bool ComparisonChartWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_table->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        shiftBorder();
        // Consumes the double click, so the table does not act on it too.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ComparisonChartWindow::closeEvent(QCloseEvent* event) {
    cancelAndWait();
    QWidget::closeEvent(event);
}

void ComparisonChartWindow::cancelAndWait() {
    // Dropped first, so that a finished signal still to be delivered cannot start another drawing.
    m_next.reset();
    if (m_cancel)
        m_cancel->store(true);
    // Blocks this thread until the worker returns. The worker looks at the flag once per group it
    // reads, so a statement that has not yet delivered a group is waited for. Before the first
    // start the watcher has a finished default future and this returns at once.
    m_watcher.waitForFinished();
}
