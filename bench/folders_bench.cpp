// The search for the folders where IWADs and ports are kept, as a picker runs it when its dialog
// opens: every folder it looks at is there, each holding many other files and one of its kind.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "editing/game_folders.h"
#include "support/fixture.h"

namespace kw::bench {
namespace {

namespace fs = std::filesystem;

// A machine below a sandbox with every folder of both searches, and the environment naming them.
class EveryFolder {
public:
    EveryFolder()
    {
        services.sandbox = dir.file("root");
        services.environment = {{"HOME", "/home/player"},
                                {"DOOMWADDIR", "/games/wads"},
                                {"DOOMWADPATH", "/games/more wads:/games/pwads"},
                                {"XDG_DATA_HOME", "/home/player/.data"},
                                {"XDG_DATA_DIRS", "/usr/local/share:/usr/share"}};
        std::vector<std::string> wadFolders = {"/games/wads",
                                               "/games/more wads",
                                               "/games/pwads",
                                               "/home/player/.data/games/doom",
                                               "/usr/local/share/games/doom",
                                               "/usr/local/share/doom",
                                               "/usr/share/games/doom",
                                               "/usr/share/doom"};
        for (const char* root :
             {"/home/player/.steam/root/steamapps/common/", "/home/player/.local/share/Steam/steamapps/common/"}) {
            for (const char* folder :
                 {"Ultimate Doom/base", "Doom 2/base", "Final Doom/base", "DOOM 3 BFG Edition/base/wads",
                  "Master Levels of Doom/doom2", "Ultimate Doom/rerelease"})
                wadFolders.push_back(std::string(root) + folder);
        }
        for (const std::string& folder : wadFolders)
            fill(folder, "doom2.wad", false);
        for (const char* folder :
             {"/usr/games", "/usr/local/games", "/usr/local/bin", "/home/player/.local/bin", "/home/player/bin",
              "/var/lib/flatpak/exports/bin", "/home/player/.local/share/flatpak/exports/bin", "/snap/bin"})
            fill(folder, "port", true);
    }

    test::TempDir dir;
    test::ScriptedServices services;

private:
    // Forty other files, then the one looked for.
    void fill(const std::string& folder, const std::string& name, bool program)
    {
        const std::string at = services.sandbox + folder;
        fs::create_directories(at);
        for (int i = 0; i < 40; ++i)
            test::writeBytes(at + "/readme " + std::to_string(i) + ".txt", "x");
        test::writeBytes(at + "/" + name, "x");
        if (program)
            ::chmod((at + "/" + name).c_str(), 0755);
    }
};

EveryFolder& everyFolder()
{
    static EveryFolder folders;
    return folders;
}

// Times one search on a machine, which must find the number of folders given.
void timeSearch(benchmark::State& state, System& machine, std::vector<std::string> (*search)(System&), size_t folders)
{
    for (auto _ : state) {
        const std::vector<std::string> found = search(machine);
        if (found.size() != folders)
            state.SkipWithError("another number of folders was found");
        benchmark::DoNotOptimize(found);
    }
}

void BM_IwadFolders(benchmark::State& state)
{
    timeSearch(state, everyFolder().services, iwadFolders, 20);
}

void BM_PortFolders(benchmark::State& state)
{
    timeSearch(state, everyFolder().services, portFolders, 8);
}

// A DOOMWADPATH of 20,000 folders, each holding a WAD or none holding one.
class LongWadPath {
public:
    explicit LongWadPath(bool withWads)
    {
        services.sandbox = dir.file("root");
        std::string path;
        for (int i = 0; i < 20000; ++i) {
            const std::string folder = "/wads/" + std::to_string(i);
            fs::create_directories(services.sandbox + folder);
            test::writeBytes(services.sandbox + folder + (withWads ? "/map.wad" : "/readme.txt"), "x");
            path += (i == 0 ? "" : ":") + folder;
        }
        services.environment = {{"HOME", "/home/player"}, {"DOOMWADPATH", path}, {"XDG_DATA_DIRS", "/nowhere"}};
    }

    test::TempDir dir;
    test::ScriptedServices services;
};

// The list is full after the first 32 folders: the other 19,968 are never read.
void BM_IwadFolders20000EachWithAWad(benchmark::State& state)
{
    static LongWadPath machine(true);
    timeSearch(state, machine.services, iwadFolders, kMostGameFolders);
}

// No folder holds a WAD: each of the 20,000 is read, and none is listed.
void BM_IwadFolders20000NoneWithAWad(benchmark::State& state)
{
    static LongWadPath machine(false);
    timeSearch(state, machine.services, iwadFolders, 0);
}

BENCHMARK(BM_IwadFolders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IwadFolders20000EachWithAWad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IwadFolders20000NoneWithAWad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PortFolders)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kw::bench
