/*
 * Shows the choices for a printed report, keeps them in dy.dat and opens the preview. A click on
 * the preview button runs collectRequest(), takes a settings record if saving is on, may fetch the
 * list's current texts through m_provider, and goes on to showPreview(), which stores the settings
 * and builds the sheet on a worker. The finished sheet comes back through m_sheetWatcher to
 * sheetBuilt(), which opens the preview and closes this window. The wait cursor is set and
 * restored along this path and has to stay balanced.
 */
#include "print/ReportSettingsWindow.h"

#include "print/FormulaWindow.h"
#include "print/SheetPreviewDialog.h"
#include "print/SheetPrinting.h"
#include "storage/AppState.h"
#include "storage/NumberText.h"
#include "widgets/Dialogs.h"
#include "widgets/Messages.h"
#include "storage/WorkerPool.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <limits>

namespace {

// Writing or deleting dy.dat reports nothing when it fails.
void keepSettings(const ReportSettingsStore& store, const std::optional<ReportSettingsRecord>& save) {
    // No record means that saving was switched off, and then a stored file is deleted, not left
    // with older choices. The store itself refuses to delete a file that is not its own.
    if (save)
        store.write(*save);
    else
        store.remove();
}

const QString kHint = QStringLiteral("提示");
const QString kError = QStringLiteral("错误");
const char* const kColourProperty = "colour";

// The position in this list is what dy.dat stores and what the report request carries, so entries
// must not be reordered or inserted in between.
const QStringList kPapers = {
    QStringLiteral("默认纸"),           QStringLiteral("A3纸(297x420毫米)"), QStringLiteral("A4纸(210x297毫米)"),
    QStringLiteral("A5纸(148x210毫米)"), QStringLiteral("B4纸(250x354毫米)"), QStringLiteral("B5纸(182x257毫米)"),
    QStringLiteral("四开(215x275毫米)"), QStringLiteral("十六开(146x215毫米)"), QStringLiteral("三十二开(97x151毫米)"),
};
// The index is stored and passed on just like the paper's. The seven entries match the range 0 to
// 6 that Report::build() accepts.
const QStringList kPageNumberPositions = {
    QStringLiteral("无页号"), QStringLiteral("上左"), QStringLiteral("上中"), QStringLiteral("上右"),
    QStringLiteral("下左"),   QStringLiteral("下中"), QStringLiteral("下右"),
};

// dy.dat keeps colours as 0x00BBGGRR, the sheet as 0xRRGGBB.
QColor fromColorRef(int value) {
    // Red sits in the lowest byte: 0x00CEDFDE gives red 222, green 223 and blue 206, which the
    // sheet writes as 0xDEDFCE. toColorRef() is the reverse.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}
int toColorRef(const QColor& colour) {
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}
quint32 toRgb(const QColor& colour) {
    // QColor::rgb() carries the alpha value in its top byte; the mask removes it.
    return quint32(colour.rgb() & 0xFFFFFF);
}

// A box's number: "25" and "25元" give 25; empty, non-numbers, 0 and negatives give nothing.
int positiveWholeNumber(const QString& text) {
    // The negated comparison also turns away NaN. Fractions are cut, so 25.7 gives 25 and 0.5
    // gives 0. Values beyond the int range are capped first, because converting them directly
    // would be undefined.
    const double value = readNumber(text.trimmed());
    if (!(value >= 1.0))
        return 0;
    return value >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(value);
}

// The colour lives in a dynamic property of the button and the style sheet merely shows it, so
// changes have to go through setPickerColour() to keep the two in step.
QColor pickerColour(const QPushButton* picker) {
    return picker->property(kColourProperty).value<QColor>();
}

void setPickerColour(QPushButton* picker, const QColor& colour) {
    picker->setProperty(kColourProperty, colour);
    picker->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; }").arg(colour.name()));
}

// The item joins the list in its constructor, so setting the flags and the check state afterwards
// already emits itemChanged. Callers that fill a list with a connected slot have to allow for
// that.
QListWidgetItem* addCheckItem(QListWidget* list, const QString& text, bool checked) {
    auto* item = new QListWidgetItem(text, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

} // namespace

// Copies titles, widths, alignments and the font size but no cell texts, so the grid has columns
// and no rows. The view must have a model.
ReportSource reportLayoutFromList(const QTableView& list) {
    ReportSource source;
    const QAbstractItemModel& model = *list.model();
    auto layout = std::make_shared<PrintSourceGrid>();
    for (int c = 0; c < model.columnCount(); ++c)
        layout->titles << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    source.grid = std::move(layout);
    for (int c = 0; c < model.columnCount(); ++c) {
        // A hidden column keeps its place with width 0, so the column numbers still match the
        // model.
        source.widths << (list.isColumnHidden(c) ? 0 : list.columnWidth(c));
        // The first row stands for the whole column. An empty list, or a cell without an alignment
        // of its own, counts as left aligned.
        const QVariant alignment =
            model.rowCount() > 0 ? model.data(model.index(0, c), Qt::TextAlignmentRole) : QVariant();
        source.alignments << (alignment.isValid() ? alignment.value<Qt::Alignment>() : Qt::Alignment(Qt::AlignLeft));
    }
    // pointSizeF() is not positive for a font sized in pixels; 9 points are assumed then.
    source.fontPointSize = list.font().pointSizeF() > 0 ? list.font().pointSizeF() : 9.0;
    return source;
}

// The order matters: the controls have to exist before the lists are filled, and stored settings
// come last so that they replace the initial values. The window deletes itself when closed, so it
// has to be created with new.
ReportSettingsWindow::ReportSettingsWindow(AppState& state, ReportSource source, QWidget* parent)
    : QDialog(parent), m_state(state), m_source(std::move(source)),
      m_store(ReportSettingsStore::pathIn(state.runDir)) {
    setWindowTitle(QStringLiteral("打印预览设置"));
    setAttribute(Qt::WA_DeleteOnClose);
    connect(&m_sheetWatcher, &QFutureWatcher<std::shared_ptr<PrintSheet>>::finished, this,
            &ReportSettingsWindow::sheetBuilt);
    // The title font is not part of the settings record, so it starts from these values each time
    // the window opens.
    m_titleFont = QFont(QStringLiteral("宋体"), 22);
    m_titleFont.setBold(true);
    buildControls();

    // Every list column, the record id included, checked; the same titles for statistics, unchecked.
    const QSignalBlocker blocker(m_columnList);
    // With the signals of m_columnList blocked, columnItemChanged() stays quiet. Otherwise
    // checking an item would already add its title to the statistics list, and the second line
    // here would add it again. The order of the rows must stay that of the grid, as
    // collectRequest() uses the row as the column number.
    for (const QString& title : std::as_const(m_source.grid->titles)) {
        addCheckItem(m_columnList, title, true);
        addCheckItem(m_statisticsList, title, false);
    }
    m_dateBox->setText(Report::printDateText(QDate::currentDate()));

    // Status::Missing needs no branch: the window simply keeps what buildControls() set.
    const ReportSettingsStore::ReadResult saved = m_store.read();
    if (saved.status == ReportSettingsStore::Status::Unreadable) {
        Messages::errorTitled(this, kHint, QStringLiteral("重要文件丢失！"));
        // Kept beside, not deleted; the message does not come back at every opening.
        m_store.moveAside();
    } else if (saved.status == ReportSettingsStore::Status::Ok)
        applySettingsRecord(saved.record);
}

// Creates the widgets, gives them their initial state and connects them. The object names are also
// used for lookups, as showPreview() finds its button by "previewButton".
void ReportSettingsWindow::buildControls() {
    m_columnList = new QListWidget(this);
    m_columnList->setObjectName(QStringLiteral("columnList"));
    connect(m_columnList, &QListWidget::itemChanged, this, &ReportSettingsWindow::columnItemChanged);

    m_customList = new QListWidget(this);
    m_customList->setObjectName(QStringLiteral("customColumnList"));
    m_customList->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* customMenu = new QMenu(QStringLiteral("右键菜单"), this);
    QAction* deleteAction = customMenu->addAction(QStringLiteral("删除"));
    deleteAction->setObjectName(QStringLiteral("deleteCustomColumnAction"));
    connect(deleteAction, &QAction::triggered, this, &ReportSettingsWindow::deleteCustomColumn);
    // For a list widget the position arrives in the coordinates of its viewport, so the viewport
    // and not the list maps it to the screen.
    connect(m_customList, &QWidget::customContextMenuRequested, this,
            [this, customMenu](const QPoint& at) { customMenu->popup(m_customList->viewport()->mapToGlobal(at)); });
    auto* addButton = new QPushButton(QStringLiteral("添加"), this);
    addButton->setObjectName(QStringLiteral("addCustomColumnButton"));
    connect(addButton, &QPushButton::clicked, this, &ReportSettingsWindow::addCustomColumn);

    m_titleBox = new QLineEdit(this);
    m_titleBox->setObjectName(QStringLiteral("titleBox"));
    auto* fontButton = new QPushButton(QStringLiteral("标题字体"), this);
    fontButton->setObjectName(QStringLiteral("titleFontButton"));
    connect(fontButton, &QPushButton::clicked, this, &ReportSettingsWindow::chooseTitleFont);
    m_dateBox = new QLineEdit(this);
    m_dateBox->setObjectName(QStringLiteral("dateBox"));
    m_remarkBox = new QPlainTextEdit(this);
    m_remarkBox->setObjectName(QStringLiteral("remarkBox"));
    m_remarkBox->setMaximumHeight(60);

    m_paperBox = new QComboBox(this);
    m_paperBox->setObjectName(QStringLiteral("paperBox"));
    m_paperBox->addItems(kPapers);
    // Neither orientation is checked until a record is applied or the user picks one;
    // settingsRecord() and collectRequest() both count that as landscape. The layout below moves
    // the two buttons into paperGroup, and having the same parent makes them exclude each other.
    m_portraitButton = new QRadioButton(QStringLiteral("纵向"), this);
    m_portraitButton->setObjectName(QStringLiteral("portraitButton"));
    m_landscapeButton = new QRadioButton(QStringLiteral("横向"), this);
    m_landscapeButton->setObjectName(QStringLiteral("landscapeButton"));
    auto* paperGroup = new QGroupBox(QStringLiteral("纸张设置:"), this);
    auto* paperLayout = new QHBoxLayout(paperGroup);
    paperLayout->addWidget(m_paperBox, 1);
    paperLayout->addWidget(m_portraitButton);
    paperLayout->addWidget(m_landscapeButton);

    auto* lineGroup = new QGroupBox(QStringLiteral("线条类别:"), this);
    auto* lineLayout = new QHBoxLayout(lineGroup);
    m_lineStyles = new QButtonGroup(this);
    const QStringList lineNames = {QStringLiteral("线型1"), QStringLiteral("类别2"), QStringLiteral("线型3"),
                                   QStringLiteral("线型4")};
    for (int style = 1; style <= 4; ++style) {
        auto* button = new QRadioButton(lineNames[style - 1], lineGroup);
        button->setObjectName(QStringLiteral("lineStyle%1Button").arg(style));
        // The button's id is the line style number that Report::build() switches on, so the ids
        // have to stay 1 to 4.
        m_lineStyles->addButton(button, style);
        lineLayout->addWidget(button);
    }
    // Line styles are neither saved nor restored by this window, so style 1 is the choice at each
    // opening.
    m_lineStyles->button(1)->setChecked(true);

    m_pageNumberBox = new QComboBox(this);
    m_pageNumberBox->setObjectName(QStringLiteral("pageNumberBox"));
    m_pageNumberBox->addItems(kPageNumberPositions);
    // Index 5 is 下中; a stored record replaces it.
    m_pageNumberBox->setCurrentIndex(5);
    m_fontSizeBox = new QLineEdit(QStringLiteral("30"), this);
    m_fontSizeBox->setObjectName(QStringLiteral("fontSizeBox"));
    m_rowsPerPageBox = new QLineEdit(this);
    m_rowsPerPageBox->setObjectName(QStringLiteral("rowsPerPageBox"));
    m_serialBox = new QCheckBox(QStringLiteral("增加序号列"), this);
    m_serialBox->setObjectName(QStringLiteral("serialBox"));
    m_saveBox = new QCheckBox(QStringLiteral("保存配置"), this);
    m_saveBox->setObjectName(QStringLiteral("saveSettingsBox"));
    m_saveBox->setChecked(true);

    auto* totalsGroup = new QGroupBox(QStringLiteral("合计/统计行:"), this);
    m_noTotalsButton = new QRadioButton(QStringLiteral("不打印"), totalsGroup);
    m_noTotalsButton->setObjectName(QStringLiteral("noTotalsButton"));
    m_countButton = new QRadioButton(QStringLiteral("打印合计"), totalsGroup);
    m_countButton->setObjectName(QStringLiteral("countButton"));
    m_sumButton = new QRadioButton(QStringLiteral("打印统计"), totalsGroup);
    m_sumButton->setObjectName(QStringLiteral("sumButton"));
    m_noTotalsButton->setChecked(true);
    m_statisticsList = new QListWidget(totalsGroup);
    m_statisticsList->setObjectName(QStringLiteral("statisticsList"));
    // The list matters in sum mode alone, and statisticsModeChanged() enables it there.
    m_statisticsList->setEnabled(false);
    // Switching from one radio button to another emits toggled for both. Reacting to the one that
    // goes on runs the update once per change. The initial check above comes before these
    // connections, so it does not trigger the slot.
    for (QRadioButton* button : {m_noTotalsButton, m_countButton, m_sumButton}) {
        connect(button, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                statisticsModeChanged();
        });
    }
    auto* totalsLayout = new QVBoxLayout(totalsGroup);
    auto* totalsButtons = new QHBoxLayout;
    totalsButtons->addWidget(m_noTotalsButton);
    totalsButtons->addWidget(m_countButton);
    totalsButtons->addWidget(m_sumButton);
    totalsLayout->addLayout(totalsButtons);
    totalsLayout->addWidget(m_statisticsList);

    auto* colourGroup = new QGroupBox(QStringLiteral("背景颜色设置:"), this);
    m_defaultColourBox = new QCheckBox(QStringLiteral("默认色"), colourGroup);
    m_defaultColourBox->setObjectName(QStringLiteral("defaultColourBox"));
    m_ownColourBox = new QCheckBox(QStringLiteral("自带配色"), colourGroup);
    m_ownColourBox->setObjectName(QStringLiteral("ownColourBox"));
    m_customRowsBox = new QCheckBox(QStringLiteral("自定义行"), colourGroup);
    m_customRowsBox->setObjectName(QStringLiteral("customRowsBox"));
    m_customColumnsBox = new QCheckBox(QStringLiteral("自定义列"), colourGroup);
    m_customColumnsBox->setObjectName(QStringLiteral("customColumnsBox"));
    // clicked is emitted for the user's clicks and not for setChecked(), so colourBoxClicked() can
    // clear the other boxes without being called again for them.
    for (QCheckBox* box : {m_defaultColourBox, m_ownColourBox, m_customRowsBox, m_customColumnsBox})
        connect(box, &QCheckBox::clicked, this, [this, box] { colourBoxClicked(box); });
    const QStringList rowNames = {QStringLiteral("标题行颜色"), QStringLiteral("奇数行颜色"), QStringLiteral("偶数行颜色")};
    const QStringList columnNames = {QStringLiteral("标题行颜色"), QStringLiteral("奇数列颜色"),
                                     QStringLiteral("偶数列颜色")};
    const char* rowObjects[] = {"rowHeaderColourButton", "oddRowColourButton", "evenRowColourButton"};
    const char* columnObjects[] = {"columnHeaderColourButton", "oddColumnColourButton", "evenColumnColourButton"};
    // Header, odd and even, in the order of the pickers. The first and the last are the same
    // colours as Report::kOwnHeaderColour and Report::kOwnDataColour.
    const QColor initial[] = {QColor(222, 223, 206), QColor(Qt::white), QColor(239, 239, 222)};
    auto* colourLayout = new QGridLayout(colourGroup);
    colourLayout->addWidget(m_defaultColourBox, 0, 0);
    colourLayout->addWidget(m_ownColourBox, 0, 1);
    colourLayout->addWidget(m_customRowsBox, 0, 2);
    colourLayout->addWidget(m_customColumnsBox, 0, 3);
    colourLayout->addWidget(new QLabel(QStringLiteral("----- 自定义行 -----"), colourGroup), 1, 0, 1, 2);
    colourLayout->addWidget(new QLabel(QStringLiteral("------ 自定义列 ------"), colourGroup), 1, 2, 1, 2);
    for (int i = 0; i < 3; ++i) {
        m_rowPickers[i] = new QPushButton(colourGroup);
        m_rowPickers[i]->setObjectName(QString::fromLatin1(rowObjects[i]));
        m_columnPickers[i] = new QPushButton(colourGroup);
        m_columnPickers[i]->setObjectName(QString::fromLatin1(columnObjects[i]));
        for (QPushButton* picker : {m_rowPickers[i], m_columnPickers[i]}) {
            picker->setFixedSize(48, 20);
            setPickerColour(picker, initial[i]);
            // picker is captured by value, since the loop variable is gone by the time the button
            // is clicked.
            connect(picker, &QPushButton::clicked, this, [this, picker] { pickColour(picker); });
        }
        colourLayout->addWidget(new QLabel(rowNames[i], colourGroup), 2 + i, 0);
        colourLayout->addWidget(m_rowPickers[i], 2 + i, 1);
        colourLayout->addWidget(new QLabel(columnNames[i], colourGroup), 2 + i, 2);
        colourLayout->addWidget(m_columnPickers[i], 2 + i, 3);
    }
    // Both custom boxes start unchecked, so this disables all six pickers.
    updatePickers();

    auto* previewButton = new QPushButton(QStringLiteral("打印预览"), this);
    previewButton->setObjectName(QStringLiteral("previewButton"));
    previewButton->setDefault(true);
    connect(previewButton, &QPushButton::clicked, this, &ReportSettingsWindow::preview);
    auto* cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Through reject() the window is also deleted, because of Qt::WA_DeleteOnClose, and dy.dat is
    // left as it is.
    connect(cancelButton, &QPushButton::clicked, this, &ReportSettingsWindow::reject);

    // Left: columns and computed columns. Right: the options.
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("选择要打印的列:"), this));
    left->addWidget(m_columnList, 2);
    auto* customHead = new QHBoxLayout;
    customHead->addWidget(new QLabel(QStringLiteral("添加自定义列:"), this));
    customHead->addStretch();
    customHead->addWidget(addButton);
    left->addLayout(customHead);
    left->addWidget(m_customList, 1);

    auto* options = new QGridLayout;
    // row++ stands in the last item of each grid row. A widget added behind it lands in the next
    // row, so new items belong before it.
    int row = 0;
    options->addWidget(new QLabel(QStringLiteral("打印标题:"), this), row, 0);
    options->addWidget(m_titleBox, row, 1, 1, 2);
    options->addWidget(fontButton, row++, 3);
    options->addWidget(new QLabel(QStringLiteral("打印日期:"), this), row, 0);
    options->addWidget(m_dateBox, row++, 1, 1, 3);
    options->addWidget(new QLabel(QStringLiteral("备注:"), this), row, 0, Qt::AlignTop);
    options->addWidget(m_remarkBox, row++, 1, 1, 3);
    options->addWidget(paperGroup, row, 0, 1, 2);
    options->addWidget(lineGroup, row++, 2, 1, 2);
    options->addWidget(new QLabel(QStringLiteral("页号位置:"), this), row, 0);
    options->addWidget(m_pageNumberBox, row, 1);
    options->addWidget(m_serialBox, row, 2);
    options->addWidget(m_saveBox, row++, 3);
    options->addWidget(new QLabel(QStringLiteral("字体大小:"), this), row, 0);
    auto* fontSizeRow = new QHBoxLayout;
    fontSizeRow->addWidget(m_fontSizeBox);
    fontSizeRow->addWidget(new QLabel(QStringLiteral("(可为空)"), this));
    options->addLayout(fontSizeRow, row, 1);
    options->addWidget(new QLabel(QStringLiteral("每页行数:"), this), row, 2);
    auto* rowsRow = new QHBoxLayout;
    rowsRow->addWidget(m_rowsPerPageBox);
    rowsRow->addWidget(new QLabel(QStringLiteral("(空为自动分页)"), this));
    options->addLayout(rowsRow, row++, 3);
    options->addWidget(totalsGroup, row++, 0, 1, 4);
    options->addWidget(colourGroup, row++, 0, 1, 4);

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(options, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(previewButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons);
}

