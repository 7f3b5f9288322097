#pragma once

#include <QMetaObject>
#include <QtGlobal>
#include <utility>

// A worker's hand-over to the loader that started it: the call runs on the loader's thread, and
// only while the load is still the loader's current one (no newer load, not cancelled).
// Loader::isCurrentLoad(generation) says which.
template <typename Loader, typename Call> void postToCurrentLoad(Loader* loader, quint64 generation, Call call) {
    QMetaObject::invokeMethod(
        loader,
        [loader, generation, call = std::move(call)]() mutable {
            if (loader->isCurrentLoad(generation))
                call();
        },
        Qt::QueuedConnection);
}
