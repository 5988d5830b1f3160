#pragma once

#include "container/VNLViewController.hpp"
#include "platform/Platform.hpp"
#include "platform/ScriptedWebView.hpp"

#include <memory>
#include <string>

namespace varnel::test {

std::string fixturePath(const std::string& relative);

// A temporary application home, removed with the object.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// A platform on a fixture bundle (or a bundle at an absolute path) with a fresh home, and a container on a scripted web view.
class TestBed {
public:
    explicit TestBed(const std::string& bundle = "bundles/basic");
    ~TestBed();

    platform::Platform& platform() { return *m_platform; }
    VNLViewController& container() { return *m_container; }
    platform::ScriptedWebView& webView() { return *m_webView; }
    const std::string& home() const { return m_home.path(); }

    // Runs a batch through the queue, as the exec channel would.
    void run(const std::string& batch);

private:
    TemporaryFolder m_home;
    std::unique_ptr<platform::Platform> m_platform;
    platform::ScriptedWebView* m_webView;
    std::unique_ptr<VNLViewController> m_container;
};

} // namespace varnel::test
