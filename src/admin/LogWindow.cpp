/*
 * Builds the log dialog and runs its loads one at a time. search() or showAll() makes a filter,
 * load() turns it into a statement and starts the loader, batchReady carries rows into the model,
 * and finished leads to loadDone(). Both buttons stay disabled from load() to loadDone(), while
 * the two status parts show the filter and the progress. The constructor ends by starting the
 * first search, so the list fills without a click.
 */
#include "admin/LogWindow.h"

#include "admin/LogLoader.h"
#include "admin/LogModel.h"
#include "storage/AppState.h"
#include "storage/DateTimeText.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Indexed by LogModel::Column, so the entries follow the order of that enum and a new column needs
// a width here. The 0 belongs to the hidden id column and is not applied.
constexpr int kColumnWidths[] = {0, 60, 155, 100, 600};

} // namespace

LogWindow::LogWindow(AppState& state, QWidget* parent) : QDialog(parent), m_state(state) {
    setObjectName(QStringLiteral("logWindow"));
    setWindowTitle(QStringLiteral("日志管理"));
    setModal(true);

    m_model = new LogModel(this);
    m_loader = new LogLoader(m_state, this);
    connect(m_loader, &LogLoader::batchReady, this, [this](LogBatch* batch) { m_model->appendBatch(*batch); });
    connect(m_loader, &LogLoader::finished, this, &LogWindow::loadDone);

    m_projectBox = new QComboBox(this);
    m_projectBox->setObjectName(QStringLiteral("projectBox"));
    m_projectBox->addItems(logProjectNames());
    m_keywordBox = new QLineEdit(this);
    m_keywordBox->setObjectName(QStringLiteral("keywordBox"));
    m_keywordBox->setMinimumWidth(140);
    auto dateBox = [this](const QString& name) {
        auto* box = new QDateTimeEdit(this);
        box->setObjectName(name);
        box->setDisplayFormat(kDateTimeDisplayFormat);
        box->setCalendarPopup(true);
        return box;
    };
    m_fromBox = dateBox(QStringLiteral("fromDateBox"));
    m_toBox = dateBox(QStringLiteral("toDateBox"));
    m_searchButton = new QPushButton(QStringLiteral("搜索"), this);
    m_searchButton->setObjectName(QStringLiteral("searchButton"));
    m_allButton = new QPushButton(QStringLiteral("所有日志"), this);
    m_allButton->setObjectName(QStringLiteral("allLogsButton"));
    connect(m_searchButton, &QPushButton::clicked, this, &LogWindow::search);
    connect(m_allButton, &QPushButton::clicked, this, &LogWindow::showAll);
    // Enter goes through the button's click(), which does nothing while the button is disabled, so
    // it cannot start a search during a load.
    connect(m_keywordBox, &QLineEdit::returnPressed, m_searchButton, &QPushButton::click);

    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("logList"));
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setWordWrap(false);
    m_list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView* rows = m_list->verticalHeader();
    rows->hide();
    // All rows get one height, taken from the font below, so it does not depend on a cell's text
    // and the user cannot drag it.
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(m_list->fontMetrics().height() + 8);
    QHeaderView* header = m_list->horizontalHeader();
    header->setHighlightSections(false);
    for (int column = 1; column < LogModel::ColumnCount; ++column)
        header->resizeSection(column, kColumnWidths[column]);
    // The details column takes whatever width is left, so its 600 gives way to the size of the
    // window.
    header->setStretchLastSection(true);
    m_list->setColumnHidden(LogModel::IdColumn, true);

    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("statusBar"));
    bar->setSizeGripEnabled(true);
    for (int part = 0; part < 2; ++part) {
        m_statusParts[part] = new QLabel(bar);
        m_statusParts[part]->setObjectName(part == 0 ? QStringLiteral("statusPart0") : QStringLiteral("statusPart1"));
        // Part 0 repeats the typed keyword. With the label's automatic format, a keyword such as
        // <b>x</b> would be drawn as markup instead of being shown as typed.
        m_statusParts[part]->setTextFormat(Qt::PlainText);
        bar->addWidget(m_statusParts[part], part == 0 ? 3 : 1);
    }

    auto* strip = new QHBoxLayout;
    strip->setSpacing(6);
    strip->addWidget(new QLabel(QStringLiteral("项目："), this));
    strip->addWidget(m_projectBox);
    strip->addSpacing(8);
    strip->addWidget(new QLabel(QStringLiteral("内容关键字："), this));
    strip->addWidget(m_keywordBox, 1);
    strip->addSpacing(8);
    strip->addWidget(new QLabel(QStringLiteral("时间从："), this));
    strip->addWidget(m_fromBox);
    strip->addWidget(new QLabel(QStringLiteral("到"), this));
    strip->addWidget(m_toBox);
    strip->addWidget(m_searchButton);
    strip->addWidget(m_allButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->setSpacing(6);
    layout->addLayout(strip);
    layout->addWidget(m_list, 1);
    layout->addWidget(bar);
    resize(1000, 600);

    // Opened on 17 March, the range runs from 1 March 00:00:00 to 17 March 23:59:59; both ends are
    // inclusive, so today's entries are in it.
    const QDate today = QDate::currentDate();
    m_fromBox->setDateTime(QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0, 0)));
    m_toBox->setDateTime(QDateTime(today, QTime(23, 59, 59)));
    // Has to come last: it reads the boxes filled above and relies on the loader's signals being
    // connected and the status labels existing.
    search();
}

LogWindow::~LogWindow() {
    // The loader is a child object, destroyed only in the base class's destructor, when this
    // class's own part is already gone. Ending the load here means that no read is still running
    // by then.
    m_loader->cancelAndWait();
}

bool LogWindow::isLoading() const {
    return m_loader->isRunning();
}

QString LogWindow::statusText(int part) const {
    // Other part numbers give an empty text instead of reading past the two labels.
    return part == 0 || part == 1 ? m_statusParts[part]->text() : QString();
}

void LogWindow::search() {
    LogFilter filter;
    filter.all = false;
    filter.from = formatDateTime(m_fromBox->dateTime());
    filter.to = formatDateTime(m_toBox->dateTime());
    filter.project = m_projectBox->currentText();
    filter.keyword = m_keywordBox->text();
    load(filter);
}

void LogWindow::showAll() {
    // A default LogFilter has all set, so the boxes keep their contents but have no effect on this
    // load.
    load(LogFilter{});
}

void LogWindow::load(const LogFilter& filter) {
    // A call made during a load is dropped, not queued; the running load goes on with its own
    // filter.
    if (m_loader->isRunning())
        return;
    m_searchButton->setEnabled(false);
    m_allButton->setEnabled(false);
    m_statusParts[0]->setText(logFilterText(filter));
    m_statusParts[1]->setText(QStringLiteral("正在读取日志中……"));
    // Batches are appended to what the model holds, so the old rows must go before the loader
    // starts or two results would mix.
    m_model->clearRows();
    m_loader->start(buildLogStatement(m_state.ledgerId, filter));
}

void LogWindow::loadDone() {
    m_statusParts[1]->setText(QStringLiteral("日志读取完成！"));
    m_searchButton->setEnabled(true);
    m_allButton->setEnabled(true);
    // Emitted last, so a listener finds the final status text and enabled buttons and can start
    // another search.
    emit loadFinished();
}
