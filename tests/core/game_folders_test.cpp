#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editing/game_folders.h"
#include "support/fixture.h"
#include "support/port_scripts.h"
#include "support/unprivileged.h"

namespace kw::test {
namespace {

namespace fs = std::filesystem;

const std::string kSteam = "/home/me/.steam/root/steamapps/common/";
const std::vector<std::string> kSteamFolders = {kSteam + "Ultimate Doom/base",
                                                kSteam + "Doom 2/base",
                                                kSteam + "Final Doom/base",
                                                kSteam + "DOOM 3 BFG Edition/base/wads",
                                                kSteam + "Master Levels of Doom/doom2",
                                                kSteam + "Ultimate Doom/rerelease"};
// XDG_DATA_DIRS unset or empty: /usr/local/share and /usr/share, each with games/doom and doom;
// then the two fixed folders, which these already name.
const std::vector<std::string> kDataDirs = {"/usr/local/share/games/doom", "/usr/local/share/doom",
                                            "/usr/share/games/doom", "/usr/share/doom"};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A machine's folders below a sandbox that the search takes for the root.
class GameFolders : public ::testing::Test {
protected:
    void SetUp() override { services.sandbox = dir.file("root"); }

    std::string at(const std::string& path) const { return services.sandbox + path; }
    void file(const std::string& path, const std::string& bytes = "IWAD")
    {
        fs::create_directories(fs::path(at(path)).parent_path());
        writeBytes(at(path), bytes);
    }
    void folder(const std::string& path) { fs::create_directories(at(path)); }
    // A relative link, so that it leads to the same place inside the sandbox.
    void link(const std::string& path, const std::string& target)
    {
        fs::create_directories(fs::path(at(path)).parent_path());
        fs::create_symlink(target, at(path));
    }
    void program(const std::string& path)
    {
        fs::create_directories(fs::path(at(path)).parent_path());
        writeScript(at(path), "exit 0\n");
    }

