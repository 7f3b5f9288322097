#pragma once

#include "charts/ItemChartData.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>

struct AppState;
class PieChart;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

// "Orvinta记账本 - 项目图表": income or expense of a span by category or by account, as a pie.
//
// The sums come from one statement on a worker; the pie is filled from its result on this
// thread. A "查看" while a drawing runs cancels that drawing and starts the new one as soon as
// the worker is free; closing the window cancels and waits.
class ItemChartWindow : public QWidget {
    Q_OBJECT
public:
    ItemChartWindow(AppState& state, QWidget* parent);
    ~ItemChartWindow() override;

    bool isDrawing() const { return m_watcher.isRunning(); }
    void draw();

signals:
    // After the pie shows a drawing's result.
    void drawn();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void start(const ItemChartRequest& request);
    void finished();
    void cancelAndWait();

    AppState& m_state;
    QDateTimeEdit* m_fromBox = nullptr;
    QDateTimeEdit* m_toBox = nullptr;
    QRadioButton* m_categoryButton = nullptr;
    QRadioButton* m_accountButton = nullptr;
    QComboBox* m_amountBox = nullptr;
    QPushButton* m_viewButton = nullptr;
    QCheckBox* m_threeDBox = nullptr;
    PieChart* m_pie = nullptr;
    QProgressBar* m_progress = nullptr;

    QFutureWatcher<ItemChartResult> m_watcher;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    std::optional<ItemChartRequest> m_next;
    QTimer m_progressTimer; // shows progress once a drawing takes longer than half a second
};
