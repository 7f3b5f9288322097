#pragma once

#include <QByteArray>
#include <algorithm>
#include <cstring>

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
