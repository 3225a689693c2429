#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kw {

// The answer to --help or --version, whichever comes first among the arguments (without the
// program's own name): the text to print before any window system is touched. Nothing for every
// other command line, which opens the window; Qt takes its own options (-platform ...) from it.
std::optional<std::string> commandLineAnswer(const std::vector<std::string>& arguments);

} // namespace kw
