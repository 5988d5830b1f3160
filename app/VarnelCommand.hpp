#pragma once

#include <optional>
#include <string>
#include <vector>

namespace varnel {

// The varnel command: "run" starts the application shell on a bundle, "create" writes a new one.
class VarnelCommand {
public:
    struct RunOptions {
        std::string bundle;
        std::string home;
        std::optional<std::string> openUrl;
        std::optional<std::string> screenshot;
        std::optional<int> orientation; // the simulated device's, 1 to 4
        std::optional<bool> tablet;     // the simulated device's idiom
        bool simulate = false;
        bool debug = false;
    };

    static int main(int argc, char** argv);
    static int run(const RunOptions& options);
    static int create(const std::string& directory);

private:
    static std::optional<RunOptions> parseRunOptions(const std::vector<std::string>& arguments);
    static std::string webExtensionDirectory();
};

} // namespace varnel
