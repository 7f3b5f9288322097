/*
 * Lets the user pick a span, a grouping and an amount, and draws the sums as a pie without
 * blocking the window. draw() turns the controls into a request, start() runs it on the worker
 * pool, and finished() receives the result on the window's thread and fills the pie. At most one
 * job runs at a time: a request made meanwhile waits in m_next, and the running job is told to
 * stop through the shared flag m_cancel.
 */
#include "charts/ItemChartWindow.h"

#include "charts/ChartClock.h"
#include "charts/PieChart.h"
#include "journal/JournalModel.h"
#include "storage/AppState.h"
#include "storage/DateTimeText.h"
#include "storage/OperationLog.h"
#include "storage/WorkerPool.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QVBoxLayout>
#include <QtConcurrent>

ItemChartWindow::ItemChartWindow(AppState& state, QWidget* parent) : QWidget(parent, Qt::Window), m_state(state) {
    // Closing deletes the window, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Orvinta记账本 - 项目图表"));

    const QDateTime now = chartNow();
    m_fromBox = new QDateTimeEdit(this);
    m_fromBox->setObjectName(QStringLiteral("fromBox"));
    m_toBox = new QDateTimeEdit(this);
    m_toBox->setObjectName(QStringLiteral("toBox"));
    for (QDateTimeEdit* box : {m_fromBox, m_toBox}) {
        box->setDisplayFormat(kDateTimeDisplayFormat);
        box->setCalendarPopup(true);
    }
    // Opened on the 15th, the window covers the 1st at 00:00:00 through the 15th at 23:59:59.
    m_fromBox->setDateTime(QDateTime(QDate(now.date().year(), now.date().month(), 1), QTime(0, 0, 0)));
    m_toBox->setDateTime(QDateTime(now.date(), QTime(23, 59, 59)));

    m_categoryButton = new QRadioButton(QStringLiteral("收支类别"), this);
    m_categoryButton->setObjectName(QStringLiteral("categoryButton"));
    m_categoryButton->setChecked(true);
    m_accountButton = new QRadioButton(QStringLiteral("收支账户"), this);
    m_accountButton->setObjectName(QStringLiteral("accountButton"));
    m_amountBox = new QComboBox(this);
    m_amountBox->setObjectName(QStringLiteral("amountBox"));
    m_amountBox->addItems({QStringLiteral("收入"), QStringLiteral("支出")});
    m_viewButton = new QPushButton(QStringLiteral("查看"), this);
    m_viewButton->setObjectName(QStringLiteral("viewButton"));
    connect(m_viewButton, &QPushButton::clicked, this, &ItemChartWindow::draw);
    m_threeDBox = new QCheckBox(QStringLiteral("三维图表"), this);
    m_threeDBox->setObjectName(QStringLiteral("threeDBox"));

    m_pie = new PieChart(this);
    m_pie->setObjectName(QStringLiteral("pieChart"));
    m_pie->setCaption(QStringLiteral("Orvinta"));
    m_pie->setUnit(QStringLiteral("元"));
    // The look changes at once; nothing is read again.
    connect(m_threeDBox, &QCheckBox::toggled, m_pie, &PieChart::set3D);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    // Equal limits make the bar a busy indicator, as the share of work done is unknown.
    m_progress->setRange(0, 0);
    m_progress->setMaximumWidth(160);
    m_progress->hide();
    m_progressTimer.setSingleShot(true);
    m_progressTimer.setInterval(500);
    connect(&m_progressTimer, &QTimer::timeout, m_progress, &QWidget::show);

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("时间从："), this));
    controls->addWidget(m_fromBox);
    controls->addWidget(new QLabel(QStringLiteral("到"), this));
    controls->addWidget(m_toBox);
    controls->addSpacing(12);
    controls->addWidget(m_categoryButton);
    controls->addWidget(m_accountButton);
    controls->addWidget(m_amountBox);
    controls->addWidget(m_viewButton);
    controls->addSpacing(12);
    controls->addWidget(m_threeDBox);
    controls->addWidget(m_progress);
    controls->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->addLayout(controls);
    layout->addWidget(m_pie, 1);

    // Connected before the first draw(), so that the end of that job cannot be missed.
    connect(&m_watcher, &QFutureWatcher<ItemChartResult>::finished, this, &ItemChartWindow::finished);
    resize(843, 595);
    draw();
    appendLogEntry(m_state, QStringLiteral("查看项目图表"));
}

