/*
 * Builds the answers plugins send to the page. A result holds a status, an optional JSON message
 * and a keep-callback flag. toJSONString puts these three into one JSON object, and the callback
 * string methods wrap that object in a call to varnel.callbackSuccess or varnel.callbackError with
 * the quoted callback identifier. Only resultWithStatus checks the status; the other factories
 * pass it through unchanged. A process-wide flag makes every serialisation log its text.
 */
#include "bridge/VNLPluginResult.hpp"

#include "platform/VNLLog.hpp"

#include <atomic>

namespace varnel {

// Indexed by status value, so its order must follow VNLResultStatus: entry 1 is the text of
// VNLStatusOK.
const std::array<const char*, 10> org_ostrel_varnel_CommandStatusMsgs = {
    "No result", "OK", "Class not found", "Illegal access", "Instantiation error",
    "Malformed url", "IO error", "Invalid action", "JSON error", "Error",
};

namespace {
std::atomic<bool> gIsVerbose { false };

bool isKnownStatus(int status)
{
    return status >= VNLStatusNoResult && status <= VNLStatusError;
}
} // namespace

VNLPluginResult::VNLPluginResult() = default;

VNLPluginResult::VNLPluginResult(int status, std::optional<Json> message)
    : m_status(status)
    , m_message(std::move(message))
{
}

// Example: status 12 is outside 0 to 9, so it is logged, replaced by 9 and answered with the
// message "Error"; status 1 gives the message "OK".
VNLPluginResult VNLPluginResult::resultWithStatus(int status)
{
    if (!isKnownStatus(status)) {
        VNLLog("ERROR: unknown result status {}; answering with the error status instead.", status);
        status = VNLStatusError;
    }
    return VNLPluginResult(status, Json(org_ostrel_varnel_CommandStatusMsgs[static_cast<size_t>(status)]));
}

// An absent string leaves the message empty, which toJSONString writes as JSON null.
VNLPluginResult VNLPluginResult::resultWithStatusMessageAsString(int status, std::optional<std::string> message)
{
    if (!message)
        return VNLPluginResult(status, std::nullopt);
    return VNLPluginResult(status, Json(std::move(*message)));
}

VNLPluginResult VNLPluginResult::resultWithStatusMessageAsArray(int status, std::optional<Json> message)
{
    return VNLPluginResult(status, std::move(message));
}

VNLPluginResult VNLPluginResult::resultWithStatusMessageAsInt(int status, int32_t message)
{
    return VNLPluginResult(status, Json(message));
}

VNLPluginResult VNLPluginResult::resultWithStatusMessageAsDouble(int status, double message)
{
    return VNLPluginResult(status, Json(message));
}

VNLPluginResult VNLPluginResult::resultWithStatusMessageAsDictionary(int status, std::optional<Json> message)
{
    return VNLPluginResult(status, std::move(message));
}

VNLPluginResult VNLPluginResult::resultWithStatusMessageToErrorObject(int status, int errorCode)
{
    // Example: error code 5 gives the message object {"code": 5}.
    return VNLPluginResult(status, Json { { "code", errorCode } });
}

std::string VNLPluginResult::toJSONString() const
{
    Json object = Json::object();
    object["status"] = m_status;
    // An absent message is written as null, so the page always finds all three fields.
    object["message"] = m_message ? *m_message : Json(nullptr);
    object["keepCallback"] = m_keepCallback;
    std::string text = toJsonText(object);
    if (isVerbose())
        VNLLog("PluginResult:toJSONString - {}", text);
    return text;
}

std::string VNLPluginResult::toSuccessCallbackString(const std::string& callbackId) const
{
    // The identifier stands between single quotes in the script and so is escaped; the JSON text
    // is inserted as it is, as a script literal.
    std::string line = "varnel.callbackSuccess('" + VNLQuotedScriptText(callbackId) + "'," + toJSONString() + ");";
    if (isVerbose())
        VNLLog("PluginResult toSuccessCallbackString: {}", line);
    return line;
}

std::string VNLPluginResult::toErrorCallbackString(const std::string& callbackId) const
{
    std::string line = "varnel.callbackError('" + VNLQuotedScriptText(callbackId) + "'," + toJSONString() + ");";
    if (isVerbose())
        VNLLog("PluginResult toErrorCallbackString: {}", line);
    return line;
}

void VNLPluginResult::setVerbose(bool verbose)
{
    gIsVerbose = verbose;
}

bool VNLPluginResult::isVerbose()
{
    return gIsVerbose;
}

// Example: a'b becomes a\'b. Characters other than backslash, single quote, newline and carriage
// return pass through unchanged.
std::string VNLQuotedScriptText(const std::string& text)
{
    std::string quoted;
    quoted.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\': quoted += "\\\\"; break;
        case '\'': quoted += "\\'"; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        default: quoted += c;
        }
    }
    return quoted;
}

} // namespace varnel
