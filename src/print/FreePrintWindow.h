#pragma once

#include "print/FreePrintSettings.h"
#include "print/PrintSheet.h"
#include "print/PrintSourceGrid.h"
#include "print/SheetPreviewDialog.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QWidget>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// What the caller hands to free print.
struct FreePrintRequest {
    std::shared_ptr<const PrintSourceGrid> grid; // row 0 titles, then the texts, in print order
    QString caption = QStringLiteral("打印本页设置");
    QString title;        // offered in the title box; empty offers the saved title
    QString settingsPath; // print.ini
};

// Free print: the options of a ruled table of the grid (title, font, paper, orientation, rows
// per page, line style, text size, row height, columns), kept in print.ini when asked, and the
// preview of the sheet they make. The window hides while the preview shows and closes with it.
class FreePrintWindow : public QWidget {
    Q_OBJECT
public:
    explicit FreePrintWindow(FreePrintRequest request, QWidget* parent = nullptr);
    ~FreePrintWindow() override;

    // "打印预览(&P)": checks, saves the options, builds the sheet on a worker, then previews.
    void preview();
    bool isBuilding() const { return m_watcher.isRunning(); }
    // The options as the controls hold them.
    FreePrintOptions options() const;
    SheetPreviewDialog* previewDialog() const { return m_preview; }

signals:
    void previewOpened(SheetPreviewDialog* preview);

private:
    void chooseFont();
    void setAllColumns(bool checked);
    void sheetBuilt();

    FreePrintRequest m_request;
    QLineEdit* m_titleBox = nullptr;
    QLineEdit* m_fontBox = nullptr;
    QComboBox* m_paperBox = nullptr;
    QComboBox* m_orientationBox = nullptr;
    QLineEdit* m_rowsPerPageBox = nullptr;
    QButtonGroup* m_lineStyles = nullptr;
    QLineEdit* m_textSizeBox = nullptr;
    QLineEdit* m_rowHeightBox = nullptr;
    QListWidget* m_columnList = nullptr;
    QCheckBox* m_selectAllBox = nullptr;
    QCheckBox* m_saveSettingsBox = nullptr;
    QPushButton* m_previewButton = nullptr;
    QLabel* m_waitLabel = nullptr;
    QFutureWatcher<std::shared_ptr<PrintSheet>> m_watcher;
    QPointer<SheetPreviewDialog> m_preview;
    bool m_waitCursor = false; // the wait cursor of a preview being built is on
};
