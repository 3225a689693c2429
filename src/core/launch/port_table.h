#pragma once

#include <string>
#include <string_view>

#include "window/services.h"

namespace kw {

// The ports grouped by what they take: the form the project reaches them in (a response file or
// the saved script's argument list) and the options that start a map or name a save folder.
enum class PortFamily {
    Chocolate, // chocolate-doom
    Crispy,    // crispy-doom
    Woof,      // woof
    Dsda,      // dsda-doom
    ZDoom,     // gzdoom, lzdoom, uzdoom, zandronum, zdoom
    Other,     // any other program: a port not measured, a wrapper script
};

// The family of a port by its file name: letter case ignored, a trailing ".exe" ignored, a version
// suffix allowed ("chocolate-doom-3.0"); a "-setup" tool is no port (Other).
PortFamily portFamily(std::string_view fileName);

// The family of a Flatpak app by its id: a known id, else the name of a port found anywhere in the
// id, letter case ignored ("io.github.Woof" is woof's); Other when it names none.
PortFamily appIdFamily(std::string_view appId);

// The family of the program as the start finds it (on PATH when it holds no '/', else from the
// working directory): a Flatpak app's (flatpak_port.h), else that of the file its symbolic links
// finally lead to, or of the program's own name when that file is no known port: Debian's
// /usr/games/doom leads to a port, a link named after one port may lead to another. Everything that
// asks for a port's family asks here.
PortFamily portFamily(System& system, const std::string& program, const std::string& workingDirectory);

// The families that lose files from a response file and are given the saved script's argument
// list instead, as measured with Debian 12's packages.
bool takesArgumentList(PortFamily family);

// The same, by a port's file name.
bool takesArgumentList(std::string_view fileName);

// The same, for the program as the start finds it.
bool takesArgumentList(System& system, const std::string& program, const std::string& workingDirectory);

} // namespace kw
