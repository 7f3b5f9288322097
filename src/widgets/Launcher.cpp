/*
 * Hands addresses, files and folders to the desktop's registered handlers and starts a calculator
 * as a detached process. Each starter first passes a tagged request to record(), which in test
 * mode stores it and so suppresses the launch. The mode and the request list share one static
 * state behind a mutex.
 */
#include "widgets/Launcher.h"

#include "widgets/Messages.h"

#include <QDesktopServices>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

struct HookState {
    QMutex mutex;
    bool testMode = false;
    QStringList requests;
};

HookState& hooks() {
    static HookState state;
    return state;
}

bool record(const QString& request) {
    HookState& h = hooks();
    QMutexLocker lock(&h.mutex);
    if (!h.testMode)
        return false;
    h.requests.append(request);
    return true;
}

} // namespace

namespace Launcher {

void openUrl(const QString& address) {
    if (!record(QStringLiteral("url:") + address))
        QDesktopServices::openUrl(QUrl(address));
}

void openFile(const QString& path) {
    if (!record(QStringLiteral("file:") + path))
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void openFolder(const QString& path) {
    if (!record(QStringLiteral("folder:") + path))
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void startCalculator(QWidget* parent) {
    if (record(QStringLiteral("calculator")))
        return;
#ifdef Q_OS_WIN
    const QStringList candidates{QStringLiteral("calc.exe")};
#else
    const QStringList candidates{QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),
                                 QStringLiteral("galculator"), QStringLiteral("mate-calc"), QStringLiteral("xcalc")};
#endif
    // The candidates are tried in order. One that is found but fails to start does not end the
    // search, so the notice appears only after the last has failed.
    for (const QString& name : candidates) {
        const QString program = QStandardPaths::findExecutable(name);
        if (!program.isEmpty() && QProcess::startDetached(program, {}))
            return;
    }
    Messages::notice(parent, QStringLiteral("没有找到计算器程序，请先安装一个计算器（例如 gnome-calculator 或 galculator）。"));
}

void setTestMode(bool on) {
    HookState& h = hooks();
    QMutexLocker lock(&h.mutex);
    // Switching in either direction drops the stored requests, so a test reads them before it
    // turns the mode off.
    h.testMode = on;
    h.requests.clear();
}

QStringList requests() {
    HookState& h = hooks();
    QMutexLocker lock(&h.mutex);
    return h.requests;
}

} // namespace Launcher
