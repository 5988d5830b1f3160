#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

class VNLInvokedUrlCommand;
class VNLPluginContainer;

// Receives command batches from the page and runs each command in arrival order. Main thread only.
class VNLCommandQueue {
public:
    explicit VNLCommandQueue(VNLPluginContainer* viewController);

    void dispose() { m_viewController = nullptr; }
    void resetRequestId() { m_lastCommandQueueFlushRequestId = 0; }
    void enqueCommandBatch(const std::string& batch);
    void maybeFetchCommandsFromJs(int64_t requestId);
    void fetchCommandsFromJs();
    void executePending();
    bool execute(const VNLInvokedUrlCommand& command);

    bool currentlyExecuting() const { return m_currentlyExecuting; }
    int64_t lastCommandQueueFlushRequestId() const { return m_lastCommandQueueFlushRequestId; }
    size_t queuedBatchCount() const { return m_queue.size(); }

private:
    void executeBatch(const std::string& batch);
    // Runs a command; what escapes the action is logged and answered as an error result.
    bool executeGuarded(const VNLInvokedUrlCommand& command);
    void answerFailure(const std::optional<std::string>& callbackId, int status, const std::string& message);
    void logFailedEntry(const std::string& entryText);

    int64_t m_lastCommandQueueFlushRequestId = 0;
    VNLPluginContainer* m_viewController;
    std::vector<std::string> m_queue;
    bool m_currentlyExecuting = false;
};

} // namespace varnel
