/*
 * Shows a sheet as a scrolling column of pages and offers printing, PDF export, paper orientation,
 * zoom and page navigation. The dialog owns the sheet, a private copy of the page settings and the
 * layout; the view holds plain references to the sheet and layout, so a new layout is assigned in
 * place and the view then told of it. The scroll position is the only record of the current page:
 * scrolling calls back into the dialog, which refreshes the page box from it. Printing and export
 * use the dialog's settings, so they follow the orientation chosen here.
 */
#include "print/SheetPreviewDialog.h"

#include "print/ReleaseOnWorker.h"

#include "print/SheetPainter.h"
#include "print/SheetPrinting.h"
#include "widgets/Dialogs.h"
#include "widgets/Messages.h"

#include <QAbstractScrollArea>
#include <QActionGroup>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

// The pages of the layout one below the other; paints only what the viewport shows.
class SheetPageView : public QAbstractScrollArea {
public:
    // Width and Page derive the scale from the viewport each time it is needed; Free uses the
    // stored zoom.
    enum class Fit { Width, Page, Free };

    SheetPageView(const PrintSheet& sheet, const SheetLayout& layout, QWidget* parent)
        : QAbstractScrollArea(parent), m_sheet(sheet), m_layout(layout) {
        setObjectName(QStringLiteral("pageView"));
        viewport()->setBackgroundRole(QPalette::Dark);
        viewport()->setAutoFillBackground(true);
        verticalScrollBar()->setSingleStep(40);
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
            // The bar can move before the dialog has set the callback, so an empty one must be
            // tolerated.
            if (onScrolled)
                onScrolled();
        });
    }

    std::function<void()> onScrolled;

    void setFit(Fit fit) {
        m_fit = fit;
        updateGeometry();
    }
    void zoomBy(double factor) {
        // Starts from the zoom that updateGeometry stores while a fit is active, so the first step
        // continues from the size on screen. The fit has to become Free before updateGeometry
        // runs, or the new zoom would be overwritten.
        m_zoom = std::clamp(m_zoom * factor, 0.1, 8.0);
        m_fit = Fit::Free;
        updateGeometry();
    }
    // Called when the layout changed.
    void layoutChanged() {
        updateGeometry();
        viewport()->update();
    }
    // Takes y in the coordinates of the whole column, not of the viewport. With pages 800 high and
    // a gap of 16 the step is 816, so page 1 begins at 832 and (832 - 16) / 816 = 1; the gap under
    // a page counts as that page. The clamp needs at least one page, which the layout promises.
    int pageAt(int y) const {
        const int step = pageHeight() + kGap;
        return std::clamp((y - kGap) / std::max(step, 1), 0, m_layout.pageCount() - 1);
    }
    int currentPage() const { return pageAt(verticalScrollBar()->value() + viewport()->height() / 2); }
    void showPage(int page) {
        page = std::clamp(page, 0, m_layout.pageCount() - 1);
        // Leaves one gap visible above the page. The scroll bar limits the value near the end of
        // the column.
        verticalScrollBar()->setValue(page * (pageHeight() + kGap));
    }
    // Pages painted since the view was made (for tests: only visible pages are painted).
    int paintedPages() const { return m_painted; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QAbstractScrollArea::resizeEvent(event);
        updateGeometry();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(viewport());
        const int width = pageWidth(), height = pageHeight();
        // A page narrower than the viewport is centred; a wider one starts one gap from the left
        // and moves with the horizontal bar.
        const int x0 = std::max(kGap, (viewport()->width() - width) / 2) - horizontalScrollBar()->value();
        const int top = verticalScrollBar()->value();
        const int first = pageAt(top);
        const double unitsToDevice = pixelsPerUnit();
        for (int page = first; page < m_layout.pageCount(); ++page) {
            const int y = kGap + page * (height + kGap) - top;
            // Pages follow downwards, so the first one that starts below the viewport ends the
            // work, however many remain.
            if (y > viewport()->height())
                break;
            const QRect rect(x0, y, width, height);
            // The shadow goes first so that the white paper covers all but its right and lower
            // rim.
            painter.fillRect(rect.translated(3, 3), QColor(0, 0, 0, 80));
            painter.fillRect(rect, Qt::white);
            painter.save();
            // paintPage expects the paper's corner at the origin. The restore below drops this
            // shift and the clip before the next page is placed.
            painter.translate(rect.topLeft());
            painter.setClipRect(QRect(0, 0, width, height));
            SheetPainter(m_sheet, m_layout).paintPage(painter, page, unitsToDevice);
            painter.restore();
            // Counts paintings, not different pages: a page that is repainted counts again.
            ++m_painted;
        }
    }

