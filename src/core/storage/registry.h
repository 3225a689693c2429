#pragma once

namespace kw {

// The project registry, in the program directory.
inline constexpr const char* kRegistryFileName = "launch.ini";

} // namespace kw
