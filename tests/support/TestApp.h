#pragma once

#include "storage/AppState.h"

#include <QString>
#include <QTemporaryDir>

// A throw-away installation for tests: an AppState whose run directory is a fresh temporary
// folder (removed again with the object).
//
//     TestApp app;                        // data/zb.zvrk written, databases opened and upgraded
//     app.signIn("家庭账本");              // a ledger exists and is the signed-in one
//     AppState& state = app.state();
//
//     TestApp empty(TestApp::Start::Empty); // nothing prepared, not even data/: create it and put
//     ...                                   // fixture files there first, then call empty.prepare()
//
// The databases are closed (Startup::endOfRun) before the folder goes away.
class TestApp {
public:
    enum class Start { Prepared, Empty };

    explicit TestApp(Start start = Start::Prepared);
    ~TestApp();
    TestApp(const TestApp&) = delete;
    TestApp& operator=(const TestApp&) = delete;

    AppState& state() { return m_state; }
    // Without trailing slash / with trailing slash, as in AppState.
    QString runDir() const { return m_state.runDir; }
    QString dataDir() const { return m_state.dataDir; }

    // Runs Startup::prepareData; false when a database could not be opened.
    bool prepare();

    // Inserts a ledger row directly (no validation, no window); returns its id, or 0 on failure.
    qint64 addLedger(const QString& name, const QString& password = QStringLiteral("123456"),
                     const QString& question = QStringLiteral("我的出生地是哪里"),
                     const QString& answer = QStringLiteral("北京"));
    // Adds the ledger and makes it the signed-in one (ledgerId, ledgerName); returns its id.
    qint64 signIn(const QString& name = QStringLiteral("测试账本"), const QString& password = QStringLiteral("123456"));

    // Turns the operation log on for this run (writes m6 = 是, opens data/log).
    void enableLog();

private:
    QTemporaryDir m_dir; // declared first: outlives the connections in m_state
    AppState m_state;
};
