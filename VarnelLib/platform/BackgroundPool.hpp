#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace varnel::platform {

// The shared pool of worker threads for background work. Tasks run in no guaranteed order.
class BackgroundPool {
public:
    using Task = std::function<void()>;

    static BackgroundPool& shared();

    explicit BackgroundPool(unsigned threadCount);
    ~BackgroundPool();
    BackgroundPool(const BackgroundPool&) = delete;
    BackgroundPool& operator=(const BackgroundPool&) = delete;

    void submit(Task task);
    // Blocks until every submitted task has finished (tests, shutdown).
    void waitUntilIdle();

private:
    void workerLoop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Task> m_tasks;
    std::vector<std::thread> m_workers;
    unsigned m_running = 0;
    bool m_stopping = false;
};

} // namespace varnel::platform
