/*
 * Sets up an AppState on a temporary folder, writes ledger rows straight into its main database,
 * and ends the run in the destructor body, before the members themselves are destroyed.
 */
#include "support/TestApp.h"

#include "app/Startup.h"
#include "storage/OperationLog.h"
#include "storage/PasswordDigest.h"
#include "storage/Settings.h"

TestApp::TestApp(Start start) {
    // The run directory has to be known before prepare(), which works on m_state alone.
    m_state.setRunDir(m_dir.path());
    if (start == Start::Prepared)
        prepare();
}

TestApp::~TestApp() {
    Startup::endOfRun(m_state);
}

bool TestApp::prepare() {
    return Startup::prepareData(m_state);
}

qint64 TestApp::addLedger(const QString& name, const QString& password, const QString& question,
                          const QString& answer) {
    // Only the password is stored as a digest; the question and the answer go in as given.
    return m_state.mainDb
        .run(QStringLiteral("INSERT INTO admin_zvrk (name, pass, wt, da) VALUES (?, ?, ?, ?) RETURNING id"),
             {name, passwordDigest(password), question, answer})
        .id;
}

qint64 TestApp::signIn(const QString& name, const QString& password) {
    const qint64 id = addLedger(name, password);
    m_state.ledgerId = id;
    m_state.ledgerName = name;
    return id;
}

void TestApp::enableLog() {
    Settings::writeSetting(m_state, Settings::kLogSwitch, QStringLiteral("是"));
    switchLogOn(m_state);
}
