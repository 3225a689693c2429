#pragma once

#include <string>

#include "window/controls.h"

namespace kw {

inline constexpr const char* kResponseFileName = "whatever.rsp";

// The response file's bytes: "-iwad " and the IWAD field (also when empty), "-file " and each PWAD,
// "-deh " and each patch, in list order whatever their selection, then the additional parameters
// when not empty; every text as the window holds it, CR LF after every line.
std::string responseFileText(const std::string& iwad, const ListBox& pwads, const ListBox& patches,
                             const std::string& parameters);

} // namespace kw
