#pragma once

#include <QDialog>

struct AppState;
class QCheckBox;
class QRadioButton;

// Asks what a close request of the main window should do. It only records the answer (and
// the close mode when asked not to ask again); the main window hides or ends by choice().
class ClosePromptWindow : public QDialog {
    Q_OBJECT
public:
    enum class Choice { Cancelled, Tray, Exit };

    explicit ClosePromptWindow(AppState& state, QWidget* parent = nullptr);

    Choice choice() const { return m_choice; }

private:
    void confirm();

    AppState& m_state;
    Choice m_choice = Choice::Cancelled;
    QRadioButton* m_trayChoice = nullptr;
    QCheckBox* m_dontAskBox = nullptr;
};
