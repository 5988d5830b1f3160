#pragma once

#include <string>

namespace varnel::platform {

// The one full-screen web view of a container. Main thread only.
class WebView {
public:
    virtual ~WebView() = default;

    // Evaluates script in the page and waits for its value as text: a string as it is, a
    // number or boolean in its text form, and empty text for undefined, null or an error.
    virtual std::string stringByEvaluatingJavaScript(const std::string& script) = 0;
};

} // namespace varnel::platform