// ---- the lists -----------------------------------------------------------------------------------

QStringList ReportSettingsWindow::checkedColumnTitles() const {
    QStringList titles;
    for (int i = 0; i < m_columnList->count(); ++i) {
        if (m_columnList->item(i)->checkState() == Qt::Checked)
            titles << m_columnList->item(i)->text();
    }
    return titles;
}

// Keeps the statistics list in step with the printed columns: a newly checked title is appended at
// the end unless it is there already, and an unchecked one is taken out.
void ReportSettingsWindow::columnItemChanged(QListWidgetItem* item) {
    const QString title = item->text();
    if (item->checkState() == Qt::Checked) {
        if (m_statisticsList->findItems(title, Qt::MatchExactly).isEmpty())
            addCheckItem(m_statisticsList, title, false);
        return;
    }
    // Deleting a QListWidgetItem also removes it from its list. findItems() returned a separate
    // list of pointers, so the loop is not disturbed.
    for (QListWidgetItem* found : m_statisticsList->findItems(title, Qt::MatchExactly))
        delete found;
}

// Entering sum mode rebuilds the list from the checked columns followed by the computed ones, so
// marks set there earlier are lost. The other two modes merely disable the list and leave its
// contents.
void ReportSettingsWindow::statisticsModeChanged() {
    if (!m_sumButton->isChecked()) {
        m_statisticsList->setEnabled(false);
        return;
    }
    m_statisticsList->setEnabled(true);
    m_statisticsList->clear();
    for (const QString& title : checkedColumnTitles())
        addCheckItem(m_statisticsList, title, false);
    for (const ReportCustomColumn& custom : std::as_const(m_customColumns))
        addCheckItem(m_statisticsList, custom.name, false);
}

