#include "app/ProgramFlow.h"

#include "admin/BackupWindow.h"
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "ledger/SignInWindow.h"
#include "storage/AppState.h"
#include "storage/Backups.h"
#include "storage/OperationLog.h"
#include "storage/Settings.h"
#include "storage/WorkerPool.h"
#include "widgets/Messages.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThreadPool>

namespace {

// Between two windows, or while only a message or the backup window is up before the first one,
// no window is shown for a moment; that is no reason to end.
class KeepRunning {
public:
    KeepRunning() : m_quitOnClose(QGuiApplication::quitOnLastWindowClosed()) {
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }
    ~KeepRunning() { QGuiApplication::setQuitOnLastWindowClosed(m_quitOnClose); }
    KeepRunning(const KeepRunning&) = delete;
    KeepRunning& operator=(const KeepRunning&) = delete;

private:
    bool m_quitOnClose;
};

} // namespace

ProgramFlow::ProgramFlow(AppState& state, QObject* parent) : QObject(parent), m_state(state) {}

ProgramFlow::~ProgramFlow() {
    delete m_main.data();
    delete m_signIn.data();
    // A worker that is still using a connection finishes before the connections close.
    workerPool()->waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    Startup::endOfRun(m_state);
}

SignInWindow* ProgramFlow::signInWindow() const {
    return m_signIn;
}

MainWindow* ProgramFlow::mainWindow() const {
    return m_main;
}

bool ProgramFlow::start() {
    return showSignIn();
}

bool ProgramFlow::showSignIn() {
    const KeepRunning keepRunning;
    for (;;) {
        auto* window = new SignInWindow(m_state);
        if (window->dataReady()) {
            m_signIn = window;
            connect(window, &SignInWindow::signedIn, this, &ProgramFlow::openMainWindow);
            window->show();
            return true;
        }
        delete window;
        Messages::fatal(nullptr, Startup::kOpenFailedMessage);
        // Only the main database has backups; a log that cannot be opened ends the program as before.
        if (m_state.mainDb.isOpen() || !offerBackups()) {
            Startup::endOfRun(m_state);
            return false;
        }
    }
}

bool ProgramFlow::offerBackups() {
    if (Backups::list(Settings::backupDir(m_state)).isEmpty())
        return false;
    // The restore goes into the log when it is on; no ledger is signed in, so the entries carry none.
    if (isOn(m_state.logEnabled))
        switchLogOn(m_state);
    BackupWindow window(m_state, BackupWindow::Mode::StartUp);
    window.exec();
    return window.restored();
}

void ProgramFlow::openMainWindow() {
    m_main = new MainWindow(m_state);
    // Queued: the main window's settings window has returned before the main window goes.
    connect(m_main, &MainWindow::signInRequested, this, &ProgramFlow::backToSignIn, Qt::QueuedConnection);
    m_main->show();
}

void ProgramFlow::backToSignIn() {
    const KeepRunning keepRunning;
    if (m_main) {
        m_main->hide();
        delete m_main.data();
    }
    workerPool()->waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    // Opened again, checked and upgraded: the restored copy may be of an older version.
    Startup::endOfRun(m_state);
    m_state.ledgerId = 0;
    m_state.ledgerName.clear();
    m_state.pendingAction = ProtectedAction::None;
    m_state.selectedRecordId.clear();
    m_state.choiceListName.clear();
    m_state.colourTable.clear();
    if (!showSignIn())
        QCoreApplication::exit(0);
}
