#pragma once

#include "platform/UrlLoading.hpp"
#include "platform/UrlRequest.hpp"

#include <cstdint>
#include <string>

namespace varnel {

class VNLPluginContainer;
class VNLWhitelist;

// The exec request channel and the whitelist gate for every request of the process.
// canInitWithRequest runs on loading threads; it posts command work to the main thread.
class VNLURLProtocol {
public:
    // Main thread. The first registration installs the handler in platform::UrlLoading and
    // keeps a copy of that container's whitelist for every later request.
    static void registerViewController(VNLPluginContainer* container);
    static void unregisterViewController(VNLPluginContainer* container);

    static bool canInitWithRequest(const platform::UrlRequest& request);
    static platform::UrlRequest canonicalRequestForRequest(const platform::UrlRequest& request) { return request; }
    static bool requestIsCacheEquivalent(const platform::UrlRequest&, const platform::UrlRequest&) { return false; }
    static void registerURLProtocol() { }
    static void registerQXHttpURLProtocol() { }

    // What startLoading answers for a request the handler took: blank 200 for an exec request,
    // 401 with the rejection text otherwise; never to be cached.
    using Answer = platform::UrlProtocolAnswer;
    static Answer startLoading(const platform::UrlRequest& request);
    static void stopLoading(const platform::UrlRequest&) { }

    // The whitelist every request is judged by; null before the first registration.
    static std::shared_ptr<const VNLWhitelist> whitelist();
    static bool isRegistered(uint64_t identity);

    // Tests only: forgets every registration and the whitelist, and removes the handler, so that
    // the next registration is the first again.
    static void resetForTesting();
};

} // namespace varnel
