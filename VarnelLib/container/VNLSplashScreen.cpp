#include "container/VNLSplashScreen.hpp"

#include "container/VNLViewController.hpp"
#include "container/VNLViewControllerProvider.hpp"

namespace varnel {

VNLSplashScreen::VNLSplashScreen()
{
    registerAction("show", &VNLSplashScreen::show);
    registerAction("hide", &VNLSplashScreen::hide);
}

void VNLSplashScreen::show(const VNLInvokedUrlCommand&)
{
    showOrHide(true);
}

void VNLSplashScreen::hide(const VNLInvokedUrlCommand&)
{
    showOrHide(false);
}

void VNLSplashScreen::showOrHide(bool show)
{
    if (VNLViewController* target = container())
        target->setSplashScreenHidden(!show);
}

// The application delegate's container; a container run without the application shell (tests,
// embedders) has no delegate, and then the container that made this plugin is meant.
VNLViewController* VNLSplashScreen::container() const
{
    if (auto* provider = dynamic_cast<VNLViewControllerProvider*>(appDelegate()))
        return provider->viewController();
    return dynamic_cast<VNLViewController*>(viewController());
}

} // namespace varnel
