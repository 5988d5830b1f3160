/*
 * Declares the status codes, their message table and the result type that plugins build with the
 * static factories and send back through the success and error callback strings.
 */
#pragma once

#include "platform/Json.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace varnel {

// The values double as indexes into org_ostrel_varnel_CommandStatusMsgs. VNLStatusError is the
// last and is what resultWithStatus falls back to for an unknown status.
enum VNLResultStatus : int {
    VNLStatusNoResult = 0,
    VNLStatusOK = 1,
    VNLStatusClassNotFound = 2,
    VNLStatusIllegalAccess = 3,
    VNLStatusInstantiationError = 4,
    VNLStatusMalformedUrl = 5,
    VNLStatusIOError = 6,
    VNLStatusInvalidAction = 7,
    VNLStatusJSONError = 8,
    VNLStatusError = 9,
};

// The fixed message texts of the statuses, in status order.
extern const std::array<const char*, 10> org_ostrel_varnel_CommandStatusMsgs;

// One answer of a plugin to a command.
class VNLPluginResult {
public:
    VNLPluginResult(); // status 0, no message
    VNLPluginResult(int status, std::optional<Json> message);

    static VNLPluginResult resultWithStatus(int status);
    static VNLPluginResult resultWithStatusMessageAsString(int status, std::optional<std::string> message);
    static VNLPluginResult resultWithStatusMessageAsArray(int status, std::optional<Json> message);
    static VNLPluginResult resultWithStatusMessageAsInt(int status, int32_t message);
    static VNLPluginResult resultWithStatusMessageAsDouble(int status, double message);
    static VNLPluginResult resultWithStatusMessageAsDictionary(int status, std::optional<Json> message);
    static VNLPluginResult resultWithStatusMessageToErrorObject(int status, int errorCode);

    int status() const { return m_status; }
    const std::optional<Json>& message() const { return m_message; }
    bool keepCallback() const { return m_keepCallback; }
    // Both setters write the same flag, which toJSONString sends as keepCallback.
    void setKeepCallbackAsBool(bool keep) { m_keepCallback = keep; }
    void setKeepCallback(bool keep) { m_keepCallback = keep; }

    std::string toJSONString() const;
    std::string toSuccessCallbackString(const std::string& callbackId) const;
    std::string toErrorCallbackString(const std::string& callbackId) const;

    static void setVerbose(bool verbose);
    // Reads the process-wide flag; when set, toJSONString and both callback string methods log the
    // text they build.
    static bool isVerbose();

private:
    int m_status = VNLStatusNoResult;
    // Absent by default. The int and double factories always set it; the string factory sets it
    // only for a present string.
    std::optional<Json> m_message;
    bool m_keepCallback = false;
};

// A callback identifier made safe to stand between single quotes in a script line.
std::string VNLQuotedScriptText(const std::string& text);

} // namespace varnel