// Offers the checked columns, because a reference to a column that is not printed would stay
// unreplaced in the formula.
void ReportSettingsWindow::addCustomColumn() {
    FormulaWindow window(checkedColumnTitles(), this);
    if (window.exec() == QDialog::Accepted)
        appendCustomColumn(window.name(), window.formula());
}

// Entry i of m_customColumns and row i of m_customList describe the same column, so both have to
// grow together; deleteCustomColumn() removes by that row number.
void ReportSettingsWindow::appendCustomColumn(const QString& name, const QString& formula) {
    m_customColumns.append({name, formula});
    m_customList->addItem(name);
    addCheckItem(m_statisticsList, name, false);
}

void ReportSettingsWindow::deleteCustomColumn() {
    QListWidgetItem* selected = m_customList->currentItem();
    // A list can have a current item that is not selected, so both are checked before something is
    // deleted.
    if (!selected || !selected->isSelected()) {
        Messages::informationTitled(this, kHint, QStringLiteral("没有选择任何要删除的列名！"));
        return;
    }
    // The name is copied and the row is read while the item still exists; the item itself is
    // deleted last.
    const QString name = selected->text();
    for (QListWidgetItem* found : m_statisticsList->findItems(name, Qt::MatchExactly))
        delete found;
    m_customColumns.removeAt(m_customList->row(selected));
    delete selected;
}

