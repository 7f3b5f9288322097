#pragma once

#include "charts/ComparisonData.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>

struct AppState;
class BarChart;
class LineChart;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class ComparisonTableModel;
class QTableView;

// "收入、支出的图表": income against expense per day, month, quarter or year as a bar or line chart,
// with the net amount of every category in every period in a table below.
//
// The sums come from one statement on a worker; table and chart are filled from its result on
// this thread. A "确定" while a drawing runs cancels that drawing and starts the new one as soon
// as the worker is free; closing the window cancels and waits.
class ComparisonChartWindow : public QWidget {
    Q_OBJECT
public:
    enum class ChartKind { FlatBars = 1, Bars3D = 2, Line = 3 };

    ComparisonChartWindow(AppState& state, QWidget* parent);
    ~ComparisonChartWindow() override;

    bool isDrawing() const { return m_watcher.isRunning(); }
    // The table as it stands: titles, widths and texts of every column.
    QStringList tableTitles() const;
    QList<QStringList> tableRows() const;

    void draw();
    void toggleEmptyColumns();
    // Moves the border between chart and table by 100 pixels.
    void shiftBorder();

signals:
    // After table and chart show a drawing's result.
    void drawn();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Drawing {
        ComparisonRequest request;
        QStringList categories;
        QString chosenCategory; // "全部" or one category
        ChartKind kind = ChartKind::FlatBars;
        qint64 scale = 5000;
    };

    QWidget* buildControls();
    ComparisonView chosenView() const;
    void fillSelectors();
    void fillCategories();
    Drawing drawingFromControls(qint64 scale) const;
    void start(const Drawing& drawing);
    void finished();
    void showResult(const Drawing& drawing, const ComparisonResult& result);
    void layOut();
    void cancelAndWait();

    AppState& m_state;
    QRadioButton* m_viewButtons[4] = {};
    QComboBox* m_yearBox = nullptr;
    QLabel* m_monthLabel = nullptr;
    QComboBox* m_monthBox = nullptr;
    QComboBox* m_categoryBox = nullptr;
    QRadioButton* m_kindButtons[3] = {};
    QComboBox* m_maxScaleBox = nullptr;
    QPushButton* m_drawButton = nullptr;
    QWidget* m_controls = nullptr;
    BarChart* m_barChart = nullptr;
    LineChart* m_lineChart = nullptr;
    QTableView* m_table = nullptr;
    ComparisonTableModel* m_tableModel = nullptr;
    QMenu* m_tableMenu = nullptr;
    QAction* m_emptyColumnsAction = nullptr;
    QProgressBar* m_progress = nullptr;

    QStringList m_categories;
    ComparisonView m_shownView = ComparisonView::Daily;
    bool m_hideEmpty = false;
    int m_chartHeight = -1;

    QFutureWatcher<ComparisonResult> m_watcher;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    Drawing m_running;
    std::optional<Drawing> m_next;
    QTimer m_progressTimer; // shows progress once a drawing takes longer than half a second
};
