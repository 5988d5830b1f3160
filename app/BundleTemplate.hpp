#pragma once

#include <string>

namespace varnel {

// The files of a new application bundle, as "varnel create" writes them.
class BundleTemplate {
public:
    static std::string infoPlist(const std::string& identifier, const std::string& displayName);
    static std::string varnelPlist();
    static std::string indexHtml();
    static std::string varnelJs();
};

} // namespace varnel
