// The page's echo round trip through the whole bridge (exec request, queue, plugin, result line)
// beside the web engine's floor measured the same way in the same web view: a bare request to
// the scheme handler that posts one bare evaluation per item to the main thread. Latency is one
// command at a time; throughput is a batch of commands queued in one turn of the page. Runs under
// xvfb; prints its figures and ratios. A plain harness: the measurement loop lives in the page
// and the GTK main loop must keep turning, which does not suit Google Benchmark's loop.
#include "container/VNLAppSchemeRequest.hpp"
#include "container/VNLViewController.hpp"
#include "platform/Platform.hpp"
#include "platform/PropertyList.hpp"
#include "platform/RunLoop.hpp"
#include "platform/linux/WebKitWebView.hpp"
#include "plugins/BuiltinPlugins.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gtk/gtk.h>

namespace {

namespace fs = std::filesystem;
using namespace varnel;

// Paths that the scheme handler below answers itself rather than passing them on: the floor
// requests, and the final report carrying the figures.
constexpr const char* kFloorPath = "/!bench_floor";
constexpr const char* kDonePath = "/!bench_done";

// The page's side of the bench. floorRequest sets floorLeft to the count and sends one request,
// and the promise resolves on the count-th floorAck. echoBatch queues count echoes in one turn and
// resolves when the last succeeds. runBench warms up both paths, then records for each round the
// milliseconds per single round trip and per batched item, and sends the result JSON in the query
// of a /!bench_done request.
constexpr const char* kPage = R"(<!DOCTYPE html>
<html><head><script src="varnel.js"></script><script>
var floorLeft = 0, floorDone = null;
function floorAck() {
    if (--floorLeft === 0) { var done = floorDone; floorDone = null; done(); }
}
function floorRequest(count) {
    return new Promise(function (resolve) {
        floorLeft = count;
        floorDone = resolve;
        var request = new XMLHttpRequest();
        request.open('GET', '/!bench_floor?n=' + count, true);
        request.send(null);
    });
}
function echoOnce() {
    return new Promise(function (resolve, reject) { varnel.echo('ping', resolve, reject); });
}
function echoBatch(count) {
    return new Promise(function (resolve, reject) {
        var left = count;
        for (var i = 0; i < count; i++) {
            varnel.echo('ping', function () { if (--left === 0) resolve(); }, reject);
        }
    });
}
async function timed(step, times) {
    var start = performance.now();
    for (var i = 0; i < times; i++) { await step(); }
    return performance.now() - start;
}
async function runBench(config) {
    await timed(echoOnce, config.warmup);
    await timed(function () { return floorRequest(1); }, config.warmup);
    var result = { echoLatency: [], floorLatency: [], echoBatch: [], floorBatch: [] };
    for (var round = 0; round < config.rounds; round++) {
        result.echoLatency.push(await timed(echoOnce, config.singles) / config.singles);
        result.floorLatency.push(await timed(function () { return floorRequest(1); }, config.singles) / config.singles);
        var commands = config.batches * config.batch;
        result.echoBatch.push(await timed(function () { return echoBatch(config.batch); }, config.batches) / commands);
        result.floorBatch.push(await timed(function () { return floorRequest(config.batch); }, config.batches) / commands);
    }
    var report = new XMLHttpRequest();
    report.open('GET', '/!bench_done?r=' + encodeURIComponent(JSON.stringify(result)), true);
    report.send(null);
}
</script></head><body>bench</body></html>)";

// With these defaults each path gets 200 warm-up trips, then 7 rounds. Each round has 500 single
// trips and 5 batches of 1000, which is 5000 batched items per path per round.
struct Config {
    int warmup = 200;
    int rounds = 7;
    int singles = 500;
    int batch = 1000;
    int batches = 5;
};

