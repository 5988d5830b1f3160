#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnel::platform {

// One message dialog: a title, an optional message and buttons in order. Texts are plain text.
struct AlertRequest {
    std::string title;
    std::optional<std::string> message;
    std::vector<std::string> buttons;
};

// Shows message dialogs. Any number may be open at once; each reports the index of its pressed
// button (0 for the first) to its own handler, once, and then closes. Main thread only.
class Alerts {
public:
    using ButtonHandler = std::function<void(size_t buttonIndex)>;

    virtual ~Alerts() = default;
    virtual void show(const AlertRequest& request, ButtonHandler onButton) = 0;
};

} // namespace varnel::platform
