#pragma once

#include <string_view>

namespace kw {

// The options a port takes the project's files with, for the response file, the script and the
// argument list of a port started directly alike: the IWAD, then the PWADs, then the patches.
inline constexpr std::string_view kIwadOption = "-iwad";
inline constexpr std::string_view kFileOption = "-file";
inline constexpr std::string_view kDehOption = "-deh";

} // namespace kw
