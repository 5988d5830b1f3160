#pragma once

#include <string>

namespace varnel::platform {

// Opens URLs outside the application, with the desktop's default handler for their scheme.
class ExternalOpener {
public:
    virtual ~ExternalOpener() = default;
    virtual bool canOpenURL(const std::string& url) = 0;
    virtual void openURL(const std::string& url) = 0;
};

// The desktop's handlers through GIO; no shell is involved.
class GioExternalOpener : public ExternalOpener {
public:
    bool canOpenURL(const std::string& url) override;
    void openURL(const std::string& url) override;
};

} // namespace varnel::platform