// ---- colours and font ----------------------------------------------------------------------------

void ReportSettingsWindow::colourBoxClicked(QCheckBox* box) {
    if (box->isChecked()) {
        for (QCheckBox* other : {m_defaultColourBox, m_ownColourBox, m_customRowsBox, m_customColumnsBox}) {
            if (other != box)
                other->setChecked(false);
        }
    }
    updatePickers();
}

void ReportSettingsWindow::updatePickers() {
    for (int i = 0; i < 3; ++i) {
        m_rowPickers[i]->setEnabled(m_customRowsBox->isChecked());
        m_columnPickers[i]->setEnabled(m_customColumnsBox->isChecked());
    }
}

void ReportSettingsWindow::pickColour(QPushButton* picker) {
    // An invalid colour from the dialog leaves the picker unchanged.
    const QColor colour = Dialogs::colour(this, pickerColour(picker));
    if (colour.isValid())
        setPickerColour(picker, colour);
}

void ReportSettingsWindow::chooseTitleFont() {
    // Without a result from the dialog the previous font stays.
    if (const std::optional<QFont> font = Dialogs::font(this, m_titleFont))
        m_titleFont = *font;
}

// ---- dy.dat --------------------------------------------------------------------------------------

ReportSettingsRecord ReportSettingsWindow::settingsRecord() const {
    ReportSettingsRecord r;
    r.title = m_titleBox->text();
    r.remark = m_remarkBox->toPlainText();
    r.pageNumberPosition = std::max(0, m_pageNumberBox->currentIndex());
    r.paper = std::max(0, m_paperBox->currentIndex());
    r.fontSize = m_fontSizeBox->text();
    r.rowsPerPage = m_rowsPerPageBox->text();
    r.serial = m_serialBox->isChecked();
    r.orientation = m_portraitButton->isChecked() ? 0 : 1;
    r.defaultColour = m_defaultColourBox->isChecked();
    r.ownColours = m_ownColourBox->isChecked();
    r.customRows = m_customRowsBox->isChecked();
    r.customColumns = m_customColumnsBox->isChecked();
    r.rowHeaderColour = toColorRef(pickerColour(m_rowPickers[0]));
    r.oddRowColour = toColorRef(pickerColour(m_rowPickers[1]));
    r.evenRowColour = toColorRef(pickerColour(m_rowPickers[2]));
    r.columnHeaderColour = toColorRef(pickerColour(m_columnPickers[0]));
    r.oddColumnColour = toColorRef(pickerColour(m_columnPickers[1]));
    r.evenColumnColour = toColorRef(pickerColour(m_columnPickers[2]));
    return r;
}