private:
    static constexpr int kGap = 16;

    // Gives screen pixels per tenth of a millimetre. A viewport 1000 wide leaves 968 between the
    // gaps, so fitting a width of 2100 gives about 0.46. The lower limits keep an empty paper or a
    // tiny viewport from giving a division by zero or a negative scale.
    double pixelsPerUnit() const {
        const double paperWidth = std::max(m_layout.paper.width(), 1);
        const double paperHeight = std::max(m_layout.paper.height(), 1);
        const double availableWidth = std::max(viewport()->width() - 2 * kGap, 50);
        const double availableHeight = std::max(viewport()->height() - 2 * kGap, 50);
        switch (m_fit) {
        case Fit::Width:
            return availableWidth / paperWidth;
        case Fit::Page:
            return std::min(availableWidth / paperWidth, availableHeight / paperHeight);
        case Fit::Free:
            break;
        }
        // A zoom of 1 is real size by the screen's logical resolution: at 96 dpi this is 0.378,
        // and a paper 2100 wide takes 794 pixels.
        return m_zoom * logicalDpiX() / 254.0;
    }
    int pageWidth() const { return std::max(1, int(std::lround(m_layout.paper.width() * pixelsPerUnit()))); }
    int pageHeight() const { return std::max(1, int(std::lround(m_layout.paper.height() * pixelsPerUnit()))); }

    // Sets the scroll ranges from the page size; needed whenever the viewport, fit, zoom or layout
    // changes. It hides QWidget's function of the same name, which is not virtual.
    void updateGeometry() {
        const int pages = m_layout.pageCount();
        // Computed in 64 bits because thousands of pages at a high zoom can exceed an int; the
        // range is then capped at INT_MAX. Three pages of 800 make 3 × 816 + 16 = 2464, so a
        // viewport of 700 scrolls up to 1764.
        const qint64 total = qint64(pages) * (pageHeight() + kGap) + kGap;
        const int page = currentPage();
        verticalScrollBar()->setRange(
            0, int(std::min<qint64>(std::max<qint64>(total - viewport()->height(), 0), INT_MAX)));
        verticalScrollBar()->setPageStep(viewport()->height());
        horizontalScrollBar()->setRange(0, std::max(0, pageWidth() + 2 * kGap - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
        // The inverse of the Free formula in pixelsPerUnit, so that zoomBy can go on from the
        // fitted size.
        if (m_fit != Fit::Free)
            m_zoom = pixelsPerUnit() * 254.0 / std::max(logicalDpiX(), 1);
        showPage(page);
        viewport()->update();
    }

    const PrintSheet& m_sheet;
    // Refers to the dialog's own layout object, whose contents change when the paper is turned.
    const SheetLayout& m_layout;
    Fit m_fit = Fit::Page;
    double m_zoom = 1.0;
    mutable int m_painted = 0;
};

SheetPreviewDialog::SheetPreviewDialog(std::shared_ptr<const PrintSheet> sheet, QWidget* parent)
    : QDialog(parent), m_sheet(std::move(sheet)) {
    // A null sheet becomes an empty one, so the rest of the dialog can use the pointer without
    // testing it.
    if (!m_sheet)
        m_sheet = std::make_shared<const PrintSheet>();
    setObjectName(QStringLiteral("sheetPreview"));
    setWindowTitle(kTitle);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    // A copy, because turning the paper must not alter the shared, constant sheet.
    m_settings = m_sheet->pageSettings();
    // Must come before the view is made and the controls are filled, since both read the page
    // count.
    m_layout = layoutSheet(*m_sheet, m_settings, orientedPaperSize(m_settings));

    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("previewToolBar"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto add = [&](const char* name, const QString& caption, QStyle::StandardPixmap icon) {
        QAction* action = toolBar->addAction(style()->standardIcon(icon), caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    connect(add("printAction", QStringLiteral("打印"), QStyle::SP_DialogOkButton), &QAction::triggered, this,
            &SheetPreviewDialog::printSheet);
    connect(add("pdfAction", QStringLiteral("导出PDF"), QStyle::SP_DialogSaveButton), &QAction::triggered, this,
            &SheetPreviewDialog::savePdf);
    toolBar->addSeparator();
    // The group is exclusive, so checking one orientation clears the other.
    auto* orientation = new QActionGroup(this);
    m_portraitAction = toolBar->addAction(QStringLiteral("纵向"));
    m_portraitAction->setObjectName(QStringLiteral("portraitAction"));
    m_landscapeAction = toolBar->addAction(QStringLiteral("横向"));
    m_landscapeAction->setObjectName(QStringLiteral("landscapeAction"));
    for (QAction* action : {m_portraitAction, m_landscapeAction}) {
        action->setCheckable(true);
        orientation->addAction(action);
    }
    (m_settings.landscape ? m_landscapeAction : m_portraitAction)->setChecked(true);
    // triggered comes from the user's action and not from setChecked, so setLandscape can check
    // the buttons without being called again.
    connect(m_portraitAction, &QAction::triggered, this, [this] { setLandscape(false); });
    connect(m_landscapeAction, &QAction::triggered, this, [this] { setLandscape(true); });
    toolBar->addSeparator();

    m_view = new SheetPageView(*m_sheet, m_layout, this);
    connect(toolBar->addAction(QStringLiteral("适合宽度")), &QAction::triggered, this,
            [this] { m_view->setFit(SheetPageView::Fit::Width); });
    connect(toolBar->addAction(QStringLiteral("整页")), &QAction::triggered, this,
            [this] { m_view->setFit(SheetPageView::Fit::Page); });
    // 1.25 and 0.8 are inverses: one step in and one step out return to the same zoom unless a
    // limit was reached.
    connect(toolBar->addAction(QStringLiteral("放大")), &QAction::triggered, this, [this] { m_view->zoomBy(1.25); });
    connect(toolBar->addAction(QStringLiteral("缩小")), &QAction::triggered, this, [this] { m_view->zoomBy(0.8); });
    toolBar->addSeparator();
    connect(add("firstPageAction", QStringLiteral("首页"), QStyle::SP_MediaSkipBackward), &QAction::triggered, this,
            [this] { showPage(0); });
    connect(add("previousPageAction", QStringLiteral("上一页"), QStyle::SP_MediaSeekBackward), &QAction::triggered,
            this, [this] { showPage(currentPage() - 1); });
    m_pageBox = new QSpinBox(toolBar);
    m_pageBox->setObjectName(QStringLiteral("pageBox"));
    // Without this, typing 12 would jump to page 1 before the second digit arrives.
    m_pageBox->setKeyboardTracking(false);
    toolBar->addWidget(m_pageBox);
    m_pageCountLabel = new QLabel(toolBar);
    m_pageCountLabel->setObjectName(QStringLiteral("pageCountLabel"));
    toolBar->addWidget(m_pageCountLabel);
    connect(add("nextPageAction", QStringLiteral("下一页"), QStyle::SP_MediaSeekForward), &QAction::triggered, this,
            [this] { showPage(currentPage() + 1); });
    connect(add("lastPageAction", QStringLiteral("末页"), QStyle::SP_MediaSkipForward), &QAction::triggered, this,
            [this] { showPage(pageCount() - 1); });
    toolBar->addSeparator();
    connect(add("closeAction", QStringLiteral("关闭"), QStyle::SP_DialogCloseButton), &QAction::triggered, this,
            &QDialog::close);

    // The box counts from 1 and the view from 0. A value that names the page already in the middle
    // causes no scrolling.
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int value) {
        if (value - 1 != currentPage())
            showPage(value - 1);
    });
    // Set only now because the callback writes to the page box and the count label, which must
    // exist by then.
    m_view->onScrolled = [this] { updatePageControls(); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_view, 1);
    resize(1000, 760);
    updatePageControls();
}

// Left to Qt, the child view would go only in the base class destructor, after m_sheet and
// m_layout are destroyed. It is deleted here, before this dialog gives up its sheet.
SheetPreviewDialog::~SheetPreviewDialog() {
    // The view reads the sheet until it goes.
    delete m_view;
    m_view = nullptr;
    releaseOnWorker(m_sheet);
}

int SheetPreviewDialog::paintedPageCount() const {
    return m_view->paintedPages();
}

int SheetPreviewDialog::currentPage() const {
    return m_view->currentPage();
}

void SheetPreviewDialog::showPage(int page) {
    m_view->showPage(page);
    // Needed even though scrolling refreshes the controls: the bar sends no signal when its value
    // stays the same, and the box would then keep a number that was not reached.
    updatePageControls();
}

void SheetPreviewDialog::setLandscape(bool landscape) {
    if (m_settings.landscape == landscape)
        return;
    m_settings.landscape = landscape;
    (landscape ? m_landscapeAction : m_portraitAction)->setChecked(true);
    relayout();
}

void SheetPreviewDialog::relayout() {
    // Assigning into the same object keeps the view's reference valid. The view is told before the
    // controls are refreshed, because the current page depends on its scroll range.
    m_layout = layoutSheet(*m_sheet, m_settings, orientedPaperSize(m_settings));
    m_view->layoutChanged();
    updatePageControls();
}

void SheetPreviewDialog::updatePageControls() {
    // Without the blocker, setting the box would emit valueChanged and could scroll the view the
    // user is scrolling. The range goes first because setValue limits the value to it.
    const QSignalBlocker block(m_pageBox);
    m_pageBox->setRange(1, pageCount());
    m_pageBox->setValue(currentPage() + 1);
    m_pageCountLabel->setText(QStringLiteral(" / 共 %1 页 ").arg(pageCount()));
}

void SheetPreviewDialog::printSheet() {
    QPrinter printer(QPrinter::HighResolution);
    // Applied before the dialog opens, so that the user starts from the preview's paper and
    // orientation.
    SheetPrinting::applyPageSettings(printer, m_settings);
    if (!Dialogs::printer(this, &printer, pageCount()))
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The pages are laid out again for the printer's paper, so a paper chosen in the dialog can
    // give a different page count from the preview.
    const bool printed = SheetPrinting::print(*m_sheet, m_settings, printer, currentPage());
    // Restored before any message, which would otherwise appear under the wait cursor.
    QGuiApplication::restoreOverrideCursor();
    if (!printed)
        Messages::error(this, QStringLiteral("打印失败：打印机不能使用，或输出文件不能写入。"));
}

void SheetPreviewDialog::savePdf() {
    const QString path =
        Dialogs::savePath(this, QStringLiteral("导出PDF"), QDir::homePath() + QStringLiteral("/打印.pdf"),
                          QStringLiteral("PDF 文件 (*.pdf)"));
    // An empty path ends the command without a message.
    if (path.isEmpty())
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool written = SheetPrinting::writePdf(*m_sheet, m_settings, path);
    QGuiApplication::restoreOverrideCursor();
    if (!written)
        Messages::error(this, QStringLiteral("无法写入文件：%1").arg(QDir::toNativeSeparators(path)));
}
