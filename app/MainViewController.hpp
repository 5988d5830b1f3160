#pragma once

#include "container/VNLViewController.hpp"

namespace varnel {

// The application's own container.
class MainViewController : public VNLViewController {
public:
    using VNLViewController::VNLViewController;

    void webViewDidFinishLoad() override;
    // How many page loads have finished (the command waits on it for screenshots).
    int finishedLoads() const { return m_finishedLoads; }

private:
    int m_finishedLoads = 0;
};

} // namespace varnel
