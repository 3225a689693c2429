#pragma once

#include <string>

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
};

} // namespace kw