// The reverse of settingsRecord(). The values come from a file and may lie outside what the
// controls offer, so the two indexes are checked before use.
void ReportSettingsWindow::applySettingsRecord(const ReportSettingsRecord& r) {
    m_titleBox->setText(r.title);
    m_remarkBox->setPlainText(r.remark);
    // An index outside the list leaves nothing selected, which counts as 0.
    m_pageNumberBox->setCurrentIndex(r.pageNumberPosition >= 0 && r.pageNumberPosition < m_pageNumberBox->count()
                                         ? r.pageNumberPosition : -1);
    m_paperBox->setCurrentIndex(r.paper >= 0 && r.paper < m_paperBox->count() ? r.paper : -1);
    m_fontSizeBox->setText(r.fontSize);
    m_rowsPerPageBox->setText(r.rowsPerPage);
    m_serialBox->setChecked(r.serial);
    (r.orientation != 0 ? m_landscapeButton : m_portraitButton)->setChecked(true);
    m_defaultColourBox->setChecked(r.defaultColour);
    m_ownColourBox->setChecked(r.ownColours);
    m_customRowsBox->setChecked(r.customRows);
    // If a record has both custom boxes set, rows win. setChecked() does not run
    // colourBoxClicked(), so the other boxes are not cleared here; collectRequest() takes own
    // colours first, then rows, then columns.
    m_customColumnsBox->setChecked(!r.customRows && r.customColumns);
    setPickerColour(m_rowPickers[0], fromColorRef(r.rowHeaderColour));
    setPickerColour(m_rowPickers[1], fromColorRef(r.oddRowColour));
    setPickerColour(m_rowPickers[2], fromColorRef(r.evenRowColour));
    setPickerColour(m_columnPickers[0], fromColorRef(r.columnHeaderColour));
    setPickerColour(m_columnPickers[1], fromColorRef(r.oddColumnColour));
    setPickerColour(m_columnPickers[2], fromColorRef(r.evenColumnColour));
    // Needed because setting the boxes in code does not emit clicked, and the pickers would keep
    // their former enabled state.
    updatePickers();
}