    TempDir dir;
    ScriptedServices services;
};

struct EnvironmentCase {
    const char* what;
    std::map<std::string, std::string> environment;
    std::vector<std::string> found;
};

// Catches a folder the ports search that is missed or found out of order, an unset or empty
// variable that is not given its default, a folder listed twice (by another name, or through a
// link), a folder kept with no WAD in it (or with only a folder named like one), a WAD in upper
// case missed, and home folders looked for under an unset HOME.
TEST_F(GameFolders, IwadFoldersFromTheEnvironment)
{
    for (const char* wadFolder :
         {"/wads/dir", "/wads/p1", "/wads/p2", "/home/me/.local/share/games/doom", "/xdg/home/games/doom",
          "/xdg/a/games/doom", "/xdg/a/doom", "/xdg/b/doom", "/usr/local/share/games/doom", "/usr/local/share/doom",
          "/usr/share/games/doom", "/usr/share/doom"})
        file(std::string(wadFolder) + "/freedoom2.wad");
    file("/wads/empty/readme.txt", "not a WAD");
    folder("/wads/empty/sub.wad");
    file("/wads/upper/DOOM2.WAD");
    file("/wads/a file.wad");
    link("/wads/link", "p1");
    // Steam's own link from ~/.steam/root to its folder: each IWAD folder is found once.
    for (const std::string& steam : kSteamFolders)
        file("/home/me/.local/share/Steam/steamapps/common/" + steam.substr(kSteam.size()) + "/DOOM.WAD");
    link("/home/me/.steam/root", "../.local/share/Steam");
    file("/home/other/.local/share/Steam/steamapps/common/Doom 2/base/DOOM2.WAD");

    const EnvironmentCase cases[] = {
        {.what = "every variable set",
         .environment = {{"HOME", "/home/me"},
                         {"DOOMWADDIR", "/wads/dir"},
                         {"DOOMWADPATH", "/wads/p1:/wads/p2"},
                         {"XDG_DATA_HOME", "/xdg/home"},
                         {"XDG_DATA_DIRS", "/xdg/a:/xdg/b"}},
         .found = joined({{"/wads/dir", "/wads/p1", "/wads/p2", "/xdg/home/games/doom", "/xdg/a/games/doom",
                           "/xdg/a/doom", "/xdg/b/doom", "/usr/share/games/doom", "/usr/local/share/games/doom"},
                          kSteamFolders})},
        {.what = "each unset",
         .environment = {{"HOME", "/home/me"}},
         .found = joined({{"/home/me/.local/share/games/doom"}, kDataDirs, kSteamFolders})},
        {.what = "each empty",
         .environment = {{"HOME", "/home/me"},
                         {"DOOMWADDIR", ""},
                         {"DOOMWADPATH", ""},
                         {"XDG_DATA_HOME", ""},
                         {"XDG_DATA_DIRS", ""}},
         .found = joined({{"/home/me/.local/share/games/doom"}, kDataDirs, kSteamFolders})},
        {.what = "duplicates and empty entries",
         .environment = {{"DOOMWADDIR", "/wads/p1"},
                         {"DOOMWADPATH", ":/wads/p1::/wads/p2/:/wads/p1:"},
                         {"XDG_DATA_DIRS", "/usr/share:/usr/share/"}},
         .found = {"/wads/p1", "/wads/p2", "/usr/share/games/doom", "/usr/share/doom", "/usr/local/share/games/doom"}},
        {.what = "a folder with no WAD, a file, a missing folder, a WAD in upper case",
         .environment = {{"DOOMWADPATH", "/wads/empty:/wads/a file.wad:/wads/none:/wads/upper"}},
         .found = joined({{"/wads/upper"}, kDataDirs})},
        {.what = "a symlinked folder and the folder it leads to",
         .environment = {{"DOOMWADDIR", "/wads/link"}, {"DOOMWADPATH", "/wads/p1"}},
         .found = joined({{"/wads/link"}, kDataDirs})},
        {.what = "HOME unset",
         .environment = {{"XDG_DATA_DIRS", "/nowhere"}},
         .found = {"/usr/share/games/doom", "/usr/local/share/games/doom"}},
        {.what = "HOME empty",
         .environment = {{"HOME", ""}, {"XDG_DATA_DIRS", "/nowhere"}},
         .found = {"/usr/share/games/doom", "/usr/local/share/games/doom"}},
        {.what = "a relative XDG folder is not used",
         .environment = {{"HOME", "/home/me"}, {"XDG_DATA_HOME", "xdg/home"}, {"XDG_DATA_DIRS", "xdg/a:/xdg/b"}},
         .found = joined({{"/home/me/.local/share/games/doom", "/xdg/b/doom", "/usr/share/games/doom",
                           "/usr/local/share/games/doom"},
                          kSteamFolders})},
        {.what = "Steam's second folder",
         .environment = {{"HOME", "/home/other"}, {"XDG_DATA_DIRS", "/nowhere"}},
         .found = {"/usr/share/games/doom", "/usr/local/share/games/doom",
                   "/home/other/.local/share/Steam/steamapps/common/Doom 2/base"}},
    };
    for (const EnvironmentCase& c : cases) {
        SCOPED_TRACE(c.what);
        services.environment = c.environment;
        EXPECT_EQ(iwadFolders(services), c.found);
    }
}

// Catches a program folder missed or found out of order, one kept that holds no program, a folder
// listed twice through a link, and home folders looked for under an unset HOME.
TEST_F(GameFolders, PortFoldersHoldAProgram)
{
    program("/usr/games/chocolate-doom");
    file("/usr/local/games/readme", "not a program");
    // Named as the EXE dialog's filter names programs.
    file("/usr/local/bin/setup.exe", "MZ");
    program("/home/me/.local/bin/woof");
    link("/home/me/bin", ".local/bin");
    program("/var/lib/flatpak/app/org.example.Doom/current/active/export/bin/org.example.Doom");
    link("/var/lib/flatpak/exports/bin/org.example.Doom",
         "../../app/org.example.Doom/current/active/export/bin/org.example.Doom");
    program("/home/me/.local/share/flatpak/exports/bin/org.example.Port");
    program("/snap/bin/dsda-doom");

    const EnvironmentCase cases[] = {
        {.what = "HOME set",
         .environment = {{"HOME", "/home/me"}},
         .found = {"/usr/games", "/usr/local/bin", "/home/me/.local/bin", "/var/lib/flatpak/exports/bin",
                   "/home/me/.local/share/flatpak/exports/bin", "/snap/bin"}},
        {.what = "HOME unset",
         .environment = {},
         .found = {"/usr/games", "/usr/local/bin", "/var/lib/flatpak/exports/bin", "/snap/bin"}},
        {.what = "HOME empty",
         .environment = {{"HOME", ""}},
         .found = {"/usr/games", "/usr/local/bin", "/var/lib/flatpak/exports/bin", "/snap/bin"}},
    };
    for (const EnvironmentCase& c : cases) {
        SCOPED_TRACE(c.what);
        services.environment = c.environment;
        EXPECT_EQ(portFolders(services), c.found);
    }
}

// Catches a list longer than kMostGameFolders (a sidebar of thousands of DOOMWADPATH folders keeps
// the window busy for minutes), one that keeps other folders than the first found in the search's
// order (a folder with no WAD is no place in it), and a search that goes on reading folders once
// the list is full.
TEST_F(GameFolders, AtMostTheFirst32FoldersAreListedAndNoFolderAfterThemIsRead)
{
    struct CountingServices : ScriptedServices {
        FolderLook LookInFolder(const std::string& folder, const FileTypes& types) override
        {
            ++looks;
            return ScriptedServices::LookInFolder(folder, types);
        }
        int looks = 0;
    };
    CountingServices counting;
    counting.sandbox = services.sandbox;
    file("/wads/dir/doom2.wad");
    file("/usr/share/games/doom/freedoom2.wad");
    std::string path;
    std::vector<std::string> expected = {"/wads/dir"};
    for (int i = 0; i < 100; ++i) {
        const std::string folder = "/wads/" + std::to_string(i);
        path += (i == 0 ? "" : ":") + folder;
        // Every third folder holds no WAD, and is not listed.
        if (i % 3 == 2) {
            file(folder + "/readme.txt", "not a WAD");
            continue;
        }
        file(folder + "/map.wad");
        if (expected.size() < kMostGameFolders)
            expected.push_back(folder);
    }
    counting.environment = {{"HOME", "/home/me"}, {"DOOMWADDIR", "/wads/dir"}, {"DOOMWADPATH", path}};
    EXPECT_EQ(iwadFolders(counting), expected);
    // DOOMWADDIR, then the path's folders up to the last one listed ("/wads/45"), and no further.
    EXPECT_EQ(expected.back(), "/wads/45");
    EXPECT_EQ(counting.looks, 1 + 46);
}

// Catches a folder that can't be read failing the search or being listed: where file permissions
// hold, it is passed over without a word and the next folder is found.
TEST_F(GameFolders, AFolderThatCannotBeReadIsPassedOver)
{
    file("/wads/closed/doom2.wad");
    file("/wads/open/doom2.wad");
    // The sandbox can be entered by anybody; the closed folder can be entered but not read.
    for (fs::path at = fs::path(services.sandbox) / "wads"; at != fs::path(dir.path()).parent_path();
         at = at.parent_path())
        ::chmod(at.c_str(), 0755);
    ::chmod(this->at("/wads/closed").c_str(), 0311);
    services.environment = {{"DOOMWADPATH", "/wads/closed:/wads/open"}, {"XDG_DATA_DIRS", "/nowhere"}};
    const ScenarioResult result = runWithoutPrivileges([this] {
        const std::vector<std::string> found = iwadFolders(services);
        const std::vector<std::string> expected = {"/wads/open"};
        return failureOf(found == expected
                             ? ::testing::AssertionSuccess()
                             : ::testing::AssertionFailure() << "found " << ::testing::PrintToString(found));
    });
    ::chmod(at("/wads/closed").c_str(), 0755);
    if (!result.ran)
        GTEST_SKIP() << "the privileges could not be dropped";
    EXPECT_EQ(result.failure, "");
}

} // namespace
} // namespace kw::test
