/*
 * Splits a nativeCallback line evaluated by the container into callback id, status, JSON message
 * and keep flag, so tests can check a delivery field by field.
 */
#pragma once

#include "platform/Json.hpp"

#include <optional>
#include <string>

namespace varnel::test {

// The parts of one result delivery line: varnel.require('varnel/exec').nativeCallback('id',status,message,keep)
struct DeliveredResult {
    std::string callbackId;
    int status;
    Json message;
    bool keepCallback;
};

// Returns nullopt when the prefix or the closing parenthesis is missing or the separators are out
// of order. The id ends at the first quote-comma, the status at the next comma, and the keep flag
// starts at the last comma, so commas inside the message do no harm. Example:
// nativeCallback('cb1',1,"hi",0) gives cb1, 1, "hi" and false.
inline std::optional<DeliveredResult> parseDelivery(const std::string& line)
{
    const std::string prefix = "varnel.require('varnel/exec').nativeCallback('";
    if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 4 || line.back() != ')')
        return std::nullopt;
    const auto idEnd = line.find("',", prefix.size());
    const auto statusEnd = line.find(',', idEnd + 2);
    const auto keepStart = line.rfind(',');
    if (idEnd == std::string::npos || statusEnd == std::string::npos || keepStart <= statusEnd)
        return std::nullopt;
    DeliveredResult result;
    result.callbackId = line.substr(prefix.size(), idEnd - prefix.size());
    // std::stoi throws if the text between the separators is not a number.
    result.status = std::stoi(line.substr(idEnd + 2, statusEnd - idEnd - 2));
    result.message = Json::parse(line.substr(statusEnd + 1, keepStart - statusEnd - 1));
    // Takes the text between the last comma and the closing parenthesis; only an exact 1 means
    // keep.
    result.keepCallback = line.substr(keepStart + 1, line.size() - keepStart - 2) == "1";
    return result;
}

} // namespace varnel::test