// ---- 打印预览 ------------------------------------------------------------------------------------

bool ReportSettingsWindow::collectRequest(ReportRequest& request) {
    request.columns.clear();
    for (int i = 0; i < m_columnList->count(); ++i) {
        if (m_columnList->item(i)->checkState() == Qt::Checked)
            request.columns.append(i);
    }
    if (request.columns.isEmpty()) {
        Messages::errorTitled(this, kError, QStringLiteral("没有选择要进行打印的列！"));
        return false;
    }
    // checkedId() is -1 when no button is checked; that becomes 0, which leaves the sheet's lines
    // as they are.
    request.lineStyle = std::max(0, m_lineStyles->checkedId());
    request.rowsPerPage = positiveWholeNumber(m_rowsPerPageBox->text());

    // Starting from an empty value matters for the case where none of the three boxes below is
    // checked: mode then stays 0. The braces are filled in the order mode, header, odd, even.
    request.colours = {};
    if (m_ownColourBox->isChecked()) {
        request.colours = {1, Report::kOwnHeaderColour, Report::kOwnDataColour, Report::kOwnDataColour};
    } else if (m_customRowsBox->isChecked()) {
        request.colours = {2, toRgb(pickerColour(m_rowPickers[0])), toRgb(pickerColour(m_rowPickers[1])),
                           toRgb(pickerColour(m_rowPickers[2]))};
    } else if (m_customColumnsBox->isChecked()) {
        request.colours = {3, toRgb(pickerColour(m_columnPickers[0])), toRgb(pickerColour(m_columnPickers[1])),
                           toRgb(pickerColour(m_columnPickers[2]))};
    }

    // Reset as well, so that titles from an earlier use of the same request cannot remain.
    request.statistics = {};
    if (m_countButton->isChecked()) {
        request.statistics.mode = ReportStatistics::Mode::Count;
    } else if (m_sumButton->isChecked()) {
        request.statistics.mode = ReportStatistics::Mode::Sum;
        // The titles may belong to list columns or to computed ones; Report::build() finds both by
        // comparing them with the header texts.
        for (int i = 0; i < m_statisticsList->count(); ++i) {
            if (m_statisticsList->item(i)->checkState() == Qt::Checked)
                request.statistics.titles << m_statisticsList->item(i)->text();
        }
        if (request.statistics.titles.isEmpty()) {
            Messages::errorTitled(this, kError, QStringLiteral("没有选择要进行统计的列！"));
            return false;
        }
    }

    // An empty, zero, negative or non-numeric size takes the list's own text size.
    request.dataTextSize = positiveWholeNumber(m_fontSizeBox->text());
    // The same factor as for the column widths: a list font of 9 points gives 29.7, cut to 29. The
    // lower limit of 1 keeps a tiny font from ending at 0, which Report::build() would replace
    // with its own default.
    if (request.dataTextSize == 0)
        request.dataTextSize = std::max(1, int(m_source.fontPointSize * 3.3));

    request.title = m_titleBox->text();
    request.titleFace = m_titleFont.family();
    request.titleColour = 0x000000;
    request.titleBold = m_titleFont.bold();
    // A font sized in pixels has no positive point size and counts as 22 points. 22 gives 72.6,
    // cut to 72, and Report::build() makes the title row three times that, 216 high.
    const double points = m_titleFont.pointSizeF() > 0 ? m_titleFont.pointSizeF() : 22.0;
    request.titleSize = std::max(1, int(points * 3.3));
    request.dateText = m_dateBox->text();
    request.serial = m_serialBox->isChecked();
    request.paper = std::max(0, m_paperBox->currentIndex());
    // Portrait has to be chosen explicitly, just as in settingsRecord(), so the saved and the
    // printed orientation agree.
    request.landscape = !m_portraitButton->isChecked();
    request.pageNumberPosition = std::max(0, m_pageNumberBox->currentIndex());
    request.remark = m_remarkBox->toPlainText();
    request.customColumns = m_customColumns;
    return true;
}

