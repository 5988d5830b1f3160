/*
 * Looks up a header by name ignoring ASCII letter case; with duplicate names the earliest pair
 * wins.
 */
#include "platform/UrlRequest.hpp"

#include <strings.h>

namespace varnel::platform {

std::optional<std::string> findHeader(const HeaderList& headers, std::string_view name)
{
    for (const auto& [key, value] : headers)
        if (key.size() == name.size() && ::strncasecmp(key.data(), name.data(), name.size()) == 0)
            return value;
    return std::nullopt;
}

} // namespace varnel::platform
