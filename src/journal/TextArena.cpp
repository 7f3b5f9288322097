#include "journal/TextArena.h"

#include <cstring>

const char* TextArena::add(const char* data, size_t n) {
    if (n == 0)
        return nullptr;
    if (n > m_left) {
        if (n > kBlockBytes / 4) {
            // A long text gets a block of its own, so the current block keeps its free space.
            m_blocks.emplace_back(n);
            m_reserved += n;
            std::memcpy(m_blocks.back().data(), data, n);
            return m_blocks.back().data();
        }
        m_blocks.emplace_back(kBlockBytes);
        m_reserved += kBlockBytes;
        m_free = m_blocks.back().data();
        m_left = kBlockBytes;
    }
    char* at = m_free;
    std::memcpy(at, data, n);
    m_free += n;
    m_left -= n;
    return at;
}
