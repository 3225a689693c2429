// The folders where ports and IWADs are kept, for the pickers' dialogs.
#include "game_folders.h"

#include <algorithm>
#include <string_view>

#include "base/paths.h"

namespace kw {
namespace {

// The folders of one search: each candidate that holds a file of the types, once.
class FolderSearch {
public:
    FolderSearch(System& system, FileTypes types) : system_(system), types_(std::move(types)) {}

    // An empty candidate (under an unset HOME, an empty entry) is passed over, and once the list
    // is full every later one, unread.
    void look(std::string folder)
    {
        if (found_.size() == kMostGameFolders)
            return;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (folder.empty())
            return;
        const FolderLook look = system_.LookInFolder(folder, types_);
        if (look.resolved.empty() || !look.holdsFile ||
            std::find(resolved_.begin(), resolved_.end(), look.resolved) != resolved_.end())
            return;
        resolved_.push_back(look.resolved);
        // A relative name is shown as the folder it leads to.
        found_.push_back(folder.front() == '/' ? folder : look.resolved);
    }

    std::vector<std::string> found() { return std::move(found_); }

private:
    System& system_;
    FileTypes types_;
    std::vector<std::string> resolved_;
    std::vector<std::string> found_;
};

std::string variable(System& system, const char* name)
{
    return system.EnvironmentVariable(name).value_or(std::string());
}

// A folder under the user's home; empty without a HOME.
std::string inHome(const std::string& home, std::string_view rest)
{
    return home.empty() ? std::string() : joinPath(home, rest);
}

// The entries of a list of folders separated by ':', empty ones left out.
std::vector<std::string> entriesOf(std::string_view list)
{
    std::vector<std::string> entries;
    while (!list.empty()) {
        const size_t colon = list.find(':');
        if (colon != 0)
            entries.emplace_back(list.substr(0, colon));
        if (colon == std::string_view::npos)
            break;
        list.remove_prefix(colon + 1);
    }
    return entries;
}

// The XDG variables name absolute folders only: a relative one is not used.
bool isAbsolute(std::string_view folder)
{
    return !folder.empty() && folder.front() == '/';
}

constexpr std::string_view kSteamRoots[] = {".steam/root/steamapps/common", ".local/share/Steam/steamapps/common"};
constexpr std::string_view kSteamIwadFolders[] = {"Ultimate Doom/base",
                                                  "Doom 2/base",
                                                  "Final Doom/base",
                                                  "DOOM 3 BFG Edition/base/wads",
                                                  "Master Levels of Doom/doom2",
                                                  "Ultimate Doom/rerelease"};

} // namespace

std::vector<std::string> iwadFolders(System& system)
{
    FolderSearch search(system, FileTypes({"*.wad"}));
    const std::string home = variable(system, "HOME");
    search.look(variable(system, "DOOMWADDIR"));
    for (const std::string& entry : entriesOf(variable(system, "DOOMWADPATH")))
        search.look(entry);
    const std::string dataHome = variable(system, "XDG_DATA_HOME");
    search.look(isAbsolute(dataHome) ? joinPath(dataHome, "games/doom") : inHome(home, ".local/share/games/doom"));
    std::string dataDirs = variable(system, "XDG_DATA_DIRS");
    if (dataDirs.empty())
        dataDirs = "/usr/local/share:/usr/share";
    for (const std::string& entry : entriesOf(dataDirs)) {
        if (!isAbsolute(entry))
            continue;
        search.look(joinPath(entry, "games/doom"));
        search.look(joinPath(entry, "doom"));
    }
    search.look("/usr/share/games/doom");
    search.look("/usr/local/share/games/doom");
    for (const std::string_view root : kSteamRoots) {
        for (const std::string_view folder : kSteamIwadFolders)
            search.look(inHome(home, joinPath(root, folder)));
    }
    return search.found();
}

std::vector<std::string> portFolders(System& system)
{
    FolderSearch search(system, FileTypes({"*.exe"}));
    const std::string home = variable(system, "HOME");
    for (const std::string& folder :
         {std::string("/usr/games"), std::string("/usr/local/games"), std::string("/usr/local/bin"),
          inHome(home, ".local/bin"), inHome(home, "bin"), std::string("/var/lib/flatpak/exports/bin"),
          inHome(home, ".local/share/flatpak/exports/bin"), std::string("/snap/bin")})
        search.look(folder);
    return search.found();
}

} // namespace kw
