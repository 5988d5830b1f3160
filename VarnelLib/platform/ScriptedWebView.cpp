/*
 * Stands in for a web view in tests: it records evaluations and loads in vectors, answers scripts
 * through an optional responder, and routes navigations through the delegate.
 */
#include "platform/ScriptedWebView.hpp"

#include "platform/RunLoop.hpp"

namespace varnel::platform {

std::string ScriptedWebView::stringByEvaluatingJavaScript(const std::string& script)
{
    // Held like a real synchronous evaluation, so tasks the responder posts run only after it
    // returns; without a responder the answer is empty.
    RunLoop::HoldPostedTasks hold;
    m_evaluated.push_back(script);
    return m_responder ? m_responder(script) : std::string();
}

void ScriptedWebView::loadRequest(const UrlRequest& request, std::chrono::seconds timeout)
{
    // Only the URL and timeout are kept; the request's headers are dropped.
    m_loads.push_back({ request.url, {}, std::nullopt, timeout });
}

void ScriptedWebView::loadHTMLString(const std::string& html, const std::optional<std::string>& baseUrl)
{
    m_loads.push_back({ {}, html, baseUrl, std::chrono::seconds(0) });
}

void ScriptedWebView::setBackgroundColor(double red, double green, double blue)
{
    m_backgroundColor = std::array<double, 3> { red, green, blue };
}

bool ScriptedWebView::navigate(const std::string& url, NavigationType type)
{
    UrlRequest request;
    request.url = url;
    request.headers = { { "User-Agent", m_userAgent } };
    // With no delegate every navigation is allowed; a refused one leaves the shown request
    // unchanged.
    const bool allowed = !m_delegate || m_delegate->shouldStartLoadWithRequest(request, type);
    if (allowed)
        m_request = request;
    return allowed;
}

bool ScriptedWebView::loadPage(const std::string& url, NavigationType type)
{
    if (!navigate(url, type))
        return false;
    // A refused navigation has already returned false, before any start or finish callback.
    if (m_delegate) {
        m_delegate->webViewDidStartLoad();
        m_delegate->webViewDidFinishLoad();
    }
    return true;
}

} // namespace varnel::platform
