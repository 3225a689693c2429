#pragma once

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/fixture.h"
#include "window/controls.h"

namespace kw::bench {

// The two selections every list command is measured with.
enum Pattern : int { kEverySelected = 0, kEveryOtherSelected = 1 };

// The folder the PWADs stand in: a drop skips names that don't exist, so the files a drop brings
// are made there (dropPaths). Made once per run, removed with everything in it at the end.
inline const std::string& mapsFolder()
{
    static const test::TempDir folder("kw bench maps ");
    return folder.path();
}

inline std::string pwadPath(int i)
{
    return mapsFolder() + "/megawad number " + std::to_string(i) + ".wad";
}

// Refills the list through its own setters, so that a view sees the change as any other.
inline void fillList(ListBox& list, int entries, int pattern)
{
    list.Clear();
    for (int i = 0; i < entries; ++i) {
        list.AddItem(storedPath(pwadPath(i)));
        if (pattern == kEverySelected || i % 2 == 0)
            list.setSelected(i, true);
    }
}

// Half the list's size in new files, then as many that are already in a list of half the size;
// every one of them exists.
inline std::vector<std::string> dropPaths(int entries)
{
    std::vector<std::string> paths;
    const int half = entries / 2;
    for (int i = half; i < entries; ++i)
        paths.push_back(pwadPath(i));
    for (int i = 0; i < half; ++i)
        paths.push_back(pwadPath(i));
    for (const std::string& path : paths) {
        if (!test::fileExists(path))
            test::writeBytes(path, "");
    }
    return paths;
}

inline int entriesOf(const benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

// Both selections at both sizes, one command per repetition: the median is that of single
// commands, so a stray slow one (a page fault, the allocator tidying up) weighs on it as little
// as it would on a user.
inline void listSizes(benchmark::internal::Benchmark* b, int repetitions)
{
    for (const int pattern : {kEverySelected, kEveryOtherSelected}) {
        for (const int entries : {4096, 32767})
            b->Args({entries, pattern});
    }
    b->ArgNames({"entries", "every_other"})->UseManualTime()->Unit(benchmark::kMillisecond);
    b->Iterations(1)->Repetitions(repetitions)->ReportAggregatesOnly(true);
}

// A thousand files that no list holds, as chosen in one Add dialog.
inline std::vector<std::string> thousandNewPaths()
{
    std::vector<std::string> paths;
    for (int i = 0; i < 1000; ++i)
        paths.push_back(pwadPath(kMaxListEntries + i));
    return paths;
}

// Add of a thousand files onto an empty list and onto one that they fill to the limit.
inline void thousandSizes(benchmark::internal::Benchmark* b, int repetitions)
{
    for (const int entries : {0, kMaxListEntries - 1000})
        b->Args({entries, kEverySelected});
    b->ArgNames({"entries", "every_other"})->UseManualTime()->Unit(benchmark::kMillisecond);
    b->Iterations(1)->Repetitions(repetitions)->ReportAggregatesOnly(true);
}

} // namespace kw::bench
