#pragma once

#include <QByteArray>

// Large byte buffers kept from one export for the next. A fresh buffer of a megabyte is mapped
// page by page as it is first written, and in a virtual machine that can take longer than the
// encoding that fills it; a kept one has its pages already.
namespace BufferPool {
// A kept buffer (its bytes undefined), or an empty one when none is kept.
QByteArray take();
// Keeps the buffer for a later take(), unless enough are kept already.
void give(QByteArray&& bytes);

// Holds a buffer from the pool for its own lifetime.
class Lease {
public:
    Lease() : m_bytes(take()) {}
    ~Lease() { give(std::move(m_bytes)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    QByteArray& bytes() { return m_bytes; }
    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};
} // namespace BufferPool