// Covers deletion without a close event, for example by the parent. After closeEvent() the job has
// already ended and the wait returns at once.
ItemChartWindow::~ItemChartWindow() {
    cancelAndWait();
}

void ItemChartWindow::draw() {
    ItemChartRequest request;
    request.from = formatDateTime(m_fromBox->dateTime());
    request.to = formatDateTime(m_toBox->dateTime());
    request.byAccount = m_accountButton->isChecked();
    request.expense = m_amountBox->currentIndex() == 1;
    // Just the newest request is kept: of three clicks during one run, the third is drawn and the
    // second is overwritten.
    if (m_watcher.isRunning()) {
        // The running drawing is dropped; this one starts when the worker is free.
        m_cancel->store(true);
        m_next = request;
        return;
    }
    start(request);
}

void ItemChartWindow::start(const ItemChartRequest& request) {
    // A new flag per job: the old one may already be true and would stop this job at its first
    // row. Shared ownership keeps it alive while the worker still reads it.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    // File and ledger are read here, on the window's thread. The worker gets copies and opens its
    // own Database from them, so it does not touch m_state.
    const DatabaseFile file = m_state.mainDb.file();
    const qint64 ledgerId = m_state.ledgerId;
    std::shared_ptr<std::atomic<bool>> cancel = m_cancel;
    m_watcher.setFuture(QtConcurrent::run(workerPool(), [file, ledgerId, request, cancel] {
        Database db(file);
        return aggregateItems(db, ledgerId, request, *cancel);
    }));
    // Restarts the half-second delay; finished() stops it, so a quick drawing does not flash the
    // bar.
    m_progressTimer.start();
}

void ItemChartWindow::finished() {
    m_progressTimer.stop();
    m_progress->hide();
    // A waiting request comes before the result: even a job that completed in spite of the cancel
    // is discarded. m_next is emptied before start(), or the same request would run again after
    // this one.
    if (m_next) {
        const ItemChartRequest next = *m_next;
        m_next.reset();
        start(next);
        return;
    }
    const ItemChartResult result = m_watcher.result();
    // The pie keeps its former slices and drawn() is not emitted.
    if (result.cancelled)
        return;
    // Every drawing picks new colours: slice n gets a Windows colour value from n to 0xFFFFFF.
    QRandomGenerator rng(quint32(QDateTime::currentMSecsSinceEpoch()));
    QVector<PieChart::Slice> slices;
    slices.reserve(result.slices.size());
    for (const ItemSlice& slice : result.slices) {
        // The upper end of bounded() is exclusive, hence 0x1000000. slices.size() is the count
        // before the append, so the third slice draws from 3 upwards.
        const int colour = int(rng.bounded(quint32(slices.size() + 1), quint32(0x1000000)));
        slices.append({slice.label, slice.value, JournalModel::colourFromColorRef(colour)});
    }
    m_pie->setSlices(slices);
    emit drawn();
}

void ItemChartWindow::closeEvent(QCloseEvent* event) {
    cancelAndWait();
    QWidget::closeEvent(event);
}

void ItemChartWindow::cancelAndWait() {
    // Without this, a finished() delivered after the wait would start another job for a closing
    // window.
    m_next.reset();
    if (m_cancel)
        m_cancel->store(true);
    // Blocks the window's thread until the worker next tests the flag between two rows, or ends.
    m_watcher.waitForFinished();
}
