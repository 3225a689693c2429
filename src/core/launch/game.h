#pragma once

#include <string>
#include <vector>

#include "window/controls.h"

namespace kw {

// What a game is made of, as the window holds it when Play, its command line or Save to Batch
// start from it (Form1::currentGame): every text as the window holds it, so a stored path keeps
// its quotes, and every entry of both lists in their order, selected or not. A part of a game is
// one more field here, with a default, so that a game made of the others still reads the same.
struct Game {
    std::string executable {};
    std::string iwad {};
    ListBox::Entries pwads {};
    ListBox::Entries patches {};
    std::string parameters {};
    // The port's own options that start a chosen map at a chosen skill ("-warp", "7", "-skill", "4"),
    // after the parameters; empty for Play, which starts the game as the port does.
    std::vector<std::string> startOptions {};
    // A port that runs in a sandbox: the words that start it in place of the executable's path
    // ("flatpak", "run", ..., the app id), the executable field's own words after them. The window
    // holds none; Play and Save to Batch set them for a Flatpak port (sandboxedGame).
    std::vector<std::string> sandboxStart {};
};

} // namespace kw
