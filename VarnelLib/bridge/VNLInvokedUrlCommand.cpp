/*
 * Holds one parsed page command (arguments, optional callback id, service and action names). It
 * validates raw batch entries into commands and gives actions typed argument reads. The required
 * reads throw VNLArgumentError on a missing or wrongly typed argument, and the optional reads
 * treat missing and null alike. The legacy form rebuilds an argument list with the callback id in
 * front and the first object argument split out as options.
 */
#include "bridge/VNLInvokedUrlCommand.hpp"

#include "bridge/VNLArgumentError.hpp"

#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace varnel {

VNLInvokedUrlCommand::VNLInvokedUrlCommand(Json arguments, std::optional<std::string> callbackId,
                                           std::string className, std::string methodName)
    : m_arguments(std::move(arguments))
    , m_callbackId(std::move(callbackId))
    , m_className(std::move(className))
    , m_methodName(std::move(methodName))
{
}

std::optional<VNLInvokedUrlCommand> VNLInvokedUrlCommand::commandFromJson(const Json& entry, std::string* whyInvalid)
{
    auto invalid = [whyInvalid](const char* reason) -> std::optional<VNLInvokedUrlCommand> {
        if (whyInvalid)
            *whyInvalid = reason;
        return std::nullopt;
    };
    // A valid entry looks like ["cb1","Echo","echo",["hi"]]. A null first element is also accepted
    // and means the command has no callback.
    if (!entry.is_array() || entry.size() < 4)
        return invalid("a command must be an array of at least four elements");
    if (!entry[0].is_string() && !entry[0].is_null())
        return invalid("the callback identifier must be a string or null");
    if (!entry[1].is_string() || !entry[2].is_string())
        return invalid("the service and action must be strings");
    if (!entry[3].is_array())
        return invalid("the arguments must be an array");
    std::optional<std::string> callbackId;
    if (entry[0].is_string())
        callbackId = entry[0].get<std::string>();
    return VNLInvokedUrlCommand(entry[3], std::move(callbackId), entry[1].get<std::string>(),
                                entry[2].get<std::string>());
}

void VNLInvokedUrlCommand::legacyArguments(Json* arguments, std::optional<Json>* options) const
{
    // For arguments [1,{"a":2},3] and callback "c", the result is ["c",1,3] with options {"a":2}.
    // Only the first object is removed.
    Json array = m_arguments;
    for (auto it = array.begin(); it != array.end(); ++it) {
        if (it->is_object()) {
            if (options)
                *options = std::move(*it);
            array.erase(it);
            break;
        }
    }
    if (m_callbackId)
        array.insert(array.begin(), Json(*m_callbackId));
    if (arguments)
        *arguments = std::move(array);
}

const Json& VNLInvokedUrlCommand::argument(size_t index) const
{
    if (index >= m_arguments.size())
        throw VNLArgumentError(fmt::format("{}.{}: argument {} is missing", m_className, m_methodName, index));
    return m_arguments[index];
}

const Json* VNLInvokedUrlCommand::optionalArgument(size_t index) const
{
    // A missing index and a JSON null both count as absent.
    if (index >= m_arguments.size() || m_arguments[index].is_null())
        return nullptr;
    return &m_arguments[index];
}

void VNLInvokedUrlCommand::throwWrongKind(size_t index, const char* expected) const
{
    throw VNLArgumentError(fmt::format("{}.{}: argument {} must be {}", m_className, m_methodName, index, expected));
}

std::string VNLInvokedUrlCommand::stringArgument(size_t index) const
{
    const Json& value = argument(index);
    if (!value.is_string())
        throwWrongKind(index, "a string");
    return value.get<std::string>();
}

double VNLInvokedUrlCommand::numberArgument(size_t index) const
{
    const Json& value = argument(index);
    // Booleans are accepted as 1 and 0.
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (!value.is_number())
        throwWrongKind(index, "a number");
    return value.get<double>();
}

int64_t VNLInvokedUrlCommand::integerArgument(size_t index) const
{
    // Non-finite numbers and magnitudes of 9.2e18 or more are rejected; otherwise the value is
    // truncated toward zero, so 2.7 gives 2.
    const double number = numberArgument(index);
    if (!std::isfinite(number) || number >= 9.2e18 || number <= -9.2e18)
        throwWrongKind(index, "an integer in range");
    return static_cast<int64_t>(number);
}

bool VNLInvokedUrlCommand::booleanArgument(size_t index) const
{
    const Json& value = argument(index);
    if (value.is_boolean())
        return value.get<bool>();
    // Any non-zero number counts as true, while strings and other kinds are rejected.
    if (value.is_number())
        return value.get<double>() != 0;
    throwWrongKind(index, "a boolean");
}

const Json& VNLInvokedUrlCommand::dictionaryArgument(size_t index) const
{
    const Json& value = argument(index);
    if (!value.is_object())
        throwWrongKind(index, "an object");
    return value;
}

const Json& VNLInvokedUrlCommand::arrayArgument(size_t index) const
{
    const Json& value = argument(index);
    if (!value.is_array())
        throwWrongKind(index, "an array");
    return value;
}

std::optional<std::string> VNLInvokedUrlCommand::optionalString(size_t index) const
{
    // Absent or null yields no value, but a present value of the wrong kind still throws like the
    // required read.
    if (!optionalArgument(index))
        return std::nullopt;
    return stringArgument(index);
}

std::optional<double> VNLInvokedUrlCommand::optionalNumber(size_t index) const
{
    if (!optionalArgument(index))
        return std::nullopt;
    return numberArgument(index);
}

std::optional<bool> VNLInvokedUrlCommand::optionalBoolean(size_t index) const
{
    if (!optionalArgument(index))
        return std::nullopt;
    return booleanArgument(index);
}

} // namespace varnel
