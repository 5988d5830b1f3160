/*
 * Implements the test support objects: fixture path lookup, a temporary folder that deletes
 * itself, and a test bed. The test bed registers plugin classes, starts a platform on a bundle
 * with a fresh home, and wraps a scripted web view in a view controller.
 */
#include "support/TestBed.hpp"

#include "bridge/VNLCommandQueue.hpp"
#include "plugins/BuiltinPlugins.hpp"
#include "support/TestRecorder.hpp"

#include <filesystem>
#include <glib.h>

namespace varnel::test {

std::string fixturePath(const std::string& relative)
{
    return std::string(VARNEL_FIXTURES_DIR) + "/" + relative;
}

TemporaryFolder::TemporaryFolder()
{
    gchar* made = g_dir_make_tmp("varnel-test-XXXXXX", nullptr);
    // If creation fails the path stays empty and the destructor skips removal.
    m_path = made ? made : "";
    g_free(made);
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, error);
}

TestBed::TestBed(const std::string& bundle)
{
    registerBuiltinPlugins();
    TestRecorder::registerClasses();
    m_platform = std::make_unique<platform::Platform>(
        platform::Platform::Options { bundle.rfind('/', 0) == 0 ? bundle : fixturePath(bundle), m_home.path(), true });
    auto webView = std::make_unique<platform::ScriptedWebView>();
    // The raw pointer is taken before ownership moves into the controller, so it is valid only
    // while m_container lives.
    m_webView = webView.get();
    m_container = std::make_unique<VNLViewController>(std::move(webView));
}

TestBed::~TestBed()
{
    // The controller goes before the platform; the home folder, declared first, is removed last.
    m_container.reset();
    m_platform.reset();
}

void TestBed::run(const std::string& batch)
{
    m_container->commandQueue()->enqueCommandBatch(batch);
}

} // namespace varnel::test
