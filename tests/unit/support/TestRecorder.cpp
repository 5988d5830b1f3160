/*
 * Implements a bridge plugin that records which action ran and with what arguments. It also counts
 * constructions, destructions, resets and open-URL notifications, so bridge tests can check
 * dispatch. Actions are registered by name in the constructor. "both" exists in a current and a
 * legacy form, letting tests see which one the dispatcher picks. registerClasses makes this plugin
 * and a bare DynamicObject subclass creatable by name.
 */
#include "support/TestRecorder.hpp"

#include "bridge/VNLCommandDelegate.hpp"
#include "bridge/VNLInvokedUrlCommand.hpp"
#include "platform/ClassFactory.hpp"

#include <stdexcept>

namespace varnel::test {

// Static counters shared by every instance in the process; nothing here resets them.
int TestRecorder::instances = 0;
int TestRecorder::destroyed = 0;

namespace {
// A DynamicObject with no plugin behaviour, so a registered name can resolve to a non-plugin
// class.
class TestPlainObject : public platform::DynamicObject { };
} // namespace

TestRecorder::TestRecorder()
{
    ++instances;
    registerAction("current", &TestRecorder::current);
    registerAction("both", &TestRecorder::both);
    // The same name also gets a legacy form; the choice between the two is left to the dispatcher.
    registerLegacyAction("both", &TestRecorder::bothLegacy);
    registerLegacyAction("legacy", &TestRecorder::legacy);
    registerAction("throwing", &TestRecorder::throwing);
    registerAction("needsString", &TestRecorder::needsString);
    registerAction("evalDuring", &TestRecorder::evalDuring);
}

TestRecorder::~TestRecorder()
{
    ++destroyed;
}

void TestRecorder::registerClasses()
{
    platform::ClassFactory::registerClass<TestRecorder>("TestRecorder");
    platform::ClassFactory::registerClass<TestPlainObject>("TestPlainObject");
}

void TestRecorder::initWithWebView(platform::WebView* webView)
{
    VNLPlugin::initWithWebView(webView);
    // Notes whether settings were already present once the base initialisation had finished.
    hadSettingsDuringInit = settings().has_value();
}

void TestRecorder::handleOpenURL(const platform::Notification& notification)
{
    // The base handling runs first, then the counter.
    VNLPlugin::handleOpenURL(notification);
    ++openURLs;
}

void TestRecorder::current(const VNLInvokedUrlCommand& command)
{
    // Arguments are turned into JSON text so a test can compare a single string.
    calls.push_back("current:" + toJsonText(command.arguments()));
}

void TestRecorder::both(const VNLInvokedUrlCommand&)
{
    calls.push_back("both:");
}

void TestRecorder::bothLegacy(Json&, std::optional<Json>&)
{
    calls.push_back("both:withDict:");
}

void TestRecorder::legacy(Json& arguments, std::optional<Json>& options)
{
    calls.push_back("legacy:withDict:");
    lastArguments = arguments;
    lastOptions = options;
}

void TestRecorder::throwing(const VNLInvokedUrlCommand&)
{
    // Always throws, so tests can see how the bridge treats a failing action.
    throw std::runtime_error("disk on fire");
}

void TestRecorder::needsString(const VNLInvokedUrlCommand& command)
{
    // The first argument is read as text and appended to the record.
    calls.push_back("needsString:" + command.stringArgument(0));
}

void TestRecorder::evalDuring(const VNLInvokedUrlCommand& command)
{
    calls.push_back("evalDuring");
    // Evaluates script in the middle of a command, for tests of evaluation during dispatch.
    commandDelegate()->evalJs(command.stringArgument(0));
}

} // namespace varnel::test
