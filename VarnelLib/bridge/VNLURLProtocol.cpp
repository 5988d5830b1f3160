/*
 * Routes every request the process loads through one handler. An exec request is read for its vc
 * identity, cmds batch and rc request number, and the work is posted to the main thread, where the
 * container is looked up again. Any other request with a web scheme is taken only when the shared
 * whitelist rejects it, so that startLoading can answer 401. A mutex-guarded registry maps
 * identities to containers and holds the handler and the whitelist copied at the first
 * registration.
 */
#include "bridge/VNLURLProtocol.hpp"

#include "bridge/VNLCommandQueue.hpp"
#include "bridge/VNLHTTPURLResponse.hpp"
#include "bridge/VNLPluginContainer.hpp"
#include "bridge/VNLWhitelist.hpp"
#include "platform/RunLoop.hpp"
#include "platform/VNLLog.hpp"

#include <cctype>
#include <charconv>
#include <glib.h>
#include <mutex>
#include <unordered_map>

namespace varnel {

namespace {

// Compared with the parsed path exactly, whatever the scheme or host; a query string is not part
// of the path.
const char* const kExecPath = "/!qix_exec";

class ChannelProtocol : public platform::UrlProtocol {
public:
    bool canInitWithRequest(const platform::UrlRequest& request) override
    {
        return VNLURLProtocol::canInitWithRequest(request);
    }
    platform::UrlProtocolAnswer startLoading(const platform::UrlRequest& request) override
    {
        return VNLURLProtocol::startLoading(request);
    }
};

struct Registry {
    std::mutex mutex;
    bool made = false;
    std::unordered_map<uint64_t, VNLPluginContainer*> controllers;
    std::shared_ptr<const VNLWhitelist> whitelist;
    std::shared_ptr<ChannelProtocol> protocol;
};

Registry& registry()
{
    static Registry* state = new Registry; // never destroyed: loading threads may outlive main
    return *state;
}

// The container of a live identity; main thread only, so that it cannot be torn down meanwhile.
VNLPluginContainer* liveContainer(uint64_t identity)
{
    auto& state = registry();
    std::lock_guard lock(state.mutex);
    auto found = state.controllers.find(identity);
    return found == state.controllers.end() ? nullptr : found->second;
}

struct ParsedUrl {
    std::string scheme; // lower case, as every loader reads it
    std::string path;
};

// The scheme and path are copied into strings before g_uri_unref frees them. A URL GLib cannot
// parse gives nothing, so it is neither an exec request nor judged by the whitelist.
std::optional<ParsedUrl> parseUrl(const std::string& url)
{
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri)
        return std::nullopt;
    ParsedUrl parsed { g_uri_get_scheme(uri), g_uri_get_path(uri) };
    g_uri_unref(uri);
    return parsed;
}

// Reads a decimal integer as the page writes it: leading blanks, an optional sign, digits.
std::optional<int64_t> leadingInteger(const std::string& text)
{
    // Example: " +42abc" reads as 42, since from_chars stops at the first non-digit and the rest
    // is ignored; "abc", or a value beyond the int64_t range, gives nothing.
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    if (at < text.size() && text[at] == '+')
        ++at;
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (error != std::errc())
        return std::nullopt;
    return value;
}

// The identity is unsigned; a page that got it through a signed format sends it negative.
std::optional<uint64_t> parseIdentity(const std::string& text)
{
    // Example: "-1" fails as unsigned, then reads as signed -1 and is cast to
    // 18446744073709551615. Either reading must use the whole text, so "12x" or " 12" give
    // nothing.
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size())
        return value;
    int64_t signedValue = 0;
    auto [signedEnd, signedError] = std::from_chars(text.data(), text.data() + text.size(), signedValue);
    if (signedError == std::errc() && signedEnd == text.data() + text.size())
        return static_cast<uint64_t>(signedValue);
    return std::nullopt;
}

