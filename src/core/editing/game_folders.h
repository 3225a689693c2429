#pragma once

#include <string>
#include <vector>

#include "window/services.h"

namespace kw {

// Where a player's IWADs are, as the ports themselves look for them, in this order: $DOOMWADDIR;
// each entry of $DOOMWADPATH; $XDG_DATA_HOME/games/doom (~/.local/share/games/doom without it);
// each entry of $XDG_DATA_DIRS (/usr/local/share:/usr/share without it) with /games/doom, then
// with /doom; /usr/share/games/doom and /usr/local/share/games/doom; then the IWAD folders of the
// Steam releases under ~/.steam/root/steamapps/common and ~/.local/share/Steam/steamapps/common.
// A folder is kept once (the folder it resolves to decides) and only where it holds a .wad file, in
// any letter case; a folder under an unset HOME, or one that can't be read, is passed over.
std::vector<std::string> iwadFolders(System& system);

// Where ports are installed: /usr/games, /usr/local/games, /usr/local/bin, ~/.local/bin, ~/bin,
// /var/lib/flatpak/exports/bin, ~/.local/share/flatpak/exports/bin and /snap/bin, kept as the IWAD
// folders are, where they hold a program.
std::vector<std::string> portFolders(System& system);

} // namespace kw
