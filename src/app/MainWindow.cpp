#include "app/MainWindow.h"

#include "app/AppState.h"

MainWindow::MainWindow(AppState& state, QWidget* parent) : QMainWindow(parent), m_state(state) {
    setWindowTitle(QStringLiteral("Orvinta记账本    [ ") + m_state.ledgerName + QStringLiteral(" ]的账本"));
    resize(1100, 700);
}
