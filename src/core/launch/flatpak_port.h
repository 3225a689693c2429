#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game.h"
#include "port_table.h"
#include "window/services.h"

namespace kw {

// A port installed as a Flatpak app, which runs in a sandbox that sees no host folder it was not
// granted: the app and what its export has `flatpak run` select. An empty selection is flatpak's
// own choice (the installed branch, the machine's arch, the command of the app's metadata).
struct FlatpakApp {
    std::string appId;
    std::string branch;
    std::string arch;
    std::string command;

    bool operator==(const FlatpakApp&) const = default;
};

// The program that starts a Flatpak app.
inline constexpr const char* kFlatpakProgram = "flatpak";

// The app a program is, from its path made absolute, the file its links lead to and that file's
// text: a program in a Flatpak exports folder (".../flatpak/exports/bin/<app id>", the system's
// and the user's, a script that ends in "flatpak run ... <app id>"), or one inside an
// installation (".../flatpak/app/<app id>/<arch>/<branch>/<commit>/..."; a program of the app's
// "files" is its command, under /app). The script's "--branch=", "--arch=" and "--command=" are
// kept. None for any other program, one in a folder merely named "flatpak" too.
std::optional<FlatpakApp> flatpakApp(std::string_view path, std::string_view target, std::string_view script);

// The same for a program as the start finds it (on PATH when it holds no '/', else from the
// working directory); the export's script is read only for a path that names an app.
std::optional<FlatpakApp> flatpakApp(System& system, const std::string& program, const std::string& workingDirectory);
// The same where the file the program is found at (System::ProgramFile) is known already.
std::optional<FlatpakApp> flatpakApp(System& system, const std::string& program, const std::string& target,
                                     const std::string& workingDirectory);

// The family of the program the app runs: its command's, where that names a known port, else its id's.
PortFamily flatpakFamily(const FlatpakApp& app);

// A host path as the sandbox sees it: flatpak shares no host folder at /usr, /etc or the system's
// /bin, /lib, /sbin (its runtime's own are there), but shows them under /run/host once granted
// "host-os" or "host-etc"; any other path where it is.
std::string sandboxPath(std::string_view path);

// The --filesystem values that let the sandbox read these files (host paths, a relative one from
// the working directory), each once, in their order, none for writing: the folder of each file;
// the file itself where its folder is home or holds it (home is never granted whole), or the root;
// "host-os" or "host-etc" for a file that is seen under /run/host. A ':' or '\' in a path is
// written after a '\', as flatpak reads it.
std::vector<std::string> flatpakGrants(const std::vector<std::string>& files, std::string_view home,
                                       std::string_view workingDirectory);

// The game as the app is given it: each path in the IWAD field and the lists as the sandbox sees
// it, and sandboxStart: "flatpak", "run", the export's selection, one "--filesystem=" for each grant
// of the game's files and of the response file (when the port gets one), the app id. The one
// folder granted for writing is the project's save folder, when the parameters name it (empty:
// none), since the port writes its saves there; never home or a folder that holds it.
Game sandboxedGame(const Game& game, const FlatpakApp& app, std::string_view home, std::string_view workingDirectory,
                   std::string_view responseFile, std::string_view saveFolder = {});

} // namespace kw
