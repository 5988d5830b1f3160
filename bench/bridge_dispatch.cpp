// Parse + dispatch + deliver per command through a scripted web view, beside the JSON parse of
// the same batch text alone. Per-command figures are in the "per_command" counter.
#include "bridge/VNLCommandQueue.hpp"
#include "container/VNLViewController.hpp"
#include "platform/Json.hpp"
#include "platform/Platform.hpp"
#include "platform/ScriptedWebView.hpp"
#include "plugins/BuiltinPlugins.hpp"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <glib.h>
#include <memory>
#include <string>

namespace {

// Builds a JSON array of `commands` echo commands, each of the form
// ["EchoN","Echo","echo",["ping",{"n":N}]], with a comma only between entries; for 2 commands the
// text is "[[...0...],[...1...]]", and for 0 it is "[]".
std::string echoBatch(int64_t commands)
{
    std::string text = "[";
    for (int64_t i = 0; i < commands; ++i) {
        if (i)
            text += ',';
        text += R"(["Echo)" + std::to_string(i) + R"(","Echo","echo",["ping",{"n":)" + std::to_string(i) + "}]]";
    }
    return text + "]";
}

// The counter's value is the number of commands per iteration. kIsIterationInvariantRate
// multiplies it by the iteration count and divides by the elapsed time, and kInvert turns that
// rate into seconds per command.
void setPerCommandCounter(benchmark::State& state)
{
    state.counters["per_command"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                       benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
}

// The baseline: only Json::parse on the same batch text that the full path parses. DoNotOptimize
// keeps the parsed value from being thrown away.
void BM_ParseOnly(benchmark::State& state)
{
    const std::string batch = echoBatch(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(varnel::Json::parse(batch));
    setPerCommandCounter(state);
}

void BM_ParseDispatchDeliver(benchmark::State& state)
{
    // Plugins are registered before the container is made, so the batch's "Echo" commands can find
    // their plugin.
    varnel::registerBuiltinPlugins();
    gchar* home = g_dir_make_tmp("varnel-bench-XXXXXX", nullptr);
    {
        varnel::platform::Platform platform({ VARNEL_BENCH_BUNDLE, home, true });
        auto webView = std::make_unique<varnel::platform::ScriptedWebView>();
        // The raw pointer stays usable after the move because the container owns the view for the
        // rest of the block.
        auto* view = webView.get();
        varnel::VNLViewController container(std::move(webView));
        const std::string batch = echoBatch(state.range(0));
        for (auto _ : state) {
            // Each iteration enqueues one whole batch. Afterwards it clears what the scripted view
            // has evaluated, so that record starts empty for every batch.
            container.commandQueue()->enqueCommandBatch(batch);
            view->clearEvaluated();
        }
    }
    std::filesystem::remove_all(home);
    g_free(home);
    setPerCommandCounter(state);
}

} // namespace

// The argument is the number of commands per batch (1, 10 and 100), read back through
// state.range(0).
BENCHMARK(BM_ParseOnly)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_ParseDispatchDeliver)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK_MAIN();
