/*
 * Turns the text the page returns into plugin calls. Each JSON batch is appended to a queue, and
 * one pass runs every batch in order, including batches that arrive while the pass is running.
 * Each entry is parsed into a command, dispatched to the named plugin's legacy or typed action,
 * and guarded so that a thrown error becomes an error result on the command's callback. The
 * executing flag is shared with the delegate, which uses it to decide whether script runs at once.
 */
#include "bridge/VNLCommandQueue.hpp"

#include "bridge/VNLArgumentError.hpp"
#include "bridge/VNLCommandDelegate.hpp"
#include "bridge/VNLInvokedUrlCommand.hpp"
#include "bridge/VNLPlugin.hpp"
#include "bridge/VNLPluginContainer.hpp"
#include "bridge/VNLPluginResult.hpp"
#include "platform/VNLLog.hpp"
#include "platform/WebView.hpp"

#include <exception>

namespace varnel {

namespace {

constexpr size_t kMaxLoggedCommandLength = 1024;
constexpr const char* kFetchLine = "varnel.require('varnel/exec').nativeFetchMessages()";

// Resets the executing flag on every way out of a pass.
class ExecutingScope {
public:
    explicit ExecutingScope(bool& flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~ExecutingScope() { m_flag = false; }

private:
    bool& m_flag;
};

} // namespace

VNLCommandQueue::VNLCommandQueue(VNLPluginContainer* viewController)
    : m_viewController(viewController)
{
}

void VNLCommandQueue::enqueCommandBatch(const std::string& batch)
{
    if (batch.empty())
        return;
    m_queue.push_back(batch);
    executePending();
}

void VNLCommandQueue::maybeFetchCommandsFromJs(int64_t requestId)
{
    // Only a request id greater than the last one triggers a fetch. For example, after 5 the ids 5
    // and 3 are ignored and 6 fetches.
    if (requestId <= m_lastCommandQueueFlushRequestId)
        return;
    m_lastCommandQueueFlushRequestId = requestId;
    fetchCommandsFromJs();
}

void VNLCommandQueue::fetchCommandsFromJs()
{
    if (!m_viewController || !m_viewController->webView())
        return;
    enqueCommandBatch(m_viewController->webView()->stringByEvaluatingJavaScript(kFetchLine));
}

void VNLCommandQueue::executePending()
{
    // A nested call, for example from a batch enqueued during a pass, only leaves its batch in
    // m_queue for the running loop.
    if (m_currentlyExecuting)
        return;
    {
        ExecutingScope executing(m_currentlyExecuting);
        // The length is read again on every step: batches the page returns during the pass run in it.
        for (size_t i = 0; i < m_queue.size(); ++i) {
            // A copy, because batches pushed during executeBatch can reallocate m_queue and would
            // invalidate a reference.
            const std::string batch = m_queue[i];
            executeBatch(batch);
        }
        // Clearing only after the loop ends means every batch, including those added mid-pass, has
        // run exactly once.
        m_queue.clear();
    }
}

void VNLCommandQueue::executeBatch(const std::string& batch)
{
    // Parsing does not throw; bad text comes back as a discarded value and the whole batch is
    // dropped.
    Json entries = Json::parse(batch, nullptr, false);
    if (entries.is_discarded() || !entries.is_array()) {
        VNLLog("ERROR: command batch is not a JSON array; dropped.");
        return;
    }
    for (const Json& entry : entries) {
        std::string whyInvalid;
        auto command = VNLInvokedUrlCommand::commandFromJson(entry, &whyInvalid);
        if (!command) {
            VNLLog("ERROR: invalid command: {}.", whyInvalid);
            logFailedEntry(toJsonText(entry));
            // An invalid entry is still answered when its first element is a string, so the page's
            // callback does not wait forever.
            if (entry.is_array() && !entry.empty() && entry[0].is_string())
                answerFailure(entry[0].get<std::string>(), VNLStatusJSONError, "Invalid command: " + whyInvalid);
            continue;
        }
        if (!executeGuarded(*command))
            logFailedEntry(toJsonText(entry));
    }
}

bool VNLCommandQueue::executeGuarded(const VNLInvokedUrlCommand& command)
{
    try {
        return execute(command);
    } catch (const VNLArgumentError& error) {
        VNLLog("ERROR: {}", error.what());
        answerFailure(command.callbackId(), VNLStatusJSONError, error.what());
    } catch (const std::exception& error) {
        VNLLog("ERROR: Plugin '{}' failed in action '{}': {}", command.className(), command.methodName(), error.what());
        answerFailure(command.callbackId(), VNLStatusError, error.what());
    }
    // A caught error has already been answered, so the entry is not logged again as a failed
    // lookup.
    return true;
}

void VNLCommandQueue::answerFailure(const std::optional<std::string>& callbackId, int status, const std::string& message)
{
    // No answer is possible without a callback id, after dispose or without a delegate.
    if (!callbackId || !m_viewController || !m_viewController->commandDelegate())
        return;
    m_viewController->commandDelegate()->sendPluginResult(
        VNLPluginResult::resultWithStatusMessageAsString(status, message), callbackId);
}

void VNLCommandQueue::logFailedEntry(const std::string& entryText)
{
    std::string text = entryText;
    // Entries longer than 1024 characters are cut to 1024 and marked with "[...]".
    if (text.size() > kMaxLoggedCommandLength)
        text = text.substr(0, kMaxLoggedCommandLength) + "[...]";
    VNLLog("{} [Line {}] FAILED pluginJSON = {}", "-[VNLCommandQueue executePending]", __LINE__, text);
}

bool VNLCommandQueue::execute(const VNLInvokedUrlCommand& command)
{
    if (command.className().empty() || command.methodName().empty()) {
        VNLLog("ERROR: Classname and/or methodName not found for command.");
        return false;
    }
    VNLPlugin* plugin = m_viewController ? m_viewController->getCommandInstance(command.className()) : nullptr;
    if (!plugin) {
        VNLLog("ERROR: Plugin '{}' not found, or is not a VNLPlugin. Check your plugin mapping in Varnel.plist.",
               command.className());
        return false;
    }
    const std::string& action = command.methodName();
    // A legacy action wins over a typed action of the same name. It receives the arguments with
    // the callback id in front and the first object argument split off as options.
    if (plugin->respondsToLegacyAction(action)) {
        Json arguments;
        std::optional<Json> options;
        command.legacyArguments(&arguments, &options);
        plugin->callLegacyAction(action, arguments, options);
    } else if (plugin->respondsToAction(action)) {
        plugin->callAction(action, command);
    } else {
        VNLLog("ERROR: Method '{}:' not defined in Plugin '{}'", action, command.className());
        return false;
    }
    return true;
}

} // namespace varnel
