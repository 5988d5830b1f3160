#pragma once

#include "platform/WebView.hpp"

#include <functional>
#include <string>
#include <vector>

namespace varnel::platform {

// A web view for tests: records every evaluated line and answers through a script of its own.
class ScriptedWebView : public WebView {
public:
    using Responder = std::function<std::string(const std::string& script)>;

    std::string stringByEvaluatingJavaScript(const std::string& script) override;

    void setResponder(Responder responder) { m_responder = std::move(responder); }
    const std::vector<std::string>& evaluated() const { return m_evaluated; }
    void clearEvaluated() { m_evaluated.clear(); }

private:
    Responder m_responder;
    std::vector<std::string> m_evaluated;
};

} // namespace varnel::platform
