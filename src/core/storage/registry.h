#pragma once

#include <string>

namespace kw {

// The project registry, in the program directory.
inline constexpr const char* kRegistryFileName = "launch.ini";
// The marks of the copy that holds the program directory: its lock and the socket a second start calls.
inline constexpr const char* kLockFileName = ".kestrune-wadbrook.lock";
inline constexpr const char* kSocketFileName = ".kestrune-wadbrook.socket";

// True when a project file of this name in the program directory would be one of the program's own
// files: the project list, the response file (in any letter case), the executable, or the open
// copy's lock and socket. Such a file would be overwritten by the list, replaced by Play or deleted
// on closing, or would replace the program, so it is never read or written as a project.
bool isLaunchersOwnFile(const std::string& name, const std::string& executablePath);

} // namespace kw
