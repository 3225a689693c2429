#pragma once

#include <string>

#include "game.h"

namespace kw {

inline constexpr const char* kResponseFileName = "whatever.rsp";

// The response file's bytes: "-iwad " and the game's IWAD (also when empty), "-file " and each
// PWAD, "-deh " and each patch, in list order, then the additional parameters when not empty, then
// the start options, if any, on one line, a space between them; every text as the game holds it,
// CR LF after every line.
std::string responseFileText(const Game& game);

} // namespace kw
