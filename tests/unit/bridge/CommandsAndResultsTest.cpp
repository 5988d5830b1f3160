/*
 * Tests command parsing and plugin results without a container. VNLInvokedUrlCommand is built from
 * a four-element JSON array and read through typed accessors that throw std::runtime_error for
 * missing or wrongly typed arguments. VNLPluginResult factories choose the message kind, and
 * toJSONString, the older callback strings and the verbose flag are checked by their output and
 * log lines.
 */
#include "bridge/VNLInvokedUrlCommand.hpp"
#include "bridge/VNLPluginResult.hpp"
#include "platform/VNLLog.hpp"

#include <gtest/gtest.h>

namespace varnel {
namespace {

VNLInvokedUrlCommand parse(const char* text)
{
    // Meant only for text expected to parse; the EXPECT names the text when it does not.
    auto command = VNLInvokedUrlCommand::commandFromJson(Json::parse(text));
    EXPECT_TRUE(command.has_value()) << text;
    return *command;
}

TEST(InvokedUrlCommand, ReadsTheFourElementsByIndex)
{
    auto command = parse(R"(["cb1","Device","getDeviceInfo",[]])");
    EXPECT_EQ(command.callbackId(), "cb1");
    EXPECT_EQ(command.className(), "Device");
    EXPECT_EQ(command.methodName(), "getDeviceInfo");
    EXPECT_EQ(command.arguments(), Json::array());

    // A null callback id is accepted and reads as no value.
    auto anonymous = parse(R"([null,"Logger","logLevel",["INFO","OK"]])");
    EXPECT_FALSE(anonymous.callbackId().has_value());
    EXPECT_EQ(anonymous.arguments(), Json::parse(R"(["INFO","OK"])"));
}

TEST(InvokedUrlCommand, RejectsMalformedEntriesWithAReason)
{
    // Each text breaks one rule: not an array, three elements, numeric callback, numeric service,
    // null action, object arguments. Each must yield no command and a non-empty reason.
    for (const char* text : { R"("x")", R"(["cb","S","a"])", R"([1,"S","a",[]])", R"(["cb",2,"a",[]])",
                              R"(["cb","S",null,[]])", R"(["cb","S","a",{}])" }) {
        std::string why;
        EXPECT_FALSE(VNLInvokedUrlCommand::commandFromJson(Json::parse(text), &why).has_value()) << text;
        EXPECT_FALSE(why.empty()) << text;
    }
}

TEST(InvokedUrlCommand, LegacyArgumentsTakeTheFirstDictionaryAndPutTheCallbackInFront)
{
    Json arguments;
    std::optional<Json> options;
    // The first object in the arguments becomes the options and is removed, and the callback id
    // goes in front: [5,{"a":1},"x"] gives ["cb7",5,"x"] and {"a":1}.
    parse(R"(["cb7","Echo","echo",[5,{"a":1},"x"]])").legacyArguments(&arguments, &options);
    EXPECT_EQ(arguments, Json::parse(R"(["cb7",5,"x"])"));
    EXPECT_EQ(options, Json::parse(R"({"a":1})"));

    // With two objects only the first becomes options; the second stays an argument.
    parse(R"(["cb8","S","a",[{"a":1},{"b":2}]])").legacyArguments(&arguments, &options);
    EXPECT_EQ(arguments, Json::parse(R"(["cb8",{"b":2}])"));
    EXPECT_EQ(options, Json::parse(R"({"a":1})"));

    std::optional<Json> untouched;
    // With no callback id nothing is put in front, and with no object the options stay unset.
    parse(R"([null,"S","a",[1,"two"]])").legacyArguments(&arguments, &untouched);
    EXPECT_EQ(arguments, Json::parse(R"([1,"two"])"));
    EXPECT_FALSE(untouched.has_value());
}

TEST(InvokedUrlCommand, TypedReadsRefuseMissingAndWrongKinds)
{
    auto command = parse(R"(["cb","S","a",["text",3.5,true,{"k":1},[1],null]])");
    EXPECT_EQ(command.stringArgument(0), "text");
    EXPECT_DOUBLE_EQ(command.numberArgument(1), 3.5);
    // integerArgument truncates 3.5 to 3.
    EXPECT_EQ(command.integerArgument(1), 3);
    EXPECT_TRUE(command.booleanArgument(2));
    EXPECT_EQ(command.dictionaryArgument(3)["k"], 1);
    EXPECT_EQ(command.arrayArgument(4).size(), 1u);
    // Optional reads give no value for a JSON null and for an index past the end, while
    // argument(6) below throws for the same kind of missing index.
    EXPECT_FALSE(command.optionalString(5).has_value());
    EXPECT_FALSE(command.optionalNumber(9).has_value());
    EXPECT_THROW(command.stringArgument(1), std::runtime_error);
    EXPECT_THROW(command.numberArgument(0), std::runtime_error);
    EXPECT_THROW(command.dictionaryArgument(4), std::runtime_error);
    EXPECT_THROW(command.argument(6), std::runtime_error);
    // Optional reads still throw when the value is present but of the wrong kind.
    EXPECT_THROW(command.optionalString(1), std::runtime_error);
}

TEST(PluginResult, FactoriesStoreTheirMessageKinds)
{
    struct Case {
        VNLPluginResult result;
        const char* json;
    };
    // resultWithStatus alone takes its message from the status table, so 6 gives IO error; a
    // default-built result has status 0 and a null message.
    const Case cases[] = {
        { VNLPluginResult::resultWithStatus(VNLStatusOK), R"({"status":1,"message":"OK","keepCallback":false})" },
        { VNLPluginResult::resultWithStatus(VNLStatusIOError), R"({"status":6,"message":"IO error","keepCallback":false})" },
        { VNLPluginResult::resultWithStatusMessageAsString(1, "hi"), R"({"status":1,"message":"hi","keepCallback":false})" },
        { VNLPluginResult::resultWithStatusMessageAsString(1, std::nullopt), R"({"status":1,"message":null,"keepCallback":false})" },
        { VNLPluginResult::resultWithStatusMessageAsArray(1, Json::parse("[1,\"a\"]")), R"({"status":1,"message":[1,"a"],"keepCallback":false})" },
        { VNLPluginResult::resultWithStatusMessageAsInt(1, -7), R"({"status":1,"message":-7,"keepCallback":false})" },
        { VNLPluginResult::resultWithStatusMessageAsDouble(1, 2.5), R"({"status":1,"message":2.5,"keepCallback":false})" },
        { VNLPluginResult::resultWithStatusMessageAsDictionary(1, Json::parse(R"({"a":1})")), R"({"status":1,"message":{"a":1},"keepCallback":false})" },
        { VNLPluginResult::resultWithStatusMessageToErrorObject(9, 3), R"({"status":9,"message":{"code":3},"keepCallback":false})" },
        { VNLPluginResult(), R"({"status":0,"message":null,"keepCallback":false})" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Json::parse(c.result.toJSONString()), Json::parse(c.json)) << c.json;
}

TEST(PluginResult, StatusTableAndKeepCallback)
{
    EXPECT_STREQ(org_ostrel_varnel_CommandStatusMsgs[0], "No result");
    EXPECT_STREQ(org_ostrel_varnel_CommandStatusMsgs[5], "Malformed url");
    EXPECT_STREQ(org_ostrel_varnel_CommandStatusMsgs[9], "Error");
    auto result = VNLPluginResult::resultWithStatus(VNLStatusOK);
    result.setKeepCallbackAsBool(true);
    EXPECT_EQ(Json::parse(result.toJSONString())["keepCallback"], true);

    LogCapture log;
    // A status outside the table is turned into VNLStatusError and logged once.
    EXPECT_EQ(VNLPluginResult::resultWithStatus(42).status(), VNLStatusError);
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(PluginResult, OlderCallbackLines)
{
    auto result = VNLPluginResult::resultWithStatus(VNLStatusOK);
    const std::string json = result.toJSONString();
    EXPECT_EQ(result.toSuccessCallbackString("cb2"), "varnel.callbackSuccess('cb2'," + json + ");");
    EXPECT_EQ(result.toErrorCallbackString("cb2"), "varnel.callbackError('cb2'," + json + ");");
    // The quote in the callback id is escaped as \' because the id sits inside a single-quoted
    // JavaScript string.
    EXPECT_EQ(result.toSuccessCallbackString("it's"), "varnel.callbackSuccess('it\\'s'," + json + ");");
}

TEST(PluginResult, VerboseFlagLogsWhatIsProduced)
{
    LogCapture log;
    auto result = VNLPluginResult::resultWithStatus(VNLStatusOK);
    result.toSuccessCallbackString("a");
    EXPECT_TRUE(log.lines().empty());
    VNLPluginResult::setVerbose(true);
    result.toSuccessCallbackString("a");
    result.toErrorCallbackString("a");
    // The verbose flag is static and shared, so it is turned back off before later tests run.
    VNLPluginResult::setVerbose(false);
    EXPECT_TRUE(VNLPluginResult::isVerbose() == false);
    // In verbose mode each callback-string call logs the JSON and then its own line, so two calls
    // give two JSON lines.
    EXPECT_EQ(log.count("PluginResult:toJSONString - {"), 2u);
    EXPECT_EQ(log.count("PluginResult toSuccessCallbackString: varnel.callbackSuccess('a',"), 1u);
    EXPECT_EQ(log.count("PluginResult toErrorCallbackString: varnel.callbackError('a',"), 1u);
}

} // namespace
} // namespace varnel
