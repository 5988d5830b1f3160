/*
 * Connects tests to the web view the container builds: factory hands the container a function that
 * makes a WebKitWebView from options computed at call time, installs the app-scheme handler, and
 * keeps a raw pointer that eval and waitFor then use. The container owns the view, so those calls
 * work only after the factory has run.
 */
#include "E2EPage.hpp"

#include "container/VNLAppSchemeRequest.hpp"
#include "platform/RunLoop.hpp"

namespace varnel {

platform::WebKitWebView::Options E2EPage::standardOptions(
    const std::string& webFolder, const std::string& dataDirectory)
{
    platform::WebKitWebView::Options options;
    options.webFolderPath = webFolder;
    options.dataDirectory = dataDirectory;
    options.extensionDirectory = VARNEL_WEBEXT_DIR;
    options.externalHosts = std::vector<std::string> { "127.0.0.1" };
    return options;
}

VNLViewController::WebViewFactory E2EPage::factory(std::function<platform::WebKitWebView::Options()> options)
{
    return [this, options = std::move(options)]() -> std::unique_ptr<platform::WebView> {
        auto view = std::make_unique<platform::WebKitWebView>(options());
        view->setAppSchemeHandler(&VNLAppSchemeRequest::answer);
        m_view = view.get();
        return view;
    };
}

std::string E2EPage::eval(const std::string& script) const
{
    return m_view->stringByEvaluatingJavaScript(script);
}

bool E2EPage::waitFor(const std::string& condition) const
{
    // The !!() wrapper turns any truthy result into the text "true".
    return platform::RunLoop::runUntil([&] { return eval("!!(" + condition + ")") == "true"; }, kBound);
}

} // namespace varnel
