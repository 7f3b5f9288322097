#include "journal/LargeBlock.h"

#include <cstdint>
#include <new>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {
size_t roundUp(size_t n, size_t to) {
    return (n + to - 1) / to * to;
}
} // namespace

LargeBlock::LargeBlock(size_t bytes) : m_size(bytes) {
    if (bytes == 0)
        return;
#ifdef __linux__
    // A small block stays on the heap: a whole 2 MB page costs more to clear than a small load
    // takes to read.
    if (bytes < kPageBytes / 2) {
        m_data = static_cast<char*>(::operator new(bytes));
        return;
    }
    // Map one page more than needed, then cut the map down to an aligned run of whole pages.
    const size_t wanted = roundUp(bytes, kPageBytes);
    const size_t mapped = wanted + kPageBytes;
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
        char* const base = static_cast<char*>(p);
        char* const start = reinterpret_cast<char*>(roundUp(reinterpret_cast<uintptr_t>(base), kPageBytes));
        if (start > base)
            munmap(base, size_t(start - base));
        char* const end = start + wanted;
        if (base + mapped > end)
            munmap(end, size_t(base + mapped - end));
        madvise(start, wanted, MADV_HUGEPAGE);
        m_data = start;
        m_mapped = wanted;
        return;
    }
#endif
    m_data = static_cast<char*>(::operator new(bytes));
}

LargeBlock::~LargeBlock() {
    release();
}

LargeBlock::LargeBlock(LargeBlock&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_mapped(std::exchange(other.m_mapped, 0)) {}

LargeBlock& LargeBlock::operator=(LargeBlock&& other) noexcept {
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, 0);
    }
    return *this;
}

void LargeBlock::release() {
    if (!m_data)
        return;
#ifdef __linux__
    if (m_mapped) {
        munmap(m_data, m_mapped);
        m_data = nullptr;
        return;
    }
#endif
    ::operator delete(m_data);
    m_data = nullptr;
}
