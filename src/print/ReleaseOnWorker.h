#pragma once

#include "storage/WorkerPool.h"

#include <QThreadPool>
#include <memory>

// The texts of a million rows take a noticeable while to free. A window that may hold the last
// reference to them hands it to a worker instead of freeing them on its own thread.
template <typename T> void releaseOnWorker(std::shared_ptr<T>& held) {
    if (!held)
        return;
    workerPool()->start([last = std::move(held)]() mutable { last.reset(); });
}
