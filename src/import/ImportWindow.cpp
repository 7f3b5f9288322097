/*
 * Lets the user pick a table file, shows its rows with their status, and writes the new ones to
 * the ledger. A worker reads the file and marks duplicates, readingDone takes over the result, and
 * a second job started by startWriting stores it before writingDone reports and closes the window.
 * When the layout is not recognised, the user assigns the columns and the same file is read again
 * with that mapping. One job runs at a time, guarded by m_working; m_writing also keeps the window
 * open during a write. The rows live in an ImportBuilder shared by window, preview and write job.
 */
#include "import/ImportWindow.h"

#include "import/ImportStore.h"
#include "import/ImportValues.h"
#include "storage/AppState.h"
#include "storage/Database.h"
#include "storage/NumberText.h"
#include "storage/OperationLog.h"
#include "storage/WorkerPool.h"
#include "widgets/Dialogs.h"
#include "widgets/Messages.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QCloseEvent>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

const QString kFileFilter = QStringLiteral("表格文件 (*.csv *.xlsx *.xls);;所有文件 (*)");

// The fields the user may give a column, in the order of their boxes.
const QList<std::pair<ImportField, const char16_t*>>& mappedFields() {
    // The position in this list ties a field to its box: m_fieldBoxes is filled in this order, and
    // showMapping and mappingFromControls look up both by the same index.
    static const QList<std::pair<ImportField, const char16_t*>> fields = {
        {ImportField::Time, u"时间"},
        {ImportField::Income, u"收入"},
        {ImportField::Expense, u"支出"},
        {ImportField::Amount, u"金额（负数为支出，或看收/支列）"},
        {ImportField::Direction, u"收/支"},
        {ImportField::Category, u"收支类别"},
        {ImportField::Account, u"收支账户"},
        {ImportField::Handler, u"经手人"},
        {ImportField::Remark, u"备注"},
        {ImportField::Number, u"交易单号"},
    };
    return fields;
}

