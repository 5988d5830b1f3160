/*
 * Tests the Device plugin's getDeviceInfo answer and the device services behind it. Most tests run
 * a command batch through a test bed on a simulated device and parse the evaluated nativeCallback
 * line. Other tests build a Platform directly on a home folder to show that the stored identifier
 * survives a restart. Still others feed files and os-release text to SystemDevice to check how a
 * real device reads its model and version.
 */
#include "DeliveredResult.hpp"
#include "bridge/VNLCommandQueue.hpp"
#include "container/VNLViewController.hpp"
#include "platform/Platform.hpp"
#include "platform/ScriptedWebView.hpp"
#include "platform/SystemDevice.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/sim/SimulatedDevice.hpp"
#include "plugins/BuiltinPlugins.hpp"
#include "plugins/device/VNLDevice.hpp"
#include "support/TestBed.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>

namespace varnel {
namespace {

using test::DeliveredResult;
using test::TemporaryFolder;
using test::TestBed;

// Uppercase hexadecimal in groups of 8-4-4-4-12, so lowercase identifiers do not match.
const std::regex kCanonicalUuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");

platform::SimulatedDevice& simulatedDevice(platform::Platform& platform)
{
    return dynamic_cast<platform::SimulatedDevice&>(platform.device());
}

// Fails the test unless exactly one line was evaluated. It falls back to an empty result when the
// last line does not parse, so later checks fail instead of crashing.
DeliveredResult onlyDelivery(platform::ScriptedWebView& webView)
{
    EXPECT_EQ(webView.evaluated().size(), 1u);
    auto delivered = test::parseDelivery(webView.evaluated().back());
    EXPECT_TRUE(delivered) << webView.evaluated().back();
    return delivered.value_or(DeliveredResult {});
}

// One run of the application on a home that outlives it, so that a second run is a restart.
std::string uuidOfOneRun(const std::string& home)
{
    registerBuiltinPlugins();
    platform::Platform platform({ test::fixturePath("bundles/basic"), home, true });
    auto webView = std::make_unique<platform::ScriptedWebView>();
    auto* view = webView.get();
    VNLViewController container(std::move(webView));
    container.commandQueue()->enqueCommandBatch(R"([["cb1","Device","getDeviceInfo",[]]])");
    return test::parseDelivery(view->evaluated().at(0)).value().message.at("uuid").get<std::string>();
}

// Arguments to getDeviceInfo are ignored. The message keeps its keys in the order platform,
// version, uuid, name, varnel, and platform is taken from the device model.
TEST(Device, InfoHasItsKeysInOrderFromTheDeviceService)
{
    TestBed bed;
    auto& device = simulatedDevice(bed.platform());
    device.setModel("Test Model 7");
    device.setSystemVersion("11.2");
    device.setName("kitchen-laptop");
    bed.run(R"([["cb1","Device","getDeviceInfo",["ignored", 5]]])");

    const auto delivered = onlyDelivery(bed.webView());
    EXPECT_EQ(delivered.callbackId, "cb1");
    EXPECT_EQ(delivered.status, 1);
    EXPECT_FALSE(delivered.keepCallback);
    std::vector<std::string> keys;
    for (const auto& [key, value] : delivered.message.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string> { "platform", "version", "uuid", "name", "varnel" }));
    EXPECT_EQ(delivered.message["platform"], "Test Model 7");
    EXPECT_EQ(delivered.message["version"], "11.2");
    EXPECT_EQ(delivered.message["name"], "kitchen-laptop");
    EXPECT_EQ(delivered.message["varnel"], "2.2.0");
    EXPECT_TRUE(std::regex_match(delivered.message["uuid"].get<std::string>(), kCanonicalUuid))
        << delivered.message["uuid"];
}

// The identifier is looked up in every .plist under the home through a fresh UserDefaults reader,
// which shows it reached the file during the run.
TEST(Device, IdentifierIsWrittenAtOnceAndKeptAcrossRestarts)
{
    TemporaryFolder home;
    const std::string first = uuidOfOneRun(home.path());
    EXPECT_TRUE(std::regex_match(first, kCanonicalUuid));

    // Written to storage before any synchronize of the caller: a fresh reader finds it.
    bool found = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
        if (entry.path().extension() == ".plist") {
            platform::UserDefaults stored(entry.path().string());
            found = found || stored.string(VNLDevice::UUID_KEY) == first;
        }
    }
    EXPECT_TRUE(found) << "the identifier is in the preferences file";

    EXPECT_EQ(uuidOfOneRun(home.path()), first) << "same installation after a restart";
    TemporaryFolder otherHome;
    // A different home has no stored identifier, so a new one is generated there.
    EXPECT_NE(uuidOfOneRun(otherHome.path()), first) << "another installation gets its own";
}

