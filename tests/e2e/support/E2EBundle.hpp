#pragma once

#include "platform/Json.hpp"

#include <filesystem>
#include <map>
#include <string>

namespace varnel {

// A copy of the e2e fixture bundle, with this tree's varnel.js beside the page, and an empty home, both in a
// temporary folder of its own that is removed with the object.
class E2EBundle {
public:
    struct Options {
        std::string folderPrefix = "varnel-e2e";
        Json settings = Json::object(); // merged into Varnel.plist
        Json info = Json::object(); // merged into Info.plist
        std::map<std::string, std::string> files = {}; // contents by path in the bundle
    };

    E2EBundle();
    explicit E2EBundle(const Options& options);
    ~E2EBundle();
    E2EBundle(const E2EBundle&) = delete;
    E2EBundle& operator=(const E2EBundle&) = delete;

    std::string path() const;
    std::string home() const;
    std::string webFolder() const;

private:
    void makeRoot(const std::string& folderPrefix);
    void copyFixture() const;
    void mergeInto(const std::string& plistName, const Json& patch) const;
    void writeFiles(const std::map<std::string, std::string>& files) const;

    std::filesystem::path m_root;
};

} // namespace varnel
