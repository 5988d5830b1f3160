#pragma once

#include "container/VNLViewController.hpp"
#include "platform/linux/WebKitWebView.hpp"

#include <chrono>
#include <functional>
#include <string>

namespace varnel {

// The web view a container makes through factory(), and the page's script in it.
class E2EPage {
public:
    static constexpr std::chrono::seconds kBound { 30 };

    E2EPage() = default;
    E2EPage(const E2EPage&) = delete;
    E2EPage& operator=(const E2EPage&) = delete;

    // The options every e2e web view starts from: the page's folder, the website data, this tree's web-process
    // extension and 127.0.0.1 as the one external host.
    static platform::WebKitWebView::Options standardOptions(
        const std::string& webFolder, const std::string& dataDirectory);

    // The options are asked for when the container makes its view, as they may depend on the container's state.
    VNLViewController::WebViewFactory factory(std::function<platform::WebKitWebView::Options()> options);

    platform::WebKitWebView& view() const { return *m_view; }
    std::string eval(const std::string& script) const;
    bool waitFor(const std::string& condition) const;

private:
    platform::WebKitWebView* m_view = nullptr;
};

} // namespace varnel
