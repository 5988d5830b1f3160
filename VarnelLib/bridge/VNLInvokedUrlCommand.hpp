#pragma once

#include "platform/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace varnel {

// One command as the page sent it: callback identifier, service, action and arguments.
class VNLInvokedUrlCommand {
public:
    VNLInvokedUrlCommand(Json arguments, std::optional<std::string> callbackId, std::string className,
                         std::string methodName);

    // Nothing when the entry is not an array of at least four elements whose callback
    // identifier is a string or null, whose service and action are strings and whose
    // arguments are an array; the reason is given back when asked for.
    static std::optional<VNLInvokedUrlCommand> commandFromJson(const Json& entry, std::string* whyInvalid = nullptr);

    const Json& arguments() const { return m_arguments; }
    Json& arguments() { return m_arguments; }
    const std::optional<std::string>& callbackId() const { return m_callbackId; }
    const std::string& className() const { return m_className; }
    const std::string& methodName() const { return m_methodName; }

    // The argument pair of the older calling form: the arguments with the callback identifier
    // in front and the first dictionary taken out into the options place.
    void legacyArguments(Json* arguments, std::optional<Json>* options) const;

    // Typed reads by position. Each throws VNLArgumentError when the argument is missing or of
    // another kind; the optional forms answer nothing for a missing or null argument.
    size_t argumentCount() const { return m_arguments.size(); }
    const Json& argument(size_t index) const;
    const Json* optionalArgument(size_t index) const;
    std::string stringArgument(size_t index) const;
    double numberArgument(size_t index) const;
    int64_t integerArgument(size_t index) const;
    bool booleanArgument(size_t index) const;
    const Json& dictionaryArgument(size_t index) const;
    const Json& arrayArgument(size_t index) const;
    std::optional<std::string> optionalString(size_t index) const;
    std::optional<double> optionalNumber(size_t index) const;
    std::optional<bool> optionalBoolean(size_t index) const;

private:
    [[noreturn]] void throwWrongKind(size_t index, const char* expected) const;

    Json m_arguments;
    std::optional<std::string> m_callbackId;
    std::string m_className;
    std::string m_methodName;
};

} // namespace varnel
