/*
 * Passes buffers from one user to the next, last given first taken, under one mutex. The byte
 * count is the sum of the kept buffers' capacities, so take() and give() must change it together
 * with the list.
 */
#include "export/BufferPool.h"

#include <mutex>
#include <vector>

namespace {

// Enough for two exports' runs and encoders at once, and never more than 32 MB.
constexpr size_t kKeptBuffers = 16;
constexpr qsizetype kKeptBytes = qsizetype(32) << 20;

struct Pool {
    std::mutex mutex;
    std::vector<QByteArray> kept;
    qsizetype bytes = 0;
};

Pool& pool() {
    static Pool instance;
    return instance;
}

} // namespace

namespace BufferPool {

QByteArray take() {
    Pool& p = pool();
    const std::lock_guard<std::mutex> lock(p.mutex);
    if (p.kept.empty())
        return {};
    QByteArray bytes = std::move(p.kept.back());
    p.kept.pop_back();
    p.bytes -= bytes.capacity();
    return bytes;
}

void give(QByteArray&& bytes) {
    // A buffer still shared would have to be copied at its next write, which defeats keeping it.
    if (bytes.capacity() == 0 || !bytes.isDetached())
        return;
    Pool& p = pool();
    const std::lock_guard<std::mutex> lock(p.mutex);
    if (p.kept.size() >= kKeptBuffers || p.bytes + bytes.capacity() > kKeptBytes)
        return;
    p.bytes += bytes.capacity();
    p.kept.push_back(std::move(bytes));
}

} // namespace BufferPool
