/*
 * Lets the user set up a free print, then builds the sheet in the background and opens its
 * preview. The constructor loads the saved options into the widgets; preview() takes a snapshot of
 * them, stores it and starts the build on the worker pool, and m_watcher brings the result to
 * sheetBuilt(). This window then stays hidden until the preview is destroyed, closes and deletes
 * itself. The source grid is shared as const between window and worker. m_waitCursor records that
 * an override cursor is set, so that either sheetBuilt() or the destructor removes it, not both.
 */
#include "print/FreePrintWindow.h"

#include "print/FreePrintSheet.h"
#include "print/ReleaseOnWorker.h"
#include "print/SheetPainter.h"
#include "print/SheetPreviewDialog.h"
#include "print/SheetPrinting.h"
#include "widgets/Dialogs.h"
#include "widgets/Messages.h"
#include "storage/WorkerPool.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

// The position in this list is the paper index that is saved and that build() converts, so
// reordering the names would change the meaning of stored settings.
const QStringList kPaperNames = {QStringLiteral("#A3纸"),   QStringLiteral("#A4纸"),    QStringLiteral("#A5纸"),
                                 QStringLiteral("#B4纸"),   QStringLiteral("#B5纸"),    QStringLiteral("#四开"),
                                 QStringLiteral("#十六开"), QStringLiteral("#三十二开")};

// A small ruled table drawn with the lines of a line style.
QPixmap lineStyleSample(int style) {
    // The pixmap is 3 * 12 + 1 = 37 wide and 4 * 7 + 1 = 29 high, the extra pixel holding the
    // closing right and bottom lines. The constructor uses the same 37 by 29 as icon size, so the
    // sample is not scaled.
    constexpr int kRows = 4, kColumns = 3, kCell = 12, kRowHeight = 7;
    QPixmap pixmap(kColumns * kCell + 1, kRows * kRowHeight + 1);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    const int w = kColumns * kCell, h = kRows * kRowHeight;
    // Every style has the frame and the line below the header. Style 3 adds row lines, style 4
    // column lines and style 1 both, while style 2 adds nothing, matching the lines build() puts
    // on the sheet.
    const bool headerGrid = style == 1 || style == 3 || style == 4;
    const bool rowLines = style == 1 || style == 3;
    const bool columnLines = style == 1 || style == 4;
    p.drawRect(0, 0, w, h);
    p.drawLine(0, kRowHeight, w, kRowHeight); // below the header row
    // Starts at 2 because the line below row 0 is already drawn, and stops before kRows because
    // the frame closes the bottom.
    for (int r = 2; r < kRows && rowLines; ++r)
        p.drawLine(0, r * kRowHeight, w, r * kRowHeight);
    for (int c = 1; c < kColumns; ++c) {
        if (headerGrid && style != 3)
            p.drawLine(c * kCell, 0, c * kCell, kRowHeight);
        if (columnLines)
            p.drawLine(c * kCell, kRowHeight, c * kCell, h);
    }
    return pixmap;
}

} // namespace

