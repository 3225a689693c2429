#pragma once

#include <string_view>

#include "window/services.h"

namespace kw {

// True for the file name of a port that loses files from a response file and is given the saved
// script's argument list instead: letter case ignored, a trailing ".exe" ignored, a version suffix
// allowed ("chocolate-doom-3.0"); a "-setup" tool is not a port.
bool takesArgumentList(std::string_view fileName);

// True when the program, or the file its symbolic links finally lead to (found on PATH when it
// holds no '/', else from the working directory), is such a port: Debian's /usr/games/doom leads
// to one of them.
bool takesArgumentList(System& system, const std::string& program, const std::string& workingDirectory);

} // namespace kw
