#pragma once

#include <QObject>
#include <QPointer>

struct AppState;
class MainWindow;
class SignInWindow;

// The windows of a run, one after the other: the sign-in window, the main window after a
// sign-in, and the sign-in window again after a restore from a backup. A main database that
// cannot be opened or fails its check at start gives the fatal message and then, when there are
// backups, the backup window to restore one; after a restore the start goes on.
class ProgramFlow : public QObject {
    Q_OBJECT
public:
    explicit ProgramFlow(AppState& state, QObject* parent = nullptr);
    // Deletes the windows still there, waits for the workers, and closes the databases.
    ~ProgramFlow() override;

    // Shows the sign-in window; false when the program is to end (the message was shown).
    bool start();

    SignInWindow* signInWindow() const;
    MainWindow* mainWindow() const;

private:
    bool showSignIn();
    // True when a backup was put in place of the main database.
    bool offerBackups();
    void openMainWindow();
    void backToSignIn();

    AppState& m_state;
    QPointer<SignInWindow> m_signIn;
    QPointer<MainWindow> m_main;
};
