#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

// Runs the handler on the next modal window of type T as soon as it is up (the caller then
// opens it with a blocking exec()); *seen stays false if none comes within five seconds.
template <typename T> void onModal(std::function<void(T*)> handler, bool* seen) {
    *seen = false;
    // Owned by the application, so that a poll still waiting when the test ends is freed.
    auto* poll = new QTimer(QCoreApplication::instance());
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(poll, &QTimer::timeout, [poll, handler, seen, started] {
        if (auto* window = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            *seen = true;
            handler(window);
        } else if (started->elapsed() > 5000) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(10);
}
