#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kw {

// The answer to --help or --version, whichever comes first among the arguments (without the
// program's own name): the text to print before any window system is touched. Nothing for every
// other command line, which opens the window; Qt takes its own options (-platform ...) from it.
std::optional<std::string> commandLineAnswer(const std::vector<std::string>& arguments);

// The one line to print, ending in a line feed, when the window has nowhere to show: neither
// DISPLAY nor WAYLAND_DISPLAY is set (empty counts as unset) and no platform was chosen, by a
// -platform option or by QT_QPA_PLATFORM (the offscreen platform of the tests, say). Nothing when
// the window can be tried. The values are those of the three variables, null when unset.
std::optional<std::string> missingDisplay(const std::vector<std::string>& arguments, const char* display,
                                          const char* waylandDisplay, const char* qtPlatform);

} // namespace kw
