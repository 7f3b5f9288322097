/*
 * Sits between SQLite and the system VFS and turns runs of adjoining page writes into large ones.
 * Each open file owns one buffer that stands for a single unbroken range of the file; a write that
 * does not continue the range pushes it out first. Calls that depend on the bytes or their order
 * flush before they reach the real file, and file size is worked out from both. Locks, file
 * controls and device queries are handed straight on. Registration fills the three globals once,
 * and the file methods rely on them from then on.
 */
#include "storage/BatchedWriteVfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// The system layer takes at most 128 KiB in one write; pages are at most 64 KiB.
constexpr int kGatherBytes = 64 * 1024;

struct GatheringFile {
    sqlite3_file base; // first: SQLite sees this struct as its sqlite3_file
    sqlite3_file* real;
    char* buffer;
    sqlite3_int64 start; // file offset of buffer[0]
    int length;
};

sqlite3_vfs* g_system = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;

GatheringFile* gathering(sqlite3_file* file) {
    return reinterpret_cast<GatheringFile*>(file);
}

sqlite3_file* real(sqlite3_file* file) {
    return gathering(file)->real;
}

// Leaves the buffer empty even when the write fails, so the returned code is the one trace of the
// lost bytes and callers must pass it on.
int flush(GatheringFile* f) {
    if (f->length == 0)
        return SQLITE_OK;
    const int rc = f->real->pMethods->xWrite(f->real, f->buffer, f->length, f->start);
    f->start += f->length;
    f->length = 0;
    return rc;
}

// The real file is closed and the buffer freed even after a failed flush; the flush error wins
// because it means data is missing.
int gatherClose(sqlite3_file* file) {
    GatheringFile* f = gathering(file);
    const int flushed = flush(f);
    const int closed = f->real->pMethods->xClose(f->real);
    sqlite3_free(f->buffer);
    f->buffer = nullptr;
    return flushed != SQLITE_OK ? flushed : closed;
}

int gatherRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
    GatheringFile* f = gathering(file);
    // Flushes just when the two half-open ranges overlap. With 8192 bytes gathered from offset
    // 4096, a read at 8192 flushes first, while one at 12288 leaves the buffer alone.
    if (f->length > 0 && offset < f->start + f->length && offset + amount > f->start) {
        const int rc = flush(f);
        if (rc != SQLITE_OK)
            return rc;
    }
    return f->real->pMethods->xRead(f->real, out, amount, offset);
}

int gatherWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    GatheringFile* f = gathering(file);
    // The write must start exactly where the gathered range ends and still fit. With 4096-byte
    // pages from offset 0, fifteen are held and the sixteenth fills the 65536 bytes and sends them
    // off in one write.
    if (f->length > 0 && offset == f->start + f->length && f->length + amount <= kGatherBytes) {
        std::memcpy(f->buffer + f->length, data, size_t(amount));
        f->length += amount;
        return f->length == kGatherBytes ? flush(f) : SQLITE_OK;
    }
    const int rc = flush(f);
    if (rc != SQLITE_OK)
        return rc;
    // Too large for the buffer, so it goes straight through; the flush above has already put the
    // earlier bytes in their place.
    if (amount > kGatherBytes)
        return f->real->pMethods->xWrite(f->real, data, amount, offset);
    std::memcpy(f->buffer, data, size_t(amount));
    f->start = offset;
    f->length = amount;
    return SQLITE_OK;
}

int gatherTruncate(sqlite3_file* file, sqlite3_int64 size) {
    const int rc = flush(gathering(file));
    return rc != SQLITE_OK ? rc : real(file)->pMethods->xTruncate(real(file), size);
}

int gatherSync(sqlite3_file* file, int flags) {
    const int rc = flush(gathering(file));
    return rc != SQLITE_OK ? rc : real(file)->pMethods->xSync(real(file), flags);
}

int gatherFileSize(sqlite3_file* file, sqlite3_int64* size) {
    GatheringFile* f = gathering(file);
    const int rc = f->real->pMethods->xFileSize(f->real, size);
    // Gathered bytes may lie beyond the real end or inside the file, hence the larger of the two.
    // With 8192 bytes on disk and 4096 gathered from offset 8192, the size is 12288.
    if (rc == SQLITE_OK && f->length > 0)
        *size = std::max(*size, f->start + f->length);
    return rc;
}

int gatherLock(sqlite3_file* file, int level) {
    return real(file)->pMethods->xLock(real(file), level);
}

int gatherUnlock(sqlite3_file* file, int level) {
    return real(file)->pMethods->xUnlock(real(file), level);
}

int gatherCheckReservedLock(sqlite3_file* file, int* out) {
    return real(file)->pMethods->xCheckReservedLock(real(file), out);
}

int gatherFileControl(sqlite3_file* file, int op, void* arg) {
    return real(file)->pMethods->xFileControl(real(file), op, arg);
}

int gatherSectorSize(sqlite3_file* file) {
    return real(file)->pMethods->xSectorSize(real(file));
}

int gatherDeviceCharacteristics(sqlite3_file* file) {
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}

int gatherOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    GatheringFile* f = gathering(file);
    // SQLite calls xClose on a file whose pMethods is set, even if the open failed, so this stays
    // null until everything is in place.
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->real->pMethods = nullptr;
    f->buffer = nullptr;
    f->start = 0;
    f->length = 0;
    int rc = g_system->xOpen(g_system, name, f->real, flags, outFlags);
    if (rc == SQLITE_OK) {
        f->buffer = static_cast<char*>(sqlite3_malloc(kGatherBytes));
        if (!f->buffer)
            rc = SQLITE_NOMEM;
    }
    if (rc != SQLITE_OK) {
        // The system's open can fail and still leave methods set, and a failed buffer allocation
        // leaves the file open; both need this close.
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        return rc;
    }
    f->base.pMethods = &g_methods;
    return SQLITE_OK;
}

void registerVfs() {
    g_system = sqlite3_vfs_find(nullptr);
    // Copying the system's table keeps its own functions for deleting, path names, time and the
    // like; just the fields set below differ.
    g_vfs = *g_system;
    g_vfs.pNext = nullptr;
    g_vfs.zName = "orvinta-batched";
    // The system file sits right behind ours; our struct's size keeps it pointer-aligned.
    g_vfs.szOsFile = int(sizeof(GatheringFile)) + g_system->szOsFile;
    g_vfs.xOpen = gatherOpen;
    // Version 1: no shared memory and no memory mapping, so every page passes through xRead/xWrite.
    g_methods = sqlite3_io_methods{1,
                                   gatherClose,
                                   gatherRead,
                                   gatherWrite,
                                   gatherTruncate,
                                   gatherSync,
                                   gatherFileSize,
                                   gatherLock,
                                   gatherUnlock,
                                   gatherCheckReservedLock,
                                   gatherFileControl,
                                   gatherSectorSize,
                                   gatherDeviceCharacteristics,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    // Zero keeps the system VFS the default, so connections use this one only when they ask for it
    // by name.
    sqlite3_vfs_register(&g_vfs, 0);
}

} // namespace

const char* batchedWriteVfsName() {
    // Threads may ask for the name at the same moment; call_once makes the later ones wait until
    // the globals are filled.
    static std::once_flag once;
    std::call_once(once, registerVfs);
    return g_vfs.zName;
}
