// The project commands with a project list as long as the registry allows.
#include <utility>

#include <benchmark/benchmark.h>

#include "support/fixture.h"

namespace kw::test {
namespace {

// A registry of the given number of projects, the first two with a project file of some size; with
// everyFile, every other project has a small file of its own beside them, as after years of New.
void writeProjects(const TempDir& dir, int projects, bool everyFile = false)
{
    std::string registry = " 0 \r\n " + std::to_string(projects) + " \r\n";
    for (int i = 0; i < projects; ++i)
        registry += "Project number " + std::to_string(i) + "\r\nproject" + std::to_string(i) + ".cfg\r\n";
    writeBytes(dir.file("launch.ini"), registry);
    for (int p = 0; p < 2; ++p) {
        std::string file =
            crlf({";Last modified", "Version  2. 7. 0", "-fast", "\"/games/port\"", "\"/games/doom2.wad\""});
        for (int i = 0; i < 64; ++i)
            file += "\"/home/player/patches/patch " + std::to_string(i) + ".deh\"\r\n";
        file += "end\r\n";
        for (int i = 0; i < 256; ++i)
            file += "\"/home/player/maps/megawad number " + std::to_string(i) + ".wad\"\r\n";
        writeBytes(dir.file("project" + std::to_string(p) + ".cfg"), file);
    }
    for (int p = 2; everyFile && p < projects; ++p)
        writeBytes(dir.file("project" + std::to_string(p) + ".cfg"),
                   crlf({"Version  2. 7. 0", "", "\"/games/port\"", "\"/games/doom2.wad\"", "end"}));
}

// Switches between the first two projects; with everyFile the program directory holds every
// project's file, and what a save or a load looks up in the folder must not grow with it.
void timeSwitch(benchmark::State& state, bool everyFile)
{
    TempDir dir;
    ScriptedServices services;
    services.programDirectory = dir.path();
    writeProjects(dir, static_cast<int>(state.range(0)), everyFile);
    Form1 form(services, services);
    form.Form_Load();
    int next = 1;
    for (auto _ : state) {
        form.Combo1.setListIndex(next);
        next = 1 - next;
    }
    state.SetComplexityN(state.range(0));
}

void BM_Switch(benchmark::State& state)
{
    timeSwitch(state, false);
}
BENCHMARK(BM_Switch)->Arg(1024)->Arg(32767)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_SwitchAmongTheirFiles(benchmark::State& state)
{
    timeSwitch(state, true);
}
BENCHMARK(BM_SwitchAmongTheirFiles)->Arg(1024)->Arg(32767)->Unit(benchmark::kMillisecond);

// New through to step 10 with both pickers answered; the new project is taken off again untimed.
void BM_New(benchmark::State& state)
{
    TempDir dir;
    TempDir games("kw games ");
    ScriptedServices services;
    services.programDirectory = dir.path();
    const int projects = static_cast<int>(state.range(0));
    writeProjects(dir, projects);
    Form1 form(services, services);
    form.Form_Load();
    for (auto _ : state) {
        services.inputAnswers = {"New project"};
        services.fileAnswers = {games.file("new.cfg"), games.file("port"), games.file("doom2.wad")};
        form.Command8_Click();

        state.PauseTiming();
        if (form.Combo1.ListCount() != projects + 1)
            state.SkipWithError("New did not add the project");
        form.Combo1.RemoveItem(projects);
        form.Combo2.RemoveItem(projects);
        form.CurrentProject = 0;
        form.Combo1.selectWithoutClick(0);
        form.Label2.Caption = form.Combo1.Text();
        form.LoadProject();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_New)->Arg(1023)->Arg(32766)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace
} // namespace kw::test
