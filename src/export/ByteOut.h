#pragma once

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

// Maps the whole pages within the bytes in one call. Each page met first by a write costs a fault,
// and in a virtual machine a fault takes many times longer than filling the page; asked for
// together they cost a small part of that.
inline void prefault(void* data, size_t bytes) {
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    static const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t start = (uintptr_t(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(data) + bytes) & ~(page - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

// Bytes appended to a QByteArray through a plain pointer: room is asked for before writing,
// so the writing itself makes no call. The array has its true size again after done().
class ByteOut {
public:
    explicit ByteOut(QByteArray& bytes) : m_bytes(bytes), m_size(bytes.size()) {}
    ~ByteOut() { done(); }
    ByteOut(const ByteOut&) = delete;
    ByteOut& operator=(const ByteOut&) = delete;

    // Where the next n bytes go; advance(end) says how far they were written.
    char* room(qsizetype n) {
        if (m_bytes.size() - m_size < n)
            grow(n);
        return m_bytes.data() + m_size;
    }
    void advance(const char* end) { m_size = end - m_bytes.constData(); }
    void append(const char* data, qsizetype n) {
        char* p = room(n);
        std::memcpy(p, data, size_t(n));
        m_size += n;
    }
    void append(char c) { *room(1) = c, ++m_size; }
    qsizetype size() const { return m_size; }
    char* at(qsizetype i) { return m_bytes.data() + i; }
    const char* data() const { return m_bytes.constData(); }
    // Room for n more bytes in one piece with its pages mapped at once, for a buffer about to take
    // about that many: it then neither moves nor faults page by page while it fills.
    void reserve(qsizetype n) {
        if (m_bytes.capacity() - m_size < n && m_size == 0)
            m_bytes = QByteArray(n, Qt::Uninitialized); // nothing to keep: the old bytes are not copied
        else if (m_bytes.size() - m_size < n)
            m_bytes.resize(m_size + n);
        prefault(m_bytes.data() + m_size, size_t(n));
    }
    // Back to the first n bytes.
    void truncate(qsizetype n) { m_size = n; }
    void done() { m_bytes.resize(m_size); }

private:
    void grow(qsizetype n) {
        const qsizetype want = m_size + n;
        m_bytes.resize(std::max(want, m_bytes.size() * 2));
    }

    QByteArray& m_bytes;
    qsizetype m_size;
};