void ReportSettingsWindow::preview() {
    // Every check comes before dy.dat is written or deleted.
    ReportRequest request;
    if (!collectRequest(request))
        return;
    // An empty optional tells keepSettings() to delete the stored file. The record is taken now,
    // so edits made while the list is being read do not get into it.
    std::optional<ReportSettingsRecord> save;
    if (m_saveBox->isChecked())
        save = settingsRecord();

    // Without a provider the grid given to the constructor is printed as it stands.
    if (!m_provider) {
        showPreview(request, save);
        return;
    }
    // The list as it is now, not as it was when this window opened.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The window may be closed and deleted before the provider answers. The callback therefore
    // goes through this pointer, and restores the cursor before it looks at the window.
    QPointer<ReportSettingsWindow> self(this);
    // One cursor override is set above, so the provider has to keep to a rule: after returning
    // true it calls back exactly once, after returning false not at all. A null grid ends the
    // attempt without a preview and leaves dy.dat alone.
    if (!m_provider([self, request, save](std::shared_ptr<PrintSourceGrid> grid) {
            QApplication::restoreOverrideCursor();
            if (!self || !grid)
                return;
            self->m_source.grid = std::move(grid);
            self->showPreview(request, save);
        })) {
        QApplication::restoreOverrideCursor();
        // No preview now, but the settings are kept as they would be with one.
        keepSettings(m_store, save);
    }
}

