#pragma once

#include "platform/UrlRequest.hpp"

#include <cstdint>
#include <string>

namespace varnel {

class VNLPluginContainer;

// The exec request channel and the whitelist gate for every request of the process.
// canInitWithRequest runs on loading threads; it posts command work to the main thread.
class VNLURLProtocol {
public:
    static void registerViewController(VNLPluginContainer* container);
    static void unregisterViewController(VNLPluginContainer* container);

    static bool canInitWithRequest(const platform::UrlRequest& request);
    static platform::UrlRequest canonicalRequestForRequest(const platform::UrlRequest& request) { return request; }
    static bool requestIsCacheEquivalent(const platform::UrlRequest&, const platform::UrlRequest&) { return false; }

    struct Answer {
        platform::UrlResponse response;
        std::string body;
    };
    // What startLoading answers for a request the handler took: blank 200 for an exec request,
    // 401 with the rejection text otherwise.
    static Answer startLoading(const platform::UrlRequest& request);
};

} // namespace varnel
