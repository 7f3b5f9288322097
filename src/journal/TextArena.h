#pragma once

#include "journal/LargeBlock.h"

#include <cstddef>
#include <vector>

// Append-only byte storage for the texts of one load. Blocks never move, so a pointer handed
// out stays valid for the arena's life; one writer at a time, any number of readers of bytes
// already written.
class TextArena {
public:
    // Copies n bytes in and returns where they now live (nullptr for n == 0).
    const char* add(const char* data, size_t n);
    size_t bytesReserved() const { return m_reserved; }

private:
    static constexpr size_t kBlockBytes = LargeBlock::kPageBytes;
    static constexpr size_t kFirstBlockBytes = 64 * 1024;
    std::vector<LargeBlock> m_blocks;
    char* m_free = nullptr;
    size_t m_left = 0;
    size_t m_reserved = 0;
};