// Gives the value of `key` in the URL's query, or an empty string if the URL fails to parse, has
// no query or lacks the key. g_uri_parse_params percent-decodes the value, so the
// encodeURIComponent-encoded report arrives here as plain JSON.
std::string queryValue(const std::string& url, const char* key)
{
    std::string found;
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (uri && g_uri_get_query(uri)) {
        GHashTable* params = g_uri_parse_params(g_uri_get_query(uri), -1, "&", G_URI_PARAMS_NONE, nullptr);
        if (params) {
            if (auto* value = static_cast<const char*>(g_hash_table_lookup(params, key)))
                found = value;
            g_hash_table_unref(params);
        }
    }
    if (uri)
        g_uri_unref(uri);
    return found;
}

// Gives the URL's path, or an empty string if the URL does not parse; the handler compares it with
// kFloorPath and kDonePath.
std::string pathOf(const std::string& url)
{
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    std::string path = uri ? g_uri_get_path(uri) : "";
    if (uri)
        g_uri_unref(uri);
    return path;
}

// Takes the values by copy so sorting leaves the caller's list alone. It returns the upper of the
// two middle values for an even count (index 3 of 7 rounds) and 0 for an empty list.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Writes a minimal bundle under root: an identifier, a plugin map from "Echo" to VNLEcho, kPage as
// www/index.html, and the bridge script copied to www/varnel.js, which the page's script tag
// loads.
fs::path makeBundle(const fs::path& root)
{
    const fs::path bundle = root / "bundle";
    fs::create_directories(bundle / "www");
    platform::PropertyList::writeFile((bundle / "Info.plist").string(),
                                      Json { { "CFBundleIdentifier", "org.example.bench" } });
    platform::PropertyList::writeFile((bundle / "Varnel.plist").string(),
                                      Json { { "Plugins", { { "Echo", "VNLEcho" } } } });
    std::ofstream(bundle / "www" / "index.html") << kPage;
    fs::copy_file(VARNEL_BRIDGE_SCRIPT, bundle / "www" / "varnel.js");
    return bundle;
}

} // namespace

