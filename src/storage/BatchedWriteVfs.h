#pragma once

// An SQLite file layer for files written front to back by one connection, such as a backup copy
// in the making: it gathers the page writes that follow each other into writes of 64 KiB, so that
// the system writes and later flushes a copy as fast as a plain file copy, instead of page by
// page. Reads, size, truncation, sync and close see the gathered pages; everything else goes to
// the system's own layer unchanged. The name to pass to sqlite3_open_v2; registered on first use.
const char* batchedWriteVfsName();
