#pragma once

#include "print/ReportBuilder.h"
#include "print/ReportSettingsStore.h"

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QFutureWatcher>
#include <functional>
#include <memory>
#include <optional>

struct AppState;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableView;

// The list as the report lays it out: every column's title, width and alignment, and the font;
// without its texts, which are taken when the report is built.
ReportSource reportLayoutFromList(const QTableView& list);

// "打印预览设置": the options of the report print — columns, computed columns, title and its font,
// print date, remark, paper, line style, page numbers, text size, rows per page, serial column,
// totals or statistics row, background colours. Most of them are kept in dy.dat beside the
// executable. "打印预览" builds the report from the list's snapshot and opens its preview.
class ReportSettingsWindow : public QDialog {
    Q_OBJECT
public:
    ReportSettingsWindow(AppState& state, ReportSource source, QWidget* parent);
    ~ReportSettingsWindow() override;

    // Where "打印预览" takes the list's texts as they are at that moment: the provider hands them to
    // ready later, or says false (nothing to print now; the window stays open). Without one, the
    // source given to the constructor is printed.
    using SourceReady = std::function<void(std::shared_ptr<PrintSourceGrid>)>;
    using SourceProvider = std::function<bool(SourceReady)>;
    void setSourceProvider(SourceProvider provider) { m_provider = std::move(provider); }

    const QVector<ReportCustomColumn>& customColumns() const { return m_customColumns; }
    // The options as "打印预览" would use them; false with the message shown when a check fails.
    bool collectRequest(ReportRequest& request);
    // The preview opened by the last "打印预览", if it is still open.
    QWidget* previewWindow() const { return m_previewWindow; }

    // The controls as a dy.dat record, and back.
    ReportSettingsRecord settingsRecord() const;
    void applySettingsRecord(const ReportSettingsRecord& record);

    // "添加": the formula window, then appendCustomColumn.
    void addCustomColumn();
    void appendCustomColumn(const QString& name, const QString& formula);
    // "删除" of the custom column list's menu.
    void deleteCustomColumn();
    void preview();

private:
    void buildControls();
    void columnItemChanged(QListWidgetItem* item);
    void statisticsModeChanged();
    void colourBoxClicked(QCheckBox* box);
    void updatePickers();
    void pickColour(QPushButton* picker);
    void chooseTitleFont();
    QStringList checkedColumnTitles() const;
    // Builds the report on a worker, then opens its preview and closes this window.
    // save: the settings to keep in dy.dat, or none to delete it; written by the worker.
    void showPreview(const ReportRequest& request, const std::optional<ReportSettingsRecord>& save);
    void sheetBuilt();

    AppState& m_state;
    ReportSource m_source;
    SourceProvider m_provider;
    QFutureWatcher<std::shared_ptr<PrintSheet>> m_sheetWatcher;
    bool m_waitCursor = false; // set while the report is being built
    ReportSettingsStore m_store;
    QVector<ReportCustomColumn> m_customColumns;
    QFont m_titleFont;
    QWidget* m_previewWindow = nullptr;

    QListWidget* m_columnList = nullptr;
    QListWidget* m_customList = nullptr;
    QLineEdit* m_titleBox = nullptr;
    QLineEdit* m_dateBox = nullptr;
    QPlainTextEdit* m_remarkBox = nullptr;
    QComboBox* m_paperBox = nullptr;
    QRadioButton* m_portraitButton = nullptr;
    QRadioButton* m_landscapeButton = nullptr;
    QButtonGroup* m_lineStyles = nullptr;
    QComboBox* m_pageNumberBox = nullptr;
    QLineEdit* m_fontSizeBox = nullptr;
    QLineEdit* m_rowsPerPageBox = nullptr;
    QCheckBox* m_serialBox = nullptr;
    QCheckBox* m_saveBox = nullptr;
    QRadioButton* m_noTotalsButton = nullptr;
    QRadioButton* m_countButton = nullptr;
    QRadioButton* m_sumButton = nullptr;
    QListWidget* m_statisticsList = nullptr;
    QCheckBox* m_defaultColourBox = nullptr;
    QCheckBox* m_ownColourBox = nullptr;
    QCheckBox* m_customRowsBox = nullptr;
    QCheckBox* m_customColumnsBox = nullptr;
    QPushButton* m_rowPickers[3] = {};
    QPushButton* m_columnPickers[3] = {};
};
