#pragma once

#include "storage/Database.h"
#include "storage/EngineAccess.h"

#include <sqlite3.h>

#include <atomic>
#include <thread>

// Another thread inside SQLite on the connection, as a long statement of a worker would be:
// holds the connection's mutex from construction until release().
class ConnectionHolder {
public:
    explicit ConnectionHolder(Database& db)
        : m_thread([this, mutex = sqlite3_db_mutex(EngineAccess::connection(db))] {
              sqlite3_mutex_enter(mutex);
              m_step = 1;
              while (m_step != 2)
                  std::this_thread::yield();
              sqlite3_mutex_leave(mutex);
          }) {
        while (m_step != 1)
            std::this_thread::yield();
    }
    ~ConnectionHolder() { release(); }
    void release() {
        m_step = 2;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<int> m_step{0};
    std::thread m_thread;
};