// Qt::Window makes this a separate window although it has a parent. The widgets are created first
// and the saved options applied last, since the column flags can only be matched once the list is
// filled.
FreePrintWindow::FreePrintWindow(FreePrintRequest request, QWidget* parent)
    : QWidget(parent, Qt::Window), m_request(std::move(request)) {
    setObjectName(QStringLiteral("freePrintWindow"));
    // Closing destroys the window, so a pointer to it must not be used after close().
    setAttribute(Qt::WA_DeleteOnClose);
    // With an empty grid in place of a null one, neither this constructor nor the worker has to
    // test the pointer; the column list stays empty and preview() ends at its notice.
    if (!m_request.grid)
        m_request.grid = std::make_shared<const PrintSourceGrid>();
    setWindowTitle(m_request.caption);

    m_titleBox = new QLineEdit(this);
    m_titleBox->setObjectName(QStringLiteral("titleBox"));
    m_fontBox = new QLineEdit(this);
    m_fontBox->setObjectName(QStringLiteral("fontBox"));
    auto* fontButton = new QPushButton(QStringLiteral(">>"), this);
    fontButton->setObjectName(QStringLiteral("fontButton"));
    fontButton->setFixedWidth(40);
    connect(fontButton, &QPushButton::clicked, this, &FreePrintWindow::chooseFont);
    m_paperBox = new QComboBox(this);
    m_paperBox->setObjectName(QStringLiteral("paperBox"));
    m_paperBox->addItems(kPaperNames);
    m_orientationBox = new QComboBox(this);
    m_orientationBox->setObjectName(QStringLiteral("orientationBox"));
    m_orientationBox->addItems({QStringLiteral("#纵向"), QStringLiteral("#横向")});
    m_rowsPerPageBox = new QLineEdit(this);
    m_rowsPerPageBox->setObjectName(QStringLiteral("rowsPerPageBox"));
    m_textSizeBox = new QLineEdit(this);
    m_textSizeBox->setObjectName(QStringLiteral("textSizeBox"));
    m_rowHeightBox = new QLineEdit(this);
    m_rowHeightBox->setObjectName(QStringLiteral("rowHeightBox"));

    auto* lineGroup = new QGroupBox(QStringLiteral("线条类别"), this);
    auto* lineLayout = new QHBoxLayout(lineGroup);
    m_lineStyles = new QButtonGroup(this);
    // The button id is the line style itself, so checkedId() can be stored as it is and button()
    // finds an entry for each style read() can return.
    for (int style = 1; style <= 4; ++style) {
        auto* button = new QRadioButton(QStringLiteral("线型%1").arg(style), lineGroup);
        button->setObjectName(QStringLiteral("lineStyle%1Button").arg(style));
        button->setIcon(QIcon(lineStyleSample(style)));
        button->setIconSize(QSize(37, 29));
        m_lineStyles->addButton(button, style);
        lineLayout->addWidget(button);
    }

    m_columnList = new QListWidget(this);
    m_columnList->setObjectName(QStringLiteral("columnList"));
    m_selectAllBox = new QCheckBox(QStringLiteral("全选"), this);
    m_selectAllBox->setObjectName(QStringLiteral("selectAllBox"));
    // clicked, unlike toggled, is not emitted by setChecked(). Restoring the saved state of this
    // box below therefore leaves the individually saved column checks alone.
    connect(m_selectAllBox, &QCheckBox::clicked, this, &FreePrintWindow::setAllColumns);
    m_saveSettingsBox = new QCheckBox(QStringLiteral("保存配置"), this);
    m_saveSettingsBox->setObjectName(QStringLiteral("saveSettingsBox"));
    m_previewButton = new QPushButton(QStringLiteral("打印预览(&P)"), this);
    m_previewButton->setObjectName(QStringLiteral("previewButton"));
    connect(m_previewButton, &QPushButton::clicked, this, &FreePrintWindow::preview);
    auto* cancelButton = new QPushButton(QStringLiteral("取消(&E)"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(cancelButton, &QPushButton::clicked, this, &QWidget::close);
    m_waitLabel = new QLabel(QStringLiteral("正在生成打印预览>>"), this);
    m_waitLabel->setObjectName(QStringLiteral("waitLabel"));
    m_waitLabel->hide();

    auto* form = new QGridLayout;
    int row = 0;
    // A field without an extra widget spans both remaining grid columns; with one it leaves the
    // last column to it.
    auto addRow = [&](const QString& label, QWidget* field, QWidget* extra = nullptr) {
        form->addWidget(new QLabel(label, this), row, 0);
        form->addWidget(field, row, 1, 1, extra ? 1 : 2);
        if (extra)
            form->addWidget(extra, row, 2);
        ++row;
    };
    addRow(QStringLiteral("打印标题"), m_titleBox);
    addRow(QStringLiteral("标题字体"), m_fontBox, fontButton);
    addRow(QStringLiteral("打印纸型"), m_paperBox);
    addRow(QStringLiteral("打印方向"), m_orientationBox);
    addRow(QStringLiteral("每页行数"), m_rowsPerPageBox);
    addRow(QStringLiteral("字体大小"), m_textSizeBox, new QLabel(QStringLiteral("(可为空)"), this));
    addRow(QStringLiteral("行高"), m_rowHeightBox);

    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(lineGroup);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("打印列选择"), this));
    right->addWidget(m_columnList, 1);
    right->addWidget(m_selectAllBox);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_saveSettingsBox);
    buttons->addWidget(m_waitLabel);
    buttons->addStretch(1);
    buttons->addWidget(m_previewButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);

    // Columns, all checked, then the saved options.
    for (const QString& title : m_request.grid->titles) {
        // Constructing the item with the list as parent appends it and gives the list ownership.
        // List rows thus have the same order as the grid's columns, which preview() relies on.
        auto* item = new QListWidgetItem(title, m_columnList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    const FreePrintOptions saved = FreePrintSettings::read(m_request.settingsPath);
    m_titleBox->setText(saved.title);
    m_fontBox->setText(saved.font);
    m_paperBox->setCurrentIndex(saved.paperIndex);
    m_orientationBox->setCurrentIndex(saved.orientationIndex);
    m_rowsPerPageBox->setText(saved.rowsPerPage);
    m_rowHeightBox->setText(saved.rowHeight);
    m_lineStyles->button(saved.lineStyle)->setChecked(true);
    m_textSizeBox->setText(saved.textSize);
    m_saveSettingsBox->setChecked(saved.saveSettings);
    m_selectAllBox->setChecked(saved.selectAll);
    // The result has one entry for each list row whatever was saved, so the index below stays in
    // range.
    const QVector<bool> checked = FreePrintSettings::checkedColumns(saved.columnFlags, m_columnList->count());
    for (int i = 0; i < m_columnList->count(); ++i)
        m_columnList->item(i)->setCheckState(checked.at(i) ? Qt::Checked : Qt::Unchecked);
    // A title given by the request wins over the saved one, and becomes the saved one if the
    // settings are stored at preview.
    if (!m_request.title.isEmpty())
        m_titleBox->setText(m_request.title);

    // finished is delivered to this object's thread, so sheetBuilt() may use widgets although the
    // build runs on a worker.
    connect(&m_watcher, &QFutureWatcher<std::shared_ptr<PrintSheet>>::finished, this, &FreePrintWindow::sheetBuilt);
    resize(620, 420);
}

FreePrintWindow::~FreePrintWindow() {
    // Closing during a build blocks here until it has ended; with no build running this returns at
    // once.
    m_watcher.waitForFinished();
    // Closed while the sheet was being built: sheetBuilt() never comes to restore the cursor.
    if (m_waitCursor)
        QGuiApplication::restoreOverrideCursor();
    // Moving empties the member, so destroying m_request afterwards no longer touches the grid;
    // its release is left to releaseOnWorker().
    std::shared_ptr<const PrintSourceGrid> grid = std::move(m_request.grid);
    releaseOnWorker(grid);
}

// Copies the widgets into plain values that no longer depend on the window. A list or button group
// with nothing selected reports -1, which becomes the first entry, or line style 1.
FreePrintOptions FreePrintWindow::options() const {
    FreePrintOptions o;
    o.title = m_titleBox->text();
    o.font = m_fontBox->text();
    o.paperIndex = std::max(m_paperBox->currentIndex(), 0);
    o.orientationIndex = std::max(m_orientationBox->currentIndex(), 0);
    o.rowsPerPage = m_rowsPerPageBox->text();
    o.rowHeight = m_rowHeightBox->text();
    o.lineStyle = std::max(m_lineStyles->checkedId(), 1);
    o.textSize = m_textSizeBox->text();
    o.saveSettings = m_saveSettingsBox->isChecked();
    o.selectAll = m_selectAllBox->isChecked();
    QVector<bool> checked;
    for (int i = 0; i < m_columnList->count(); ++i)
        checked.append(m_columnList->item(i)->checkState() == Qt::Checked);
    o.columnFlags = FreePrintSettings::columnFlags(checked);
    return o;
}

void FreePrintWindow::chooseFont() {
    // Parsed by the same function as for the sheet, so a text it cannot use opens the dialog with
    // 黑体 at 22, the font that would be printed.
    const FreePrintSheet::TitleFont current = FreePrintSheet::titleFont(m_fontBox->text());
    QFont initial(SheetPainter::fontFamily(current.face));
    initial.setPointSize(current.size);
    const std::optional<QFont> chosen = Dialogs::font(this, initial, QStringLiteral("标题字体"));
    if (!chosen)
        return;
    const int size = chosen->pointSize() > 0 ? chosen->pointSize() : int(chosen->pointSizeF());
    // Written in the form titleFont() splits: a family 宋体 at 18 points becomes "宋体,18". Cancelling
    // the dialog leaves the text untouched.
    m_fontBox->setText(chosen->family() + QLatin1Char(',') + QString::number(size));
}

// Works in one direction: it sets the items from the box, while checking single items leaves the
// box as it is. Both states are saved separately.
void FreePrintWindow::setAllColumns(bool checked) {
    for (int i = 0; i < m_columnList->count(); ++i)
        m_columnList->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void FreePrintWindow::preview() {
    // The watcher follows one future at a time, so a second build would displace the first and its
    // result would be lost.
    if (m_watcher.isRunning())
        return;
    // List rows double as source column indexes: with the second of three columns unchecked this
    // becomes {0, 2}, already in print order.
    QVector<int> columns;
    for (int i = 0; i < m_columnList->count(); ++i) {
        if (m_columnList->item(i)->checkState() == Qt::Checked)
            columns.append(i);
    }
    // Checked before anything is written.
    if (columns.isEmpty()) {
        Messages::notice(this, QStringLiteral("当前没有可打印的内容，请选择要打印的列。"));
        return;
    }
    // One snapshot serves both the settings and the build, so edits made while the sheet is being
    // built do not reach it.
    const FreePrintOptions chosen = options();
    // With saving off the options stored earlier survive, and they, not the present ones, fill the
    // window next time.
    if (chosen.saveSettings)
        FreePrintSettings::writeAll(m_request.settingsPath, chosen);
    else
        FreePrintSettings::writeSaveOff(m_request.settingsPath);

    // Override cursors form a stack, so this one needs exactly one restore; the flag tells the
    // destructor whether it is still due.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_waitCursor = true;
    m_waitLabel->show();
    m_previewButton->setEnabled(false);
    setWindowTitle(chosen.title.trimmed());
    // The worker captures this copy and the other values but not the window, so it touches no
    // widget or member and keeps the grid alive by itself.
    const std::shared_ptr<const PrintSourceGrid> grid = m_request.grid;
    m_watcher.setFuture(QtConcurrent::run(workerPool(), [grid, columns, chosen] {
        return std::make_shared<PrintSheet>(FreePrintSheet::build(*grid, columns, chosen));
    }));
}

void FreePrintWindow::sheetBuilt() {
    // Also emitted for the empty future set below.
    if (m_watcher.future().resultCount() == 0)
        return;
    m_waitLabel->hide();
    m_previewButton->setEnabled(true);
    // Must be fetched before the future is replaced below, which drops the watcher's hold on the
    // result.
    std::shared_ptr<PrintSheet> sheet = m_watcher.result();
    // The preview holds the sheet alone, so that it can free it where it chooses.
    m_watcher.setFuture(QFuture<std::shared_ptr<PrintSheet>>());
    // Hidden rather than closed, because closing would delete this window while it still has to
    // open and follow the preview.
    hide();
    // The preview belongs to this window's owner, so that closing this window leaves it be;
    // this window closes once the preview is gone.
    m_preview = SheetPrinting::openPreview(std::move(sheet), parentWidget());
    // With this window as receiver, the connection ends by itself if the window is destroyed
    // before the preview.
    connect(m_preview, &QObject::destroyed, this, &QWidget::close);
    // Restored only after the preview is open, so the wait cursor covers that step too. Clearing
    // the flag keeps the destructor from removing a cursor set by someone else.
    QGuiApplication::restoreOverrideCursor();
    m_waitCursor = false;
    emit previewOpened(m_preview);
}
