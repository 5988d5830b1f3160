/*
 * Exercises the platform layer's core services one at a time: the main run loop and its task
 * queue, a background thread pool, name-keyed notifications, property-list serialization, bundle
 * resource lookup, and the app home folders with persisted user defaults. The run-loop tests run
 * on the test's own thread, which counts as the main thread. They drain posted tasks explicitly
 * with runPending or runUntil, so a task posted from a worker runs only once the main thread pumps
 * the queue.
 */
#include "platform/AppHome.hpp"
#include "platform/BackgroundPool.hpp"
#include "platform/Bundle.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/PropertyList.hpp"
#include "platform/RunLoop.hpp"
#include "platform/UserDefaults.hpp"
#include "support/TestBed.hpp"

#include <atomic>
#include <filesystem>
#include <glib.h>
#include <gtest/gtest.h>
#include <thread>

namespace varnel::platform {
namespace {

using namespace std::chrono_literals;

// Tasks posted from a worker join the same queue; joining the worker before posting 3 fixes the
// expected order at 1, 2, 3.
TEST(RunLoop, PostedTasksRunInOrderIncludingFromWorkers)
{
    std::vector<int> order;
    RunLoop::postToMain([&] { order.push_back(1); });
    std::thread worker([&] { RunLoop::postToMain([&] { order.push_back(2); }); });
    worker.join();
    RunLoop::postToMain([&] { order.push_back(3); });
    // The thread running the test counts as main, while a freshly spawned thread does not.
    EXPECT_TRUE(RunLoop::isMainThread());
    std::atomic<bool> workerIsMain { true };
    std::thread([&] { workerIsMain = RunLoop::isMainThread(); }).join();
    EXPECT_FALSE(workerIsMain);
    // Draining runs all three queued tasks in the order they were posted.
    RunLoop::runPending();
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
}

TEST(RunLoop, HeldTasksWaitForTheHoldToEnd)
{
    std::vector<int> order;
    {
        // While this object lives, posted tasks stay queued even though the GLib default context
        // is iterated twenty times; they run only after the hold ends and the queue is drained.
        RunLoop::HoldPostedTasks hold;
        RunLoop::postToMain([&] { order.push_back(1); });
        RunLoop::postToMain([&] { order.push_back(2); });
        for (int i = 0; i < 20; ++i)
            g_main_context_iteration(nullptr, FALSE);
        EXPECT_TRUE(order.empty());
    }
    RunLoop::runPending();
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
}

TEST(RunLoop, DelayedTaskRunsLater)
{
    bool ran = false;
    // With a 20 ms delay the task cannot have run on return; runUntil pumps the loop until the
    // predicate holds or 5 s pass.
    RunLoop::postToMainAfter(20ms, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(RunLoop::runUntil([&] { return ran; }, 5s));
}

TEST(BackgroundPool, RunsEveryTaskOffTheMainThread)
{
    // Two workers share 51 tasks; the last one throws, and waitUntilIdle must still return with
    // the other fifty counted.
    BackgroundPool pool(2);
    std::atomic<int> count { 0 };
    std::atomic<bool> anyOnMain { false };
    for (int i = 0; i < 50; ++i)
        pool.submit([&] {
            if (RunLoop::isMainThread())
                anyOnMain = true;
            ++count;
        });
    pool.submit([] { throw std::runtime_error("contained"); });
    pool.waitUntilIdle();
    EXPECT_EQ(count, 50);
    EXPECT_FALSE(anyOnMain);
}

TEST(NotificationCenter, DeliversByNameAndStopsAfterRemoval)
{
    NotificationCenter center;
    int a = 0, b = 0;
    std::string object;
    auto tokenA = center.addObserver("A", [&](const Notification& n) {
        ++a;
        // The payload is copied only when the notification's object holds a std::string.
        if (auto* text = std::any_cast<std::string>(&n.object))
            object = *text;
    });
    NotificationCenter::Token tokenB = 0;
    // The observer removes itself from inside its own callback, so the second post of B reaches
    // nobody; tokenB is captured by reference and set before any post.
    tokenB = center.addObserver("B", [&](const Notification&) {
        ++b;
        center.removeObserver(tokenB);
    });
    center.post("A", std::string("payload"));
    center.post("B");
    center.post("B");
    // After removal, the later post of A reaches no observer, leaving a at 1.
    center.removeObserver(tokenA);
    center.post("A");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(object, "payload");
}

TEST(PropertyList, RoundTripsXmlAndBinary)
{
    // Covers a string, a negative integer, an integer beyond 32-bit range, a real, a boolean, a
    // nested array and an empty dictionary; both formats must give back an equal Json.
    const Json value = Json::parse(R"({"s":"text","i":-3,"big":5000000000,"r":1.5,"b":true,"a":[1,"x",{"n":false}],"d":{}})");
    for (auto format : { PropertyList::Format::Xml, PropertyList::Format::Binary }) {
        auto back = PropertyList::parse(PropertyList::serialize(value, format));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, value);
    }
    // Empty input, a truncated XML document and a missing file all yield an empty optional rather
    // than a partial value.
    EXPECT_FALSE(PropertyList::parse("").has_value());
    EXPECT_FALSE(PropertyList::parse("<plist><dict><key>x</key>").has_value());
    EXPECT_FALSE(PropertyList::readFile("/nonexistent/file.plist").has_value());
}

TEST(Bundle, FindsResourcesInsideTheBundleOnly)
{
    Bundle bundle(test::fixturePath("bundles/basic"));
    EXPECT_EQ(bundle.pathForResource("Varnel", "plist"), test::fixturePath("bundles/basic/Varnel.plist"));
    // The third argument names a subfolder inside the bundle; an empty extension leaves the
    // resource name as given.
    EXPECT_EQ(bundle.pathForResource("a.png", "", "www/img"), test::fixturePath("bundles/basic/www/img/a.png"));
    EXPECT_FALSE(bundle.pathForResource("nothing", "png").has_value());
    EXPECT_FALSE(bundle.pathForResource("www", "").has_value()) << "a folder is not a resource";
    // A subfolder that climbs out of the bundle root finds nothing.
    EXPECT_FALSE(bundle.pathForResource("outside.txt", "", "../..").has_value());
    EXPECT_EQ(bundle.bundleIdentifier(), "org.example.basic");
    EXPECT_EQ(bundle.infoDictionary()["CFBundleDisplayName"], "Basic");
}

TEST(AppHomeAndDefaults, FoldersAreMadeOnDemandAndDefaultsPersist)
{
    test::TemporaryFolder folder;
    // Each folder accessor yields an existing directory, and preferences sits under
    // Library/Preferences of the home.
    AppHome home(folder.path() + "/home");
    EXPECT_TRUE(std::filesystem::is_directory(home.documents()));
    EXPECT_TRUE(std::filesystem::is_directory(home.caches()));
    EXPECT_TRUE(std::filesystem::is_directory(home.tmp()));
    EXPECT_EQ(home.preferences(), folder.path() + "/home/Library/Preferences");

    const std::string path = home.preferences() + "/org.example.plist";
    {
        UserDefaults defaults(path);
        defaults.set("uuid", "1234");
        defaults.set("flag", true);
        // set changes only the copy in memory; the file appears once synchronize succeeds.
        EXPECT_FALSE(std::filesystem::exists(path)) << "written only on synchronize";
        EXPECT_TRUE(defaults.synchronize());
    }
    // A fresh instance on the same path reads back what the first one synchronized before it went
    // out of scope.
    UserDefaults reread(path);
    EXPECT_EQ(reread.string("uuid"), "1234");
    EXPECT_TRUE(reread.boolean("flag"));
    EXPECT_FALSE(reread.object("absent").has_value());
    // The removal is seen by this instance; nothing is synchronized afterwards.
    reread.remove("uuid");
    EXPECT_FALSE(reread.string("uuid").has_value());
}

} // namespace
} // namespace varnel::platform
