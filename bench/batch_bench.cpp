// The saved script at the largest list sizes: the script alone, the script written, the whole command.
#include <benchmark/benchmark.h>

#include "launch/batch_line.h"
#include "storage/text_file.h"
#include "support/fixture.h"

namespace kw::test {
namespace {

// Both lists full of stored paths, every other entry selected, as a long deathmatch project would be.
void fillBatchProject(Form1& form, int entries)
{
    form.exePath.Text = "\"/home/player/ports/port.exe\"";
    form.IWAD.Text = "\"/home/player/iwads/doom2.wad\"";
    form.Text1.Text = "-deathmatch -warp 1 1";
    for (int i = 0; i < entries; ++i) {
        const std::string number = std::to_string(i);
        form.wadlist[0].AddItem("\"/home/player/deathmatch maps/map pack " + number + ".wad\"");
        form.wadlist[1].AddItem("\"/home/player/deathmatch patches/patch " + number + ".deh\"");
        form.wadlist[0].setSelected(i, i % 2 == 0);
    }
}

void BM_BatchLine(benchmark::State& state)
{
    ScriptedServices services;
    Form1 form(services, services);
    fillBatchProject(form, static_cast<int>(state.range(0)));
    const Game game = form.currentGame();
    for (auto _ : state)
        benchmark::DoNotOptimize(batchScript(game));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BatchLine)
    ->Arg(4096)
    ->Arg(32767)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_BatchFile(benchmark::State& state)
{
    TempDir dir;
    ScriptedServices services;
    Form1 form(services, services);
    fillBatchProject(form, static_cast<int>(state.range(0)));
    const std::string path = dir.file("deathmatch.bat");
    const Game game = form.currentGame();
    for (auto _ : state)
        replaceFile(path, batchScript(game), FileKind::Script);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(readBytes(path).size()));
}
BENCHMARK(BM_BatchFile)->Arg(32767)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The whole command: the project save, the dialog answered at once, the batch file and the confirmation.
void BM_BatchClick(benchmark::State& state)
{
    TempDir dir;
    ScriptedServices services;
    services.programDirectory = dir.path();
    Form1 form(services, services);
    fillBatchProject(form, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        services.fileAnswers = {dir.file("deathmatch")};
        services.dialogs.clear();
        services.messages.clear();
        form.batch_click();
    }
    if (services.messages.size() != 1)
        state.SkipWithError("the command did not confirm");
}
BENCHMARK(BM_BatchClick)->Arg(32767)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
} // namespace kw::test
