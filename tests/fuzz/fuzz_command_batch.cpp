// Feeds arbitrary text to the command queue with the diagnostic plugins registered. The page
// side answers every delivery with the same text again once, so batches returned by the page
// during a pass are exercised too.
#include "bridge/VNLCommandQueue.hpp"
#include "container/VNLViewController.hpp"
#include "platform/Platform.hpp"
#include "platform/RunLoop.hpp"
#include "platform/ScriptedWebView.hpp"
#include "platform/VNLLog.hpp"
#include "plugins/BuiltinPlugins.hpp"

#include <cstdint>
#include <glib.h>
#include <memory>
#include <string>

namespace {

struct Harness {
    std::unique_ptr<varnel::platform::Platform> platform;
    varnel::platform::ScriptedWebView* webView = nullptr;
    std::unique_ptr<varnel::VNLViewController> container;
    varnel::LogCapture quiet;
    std::string pageAnswer;

    Harness()
    {
        varnel::registerBuiltinPlugins();
        gchar* home = g_dir_make_tmp("varnel-fuzz-XXXXXX", nullptr);
        platform = std::make_unique<varnel::platform::Platform>(varnel::platform::Platform::Options {
            std::string(VARNEL_FIXTURES_DIR) + "/bundles/fuzz", home, true });
        g_free(home);
        auto view = std::make_unique<varnel::platform::ScriptedWebView>();
        webView = view.get();
        webView->setResponder([this](const std::string&) { return std::exchange(pageAnswer, std::string()); });
        container = std::make_unique<varnel::VNLViewController>(std::move(view));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Harness harness;
    const std::string text(reinterpret_cast<const char*>(data), size);
    harness.pageAnswer = text;
    harness.container->commandQueue()->enqueCommandBatch(text);
    varnel::platform::RunLoop::runPending();
    harness.webView->clearEvaluated();
    harness.quiet.clear();
    return 0;
}
