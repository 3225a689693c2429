// The list commands in the core at 4,096 and at 32,767 entries, every entry or every other selected.
#include <chrono>
#include <functional>

#include <benchmark/benchmark.h>

#include "editing/file_lists.h"
#include "list_patterns.h"
#include "support/fixture.h"

namespace kw::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct CoreList {
    // The form reads its program directory when it is made, so the services get it first.
    CoreList() : form((services.programDirectory = dir.path(), services), services) {}
    test::TempDir dir;
    test::ScriptedServices services;
    Form1 form;
};

// Times one command per iteration; the list is refilled, untimed, before each.
void timeCommand(benchmark::State& state, int entries, const std::function<void(CoreList&)>& prepare,
                 const std::function<void(CoreList&)>& command)
{
    // One form for every run, so that each command finds the memory in the steady state of use.
    static CoreList core;
    const int pattern = static_cast<int>(state.range(1));
    for (auto _ : state) {
        core.services.dialogs.clear();
        core.services.messages.clear();
        fillList(core.form.wadlist[0], entries, pattern);
        core.form.wadlist_Click(0);
        if (prepare)
            prepare(core);
        const auto start = Clock::now();
        command(core);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetComplexityN(state.range(0));
}

void BM_Add(benchmark::State& state)
{
    // The new file is compared with every entry, then appended as the last one the list can hold.
    timeCommand(
        state, entriesOf(state) - 1, [](CoreList& c) { c.services.fileAnswers = {"/home/player/maps/new.wad"}; },
        [](CoreList& c) { c.form.Command5_Click(0); });
}

// Several files of one dialog: a thousand new ones onto a list of N entries (an empty list, and one
// that the thousand fill to the limit), each compared with the list as it grows.
void BM_AddThousand(benchmark::State& state)
{
    const std::vector<std::string> thousand = thousandNewPaths();
    timeCommand(
        state, entriesOf(state), [&thousand](CoreList& c) { c.services.fileAnswers = {test::FileAnswer(thousand)}; },
        [](CoreList& c) { c.form.Command5_Click(0); });
}

void BM_AddDuplicate(benchmark::State& state)
{
    const int last = entriesOf(state) - 1;
    timeCommand(
        state, entriesOf(state),
        [last](CoreList& c) {
            c.services.fileAnswers = {pwadPath(last)};
            c.services.messageAnswers = {vbNo};
        },
        [](CoreList& c) { c.form.Command5_Click(0); });
}

void BM_Remove(benchmark::State& state)
{
    timeCommand(state, entriesOf(state), nullptr, [](CoreList& c) { c.form.Command4_Click(0); });
}

void BM_MoveUp(benchmark::State& state)
{
    timeCommand(state, entriesOf(state), nullptr, [](CoreList& c) { c.form.Command2_Click(0); });
}

void BM_MoveDown(benchmark::State& state)
{
    timeCommand(state, entriesOf(state), nullptr, [](CoreList& c) { c.form.Command3_Click(0); });
}

void BM_Clear(benchmark::State& state)
{
    timeCommand(
        state, entriesOf(state), [](CoreList& c) { c.services.messageAnswers = {vbYes}; },
        [](CoreList& c) { c.form.Command6_Click(0); });
}

void BM_Summary(benchmark::State& state)
{
    timeCommand(state, entriesOf(state), nullptr, [](CoreList& c) { c.form.wadlist_Click(0); });
}

void BM_Drop(benchmark::State& state)
{
    const std::vector<std::string> paths = dropPaths(entriesOf(state));
    timeCommand(state, entriesOf(state) / 2, nullptr, [&paths](CoreList& c) { dropFiles(c.form, 0, paths); });
}

void sizes(benchmark::internal::Benchmark* b)
{
    listSizes(b, 61);
}

BENCHMARK(BM_Add)->Apply(sizes);
BENCHMARK(BM_AddThousand)->Apply([](benchmark::internal::Benchmark* b) { thousandSizes(b, 31); });
BENCHMARK(BM_AddDuplicate)->Apply(sizes);
BENCHMARK(BM_Remove)->Apply(sizes);
BENCHMARK(BM_MoveUp)->Apply(sizes);
BENCHMARK(BM_MoveDown)->Apply(sizes);
BENCHMARK(BM_Clear)->Apply(sizes);
BENCHMARK(BM_Summary)->Apply(sizes);
BENCHMARK(BM_Drop)->Apply(sizes);

} // namespace
} // namespace kw::bench
