#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

// The project registry, in the program directory.
inline constexpr const char* kRegistryFileName = "launch.ini";
// The lock file that holds the program directory where its file system can't lock the folder itself.
inline constexpr const char* kLockFileName = ".kestrune-wadbrook.lock";

// What launch.ini holds, as far as it could be read: each value is there only when the lines
// before it were read, so that start-up can tell which of its steps failed.
struct ProjectList {
    std::optional<int16_t> selected; // the first number
    // The second number was read: the pairs below, however few, replace the built-in project.
    bool counted = false;
    std::vector<std::string> names; // the complete pairs read, in order
    std::vector<std::string> files;
    // Every pair the second number counts was read (lines after the last pair are ignored).
    bool complete = false;
};

// Reads launch.ini's text: two padded numbers (spaces around them optional), then the pairs of
// name and file name lines, taken whole. CR LF, LF and CR line ends read alike.
ProjectList parseProjectList(std::string_view text);

// The whole text of launch.ini: the selected index and the count as padded numbers, then each
// name and file name on its own line with CR LF. A line break in a name becomes a space; a name
// without a file name gets an empty line.
std::string projectListText(int selected, const std::vector<std::string>& names, const std::vector<std::string>& files);

} // namespace kw
