// The entry point of every e2e binary: GTK needs a display, and the plugin classes are made known.
#include "plugins/BuiltinPlugins.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no display: run the e2e tests under xvfb-run -a\n");
        return 1;
    }
    varnel::registerBuiltinPlugins();
    return RUN_ALL_TESTS();
}
