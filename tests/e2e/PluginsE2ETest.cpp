// The Device, Notification, Globalization and File plugins through their page APIs in
// www/varnel.js, on the real WebKitGTK web view; dialogs are real GTK dialogs.
#include "container/VNLViewController.hpp"
#include "platform/Platform.hpp"
#include "platform/RunLoop.hpp"
#include "platform/linux/GtkAlerts.hpp"
#include "plugins/BuiltinPlugins.hpp"
#include "support/E2EBundle.hpp"
#include "support/E2EPage.hpp"
#include "support/E2EWindow.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using platform::RunLoop;

constexpr auto kBound = E2EPage::kBound;

// Locale variables set for the lifetime of the object, restored afterwards.
class ScopedEnvironment {
public:
    // Records each variable's previous value, or that it was unset, before overwriting it. The
    // destructor uses that record to restore the value or unset the variable again.
    explicit ScopedEnvironment(const std::map<std::string, std::string>& values)
    {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

// One platform with GTK dialogs, a container and its web view in an offscreen window, showing
// plugins.html.
class PluginsApplication {
public:
    // Uses the default e2e bundle under its own folder prefix; the platform gets that bundle's
    // path and home.
    PluginsApplication()
        : m_bundle(E2EBundle::Options { .folderPrefix = "varnel-plugins-e2e" })
        , m_platform(platform::Platform::Options { m_bundle.path(), m_bundle.home(), true })
    {
        container = std::make_unique<VNLViewController>();
        container->setStartPage("plugins.html");
        container->setWebViewFactory(m_page.factory(
            [this] { return E2EPage::standardOptions(m_bundle.webFolder(), m_bundle.home() + "/Library/WebKit"); }));
        container->viewDidLoad();
        m_window.show(m_page.view().widget());
    }
    // Members are destroyed in reverse order of declaration, which would leave the container until
    // last. Resetting it first makes it go before the page, window, platform and bundle it uses.
    ~PluginsApplication() { container.reset(); }

    std::string eval(const std::string& script) { return m_page.eval(script); }
    bool waitFor(const std::string& condition) { return m_page.waitFor(condition); }
    // Runs the script, waits for count answers and gives them joined by "|".
    std::string answersOf(const std::string& script, int count)
    {
        // Clears window.answers and runs the script in the same evaluation. On timeout it returns
        // a marker naming the script, so the caller's comparison fails and shows which call went
        // unanswered.
        eval("window.answers = [];" + script);
        if (!waitFor("window.answers.length >= " + std::to_string(count)))
            return "(no answer to: " + script + ")";
        return eval("window.answers.join('|')");
    }
    // The dynamic_cast throws std::bad_cast unless the platform's alerts are the GtkAlerts
    // installed in SetUpTestSuite.
    platform::GtkAlerts& alerts() { return dynamic_cast<platform::GtkAlerts&>(m_platform.alerts()); }
    std::string documents() const { return m_bundle.home() + "/Documents"; }

    std::unique_ptr<VNLViewController> container;

private:
    E2EBundle m_bundle;
    platform::Platform m_platform;
    E2EWindow m_window;
    E2EPage m_page;
};

class PluginsE2E : public ::testing::Test {
public:
    // The shell services are set before the application is made, so its platform uses GTK dialogs.
    // One application serves every test in the suite, so files and state carry over from test to
    // test.
    static void SetUpTestSuite()
    {
        platform::Platform::setShellServices(
            { [] { return std::make_unique<platform::GtkAlerts>(); }, nullptr });
        app = new PluginsApplication;
    }
    static void TearDownTestSuite()
    {
        delete app;
        app = nullptr;
        // The shell services are reset only after the application, and its platform, are gone.
        platform::Platform::setShellServices({});
    }
    void SetUp() override
    {
        // Every test first waits for the bridge's deviceready channel to have fired.
        ASSERT_TRUE(app->waitFor("window.varnel && varnel.require('varnel/channel').onDeviceReady.fired"))
            << "the page never became ready";
    }

    static PluginsApplication* app;
};
PluginsApplication* PluginsE2E::app = nullptr;

TEST_F(PluginsE2E, DeviceIsFilledBeforeDeviceReadyAndKeepsItsIdentifier)
{
    // The page's snapshot of the device object taken at deviceready.
    const Json atReady = Json::parse(app->eval("window.deviceAtReady"));
    EXPECT_EQ(atReady["available"], true);
    for (const char* key : { "platform", "version", "name" }) {
        ASSERT_TRUE(atReady[key].is_string()) << key;
        EXPECT_FALSE(atReady[key].get<std::string>().empty()) << key;
    }
    EXPECT_EQ(atReady["varnel"], "2.2.0");
    const std::string uuid = atReady["uuid"].get<std::string>();
    // The identifier must be uppercase hex in 8-4-4-4-12 groups; the later getInfo call must
    // return the same value.
    EXPECT_TRUE(std::regex_match(uuid, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"))) << uuid;

    // Asked again, the installation keeps its identifier.
    EXPECT_EQ(app->answersOf("device.getInfo(function (info) { window.answers.push(info.uuid); }, record('fail'));", 1),
              uuid);
}

TEST_F(PluginsE2E, ConfirmOpensAGtkDialogAndAnswersThePressedButton)
{
    // press is the zero-based button index and answer is what the page gets. The callback gives a
    // one-based number, so pressing index 1 answers "pressed:2" and the alert's only button, index
    // 0, answers "pressed:1".
    struct Case {
        const char* call;
        size_t press;
        const char* answer;
    };
    const Case cases[] = {
        { "navigator.notification.confirm('Keep the draft?', record('pressed'), 'Draft', ['Keep', 'Discard', 'Later'])", 1,
          "pressed:2" },
        { "navigator.notification.alert('Saved.', record('pressed'))", 0, "pressed:1" },
        { "navigator.notification.confirm('Really?', record('pressed'))", 1, "pressed:2" },
    };
    for (const auto& c : cases) {
        app->eval(std::string("window.answers = [];") + c.call + ";");
        ASSERT_TRUE(RunLoop::runUntil([] { return app->alerts().openCount() == 1; }, kBound)) << c.call;
        // Checks that no answer came before the press, so the callback waits for the dialog to
        // close.
        EXPECT_EQ(app->eval("window.answers.length"), "0") << "answered before a button was pressed: " << c.call;
        ASSERT_TRUE(app->alerts().press(0, c.press)) << c.call;
        ASSERT_TRUE(app->waitFor("window.answers.length === 1")) << c.call;
        EXPECT_EQ(app->eval("window.answers[0]"), c.answer) << c.call;
        EXPECT_EQ(app->alerts().openCount(), 0u);
    }
}

TEST_F(PluginsE2E, TwoDialogsAnswerTheirOwnCallbacksClosedInReverse)
{
    app->eval("window.answers = [];"
              "navigator.notification.confirm('first', record('first'), 'One', 'a,b,c');"
              "navigator.notification.confirm('second', record('second'), 'Two', 'x,y');");
    // Both dialogs are open at once. Pressing the second (index 1) first answers "second:1"; the
    // first then remains at index 0, and pressing its third button answers "first:3".
    ASSERT_TRUE(RunLoop::runUntil([] { return app->alerts().openCount() == 2; }, kBound));
    ASSERT_TRUE(app->alerts().press(1, 0));
    ASSERT_TRUE(app->waitFor("window.answers.length === 1"));
    ASSERT_TRUE(app->alerts().press(0, 2));
    ASSERT_TRUE(app->waitFor("window.answers.length === 2"));
    EXPECT_EQ(app->eval("window.answers.join('|')"), "second:1|first:3");
}

TEST_F(PluginsE2E, GlobalizationFormatsForTheUsersLocale)
{
    // The German locale and UTC stay set only for this test, and the destructor restores the
    // previous values.
    ScopedEnvironment environment({ { "LC_ALL", "de_DE.UTF-8" }, { "LANGUAGE", "de_DE" }, { "TZ", "UTC" } });
    // No other test uses Globalization, so the plugin is made (and copies the locale) now.
    EXPECT_EQ(app->answersOf("navigator.globalization.getLocaleName(record('locale'), record('fail'));", 1),
              "locale:{\"value\":\"de_DE\"}");
    const std::string currency = app->answersOf(
        "navigator.globalization.numberToString(1234.5, record('currency'), record('fail'), {type: 'currency'});", 1);
    // Checks for German grouping and decimal separators and the euro sign anywhere in the currency
    // answer, rather than its exact text.
    EXPECT_NE(currency.find("1.234,50"), std::string::npos) << currency;
    EXPECT_NE(currency.find("\u20ac"), std::string::npos) << currency;
    // The UTC time zone keeps the given moment on 31 January for the long date format.
    EXPECT_EQ(app->answersOf("navigator.globalization.dateToString(new Date(Date.UTC(2024, 0, 31, 13, 5)), record('date'),"
                             " record('fail'), {formatLength: 'long', selector: 'date'});",
                             1),
              "date:{\"value\":\"31. Januar 2024\"}");
    EXPECT_EQ(app->answersOf("navigator.globalization.stringToNumber('no number', record('ok'), record('fail'));", 1),
              "fail:{\"code\":2,\"message\":\"Unable to parse\"}");
}

TEST_F(PluginsE2E, AFileIsWrittenAndReadBackThroughThePageFileApi)
{
    // The text contains multi-byte characters, so text.size() counts UTF-8 bytes rather than
    // characters; position and length must both equal that byte count.
    const std::string text = "h\u00e9llo w\u00f6rld 100% \u2713 #1";
    const std::string written = app->answersOf(
        "requestFileSystem(LocalFileSystem.PERSISTENT, 0, function (fs) {"
        "  window.root = fs.root;"
        "  fs.root.getFile('note.txt', {create: true}, function (entry) {"
        "    window.entry = entry;"
        "    entry.createWriter(function (writer) {"
        "      writer.onwriteend = function () {"
        "        window.answers.push(writer.error ? 'error:' + writer.error.code : 'written:' + writer.position + '/' + writer.length);"
        "      };"
        "      writer.write(" + Json(text).dump() + ");"
        "    }, record('fail'));"
        "  }, record('fail'));"
        "}, record('fail'));",
        1);
    // Counted in UTF-8 bytes.
    EXPECT_EQ(written, "written:" + std::to_string(text.size()) + "/" + std::to_string(text.size()));
    // Reads the file back in binary mode and compares its bytes exactly with the text that was
    // written.
    std::ifstream onDisk(app->documents() + "/note.txt", std::ios::binary);
    std::stringstream contents;
    contents << onDisk.rdbuf();
    EXPECT_EQ(contents.str(), text);
    // The persistent file system's root is the home's Documents folder.
    EXPECT_EQ(app->eval("root.fullPath"), app->documents());

    EXPECT_EQ(app->answersOf("var reader = new varnel.file.FileReader();"
                             "reader.onloadend = function () { window.answers.push(reader.error ? 'error' : reader.result); };"
                             "reader.readAsText(entry);",
                             1),
              text);
    // The expected data URL has type text/plain and holds the written bytes in base64.
    EXPECT_EQ(app->answersOf("var dataReader = new varnel.file.FileReader();"
                             "dataReader.onload = function () { window.answers.push(dataReader.result); };"
                             "dataReader.readAsDataURL(entry);",
                             1),
              "data:text/plain;base64,aMOpbGxvIHfDtnJsZCAxMDAlIOKckyAjMQ==");
    EXPECT_EQ(app->answersOf("entry.file(function (f) { window.answers.push(f.name + ' ' + f.size + ' ' +"
                             " (f.lastModifiedDate instanceof Date)); }, record('fail'));",
                             1),
              "note.txt " + std::to_string(text.size()) + " true");
}

// Stores the root for the cases below. Each case expects one FileError code: 1 for a missing file
// (also checked to be a varnel.file.FileError), 5 for a name with a colon, 2 for a path above the
// root, 6 for removing the root itself, and 1 for reading a missing path.
TEST_F(PluginsE2E, FileFailuresReachThePageAsFileErrors)
{
    app->answersOf("requestFileSystem(LocalFileSystem.PERSISTENT, 0, function (fs) { window.root = fs.root;"
                   " window.answers.push('root'); }, record('fail'));",
                   1);
    struct Case {
        const char* call;
        const char* answer;
    };
    const Case cases[] = {
        { "root.getFile('missing.txt', {}, record('ok'), function (e) { window.answers.push('code:' + e.code"
          " + ' ' + (e instanceof varnel.file.FileError)); })",
          "code:1 true" },
        { "root.getFile('a:b.txt', {create: true}, record('ok'), function (e) { window.answers.push('code:' + e.code); })",
          "code:5" },
        { "root.getFile('../../outside.txt', {create: true}, record('ok'), function (e) {"
          " window.answers.push('code:' + e.code); })",
          "code:2" },
        { "root.remove(record('ok'), function (e) { window.answers.push('code:' + e.code); })", "code:6" },
        { "var r = new varnel.file.FileReader(); r.onerror = function () { window.answers.push('code:' + r.error.code); };"
          " r.readAsText(root.fullPath + '/nowhere.txt')",
          "code:1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(app->answersOf(std::string(c.call) + ";", 1), c.answer) << c.call;
    // The escaping case must not have created a file next to Documents.
    EXPECT_FALSE(fs::exists(fs::path(app->documents()).parent_path() / "outside.txt"));
}

TEST_F(PluginsE2E, TheBrowsersOwnFileReaderAndFileStayInPlace)
{
    // varnel's FileReader is a separate object, while window.FileReader and window.File are still
    // the browser's native ones; FileEntry and requestFileSystem on window are varnel's.
    EXPECT_EQ(app->eval("String(window.FileReader !== varnel.file.FileReader && /native code/.test(String(window.FileReader)))"),
              "true");
    EXPECT_EQ(app->eval("String(/native code/.test(String(window.File)))"), "true");
    EXPECT_EQ(app->eval("String(window.FileEntry === varnel.file.FileEntry && window.requestFileSystem === "
                        "varnel.file.requestFileSystem)"),
              "true");
}

} // namespace
} // namespace varnel
