// Play at the largest list sizes: the response file alone, and the whole command starting a port
// that exits at once.

#include <unistd.h>

#include <memory>

#include <benchmark/benchmark.h>

#include "launch/response_file.h"
#include "storage/text_file.h"
#include "support/fixture.h"

namespace kw::test {
namespace {

void fillForPlay(Form1& form, int entries)
{
    form.IWAD.Text = "\"/usr/share/games/doom/freedoom2.wad\"";
    form.Text1.Text = "-nosound -warp 1 1";
    for (int i = 0; i < entries; ++i) {
        form.wadlist[0].AddItem("\"/home/player/my maps/map pack " + std::to_string(i) + ".wad\"");
        form.wadlist[1].AddItem("\"/home/player/my patches/fix " + std::to_string(i) + ".deh\"");
    }
}

// A form in a fresh program directory with both lists full.
struct PlayBench {
    explicit PlayBench(int entries)
    {
        services.programDirectory = dir.path();
        // Made once the services know the program directory: the form reads it once.
        formMade = std::make_unique<Form1>(services, services);
        fillForPlay(form(), entries);
    }
    Form1& form() { return *formMade; }
    TempDir dir;
    ScriptedServices services;
    std::unique_ptr<Form1> formMade;
};

void BM_WriteResponseFile(benchmark::State& state)
{
    PlayBench bench(static_cast<int>(state.range(0)));
    const Form1& form = bench.form();
    const std::string path = form.programFile(kResponseFileName);
    const Game game = form.currentGame();
    for (auto _ : state)
        replaceFile(path, responseFileText(game));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WriteResponseFile)->Arg(4096)->Arg(32767)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The whole Play: two project saves, the registry, the response file and the start of /bin/true.
void BM_PlayPortThatExitsAtOnce(benchmark::State& state)
{
    PlayBench bench(static_cast<int>(state.range(0)));
    bench.form().exePath.Text = "\"/bin/true\"";
    // Closing deletes "Whatever.rsp" in the working directory: keep that inside the bench's folder.
    bench.form().workingDirectory = bench.dir.path();
    for (auto _ : state)
        bench.form().play_click();
    if (!bench.services.messages.empty())
        state.SkipWithError(bench.services.messages.front().prompt.c_str());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PlayPortThatExitsAtOnce)->Arg(4096)->Arg(32767)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The same with a port of the table (a link named chocolate-doom to /bin/true): it gets the files
// on its command line; at 32,767 entries per list more than the system allows, so Play tells so
// and starts nothing.
void BM_PlayPortOfTheTable(benchmark::State& state)
{
    PlayBench bench(static_cast<int>(state.range(0)));
    const std::string port = bench.dir.file("chocolate-doom");
    if (::symlink("/bin/true", port.c_str()) != 0) {
        state.SkipWithError("no link");
        return;
    }
    bench.form().exePath.Text = storedPath(port);
    bench.form().workingDirectory = bench.dir.path();
    for (auto _ : state) {
        bench.services.messages.clear();
        bench.form().play_click();
    }
    state.counters["messages"] = static_cast<double>(bench.services.messages.size());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PlayPortOfTheTable)->Arg(4096)->Arg(32767)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The start alone, without lists: what posix_spawn and the reaping cost.
void BM_StartPortThatExitsAtOnce(benchmark::State& state)
{
    ScriptedServices services;
    const ProcessStart start {"/bin/true", {"@/nowhere/whatever.rsp"}, {}};
    for (auto _ : state)
        benchmark::DoNotOptimize(services.Shell(start));
}
BENCHMARK(BM_StartPortThatExitsAtOnce)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kw::test