void ReportSettingsWindow::showPreview(const ReportRequest& request, const std::optional<ReportSettingsRecord>& save) {
    // One build at a time: a second request would replace the future that sheetBuilt() is waiting
    // for. Nothing has been changed yet, so returning here needs no clean-up.
    if (m_sheetWatcher.isRunning())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_waitCursor = true;
    // The button is a local variable in buildControls(), so it is looked up by name. It is not
    // enabled again, because sheetBuilt() closes the window.
    if (auto* button = findChild<QPushButton*>(QStringLiteral("previewButton")))
        button->setEnabled(false);
    // A million rows take a second to lay out, and their texts a while to free: neither on the
    // window's thread. The worker holds the only reference to the texts.
    ReportSource source = m_source;
    // The window keeps a grid with titles and no cells, so m_source.grid stays valid while its
    // hold on the texts ends. The titles are copied before the old grid is let go.
    auto titlesOnly = std::make_shared<PrintSourceGrid>();
    titlesOnly->titles = m_source.grid->titles;
    m_source.grid = std::move(titlesOnly);
    // dy.dat is synced to disk as it is written: not on the window's thread either.
    m_sheetWatcher.setFuture(QtConcurrent::run(workerPool(), [source = std::move(source), request, save,
                                                              store = m_store]() mutable {
        // Settings are stored before the sheet is built, so they are kept by the time the preview
        // appears.
        keepSettings(store, save);
        auto sheet = std::make_shared<PrintSheet>(Report::build(source, request));
        // Frees the texts here on the worker. Left to the captured copy, they would live until the
        // task object is destroyed.
        source.grid.reset();
        return sheet;
    }));
}

// Runs on the window's thread once the worker is done. It takes the sheet out, opens the preview
// and ends the wait state that showPreview() began.
void ReportSettingsWindow::sheetBuilt() {
    // Also emitted for the empty future set below.
    if (m_sheetWatcher.future().resultCount() == 0)
        return;
    std::shared_ptr<PrintSheet> sheet = m_sheetWatcher.result();
    // The preview holds the sheet alone, so that it can free it where it chooses.
    m_sheetWatcher.setFuture(QFuture<std::shared_ptr<PrintSheet>>());
    // The preview gets this window's parent, not the window itself, which is about to be closed
    // and would take a child down with it.
    m_previewWindow = SheetPrinting::openPreview(std::move(sheet), parentWidget());
    QApplication::restoreOverrideCursor();
    // Cleared together with the restored cursor, so that the destructor does not restore it a
    // second time.
    m_waitCursor = false;
    // Comes last because Qt::WA_DeleteOnClose makes closing also delete the window.
    close();
}

ReportSettingsWindow::~ReportSettingsWindow() {
    // Closing during a build waits here until dy.dat has been handled and the sheet is laid out.
    // If no build is running, the future is already finished and this returns at once.
    m_sheetWatcher.waitForFinished();
    // Closed while the report was being built: sheetBuilt() never comes to restore the cursor.
    if (m_waitCursor)
        QApplication::restoreOverrideCursor();
}
