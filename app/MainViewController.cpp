/*
 * After each page load, the application's container does four things in order. It defines a global
 * invokeString from the launch URL when there is one. It paints the web view's background black.
 * It runs the base class's handling. Last, it counts the finished load.
 */
#include "MainViewController.hpp"

#include "AppDelegate.hpp"
#include "platform/VNLLog.hpp"
#include "platform/WebView.hpp"

namespace varnel {

void MainViewController::webViewDidFinishLoad()
{
    if (invokeString() && webView()) {
        VNLLog("DEPRECATED: window.invokeString - use the window.handleOpenURL(url) function instead, which is always "
               "called when the app is launched through a custom scheme url.");
        webView()->stringByEvaluatingJavaScript("var invokeString = " + AppDelegate::quotedScriptString(*invokeString())
                                                + ";");
    }
    if (webView())
        webView()->setBackgroundColor(0, 0, 0);
    VNLViewController::webViewDidFinishLoad();
    // The count is raised only after the base handling, so anyone waiting on finishedLoads sees
    // the load after that work is done.
    ++m_finishedLoads;
}

} // namespace varnel
