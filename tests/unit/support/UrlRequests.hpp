/*
 * Test helper that builds a platform::UrlRequest from a URL and method, with the method defaulting
 * to GET.
 */
#pragma once

#include "platform/UrlRequest.hpp"

#include <string>

namespace varnel::test {

inline platform::UrlRequest requestFor(std::string url, std::string method = "GET")
{
    platform::UrlRequest request;
    // The URL and method are taken by value, so they are moved into the request instead of copied
    // twice.
    request.url = std::move(url);
    request.method = std::move(method);
    return request;
}

} // namespace varnel::test