bool takeExecRequest(const platform::UrlRequest& request)
{
    const auto vc = request.header("vc");
    if (!vc) {
        VNLLog("!varnel request missing vc header");
        return false;
    }
    const auto identity = parseIdentity(*vc);
    // An identity that is malformed or not registered leaves the request untaken.
    if (!identity || !VNLURLProtocol::isRegistered(*identity))
        return false;

    const auto cmds = request.header("cmds");
    const auto rc = request.header("rc");
    if (!rc) {
        VNLLog("!varnel request missing rc header");
        return false;
    }
    const uint64_t id = *identity;
    // A request carrying commands only hands the batch on and is not taken. The main-thread task
    // looks the container up again, so a container unregistered meanwhile is skipped.
    if (cmds && !cmds->empty()) {
        platform::RunLoop::postToMain([id, batch = *cmds] {
            if (auto* container = liveContainer(id))
                container->commandQueue()->enqueCommandBatch(batch);
        });
        return false;
    }
    // An rc value that cannot be read counts as request 0.
    const int64_t requestId = leadingInteger(*rc).value_or(0);
    platform::RunLoop::postToMain([id, requestId] {
        if (auto* container = liveContainer(id))
            container->commandQueue()->maybeFetchCommandsFromJs(requestId);
    });
    // True makes the loader call startLoading, which answers this exec request with a blank
    // response.
    return true;
}

} // namespace

void VNLURLProtocol::registerViewController(VNLPluginContainer* container)
{
    auto& state = registry();
    bool first = false;
    {
        std::lock_guard lock(state.mutex);
        if (!state.made) {
            state.made = true;
            first = true;
            state.controllers.reserve(8);
            // A copy, so that it outlives the container that supplied it.
            if (const VNLWhitelist* whitelist = container->whitelist())
                state.whitelist = std::make_shared<const VNLWhitelist>(*whitelist);
            state.protocol = std::make_shared<ChannelProtocol>();
        }
        state.controllers[container->identity()] = container;
    }
    // Only the first registration installs the handler, after the lock is released; containers
    // registered later are judged by the whitelist copied from the first one.
    if (!first)
        return;
    platform::UrlLoading::registerProtocol(state.protocol);
    // With no whitelist, canInitWithRequest takes no ordinary request, so all of them load
    // unchecked.
    if (!whitelist())
        VNLLog("WARNING: NO whitelist has been set in VNLURLProtocol.");
}

void VNLURLProtocol::unregisterViewController(VNLPluginContainer* container)
{
    auto& state = registry();
    std::lock_guard lock(state.mutex);
    auto found = state.controllers.find(container->identity());
    // The pointer comparison stops an older container from removing a newer one that reused its
    // identity.
    if (found != state.controllers.end() && found->second == container)
        state.controllers.erase(found);
}

bool VNLURLProtocol::isRegistered(uint64_t identity)
{
    auto& state = registry();
    std::lock_guard lock(state.mutex);
    return state.controllers.contains(identity);
}

std::shared_ptr<const VNLWhitelist> VNLURLProtocol::whitelist()
{
    auto& state = registry();
    std::lock_guard lock(state.mutex);
    return state.whitelist;
}

bool VNLURLProtocol::canInitWithRequest(const platform::UrlRequest& request)
{
    const auto url = parseUrl(request.url);
    if (url && url->path == kExecPath)
        return takeExecRequest(request);

    const auto gate = whitelist();
    // Schemes other than http, https, ftp and ftps are never taken here.
    if (!gate || !url || !gate->schemeIsAllowed(url->scheme))
        return false;
    // True, taking the request, means the whitelist rejected it; startLoading then answers 401
    // with the rejection text.
    return !gate->URLIsAllowed(request.url);
}

VNLURLProtocol::Answer VNLURLProtocol::startLoading(const platform::UrlRequest& request)
{
    Answer answer;
    const auto url = parseUrl(request.url);
    if (url && url->path == kExecPath) {
        answer.response = VNLHTTPURLResponse::initWithBlankResponse(request.url);
    } else {
        answer.response = VNLHTTPURLResponse::initWithUnauthorizedURL(request.url);
        answer.body = VNLWhitelist::errorStringForURL(request.url);
    }
    answer.allowedInCache = false;
    return answer;
}

void VNLURLProtocol::resetForTesting()
{
    auto& state = registry();
    std::shared_ptr<ChannelProtocol> protocol;
    {
        std::lock_guard lock(state.mutex);
        state.made = false;
        state.controllers.clear();
        state.whitelist.reset();
        // The handler is moved out under the lock and unregistered after the lock is released.
        protocol = std::move(state.protocol);
    }
    if (protocol)
        platform::UrlLoading::unregisterProtocol(protocol);
}

} // namespace varnel
