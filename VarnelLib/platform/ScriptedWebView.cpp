#include "platform/ScriptedWebView.hpp"

#include "platform/RunLoop.hpp"

namespace varnel::platform {

std::string ScriptedWebView::stringByEvaluatingJavaScript(const std::string& script)
{
    RunLoop::HoldPostedTasks hold;
    m_evaluated.push_back(script);
    return m_responder ? m_responder(script) : std::string();
}

} // namespace varnel::platform