int main(int argc, char** argv)
{
    // gtk_init_check fails when there is no display; the program then exits with status 1.
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "bridge_roundtrip: no display; run it under xvfb-run -a\n");
        return 1;
    }
    registerBuiltinPlugins();
    // The name of the temporary directory is copied into root before the GLib string is freed.
    gchar* made = g_dir_make_tmp("varnel-bench-XXXXXX", nullptr);
    const fs::path root = made;
    g_free(made);
    const fs::path bundle = makeBundle(root);
    fs::create_directories(root / "home");
    // Stays 1 unless the page's figures arrive and are printed.
    int exitCode = 1;
    {
        // This scope ends before root is removed, so the platform, container and window are gone
        // by then.
        platform::Platform platform({ bundle.string(), (root / "home").string(), true });
        GtkWidget* window = gtk_offscreen_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 400, 600);

        // The factory sets this pointer. The handler and the polling lambdas read it by reference,
        // so it must be set before the first floor request or readiness check.
        platform::WebKitWebView* webView = nullptr;
        std::optional<std::string> report;
        // Answers a floor request at once and posts `count` floorAck evaluations to the main
        // thread, one per item. A missing or bad n gives atoi 0, which max raises to 1. The done
        // request stores the report, and every other request goes to the normal
        // VNLAppSchemeRequest answer.
        auto answer = [&](const platform::UrlRequest& request) -> std::optional<platform::LocalAnswer> {
            const std::string path = pathOf(request.url);
            if (path == kFloorPath) {
                const int count = std::max(1, std::atoi(queryValue(request.url, "n").c_str()));
                platform::RunLoop::postToMain([&webView, count] {
                    for (int i = 0; i < count; ++i)
                        webView->stringByEvaluatingJavaScript("floorAck()");
                });
                return platform::LocalAnswer { { request.url, 200, "text/plain", 0, "UTF-8", {} }, {} };
            }
            if (path == kDonePath) {
                report = queryValue(request.url, "r");
                return platform::LocalAnswer { { request.url, 200, "text/plain", 0, "UTF-8", {} }, {} };
            }
            return VNLAppSchemeRequest::answer(request);
        };

        auto container = std::make_unique<VNLViewController>();
        // The factory builds the real WebKitGTK view on the temporary bundle and home, installs
        // the answer handler and remembers the view in webView.
        container->setWebViewFactory([&] {
            platform::WebKitWebView::Options options;
            options.webFolderPath = (bundle / "www").string();
            options.dataDirectory = (root / "home" / "WebKit").string();
            options.extensionDirectory = VARNEL_WEBEXT_DIR;
            auto view = std::make_unique<platform::WebKitWebView>(options);
            view->setAppSchemeHandler(answer);
            webView = view.get();
            return view;
        });
        // webView is dereferenced on the next line, so the factory must have run inside
        // viewDidLoad.
        container->viewDidLoad();
        gtk_container_add(GTK_CONTAINER(window), webView->widget());
        gtk_widget_show_all(window);

        // Polls for up to 60 s until the bridge reports idle and runBench exists; the evaluation's
        // result comes back as the string "true".
        const bool ready = platform::RunLoop::runUntil(
            [&] { return webView->stringByEvaluatingJavaScript("!!(window.varnel && varnel.isIdle && varnel.isIdle() "
                                                               "&& window.runBench)") == "true"; },
            std::chrono::seconds(60));
        if (!ready) {
            std::fprintf(stderr, "bridge_roundtrip: the page did not become ready\n");
        } else {
            const Config config;
            // The doubled braces are fmt's escape for literal braces. The trailing "; true" makes
            // the script's value a plain true rather than the Promise that runBench returns.
            webView->stringByEvaluatingJavaScript(fmt::format(
                "runBench({{warmup:{},rounds:{},singles:{},batch:{},batches:{}}}); true", config.warmup,
                config.rounds, config.singles, config.batch, config.batches));
            platform::RunLoop::runUntil([&] { return report.has_value(); }, std::chrono::minutes(10));
            if (!report) {
                std::fprintf(stderr, "bridge_roundtrip: no figures within ten minutes\n");
            } else {
                const Json figures = Json::parse(*report);
                // Each key holds one figure per round in milliseconds; the median is multiplied by
                // 1000 to give microseconds.
                auto medianOf = [&](const char* key) { return median(figures[key].get<std::vector<double>>()); };
                const double echoLatency = medianOf("echoLatency") * 1000;
                const double floorLatency = medianOf("floorLatency") * 1000;
                const double echoPerCommand = medianOf("echoBatch") * 1000;
                const double floorPerItem = medianOf("floorBatch") * 1000;
                std::printf("bridge_roundtrip: medians of %d rounds (%d single round trips; %d batches of %d)\n",
                            config.rounds, config.singles, config.batches, config.batch);
                std::printf("  latency     echo %8.1f us   floor %8.1f us   echo/floor %.2f\n", echoLatency,
                            floorLatency, echoLatency / floorLatency);
                // Items per second are 1e6 divided by microseconds per item, so 80 us per command
                // prints as 12500 /s.
                std::printf("  batched     echo %8.0f /s   floor %8.0f /s   echo time/floor time %.2f\n",
                            1e6 / echoPerCommand, 1e6 / floorPerItem, echoPerCommand / floorPerItem);
                // The aims are only printed: once figures arrive the exit code is 0 whatever the
                // ratios are.
                std::printf("  aims: latency and batch ratios at most 1.20; batched echo above 10000 /s\n");
                exitCode = 0;
            }
        }
        // The container goes before the window is destroyed, and both go before the platform
        // leaves scope.
        container.reset();
        gtk_widget_destroy(window);
    }
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing, and the exit code is returned
    // regardless.
    fs::remove_all(root, error);
    return exitCode;
}
