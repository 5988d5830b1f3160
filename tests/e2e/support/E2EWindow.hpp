#pragma once

#include <gtk/gtk.h>

namespace varnel {

// An offscreen window of 400x600 for one web view; destroyed with the object.
class E2EWindow {
public:
    E2EWindow();
    ~E2EWindow();
    E2EWindow(const E2EWindow&) = delete;
    E2EWindow& operator=(const E2EWindow&) = delete;

    void show(GtkWidget* content);

private:
    GtkWidget* m_window;
};

} // namespace varnel
