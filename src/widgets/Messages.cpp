/*
 * Shows the program's message boxes, or in test mode records them and answers the questions from a
 * queue. Every public box function calls record() first and opens a real, blocking box only when
 * that returns false. The mode, the queued answers and the recorded boxes live in one static
 * state, and each access to it takes the mutex.
 */
#include "widgets/Messages.h"

#include <QMessageBox>
#include <QMutex>
#include <QQueue>

namespace {

struct HookState {
    QMutex mutex;
    bool testMode = false;
    QQueue<bool> answers;
    QList<Messages::Shown> shown;
};

HookState& hooks() {
    static HookState state;
    return state;
}

// Records the call in test mode; returns true when the box must not be shown.
bool record(Messages::Kind kind, const QString& title, const QString& text, bool* answer) {
    HookState& h = hooks();
    QMutexLocker lock(&h.mutex);
    if (!h.testMode)
        return false;
    h.shown.append({kind, title, text});
    // Plain notices pass no answer pointer and leave the queue alone. After a single
    // presetAnswer(false) the first question gets false and the next one true, as the queue is
    // empty again.
    if (answer)
        *answer = h.answers.isEmpty() ? true : h.answers.dequeue();
    return true;
}

// Blocks in a modal loop until the user answers, then returns the code of the button pressed.
int run(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, text, buttons, parent);
    // Texts quote names, accounts and remarks as typed: never taken for markup.
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

void show(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    run(parent, icon, title, text, QMessageBox::Ok);
}

} // namespace

namespace Messages {

void notice(QWidget* parent, const QString& text) {
    if (!record(Kind::Notice, kNoticeTitle, text, nullptr))
        show(parent, QMessageBox::NoIcon, kNoticeTitle, text);
}

void success(QWidget* parent, const QString& text) {
    if (!record(Kind::Success, kSuccessTitle, text, nullptr))
        show(parent, QMessageBox::NoIcon, kSuccessTitle, text);
}

void error(QWidget* parent, const QString& text) {
    if (!record(Kind::Error, kNoticeTitle, text, nullptr))
        show(parent, QMessageBox::Critical, kNoticeTitle, text);
}

void fatal(QWidget* parent, const QString& text) {
    if (!record(Kind::Fatal, kFatalTitle, text, nullptr))
        show(parent, QMessageBox::Critical, kFatalTitle, text);
}

void errorTitled(QWidget* parent, const QString& title, const QString& text) {
    // Recorded with the same kind as error(), so only the title tells the two apart in shown().
    if (!record(Kind::Error, title, text, nullptr))
        show(parent, QMessageBox::Critical, title, text);
}

void informationTitled(QWidget* parent, const QString& title, const QString& text) {
    if (!record(Kind::Information, title, text, nullptr))
        show(parent, QMessageBox::Information, title, text);
}

bool askYesNo(QWidget* parent, const QString& text) {
    // The starting value never reaches the caller: record() overwrites it whenever it returns
    // true.
    bool answer = false;
    if (record(Kind::YesNo, kNoticeTitle, text, &answer))
        return answer;
    return run(parent, QMessageBox::NoIcon, kNoticeTitle, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool askOkCancel(QWidget* parent, const QString& text) {
    bool answer = false;
    if (record(Kind::OkCancel, kNoticeTitle, text, &answer))
        return answer;
    return run(parent, QMessageBox::Question, kNoticeTitle, text, QMessageBox::Ok | QMessageBox::Cancel) ==
           QMessageBox::Ok;
}

void setTestMode(bool on) {
    HookState& h = hooks();
    QMutexLocker lock(&h.mutex);
    h.testMode = on;
    // Answers queued before the switch are lost, so presetAnswer() has to come after
    // setTestMode(true).
    h.answers.clear();
    h.shown.clear();
}

bool testMode() {
    HookState& h = hooks();
    QMutexLocker lock(&h.mutex);
    return h.testMode;
}

void presetAnswer(bool answer) {
    HookState& h = hooks();
    QMutexLocker lock(&h.mutex);
    h.answers.enqueue(answer);
}

QList<Shown> shown() {
    HookState& h = hooks();
    QMutexLocker lock(&h.mutex);
    // The caller gets a list of its own, which later boxes do not change.
    return h.shown;
}

void clearShown() {
    HookState& h = hooks();
    QMutexLocker lock(&h.mutex);
    // Answers still queued stay in place.
    h.shown.clear();
}

} // namespace Messages
