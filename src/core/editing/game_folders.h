#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "window/services.h"

namespace kw {

// The most folders a search lists, the first it finds: a dialog's sidebar of thousands of folders
// (a long DOOMWADPATH) would keep the window busy for minutes as it opens.
inline constexpr size_t kMostGameFolders = 32;

// Where a player's IWADs are, as the ports themselves look for them, in this order: $DOOMWADDIR;
// each entry of $DOOMWADPATH; $XDG_DATA_HOME/games/doom (~/.local/share/games/doom without it);
// each entry of $XDG_DATA_DIRS (/usr/local/share:/usr/share without it) with /games/doom, then
// with /doom; /usr/share/games/doom and /usr/local/share/games/doom; then the IWAD folders of the
// Steam releases under ~/.steam/root/steamapps/common and ~/.local/share/Steam/steamapps/common.
// A folder is kept once (the folder it resolves to decides) and only where it holds a .wad file, in
// any letter case; a folder under an unset HOME, or one that can't be read, is passed over. At most
// kMostGameFolders are listed: no folder after them is read.
std::vector<std::string> iwadFolders(System& system);

// Where ports are installed: /usr/games, /usr/local/games, /usr/local/bin, ~/.local/bin, ~/bin,
// /var/lib/flatpak/exports/bin, ~/.local/share/flatpak/exports/bin and /snap/bin, kept as the IWAD
// folders are (at most kMostGameFolders), where they hold a program.
std::vector<std::string> portFolders(System& system);

} // namespace kw
