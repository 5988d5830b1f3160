/*
 * Queues tasks for the main thread in one global deque and drains them from a GLib idle source on
 * the default main context; a hold count pauses draining, and the last HoldPostedTasks to end
 * reschedules it. Delayed tasks wait on a GLib timeout and then join the same queue, so they obey
 * the same order and holds.
 */
#include "platform/RunLoop.hpp"

#include <deque>
#include <glib.h>
#include <mutex>
#include <thread>

namespace varnel::platform {

namespace {

// Set during static initialization, so the thread that runs it counts as the main thread.
const std::thread::id g_mainThread = std::this_thread::get_id();

struct PostedTasks {
    std::mutex mutex;
    std::deque<RunLoop::Task> tasks;
    bool drainScheduled = false;
    int holdCount = 0; // touched on the main thread only
};

PostedTasks& posted()
{
    static PostedTasks* state = new PostedTasks; // never destroyed: workers may post during exit
    return *state;
}

gboolean drainPostedTasks(gpointer);

void scheduleDrainLocked(PostedTasks& state)
{
    // At most one idle source is queued at a time, and none for an empty queue.
    if (state.drainScheduled || state.tasks.empty())
        return;
    state.drainScheduled = true;
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, drainPostedTasks, nullptr, nullptr);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

// Pops one task at a time so that a nested drain (a task that iterates the main context)
// still runs the remaining tasks in posting order.
gboolean drainPostedTasks(gpointer)
{
    auto& state = posted();
    {
        std::lock_guard lock(state.mutex);
        // Cleared before draining so a task posted from another thread during the drain can queue
        // a fresh source rather than wait on this one.
        state.drainScheduled = false;
    }
    while (true) {
        RunLoop::Task task;
        {
            std::lock_guard lock(state.mutex);
            // A hold taken by a task stops the drain here; the remaining tasks wait until the hold
            // ends.
            if (state.holdCount > 0 || state.tasks.empty())
                return G_SOURCE_REMOVE;
            task = std::move(state.tasks.front());
            state.tasks.pop_front();
        }
        // The task runs without the lock so it can post more tasks, which this loop then picks up
        // in order.
        task();
    }
}

} // namespace

void RunLoop::postToMain(Task task)
{
    auto& state = posted();
    std::lock_guard lock(state.mutex);
    state.tasks.push_back(std::move(task));
    // While a hold is active nothing is scheduled; the hold's destructor does it.
    if (state.holdCount == 0)
        scheduleDrainLocked(state);
}

void RunLoop::postToMainAfter(std::chrono::milliseconds delay, Task task)
{
    if (delay.count() <= 0) {
        postToMain(std::move(task));
        return;
    }
    // The task lives on the heap until GLib calls the destroy function, whether or not the timeout
    // fired; the callback moves it out first, leaving an empty function to delete.
    auto* heldTask = new Task(std::move(task));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
            postToMain(std::move(*static_cast<Task*>(data)));
            return G_SOURCE_REMOVE;
        },
        heldTask, [](gpointer data) { delete static_cast<Task*>(data); });
}

bool RunLoop::isMainThread()
{
    return std::this_thread::get_id() == g_mainThread;
}

bool RunLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    GMainContext* context = g_main_context_default();
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // When nothing was ready it sleeps a millisecond instead of spinning; done is checked
        // before the deadline, so a zero timeout still returns true if it already holds.
        if (!g_main_context_iteration(context, FALSE))
            g_usleep(1000);
    }
    return true;
}

void RunLoop::runPending()
{
    GMainContext* context = g_main_context_default();
    // Loops until both the posted queue and the context are empty, so tasks posted by tasks also
    // run.
    while (pendingCount() > 0 || g_main_context_pending(context))
        g_main_context_iteration(context, FALSE);
}

size_t RunLoop::pendingCount()
{
    auto& state = posted();
    std::lock_guard lock(state.mutex);
    return state.tasks.size();
}

RunLoop::HoldPostedTasks::HoldPostedTasks()
{
    auto& state = posted();
    std::lock_guard lock(state.mutex);
    ++state.holdCount;
}

RunLoop::HoldPostedTasks::~HoldPostedTasks()
{
    auto& state = posted();
    std::lock_guard lock(state.mutex);
    // The drain for tasks held back is scheduled only when the outermost hold ends.
    if (--state.holdCount == 0)
        scheduleDrainLocked(state);
}

} // namespace varnel::platform