// An identifier already in the user defaults is returned as it is, even though it is not in
// canonical form, and both calls in the batch return it.
TEST(Device, StoredIdentifierIsAnsweredUnchanged)
{
    TestBed bed;
    bed.platform().userDefaults().set(VNLDevice::UUID_KEY, "kept-from-an-earlier-version");
    bed.run(R"([["cb1","Device","getDeviceInfo",[]],["cb2","Device","getDeviceInfo",[]]])");
    ASSERT_EQ(bed.webView().evaluated().size(), 2u);
    for (const auto& line : bed.webView().evaluated())
        EXPECT_EQ(test::parseDelivery(line).value().message["uuid"], "kept-from-an-earlier-version");
}

// The translated bundle has settings, so the plugin first evaluates a line assigning them to
// window.Settings, with inner quotes escaped as JSON, and delivers the result only after that.
TEST(Device, SettingsLineComesBeforeTheResult)
{
    TestBed bed("bundles/translated");
    bed.run(R"([["cb1","Device","getDeviceInfo",[]]])");
    const auto& lines = bed.webView().evaluated();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "varnel.require('varnel/exec').nativeEvalAndFetch(function(){window.Settings = "
              R"({"server":"https://example.org/api","retries":3,"quote":"it's \"quoted\""};}))");
    auto delivered = test::parseDelivery(lines[1]);
    ASSERT_TRUE(delivered) << lines[1];
    EXPECT_EQ(delivered->callbackId, "cb1");
    EXPECT_EQ(delivered->message["varnel"], "2.2.0");
}

TEST(Device, WithoutSettingsOnlyTheResultIsEvaluated)
{
    TestBed bed;
    bed.run(R"([["cb1","Device","getDeviceInfo",[]]])");
    EXPECT_EQ(onlyDelivery(bed.webView()).callbackId, "cb1");
}

// Each test gets its own temporary folder. write places a file there and returns its path, and
// missing() names a path that is never written.
class SystemDeviceFiles : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text)
    {
        const auto path = (std::filesystem::path(m_folder.path()) / name).string();
        std::ofstream(path) << text;
        return path;
    }
    std::string missing() const { return m_folder.path() + "/missing"; }

    TemporaryFolder m_folder;
};

// The product name loses its trailing newline, and a blank or absent file falls back to
// SystemDevice::genericModel.
TEST_F(SystemDeviceFiles, ModelIsTheProductNameElseAGenericText)
{
    const struct {
        const char* contents; // null: no file
        std::string expected;
    } cases[] = {
        { "ThinkCentre M720q\n", "ThinkCentre M720q" },
        { "  \n", platform::SystemDevice::genericModel },
        { nullptr, platform::SystemDevice::genericModel },
    };
    for (const auto& c : cases) {
        platform::SystemDevice::Sources sources;
        sources.productNameFile = c.contents ? write("product_name", c.contents) : missing();
        EXPECT_EQ(platform::SystemDevice(sources).model(), c.expected) << (c.contents ? c.contents : "(none)");
    }
}

// osReleaseValue returns the VERSION_ID value with double, single or no quotes removed. It gives
// an empty string when only a longer key such as OTHER_VERSION_ID contains the name.
TEST_F(SystemDeviceFiles, SystemVersionIsTheOsReleaseVersionId)
{
    const std::pair<std::string, std::string> cases[] = {
        { "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n", "12" },
        { "ID=ubuntu\nVERSION_ID='22.04'\n", "22.04" },
        { "VERSION_ID=39\n", "39" },
        { "ID=x\nOTHER_VERSION_ID=1\n", "" },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(platform::SystemDevice::osReleaseValue(text, "VERSION_ID"), expected) << text;

    // A missing first os-release file makes systemVersion fall through to the second one.
    platform::SystemDevice::Sources sources;
    sources.osReleaseFiles[0] = missing();
    sources.osReleaseFiles[1] = write("os-release", "ID=debian\nVERSION_ID=\"11\"\n");
    EXPECT_EQ(platform::SystemDevice(sources).systemVersion(), "11") << "the second file when the first is missing";
}

// The third Platform argument picks the device: true gives SimulatedDevice, and false gives
// SystemDevice, whose name must not be empty on the machine running the tests.
TEST(Device, PlatformChoosesTheSimulatedDeviceOnlyWhenSimulating)
{
    TestBed bed;
    EXPECT_NE(dynamic_cast<platform::SimulatedDevice*>(&bed.platform().device()), nullptr);
    TemporaryFolder home;
    platform::Platform real({ test::fixturePath("bundles/basic"), home.path(), false });
    EXPECT_NE(dynamic_cast<platform::SystemDevice*>(&real.device()), nullptr);
    EXPECT_FALSE(real.device().name().empty());
}

} // namespace
} // namespace varnel
