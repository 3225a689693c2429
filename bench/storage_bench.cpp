// Project files and the project list at the largest sizes the formats allow.
#include <benchmark/benchmark.h>

#include "support/fixture.h"

namespace kw::test {
namespace {

// Adds the given number of entries to each list, so 32767 means 65534 entries in all; the quotes
// are part of each stored text.
void fillLists(Form1& form, int entries)
{
    for (int i = 0; i < entries; ++i) {
        form.wadlist[0].AddItem("\"/home/player/maps/megawad number " + std::to_string(i) + ".wad\"");
        form.wadlist[1].AddItem("\"/home/player/patches/patch " + std::to_string(i) + ".deh\"");
    }
}

void BM_SaveProject(benchmark::State& state)
{
    // Declared first and so destroyed last: the folder outlives the services and the form that
    // work in it.
    TempDir dir;
    ScriptedServices services;
    services.programDirectory = dir.path();
    Form1 form(services, services);
    fillLists(form, static_cast<int>(state.range(0)));
    for (auto _ : state)
        form.SaveProject();
    // N counts the entries of one list, half of what the form holds.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SaveProject)->Arg(4096)->Arg(32767)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_LoadProject(benchmark::State& state)
{
    TempDir dir;
    ScriptedServices services;
    services.programDirectory = dir.path();
    Form1 form(services, services);
    fillLists(form, static_cast<int>(state.range(0)));
    // Saved once outside the timed loop, so that the passes measure loading alone.
    form.SaveProject();
    for (auto _ : state)
        form.LoadProject();
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadProject)->Arg(4096)->Arg(32767)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_StartUp(benchmark::State& state)
{
    TempDir dir;
    ScriptedServices services;
    services.programDirectory = dir.path();
    const int projects = static_cast<int>(state.range(0));
    // The selected index, then the count, then a name line and a file line per project: one
    // project gives " 0 ", " 1 ", "Project number 0", "project0.cfg". The .cfg files themselves
    // are not created here.
    std::string registry = " 0 \r\n " + std::to_string(projects) + " \r\n";
    for (int i = 0; i < projects; ++i)
        registry += "Project number " + std::to_string(i) + "\r\nproject" + std::to_string(i) + ".cfg\r\n";
    writeBytes(dir.file("launch.ini"), registry);
    for (auto _ : state) {
        // A fresh form each pass makes every load a first one; building and destroying it is timed
        // too.
        Form1 form(services, services);
        form.Form_Load();
        benchmark::DoNotOptimize(form.Combo1.ListCount());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_StartUp)->Arg(4096)->Arg(32767)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace
} // namespace kw::test
