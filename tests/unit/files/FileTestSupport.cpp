/*
 * Sets up a File plugin test bed and reads its answers. The constructor takes the Documents and
 * tmp folders from the bed's platform home and creates the outside folder. call sends one File
 * command and splits the single callback line into status and message. The static helpers write
 * and read whole files as raw bytes.
 */
#include "files/FileTestSupport.hpp"

#include "platform/AppHome.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace varnel::test {

FileBed::FileBed()
{
    m_docs = m_bed.platform().home().documents();
    m_tmp = m_bed.platform().home().tmp();
    m_outside = m_bed.home() + "/outside";
    std::filesystem::create_directories(m_outside);
}

FileAnswer FileBed::call(const std::string& action, const Json& arguments)
{
    // Counting lines before the run lets the check below require exactly one new delivery, so an
    // action that answers twice or never fails here.
    const size_t before = m_bed.webView().evaluated().size();
    m_bed.run(Json::array({ Json::array({ "f1", "File", action, arguments }) }).dump());
    const auto& lines = m_bed.webView().evaluated();
    EXPECT_EQ(lines.size(), before + 1) << action << " answers once";
    if (lines.size() != before + 1)
        return {};
    const std::string prefix = "varnel.require('varnel/exec').nativeCallback('f1',";
    const std::string& line = lines.back();
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 3), ",0)") << line;
    // The body is "status,message" and is split at its first comma, since the status holds none:
    // "1,{\"a\":2}" gives status 1 and message {"a":2}.
    const std::string body = line.substr(prefix.size(), line.size() - prefix.size() - 3);
    const auto comma = body.find(',');
    return { std::stoi(body.substr(0, comma)), Json::parse(body.substr(comma + 1)) };
}

void FileBed::writeFile(const std::filesystem::path& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

std::string FileBed::readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace varnel::test
