/*
 * Declares the recording test plugin: overrides of the plugin lifecycle hooks, one method per
 * registered action in either the current or the legacy signature, static instance counters, and
 * public fields that tests read directly after dispatch.
 */
#pragma once

#include "bridge/VNLPlugin.hpp"

#include <optional>
#include <string>
#include <vector>

namespace varnel::test {

// A plugin that records how it was called, for the bridge tests.
class TestRecorder : public VNLPlugin {
public:
    TestRecorder();
    ~TestRecorder() override;

    void initWithWebView(platform::WebView* webView) override;
    // A reset only bumps the counter.
    void onReset() override { ++resets; }
    void handleOpenURL(const platform::Notification& notification) override;

    void current(const VNLInvokedUrlCommand& command);
    void both(const VNLInvokedUrlCommand& command);
    // Legacy actions receive arguments and optional options as mutable Json references instead of
    // a command object.
    void bothLegacy(Json& arguments, std::optional<Json>& options);
    void legacy(Json& arguments, std::optional<Json>& options);
    void throwing(const VNLInvokedUrlCommand& command);
    void needsString(const VNLInvokedUrlCommand& command);
    void evalDuring(const VNLInvokedUrlCommand& command);

    static void registerClasses();
    // Process-wide counters defined in TestRecorder.cpp.
    static int instances;
    static int destroyed;

    std::vector<std::string> calls;
    Json lastArguments;
    std::optional<Json> lastOptions;
    // Set by initWithWebView.
    bool hadSettingsDuringInit = false;
    int resets = 0;
    int openURLs = 0;
};

} // namespace varnel::test
