#pragma once

#include <cstddef>

// A block of memory for many rows or texts. On Linux it is mapped in whole 2 MB pages where the
// system offers them: a million-row load touches over 100 MB, and with 4 KB pages the first
// touches alone would take longer than reading the rows.
class LargeBlock {
public:
    static constexpr size_t kPageBytes = size_t(2) << 20;

    LargeBlock() = default;
    explicit LargeBlock(size_t bytes);
    ~LargeBlock();
    LargeBlock(LargeBlock&& other) noexcept;
    LargeBlock& operator=(LargeBlock&& other) noexcept;
    LargeBlock(const LargeBlock&) = delete;
    LargeBlock& operator=(const LargeBlock&) = delete;

    char* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    void release();
    char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_mapped = 0; // 0: from operator new
};
