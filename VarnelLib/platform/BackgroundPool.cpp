/*
 * Runs tasks on a fixed set of threads that share one queue under one mutex. submit wakes one
 * worker, and each worker runs its task outside the lock while m_running counts it. waitUntilIdle
 * waits until the queue is empty and nothing runs. The destructor lets workers drain the queue
 * before joining them.
 */
#include "platform/BackgroundPool.hpp"

#include "platform/VNLLog.hpp"

#include <algorithm>
#include <exception>

namespace varnel::platform {

BackgroundPool& BackgroundPool::shared()
{
    // At least two workers, even when hardware_concurrency reports 0 or 1.
    static BackgroundPool pool(std::max(2u, std::thread::hardware_concurrency()));
    return pool;
}

BackgroundPool::BackgroundPool(unsigned threadCount)
{
    for (unsigned i = 0; i < threadCount; ++i)
        m_workers.emplace_back([this] { workerLoop(); });
}

BackgroundPool::~BackgroundPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& worker : m_workers)
        worker.join();
}

void BackgroundPool::submit(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void BackgroundPool::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_tasks.empty() && m_running == 0; });
}

void BackgroundPool::workerLoop()
{
    while (true) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            // The queue is empty here only when stopping, so tasks already queued still run before
            // shutdown.
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
            ++m_running;
        }
        // Exceptions are logged, not thrown on, so a failing task neither ends its thread nor
        // leaves m_running raised.
        try {
            task();
        } catch (const std::exception& error) {
            VNLLog("Background task failed: {}", error.what());
        } catch (...) {
            VNLLog("Background task failed with an unknown exception");
        }
        {
            std::lock_guard lock(m_mutex);
            --m_running;
            if (m_tasks.empty() && m_running == 0)
                m_idle.notify_all();
        }
    }
}

} // namespace varnel::platform