// Names the group of settings for one header. The separator 0x1F keeps {"ab", "c"} apart from
// {"a", "bc"}, and hex digits are plain in an ini file whatever the titles contain. The same
// titles in another order give another hash, as they must, since a mapping goes by column
// position.
QString headerHash(const QStringList& header) {
    return QString::fromLatin1(
        QCryptographicHash::hash(header.join(QChar(0x1F)).toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace

// The rows of the file as they will be imported.
class ImportPreviewModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Null empties the table. The swap happens inside a model reset, so the view drops its indexes
    // into the old rows before it asks for new ones.
    void setRows(std::shared_ptr<ImportBuilder> builder) {
        beginResetModel();
        m_builder = std::move(builder);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || !m_builder ? 0 : int(m_builder->rows().size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 10; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // Ten titles, matching columnCount and the cases in data; a column added to one must be
        // added to all three.
        static const QStringList titles = QStringLiteral("状态/行号/时间/收支类别/收入/支出/收支账户/经手人/备注/说明")
                                              .split(QLatin1Char('/'));
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return titles.value(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!m_builder || !index.isValid())
            return {};
        const ImportRows& rows = m_builder->rows();
        const ImportRow& r = rows.row(index.row());
        // Only the status cell is coloured; the other columns fall through to the role test below
        // and get no background.
        if (role == Qt::BackgroundRole && index.column() == 0) {
            switch (r.status) {
            case ImportStatus::New:
                return QBrush(QColor(0xD8, 0xF0, 0xD8));
            case ImportStatus::Duplicate:
                return QBrush(QColor(0xF0, 0xE8, 0xC8));
            case ImportStatus::Wrong:
                return QBrush(QColor(0xF4, 0xD0, 0xD0));
            case ImportStatus::Neither:
                return QBrush(QColor(0xE4, 0xE4, 0xE4));
            }
        }
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0:
            return ImportRows::statusText(r.status);
        case 1:
            return r.line;
        case 2:
            // A row whose time could not be read holds 0, which timeText would print as a date of
            // zeros.
            return r.time > 0 ? ImportValues::timeText(r.time) : QString();
        case 3:
            return rows.text(index.row(), ImportRow::Category).toString();
        case 4:
            return amountText(r.income);
        case 5:
            return amountText(r.expense);
        case 6:
            return rows.text(index.row(), ImportRow::Account).toString();
        case 7:
            return rows.text(index.row(), ImportRow::Handler).toString();
        case 8:
            // A cell shows one line; the whole remark is what is written.
            return rows.text(index.row(), ImportRow::Remark).left(200).toString();
        case 9:
            return ImportRows::problemText(r.problem);
        default:
            return {};
        }
    }

private:
    std::shared_ptr<ImportBuilder> m_builder;
};

// Builds the controls and connects them. Both watchers are connected here, before a job can start,
// so no finished signal is missed. The import button starts disabled and the mapping panel hidden;
// setWorking and showMapping change that later.
ImportWindow::ImportWindow(AppState& state, QWidget* parent) : QDialog(parent), m_state(state) {
    setWindowTitle(QStringLiteral("导入账目"));
    auto* layout = new QVBoxLayout(this);

    auto* fileRow = new QHBoxLayout;
    m_fileButton = new QPushButton(QStringLiteral("选择文件…"), this);
    m_fileButton->setObjectName(QStringLiteral("fileButton"));
    m_fileLabel = new QLabel(QStringLiteral("CSV、XLSX 或 XLS：本软件导出的表格、微信支付或支付宝账单，或其他表格"), this);
    m_fileLabel->setObjectName(QStringLiteral("fileLabel"));
    // File names and error texts come from outside; as plain text they appear letter for letter,
    // even when they look like rich text.
    m_fileLabel->setTextFormat(Qt::PlainText);
    fileRow->addWidget(m_fileButton);
    fileRow->addWidget(m_fileLabel, 1);
    layout->addLayout(fileRow);

    m_layoutLabel = new QLabel(this);
    m_layoutLabel->setObjectName(QStringLiteral("layoutLabel"));
    m_layoutLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(m_layoutLabel);

    // For a table of no known layout: which column holds what, and texts for what none holds.
    m_mappingPanel = new QWidget(this);
    m_mappingPanel->setObjectName(QStringLiteral("mappingPanel"));
    auto* mapping = new QHBoxLayout(m_mappingPanel);
    mapping->setContentsMargins(0, 0, 0, 0);
    auto* columnsForm = new QFormLayout;
    auto* fixedForm = new QFormLayout;
    // Boxes are appended in the order of mappedFields, which the index lookups elsewhere rely on.
    // They are empty until showMapping knows the header.
    for (const auto& [field, caption] : mappedFields()) {
        auto* box = new QComboBox(m_mappingPanel);
        box->setObjectName(QStringLiteral("fieldBox%1").arg(int(field)));
        columnsForm->addRow(QString::fromUtf16(caption) + QLatin1Char(':'), box);
        m_fieldBoxes.append(box);
    }
    m_categoryBox = new QLineEdit(m_mappingPanel);
    m_categoryBox->setObjectName(QStringLiteral("fixedCategoryBox"));
    m_accountBox = new QLineEdit(m_mappingPanel);
    m_accountBox->setObjectName(QStringLiteral("fixedAccountBox"));
    m_handlerBox = new QLineEdit(m_mappingPanel);
    m_handlerBox->setObjectName(QStringLiteral("fixedHandlerBox"));
    fixedForm->addRow(new QLabel(QStringLiteral("没有对应列时使用："), m_mappingPanel));
    fixedForm->addRow(QStringLiteral("收支类别:"), m_categoryBox);
    fixedForm->addRow(QStringLiteral("收支账户:"), m_accountBox);
    fixedForm->addRow(QStringLiteral("经手人:"), m_handlerBox);
    auto* applyButton = new QPushButton(QStringLiteral("按此对应读取"), m_mappingPanel);
    applyButton->setObjectName(QStringLiteral("applyMappingButton"));
    fixedForm->addRow(applyButton);
    mapping->addLayout(columnsForm);
    mapping->addLayout(fixedForm);
    mapping->addStretch(1);
    m_mappingPanel->hide();
    layout->addWidget(m_mappingPanel);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("previewTable"));
    m_model = new ImportPreviewModel(this);
    m_table->setModel(m_model);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    // A million rows of one height: nothing to measure row by row.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->setWordWrap(false);
    for (const auto& [column, width] : {std::pair{0, 70}, {1, 50}, {2, 140}, {4, 80}, {5, 80}, {8, 200}, {9, 120}})
        m_table->setColumnWidth(column, width);
    layout->addWidget(m_table, 1);

    m_summaryLabel = new QLabel(this);
    m_summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
    layout->addWidget(m_summaryLabel);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->hide();
    layout->addWidget(m_progressBar);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_importButton = new QPushButton(QStringLiteral("导入"), this);
    m_importButton->setObjectName(QStringLiteral("importButton"));
    m_importButton->setEnabled(false);
    m_cancelButton = new QPushButton(QStringLiteral("取消"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(m_importButton);
    buttons->addWidget(m_cancelButton);
    layout->addLayout(buttons);

    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(100);
    // The worker only updates counters; this timer carries them to the bar on the window's thread.
    // The scale is thousandths because a total may not fit the bar's int: 1250000 of 5000000 shows
    // as 250. With no total yet, the range 0 to 0 shows a busy bar and avoids a division by zero.
    connect(m_progressTimer, &QTimer::timeout, this, [this] {
        const qint64 total = m_progress.total.load();
        m_progressBar->setRange(0, total > 0 ? 1000 : 0);
        if (total > 0)
            m_progressBar->setValue(int(std::min<qint64>(1000, m_progress.done.load() * 1000 / total)));
    });
    connect(m_fileButton, &QPushButton::clicked, this, &ImportWindow::chooseFile);
    connect(applyButton, &QPushButton::clicked, this, &ImportWindow::applyMapping);
    connect(m_importButton, &QPushButton::clicked, this, &ImportWindow::startWriting);
    // One button with two meanings, matching the caption set by setWorking. Stopping a read leaves
    // the window open; the reader sees the flag and readingDone reports it.
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        if (isWorking())
            m_progress.cancel = true;
        else
            reject();
    });
    connect(&m_reader, &QFutureWatcher<ReadResult>::finished, this, &ImportWindow::readingDone);
    connect(&m_writer, &QFutureWatcher<int>::finished, this, &ImportWindow::writingDone);
    resize(960, 600);
}

// The read job holds a pointer to m_progress, so the members must outlive it. The flag asks it to
// end early, and the waits return at once when no job runs.
ImportWindow::~ImportWindow() {
    m_progress.cancel = true;
    m_reader.waitForFinished();
    m_writer.waitForFinished();
}

bool ImportWindow::isWorking() const {
    return m_working;
}

void ImportWindow::closeEvent(QCloseEvent* event) {
    // A write under way ends first: it is all or nothing, and then it says what it did.
    if (m_writing) {
        event->ignore();
        return;
    }
    m_progress.cancel = true;
    QDialog::closeEvent(event);
}

// Escape comes here without a close event, so the guard against leaving during a write is needed
// in both places.
void ImportWindow::reject() {
    if (m_writing)
        return;
    m_progress.cancel = true;
    QDialog::reject();
}

void ImportWindow::chooseFile() {
    const QString path = Dialogs::openPath(this, QStringLiteral("选择要导入的表格"), kFileFilter);
    if (!path.isEmpty())
        openFile(path);
}

void ImportWindow::openFile(const QString& path) {
    if (isWorking())
        return;
    m_path = path;
    m_fileLabel->setText(QFileInfo(path).fileName());
    m_mappingPanel->hide();
    // An empty header tells readingDone that no mapping of the user's is in play, so nothing is
    // remembered for a recognised file. The row -1 makes startReading use a builder that finds the
    // layout by itself.
    m_header.clear();
    m_headerRow = -1;
    startReading({}, -1);
}

void ImportWindow::setWorking(bool working) {
    m_working = working;
    m_fileButton->setEnabled(!working);
    m_mappingPanel->setEnabled(!working);
    // Needs m_builder to be set already when work ends, and at least one new row: a file of
    // duplicates alone cannot be imported.
    m_importButton->setEnabled(!working && m_builder && m_builder->rows().count(ImportStatus::New) > 0);
    m_cancelButton->setText(working ? QStringLiteral("停止") : QStringLiteral("取消"));
    m_progressBar->setVisible(working);
    if (working) {
        m_progressBar->setRange(0, 0);
        m_progressTimer->start();
    } else {
        m_progressTimer->stop();
    }
}

// Starts the read job, with headerRow below 0 for automatic recognition, or with the user's
// mapping and its header row. The result arrives in readingDone.
void ImportWindow::startReading(const ImportMapping& mapping, int headerRow) {
    // The old rows go first, from view and window alike, so a read that fails or is stopped leaves
    // nothing of the previous file to import.
    m_model->setRows(nullptr);
    m_builder.reset();
    m_summaryLabel->clear();
    m_layoutLabel->setText(QStringLiteral("正在读取…"));
    m_progress.done = 0;
    m_progress.total = 0;
    // Must be cleared before the job starts: a flag left from an earlier stop would end the new
    // read too.
    m_progress.cancel = false;
    setWorking(true);
    // Copies for the worker, which must not touch the window's members or m_state while the user
    // goes on. Only the progress counters are shared, by pointer.
    const QString path = m_path;
    const DatabaseFile file = m_state.mainDb.file();
    const qint64 ledger = m_state.ledgerId;
    TableReader::Progress* progress = &m_progress;
    m_reader.setFuture(QtConcurrent::run(workerPool(), [=] {
        ReadResult result;
        result.builder = headerRow >= 0 ? std::make_shared<ImportBuilder>(mapping, headerRow)
                                        : std::make_shared<ImportBuilder>();
        ImportBuilder& builder = *result.builder;
        result.read = TableReader::readFile(path, [&builder](const QStringList& cells) { return builder.feed(cells); },
                                            progress);
        // Duplicates can be looked for only once the columns are known; for an unrecognised table
        // the ledger is not opened and ledgerRead keeps its initial value. The connection is
        // opened here because it belongs to the thread that uses it.
        if (result.read.ok && builder.recognised()) {
            Database db(file);
            result.ledgerRead = db.isOpen() && ImportStore(db, ledger).markDuplicates(builder.rows());
        }
        return result;
    }));
}

// Sorts out the ways a read can end: stopped or failed, ledger unreadable, layout unknown, or rows
// ready. Only the last sets m_builder, so after the others the import button stays disabled.
void ImportWindow::readingDone() {
    ReadResult result = m_reader.result();
    setWorking(false);
    if (!result.read.ok) {
        m_layoutLabel->setText(result.read.cancelled ? QStringLiteral("已停止读取。") : result.read.error);
        if (!result.read.cancelled)
            Messages::error(this, result.read.error);
        return;
    }
    // Without the ledger the duplicates are unmarked and would be shown, and imported, as new, so
    // the rows are not taken over.
    if (!result.ledgerRead) {
        m_layoutLabel->setText(kDatabaseBusyText);
        Messages::error(this, kDatabaseBusyText);
        return;
    }
    ImportBuilder& builder = *result.builder;
    if (!builder.recognised()) {
        // No known header: the first non-empty row is taken as the header for the user's mapping.
        const QList<QStringList>& first = builder.firstRows();
        if (first.isEmpty()) {
            m_layoutLabel->setText(QStringLiteral("文件里没有可以导入的行。"));
            return;
        }
        // Row 0 goes back to startReading with the mapping, where a row of 0 or more selects the
        // user's mapping.
        showMapping(first.first(), 0);
        return;
    }
    m_builder = result.builder;
    m_model->setRows(m_builder);
    const QString name = builder.mapping().layoutName;
    m_layoutLabel->setText(name.isEmpty() ? QStringLiteral("按您选择的列对应读取。")
                                          : QStringLiteral("识别为：%1").arg(name));
    // m_header is filled only by showMapping, so this is a mapping the user made, kept once a read
    // with it has succeeded.
    if (!m_header.isEmpty())
        rememberMapping(m_header, builder.mapping());
    updateSummary();
    // The call at the top ran before m_builder was set and left the import button disabled; this
    // one enables it when there are new rows.
    setWorking(false);
}

// Fills the boxes with the file's columns and preselects what was remembered for the same header.
// m_header and m_headerRow are kept for mappingFromControls and applyMapping.
void ImportWindow::showMapping(const QStringList& header, int headerRow) {
    m_header = header;
    m_headerRow = headerRow;
    m_layoutLabel->setText(QStringLiteral("没有认出这个表格的格式：请指出各列的内容（第一行作为标题行）。"));
    // Item 0 stands for no column, so column c is item c + 1. With time remembered for the first
    // column and amount for the third, those boxes are set to items 1 and 3.
    QStringList choices{QStringLiteral("（无）")};
    for (int c = 0; c < header.size(); ++c)
        choices.append(QStringLiteral("第%1列 %2").arg(c + 1).arg(header.at(c).trimmed().left(20)));
    const ImportMapping remembered = rememberedMapping(header);
    for (int f = 0; f < m_fieldBoxes.size(); ++f) {
        QComboBox* box = m_fieldBoxes.at(f);
        box->clear();
        box->addItems(choices);
        const qsizetype column = remembered.columns.indexOf(mappedFields().at(f).first);
        box->setCurrentIndex(column >= 0 ? int(column) + 1 : 0);
    }
    m_categoryBox->setText(remembered.fixedCategory);
    m_accountBox->setText(remembered.fixedAccount);
    m_handlerBox->setText(remembered.fixedHandler);
    m_mappingPanel->show();
}

ImportMapping ImportWindow::mappingFromControls() const {
    ImportMapping mapping;
    // One entry for each column of the header. When two boxes name the same column, the later one
    // in mappedFields wins, as a column holds one field.
    mapping.columns = QList<ImportField>(m_header.size(), ImportField::None);
    for (int f = 0; f < m_fieldBoxes.size(); ++f) {
        const int column = m_fieldBoxes.at(f)->currentIndex() - 1;
        // Item 0 gives -1 and an empty box -2; both leave the columns as they are.
        if (column >= 0 && column < mapping.columns.size())
            mapping.columns[column] = mappedFields().at(f).first;
    }
    mapping.fixedCategory = m_categoryBox->text().trimmed();
    mapping.fixedAccount = m_accountBox->text().trimmed();
    mapping.fixedHandler = m_handlerBox->text().trimmed();
    mapping.bill = mapping.has(ImportField::Direction);
    return mapping;
}

void ImportWindow::applyMapping() {
    const ImportMapping mapping = mappingFromControls();
    if (!mapping.isComplete()) {
        Messages::notice(this, QStringLiteral("请至少指出时间列，以及收入、支出或金额列。"));
        return;
    }
    // Reads the file anew from its path with a fresh builder, since the first pass did not know
    // what the columns held.
    startReading(mapping, m_headerRow);
}

// Stores the mapping under the hash of its header, so the next file with the same titles starts
// with the same choices. Fields are saved as their enum numbers in column order, so renumbering
// ImportField would change the meaning of saved files. dataDir is joined as it is and has to end
// in a separator.
void ImportWindow::rememberMapping(const QStringList& header, const ImportMapping& mapping) const {
    QSettings settings(m_state.dataDir + QStringLiteral("import.ini"), QSettings::IniFormat);
    settings.beginGroup(headerHash(header));
    QStringList fields;
    for (ImportField field : mapping.columns)
        fields.append(QString::number(int(field)));
    settings.setValue(QStringLiteral("fields"), fields.join(QLatin1Char(',')));
    settings.setValue(QStringLiteral("category"), mapping.fixedCategory);
    settings.setValue(QStringLiteral("account"), mapping.fixedAccount);
    settings.setValue(QStringLiteral("handler"), mapping.fixedHandler);
    settings.endGroup();
}

ImportMapping ImportWindow::rememberedMapping(const QStringList& header) const {
    ImportMapping mapping;
    QSettings settings(m_state.dataDir + QStringLiteral("import.ini"), QSettings::IniFormat);
    settings.beginGroup(headerHash(header));
    const QStringList fields = settings.value(QStringLiteral("fields")).toString().split(QLatin1Char(','));
    for (const QString& field : fields) {
        const int value = field.toInt();
        // Only the fields a box offers: a file edited by hand gives nothing else.
        bool known = false;
        for (const auto& offered : mappedFields())
            known = known || int(offered.first) == value;
        // An unknown number becomes None instead of being skipped, as the position in the list is
        // the column: dropping one would shift all the columns after it.
        mapping.columns.append(known ? ImportField(value) : ImportField::None);
    }
    mapping.fixedCategory = settings.value(QStringLiteral("category")).toString();
    mapping.fixedAccount = settings.value(QStringLiteral("account")).toString();
    mapping.fixedHandler = settings.value(QStringLiteral("handler")).toString();
    return mapping;
}

void ImportWindow::updateSummary() {
    if (!m_builder) {
        m_summaryLabel->clear();
        return;
    }
    const ImportRows& rows = m_builder->rows();
    m_summaryLabel->setText(QStringLiteral("共 %1 行：新记录 %2，重复 %3，有误 %4，不计收支 %5。只导入新记录。")
                                .arg(rows.size())
                                .arg(rows.count(ImportStatus::New))
                                .arg(rows.count(ImportStatus::Duplicate))
                                .arg(rows.count(ImportStatus::Wrong))
                                .arg(rows.count(ImportStatus::Neither)));
}

// Starts the write job. The builder is handed over as const and shared, so its rows stay alive and
// unchanged while the worker writes and the preview still shows them.
void ImportWindow::startWriting() {
    if (isWorking() || !m_builder)
        return;
    setWorking(true);
    m_writing = true;
    m_progressBar->setRange(0, 0);
    const DatabaseFile file = m_state.mainDb.file();
    const qint64 ledger = m_state.ledgerId;
    std::shared_ptr<const ImportBuilder> builder = m_builder;
    auto written = std::make_shared<ImportStore::WriteResult>();
    m_writer.setFuture(QtConcurrent::run(workerPool(), [file, ledger, builder, written] {
        Database db(file);
        // The result then keeps its defaults, with ok false, which writingDone reports as a failed
        // import.
        if (!db.isOpen())
            return 0;
        *written = ImportStore(db, ledger).writeNew(builder->rows());
        return written->ok ? 1 : 0;
    }));
    // Set in time although the job may already be done: the watcher delivers finished through the
    // event loop, so writingDone cannot run before this function returns.
    m_lastWrite = written;
}

void ImportWindow::writingDone() {
    // Cleared before any message or accept, so the window can be closed again. After a failure the
    // rows stay and the import button is enabled once more, for another try.
    m_writing = false;
    setWorking(false);
    const ImportStore::WriteResult written = m_lastWrite ? *m_lastWrite : ImportStore::WriteResult();
    if (!written.ok) {
        Messages::error(this, written.busy ? kDatabaseBusyText : QStringLiteral("导入失败，账本没有任何改动。"));
        return;
    }
    // Still the rows that were written, because openFile refuses a new file while a job runs. The
    // saved count comes from the write, the others from the marks set while reading.
    const ImportRows& rows = m_builder->rows();
    m_outcome.imported = written.saved;
    m_outcome.duplicates = rows.count(ImportStatus::Duplicate);
    m_outcome.wrong = rows.count(ImportStatus::Wrong);
    m_outcome.neither = rows.count(ImportStatus::Neither);
    m_outcome.records = written.records;
    appendLogEntry(m_state, QStringLiteral("导入账目"),
                   QStringLiteral("%1 共 %2 笔，+%3元，-%4元")
                       .arg(QFileInfo(m_path).fileName().left(40))
                       .arg(written.saved)
                       .arg(amountText(written.incomeSum), amountText(written.expenseSum)));
    // Sent after the commit and the log entry, and before the window closes, so receivers find the
    // new records already in the ledger.
    emit imported(m_outcome);
    accept();
}
