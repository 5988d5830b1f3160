/*
 * Implements the plugin-facing delegate on top of a container and its command queue. Lookups and
 * registration go straight to the container, and execute goes to the queue. Everything bound for
 * the page becomes one line of script, which is either evaluated at once on the main thread or
 * posted to it. Whatever text the page returns from that line is handed to the queue as a new
 * command batch.
 */
#include "bridge/VNLCommandDelegateImpl.hpp"

#include "bridge/VNLCommandQueue.hpp"
#include "bridge/VNLPlugin.hpp"
#include "bridge/VNLPluginContainer.hpp"
#include "bridge/VNLPluginResult.hpp"
#include "platform/BackgroundPool.hpp"
#include "platform/Bundle.hpp"
#include "platform/Platform.hpp"
#include "platform/RunLoop.hpp"
#include "platform/WebView.hpp"

namespace varnel {

VNLCommandDelegateImpl::VNLCommandDelegateImpl(VNLPluginContainer* viewController)
    : m_viewController(viewController)
    , m_commandQueue(viewController->commandQueue())
{
}

std::optional<std::string> VNLCommandDelegateImpl::pathForResource(const std::string& path)
{
    std::string directory = m_viewController->wwwFolderName();
    std::string fileName = path;
    // Splits off the last path segment. For "img/logo.png" the lookup is file "logo.png" in the
    // container's www folder plus "/img"; a path without a slash is looked up directly in the www
    // folder.
    const auto slash = path.rfind('/');
    if (slash != std::string::npos) {
        directory += "/" + path.substr(0, slash);
        fileName = path.substr(slash + 1);
    }
    return platform::Platform::current().bundle().pathForResource(fileName, "", directory);
}

VNLPlugin* VNLCommandDelegateImpl::getCommandInstance(const std::string& serviceName)
{
    return m_viewController->getCommandInstance(serviceName);
}

VNLPlugin* VNLCommandDelegateImpl::registerPlugin(std::unique_ptr<VNLPlugin> plugin, const std::string& className)
{
    return m_viewController->registerPlugin(std::move(plugin), className);
}

bool VNLCommandDelegateImpl::execute(const VNLInvokedUrlCommand& command)
{
    return m_commandQueue->execute(command);
}

std::string VNLCommandDelegateImpl::deliveryLine(const VNLPluginResult& result,
                                                 const std::optional<std::string>& callbackId)
{
    // The line carries the quoted callback id, the status number, the message's JSON text (or null
    // when there is none) and 1 or 0 for keepCallback.
    const std::string message = result.message() ? toJsonText(*result.message()) : "null";
    std::string line = "varnel.require('varnel/exec').nativeCallback('";
    line.reserve(line.size() + message.size() + 32);
    line += VNLQuotedScriptText(callbackId.value_or(std::string()));
    line += "',";
    line += std::to_string(result.status());
    line += ',';
    line += message;
    line += ',';
    line += result.keepCallback() ? '1' : '0';
    line += ')';
    return line;
}

void VNLCommandDelegateImpl::sendPluginResult(const VNLPluginResult& result, const std::optional<std::string>& callbackId)
{
    evalJsHelper(deliveryLine(result, callbackId));
}

void VNLCommandDelegateImpl::evalJs(const std::string& script)
{
    evalJsScheduledOnRunLoop(script, true);
}

void VNLCommandDelegateImpl::evalJsScheduledOnRunLoop(const std::string& script, bool scheduledOnRunLoop)
{
    std::string line = "varnel.require('varnel/exec').nativeEvalAndFetch(function(){" + script + "})";
    if (scheduledOnRunLoop)
        evalJsHelper(line);
    else
        evalJsHelper2(line);
}

void VNLCommandDelegateImpl::evalJsHelper(const std::string& line)
{
    // During a queue pass on the main thread, the line is evaluated at once. Any batch the page
    // returns is then appended to the queue and runs in the same pass, which keeps the order.
    // Everywhere else the line is posted to the main thread.
    if (platform::RunLoop::isMainThread() && m_commandQueue->currentlyExecuting()) {
        evalJsHelper2(line);
        return;
    }
    // The posted closure checks this weak reference and does nothing once the delegate, and with
    // it m_lifetime, has been destroyed.
    std::weak_ptr<int> alive = m_lifetime;
    platform::RunLoop::postToMain([this, alive, line] {
        if (alive.lock())
            evalJsHelper2(line);
    });
}

void VNLCommandDelegateImpl::evalJsHelper2(const std::string& line)
{
    platform::WebView* webView = m_viewController->webView();
    // Nothing is evaluated while the container has no web view.
    if (!webView)
        return;
    // An empty return value is ignored by the queue.
    m_commandQueue->enqueCommandBatch(webView->stringByEvaluatingJavaScript(line));
}

void VNLCommandDelegateImpl::runInBackground(std::function<void()> task)
{
    platform::BackgroundPool::shared().submit(std::move(task));
}

} // namespace varnel
