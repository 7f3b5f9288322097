#pragma once

#include "print/PrintSheet.h"
#include "print/SheetLayout.h"

#include <QDialog>
#include <memory>

class QAction;
class QLabel;
class QSpinBox;
class SheetPageView;

// The print preview of a sheet (window title "打印预览"): pages one below the other, painted only
// when they come into view, so that a list of thousands of pages opens at once. Its toolbar
// prints, saves a PDF, turns the paper, zooms and moves between pages.
class SheetPreviewDialog : public QDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("打印预览");

    explicit SheetPreviewDialog(std::shared_ptr<const PrintSheet> sheet, QWidget* parent = nullptr);
    ~SheetPreviewDialog() override;

    const SheetLayout& layout() const { return m_layout; }
    const PrintSheet& sheet() const { return *m_sheet; }
    const PageSettings& pageSettings() const { return m_settings; }
    int pageCount() const { return m_layout.pageCount(); }
    // The page at the middle of the view, from 0.
    int currentPage() const;
    void showPage(int page);
    void setLandscape(bool landscape);
    // Pages painted since the preview opened (pages are painted when they come into view).
    int paintedPageCount() const;

    // The toolbar's commands.
    void printSheet();
    void savePdf();

private:
    void relayout();
    void updatePageControls();

    std::shared_ptr<const PrintSheet> m_sheet;
    PageSettings m_settings;
    SheetLayout m_layout;
    SheetPageView* m_view = nullptr;
    QSpinBox* m_pageBox = nullptr;
    QLabel* m_pageCountLabel = nullptr;
    QAction* m_portraitAction = nullptr;
    QAction* m_landscapeAction = nullptr;
};
