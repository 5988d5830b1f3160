#pragma once

#include <chrono>
#include <functional>

namespace varnel::platform {

// The main thread's run loop on the GLib main context. Posted tasks run in the order they were
// posted. While a HoldPostedTasks is alive (a synchronous evaluation waiting for the web engine),
// posted tasks are held back and run afterwards, never nested inside the evaluation.
class RunLoop {
public:
    using Task = std::function<void()>;

    static void postToMain(Task task);
    static void postToMainAfter(std::chrono::milliseconds delay, Task task);
    static bool isMainThread();

    // Iterates the main context until the predicate holds or the timeout passes; main thread only.
    static bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Runs everything posted so far (and what that posts) until nothing is pending.
    static void runPending();
    static size_t pendingCount();

    class HoldPostedTasks {
    public:
        HoldPostedTasks();
        ~HoldPostedTasks();
        HoldPostedTasks(const HoldPostedTasks&) = delete;
        HoldPostedTasks& operator=(const HoldPostedTasks&) = delete;
    };
};

} // namespace varnel::platform
