#pragma once

#include "bridge/VNLPlugin.hpp"

namespace varnel {

class VNLViewController;

// Lets the page show and hide the splash screen again. Sends no results.
class VNLSplashScreen : public VNLPlugin {
public:
    VNLSplashScreen();
    void show(const VNLInvokedUrlCommand& command);
    void hide(const VNLInvokedUrlCommand& command);

private:
    void showOrHide(bool show);
    VNLViewController* container() const;
};

} // namespace varnel
