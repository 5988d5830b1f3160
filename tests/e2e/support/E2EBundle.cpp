/*
 * Builds a throwaway app bundle for one test in a fresh temporary root: the fixture is copied to
 * root/bundle with the bridge script added as www/varnel.js, the settings and info patches are
 * merged into Varnel.plist and Info.plist, extra files are written, and an empty root/home is
 * made. The plist merges and file writes must follow the copy because they edit the copied
 * fixture. The destructor removes the whole root.
 */
#include "E2EBundle.hpp"

#include "platform/PropertyList.hpp"

#include <fstream>
#include <glib.h>
#include <stdexcept>

namespace varnel {

namespace fs = std::filesystem;

E2EBundle::E2EBundle()
    : E2EBundle(Options {})
{
}

E2EBundle::E2EBundle(const Options& options)
{
    makeRoot(options.folderPrefix);
    copyFixture();
    mergeInto("Varnel.plist", options.settings);
    mergeInto("Info.plist", options.info);
    writeFiles(options.files);
    fs::create_directories(m_root / "home");
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
E2EBundle::~E2EBundle()
{
    // m_root is the folder g_dir_make_tmp made for this object, never anything else.
    if (m_root.empty())
        return;
    std::error_code error;
    fs::remove_all(m_root, error);
}

std::string E2EBundle::path() const
{
    return (m_root / "bundle").string();
}

std::string E2EBundle::home() const
{
    return (m_root / "home").string();
}

std::string E2EBundle::webFolder() const
{
    return path() + "/www";
}

void E2EBundle::makeRoot(const std::string& folderPrefix)
{
    // g_dir_make_tmp replaces XXXXXX with random characters and returns null when it cannot make
    // the folder.
    gchar* made = g_dir_make_tmp((folderPrefix + "-XXXXXX").c_str(), nullptr);
    if (!made)
        throw std::runtime_error("could not make a temporary folder for the e2e bundle");
    m_root = made;
    g_free(made);
}

void E2EBundle::copyFixture() const
{
    fs::copy(VARNEL_E2E_BUNDLE, m_root / "bundle", fs::copy_options::recursive);
    // With default options copy_file throws if the fixture already holds www/varnel.js.
    fs::copy_file(VARNEL_BRIDGE_SCRIPT, m_root / "bundle" / "www" / "varnel.js");
}

// Nested dictionaries are merged key by key, so a patch can add one plugin to the Plugins mapping.
void E2EBundle::mergeInto(const std::string& plistName, const Json& patch) const
{
    // An empty patch leaves the plist unread and unwritten.
    if (patch.empty())
        return;
    const std::string plist = (m_root / "bundle" / plistName).string();
    auto contents = platform::PropertyList::readFile(plist).value();
    contents.merge_patch(patch);
    platform::PropertyList::writeFile(plist, contents);
}

void E2EBundle::writeFiles(const std::map<std::string, std::string>& files) const
{
    // Parent folders are not created, so a path into a folder the fixture lacks writes nothing.
    for (const auto& [relativePath, contents] : files)
        std::ofstream(m_root / "bundle" / relativePath, std::ios::binary) << contents;
}

} // namespace varnel
