#include "platform/SystemVersion.hpp"

#include "platform/Device.hpp"
#include "platform/Platform.hpp"

#include <cstdlib>

namespace varnel::platform {

namespace {

// The number at the front of text from position at, moving at past it and one separator.
long nextComponent(const std::string& text, size_t& at)
{
    long value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        value = value * 10 + (text[at++] - '0');
    while (at < text.size() && (text[at] < '0' || text[at] > '9'))
        ++at;
    return value;
}

} // namespace

int SystemVersion::compare(const std::string& a, const std::string& b)
{
    size_t atA = 0;
    size_t atB = 0;
    while (atA < a.size() || atB < b.size()) {
        const long left = nextComponent(a, atA);
        const long right = nextComponent(b, atB);
        if (left != right)
            return left < right ? -1 : 1;
    }
    return 0;
}

bool SystemVersion::isBelow(const std::string& version)
{
    return compare(Platform::current().device().systemVersion(), version) < 0;
}

} // namespace varnel::platform
