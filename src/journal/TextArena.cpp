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
        // A small first block: most loads are small.
        const size_t bytes = m_blocks.empty() && n <= kFirstBlockBytes ? kFirstBlockBytes : kBlockBytes;
        m_blocks.emplace_back(bytes);
        m_reserved += bytes;
        m_free = m_blocks.back().data();
        m_left = bytes;
    }
    char* at = m_free;
    std::memcpy(at, data, n);
    m_free += n;
    m_left -= n;
    return at;
}
