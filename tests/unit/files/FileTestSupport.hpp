#pragma once

#include "platform/Json.hpp"
#include "support/TestBed.hpp"

#include <filesystem>
#include <string>

namespace varnel::test {

// One answer of the File plugin as the page receives it.
struct FileAnswer {
    int status = -1;
    Json message;
};

// A test bed whose home holds the Documents and tmp folders of the File plugin, plus a folder
// "outside" beside them that no action may reach.
class FileBed {
public:
    FileBed();

    FileAnswer call(const std::string& action, const Json& arguments);

    std::string docs() const { return m_docs; }
    std::string tmp() const { return m_tmp; }
    std::string outside() const { return m_outside; }
    std::string doc(const std::string& relative) const { return m_docs + "/" + relative; }
    TestBed& bed() { return m_bed; }

    static void writeFile(const std::filesystem::path& path, const std::string& contents);
    static std::string readFile(const std::filesystem::path& path);

private:
    TestBed m_bed;
    std::string m_docs;
    std::string m_tmp;
    std::string m_outside;
};

} // namespace varnel::test
