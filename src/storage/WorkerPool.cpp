/*
 * Hands out one pool for the whole process, created on first use.
 */
#include "storage/WorkerPool.h"

#include <QThreadPool>

QThreadPool* workerPool() {
    static QThreadPool pool;
    return &pool;
}
